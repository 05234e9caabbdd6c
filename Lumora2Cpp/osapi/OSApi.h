#pragma once

// What the runtime library needs directly from the operating system rather than
// from Qt. One interface; the implementation here is POSIX (Linux).
namespace OSApi {

// True when a debugger (a tracer) is attached to this process.
bool IsDebuggerPresent();

}  // namespace OSApi
