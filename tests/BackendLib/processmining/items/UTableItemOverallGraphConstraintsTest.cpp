#include "processmining/items/UTableItemOverallGraphConstraints.h"

#include "UStreams.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

using OverallGraphConstraintsTest = lu_test::MineProcessFixture;

std::string FirstError(TTableItem* item) {
  item->EnsureInitialized();
  return item->FFatalErrors.empty() ? "" : *item->FFatalErrors.begin();
}

TEST_F(OverallGraphConstraintsTest, MandatoryAttributesAreCheckedInOrder) {
  const TEventLogSettings full = Settings.EventLogSettings;
  const struct {
    const char* name;
    bool caseId, activity, timestamp;
    std::string error;
  } rows[] = {
      {"none", false, false, false, "Missing mandatory attribute 'Case ID' for computing overall graph constraints."},
      {"no activity", true, false, true, "Missing mandatory attribute 'Activity' for computing overall graph constraints."},
      {"no timestamp", true, true, false,
       "Missing mandatory attribute 'Timestamp' for computing overall graph constraints."},
      {"optional ones empty", true, true, true, ""},
  };
  for (const auto& row : rows) {
    TEventLogSettings refs;
    if (row.caseId) refs.CaseId = full.CaseId;
    if (row.activity) refs.Activity = full.Activity;
    if (row.timestamp) refs.Timestamp = full.Timestamp;
    EXPECT_EQ(FirstError(GetOverallGraphConstraintsItem(*Table, refs)), row.error) << row.name;
  }
}

TEST_F(OverallGraphConstraintsTest, OneItemPerTableAndAttributesWithTheConstraintsOfTheWholeLog) {
  // Filters do not reach the constraints: they come from every case.
  for (int32_t r = 0; r < Table->DataCount(); ++r) Records->SetFilterExclusion(r, 1);
  TTableItemOverallGraphConstraints* item = GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings);
  EXPECT_EQ(GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings), item);
  EXPECT_EQ(item->TempAttributeFor, taOverallGraphConstraints);
  EXPECT_EQ(FirstError(item), "");
  std::set<int32_t> ranked;
  for (const auto& rank : item->FSequences) ranked.insert(rank.begin(), rank.end());
  EXPECT_EQ(ranked, (std::set<int32_t>{Key("Register"), Key("Check"), Key("Pay")}));
  EXPECT_FALSE(item->FConstraints.FIntMap.empty());
  EXPECT_TRUE(item->Dependencies().contains(Activity->UID()));

  // Settings that do not change the constraints give the same output hash.
  TEventLogSettings withSize = Settings.EventLogSettings;
  withSize.Size.UID = Time->UID();
  TTableItemOverallGraphConstraints* other = GetOverallGraphConstraintsItem(*Table, withSize);
  EXPECT_NE(other, item);
  EXPECT_EQ(other->OutputHash(), item->OutputHash());
}

TEST_F(OverallGraphConstraintsTest, TheCacheFormRestoresEveryContainer) {
  TTableItemOverallGraphConstraints* item = GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings);
  item->EnsureInitialized();
  item->FConstraints.FPairMap[{7, 8}] = 3;
  item->FConstraints.FIntMapList.emplace_back();
  TStringStream saved;
  item->tofromAttrCache(lu_test::CurrentSave(), &saved);

  TTableItemOverallGraphConstraints read(Table);
  read.FSequences = {{99}};
  TStringStream in(saved.Data());
  read.tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_EQ(read.FSequences, item->FSequences);
  EXPECT_EQ(read.FConstraints, item->FConstraints);
  EXPECT_TRUE(read.FConstraints.FIntMapList.back().empty());
}

}  // namespace
}  // namespace DudizezAzevoz
