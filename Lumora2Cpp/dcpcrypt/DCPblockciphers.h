#pragma once

#include "dcpcrypt/DCPcrypt2.h"

#include <array>
#include <cstdint>

namespace DCPblockciphers {

// A cipher on 64-bit blocks: keeps the IV and the chaining value and runs the
// five chaining modes over the block operations of the concrete cipher.
class TDCP_blockcipher64 : public DCPcrypt2::TDCP_blockcipher {
 public:
  // Without an IV the IV is the zero block enciphered once under the new key.
  void Init(const void* key, uint32_t sizeBits, const void* iv) override;
  // Sets IV and CV to bytes 0xFF.
  void Burn() override;
  void Reset() override;
  int GetBlockSize() const override { return 64; }
  void SetIV(const void* value) override;
  void GetIV(void* value) override;

  // Whole blocks chain; r trailing bytes are XORed with E(CV), so the output
  // is as long as the input.
  void EncryptCBC(const void* in, void* out, uint32_t size) override;
  void DecryptCBC(const void* in, void* out, uint32_t size) override;
  void EncryptCFB8bit(const void* in, void* out, uint32_t size) override;
  void DecryptCFB8bit(const void* in, void* out, uint32_t size) override;
  void EncryptCFBblock(const void* in, void* out, uint32_t size) override;
  void DecryptCFBblock(const void* in, void* out, uint32_t size) override;
  void EncryptOFB(const void* in, void* out, uint32_t size) override;
  void DecryptOFB(const void* in, void* out, uint32_t size) override;
  // CV counts up as a big-endian 64-bit number.
  void EncryptCTR(const void* in, void* out, uint32_t size) override;
  void DecryptCTR(const void* in, void* out, uint32_t size) override;

 protected:
  // Throws "Cipher not initialized" when no key is set.
  void CheckInitialized() const;
  // The rule for the bytes after the last whole block in CBC and block CFB:
  // CV = E(CV), out = in XOR CV.
  void EncipherTail(const uint8_t* in, uint8_t* out, uint32_t size);

  std::array<uint8_t, 8> IV{};
  std::array<uint8_t, 8> CV{};

 private:
  void CFB8bit(const void* in, void* out, uint32_t size, bool decrypt);
  void CFBblock(const void* in, void* out, uint32_t size, bool decrypt);
};

}  // namespace DCPblockciphers
