/*
 * Checks how a merge result is repaired: clashing names and ids, duplicate controls, broken trees,
 * missing references and objects kept although one side deleted them. A few tests run a whole
 * three-way merge of documents read from one saved base; the others shape one application by hand,
 * give it a pending merge conflict and run a repair step on it directly. The repair reports
 * through that conflict, so the tests compare both the changed objects and the warning texts read
 * back from its children. The order is fixed: shape the application, attach the conflict, fill in
 * what was kept, then repair. The join tests do the same on a ready-made join fixture, with one
 * application in the roles of mine and theirs.
 */
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "merge/UMergeConflict.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::UnorderedElementsAre;

// Amount and Price are given to attributes in the shared base. Missing belongs to nothing there,
// so a test can use it as an id that resolves to no object.
const TUID Amount(0xA1, 1), Price(0xA1, 2), Missing(0xA1, 3), Sales(0xD1, 1);

// Builds a reference as it stands inside expression text: escape, kind letter, id, escape, kind
// letter. The tests use A for an attribute, T for a table, D for a dashboard and S for a dashboard
// item. The escape is a literal of its own, because in a single literal a following letter such as
// A would be read as one more hex digit.
std::string Marked(char kind, const TUID& uid) { return std::string("\x1b") + kind + uid.ToString() + "\x1b" + kind; }

// The table takes ownership of the item and the returned pointer only refers to it, so it must not
// be used once a repair may have removed the item. Callers that need a known identity pass uid;
// the others read it back from the item.
TTableItem* AddExpression(TTable* table, const std::string& name, const std::string& text, TUID uid = TUID()) {
  auto item = std::make_unique<TAttributeExpression>(nullptr);
  item->SetName(name);
  item->FDisplayName = name;
  item->SetExpression(text);
  item->FUID = uid;
  return table->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);
}

// Writes the application into a node in memory. Load reads with the same version constants, so a
// saved node comes back as a document of the current version.
TBXMLNodePtr Saved(TApplication& application) {
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectFile");
  application.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return node;
}

void Load(TApplication& application, const TBXMLNodePtr& node) {
  application.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
}

// Copies the texts of the warnings directly under the merge conflict, in their order there;
// children of other types are passed over. Without a conflict the list is empty, so an empty
// result does not tell a missing conflict from one without warnings.
std::vector<std::string> Warnings(const TApplication& application) {
  std::vector<std::string> texts;
  if (!application.MergeConflict) return texts;
  for (const auto& child : application.MergeConflict->ChildConflicts)
    if (dynamic_cast<const TMergeWarning*>(child.get())) texts.push_back(child->FMessage);
  return texts;
}

// Keeps the order of the data set, so tests can compare the whole list and notice an extra table
// as well as a renamed one.
std::vector<std::string> TableNames(const TApplication& application) {
  std::vector<std::string> names;
  for (const TTable* table : application.MultiDataSet().GetTables()) names.push_back(table->Name());
  return names;
}

// A base with a new application's content and the attributes "Amount" and "Price" in "Globals"; mine
// and theirs are read from base's document, so that all three share every identity.
class MergeFamily : public testing::Test {
 protected:
  // Empty until SetUp fills them. Where three applications are passed together, the order is base,
  // mine, theirs.
  TApplication Base{nullptr}, Mine{nullptr}, Thrs{nullptr};

  void SetUp() override {
    // A fixed seed makes the generated ids the same in each run, which keeps results that depend
    // on id order repeatable.
    SetUUIDSeed(FixedUUIDSeed());
    // Empties the collected log, so that messages left from earlier work are not counted by a test
    // that compares the log.
    TakeCollectedLogMessages();
    Fill(Base, Mine, Thrs);
  }
  // Static, with parameters that carry the members' names: it works on the three applications it
  // is handed and not on the fixture.
  static void Fill(TApplication& Base, TApplication& Mine, TApplication& Thrs) {
    Base.InitNewApplication();
    TTable* globals = Base.MultiDataSet().GetGlobalTable();
    AddExpression(globals, "Amount", "1", Amount);
    AddExpression(globals, "Price", "2", Price);
    // Saved once, after both attributes are in. What a test later adds to Base is therefore
    // unknown to Mine and Thrs, and the reverse.
    const TBXMLNodePtr stored = Saved(Base);
    Load(Mine, stored);
    Load(Thrs, stored);
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The caller owns the merged application. The three inputs stay members of the fixture, so they
  // outlive the result within a test.
  std::unique_ptr<TApplication> Merge() { return MergeApplications({&Base, &Mine, &Thrs}); }
  static TTable* Globals(TApplication& application) { return application.MultiDataSet().GetGlobalTable(); }
};

TEST_F(MergeFamily, AMergeWithoutClashesChangesNoNameAndKeepsNoConflict) {
  // Mine adds an attribute while theirs changes a setting. The two changes touch different
  // objects, so both must arrive without a conflict.
  AddExpression(Globals(Mine), "Cost", "3");
  Thrs.Settings.NoTilesMessage = "Nothing here";
  const std::unique_ptr<TApplication> merged = Merge();
  EXPECT_FALSE(merged->hasConflicts());
  std::vector<std::string> names;
  for (const TTableItem* item : Globals(*merged)->GetAttributes()) names.push_back(item->Name());
  // A superset, because a new application may bring attributes of its own; only these three matter
  // here.
  EXPECT_THAT(names, testing::IsSupersetOf({"Amount", "Price", "Cost"}));
  EXPECT_EQ(merged->Settings.NoTilesMessage, "Nothing here");
  EXPECT_THAT(TableNames(*merged), ElementsAre("Globals"));
}

// The tree merge keeps every node that one side still has; the node of an attribute that mine moved
// to another table goes in the merge's own repair, quietly, not as a loading warning.
TEST_F(MergeFamily, TheOldNodeOfAMovedAttributeGoesWithoutAWarning) {
  auto table = std::make_unique<TTableGlobal>();
  table->FUID = TUID(0x7E, 3);
  TTable* other = Mine.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  other->FName = "Other";
  // Removal hands the item itself over, so it enters the other table with its id, Price,
  // unchanged. Mine then has Price in Other while theirs still has it in Globals, and this is what
  // leaves the old node behind in the merge.
  std::unique_ptr<TTableItem> moved = Globals(Mine)->RemoveAttributeNoGhost(Price);
  other->AddAttributeWithNode(std::move(moved), false, false, TUID::TreeRootId(), 0);
  // Drops what the preparation logged. The check after the merge expects exactly one message and
  // would fail on any left over from here.
  TakeCollectedLogMessages();
  const std::unique_ptr<TApplication> merged = Merge();
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(testing::HasSubstr("' may end up in multiple tables.")));
  // FindNode looks a node up by the id of its item. Price's node must be gone from Globals, while
  // Amount's, which nobody moved, must survive the same clean-up.
  EXPECT_EQ(Globals(*merged)->AttributeTree.FindNode(Price), nullptr);
  EXPECT_NE(Globals(*merged)->AttributeTree.FindNode(Amount), nullptr);
}

// Mine brings two tables under one name (as an older build could write them), theirs changes a
// setting: the merged result is repaired, keeps the warning in its merge conflict and still saves
// and reads back.
TEST_F(MergeFamily, AMergedNameClashIsRepairedWithItsWarning) {
  for (const TUID& uid : {TUID(0x7E, 1), TUID(0x7E, 2)}) {
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = uid;
    // The name is written straight to the field after the table was added, so both tables really
    // carry "NewTable" when the merge starts.
    Mine.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0)->FName = "NewTable";
  }
  Thrs.Settings.NoTilesMessage = "Nothing here";
  const std::unique_ptr<TApplication> merged = Merge();
  ASSERT_TRUE(merged->hasConflicts());
  // The earlier of the two tables gets the number and the later one keeps the plain name. The
  // warning quotes the new name, not the old one.
  EXPECT_EQ(merged->MultiDataSet().GetTableByUID(TUID(0x7E, 1))->Name(), "NewTable2");
  EXPECT_EQ(merged->MultiDataSet().GetTableByUID(TUID(0x7E, 2))->Name(), "NewTable");
  EXPECT_THAT(Warnings(*merged), ElementsAre("Changed the name of table 'NewTable2' because of a name clash."));
  EXPECT_EQ(merged->Settings.NoTilesMessage, "Nothing here");
  merged->VerifySaveAndReload();
}

// One application with a pending merge conflict over itself: the repair's steps on shapes that a
// merge can leave behind, each checked for what changed and the exact warnings.
class MergedShape : public MergeFamily {
 protected:
  // Call this after shaping the application and before the repair. It replaces any conflict the
  // application already had, so KeptOnDelete and extra child conflicts must be set after it or
  // they are lost.
  void Pend(TApplication& app) {
    app.MergeConflict =
        std::make_unique<TApplicationMergeConflict>(TApplicationMergeConflict::TOpenVersions{}, &Mine, &Thrs);
    // The conflict is told which application it belongs to; here that is the application which
    // also owns it.
    app.MergeConflict->FMergedApplication = &app;
  }
  // Covers name and id clashes, duplicate controls and join items without an original. Tests of
  // kept objects, trees and missing references call CheckRefsBasedOnMineTheirs instead.
  void Repair(TApplication& app) { app.FixIdAndNameClashes({&Base, &Mine, &Thrs}, nullptr); }
};

TEST_F(MergedShape, DuplicateControlsStayOnlyWhereTheyAreFirstListed) {
  TDashboard* dashboard = Base.NavInfo().FDashboards[0].get();
  const auto entry = [](const TUID& uid) {
    TControlRef ref;
    ref.UID = uid;
    return ref;
  };
  dashboard->FiltersRight.FiltersList = {entry(Amount)};
  // The right list counts before the top list. Amount is already on the right, so it leaves the
  // top; of the two Price entries the first stays. From Price, Amount, Price, Missing this leaves
  // Price, Missing. Missing stays although no attribute has that id, because this step removes
  // duplicates only.
  dashboard->FiltersTop.FiltersList = {entry(Price), entry(Amount), entry(Price), entry(Missing)};
  Pend(Base);
  Repair(Base);
  EXPECT_THAT(dashboard->FiltersRight.FiltersList, ElementsAre(testing::Field(&TControlRef::UID, Amount)));
  EXPECT_THAT(dashboard->FiltersTop.FiltersList,
              ElementsAre(testing::Field(&TControlRef::UID, Price), testing::Field(&TControlRef::UID, Missing)));
  // The only dashboard of its tab is named by its menu and tab.
  const std::string path = "New menu / New tab";
  // The warnings use the names of the attributes, not their ids, and say which list lost the
  // entry. The superset leaves room for other warnings about the same dashboard.
  EXPECT_THAT(Warnings(Base), testing::IsSupersetOf({
                                  "Removed duplicate control 'Amount' from top control list of dashboard " + path,
                                  "Removed duplicate control 'Price' from top control list of dashboard " + path,
                              }));
}

// A menu with a tab under the root of the navigation; the node id of the tab.
TUID MenuAndTab(TNavInfo& nav, const std::string& menuName = "M", const std::string& tabName = "T") {
  // A group and its tree node have different ids. AddGroup returns the group, FindNode finds the
  // node by the group's id, and the node's own id is what a child needs as its parent.
  const TUID menu = nav.FTree.FindNode(nav.AddGroup(menuName, niDashboardMenu, TUID::TreeRootId())->FUID)->NodeId;
  return nav.FTree.FindNode(nav.AddGroup(tabName, niDashboardTab, menu)->FUID)->NodeId;
}

TEST_F(MergedShape, ClashingDashboardIdsGiveTheFirstDashboardANumber) {
  const TUID tab = MenuAndTab(Base.NavInfo());
  TDashboard* first = Base.NavInfo().AddDashboard("First", "Report", tab, TUID());
  TDashboard* second = Base.NavInfo().AddDashboard("Second", "Other", tab, TUID());
  // Set after adding, so that the clash exists for the repair to find. The ids "Report" and
  // "report" differ only in case and still count as equal; the first becomes "Report2" and the
  // second keeps its spelling.
  second->InternalName = "report";
  Pend(Base);
  Repair(Base);
  EXPECT_EQ(first->InternalName, "Report2");
  EXPECT_EQ(second->InternalName, "report");
  // With two dashboards in the tab the path ends in the dashboard's own name, unlike the path of a
  // tab's only dashboard.
  EXPECT_THAT(Warnings(Base), testing::Contains("Changed the ID of dashboard 'M / T / First' because of an ID clash."));
}

// The merge suite's rows as the merge leaves them: both versions' new tables named "NewTable", and
// mine's new "A5" before theirs' in the table.
TEST_F(MergedShape, NamesThatBothVersionsAddedAreMadeUniqueInOrder) {
  const auto addTable = [&](const TUID& uid) {
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = uid;
    TTable* added = Base.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    added->FName = "NewTable";
    return added;
  };
  TTable* first = addTable(TUID(0x7E, 1));
  TTable* second = addTable(TUID(0x7E, 2));
  TTableItem* mineA5 = AddExpression(Globals(Base), "A5", "5", TUID(0xA5, 1));
  // Added under a free name and renamed afterwards. The assertion below makes sure that the rename
  // left two attributes called "A5"; without that clash the rest of the test would prove nothing.
  TTableItem* thrsA5 = AddExpression(Globals(Base), "A6", "6", TUID(0xA5, 2));
  thrsA5->SetName("A5");
  ASSERT_EQ(thrsA5->Name(), "A5");
  Pend(Base);
  Repair(Base);
  EXPECT_EQ(first->Name(), "NewTable2");
  EXPECT_EQ(second->Name(), "NewTable");
  // The number is appended to the name and does not count up a digit already in it: "A5" becomes
  // "A52", not "A6".
  EXPECT_EQ(mineA5->Name(), "A52");
  EXPECT_EQ(thrsA5->Name(), "A5");
  // The exact list also fixes the order: the attribute's warning comes before the table's,
  // although the tables were added first.
  EXPECT_THAT(Warnings(Base),
              ElementsAre("Changed the internal name of attribute 'Globals.A52' because of a name clash.",
                          "Changed the name of table 'NewTable2' because of a name clash."));
  EXPECT_TRUE(Base.hasConflicts());
}

// The merge suite's union row: mine's new union attribute "A5" and theirs' of the same name in one
// union table; mine's, the first, is renamed.
TEST_F(MergedShape, OfTwoUnionAttributesOfOneNameTheFirstIsRenamed) {
  // One path id for each branch of the union. The lookup entries and the branches of the union
  // attributes must use the same ids, as these connect an attribute to its source table.
  const TUID pathS1(0x84, 1), pathS2(0x84, 2);
  std::vector<TTable*> sources;
  for (const auto& [name, uid] : {std::pair{"S1", TUID(0x81, 1)}, std::pair{"S2", TUID(0x82, 1)}}) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = uid;
    table->FName = name;
    sources.push_back(Base.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0));
    // The item ids are derived from the table's id: X is (0x81, 11) in S1 and (0x82, 11) in S2,
    // and Y has 12 in both. addUnion below relies on this numbering.
    AddExpression(sources.back(), "X", "1", TUID(uid.p1, 11));
    AddExpression(sources.back(), "Y", "2", TUID(uid.p1, 12));
  }
  auto join = std::make_unique<TTableJoin>();
  join->FUID = TUID(0x83, 1);
  join->FName = "U1";
  auto* united = static_cast<TTableJoin*>(Base.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0));
  TTableLookupInfo& lookup = united->Lookup();
  // Starts from an empty lookup, so the offsets given below describe the whole tree.
  lookup.Clear();
  // Offsets are relative to the entry itself, and a left offset of 0 marks a leaf. The root at
  // index 0 has children at +1 and +2, thus indexes 1 and 2, which point back with -1 and -2.
  const auto add = [&](const char* label, int32_t parent, int32_t left, int32_t right) -> TTableLookupPathEntry& {
    TTableLookupPathEntry& entry = lookup.AddPathEntry();
    entry.PathLabel = label;
    entry.isUnion = left != 0;
    entry.ParentOffset = parent;
    entry.LeftOffset = left;
    entry.RightOffset = right;
    return entry;
  };
  add("?Root", 0, 1, 2);
  // The left entry is filled in completely before the right one is added, so its reference is not
  // needed after the lookup grows.
  TTableLookupPathEntry& left = add("?L", -1, 0, 0);
  left.TableName.UID = sources[0]->UID();
  left.PathId = pathS1;
  TTableLookupPathEntry& right = add("?R", -2, 0, 0);
  right.TableName.UID = sources[1]->UID();
  right.PathId = pathS2;
  // The source number picks the same attribute in both tables: 11 joins the two X, 12 the two Y.
  // The results are different union attributes that share only the name "A5".
  const auto addUnion = [&](const TUID& uid, uint64_t source) {
    auto made = std::make_unique<TAttributeUnion>(nullptr);
    made->FUID = uid;
    made->SetName("A5");
    made->AddBranch(TUID(0x81, source), pathS1);
    made->AddBranch(TUID(0x82, source), pathS2);
    return united->AddAttribute(std::move(made), false, false);
  };
  TTableItem* mine = addUnion(TUID(0x85, 1), 11);
  TTableItem* theirs = addUnion(TUID(0x85, 2), 12);
  // The items were put in by hand, so the lookup by id is brought up to date before the repair
  // needs it.
  Base.MultiDataSet().RebuildAttributeUIDCache(false);
  ASSERT_EQ(mine->Name(), theirs->Name());
  Pend(Base);
  Repair(Base);
  // UnionName is the bare name. The warning shows the qualified one, with "?U" between table and
  // attribute.
  EXPECT_EQ(static_cast<TAttributeUnion*>(mine)->UnionName(), "A52");
  EXPECT_EQ(static_cast<TAttributeUnion*>(theirs)->UnionName(), "A5");
  EXPECT_THAT(Warnings(Base),
              ElementsAre("Changed the internal name of attribute 'U1.?U.A52' because of a name clash."));
}

// A join item whose original one version deleted: the repair puts a ghost in its place, named as mine
// names the item, and says so.
TEST_F(MergedShape, AJoinItemWhoseOriginalIsGoneBecomesAGhostNamedFromMine) {
  const TUID path(0x84, 1), lost(0x86, 1);
  auto source = std::make_unique<TTableDatasourceGeneric>();
  source->FUID = TUID(0x81, 1);
  source->FName = "S1";
  TTable* s1 = Base.MultiDataSet().AddTable(std::move(source), TUID::TreeRootId(), 0);
  auto join = std::make_unique<TTableJoin>();
  join->FUID = TUID(0x83, 1);
  join->FName = "J1";
  auto* joined = static_cast<TTableJoin*>(Base.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0));
  // A lookup with a single leaf: the join reads S1 directly, through the path that the join item
  // names.
  TTableLookupPathEntry& leaf = joined->Lookup().AddPathEntry();
  leaf.PathLabel = "?Root";
  leaf.TableName.UID = s1->UID();
  leaf.PathId = path;
  auto item = std::make_unique<TTableItemJoin>(nullptr);
  // S1 has no attribute with the id (0x81, 99), nor any other, so the original cannot be found
  // although its table and path exist.
  item->OriginalAttribute = TOriginalAttribute(TTableItemRef{{TUID(0x81, 99), "Gone"}}, path);
  item->FUID = lost;
  joined->AddAttributeWithNode(std::move(item), false, false, TUID::TreeRootId(), 0);
  AddExpression(joined, "UsesLost", Marked('A', lost));
  // Mine's attribute shares only the id with the lost join item; it is an expression in another
  // table. The ghost still gets its name "Region", so the name is looked up by id alone.
  AddExpression(Globals(Mine), "Region", "1", lost);
  Base.MultiDataSet().RebuildAttributeUIDCache(false);
  Pend(Base);
  // Nothing is marked as kept, so the ghost does not depend on the item having been deleted on one
  // side.
  Base.MergeConflict->KeptOnDelete = {};
  Repair(Base);
  // The ghost has the id of the item it replaces, so the reference in "UsesLost" still finds an
  // attribute.
  const TTableItem* ghost = Base.MultiDataSet().GetAttributeByUIDNoCreate(lost);
  ASSERT_NE(dynamic_cast<const TTableItemGhost*>(ghost), nullptr);
  EXPECT_EQ(ghost->Name(), "Region");
  EXPECT_THAT(Warnings(Base),
              ElementsAre("Ghosted invalid join/union 'J1.Region(" + lost.ToString() + ")' table item"));
}

TEST_F(MergedShape, ATableWithAUniqueNameKeepsItWithoutWarning) {
  Pend(Base);
  Repair(Base);
  EXPECT_THAT(TableNames(Base), ElementsAre("Globals"));
  // Pend has attached a conflict, yet with nothing to report the application must not count as
  // having conflicts.
  EXPECT_FALSE(Base.hasConflicts());
}

TEST_F(MergedShape, KeptObjectsThatNothingUsesGoAndUsedOnesAreReportedAsRestored) {
  TTable* globals = Globals(Base);
  // Amount is used by an expression, Price is not; both were deleted on one side.
  AddExpression(globals, "Uses", Marked('A', Amount) + " + 1");
  TAttributeGroup* group = nullptr;
  {
    auto made = std::make_unique<TAttributeGroup>();
    made->FUID = TUID(0xC1, 1);
    made->Name = "Money";
    // The table takes the group and returns its tree node, not the group. The group is therefore
    // fetched again by its id, while children are attached through the node's id.
    TSmallGroupedListItem* node = globals->AddAttributeGroup(std::move(made), TUID::TreeRootId(), 0);
    group = globals->GetAttributeGroup(TUID(0xC1, 1));
    // The group holds Amount's node: it stays.
    globals->AttributeTree.FindNode(Amount)->Parent.UID = node->NodeId;
  }
  ASSERT_NE(group, nullptr);
  Pend(Base);
  Base.MergeConflict->KeptOnDelete = {Amount, Price, group->FUID};
  // This warning mentions the price only in its text and has null for its last three arguments. It
  // must not count as a use: Price is still deleted below.
  Base.MergeConflict->AddChildConflict(
      std::make_unique<TMergeWarning>(Base.MergeConflict.get(), "about price", nullptr, nullptr, nullptr));
  // With true as first argument the call repairs what it finds and writes warnings; with false, as
  // in later tests, it only checks.
  Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking);
  EXPECT_EQ(Base.MultiDataSet().GetAttributeByUIDNoCreate(Price), nullptr);
  EXPECT_NE(Base.MultiDataSet().GetAttributeByUIDNoCreate(Amount), nullptr);
  // Afterwards the set holds only what really stayed. Price was deleted, so its id is gone from
  // the set as well.
  EXPECT_THAT(Base.MergeConflict->KeptOnDelete, UnorderedElementsAre(Amount, group->FUID));
  EXPECT_THAT(Warnings(Base), testing::Contains("Deleted attribute group 'Globals.Money' has been restored because it "
                                                "is still being used."));
}

// The merge suite's row of a group that mine deleted while theirs moved A3 into it: the merged T1 holds
// the group again, with A3 only, and one warning says so.
TEST_F(MergedShape, AGroupDeletedOnOneSideThatTheOtherFilledIsRestored) {
  auto made = std::make_unique<TTableDatasourceGeneric>();
  made->FUID = TUID(0x71, 1);
  made->FName = "T1";
  TTable* t1 = Base.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
  for (const char* name : {"A1", "A2", "A3"}) AddExpression(t1, name, "1");
  auto group = std::make_unique<TAttributeGroup>();
  group->FUID = TUID(0xC2, 1);
  group->Name = "New group";
  const TUID groupNode = t1->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0)->NodeId;
  // Moves the group in front of A1, giving the order group, A1, A2, A3 before A3 is moved into the
  // group.
  t1->AttributeTree.DragNode(groupNode, t1->AttributeTree.FindNode(t1->AttributeAt(0)->UID())->NodeId, "DragBefore");
  // The parent is set directly on A3's node, which gives the state in which theirs filled the
  // group while mine deleted it.
  t1->AttributeTree.FindNode(t1->AttributeAt(2)->UID())->Parent.UID = groupNode;
  Pend(Base);
  Base.MergeConflict->KeptOnDelete = {TUID(0xC2, 1)};
  Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking);
  std::vector<std::string> listed;
  // Flattens the tree into text: a group as "+" and its name, an attribute as its name, "@" and
  // its depth. Pre-order lists A3 right after its group with depth 1, and A1 and A2 follow at
  // depth 0.
  for (const auto& [node, depth] : t1->AttributeTree.PreOrder()) {
    if (const TAttributeGroup* kept = t1->GetAttributeGroup(node->Item.UID))
      listed.push_back("+" + kept->Name);
    else
      listed.push_back(Base.MultiDataSet().GetAttributeByUIDNoCreate(node->Item.UID)->Name() + "@" +
                       std::to_string(depth));
  }
  EXPECT_THAT(listed, ElementsAre("+New group", "A3@1", "A1@0", "A2@0"));
  EXPECT_THAT(Warnings(Base),
              ElementsAre("Deleted attribute group 'T1.New group' has been restored because it is still "
                          "being used."));
}

TEST_F(MergedShape, DashboardTreesAndItemsAreBroughtTogether) {
  TDashboard* dashboard = Base.NavInfo().FDashboards[0].get();
  // Added to the list of items only, so the item has no tree node. The stray node below is the
  // opposite case: a node whose item id (0xE1, 2) belongs to nothing. The repair gives the first a
  // node and removes the second.
  TDashboardItem* orphan = dashboard->Dashels.Add(std::make_unique<TDashboardItemView>(dashboard));
  orphan->Name = "Lonely";
  TSmallGroupedListItem* stray = dashboard->DashelTree.AddNode(TUID(0xE1, 1));
  stray->Parent.UID = TUID::TreeRootId();
  stray->Item.UID = TUID(0xE1, 2);
  stray->Type = glDashboardItem;
  Pend(Base);
  Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking);
  EXPECT_NE(dashboard->DashelTree.FindNode(orphan->UID()), nullptr);
  // Find takes the id of the node itself, whereas FindNode in the check above takes the id of the
  // item.
  EXPECT_EQ(dashboard->DashelTree.Find(TUID(0xE1, 1)), nullptr);
  EXPECT_THAT(
      Warnings(Base),
      testing::IsSupersetOf({"Dashboard item without tree node '" +
                                 Base.NavInfo().GetDashboardItemPath(orphan->UID(), "/", false) +
                                 "' has been restored because it is still being used in an unresolved conflict.",
                             "Tree node without dashboard item " + TUID(0xE1, 1).ToString() + " has been removed."}));
}

// Kept tables, dashboards and dashboard items: what something uses stays and is reported, the rest goes.
TEST_F(MergedShape, KeptTablesAndDashboardsFollowTheirUse) {
  TTable* globals = Globals(Base);
  const auto addTable = [&](const std::string& name, const TUID& uid) {
    auto table = std::make_unique<TTableGlobal>();
    table->FUID = uid;
    TTable* added = Base.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    added->SetName(name);
    return added;
  };
  TTable* usedTable = addTable("Kept", TUID(0x7F, 1));
  addTable("Dropped", TUID(0x7F, 2));
  // The table holds one attribute that gets used and one that does not, so use can be judged for
  // the table and for each attribute separately.
  TTableItem* rate = AddExpression(usedTable, "Rate", "0.1", TUID(0x7F, 11));
  AddExpression(usedTable, "Spare", "0.2", TUID(0x7F, 12));
  TNavInfo& nav = Base.NavInfo();
  TDashboard* usedBoard = nav.AddDashboard("Used", "used", TUID::TreeRootId(), TUID(0xD2, 1));
  nav.AddDashboard("Idle", "idle", TUID::TreeRootId(), TUID(0xD2, 2));
  TDashboard* home = nav.FDashboards[0].get();
  TDashboardItem* shown = home->AddDashboardItem(std::make_unique<TDashboardItemView>(home), TUID::TreeRootId());
  TDashboardItem* hidden = home->AddDashboardItem(std::make_unique<TDashboardItemView>(home), TUID::TreeRootId());
  // The used item loses its node and must get it back; the unused one keeps its node and must go,
  // item and all. Use decides, not the state of the tree.
  home->DashelTree.RemoveNode(shown->UID());
  // The ids are copied now because the repair deletes the hidden item, after which its pointer may
  // not be read.
  const TUID shownId = shown->UID(), hiddenId = hidden->UID();
  // One expression uses an attribute, a dashboard and a dashboard item. The table "Kept" is not
  // named in it and stays through its attribute Rate.
  AddExpression(
      globals, "Uses",
      Marked('A', rate->UID()) + " + len(" + Marked('D', usedBoard->FUID) + ") + len(" + Marked('S', shownId) + ")");
  Pend(Base);
  Base.MergeConflict->KeptOnDelete = {TUID(0x7F, 1), TUID(0x7F, 2), TUID(0xD2, 1), TUID(0xD2, 2), shownId, hiddenId};
  Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking);
  TMultiDataSet& dataSet = Base.MultiDataSet();
  EXPECT_NE(dataSet.GetTableByUID(TUID(0x7F, 1)), nullptr);
  EXPECT_EQ(dataSet.GetTableByUID(TUID(0x7F, 2)), nullptr);
  // The kept table's attributes are kept too; the one nothing uses then goes.
  EXPECT_NE(dataSet.GetAttributeByUIDNoCreate(TUID(0x7F, 11)), nullptr);
  EXPECT_EQ(dataSet.GetAttributeByUIDNoCreate(TUID(0x7F, 12)), nullptr);
  EXPECT_NE(nav.FindDashboard(TUID(0xD2, 1)), nullptr);
  EXPECT_EQ(nav.FindDashboard(TUID(0xD2, 2)), nullptr);
  EXPECT_NE(home->DashelTree.FindNode(shownId), nullptr);
  EXPECT_EQ(home->FindDashboardItem(hiddenId), nullptr);
  // Rate, (0x7F, 11), was not in the set given above; the check added it along with its table.
  // Spare, (0x7F, 12), is absent because it was deleted.
  EXPECT_THAT(Base.MergeConflict->KeptOnDelete,
              UnorderedElementsAre(TUID(0x7F, 1), TUID(0x7F, 11), TUID(0xD2, 1), shownId));
  EXPECT_THAT(Warnings(Base),
              // The path as it stood before the navigation shape was restored: the dashboard at the root.
              testing::IsSupersetOf(
                  {std::string("Deleted dashboard Used has been restored because it is still being used."),
                   "Deleted dashboard item '" + nav.GetDashboardItemPath(shownId, "/", false) +
                       "' has been restored because it is still being used."}));
}

// Restored dashboards, and navigation nodes moved to the root, are named by their path in the menus.
TEST_F(MergedShape, NavigationObjectsAreNamedByTheirMenuPath) {
  TNavInfo& nav = Base.NavInfo();
  const TUID tab = MenuAndTab(nav);
  TDashboard* used = nav.AddDashboard("Used", "used", tab, TUID(0xD3, 1));
  // A second dashboard in the tab, so that the path of the first ends in its own name, "M / T /
  // Used".
  nav.AddDashboard("Other", "other", tab, TUID(0xD3, 2));
  AddExpression(Globals(Base), "Uses", "len(" + Marked('D', used->FUID) + ")");
  TDashboard* home = nav.FDashboards[0].get();
  TDashboardItem* box = home->AddDashboardItem(std::make_unique<TDashboardItemView>(home), TUID::TreeRootId());
  box->Name = "Box";
  // Taken before the repair, so the expected text does not depend on what the repair does to the
  // navigation.
  const std::string homePath = nav.GetItemPath(home->FUID);
  // A tab's menu and the item's container are gone.
  const TUID lostTab = MenuAndTab(nav, "M2", "Lost");
  nav.AddDashboard("Inside", "inside", lostTab, TUID(0xD3, 3));
  // lostTab is the id of a node, hence Find. The new parent id belongs to no node, which cuts the
  // tab off from its menu; the box below is cut off from its container in the same way, but found
  // by item id.
  nav.FTree.Find(lostTab)->Parent.UID = TUID(0x99, 8);
  home->DashelTree.FindNode(box->UID())->Parent.UID = TUID(0x99, 9);
  Pend(Base);
  Base.MergeConflict->KeptOnDelete = {used->FUID};
  EXPECT_NO_THROW(Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking));
  EXPECT_THAT(Warnings(Base),
              testing::IsSupersetOf(
                  {std::string("Deleted dashboard M / T / Used has been restored because it is still being used."),
                   std::string("Moved Lost in the menu structure to the root, because the parent did not exist anymore."),
                   "Moved " + homePath + " / Box in the menu structure to the root, because the parent did not "
                   "exist anymore."}));
  // An id that the navigation does not know gives this text instead of an exception, so messages
  // can be built for it as well.
  EXPECT_EQ(nav.GetItemPath(TUID(0x99, 7)), "Unknown UID");
}

TEST_F(MergedShape, ANodeWhoseParentIsGoneMovesToTheRoot) {
  TTable* globals = Globals(Base);
  // No node has this id. The attribute itself is intact and only its place in the tree is lost, so
  // it moves to the root with one warning and nothing is deleted.
  globals->AttributeTree.FindNode(Amount)->Parent.UID = TUID(0x99, 9);
  Pend(Base);
  Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking);
  EXPECT_EQ(globals->AttributeTree.FindNode(Amount)->Parent.UID, TUID::TreeRootId());
  EXPECT_THAT(Warnings(Base), ElementsAre("Moved Amount in table Globals to the root, because the parent did not exist "
                                          "anymore."));
}

TEST_F(MergedShape, AReferenceToAnAttributeOfAnotherTableIsRefused) {
  const auto addTable = [&](const std::string& name, const TUID& uid) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = uid;
    table->FName = name;
    return Base.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  };
  TTable* orders = addTable("Orders", TUID(0x7D, 1));
  AddExpression(orders, "Quantity", "1", TUID(0x7D, 2));
  // A global table's attributes may be used anywhere.
  AddExpression(orders, "FromGlobals", Marked('A', Amount));
  // A check without repair, with Base in all three roles and no conflict attached. It must pass
  // first, so that the refusal below can only come from the attribute added in between.
  EXPECT_TRUE(Base.CheckRefsBasedOnMineTheirs(false, {&Base, &Base, &Base}, NoDependencyTracking));
  AddExpression(addTable("Lines", TUID(0x7D, 3)), "Borrowed", Marked('A', TUID(0x7D, 2)));
  // Caught by hand because the message is examined too. If nothing is thrown, ADD_FAILURE makes
  // the test fail. Only the start of the message is compared, as the place after "at" is not of
  // interest.
  try {
    Base.CheckRefsBasedOnMineTheirs(false, {&Base, &Base, &Base}, NoDependencyTracking);
    ADD_FAILURE() << "no refusal";
  } catch (const std::exception& error) {
    EXPECT_THAT(error.what(), testing::StartsWith("Attribute in the wrong table? Orders.Quantity(" +
                                                  TUID(0x7D, 2).ToString() + ") at "));
  }
}

TEST_F(MergedShape, AColourStillReferredToComesBackFromMineOrAsAPlaceholder) {
  const TUID mineColour(0x7C, 1), lostColour(0x7C, 2);
  // Only Mine has this colour; the second id is known to none of the three applications.
  Mine.ColorManager().SetColor(TUIDColor("Brand", 0xFF112233u, mineColour), TUID::TreeRootId(), 0);
  TDashboard* home = Base.NavInfo().FDashboards[0].get();
  for (const TUID& colour : {mineColour, lostColour}) {
    TDashboardItem* item = home->AddDashboardItem(std::make_unique<TDashboardItemView>(home), TUID::TreeRootId());
    // The items refer to their colour by id and carry an empty name, so a name in the result must
    // come from Mine or from the placeholder.
    item->BackgroundColor = TLUColor{colour, "", 0, cmNormal};
  }
  Pend(Base);
  // False means that something was missing, even though this same call restored it. The call at
  // the end of the test returns true, because both ids can now be found.
  EXPECT_FALSE(Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking));
  ASSERT_NE(Base.ColorManager().FindColor(mineColour), nullptr);
  EXPECT_EQ(Base.ColorManager().FindColor(mineColour)->Color, 0xFF112233u);
  ASSERT_NE(Base.ColorManager().FindColor(lostColour), nullptr);
  EXPECT_EQ(Base.ColorManager().FindColor(lostColour)->Name, "FixedColorRef");
  EXPECT_EQ(Base.ColorManager().FindColor(lostColour)->Color, 0xFFFF0000u);
  EXPECT_THAT(Warnings(Base), ElementsAre("Restored color 'Brand' because it is still being used.",
                                          "Restored color 'FixedColorRef' because it is still being used."));
  EXPECT_TRUE(Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking));
}

// References to objects that are gone: without restoring they only fail the check, with restoring
// they come back from mine (an attribute), or as placeholders (a table and a colour nobody has).
TEST_F(MergedShape, MissingReferencesAreReportedOrRestored) {
  const TUID table(0x7A, 1), color(0x7C, 1);
  AddExpression(Globals(Mine), "Lost", "7", Missing);
  // One expression with two broken references: the attribute exists in Mine, the table exists
  // nowhere. This covers both ways of restoring.
  AddExpression(Globals(Base), "Broken", Marked('A', Missing) + " + len(" + Marked('T', table) + ")");
  TakeCollectedLogMessages();
  // Base stands in for all three versions, so the attribute in Mine plays no part. The check
  // fails, logs the broken reference and must leave the data as it was.
  EXPECT_FALSE(Base.CheckRefsBasedOnMineTheirs(false, {&Base, &Base, &Base}, NoDependencyTracking));
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  EXPECT_THAT(lines, testing::Contains(testing::StartsWith("Error: Broken reference: " + Missing.ToString() + ": ")));
  EXPECT_EQ(Base.MultiDataSet().GetAttributeByUIDNoCreate(Missing), nullptr);

  Pend(Base);
  EXPECT_FALSE(Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking));
  const TTableItem* restored = Base.MultiDataSet().GetAttributeByUIDNoCreate(Missing);
  ASSERT_NE(restored, nullptr);
  EXPECT_EQ(restored->Name(), "Lost");
  // The attribute returns to the table with the same role in Base as the one that holds it in
  // Mine, and not to a table of Mine.
  EXPECT_EQ(restored->Table(), Globals(Base));
  const TTable* fixed = Base.MultiDataSet().GetTableByUID(table);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->Name(), "FixedTableRef");
  EXPECT_THAT(Warnings(Base),
              testing::IsSupersetOf({"Restored attribute 'Lost' because it is still being used.",
                                     "Restored table 'FixedTableRef' because it is still being used."}));
  // Once repaired, a further check finds nothing missing.
  EXPECT_TRUE(Base.CheckRefsBasedOnMineTheirs(true, {&Base, &Mine, &Thrs}, NoDependencyTracking));
  (void)color;
}

// The join fixture's "Joined" of "Cases" and "Events" as the result of a merge over itself.
class MergedJoin : public lu_test::JoinFixture {
 protected:
  // The fixture must build App first, as the conflict points to it. App then serves as mine and
  // theirs at once.
  void SetUp() override {
    JoinFixture::SetUp();
    App.MergeConflict =
        std::make_unique<TApplicationMergeConflict>(TApplicationMergeConflict::TOpenVersions{}, &App, &App);
    App.MergeConflict->FMergedApplication = &App;
  }
  // Makes a join item that reads original over the path to Cases, and adds it without a tree node.
  // The cache is rebuilt so that the item can be found by id straight away. The table owns the
  // item; the returned pointer ends with it.
  TTableItemJoin* JoinItem(TTableItem& original, const TUID& uid) {
    auto made = std::make_unique<TTableItemJoin>(nullptr);
    made->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original.UID(), original.Name()}}, lu_test::PathCases);
    made->FUID = uid;
    auto* item = static_cast<TTableItemJoin*>(Join->AddAttribute(std::move(made), false, false));
    DataSet.RebuildAttributeUIDCache(false);
    return item;
  }
  // Runs a single repair step for one item that counts as used. base may be null, in which case
  // nothing can be taken from it. The result is false when the item needs nothing.
  bool Keep(TTableItem* item, TApplication* base = nullptr) {
    Released.clear();
    return App.KeepUsedAttributesPublic(item, {base, &App, &App}, Released);
  }
  // The ids reported by the last Keep, which clears the set first. They cover items made visible
  // again or replaced by a ghost; dropping hidden twins adds none.
  std::set<TUID> Released;
};

TEST_F(MergedJoin, ThePrivateSourceOfAJoinItemBecomesPublic) {
  JoinItem(*Color, TUID(0x50, 1));
  // Written to the field after the join item was made, giving a private source that is already
  // used by a public item.
  Color->FAvailability = aaPrivate;
  App.CheckRefsBasedOnMineTheirs(true, {&App, &App, &App}, NoDependencyTracking);
  EXPECT_EQ(Color->Availability(), aaPublic);
  EXPECT_THAT(Warnings(App), testing::Contains("Cases.Color Attribute visibility changed to normal, because new join "
                                               "table items were created based on it."));
}

TEST_F(MergedJoin, OfTwoUnusedKeptJoinItemsServingOneSourceTheFirstGoes) {
  const TUID first(0x50, 1), second(0x50, 2);
  JoinItem(*Color, second);
  // The item called first is added last. That it is the one to go shows that the order of adding
  // does not decide. Once it is gone, second is the only join item left for Color, so it stays
  // although nothing uses it.
  JoinItem(*Color, first);
  App.MergeConflict->KeptOnDelete = {first, second};
  App.CheckRefsBasedOnMineTheirs(true, {&App, &App, &App}, NoDependencyTracking);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(first), nullptr);
  EXPECT_NE(DataSet.GetAttributeByUIDNoCreate(second), nullptr);
  EXPECT_THAT(App.MergeConflict->KeptOnDelete, ElementsAre(second));
}

TEST_F(MergedJoin, AUsedJoinItemMakesItsPrivateSourcePublicAgain) {
  Color->SetAvailability(aaPrivate);
  TTableItemJoin* item = JoinItem(*Color, TUID(0x50, 1));
  EXPECT_TRUE(Keep(item));
  EXPECT_EQ(Color->Availability(), aaPublic);
  // Both ends are reported: the source whose availability changed and the join item that caused
  // it.
  EXPECT_THAT(Released, UnorderedElementsAre(Color->UID(), item->UID()));
  EXPECT_THAT(Warnings(App), ElementsAre("Availability of attribute '" + item->ListName() +
                                         "' is changed back to public because the attribute is still used in a join."));
}

TEST_F(MergedJoin, AUsedJoinItemOfAPublicSourceDropsItsHiddenTwins) {
  TTableItemJoin* twin = JoinItem(*Color, TUID(0x50, 1));
  twin->SetAvailability(aaHidden);
  TTableItemJoin* item = JoinItem(*Color, TUID(0x50, 2));
  // The source is already public, so there is no availability to repair. The step still returns
  // true and removes the twin, but reports no id and writes no warning.
  EXPECT_TRUE(Keep(item));
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID(0x50, 1)), nullptr);
  EXPECT_NE(DataSet.GetAttributeByUIDNoCreate(TUID(0x50, 2)), nullptr);
  EXPECT_THAT(Released, IsEmpty());
  EXPECT_THAT(Warnings(App), IsEmpty());
}

TEST_F(MergedJoin, AUsedHiddenItemTakesBasesAvailability) {
  TApplication base(nullptr);
  base.InitNewApplication();
  const TUID uid(0x51, 1);
  // Base's attribute shares only the id with the one in Cases. It is private, so the test can tell
  // base's value being taken over from a plain change to public.
  AddExpression(base.MultiDataSet().GetGlobalTable(), "Note", "1", uid)->SetAvailability(aaPrivate);
  TTableItem* item = AddItem(Cases, "Note", uid);
  // Set as a merged document would read it: hiding through the setter puts a ghost in its place.
  item->FAvailability = aaHidden;
  ASSERT_EQ(item->Availability(), aaHidden);
  ASSERT_NE(base.MultiDataSet().GetAttributeByUIDNoCreate(uid), nullptr);
  EXPECT_TRUE(Keep(item, &base));
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_THAT(Released, ElementsAre(uid));
  EXPECT_THAT(Warnings(App),
              ElementsAre("Attribute '" + item->ListName() + "' is no longer hidden because it is still being used."));
  // An ordinary visible item is none of this repair's business.
  EXPECT_FALSE(Keep(Amount, &base));
}

TEST_F(MergedJoin, AUsedJoinItemWhoseSourceIsGoneBecomesAGhost) {
  const TUID uid(0x50, 1);
  // Amount here is the fixture's table item, which hides the id constant of the same name declared
  // at the top.
  JoinItem(*Amount, uid);
  // The returned owner is dropped at once, so the source is destroyed and leaves no ghost. From
  // here on Amount may not be used.
  Cases->RemoveAttributeNoGhost(Amount->UID());
  DataSet.RebuildAttributeUIDCache(false);
  EXPECT_TRUE(Keep(DataSet.GetAttributeByUIDNoCreate(uid)));
  const TTableItem* ghost = DataSet.GetAttributeByUIDNoCreate(uid);
  ASSERT_NE(dynamic_cast<const TTableItemGhost*>(ghost), nullptr);
  // Keep was called without a base, so there is no name to take over and the ghost gets this fixed
  // one.
  EXPECT_EQ(ghost->Name(), "Ghost");
  EXPECT_THAT(Released, ElementsAre(uid));
  EXPECT_THAT(Warnings(App), ElementsAre("Added a ghost for 'Joined.Ghost' because it is still being used, but its "
                                         "base was deleted."));
}

// The ghost takes the base item's name and shows as a ghost; a join item has no tree node of its own, the
// ghost is given one at the root, as a removal that leaves a ghost gives it.
TEST_F(MergedJoin, TheGhostOfAUsedJoinItemTakesTheBaseNameAndATreeNode) {
  TApplication base(nullptr);
  base.InitNewApplication();
  const TUID uid(0x50, 1);
  const TTableItem* inBase = AddExpression(base.MultiDataSet().GetGlobalTable(), "Total", "1", uid);
  JoinItem(*Amount, uid);
  // Makes sure that the node found at the end was created by the repair and was not there from the
  // start.
  ASSERT_EQ(Join->AttributeTree.FindNode(uid), nullptr);
  Cases->RemoveAttributeNoGhost(Amount->UID());
  DataSet.RebuildAttributeUIDCache(false);
  EXPECT_TRUE(Keep(DataSet.GetAttributeByUIDNoCreate(uid), &base));
  const TTableItem* ghost = DataSet.GetAttributeByUIDNoCreate(uid);
  ASSERT_NE(dynamic_cast<const TTableItemGhost*>(ghost), nullptr);
  // The name comes from base's item with the same id, in its qualified short form. The display
  // name stays "Ghost" whatever the name is.
  EXPECT_EQ(ghost->Name(), inBase->QualifiedShortName());
  EXPECT_EQ(ghost->DisplayName(), "Ghost");
  const TSmallGroupedListItem* node = Join->AttributeTree.FindNode(uid);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->Type, glAttribute);
  EXPECT_EQ(node->Parent.UID, TUID::TreeRootId());
}

}  // namespace
