#pragma once

// Test streams that show how a wrapper talks to the stream below it.

#include "ErrorText.h"
#include "UStreams.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace lumora_test {

// A string stream that records the size of every Read and Write call, can hand
// out short reads and can refuse writes once a byte limit is reached. The data
// lives in a shared string so that a test can still look at it after the
// stream's owner has destroyed it.
class ProbeStream : public DudizezAzevoz::TStream {
 public:
  struct State {
    std::string data;
    int64_t position = 0;
    std::vector<uint64_t> reads;
    std::vector<uint64_t> writes;
    uint64_t maxRead = UINT64_MAX;     // a read returns at most this many bytes
    uint64_t writeLimit = UINT64_MAX;  // writes beyond this total size are refused
    bool throwOnRefusal = false;
    bool seekable = true;  // when false the stream cannot tell its size either
  };

  explicit ProbeStream(std::shared_ptr<State> state = std::make_shared<State>()) : FState(std::move(state)) {}

  int64_t Read(void* buffer, uint64_t count) override {
    FState->reads.push_back(count);
    const uint64_t left = FState->data.size() - static_cast<uint64_t>(FState->position);
    const uint64_t n = std::min({count, left, FState->maxRead});
    std::copy_n(FState->data.data() + FState->position, n, static_cast<char*>(buffer));
    FState->position += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }

  int64_t Write(const void* buffer, uint64_t count) override {
    FState->writes.push_back(count);
    const uint64_t room = FState->writeLimit > FState->data.size() ? FState->writeLimit - FState->data.size() : 0;
    const uint64_t n = std::min(count, room);
    if (n == 0 && count > 0 && FState->throwOnRefusal) throw std::runtime_error("disk full");
    FState->data.resize(static_cast<size_t>(FState->position));
    FState->data.append(static_cast<const char*>(buffer), n);
    FState->position += static_cast<int64_t>(n);
    return static_cast<int64_t>(n);
  }

  int64_t Seek(int64_t offset, DudizezAzevoz::TSeekOrigin origin) override {
    if (!FState->seekable) return TStream::Seek(offset, origin);
    FState->position =
        DudizezAzevoz::ComputeSeekPosition(offset, origin, FState->position, static_cast<int64_t>(FState->data.size()));
    return FState->position;
  }

  State& state() { return *FState; }

 private:
  std::shared_ptr<State> FState;
};

inline std::shared_ptr<ProbeStream::State> ProbeState(std::string data = {}) {
  auto s = std::make_shared<ProbeStream::State>();
  s->data = std::move(data);
  return s;
}

// Reproducible pseudo-random bytes, so that any shift or loss shows.
inline std::string Pattern(size_t n, unsigned seed = 0) {
  std::string s(n, '\0');
  uint32_t x = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>((x >> 16) & 0xFF);
  }
  return s;
}

// The bytes given as numbers 0 to 255.
inline std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// What f throws as text; any standard exception counts.
template <class F>
std::string MessageOf(F&& f) {
  return lu_test::ErrorText<std::exception>(std::forward<F>(f));
}

}  // namespace lumora_test
