#include "storage/streams/UHashStream.h"

#include "StringConvert.h"
#include "dcpcrypt/DCPsha1.h"
#include "lu/exception.h"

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

THashStream::THashStream() : FHash(std::make_unique<DCPsha1::TDCP_sha1>()) { FHash->Init(); }

THashStream::~THashStream() = default;

int64_t THashStream::Read(void*, uint64_t) { throw lu::exception("THashStream: read unsupported"); }

int64_t THashStream::Write(const void* buffer, uint64_t count) {
  if (!FHash) throw lu::exception("THashStream: Write after Finalize");
  // The hash takes 32-bit lengths.
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  for (uint64_t done = 0; done < count;) {
    const auto piece = static_cast<uint32_t>(std::min<uint64_t>(count - done, UINT32_MAX));
    FHash->Update(bytes + done, piece);
    done += piece;
  }
  return static_cast<int64_t>(count);
}

THash128 THashStream::Finalize() {
  if (!FHash) throw lu::exception("THashStream: Finalize after Finalize");
  uint8_t digest[20];
  FHash->Final(digest);
  FHash.reset();
  return FirstSixteenBytes(digest);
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
