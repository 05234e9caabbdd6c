#include "dcpcrypt/DCPblowfish.h"

#include <openssl/crypto.h>

#include <cstring>

namespace DCPblowfish {

namespace {

#include "dcpcrypt/DCPblowfishTables.inc"

uint32_t LoadBig(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

void StoreBig(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

}  // namespace

void TDCP_blowfish::EncryptWords(uint32_t& left, uint32_t& right) const {
  const auto f = [this](uint32_t x) {
    return ((SBox[0][x >> 24] + SBox[1][(x >> 16) & 0xFF]) ^ SBox[2][(x >> 8) & 0xFF]) + SBox[3][x & 0xFF];
  };
  // Each half takes its key word while the other half's round function is still reading its tables,
  // so that the chain of rounds, one block after another in CBC, waits on the table reads alone. The
  // empty barriers keep the compiler from folding the key word into the round function's result,
  // which would put that step back on the chain (a tenth of the time).
  uint32_t l = left ^ PBox[0], r = right;
  for (int i = 1; i < 17; i += 2) {
    r ^= PBox[i];
    asm("" : "+r"(r));
    r ^= f(l);
    l ^= PBox[i + 1];
    asm("" : "+r"(l));
    l ^= f(r);
  }
  left = r ^ PBox[17];
  right = l;
}

void TDCP_blowfish::InitKey(const void* key, uint32_t sizeBits) {
  for (int b = 0; b < 4; ++b) std::memcpy(SBox[b].data(), kInitialSBox[b], sizeof(kInitialSBox[b]));
  std::memcpy(PBox.data(), kInitialPBox, sizeof(kInitialPBox));
  const auto* k = static_cast<const uint8_t*>(key);
  const uint32_t keyBytes = sizeBits / 8;
  if (keyBytes > 0) {
    uint32_t pos = 0;
    for (auto& p : PBox) {
      uint32_t word = 0;
      for (int j = 0; j < 4; ++j) {
        word = (word << 8) | k[pos];
        pos = (pos + 1) % keyBytes;
      }
      p ^= word;
    }
  }
  uint32_t l = 0, r = 0;
  for (size_t i = 0; i < PBox.size(); i += 2) {
    EncryptWords(l, r);
    PBox[i] = l;
    PBox[i + 1] = r;
  }
  for (auto& box : SBox) {
    for (size_t i = 0; i < box.size(); i += 2) {
      EncryptWords(l, r);
      box[i] = l;
      box[i + 1] = r;
    }
  }
}

void TDCP_blowfish::Burn() {
  OPENSSL_cleanse(SBox.data(), sizeof(SBox));
  OPENSSL_cleanse(PBox.data(), sizeof(PBox));
  std::memset(SBox.data(), 0xFF, sizeof(SBox));
  std::memset(PBox.data(), 0xFF, sizeof(PBox));
  TDCP_blockcipher64::Burn();
}

void TDCP_blowfish::EncryptECB(const void* in, void* out) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  uint32_t l = LoadBig(src), r = LoadBig(src + 4);
  EncryptWords(l, r);
  auto* dst = static_cast<uint8_t*>(out);
  StoreBig(dst, l);
  StoreBig(dst + 4, r);
}

void TDCP_blowfish::DecryptECB(const void* in, void* out) {
  CheckInitialized();
  const auto f = [this](uint32_t x) {
    return ((SBox[0][x >> 24] + SBox[1][(x >> 16) & 0xFF]) ^ SBox[2][(x >> 8) & 0xFF]) + SBox[3][x & 0xFF];
  };
  const auto* src = static_cast<const uint8_t*>(in);
  uint32_t l = LoadBig(src), r = LoadBig(src + 4);
  for (int i = 17; i > 1; i -= 2) {
    l ^= PBox[i];
    r ^= f(l);
    r ^= PBox[i - 1];
    l ^= f(r);
  }
  auto* dst = static_cast<uint8_t*>(out);
  StoreBig(dst, r ^ PBox[0]);
  StoreBig(dst + 4, l ^ PBox[1]);
}

void TDCP_blowfish::DecryptCBC(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto f = [this](uint32_t x) {
    return ((SBox[0][x >> 24] + SBox[1][(x >> 16) & 0xFF]) ^ SBox[2][(x >> 8) & 0xFF]) + SBox[3][x & 0xFF];
  };
  // Blocks of CBC deciphering do not wait on each other: five at a time, each lane's halves kept in
  // registers by unrolling the lanes and the rounds (as loops over arrays they go through memory
  // every round, a third slower). More lanes than five run out of registers.
  constexpr uint32_t Lanes = 5;
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  uint32_t chainL = LoadBig(CV.data()), chainR = LoadBig(CV.data() + 4);
  uint32_t groups = size / (8 * Lanes);
  for (; groups > 0; --groups, src += 8 * Lanes, dst += 8 * Lanes) {
    uint32_t l[Lanes], r[Lanes];
#pragma GCC unroll 8
    for (uint32_t k = 0; k < Lanes; ++k) {
      l[k] = LoadBig(src + 8 * k);
      r[k] = LoadBig(src + 8 * k + 4);
    }
#pragma GCC unroll 8
    for (int i = 17; i > 1; i -= 2) {
#pragma GCC unroll 8
      for (uint32_t k = 0; k < Lanes; ++k) {
        l[k] ^= PBox[i];
        r[k] ^= f(l[k]);
      }
#pragma GCC unroll 8
      for (uint32_t k = 0; k < Lanes; ++k) {
        r[k] ^= PBox[i - 1];
        l[k] ^= f(r[k]);
      }
    }
#pragma GCC unroll 8
    for (uint32_t k = 0; k < Lanes; ++k) {
      // Each cipher block is read again before its bytes are written: in and out may be the same bytes.
      const uint32_t cipherL = LoadBig(src + 8 * k), cipherR = LoadBig(src + 8 * k + 4);
      StoreBig(dst + 8 * k, r[k] ^ PBox[0] ^ chainL);
      StoreBig(dst + 8 * k + 4, l[k] ^ PBox[1] ^ chainR);
      chainL = cipherL;
      chainR = cipherR;
    }
  }
  StoreBig(CV.data(), chainL);
  StoreBig(CV.data() + 4, chainR);
  // The last few whole blocks and the tail take the general path, which goes on from CV.
  TDCP_blockcipher64::DecryptCBC(src, dst, size % (8 * Lanes));
}

void TDCP_blowfish::EncryptCBC(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  uint32_t l = LoadBig(CV.data()), r = LoadBig(CV.data() + 4);
  for (uint32_t blocks = size / 8; blocks > 0; --blocks, src += 8, dst += 8) {
    l ^= LoadBig(src);
    r ^= LoadBig(src + 4);
    EncryptWords(l, r);
    StoreBig(dst, l);
    StoreBig(dst + 4, r);
  }
  StoreBig(CV.data(), l);
  StoreBig(CV.data() + 4, r);
  TDCP_blockcipher64::EncryptCBC(src, dst, size % 8);
}

bool TDCP_blowfish::SelfTest() {
  struct Vector {
    uint8_t key[8], plain[8], cipher[8];
  };
  static const Vector kVectors[2] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
      {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57},
       {0x01, 0xA1, 0xD6, 0xD0, 0x39, 0x77, 0x67, 0x42},
       {0x59, 0xC6, 0x82, 0x45, 0xEB, 0x05, 0x28, 0x2B}},
  };
  TDCP_blowfish cipher;
  bool ok = true;
  for (const Vector& v : kVectors) {
    uint8_t block[8];
    cipher.Init(v.key, 64, nullptr);
    cipher.EncryptECB(v.plain, block);
    ok = ok && std::memcmp(block, v.cipher, 8) == 0;
    cipher.Reset();
    cipher.DecryptECB(block, block);
    ok = ok && std::memcmp(block, v.plain, 8) == 0;
    cipher.Burn();
  }
  return ok;
}

}  // namespace DCPblowfish
