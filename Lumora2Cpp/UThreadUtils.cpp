#include "UThreadUtils.h"

#include "UAssert.h"

#include <QLocale>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <tuple>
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
  // Language texts come from settings and requests, so there is no end to the distinct texts; the locales
  // they resolve to are bounded by the toolkit's table. One locale object per resolved locale, and a bounded
  // number of texts remembered; a text beyond that bound is resolved anew on every call.
  constexpr std::size_t MaxRememberedTexts = 256;
  using TLocaleKey = std::tuple<int, int, int>;
  struct TLocaleCache {
    std::unordered_map<std::string, QLocale*> ByText;
    std::map<TLocaleKey, std::unique_ptr<QLocale>> ByLocale;
  };
  thread_local TLocaleCache cache;
  std::string text(name);
  if (const auto it = cache.ByText.find(text); it != cache.ByText.end()) return it->second;
  const QLocale resolved(QString::fromUtf8(name.data(), static_cast<int>(name.size())));
  const TLocaleKey key{resolved.language(), resolved.script(), resolved.country()};
  std::unique_ptr<QLocale>& slot = cache.ByLocale[key];
  if (!slot) slot = std::make_unique<QLocale>(resolved);
  if (cache.ByText.size() < MaxRememberedTexts) cache.ByText.emplace(std::move(text), slot.get());
  return slot.get();
}

}  // namespace DudizezAzevoz
