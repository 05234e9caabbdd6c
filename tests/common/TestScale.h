#pragma once

// Sizes of the large fixtures. Under the sanitizers every memory access costs several times more,
// so that build's CTest sets LUMORA_TEST_SCALE, a share in (0, 1], and the large fixtures take that
// share of their full size: the same cases on less data. Unset, every fixture is full size.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace lu_test {

inline double TestScale() {
  static const double scale = [] {
    const char* text = std::getenv("LUMORA_TEST_SCALE");
    if (text == nullptr || *text == '\0') return 1.0;
    char* end = nullptr;
    const double share = std::strtod(text, &end);
    if (*end != '\0' || !(share > 0.0 && share <= 1.0))
      throw std::invalid_argument(std::string("LUMORA_TEST_SCALE is no share in (0, 1]: ") + text);
    return share;
  }();
  return scale;
}

// full at the test scale, never below least: the size from which the case still shows what it checks.
template <typename T>
T Scaled(T full, T least = 1) {
  const auto scaled = static_cast<T>(std::llround(static_cast<double>(full) * TestScale()));
  return scaled < least ? (full < least ? full : least) : scaled;
}

}  // namespace lu_test
