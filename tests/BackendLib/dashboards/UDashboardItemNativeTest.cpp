/*
 * Checks what three native dashboard item kinds have in common: how the table and the active
 * filters follow from the item's settings, and how the two action routines behave for an item. The
 * first tests loop over a list of factories, so one test body covers the listed kinds and the
 * kind's name marks a failure. The last tests put a chart on a fixture dashboard, run real actions
 * and read the outcome from the client commands left in the request state.
 */
#include "dashboards/UDashboardItemNative.h"

#include "actions/UActionStepNavigation.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "fixtures/actions/ActionStepTesting.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/SeededUIDs.h"
#include "model/UDashboardItemSettings.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// One row per native kind, each made with the table UID the constructor takes.
struct TNativeKind {
  const char* name;
  // Returns the base type, so the tests reach the kinds through the shared interface alone. The
  // dashboard may be null.
  std::function<std::unique_ptr<TDashboardItem>(TDashboard*, const TUID&)> make;
};

const TNativeKind NativeKinds[] = {
    {"NativeChart",
     [](TDashboard* d, const TUID& t) { return std::make_unique<TDashboardItemNativeChart>(d, "Chart", dtTab, t); }},
    {"ProcessGraph",
     [](TDashboard* d, const TUID& t) { return std::make_unique<TDashboardItemProcessGraph>(d, "Graph", dtTab, t); }},
    {"HTMLExpression",
     [](TDashboard* d, const TUID& t) { return std::make_unique<TDashboardItemHTMLExpression>(d, "HTML", dtTab, t); }},
};

class DashboardItemNative : protected lu_test::SeededUIDs, public lu_test::AttributeFixture {
 protected:
  TDashboard Dashboard{&App};
};

TEST_F(DashboardItemNative, TheTableIsTheSettingsTableOrElseTheGlobalOne) {
  TTable* orders = AddTestTable("Orders", TUID(0x0D, 0x0D), 2);
  for (const TNativeKind& kind : NativeKinds) {
    const std::unique_ptr<TDashboardItem> item = kind.make(&Dashboard, orders->UID());
    EXPECT_EQ(item->GetSettingsConst()->TableName.UID, orders->UID()) << kind.name;
    EXPECT_EQ(item->GetSettingsConst()->TableName.Name, "") << kind.name;
    EXPECT_EQ(item->GetTable(), orders) << kind.name;
    // The same item is reused with a changed UID, so this also shows that GetTable follows the
    // current settings instead of a table remembered at construction.
    item->GetSettings()->TableName.UID = TUID(0x404, 0x404);
    EXPECT_EQ(item->GetTable(), DataSet.GetGlobalTable()) << kind.name << ": a table that no longer exists";
    item->GetSettings()->TableName.UID = TUID();
    EXPECT_EQ(item->GetTable(), DataSet.GetGlobalTable()) << kind.name << ": no table";
    // The UID names an existing table here, yet the result is null and not the global table:
    // without a dashboard there is no fallback either.
    EXPECT_EQ(kind.make(nullptr, orders->UID())->GetTable(), nullptr) << kind.name << ": no dashboard";
  }
}

TEST_F(DashboardItemNative, ActiveFiltersAreTheSettingsListInOrder) {
  for (const TNativeKind& kind : NativeKinds) {
    const std::unique_ptr<TDashboardItem> item = kind.make(&Dashboard, TUID());
    EXPECT_TRUE(item->GetActiveFilterUIDs().empty()) << kind.name;
    // The higher UID comes first on purpose. A result sorted by UID would give 0xF1 before 0xF2
    // and fail below.
    item->GetSettings()->ActiveFiltersList = {{{TUID(0xF2, 2), "Second"}}, {{TUID(0xF1, 1), "First"}}};
    // User filters must stay out of the result: two entries are expected, not three.
    item->GetSettings()->UserFiltersList = {{{TUID(0xF3, 3), "User"}}};
    const std::vector<TControlRef> filters = item->GetActiveFilterUIDs();
    ASSERT_EQ(filters.size(), 2u) << kind.name;
    EXPECT_EQ(filters[0].UID, TUID(0xF2, 2)) << kind.name;
    EXPECT_EQ(filters[1].UID, TUID(0xF1, 1)) << kind.name;
  }
}

// Without an action item there is nothing to run: neither routine touches the table item it is given
// (running would initialise it first).
TEST_F(DashboardItemNative, ActionRoutinesDoNothingWithoutAnAction) {
  TTableItem* attribute = Plain(adtString, {"a", "b"});
  TDashboardItemNativeChart chart(&Dashboard, "Chart", dtTab, Table->UID());
  // Shared by the rows, so if one row initialises it, later rows can fail too; look at the first
  // name reported.
  lu_test::TTestItem source("Source", TUID(0x50, 0x50));
  const struct {
    const char* name;
    TActionRef action;
  } rows[] = {
      {"empty reference", TActionRef()},
      {"unknown item", TActionRef{{TUID(0x404, 0x404), "Gone"}}},
      {"not an action", TActionRef{{attribute->UID(), "A"}}},
  };
  for (const auto& row : rows) {
    ExecuteNativeItemAction(chart, App, App, App, App, row.action, source);
    EXPECT_FALSE(source.Initialized()) << row.name;
    // This routine takes no source item, so the test only shows that the call returns normally for
    // these references.
    ExecuteItemActionForValue(chart, App, App, row.action, 1);
  }
}

// The chart on the first dashboard, active as a clicked item would be.
class NativeItemActions : public lu_test::ActionStepFixture {
 protected:
  // Not owned: the unique_ptr is moved into the dashboard, and this keeps the pointer it returns.
  TDashboardItem* Chart = nullptr;

  void SetUp() override {
    // Has to run first, because First and Sales used below come from the base fixture.
    ActionStepFixture::SetUp();
    Chart = First->AddDashboardItem(std::make_unique<TDashboardItemNativeChart>(First, "Chart", dtTab, Sales->UID()),
                                    TUID::TreeRootId());
    App.NavInfo().SetActiveDashboardItem(Chart->UID());
  }
  std::vector<std::vector<std::string>> Messages() const { return RequestState.PendingClientCommands; }
};

// Without a clicked node the action runs at the root of a tree over all the table's records.
TEST_F(NativeItemActions, TheItemsActionRunsAtTheRootOfAllRecords) {
  TTableItemAction* count = AddAction(Sales, "Count");
  // The expression counts the records in the action's scope, so "n=4" shows that the scope held
  // four records and not a single node.
  AddStep<TActionStepShowMessage>("'n=' + count(records)", "", count);
  ExecuteNativeItemAction(*Chart, App, App, App, App, TActionRef{{count->UID(), "Count"}}, *Region);
  using Command = std::vector<std::string>;
  EXPECT_THAT(Messages(), testing::ElementsAre(Command{".showmessage", "", "n=4"}));
  EXPECT_TRUE(Issues.empty());
}

// The action's scope is one node standing for the value; no value is the empty node.
TEST_F(NativeItemActions, TheValuesActionRunsAtOneNodeOfThatValue) {
  TTableItemAction* show = AddAction(Sales, "Show");
  // "self" is the scope node, so the message text shows which node the action ran at.
  AddStep<TActionStepShowMessage>("self", "", show);
  ExecuteItemActionForValue(*Chart, App, App, TActionRef{{show->UID(), "Show"}}, 2);
  ExecuteItemActionForValue(*Chart, App, App, TActionRef{{show->UID(), "Show"}}, -1);
  using Command = std::vector<std::string>;
  // Both calls add to the same pending list, so the order matters: value 2 gives the first
  // message, -1 the empty node.
  EXPECT_THAT(Messages(), testing::ElementsAre(Command{".showmessage", "", "Node in cluster \"\""},
                                               Command{".showmessage", "", "Empty Node"}));
}

}  // namespace
}  // namespace DudizezAzevoz
