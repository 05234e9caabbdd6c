#include "storage/streams/UHashStream.h"

#include "StringConvert.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace DudizezAzevoz {

std::string THash128::ToHex() const { return IntToHex(FFirst, 16) + IntToHex(FSecond, 16); }

namespace {

THash128 FirstSixteenBytes(const uint8_t (&digest)[20]) {
  THash128 h;
  std::memcpy(&h.FFirst, digest, 8);
  std::memcpy(&h.FSecond, digest + 8, 8);
  return h;
}

}  // namespace

namespace {

constexpr uint64_t HashBufferSize = 64 * 1024;

}  // namespace

THashStream::THashStream() : FContext(EVP_MD_CTX_new()), FBuffer(std::make_unique<uint8_t[]>(HashBufferSize)) {
  if (!FContext || EVP_DigestInit_ex(FContext, EVP_sha1(), nullptr) != 1) {
    EVP_MD_CTX_free(FContext);
    throw lu::exception("THashStream: SHA-1 unavailable");
  }
}

THashStream::~THashStream() { EVP_MD_CTX_free(FContext); }

int64_t THashStream::Read(void*, uint64_t) { throw lu::exception("THashStream: read unsupported"); }

void THashStream::Digest(const void* bytes, uint64_t count) {
  if (count > 0 && EVP_DigestUpdate(FContext, bytes, count) != 1) throw lu::exception("THashStream: SHA-1 failed");
}

void THashStream::Flush() {
  Digest(FBuffer.get(), FBuffered);
  FBuffered = 0;
}

int64_t THashStream::Write(const void* buffer, uint64_t count) {
  if (!FBuffer) throw lu::exception("THashStream: Write after Finalize");
  if (FBuffered + count > HashBufferSize) Flush();
  if (count >= HashBufferSize) {
    Digest(buffer, count);
  } else if (count > 0) {
    // Most writes are a 4- or 8-byte number: copied without a call.
    uint8_t* to = FBuffer.get() + FBuffered;
    if (count == 4) {
      std::memcpy(to, buffer, 4);
    } else if (count == 8) {
      std::memcpy(to, buffer, 8);
    } else {
      std::memcpy(to, buffer, count);
    }
    FBuffered += count;
  }
  return static_cast<int64_t>(count);
}

void THashStream::Finalize(uint8_t (&sha1)[20]) {
  if (!FBuffer) throw lu::exception("THashStream: Finalize after Finalize");
  Flush();
  FBuffer.reset();
  uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(FContext, digest, &length) != 1 || length != 20)
    throw lu::exception("THashStream: SHA-1 failed");
  std::memcpy(sha1, digest, 20);
}

THash128 THashStream::Finalize() {
  uint8_t sha1[20];
  Finalize(sha1);
  return FirstSixteenBytes(sha1);
}

THash128 HashBytes(const void* data, int32_t count) {
  DCPsha1::TDCP_sha1 hash;
  hash.Init();
  hash.Update(data, static_cast<uint32_t>(std::max(count, 0)));
  uint8_t digest[20];
  hash.Final(digest);
  return FirstSixteenBytes(digest);
}

int32_t CoprimeStep(int32_t n) {
  if (n == 0) return 1;
  if (n < 0) return 1;  // no table has a negative size; 1 is a valid step for any
  int64_t i = static_cast<int64_t>(std::round(std::sqrt(static_cast<double>(n)))) + 1;
  do {
    // The test is on n and n mod i, which passes over some coprime i; tables rely on the steps it gives.
    const int64_t r = n % i;
    if (r != 0 && std::gcd<int64_t>(n, r) == 1) return static_cast<int32_t>(i);
    ++i;
  } while (i < n);
  return 1;
}

}  // namespace DudizezAzevoz
