#pragma once

// What the benchmarks read of their own process's memory: the kernel's figures in
// /proc/self/status, and the reset of the peak resident size, so that a peak measured after a
// piece of work is that work's own.

#include <cstdint>
#include <fstream>
#include <string>

namespace bench {

// A figure of /proc/self/status in bytes ("VmRSS:", "VmHWM:"); 0 when the line is missing.
inline uint64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  while (status >> name) {
    uint64_t kb = 0;
    if (name == key) {
      status >> kb;
      return kb * 1024;
    }
    status.ignore(1 << 10, '\n');
  }
  return 0;
}

// Starts the peak resident size ("VmHWM:") again from the resident size now.
inline void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

}  // namespace bench
