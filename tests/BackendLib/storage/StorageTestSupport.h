#pragma once

// Streams of the storage tests (load/save contexts: LoadSaveTesting.h).

#include "UStreams.h"
#include "storage/streams/UEncryptedCompressedStream.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lumora_test {

// A stream that can only be read forward and cannot tell its size, like a pipe.
class ForwardOnlyStream : public DudizezAzevoz::TStream {
 public:
  explicit ForwardOnlyStream(std::string data) : FData(std::move(data)) {}
  int64_t Read(void* buffer, uint64_t count) override {
    reads.push_back(count);
    const uint64_t n = std::min<uint64_t>(count, FData.size() - FPos);
    std::memcpy(buffer, FData.data() + FPos, n);
    FPos += n;
    return static_cast<int64_t>(n);
  }
  int64_t Write(const void*, uint64_t) override { return 0; }
  const std::string& Data() const { return FData; }

  std::vector<uint64_t> reads;

 private:
  std::string FData;
  uint64_t FPos = 0;
};

// Sets one of the system's limits for one test and restores the old value.
template <uint64_t (*Get)(), void (*Set)(uint64_t)>
class ScopedLimit {
 public:
  explicit ScopedLimit(uint64_t limit) : FOld(Get()) { Set(limit); }
  ~ScopedLimit() { Set(FOld); }
  ScopedLimit(const ScopedLimit&) = delete;
  ScopedLimit& operator=(const ScopedLimit&) = delete;

 private:
  uint64_t FOld;
};

// The inflation budget of enciphered readers.
using ScopedInflateBudget = ScopedLimit<DudizezAzevoz::MaxInflatedBytes, DudizezAzevoz::SetMaxInflatedBytes>;

}  // namespace lumora_test
