#include "log/ULogging.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UInstallLayout.h"
#include "UTextHelpers.h"
#include "text/UStringRoutines.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>
#include <utility>

namespace DudizezAzevoz {
namespace {

constexpr size_t MaxQueuedEntries = 10000;
constexpr std::string_view PasswordMask = "**********";

// The state of a running session log: guarded by LogMutex and reachable only under it, so a
// producer never touches a state that StopLogging has removed.
struct TLoggingState {
  bool FIdle = false;
  bool FStop = false;
  // Set when the writer thread left early: producers fall back instead of waiting for room.
  bool FWriterEnded = false;
  std::vector<TLogEntry> FQueue;
};

// A leaf lock, never held while calling out, taken without lu::lock_guard: logging must work
// from code that already holds the one guarded lock of its thread. The condition wakes the
// writer when entries wait and producers when the queue has room. Both outlive every state.
std::mutex LogMutex;
std::condition_variable LogCondition;
TLoggingState* GlobalState = nullptr;
std::vector<std::string> CollectedMessages;

// The caller holds LogMutex.
TLoggingState* GlobalLoggingState() { return GlobalState; }

// The writer's own lines must not wait for room in the queue that only it empties.
thread_local bool IsWriterThread = false;

std::mutex SessionPathMutex;
std::string SessionPath;
std::mutex AuditPathMutex;
std::string AuditPath;

// This process's audit file, made by SetUpLogFiles and shared by the writer thread and the
// callers that write while no session log runs. A leaf lock apart from LogMutex: writing a
// record may log an error.
std::mutex AuditStreamMutex;
std::unique_ptr<TAuditLogStream> AuditStream;

const int64_t ProcessId = QCoreApplication::applicationPid();
const std::string ProcessTag = "[" + std::to_string(ProcessId) + "]";

std::atomic<TEnableAttrLogServerSetting> AttrLogSetting{ealssDefault};
std::atomic<bool> AttrLogOption{false};

bool IsRequestLine(std::string_view text) { return text.starts_with("Query:") || text.starts_with("Query-"); }

// Names of request parameters that carry secrets: these words anywhere in the name, and "key"
// at its end (apikey, privatekey), where inside a name it mostly means something else (keyword).
bool NameHoldsSecret(std::string_view name) {
  for (std::string_view word : {"pass", "pwd", "secret", "token", "credential"})
    if (ContainsText(name, word)) return true;
  return EndsWithText(name, "key");
}

// A parameter's name or value as the request parser reads it: "%hh" escapes and "+" decoded, so
// that a client cannot hide a secret's name (or a bundle's type) from the mask by escaping a
// letter. An escape that is no escape stays as it is: masking never fails.
int32_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string DecodedQueryPart(std::string_view name) {
  const auto hex = HexDigitValue;
  std::string decoded;
  decoded.reserve(name.size());
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '%' && i + 2 < name.size() && hex(name[i + 1]) >= 0 && hex(name[i + 2]) >= 0) {
      decoded += static_cast<char>(hex(name[i + 1]) * 16 + hex(name[i + 2]));
      i += 2;
    } else {
      decoded += name[i] == '+' ? ' ' : name[i];
    }
  }
  return decoded;
}

// Every line of a process that does not run its session log: all to standard error.
void WriteUnqueued(const std::string& text, LogLevel level) {
  if (level != llNone) return;
  std::cerr << EscapeControlBytes(IsRequestLine(text) ? MaskPasswords(text) : text) << '\n' << std::flush;
}

// Not under LogMutex: the stream logs its own failure.
void WriteAuditRecord(const IAuditLogEntry& entry, TDateTime timestamp) {
  try {
    std::lock_guard lock(AuditStreamMutex);
    if (AuditStream) AuditStream->Write(entry, timestamp);
  } catch (const std::exception& e) {
    // Auditing never fails its caller; the record is lost and the session log says so.
    Log(std::string("Error: Audit log record dropped: ") + e.what());
  }
}

void OpenAuditStream() {
  std::lock_guard lock(AuditStreamMutex);
  if (AuditStream) AuditStream->Open();
}

void CloseAuditStream() {
  std::lock_guard lock(AuditStreamMutex);
  if (AuditStream) AuditStream->Close();
}

}  // namespace

LogLevel LogLevelOf(std::string_view message) {
  if (message.starts_with("Log:") || message.starts_with("Progress:")) return llLog;
  if (message.starts_with("Warning:")) return llWarning;
  if (message.starts_with("Error:") || message.starts_with("Exception:")) return llError;
  return llNone;
}

void Log(std::string message) {
  try {
    const LogLevel level = LogLevelOf(message);
    EnqueueLogEntry(TLogEntry{std::move(message), Now(), level});
  } catch (const std::exception&) {
    // Out of memory while logging: the line is lost, the caller goes on.
  }
}

void EnqueueLogEntry(TLogEntry entry) {
  try {
    std::string* text = std::get_if<std::string>(&entry.FPayload);
    if (text) std::replace(text->begin(), text->end(), '\n', ' ');
    std::unique_lock lock(LogMutex);
    if (text && entry.FLevel != llNone) {
      std::cerr << EscapeControlBytes(*text) << '\n' << std::flush;
      if (entry.FLevel == llWarning || entry.FLevel == llError) CollectedMessages.push_back(*text);
    }
    if (!IsWriterThread)
      LogCondition.wait(lock, [] {
        return !GlobalState || GlobalState->FWriterEnded || GlobalState->FQueue.size() < MaxQueuedEntries;
      });
    if (!GlobalState || GlobalState->FWriterEnded) {
      if (text) {
        WriteUnqueued(*text, entry.FLevel);
      } else {
        lock.unlock();
        WriteAuditRecord(std::get<TQueuedAuditLogEntry>(entry.FPayload).Entry(), entry.FTimestamp);
      }
      return;
    }
    GlobalState->FQueue.push_back(std::move(entry));
    lock.unlock();
    LogCondition.notify_all();
  } catch (const std::exception&) {
    // As in Log: a line that cannot be queued is lost.
  }
}

void WaitForQueuedLogEntries() {
  if (IsWriterThread) return;
  for (;;) {
    {
      std::lock_guard lock(LogMutex);
      if (!GlobalState || GlobalState->FWriterEnded || (GlobalState->FIdle && GlobalState->FQueue.empty())) return;
    }
    // The writer wakes nobody when it goes idle: the caller looks again.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::vector<std::string> TakeCollectedLogMessages() {
  std::lock_guard lock(LogMutex);
  return std::exchange(CollectedMessages, {});
}

void PrependCollectedLogMessages(std::vector<std::string> messages) {
  std::lock_guard lock(LogMutex);
  CollectedMessages.insert(CollectedMessages.begin(), std::make_move_iterator(messages.begin()),
                           std::make_move_iterator(messages.end()));
}

size_t CollectedLogMessageCount() {
  std::lock_guard lock(LogMutex);
  return CollectedMessages.size();
}

namespace {

// Replaces the value after every occurrence of key, up to the next "&", in one pass.
std::string MaskKeyValues(std::string_view text, std::string_view key) {
  std::string result;
  result.reserve(text.size());
  size_t copied = 0;
  for (size_t at = text.find(key); at != std::string_view::npos; at = text.find(key, copied)) {
    at += key.size();
    result.append(text, copied, at - copied);
    result += PasswordMask;
    copied = std::min(text.find('&', at), text.size());
  }
  result.append(text, copied);
  return result;
}

// Where a bundle's request text is cut: before the "&" of its first "params", or at its end when it
// has none; npos when the text is no bundle. A bundle is a request whose decoded "type" is
// "json-bundle"; the last parameter of a logged line may carry the full stop that the line ends with.
size_t BundleCut(std::string_view text) {
  bool bundle = false;
  size_t params = std::string_view::npos;
  for (size_t start = 0; start <= text.size();) {
    const size_t end = std::min(text.find('&', start), text.size());
    const std::string_view parameter = text.substr(start, end - start);
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos) {
      const std::string name = DecodedQueryPart(parameter.substr(0, equals));
      if (name == "params" && params == std::string_view::npos) params = start;
      if (name == "type") {
        const std::string type = DecodedQueryPart(parameter.substr(equals + 1));
        bundle = bundle || type == "json-bundle" || (end == text.size() && type == "json-bundle.");
      }
    }
    start = end + 1;
  }
  if (!bundle) return std::string_view::npos;
  if (params == std::string_view::npos) return text.size();
  return params == 0 ? 0 : params - 1;
}

// A request text of "&"-separated parameters.
std::string MaskQueryText(std::string_view request) {
  // A bundle's requests are logged again one by one, masked then; its own parameters are
  // masked like any others.
  std::string text(request);
  if (const size_t cut = BundleCut(request); cut != std::string_view::npos)
    text = std::string(request.substr(0, cut)) + "&";
  for (std::string_view key : {"pass=", "currentpassword=", "newpassword="}) text = MaskKeyValues(text, key);
  // Each "&"-separated parameter is looked at once, its "=" searched only inside it: a line of
  // many parameters costs its length, not its length times their number.
  std::string result;
  result.reserve(text.size());
  const std::string_view all(text);
  for (size_t start = 0; start < all.size();) {
    const size_t end = std::min(all.find('&', start), all.size());
    const std::string_view parameter = all.substr(start, end - start);
    const size_t equals = parameter.find('=');
    if (equals != std::string_view::npos && NameHoldsSecret(DecodedQueryPart(parameter.substr(0, equals)))) {
      result.append(parameter.substr(0, equals + 1));
      result += PasswordMask;
    } else {
      result.append(parameter);
    }
    if (end < all.size()) result += '&';
    start = end + 1;
  }
  return result;
}

// The end of the JSON string that begins at text[at] (a quote): after its closing quote, or the end
// of a text cut inside it. The ASCII content goes to decoded, escapes decoded as the parser decodes
// them ("\u0070" is "p"); other code points become "?", which no secret's name holds.
size_t ScanJsonString(std::string_view text, size_t at, std::string* decoded) {
  const auto hex = [&text](size_t from) {
    int32_t code = 0;
    for (size_t i = from; i < from + 4; ++i) {
      const int32_t digit = HexDigitValue(text[i]);
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    return code;
  };
  for (size_t i = at + 1; i < text.size();) {
    char c = text[i];
    if (c == '"') return i + 1;
    if (c == '\\' && i + 1 < text.size()) {
      const char escape = text[i + 1];
      if (escape == 'u' && i + 5 < text.size() && hex(i + 2) >= 0) {
        const int32_t code = hex(i + 2);
        if (decoded) *decoded += code < 0x80 ? static_cast<char>(code) : '?';
        i += 6;
        continue;
      }
      // The control escapes decode to bytes that no secret's name holds either.
      c = escape == 'n' || escape == 't' || escape == 'r' || escape == 'b' || escape == 'f' ? '\x01' : escape;
      ++i;
    }
    if (decoded) *decoded += c;
    ++i;
  }
  return text.size();
}

// The end of the JSON value that begins at text[at]: a string, an object or array with everything
// nested in it, or a bare word up to the next ",", "}" or "]"; the end of a text cut inside it.
size_t SkipJsonValue(std::string_view text, size_t at) {
  if (at >= text.size()) return text.size();
  if (text[at] == '"') return ScanJsonString(text, at, nullptr);
  if (text[at] != '{' && text[at] != '[') return std::min(text.find_first_of(",}]", at), text.size());
  size_t depth = 0;
  for (size_t i = at; i < text.size();) {
    const char c = text[i];
    if (c == '"') {
      i = ScanJsonString(text, i, nullptr);
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if ((c == '}' || c == ']') && --depth == 0) return i + 1;
    ++i;
  }
  return text.size();
}

size_t SkipJsonBlanks(std::string_view text, size_t at) {
  return std::min(text.find_first_not_of(" \t\r\n", at), text.size());
}

// Calls member(depth, name, value offset) for each member of the JSON text in document order, the
// top object's members at depth 1; when it answers with an offset past the value's start, the walk
// goes on from there, so that a value it has dealt with is not walked into. Lenient: a malformed
// or cut text is walked as far as it goes, with nothing thrown and no recursion.
template <typename TMember>
void WalkJsonMembers(std::string_view text, TMember member) {
  int32_t depth = 0;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') --depth;
    if (c != '"') {
      ++i;
      continue;
    }
    std::string name;
    const size_t end = ScanJsonString(text, i, &name);
    const size_t colon = SkipJsonBlanks(text, end);
    if (colon == text.size() || text[colon] != ':') {
      i = end;
      continue;
    }
    const size_t value = SkipJsonBlanks(text, colon + 1);
    i = std::max(value, member(depth, name, value));
  }
}

// A request sent as a JSON object: the value of every member whose name says it carries a secret,
// at any depth, becomes "**********", and so do the requests of a bundle (a top-level "type"
// "json-bundle"), which are logged again one by one.
std::string MaskJsonRequest(std::string_view text) {
  bool bundle = false;
  WalkJsonMembers(text, [&](int32_t depth, const std::string& name, size_t value) {
    if (depth == 1 && name == "type" && value < text.size() && text[value] == '"') {
      std::string type;
      ScanJsonString(text, value, &type);
      bundle = bundle || type == "json-bundle";
    }
    return value;
  });
  std::string result;
  result.reserve(text.size());
  size_t copied = 0;
  WalkJsonMembers(text, [&](int32_t depth, const std::string& name, size_t value) {
    if (!NameHoldsSecret(name) && !(bundle && depth == 1 && name == "params")) return value;
    result.append(text.substr(copied, value - copied));
    result += '"';
    result += PasswordMask;
    result += '"';
    copied = SkipJsonValue(text, value);
    return copied;
  });
  result.append(text.substr(copied));
  return result;
}

}  // namespace

std::string MaskPasswords(std::string_view line) {
  // The request follows the line's "Query: " or "Query-Bundled: "; it is read as the dispatcher
  // reads it, a JSON object when it begins with "{", which the pipe's lines wrap in "&".
  const size_t colon = line.find(": ");
  const size_t start = colon == std::string_view::npos ? 0 : colon + 2;
  const std::string_view request = line.substr(start);
  const size_t first = request.find_first_not_of('&');
  const bool json = first != std::string_view::npos && request[first] == '{';
  const std::string masked = json ? MaskJsonRequest(request) : MaskQueryText(request);
  return std::string(line.substr(0, start)) + masked;
}

int64_t LogProcessId() { return ProcessId; }

std::string LogProcessTag() { return ProcessTag; }

std::string DatedLogFolder(const std::string& base, TDateTime time) {
  if (base.empty()) return {};
  const std::string folder = base + FormatDateTime(time, "yyyy-mm-dd", "en");
  CreateDir(folder);
  return IncludeTrailingPathDelimiter(folder);
}

std::string LogFileName(const std::string& folder, const std::string& prefix, TDateTime time) {
  if (folder.empty()) return {};
  return IncludeTrailingPathDelimiter(folder) + prefix + FormatDateTime(time, "yyyy-mm-dd_hh-nn-ss", "en") + "_" +
         std::to_string(ProcessId) + ".txt";
}

std::string AuditLogFolder() {
  const std::string installDir = GetInstallLayout().FInstallDir;
  // Without a root the folder would be taken from the current directory.
  return installDir.empty() ? std::string() : installDir + "auditlogs/";
}

void SetUpLogFiles(TDateTime start) {
  const char* environment = std::getenv("LUMORA_LOGDIR");
  std::string folder = environment ? environment : "";
  if (folder.empty()) folder = DatedLogFolder(LogFolder(), start);
  std::string session = LogFileName(folder, "session_", start);
  const std::string auditFolder = AuditLogFolder();
  std::string audit = LogFileName(DatedLogFolder(auditFolder, start), "auditlog_", start);
  auto stream = std::make_unique<TAuditLogStream>(auditFolder, audit, ProcessId);
  {
    std::lock_guard lock(SessionPathMutex);
    SessionPath = std::move(session);
  }
  {
    std::lock_guard lock(AuditPathMutex);
    AuditPath = std::move(audit);
  }
  std::lock_guard lock(AuditStreamMutex);
  AuditStream = std::move(stream);
}

std::string SessionLogFileName() {
  std::lock_guard lock(SessionPathMutex);
  return SessionPath;
}

std::string AuditLogFileName() {
  std::lock_guard lock(AuditPathMutex);
  return AuditPath;
}

// The writer thread and the session-log stream it alone uses while it runs.
struct TLogging::TWriter {
  TLoggingState FState;
  std::thread FThread;
  std::ofstream FSessionStream;
  std::exception_ptr FError;

  // The open session stream, or null; a stream that failed is reopened, so a log that
  // cannot be written is retried at every entry.
  std::ostream* SessionStream() {
    if (FSessionStream.fail()) FSessionStream.close();
    if (!FSessionStream.is_open()) {
      FSessionStream.clear();
      FSessionStream.open(SessionLogFileName(), std::ios::out | std::ios::app | std::ios::binary);
    }
    return FSessionStream.is_open() && !FSessionStream.fail() ? &FSessionStream : nullptr;
  }

  void WriteLogEntries(const std::vector<TLogEntry>& entries) {
    std::string line;
    for (const TLogEntry& entry : entries) {
      if (const auto* record = std::get_if<TQueuedAuditLogEntry>(&entry.FPayload)) {
        WriteAuditRecord(record->Entry(), entry.FTimestamp);
        continue;
      }
      std::ostream* stream = SessionStream();
      if (!stream) continue;
      const std::string& text = std::get<std::string>(entry.FPayload);
      line = "[" + FormatDateTime(entry.FTimestamp, "yyyy-mm-dd hh:nn:ss.zzz", "en") + "]" + ProcessTag + " ";
      // A message may carry bytes of a damaged file: they must not end the line or reach a terminal
      // that shows the log as control sequences.
      if (IsRequestLine(text)) {
        AppendControlBytesEscaped(line, MaskPasswords(text));
      } else {
        AppendControlBytesEscaped(line, text);
      }
      line += '\n';
      stream->write(line.data(), static_cast<std::streamsize>(line.size()));
    }
    if (FSessionStream.is_open()) FSessionStream.flush();
  }

  void LoggingThreadRun() {
    IsWriterThread = true;
    try {
      // Both files are made at once, before the first entry.
      SessionStream();
      OpenAuditStream();
      std::vector<TLogEntry> batch;
      for (;;) {
        {
          std::unique_lock lock(LogMutex);
          FState.FIdle = true;
          LogCondition.wait(lock, [this] { return FState.FStop || !FState.FQueue.empty(); });
          FState.FIdle = false;
          batch.swap(FState.FQueue);
          if (FState.FStop && batch.empty()) return;
        }
        LogCondition.notify_all();
        WriteLogEntries(batch);
        batch.clear();
      }
    } catch (...) {
      // Thread entry: the joiner rethrows; meanwhile producers must not wait for this writer.
      FError = std::current_exception();
      std::lock_guard lock(LogMutex);
      FState.FWriterEnded = true;
    }
    LogCondition.notify_all();
  }
};

TLogging::TLogging() = default;

TLogging::~TLogging() {
  if (!FWriter) return;
  try {
    StopLogging(*this);
  } catch (const std::exception& e) {
    std::cerr << "Exception: Logging: " << EscapeControlBytes(e.what()) << '\n';
  }
}

void StartLogging(TLogging& logging) {
  auto writer = std::make_unique<TLogging::TWriter>();
  // Queued before any other thread can log, so that every session log starts with it.
  writer->FState.FQueue.push_back(TLogEntry{"Info: buildver: " + BuildFolderName(), Now(), llNone});
  {
    std::lock_guard lock(LogMutex);
    LU_ASSERT(!GlobalLoggingState());
    GlobalState = &writer->FState;
  }
  try {
    writer->FThread = std::thread([w = writer.get()] { w->LoggingThreadRun(); });
  } catch (...) {
    std::lock_guard lock(LogMutex);
    GlobalState = nullptr;
    throw;
  }
  logging.FWriter = std::move(writer);
}

void StopLogging(TLogging& logging) {
  std::unique_ptr<TLogging::TWriter> writer = std::move(logging.FWriter);
  if (!writer) return;
  {
    std::lock_guard lock(LogMutex);
    writer->FState.FStop = true;
  }
  LogCondition.notify_all();
  writer->FThread.join();
  // Lines queued after the writer's last batch; from now on lines go to standard error.
  std::vector<TLogEntry> rest;
  {
    std::lock_guard lock(LogMutex);
    rest.swap(writer->FState.FQueue);
    GlobalState = nullptr;
  }
  LogCondition.notify_all();
  writer->WriteLogEntries(rest);
  writer->FSessionStream.close();
  CloseAuditStream();
  if (writer->FError) std::rethrow_exception(writer->FError);
}

TEnableAttrLogServerSetting EnableAttrLogServerSettingOf(std::optional<bool> setting) {
  if (!setting) return ealssDefault;
  return *setting ? ealssEnabled : ealssDisabled;
}

void SetEnableAttrLogServerSetting(TEnableAttrLogServerSetting setting) { AttrLogSetting = setting; }

void SetAttrLogOption(bool enabled) { AttrLogOption = enabled; }

bool IsAttrLogEnabled() {
  switch (AttrLogSetting.load()) {
    case ealssEnabled:
      return true;
    case ealssDisabled:
      return false;
    case ealssDefault:
      break;
  }
  return AttrLogOption.load();
}

void LogAttr(std::string_view text) {
  if (IsAttrLogEnabled()) Log("Attr: " + std::string(text));
}

}  // namespace DudizezAzevoz
