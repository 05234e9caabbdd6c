#include "dcpcrypt/DCPsha1.h"

#include <cstring>

namespace DCPsha1 {

namespace {

inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void CompressPlain(uint32_t state[5], const uint8_t* blocks, size_t count) {
  for (size_t b = 0; b < count; ++b, blocks += 64) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t{blocks[4 * i]} << 24 | uint32_t{blocks[4 * i + 1]} << 16 | uint32_t{blocks[4 * i + 2]} << 8 |
             uint32_t{blocks[4 * i + 3]};
    for (int i = 16; i < 80; ++i) w[i] = Rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = state[0], bb = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) { f = (bb & c) | (~bb & d); k = 0x5a827999; }
      else if (i < 40) { f = bb ^ c ^ d; k = 0x6ed9eba1; }
      else if (i < 60) { f = (bb & c) | (bb & d) | (c & d); k = 0x8f1bbcdc; }
      else { f = bb ^ c ^ d; k = 0xca62c1d6; }
      const uint32_t t = Rol(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rol(bb, 30);
      bb = a;
      a = t;
    }
    state[0] += a;
    state[1] += bb;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

}  // namespace

TDCP_sha1::~TDCP_sha1() = default;

std::array<uint32_t, 5> TDCP_sha1::InitialState() const {
  return {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
}

void TDCP_sha1::Compress(uint32_t state[5], const uint8_t* blocks, size_t count) { CompressPlain(state, blocks, count); }

bool TDCP_sha1::SelfTest() {
  static const uint8_t kAbc[20] = {0xa9, 0x99, 0x3e, 0x36, 0x47, 0x06, 0x81, 0x6a, 0xba, 0x3e,
                                   0x25, 0x71, 0x78, 0x50, 0xc2, 0x6c, 0x9c, 0xd0, 0xd8, 0x9d};
  static const uint8_t kTwoBlocks[20] = {0x84, 0x98, 0x3e, 0x44, 0x1c, 0x3b, 0xd2, 0x6e, 0xba, 0xae,
                                         0x4a, 0xa1, 0xf9, 0x51, 0x29, 0xe5, 0xe5, 0x46, 0x70, 0xf1};
  const auto check = [](const char* text, const uint8_t* expected) {
    TDCP_sha1 hash;
    uint8_t digest[20];
    hash.Init();
    hash.Update(text, static_cast<uint32_t>(std::strlen(text)));
    hash.Final(digest);
    return std::memcmp(digest, expected, 20) == 0;
  };
  return check("abc", kAbc) && check("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", kTwoBlocks);
}

}  // namespace DCPsha1
