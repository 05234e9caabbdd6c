#pragma once

#include "UStreams.h"

#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace DudizezAzevoz {

// The first 16 bytes of a SHA-1 digest; identifies the state of a serialized object.
struct THash128 {
  uint64_t FFirst = 0;   // digest bytes 0 to 7, little-endian
  uint64_t FSecond = 0;  // digest bytes 8 to 15

  // 32 upper-case hexadecimal digits: each word most significant digit first.
  std::string ToHex() const;
  bool operator==(const THash128&) const = default;
};
static_assert(sizeof(THash128) == 16);

// A write-only stream that hashes everything written to it.
class THashStream : public TStream {
 public:
  THashStream();
  ~THashStream() override;
  THashStream(const THashStream&) = delete;
  THashStream& operator=(const THashStream&) = delete;

  // Throws "THashStream: read unsupported".
  int64_t Read(void* buffer, uint64_t count) override;
  // After Finalize throws "THashStream: Write after Finalize".
  int64_t Write(const void* buffer, uint64_t count) override;
  // A second call throws "THashStream: Finalize after Finalize".
  THash128 Finalize();
  // The same end, with the whole 20-byte SHA-1 digest.
  void Finalize(uint8_t (&digest)[20]);

 private:
  void Digest(const void* bytes, uint64_t count);
  void Flush();

  // OpenSSL's SHA-1 takes the CPU's SHA instructions where there are any; the small writes of serialized
  // fields are gathered first, since each digest call has a cost of its own.
  evp_md_ctx_st* FContext = nullptr;
  std::unique_ptr<uint8_t[]> FBuffer;
  uint64_t FBuffered = 0;
};

// The 128-bit hash of a byte buffer in one call.
THash128 HashBytes(const void* data, int32_t count);

// A probe step for open addressing in a table of n slots that is coprime with n.
int32_t CoprimeStep(int32_t n);

}  // namespace DudizezAzevoz
