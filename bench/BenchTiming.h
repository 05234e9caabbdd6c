#pragma once

// The clock, the median and the failed check that the single-run benchmarks share.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace lu_bench {

using Clock = std::chrono::steady_clock;

inline double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The milliseconds one call of f takes.
inline double TimeMs(const std::function<void()>& f) {
  const Clock::time_point start = Clock::now();
  f();
  return MillisecondsSince(start);
}

// The middle value (the upper one of an even count); the values must not be empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A benchmark whose result is wrong reports it and ends with exit code 1.
[[noreturn]] inline void Fail(const std::string& text) {
  std::fprintf(stderr, "check failed: %s\n", text.c_str());
  std::exit(1);
}

// The largest resident size of this process so far, in megabytes.
inline int64_t PeakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

}  // namespace lu_bench
