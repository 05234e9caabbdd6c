/*
 * Tests the callbacks through which a computation reports the UIDs it depends on. One kind belongs
 * to an item and writes into its dependency set, but only while that item computes. Two shared
 * ones ignore the UID or treat any call as an error, and a further form passes a difference kind
 * along with the UID.
 */
#include "model/UDependencyCallback.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::NameUID;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::EndsWith;
using testing::HasSubstr;

// Four calls leave two dependencies: the default TUID is left out and the repeated A counts once.
// A callback may still be obtained after the computation, but calling it then fails the
// Initializing() assertion.
TEST(DependencyCallback, AnItemsCallbackFillsItsDependencySetWhileItComputes) {
  TItemWorld world;
  TTestItem* x = world.Add("X", {});
  x->FDuringCompute = [](TTestItem& item) {
    const TDependencyCallback callback = item.Callback();
    callback(TUID());
    callback(NameUID("A"));
    callback(NameUID("A"));
    callback(NameUID("B"));
  };
  lu_test::Quietly([&] { x->EnsureInitialized(); });
  EXPECT_EQ(x->Dependencies(), (std::set<TUID>{NameUID("A"), NameUID("B")}));
  const TDependencyCallback late = x->Callback();
  EXPECT_THAT(lu_test::AssertionLine([&] { late(NameUID("C")); }), EndsWith("Assertion failed: Initializing()."));
}

TEST(DependencyCallback, SharedCallbacks) {
  NoDependencyTracking(TUID());
  NoDependencyTracking(NameUID("A"));
  // The failed assertion also writes to stderr, so that output is captured and thrown away.
  testing::internal::CaptureStderr();
  const std::string report = lu_test::ErrorText<lu::AssertionFailure>([] { NoDependencyExpected(NameUID("A")); });
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(report, HasSubstr("Assertion failed: false."));
  EXPECT_THAT(report, HasSubstr("Not expected " + NameUID("A").ToString() + " to be added as a dependency here."));
  // Wrapping an empty function is accepted; it is the call that throws.
  const TDependencyCallback empty{std::function<void(TUID)>()};
  EXPECT_THROW(empty(NameUID("A")), std::bad_function_call);
}

TEST(DependencyCallback, DifferenceKinds) {
  std::vector<std::pair<int32_t, TUID>> calls;
  std::optional<TDependencyCallback> tagged;
  {
    // The wrapper lives in an inner scope while the tagged callback is called after it, so the
    // callback must not depend on the wrapper's life. The calls list is captured by reference and
    // outlives both.
    const TDependencyCallbackWithDiff withDiff{
        [&calls](TDashboardItemDifferences kind, TUID uid) { calls.emplace_back(kind.ToInt(), uid); }};
    tagged = withDiff[diOverallGraphConstraints];
    withDiff(NameUID("A"));
  }
  (*tagged)(NameUID("B"));
  // A plain call reports kind 0, the indexed one the kind it was made with, here 2.
  EXPECT_EQ(calls, (std::vector<std::pair<int32_t, TUID>>{{0, NameUID("A")}, {2, NameUID("B")}}));
}

}  // namespace
}  // namespace DudizezAzevoz
