/*
 * Drives App.HandleItemListRequest, which carries out the tasks of the item tree such as delete,
 * rename, duplicate, swap and open or close. Tests write tree items with ListItem and ListItems
 * and send them through Request, or through Failure when they expect an error text. They then look
 * at the reply, at the tables and attributes themselves, and at the flags the request left in
 * Updates. Updates lives as long as the fixture, so a test with several requests sees their flags
 * together unless it resets the set.
 */
#include "application/document/UApplication.h"
#include "application/requests/UTableTreeJson.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/RefItemTesting.h"
#include "log/ULogging.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::JoinFixture;
using lu_test::PathCases;
using testing::ElementsAre;
using testing::HasSubstr;

// FreeNode belongs to no table, attribute or group of the fixture, so it serves as an id that
// cannot be resolved.
const TUID OtherUID(0x30, 3), NoteUID(0x31, 1), GroupUID(0x40, 4), FreeNode(0x900, 1);

// The front-end form of one tree item; the node id is the item's own unless given.
std::string ListItem(const std::string& type, const TUID& itemId, const TUID& nodeId = TUID()) {
  // Passing a different node id lets a test find out which of the two ids a task works with.
  const TUID node = nodeId.empty() ? itemId : nodeId;
  return R"({"nodeid":")" + node.ToString() + R"(","itemid":")" + itemId.ToString() + R"(","type":")" + type + R"("})";
}
std::string ListItems(const std::vector<std::string>& items) {
  std::string text = "[";
  // The text starts as "[", so a length above 1 means that an item is already there and a comma is
  // needed. No items give "[]".
  for (const std::string& item : items) text += (text.size() > 1 ? "," : "") + item;
  return text + "]";
}

// Cases (Color, Amount, each with its tree node), Events (Activity) and their join Joined, with the join
// attribute of Color on the cases path, and the unused table Other (Note); a designer's core keeps the
// tree state.
class ItemListRequests : protected lu_test::ScratchCoreBase, public JoinFixture {
 protected:
  // The core comes from the first base class, which is built before JoinFixture and can therefore
  // be passed to it. Swapping the two bases would hand over a core that does not exist yet.
  ItemListRequests() : JoinFixture(ScratchCore.get()) {}

  TTableItemJoin* JoinedColor = nullptr;
  lu_test::tables::TTestTable* Other = nullptr;
  TRequestUpdateSet Updates;

  void SetUp() override {
    JoinFixture::SetUp();
    // The casts give both entries the same type, which the braced list needs. Color goes in before
    // Amount, and the duplicate test relies on that order.
    for (TTableItem* item : {static_cast<TTableItem*>(Color), static_cast<TTableItem*>(Amount)}) {
      TSmallGroupedListItem* node = Cases->AttributeTree.AddNode(TUID::CreateUnique());
      node->Type = glAttribute;
      // The node has a UID of its own and points to the attribute through Item, so the tree is
      // searched by Item.UID and not by the node's UID.
      node->Item.UID = item->UID();
      node->Parent.UID = TUID::TreeRootId();
    }
    JoinedColor = AddJoinItem(*Join, *Color, PathCases);
    Other = AddTestTable("Other", OtherUID, 1);
    AddItem(Other, "Note", NoteUID);
    // Run after the last item is added, so that the lookups by UID know Note and JoinedColor;
    // tests that add further items rebuild it again.
    DataSet.RebuildAttributeUIDCache(false);
  }
  std::string Request(TRequestParameters params) {
    // The parameters are a copy, so the caller's row stays as written.
    params.emplace("type", "groupedstore");
    return App.HandleItemListRequest(params, Updates);
  }
  std::string Failure(const TRequestParameters& params) {
    return ErrorText([&] { Request(params); });
  }
  // Reads the collapsed state from the core's workspace storage under the item's UID; an empty
  // text means that none is stored.
  std::string StoredState(const TUID& itemId) const {
    return ScratchCore->GetWorkspaceStorageValue("ItemCollapsedState", itemId.ToString(), false);
  }
};

// One request and what it must leave behind. The flags are compared for failures too, where an
// empty list means that the failed task asked for no update.
struct TaskCase {
  const char* name;
  TRequestParameters params;
  // The reply, or the error text when failure is set.
  std::string expected;
  bool failure = false;
  std::vector<TRequestUpdate> flags;
};

// Every task that answers without needing more than the fixture: its reply or error, and its flags.
TEST_F(ItemListRequests, TaskTable) {
  const std::string color = ListItem("attribute", Color->UID());
  const std::string cases = ListItem("table", Cases->UID());
  // The rows run in order on one fixture, and the renaming of Cases stays in force for those after
  // it; that does no harm because items are named by UID. In the swap of three, two ids cannot be
  // resolved, yet the error is about the number of items, so the count is checked before the
  // lookup.
  const std::vector<TaskCase> rows{
      {"UnknownTask", {{"task", "Frobnicate"}}, "Invalid URL parameters: groupedstore: Frobnicate", true, {}},
      {"TaskComparedExactly", {{"task", "Delete"}}, "Invalid URL parameters: groupedstore: Delete", true, {}},
      {"DeleteOfNothingFindsNoTask",
       {{"task", "delete"}, {"items", ListItems({ListItem("attribute", FreeNode)})}},
       "Invalid URL parameters: groupedstore: delete",
       true,
       {}},
      {"DragOfNothingAfter", {{"task", "DragAfter"}}, "[]", false, {ruSettings}},
      {"DragOfNothingOver", {{"task", "DragOver"}}, "[]", false, {ruSettings}},
      {"DragOfNothingBefore", {{"task", "DragBefore"}}, "[]", false, {ruSettings}},
      {"SwapThreeFailsBeforeLooking",
       {{"task", "SwapUIDs"}, {"items", ListItems({ListItem("x", FreeNode), ListItem("x", FreeNode), color})}},
       "Expected two selected items.",
       true,
       {}},
      {"SwapWithATable", {{"task", "SwapUIDs"}, {"items", ListItems({color, cases})}}, "Unable to swap.", true, {}},
      {"SwapAcrossTables",
       {{"task", "SwapUIDs"}, {"items", ListItems({color, ListItem("attribute", Activity->UID())})}},
       "Unable to swap attributes in different tables.",
       true,
       {}},
      {"RenameToBlanks",
       {{"task", "rename"}, {"item", cases}, {"newname", "  "}},
       "The new name can't be empty.",
       true,
       {}},
      {"DuplicateATable",
       {{"task", "duplicate"}, {"items", ListItems({cases})}},
       "Tables cannot be duplicated.",
       true,
       {}},
      {"ChangeAttributeTableToNoTable",
       {{"task", "ChangeAttributeTable"}, {"item", color}, {"Table", FreeNode.ToString()}},
       "Object is nullptr",
       true,
       {}},
      {"Close", {{"task", "Close"}, {"item", color}}, "[]", false, {}},
      {"RenameTable", {{"task", "rename"}, {"item", cases}, {"newname", "Orders"}}, "[]", false, {ruSettings}},
      {"ReinitializeAttribute", {{"task", "Reinitialize"}, {"items", ListItems({color})}}, "[]", false, {ruRerender}},
      {"DuplicateNothing", {{"task", "duplicate"}}, R"({"isUID":true,"DuplicatedItems":[]})", false, {ruSettings}},
  };
  for (const TaskCase& row : rows) {
    SCOPED_TRACE(row.name);
    // Cleared for each row, so a flag set by an earlier row cannot stand in for one that this row
    // fails to set.
    Updates = {};
    if (row.failure)
      EXPECT_EQ(Failure(row.params), row.expected);
    else
      EXPECT_EQ(Request(row.params), row.expected);
    TRequestUpdateSet flags;
    for (TRequestUpdate flag : row.flags) flags.Include(flag);
    EXPECT_EQ(Updates, flags);
  }
}

TEST_F(ItemListRequests, GetAllListReadsNothingElse) {
  // The expected tree comes from the data set itself. Both item parameters below are broken JSON,
  // so the request can succeed only if it does not parse them.
  const std::string tree = DataSet.TableTreeJson(true);
  EXPECT_EQ(Request({{"task", "getAllList"}, {"items", "[{"}, {"item", "]"}}), tree);
  EXPECT_EQ(Updates, TRequestUpdateSet());
}

// The JSON reader's errors, before anything changes.
TEST_F(ItemListRequests, MalformedSelectionsChangeNothing) {
  const std::string cases = ListItem("table", Cases->UID());
  struct Row {
    const char* name;
    TRequestParameters params;
    std::string error;
  };
  // The delete rows carry a confirmation, so nothing but the parse error stands between the
  // request and the loss of the table.
  const std::vector<Row> rows{
      {"ItemsNotJSON",
       {{"task", "delete"}, {"items", "[" + cases}, {"HasConfirmation", "true"}},
       "JSON parsing failed"},
      {"ItemsNotAnArray", {{"task", "delete"}, {"items", cases}, {"HasConfirmation", "true"}}, "Expected JSON array."},
      {"ItemNotJSON", {{"task", "rename"}, {"item", cases + "}"}, {"newname", "X"}}, "JSON parsing failed"},
      {"ItemNotAnObject", {{"task", "rename"}, {"item", "[" + cases + "]"}, {"newname", "X"}}, "Expected JSON object."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_THAT(Failure(row.params), HasSubstr(row.error));
    EXPECT_EQ(Cases->Name(), "Cases");
    // Looked up by UID, so this also fails if the table was taken out of the data set while the
    // object still exists.
    EXPECT_NE(DataSet.GetTableByUID(Cases->UID()), nullptr);
  }
}

// The attribute is listed first, yet the table is what goes: the kinds have an order of their own,
// independent of the selection's. One request handles one kind and leaves the rest of the
// selection alone.
TEST_F(ItemListRequests, DeleteTakesOnlyTheFirstKind) {
  EXPECT_EQ(Request({{"task", "delete"},
                     {"items", ListItems({ListItem("attribute", Activity->UID()), ListItem("table", OtherUID)})},
                     {"HasConfirmation", "true"}}),
            "");
  EXPECT_EQ(DataSet.GetTableByUID(OtherUID), nullptr);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(Activity->UID()), Activity) << "attributes are a later kind";
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

// Only "true" and "1" confirm: the ghost of a used attribute is asked about and stays.
TEST_F(ItemListRequests, DeleteConfirmationIsReadStrictly) {
  // Copied beforehand, because the first delete puts a ghost in the attribute's place and Amount
  // must not be used after that.
  const TUID amountUID = Amount->UID();
  auto* user = static_cast<lu_test::tables::TRefItem*>(
      Other->AddAttribute(std::make_unique<lu_test::tables::TRefItem>("User", TUID(0x31, 2)), false, false));
  // This reference is what keeps Amount in use, so deleting it leaves a ghost under the same UID.
  user->Control.UID = amountUID;
  DataSet.RebuildAttributeUIDCache(false);
  const std::string amount = ListItems({ListItem("attribute", amountUID)});
  // Looks the item up anew on each call, since the object behind the UID changes during the test.
  const auto isGhost = [&] { return dynamic_cast<TTableItemGhost*>(DataSet.GetAttributeByUIDNoCreate(amountUID)); };
  EXPECT_EQ(Request({{"task", "delete"}, {"items", amount}, {"HasConfirmation", "1"}}), "");
  ASSERT_TRUE(isGhost()) << "still used";
  // These values count as no confirmation: the reply is the question, and the ghost stays. An
  // empty value is treated like "false".
  for (const char* confirmation : {"yes", "", "false"}) {
    SCOPED_TRACE(confirmation);
    EXPECT_THAT(Request({{"task", "delete"}, {"items", amount}, {"HasConfirmation", confirmation}}),
                HasSubstr("AskConfirmation"));
    EXPECT_TRUE(isGhost());
  }
  EXPECT_EQ(Request({{"task", "delete"}, {"items", amount}, {"HasConfirmation", "true"}}), "");
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(amountUID), nullptr);
}

// The join attribute's original is copied into its own table right after it; the reply names the
// copy as the join shows it.
TEST_F(ItemListRequests, DuplicateOfAJoinAttributeCopiesTheOriginal) {
  const std::string reply =
      Request({{"task", "duplicate"}, {"items", ListItems({ListItem("attribute", JoinedColor->UID())})}});
  // Color and Amount were there before, so the copy is the third. It stands last in the table's
  // own list, while the tree, checked below, has it between the two.
  ASSERT_EQ(Cases->AttributeCount(), 3);
  TTableItem* copy = Cases->AttributeAt(2);
  EXPECT_NE(copy->UID(), Color->UID());
  EXPECT_EQ(copy->TypeName(), Color->TypeName());
  std::vector<TUID> order;
  for (const TSmallGroupedListItem* node : Cases->AttributeTree.Children(TUID::TreeRootId()))
    order.push_back(node->Item.UID);
  EXPECT_THAT(order, ElementsAre(Color->UID(), copy->UID(), Amount->UID()));
  // Finds the join's item for the new original, which shows that the join has taken up the copy.
  // The reply must name this item's UID and not the copy's own.
  TTableItem* shown = JoinedColor->MatchItemInTable(copy, 0);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Table(), Join);
  EXPECT_EQ(reply, R"({"isUID":true,"DuplicatedItems":[")" + shown->UID().ToString() + R"("]})");
}

// The copies made before the table stay.
TEST_F(ItemListRequests, DuplicateKeepsTheCopiesMadeBeforeATable) {
  EXPECT_EQ(Failure({{"task", "duplicate"},
                     {"items", ListItems({ListItem("attribute", Amount->UID()), ListItem("table", OtherUID)})}}),
            "Tables cannot be duplicated.");
  // Two attributes and the copy of Amount make 3: the error on the table, second in the list, does
  // not undo the first copy.
  EXPECT_EQ(Cases->AttributeCount(), 3);
}

// " A " is made an identifier and unique among the tables by the table naming; groups keep the text.
TEST_F(ItemListRequests, RenameOfTablesAndGroups) {
  // The name "Cases" is taken by another table, so this one gets a number. In the next request the
  // blanks of " A " are not trimmed, which would leave just "A"; the result has four characters.
  Request({{"task", "rename"}, {"item", ListItem("table", OtherUID)}, {"newname", "Cases"}});
  EXPECT_EQ(Other->Name(), "Cases2");
  Request({{"task", "rename"}, {"item", ListItem("table", OtherUID)}, {"newname", " A "}});
  EXPECT_EQ(Other->Name(), "A_A_");

  auto group = std::make_unique<TAttributeGroup>();
  group->FUID = GroupUID;
  group->Name = "Measures";
  // Ownership passes to the table here and the local pointer is empty afterwards, so the group is
  // read back by its UID.
  Cases->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
  EXPECT_EQ(Request({{"task", "rename"}, {"item", ListItem("attributegroup", GroupUID)}, {"newname", " Sums "}}), "[]");
  EXPECT_EQ(Cases->GetAttributeGroup(GroupUID)->Name, " Sums ");
}

TEST_F(ItemListRequests, RenameOfAnAttributeGoesThroughTheAttributeRename) {
  EXPECT_EQ(Request({{"task", "rename"}, {"item", ListItem("attribute", Amount->UID())}, {"newname", "Total"}}), "[]");
  EXPECT_EQ(Amount->DisplayName(), "Total");
  // The error speaks of the display name, unlike the one for tables in the task table, which shows
  // that the attribute's own check was reached.
  EXPECT_EQ(Failure({{"task", "rename"}, {"item", ListItem("attribute", Amount->UID())}, {"newname", " "}}),
            "The display name can't be empty.");
}

// The two items exchange their UIDs, and a reference of one to the other follows the other.
TEST_F(ItemListRequests, SwapUIDsKeepsMutualReferences) {
  const TUID userUID(0x31, 2);
  auto* user = static_cast<lu_test::tables::TRefItem*>(
      Other->AddAttribute(std::make_unique<lu_test::tables::TRefItem>("User", userUID), false, false));
  user->Attr.UID = NoteUID;
  DataSet.RebuildAttributeUIDCache(false);
  // Fetched before the swap, because afterwards the same lookup by NoteUID would give the other
  // item.
  TTableItem* note = DataSet.GetAttributeByUIDNoCreate(NoteUID);
  EXPECT_EQ(Request({{"task", "SwapUIDs"},
                     {"items", ListItems({ListItem("attribute", userUID), ListItem("attribute", NoteUID)})}}),
            "");
  EXPECT_EQ(user->UID(), NoteUID);
  EXPECT_EQ(note->UID(), userUID);
  // Before the swap the reference held NoteUID. Left at that value it would now point to the user
  // itself, so it has to change to the UID the note has taken over.
  EXPECT_EQ(user->Attr.UID, userUID) << "still the note";
  EXPECT_EQ(Updates, TRequestUpdateSet().Include(ruSettings));
}

TEST_F(ItemListRequests, SwapUIDsRefusesDifferentItems) {
  TTableItem* note = DataSet.GetAttributeByUIDNoCreate(NoteUID);
  TTableItem* hidden = AddItem(Other, "Hidden", TUID(0x31, 3));
  // Both items lie in the same table and are attributes, so the availability is the difference
  // left to refuse.
  hidden->FAvailability = aaPrivate;
  DataSet.RebuildAttributeUIDCache(false);
  EXPECT_EQ(Failure({{"task", "SwapUIDs"},
                     {"items", ListItems({ListItem("attribute", NoteUID), ListItem("attribute", hidden->UID())})}}),
            "Unable to swap different availabilities.");
  EXPECT_EQ(note->UID(), NoteUID);
}

TEST_F(ItemListRequests, CloseThenOpenLeavesNoStoredState) {
  // The item id and the node id differ here, so the two lookups below can tell under which of them
  // the state is stored.
  const std::string item = ListItem("attributegroup", GroupUID, FreeNode);
  Request({{"task", "Close"}, {"item", item}});
  EXPECT_EQ(StoredState(GroupUID), "1") << "kept under the item's UID";
  EXPECT_EQ(StoredState(FreeNode), "");
  Request({{"task", "Open"}, {"item", item}});
  // Opening removes the entry instead of storing another value, so only collapsed items take up
  // storage. Neither request sets an update flag.
  EXPECT_EQ(StoredState(GroupUID), "");
  EXPECT_EQ(Updates, TRequestUpdateSet());
}

}  // namespace
