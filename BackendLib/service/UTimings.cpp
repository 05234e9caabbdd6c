/*
 * Turns the steps of a request into tab-separated timing lines and brackets each run with a
 * profiler scope. Start sets the shared mark FLastMark; a lap or item line reports the time since
 * that mark and moves it on, so consecutive lines share out the elapsed time. StartItem pushes
 * onto ItemStack and returns a guard whose destructor calls EndItem, so guards must die in the
 * reverse order of their creation. The lines pass through AddLine, which reads the open items from
 * the stack and appends to LineSink. Stop closes the run and can hand the recorded profiler events
 * over for aggregation.
 */
#include "service/UTimings.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UEnumTables.h"
#include "UFormat.h"
#include "lu/lock_guarded.h"
#include "log/ULogging.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <utility>

namespace DudizezAzevoz {
namespace {

TTimings GlobalTimings;

// The profiler scope that spans a whole timing run, guarded by a lock of its own. Never destroyed:
// a scope still open at exit must not end against the already destroyed event list.
std::mutex TotalTimeMutex;
std::unique_ptr<TProfileTiming>& TotalTime = *new std::unique_ptr<TProfileTiming>;

// The old scope is handed back, not destroyed here, so its destructor runs after the lock is
// released. Passing null just takes the scope out; of two competing callers only one receives it.
std::unique_ptr<TProfileTiming> ExchangeTotalTime(std::unique_ptr<TProfileTiming> scope) {
  lu::lock_guard lock(TotalTimeMutex);
  return std::exchange(TotalTime, std::move(scope));
}

// Cells must not break the tab-separated line or the client's quoting.
std::string Cleaned(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'') c = '_';
  }
  return text;
}

// Six decimals of a millisecond reach down to one nanosecond, the unit of the steady clock.
std::string Milliseconds(double ms) { return Format("%.6f", {TFormatArg::Double(ms)}, StandardFormatSettings); }

const std::string& KindName(TTimingsStackType kind) { return TimingsStackTypeTexts.Lookup(kind); }

}  // namespace

// The steady clock has no defined starting point but never runs backwards, so only differences
// between its readings mean anything. The wall clock merely fills the date column.
TTimingsClock SystemTimingsClock() {
  return {[] {
            return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count());
          },
          [] { return Now(); }};
}

TTimings& Timings() { return GlobalTimings; }

TTimings::TTimings() : FLastMark(Clock.SteadyNanoseconds()) {}

// The arguments are clock ticks and FClockDenominator is ticks per second: 2,500,000 ticks at
// 1,000,000,000 per second give 2.5 ms.
double TTimings::MillisecondsSince(int64_t start, int64_t end) const {
  return static_cast<double>(end - start) * 1000.0 / static_cast<double>(FClockDenominator);
}

void TTimings::Start() {
  // Starting again during a run keeps the old mark, so the next line still counts from the last
  // one.
  if (!FRunning) FLastMark = Clock.SteadyNanoseconds();
  FRunning = true;
  // Set before the new profiler scope is created, because the profiler records from this thread
  // only.
  FTimerThread = std::this_thread::get_id();
  // The previous run's scope ends outside the lock.
  ExchangeTotalTime(std::make_unique<TProfileTiming>("Total time", "Start", ptcDetailTotalTime, TUID()));
}

void TTimings::Stop(const TProfilerSession& session, const IProfiledApplication* app, bool aggregate) {
  if (FRunning) {
    const int64_t now = Clock.SteadyNanoseconds();
    AddLine(MillisecondsSince(FLastMark, now), -1, "Stop", "Timings", "", "");
    FLastMark = now;
  }
  // Ended while the timings still run, so that its end event is recorded.
  ExchangeTotalTime(nullptr).reset();
  // Without aggregate the recorded events stay in the list. They are cleared only after the
  // profile has been written from them.
  if (aggregate && !ProfileTimingEvents().empty()) {
    AggregateProfileTimings(session, app);
    ProfileTimingEvents().clear();
  }
  FRunning = false;
}

void TTimings::Toggle(const TProfilerSession& session, const IProfiledApplication* app) {
  if (FRunning) {
    Stop(session, app, true);
  } else {
    Start();
  }
}

TTimingsItemGuardPtr TTimings::StartRequest() {
  if (!FRunning) return nullptr;
  // Resetting the mark keeps the idle time between two requests out of the first line. Clearing
  // the stack drops items that an earlier request left open, for example when the timings were
  // stopped before their guards died.
  FLastMark = Clock.SteadyNanoseconds();
  ItemStack.clear();
  return StartItem("[REQUEST]", tsRequest, TUID(), "request");
}

TTimingsItemGuardPtr TTimings::StartItem(const std::string& name, TTimingsStackType kind, const TUID& uid,
                                         std::string extra) {
  // Refusing an equal id means that neighbours on the stack differ, which lets EndItem tell them
  // apart by id alone. The request item has an empty id, so an item without object directly inside
  // it gets null too, and its time counts for the request.
  if (!FRunning || (!ItemStack.empty() && ItemStack.back().ItemId == uid)) return nullptr;
  std::string itemName = name;
  if (itemName.empty()) itemName = KindName(kind) + "NoName" + std::to_string(std::rand() % 2147483647);
  const int64_t now = Clock.SteadyNanoseconds();
  // Pushed before the line is written, so the start line is already indented as, and attributed
  // to, the new item, although its elapsed time belongs to what ran before.
  ItemStack.push_back({now, 0, itemName, kind, uid});
  const double elapsed = MillisecondsSince(FLastMark, now);
  FLastMark = now;
  AddLine(elapsed, -1, KindName(kind), "start", "", itemName);
  // The guard holds a copy of the stack entry. It serves for the name, kind and id; the times must
  // be read from the stack, where they are kept up to date.
  return std::make_unique<TTimingsItemGuard>(*this, ItemStack.back(), std::move(extra));
}

void TTimings::EndItem(const TTimingsItemGuard& guard) {
  const std::string& kind = KindName(guard.FItem.Kind);
  // Reports the time since the last mark as the item's final stretch. When the timings have been
  // stopped meanwhile, this writes nothing and the entry stays on the stack until the next request
  // clears it.
  Lap(kind, guard.FExtra, "stop", guard.FItem.Name);
  if (!FRunning) return;
  const int64_t now = Clock.SteadyNanoseconds();
  FLastMark = now;
  if (ItemStack.empty() || guard.FItem.ItemId != ItemStack.back().ItemId) {
    lu::ReportAssertionFailureNoThrow("ID == ItemStack.back().ItemId", {});
    return;
  }
  TTimingsStackItem& top = ItemStack.back();
  const int64_t inclusive = now - top.StartTime;
  const int64_t exclusive = inclusive - top.ChildTime;
  // The request item at the bottom never gets a child time.
  if (ItemStack.size() > 2) ItemStack[ItemStack.size() - 2].ChildTime = top.ChildTime + inclusive;
  AddLine(0, -1, kind, guard.FExtra, "end", guard.FItem.Name);
  // Durations, not clock readings, are converted here, hence the start of 0. The id "TOTAL" is a
  // marker that AddLine turns into the label; a pending Note cannot replace it, as the "stop" line
  // has already used it up.
  AddLine(MillisecondsSince(0, exclusive), MillisecondsSince(0, inclusive), kind, guard.FExtra, "", "TOTAL");
  if (top.Kind == tsRequest && ItemStack.size() != 1) {
    lu::ReportAssertionFailureNoThrow("ItemStack.size() == 1", {});
    return;
  }
  // Popped last, so that the closing lines above still carry this item's indentation, kind and id.
  ItemStack.pop_back();
}

TTimingsItemGuard::~TTimingsItemGuard() {
  try {
    FTimings.EndItem(*this);
  } catch (const std::exception& e) {
    // Destructor: the item's lines are lost, the measured code goes on.
    Log(std::string("Error: Timings: ") + e.what());
  }
}

// Laps taken 3 ms and 5 ms after the mark report 3 and 2, not 3 and 5, because each one moves the
// mark.
void TTimings::Lap(const std::string& kind, const std::string& name, const std::string& event, const std::string& id) {
  if (!FRunning) return;
  const int64_t now = Clock.SteadyNanoseconds();
  const double elapsed = MillisecondsSince(FLastMark, now);
  FLastMark = now;
  AddLine(elapsed, -1, kind, name, event, id);
}

void TTimings::AddLine(double elapsedMs, double totalMs, const std::string& kind, const std::string& name,
                       const std::string& event, std::string id) {
  std::string line;
  try {
    std::string label = "Detail";
    // The marker must be resolved before the note is applied, otherwise a note would overwrite it
    // and the line would be labelled "Detail".
    if (id == "TOTAL") {
      id.clear();
      label = "Total";
    }
    if (!Note.empty() && Note != id) id = Note;
    Note.clear();

    std::string topKind;
    std::string topId;
    if (!ItemStack.empty()) {
      topKind = KindName(ItemStack.back().Kind);
      topId = ItemStack.back().ItemId.ToString();
    }
    // The innermost open item of a kind, found from the top.
    const auto innermost = [this](TTimingsStackType kindWanted) -> const TTimingsStackItem* {
      for (auto it = ItemStack.rbegin(); it != ItemStack.rend(); ++it) {
        if (it->Kind == kindWanted) return &*it;
      }
      return nullptr;
    };
    const auto nameOf = [](const TTimingsStackItem* item) { return item ? item->Name : std::string(); };
    const auto idOf = [](const TTimingsStackItem* item) { return item ? item->ItemId.ToString() : std::string(); };
    const TTimingsStackItem* dashboard = innermost(tsDashboard);
    const TTimingsStackItem* dashboardItem = innermost(tsDashboardItem);
    const TTimingsStackItem* table = innermost(tsTable);
    const TTimingsStackItem* attribute = innermost(tsAttribute);

    // The position in this array is the column position the client receives, and absent values
    // stay as empty cells so that later columns do not shift. The elapsed time is indented by two
    // spaces per open item: with a request and one dashboard open, four spaces precede the number.
    const std::string columns[] = {
        Cleaned(RunId),
        RunName,
        label,
        Cleaned(nameOf(attribute)),
        Cleaned(nameOf(dashboardItem)),
        topId,
        Cleaned(FormatDateTime(Clock.LocalNow(), StandardFormatSettings.DateTimeFormat(),
                               StandardFormatSettings.LanguageOrDefault())),
        std::string(2 * ItemStack.size(), ' ') + Milliseconds(elapsedMs),
        Cleaned(topKind),
        Cleaned(Phase),
        Cleaned(kind),
        Cleaned(name),
        Cleaned(event),
        totalMs >= 0 ? Milliseconds(totalMs) : std::string(),
        Cleaned(id),
        Cleaned(nameOf(table)),
        Cleaned(nameOf(dashboard)),
        idOf(dashboard),
        idOf(dashboardItem),
        idOf(table),
        idOf(attribute),
    };
    for (const std::string& column : columns) {
      if (&column != &columns[0]) line += '\t';
      line += column;
    }
  } catch (const std::exception&) {
    // A timing line never ends the measured operation.
    line = "Error";
  }
  if (LineSink) LineSink->push_back(std::move(line));
}

std::string DashboardItemDifferencesText(TDashboardItemDifferencesSet differences) {
  std::string text;
  // Walking the values, not the set, fixes the order of the names; an empty set gives an empty
  // text.
  for (int32_t i = 0; i < TDashboardItemDifferences::Count; ++i) {
    const auto member = static_cast<TDashboardItemDifferencesDef>(i);
    if (differences.Contains(member)) text += DashboardItemDifferenceNames.Lookup(member) + ", ";
  }
  return text;
}

}  // namespace DudizezAzevoz
