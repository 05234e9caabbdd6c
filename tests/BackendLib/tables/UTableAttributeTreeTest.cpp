/*
 * Checks how a table's attributes, groups and tree nodes are written as JSON and edited, and then
 * how the surrounding table set is edited. The fixture builds one small table with fixed
 * identifiers; tests alter it and read the outcome from the tree, the JSON text, the issues or the
 * collected log. Items and nodes have separate identifiers: a node's Item names what it shows,
 * while its Parent holds the node id of the node above or the root id. Writing a tree is not
 * read-only, since it can remove attributes and nodes, log problems and move the table of globals.
 */
#include "application/requests/UTableTreeJson.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UApplicationIssue.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace lu_test::uids;
using lu_test::AddPlainAttribute;
using lu_test::AssertionLine;
using lu_test::ErrorText;
using lu_test::TableSetFixture;
using lu_test::tables::TTestTable;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

// Node ids share the high half 0x100, so they are easy to tell from item UIDs in the expected
// text: AmountNode prints as 00000000000001000000000000000003.
const TUID TableNode(0x100, 1), GroupNode(0x100, 2), AmountNode(0x100, 3), NameNode(0x100, 4);
const TUID Group(0x6, 1);

// The parents of the tree's nodes by item, in tree order.
std::vector<std::pair<TUID, TUID>> ItemsAndParents(const TNodeTree& tree) {
  // The node's own id is left out, so tests can compare trees whose new nodes got ids they did not
  // choose.
  std::vector<std::pair<TUID, TUID>> result;
  for (const auto& node : tree) result.emplace_back(node->Item.UID, node->Parent.UID);
  return result;
}

// Orders (T1, two records) with the group "Measures" holding Amount (A), Name (B) at the top, and the
// temporary item Tmp (C); every node has a fixed UID.
class AttributeTrees : protected lu_test::ScratchCoreBase, public TableSetFixture {
 protected:
  // ScratchCoreBase must stay the first base: bases are built in the order they are declared, and
  // the table set needs the core's pointer here.
  AttributeTrees() : TableSetFixture(ScratchCore.get()) {}

  // These are plain pointers without ownership; the attributes belong to the table, which a test
  // may take out of the data set or replace.
  TTestTable* Orders = nullptr;
  TAttributePlain* Amount = nullptr;
  TAttributePlain* Name = nullptr;
  TAttributePlain* Tmp = nullptr;

  // The UID is set while the item is still held here, because ownership then moves to the table.
  // The cast relies on AddAttribute returning the very item it was given.
  TAttributePlain* Add(TTable* table, const std::string& name, const TUID& uid) {
    auto item = std::make_unique<TAttributePlain>(nullptr, name, adtInteger, std::vector<std::string>{"1", "2"});
    item->SetUID(uid);
    return static_cast<TAttributePlain*>(table->AddAttribute(std::move(item), false, false));
  }
  // Takes the parent as a node id, not as the UID of the group or table shown there.
  void Node(const TUID& nodeId, TGroupedListItemType type, const TUID& item, const TUID& parent) {
    lu_test::AddTreeNode(*Orders, nodeId, type, item, parent);
  }

  void SetUp() override {
    TableSetFixture::SetUp();
    Orders = AddTestTable("Orders", T1, 2);
    TSmallGroupedListItem* tableNode = DataSet.TableTree.AddNode(TableNode);
    tableNode->Type = glTable;
    tableNode->Item.UID = T1;
    tableNode->Parent.UID = TUID::TreeRootId();
    Amount = Add(Orders, "Amount", A);
    Name = Add(Orders, "Name", B);
    Tmp = Add(Orders, "Tmp", C);
    // Marks Tmp as temporary. It gets no node below, so it is the case of an attribute that may
    // legitimately be missing from the tree.
    Tmp->TempAttributeFor = taExpressionEditor;
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = Group;
    group->Name = "Measures";
    Orders->FAttributeGroups.Add(std::move(group));
    // The group's node comes before Amount's, which names it as its parent.
    Node(GroupNode, glAttributeGroup, Group, TUID::TreeRootId());
    Node(AmountNode, glAttribute, A, GroupNode);
    Node(NameNode, glAttribute, B, TUID::TreeRootId());
    DataSet.RebuildAttributeUIDCache(false);
  }

  // Several tests call this for its effects on the table and the log and ignore the text.
  std::string TreeJson() {
    TJSONArray array;
    Orders->JsonAttributeTreeChecked(array, TableNode);
    return array.GetJSON();
  }
};

TEST_F(AttributeTrees, GoldenTableTree) {
  // The stored state is kept under the item's UID, in any letter case; the node's own UID is no key.
  ScratchCore->SetWorkspaceStorageValue("ItemCollapsedState", TableNode.ToString(), "1", false);
  // The group is written with "opened":false. The table stays "opened":true, because the entry
  // above was stored under its node id instead of T1.
  ScratchCore->SetWorkspaceStorageValue("ItemCollapsedState", Group.ToString(), "TRUE", false);
  // The internal entry of Tmp is named by the table node and the item.
  ASSERT_EQ(TUID::Combine(TableNode, C).ToString(), "6BD545C8B6E6032F01E3A618C0749847");
  EXPECT_EQ(DataSet.TableTreeJson(true),
            R"([{"nodeid":0,"parentid":"-1","name":"<none>","type":"extranone"},)"
            R"({"nodeid":"6BD545C8B6E6032F01E3A618C0749847","parentid":"00000000000001000000000000000001",)"
            R"("type":"attribute","subtype":"AttributePlain","typename":"AttributePlain",)"
            R"("data":{"isfilter":false,"isaction":false,"ismetric":false,"iscontrol":false,"isunion":false,)"
            R"("isinvariant":false,"invariantsucces":false},"proper":true,"name":"Tmp","shortname":"Tmp",)"
            R"("displayname":{"$type":"ApplicationString","key":"Tmp"},"haslinkednames":true,)"
            R"("itemid":"000000000000000C000000000000000C","attributeid":"000000000000000C000000000000000C",)"
            R"("displaynameunique":true,"private":false,"hidden":false,"hasVisibleExpression":false,)"
            R"("initialized":false,"internal":true},)"
            R"({"name":{"$type":"ApplicationString","key":"Measures"},"type":"attributegroup",)"
            R"("ishiddengroup":false,"itemid":"00000000000000060000000000000001","opened":false,)"
            R"("nodeid":"00000000000001000000000000000002","parentid":"00000000000001000000000000000001"},)"
            R"({"type":"attribute","subtype":"AttributePlain","typename":"AttributePlain",)"
            R"("data":{"isfilter":false,"isaction":false,"ismetric":false,"iscontrol":false,"isunion":false,)"
            R"("isinvariant":false,"invariantsucces":false},"proper":true,"name":"Amount","shortname":"Amount",)"
            R"("displayname":{"$type":"ApplicationString","key":"Amount"},"haslinkednames":true,)"
            R"("itemid":"000000000000000A000000000000000A","attributeid":"000000000000000A000000000000000A",)"
            R"("displaynameunique":true,"private":false,"hidden":false,"hasVisibleExpression":false,)"
            R"("initialized":false,"nodeid":"00000000000001000000000000000003",)"
            R"("parentid":"00000000000001000000000000000002"},)"
            R"({"type":"attribute","subtype":"AttributePlain","typename":"AttributePlain",)"
            R"("data":{"isfilter":false,"isaction":false,"ismetric":false,"iscontrol":false,"isunion":false,)"
            R"("isinvariant":false,"invariantsucces":false},"proper":true,"name":"Name","shortname":"Name",)"
            R"("displayname":{"$type":"ApplicationString","key":"Name"},"haslinkednames":true,)"
            R"("itemid":"000000000000000B000000000000000B","attributeid":"000000000000000B000000000000000B",)"
            R"("displaynameunique":true,"private":false,"hidden":false,"hasVisibleExpression":false,)"
            R"("initialized":false,"nodeid":"00000000000001000000000000000004",)"
            R"("parentid":"00000000000001000000000000000001"},)"
            R"({"itemid":"00000000000000100000000000000001","nodeid":"00000000000001000000000000000001",)"
            R"("parentid":"-1","opened":true,"type":"table","subtype":"TestTable","isglobal":false,"name":"Orders"}])");
}

TEST_F(AttributeTrees, NodeIdentifiersUnderAFilterAreDerivedFromTheParent) {
  TJSONArray array;
  std::unordered_set<TUID> displayed;
  // The filter lets each attribute through unchanged; having one at all is enough for the node ids
  // to be derived. Without a filter, as in the golden text, the stored ids appear.
  const int32_t count = JsonAttributeTree(*Orders, array, TUID(9, 9), displayed, [](TTableItem* a) { return a; });
  // Three nodes are counted, the group, Amount and Name, while the displayed set below holds just
  // the two attributes.
  EXPECT_EQ(count, 3);
  const std::string json = array.GetJSON();
  EXPECT_THAT(json, HasSubstr("\"nodeid\":\"" + TUID::Combine(TUID(9, 9), AmountNode).ToString() + "\""));
  EXPECT_THAT(json, Not(HasSubstr(AmountNode.ToString())));
  EXPECT_EQ(displayed.size(), 2u);
}

TEST_F(AttributeTrees, AddingWithANodeAtTheTopOrAfterANodeInAGroup) {
  auto top = std::make_unique<TAttributePlain>(nullptr, "Top", adtString, std::vector<std::string>{});
  // With 0 as the last argument the new node goes inside the target, here the root, and ends up
  // behind Name.
  TTableItem* added = Orders->AddAttributeWithNode(std::move(top), false, false, TUID::TreeRootId(), 0);
  EXPECT_EQ(Orders->AttributeTree.FindNode(added->UID())->Parent.UID, TUID::TreeRootId());

  auto after = std::make_unique<TAttributePlain>(nullptr, "After", adtString, std::vector<std::string>{});
  // With 1 the new node becomes the next sibling of the target, so it lands in Amount's group and
  // not at the top.
  TTableItem* second = Orders->AddAttributeWithNode(std::move(after), false, false, AmountNode, 1);
  EXPECT_THAT(
      ItemsAndParents(Orders->AttributeTree),
      ElementsAre(std::pair(Group, TUID::TreeRootId()), std::pair(A, GroupNode), std::pair(second->UID(), GroupNode),
                  std::pair(B, TUID::TreeRootId()), std::pair(added->UID(), TUID::TreeRootId())));
}

TEST_F(AttributeTrees, AddingWithANodeRefusesWhatCannotBeShown) {
  auto temporary = std::make_unique<TAttributePlain>(nullptr, "T", adtString, std::vector<std::string>{});
  // A temporary attribute is not saved with the application, so giving it a stored node is refused
  // by assertion.
  temporary->TempAttributeFor = taSortAttrFor;
  EXPECT_THAT(
      AssertionLine([&] { Orders->AddAttributeWithNode(std::move(temporary), false, false, TUID::TreeRootId(), 0); }),
      HasSubstr("Assertion failed: a->SaveInApplication()."));
  // No node has the id (7, 7). This is reported as an abandoned change and not as a failed
  // assertion.
  auto lost = std::make_unique<TAttributePlain>(nullptr, "Lost", adtString, std::vector<std::string>{});
  EXPECT_EQ(ErrorText<lu::AbandonChangesError>(
                [&] { Orders->AddAttributeWithNode(std::move(lost), false, false, TUID(7, 7), 1); }),
            "Add attribute: Target node does not seem to be in this tree");
  // The two threes count different things: Amount, Name and Tmp in the table, but the group,
  // Amount and Name in the tree.
  EXPECT_EQ(Orders->AttributeCount(), 3);
  EXPECT_EQ(Orders->AttributeTree.size(), 3u);
}

// An attribute that refuses its table with a failure of any kind, not only a runtime error.
struct TRefusingAttribute : TAttributePlain {
  using TAttributePlain::TAttributePlain;
  void SetTable(TTable*) override { throw std::logic_error("table refused"); }
};

TEST_F(AttributeTrees, AddingWithANodeLeavesTheTreeAsItWasAfterAnyFailure) {
  // Compared as a whole afterwards, so a node left behind for the refused attribute would appear
  // as an extra pair.
  const auto before = ItemsAndParents(Orders->AttributeTree);
  auto refusing = std::make_unique<TRefusingAttribute>(nullptr, "Refusing", adtString, std::vector<std::string>{});
  EXPECT_EQ(ErrorText<std::logic_error>(
                [&] { Orders->AddAttributeWithNode(std::move(refusing), false, false, AmountNode, 1); }),
            "table refused");
  EXPECT_EQ(ItemsAndParents(Orders->AttributeTree), before);
  EXPECT_EQ(Orders->AttributeCount(), 3);
}

TEST_F(AttributeTrees, RemovingAGroupMovesItsChildrenUp) {
  auto inner = std::make_unique<TAttributeGroup>();
  inner->FUID = TUID(0x6, 2);
  const TUID innerNode = Orders->AddAttributeGroup(std::move(inner), GroupNode, 0)->NodeId;
  // Amount now sits two levels deep: Measures, the inner group, Amount. Removing the inner group
  // must bring it up one level to Measures, not to the top.
  Orders->AttributeTree.MoveNode(AmountNode, innerNode);
  Orders->RemoveAttributeGroup(TUID(0x6, 2));
  EXPECT_THAT(
      ItemsAndParents(Orders->AttributeTree),
      ElementsAre(std::pair(Group, TUID::TreeRootId()), std::pair(A, GroupNode), std::pair(B, TUID::TreeRootId())));
  EXPECT_EQ(Orders->GetAttributeGroup(TUID(0x6, 2)), nullptr);
  // Groups are removed by their item UID; one without a node in the tree trips the assertion.
  EXPECT_THAT(AssertionLine([&] { Orders->RemoveAttributeGroup(TUID(0x6, 9)); }), HasSubstr("Assertion failed: Node."));
}

// One row of the visibility table. The filter and the empty inner group are added by the test
// body, and ExpectedHidden speaks of the outer group.
struct TVisibilityCase {
  const char* Name;
  AttributeAvailability Amount;
  bool WithFilter;
  bool EmptyInnerGroup;
  bool ExpectedHidden;
};

class GroupVisibility : public AttributeTrees, public testing::WithParamInterface<TVisibilityCase> {};

// Whether "Measures" (holding Amount, maybe an empty group) counts as a hidden group.
TEST_P(GroupVisibility, FollowsWhatTheGroupLeadsTo) {
  const TVisibilityCase& c = GetParam();
  Amount->FAvailability = c.Amount;
  if (c.EmptyInnerGroup) {
    auto inner = std::make_unique<TAttributeGroup>();
    inner->FUID = TUID(0x6, 2);
    Orders->AddAttributeGroup(std::move(inner), GroupNode, 0);
  }
  // A default-constructed filter is empty and stands for no filter. The other one returns its
  // argument, so what differs is that a filter is present, not what it lets through.
  Orders->ComputeGroupVisibility(c.WithFilter ? TTableItemFilter([](TTableItem* a) { return a; }) : TTableItemFilter());
  const TAttributeGroup* group = Orders->GetAttributeGroup(Group);
  // Hiding does not clear HasChildren: a hidden group is one that has children but is not visible,
  // as the next check spells out.
  EXPECT_TRUE(group->HasChildren);
  EXPECT_EQ(group->HasChildren && !group->Visible, c.ExpectedHidden);
}

// A private attribute keeps its group visible until a filter is given, and a hidden one never does
// by itself. In the last row the empty inner group counts as something to show, which keeps the
// outer group visible beside the hidden attribute.
INSTANTIATE_TEST_SUITE_P(Cases, GroupVisibility,
                         testing::Values(TVisibilityCase{"PublicAttribute", aaPublic, false, false, false},
                                         TVisibilityCase{"HiddenAttribute", aaHidden, false, false, true},
                                         TVisibilityCase{"PrivateWithoutFilter", aaPrivate, false, false, false},
                                         TVisibilityCase{"PrivateUnderFilter", aaPrivate, true, false, true},
                                         TVisibilityCase{"HiddenBesideEmptyGroup", aaHidden, false, true, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(AttributeTrees, AGroupWithoutChildrenIsShownAndShowsItsAncestors) {
  // Takes away the node but not the attribute, so that nothing except groups is left below
  // Measures.
  Orders->AttributeTree.Remove(AmountNode);
  auto inner = std::make_unique<TAttributeGroup>();
  inner->FUID = TUID(0x6, 2);
  const TUID innerNode = Orders->AddAttributeGroup(std::move(inner), GroupNode, 0)->NodeId;
  auto leaf = std::make_unique<TAttributeGroup>();
  leaf->FUID = TUID(0x6, 3);
  Orders->AddAttributeGroup(std::move(leaf), innerNode, 0);
  Orders->ComputeGroupVisibility({});
  EXPECT_TRUE(Orders->GetAttributeGroup(Group)->Visible);
  EXPECT_TRUE(Orders->GetAttributeGroup(TUID(0x6, 2))->Visible);
  // The leaf has no children, so it cannot meet the definition of a hidden group, and its two
  // ancestors are visible through it.
  EXPECT_FALSE(Orders->GetAttributeGroup(TUID(0x6, 3))->HasChildren);
}

// An attribute whose check fails while the tree is written is removed.
struct TFailingCheck : TAttributePlain {
  // Starts as false so that the attribute can be added normally; the test switches it on just
  // before the tree is written.
  bool Fail = false;
  using TAttributePlain::TAttributePlain;
  std::string Name() const override {
    if (Fail) throw lu::exception("check failed");
    return TAttributePlain::Name();
  }
};

TEST_F(AttributeTrees, AFailingCheckRemovesTheAttribute) {
  auto failing = std::make_unique<TFailingCheck>(nullptr, "Broken", adtString, std::vector<std::string>{"x"});
  failing->SetUID(TUID(0xD, 0xD));
  auto* item = static_cast<TFailingCheck*>(Orders->AddAttribute(std::move(failing), false, false));
  item->Fail = true;
  // The attribute has no node, yet writing the tree still reaches it. Do not use item after this
  // call, as the table has dropped the attribute.
  TreeJson();
  EXPECT_EQ(Orders->AttributeCount(), 3);
  // It must be gone from the lookup by UID as well as from the table's count, which is back from
  // four to three.
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID(0xD, 0xD)), nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), Contains("Error: Orders.Broken Removed."));
  // The table's warnings are its attributes' and names'; the removal is no issue of its own.
  std::vector<TApplicationIssue> issues;
  Orders->WarningsJson([&](const TApplicationIssue& issue) { issues.push_back(issue); });
  for (const TApplicationIssue& issue : issues) EXPECT_NE(issue.Type, pmSoftwareBug) << issue.Message;
}

TEST_F(AttributeTrees, ADuplicateNodeIsWrittenOnceMoreThenRemoved) {
  // A second node for Name, which already has one at the top.
  Node(TUID(0x100, 9), glAttribute, B, TUID::TreeRootId());
  // The first writing still contains the extra node and logs the problem; the second no longer has
  // it.
  const std::string first = TreeJson();
  EXPECT_THAT(
      TakeCollectedLogMessages(),
      Contains(HasSubstr("Error: Attribute Orders.Name(000000000000000B000000000000000B) is removed, because it "
                         "was displayed twice.")));
  EXPECT_THAT(first, HasSubstr(TUID(0x100, 9).ToString()));
  EXPECT_THAT(TreeJson(), Not(HasSubstr(TUID(0x100, 9).ToString())));
  // What goes is the extra node. The attribute stays in the table, so the count does not drop.
  EXPECT_EQ(Orders->AttributeCount(), 3);
}

TEST_F(AttributeTrees, SavedAttributesWithoutNodeAndGroupsWithoutNodeAreLogged) {
  // Clearing the tree leaves the attributes and the group in the table, now without places to be
  // shown.
  Orders->AttributeTree.Clear();
  TJSONArray array;
  std::unordered_set<TUID> displayed;
  EXPECT_EQ(JsonAttributeTree(*Orders, array, TableNode, displayed, {}), 0);
  TreeJson();
  const std::vector<std::string> log = TakeCollectedLogMessages();
  EXPECT_THAT(log, Contains("Warning: Orders.Amount not displayed."));
  EXPECT_THAT(log, Contains("Warning: Orders.Name not displayed."));
  // Tmp is temporary and needs no node, so its absence is not worth a warning.
  EXPECT_THAT(log, Not(Contains("Warning: Orders.Tmp not displayed.")));
  EXPECT_THAT(log, Contains(HasSubstr("Error: Table-item group 'Orders.Measures' (00000000000000060000000000000001) "
                                      "has no matching tree node.")));
}

TEST_F(AttributeTrees, DuplicateDisplayNamesAndNamesAreMarked) {
  Name->FDisplayName = "Amount";
  // All three attributes now share the display name "Amount". The saved two are marked, and the
  // temporary one is neither marked itself nor needed for the others to be.
  Tmp->FDisplayName = "Amount";
  Orders->MarkDuplicateNames();
  EXPECT_TRUE(Amount->FDisplayNameNotUnique);
  EXPECT_TRUE(Name->FDisplayNameNotUnique);
  EXPECT_FALSE(Tmp->FDisplayNameNotUnique);

  // Set directly on the field, since RenameItem would make the name unique. "AMOUNT" and "Amount"
  // differ only in case and still count as the same name, which yields two issues in a fixed
  // order.
  Name->FName = "AMOUNT";
  std::vector<TApplicationIssue> issues;
  Orders->WarningsJson([&](const TApplicationIssue& issue) { issues.push_back(issue); });
  ASSERT_EQ(issues.size(), 2u);
  EXPECT_EQ(issues[0].Message,
            "Multiple attribute's names only differ by implicit aliases and will break unions: AMOUNT");
  // The issue points at the table, not at one of the two attributes, so its item id is that of T1.
  EXPECT_EQ(issues[0].ItemRef.Buffer,
            R"({"itemid":"00000000000000100000000000000001","itemtype":"table","doNotOpenDialog":true})");
  EXPECT_THAT(issues[1].Message, HasSubstr("Internal error: Multiple attributes with the same name: AMOUNT. "));
  EXPECT_EQ(issues[1].Type, pmSoftwareBug);
}

// The short form carries the table's identity and none of the tree's fields such as nodeid,
// parentid or opened.
TEST_F(AttributeTrees, TableInfo) {
  EXPECT_EQ(Orders->InfoJson().GetJSON(),
            R"({"name":"Orders","itemid":"00000000000000100000000000000001","type":"table","subtype":"TestTable"})");
}

// The designer's edits of the table set.
class TableSetEdits : public AttributeTrees {};

TEST_F(TableSetEdits, TableTreeWithoutTables) {
  TMultiDataSet empty;
  EXPECT_EQ(empty.TableTreeJson(false), "[]");
  EXPECT_EQ(empty.TableTreeJson(true), R"([{"nodeid":0,"parentid":"-1","name":"<none>","type":"extranone"}])");
}

TEST_F(TableSetEdits, GlobalsStandLastFromNowOn) {
  TTable* globals = DataSet.GetGlobalTable();
  const TUID globalNode = DataSet.TableTree.FindNode(globals->UID())->NodeId;
  // Moves the last node to the front; the assertion after it makes sure that this really was the
  // globals' node.
  DataSet.TableTree.MoveBefore(DataSet.TableTree.size() - 1, 0);
  ASSERT_EQ(DataSet.TableTree[0]->NodeId, globalNode);
  // Called for its effect: writing moves the node in the stored tree, not just in the text, so the
  // next call finds it already last.
  DataSet.TableTreeJson(false);
  EXPECT_EQ(DataSet.TableTree[DataSet.TableTree.size() - 1]->NodeId, globalNode);
  const std::string again = DataSet.TableTreeJson(false);
  EXPECT_GT(again.find("\"isglobal\":true"), again.find("\"name\":\"Orders\""));
}

TEST_F(TableSetEdits, ATableGroupUnderATableGoesToTheTop) {
  // The parent is passed by reference and rewritten: it goes in as the table's node and comes back
  // as the root id, telling the caller where the group went.
  TUID parent = TableNode;
  TTableGroup* group = DataSet.AddTableGroup(parent);
  EXPECT_EQ(parent, TUID::TreeRootId());
  EXPECT_EQ(group->Name, "Table Group");
  EXPECT_EQ(DataSet.TableTree.FindNode(group->FUID)->Parent.UID, TUID::TreeRootId());
  // A parent is given as a node id, whereas FindNode searches by the item's UID, hence the step
  // from FUID to NodeId.
  TUID inside = DataSet.TableTree.FindNode(group->FUID)->NodeId;
  TTableGroup* nested = DataSet.AddTableGroup(inside);
  EXPECT_EQ(DataSet.TableTree.FindNode(nested->FUID)->Parent.UID, inside);
  EXPECT_EQ(DataSet.DisplayNameOfUID(group->FUID), "Table Group");
  // An attribute's name is prefixed with that of its table, and an unknown UID gives an empty text
  // instead of an error.
  EXPECT_EQ(DataSet.DisplayNameOfUID(A), "Orders.Amount");
  EXPECT_EQ(DataSet.DisplayNameOfUID(T1), "Orders");
  EXPECT_EQ(DataSet.DisplayNameOfUID(TUID(5, 5)), "");
}

TEST_F(TableSetEdits, RemovingATableHandsItOver) {
  // Ownership passes to the caller. The data set forgets the table, its node and its attributes,
  // but the table keeps its three attributes.
  std::unique_ptr<TTable> removed = DataSet.RemoveTable(Orders, false);
  ASSERT_EQ(removed.get(), Orders);
  EXPECT_EQ(removed->MultiDataSet, nullptr);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(A), nullptr);
  EXPECT_EQ(DataSet.TableTree.FindNode(T1), nullptr);
  EXPECT_EQ(removed->AttributeCount(), 3);
  // The table no longer belongs to the set, so nothing is returned. A second owner for it would
  // lead to a double deletion.
  EXPECT_EQ(DataSet.RemoveTable(removed.get(), true), nullptr);
}

TEST_F(TableSetEdits, ReplacingATableKeepsItsNode) {
  // T2 differs from the T1 of the table to be replaced, and the refused call must leave Orders in
  // place.
  auto other = std::make_unique<TTestTable>("Orders", T2, 1);
  EXPECT_THAT(AssertionLine([&] { DataSet.ReplaceTable(Orders, std::move(other)); }),
              HasSubstr("Assertion failed: target->UID() == replacement->UID()."));
  EXPECT_EQ(DataSet.GetTableByUID(T1), Orders);
  auto replacement = std::make_unique<TTestTable>("Orders", T1, 1);
  // Taken before the move, which leaves the unique_ptr empty.
  TTable* raw = replacement.get();
  std::unique_ptr<TTable> old = DataSet.ReplaceTable(Orders, std::move(replacement));
  EXPECT_EQ(old.get(), Orders);
  EXPECT_EQ(DataSet.GetTableByUID(T1), raw);
  EXPECT_EQ(raw->Name(), "Orders");
  // The node keeps its id, so node-based references such as the parents of other nodes stay valid
  // across the replacement.
  EXPECT_EQ(DataSet.TableTree.FindNode(T1)->NodeId, TableNode);
}

TEST_F(TableSetEdits, DependencyOrderPutsCyclesLast) {
  TTestTable* second = AddTestTable("Second", T2);
  TTestTable* third = AddTestTable("Third", T3);
  Orders->Uses = {second};
  // Second uses itself and so never becomes free, and Orders waits for Second. Third comes first,
  // and the two that are stuck follow in the order they were added.
  second->Uses = {third, second};
  EXPECT_THAT(DataSet.TableUIDsInDependencyOrder(), ElementsAre(T3, T1, T2));
  second->Uses = {third};
  // All three now form one ring, so none can go first and the order of adding is kept in full.
  third->Uses = {Orders};
  EXPECT_THAT(DataSet.TableUIDsInDependencyOrder(), ElementsAre(T1, T2, T3));
  // With the ring broken the order is strict: Third, then Second, which uses it, then Orders.
  third->Uses = {};
  EXPECT_THAT(DataSet.TableUIDsInDependencyOrder(), ElementsAre(T3, T2, T1));
}

TEST_F(TableSetEdits, Renaming) {
  // Blanks alone count as an empty name.
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              DataSet.RenameItem(Amount, {{"newname", "  "}});
            }),
            "The display name can't be empty.");
  // With linked names the internal name follows the display name, with the blank turned into an
  // underscore, and the given "x" is ignored.
  EXPECT_EQ(DataSet.RenameItem(Amount, {{"newname", "Total sum"}, {"internalname", "x"}, {"linknames", "true"}}), "[]");
  EXPECT_EQ(Amount->DisplayName(), "Total sum");
  EXPECT_EQ(Amount->Name(), "Total_sum");
  // With unlinked names the given internal name is used, but it is still put into the same form,
  // "Own name" becoming "Own_name".
  DataSet.RenameItem(Name, {{"newname", "Label"}, {"internalname", "Own name"}, {"linknames", "false"}});
  EXPECT_EQ(Name->DisplayName(), "Label");
  EXPECT_EQ(Name->Name(), "Own_name");
  // The display name may repeat Amount's, but the internal name must be unique in the table, so
  // the derived "Total_sum" gets a 2 appended.
  DataSet.RenameItem(Name, {{"newname", "Total sum"}, {"linknames", "true"}});
  EXPECT_EQ(Name->Name(), "Total_sum2");
}

}  // namespace
