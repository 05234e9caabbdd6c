#pragma once

// Crash dumps: on a fatal signal (a segmentation fault, an abort, a stack overflow on the
// setting-up thread) or std::terminate (an unhandled exception, a pure virtual call) the
// process writes "<id>.dmp" with the reason, a backtrace and its memory map, and "<id>.txt"
// naming its session log, into the crash-dump folder, reports the dump on standard error and
// ends with exit code 100.

#include <string>

namespace DudizezAzevoz {

// The exit code of a process that crashed and wrote its dump.
inline constexpr int CrashExitCode = 100;

// Installs the handlers once, for the life of the process; nothing when a debugger is
// attached, so that it sees the crash. Creates the folder (one level) when missing; when that
// fails, writes "Failed to initialize crash reporting: <folder>" to standard error and installs
// nothing.
void SetUpCrashReporting(const std::string& folder, const std::string& sessionLogPath);

// What follows a written (or failed) dump: "Written crash dump: <1|0>" and "id: <id>" on
// standard error, "<folder><id>.txt" holding the session log path, then the immediate end of
// the process with CrashExitCode. Async-signal-safe; folder ends with "/".
[[noreturn]] void CrashDumpWritten(const char* folder, const char* dumpId, const char* sessionLogPath, bool succeeded);

}  // namespace DudizezAzevoz
