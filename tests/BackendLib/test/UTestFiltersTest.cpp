// The filter namespace's own helpers: the reordering of value lists and the set-up's guard on its specs.

#include "test/UTestFilters.h"

#include "TesterTesting.h"
#include "controls/UTableItemControl.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz::UTestFilters;
using testing::HasSubstr;

TEST(FilterValueOrder, ValuesGoToTheirPositions) {
  // Each index says where its value goes, not where it is taken from: a goes to 2, b to 0 and c to
  // 1, which gives b, c, a. Read the other way, the result would be c, a, b.
  EXPECT_EQ(ReorderByIndexes({"a", "b", "c"}, {2, 0, 1}), (std::vector<std::string>{"b", "c", "a"}));
  EXPECT_EQ(ReorderByIndexes({}, {}), std::vector<std::string>{});
}

TEST(FilterValueOrder, PositionsThatAreNoPermutationAreRefused) {
  struct Row {
    const char* Name;
    std::vector<int32_t> Positions;
  };
  // Three values need each of the positions 0, 1 and 2 exactly once. In the second row 0 comes
  // twice and 2 is left without a value.
  const Row rows[] = {
      {"one position missing", {2, 0}},
      {"a position twice", {0, 0, 1}},
      {"a position past the end", {0, 1, 3}},
      {"a negative position", {-1, 0, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    try {
      ReorderByIndexes({"a", "b", "c"}, row.Positions);
      // Reached only when the call returns. The text of the exception is checked as well, so that
      // a failure for some other reason does not count as the refusal.
      ADD_FAILURE() << "no assertion";
    } catch (const std::exception& e) {
      EXPECT_THAT(e.what(), HasSubstr("ReorderByIndexes: not a permutation"));
    }
  }
}

using FilterDashboard = lu_test::TesterTest<MyTester>;

TEST_F(FilterDashboard, TakesExactlyTwoSpecs) {
  std::vector<TFilterSpec> one = {{"LUListBox", DudizezAzevoz::idtInteger, {"1"}}};
  // The failure text quotes the condition that did not hold, so rewording that condition in the
  // set-up breaks this test.
  EXPECT_THAT(FailureOf([&] { T->SetupFilterDashboard(one); }), HasSubstr("Filters.size() == 2"));
  // The set-up must refuse before it makes its first table.
  EXPECT_EQ(T->T1, nullptr);
}

TEST_F(FilterDashboard, ControlsTakeJoinAttributes) {
  T->NewApplication();
  DudizezAzevoz::TTableEdit* table = T->CreateEditTable("T1", {});
  T->AddDataAttribute(table, "A", {"x", "y"}, DudizezAzevoz::adtString);
  DudizezAzevoz::TTableJoin* join = T->CreateJoinTable("J");
  // The join has an attribute of the same name as T1's, and the lookup below starts from the join.
  T->EditJoinTable(join, "T1 where true");
  DudizezAzevoz::TTableItem* joined =
      join->FindAttribute(DudizezAzevoz::afUser, "A", DudizezAzevoz::loSearchCurrentTableOnly);
  ASSERT_NE(joined, nullptr);
  DudizezAzevoz::TTableItemControl* control = T->CreateControl({joined}, "F", "LUListBox");
  // The control must belong to the join and filter on the join's attribute, not on the one in T1
  // behind it.
  EXPECT_EQ(control->Table(), join);
  EXPECT_EQ(control->FindFilterAttribute(), joined);
}

// A new view brings its root and records levels; the filter view keeps those two.
TEST_F(FilterDashboard, FilterViewKeepsTheNewViewsRootAndRecordsLevels) {
  T->NewApplication();
  DudizezAzevoz::TTableEdit* table = T->CreateEditTable("T1", {});
  const auto [item, view] = T->CreateDashboardWithView(nullptr, "D1", "", DudizezAzevoz::TUID());
  // With fewer than two levels, the first and the last would not be two different ones.
  ASSERT_GE(view->LevelCount(), 2);
  // Both pointers are taken before the set-up and compared afterwards by identity, so levels that
  // were removed and made anew would not pass.
  const DudizezAzevoz::TViewLevel* root = view->GetLevel(0);
  const DudizezAzevoz::TViewLevel* records = view->GetLevel(view->LevelCount() - 1);
  EXPECT_NE(T->SetupFilterView("D1", table, {}, item, view, ""), nullptr);
  // Exactly two: with no level attributes passed, nothing may be added, and any level between the
  // first and the last has to go.
  ASSERT_EQ(view->LevelCount(), 2);
  EXPECT_EQ(view->GetLevel(0), root);
  EXPECT_EQ(view->GetLevel(1), records);
  // The records level is kept but has its sorting switched off, so the records are not reordered
  // by it.
  EXPECT_EQ(view->GetLevel(1)->SortMethod, DudizezAzevoz::soDoNotSort);
}

}  // namespace
