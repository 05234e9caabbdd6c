// Merges of a whole dashboard: its visibility expression changed on one side or on both, and changed on
// one side against its deletion on the other.
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <string>
#include <typeindex>

namespace DudizezAzevoz::UTestMergeDashboards {

// Merges dashboard D1 after its visibility expression was changed in mine, in theirs or in both,
// and after a change in mine met a deletion in theirs. Each sub-test builds fresh versions, edits
// them directly, confirms the starting state and then merges. Conflicting cases are resolved both
// ways, with 0 taking mine and 1 taking theirs.
void RunTests(TTestRunner& runner);

namespace {

class MyTester : public MergeTester {
 public:
  // Dereferences without a test, so CheckVisibility checks for null first.
  static const std::string& Visibility(TDashboard* dashboard) { return dashboard->VisibilityExpression.Text(); }

  void CheckVisibility(TDashboard* dashboard, const std::string& expected) {
    CheckNotNull(dashboard, "");
    Check(Visibility(dashboard) == expected);
  }

  void TestDashboards() {
    BaseVariant = ttT1;
    NewApplication(nullptr);
    StartTest("Dashboard merge");

    StartSubTest("Change in mine");
    SetupBaseMineTheirs({}, {"D1"});
    D1.Mine->VisibilityExpression.SetText("true");
    CheckVisibility(D1.Base, "");
    CheckVisibility(D1.Mine, "true");
    CheckVisibility(D1.Thrs, "");
    Merge();
    CheckVisibility(D1.Merged, "true");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Change in theirs");
    SetupBaseMineTheirs({}, {"D1"});
    D1.Thrs->VisibilityExpression.SetText("true");
    CheckVisibility(D1.Base, "");
    CheckVisibility(D1.Mine, "");
    CheckVisibility(D1.Thrs, "true");
    Merge();
    CheckVisibility(D1.Merged, "true");
    CheckConflicts(PMerged.get(), {});

    StartSubTest("Change/Change conflicting");
    SetupBaseMineTheirs({}, {"D1"});
    D1.Mine->VisibilityExpression.SetText("false");
    D1.Thrs->VisibilityExpression.SetText("true");
    CheckVisibility(D1.Base, "");
    CheckVisibility(D1.Mine, "false");
    CheckVisibility(D1.Thrs, "true");
    Merge();
    // Until the conflict is resolved, merged carries mine's value: "false" here, although theirs
    // says "true".
    CheckVisibility(D1.Merged, "false");
    CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict)});
    CheckResolveAll(0, [this] { CheckVisibility(D1.Merged, "false"); });
    CheckResolveAll(1, [this] { CheckVisibility(D1.Merged, "true"); });

    StartSubTest("Change/delete conflicting");
    SetupBaseMineTheirs({}, {"D1"});
    D1.Mine->VisibilityExpression.SetText("true");
    // Theirs gets a second dashboard X before its first one is deleted, so it still has one
    // dashboard left.
    CreateDashboardWithView(PThrs.get(), "X", "", TUID());
    PThrs->NavInfo().DeleteItem(PThrs->NavInfo().FDashboards.front()->UID());
    // The deletion went past the tester, so the D1 pointers are looked up again before they are
    // used.
    LookupItems();
    CheckVisibility(D1.Base, "");
    CheckVisibility(D1.Mine, "true");
    Merge();
    CheckConflicts(PMerged.get(), {typeid(TWholeDashboardMergeConflict)});
    CheckResolveAll(0, [this] {
      // Keeping mine leaves D1 next to the added X, hence two dashboards; taking theirs leaves X
      // alone, hence one.
      Check(PMerged->NavInfo().FDashboards.size() == 2);
      CheckVisibility(D1.Merged, "true");
    });
    CheckResolveAll(1, [this] { Check(PMerged->NavInfo().FDashboards.size() == 1); });
  }
};

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestDashboards});
}

}  // namespace DudizezAzevoz::UTestMergeDashboards
