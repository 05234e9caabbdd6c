/*
 * Tests the repair that makes an application's references valid again: dashboard names, active
 * filter lists, join items, union branches and ghosts. Each fixture test starts from an
 * application the repair would leave alone, breaks one thing, runs the repair and checks both the
 * log lines and the data. Items are looked up by UID through the data set's cache, so code that
 * writes a UID field directly has to rebuild that cache before the repair. Since the repair can
 * put a ghost in an item's place, the tests look the item up again by UID afterwards.
 */
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "fixtures/data/JoinTesting.h"
#include "log/ULogging.h"
#include "model/UDashboardItemSettings.h"
#include "tableitems/UTableItemGhost.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The name a ghost takes from "ERR_VIRT_" and its UID text.
std::string ErrorName(const TUID& uid) {
  // The text goes through a real ghost because SetName may store a changed form of it; the
  // expected log lines need the stored form.
  TTableItemGhost ghost(nullptr);
  ghost.SetName("ERR_VIRT_" + uid.ToString());
  return ghost.Name();
}
using testing::ElementsAre;
using testing::IsEmpty;

// Fixed UIDs let the tests find an item again after the repair has replaced the object, and build
// the exact log text.
const TUID ColorJoinId(0xE, 1), AmountJoinId(0xE, 2), ActivityJoinId(0xE, 3), MissingId(0xEE, 1);
const TUID OthersId(0x30, 3), PathOthers(0x1, 0x44), UnitedId(0x61, 6), UnionId(0xE, 9);

// "Cases" and "Events" joined by "Joined", with one join item for each public source attribute: the
// application as a clean document leaves it.
class ReferenceRepair : public lu_test::JoinFixture {
 protected:
  void SetUp() override {
    JoinFixture::SetUp();
    AddJoinItem(*Join, *Color, lu_test::PathCases)->FUID = ColorJoinId;
    AddJoinItem(*Join, *Amount, lu_test::PathCases)->FUID = AmountJoinId;
    AddJoinItem(*Join, *Activity, lu_test::PathEvents)->FUID = ActivityJoinId;
    // Only the item of Color gets a new name; the others are set to the name they already have.
    for (TTableItem* item : Join->GetAttributes()) item->SetName(item->UID() == ColorJoinId ? "Color" : item->Name());
    // The join items got their UIDs by direct writes to FUID, which the cache can only pick up by
    // a rebuild.
    DataSet.RebuildAttributeUIDCache(false);
  }
  // The repair as the end of a load runs it; the lines it logged.
  std::vector<std::string> Repair() {
    // Drops what the set-up logged, so the returned lines come from the repair alone.
    TakeCollectedLogMessages();
    // The first argument turns on the line for a join item that has to be made. The application
    // itself stands in for all three versions.
    App.FixSomeInvalidAttributeRefs(true, {}, {&App, &App, &App}, nullptr);
    return TakeCollectedLogMessages();
  }
  std::vector<std::string> ItemNames(const TTable& table) const {
    std::vector<std::string> names;
    for (const TTableItem* item : table.GetAttributes()) names.push_back(item->Name() + "@" + item->UID().ToString());
    return names;
  }
  // False also when no item has the UID, since dynamic_cast of null gives null. EXPECT_FALSE on
  // this does not prove that the item exists.
  bool IsGhost(const TUID& uid) const {
    return dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUIDNoCreate(uid)) != nullptr;
  }
  TDashboard* AddDashboard(const std::string& internalName) {
    TDashboard* dashboard = App.NavInfo().AddDashboard(internalName, internalName, TUID::TreeRootId(), TUID());
    // Written again directly, so the field holds exactly the given text whatever AddDashboard
    // stored, even when two names clash.
    dashboard->InternalName = internalName;
    return dashboard;
  }
  static std::string GhostLine(const TTableItem& ghost) {
    return "Error: Ghosted invalid virtual attribute " + ghost.Table()->Name() + "." + ErrorName(ghost.UID()) + "(" +
           ghost.UID().ToString() + "), base attr not found.";
  }
};

TEST_F(ReferenceRepair, ACleanApplicationLogsNothingAndKeepsEverything) {
  AddDashboard("Sales");
  AddDashboard("Costs");
  // Name and UID are compared together, so an item replaced under the same name would show too.
  const std::vector<std::string> before = ItemNames(*Join);
  EXPECT_THAT(Repair(), IsEmpty());
  EXPECT_EQ(ItemNames(*Join), before);
  EXPECT_EQ(App.NavInfo().FDashboards[0]->InternalName, "Sales");
  EXPECT_EQ(App.NavInfo().FDashboards[1]->InternalName, "Costs");
}

TEST_F(ReferenceRepair, OfDashboardsDifferingInLetterCaseTheFirstIsRenamed) {
  TDashboard* first = AddDashboard("Sales");
  TDashboard* second = AddDashboard("sales");
  TDashboard* plan = AddDashboard("Plan1");
  AddDashboard("PLAN1");
  // The later dashboard keeps its name and the earlier one gets a number: Sales has none and
  // becomes Sales2, while the 1 of Plan1 counts up to Plan2.
  EXPECT_THAT(Repair(), ElementsAre("Error: Fixed dashoard name Sales => Sales2 (" + first->FUID.ToString() + ").",
                                    "Error: Fixed dashoard name Plan1 => Plan2 (" + plan->FUID.ToString() + ")."));
  EXPECT_EQ(first->InternalName, "Sales2");
  EXPECT_EQ(second->InternalName, "sales");
}

// An entry that names no item, or the broken reference, leaves the list. It applied no control, so
// the controls that apply to the item stay the same and nothing is logged.
TEST_F(ReferenceRepair, ActiveFilterListsLoseControlsThatAreGone) {
  std::unique_ptr<TTableItemControl> owned = CreateControlByTypeName("Switch", nullptr);
  owned->SetUID(TUID(0xC0, 1));
  owned->SetName("Region");
  // The repair makes join items for public source attributes; a public control in Cases could add
  // a log line and spoil the check for an empty log.
  owned->SetAvailability(aaPrivate);
  TTableItem* region = Cases->AddAttribute(std::move(owned), false, false);
  DataSet.RebuildAttributeUIDCache(false);
  TDashboard* dashboard = AddDashboard("Sales");
  auto* changed = static_cast<TDashboardItemView*>(
      dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId()));
  auto* clean = static_cast<TDashboardItemView*>(
      dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId()));
  const auto ref = [](const TUID& uid) {
    TControlRef control;
    control.UID = uid;
    return control;
  };
  // Of the four entries the first and the last must go, which also shows that the two kept ones
  // stay in order.
  changed->GetSettings()->ActiveFiltersList = {ref(MissingId), ref(region->UID()), ref(Color->UID()),
                                               ref(TUID::BrokenReference())};
  clean->GetSettings()->ActiveFiltersList = {ref(Color->UID())};
  EXPECT_THAT(Repair(), IsEmpty());
  ASSERT_EQ(changed->GetSettings()->ActiveFiltersList.size(), 2u);
  EXPECT_EQ(changed->GetSettings()->ActiveFiltersList[0].UID, region->UID());
  EXPECT_EQ(changed->GetSettings()->ActiveFiltersList[1].UID, Color->UID());
  EXPECT_EQ(clean->GetSettings()->ActiveFiltersList.size(), 1u);
}

TEST_F(ReferenceRepair, AJoinItemWhoseOriginalWasDeletedBecomesANamedGhost) {
  // Removal without a ghost leaves the join item in place with an origin UID that finds nothing.
  Cases->RemoveAttributeNoGhost(Color->UID());
  const std::vector<std::string> lines = Repair();
  ASSERT_TRUE(IsGhost(ColorJoinId));
  // Looked up after the repair, because the join item that had this UID has been replaced by the
  // ghost.
  const TTableItem& ghost = *DataSet.GetAttributeByUIDNoCreate(ColorJoinId);
  EXPECT_THAT(lines, ElementsAre(GhostLine(ghost)));
  EXPECT_EQ(ghost.Name(), MakeValidIdentifier(ErrorName(ColorJoinId), false, false, false));
  EXPECT_EQ(ghost.Table(), Join);
  EXPECT_NE(Join->AttributeTree.FindNode(ColorJoinId), nullptr);
}

TEST_F(ReferenceRepair, OfTwoJoinItemsForOnePairTheLowerIndexStays) {
  TTableItemJoin* second = AddJoinItem(*Join, *Amount, lu_test::PathCases);
  // Copied before the repair, which replaces this item; the pointer second must not be used after
  // that.
  const TUID secondId = second->UID();
  const std::vector<std::string> lines = Repair();
  EXPECT_FALSE(IsGhost(AmountJoinId));
  ASSERT_TRUE(IsGhost(secondId));
  EXPECT_THAT(lines, ElementsAre(GhostLine(*DataSet.GetAttributeByUIDNoCreate(secondId))));
}

TEST_F(ReferenceRepair, AMissingJoinItemIsMadeForAPublicSourceAttribute) {
  Join->RemoveAttributeNoGhost(ActivityJoinId);
  TAttributePlain* hidden = lu_test::AddPlainAttribute(Events, "Hidden", adtString, {"a", "b", "c", "d", "e"});
  // Private, so the repair must neither make a join item for it nor log it, in contrast to
  // Activity.
  hidden->FAvailability = aaPrivate;
  EXPECT_THAT(Repair(), ElementsAre("Error: '" + Activity->LogName() + "' missing in join table Joined."));
  EXPECT_NE(Join->FindItemByOriginAndPath(Activity->UID(), lu_test::PathEvents), nullptr);
  EXPECT_EQ(Join->FindItemByOriginAndPath(hidden->UID(), lu_test::PathEvents), nullptr);
}

TEST_F(ReferenceRepair, AMadeJoinItemTakesTheUIDOfTheLastVersionThatHasOne) {
  // The version: the same application before the item went away.
  Join->RemoveAttributeNoGhost(ActivityJoinId);
  TApplication version(nullptr);
  TTableJoin* versionJoin = nullptr;
  {
    auto join = std::make_unique<TTableJoin>();
    // The same UID as Join, so the two tables count as versions of one table.
    join->FUID = Join->UID();
    join->FName = "Joined";
    versionJoin = static_cast<TTableJoin*>(version.MultiDataSet().AddTableWithoutNode(std::move(join), true));
    JoinLeaves(*versionJoin, Cases->UID(), Events->UID());
    AddJoinItem(*versionJoin, *Activity, lu_test::PathEvents)->FUID = TUID(0xAA, 1);
  }
  version.MultiDataSet().RebuildAttributeUIDCache(false);
  TakeCollectedLogMessages();
  // With the flag false the item is still made, but without the log line the previous test
  // expects. The null third version is passed over.
  App.FixSomeInvalidAttributeRefs(false, {}, {&App, &version, nullptr}, nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  const TTableItem* made = Join->FindItemByOriginAndPath(Activity->UID(), lu_test::PathEvents);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->UID(), TUID(0xAA, 1));

  // A UID that the application already uses is not taken again.
  Join->RemoveAttributeNoGhost(TUID(0xAA, 1));
  // The version now offers a UID that the amount item of App holds, so the new item must get a
  // fresh one.
  versionJoin->GetAttributes()[0]->FUID = AmountJoinId;
  version.MultiDataSet().RebuildAttributeUIDCache(false);
  App.FixSomeInvalidAttributeRefs(false, {}, {&App, &version, nullptr}, nullptr);
  const TTableItem* again = Join->FindItemByOriginAndPath(Activity->UID(), lu_test::PathEvents);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(again->UID(), AmountJoinId);
  EXPECT_NE(again->UID(), TUID(0xAA, 1));
}

// A union of Cases, Events and Others with one union attribute over one attribute of each.
class UnionRepair : public ReferenceRepair {
 protected:
  // The data set owns these objects. Merged points at nothing usable once the repair has turned
  // the union into a ghost.
  TTableJoin* United = nullptr;
  TAttributeUnion* Merged = nullptr;
  TAttributePlain* Extra = nullptr;

  void SetUp() override {
    ReferenceRepair::SetUp();
    auto* others = AddTestTable("Others", OthersId, 2);
    Extra = lu_test::AddPlainAttribute(others, "Extra", adtString, {"x", "y"});
    Amount->FAvailability = aaPrivate;
    auto join = std::make_unique<TTableJoin>();
    join->FUID = UnitedId;
    join->FName = "United";
    United = static_cast<TTableJoin*>(DataSet.AddTableWithoutNode(std::move(join), true));
    TTableLookupInfo& lookup = United->Lookup();
    lookup.Clear();
    const auto add = [&](const char* label, bool isUnion, int32_t parent, int32_t left, int32_t right) {
      // Each returned pointer is filled in before the next entry is added, so none has to outlive
      // a growth of the list.
      TTableLookupPathEntry& entry = lookup.AddPathEntry();
      entry.PathLabel = label;
      entry.isUnion = isUnion;
      entry.ParentOffset = parent;
      entry.LeftOffset = left;
      entry.RightOffset = right;
      return &entry;
    };
    // Offsets count from the entry's own index. Root 0 has children 0+1=1 and 0+4=4; entry 1 has
    // 1+1=2 and 1+2=3. Parents point back: 3-2=1 and 4-4=0. Leaves have zero child offsets.
    add("?Root", true, 0, 1, 4);
    add("?L", true, -1, 1, 2);
    TTableLookupPathEntry* cases = add("?L", false, -1, 0, 0);
    cases->TableName.UID = Cases->UID();
    cases->PathId = lu_test::PathCases;
    TTableLookupPathEntry* events = add("?R", false, -2, 0, 0);
    events->TableName.UID = Events->UID();
    events->PathId = lu_test::PathEvents;
    TTableLookupPathEntry* rest = add("?R", false, -4, 0, 0);
    rest->TableName.UID = OthersId;
    rest->PathId = PathOthers;
    auto merged = std::make_unique<TAttributeUnion>(nullptr);
    merged->FUID = UnionId;
    merged->SetName("?U.Label");
    // Each branch pairs an attribute with the PathId of the leaf for its table; the two must
    // agree.
    merged->AddBranch(Color->UID(), lu_test::PathCases);
    merged->AddBranch(Activity->UID(), lu_test::PathEvents);
    merged->AddBranch(Extra->UID(), PathOthers);
    Merged = static_cast<TAttributeUnion*>(United->AddAttribute(std::move(merged), false, false));
    DataSet.RebuildAttributeUIDCache(false);
  }
};

TEST_F(UnionRepair, AUnionKeepsItsRemainingSourcesInOrder) {
  DataSet.GetTableByUID(OthersId)->RemoveAttributeNoGhost(Extra->UID());
  EXPECT_THAT(Repair(), IsEmpty());
  // Stops the test here if the union became a ghost, as Merged would then be stale below.
  ASSERT_FALSE(IsGhost(UnionId));
  ASSERT_EQ(Merged->FOriginalAttributes.size(), 2u);
  EXPECT_EQ(Merged->FOriginalAttributes[0].Attribute.UID, Color->UID());
  EXPECT_EQ(Merged->FOriginalAttributes[1].Attribute.UID, Activity->UID());
}

TEST_F(UnionRepair, AUnionWithoutSourcesAndAJoinItemInAUnionBecomeGhosts) {
  Merged->FOriginalAttributes.clear();
  // The only branch names an attribute that does not exist, so no source is left.
  Merged->AddBranch(MissingId, PathOthers);
  // Its origin and path are both valid; it becomes a ghost only because United is a union.
  TTableItemJoin* stray = AddJoinItem(*United, *Extra, PathOthers);
  const TUID strayId = stray->UID();
  const std::vector<std::string> lines = Repair();
  EXPECT_TRUE(IsGhost(UnionId));
  EXPECT_TRUE(IsGhost(strayId));
  // Counts just the ghost lines, so their order and any other lines do not matter.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Error: Ghosted invalid virtual"); }),
            2);
}

TEST_F(ReferenceRepair, AJoinTableWithoutItsBaseTableIsLoggedWhateverTheFlag) {
  Join->Lookup().Entry(2).TableName.UID = MissingId;
  TakeCollectedLogMessages();
  // The flag is false here, yet the line about the base table is expected, unlike the one for a
  // made join item.
  App.FixSomeInvalidAttributeRefs(false, {}, {&App, &App, &App}, nullptr);
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  EXPECT_THAT(lines, testing::Contains("Error: Join table Joined missing base table " + MissingId.ToString() + "."));
}

TEST(GhostNames, AGhostTakesTheNameOfTheLastVersionThatHasItsUID) {
  // This test has no fixture, so it sets the seed for repeatable UIDs itself.
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TApplication other(nullptr);
  // Only this application gets initial content, which supplies the table taken below; app stays
  // without any attribute.
  other.InitNewApplication();
  TTable* table = other.MultiDataSet().GetTables().front();
  TTableItem* named = lu_test::AddPlainAttribute(table, "Region", adtString, {"a"});
  named->SetDisplayName("Sales region");
  other.MultiDataSet().RebuildAttributeUIDCache(false);
  TTableItemGhost ghost(nullptr);
  ghost.FUID = named->UID();
  // Null versions are skipped, and app, though later in the list, lacks the UID, so the name comes
  // from other.
  NameGhostFromVersions(&ghost, {nullptr, &other, &app, nullptr});
  EXPECT_EQ(ghost.Name(), "Region");
  EXPECT_EQ(ghost.DisplayName(), "Sales region");
  // No version given here has the UID, so the error name replaces the name set before.
  NameGhostFromVersions(&ghost, {&app});
  EXPECT_EQ(ghost.Name(), ErrorName(named->UID()));
}

}  // namespace
