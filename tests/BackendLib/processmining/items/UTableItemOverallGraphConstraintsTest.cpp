/*
 * Checks that the constraints item of an event log describes the whole log, whether it mines the
 * log itself or takes over the mining done for a graph. Variations and edges are turned into text,
 * so that one string comparison covers activities, case counts and order. Generated logs come from
 * fixed seeds, which makes a failing row repeatable. The tests share the fixture's table, settings
 * and filter marks, so a step that changes them affects each item requested later in the same
 * test.
 */
#include "processmining/items/UTableItemOverallGraphConstraints.h"

#include "UStreams.h"
#include "controls/UControlSelector.h"
#include "data/UDataCache.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using OverallGraphConstraintsTest = lu_test::MineProcessFixture;

// Initializes the item first, because the errors are read from its state afterwards. An empty
// string means that there was no fatal error.
std::string FirstError(TTableItem* item) {
  item->EnsureInitialized();
  return item->FFatalErrors.empty() ? "" : *item->FFatalErrors.begin();
}

// "a b c x3; ..." in the view's order.
std::string ViewText(const TConstraintLogView& view) {
  std::ostringstream out;
  for (const TConstraintLogVariation& v : view.Variations) {
    for (const int32_t a : v.Activities) out << a << ' ';
    out << 'x' << v.NumberOfCases << "; ";
  }
  return out.str();
}

// The variations of the table's whole log mined as the constraints item mines it itself.
std::string OwnMiningText(TTable& table, const TEventLogSettings& refs) {
  // The result goes to the text as it was mined, while the tests pass the graph's result through
  // CollapsedVariations first; equal texts therefore show that both ways join the same cases.
  const TEventLogTable log(table, refs, [](const TUID&) {});
  // One zero per record marks none as excluded, so filter marks set on the table have no influence
  // here.
  const std::vector<int16_t> unfiltered(static_cast<std::size_t>(log.RecordCount()), 0);
  const TMinedEventLog mined = MineEventLog(log.Columns(), {}, unfiltered, nullptr, {});
  TConstraintLogView view;
  for (const TVariation& v : mined.Variations) {
    const auto activities = ActivitiesOfVariation(mined.VariationActivities, v.VariationActivitiesIndex);
    view.Variations.push_back({{activities.begin(), activities.end()}, static_cast<int32_t>(v.NumberOfCases)});
  }
  return ViewText(view);
}

// A log whose cases repeat activities (runs that collapse, so that sequences join) and whose
// times tie, in table order not by case: cases, activities, times.
struct TGeneratedLog {
  std::vector<std::string> Cases, Activities, Times;
};
// Only raw generator values with a modulo are used, since the standard library's distributions may
// differ between implementations. The outer loop forms batches of events, not cases: each event
// draws its own case, so caseCount is an upper limit for the distinct cases. With 12 there are 12
// to 60 events spread over at most c0 to c11.
TGeneratedLog GenerateLog(uint32_t seed, int32_t caseCount) {
  std::mt19937 random(seed);
  TGeneratedLog log;
  const char* names[] = {"A", "B", "C", "D"};
  for (int32_t c = 0; c < caseCount; ++c) {
    const auto length = 1 + random() % 5;
    int32_t time = static_cast<int32_t>(random() % 3);
    for (uint32_t e = 0; e < length; ++e) {
      log.Cases.push_back("c" + std::to_string(random() % static_cast<uint32_t>(caseCount)));
      // A is taken outright in about a third of the draws and in a quarter of the others, so about
      // half of the events are A (1/3 + 2/3 * 1/4). This makes repeats within a case frequent.
      log.Activities.emplace_back(names[random() % 3 == 0 ? 0 : random() % 4]);
      // A step of 0 produces ties. Each batch starts again at 0 to 2 and adds at most 5, so times
      // lie between 0 and 7 and jump back between batches.
      time += static_cast<int32_t>(random() % 2);
      log.Times.push_back(std::to_string(time));
    }
  }
  return log;
}

TEST_F(OverallGraphConstraintsTest, MandatoryAttributesAreCheckedInOrder) {
  const TEventLogSettings full = Settings.EventLogSettings;
  // The first row lacks all three attributes but expects the Case ID message, which pins down the
  // order of the checks. The last row sets just these three and must pass.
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
  // The ranks are flattened because only the presence of the activities matters here. All three
  // must appear although every record is excluded.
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

// An activity reference that is an attribute selector with one selected attribute stands for that
// attribute: the graph gets the constraints item of the attribute. A selector with two selected
// attributes stays the selector.
TEST_F(OverallGraphConstraintsTest, ASelectorWithOneSelectedAttributeStandsForIt) {
  auto owned = std::make_unique<TControlSelector>(Table);
  owned->SetUID(TUID(0x5E1, 1));
  owned->SetName("Step");
  owned->FDisplayName = "Step";
  owned->FAvailableAttributes = {{{Activity->UID(), ""}, ""}, {{Case->UID(), ""}, ""}};
  // The table takes ownership with the move; the raw pointer stays for changing the selection
  // later.
  auto* selector = static_cast<TControlSelector*>(Table->AddAttribute(std::move(owned), false, false));
  DataSet.AddToAttributeUIDCache(selector);
  const auto itemFor = [&](const TTableItemRef& activity) {
    TEventLogSettings refs = Settings.EventLogSettings;
    refs.Activity = activity;
    return GetOverallGraphConstraintsItem(*Table, refs);
  };
  selector->SetSelectedAttributes({Activity->UID()});
  TTableItemOverallGraphConstraints* bySelector = itemFor({{selector->UID(), "Step"}});
  EXPECT_EQ(bySelector->TypedSettings().EventLog.Activity.UID, Activity->UID());
  EXPECT_EQ(itemFor({{Activity->UID(), ""}}), bySelector);
  // The same reference now leads to a different item, so the selection counts at the time of each
  // request and must be set before it.
  selector->SetSelectedAttributes({Activity->UID(), Case->UID()});
  EXPECT_EQ(itemFor({{selector->UID(), "Step"}})->TypedSettings().EventLog.Activity.UID, selector->UID());
}

TEST_F(OverallGraphConstraintsTest, TheWholeLogMinedForTheGraphGivesTheVariationsOfOwnMining) {
  // Zero cases keeps the log that the fixture has already built.
  const struct {
    const char* name;
    uint32_t seed;
    int32_t cases;
  } rows[] = {{"three cases", 0, 0}, {"few cases, many joined", 1, 12}, {"many cases", 2, 300}};
  for (const auto& row : rows) {
    if (row.cases > 0) {
      TGeneratedLog log = GenerateLog(row.seed, row.cases);
      Build(std::move(log.Cases), std::move(log.Activities), std::move(log.Times));
    }
    TTableItemMineProcess* mine = Item();
    // Stops the test here, since comparing with own mining means nothing if the graph left out
    // part of the log.
    ASSERT_TRUE(Mined(mine).CoversWholeLog) << row.name;
    const std::string own = OwnMiningText(*Table, Settings.EventLogSettings);
    EXPECT_EQ(ViewText(CollapsedVariations(Mined(mine).Result)), own) << row.name;
  }
}

TEST_F(OverallGraphConstraintsTest, TheConstraintsFromTheGraphsMiningAreThoseOfOwnMining) {
  TGeneratedLog log = GenerateLog(3, 200);
  Build(std::move(log.Cases), std::move(log.Activities), std::move(log.Times));
  TTableItemOverallGraphConstraints* item = GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings);
  item->EnsureInitialized();
  // These are copies, because the item is emptied and filled again for each row below. They hold
  // the result of own mining, taken before any mark or slider changes.
  const auto sequences = item->FSequences;
  const TGraphConstraints constraints = item->FConstraints;
  const luhash_t hash = item->OutputHash();
  const std::string whole = ViewText(CollapsedVariations(Mined(Item()).Result));

  // The percentage is 0 in every row, so the slider type alone separates the last row from the
  // first. The generated log has at least 200 records, one or more per batch, so 150 marks always
  // leave some unfiltered.
  const struct {
    const char* name;
    int32_t filteredRecords;
    TPGraphSliderTypes slider;
    int32_t activityPercentage;
    bool covers;
  } rows[] = {
      {"every record", 0, pgstDetail, 0, true},
      {"filtered: mines its own", 150, pgstDetail, 0, false},
      {"activity slider: mines its own", 0, pgstEdgeActivity, 0, false},
  };
  for (const auto& row : rows) {
    // Writes every mark, also the zeros, so that the 150 of one row do not carry over into the
    // next.
    for (int32_t r = 0; r < Table->DataCount(); ++r) Records->SetFilterExclusion(r, r < row.filteredRecords ? 1 : 0);
    Records->DeInitialize("marks changed");
    // Marks set from outside stand for filters and enter no hash: the mining stored for the row before
    // would stand for this row's.
    App.DataCache->Clear();
    Settings.ShowActivityPercentageSlider = true;
    Settings.SliderState.ActivityFreqPercentage = row.activityPercentage;
    TTableItemMineProcess* mine = Item(row.slider);
    EXPECT_EQ(Mined(mine).CoversWholeLog, row.covers) << row.name;
    // The graph's own variations differ from the whole log's where it does not cover it.
    EXPECT_EQ(ViewText(CollapsedVariations(Mined(mine).Result)) == whole, row.covers) << row.name;
    // Taken before the constraints item gets access to the graph's item, as the reference for the
    // second run at the end of the row.
    const std::string edges = EdgesText(Mined(mine).Graph);
    // Drops the earlier result, so that the comparisons below see what was built from this row's
    // graph.
    item->DeInitialize("test");
    item->EnsureInitializedFrom(*mine);
    EXPECT_EQ(FirstError(item), "") << row.name;
    EXPECT_EQ(item->FSequences, sequences) << row.name;
    EXPECT_EQ(item->FConstraints, constraints) << row.name;
    EXPECT_EQ(item->OutputHash(), hash) << row.name;
    // The graph's miner buffers, lent where the graph does not cover the log, serve its next run.
    mine->DeInitialize("test");
    EXPECT_EQ(EdgesText(Mined(mine).Graph), edges) << row.name;
  }
}

TEST_F(OverallGraphConstraintsTest, TheCacheFormRestoresEveryContainer) {
  TTableItemOverallGraphConstraints* item = GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings);
  item->EnsureInitialized();
  // Adds a pair entry and an empty map, so that the round trip covers both containers; the empty
  // map must return as an element and not be dropped.
  item->FConstraints.FPairMap[{7, 8}] = 3;
  item->FConstraints.FIntMapList.emplace_back();
  TStringStream saved;
  item->tofromAttrCache(lu_test::CurrentSave(), &saved);

  TTableItemOverallGraphConstraints read(Table);
  // Content from before the load must be replaced: if 99 remained, the sequences would differ.
  read.FSequences = {{99}};
  TStringStream in(saved.Data());
  read.tofromAttrCache(lu_test::CurrentLoad(), &in);
  EXPECT_EQ(read.FSequences, item->FSequences);
  EXPECT_EQ(read.FConstraints, item->FConstraints);
  EXPECT_TRUE(read.FConstraints.FIntMapList.back().empty());
}

}  // namespace
}  // namespace DudizezAzevoz
