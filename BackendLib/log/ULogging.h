#pragma once

// The central log sink. Every line starts with its level word: "Log:" or "Progress:" (log),
// "Warning:", "Error:" or "Exception:" (collected for the exit code); other lines ("Info:",
// "Attr:", "Query:") are ordinary session-log lines.

#include "UDateTime.h"
#include "log/UAuditLogStream.h"

#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace DudizezAzevoz {

enum LogLevel : int32_t { llNone = 0, llLog = 1, llWarning = 2, llError = 3 };
enum LogType : int32_t { ltNormalLog = 0, ltAuditLog = 1 };

// An audit entry on its way through the log queue, made from a record of any entry type, so that
// a record is queued as a value (TLogEntry{record, timestamp}).
class TQueuedAuditLogEntry {
 public:
  template <std::derived_from<IAuditLogEntry> Record>
  TQueuedAuditLogEntry(Record record) : FEntry(std::make_unique<const Record>(std::move(record))) {}

  const IAuditLogEntry& Entry() const { return *FEntry; }

 private:
  std::unique_ptr<const IAuditLogEntry> FEntry;
};

// One queued entry: a session-log line or an audit entry; the payload tells which.
struct TLogEntry {
  std::variant<std::string, TQueuedAuditLogEntry> FPayload;
  TDateTime FTimestamp;
  LogLevel FLevel = llNone;  // always llNone for audit records

  LogType Type() const { return FPayload.index() == 0 ? ltNormalLog : ltAuditLog; }
};

// The level given by the message's leading word, compared case-sensitively.
LogLevel LogLevelOf(std::string_view message);

// Logs one line; line feeds in it become blanks, and other control characters but tab (C1 ones
// included) are written as "\xNN" to standard error and the session log (the collected text keeps
// them). Never throws and reports nothing back.
// Log, warning and error lines are echoed to standard error; warnings and errors are also
// collected. While the session log runs, every line reaches it and the caller waits while
// 10,000 lines are queued; outside that time every line goes to standard error only, request
// lines ("Query:", "Query-") masked as in the session log.
void Log(std::string message);
// Queues an entry made elsewhere, with the echo and collection rules of Log. While no session
// log runs, an audit record is written to this process's audit file at once.
void EnqueueLogEntry(TLogEntry entry);

// Returns once the running session log's writer has written everything queued so far (at once
// while none runs), so that a reader of its files finds what was logged before the call.
void WaitForQueuedLogEntries();

// Moves the warning and error lines logged since the last call out, in logging order.
std::vector<std::string> TakeCollectedLogMessages();
// Puts messages back in front of the collected ones, in their order.
void PrependCollectedLogMessages(std::vector<std::string> messages);
size_t CollectedLogMessageCount();

// The request line ("Query: " or "Query-Bundled: " and the request) with the values of its
// secret parameters replaced by "**********": every "pass=", "currentpassword=" and
// "newpassword=" anywhere in the request, and every "&"-separated parameter whose name holds
// "pass", "pwd", "secret", "token", "key" (at its end) or "credential" in any letter case. A
// bundle (a "type" of "json-bundle") first loses all from its first "params" on and gets a final
// "&". Names and the type are compared percent-decoded, as the dispatcher reads them. A request
// sent as a JSON object keeps its text, but the value of every member of such a name, at any
// depth, and a bundle's top-level "params" become "\"**********\"". A cut or malformed request
// is masked as far as it reads; nothing throws.
std::string MaskPasswords(std::string_view line);

// The process id as written in file names and the bracketed tag of session-log lines.
int64_t LogProcessId();
std::string LogProcessTag();

// The base folder with a folder named after the day of the time (created, one level,
// failure ignored) and "/"; an empty base stays empty.
std::string DatedLogFolder(const std::string& base, TDateTime time);
// folder + prefix + "yyyy-mm-dd_hh-mm-ss_" + process id + ".txt"; empty for an empty folder.
std::string LogFileName(const std::string& folder, const std::string& prefix, TDateTime time);
// The installation root followed by "auditlogs/"; empty while the root is unknown.
std::string AuditLogFolder();
// Chooses this process's session-log and audit-log paths from its start time: the session log
// in LUMORA_LOGDIR when that is set (used as it is), else in a date folder of the default log
// folder; the audit log in a date folder of AuditLogFolder, made only when that folder exists.
// The audit file of an earlier call is closed.
void SetUpLogFiles(TDateTime start = Now());
std::string SessionLogFileName();
std::string AuditLogFileName();

// The running session log: one writer thread appends queued lines to the session log file and
// audit entries to the audit file.
class TLogging {
 public:
  TLogging();
  // Stops the writer when StopLogging was not called.
  ~TLogging();
  TLogging(const TLogging&) = delete;
  TLogging& operator=(const TLogging&) = delete;

 private:
  struct TWriter;
  friend void StartLogging(TLogging& logging);
  friend void StopLogging(TLogging& logging);
  std::unique_ptr<TWriter> FWriter;
};

// A second running logging is a broken invariant; a thread that cannot start throws std::system_error.
void StartLogging(TLogging& logging);
// Writes every queued entry, ends the writer and closes the files; later lines go to standard
// error, later audit records straight to the audit file.
void StopLogging(TLogging& logging);

// The server setting "EnableAttrLog": present and true, present and false, absent.
enum TEnableAttrLogServerSetting : int32_t { ealssEnabled = 0, ealssDisabled = 1, ealssDefault = 2 };
TEnableAttrLogServerSetting EnableAttrLogServerSettingOf(std::optional<bool> setting);
void SetEnableAttrLogServerSetting(TEnableAttrLogServerSetting setting);
// The -AttrLog command-line option, followed while the server setting is absent.
void SetAttrLogOption(bool enabled);
bool IsAttrLogEnabled();
// Logs "Attr: " and the text while attribute logging is on.
void LogAttr(std::string_view text);

}  // namespace DudizezAzevoz
