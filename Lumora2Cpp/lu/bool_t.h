#pragma once

#include <cstdint>

namespace lu {

// A flag of one byte for arrays that are saved and mapped as raw bytes (std::vector<bool> packs bits).
struct bool_t {
  uint8_t value = 0;

  constexpr bool_t() = default;
  constexpr bool_t(bool b) : value(b ? 1 : 0) {}          // NOLINT(google-explicit-constructor): used as a bool
  constexpr operator bool() const { return value != 0; }  // NOLINT(google-explicit-constructor)
};
static_assert(sizeof(bool_t) == 1, "one byte per flag");

}  // namespace lu
