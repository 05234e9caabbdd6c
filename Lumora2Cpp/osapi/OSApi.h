#pragma once

// What the runtime library needs directly from the operating system rather than
// from Qt. One interface; the implementation here is POSIX (Linux).

#include <cstddef>
#include <map>
#include <string>

namespace OSApi {

// True when a debugger (a tracer) is attached to this process.
bool IsDebuggerPresent();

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
