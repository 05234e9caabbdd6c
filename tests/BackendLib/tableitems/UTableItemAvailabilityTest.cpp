/*
 * Checks what changing the availability of a table item does to the tables around it, and how the
 * ghosts left behind behave. The fixture sets up an Orders table with two items, and the tests add
 * join tables, tree nodes and references as needed before calling SetAvailability. Whether
 * something refers to the old UID decides between a plain removal and a ghost, which also shows as
 * a warning in the collected log. Many tests therefore end by comparing or draining those log
 * messages. The last tests look at the ghosts themselves: their names, error texts, computation
 * and storage.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TableSetFixture;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using namespace lu_test::uids;
using testing::ElementsAre;
using testing::IsEmpty;

// Orders with the attribute Amount (UID A) and a second item User (UID B).
class Availability : public TableSetFixture {
 protected:
  TTestTable* Orders = nullptr;
  TTableItem* Amount = nullptr;
  TTableItem* User = nullptr;

  // The base fixture is set up first, since the tables and items are added to what it prepares.
  void SetUp() override {
    TableSetFixture::SetUp();
    Orders = AddTestTable("Orders", T1);
    Amount = AddItem(Orders, "Amount", A);
    User = AddItem(Orders, "User", B);
  }
  // The table lists the item of that UID for its viewers: a reference that makes the item used.
  static void Lists(TTable* table, const TUID& uid) { table->FViewerAttributesList.emplace_back(uid, ""); }
  // Adds an attribute node directly below the root of the tree and returns the UID of the node,
  // which differs from that of the item.
  TUID AddTreeNode(TTable* table, const TUID& item) {
    const TUID id = TUID::CreateUnique();
    TSmallGroupedListItem* node = table->AttributeTree.AddNode(id);
    node->Type = glAttribute;
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = item;
    return id;
  }
  // The item UIDs of the nodes directly below the root, in tree order.
  std::vector<TUID> TreeItems(TTable* table) {
    std::vector<TUID> items;
    for (const TSmallGroupedListItem* node : table->AttributeTree.Children(TUID::TreeRootId()))
      items.push_back(node->Item.UID);
    return items;
  }
  // A table that uses Orders and holds one item standing for Amount. Carried maps the UID of
  // Amount to that of the join's own item, which is how a change of Amount finds its counterpart.
  TTestTable* AddJoin(const std::string& name, const TUID& uid, const TUID& carried) {
    TTestTable* join = AddTestTable(name, uid);
    join->Uses = {Orders};
    AddItem(join, "Orders_Amount", carried);
    join->Carried[A] = {carried};
    return join;
  }
};

TEST_F(Availability, TheSameValueAgainChangesNothing) {
  // Written to the field directly, so the starting value is in place without any of the effects of
  // SetAvailability.
  Amount->FAvailability = aaPrivate;
  const auto lines = AttrLines([&] { Amount->SetAvailability(aaPrivate); });
  EXPECT_THAT(lines, IsEmpty());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  EXPECT_EQ(Orders->AttributeCount(), 2);
}

TEST_F(Availability, AnItemWithoutTableOnlyChangesItsValue) {
  TTestItem loose("Loose");
  // From the second step on, the values go through private to hidden, hidden to public, public to
  // hidden, hidden to private and private to public.
  for (const AttributeAvailability value : {aaPrivate, aaHidden, aaPublic, aaHidden, aaPrivate, aaPublic}) {
    loose.SetAvailability(value);
    EXPECT_EQ(loose.Availability(), value);
  }
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(Availability, PublicToPrivateDropsUnusedJoinAttributes) {
  TTestTable* join = AddJoin("Join", T2, C);
  Amount->SetAvailability(aaPrivate);
  EXPECT_EQ(Amount->Availability(), aaPrivate);
  // Nothing refers to the join's item, so it goes without a ghost and without a warning.
  EXPECT_EQ(join->AttributeCount(), 0);
  EXPECT_EQ(DataSet.GetAttributeByUID(C), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(Availability, PublicToPrivateLeavesAGhostForAUsedJoinAttribute) {
  TTestTable* join = AddJoin("Join", T2, C);
  // The one difference from the previous test: this reference makes the join's item used.
  Lists(join, C);
  Amount->SetAvailability(aaPrivate);
  // The UID still resolves, but to a ghost, so the reference in the viewer list stays valid.
  auto* ghost = dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUID(C));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Table(), join);
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Added ghost: Join.Orders_Amount."));
}

TEST_F(Availability, HiddenItemsLiveOnBehindAGhostUnderTheOldUID) {
  const TUID node = AddTreeNode(Orders, A);
  // The reference keeps the ghost alive; the tree node added before shows which of the two items
  // ends up with it.
  Lists(Orders, A);
  Amount->FAvailability = aaPrivate;
  Amount->SetAvailability(aaHidden);

  auto* ghost = dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUID(A));
  ASSERT_NE(ghost, nullptr);
  // The ghost has the availability from before the change, not the new hidden one.
  EXPECT_EQ(ghost->Availability(), aaPrivate);
  EXPECT_EQ(ghost->Name(), "Amount");
  EXPECT_EQ(Amount->Availability(), aaHidden);
  // The item object lives on under a new UID, because the ghost has taken over the old one that
  // references use.
  EXPECT_NE(Amount->UID(), A);
  EXPECT_EQ(DataSet.GetAttributeByUID(Amount->UID()), Amount);
  // The ghost keeps the item's node; the hidden item's node follows it.
  EXPECT_EQ(Orders->AttributeTree.FindNode(A)->UID(), node);
  // The hidden item gets a node of its own directly after the ghost's.
  EXPECT_EQ(TreeItems(Orders), (std::vector<TUID>{A, Amount->UID()}));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Warning: Added ghost: Orders.Amount."));
}

TEST_F(Availability, AnUnusedGhostOfAHiddenItemGoesAtOnce) {
  AddTreeNode(Orders, A);
  Amount->SetAvailability(aaHidden);
  EXPECT_EQ(DataSet.GetAttributeByUID(A), nullptr);
  // Still Amount and User; no ghost was left in the table.
  EXPECT_EQ(Orders->AttributeCount(), 2);
  EXPECT_EQ(TreeItems(Orders), std::vector<TUID>{Amount->UID()});
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

// The node-information columns are the user's workspace: they keep no ghost in the application.
TEST_F(Availability, ANodeInformationColumnKeepsNoGhost) {
  AddTreeNode(Orders, A);
  // This column names the UID too, but unlike an entry in the viewer list it does not count as a
  // use.
  Orders->FNodeInfoColumns.emplace_back(A, "Amount");
  Amount->SetAvailability(aaHidden);
  EXPECT_EQ(DataSet.GetAttributeByUID(A), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(Availability, AHiddenItemWithoutTreeNodeGivesTheGhostANode) {
  Lists(Orders, A);
  Amount->SetAvailability(aaHidden);
  // The ghost gets a node although Amount had none, and the hidden item remains without one.
  EXPECT_EQ(TreeItems(Orders), std::vector<TUID>{A});
  TakeCollectedLogMessages();
}

TEST_F(Availability, ANodeThatCannotBePlacedAbandonsTheChange) {
  AddTreeNode(Orders, A);
  // No node has this UID, so the parent of the item's node cannot be found in the tree.
  Orders->AttributeTree.FindNode(A)->Parent.UID = TUID(0x99, 0x99);
  Lists(Orders, A);
  EXPECT_EQ(lu_test::ErrorText<lu::AbandonChangesError>([&] { Amount->SetAvailability(aaHidden); }),
            "Set availability: Elems not in the same tree.");
}

TEST_F(Availability, BecomingPublicAsksEveryJoinTableInOrder) {
  TTestTable* first = AddTestTable("First", T2);
  TTestTable* second = AddTestTable("Second", T3);
  first->Uses = second->Uses = {Orders};
  Amount->FAvailability = aaHidden;
  Amount->SetAvailability(aaPrivate);
  // Going from hidden to private asks for no join items yet; that happens with the step to public.
  EXPECT_THAT(first->JoinRequests, IsEmpty());
  Amount->SetAvailability(aaPublic);
  // One request for Amount in each table that uses Orders. The test tables merely note the
  // request, so no item is added.
  EXPECT_EQ(first->JoinRequests, std::vector<TTableItem*>{Amount});
  EXPECT_EQ(second->JoinRequests, std::vector<TTableItem*>{Amount});
  EXPECT_EQ(Orders->AttributeCount(), 2);
}

TEST_F(Availability, GhostsNameAndReportWhatIsMissing) {
  auto dotted = std::make_unique<TTableItemGhost>(Orders, nullptr, catBasic);
  dotted->SetName("Orders.Price");
  const TTableItemGhost copy(Orders, dotted.get(), catUnknown);
  EXPECT_EQ(copy.Name(), "Orders.Price");
  // The name is split at the dot: "Orders.Price" gives the short name "Price" and the path
  // "Orders.". A name without a dot, as below, has an empty path.
  EXPECT_EQ(copy.ShortName(), "Price");
  EXPECT_EQ(copy.JoinPathDescription(), "Orders.");
  const TTableItemGhost plain(Orders, Amount, catUnknown);
  EXPECT_EQ(plain.ShortName(), "Amount");
  EXPECT_EQ(plain.JoinPathDescription(), "");

  Amount->FAvailability = aaPrivate;
  const TTableItemGhost filter(Orders, Amount, catFilter);
  // With the filter category the ghost does not take the name of Amount, although it does take its
  // availability.
  EXPECT_EQ(filter.Name(), "Ghost");
  EXPECT_EQ(filter.Category(), catFilter);
  EXPECT_EQ(filter.Availability(), aaPrivate);

  // The ghost is now found under UID A, in place of Amount.
  Orders->RemoveAttribute(Amount, adLeaveGhost, catUnknown);
  TTableItem* ghost = DataSet.GetAttributeByUID(A);
  EXPECT_THAT(ghost->ErrorText(), ElementsAre("Orders.Amount => Uses ghost: Orders.Amount."));
  // The UID for broken references resolves to an item as well, which has an error text of its own.
  EXPECT_THAT(DataSet.GetAttributeByUID(TUID::BrokenReference())->ErrorText(), ElementsAre("Uses deleted attribute."));
  TakeCollectedLogMessages();
}

TEST(Ghost, OutsideAnApplicationIsABrokenInvariant) {
  // The computation itself, without the initialization around it that needs an application first.
  struct TComputedGhost : TTableItemGhost {
    using TTableItemGhost::TTableItemGhost;
    // Calls the protected computation directly; Initialize would stop earlier for lack of an
    // application.
    void Compute() { InitializeImpl(); }
  };
  // This table is added to no application, which is the condition that the assertion checks.
  TTestTable table("Loose", B);
  TComputedGhost ghost(&table, nullptr, catBasic);
  ghost.SetUID(C);
  EXPECT_THAT(lu_test::AssertionLine([&] { ghost.Compute(); }),
              testing::HasSubstr("Assertion failed: Table() && Table()->Application()."));
  TakeCollectedLogMessages();
}

TEST_F(Availability, AGhostReadBackKeepsItsCategoryAndDottedName) {
  TTableItemGhost ghost(Orders, nullptr, catMetric);
  ghost.SetUID(C);
  ghost.SetName("Orders.Price");
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  ghost.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // The item is created from the type name in the node alone. The category is not passed on here,
  // so it must come from the XML that is loaded next.
  std::unique_ptr<TTableItem> read = TTableItem::CreateByStoredTypeName(node->FindChild("$type")->Value(), Orders);
  read->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read->Category(), catMetric);
  EXPECT_EQ(read->Name(), "Orders.Price");
  EXPECT_EQ(read->UID(), C);
}

}  // namespace
}  // namespace DudizezAzevoz
