#pragma once

// Progress levels of long computations, the cancel flag that a poll sets, and the child-process
// output shipped with the next progress report. Cancel checks look at the flag at most once per
// tick of a 100 ms counter, so tight loops pay one comparison per call.

#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace DudizezAzevoz {

// Stops a computation whose request was canceled.
class QueryCanceledException : public lu::exception {
 public:
  QueryCanceledException() : lu::exception("Scan canceled") {}
};

// Advanced only by the tick thread; read without a lock by every cancel check.
extern std::atomic<uint64_t> TickCounter;
// The tick at which this thread's plain cancel check, and its position update, last found no
// cancel request; inline checks elsewhere use the same two caches.
extern thread_local uint64_t CancelCheckTick;
extern thread_local uint64_t PositionUpdateTick;

struct TProgressEntry {
  int64_t Current = 0;
  int64_t Maximum = 0;  // -1: a count without a known total
  std::string Message;
};

struct TProcessOutputLine {
  int32_t Kind = 0;  // 0: the child's standard error, 1: its standard output
  std::string Text;
};

class TProgressIndicator;

// The process's progress state. Every member is guarded by Mutex; the operations that take a
// guard expect the caller to hold the one of Lock(), the others lock themselves.
class TProgressManager {
 public:
  lu::lock_guard Lock() { return lu::lock_guard(Mutex); }

  // Opens a level at position 0 above the open ones.
  TProgressIndicator Push(const lu::lock_guard& lock, int64_t maximum, std::string message);
  // Lines of the two noise texts of the platform are dropped; with LogChildOutput the line is
  // logged as progress instead of collected.
  void AddProcessOutputLine(const lu::lock_guard& lock, std::string line, int32_t kind);
  // The collected lines followed by "Finished." (kind 0); the collection is emptied.
  std::vector<TProcessOutputLine> TakeMessages(const lu::lock_guard& lock);
  // Sets the cancel flag when the wrapped query holds "&cancel=true&", then reports the open levels
  // and ships the collected lines. Levels whose maximum is 0 or less do not narrow the fraction.
  TJSONObject ProgressReport(const lu::lock_guard& lock, std::string_view query);

  std::mutex Mutex;
  std::vector<TProgressEntry> ProgressStack;  // outermost first
  std::vector<TProcessOutputLine> Messages;
  bool CancelFlag = false;
  uint64_t CancelSuppressionCount = 0;
  bool LogChildOutput = false;
};

// The one manager of the process.
TProgressManager& ProgressManager();

// The handle of one open level; closing it (destruction) must happen in the reverse order of
// opening, else the assertion reporter throws (and the failure is only logged while an exception
// that came after the handle's construction unwinds it).
class TProgressIndicator {
 public:
  TProgressIndicator(TProgressManager* manager, size_t index);
  TProgressIndicator(TProgressIndicator&& other) noexcept;
  TProgressIndicator& operator=(TProgressIndicator&&) = delete;
  TProgressIndicator(const TProgressIndicator&) = delete;
  TProgressIndicator& operator=(const TProgressIndicator&) = delete;
  ~TProgressIndicator() noexcept(false);

  // True when the computation must stop. The position reaches the report at most once per tick.
  bool SetPosition(int64_t position);
  bool Step() { return SetPosition(FPosition + 1); }
  int64_t Position() const { return FPosition; }

 private:
  TProgressManager* FManager;  // null once moved from
  size_t FIndex;
  int64_t FPosition = 0;
  int FUncaught;  // std::uncaught_exceptions() at construction
};

// Takes the lock of the process's manager, pushes a level and releases the lock again.
TProgressIndicator PushProgress(int64_t maximum, std::string message);

bool IsCancelRequestedAtNewTick();

// Whether the running computation must stop: never within the tick of the last negative answer.
inline bool IsCancelRequested() {
  return TickCounter.load(std::memory_order_relaxed) != CancelCheckTick && IsCancelRequestedAtNewTick();
}

// Throws QueryCanceledException when IsCancelRequested.
void CheckCanceled();

// While one of these lives the cancel flag is ignored, for work that must not be interrupted.
class TCancelSuppression {
 public:
  TCancelSuppression();
  TCancelSuppression(const TCancelSuppression&) = delete;
  TCancelSuppression& operator=(const TCancelSuppression&) = delete;
  ~TCancelSuppression() noexcept(false);

 private:
  int FUncaught;  // std::uncaught_exceptions() at construction
};

// The tick thread and its stop flag.
struct TTickThreadHolder {
  std::thread Thread;
  std::atomic<bool> Stop{false};
};

// Until the holder's stop flag is set: sleep 100 ms, then advance TickCounter.
void TickThread(TTickThreadHolder& holder);
void StartTickThread(TTickThreadHolder& holder);
// Sets the stop flag and joins; returns within one period.
void StopTickThread(TTickThreadHolder& holder);

}  // namespace DudizezAzevoz
