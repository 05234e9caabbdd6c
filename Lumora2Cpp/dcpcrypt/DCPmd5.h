/*
 * Declares MD5 as a block hash with four little-endian state words.
 */
#pragma once

#include "dcpcrypt/DCPblockhash.h"

namespace DCPmd5 {

// MD5 (RFC 1321): 128-bit digest.
class TDCP_md5 : public DCPcrypt2::TDCP_blockhash<4, false> {
 public:
  // Starts burned: Update and Final throw until Init has run.
  TDCP_md5() { Burn(); }
  ~TDCP_md5() override;
  int GetId() const override { return 16; }
  std::string GetAlgorithm() const override { return "MD5"; }
  int GetHashSize() const override { return 128; }
  bool SelfTest() override;

 protected:
  // blocks must hold count * 64 bytes.
  void CompressBlocks(const uint8_t* blocks, uint32_t count) override;
  std::array<uint32_t, 4> InitialState() const override;
};

}  // namespace DCPmd5
