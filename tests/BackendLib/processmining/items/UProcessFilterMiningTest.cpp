#include "processmining/settings/UProcessFilterMining.h"

#include "fixtures/controls/ProcessFilterTesting.h"
#include "model/UDependencyCallback.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "tableitems/USelectedRecordsItem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace lu_test::inline processmining {

using namespace DudizezAzevoz;

// Case 0 runs through `wide` activities of its own, case 1 through "a", "b", case 2 through "b".
std::vector<std::vector<std::string>> WideLog(int32_t wide) {
  std::vector<std::string> first;
  for (int32_t i = 0; i < wide; ++i) first.push_back("W" + std::to_string(i));
  return {first, {"a", "b"}, {"b"}};
}

struct TMiningRow {
  const char* name;
  int32_t wide;
  int32_t layout;
  // Whether the graph leaves the log out, so that the log is mined apart from it.
  bool own;
  int32_t minedCases;
};

class ProcessFilterMiningTest : public ProcessFilterFixture, public testing::WithParamInterface<TMiningRow> {
 protected:
  TTableItemMineProcess* MineItem() const {
    TTableItemMineProcess* mine = nullptr;
    for (int32_t i = 0; i < T1->AttributeCount(); ++i) {
      if (auto* item = dynamic_cast<TTableItemMineProcess*>(T1->AttributeAt(i))) mine = item;
    }
    return mine;
  }
};

TEST_P(ProcessFilterMiningTest, HandsTheGraphsMiningOrItsOwnBeyondTheGraphsSize) {
  const TMiningRow& row = GetParam();
  BuildLog(WideLog(row.wide));
  TFilterProcess* filter = AddProcessFilter();
  filter->FGraphSettings.GraphLayout = row.layout;
  const TProcessGraphSettings settings = filter->GraphSettingsForFilter();
  ISelectedRecordsItem& records =
      MakeSelectedRecordsItem(*T1, fsfNotFilteredBySelectionFilters, {}, nullptr, settings, NoDependencyTracking);
  std::set<TUID> read;
  const TDependencyCallback deps([&read](TUID uid) { read.insert(uid); });

  TMinedEventLog own;
  const TMinedEventLog& mined = ProcessFilterMining().MinedLogForFilter(*T1, settings, pgstDetail, records, deps, own);

  TTableItemMineProcess* mine = MineItem();
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(mine->TypedInitializedOutput()->InitializationResult == marActivityCap, row.own);
  EXPECT_EQ(&mined == &own, row.own);
  if (!row.own) {
    EXPECT_EQ(&mined, &mine->TypedInitializedOutput()->Result);
    EXPECT_TRUE(own.Variations.empty());
  }
  EXPECT_EQ(mined.NumberOfMinedCases, row.minedCases);
  EXPECT_EQ(static_cast<int32_t>(mined.Variations.size()), row.minedCases);
  // The wide case's variant holds all its activities.
  size_t longest = 0;
  for (const TVariation& v : mined.Variations)
    longest = std::max(longest, ActivitiesOfVariation(mined.VariationActivities, v.VariationActivitiesIndex).size());
  EXPECT_EQ(longest, static_cast<size_t>(row.wide));
  // The graph's mining and, mined apart, the event log's attributes are what the caller depends on.
  EXPECT_EQ(read.count(mine->UID()), 1u);
  if (row.own) {
    EXPECT_EQ(read.count(ACT->UID()), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, ProcessFilterMiningTest,
    testing::Values(TMiningRow{"DrawnLog", 3, pglVertical, false, 3},
                    TMiningRow{"WideLogDrawnVertically", 500, pglVertical, false, 3},
                    TMiningRow{"LogTooWideForACircle", 500, pglCircular, true, 3}),
    [](const testing::TestParamInfo<TMiningRow>& row) { return std::string(row.param.name); });

class ProcessFilterCompareMining : public ProcessFilterFixture {};

// In the compare mode the mining leaves out the case that is in neither process, and so does the
// filter: the log mined apart from a graph too wide to draw leaves out what the graph's own mining does.
TEST_F(ProcessFilterCompareMining, TheLogMinedApartLeavesOutTheCasesOfNeitherProcess) {
  BuildLog(WideLog(500));
  const struct {
    const char* name;
    int32_t layout;
    bool own;
  } rows[] = {{"TheGraphsMining", pglVertical, false}, {"MinedApart", pglCircular, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TFilterProcess* filter = AddProcessFilter(row.name);
    filter->FGraphSettings.GraphLayout = row.layout;
    filter->FGraphSettings.GraphColorMode = pgcmCompare;
    // The wide case 0 is process A, case 1 (two events) process B; case 2 (one event) is in neither.
    filter->FGraphSettings.ProcessAExpr.SetText("count(records) > 2");
    filter->FGraphSettings.ProcessBExpr.SetText("count(records) = 2");
    const TProcessGraphSettings settings = filter->GraphSettingsForFilter();
    ISelectedRecordsItem& records =
        MakeSelectedRecordsItem(*T1, fsfNotFilteredBySelectionFilters, {}, nullptr, settings, NoDependencyTracking);
    TMinedEventLog own;
    const TMinedEventLog& mined =
        ProcessFilterMining().MinedLogForFilter(*T1, settings, pgstDetail, records, NoDependencyTracking, own);
    EXPECT_EQ(&mined == &own, row.own);
    EXPECT_EQ(mined.NumberOfMinedCases, 2);
    const TSelectedValueIndexesProcess::TOutput& selected = Indexes(*filter);
    EXPECT_TRUE(selected.IsSelected(0));
    EXPECT_TRUE(selected.IsSelected(1));
    EXPECT_FALSE(selected.IsSelected(2));
  }
}

}  // namespace lu_test::inline processmining
