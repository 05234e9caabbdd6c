#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

class QLocale;

namespace DudizezAzevoz {

// Holds one producer thread. Owner and producer meet only through the atomic
// flags and the stored exception: the producer checks Aborted() and stops by
// throwing AbortException; the owner reads Error() only after Finished().
class RecordChannelBase {
 public:
  struct AbortException {};

  RecordChannelBase() = default;
  RecordChannelBase(const RecordChannelBase&) = delete;
  RecordChannelBase& operator=(const RecordChannelBase&) = delete;
  // Sets the abort flag and joins; must not run on the producer thread. A producer
  // still running here is reported: the owner must stop it in its own destructor
  // (AbortAndJoin), since the producer may use the owner's members.
  virtual ~RecordChannelBase();

  // A second start while a thread is joinable is a broken invariant.
  void StartThread(std::function<void()> function);

  bool Aborted() const { return FAborted.load(); }
  bool Finished() const { return FFinished.load(); }
  // The producer's exception; valid once Finished() is true.
  std::exception_ptr Error() const { return FError; }

 protected:
  // Lets a derived owner stop its producer before its own members go away.
  void AbortAndJoin();

 private:
  std::thread FThread;
  std::atomic<bool> FAborted{false};
  std::atomic<bool> FFinished{false};
  std::exception_ptr FError;
};

// Waits until the steady clock has advanced by one millisecond.
void SleepOneMillisecond();

// A bounded channel from one producer thread to the thread that owns it: a ring of Capacity + 1
// slots, the write index moved only by the producer and the read index only by the consumer. A
// side that must wait sleeps for a millisecond and tries again.
template <class T, std::size_t Capacity>
class ThreadChannel : public RecordChannelBase {
 public:
  // What the producer function is given to push with.
  class push_t {
   public:
    explicit push_t(ThreadChannel& channel) : FChannel(channel) {}
    // Waits while the ring is full; throws AbortException once the channel was stopped.
    void push(T value) { FChannel.Push(std::move(value)); }

   private:
    ThreadChannel& FChannel;
  };

  ThreadChannel() : FRing(Capacity + 1) {}
  ~ThreadChannel() override { AbortAndJoin(); }

  // Runs the producer on a thread of its own; a second start is a broken invariant.
  void StartPushThread(std::function<void(push_t&)> producer) {
    StartThread([this, producer = std::move(producer)] {
      push_t handle(*this);
      producer(handle);
    });
  }
  // The next value in push order; false once the producer has ended and every value was taken,
  // after which the producer's exception, if any, is rethrown here.
  bool Pop(T& value) {
    for (;;) {
      const std::size_t read = FRead.load(std::memory_order_relaxed);
      if (read != FWrite.load(std::memory_order_acquire)) {
        value = std::move(FRing[read]);
        FRead.store((read + 1) % (Capacity + 1), std::memory_order_release);
        return true;
      }
      if (Finished()) {
        // The finished flag is set after the last push, so a value pushed before it is seen now.
        if (read != FWrite.load(std::memory_order_acquire)) continue;
        if (Error()) std::rethrow_exception(Error());
        return false;
      }
      FWaits.fetch_add(1, std::memory_order_relaxed);
      SleepOneMillisecond();
    }
  }
  // Sets the abort flag and joins the producer; its exception is dropped.
  void Stop() { AbortAndJoin(); }
  int64_t Waits() const { return FWaits.load(std::memory_order_relaxed); }

 private:
  void Push(T value) {
    const std::size_t write = FWrite.load(std::memory_order_relaxed);
    const std::size_t next = (write + 1) % (Capacity + 1);
    while (next == FRead.load(std::memory_order_acquire)) {
      if (Aborted()) throw AbortException();
      FWaits.fetch_add(1, std::memory_order_relaxed);
      SleepOneMillisecond();
    }
    FRing[write] = std::move(value);
    FWrite.store(next, std::memory_order_release);
  }

  std::vector<T> FRing;
  std::atomic<std::size_t> FWrite{0};
  std::atomic<std::size_t> FRead{0};
  std::atomic<int64_t> FWaits{0};
};

// The calling thread's cached QLocale for a language text ("en", "de-ch");
// valid until the thread ends and never to be handed to another thread.
// Texts that resolve to the same locale share one object.
QLocale* LocaleByName(std::string_view name);

}  // namespace DudizezAzevoz
