#pragma once

#include "dcpcrypt/DCPblockciphers.h"

#include <array>
#include <cstdint>

namespace DCPblowfish {

// Blowfish: 64-bit blocks, 16 rounds, keys of 4 to 448 bits.
class TDCP_blowfish : public DCPblockciphers::TDCP_blockcipher64 {
 public:
  int GetId() const override { return 5; }
  std::string GetAlgorithm() const override { return "Blowfish"; }
  int GetMaxKeySize() const override { return 448; }
  bool SelfTest() override;
  void InitKey(const void* key, uint32_t sizeBits) override;
  // Also wipes the key tables.
  void Burn() override;
  void EncryptECB(const void* in, void* out) override;
  void DecryptECB(const void* in, void* out) override;
  // The same result as the chaining of DecryptECB, five blocks deciphered side by side: their
  // rounds do not depend on each other, so the table reads of one overlap those of the others.
  // (Five is the fastest: with more lanes not all of their halves stay in registers.)
  void DecryptCBC(const void* in, void* out, uint32_t size) override;
  // The same result as the chaining of EncryptECB, the chain kept in two words.
  void EncryptCBC(const void* in, void* out, uint32_t size) override;

 private:
  void EncryptWords(uint32_t& left, uint32_t& right) const;

  std::array<std::array<uint32_t, 256>, 4> SBox{};
  std::array<uint32_t, 18> PBox{};
};

}  // namespace DCPblowfish
