/*
 * Compares text byte by byte, with or without regard to ASCII letter case, and rounds doubles to
 * integers. CompareText and SameText go through CompareTextMaybeCase, which returns a byte or
 * length difference, while CompareCaseSensitive runs its own loop and returns -1, 0 or 1.
 */
#include "SysUtils.h"

namespace DudizezAzevoz {

namespace {

inline unsigned char Upper(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

// Widening to signed 64 bits first lets a shorter first text give a negative result; subtracting
// the unsigned sizes would wrap.
int32_t LengthDifference(std::string_view a, std::string_view b) {
  return static_cast<int32_t>(static_cast<int64_t>(a.size()) - static_cast<int64_t>(b.size()));
}

}  // namespace

int32_t CompareTextMaybeCase(std::string_view a, std::string_view b, bool caseSensitive) {
  // Views that start at the same address share their common prefix, so the length alone decides,
  // as it does when one side is empty.
  if (!a.empty() && !b.empty() && a.data() != b.data()) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = static_cast<unsigned char>(a[i]);
      unsigned char y = static_cast<unsigned char>(b[i]);
      if (x == y) continue;
      if (!caseSensitive) {
        x = Upper(x);
        y = Upper(y);
      }
      // Letters are compared in upper case, so "a_" sorts after "AB": 95 - 66 = 29.
      if (x != y) return int32_t{x} - int32_t{y};
    }
  }
  return LengthDifference(a, b);
}

int32_t CompareText(std::string_view a, std::string_view b) { return CompareTextMaybeCase(a, b, false); }

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

int32_t CompareCaseSensitive(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, because the cast truncates.
int64_t Round(double x) { return static_cast<int64_t>(x < 0 ? x - 0.5 : x + 0.5); }

}  // namespace DudizezAzevoz
