#pragma once

// A fixture that owns the process-wide timing state for one test: timings off, no lines, no
// profiler events, and clocks that move only when the test says so.

#include "UDateTime.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace lu_test {

class TimingsFixture : public testing::Test {
 protected:
  void SetUp() override {
    Reset();
    DudizezAzevoz::Timings().Clock = {[this] { return FNanoseconds; },
                                      [this] { return FWallClock + (FWallFollows ? Days(FNanoseconds) : 0.0); }};
  }
  void TearDown() override {
    Reset();
    DudizezAzevoz::Timings().Clock = DudizezAzevoz::SystemTimingsClock();
  }

  static void Reset() {
    DudizezAzevoz::TTimings& timings = DudizezAzevoz::Timings();
    timings.Stop({}, nullptr, false);
    timings.Lines.clear();
    timings.ItemStack.clear();
    timings.Note.clear();
    timings.Phase.clear();
    timings.RunId.clear();
    timings.RunName.clear();
    timings.LineSink = &timings.Lines;
    DudizezAzevoz::ProfileTimingEvents().clear();
  }

  static double Days(int64_t nanoseconds) { return static_cast<double>(nanoseconds) / 86400e9; }
  void AtMs(int64_t ms) { FNanoseconds = ms * 1000000; }

  int64_t FNanoseconds = 0;
  // 2024-05-06 07:08:09.
  double FWallClock = 45418.0 + (7 * 3600 + 8 * 60 + 9) / 86400.0;
  // Whether the wall clock moves with the steady clock.
  bool FWallFollows = false;
};

}  // namespace lu_test
