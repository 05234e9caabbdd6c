/*
 * Creates identifiers made of two 64-bit halves and converts them to and from text. CreateUnique
 * draws 16 bytes from one process-wide generator and throws while that generator is unseeded. The
 * text is 32 hex digits or, for small fixed identifiers, a dash and one digit, and ToString and
 * FromString have to agree on both forms.
 */
#include "UUID.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "lu/lock_guarded.h"

#include <array>
#include <mutex>
#include <random>
#include <stdexcept>

namespace DudizezAzevoz {
namespace {

// The process-wide generator. Identifiers are only created after a seeding, so that a run
// can be replayed from its logged seed.
struct TUIDGenerator {
  std::mutex Mutex;
  std::mt19937 Engine;
  std::uniform_int_distribution<uint32_t> Draw{0, 0xFFFFFFFFu};
  int32_t SeedCount = 0;
};

TUIDGenerator& Generator() {
  static TUIDGenerator generator;
  return generator;
}

// Marks 16 bytes as an RFC 4122 variant, version 4 identifier.
void MarkVersion4(uint8_t* bytes) {
  // In the 32-digit text this makes the 17th digit 8 to b, and the next line makes the 13th digit
  // 4.
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);
}

uint64_t BigEndian64(const uint8_t* bytes) {
  uint64_t v = 0;
  for (int k = 0; k < 8; ++k) v = (v << 8) | bytes[k];
  return v;
}

}  // namespace

TUID TUID::CreateFixed(uint64_t first, uint64_t second) {
  if (second >= 10) throw std::runtime_error("Invalid UID.");
  return {first, second};
}

std::string TUID::ToString() const {
  // {0, 5} becomes "-5", while {0, 0} is outside the range and is written as 32 digits.
  if (p1 == 0 && p2 >= 1 && p2 <= 9) return {'-', static_cast<char>('0' + p2)};
  return IntToHex(p1, 16) + IntToHex(p2, 16);
}

TUID TUID::FromString(std::string_view text) {
  if (text.size() == 2 && text[0] == '-') {
    const int32_t v = StrToInt32(text.substr(1));
    return {0, static_cast<uint64_t>(v)};
  }
  if (text.size() == 32) return {HexToUInt64(text.substr(0, 16)), HexToUInt64(text.substr(16))};
  throw std::runtime_error("Invalid UID.");
}

uint64_t HexToUInt64(std::string_view text) {
  // Sixteen digits of four bits fill the result; a 17th would push the first one out.
  if (text.empty() || text.size() > 16) throw std::runtime_error("invalid hex for uint64_t");
  uint64_t v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      throw std::runtime_error("invalid hex");
    v = (v << 4) | static_cast<uint64_t>(d);
  }
  return v;
}

TUID TUID::CreateUnique() {
  std::array<uint8_t, 16> bytes;
  {
    TUIDGenerator& g = Generator();
    // Held over the seed check and all four draws, so that concurrent calls cannot interleave
    // their draws.
    lu::lock_guard lock(g.Mutex);
    if (g.SeedCount == 0) throw std::runtime_error("TUID::CreateUnique() called before rng seeding.");
    for (int k = 0; k < 4; ++k) {
      const uint32_t d = g.Draw(g.Engine);
      // Shifting makes the order independent of the machine: 0x11223344 is stored as 44 33 22 11.
      for (int b = 0; b < 4; ++b) bytes[4 * k + b] = static_cast<uint8_t>(d >> (8 * b));
    }
  }
  MarkVersion4(bytes.data());
  return {BigEndian64(bytes.data()), BigEndian64(bytes.data() + 8)};
}

std::string UIntToStrOptSep(uint64_t value, std::string_view separator) {
  if (value == 0) return "0";
  std::string out;
  if (!separator.empty() && value >= 1000)
    UIntToStrSep(value, &out, separator);
  else
    UIntToStr(value, &out);
  return out;
}

TUID TMixinUID::UID() const {
  LU_ASSERT_AT(!FUID.empty(), 291, "");
  return FUID;
}

}  // namespace DudizezAzevoz
