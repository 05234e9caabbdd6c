#include "UThreadUtils.h"

#include "UAssert.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

namespace DudizezAzevoz {

RecordChannelBase::~RecordChannelBase() {
  // The producer may still be using members of the derived owner, which are gone by
  // now: the owner must have stopped it in its own destructor.
  if (FThread.joinable() && !FFinished.load()) {
    lu::ReportAssertionFailureNoThrow("!thread.joinable() || FFinished",
                                      "the owner must stop its producer thread before its own members go away");
  }
  AbortAndJoin();
}

void RecordChannelBase::AbortAndJoin() {
  FAborted.exchange(true);
  if (FThread.joinable()) FThread.join();
}

void RecordChannelBase::StartThread(std::function<void()> function) {
  auto& thread = FThread;
  LU_ASSERT_AT(!thread.joinable(), 45, "");
  thread = std::thread([this, function = std::move(function)] {
    try {
      function();
    } catch (const AbortException&) {
    } catch (...) {
      // Thread entry: keep whatever escaped for the owner to rethrow.
      FError = std::current_exception();
    }
    FFinished.exchange(true);
  });
}

void SleepOneMillisecond() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(1'000'000);
  while (std::chrono::steady_clock::now() < end) std::this_thread::sleep_until(end);
}

QLocale* LocaleByName(std::string_view name) {
  thread_local std::unordered_map<std::string, std::unique_ptr<QLocale>> cache;
  auto [it, inserted] = cache.try_emplace(std::string(name));
  if (inserted) {
    it->second = std::make_unique<QLocale>(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  }
  return it->second.get();
}

}  // namespace DudizezAzevoz
