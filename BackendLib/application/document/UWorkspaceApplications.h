#pragma once

// What the console's workspace listings and commits need of the application model, which the console
// reaches only through these calls.

#include "merge/UMergeConflict.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TCore;
class TStream;

using TOwnedApplication = std::unique_ptr<TApplication, void (*)(TApplication*)>;

// A new application on the core read from the bytes of an application file; the reader's error else.
TOwnedApplication ReadApplicationBytes(TCore* core, const std::string& bytes);
// A new application with the defaults of a new one, then without tables and navigation: the base
// against which an added application file shows everything it holds.
TOwnedApplication NewEmptyApplication(TCore* core);
bool ApplicationHasConflicts(const TApplication& application);
// The differences from base to current; internal selects the internal difference mode.
std::unique_ptr<TApplicationMergeConflict> DiffApplicationVersions(TApplication& base, TApplication& current,
                                                                   bool internal);
// A base version read once for any number of differences against it: the application and the
// element of the document it is compared by, kept without that document. Listings keep it by the id
// of the blob it was read from.
struct TDiffBase {
  TOwnedApplication Application;
  TBXMLNodePtr Element;
};
std::shared_ptr<TDiffBase> PrepareDiffBase(TOwnedApplication application);
std::unique_ptr<TApplicationMergeConflict> DiffApplicationVersions(TDiffBase& base, TApplication& current,
                                                                   bool internal);
// Drops the unused ghost items, then writes the plain application file.
void WritePlainApplication(TApplication& application, TStream& stream);

// The checks of an application file before it may be committed.
enum class TApplicationCommitCheck { Fine, Conflicts, BrokenReferences };
// Reads the bytes into an application without a core; a failed save and reload throws its error.
TApplicationCommitCheck CheckApplicationForCommit(const std::string& bytes);

}  // namespace DudizezAzevoz
