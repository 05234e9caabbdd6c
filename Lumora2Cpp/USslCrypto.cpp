#include "USslCrypto.h"

#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <array>
#include <memory>

namespace DudizezAzevoz {

namespace {

// Owners that free each OpenSSL object on every path.
struct BioFree {
  void operator()(BIO* p) const { BIO_free(p); }
};
struct X509Free {
  void operator()(X509* p) const { X509_free(p); }
};
struct KeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree>;

BioPtr MemoryBio(const std::string& text) {
  return BioPtr(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
}

// Key material on the stack, wiped when it goes.
template <size_t N>
struct SecretBytes {
  std::array<uint8_t, N> bytes{};
  ~SecretBytes() { OPENSSL_cleanse(bytes.data(), N); }
};

std::string BuildMessage(const std::string& text) {
  std::string entries;
  const char* data = nullptr;
  int flags = 0;
  while (const unsigned long code = ERR_get_error_all(nullptr, nullptr, nullptr, &data, &flags)) {
    entries += entries.empty() ? ": " : "; ";
    entries += "error #" + std::to_string(code);
    if (const char* reason = ERR_reason_error_string(code)) entries += std::string(" (") + reason + ")";
    if ((flags & ERR_TXT_STRING) != 0 && data != nullptr && data[0] != '\0') entries += std::string(": ") + data;
  }
  return text + entries;
}

std::string DefaultPassPhrase() { return "3f6c1e0b9a4d27c58e1f03b6d9a27c4e5b80f1d3c6a9e2b47d0c5f8a1e3b6d92"; }

std::string& PassPhraseSetting() {
  static std::string value = DefaultPassPhrase();
  return value;
}

void DeriveKey(SecretBytes<32>& key, SecretBytes<16>& iv) {
  const std::string& phrase = SslPassPhrase();
  const int size =
      EVP_BytesToKey(EVP_aes_256_cbc(), EVP_sha256(), nullptr, reinterpret_cast<const unsigned char*>(phrase.data()),
                     static_cast<int>(phrase.size()), 5, key.bytes.data(), iv.bytes.data());
  if (size != 32) throw SslException("Key size must be 256 bits");
}

// The padded message of the SHA-1 standard, compressed block by block.
std::string Sha1Raw(const std::string& message) {
  std::string padded;
  padded.reserve(message.size() + 72);  // one buffer, so no unwiped copy is left behind
  padded = message;
  padded.push_back(static_cast<char>(0x80));
  while (padded.size() % 64 != 56) padded.push_back('\0');
  padded += UInt64ToBigEndian(static_cast<uint64_t>(message.size()) * 8);
  uint32_t state[5] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476, 0xc3d2e1f0};
  DCPsha1::TDCP_sha1::Compress(state, reinterpret_cast<const uint8_t*>(padded.data()), padded.size() / 64);
  WipeString(padded);
  std::string digest;
  for (uint32_t word : state) digest += UInt32ToBigEndian(word);
  OPENSSL_cleanse(state, sizeof(state));
  return digest;
}

}  // namespace

SslException::SslException(const std::string& text) : lu::exception(BuildMessage(text)) {}

std::vector<uint8_t> SslRandomBytes(size_t n) {
  std::vector<uint8_t> bytes(n);
  if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw SslException("openssl RAND_bytes failed");
  return bytes;
}

uint32_t SslRandomUInt32() {
  unsigned char b[4];
  if (RAND_bytes(b, 4) != 1) throw SslException("RAND_bytes failed.");
  return uint32_t{b[0]} << 24 | uint32_t{b[1]} << 16 | uint32_t{b[2]} << 8 | uint32_t{b[3]};
}

std::vector<uint8_t> SslPbkdf2(const std::string& password, const std::vector<uint8_t>& salt) {
  std::vector<uint8_t> out(64);
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        10000, EVP_sha512(), static_cast<int>(out.size()), out.data()) != 1)
    throw SslException("openssl PKCS5_PBKDF2_HMAC failed");
  return out;
}

std::vector<uint8_t> SslCertificateFingerprint(const std::string& certificatePem) {
  BioPtr bio = MemoryBio(certificatePem);
  X509Ptr certificate(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!certificate) throw SslException("Failed to parse certificate");
  std::vector<uint8_t> digest(EVP_MAX_MD_SIZE);
  unsigned int size = 0;
  if (X509_digest(certificate.get(), EVP_sha1(), digest.data(), &size) != 1)
    throw SslException("Failed to calculate digest");
  if (size != 20) throw lu::exception("Invalid fingerprint.");
  digest.resize(size);
  return digest;
}

std::vector<uint8_t> SslSignSha256(const std::string& privateKeyPem, const std::string& message) {
  BioPtr bio = MemoryBio(privateKeyPem);
  KeyPtr key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) throw SslException("Failed to parse certificate");
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) throw SslException("Failed to initialize digest");
  EVP_MD_CTX_reset(ctx.get());
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    throw SslException("Failed to initialize digest");
  if (EVP_DigestUpdate(ctx.get(), message.data(), message.size()) != 1) throw SslException("Failed to update digest");
  // One call into a buffer of the one size that is accepted: a larger key does not fit and fails here.
  std::vector<uint8_t> signature(256);
  size_t size = signature.size();
  if (EVP_DigestSignFinal(ctx.get(), signature.data(), &size) != 1) throw SslException("Failed to finalize digest");
  if (size != 256) throw lu::exception("Invalid digest.");
  signature.resize(size);
  return signature;
}

bool SslVerifySha512(const std::string& certificatePem, const std::vector<uint8_t>& data,
                     const std::vector<uint8_t>& signature) {
  BioPtr bio = MemoryBio(certificatePem);
  if (!bio) throw SslException("Failed to allocate a new BIO buf");
  X509Ptr certificate(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
  if (!certificate) throw SslException("Failed to parse certificate");
  KeyPtr key(X509_get_pubkey(certificate.get()));
  if (!key) throw SslException("Failed to parse certificate");
  MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!ctx) throw SslException("Failed to create context");
  EVP_MD_CTX_reset(ctx.get());
  if (EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha512(), nullptr, key.get()) != 1)
    throw SslException("Failed to initialize digest");
  if (EVP_DigestVerifyUpdate(ctx.get(), data.data(), data.size()) != 1) throw SslException("Failed to update digest");
  const int result = EVP_DigestVerifyFinal(ctx.get(), signature.data(), signature.size());
  if (result == 1) return true;
  if (result == 0) {
    ERR_clear_error();  // a mismatch is an answer, not an error
    return false;
  }
  throw SslException("Failed to finalize digest");
}

void SetSslPassPhrase(const std::string& passPhrase) {
  if (passPhrase.size() != 64 || passPhrase.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::invalid_argument("The encryption pass phrase must be 64 hexadecimal digits.");
  PassPhraseSetting() = passPhrase;
}

const std::string& SslPassPhrase() { return PassPhraseSetting(); }

std::vector<uint8_t> SslAesEncrypt(const uint8_t* key, const uint8_t* iv, std::string_view plainText) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw SslException("EVP_EncryptInit_ex failed.");
  EVP_CIPHER_CTX_reset(ctx.get());
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
    throw SslException("EVP_EncryptInit_ex failed.");
  std::vector<uint8_t> out(plainText.size() + 16);
  int n = 0;
  if (EVP_EncryptUpdate(ctx.get(), out.data(), &n, reinterpret_cast<const unsigned char*>(plainText.data()),
                        static_cast<int>(plainText.size())) != 1)
    throw SslException("EVP_EncryptUpdate failed.");
  int last = 0;
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + n, &last) != 1) throw SslException("EVP_EncryptFinal_ex failed.");
  out.resize(static_cast<size_t>(n + last));
  return out;
}

std::string SslAesDecrypt(const uint8_t* key, const uint8_t* iv, const std::vector<uint8_t>& cipherText) {
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw SslException("EVP_DecryptInit_ex failed.");
  EVP_CIPHER_CTX_reset(ctx.get());
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key, iv) != 1)
    throw SslException("EVP_DecryptInit_ex failed.");
  // One block more than the input: OpenSSL may write a whole block at update.
  std::string out(cipherText.size() + 16, '\0');
  auto* p = reinterpret_cast<unsigned char*>(out.data());
  int n = 0;
  if (EVP_DecryptUpdate(ctx.get(), p, &n, cipherText.data(), static_cast<int>(cipherText.size())) != 1) {
    WipeString(out);
    throw SslException("EVP_DecryptUpdate failed.");
  }
  int last = 0;
  if (EVP_DecryptFinal_ex(ctx.get(), p + n, &last) != 1) {
    WipeString(out);
    throw SslException("EVP_DecryptFinal_ex failed.");
  }
  const size_t size = static_cast<size_t>(n + last);
  OPENSSL_cleanse(out.data() + size, out.size() - size);
  out.resize(size);
  return out;
}

std::vector<uint8_t> SslEncrypt(const std::string& plainText) {
  SecretBytes<32> key;
  SecretBytes<16> iv;
  DeriveKey(key, iv);
  return SslAesEncrypt(key.bytes.data(), iv.bytes.data(), plainText);
}

std::string SslDecrypt(const std::vector<uint8_t>& cipherText) {
  SecretBytes<32> key;
  SecretBytes<16> iv;
  DeriveKey(key, iv);
  return SslAesDecrypt(key.bytes.data(), iv.bytes.data(), cipherText);
}

std::string Sha1OfString(const std::string& message) { return Sha1Raw(message); }

std::string HmacSha1(const std::string& key, const std::string& message) {
  // Every buffer is sized once, so no reallocation leaves key material unwiped.
  std::string k(64, '\0');
  if (key.size() > 64) {
    std::string hashed = Sha1OfString(key);
    k.replace(0, hashed.size(), hashed);
    WipeString(hashed);
  } else {
    k.replace(0, key.size(), key);
  }
  std::string inner(64, '\0');
  std::string outer(64, '\0');
  inner.reserve(64 + message.size());
  outer.reserve(64 + 20);
  for (size_t i = 0; i < 64; ++i) {
    inner[i] = static_cast<char>(k[i] ^ 0x36);
    outer[i] = static_cast<char>(k[i] ^ 0x5C);
  }
  inner += message;
  std::string innerHash = Sha1OfString(inner);
  outer += innerHash;
  std::string result = Sha1OfString(outer);
  WipeString(k);
  WipeString(inner);
  WipeString(outer);
  WipeString(innerHash);
  return result;
}

int32_t HotpCode(const std::string& key, uint64_t counter) {
  std::string counterBytes = UInt64ToBigEndian(counter);
  std::string h = HmacSha1(key, counterBytes);
  const size_t o = static_cast<uint8_t>(h.back()) & 0x0F;
  std::string slice = h.substr(o, 4);
  const uint32_t v = (uint32_t{static_cast<uint8_t>(slice[0])} << 24 | uint32_t{static_cast<uint8_t>(slice[1])} << 16 |
                      uint32_t{static_cast<uint8_t>(slice[2])} << 8 | uint32_t{static_cast<uint8_t>(slice[3])}) &
                     0x7FFFFFFF;
  WipeString(h);
  WipeString(counterBytes);
  WipeString(slice);
  return static_cast<int32_t>(v % 1000000);
}

std::string UInt32ToBigEndian(uint32_t value) {
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(value >> (24 - 8 * i));
  return out;
}

std::string UInt64ToBigEndian(uint64_t value) {
  return UInt32ToBigEndian(static_cast<uint32_t>(value >> 32)) + UInt32ToBigEndian(static_cast<uint32_t>(value));
}

void WipeString(std::string& text) { OPENSSL_cleanse(text.data(), text.size()); }

}  // namespace DudizezAzevoz
