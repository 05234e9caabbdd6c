#pragma once

// The audit log: who did what, one JSON record per line in one file per process below the
// installation root's folder "auditlogs". Without that folder nothing is written. Records go
// through the log queue as ltAuditLog entries (EnqueueLogEntry); SetUpLogFiles fixes the path,
// and the log writer writes them to the file (log/UAuditLogStream.h).

#include "UDateTime.h"
#include "json/UJSONBuilder.h"
#include "log/UAuditLogStream.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// One audit record: the caller's description of the action and copies of the session values.
struct TAuditLogRecord : IAuditLogEntry {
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

  // AuditLogLine of the record.
  std::string Line(TDateTime timestamp, int64_t pid) const override;
};

// The record as one line without its line feed: "version", "timestamp", "pid", "session" and
// "entry" without white space; every carriage return and line feed is removed.
std::string AuditLogLine(const TAuditLogRecord& record, TDateTime timestamp, int64_t pid);

}  // namespace DudizezAzevoz
