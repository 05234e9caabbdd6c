#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string_view>
#include <thread>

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

// The calling thread's cached QLocale for a language text ("en", "de-ch");
// valid until the thread ends and never to be handed to another thread.
// Texts that resolve to the same locale share one object.
QLocale* LocaleByName(std::string_view name);

}  // namespace DudizezAzevoz
