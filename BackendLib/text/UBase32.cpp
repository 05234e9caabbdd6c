/*
 * Packs five bytes at a time into a 40-bit number, then cuts that into eight 5-bit alphabet
 * indexes from the top bits down, so 10 bytes give 16 characters.
 */
#include "text/UBase32.h"

#include "UAssert.h"

namespace DudizezAzevoz {

std::string Base32Encode(const std::vector<uint8_t>& input) {
  static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
  LU_ASSERT_AT(input.size() % 5 == 0, 20, "base32 encoding supports only multiples of 5 bytes");
  std::string out;
  out.reserve(input.size() / 5 * 8);
  for (size_t i = 0; i < input.size(); i += 5) {
    uint64_t group = 0;
    for (size_t k = 0; k < 5; ++k) group = (group << 8) | input[i + k];
    for (int shift = 35; shift >= 0; shift -= 5) out += Alphabet[(group >> shift) & 0x1F];
  }
  return out;
}

}  // namespace DudizezAzevoz
