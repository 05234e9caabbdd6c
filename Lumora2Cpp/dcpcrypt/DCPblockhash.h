#pragma once

#include "dcpcrypt/DCPcrypt2.h"

#include <array>
#include <cstdint>

namespace DCPcrypt2 {

// The common part of MD5 and SHA-1: 64-byte blocks, a 64-bit bit count and a
// state of Words 32-bit words, written little-endian (MD5) or big-endian (SHA-1).
template <int Words, bool BigEndian>
class TDCP_blockhash : public TDCP_hash {
 public:
  void Init() override;
  void Burn() override;
  // Throws "Hash not initialized" unless Init ran since the last Final or Burn.
  void Update(const void* buffer, uint32_t size) override;
  void Final(void* digest) override;

 protected:
  // Folds count consecutive 64-byte blocks into CurrentHash.
  virtual void CompressBlocks(const uint8_t* blocks, uint32_t count) = 0;
  virtual std::array<uint32_t, Words> InitialState() const = 0;

  uint32_t LenHi = 0;
  uint32_t LenLo = 0;
  uint32_t Index = 0;
  std::array<uint32_t, Words> CurrentHash{};
  std::array<uint8_t, 64> HashBuffer{};

 private:
  void CompressBuffer();
};

extern template class TDCP_blockhash<4, false>;
extern template class TDCP_blockhash<5, true>;

}  // namespace DCPcrypt2
