#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The hash and cipher framework: abstract hashes, ciphers and block ciphers,
// the hash-class objects that pick a hash for key derivation, and the
// framework's own Base64 used by the string helpers of the ciphers.
namespace DCPcrypt2 {

// A message digest. Init, any number of Update, then Final; Final burns the
// state, so the hash must be initialised again before reuse.
class TDCP_hash {
 public:
  TDCP_hash() = default;
  TDCP_hash(const TDCP_hash&) = delete;
  TDCP_hash& operator=(const TDCP_hash&) = delete;
  virtual ~TDCP_hash();

  virtual bool Initialized() const { return FInitialized; }
  virtual int GetId() const { return -1; }
  virtual std::string GetAlgorithm() const { return {}; }
  // Digest size in bits.
  virtual int GetHashSize() const { return -1; }
  virtual bool SelfTest() { return false; }
  virtual void Init() {}
  // Writes GetHashSize() / 8 bytes to digest.
  virtual void Final(void* digest);
  virtual void Burn() {}
  virtual void Update(const void* buffer, uint32_t size);

  int Id() const { return GetId(); }
  std::string Algorithm() const { return GetAlgorithm(); }
  int HashSize() const { return GetHashSize(); }

 protected:
  bool FInitialized = false;
};

// Makes hash objects of one kind; the cipher's pass-phrase keying takes one.
class TDCP_hashclass_base {
 public:
  explicit TDCP_hashclass_base(int hashSize) : HashSize(hashSize) {}
  virtual ~TDCP_hashclass_base() = default;
  // A new, uninitialised hash object of this kind.
  virtual std::unique_ptr<TDCP_hash> Create() const = 0;

  const int HashSize;  // bits
};

template <typename THash>
class TDCP_hashclass_impl : public TDCP_hashclass_base {
 public:
  TDCP_hashclass_impl() : TDCP_hashclass_base(THash().GetHashSize()) {}
  std::unique_ptr<TDCP_hash> Create() const override { return std::make_unique<THash>(); }
};

// A symmetric cipher. Init (or InitStr) sets the key; a second Init burns first.
class TDCP_cipher {
 public:
  TDCP_cipher() = default;
  TDCP_cipher(const TDCP_cipher&) = delete;
  TDCP_cipher& operator=(const TDCP_cipher&) = delete;
  // Key tables are not wiped here: owners call Burn first.
  virtual ~TDCP_cipher();

  virtual bool Initialized() const { return FInitialized; }
  virtual int GetId() const { return -1; }
  virtual std::string GetAlgorithm() const { return {}; }
  // Largest key in bits.
  virtual int GetMaxKeySize() const { return -1; }
  virtual bool SelfTest() { return false; }
  // Key size must be non-zero, a multiple of 4 bits and at most GetMaxKeySize,
  // else "Invalid key size". iv may be null.
  virtual void Init(const void* key, uint32_t sizeBits, const void* iv);
  virtual void Burn();
  virtual void Reset() {}
  // in and out may be the same buffer.
  virtual void Encrypt(const void* in, void* out, uint32_t size);
  virtual void Decrypt(const void* in, void* out, uint32_t size);
  // Enciphers the bytes and returns the framework Base64 of the result.
  virtual std::string EncryptString(const std::string& text);
  virtual std::string DecryptString(const std::string& text);

  int Id() const { return GetId(); }
  std::string Algorithm() const { return GetAlgorithm(); }
  int MaxKeySize() const { return GetMaxKeySize(); }

  // Keys the cipher with the digest of the pass phrase under the given hash
  // kind (key size: the smaller of digest and maximum key size), no IV.
  void InitStr(const std::string& passPhrase, const std::shared_ptr<TDCP_hashclass_base>& hashType);

 protected:
  bool FInitialized = false;
};

enum TDCP_ciphermode : int32_t { cmCBC = 0, cmCFB8bit = 1, cmCFBblock = 2, cmOFB = 3, cmCTR = 4 };

// A block cipher with chaining modes; Encrypt and Decrypt follow CipherMode,
// and a mode outside the five known ones does nothing.
class TDCP_blockcipher : public TDCP_cipher {
 public:
  virtual void InitKey(const void* key, uint32_t sizeBits) = 0;
  virtual int GetBlockSize() const = 0;
  virtual void SetIV(const void* value) = 0;
  // Copies the current chaining value.
  virtual void GetIV(void* value) = 0;
  virtual void EncryptECB(const void* in, void* out) = 0;
  virtual void DecryptECB(const void* in, void* out) = 0;
  virtual void EncryptCBC(const void* in, void* out, uint32_t size) = 0;
  virtual void DecryptCBC(const void* in, void* out, uint32_t size) = 0;
  virtual void EncryptCFB8bit(const void* in, void* out, uint32_t size) = 0;
  virtual void DecryptCFB8bit(const void* in, void* out, uint32_t size) = 0;
  virtual void EncryptCFBblock(const void* in, void* out, uint32_t size) = 0;
  virtual void DecryptCFBblock(const void* in, void* out, uint32_t size) = 0;
  virtual void EncryptOFB(const void* in, void* out, uint32_t size) = 0;
  virtual void DecryptOFB(const void* in, void* out, uint32_t size) = 0;
  virtual void EncryptCTR(const void* in, void* out, uint32_t size) = 0;
  virtual void DecryptCTR(const void* in, void* out, uint32_t size) = 0;

  void Encrypt(const void* in, void* out, uint32_t size) override;
  void Decrypt(const void* in, void* out, uint32_t size) override;
  // Block ciphers encipher strings with 8-bit CFB whatever the mode.
  std::string EncryptString(const std::string& text) override;
  std::string DecryptString(const std::string& text) override;

  int BlockSize() const { return GetBlockSize(); }
  TDCP_ciphermode CipherMode() const { return FCipherMode; }
  void SetCipherMode(TDCP_ciphermode mode) { FCipherMode = mode; }

 protected:
  TDCP_ciphermode FCipherMode = cmCBC;
};

// The framework's Base64: standard alphabet, "=" padding, no line breaks.
// Writes (size + 2) / 3 * 4 characters to out and returns that count.
uint32_t Base64EncodeBuffer(const void* in, uint32_t size, char* out);
std::string Base64EncodeStr(const std::string& bytes);
std::string Base64EncodeBytes(const std::vector<uint8_t>& bytes);
// Never fails: trailing partial groups are ignored and a character outside
// the alphabet keeps the value its position had in the previous group.
std::string Base64DecodeStr(const std::string& text);

}  // namespace DCPcrypt2
