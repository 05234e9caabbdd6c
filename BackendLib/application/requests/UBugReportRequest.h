#pragma once

// The end user's bug report: a bug folder on the report share with what the chosen data
// sensitivity allows, optionally after opening an issue in the tracker; and the developer's
// restore of the reporter's dashboard state in an imported bug.

#include "service/URequestUpdate.h"

#include <string>

namespace DudizezAzevoz {

class TApplication;
class TCore;

struct TBugReportContext {
  TCore* Core = nullptr;
  // The session's application; null or unopened when none is loaded.
  TApplication* Application = nullptr;
  // The report share with its trailing "/" (empty when not set).
  std::string ReportFolder;
  // The json-status reply of the session.
  std::string StatusText;
  // The tracker's issue collection.
  std::string IssueTrackerUrl;
};

// The "reportbug" reply. A data sensitivity outside the table and an "allowapi" that is no boolean
// throw; every other failure is a {"result": false, "message": ...} reply.
std::string HandleReportBug(const TBugReportContext& context, const TRequestParameters& params);
// {"hasvalidpath": ..., "hasapi": ...}.
std::string HandleCheckReportBugPath(const std::string& reportFolder);
// The bug information text of the report (lines end in CR LF).
std::string BugInformationText(TApplication* application, const TRequestParameters& params,
                               const std::string& statusText);

// The name of the first "*.snapshot" file of the folder as the file system lists it; empty for none.
std::string FindSnapshotFile(const std::string& folder);
// Restores "buginfo/<snapshot>" beside the application's file: {"succes": true}, or
// {"succes": false, "reason": "no snapshot file found"}.
std::string OpenProjectSnapshot(TApplication& application);

}  // namespace DudizezAzevoz
