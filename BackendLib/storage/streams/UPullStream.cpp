#include "storage/streams/UPullStream.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/arrays/UHugePages.h"
#include "storage/arrays/UPrefaultPages.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace DudizezAzevoz {

// Each side publishes its position and then looks whether the other side sleeps; a sleeper
// raises its flag before it tests the positions. Both in one order (seq_cst), so that a move
// is either seen by the sleeper's test or wakes it.

TPullStream::TPullStream(TProducer producer, uint64_t ringSize)
    : FRingSize(std::max<uint64_t>(ringSize, 2)), FRing(new uint8_t[FRingSize]) {
  AdviseHugePages(FRing.get(), FRingSize);
  // Faulted in as far as the producer gets, so that short data cost no more than before.
  FRingFaulter = std::make_unique<TPagePrefaulter>(FRing.get(), FRingSize);
  StartThread([this, producer = std::move(producer)] {
    try {
      TPushStream push(this);
      producer(&push);
    } catch (const AbortException&) {
      // A stopped producer is no error of the data.
    } catch (...) {
      // Kept here, not by the thread's owner, so that the reader can be woken after it is set.
      FProducerError = std::current_exception();
    }
    FProducerDone.store(true);
    Wake(FReaderWaiting);
  });
}

TPullStream::~TPullStream() {
  // The ring is ours: the producer must be gone before it is.
  FReaderGone.store(true);
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    FMoved.notify_all();
  }
  AbortAndJoin();
}

uint64_t TPullStream::Available() const {
  const uint64_t write = FWritePosition.load();
  const uint64_t read = FReadPosition.load();
  return (write + FRingSize - read) % FRingSize;
}

uint64_t TPullStream::Free() const { return FRingSize - 1 - Available(); }

void TPullStream::Wake(std::atomic<bool>& waiting) {
  if (!waiting.load()) return;
  const std::lock_guard<std::mutex> lock(FMutex);
  FMoved.notify_all();
}

bool TPullStream::WaitForData() {
  if (Available() > 0) return true;
  std::unique_lock<std::mutex> lock(FMutex);
  FReaderWaiting.store(true);
  FMoved.wait(lock, [this] { return Available() > 0 || FProducerDone.load(); });
  FReaderWaiting.store(false);
  // The producer publishes its last bytes before it says that it is done.
  return Available() > 0;
}

void TPullStream::WaitForRoom() {
  if (Aborted() || FReaderGone.load()) throw AbortException();
  if (Free() > 0) return;
  std::unique_lock<std::mutex> lock(FMutex);
  FWriterWaiting.store(true);
  // The reader wakes us; the abort flag may be raised without a wake-up, so it is looked at every 1 ms.
  const auto stopped = [this] { return Aborted() || FReaderGone.load(); };
  while (!FMoved.wait_for(lock, std::chrono::milliseconds(1), [&] { return Free() > 0 || stopped(); })) {
  }
  FWriterWaiting.store(false);
  if (stopped()) throw AbortException();
}

std::span<const uint8_t> TPullStream::Peek() {
  if (!WaitForData()) {
    if (FProducerError) std::rethrow_exception(FProducerError);
    return {};
  }
  const uint64_t read = FReadPosition.load(std::memory_order_relaxed);
  return {FRing.get() + read, static_cast<size_t>(std::min(Available(), FRingSize - read))};
}

void TPullStream::Consume(uint64_t count) {
  if (count == 0) return;
  LU_ASSERT(count <= Available());
  const uint64_t read = FReadPosition.load(std::memory_order_relaxed);
  FReadPosition.store((read + count) % FRingSize);
  Wake(FWriterWaiting);
}

int64_t TPullStream::Read(void* buffer, uint64_t count) {
  if (count == 0) return 0;
  if (!WaitForData()) {
    if (FProducerError) std::rethrow_exception(FProducerError);
    return 0;
  }
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t n = std::min(count, Available());
  const uint64_t read = FReadPosition.load(std::memory_order_relaxed);
  const uint64_t first = std::min(n, FRingSize - read);
  std::memcpy(out, FRing.get() + read, first);
  if (first < n) std::memcpy(out + first, FRing.get(), n - first);
  Consume(n);
  return static_cast<int64_t>(n);
}

int64_t TPullStream::Write(const void*, uint64_t) { throw lu::exception("TPullStream::Write unsupported"); }

std::span<uint8_t> TPullStream::ReserveFromProducer() {
  WaitForRoom();
  const uint64_t write = FWritePosition.load(std::memory_order_relaxed);
  return {FRing.get() + write, static_cast<size_t>(std::min(Free(), FRingSize - write))};
}

void TPullStream::CommitFromProducer(uint64_t count) {
  if (count == 0) return;
  LU_ASSERT(count <= Free());
  const uint64_t write = FWritePosition.load(std::memory_order_relaxed);
  FRingFaulter->Reached(write + count);
  FWritePosition.store((write + count) % FRingSize);
  Wake(FReaderWaiting);
}

int64_t TPullStream::WriteFromProducer(const void* buffer, uint64_t count) {
  if (count == 0) return 0;
  WaitForRoom();
  const auto* in = static_cast<const uint8_t*>(buffer);
  const uint64_t n = std::min(count, Free());
  const uint64_t write = FWritePosition.load(std::memory_order_relaxed);
  const uint64_t first = std::min(n, FRingSize - write);
  std::memcpy(FRing.get() + write, in, first);
  if (first < n) std::memcpy(FRing.get(), in + first, n - first);
  CommitFromProducer(n);
  return static_cast<int64_t>(n);
}

int64_t TPushStream::Read(void*, uint64_t) { throw lu::exception("TPushStream::Read unsupported"); }

int64_t TPushStream::Write(const void* buffer, uint64_t count) { return FPull->WriteFromProducer(buffer, count); }

std::span<uint8_t> TPushStream::Reserve() { return FPull->ReserveFromProducer(); }

void TPushStream::Commit(uint64_t count) { FPull->CommitFromProducer(count); }

std::unique_ptr<TPullStream> MakePullStream(TPullStream::TProducer producer) {
  return std::make_unique<TPullStream>(std::move(producer));
}

}  // namespace DudizezAzevoz
