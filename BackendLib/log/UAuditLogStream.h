#pragma once

// This process's audit file and what the log writer needs of an entry for it. The records that
// go there (who did what, with the session's values) are made above, in service/UAuditLog.

#include "UDateTime.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace DudizezAzevoz {

// An entry for the audit file instead of the session log. The log writer asks for its line when
// it writes it, in order with the session lines.
class IAuditLogEntry {
 public:
  virtual ~IAuditLogEntry() = default;
  // The entry as one line without its line feed. An exception drops the entry, which the
  // session log reports.
  virtual std::string Line(TDateTime timestamp, int64_t pid) const = 0;

 protected:
  IAuditLogEntry() = default;
  IAuditLogEntry(const IAuditLogEntry&) = default;
  IAuditLogEntry& operator=(const IAuditLogEntry&) = default;
};

// The audit file of one process, written by the logging writer (or, while no logging runs, by
// the caller of EnqueueLogEntry). An entry is written only while the folder exists. The first
// open creates the file empty; a reopen after Close appends, so a process keeps one trail.
// When the file cannot be opened, or a write fails, this process writes no more entries: a gap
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
  // Appends and flushes the entry's line; false when the entry was dropped.
  bool Write(const IAuditLogEntry& entry, TDateTime timestamp);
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
