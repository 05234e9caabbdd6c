/*
 * Runs the chaining modes over the EncryptECB and DecryptECB of a derived cipher. Init sets the
 * key and IV, Reset copies IV into CV, and from then on the mode calls advance CV. A message may
 * therefore be split over several calls, but outside 8-bit CFB each part except the last must be a
 * multiple of 8 bytes. Call Reset or SetIV before a new message or before turning from enciphering
 * to deciphering. DecryptCBC alone needs DecryptECB here; the other modes encipher CV in both
 * directions.
 */
#include "dcpcrypt/DCPblockciphers.h"

#include "lu/exception.h"

#include <cstring>

namespace DCPblockciphers {

namespace {

using Block = std::array<uint8_t, 8>;

// Goes byte by byte from the front, so out may be the same memory as a or b.
void XorInto(uint8_t* out, const uint8_t* a, const uint8_t* b, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = a[i] ^ b[i];
}

// The carry moves from the last byte towards the first and stops at a byte that does not wrap: 00
// FF at the end becomes 01 00, and all FF becomes all zero.
void Increment(Block& value) {
  for (int i = 7; i >= 0; --i)
    if (++value[i] != 0) break;
}

}  // namespace

void TDCP_blockcipher64::CheckInitialized() const {
  if (!FInitialized) throw lu::exception("Cipher not initialized");
}

void TDCP_blockcipher64::EncipherTail(const uint8_t* in, uint8_t* out, uint32_t size) {
  // Leaves CV alone when there is no tail, so the next call can chain on from the last whole
  // block.
  if (size == 0) return;
  EncryptECB(CV.data(), CV.data());
  XorInto(out, in, CV.data(), size);
}

void TDCP_blockcipher64::Init(const void* key, uint32_t sizeBits, const void* iv) {
  TDCP_blockcipher::Init(key, sizeBits, iv);
  // The key must be set up before the branch without an IV, which already enciphers with it.
  InitKey(key, sizeBits);
  if (iv != nullptr) {
    std::memcpy(IV.data(), iv, 8);
  } else {
    const Block zero{};
    EncryptECB(zero.data(), IV.data());
  }
  Reset();
}

void TDCP_blockcipher64::Burn() {
  IV.fill(0xFF);
  CV.fill(0xFF);
  TDCP_blockcipher::Burn();
}

void TDCP_blockcipher64::Reset() {
  CheckInitialized();
  CV = IV;
}

void TDCP_blockcipher64::SetIV(const void* value) {
  CheckInitialized();
  std::memcpy(IV.data(), value, 8);
  Reset();
}

// Returns the running CV, not the starting IV. Passing the value to SetIV later resumes the chain
// there, but also makes it the point Reset goes back to.
void TDCP_blockcipher64::GetIV(void* value) {
  CheckInitialized();
  std::memcpy(value, CV.data(), 8);
}

void TDCP_blockcipher64::EncryptCBC(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < size / 8; ++i, src += 8, dst += 8) {
    Block t;
    XorInto(t.data(), src, CV.data(), 8);
    EncryptECB(t.data(), dst);
    std::memcpy(CV.data(), dst, 8);
  }
  // For 20 bytes the loop handles two blocks and the remaining 4 go here.
  EncipherTail(src, dst, size % 8);
}

void TDCP_blockcipher64::DecryptCBC(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < size / 8; ++i, src += 8, dst += 8) {
    Block cipherText;
    // Copied first because dst may be the same memory as src, and the next block needs the
    // ciphertext.
    std::memcpy(cipherText.data(), src, 8);
    Block t;
    DecryptECB(cipherText.data(), t.data());
    XorInto(dst, t.data(), CV.data(), 8);
    CV = cipherText;
  }
  // Uses the same call as enciphering, since XOR with the same E(CV) undoes itself.
  EncipherTail(src, dst, size % 8);
}

// Both directions feed the ciphertext back: the output when enciphering, the input when deciphering.
void TDCP_blockcipher64::CFB8bit(const void* in, void* out, uint32_t size, bool decrypt) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < size; ++i) {
    // Saved before dst[i] is written, which may be the same byte.
    const uint8_t c = src[i];
    Block t;
    EncryptECB(CV.data(), t.data());
    dst[i] = c ^ t[0];
    // Drops the oldest byte of CV and makes room for the new ciphertext byte at the end. Each data
    // byte thus costs one block encryption.
    std::memmove(CV.data(), CV.data() + 1, 7);
    CV[7] = decrypt ? c : dst[i];
  }
}

void TDCP_blockcipher64::CFBblock(const void* in, void* out, uint32_t size, bool decrypt) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t i = 0; i < size / 8; ++i, src += 8, dst += 8) {
    Block cipherText;
    std::memcpy(cipherText.data(), src, 8);
    EncryptECB(CV.data(), CV.data());
    XorInto(dst, src, CV.data(), 8);
    if (decrypt) CV = cipherText;
    else std::memcpy(CV.data(), dst, 8);
  }
  EncipherTail(src, dst, size % 8);
}

void TDCP_blockcipher64::EncryptCFB8bit(const void* in, void* out, uint32_t size) { CFB8bit(in, out, size, false); }
void TDCP_blockcipher64::DecryptCFB8bit(const void* in, void* out, uint32_t size) { CFB8bit(in, out, size, true); }
void TDCP_blockcipher64::EncryptCFBblock(const void* in, void* out, uint32_t size) { CFBblock(in, out, size, false); }
void TDCP_blockcipher64::DecryptCFBblock(const void* in, void* out, uint32_t size) { CFBblock(in, out, size, true); }

void TDCP_blockcipher64::EncryptOFB(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t done = 0; done < size; done += 8) {
    // The keystream depends on key and IV alone, not on the data, which is why DecryptOFB can call
    // this too. A short last block still uses up a whole step of CV.
    EncryptECB(CV.data(), CV.data());
    XorInto(dst + done, src + done, CV.data(), std::min<uint32_t>(8, size - done));
  }
}

void TDCP_blockcipher64::DecryptOFB(const void* in, void* out, uint32_t size) { EncryptOFB(in, out, size); }

void TDCP_blockcipher64::EncryptCTR(const void* in, void* out, uint32_t size) {
  CheckInitialized();
  const auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  for (uint32_t done = 0; done < size; done += 8) {
    Block t;
    // Enciphers into t so that CV stays a plain counter; the first block uses the IV itself,
    // before any increment.
    EncryptECB(CV.data(), t.data());
    Increment(CV);
    XorInto(dst + done, src + done, t.data(), std::min<uint32_t>(8, size - done));
  }
}

void TDCP_blockcipher64::DecryptCTR(const void* in, void* out, uint32_t size) { EncryptCTR(in, out, size); }

}  // namespace DCPblockciphers
