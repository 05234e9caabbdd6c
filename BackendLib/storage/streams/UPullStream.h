#pragma once

#include "UStreams.h"
#include "UThreadUtils.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

namespace DudizezAzevoz {

class TPagePrefaulter;

// Turns code that writes a stream into a stream that can be read: the producer
// runs on a thread of its own and fills a ring (1 MiB unless told) that Read drains; a large
// ring is faulted in on huge pages beside the producer, which then writes it without faults.
// A side that must wait sleeps until the other side moves, not for a fixed time.
// Destroying the stream before the end cancels the producer at its next write.
class TPullStream : public TStream, public RecordChannelBase {
 public:
  using TProducer = std::function<void(TStream*)>;

  static constexpr uint64_t RingSize = 1048577;  // one slot always stays empty

  // ringSize counts the slot that stays empty; at least 2.
  explicit TPullStream(TProducer producer, uint64_t ringSize = RingSize);
  // Aborts and joins the producer; a stored producer error is dropped.
  ~TPullStream() override;

  // Returns what is buffered, waiting while the ring is empty; 0 at the end.
  // The producer's error is rethrown once every buffered byte is delivered.
  int64_t Read(void* buffer, uint64_t count) override;
  int64_t Write(const void* buffer, uint64_t count) override;

  // The buffered bytes that lie in one piece, waiting while there are none; empty
  // at the end, where the producer's error is rethrown as by Read. They stay
  // valid until Consume, which takes the first count of them (at most all).
  std::span<const uint8_t> Peek();
  void Consume(uint64_t count);

 private:
  friend class TPushStream;
  uint64_t Available() const;
  uint64_t Free() const;
  // Waits until the ring holds bytes or the producer has ended; false at the end.
  bool WaitForData();
  // Waits until the ring has room; throws AbortException once the reader has gone or the abort flag is set.
  void WaitForRoom();
  int64_t WriteFromProducer(const void* buffer, uint64_t count);
  std::span<uint8_t> ReserveFromProducer();
  void CommitFromProducer(uint64_t count);
  void Wake(std::atomic<bool>& waiting);

  const uint64_t FRingSize;
  std::unique_ptr<uint8_t[]> FRing;
  std::unique_ptr<TPagePrefaulter> FRingFaulter;  // ends before the ring
  alignas(64) std::atomic<uint64_t> FWritePosition{0};
  alignas(64) std::atomic<uint64_t> FReadPosition{0};
  alignas(64) std::atomic<bool> FReaderWaiting{false};
  std::atomic<bool> FWriterWaiting{false};
  std::atomic<bool> FProducerDone{false};
  std::atomic<bool> FReaderGone{false};
  std::exception_ptr FProducerError;  // set before FProducerDone
  std::mutex FMutex;
  std::condition_variable FMoved;
};

// The producer's side of a pull stream; lives on the producer thread's stack.
class TPushStream : public TStream {
 public:
  explicit TPushStream(TPullStream* pull) : FPull(pull) {}
  int64_t Read(void* buffer, uint64_t count) override;
  // Waits while the ring is full; throws RecordChannelBase::AbortException once the reader has gone or the
  // abort flag is set.
  int64_t Write(const void* buffer, uint64_t count) override;
  // Free room of the ring in one piece, waiting (as Write) while there is none, so that a
  // producer can make its bytes in place; Commit hands the first count of them to the reader.
  std::span<uint8_t> Reserve();
  void Commit(uint64_t count);

 private:
  TPullStream* FPull;
};

std::unique_ptr<TPullStream> MakePullStream(TPullStream::TProducer producer);

}  // namespace DudizezAzevoz
