#pragma once

#include "UStreams.h"
#include "UThreadUtils.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace DudizezAzevoz {

// Turns code that writes a stream into a stream that can be read: the producer
// runs on a thread of its own and fills a 1 MiB ring that Read drains.
// Destroying the stream before the end cancels the producer at its next write.
class TPullStream : public TStream, public RecordChannelBase {
 public:
  using TProducer = std::function<void(TStream*)>;

  static constexpr uint64_t RingSize = 1048577;  // one slot always stays empty

  explicit TPullStream(TProducer producer);
  // Aborts and joins the producer; a stored producer error is dropped.
  ~TPullStream() override;

  // Returns what is buffered, waiting while the ring is empty; 0 at the end.
  // The producer's error is rethrown once every buffered byte is delivered.
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  friend class TPushStream;
  uint64_t Available() const;
  int64_t WriteFromProducer(const void* buffer, uint64_t count);

  alignas(64) std::atomic<uint64_t> FWritePosition{0};
  alignas(64) std::atomic<uint64_t> FReadPosition{0};
  alignas(64) uint8_t FRing[RingSize];
};

// The producer's side of a pull stream; lives on the producer thread's stack.
class TPushStream : public TStream {
 public:
  explicit TPushStream(TPullStream* pull) : FPull(pull) {}
  int64_t Read(void* buffer, uint64_t count) override;
  // Waits while the ring is full; throws RecordChannelBase::AbortException once the reader has gone.
  int64_t Write(const void* buffer, uint64_t count) override;

 private:
  TPullStream* FPull;
};

std::unique_ptr<TPullStream> MakePullStream(TPullStream::TProducer producer);

}  // namespace DudizezAzevoz
