#pragma once

// Request timings: while a developer has them on, every measured step of a request (the request
// itself, dashboards, items, tables, attributes, laps between named steps) becomes one
// tab-separated line for the client. Starting and stopping them also runs the profiler.

#include "UDateTime.h"
#include "UEnumerations.h"
#include "lu/enums.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace DudizezAzevoz {

struct TProfilerSession;
class IProfiledApplication;
class TTimings;

// One open timing item.
struct TTimingsStackItem {
  // Steady-clock nanoseconds when pushed.
  int64_t StartTime = 0;
  int64_t ChildTime = 0;
  std::string Name;
  TTimingsStackType Kind = tsOther;
  // The measured object; may be empty.
  TUID ItemId;
};

// Ends its item when destroyed; returned by TTimings::StartItem.
class TTimingsItemGuard {
 public:
  TTimingsItemGuard(TTimings& timings, TTimingsStackItem item, std::string extra)
      : FTimings(timings), FItem(std::move(item)), FExtra(std::move(extra)) {}
  TTimingsItemGuard(const TTimingsItemGuard&) = delete;
  TTimingsItemGuard& operator=(const TTimingsItemGuard&) = delete;
  // An item that is not the innermost open one, or a request item that is not alone, is
  // reported as a broken invariant and stays open.
  ~TTimingsItemGuard();

 private:
  friend class TTimings;
  TTimings& FTimings;
  TTimingsStackItem FItem;
  std::string FExtra;
};
using TTimingsItemGuardPtr = std::unique_ptr<TTimingsItemGuard>;

// The clocks the timings and the profiler read; tests put fixed ones in place.
struct TTimingsClock {
  std::function<int64_t()> SteadyNanoseconds;
  // The local wall-clock time read as if it were UTC.
  std::function<TDateTime()> LocalNow;
};
TTimingsClock SystemTimingsClock();

// The timing state of the process: one instance (Timings()), used from the event-loop thread only.
class TTimings {
 public:
  TTimings();
  TTimings(const TTimings&) = delete;
  TTimings& operator=(const TTimings&) = delete;

  void Start();
  // Writes a "Stop" line and ends the profiler's total-time scope; with aggregate set and events
  // recorded, writes the profile (app must then be given) and empties the event list.
  void Stop(const TProfilerSession& session, const IProfiledApplication* app, bool aggregate);
  // Stop with aggregation when running, else Start.
  void Toggle(const TProfilerSession& session, const IProfiledApplication* app);
  // Empties ItemStack and opens the request item; null when the timings are off.
  TTimingsItemGuardPtr StartRequest();
  // Null when the timings are off or the innermost open item measures the same object (two
  // items without object count as the same). An empty name becomes the kind name, "NoName" and
  // a random number.
  TTimingsItemGuardPtr StartItem(const std::string& name, TTimingsStackType kind, const TUID& uid, std::string extra);
  // A line with the milliseconds since the last line or lap; nothing when the timings are off.
  void Lap(const std::string& kind, const std::string& name, const std::string& event, const std::string& id);
  // Appends one line to the sink; a total below 0 leaves its column empty, an id "TOTAL" makes a
  // "Total" line. Never throws: a line that cannot be built is written as "Error".
  void AddLine(double elapsedMs, double totalMs, const std::string& kind, const std::string& name,
               const std::string& event, std::string id);
  // The milliseconds from the last line or lap until now; the mark stays where it is.
  double MillisecondsSinceLastMark() const { return MillisecondsSince(FLastMark, Clock.SteadyNanoseconds()); }

  bool Running() const { return FRunning; }
  // The thread that started the timings; the profiler records from it only.
  std::thread::id TimerThread() const { return FTimerThread; }

  TTimingsClock Clock = SystemTimingsClock();
  // When not empty, stands in the Id column of the next line, then is cleared.
  std::string Note;
  std::vector<TTimingsStackItem> ItemStack;
  std::vector<std::string> Lines;
  // Set by a whole-application timing run.
  std::string Phase;
  std::string RunId;
  std::string RunName;
  // Where lines go; null drops them.
  std::vector<std::string>* LineSink = &Lines;

 private:
  friend class TTimingsItemGuard;
  void EndItem(const TTimingsItemGuard& guard);
  double MillisecondsSince(int64_t start, int64_t end) const;

  bool FRunning = false;
  int64_t FClockDenominator = 1000000000;
  int64_t FLastMark = 0;
  std::thread::id FTimerThread;
};

TTimings& Timings();

using TDashboardItemDifferencesSet = enums::EnumSet<TDashboardItemDifferencesDef, TDashboardItemDifferences::Count>;
// The names of the members, in value order, each followed by ", ".
std::string DashboardItemDifferencesText(TDashboardItemDifferencesSet differences);

}  // namespace DudizezAzevoz
