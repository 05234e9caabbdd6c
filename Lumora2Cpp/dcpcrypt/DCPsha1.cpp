/*
 * Supplies the SHA-1 starting state and transform to the block hash, leaving the rounds to
 * OpenSSL's SHA1_Transform. Buffering, padding and length counting stay with the block hash, so
 * the OpenSSL context only carries the five state words.
 */
#include "dcpcrypt/DCPsha1.h"

// The one-block transform is the fast (SHA-NI / AVX2) code under the EVP
// digest, reachable without a heap context per hash object.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <cstring>

namespace DCPsha1 {

TDCP_sha1::~TDCP_sha1() = default;

std::array<uint32_t, 5> TDCP_sha1::InitialState() const {
  return {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
}

void TDCP_sha1::Compress(uint32_t state[5], const uint8_t* blocks, size_t count) {
  // The length and buffer fields stay zero: SHA1_Transform works on h0 to h4 alone.
  SHA_CTX ctx{};
  ctx.h0 = state[0];
  ctx.h1 = state[1];
  ctx.h2 = state[2];
  ctx.h3 = state[3];
  ctx.h4 = state[4];
  // The context carries the state from block to block; with count 0 the state comes back
  // unchanged.
  for (size_t b = 0; b < count; ++b) SHA1_Transform(&ctx, blocks + 64 * b);
  state[0] = ctx.h0;
  state[1] = ctx.h1;
  state[2] = ctx.h2;
  state[3] = ctx.h3;
  state[4] = ctx.h4;
}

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
  // The second text has 56 bytes, so its padding spills into a second block, a path "abc" does not
  // reach.
  return check("abc", kAbc) && check("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", kTwoBlocks);
}

}  // namespace DCPsha1
