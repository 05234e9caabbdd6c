/*
 * Tests how a table set creates, adds, finds and clears its tables, keeps its attribute UID cache
 * in step with them, and resolves attributes, controls and actions by current and old names. Tests
 * of the tree add tables with AddTable, which also places a node, while the others use
 * AddTestTable, which makes none. Items pushed straight into FAttributeArray bypass the cache and
 * are unknown to UID lookups until RebuildAttributeUIDCache runs. TakeCollectedLogMessages empties
 * the log as it reads it, so a check sees just the lines logged since the previous take.
 */
#include "tables/UMultiDataSet.h"

#include "actions/UTableItemAction.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItemGhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace lu_test::uids;
using lu_test::AssertionLine;
using lu_test::ErrorText;
using lu_test::TableSetFixture;
using lu_test::tables::TTestControl;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

using TableSet = TableSetFixture;

TEST_F(TableSet, GlobalTableIsCreatedOnceAtTheTopOfTheTree) {
  EXPECT_TRUE(DataSet.Tables.empty());
  EXPECT_EQ(DataSet.GetTableByUID(T1), nullptr);
  EXPECT_EQ(DataSet.GetTableByUID(TUID(0, 2)), nullptr) << "the empty table is never listed";
  EXPECT_EQ(DataSet.EmptyTable->FUID, TUID(0, 2));
  EXPECT_EQ(DataSet.EmptyTable->MultiDataSet, &DataSet);

  // This call creates the table and its tree node, so the checks for an empty set have to come
  // before it. The later calls must return the same pointer and leave the count at one.
  TTable* global = DataSet.GetGlobalTable();
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->Name(), "Globals");
  EXPECT_TRUE(global->IsGlobal());
  ASSERT_EQ(DataSet.TableTree.size(), 1u);
  const TSmallGroupedListItem& node = *DataSet.TableTree[0];
  EXPECT_EQ(node.Item.UID, global->UID());
  EXPECT_EQ(node.Parent.UID, TUID::TreeRootId());
  EXPECT_EQ(node.Type, glTable);
  EXPECT_EQ(DataSet.GetGlobalTable(), global);
  EXPECT_EQ(DataSet.Tables.size(), 1u);
  EXPECT_EQ(DataSet.GetTableByName("globals"), global);
}

TEST_F(TableSet, ATableNamedGlobalsIsNoGlobalTable) {
  TTestTable* named = AddTestTable("Globals", T1);
  // Even with the flag that lets a table take part in global lookups, a table called "Globals" is
  // not taken for the set's own one. GetGlobalTable creates another, and since names ignore case
  // and this one is taken, it becomes "Globals2".
  named->FMayBeGlobal = true;
  TTable* global = DataSet.GetGlobalTable();
  EXPECT_NE(global, named);
  EXPECT_EQ(global->Name(), "Globals2");
  EXPECT_EQ(DataSet.GetTableByName("GLOBALS"), named);
}

TEST_F(TableSet, NamesOfTablesIgnoreCaseNamesOfGroupsDoNot) {
  TTable* orders = AddTestTable("Orders", T1);
  EXPECT_EQ(DataSet.GetTableByName("oRDERS"), orders);
  EXPECT_EQ(DataSet.GetTableByName("Order"), nullptr);
  auto group = std::make_unique<TTableGroup>();
  group->FUID = A;
  group->Name = "Sales";
  // Taken before the move below, which hands the group to the set and leaves the unique_ptr null.
  TTableGroup* sales = group.get();
  DataSet.TableGroups.Add(std::move(group));
  EXPECT_EQ(DataSet.GetTableGroupByName("Sales"), sales);
  EXPECT_EQ(DataSet.GetTableGroupByName("sales"), nullptr);
}

TEST_F(TableSet, AddingRefusesTablesThatCannotJoin) {
  AddTestTable("Orders", T1);
  TMultiDataSet other;
  struct Case {
    const char* name;
    std::function<std::unique_ptr<TTestTable>()> make;
    const char* report;
  };
  // One precondition is broken per row. The last two rows use T2, which is free, so the check for
  // a duplicate UID cannot be what stops them.
  const Case cases[] = {
      {"same UID", [] { return std::make_unique<TTestTable>("Copy", T1); }, "!GetTableByUID(table->UID())"},
      {"in another set",
       [&] {
         auto t = std::make_unique<TTestTable>("Other", T2);
         t->MultiDataSet = &other;
         return t;
       },
       "New table must not be in any multi-data set previously"},
      {"initialized item",
       [] {
         auto t = std::make_unique<TTestTable>("Busy", T2);
         auto item = std::make_unique<TTestItem>("x", A);
         // Sets hashes and the data flag by hand, so the item counts as initialized although no
         // computation ran.
         lu_test::SetPartiallyInitialized(*item, {5, 5});
         t->FAttributeArray.push_back(std::move(item));
         return t;
       },
       "Items in a table that is not in a multi dataset cannot be initialized"},
  };
  for (const Case& c : cases) {
    auto table = c.make();
    // Keeps what the failing call prints out of the test's output. The capture has to end before
    // the next row, as GoogleTest allows one capture of standard error at a time.
    testing::internal::CaptureStderr();
    const std::string report =
        ErrorText<lu::AssertionFailure>([&] { DataSet.AddTableWithoutNode(std::move(table), true); });
    testing::internal::GetCapturedStderr();
    EXPECT_THAT(report, HasSubstr(c.report)) << c.name;
    // Only "Orders" may be left: a refused table must not stay behind half added.
    EXPECT_EQ(DataSet.Tables.size(), 1u) << c.name;
  }
}

TEST_F(TableSet, AddedTablesGetNamesAndTreeNodes) {
  // An empty name is replaced by a default, and the second table gets a number because "New_table"
  // is taken by then.
  TTable* first = DataSet.AddTable(std::make_unique<TTestTable>("", T1), TUID::TreeRootId(), 0);
  TTable* second = DataSet.AddTable(std::make_unique<TTestTable>("", T2), TUID::TreeRootId(), 0);
  EXPECT_EQ(first->Name(), "New_table");
  EXPECT_EQ(second->Name(), "New_table2");

  const TUID groupNode = DataSet.TableTree[0]->NodeId;
  DataSet.TableTree[0]->Type = glTableGroup;  // the first node stands in for a group
  DataSet.AddTable(std::make_unique<TTestTable>("Inside", T3), groupNode, 0);
  ASSERT_EQ(DataSet.TableTree.size(), 3u);
  EXPECT_EQ(DataSet.TableTree[2]->Parent.UID, groupNode);

  // With 1 as the last argument the target node is a neighbour, not a parent. The first node still
  // has the type of a group, yet "After" goes to index 1 under the root, and the tree grows from
  // three nodes to four. With 0, as for "Inside" above, the new node becomes a child of the
  // target.
  const TUID firstNode = DataSet.TableTree[0]->NodeId;
  DataSet.AddTable(std::make_unique<TTestTable>("After", TUID(0x40, 4)), firstNode, 1);
  ASSERT_EQ(DataSet.TableTree.size(), 4u);
  EXPECT_EQ(DataSet.TableTree[1]->Item.UID, TUID(0x40, 4)) << "right after the first node";
  EXPECT_EQ(DataSet.TableTree[1]->Parent.UID, TUID::TreeRootId());
}

TEST_F(TableSet, ATableWhoseNodeCannotBePlacedIsNotAdded) {
  // No node has the UID (9, 9). The table itself would be acceptable, so the checks below show
  // that a failure to place the node also keeps the table out of the set.
  const std::string text = ErrorText<lu::AbandonChangesError>(
      [&] { DataSet.AddTable(std::make_unique<TTestTable>("Lost", T1), TUID(9, 9), 1); });
  EXPECT_EQ(text, "Add Table: Target node does not seem to be in this tree");
  EXPECT_TRUE(DataSet.Tables.empty());
  EXPECT_TRUE(DataSet.TableTree.empty());
}

TEST_F(TableSet, ClearRemovesTablesFromTheLastToTheFirst) {
  TTable* orders = DataSet.AddTable(std::make_unique<TTestTable>("Orders", T1), TUID::TreeRootId(), 0);
  TTable* lines = DataSet.AddTable(std::make_unique<TTestTable>("Lines", T2), TUID::TreeRootId(), 0);
  AddItem(orders, "Amount", A);
  AddItem(lines, "Price", B);
  std::vector<TUID> removed;
  // The callbacks are registered for A first and B second, but "Lines", added last, is cleared
  // first, so the expected order is B, A. The order thus comes from the removal and not from the
  // registration.
  for (const TUID& uid : {A, B}) App.RegisterUIDChangedCallback(uid, [&](const TUID& u) { removed.push_back(u); });
  DataSet.Clear();
  EXPECT_EQ(removed, (std::vector<TUID>{B, A}));
  EXPECT_TRUE(DataSet.Tables.empty());
  EXPECT_TRUE(DataSet.TableTree.empty());
  EXPECT_TRUE(DataSet.AttributeUIDCache.empty());
}

TEST_F(TableSet, EmptyAndUnconvertedUIDsNameNothing) {
  TTable* orders = AddTestTable("Orders", T1);
  // Putting an item with the unconverted UID into the cache shows that the lookups reject such a
  // UID even when the cache has an entry for it.
  TTestItem wrong("Wrong", TUID::UnconvertedOldId());
  wrong.FTable = orders;
  DataSet.AddToAttributeUIDCache(&wrong);
  for (const TUID& uid : {TUID(), TUID::UnconvertedOldId()}) {
    EXPECT_EQ(DataSet.GetAttributeByUID(uid), nullptr) << uid.ToString();
    EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(uid), nullptr) << uid.ToString();
  }
  // The item lives on the stack, so its entry has to leave the cache before the test ends and the
  // item is destroyed.
  DataSet.RemoveFromAttributeUIDCache(&wrong);
}

TEST_F(TableSet, TheBrokenReferenceIsAGhostInTheGlobalTable) {
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  EXPECT_TRUE(DataSet.Tables.empty()) << "the lookup without creation made nothing";

  // Unlike the lookup without creation, this one makes the ghost on demand, and the global table
  // to hold it. From then on both lookups find that same ghost, and neither adds a second table or
  // attribute.
  TTableItem* ghost = DataSet.GetAttributeByUID(TUID::BrokenReference());
  ASSERT_NE(ghost, nullptr);
  EXPECT_NE(dynamic_cast<TTableItemGhost*>(ghost), nullptr);
  EXPECT_EQ(ghost->Name(), "internal_BrokenReferenceAttribute");
  EXPECT_EQ(ghost->DisplayName(), "#REFERROR");
  EXPECT_EQ(ghost->UID(), TUID::BrokenReference());
  EXPECT_EQ(ghost->TempAttributeFor, taBrokenReferenceAttribute);
  EXPECT_EQ(ghost->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(DataSet.GetGlobalTable()->GetAttributes(), std::vector<TTableItem*>{ghost});

  EXPECT_EQ(DataSet.GetAttributeByUID(TUID::BrokenReference()), ghost);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID::BrokenReference()), ghost);
  EXPECT_EQ(DataSet.Tables.size(), 1u);
  EXPECT_EQ(DataSet.GetGlobalTable()->AttributeCount(), 1);
  EXPECT_EQ(DataSet.GetAttributeByUID(TUID(7, 7)), nullptr) << "no data cache, no restored item";
}

TEST_F(TableSet, RebuildWithComparisonReportsWhatTheCacheMissed) {
  TTable* orders = AddTestTable("Orders", T1);
  AddItem(orders, "Amount", A);
  DataSet.RebuildAttributeUIDCache(true);
  EXPECT_TRUE(TakeCollectedLogMessages().empty()) << "kept in step by the table operations";

  // A table added with attributes enters the cache only with the next rebuild.
  auto lines = std::make_unique<TTestTable>("Lines", T2);
  lines->FAttributeArray.push_back(std::make_unique<TTestItem>("Price", B));
  lines->FAttributeArray.push_back(std::make_unique<TTestItem>("Count", C));
  DataSet.AddTableWithoutNode(std::move(lines), true);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(B), nullptr);
  // An entry for an item of no table.
  TTestItem stray("Stray", TUID(0xD, 0xD));
  // AddTableWithoutNode and this direct call put the cache out of step in both directions: B and C
  // are in a table but not in the cache, while the stray item is in the cache but in no table.
  DataSet.AddToAttributeUIDCache(&stray);

  DataSet.RebuildAttributeUIDCache(true);
  const auto messages = TakeCollectedLogMessages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0], "Error: Attribute uid cache was invalid.");
  // The order of the differences is left open. A stale entry is reported by UID, with each half of
  // (0xD, 0xD) written as 16 hex digits, and a missed item by its name.
  EXPECT_THAT(std::vector<std::string>(messages.begin() + 1, messages.end()),
              UnorderedElementsAre("Error: InOldNotInNew: 000000000000000D000000000000000D.",
                                   "Error: InNewNotInOld: Price.", "Error: InNewNotInOld: Count."));
  EXPECT_NE(DataSet.GetAttributeByUIDNoCreate(C), nullptr);

  // Silence here proves that the comparison also replaced the cache: the stray entry is gone and
  // both items of "Lines" are in, so there is nothing left to report.
  DataSet.RebuildAttributeUIDCache(true);
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

// The check after a request is skipped while no attribute list changed; an edit past the table's
// operations is a change all the same.
TEST_F(TableSet, RebuildWithComparisonSeesEditsPastTheTableOperations) {
  TTable* orders = AddTestTable("Orders", T1);
  AddItem(orders, "Amount", A);
  // This quiet check is the state that later changes are measured against. The push_back below
  // does not go through AddAttribute, so if only table operations counted as changes, the next
  // check would be skipped and "Price" would stay unknown.
  DataSet.RebuildAttributeUIDCache(true);
  ASSERT_TRUE(TakeCollectedLogMessages().empty());

  orders->FAttributeArray.push_back(std::make_unique<TTestItem>("Price", B));
  DataSet.RebuildAttributeUIDCache(true);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre("Error: Attribute uid cache was invalid.", "Error: InNewNotInOld: Price."));

  DataSet.RebuildAttributeUIDCache(true);
  EXPECT_TRUE(TakeCollectedLogMessages().empty()) << "repaired by the first check";
  EXPECT_NE(DataSet.GetAttributeByUIDNoCreate(B), nullptr);
}

TEST_F(TableSet, RebuildRefusesAUIDInTwoTables) {
  TTable* orders = AddTestTable("Orders", T1);
  AddItem(orders, "Amount", A);
  auto copy = std::make_unique<TTestTable>("Copy", T2);
  // The tables have different UIDs, so adding the copy succeeds, and the clash of the two items
  // shows only in the rebuild. "Orders" comes first and enters A; the item of "Copy" then finds A
  // taken and trips the assertion.
  copy->FAttributeArray.push_back(std::make_unique<TTestItem>("Amount", A));
  DataSet.AddTableWithoutNode(std::move(copy), true);
  EXPECT_THAT(AssertionLine([&] { DataSet.RebuildAttributeUIDCache(false); }),
              HasSubstr("!AttributeUIDCache.contains(a->UID())"));
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A)->Table(), orders) << "entries before the duplicate stay";
}

// One plain table, "Orders", and two global ones, "Settings" and "More". "Rate" is in one global
// table alone, while "Region" is in all three tables, so one name gives a single global hit and
// the other an ambiguous one. Tests that add or count items with these names depend on this
// layout.
class GlobalLookups : public TableSetFixture {
 protected:
  TTestTable* Orders = nullptr;
  TTestTable* G1 = nullptr;
  TTestTable* G2 = nullptr;

  void SetUp() override {
    // Has to run first: it fixes the UID seed and opens the application before tables are added.
    TableSetFixture::SetUp();
    Orders = AddTestTable("Orders", T1);
    G1 = AddTestTable("Settings", T2);
    G1->FMayBeGlobal = true;
    G2 = AddTestTable("More", T3);
    G2->FMayBeGlobal = true;
    AddItem(Orders, "Region");
    AddItem(G1, "Rate");
    AddItem(G1, "Region");
    AddItem(G2, "Region");
  }
};

TEST_F(GlobalLookups, OnlyASingleGlobalHitCounts) {
  EXPECT_EQ(DataSet.FindAttribute(afPath, "Rate")->Table(), G1);
  EXPECT_EQ(DataSet.FindAttribute(afPath, "Region"), nullptr) << "two global tables have it";
  // Taking "More" out of the global tables leaves "Settings" as the single hit for "Region". The
  // item of the same name in "Orders" does not make it ambiguous again.
  G2->FMayBeGlobal = false;
  EXPECT_EQ(DataSet.FindAttribute(afPath, "Region")->Table(), G1) << "a plain table is never searched";
}

TEST_F(GlobalLookups, AUserNameWithATablePartNeedsAGlobalTable) {
  // The table part is compared without regard to case, but FindAttribute accepts it only for a
  // global table, so "Orders.Region" gives null. FindAttributeByFullName also reaches plain
  // tables. There a name without a table part falls back to the global tables under afUser, and
  // breaks an assertion under afFull.
  EXPECT_EQ(DataSet.FindAttribute(afUser, "settings.Rate")->Table(), G1);
  EXPECT_EQ(DataSet.FindAttribute(afUser, "Orders.Region"), nullptr);
  EXPECT_EQ(DataSet.FindAttributeByFullName(afUser, "ORDERS.region")->Table(), Orders);
  EXPECT_EQ(DataSet.FindAttributeByFullName(afFull, "Orders.Region")->Table(), Orders);
  EXPECT_EQ(DataSet.FindAttributeByFullName(afFull, "Nowhere.Region"), nullptr);
  EXPECT_EQ(DataSet.FindAttributeByFullName(afUser, "Rate")->Table(), G1);
  EXPECT_THAT(AssertionLine([&] { DataSet.FindAttributeByFullName(afFull, "Rate"); }), HasSubstr("false"));
}

// A union table, whose name lookup compares the names as they are.
struct TUnionTable : TTestTable {
  using TTestTable::TTestTable;
  // Case matters here and the find mode is ignored, so this lookup alone would match neither
  // "total" nor "TOTAL" with an item named "?U.Total". The old-name search therefore has to find
  // the item in another way. The result is -1 when no name is equal.
  int32_t IndexOfAttributeName(TAttributeFind, const std::string& name) const override {
    for (int32_t i = 0; i < AttributeCount(); ++i)
      if (AttributeAt(i)->Name() == name) return i;
    return -1;
  }
};

TEST_F(GlobalLookups, OldNamesFindUnionAttributesWithoutTheirMarker) {
  TTable* sales = DataSet.AddTableWithoutNode(std::make_unique<TUnionTable>("Sales", TUID(0x40, 4)), true);
  TTableItem* unionItem = AddItem(sales, "placeholder");
  // Type and name are set after the item was added, which turns a plain test item into a union
  // attribute. The search drops the "?U." and ignores case, so "sales.total" leads to "?U.Total"
  // in "Sales".
  unionItem->Typeid = attUnion;
  unionItem->FName = "?U.Total";
  EXPECT_EQ(DataSet.FindAttributeByOldName("sales.total"), unionItem);
  EXPECT_EQ(DataSet.FindAttributeByOldName("Orders.Region")->Table(), Orders);
  EXPECT_EQ(DataSet.FindAttributeByOldName("Rate")->Table(), G1) << "a plain name searches the global tables";
  EXPECT_EQ(DataSet.FindTableItemByName("Sales.TOTAL"), unionItem);
}

TEST_F(GlobalLookups, OldControlNames) {
  TTableItem* filter = Orders->AddAttribute(std::make_unique<TTestControl>("Filter"), false, false);
  EXPECT_EQ(DataSet.FindControlByOldName("Fil ter", nullptr), nullptr) << "no identifier";
  EXPECT_EQ(DataSet.FindControlByOldName("filter", nullptr), filter);
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", Orders), filter);
  EXPECT_EQ(DataSet.FindControlByOldName("Region", Orders), nullptr) << "not a control";
  // A second control of the name makes the search over all tables ambiguous, which throws instead
  // of picking one. Naming "Orders" still works, because its own control is found before the other
  // tables matter.
  G1->AddAttribute(std::make_unique<TTestControl>("Filter"), false, false);
  EXPECT_EQ(ErrorText<lu::exception>([&] { DataSet.FindControlByOldName("Filter", nullptr); }),
            "Duplicate filter name in old application: Filter");
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", Orders), filter) << "the table's own control comes first";
}

// An item of a join table that stands for an item of another table.
struct TStandIn : TTestItem {
  // Not owned. The item belongs to its own table and has to outlive the lookups that resolve to
  // it.
  TTableItem* StandsFor;
  TStandIn(std::string name, TTableItem* standsFor) : TTestItem(std::move(name)), StandsFor(standsFor) {}
  // Both arguments are ignored, so the item stands for the same target whichever table is asked
  // about.
  TTableItem* ResolveForTable(TBaseOptions, const TTable*) override { return StandsFor; }
};

// A control of a plain table is given as the item that stands for it in the table asked about.
TEST_F(GlobalLookups, OldControlNamesGiveTheTablesOwnItemForTheControl) {
  TTableItem* filter = Orders->AddAttribute(std::make_unique<TTestControl>("Filter"), false, false);
  TTestTable* joined = AddTestTable("Joined", TUID(0x40, 4));
  TTableItem* shown = joined->AddAttribute(std::make_unique<TStandIn>("Shown", filter), false, false);
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", joined), shown) << "found among all tables, then its stand-in";
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", nullptr), filter);

  // Added after "Shown" and standing for the same control, this item still wins, so a match by
  // name goes before the order of the items. Hiding it below brings "Shown" back.
  TTableItem* named = joined->AddAttribute(std::make_unique<TStandIn>("Filter", filter), false, false);
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", joined), named) << "the table's item of the name resolves to it";
  named->FAvailability = aaHidden;
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", joined), shown)
      << "hidden, it is no name match; the first item that stands for the control is";
  // No item of this table stands for the control and its item of the name is hidden, so the lookup
  // falls back to the control in "Orders".
  TTestTable* plain = AddTestTable("Plain", TUID(0x50, 5));
  AddItem(plain, "Filter")->FAvailability = aaHidden;
  EXPECT_EQ(DataSet.FindControlByOldName("Filter", plain), filter) << "a hidden item of the name is passed over";
}

// Old documents name actions: "Action_" and the name first, else the last action of the name itself.
TEST_F(GlobalLookups, OldActionNames) {
  // Gives the action its own UID, since several actions below share a name, and returns the
  // pointer that the table hands back on taking ownership.
  const auto addAction = [](TTable* table, const std::string& name) {
    auto action = std::make_unique<TTableItemAction>(nullptr);
    action->AssignNewUID();
    action->SetName(name);
    return table->AddAttribute(std::move(action), false, false);
  };
  TTableItem* inOrders = addAction(Orders, "Go");
  TTableItem* inSettings = addAction(G1, "Go");
  TTableItem* send = addAction(G2, "Send");
  TTableItem* exact = addAction(G2, "Action_Send");
  TTableItem* spaced = addAction(G1, "Se_nd");
  // "Go" is in "Orders" and in "Settings", which was added later, so the action of "Settings" is
  // the result. For "SEND" the item called "Action_Send" is preferred to the one called "Send". In
  // "Se nd" the space becomes an underscore, which leads to "Se_nd".
  EXPECT_EQ(DataSet.FindActionByName("go", nullptr), inSettings) << "the last of the name";
  EXPECT_EQ(DataSet.FindActionByName("Go", G1), inSettings) << "a global table's action itself";
  EXPECT_EQ(DataSet.FindActionByName("SEND", Orders), exact) << "the exact match before the name";
  EXPECT_NE(send, exact);
  EXPECT_EQ(DataSet.FindActionByName("Se nd", nullptr), spaced) << "the identifier form of the name";
  EXPECT_EQ(DataSet.FindActionByName("Region", Orders), nullptr) << "not an action";

  // An action of a plain table is given as the table's item that stands for it.
  TTableItem* run = addAction(Orders, "Run");
  TTestTable* joined = AddTestTable("Joined", TUID(0x40, 4));
  EXPECT_EQ(DataSet.FindActionByName("Run", joined), run) << "no item stands for it";
  TTableItem* shown = joined->AddAttribute(std::make_unique<TStandIn>("Shown", run), false, false);
  EXPECT_EQ(DataSet.FindActionByName("Run", joined), shown);
  // A plain test item, neither an action nor a TStandIn. Its name alone puts it before "Shown",
  // which does stand for the action.
  TTableItem* named = AddItem(joined, "Run");
  EXPECT_EQ(DataSet.FindActionByName("Run", joined), named) << "the table's visible item of the action's name";
  EXPECT_EQ(DataSet.FindActionByName("Go", joined), inSettings);
  (void)inOrders;

  // Plain names may repeat and the last one wins, but the form with "Action_" has to be unique: a
  // second "Action_Send", in whichever table, breaks the assertion.
  addAction(Orders, "Action_Send");
  EXPECT_THAT(AssertionLine([&] { DataSet.FindActionByName("Send", nullptr); }), HasSubstr("!res"));
}

// A ghost left for a removed action keeps the action's category but is no action.
TEST_F(GlobalLookups, OldActionNamesPassOverGhostsOfActions) {
  // The ghost has the preferred form of the name and the category of an action, so a search that
  // went by those two alone would return it.
  auto ghost = std::make_unique<TTableItemGhost>(Orders, nullptr, catAction);
  ghost->AssignNewUID();
  ghost->SetName("Action_Go");
  Orders->AddAttribute(std::move(ghost), false, false);
  EXPECT_EQ(DataSet.FindActionByName("Go", nullptr), nullptr);
  auto action = std::make_unique<TTableItemAction>(nullptr);
  action->AssignNewUID();
  action->SetName("Action_Go");
  // The real action has the same name as the ghost. Two actions called "Action_Go" would break the
  // assertion on duplicates, so finding this one shows that the ghost is not counted as a match
  // either.
  TTableItem* go = G1->AddAttribute(std::move(action), false, false);
  EXPECT_EQ(DataSet.FindActionByName("Go", nullptr), go);
}

}  // namespace
