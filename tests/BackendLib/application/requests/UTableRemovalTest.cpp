/*
 * Exercises the removal calls of App.MultiDataSet() for tables, attributes, attribute groups and
 * table groups. A test builds a small data set through fixture helpers, makes references by
 * writing UIDs or marked expression text into a user item, and calls an Ask function with or
 * without force. The answer is either JSON holding a refusal or a question, or nothing when the
 * removal went through; the tests then look at the tables, trees, groups and rewritten references.
 * The fixture's DataSet is the state shared by helpers and calls, so it has to be filled before a
 * call. Pointers into it are usable only until the object behind them is removed, which is why
 * checks after a removal go by UID or name.
 */
#include "data/UAttributeUnion.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/RefItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "model/UExpressionString.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUIDAndName.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::Marked;
using lu_test::TableSetFixture;
using lu_test::TRefItem;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;

// Fixed UIDs let a test ask for an object after its removal, when no pointer to it may be used.
// The pair is what identifies: Amount and User share the second number 1 and still differ.
const TUID Orders(0x10, 1), Customers(0x20, 2), Join(0x30, 3), Globals(0x40, 4), Spare(0x50, 5);
const TUID Amount(0xA, 1), Price(0xA, 2), Note(0xA, 3), User(0xB, 1), OwnUser(0xB, 2);
const TUID GroupA(0xC, 1), GroupB(0xC, 2), GroupC(0xC, 3);

// A table that counts how often a pass serialises it.
struct TCountingTable : TTestTable {
  // Stays 0 as long as no pass has gone through the table, which is how a test proves that a
  // removal did not search the tables for uses.
  int32_t Visits = 0;
  using TTestTable::TTestTable;
  // Counts first and then hands on to the base, so the table still behaves like any other test
  // table in a pass.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override {
    ++Visits;
    TTestTable::tofromXML(ToFrom, node);
  }
};

// The members of a JSON answer in their order, each value as compact JSON.
std::vector<std::pair<std::string, std::string>> Members(const std::string& json) {
  // Text that does not parse is reported as a test failure but does not stop the helper: the
  // document is then no object and the result is an empty list. A vector rather than a map keeps
  // the order of the members, which the tests compare as well.
  rapidjson::Document document;
  document.Parse(json.c_str());
  EXPECT_FALSE(document.HasParseError()) << json;
  std::vector<std::pair<std::string, std::string>> members;
  if (!document.IsObject()) return members;
  for (const auto& member : document.GetObject()) {
    // The value is written back as JSON, so a string keeps its quotes and a flag does not:
    // "reason" gives "\"UsedInJoin\"" while "success" gives "false". Expected strings therefore go
    // through Quoted.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    member.value.Accept(writer);
    members.emplace_back(member.name.GetString(), buffer.GetString());
  }
  return members;
}

// Adds the quotes without escaping anything, so it matches only text that JSON writes unchanged; a
// quote, a backslash or a line break in the text would need its escaped form here.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Helpers that fill DataSet. Ownership moves into the data set or the table with the unique_ptr,
// and what comes back is a borrowed pointer that must not be followed once the object has been
// removed.
class Removal : public TableSetFixture {
 protected:
  TTable* AddTable(std::unique_ptr<TTable> table, const TUID& parent = TUID::TreeRootId()) {
    return DataSet.AddTable(std::move(table), parent, 0);
  }
  // The cast holds because AddTable hands back the table just made here as a TTestTable. Tests
  // need that type to set Uses.
  TTestTable* AddTestTable(const std::string& name, const TUID& uid, const TUID& parent = TUID::TreeRootId()) {
    return static_cast<TTestTable*>(AddTable(std::make_unique<TTestTable>(name, uid, 1), parent));
  }
  // The UID is set before the table is added, so that the data set knows it under the fixed UID
  // from the start.
  TTable* AddGlobals(const std::string& name, const TUID& uid) {
    auto global = std::make_unique<TTableGlobal>();
    global->FUID = uid;
    global->SetName(name);
    return AddTable(std::move(global));
  }
  // The item starts without references. A test makes it a user by setting Attr, Control, TableRef
  // or Expr afterwards.
  TRefItem* AddRefItem(TTable* table, const std::string& name, const TUID& uid) {
    return static_cast<TRefItem*>(
        table->AddAttributeWithNode(std::make_unique<TRefItem>(name, uid), false, false, TUID::TreeRootId(), 0));
  }
  // The node is a place in the table's attribute tree, not the UID of a group; use AttrNodeOf to
  // get from a group to its node.
  TTableItem* AddPlain(TTable* table, const std::string& name, const TUID& uid,
                       const TUID& node = TUID::TreeRootId()) {
    return table->AddAttributeWithNode(std::make_unique<TTestItem>(name, uid), false, false, node, 0);
  }
  TTableGroup* AddTableGroup() {
    TUID parent = TUID::TreeRootId();
    return DataSet.AddTableGroup(parent);
  }
  // Tree nodes have ids of their own, apart from the UID of the table or group they stand for. The
  // UID must be in the table tree: FindNode gives null for one that is not, and the result is
  // followed unchecked.
  TUID NodeOf(const TUID& itemId) const { return DataSet.TableTree.FindNode(itemId)->NodeId; }
  // An attribute group with its node inside the parent node.
  TAttributeGroup* AddAttributeGroup(TTable* table, const TUID& uid, const TUID& parentNode = TUID::TreeRootId()) {
    // The group is fetched back by its UID because the local pointer is empty after the move.
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = uid;
    group->Name = uid.ToString();
    table->AddAttributeGroup(std::move(group), parentNode, 0);
    return table->GetAttributeGroup(uid);
  }
  // The counterpart of NodeOf for the attribute tree of one table, with the same condition that
  // the UID is present.
  static TUID AttrNodeOf(const TTable* table, const TUID& itemId) { return table->AttributeTree.FindNode(itemId)->NodeId; }
  // The names come in the order of GetTables, and the tests compare them with ElementsAre, so
  // order matters as much as presence. Tables appear in the order in which they were added.
  std::vector<std::string> TableNames() const {
    std::vector<std::string> names;
    for (const TTable* table : DataSet.GetTables()) names.push_back(table->Name());
    return names;
  }
  // Gives null for an unknown UID, and the tests use that as proof of removal.
  TTableItem* Item(const TUID& uid) const { return DataSet.GetAttributeByUIDNoCreate(uid); }
  // False also for an item that does not exist, since dynamic_cast passes null through. A test
  // that wants a living plain attribute has to check Item for null as well.
  bool IsGhost(const TUID& uid) const { return dynamic_cast<TTableItemGhost*>(Item(uid)) != nullptr; }
};

// A use in a join is a refusal, not a question: the answer has success false and no
// AskConfirmation, and the force flag changes nothing about it.
TEST_F(Removal, ATableUsedByAJoinIsRefusedEvenWithConfirmation) {
  TTable* orders = AddTestTable("Orders", Orders);
  TTestTable* join = AddTestTable("Join", Join);
  // This list alone makes Orders a used table; no attribute or expression is involved.
  join->Uses = {orders};
  // The data member names the table that does the using, Join, and not the one that was to be
  // removed.
  const std::vector<std::pair<std::string, std::string>> refusal{
      {"success", "false"},
      {"reason", Quoted("UsedInJoin")},
      {"message", Quoted("!!TABLE_USED:Cannot remove this table, it is still being used in join expressions.")},
      {"title", Quoted("!!ERROR:Error")},
      {"data", "[\"Join\"]"}};
  // All four calls work on the same data set. That is possible only because a refusal leaves it
  // untouched; a removal in an early call would make the later ones fail.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force);
    EXPECT_EQ(Members(App.MultiDataSet().AskRemoveTables({orders}, force)), refusal);
    // The join table counts as a user although it is to go as well.
    EXPECT_EQ(Members(App.MultiDataSet().AskRemoveTables({orders, join}, force)), refusal);
    EXPECT_THAT(TableNames(), ElementsAre("Orders", "Join"));
  }
}

// Own refers to Amount directly and in an expression, and to Orders as a table. The references
// come from inside the table that goes, so nothing outside is left dangling and no confirmation is
// needed.
TEST_F(Removal, AttributesUsedOnlyInsideTheirTableNeedNoQuestion) {
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  TRefItem* own = AddRefItem(orders, "Own", OwnUser);
  own->Attr.UID = Amount;
  // Marked builds the reference as it stands inside expression text, so this use can be found only
  // by looking into the text and not by comparing a UID field.
  own->Expr.SetText(Marked('A', Amount) + " + 1");
  own->TableRef.UID = Orders;
  AddGlobals("Globals", Globals);

  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({orders}, false), "");
  EXPECT_THAT(TableNames(), ElementsAre("Globals"));
  EXPECT_EQ(Item(Amount), nullptr);
  // The table's node has to go along with the table, or the tree would keep an entry for a UID
  // that no longer resolves.
  EXPECT_EQ(DataSet.TableTree.FindNode(Orders), nullptr);
}

// Goes through the whole dialogue: the unforced call only describes the problem, and the forced
// one replaces the used attribute by a ghost and redirects its users. Note is unused and serves as
// the counterexample.
TEST_F(Removal, UsedAttributesAskAndForcedRemovalLeavesGhostsInTheGlobalTable) {
  TTable* global = AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  TTableItem* amount = AddPlain(orders, "Amount", Amount);
  AddPlain(orders, "Note", Note);
  TTable* customers = AddTestTable("Customers", Customers);
  TRefItem* user = AddRefItem(customers, "User", User);
  user->Attr.UID = Amount;
  user->TableRef.UID = Orders;
  // One text with two kinds of reference, to an attribute and to the table, so that the rewriting
  // of both is checked together.
  user->Expr.SetText("sum(" + Marked('A', Amount) + ") in " + Marked('T', Orders));
  // Taken now because the attribute behind the pointer is gone after the forced call.
  const std::string amountName = amount->FullDisplayName();

  // The data lists Amount alone. Note sits in the same table but has no user, so it is no reason
  // to ask.
  EXPECT_THAT(Members(App.MultiDataSet().AskRemoveTables({orders}, false)),
              ElementsAre(Pair("AskConfirmation", "true"), Pair("reason", Quoted("UsedAttributes")),
                          Pair("message", Quoted("!!TABLE_NOT_EMPTY:This table contains attributes that are still "
                                                 "being used:<br>{{data}}<br><br>Should I make ghosts in the global "
                                                 "table?")),
                          Pair("title", Quoted("!!ERROR:Error")), Pair("icon", Quoted("itError")),
                          Pair("data", "[" + Quoted(amountName) + "]")));
  // Asking must not change anything yet: all three tables are still there for the user to say no.
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Orders", "Customers"));

  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({orders}, true), "");
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Customers"));
  EXPECT_EQ(Item(Amount), nullptr) << "the ghost has a new UID";
  EXPECT_EQ(Item(Note), nullptr) << "an unused attribute leaves no ghost";
  // Exactly one ghost for the two removed attributes. ASSERT is needed because the next line reads
  // index 0.
  ASSERT_EQ(global->AttributeCount(), 1);
  auto* ghost = dynamic_cast<TTableItemGhost*>(global->AttributeAt(0));
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(ghost->Name(), "Amount");
  EXPECT_NE(global->AttributeTree.FindNode(ghost->UID()), nullptr);
  // The ghost has a UID of its own, so the user must have been rewritten, or it would still hold
  // the UID of the vanished Amount.
  EXPECT_EQ(user->Attr.UID, ghost->UID());
  EXPECT_EQ(user->TableRef.UID, Globals);
  // Only the two markers are exchanged, Amount for the ghost and Orders for Globals; the text
  // around them, "sum(" and ") in ", has to survive unchanged.
  EXPECT_EQ(user->Expr.Text(), "sum(" + Marked('A', ghost->UID()) + ") in " + Marked('T', Globals));
}

// Amount is in the table but unused, so the only tie is the TableRef. That selects the reason
// UsedTable instead of UsedAttributes, and the question offers to redirect references rather than
// to make ghosts.
TEST_F(Removal, AReferenceToTheTableAloneAsksToPointItAtTheGlobalTable) {
  TTable* global = AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  TRefItem* user = AddRefItem(AddTestTable("Customers", Customers), "User", User);
  user->TableRef.UID = Orders;

  EXPECT_THAT(Members(App.MultiDataSet().AskRemoveTables({orders}, false)),
              ElementsAre(Pair("AskConfirmation", "true"), Pair("reason", Quoted("UsedTable")),
                          Pair("message", Quoted("!!TABLE_USED: This is still being used:<br>{{data}}<br><br>Should "
                                                 "I set all references to the global table?")),
                          Pair("title", Quoted("!!ERROR:Error")), Pair("icon", Quoted("itError")),
                          Pair("data", "[\"Orders\"]")));
  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({orders}, true), "");
  EXPECT_EQ(user->TableRef.UID, Globals);
  // Redirecting the reference makes no ghost, because nobody used Amount.
  EXPECT_EQ(global->AttributeCount(), 0);
}

// Ghosts need a global table to live in, so forcing away the only one throws instead of giving an
// answer.
TEST_F(Removal, TheLastGlobalTableCannotBeForcedAway) {
  TTable* global = AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(global, "Rate", Price);
  TRefItem* user = AddRefItem(orders, "User", User);
  user->Attr.UID = Price;

  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { App.MultiDataSet().AskRemoveTables({global}, true); }),
            "Cannot delete all global tables.");
  // The exception must come before any change: both tables and the user's reference are as they
  // were, and the pointer global can still be used below.
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Orders"));
  EXPECT_EQ(user->Attr.UID, Price);

  // A second global table takes the ghosts.
  TTable* spare = AddGlobals("Spare", Spare);
  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({global}, true), "");
  EXPECT_THAT(TableNames(), ElementsAre("Orders", "Spare"));
  // Rate is used by User and thus becomes a ghost in Spare, the one global table that remains.
  ASSERT_EQ(spare->AttributeCount(), 1);
  EXPECT_EQ(user->Attr.UID, spare->AttributeAt(0)->UID());
}

// The ban on removing the last global table concerns the forced call above. Here nothing refers to
// the table, so the unforced call takes it and leaves the data set without tables.
TEST_F(Removal, AnUnusedGlobalTableGoesWithoutForceAndComesBackOnDemand) {
  TTable* global = AddGlobals("Globals", Globals);
  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({global}, false), "");
  EXPECT_TRUE(DataSet.Tables.empty());
  // With no table left, GetGlobalTable has to make one. It gets the usual name but a new UID, so
  // the old UID must not be used to find it.
  TTable* fresh = DataSet.GetGlobalTable();
  EXPECT_EQ(fresh->Name(), "Globals");
  EXPECT_NE(fresh->UID(), Globals);
}

// Three attributes in three states: Amount is a ghost still in use, Price is plain and in use,
// Note is plain and unused. Only the used ghost is worth a question, since removing it leaves its
// user without a target.
TEST_F(Removal, UsedGhostsAskWithAWarningUnlessForced) {
  AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  AddPlain(orders, "Price", Price);
  AddPlain(orders, "Note", Note);
  TRefItem* user = AddRefItem(AddTestTable("Customers", Customers), "User", User);
  user->Attr.UID = Amount;
  user->Control.UID = Price;
  // Turned into a ghost in its own table, Amount keeps its UID and User's reference stays valid.
  // Ghosts made when a whole table goes get a new UID instead.
  orders->RemoveAttribute(Item(Amount), adLeaveGhost, catUnknown);
  ASSERT_TRUE(IsGhost(Amount));
  const std::string ghostName = Item(Amount)->FullDisplayName();

  // A UID that belongs to nothing. Asking for it must disturb neither the question nor the
  // removal.
  const TUID nothing(0xDEAD, 1);
  const std::vector<TUID> asked{nothing, Amount, Note};
  const auto answer = Members(App.MultiDataSet().AskRemoveAttributes(asked, false));
  // ASSERT guards the indexing below. This question has five members and, unlike the one for
  // tables, no reason.
  ASSERT_EQ(answer.size(), 5u);
  using TMember = std::pair<std::string, std::string>;
  EXPECT_EQ(answer[0], TMember("AskConfirmation", "true"));
  EXPECT_EQ(answer[1].first, "message");
  // Only the beginning and the end of the message are compared, so its middle part can be reworded
  // without touching this test.
  EXPECT_THAT(answer[1].second, HasSubstr("!!CONFIRM_ATTR_DELETE:<p>Deleting ghost attributes directly"));
  EXPECT_THAT(answer[1].second, HasSubstr("<br>{{data}}</p><p>Do you accept the risk"));
  EXPECT_EQ(answer[2], TMember("title", Quoted("!!CONFIRM_ATTR_DELETE_TITLE:Delete confirmation")));
  EXPECT_EQ(answer[3], TMember("icon", Quoted("itWarning")));
  // Note is also asked for but is not listed, because a plain attribute needs no confirmation.
  EXPECT_EQ(answer[4], TMember("data", "[" + Quoted(ghostName) + "]"));
  EXPECT_NE(Item(Note), nullptr) << "nothing is removed before the confirmation";

  // The same list again, now confirmed. Amount goes although User still refers to it, which is the
  // risk the question warned about.
  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributes(asked, true), "");
  EXPECT_EQ(Item(Amount), nullptr);
  EXPECT_EQ(Item(Note), nullptr) << "its ghost is used by nothing and goes too";
  // Checked for null first, since IsGhost is false for a missing item too.
  ASSERT_NE(Item(Price), nullptr) << "not asked for";
  EXPECT_FALSE(IsGhost(Price));
}

// Double entries have to be dropped before the work starts. After the first removal the second
// pointer to Orders would refer to a table that is gone.
TEST_F(Removal, RepeatedTablesAndUIDsCountOnce) {
  TTable* global = AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  TRefItem* user = AddRefItem(AddTestTable("Customers", Customers), "User", User);
  user->Attr.UID = Amount;

  // Both entries are the same pointer, and Amount has one user, so one ghost is the right result;
  // handling the table twice could not give that.
  EXPECT_EQ(App.MultiDataSet().AskRemoveTables({orders, orders}, true), "");
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Customers"));
  EXPECT_EQ(global->AttributeCount(), 1) << "one ghost";
  // The second mention would otherwise find the used ghost the first left and take it unasked.
  AddPlain(AddTestTable("Orders", Orders), "Price", Price);
  user->Control.UID = Price;
  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributes({Price, Price}, false), "");
  EXPECT_TRUE(IsGhost(Price));
}

// Two attributes removed in one call end differently: Amount has no user and vanishes, Price is
// named in an expression and stays as a ghost.
TEST_F(Removal, RemovedAttributesLeaveGhostsOnlyWhereUsed) {
  AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  AddPlain(orders, "Price", Price);
  TRefItem* user = AddRefItem(AddTestTable("Customers", Customers), "User", User);
  // The only use is a marker of kind B inside text, so the search for uses has to cover this kind
  // too, not only kind A.
  user->Expr.SetText(Marked('B', Price) + " > 0");

  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributes({Amount, Price}, false), "") << "plain attributes need no question";
  EXPECT_EQ(Item(Amount), nullptr);
  ASSERT_TRUE(IsGhost(Price)) << "a base reference keeps its ghost";
  // A ghost left by removing an attribute remains in its table and keeps its node, in contrast to
  // removing the table, where it moves to the global one.
  EXPECT_EQ(Item(Price)->Table(), orders);
  EXPECT_NE(orders->AttributeTree.FindNode(Price), nullptr);
}

// GroupA holds Amount and two sub-groups, GroupB without content and GroupC with Price; Note lies
// outside. The first call must leave a ghost for Price, and the second must clear away what that
// ghost had kept alive.
TEST_F(Removal, AttributeGroupsTakeTheirAttributesAndEmptySubGroups) {
  AddGlobals("Globals", Globals);
  TTable* orders = AddTestTable("Orders", Orders);
  // GroupA has to come first, because the following lines look up its node as the parent.
  const TAttributeGroup* outer = AddAttributeGroup(orders, GroupA);
  AddAttributeGroup(orders, GroupB, AttrNodeOf(orders, GroupA));
  AddAttributeGroup(orders, GroupC, AttrNodeOf(orders, GroupA));
  AddPlain(orders, "Amount", Amount, AttrNodeOf(orders, GroupA));
  AddPlain(orders, "Price", Price, AttrNodeOf(orders, GroupC));
  AddPlain(orders, "Note", Note);
  TRefItem* user = AddRefItem(AddTestTable("Customers", Customers), "User", User);
  user->Attr.UID = Price;

  // Only the outer group is given, so Price is reached through GroupC. It is still a plain
  // attribute at this point, hence no question even though it is used.
  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributeGroups({outer}, false), "");
  EXPECT_EQ(Item(Amount), nullptr);
  EXPECT_TRUE(IsGhost(Price));
  EXPECT_NE(Item(Note), nullptr) << "outside the group";
  // The used ghost keeps its group and the group above it; the empty sub-group goes.
  EXPECT_NE(orders->GetAttributeGroup(GroupA), nullptr);
  // GroupB was empty and goes with its tree node. GroupA and GroupC stay because the ghost needs a
  // place in the tree.
  EXPECT_EQ(orders->GetAttributeGroup(GroupB), nullptr);
  EXPECT_NE(orders->GetAttributeGroup(GroupC), nullptr);
  EXPECT_EQ(orders->AttributeTree.FindNode(GroupB), nullptr);

  // Once the ghost is removed with the confirmation, nothing is left below the groups.
  EXPECT_THAT(App.MultiDataSet().AskRemoveAttributeGroups({orders->GetAttributeGroup(GroupA)}, false),
              HasSubstr("\"icon\":\"itWarning\""));
  // The group is fetched again by UID for each call. Removing the ghost empties GroupC, and with
  // GroupC gone GroupA is empty as well, so both disappear.
  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributeGroups({orders->GetAttributeGroup(GroupA)}, true), "");
  EXPECT_EQ(Item(Price), nullptr);
  EXPECT_EQ(orders->GetAttributeGroup(GroupA), nullptr);
  EXPECT_EQ(orders->GetAttributeGroup(GroupC), nullptr);
  EXPECT_TRUE(orders->FAttributeGroups.empty());
  // The clearing must stop at the group: Note lies beside it and keeps its node.
  EXPECT_NE(orders->AttributeTree.FindNode(Note), nullptr);
}

// Without tables in the group there is nothing whose uses could matter, so the search can be
// skipped. The counting table outside the group would show a pass as a visit.
TEST_F(Removal, AnEmptyTableGroupGoesWithoutAScan) {
  auto* counted = static_cast<TCountingTable*>(AddTable(std::make_unique<TCountingTable>("Orders", Orders, 1)));
  TTableGroup* outer = AddTableGroup();
  // Node of the outer group. It stays valid for the second inner group below, because removing the
  // first one leaves the outer group alone.
  TUID inside = NodeOf(outer->UID());
  TTableGroup* inner = DataSet.AddTableGroup(inside);
  // Kept as values, since the groups themselves are gone when the checks ask for them.
  const TUID outerUID = outer->UID(), innerUID = inner->UID();

  EXPECT_EQ(App.MultiDataSet().AskRemoveTableGroups({inner}, false), "");
  EXPECT_EQ(counted->Visits, 0);
  EXPECT_EQ(DataSet.TableGroups.Find(innerUID), nullptr);
  EXPECT_EQ(DataSet.TableTree.FindNode(innerUID), nullptr);
  EXPECT_NE(DataSet.TableGroups.Find(outerUID), nullptr);
  // A group given twice, or below another given group, is gone by its turn.
  TTableGroup* again = DataSet.AddTableGroup(inside);
  // Outer takes the new inner group with it, so the second and third entries refer to groups
  // already removed. The call has to notice that without following their pointers.
  EXPECT_EQ(App.MultiDataSet().AskRemoveTableGroups({outer, again, outer}, false), "");
  EXPECT_TRUE(DataSet.TableGroups.empty());
  EXPECT_THAT(TableNames(), ElementsAre("Orders"));
}

// A group holding a table used by a join, a table whose attribute is used, a table used by reference
// and an unused table, in the combinations the question lists.
class TableGroupRemoval : public Removal {
 protected:
  // Valid only until the group is removed. A test that adds a new group must renew it.
  TTableGroup* Group = nullptr;
  // Kept beside the pointer so that the group can still be asked for after its removal. InGroup
  // reads it as well.
  TUID GroupUID;

  // Also called by hand after DataSet.Clear() to start a new case, so it must set everything that
  // a case relies on, including the new Group and its UID.
  void SetUp() override {
    Removal::SetUp();
    AddGlobals("Globals", Globals);
    Group = AddTableGroup();
    GroupUID = Group->UID();
  }
  // The node is looked up from GroupUID at each call, so after replacing Group the new UID has to
  // be stored before this is used.
  TTestTable* InGroup(const std::string& name, const TUID& uid) { return AddTestTable(name, uid, NodeOf(GroupUID)); }
};

// The same kind of use inside one table passes without a question when the table is removed by
// itself. For a group it counts, so Own referring to Amount next to it is enough to be asked.
TEST_F(TableGroupRemoval, AttributesUsedInsideTheGroupAlsoCount) {
  TTable* orders = InGroup("Orders", Orders);
  AddPlain(orders, "Amount", Amount);
  AddRefItem(orders, "Own", OwnUser)->Attr.UID = Amount;

  const auto answer = Members(App.MultiDataSet().AskRemoveTableGroups({Group}, false));
  EXPECT_THAT(answer, ElementsAre(Pair("AskConfirmation", "true"), Pair("success", "true"),
                                  Pair("reason", Quoted("UsedInTableGroup")),
                                  Pair("message", Quoted("!!TABLE_GROUP_USED:<p>Cannot delete this group because:<ul>"
                                                         "<li>Table(s) in this group contain attributes that are "
                                                         "still being used.</li></ul></p>Should I make ghosts in "
                                                         "the global table?")),
                                  Pair("title", Quoted("!!ERROR:Error")), Pair("icon", Quoted("itError"))));
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Orders"));
}

// Each case sets up some of the three obstacles. The message must list one item per obstacle, and
// the closing question must offer only the remedies that apply.
TEST_F(TableGroupRemoval, TheQuestionListsEveryReason) {
  struct Case {
    const char* name;
    // The flags decide which tables are built and which references User gets; the two texts are
    // the matching parts of the expected message.
    bool join, usedAttribute, usedTable;
    const char* items;
    const char* question;
  };
  const Case cases[] = {
      {"join only", true, false, false,
       "<li>One or more tables in this group are used in join expressions, these tables cannot be removed.</li>", ""},
      {"used table only", false, false, true, "<li>Table(s) in this group are still being used.</li>",
       "Should I set all references to the global table?"},
      {"all three", true, true, true,
       "<li>One or more tables in this group are used in join expressions, these tables cannot be removed.</li>"
       "<li>Table(s) in this group contain attributes that are still being used.</li>"
       "<li>Table(s) in this group are still being used.</li>",
       "Should I make ghosts in the global table, and set all references to the global table?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case from an empty data set, since the previous one left tables and references
    // under the same UIDs. Clearing also invalidates Group, which SetUp then renews.
    DataSet.Clear();
    SetUp();
    TTable* outside = AddTestTable("Outside", Customers);
    TRefItem* user = AddRefItem(outside, "User", User);
    // The using table lies outside the group, so the joined table inside cannot go.
    if (c.join) static_cast<TTestTable*>(outside)->Uses = {InGroup("Joined", Join)};
    if (c.usedAttribute) {
      AddPlain(InGroup("Orders", Orders), "Amount", Amount);
      user->Attr.UID = Amount;
    }
    if (c.usedTable) {
      InGroup("Referenced", Spare);
      user->TableRef.UID = Spare;
    }
    // Nobody refers to this one. It is removed in the unforced call already, even when the answer
    // as a whole is a refusal.
    InGroup("Unused", TUID(0x60, 6));

    // A join alone leaves nothing to confirm, so both flags are false. As soon as an attribute or
    // table is used there is a remedy to offer, and both are true even if a join is listed too.
    const bool asks = c.usedAttribute || c.usedTable;
    EXPECT_THAT(Members(App.MultiDataSet().AskRemoveTableGroups({Group}, false)),
                ElementsAre(Pair("AskConfirmation", asks ? "true" : "false"), Pair("success", asks ? "true" : "false"),
                            Pair("reason", Quoted("UsedInTableGroup")),
                            Pair("message", Quoted(std::string("!!TABLE_GROUP_USED:<p>Cannot delete this group "
                                                               "because:<ul>") +
                                                   c.items + "</ul></p>" + c.question)),
                            Pair("title", Quoted("!!ERROR:Error")), Pair("icon", Quoted("itError"))));
    EXPECT_EQ(DataSet.GetTableByName("Unused"), nullptr) << "tables removed before the question stay removed";
    // The group stays because the tables that gave a reason are still in it.
    EXPECT_NE(DataSet.TableGroups.Find(GroupUID), nullptr);
  }
}

// First both curable uses are forced, which empties the group and removes it. Then a joined table
// shows the limit of force.
TEST_F(TableGroupRemoval, ForcedRemovalMovesTheUsesToTheGlobalTableButLeavesJoinedTables) {
  TTable* outside = AddTestTable("Outside", Customers);
  TRefItem* user = AddRefItem(outside, "User", User);
  AddPlain(InGroup("Orders", Orders), "Amount", Amount);
  user->Attr.UID = Amount;
  InGroup("Referenced", Spare);
  user->TableRef.UID = Spare;

  EXPECT_EQ(App.MultiDataSet().AskRemoveTableGroups({Group}, true), "");
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Outside"));
  EXPECT_EQ(DataSet.TableGroups.Find(GroupUID), nullptr);
  EXPECT_EQ(DataSet.TableTree.FindNode(GroupUID), nullptr);
  // User's reference has been moved to a ghost with a new UID, so the ghost is found through User
  // and not through Amount.
  EXPECT_TRUE(IsGhost(user->Attr.UID));
  EXPECT_EQ(Item(user->Attr.UID)->Table()->UID(), Globals);
  EXPECT_EQ(user->TableRef.UID, Globals);

  // A joined table stays, and so does its group.
  Group = AddTableGroup();
  // Must follow the new group, or InGroup below would look for the node of the one just removed
  // and follow a null result.
  GroupUID = Group->UID();
  static_cast<TTestTable*>(outside)->Uses = {InGroup("Joined", Join)};
  // Force does not override a join: the answer is a refusal even though the call is confirmed.
  EXPECT_THAT(Members(App.MultiDataSet().AskRemoveTableGroups({Group}, true)),
              testing::Contains(Pair("success", "false")));
  EXPECT_NE(DataSet.GetTableByName("Joined"), nullptr);
  EXPECT_NE(DataSet.TableGroups.Find(GroupUID), nullptr);
}

// The ghosts must go to a global table that survives. Choosing Inner, which is in the group and
// goes itself, would leave User with a reference to nothing.
TEST_F(TableGroupRemoval, ForcedRemovalOfAGroupHoldingTheGlobalTableKeepsReferencesValid) {
  TTable* inside = AddGlobals("Inner", Spare);
  // AddGlobals puts the table at the root of the tree, so its node is moved into the group
  // afterwards.
  DataSet.TableTree.DragNode(NodeOf(Spare), NodeOf(GroupUID), "DragOver");
  AddPlain(inside, "Rate", Price);
  TRefItem* user = AddRefItem(AddTestTable("Outside", Customers), "User", User);
  user->Attr.UID = Price;

  EXPECT_EQ(App.MultiDataSet().AskRemoveTableGroups({Group}, true), "");
  EXPECT_THAT(TableNames(), ElementsAre("Globals", "Outside"));
  // The ghost is in Globals, the global table outside the group.
  EXPECT_EQ(Item(user->Attr.UID)->Table()->UID(), Globals);

  // The last global table in a group is refused like a table's forced removal.
  Group = AddTableGroup();
  // Globals is now the only global table and lies in the group to be removed, so no table would be
  // left to take ghosts.
  DataSet.TableTree.DragNode(NodeOf(Globals), NodeOf(Group->UID()), "DragOver");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { App.MultiDataSet().AskRemoveTableGroups({Group}, true); }),
            "Cannot delete all global tables.");
  EXPECT_NE(DataSet.GetTableByUID(Globals), nullptr);
}

}  // namespace

// The union Mixed over Cases.Color and Events.Activity in the join table; Amount is no member.
class UnionRemoval : public lu_test::JoinFixture {
 protected:
  // The base SetUp comes first, as it provides the join table and the attributes used here. In
  // this class Join and Amount are pointers of the fixture, which hide the UID constants of the
  // same names above.
  void SetUp() override {
    lu_test::JoinFixture::SetUp();
    auto made = std::make_unique<TAttributeUnion>(nullptr);
    made->SetName("?U.Mixed");
    // A branch ties one member attribute to the path on which it is reached. Color and Activity
    // are thereby members, and Amount is left out on purpose.
    made->AddBranch(Color->UID(), lu_test::PathCases);
    made->AddBranch(Activity->UID(), lu_test::PathEvents);
    Mixed = Join->AddAttribute(std::move(made), false, false);
    // The union was added directly to the table, so the cache of attribute UIDs is rebuilt before
    // anything is looked up by UID.
    DataSet.RebuildAttributeUIDCache(false);
  }
  TTableItem* Item(const TUID& uid) const { return DataSet.GetAttributeByUIDNoCreate(uid); }
  TTableItem* Mixed = nullptr;
};

TEST_F(UnionRemoval, ADeletedUnionAttributeTakesItsMembersAlong) {
  // Read before the call, because three of the four attributes are gone after it.
  const TUID mixed = Mixed->UID(), color = Color->UID(), activity = Activity->UID(), amount = Amount->UID();
  EXPECT_EQ(App.MultiDataSet().AskRemoveAttributes({mixed}, false), "");
  // Members left behind would be united again by the next load, as if nothing had been deleted.
  EXPECT_EQ(Item(mixed), nullptr);
  EXPECT_EQ(Item(color), nullptr);
  EXPECT_EQ(Item(activity), nullptr);
  // Amount is in the same data set but not in the union, which shows that only members are taken
  // along.
  EXPECT_NE(Item(amount), nullptr);
}
