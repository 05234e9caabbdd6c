#pragma once

#include "lu/exception.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// A failure of OpenSSL. The message is the caller's text followed by every
// entry of the thread's OpenSSL error queue (code, reason and detail), which
// is empty afterwards; with an empty queue it is the caller's text alone.
// The caller's text is written once and each entry with its own code, so
// that no failure has an empty message and no code is shown for the wrong entry.
// A platform matter too: OpenSSL 3's queue no longer yields the old layout's
// start ("... error #0: Expecting: ANY PRIVATE KEY") in either layout.
class SslException : public lu::exception {
 public:
  explicit SslException(const std::string& text);
};

// n random bytes from OpenSSL's generator; n = 0 gives none.
std::vector<uint8_t> SslRandomBytes(size_t n);
// Four random bytes, the first most significant.
uint32_t SslRandomUInt32();
// PBKDF2 with HMAC-SHA-512, 10000 iterations, 64 bytes: the stored form of a password.
std::vector<uint8_t> SslPbkdf2(const std::string& password, const std::vector<uint8_t>& salt);
// SHA-1 over the DER form of a PEM certificate (20 bytes).
std::vector<uint8_t> SslCertificateFingerprint(const std::string& certificatePem);
// RSA signature with SHA-256 under a PEM private key; the key must give 256
// bytes (2048 bits): a smaller key gives "Invalid digest.", a larger one an
// SslException "Failed to finalize digest".
std::vector<uint8_t> SslSignSha256(const std::string& privateKeyPem, const std::string& message);
// Whether signature is the SHA-512 signature of data under the certificate's
// public key; false for a mismatch, SslException for other failures.
bool SslVerifySha512(const std::string& certificatePem, const std::vector<uint8_t>& data,
                     const std::vector<uint8_t>& signature);

// The pass phrase of SslEncrypt and SslDecrypt: 64 hexadecimal digits, a
// setting with a built-in default. Set it at start-up, before other threads
// run; anything but 64 hexadecimal digits throws std::invalid_argument.
void SetSslPassPhrase(const std::string& passPhrase);
const std::string& SslPassPhrase();
// AES-256-CBC with PKCS#7 padding under key and IV derived from the pass
// phrase; the bare ciphertext, so equal texts give equal results.
std::vector<uint8_t> SslEncrypt(const std::string& plainText);
// Throws SslException "EVP_DecryptFinal_ex failed." for damaged data or another pass phrase.
std::string SslDecrypt(const std::vector<uint8_t>& cipherText);
// The cipher under SslEncrypt and SslDecrypt, with the key (32 bytes) and IV (16 bytes) given.
std::vector<uint8_t> SslAesEncrypt(const uint8_t* key, const uint8_t* iv, std::string_view plainText);
std::string SslAesDecrypt(const uint8_t* key, const uint8_t* iv, const std::vector<uint8_t>& cipherText);

// One-time codes and their primitives, computed here on byte strings so that
// every temporary copy of key material is wiped.
// RFC 4226 with 6 digits: 0 to 999999.
int32_t HotpCode(const std::string& key, uint64_t counter);
// RFC 2104 with SHA-1: 20 bytes.
std::string HmacSha1(const std::string& key, const std::string& message);
// 20 bytes.
std::string Sha1OfString(const std::string& message);
std::string UInt32ToBigEndian(uint32_t value);
std::string UInt64ToBigEndian(uint64_t value);
// Sets every byte to 0 in a way the optimiser cannot drop; the length stays.
void WipeString(std::string& text);

}  // namespace DudizezAzevoz
