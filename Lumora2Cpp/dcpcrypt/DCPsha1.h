#pragma once

#include "dcpcrypt/DCPblockhash.h"

namespace DCPsha1 {

// SHA-1 (FIPS 180-1): 160-bit digest.
class TDCP_sha1 : public DCPcrypt2::TDCP_blockhash<5, true> {
 public:
  TDCP_sha1() { Burn(); }
  ~TDCP_sha1() override;
  int GetId() const override { return 2; }
  std::string GetAlgorithm() const override { return "SHA1"; }
  int GetHashSize() const override { return 160; }
  bool SelfTest() override;

  // The SHA-1 compression of count 64-byte blocks into state.
  static void Compress(uint32_t state[5], const uint8_t* blocks, size_t count);

 protected:
  void CompressBlocks(const uint8_t* blocks, uint32_t count) override { Compress(CurrentHash.data(), blocks, count); }
  std::array<uint32_t, 5> InitialState() const override;
};

}  // namespace DCPsha1
