/*
 * Exercises adding, removing, replacing, renaming and finding the attributes of a table, and
 * checks how each change reaches the state shared by the table set: the UID cache, the attribute
 * trees, the dependency tracker, the change callbacks and the log. The first fixture builds a
 * table with two attributes, and its tests mostly make one change and compare what is left. The
 * second runs short scripts of naming steps and compares the final list of names. Loops over cases
 * either rebuild the fixture by hand or use a table with a UID of its own, because the set refuses
 * a UID it already knows.
 */
#include "tables/UTable.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/RefItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace lu_test::uids;
using lu_test::AssertionLine;
using lu_test::TableSetFixture;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;

// Gives the names in array order with nothing filtered out, so a comparison checks positions as
// well as spelling, and ghosts, hidden attributes and join attributes count too.
std::vector<std::string> Names(const TTable& table) {
  std::vector<std::string> names;
  for (const TTableItem* a : table.GetAttributes()) names.push_back(a->Name());
  return names;
}

// Orders with the attributes Amount (A) and Price (B), registered in the table set.
class TableAttributes : public TableSetFixture {
 protected:
  TTestTable* Orders = nullptr;
  // Both pointers refer to items that Orders holds by unique_ptr. After a removal or replacement
  // they stay valid only while the test keeps the unique_ptr that the call returned.
  TTableItem* Amount = nullptr;
  TTableItem* Price = nullptr;
  // UIDs in the order of the callbacks, repeats included. SetUp does not clear it, so the tests
  // that call SetUp again inside a loop do not compare it.
  std::vector<TUID> Notified;

  // The base set-up has to come first, since the tables are added to the set it prepares. C gets a
  // callback although no attribute carries it yet, so that tests which add an attribute under C
  // can see it go.
  void SetUp() override {
    TableSetFixture::SetUp();
    Orders = AddTestTable("Orders", T1);
    Amount = AddItem(Orders, "Amount", A);
    Price = AddItem(Orders, "Price", B);
    for (const TUID& uid : {A, B, C})
      App.RegisterUIDChangedCallback(uid, [this](const TUID& u) { Notified.push_back(u); });
  }
};

// Two attributes without name or UID are added, so everything checked below is supplied by
// AddAttribute. Its third argument asks for a unique name.
TEST_F(TableAttributes, AddingGivesUIDsNamesAndCacheEntries) {
  std::vector<TTableItem*> added;
  const auto lines = AttrLines([&] {
    added.push_back(Orders->AddAttribute(std::make_unique<TTestItem>(""), false, true));
    added.push_back(Orders->AddAttribute(std::make_unique<TTestItem>(""), false, true));
  });
  EXPECT_EQ(added[0]->Name(), "A_0");
  EXPECT_EQ(added[0]->DisplayName(), "A_0");
  // The second attribute starts from the same default name. A_0 is taken by then, so the first
  // free number, 2, is appended to the whole name: "A_0" + "2".
  EXPECT_EQ(added[1]->Name(), "A_02");
  EXPECT_FALSE(added[0]->UID().empty());
  EXPECT_NE(added[0]->UID(), added[1]->UID());
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(added[1]->UID()), added[1]);
  EXPECT_EQ(added[1]->Table(), Orders);
  EXPECT_THAT(lines, ElementsAre("Attr: ADDATTR Orders.A_0 (" + added[0]->UID().ToString() + ")",
                                 "Attr: ADDATTR Orders.A_0 (" + added[1]->UID().ToString() + ")"))
      << "logged before the name is made unique";
}

TEST_F(TableAttributes, AddingRefusesAUIDTheSetKnows) {
  TTable* lines = AddTestTable("Lines", T2);
  EXPECT_THAT(AssertionLine([&] { AddItem(lines, "Copy", A); }),
              HasSubstr("a->UID() == TUID::BrokenReference() || !MultiDataSet"));
  // The refusal comes before the item is stored, so the second table stays empty and the cache
  // still leads to the attribute that owns the UID.
  EXPECT_EQ(lines->AttributeCount(), 0);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), Amount);
}

// The table knows the set through its pointer but was never added to it. Adding a UID that the set
// already has is therefore accepted, and the cache entry is not redirected to the copy.
TEST_F(TableAttributes, ATableOutsideTheSetLeavesTheCacheAlone) {
  TTestTable loose("Loose", T2);
  loose.MultiDataSet = &DataSet;
  AddItem(&loose, "Copy", A);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), Amount);
  // Reset while the table is still alive, so that nothing run during its destruction can work on
  // the set through this pointer.
  loose.MultiDataSet = nullptr;
}

TEST_F(TableAttributes, OnlyPublicAttributesReachJoinTables) {
  TTestTable* join = AddTestTable("Join", T2);
  // Uses is what makes a table a candidate for joins. The table named Other has no such entry and
  // must get no request.
  join->Uses = {Orders};
  TTestTable* other = AddTestTable("Other", T3);
  auto hidden = std::make_unique<TTestItem>("Private");
  hidden->FAvailability = aaPrivate;
  // Both additions pass true as the second argument, the one that offers a new attribute to the
  // join tables. What differs is the availability, so the missing request here is due to aaPrivate
  // alone.
  Orders->AddAttribute(std::move(hidden), true, false);
  EXPECT_TRUE(join->JoinRequests.empty());
  TTableItem* shown = Orders->AddAttribute(std::make_unique<TTestItem>("Public"), true, false);
  EXPECT_EQ(join->JoinRequests, std::vector<TTableItem*>{shown});
  EXPECT_TRUE(other->JoinRequests.empty());
}

TEST_F(TableAttributes, RemovingLeavesAGhostInTheSamePlace) {
  // Set to something other than the default, so that the check on the ghost below shows the
  // availability being carried over.
  Amount->FAvailability = aaPrivate;
  // Declared outside the lambda so that the removed attribute outlives it; otherwise Amount would
  // dangle at the comparison below.
  std::unique_ptr<TTableItem> removed;
  const auto lines = AttrLines([&] { removed = Orders->RemoveAttribute(Amount, adLeaveGhost, catUnknown); });
  EXPECT_EQ(removed.get(), Amount);
  TTableItem* ghost = Orders->AttributeAt(0);
  ASSERT_NE(dynamic_cast<TTableItemGhost*>(ghost), nullptr);
  EXPECT_EQ(ghost->UID(), A);
  EXPECT_EQ(ghost->Name(), "Amount");
  EXPECT_EQ(ghost->Availability(), aaPrivate);
  // The ghost ends up in catBasic although the removal was called with catUnknown.
  EXPECT_EQ(ghost->Category(), catBasic);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), ghost);
  // Fatal when it fails, because the next lines index the first node. The node hangs directly
  // under the root.
  ASSERT_EQ(Orders->AttributeTree.size(), 1u) << "the ghost shows in the tree";
  EXPECT_EQ(Orders->AttributeTree[0]->Item.UID, A);
  EXPECT_EQ(Orders->AttributeTree[0]->Parent.UID, TUID::TreeRootId());
  EXPECT_EQ(Orders->AttributeTree[0]->Type, glAttribute);
  EXPECT_EQ(Notified, std::vector<TUID>{A});
  EXPECT_THAT(lines, ElementsAre("Attr: DELATTR Orders.Amount (" + A.ToString() + ")"));
}

TEST_F(TableAttributes, ATemporaryAttributeLeavesNoGhost) {
  // This mark overrides the adLeaveGhost passed below: the attribute goes completely, with its
  // cache entry and its tree node.
  Amount->TempAttributeFor = taExpressionEditor;
  // A tree node has a UID of its own, (0xE, 0xE) here, and Item.UID names the attribute it shows.
  // The removal has to find the node by the latter.
  TSmallGroupedListItem* node = Orders->AttributeTree.AddNode(TUID(0xE, 0xE));
  node->Item.UID = A;
  const auto removed = Orders->RemoveAttribute(Amount, adLeaveGhost, catUnknown);
  EXPECT_EQ(Names(*Orders), std::vector<std::string>{"Price"});
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), nullptr);
  EXPECT_TRUE(Orders->AttributeTree.empty());
}

TEST_F(TableAttributes, RemovingWithDescendentsTakesDependentItemsAlong) {
  TTestTable* join = AddTestTable("Join", T2);
  join->Uses = {Orders};
  auto joined = std::make_unique<TTestItem>("JoinedAmount", C);
  // RemovedWith ties this attribute of another table to A. The attribute "Own" has no such tie and
  // must stay.
  joined->RemovedWith = A;
  join->AddAttribute(std::move(joined), false, false);
  AddItem(join, "Own");
  const auto removed = Orders->RemoveAttribute(Amount, adRemoveAndDescendents, catUnknown);
  EXPECT_EQ(Names(*Orders), std::vector<std::string>{"Price"});
  EXPECT_EQ(Names(*join), std::vector<std::string>{"Own"});
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(C), nullptr);
  // The dependent attribute is reported before the one it hung on: C first, then A.
  EXPECT_EQ(Notified, (std::vector<TUID>{C, A}));
}

// Only a removal with descendants breaks the references to the attribute: viewer lists point to the
// broken reference, node-information columns of it are dropped.
TEST_F(TableAttributes, RemovingWithDescendentsBreaksTheReferences) {
  using TEntries = std::vector<std::pair<TUID, std::string>>;
  struct Case {
    const char* name;
    TAttributeDelete mode;
    TEntries viewer;
    TEntries columns;
  };
  // The same two lists go into every table and every case, so the expected lists can be compared
  // against them directly.
  const TEntries viewer{{A, "a"}, {B, "b"}};
  const TEntries columns{{B, "b"}, {A, "a"}, {TUID::BrokenReference(), "old"}};
  // With descendants, the viewer entry {A, "a"} becomes {BrokenReference, "a"}: its place and text
  // stay, only the UID changes. The columns lose A and also the entry "old", which pointed to the
  // broken reference beforehand, so only B is left. The other two modes must leave both lists
  // exactly as they were.
  const Case cases[] = {
      {"with descendants", adRemoveAndDescendents, {{TUID::BrokenReference(), "a"}, {B, "b"}}, {{B, "b"}}},
      {"unused with descendants", adRemoveUnusedAttributeAndDescendents, viewer, columns},
      {"leaving a ghost", adLeaveGhost, viewer, columns},
  };
  for (const Case& c : cases) {
    // Each removal uses up the fixture, so it is built anew per case. TearDown goes first because
    // the framework has already run SetUp once, and the last SetUp here is matched by the
    // framework's own TearDown. Clear empties the set so that the same UIDs can be added again.
    TearDown();
    DataSet.Clear();
    SetUp();
    TTestTable* other = AddTestTable("Other", T2);
    // The table that owns the attribute and an unrelated one get the same lists, since the removal
    // has to correct every table that mentions the UID and not just its own.
    for (TTable* table : {static_cast<TTable*>(Orders), static_cast<TTable*>(other)}) {
      table->FViewerAttributesList = viewer;
      table->FNodeInfoColumns = columns;
    }
    const auto removed = Orders->RemoveAttribute(Amount, c.mode, catUnknown);
    for (const TTable* table : {static_cast<TTable*>(Orders), static_cast<TTable*>(other)}) {
      EXPECT_EQ(table->FViewerAttributesList, c.viewer) << c.name << " " << table->Name();
      EXPECT_EQ(table->FNodeInfoColumns, c.columns) << c.name << " " << table->Name();
    }
  }
}

// Removed outright, an attribute leaves what read it pointing at the broken reference: the items
// that read it or an item that went with it, the tables computed from it, and anything saved in the
// application that refers to it without having registered as its reader (an item of another table, a
// dashboard's view). A ghost keeps the UID. A temporary attribute read only by temporary items is
// broken for its readers and for the saved application alike.
TEST_F(TableAttributes, RemovingWithDescendentsPointsItsReadersAtTheBrokenReference) {
  const TUID joined = C, direct(0xD, 0xD), throughJoined(0xE, 0xE), inside(0xF, 0xF);
  struct Case {
    const char* name;
    TAttributeDelete mode;
    TTmpAttributeUse kind;
    // The UIDs that three groups of readers must hold afterwards: those that read A through a
    // registered link, the one that reads the joined attribute, and those with no registration at
    // all.
    TUID toAmount;
    TUID toJoined;
    TUID toUnregistered;
  };
  const TUID broken = TUID::BrokenReference();
  // With a ghost nothing moves: A still exists as a ghost, and the joined attribute was never
  // removed, so its reader keeps C. In the other two cases both attributes go, and every reader
  // ends at the broken reference.
  const Case cases[] = {
      {"with descendants", adRemoveAndDescendents, taNone, broken, broken, broken},
      {"leaving a ghost", adLeaveGhost, taNone, A, joined, A},
      {"temporary", adRemoveAndDescendents, taLookupAttribute, broken, broken, broken},
  };
  // The dashboard belongs to the application and not to the table set, so it is made once and
  // survives the rebuilding in the loop.
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  auto* chart = static_cast<TDashboardItemView*>(
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board), TUID::TreeRootId()));
  for (const Case& c : cases) {
    TearDown();
    DataSet.Clear();
    SetUp();
    TTestTable* readers = AddTestTable("Readers", T2);
    readers->Uses = {Orders};
    auto carried = std::make_unique<TTestItem>("Joined", joined);
    // Makes the joined attribute go together with A, which gives one reader whose source is
    // removed only indirectly.
    carried->RemovedWith = A;
    TTableItem* joinedItem = readers->AddAttribute(std::move(carried), false, false);
    // Adds an item that reads one UID. The cast is valid because the item was just made as a
    // TRefItem and AddAttribute hands the same object back under its base type.
    const auto addReader = [](TTable* table, const char* name, const TUID& uid, const TUID& reads) {
      auto* item = static_cast<lu_test::TRefItem*>(
          table->AddAttribute(std::make_unique<lu_test::TRefItem>(name, uid), false, false));
      item->Attr.UID = reads;
      return item;
    };
    lu_test::TRefItem* directReader = addReader(readers, "Direct", direct, A);
    lu_test::TRefItem* joinedReader = addReader(readers, "ThroughJoined", throughJoined, joined);
    // This reader sits in the table T3 and is not entered in the tracker. It is reached through
    // the dependent-table entry made for Amount further down.
    lu_test::TRefItem* tableReader = addReader(AddTestTable("Computed", T3), "Inside", inside, A);
    // Neither the tracker nor a dependent-table entry mentions this item, so only a search through
    // the application's stored references can find it.
    lu_test::TRefItem* unregistered =
        addReader(AddTestTable("Elsewhere", TUID(0x71, 0x71)), "Unregistered", TUID(0x71, 1), A);
    // The dashboard outlives the cases and an earlier one may have left the broken reference here,
    // so the UID is set back to A each time.
    chart->FView->Settings.UserSizeAttribute.UID = A;
    // Marks the two attributes that may be removed and the two readers in the tracker with the
    // same kind, so that in the temporary case a temporary attribute is read by temporary items.
    for (TTableItem* item : std::initializer_list<TTableItem*>{Amount, joinedItem, directReader, joinedReader})
      item->TempAttributeFor = c.kind;
    lu_test::SetPartiallyInitialized(*Amount, {3, 3});
    lu_test::SetPartiallyInitialized(*joinedItem, {4, 4});
    // The first argument is the reader and the second what it reads. Nothing is computed in this
    // test, so the links are entered by hand: joined and direct read A, and throughJoined reads
    // joined, one step further away.
    DataSet.DependencyTracker.AddDependencies(joined, {A});
    DataSet.DependencyTracker.AddDependencies(direct, {A});
    DataSet.DependencyTracker.AddDependencies(throughJoined, {joined});
    Amount->FDependentTables.emplace(T3, "");

    const auto removed = Orders->RemoveAttribute(Amount, c.mode, catUnknown);
    EXPECT_EQ(directReader->Attr.UID, c.toAmount) << c.name;
    EXPECT_EQ(joinedReader->Attr.UID, c.toJoined) << c.name;
    EXPECT_EQ(tableReader->Attr.UID, c.toAmount) << c.name;
    EXPECT_EQ(unregistered->Attr.UID, c.toUnregistered) << c.name;
    EXPECT_EQ(chart->FView->Settings.UserSizeAttribute.UID, c.toUnregistered) << c.name;
  }
}

TEST_F(TableAttributes, RemovalRefusals) {
  // Never added to a table, so looking for its position gives a negative index and the assertion
  // stops the removal.
  TTestItem stranger("Stranger", TUID(0xF, 0xF));
  EXPECT_THAT(AssertionLine([&] { Orders->RemoveAttribute(&stranger, adLeaveGhost, catUnknown); }),
              HasSubstr("Index >= 0"));
  // An attribute that is being computed must not be removed. The flag is taken back afterwards so
  // that the later steps find the attribute idle again.
  Price->FInitializationState.SetInitializing(true);
  EXPECT_THAT(AssertionLine([&] { Orders->RemoveAttribute(Price, adLeaveGhost, catUnknown); }),
              HasSubstr("!a->Initializing()"));
  Price->FInitializationState.SetInitializing(false);
  // No attribute of Orders has the UID C. The variant that takes a UID refuses an unknown one as
  // well, and does not return an empty pointer.
  EXPECT_THAT(AssertionLine([&] { Orders->RemoveAttributeNoGhost(C); }), HasSubstr("idx != -1"));
}

TEST_F(TableAttributes, RemovingWithoutGhost) {
  TSmallGroupedListItem* node = Orders->AttributeTree.AddNode(TUID(0xE, 0xE));
  node->Item.UID = B;
  // Gives the attribute a state, without which the later check that the removal cleared it might
  // hold from the start.
  lu_test::SetPartiallyInitialized(*Price, {3, 3});
  const auto removed = Orders->RemoveAttributeNoGhost(B);
  EXPECT_EQ(removed.get(), Price);
  // The caller gets a detached item: no table and no computed state, but still the same object.
  EXPECT_EQ(removed->Table(), nullptr);
  EXPECT_FALSE(removed->PartiallyInitialized());
  EXPECT_EQ(Names(*Orders), std::vector<std::string>{"Amount"});
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(B), nullptr);
  EXPECT_TRUE(Orders->AttributeTree.empty());
  EXPECT_EQ(Notified, std::vector<TUID>{B});
}

TEST_F(TableAttributes, ReplacingKeepsUIDAndAvailability) {
  Amount->FAvailability = aaHidden;
  // Position 0 holds A, and a replacement must carry the UID it replaces, so C is refused.
  EXPECT_THAT(AssertionLine([&] { Orders->ReplaceAttribute(std::make_unique<TTestItem>("Other", C), 0, false); }),
              HasSubstr("FAttributeArray[Index]->UID() == c->UID()"));
  // The name belongs to the attribute at position 1, so the replacement clashes with a neighbour
  // and gets the number 2. The name of the attribute being replaced would not count.
  auto replacement = std::make_unique<TTestItem>("Price", A);
  TTableItem* raw = replacement.get();
  const auto replaced = Orders->ReplaceAttribute(std::move(replacement), 0, true);
  // Holding the old item keeps Amount valid for this comparison.
  EXPECT_EQ(replaced.get(), Amount);
  EXPECT_EQ(Orders->AttributeAt(0), raw);
  EXPECT_EQ(raw->Table(), Orders);
  EXPECT_EQ(raw->Availability(), aaHidden);
  EXPECT_EQ(raw->Name(), "Price2") << "made unique against the other attributes";
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), raw);
  // The replacement keeps one UID, yet A is reported twice by now.
  EXPECT_EQ(Notified, (std::vector<TUID>{A, A}));
}

TEST_F(TableAttributes, SwappingUIDs) {
  TSmallGroupedListItem* nodeA = Orders->AttributeTree.AddNode(TUID(0xE, 1));
  nodeA->Item = {A, "text a"};
  TSmallGroupedListItem* nodeB = Orders->AttributeTree.AddNode(TUID(0xE, 2));
  nodeB->Item = {B, "text b"};

  // The last argument says whether the tree follows. Without it the two items and their cache
  // entries trade places, while the nodes go on naming the UIDs they had.
  Orders->SwapUIDs(A, B, false);
  EXPECT_EQ(Amount->UID(), B);
  EXPECT_EQ(Price->UID(), A);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), Price);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(B), Amount);
  EXPECT_EQ(nodeA->Item.UID, A) << "the tree is left alone";
  EXPECT_EQ(Notified, (std::vector<TUID>{A, B}));

  // Swaps back, this time with the tree. Amount goes from B to A again, and the node that showed A
  // now shows B and loses its text "text a", which described the other attribute.
  Orders->SwapUIDs(A, B, true);
  EXPECT_EQ(Amount->UID(), A);
  EXPECT_EQ(nodeA->Item.UID, B);
  EXPECT_EQ(nodeA->Item.Name, "");
  EXPECT_EQ(nodeB->Item.UID, A);

  TTable* lines = AddTestTable("Lines", T2);
  AddItem(lines, "Elsewhere", C);
  // C exists in the set but in another table. Both UIDs have to belong to the table that is asked,
  // and the refusal leaves the cache unchanged.
  EXPECT_THAT(AssertionLine([&] { Orders->SwapUIDs(A, C, false); }), HasSubstr("Assertion failed: t."));
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), Amount);
}

TEST_F(TableAttributes, IndexOfNames) {
  // With Amount and Price at 0 and 1, the three items added here take the positions 2, 3 and 4.
  AddItem(Orders, "Hidden")->FAvailability = aaHidden;
  AddItem(Orders, "Temp")->TempAttributeFor = taTableFilter;
  AddItem(Orders, "Editor")->TempAttributeFor = taExpressionEditor;
  struct Case {
    TAttributeFind find;
    const char* name;
    int32_t index;
  };
  // A full name needs the table, the dot and the attribute: "orders.PRICE" gives 1, letter case
  // ignored, while "Price" alone gives -1. A user's name leaves out hidden attributes and those
  // made for a table filter, but finds the one made for the expression editor at 4. The beginning
  // of a name, such as "Amoun", is no match.
  const Case cases[] = {
      {afFull, "orders.PRICE", 1}, {afFull, "Orders.", -1}, {afFull, "Price", -1}, {afFull, "Ord", -1},
      {afUser, "amount", 0},       {afPath, "Amoun", -1},   {afUser, "", -1},      {afUser, "Hidden", -1},
      {afUser, "Temp", -1},        {afUser, "Editor", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(Orders->IndexOfAttributeName(c.find, c.name), c.index) << c.name;
  Price->Typeid = attJoin;
  // "x" matches no attribute, so the search cannot end before it meets the join attribute at
  // position 1, and a join attribute there is an assertion failure.
  EXPECT_THAT(AssertionLine([&] { Orders->IndexOfAttributeName(afUser, "x"); }),
              HasSubstr("FAttributeArray[i]->Typeid != attJoin"));
}

TEST_F(TableAttributes, FindingAttributes) {
  TTestTable* settings = AddTestTable("Settings", T2);
  // This flag lets the other table's attributes be found under the search that includes globals.
  settings->FMayBeGlobal = true;
  TTableItem* rate = AddItem(settings, "Rate");
  AddItem(settings, "Amount");
  EXPECT_EQ(Orders->FindAttribute(afUser, "", loSearchCurrentTableAndGlobals), nullptr);
  EXPECT_EQ(Orders->FindAttribute(afUser, "Rate", loSearchCurrentTableOnly), nullptr);
  EXPECT_EQ(Orders->FindAttribute(afUser, "Rate", loSearchCurrentTableAndGlobals), rate);
  EXPECT_EQ(Orders->FindAttribute(afUser, "Amount", loSearchCurrentTableAndGlobals), Amount) << "own table first";
  Amount->FAvailability = aaHidden;
  // Making the attribute hidden takes it out of the search by name.
  EXPECT_EQ(Orders->FindAttribute(afUser, "Amount", loSearchCurrentTableOnly), nullptr);

  EXPECT_EQ(Orders->FindAttributeByUID(B, loSearchCurrentTableOnly), Price);
  EXPECT_EQ(Orders->FindAttributeByUID(rate->UID(), loSearchCurrentTableOnly), nullptr);
  // Of the three scopes tried for this UID, only the one that includes globals finds it;
  // loSearchAllTables gives null here.
  EXPECT_EQ(Orders->FindAttributeByUID(rate->UID(), loSearchAllTables), nullptr);
  EXPECT_EQ(Orders->FindAttributeByUID(rate->UID(), loSearchCurrentTableAndGlobals), rate);
  // The broken reference leads to a built-in attribute and not to null, which is why the result
  // can be used without a check.
  EXPECT_EQ(Orders->FindAttributeByUID(TUID::BrokenReference(), loSearchCurrentTableOnly)->Name(),
            "internal_BrokenReferenceAttribute");
}

TEST_F(TableAttributes, UniqueAttributeNamesIgnoreJoinAttributes) {
  TTableItem* joined = AddItem(Orders, "Total");
  joined->Typeid = attJoin;
  // Never added to the table: a name can be made unique for an item before it has a place.
  auto total = std::make_unique<TTestItem>("x");
  TTableItem* raw = total.get();
  Orders->MakeUniqueAttributeName(raw, "total");
  EXPECT_EQ(raw->Name(), "total") << "a join attribute never blocks a name";
  // Clashes with "Amount" because letter case is ignored, yet the result keeps the spelling that
  // was asked for, with 2 appended.
  Orders->MakeUniqueAttributeName(raw, "AMOUNT");
  EXPECT_EQ(raw->Name(), "AMOUNT2");
  Orders->MakeUniqueAttributeName(Amount, "Amount");
  EXPECT_EQ(Amount->Name(), "Amount") << "an attribute does not clash with itself";
}

// The steps of a naming scenario. The argument is a name, or "X>Y" for the first attribute named X
// and the name Y.
enum class TNaming {
  Add,        // a new attribute, its name made unique
  AddAsIs,    // a new attribute that keeps its name
  AddJoin,    // a new join attribute that keeps its name
  AddHidden,  // a new hidden attribute that keeps its name
  AddUnion,   // a new union attribute "?U." + name, its name made unique
  Remove,     // RemoveAttribute with what depends on it
  Detach,     // RemoveAttributeNoGhost
  Ghost,      // RemoveAttribute, leaving a ghost
  Rename,     // SetName
  Reload,     // the attribute's stored form, with the other name, read over it
  Replace,    // ReplaceAttribute with a new attribute of the other name, made unique
  Unique,     // MakeUniqueAttributeName with the other name
  Clear       // RemoveAllAttributes
};

struct TNamingCase {
  // Used as the name of the case's table and in the failure message.
  const char* name;
  std::vector<std::pair<TNaming, std::string>> steps;
  // The names expected after the last step, in array order.
  std::vector<std::string> names;
};

class UniqueAttributeNames : public TableSetFixture {
 protected:
  void Apply(TTable* table, TNaming step, const std::string& argument) {
    // Without an arrow the whole argument is the name, since substr up to npos takes everything,
    // and the second name stays empty.
    const size_t arrow = argument.find('>');
    const std::string name = argument.substr(0, arrow);
    const std::string other = arrow == std::string::npos ? "" : argument.substr(arrow + 1);
    // Compares with exact letter case and takes the first match. On a miss it records a failure
    // and returns null, which the steps below use unchecked, so a scenario must name an attribute
    // that exists at that point.
    const auto first = [&] {
      for (TTableItem* a : table->GetAttributes())
        if (a->Name() == name) return a;
      ADD_FAILURE() << "no attribute " << name;
      // The cast gives both return statements the same type, which a lambda without a declared
      // return type needs.
      return static_cast<TTableItem*>(nullptr);
    };
    // The kind is set before the item is added, because making the name unique depends on it.
    const auto make = [](const std::string& itemName, TAttrTypeID kind) {
      auto item = std::make_unique<TTestItem>(itemName);
      item->Typeid = kind;
      return item;
    };
    switch (step) {
      case TNaming::Add:
        table->AddAttribute(make(name, attOther), false, true);
        break;
      case TNaming::AddAsIs:
        table->AddAttribute(make(name, attOther), false, false);
        break;
      case TNaming::AddJoin:
        table->AddAttribute(make(name, attJoin), false, false);
        break;
      case TNaming::AddHidden:
        table->AddAttribute(make(name, attOther), false, false)->FAvailability = aaHidden;
        break;
      case TNaming::AddUnion:
        // The cases expect the stored name without this prefix and with its dots intact, whereas
        // other attributes get underscores for them.
        table->AddAttribute(make("?U." + name, attUnion), false, true);
        break;
      case TNaming::Remove:
        // The returned pointer is dropped, so the attribute is destroyed at once. The same holds
        // for the other removals and the replacement below.
        table->RemoveAttribute(first(), adRemoveAndDescendents, catUnknown);
        break;
      case TNaming::Detach:
        table->RemoveAttributeNoGhost(first()->UID());
        break;
      case TNaming::Ghost:
        table->RemoveAttribute(first(), adLeaveGhost, catUnknown);
        break;
      case TNaming::Rename:
        first()->SetName(other);
        break;
      // Saves the item into a node, changes the name there and loads the node over the same item.
      // The name thus changes without SetName, and the table must still notice.
      case TNaming::Reload: {
        TTableItem* item = first();
        const TBXMLNodePtr node = MakeBXMLNode("Item");
        item->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
        node->GetOrAddChild("Name")->SetValue(other);
        item->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
        break;
      }
      case TNaming::Replace: {
        TTableItem* item = first();
        // The new item takes over the old UID, since any other would be refused.
        table->ReplaceAttribute(std::make_unique<TTestItem>(other, item->UID()), table->IndexOfAttribute(item), true);
        break;
      }
      case TNaming::Unique:
        table->MakeUniqueAttributeName(first(), other);
        break;
      case TNaming::Clear:
        table->RemoveAllAttributes();
        break;
    }
  }
};

// The first free name among the given one, then it with 2, 3, ... appended; letter case ignored,
// join attributes left out, the item itself not counted, and names freed or taken by every change
// of the table seen at once.
TEST_F(UniqueAttributeNames, FirstFreeCandidateInOrder) {
  using enum TNaming;
  // In caseVariants "A" meets "a" and becomes "A2"; "a2" meets that and becomes "a22"; the last
  // "A2" finds both "A2" and "A22" taken and ends as "A23". In sanitisedCandidates the name is
  // cleaned before it is compared: "A B" becomes "A_B", and with a_b, a_b2 and a_b3 present the
  // first free number is 4. In ghostMadeUnique the ghost at the first place is renamed to "D2"
  // because the second "D" is still there.
  const TNamingCase cases[] = {
      {"sharedName", {{Add, "A"}, {Add, "A"}, {Add, "A"}, {Add, "A"}}, {"A", "A2", "A3", "A4"}},
      {"caseVariants", {{Add, "a"}, {Add, "A"}, {Add, "a2"}, {Add, "A2"}}, {"a", "A2", "a22", "A23"}},
      {"suffixAlreadyCarried",
       {{AddAsIs, "Amount2"}, {Add, "Amount"}, {Add, "Amount"}, {Add, "Amount2"}, {Add, "Amount"}},
       {"Amount2", "Amount", "Amount3", "Amount22", "Amount4"}},
      {"digitsInTheName", {{AddAsIs, "Q12"}, {Add, "Q1"}, {Add, "Q1"}}, {"Q12", "Q1", "Q13"}},
      {"sanitisedCandidates",
       {{Add, "a b"}, {Add, "a b"}, {Add, "a_b"}, {Add, "A B"}},
       {"a_b", "a_b2", "a_b3", "A_B4"}},
      {"freedByRemoval",
       {{Add, "X"}, {Add, "X"}, {Add, "X"}, {Remove, "X2"}, {Add, "X"}, {Add, "X"}},
       {"X", "X3", "X2", "X4"}},
      {"freedByDetaching", {{Add, "X"}, {Add, "X"}, {Detach, "X"}, {Add, "X"}, {Add, "X"}}, {"X2", "X", "X3"}},
      {"freedByRenaming", {{Add, "B"}, {Add, "B"}, {Add, "B"}, {Rename, "B2>Z"}, {Add, "B"}}, {"B", "Z", "B3", "B2"}},
      {"takenByRenaming", {{Add, "C"}, {Add, "D"}, {Rename, "D>c2"}, {Add, "C"}, {Add, "C"}}, {"C", "c2", "C3", "C4"}},
      {"freedAndTakenByLoading",
       {{Add, "E"}, {Add, "E"}, {Reload, "E2>F"}, {Add, "E"}, {Add, "F"}},
       {"E", "F", "E2", "F2"}},
      {"joinAttributesNeverBlock", {{AddJoin, "J"}, {Add, "J"}, {Add, "j"}}, {"J", "J", "j2"}},
      {"hiddenAttributesBlock", {{AddHidden, "H"}, {Add, "H"}}, {"H", "H2"}},
      {"ghostMadeUnique", {{AddAsIs, "D"}, {AddAsIs, "D"}, {Ghost, "D"}, {Add, "D"}}, {"D2", "D", "D3"}},
      {"replacementMadeUnique",
       {{Add, "R"}, {Add, "S"}, {Replace, "S>R"}, {Add, "S"}, {Replace, "R>R"}},
       {"R", "R2", "S"}},
      {"unionsKeepDots",
       {{AddUnion, "p.q"}, {AddUnion, "p.q"}, {AddUnion, "p.q"}, {Add, "p.q"}, {Add, "p.q"}},
       {"p.q", "p.q2", "p.q3", "p_q", "p_q2"}},
      {"itemDoesNotBlockItself", {{Add, "M"}, {Add, "N"}, {Unique, "M>m"}, {Unique, "N>M"}}, {"m", "M2"}},
      {"itemKeepsItsOwnNumber", {{Add, "G"}, {Add, "G"}, {Add, "G"}, {Unique, "G2>g"}}, {"G", "g2", "G3"}},
      {"clearedTable", {{Add, "A"}, {Add, "A"}, {Clear, ""}, {Add, "A"}}, {"A"}},
  };
  // Raised before each use, so the first table gets 0x101. The tables of all cases stay in one set
  // and need different UIDs.
  uint64_t tableNumber = 0x100;
  for (const TNamingCase& c : cases) {
    TTable* table = AddTestTable(c.name, TUID(++tableNumber, 1));
    for (const auto& [step, argument] : c.steps) Apply(table, step, argument);
    EXPECT_EQ(Names(*table), c.names) << c.name;
  }
}

// Many attributes of one name: each finds its number without a scan of the table per candidate.
TEST_F(UniqueAttributeNames, ManyAttributesOfOneName) {
  TTable* table = AddTestTable("Wide", T2);
  // Trying the numbers from the start for each attribute would take 1 + 2 + ... + 2000, about two
  // million candidates, and a scan of the table for each would multiply that again.
  constexpr int Count = 2000;
  std::vector<std::string> expected;
  for (int i = 1; i <= Count; ++i) {
    table->AddAttribute(std::make_unique<TTestItem>("Name"), false, true);
    // The first attribute carries no number; the second is Name2 and the last Name2000.
    expected.push_back(i == 1 ? "Name" : "Name" + std::to_string(i));
  }
  EXPECT_EQ(Names(*table), expected);
}

// Moving a table's structure moves its names: the emptied table has none left.
TEST_F(UniqueAttributeNames, MovedStructureTakesItsNames) {
  TTestTable from("From", T2);
  from.AddAttribute(std::make_unique<TTestItem>("A"), false, true);
  from.AddAttribute(std::make_unique<TTestItem>("A"), false, true);
  TTestTable into("Into", T3);
  into.TakeStructureFrom(from);
  // "A" and "A2" came along with the structure, so "a" becomes "a3". The source table is empty and
  // can give out the plain "A" again on the next line.
  into.AddAttribute(std::make_unique<TTestItem>("a"), false, true);
  from.AddAttribute(std::make_unique<TTestItem>("A"), false, true);
  EXPECT_EQ(Names(into), (std::vector<std::string>{"A", "A2", "a3"}));
  EXPECT_EQ(Names(from), std::vector<std::string>{"A"});
}

// Tests may fill the attribute array directly; names are made unique against those attributes too.
TEST_F(UniqueAttributeNames, AttributesPutIntoTheArrayDirectly) {
  TTestTable table("Direct", T2);
  table.AddAttribute(std::make_unique<TTestItem>("A"), false, true);
  // Goes past AddAttribute, so anything that call keeps up to date has not heard of "A2". The next
  // addition must still find both names taken and arrive at "A3".
  table.FAttributeArray.push_back(std::make_unique<TTestItem>("A2"));
  table.AddAttribute(std::make_unique<TTestItem>("A"), false, true);
  EXPECT_EQ(Names(table), (std::vector<std::string>{"A", "A2", "A3"}));
}

TEST_F(TableAttributes, TableNames) {
  TTable* lines = AddTestTable("Lines", T2);
  struct Case {
    const char* name;
    const char* result;
  };
  // The cases build on each other, since the table keeps the name from the one before. An empty or
  // blank name becomes "Table"; "LINES" has no rival; "Orders" belongs to the other table of the
  // set and gets a 2; a space turns into an underscore.
  const Case cases[] = {
      {"", "Table"}, {"  ", "Table"}, {"LINES", "LINES"}, {"Orders", "Orders2"}, {"my lines", "my_lines"},
  };
  for (const Case& c : cases) {
    lines->SetName(c.name);
    EXPECT_EQ(lines->Name(), c.result) << c.name;
  }
  TTestTable loose("x", T3);
  loose.SetName("Orders");
  EXPECT_EQ(loose.Name(), "Orders") << "outside a set nothing clashes";
}

// Items that read a UID hear of its removal and of a new attribute under it.
TEST_F(TableAttributes, RemovalAndAdditionReachTheDependants) {
  TTableItem* reader = AddItem(Orders, "Reader");
  // Puts the reader into the state it would have after reading the UID: a partial result, its own
  // list of dependencies and the entry in the tracker. It is called again before the addition
  // because the removal throws that state away.
  const auto reads = [&](const TUID& uid) {
    lu_test::SetPartiallyInitialized(*reader, {6, 6});
    reader->FInitializationState.Dependencies() = {uid};
    DataSet.DependencyTracker.AddDependencies(reader->UID(), {uid});
  };
  reads(A);
  // Registering the reader computed Amount; without a state of its own, only the tracker reaches the reader.
  Amount->ClearOutput();
  Amount->ClearHashes();
  EXPECT_THAT(AttrLines([&] { Orders->RemoveAttribute(Amount, adLeaveGhost, catUnknown); }),
              ElementsAre("Attr: DELATTR Orders.Amount (" + A.ToString() + ")",
                          "Attr: DEI Orders.Reader reason:\tdependency (" + A.ToString() + ") was removed"));
  // No attribute has the UID C yet. A reader may wait for a UID that does not exist, and the
  // addition must then reset it so that it is computed anew.
  reads(C);
  EXPECT_THAT(AttrLines([&] { AddItem(Orders, "Late", C); }),
              ElementsAre("Attr: ADDATTR Orders.Late (" + C.ToString() + ")",
                          "Attr: DEI Orders.Reader reason:\tdependency (" + C.ToString() + ") became available"));
  EXPECT_FALSE(reader->PartiallyInitialized());
}

TEST_F(TableAttributes, RemovingAllAttributes) {
  // This flag, the dependent table and the tree node are put in by hand so that the call has
  // something to clear in each place.
  Orders->FInitialized = true;
  Orders->FDependentTables.push_back({T2, ""});
  Orders->AttributeTree.AddNode(TUID(0xE, 1));
  Orders->RemoveAllAttributes();
  EXPECT_EQ(Orders->AttributeCount(), 0);
  EXPECT_TRUE(Orders->AttributeTree.empty());
  EXPECT_FALSE(Orders->Initialized());
  EXPECT_TRUE(Orders->FDependentTables.empty());
  // Orders is the only table with attributes here, so the cache of the whole set must be empty.
  EXPECT_TRUE(DataSet.AttributeUIDCache.empty());
  EXPECT_EQ(Notified, (std::vector<TUID>{A, B}));
}

}  // namespace
