// The profiler's aggregated records of nested timing scopes: one record for each opening and each
// step of a scope, in event order, keyed by the chain of steps from the total-time scope down.
#include "UAssert.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "uid/UUID.h"

#include <string>
#include <vector>

namespace DudizezAzevoz::UTestProfiler {

struct MyTester : TTester {
  void DoTestProfileTimings() {
    NewApplication();
    Timings().Start();
    {
      TProfileTiming application("Layer 0", "Start", ptcDetailApplication, TUID());
      application.Next("NextApp");
      {
        TProfileTiming dashboard("Layer 1", "Start", ptcRenderDashboard, TUID::CreateFromName(TUID(), "Dashboard"));
        {
          TProfileTiming item("Layer 2.0", "Start", ptcRenderDashboardItem,
                              TUID::CreateFromName(TUID(), "dashboarditem0"));
          item.Next("NextDBItem");
          item.End();
        }
        {
          TProfileTiming item("Layer 2.1", "Start", ptcRenderDashboardItem,
                              TUID::CreateFromName(TUID(), "dashboarditem1"));
          item.Next("NextDBItem");
          item.End();
        }
        dashboard.Next("AfterDashboardItems");
        dashboard.End();
      }
      application.Next("EndApp");
      application.End();
    }
    Timings().Stop(TProfilerSession(), nullptr, false);

    const TProfileTimingRecords aggregate = BuildProfileTimingRecords(ProfileTimingEvents());
    // The caller of an aggregation empties the global event list, as the profiler's own stop does;
    // left in place, this case's events would go into the next timing run of the process.
    ProfileTimingEvents().clear();
    LU_ASSERT(aggregate.size() > 0);
    const std::vector<std::string> expected = {
        "Total time.Start->",
        "Total time.Start->Layer 0.Start->",
        "Total time.Start->Layer 0.NextApp->",
        "Total time.Start->Layer 0.NextApp->Layer 1.Start->",
        "Total time.Start->Layer 0.NextApp->Layer 1.Start->Layer 2.0.Start->",
        "Total time.Start->Layer 0.NextApp->Layer 1.Start->Layer 2.0.NextDBItem->",
        "Total time.Start->Layer 0.NextApp->Layer 1.Start->Layer 2.1.Start->",
        "Total time.Start->Layer 0.NextApp->Layer 1.Start->Layer 2.1.NextDBItem->",
        "Total time.Start->Layer 0.NextApp->Layer 1.AfterDashboardItems->",
        "Total time.Start->Layer 0.EndApp->",
    };
    Check(aggregate.size() == expected.size(), "Wrong timing stack size");
    for (size_t i = 0; i < expected.size(); ++i) CheckEqualText(expected[i], aggregate[i]->Reason, "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.DoTestProfileTimings(); });
}

}  // namespace DudizezAzevoz::UTestProfiler
