/*
 * Checks how an application finds the table, item, group and tree node behind a designer's list
 * item, how it remembers collapsed nodes, and how it discards stored results when an item or a
 * table is reinitialized. The first group calls one lookup with three modes on a prepared join and
 * compares the whole context. The second depends on the core's workspace storage, with the item's
 * UID as the key. The third puts made-up outputs into the memory cache under chosen hashes and
 * looks at which of them a reinitialization removes.
 */
#include "application/document/UApplication.h"
#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "data/UDataCache.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "storage/UStreamCollection.h"
#include "tables/UMultiDataSet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::JoinFixture;
using lu_test::PathCases;

// ListNode is used for the list items and not for any node put into a tree. A result with ListNode
// therefore means that the item's own node id was passed through, not looked up.
const TUID GroupUID(0x40, 4), GroupNode(0x41, 1), ColorNode(0x41, 2), JoinedNode(0x41, 3), ListNode(0x900, 1);

// A list item as a click in the designer would give it, always with ListNode as its node.
TSmallGroupedListItem ListItem(TGroupedListItemType type, const TUID& itemId) {
  TSmallGroupedListItem item;
  item.NodeId = ListNode;
  item.Item.UID = itemId;
  item.Type = type;
  return item;
}

// Cases holds the group Measures with Color in it; the join attribute of Color has its node in Joined;
// Events holds an action with one step.
class ListItemContexts : public JoinFixture {
 protected:
  TTableItemJoin* JoinedColor = nullptr;
  TActionStep* EventStep = nullptr;

  static void Node(TTable& table, const TUID& nodeId, TGroupedListItemType type, const TUID& item, const TUID& parent) {
    lu_test::AddTreeNode(table, nodeId, type, item, parent);
  }
  // Goes from the outside in: the group and its node come before Color's node, which names
  // GroupNode as its parent, and Color is in place before the join attribute that refers to it.
  // The UID cache is rebuilt at the end, when all items are in their tables.
  void SetUp() override {
    JoinFixture::SetUp();
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = GroupUID;
    group->Name = "Measures";
    Cases->FAttributeGroups.Add(std::move(group));
    Node(*Cases, GroupNode, glAttributeGroup, GroupUID, TUID::TreeRootId());
    Node(*Cases, ColorNode, glAttribute, Color->UID(), GroupNode);
    JoinedColor = AddJoinItem(*Join, *Color, PathCases);
    Node(*Join, JoinedNode, glAttribute, JoinedColor->UID(), TUID::TreeRootId());
    auto action = std::make_unique<TTableItemAction>(nullptr);
    action->AssignNewUID();
    action->SetName("Notify");
    EventStep = action->AddActionStep(std::make_unique<TActionStepShowMessage>(), -1);
    Events->AddAttribute(std::move(action), false, false);
    DataSet.RebuildAttributeUIDCache(false);
  }
};

TEST_F(ListItemContexts, ThreeModes) {
  TTableItem* none = nullptr;
  // One call and the full context expected from it. For the group only its presence is compared.
  struct Row {
    const char* name;
    TSmallGroupedListItem listItem;
    int32_t mode;
    TTable* table;
    TTableItem* item;
    bool group;
    TUID nodeId;
  };
  // Mode 0 returns the item as found, so the join attribute gives Join and JoinedNode. Modes 1 and
  // 2 go on to the original, here Color in Cases with ColorNode. A group keeps the list's node in
  // mode 0 and gets its own tree node in the others. A UID that fits nothing of the given kind
  // falls back to the global table with no item, as with an attribute entry that holds a table's
  // UID.
  const std::vector<Row> rows{
      {"JoinAttributeAsFound", ListItem(glAttribute, JoinedColor->UID()), 0, Join, JoinedColor, false, JoinedNode},
      {"JoinAttributeResolved", ListItem(glAttribute, JoinedColor->UID()), 1, Cases, Color, false, ColorNode},
      {"JoinAttributeFollowed", ListItem(glAttribute, JoinedColor->UID()), 2, Cases, Color, false, ColorNode},
      {"NonBaseAttribute", ListItem(glNonBaseAttribute, Color->UID()), 0, Cases, Color, false, ColorNode},
      {"GroupKeepsTheListNode", ListItem(glAttributeGroup, GroupUID), 0, Cases, none, true, ListNode},
      {"GroupResolvedToItsNode", ListItem(glAttributeGroup, GroupUID), 1, Cases, none, true, GroupNode},
      {"GroupFollowedToItsNode", ListItem(glAttributeGroup, GroupUID), 2, Cases, none, true, GroupNode},
      {"Table", ListItem(glTable, Events->UID()), 1, Events, none, false, ListNode},
      {"SubTableIsTheJoin", ListItem(glSubTable, PathCases), 0, Join, none, false, ListNode},
      {"SubTableLeadsToItsTable", ListItem(glSubTable, PathCases), 1, Cases, none, false, ListNode},
      {"AttributeKindOfATable", ListItem(glAttribute, Events->UID()), 0, DataSet.GetGlobalTable(), none, false,
       ListNode},
      {"UnknownSubTable", ListItem(glSubTable, TUID(0x77, 7)), 2, DataSet.GetGlobalTable(), none, false, ListNode},
      {"ActionStepGivesItsActionsTable", ListItem(glSubAction, EventStep->FUID), 0, Events, none, false, ListNode},
      {"UnknownActionStep", ListItem(glSubAction, TUID(0x77, 8)), 0, DataSet.GetGlobalTable(), none, false,
       ListNode},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TApplication::TListItemContext context = App.GetListItemContext(row.listItem, row.mode);
    EXPECT_EQ(context.Table, row.table);
    EXPECT_EQ(context.Item, row.item);
    EXPECT_EQ(context.Group != nullptr, row.group);
    EXPECT_EQ(context.NodeId, row.nodeId);
  }
}

TEST_F(ListItemContexts, TemporaryItemsGoToTheTreeRoot) {
  TTableItem* temporary = AddItem(Cases, "Tmp", TUID(0x50, 5));
  // This mark is what makes the item temporary. It does have a node in the tree, yet the context
  // must give the tree root.
  temporary->TempAttributeFor = taExpressionEditor;
  Node(*Cases, TUID(0x41, 9), glAttribute, temporary->UID(), TUID::TreeRootId());
  DataSet.RebuildAttributeUIDCache(false);
  const TApplication::TListItemContext context = App.GetListItemContext(ListItem(glAttribute, temporary->UID()), 0);
  EXPECT_EQ(context.Item, temporary);
  EXPECT_EQ(context.NodeId, TUID::TreeRootId());
}

// The designer's tree state needs the core's storage: an application without a core keeps none.
TEST(ItemCollapsedState, WithoutACoreEveryNodeIsOpen) {
  TApplication app(nullptr);
  const TSmallGroupedListItem node = ListItem(glTable, TUID(0x10, 1));
  // Without a core the request to collapse is dropped quietly, so the node reads as open right
  // afterwards.
  app.SetItemCollapsedState(node, true);
  EXPECT_FALSE(app.GetItemCollapsedState(node));
}

// The scratch core comes from a base class, and bases are constructed before members, so it exists
// by the time App takes its pointer.
class ItemCollapsedStates : protected lu_test::ScratchCoreBase, public testing::Test {
 protected:
  TApplication App{ScratchCore.get()};
};

TEST_F(ItemCollapsedStates, ReadAsBooleansUnderTheItemUID) {
  const TSmallGroupedListItem node = ListItem(glTable, TUID(0x10, 1));
  App.SetItemCollapsedState(node, true);
  EXPECT_TRUE(App.GetItemCollapsedState(node));
  // Another type and another node id but the same item UID: the collapsed state must carry over.
  TSmallGroupedListItem sameItem = ListItem(glAttributeGroup, TUID(0x10, 1));
  sameItem.NodeId = TUID(0x99, 9);
  EXPECT_TRUE(App.GetItemCollapsedState(sameItem)) << "the node id is no part of the key";
  // The values are written straight into the storage, past the setter. "TRUE" counts as collapsed
  // whatever its letter case, while "yes", "0" and "x" read as open.
  for (const char* stored : {"TRUE", "yes", "0", "x"}) {
    SCOPED_TRACE(stored);
    ScratchCore->SetWorkspaceStorageValue("ItemCollapsedState", node.Item.UID.ToString(), stored, false);
    EXPECT_EQ(App.GetItemCollapsedState(node), std::string(stored) == "TRUE");
  }
  App.SetItemCollapsedState(node, false);
  // Opening a node leaves no value in the storage, rather than a word that means false.
  EXPECT_EQ(ScratchCore->GetWorkspaceStorageValue("ItemCollapsedState", node.Item.UID.ToString(), false), "");
}

// Items with stored outputs in the application's data cache, under made-up hashes.
class Reinitialization : public JoinFixture {
 protected:
  // Points into the cache that App owns, so the cache has to be created before this pointer is
  // taken.
  TStreamCollection* Memory = nullptr;

  void SetUp() override {
    JoinFixture::SetUp();
    App.DataCache = std::make_unique<TDataCache>();
    Memory = &App.DataCache->MemoryCollection();
  }
  // The item, partially initialized, with an output stored under the hash.
  TTableItem* Stored(TTableItem* item, THash128 hash, TTmpAttributeUse use, std::set<TUID> dependencies = {}) {
    // Puts the item into the state a finished calculation leaves: marked as initialized under the
    // hash, with its dependencies noted and an output in the cache under that same hash.
    item->TempAttributeFor = use;
    lu_test::tables::SetPartiallyInitialized(*item, hash);
    item->FInitializationState.Dependencies() = std::move(dependencies);
    StoreOutput(item->UID(), hash);
    return item;
  }
  void StoreOutput(const TUID& uid, THash128 hash) {
    // Lets Stored be called again for an item whose output is still there, as happens to the
    // helper in the second round below.
    if (Memory->Contains(skAttributeStream, uid, hash)) return;
    const std::unique_ptr<TStream> stream = Memory->OpenStream(lsmSave, skAttributeStream, uid, hash);
    ASSERT_NE(stream, nullptr);
    stream->WriteString("output");
  }
  bool HasOutput(TTableItem* item, THash128 hash) { return Memory->Contains(skAttributeStream, item->UID(), hash); }
};

TEST_F(Reinitialization, ModeOneAlsoForgetsTheTemporaryDependencies) {
  TTableItem* helper = Stored(AddItem(Cases, "Helper"), {7, 7}, taExpressionEditor);
  TTableItem* plain = Stored(AddItem(Cases, "Plain"), {8, 8}, taNone);
  // The third UID belongs to no item, so the reinitialization also has to cope with a dependency
  // that cannot be found.
  const std::set<TUID> dependencies{helper->UID(), plain->UID(), TUID(0x99, 9)};
  for (const int32_t mode : {0, 1}) {
    SCOPED_TRACE(mode);
    // Puts the helper back into its starting state for each mode, whatever the round before did to
    // it.
    Stored(helper, {7, 7}, taExpressionEditor);
    TTableItem* user = Stored(AddItem(Cases, "User" + std::to_string(mode)), {9, 9}, taNone, dependencies);
    DataSet.RebuildAttributeUIDCache(false);
    App.ReinitializeTableItem(*user, mode);
    EXPECT_FALSE(HasOutput(user, {9, 9}));
    EXPECT_FALSE(user->PartiallyInitialized());
    // The helper is a temporary item that the user depends on. Mode 0 leaves it alone; mode 1
    // removes its output and its initialized state as well.
    EXPECT_EQ(HasOutput(helper, {7, 7}), mode == 0);
    EXPECT_EQ(helper->PartiallyInitialized(), mode == 0);
    EXPECT_TRUE(HasOutput(plain, {8, 8})) << "not a temporary item";
  }
}

TEST_F(Reinitialization, AnItemNeverInitializedIsOnlyDeInitialized) {
  TTableItem* fresh = AddItem(Cases, "Fresh");
  // The output is stored although the item was never initialized. It has to survive, which shows
  // that stored outputs are dropped only for items that had been initialized.
  StoreOutput(fresh->UID(), {5, 5});
  App.ReinitializeTableItem(*fresh, 1);
  EXPECT_FALSE(fresh->Initialized());
  EXPECT_TRUE(HasOutput(fresh, {5, 5}));
}

TEST_F(Reinitialization, ATableForgetsItsStoredState) {
  Cases->Initialize();
  Memory->OpenStream(lsmSave, skTableStream, Cases->UID(), THash128())->WriteString("table");
  // Makes sure that the state was really in the cache, since its absence afterwards would
  // otherwise prove nothing.
  ASSERT_TRUE(Memory->Contains(skTableStream, Cases->UID(), THash128()));
  App.ReinitializeTable(*Cases);
  EXPECT_FALSE(Memory->Contains(skTableStream, Cases->UID(), THash128()));
  EXPECT_FALSE(Cases->Initialized());
}

}  // namespace
