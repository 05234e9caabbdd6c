/*
 * Puts a join table between an existing table and whatever refers to it, takes such a join out
 * again, and checks names, UIDs, expressions and the serialized tables afterwards. The fixture
 * builds a small data set, and its helpers pack a table UID and the options into request
 * parameters for the two operations under test. The thread through the tests is a swap of
 * identity: after an insertion the original table's UID and name belong to the join, while the old
 * table lives on as "Orders2". Collapsing has to reverse that swap. Tests of refusals serialize
 * the tables before and after the call and compare the two texts.
 */
#include "application/requests/UJoinBetween.h"

#include "UStreams.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/RefItemTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "fixtures/weblive/WebLiveTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivTokensText.h"
#include "weblive/UWebLive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::Marked;

// Fixed UIDs let a test ask, after an operation, which object now answers to a known identity.
// Tests that add more objects pick further number pairs, which must differ from these.
const TUID Orders(0x10, 1), Customers(0x20, 2);
const TUID Amount(0xA, 1), Region(0xA, 2), Doubled(0xA, 3), Secret(0xA, 4), Uses(0xB, 1);

// Two data-source tables of an opened application: Orders with the columns Amount and Region, the
// private column Secret and the expression Doubled over Amount; Customers with an expression that
// uses Orders' Amount from outside.
class JoinBetween : public lu_test::TableSetFixture {
 protected:
  // Non-owning pointers: AddSourceTable moves each table into DataSet and hands back the raw
  // pointer.
  TTable* OrdersTable = nullptr;
  TTable* CustomersTable = nullptr;
  // Collects the refresh flags of both operations and is not cleared between calls, so in a test
  // with several calls a flag may stem from an earlier one.
  TRequestUpdateSet Updates;

  // The cache rebuild comes last so that it covers all five attributes. A test that adds another
  // attribute afterwards repeats the rebuild before it runs an operation.
  void SetUp() override {
    TableSetFixture::SetUp();
    OrdersTable = AddSourceTable("Orders", Orders);
    CustomersTable = AddSourceTable("Customers", Customers);
    AddColumn(OrdersTable, "Amount", Amount);
    AddColumn(OrdersTable, "Region", Region);
    AddColumn(OrdersTable, "Secret", Secret)->FAvailability = aaPrivate;
    // The text refers to Amount by its marked UID, not by its name. That is why an expression can
    // stay the same, letter for letter, while the UID passes to another attribute.
    AddExpression(OrdersTable, "Doubled", Doubled, Marked('A', Amount) + " * 2");
    AddExpression(CustomersTable, "Uses", Uses, Marked('A', Amount) + " + 1");
    DataSet.RebuildAttributeUIDCache(false);
  }

  // Gives the table its UID and name before the move, because the data set owns it from then on
  // and files it under the tree root.
  TTable* AddSourceTable(const std::string& name, const TUID& uid) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = uid;
    table->FName = name;
    return DataSet.AddTable(std::move(table), TUID::TreeRootId(), 0);
  }
  // One name serves as attribute name, display name and input column. The stored item is returned
  // so that a caller can still adjust it, as SetUp does to make Secret private.
  static TTableItem* AddColumn(TTable* table, const std::string& name, const TUID& uid) {
    auto column = std::make_unique<TAttributeDatasource>(nullptr);
    column->FUID = uid;
    column->FName = name;
    column->FDisplayName = name;
    column->FInputDataAttribute = name;
    return table->AddAttributeWithNode(std::move(column), false, false, TUID::TreeRootId(), 0);
  }
  // The text must already hold its references in marked UID form, as Marked() writes them; a plain
  // attribute name is not translated here.
  static TTableItem* AddExpression(TTable* table, const std::string& name, const TUID& uid, const std::string& text) {
    auto expression = std::make_unique<TAttributeExpression>(nullptr);
    expression->FUID = uid;
    expression->FName = name;
    expression->FDisplayName = name;
    expression->SetExpression(text);
    return table->AddAttributeWithNode(std::move(expression), false, false, TUID::TreeRootId(), 0);
  }

  // The list item as the client sends it, in JSON, with the table's UID standing for both the tree
  // node and the item.
  static std::string Item(const TUID& table) {
    return R"({"nodeid":")" + table.ToString() + R"(","itemid":")" + table.ToString() + R"("})";
  }
  // The keep option travels as text, so the tests can also cover its spellings: "True", "TRUE" and
  // "1" keep the attributes, "0" does not, and "maybe" is refused.
  std::string Insert(const TUID& table, const std::string& keep) {
    return DataSet.InsertTableBetween({{"item", Item(table)}, {"KeepAttributes", keep}}, Updates);
  }
  std::string Collapse(const TUID& table) { return DataSet.CollapseWhereTrue({{"item", Item(table)}}, Updates); }
  // The stored tables, to show that a refused operation changed nothing.
  std::string StoredTables() {
    // Saves through the same routine that loads, with lseSaveXML choosing the direction, and
    // returns the result as text. Comparing two such texts reveals any difference in what is
    // stored, without naming the fields that might have changed.
    const TBXMLNodePtr node = MakeBXMLNode("Tables");
    DataSet.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
    TStringStream stream;
    node->WriteToStream(stream);
    return stream.TakeData();
  }
  // Null has two meanings here: no table has the UID, or the table that has it is not a join.
  // Tests that need to tell these apart also call Tables.Find.
  TTableJoin* JoinOf(const TUID& uid) const { return dynamic_cast<TTableJoin*>(DataSet.Tables.Find(uid)); }
  TTable* TableNamed(const std::string& name) const { return DataSet.GetTableByName(name); }
  TTableItem* Attribute(const TUID& uid) { return DataSet.GetAttributeByUIDNoCreate(uid); }
  // The UID has to belong to an expression attribute, because the cast result is used directly.
  std::string ExpressionText(const TUID& uid) {
    return dynamic_cast<TAttributeExpression*>(Attribute(uid))->Expression();
  }
  // The table names in tree order.
  std::vector<std::string> TreeOrder() const {
    std::vector<std::string> names;
    for (const auto& [node, depth] : DataSet.TableTree.PreOrder()) {
      // Tree nodes whose UID belongs to no table are skipped, so the result holds table names
      // alone. The expected lists end with "Globals", a table that this fixture's SetUp does not
      // add itself.
      if (const TTable* table = DataSet.Tables.Find(node->Item.UID)) names.push_back(table->Name());
    }
    return names;
  }
};

TEST_F(JoinBetween, KeepingTheAttributesTheJoinOffersThePublicOnes) {
  EXPECT_EQ(Insert(Orders, "True"), R"({"success":true})");
  EXPECT_TRUE(Updates.Contains(ruClearRenderViews) && Updates.Contains(ruSettings) && Updates.Contains(ruRerender));
  TTableJoin* join = JoinOf(Orders);
  ASSERT_NE(join, nullptr) << "the join took the table's identity";
  EXPECT_EQ(join->Name(), "Orders");
  // The join took over the name "Orders", so the old table needs another one, and its UID has to
  // change for the same reason.
  TTable* base = TableNamed("Orders2");
  ASSERT_NE(base, nullptr);
  EXPECT_NE(base->UID(), Orders);
  EXPECT_THAT(TreeOrder(), testing::ElementsAre("Orders", "Orders2", "Customers", "Globals"));
  EXPECT_EQ(join->FJoinExpression.Text(), TableReferenceText(*base) + " where true");

  // The outside reference keeps its UID, which now names the join attribute of the base's column.
  EXPECT_EQ(ExpressionText(Uses), Marked('A', Amount) + " + 1");
  // Looking up the old column's UID now yields a join attribute. Its original is the real column,
  // which sits in the base under a new UID.
  auto* amount = dynamic_cast<TTableItemJoin*>(Attribute(Amount));
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(amount->Table(), join);
  EXPECT_EQ(amount->GetOriginalAttribute()->Table(), base);
  EXPECT_EQ(amount->GetOriginalAttribute()->Name(), "Amount");
  EXPECT_NE(dynamic_cast<TTableItemJoin*>(Attribute(Doubled)), nullptr);
  EXPECT_EQ(Attribute(Secret), nullptr) << "a private attribute gets no join attribute and a new UID";
  EXPECT_EQ(base->AttributeCount(), 4) << "the base keeps every attribute";
  // Inside the base the references follow the new UIDs.
  const TTableItem* baseAmount = base->FindAttribute(afUser, "Amount", loSearchCurrentTableOnly);
  // The base's attributes are found by name, limited to that table, because the insertion gave
  // them UIDs the test cannot know in advance.
  const auto* baseDoubled =
      dynamic_cast<const TAttributeExpression*>(base->FindAttribute(afUser, "Doubled", loSearchCurrentTableOnly));
  ASSERT_TRUE(baseAmount != nullptr && baseDoubled != nullptr);
  EXPECT_EQ(baseDoubled->Expression(), Marked('A', baseAmount->UID()) + " * 2");
  const std::vector<TSmallGroupedListItem*> roots = join->AttributeTree.Children(TUID::TreeRootId());
  // The children of the tree root are counted by type: the join attributes may add nodes of their
  // own, but the single path to the base must give exactly one sub-table node.
  const auto pathNodes = std::count_if(roots.begin(), roots.end(),
                                       [](const TSmallGroupedListItem* node) { return node->Type == glSubTable; });
  EXPECT_EQ(pathNodes, 1) << "one sub-table node for the base's path";
}

// Sends the same request twice, before and after the designer logs in. The first must be turned
// away without touching the tables; the second must do the work and return the refreshed stores in
// the same reply.
TEST_F(JoinBetween, TheRequestReachesTheDataSet) {
  TWebLive webLive;
  webLive.DataSet = &DataSet;
  const std::string query = "&type=InsertTableBetween&KeepAttributes=true&item=" + Item(Orders) + "&";
  EXPECT_EQ(webLive.doGet(query).TakeText(), R"({"error":"Unauthorized designer request."})");
  EXPECT_EQ(JoinOf(Orders), nullptr) << "refused before the handler";
  lu_test::LogInAsDesigner(webLive);
  // The handler changed settings: the designer's stores come along.
  const std::string reply = webLive.doGet(query).TakeText();
  // Only the beginning of the reply is fixed, up to where the first UID would follow. The later
  // checks look for fragments, so they don't depend on the full content of the stores.
  EXPECT_THAT(reply, testing::StartsWith(R"({"data":{"success":true},"stores":{"uniqueattrnames":[{"uid":)"));
  // The navigation's stores follow the settings too.
  EXPECT_THAT(reply, testing::HasSubstr(R"(],"conflictslist":[],"colorlist":[],"activeitem":{)"));
  // The first refresh of the designer's stores brings the quick scan's findings.
  EXPECT_THAT(reply, testing::HasSubstr(R"(}],"applicationissues":[{"itemref":)"));
  // The finding concerns Uses, the expression that sits in Customers but reads an attribute of
  // Orders.
  EXPECT_THAT(reply, testing::HasSubstr(R"("itempath":"Customers.Uses","message":"Invalid attribute reference)"));
  EXPECT_THAT(reply, testing::HasSubstr(R"(}],"profile":{"timings":false,)"));
  EXPECT_NE(JoinOf(Orders), nullptr);
}

TEST_F(JoinBetween, WithoutKeepingDerivedAttributesMoveAndColumnsStay) {
  // Both settings are given to Orders before the insertion so that the end of the test can see
  // where they went: to the join, with the base's viewer list left empty.
  OrdersTable->FViewerAttributesList = {{Region, "Region"}};
  OrdersTable->FOutputInDataServer = true;
  EXPECT_EQ(Insert(Orders, "0"), R"({"success":true})");
  TTableJoin* join = JoinOf(Orders);
  TTable* base = TableNamed("Orders2");
  ASSERT_TRUE(join != nullptr && base != nullptr);
  // Doubled is still an expression under its old UID, but its table is now the join. Its text is
  // unchanged, and the Amount it names is now the join attribute.
  const auto* doubled = dynamic_cast<TAttributeExpression*>(Attribute(Doubled));
  ASSERT_NE(doubled, nullptr) << "the expression moved with its UID";
  EXPECT_EQ(doubled->Table(), join);
  EXPECT_EQ(doubled->Expression(), Marked('A', Amount) + " * 2") << "and reads the join attribute";
  // Amount, Region and Secret remain; Doubled is the one that left.
  EXPECT_EQ(base->AttributeCount(), 3);
  // Secret too is public inside the base now. Its privacy is carried by the join attribute
  // instead, which is checked next.
  for (const TTableItem* column : base->GetAttributes()) EXPECT_EQ(column->Availability(), aaPublic) << column->Name();
  auto* secret = dynamic_cast<TTableItemJoin*>(Attribute(Secret));
  ASSERT_NE(secret, nullptr) << "every column gets its join attribute";
  EXPECT_EQ(secret->Availability(), aaPrivate) << "with the column's former availability";
  EXPECT_EQ(dynamic_cast<TTableItemJoin*>(Attribute(Amount))->Availability(), aaPublic);
  ASSERT_EQ(join->FViewerAttributesList.size(), 1u);
  EXPECT_EQ(join->FViewerAttributesList[0].first, Region);
  EXPECT_TRUE(base->FViewerAttributesList.empty());
  EXPECT_TRUE(join->FOutputInDataServer);
}

TEST_F(JoinBetween, RefusedInsertionsChangeNothing) {
  // One refused insertion. A null Message accepts any exception text, for the row where the
  // wording is not pinned down.
  struct TRow {
    const char* Name;
    std::function<void()> Setup;
    const char* Keep;
    const char* Message;
  };
  // The rows share one data set and their setups add up: Peek from the first row is still there
  // when the second runs. In the first row Secret would get no join attribute, which would leave
  // Peek without a target. In the second, Region would stay in the base while Doubled, which it
  // reads, moves to the join.
  const std::vector<TRow> rows = {
      {"PrivateUsedOutside", [&] { AddExpression(CustomersTable, "Peek", TUID(0xB, 2), Marked('A', Secret)); }, "1",
       "Private attribute 'Secret' cannot be added to the join table (make it public instead)"},
      {"ColumnUsesDerived",
       // A column whose settings read an expression of its own table.
       [&] { Attribute(Region)->SetUserVisibilityExpression(Marked('A', Doubled) + " > 0"); }, "false",
       "Attribute 'Region' uses attribute 'Doubled' which will be moved to the other table."},
      {"KeepNotABoolean", [] {}, "maybe", nullptr},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    row.Setup();
    DataSet.RebuildAttributeUIDCache(false);
    // Taken after the setup, so that the row's own additions don't count as a change made by the
    // refused operation.
    const std::string before = StoredTables();
    const std::string message = ErrorText<std::exception>([&] { Insert(Orders, row.Keep); });
    if (row.Message != nullptr) {
      EXPECT_EQ(message, row.Message);
    }
    // ErrorText gives this text when nothing was thrown. For the row without an expected message
    // this is the check that notices an insertion going through.
    EXPECT_NE(message, "(no exception)");
    EXPECT_TRUE(StoredTables() == before) << "the stored tables changed";
    EXPECT_EQ(JoinOf(Orders), nullptr);
  }
}

// Two join tables defined through each other: the new join over either would reach itself, which is
// only found once the tables are exchanged unless it is checked first.
TEST_F(JoinBetween, AJoinThatLeadsBackToItselfIsRefusedBeforeAnythingChanges) {
  const auto addJoin = [&](const std::string& name, const TUID& uid) {
    auto join = std::make_unique<TTableJoin>();
    join->FUID = uid;
    join->FName = name;
    return static_cast<TTableJoin*>(DataSet.AddTable(std::move(join), TUID::TreeRootId(), 0));
  };
  // Builds by hand the two-entry path of a join over one table. The offsets are relative to an
  // entry's own position: the root at 0 points to 0 + 1, the leaf at 1 points back to 1 - 1. The
  // root is filled in completely before the second AddPathEntry, since adding an entry may move
  // the earlier one.
  const auto overOneTable = [](TTableJoin& join, const TUID& table) {
    TTableLookupPathEntry& root = join.Lookup().AddPathEntry();
    root.PathLabel = "?Root";
    root.LeftOffset = 1;
    TTableLookupPathEntry& leaf = join.Lookup().AddPathEntry();
    leaf.PathLabel = "?";
    leaf.ParentOffset = -1;
    leaf.TableName.UID = table;
    leaf.PathId = TUID::CreateUnique();
  };
  // Both joins must exist before either gets its path, because each path needs the other's UID.
  // The result is the circle First to Second to First.
  TTableJoin* first = addJoin("First", TUID(0x30, 3));
  TTableJoin* second = addJoin("Second", TUID(0x40, 4));
  overOneTable(*first, second->UID());
  overOneTable(*second, first->UID());
  const std::string before = StoredTables();
  EXPECT_EQ(ErrorText<lu::exception>([&] { Insert(first->UID(), "1"); }),
            "Invalid join expression: this table is recursive.");
  EXPECT_TRUE(StoredTables() == before) << "the stored tables changed";
  // The UID must still lead to the very same object, which shows that the exchange of the two
  // tables never began or left no trace.
  EXPECT_EQ(JoinOf(TUID(0x30, 3)), first);
}

// The counterpart of the refused row PrivateUsedOutside: here the reader of Secret lives in Orders
// itself, so it stays beside Secret in the base and needs no join attribute.
TEST_F(JoinBetween, APrivateAttributeUsedOnlyInsideTheTableIsNoObstacle) {
  AddExpression(OrdersTable, "Masked", TUID(0xA, 6), Marked('A', Secret));
  DataSet.RebuildAttributeUIDCache(false);
  EXPECT_EQ(Insert(Orders, "TRUE"), R"({"success":true})");
}

TEST_F(JoinBetween, CollapsingUndoesTheInsertion) {
  // Both modes run on the same data set. The second insertion therefore starts from what the first
  // collapse left behind, which also shows that a collapsed table can take an insertion again.
  for (const char* keep : {"1", "0"}) {
    SCOPED_TRACE(keep);
    ASSERT_EQ(Insert(Orders, keep), R"({"success":true})");
    EXPECT_EQ(Collapse(Orders), R"({"success":true})");
    EXPECT_EQ(JoinOf(Orders), nullptr);
    TTable* orders = DataSet.Tables.Find(Orders);
    ASSERT_NE(orders, nullptr);
    EXPECT_EQ(orders->Name(), "Orders");
    EXPECT_EQ(TableNamed("Orders2"), nullptr);
    EXPECT_THAT(TreeOrder(), testing::ElementsAre("Orders", "Customers", "Globals"));
    EXPECT_EQ(orders->AttributeCount(), 4);
    // Secret is missing from this list because keeping the attributes gives it a new UID, which
    // the collapse is not asked to restore. The count of four above still covers it.
    for (const TUID& uid : {Amount, Region, Doubled}) {
      ASSERT_NE(Attribute(uid), nullptr) << uid.ToString();
      EXPECT_EQ(Attribute(uid)->Table(), orders) << uid.ToString();
      // The UID has to lead to the real attribute again, not to a join attribute that merely
      // carries it.
      EXPECT_EQ(dynamic_cast<TTableItemJoin*>(Attribute(uid)), nullptr) << uid.ToString();
    }
    EXPECT_NE(dynamic_cast<TAttributeDatasource*>(Attribute(Amount)), nullptr) << "the column itself again";
    EXPECT_EQ(ExpressionText(Uses), Marked('A', Amount) + " + 1");
    EXPECT_EQ(ExpressionText(Doubled), Marked('A', Amount) + " * 2");
  }
}

// A control that the viewer used has companions among the table's temporary items, which both
// operations drop: the control must not keep them.
TEST_F(JoinBetween, AUsedControlOfTheTableSurvivesBothOperations) {
  // The control itself, not the join attribute that may offer it under the same name.
  const auto controlNamed = [&](const std::string& name) -> TTableItemControl* {
    // Every table is searched because the control may be in either the base or the join, depending
    // on the mode. AsControl() is what separates the control from a join attribute with the same
    // name.
    for (TTable* table : DataSet.GetTables()) {
      TTableItem* found = table->FindAttribute(afUser, name, loSearchCurrentTableOnly);
      if (found != nullptr && found->AsControl() != nullptr) return found->AsControl();
    }
    return nullptr;
  };
  // The companions a list box makes when it is shown and used; each a live item of its table.
  const auto use = [](TTableItemControl& control) {
    const std::vector<TTableItem*> companions = {
        control.GetAvailableValuesItem(NoDependencyTracking), control.GetSelectedRecords(NoDependencyTracking),
        control.GetSelectedValueIndexes(NoDependencyTracking), control.GetEndUserState(NoDependencyTracking)};
    for (const TTableItem* companion : companions) {
      // The assertions need a function that returns void, which this lambda is. A failing one
      // leaves the lambda, not the whole test.
      ASSERT_NE(companion, nullptr);
      ASSERT_NE(companion->Table(), nullptr);
      // An index of zero or more means that the table really lists the companion; a leftover from
      // before the operation would not be found.
      EXPECT_GE(companion->Table()->IndexOfAttribute(companion), 0) << companion->Name();
    }
  };
  auto box = std::make_unique<TFilterListBox>(nullptr);
  box->SetUID(TUID(0xC, 1));
  box->SetName("Held");
  box->SetAttribute(TTableItemRef{{Region, "Region"}});
  OrdersTable->AddAttributeWithNode(std::move(box), false, false, TUID::TreeRootId(), 0);
  DataSet.RebuildAttributeUIDCache(false);
  // The control is used before and after each operation and looked up afresh each time, so no
  // pointer is carried across a restructuring. The use after the loop covers the state that the
  // last collapse leaves.
  for (const char* keep : {"1", "0"}) {
    SCOPED_TRACE(keep);
    ASSERT_NE(controlNamed("Held"), nullptr);
    use(*controlNamed("Held"));
    ASSERT_EQ(Insert(Orders, keep), R"({"success":true})");
    ASSERT_NE(controlNamed("Held"), nullptr);
    use(*controlNamed("Held"));
    ASSERT_EQ(Collapse(Orders), R"({"success":true})");
  }
  ASSERT_NE(controlNamed("Held"), nullptr);
  use(*controlNamed("Held"));
}

// Dashboards and linked filters name a control as a control: kept in the base, it keeps its UID, and
// the join offers it under one of its own.
TEST_F(JoinBetween, KeepingTheAttributesAControlKeepsItsUID) {
  const TUID held(0xC, 1);
  auto box = std::make_unique<TFilterListBox>(nullptr);
  box->SetUID(held);
  box->SetName("Held");
  // Made public because a private attribute gets no join attribute when the attributes are kept,
  // and the test counts on one.
  box->FAvailability = aaPublic;
  box->SetAttribute(TTableItemRef{{Region, "Region"}});
  OrdersTable->AddAttributeWithNode(std::move(box), false, false, TUID::TreeRootId(), 0);
  DataSet.RebuildAttributeUIDCache(false);
  ASSERT_EQ(Insert(Orders, "1"), R"({"success":true})");
  TTable* base = TableNamed("Orders2");
  ASSERT_NE(base, nullptr);
  TTableItem* control = Attribute(held);
  ASSERT_NE(control, nullptr);
  // This is the reverse of what happens to a column: the UID stays with the control in the base,
  // and the join attribute gets a new one.
  ASSERT_NE(control->AsControl(), nullptr) << control->TypeName();
  EXPECT_EQ(control->Table(), base);
  const TTableItem* region = base->FindAttribute(afUser, "Region", loSearchCurrentTableOnly);
  ASSERT_NE(region, nullptr);
  // Region's old UID now names the join attribute, so the control's reference has to move to the
  // new UID of the column beside it.
  EXPECT_EQ(control->AsControl()->FAttributeName.UID, region->UID()) << "the base's own column";
  const TTableJoin* join = JoinOf(Orders);
  ASSERT_NE(join, nullptr);
  int offered = 0;
  // Counts the join attributes whose original is the control. Exactly one is expected, and it must
  // not share the control's UID, since two attributes would then answer to one identity.
  for (TTableItem* item : join->GetAttributes())
    if (const auto* joined = dynamic_cast<const TTableItemJoin*>(item);
        joined != nullptr && joined->OriginalAttribute.Attribute.UID == held) {
      ++offered;
      EXPECT_NE(joined->UID(), held);
    }
  EXPECT_EQ(offered, 1);
}

TEST_F(JoinBetween, RefusedCollapses) {
  ASSERT_EQ(Insert(Orders, "1"), R"({"success":true})");
  // Kept for the last row, whose setup defines another join over this base.
  const TUID base = TableNamed("Orders2")->UID();
  TTableJoin* join = JoinOf(Orders);
  const std::string where = join->FJoinExpression.Text();
  // Table is the one to collapse, which lets the first row aim at Customers, an ordinary table.
  struct TRow {
    const char* Name;
    std::function<void()> Setup;
    TUID Table;
    const char* Message;
  };
  // BaseUsedElsewhere has to stay last: the loop below restores the join's text and path entries,
  // but it does not remove a table that a setup added.
  const std::vector<TRow> rows = {
      {"NotAJoin", [] {}, Customers, "Table is not a join table"},
      {"TrailingBlank", [&] { JoinOf(Orders)->FJoinExpression.SetText(where + " "); }, Orders,
       "Join expression does not end with 'where true'."},
      {"ThreeEntries", [&] { JoinOf(Orders)->Lookup().AddPathEntry(); }, Orders, "Table is not a where join."},
      {"BaseUsedElsewhere",
       [&] {
         // Other reads the base directly. Validating its text fills its lookup, so the dependency
         // is in place before the collapse is tried.
         auto other = std::make_unique<TTableJoin>();
         other->FUID = TUID(0x30, 3);
         other->FName = "Other";
         other->FJoinExpression.SetText(Marked('T', base) + " where true");
         auto* added = static_cast<TTableJoin*>(DataSet.AddTable(std::move(other), TUID::TreeRootId(), 0));
         ASSERT_TRUE(added->ValidateJoinExpression(added->UID()));
       },
       Orders, "Other tables depend on base."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // Undoes the previous row. The text is set back, and path entries beyond the root and the leaf
    // are dropped: after ThreeEntries there are three, so one is removed.
    JoinOf(Orders)->FJoinExpression.SetText(where);
    while (JoinOf(Orders)->Lookup().size() > 2) JoinOf(Orders)->Lookup().Entries.pop_back();
    row.Setup();
    const std::string before = StoredTables();
    EXPECT_EQ(ErrorText<lu::exception>([&] { Collapse(row.Table); }), row.Message);
    EXPECT_TRUE(StoredTables() == before) << "the stored tables changed";
  }
}

TEST_F(JoinBetween, CapitalLettersEndAWhereJoinToo) {
  ASSERT_EQ(Insert(Orders, "1"), R"({"success":true})");
  TTableJoin* join = JoinOf(Orders);
  const std::string text = join->FJoinExpression.Text();
  // The words "where true" are 10 characters long, so cutting 10 from the end leaves the table
  // reference and its blank, to which the capitals are added.
  join->FJoinExpression.SetText(text.substr(0, text.size() - 10) + "WHERE TRUE");
  EXPECT_EQ(Collapse(Orders), R"({"success":true})");
  EXPECT_EQ(JoinOf(Orders), nullptr);
}

// An unknown UID counts as nothing to do, not as an error: both calls report success, and Orders
// stays an ordinary table.
TEST_F(JoinBetween, AnItemThatNamesNoTableOnlyReloads) {
  EXPECT_EQ(Insert(TUID(0x99, 9), "1"), R"({"success":true})");
  EXPECT_EQ(Collapse(TUID(0x99, 9)), R"({"success":true})");
  EXPECT_NE(DataSet.Tables.Find(Orders), nullptr);
  EXPECT_EQ(JoinOf(Orders), nullptr);
}

TEST_F(JoinBetween, AJoinTextIsCheckedBeforeTheTableChanges) {
  auto owned = std::make_unique<TTableJoin>();
  owned->FUID = TUID(0x30, 3);
  owned->FName = "Other";
  auto* join = static_cast<TTableJoin*>(DataSet.AddTable(std::move(owned), TUID::TreeRootId(), 0));
  // Validation turns the text into path entries, entry 0 the root and entry 1 the leaf for Orders.
  // The leaf's path identity is remembered, as the refused texts below must not replace it.
  join->FJoinExpression.SetText(Marked('T', Orders) + " where true");
  ASSERT_TRUE(join->ValidateJoinExpression(join->UID()));
  ASSERT_EQ(join->Lookup().size(), 2);
  const TUID path = join->Lookup().Entry(1).PathId;
  EXPECT_FALSE(path.empty()) << "the leaf has a path identity";
  EXPECT_EQ(join->Lookup().Entry(1).TableName.UID, Orders);

  // Edited is the UID passed to the validation as the table under edit. It can differ from the UID
  // of the table object that is validated.
  struct TRow {
    const char* Name;
    std::string Text;
    TUID Edited;
    const char* Message;
  };
  const std::vector<TRow> rows = {
      {"NotAJoin", "1 + 1", join->UID(), nullptr},
      {"DoesNotCompile", "where where", join->UID(), nullptr},
      {"ReachesTheEditedTable", Marked('T', Orders) + " where true", Orders,
       "Invalid join expression: this table is recursive."},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // A stand-alone table that the data set does not list, given a temporary UID and a copy of the
    // valid lookup. In the last row the recursion can be found only through the Edited UID, since
    // the text names Orders and not scratch.
    TTableJoin scratch;
    scratch.FUID = TUID::TempId();
    scratch.MultiDataSet = &DataSet;
    scratch.Lookup().Assign(join->Lookup());
    scratch.FJoinExpression.SetText(row.Text);
    // There are two ways to refuse: a text that is no valid join returns false, while a recursive
    // one throws. In both cases the old lookup must survive.
    if (row.Message == nullptr) {
      EXPECT_FALSE(scratch.ValidateJoinExpression(row.Edited));
    } else {
      EXPECT_EQ(ErrorText<lu::exception>([&] { scratch.ValidateJoinExpression(row.Edited); }), row.Message);
    }
    EXPECT_EQ(scratch.Lookup().size(), 2) << "a refused text leaves the table as it was";
    EXPECT_EQ(scratch.Lookup().Entry(1).PathId, path);
    // The link to the data set is cut before scratch goes out of scope, as scratch was never added
    // to it.
    scratch.MultiDataSet = nullptr;
  }
}

// Both restructure the application the data set belongs to: a data set of none refuses them.
TEST(JoinBetweenWithoutApplication, BothAreRefused) {
  // Built directly, without an application around it. Both operations must refuse before they look
  // at any table, so one set of parameters serves them both.
  TMultiDataSet alone;
  TRequestUpdateSet updates;
  const TRequestParameters params{{"item", R"({"nodeid":"","itemid":""})"}, {"KeepAttributes", "1"}};
  EXPECT_EQ(ErrorText<lu::exception>([&] { alone.InsertTableBetween(params, updates); }),
            "The data set belongs to no application.");
  EXPECT_EQ(ErrorText<lu::exception>([&] { alone.CollapseWhereTrue(params, updates); }),
            "The data set belongs to no application.");
}

}  // namespace
