#pragma once

// What the runtime library needs directly from the operating system rather than
// from Qt. One interface; the implementation here is POSIX (Linux).

#include <cstddef>
#include <map>
#include <string>

namespace OSApi {

// True when a debugger (a tracer) is attached to this process.
bool IsDebuggerPresent();

// When the program was started without a standard input, /dev/null takes its place, so that no
// file opened later becomes descriptor 0 and children that read their input get an end of file.
// Call first, before anything opens a file.
void KeepStandardInputOpen();

// Adds the plug-in folders beside the loaded Qt core library ("../plugins"
// and "QtPlugins") to the library paths; call before the application object.
void SetUpQtPluginPaths();

// Machine and process figures as key and value texts, ready for a reply; a
// figure that cannot be read stays 0. Implemented in OSStatsPosix.cpp.
using TStatistics = std::map<std::string, std::string>;
// "totalVirtualMem", "totalPhysMem", "virtualMemUsed", "physMemUsed",
// "virtualMemUsedByMe", "physMemUsedByMe", in bytes.
TStatistics MemoryStatistics();
// "free" and "total" bytes of the volume of the current directory.
TStatistics DiskSpace();
// "usage": the percentage of processor time over the next 3 seconds.
TStatistics CpuUsage();
// "CPUCount": the number of online processors.
TStatistics CpuCount();
// The process's memory counters and times, digit groups separated by blanks.
TStatistics ProcessStatistics();

// Fills the buffer from the system's cryptographic random source (getrandom). Throws
// std::system_error naming the call and carrying its error code. In OSRandomPosix.cpp.
void CryptoRandomBytes(void* buffer, size_t size);

}  // namespace OSApi

namespace DudizezAzevoz {

// The path of the file open on descriptor fd as the system resolves it; empty
// when it cannot be read.
std::string FinalPathOfHandle(int fd);
// The absolute, cleaned form of path with each existing component in the
// letter case stored on disk (found case-insensitively, as Windows paths
// expect); components that do not exist stay as given. Empty on failure.
std::string AbsolutePathName(const std::string& path);
// Renames source to target atomically unless target exists; false when the
// target exists, the source is missing or the rename fails.
bool RenameFileNoReplace(const std::string& source, const std::string& target);
// Makes the file's written data durable (fsync); false when the file cannot be
// opened or the system reports a failure.
bool FlushFileToDisk(const std::string& path);

}  // namespace DudizezAzevoz
