/*
 * Supplies the MD5 transform and starting state to the block hash, which does the buffering,
 * padding and output. Each 64-byte block is read as 16 little-endian words, mixed in 64 steps and
 * added to CurrentHash, so blocks must arrive in message order. The self-test runs the whole path
 * from Init to Final against two known digests.
 */
#include "dcpcrypt/DCPmd5.h"

#include <cstring>

namespace DCPmd5 {

namespace {

constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Row is the round (i / 16), column the step within a group of four.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must lie in 1..31, since a shift by 32 is undefined; the counts in kShift run from 4 to 23.
inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

}  // namespace

TDCP_md5::~TDCP_md5() = default;

std::array<uint32_t, 4> TDCP_md5::InitialState() const { return {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}; }

void TDCP_md5::CompressBlocks(const uint8_t* blocks, uint32_t count) {
  for (uint32_t b = 0; b < count; ++b, blocks += 64) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
      x[i] = uint32_t{blocks[4 * i]} | uint32_t{blocks[4 * i + 1]} << 8 | uint32_t{blocks[4 * i + 2]} << 16 |
             uint32_t{blocks[4 * i + 3]} << 24;
    uint32_t a = CurrentHash[0], bb = CurrentHash[1], c = CurrentHash[2], d = CurrentHash[3];
    for (int i = 0; i < 64; ++i) {
      uint32_t f;
      int g;
      // Each round has its own mixing function f and its own order g of reading the words. Every
      // round uses each word once: round 1 starts with words 1, 6, 11, round 2 with 5, 8, 11 and
      // round 3 with 0, 7, 14.
      switch (i / 16) {
        case 0:
          f = (bb & c) | (~bb & d);
          g = i;
          break;
        case 1:
          f = (d & bb) | (~d & c);
          g = (5 * i + 1) % 16;
          break;
        case 2:
          f = bb ^ c ^ d;
          g = (3 * i + 5) % 16;
          break;
        default:
          f = c ^ (bb | ~d);
          g = (7 * i) % 16;
          break;
      }
      // The old d is saved because it becomes a, while a itself is still needed in the sum for bb.
      const uint32_t t = d;
      d = c;
      c = bb;
      bb = bb + Rol(a + f + kSine[i] + x[g], kShift[i / 16][i % 4]);
      a = t;
    }
    // Adding to the earlier state, not replacing it, chains this block to the ones before it.
    CurrentHash[0] += a;
    CurrentHash[1] += bb;
    CurrentHash[2] += c;
    CurrentHash[3] += d;
  }
}

bool TDCP_md5::SelfTest() {
  static const uint8_t kAbc[16] = {0x90, 0x01, 0x50, 0x98, 0x3c, 0xd2, 0x4f, 0xb0,
                                   0xd6, 0x96, 0x3f, 0x7d, 0x28, 0xe1, 0x7f, 0x72};
  static const uint8_t kAlphabet[16] = {0xc3, 0xfc, 0xd3, 0xd7, 0x61, 0x92, 0xe4, 0x00,
                                        0x7d, 0xfb, 0x49, 0x6c, 0xca, 0x67, 0xe1, 0x3b};
  const auto check = [](const char* text, const uint8_t* expected) {
    // A fresh object for each text, so the checks share no state.
    TDCP_md5 hash;
    uint8_t digest[16];
    hash.Init();
    hash.Update(text, static_cast<uint32_t>(std::strlen(text)));
    hash.Final(digest);
    return std::memcmp(digest, expected, 16) == 0;
  };
  return check("abc", kAbc) && check("abcdefghijklmnopqrstuvwxyz", kAlphabet);
}

}  // namespace DCPmd5
