/*
 * Turns the life of a scope object into start, next and end events appended to one process-wide
 * vector. Next and end events carry no UID and no main activity, so whoever reads the list can
 * match them to their scope only by nesting: the scope opened last has to end first.
 */
#include "service/UProfileTiming.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "service/UTimings.h"

#include <exception>
#include <thread>
#include <utility>

namespace DudizezAzevoz {
namespace {

void Record(TProfileTimingType type, std::string mainActivity, std::string subActivity, TProfileTimingCategory category,
            const TUID& uid, TProfileProperties properties) {
  ProfileTimingEvents().push_back({Timings().Clock.LocalNow(), type, std::move(mainActivity), std::move(subActivity),
                                   category, uid, std::move(properties)});
}

}  // namespace

std::vector<TProfileTimingEvent>& ProfileTimingEvents() {
  // Never destroyed, so that a scope ending during exit finds it.
  static auto& events = *new std::vector<TProfileTimingEvent>;
  return events;
}

TProfileTiming::TProfileTiming(std::string mainActivity, std::string subActivity, TProfileTimingCategory category,
                               const TUID& uid)
    : TProfileTiming(std::move(mainActivity), std::move(subActivity), category, uid, {}) {}

TProfileTiming::TProfileTiming(std::string mainActivity, std::string subActivity, TProfileTimingCategory category,
                               const TUID& uid, TProfileProperties properties) {
  if (!Timings().Running()) return;
  const std::thread::id TimerThread = Timings().TimerThread();
  LU_ASSERT(TimerThread == std::this_thread::get_id());
  // The scope becomes active only after its start event is in the list, so a scope whose start was
  // not recorded adds no next or end event either.
  Record(pttStart, std::move(mainActivity), std::move(subActivity), category, uid, std::move(properties));
  FActive = true;
}

TProfileTiming::~TProfileTiming() {
  try {
    End();
  } catch (const std::exception& e) {
    // Destructor: the end is lost, the measured code goes on.
    Log(std::string("Error: Profiler: ") + e.what());
  }
}

void TProfileTiming::Next(std::string subActivity) {
  if (!FActive || !Timings().Running()) return;
  Record(pttNext, {}, std::move(subActivity), ProfileTimingNoCategory, {}, {});
}

void TProfileTiming::End() {
  if (!FActive || !Timings().Running()) return;
  // Cleared before recording: should Record throw, the destructor's own call of End finds the
  // scope closed and does not try again.
  FActive = false;
  Record(pttEnd, {}, {}, ProfileTimingNoCategory, {}, {});
}

}  // namespace DudizezAzevoz
