#include "tables/UDependencyTracker.h"

#include "fixtures/common/ErrorText.h"
#include "UAssert.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "log/ULogging.h"
#include "tableitems/UScopedTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AttrLogLines;
using lu_test::NameUID;
using lu_test::Quietly;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestItem;
using testing::AllOf;
using testing::ElementsAre;
using testing::EndsWith;
using testing::HasSubstr;
using testing::StartsWith;

using TUIDs = std::set<TUID>;

TEST(DependencyTracker, ReportsOnlyCurrentDependants) {
  TItemWorld world;
  TDependencyTracker& tracker = world.DataSet.DependencyTracker;
  world.Add("A", {});
  TTestItem* b = world.Add("B", {"A"});
  TTestItem* c = world.Add("C", {"A"}, 0, taUserFilter);
  b->EnsureInitialized();
  c->EnsureInitialized();
  EXPECT_EQ(tracker.GetReverseDependencies(NameUID("A")), (TUIDs{NameUID("B"), NameUID("C")}));

  // A de-initialized dependant stays registered but is not reported.
  b->DeInitialize("test");
  EXPECT_EQ(tracker.GetReverseDependencies(NameUID("A")), TUIDs{NameUID("C")});
  EXPECT_EQ(tracker.RegisteredDependantCount(NameUID("A")), 2u);

  // A removed dependant is no longer registered either.
  world.Table->RemoveAttribute(c, adRemoveAndDescendents, catUnknown);
  EXPECT_EQ(tracker.GetReverseDependencies(NameUID("A")), TUIDs{});
  EXPECT_EQ(tracker.RegisteredDependantCount(NameUID("A")), 1u);

  // Notifying the dependency forgets its entry.
  b->EnsureInitialized();
  world.Item("A")->DeInitialize("test");
  EXPECT_EQ(tracker.RegisteredDependantCount(NameUID("A")), 0u);
  EXPECT_FALSE(b->Initialized());
}

TEST(DependencyTracker, AnItemThatIsAddedReachesThoseThatMissedIt) {
  TItemWorld world;
  TDependencyTracker& tracker = world.DataSet.DependencyTracker;
  Quietly([&] { world.Add("X", {"M"})->EnsureInitialized(); });
  EXPECT_EQ(tracker.RegisteredDependantCount(NameUID("M")), 1u);
  const auto dei = AttrLogLines("DEI ", [&] { world.Add("M", {}); });
  EXPECT_EQ(dei,
            std::vector<std::string>{"DEI T.X reason:\tdependency (" + NameUID("M").ToString() + ") became available"});
  EXPECT_EQ(tracker.RegisteredDependantCount(NameUID("M")), 0u);
}

// A walk that a broken invariant ends leaves the tracker ready for the next one.
TEST(DependencyTracker, AnInterruptedWalkDoesNotStopTheNextOne) {
  TItemWorld world;
  world.Add("A", {});
  TTestItem* c = world.Add("C", {"A"});
  c->EnsureInitialized();
  {
    const ScopedTableItem scoped(*world.Table, world.Make("B", {"A"}, 0, taUserFilter));
    scoped->EnsureInitialized();
    EXPECT_THAT(lu_test::AssertionLine([&] { world.Item("A")->DeInitialize("changed"); }),
                EndsWith("Assertion failed: FAllowDeinitialize."));
    EXPECT_TRUE(c->Initialized());
  }
  world.DataSet.DependencyTracker.NotifyChanged(NameUID("A"), "again");
  EXPECT_FALSE(c->Initialized());
}

TEST(DependencyTracker, RemovalOrder) {
  TItemWorld world;
  TTestItem* a = world.Add("A", {});
  EXPECT_EQ(DetermineRemovalOrder(a, &world.DataSet).size(), 1u);
  TTestItem* b = world.Add("B", {"A"});
  b->EnsureInitialized();
  const auto order = DetermineRemovalOrder(a, &world.DataSet);
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0].UID, NameUID("B"));
  EXPECT_EQ(order[1].UID, NameUID("A"));
  EXPECT_TRUE(order[1].Name.empty());
  b->DeInitialize("test");
  EXPECT_EQ(DetermineRemovalOrder(a, &world.DataSet).size(), 1u);
}

// R, scoped to a request, and S, saved in the application but depending on R: the removal at the
// request's end is a broken invariant.
struct TBrokenRemoval {
  TItemWorld World;
  TTestItem* S = World.Add("S", {"R"});

  void Request() {
    const ScopedTableItem scoped(*World.Table, World.Make("R", {}, 0, taUserFilter));
    S->EnsureInitialized();
  }
};

TEST(ScopedTableItem, AnItemSavedInTheApplicationMustNotDependOnARequestScopedOne) {
  TBrokenRemoval broken;
  EXPECT_THAT(lu_test::AssertionLine([&] { broken.Request(); }),
              EndsWith("Assertion failed: !item->SaveInApplication()."));
}

// A request scope opened by a clean-up while an unrelated exception unwinds: its broken removal
// reaches the clean-up's handler instead of vanishing.
TEST(ScopedTableItem, ABrokenRemovalInACleanUpDuringUnwindingReachesItsHandler) {
  TBrokenRemoval broken;
  EXPECT_THAT(lu_test::AssertionLineDuringUnwinding([&] { broken.Request(); }),
              EndsWith("Assertion failed: !item->SaveInApplication()."));
}

// Unwound by an exception of the request itself, the broken removal is logged and the request's
// exception goes on.
TEST(ScopedTableItem, ABrokenRemovalDuringUnwindingIsLogged) {
  TBrokenRemoval broken;
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  EXPECT_EQ(lu_test::ErrorText<std::logic_error>([&] {
              const ScopedTableItem scoped(*broken.World.Table, broken.World.Make("R", {}, 0, taUserFilter));
              broken.S->EnsureInitialized();
              throw std::logic_error("request failed");
            }),
            "request failed");
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(AllOf(StartsWith("Error: Request-scoped item not removed: "),
                                HasSubstr("Assertion failed: !item->SaveInApplication()."))));
}

}  // namespace
// An outer item that computes through a temporary item depends on what the temporary item read: a
// change there de-initializes the outer item. A temporary item never initialized reports nothing.
TEST(ScopedTableItem, TheOuterComputationDependsOnWhatTheTemporaryItemRead) {
  for (const bool initializeTemporary : {true, false}) {
    SCOPED_TRACE(initializeTemporary);
    TItemWorld world;
    world.Add("A", {}, 1);
    TTestItem* outer = world.Add("O", {});
    outer->FDuringCompute = [&](TTestItem& self) {
      const ScopedTableItem scoped(*world.Table, world.Make("T", {"A"}, 0, taUserFilter), self.Callback());
      if (initializeTemporary) scoped->EnsureInitialized();
    };
    outer->EnsureInitialized();
    EXPECT_EQ(world.Item("T"), nullptr);
    EXPECT_EQ(outer->Dependencies().count(NameUID("A")), initializeTemporary ? 1u : 0u);
    world.DataSet.DependencyTracker.NotifyChanged(NameUID("A"), "changed");
    EXPECT_EQ(outer->Initialized(), !initializeTemporary);
  }
}

// A callback that fails at the guard's end leaves no temporary item behind; its failure goes on.
TEST(ScopedTableItem, AFailingReportStillRemovesTheItem) {
  TItemWorld world;
  world.Add("A", {}, 1);
  const TDependencyCallback failing([](TUID) { throw std::runtime_error("report failed"); });
  EXPECT_EQ(lu_test::ErrorText<std::runtime_error>([&] {
              const ScopedTableItem scoped(*world.Table, world.Make("T", {"A"}, 0, taUserFilter), failing);
              scoped->EnsureInitialized();
            }),
            "report failed");
  EXPECT_EQ(world.Item("T"), nullptr);
}

// Unwound by an exception of the request itself, a failing report is logged as such, the item is
// removed and the request's exception goes on.
TEST(ScopedTableItem, AFailingReportDuringUnwindingIsLogged) {
  TItemWorld world;
  world.Add("A", {}, 1);
  const TDependencyCallback failing([](TUID) { throw std::runtime_error("report failed"); });
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  EXPECT_EQ(lu_test::ErrorText<std::logic_error>([&] {
              const ScopedTableItem scoped(*world.Table, world.Make("T", {"A"}, 0, taUserFilter), failing);
              scoped->EnsureInitialized();
              throw std::logic_error("request failed");
            }),
            "request failed");
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: What a request-scoped item read was not reported: report failed"));
  EXPECT_EQ(world.Item("T"), nullptr);
}

}  // namespace DudizezAzevoz
