#pragma once

// The audit log: who did what, one JSON record per line in one file per process below the
// installation root's folder "auditlogs". Without that folder nothing is written.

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

// installDir + "auditlogs/" + "yyyy-mm-dd" + "/auditlog_" + "yyyy-mm-dd_hh-nn-ss" + "_" + pid + ".txt",
// from the local start time of the process.
std::string AuditLogFilePath(const std::string& installDir, TDateTime start, int64_t pid);

// The audit file of one process. A record is written only while the folder exists; the file is
// created, emptied, at the first record. When it cannot be opened, or a write fails, this
// process writes no more records: a gap in an audit trail must not look complete.
class TAuditLogStream {
 public:
  TAuditLogStream(std::string auditLogFolder, std::string path, int64_t pid);
  ~TAuditLogStream();
  TAuditLogStream(const TAuditLogStream&) = delete;
  TAuditLogStream& operator=(const TAuditLogStream&) = delete;

  // Appends and flushes the record's line; false when the record was dropped.
  bool Write(const TAuditLogRecord& record, TDateTime timestamp);
  const std::string& Path() const { return FPath; }

 private:
  std::string FFolder;
  std::string FPath;
  int64_t FPid;
  std::unique_ptr<std::ofstream> FStream;
  bool FFailed = false;
};

// Fixes this process's audit log file from the installation root and the process's start
// time, and creates its date folder when "auditlogs" exists.
void SetUpAuditLog(const std::string& installDir, TDateTime start);
// Writes the record to this process's file at once, stamped with the given local time. Never
// throws; without SetUpAuditLog the record is dropped.
void WriteAuditLogRecord(const TAuditLogRecord& record, TDateTime timestamp);
// Closes this process's file; later records are dropped until the next SetUpAuditLog.
void StopAuditLog();

}  // namespace DudizezAzevoz
