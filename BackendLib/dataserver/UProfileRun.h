#pragma once

// The state of the process's profile run of an application, which the profiler reads.

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

struct TProfileRunState {
  // A new random UID as text for every run.
  std::string RunId;
  std::string Module;
  std::string RunName;
  // Where the profiler writes its report, ending in "/".
  std::string ProfilePath;
  // "Open project", "Open project again", then empty.
  std::string Step;
  // The messages the run collected for the profiler's report.
  std::vector<std::string> Messages;
  // Steady-clock nanoseconds at the start and after the cache generation.
  int64_t StartNanoseconds = 0;
  int64_t CacheDoneNanoseconds = 0;
};

class TCore;
struct TProfilerSession;

// What the profiler of the timings reads of the data-server session.
TProfilerSession ProfilerSessionOf(const TCore& core);

// The one state of the process; used from the thread that runs the data-server function.
TProfileRunState& ProfileRunState();

}  // namespace DudizezAzevoz
