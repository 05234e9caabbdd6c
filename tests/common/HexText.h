/*
 * Converts between bytes and hexadecimal text, with one loop for each direction that the other
 * overloads call, so a string and a vector holding the same bytes give the same digits.
 */
#pragma once

// Byte strings written as hexadecimal digits, for tests against published vectors.

#include <cstdint>
#include <string>
#include <vector>

namespace lu_test {

inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> out;
  // Written as i + 1 because size() - 1 would wrap around for empty text, which gives no bytes.
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

inline std::string BytesFromHex(const std::string& hex) {
  const std::vector<uint8_t> v = FromHex(hex);
  return std::string(v.begin(), v.end());
}

// Lower-case digits.
inline std::string ToHex(const void* data, size_t size) {
  static const char* kDigits = "0123456789abcdef";
  // Unsigned bytes keep both digit indexes within 0 to 15; a negative char would shift to a
  // negative index.
  const auto* p = static_cast<const uint8_t*>(data);
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    // High half first, as FromHex reads it: 0x3a gives '3', then 'a'.
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

inline std::string ToHex(const std::vector<uint8_t>& bytes) { return ToHex(bytes.data(), bytes.size()); }
inline std::string ToHex(const std::string& bytes) { return ToHex(bytes.data(), bytes.size()); }

}  // namespace lu_test
