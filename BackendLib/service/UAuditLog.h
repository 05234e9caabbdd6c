#pragma once

// The audit log: who did what, one JSON record per line in one file per process below the
// installation root's folder "auditlogs". Without that folder nothing is written. Records go
// through the log queue as ltAuditLog entries (EnqueueLogEntry); SetUpLogFiles fixes the path.

#include "UDateTime.h"
#include "json/UJSONBuilder.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// One audit record: the caller's description of the action and copies of the session values.
struct TAuditLogRecord {
  TJSONObject entry;
  std::string clientIp;
  bool isSuperAdmin = false;
  bool isDataServer = false;
  std::string endUserId;
  std::string endUserOrganizationId;
  std::string endUserName;
  std::string superAdminUserId;
  std::string superAdminUserName;
  std::string superAdminDisplayName;
};

// The record as one line without its line feed: "version", "timestamp", "pid", "session" and
// "entry" without white space; every carriage return and line feed is removed.
std::string AuditLogLine(const TAuditLogRecord& record, TDateTime timestamp, int64_t pid);

// The audit file of one process, written by the logging writer (or, while no logging runs, by
// the caller of EnqueueLogEntry). A record is written only while the folder exists. The first
// open creates the file empty; a reopen after Close appends, so a process keeps one trail.
// When the file cannot be opened, or a write fails, this process writes no more records: a gap
// in an audit trail must not look complete.
class TAuditLogStream {
 public:
  TAuditLogStream(std::string auditLogFolder, std::string path, int64_t pid);
  ~TAuditLogStream();
  TAuditLogStream(const TAuditLogStream&) = delete;
  TAuditLogStream& operator=(const TAuditLogStream&) = delete;

  // Opens the file unless it is open; false while the folder is missing or after a failure,
  // which is logged once.
  bool Open();
  // Appends and flushes the record's line; false when the record was dropped.
  bool Write(const TAuditLogRecord& record, TDateTime timestamp);
  void Close();
  const std::string& Path() const { return FPath; }

 private:
  std::string FFolder;
  std::string FPath;
  int64_t FPid;
  std::unique_ptr<std::ofstream> FStream;
  bool FOpenedBefore = false;
  bool FFailed = false;
};

}  // namespace DudizezAzevoz
