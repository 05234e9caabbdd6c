/*
 * Keeps a stack of progress levels that working threads update and a poll reads, and carries the
 * poll's cancel request back to them. A background thread advances a counter; workers compare it
 * with a thread-local copy and take the manager's lock only when it has moved. Both cancellation
 * and position updates therefore rely on the tick thread running. Handles close their levels in
 * reverse order of opening, and each closed level counts as one step of the level around it.
 */
#include "service/UProgressIndicator.h"

#include "UAssert.h"
#include "log/ULogging.h"

#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <utility>

namespace DudizezAzevoz {

std::atomic<uint64_t> TickCounter{0};
// Both caches start equal to the counter, so before the first tick a check answers no without
// locking.
thread_local uint64_t CancelCheckTick = 0;
thread_local uint64_t PositionUpdateTick = 0;

namespace {

// The share of the work done, each level narrowing the interval of its enclosing one.
double CompletedFraction(const std::vector<TProgressEntry>& stack) {
  double lo = 0.0;
  double hi = 1.0;
  for (const TProgressEntry& entry : stack) {
    // A level without a positive total has no steps to narrow to.
    if (entry.Maximum <= 0) continue;
    // With 1 of 4 steps done outside and 1 of 2 inside, the outer level gives 0.25 to 0.5; the
    // inner width is 0.125, so the result is 0.375.
    const double w = (hi - lo) / static_cast<double>(entry.Maximum);
    lo += static_cast<double>(entry.Current) * w;
    hi = lo + w;
  }
  return lo;
}

// Raises a failed check of a destructor unless an exception that came after the object's
// construction is unwinding it: a second one leaving the destructor would terminate the process.
// That one is logged instead.
template <typename F>
void CheckInDestructor(int uncaughtAtConstruction, const char* what, F&& check) {
  try {
    check();
  } catch (const std::exception& e) {
    if (std::uncaught_exceptions() == uncaughtAtConstruction) throw;
    Log(std::string("Error: ") + what + ": " + e.what());
  }
}

}  // namespace

TProgressIndicator TProgressManager::Push(const lu::lock_guard&, int64_t maximum, std::string message) {
  ProgressStack.push_back(TProgressEntry{0, maximum, std::move(message)});
  // The handle remembers an index and not a pointer, because a later push may move the entries.
  return TProgressIndicator(this, ProgressStack.size() - 1);
}

void TProgressManager::AddProcessOutputLine(const lu::lock_guard&, std::string line, int32_t kind) {
  if (line.starts_with("SHGetSpecialFolderPath() failed for standard location") ||
      line.starts_with("QEventDispatcherWin32::wakeUp: Failed to post a message"))
    return;
  if (LogChildOutput)
    Log("Progress: " + line + ".");
  else
    Messages.push_back(TProcessOutputLine{kind, std::move(line)});
}

std::vector<TProcessOutputLine> TProgressManager::TakeMessages(const lu::lock_guard&) {
  std::vector<TProcessOutputLine> lines = std::exchange(Messages, {});
  lines.push_back(TProcessOutputLine{0, "Finished."});
  return lines;
}

TJSONObject TProgressManager::ProgressReport(const lu::lock_guard&, std::string_view query) {
  if (query.find("&cancel=true&") != std::string_view::npos) CancelFlag = true;
  TJSONObject report;
  report.Add("timeout", true);
  TJSONArray progress;
  for (const TProgressEntry& entry : ProgressStack) {
    TJSONObject level;
    level.Add("message", entry.Message).Add("curcount", entry.Current).Add("maxcount", entry.Maximum);
    progress.AddObject(level);
  }
  report.AddArray("progress", progress);
  // Only the innermost level decides the type. The "percentage" total is in thousandths: a
  // fraction of 0.375 is reported as 375.
  if (!ProgressStack.empty() && ProgressStack.back().Maximum == -1) {
    report.Add("total", ProgressStack.back().Current).Add("type", "count");
  } else {
    report.Add("total", static_cast<int64_t>(std::llround(CompletedFraction(ProgressStack) * 1000.0)));
    report.Add("type", "percentage");
  }
  TJSONArray messages;
  for (const TProcessOutputLine& line : Messages) messages.Add((line.Kind == 0 ? "[err] " : "[out] ") + line.Text);
  report.AddArray("messages", messages);
  // Emptied under the same guard that covered the copying, so no line is lost or shipped twice.
  Messages.clear();
  return report;
}

TProgressManager& ProgressManager() {
  static TProgressManager manager;
  return manager;
}

TProgressIndicator::TProgressIndicator(TProgressManager* manager, size_t index)
    : FManager(manager), FIndex(index), FUncaught(std::uncaught_exceptions()) {}

// The new handle is destroyed where it now lives, so the count of its own construction counts.
TProgressIndicator::TProgressIndicator(TProgressIndicator&& other) noexcept
    : FManager(std::exchange(other.FManager, nullptr)),
      FIndex(other.FIndex),
      FPosition(other.FPosition),
      FUncaught(std::uncaught_exceptions()) {}

TProgressIndicator::~TProgressIndicator() noexcept(false) {
  if (FManager == nullptr) return;
  CheckInDestructor(FUncaught, "Progress level not closed", [this] {
    TProgressManager* progressManager = FManager;
    const size_t index = FIndex;
    auto lock = progressManager->Lock();
    // Checked before the pop, so a handle closed out of order does not remove another handle's
    // level.
    LU_ASSERT(index + 1 == progressManager->ProgressStack.size());
    progressManager->ProgressStack.pop_back();
    // The enclosing level has finished one more of its steps.
    if (!progressManager->ProgressStack.empty()) ++progressManager->ProgressStack.back().Current;
  });
}

// FPosition follows every call, but the shared entry gets only the first position of a new tick.
// That write also replaces the steps added by closed inner levels. The handle must not have been
// moved from.
bool TProgressIndicator::SetPosition(int64_t position) {
  FPosition = position;
  const uint64_t tick = TickCounter.load(std::memory_order_relaxed);
  if (tick == PositionUpdateTick) return false;
  auto lock = FManager->Lock();
  // Returns without storing the tick, so further calls keep answering true while the request
  // stands.
  if (FManager->CancelFlag && FManager->CancelSuppressionCount == 0) return true;
  PositionUpdateTick = tick;
  if (FIndex < FManager->ProgressStack.size()) FManager->ProgressStack[FIndex].Current = position;
  return false;
}

TProgressIndicator PushProgress(int64_t maximum, std::string message) {
  TProgressManager& manager = ProgressManager();
  auto lock = manager.Lock();
  return manager.Push(lock, maximum, std::move(message));
}

bool IsCancelRequestedAtNewTick() {
  const uint64_t tick = TickCounter.load(std::memory_order_relaxed);
  if (tick == CancelCheckTick) return false;
  TProgressManager& manager = ProgressManager();
  auto lock = manager.Lock();
  if (manager.CancelFlag && manager.CancelSuppressionCount == 0) return true;
  // Only a negative answer is remembered. The cache is separate from that of SetPosition, so a
  // position update does not use up this tick's cancel check.
  CancelCheckTick = tick;
  return false;
}

void CheckCanceled() {
  if (IsCancelRequested()) throw QueryCanceledException();
}

TCancelSuppression::TCancelSuppression() : FUncaught(std::uncaught_exceptions()) {
  TProgressManager& manager = ProgressManager();
  auto lock = manager.Lock();
  // A count and not a flag, so that suppressions may nest or overlap. The cancel flag itself stays
  // set and takes effect once the last one ends.
  ++manager.CancelSuppressionCount;
}

TCancelSuppression::~TCancelSuppression() noexcept(false) {
  CheckInDestructor(FUncaught, "Cancel suppression not ended", [] {
    TProgressManager* progressManager = &ProgressManager();
    auto lock = progressManager->Lock();
    // The count is unsigned: decrementing it at zero would wrap to a huge value and leave
    // cancellation ignored.
    LU_ASSERT(progressManager->CancelSuppressionCount > 0);
    --progressManager->CancelSuppressionCount;
  });
}

void TickThread(TTickThreadHolder& holder) {
  while (!holder.Stop.load()) {
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(100));
    TickCounter.fetch_add(1);
  }
}

void StartTickThread(TTickThreadHolder& holder) {
  // Assigning to a std::thread that is still joinable would terminate the process.
  LU_ASSERT_MSG(!holder.Thread.joinable(), "the tick thread runs already");
  // Reset before the thread starts; a flag left set by an earlier stop would end the loop at once.
  // The thread holds a reference, so the holder must outlive it.
  holder.Stop.store(false);
  holder.Thread = std::thread(TickThread, std::ref(holder));
}

void StopTickThread(TTickThreadHolder& holder) {
  holder.Stop.store(true);
  // The joinable test lets a holder that was never started, or is already stopped, be stopped
  // without error.
  if (holder.Thread.joinable()) holder.Thread.join();
}

}  // namespace DudizezAzevoz
