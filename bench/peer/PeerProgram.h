// The small pieces every peer program shares: ending on a fault, and a stopwatch.
#pragma once

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// Ends the program with the message, so that its script reports the fault and stops.
[[noreturn]] inline void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

inline double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The values as a JSON array.
template <typename T>
std::string List(const std::vector<T>& values) {
  std::ostringstream text;
  text << "[";
  for (size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << values[i];
  return text.str() + "]";
}

}  // namespace bench
