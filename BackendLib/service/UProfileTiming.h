#pragma once

// Profiler scopes: while the request timings run, code marks what it does with scopes whose
// start, step and end events go to one process-wide list, aggregated when the timings stop.

#include "UEnumerations.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

enum TProfileTimingType : int32_t { pttStart = 0, pttEnd = 1, pttNext = 2 };

// The category of end and next events: one past the last category.
inline constexpr TProfileTimingCategoryDef ProfileTimingNoCategory =
    static_cast<TProfileTimingCategoryDef>(TProfileTimingCategory::Count);

using TProfileProperties = std::map<std::string, std::string>;

struct TProfileTimingEvent {
  // The local wall-clock time read as UTC, in days since 1899-12-30.
  double Timestamp = 0.0;
  TProfileTimingType Type = pttStart;
  // Empty for end and next events.
  std::string MainActivity;
  // For next events the new sub activity.
  std::string SubActivity;
  TProfileTimingCategory Category = ProfileTimingNoCategory;
  // The measured object (table, item, dashboard, level, overlay); may be empty.
  TUID UID;
  TProfileProperties Properties;
};

// A profiler scope held by the code it measures. A scope opened while the timings are off stays
// inactive for its whole life, even when the timings start before it ends. Only the thread that
// started the timings may open active scopes; another thread is a broken invariant.
class TProfileTiming {
 public:
  TProfileTiming(std::string mainActivity, std::string subActivity, TProfileTimingCategory category, const TUID& uid);
  TProfileTiming(std::string mainActivity, std::string subActivity, TProfileTimingCategory category, const TUID& uid,
                 TProfileProperties properties);
  TProfileTiming(const TProfileTiming&) = delete;
  TProfileTiming& operator=(const TProfileTiming&) = delete;
  ~TProfileTiming();

  // Ends the current step and opens the next one of the same activity.
  void Next(std::string subActivity);
  // Records the end once; later calls record nothing.
  void End();

 private:
  bool FActive = false;
};

// The events recorded since the last aggregation, in order. Not locked: only the event-loop
// thread records and aggregates.
std::vector<TProfileTimingEvent>& ProfileTimingEvents();

}  // namespace DudizezAzevoz
