#include "storage/streams/UPullStream.h"

#include "lu/exception.h"

#include <algorithm>
#include <cstring>

namespace DudizezAzevoz {

TPullStream::TPullStream(TProducer producer) {
  StartThread([this, producer = std::move(producer)] {
    TPushStream push(this);
    producer(&push);
  });
}

TPullStream::~TPullStream() {
  // The ring is ours: the producer must be gone before it is.
  AbortAndJoin();
}

uint64_t TPullStream::Available() const {
  const uint64_t write = FWritePosition.load(std::memory_order_acquire);
  const uint64_t read = FReadPosition.load(std::memory_order_relaxed);
  return (write + RingSize - read) % RingSize;
}

int64_t TPullStream::Read(void* buffer, uint64_t count) {
  auto* out = static_cast<uint8_t*>(buffer);
  for (;;) {
    uint64_t available = Available();
    if (available == 0 && Finished()) {
      // The producer may have published its last bytes just before finishing.
      available = Available();
      if (available == 0) {
        if (const auto error = Error()) std::rethrow_exception(error);
        return 0;
      }
    }
    if (available > 0) {
      const uint64_t n = std::min(count, available);
      if (n == 0) return 0;
      const uint64_t read = FReadPosition.load(std::memory_order_relaxed);
      const uint64_t first = std::min(n, RingSize - read);
      std::memcpy(out, FRing + read, first);
      if (first < n) std::memcpy(out + first, FRing, n - first);
      FReadPosition.store((read + n) % RingSize, std::memory_order_release);
      return static_cast<int64_t>(n);
    }
    SleepOneMillisecond();
  }
}

int64_t TPullStream::Write(const void*, uint64_t) { throw lu::exception("TPullStream::Write unsupported"); }

int64_t TPullStream::WriteFromProducer(const void* buffer, uint64_t count) {
  if (Aborted()) throw AbortException();
  const auto* in = static_cast<const uint8_t*>(buffer);
  for (;;) {
    const uint64_t write = FWritePosition.load(std::memory_order_relaxed);
    const uint64_t read = FReadPosition.load(std::memory_order_acquire);
    const uint64_t available = (write + RingSize - read) % RingSize;
    const uint64_t free = RingSize - 1 - available;
    if (free > 0) {
      const uint64_t n = std::min(count, free);
      const uint64_t first = std::min(n, RingSize - write);
      std::memcpy(FRing + write, in, first);
      if (first < n) std::memcpy(FRing, in + first, n - first);
      FWritePosition.store((write + n) % RingSize, std::memory_order_release);
      return static_cast<int64_t>(n);
    }
    SleepOneMillisecond();
    if (Aborted()) throw AbortException();
  }
}

int64_t TPushStream::Read(void*, uint64_t) { throw lu::exception("TPushStream::Read unsupported"); }

int64_t TPushStream::Write(const void* buffer, uint64_t count) { return FPull->WriteFromProducer(buffer, count); }

std::unique_ptr<TPullStream> MakePullStream(TPullStream::TProducer producer) {
  return std::make_unique<TPullStream>(std::move(producer));
}

}  // namespace DudizezAzevoz
