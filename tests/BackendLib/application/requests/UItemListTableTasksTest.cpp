/*
 * Checks the tasks that act on tables and attributes selected in an item list: turning old
 * data-source tables into connection-string tables, finding and adding new columns, reading and
 * replacing end-user attributes, and setting availability, auto-hiding and anonymisation. A test
 * builds a small model in memory, packs the application, the parameters, an update set, the
 * selected items and a single item into a request, and passes it to one task function. It then
 * compares the reply text or the error, the update flags and the state of the model. The fixtures
 * keep one update set for a whole test, so flags from an earlier run stay in it until the test
 * resets it.
 */
#include "application/requests/UItemListTasks.h"

#include "SysUtils.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::tables::TTestControl;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using TTask = std::string (*)(TItemListRequest&);

const TUID OrdersId(0x10, 1), SalesId(0x20, 2), LegacyId(0x30, 3), XmlId(0x40, 4), StockId(0x50, 5), MappedId(0x60, 6);
// No table or attribute here is given this id. It stands in a request for something that cannot be
// found.
const TUID MissingId(0x99, 9);
// GoneId appears only in lists of end-user attributes; no attribute carries it.
const TUID AmountId(0xA, 1), NoteId(0xA, 2), CodeId(0xA, 3), OtherId(0xB, 1), GoneId(0xB, 2);

// An item whose value texts and data type the test gives.
struct TValuesItem : TTestItem {
  std::vector<std::string> Values;
  TAttributeDataType Type;

  TValuesItem(std::string name, std::vector<std::string> values, TAttributeDataType type = adtString)
      : TTestItem(std::move(name)), Values(std::move(values)), Type(type) {}
  int32_t UniqueValueCount() const override { return static_cast<int32_t>(Values.size()); }
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings&) const override {
    // A negative or too large index throws std::out_of_range, because the cast turns a negative
    // index into a huge one and at() checks the range.
    return Values.at(static_cast<size_t>(valueIndex));
  }
  TAttributeDataType DataType() const override { return Type; }
};

// An action that runs nothing.
struct TIdleAction : TTableItemAction {
  void InitializeImpl() override {}
};

// A data-source table whose source is a set of columns the test gives; every load reads them.
struct TColumnsTable : TTableDatasourceCommon {
  std::vector<lu_test::TColumnTexts> Columns;
  // Counts the calls of LoadDataFromSource, so that a test can tell a fresh load from the use of
  // data already there.
  int32_t Loads = 0;

  TColumnsTable(std::string name, const TUID& uid, std::vector<lu_test::TColumnTexts> columns)
      : Columns(std::move(columns)) {
    FName = std::move(name);
    FUID = uid;
    FLiveData = true;
  }
  std::string TypeName() const override { return "TableDataGeneric"; }
  bool LoadDataFromSource() override {
    ++Loads;
    // The data set is built from Columns as they are at this moment. A column pushed into Columns
    // later shows up only after another load.
    SetDataSet(lu_test::MakeDataSet(Columns));
    return true;
  }
};

// The node id stays a default TUID unless it is given, and no caller here gives one. Such an item
// points to its table or attribute only by type and UID.
TSmallGroupedListItem ListItem(TGroupedListItemType type, const TUID& itemId, const TUID& nodeId = TUID()) {
  TSmallGroupedListItem item;
  item.NodeId = nodeId;
  item.Item.UID = itemId;
  item.Type = type;
  return item;
}

// Writes the ids as a JSON array of strings, the form the "tableids" and "data" parameters take.
// The first id opens with a quote alone and later ones with a comma before it, so two ids give
// ["…","…"] and an empty list gives [].
std::string UIDs(const std::vector<TUID>& uids) {
  std::string text;
  for (const TUID& uid : uids) text += (text.empty() ? "\"" : ",\"") + uid.ToString() + "\"";
  return "[" + text + "]";
}

// An old data-source table over a text file, with its tree node.
TTableDatasourceOld* AddOldTable(TMultiDataSet& dataSet, const std::string& name, const TUID& uid,
                                 TDatasourceType kind) {
  auto old = std::make_unique<TTableDatasourceOld>();
  old->FUID = uid;
  old->FName = name;
  old->DataSource->ChosenType = kind;
  old->DataSource->TextSource->SetFilename(name + ".csv");
  // The data set takes over the table, and the caller gets a borrowed pointer. That pointer must
  // not be used after a task has replaced the table by one of another class.
  return static_cast<TTableDatasourceOld*>(dataSet.AddTable(std::move(old), TUID::TreeRootId(), 0));
}

class ItemListTableTasks : public lu_test::TableSetFixture {
 protected:
  TRequestUpdateSet Updates;

  // Runs one task on the fixture's application and returns its reply. Updates is handed over as it
  // stands and is not cleared, so a test that checks for no flags after earlier runs has to reset
  // it first. The default arguments live until the call returns, which is long enough for the
  // request that refers to them.
  std::string Run(TTask task, const TRequestParameters& params, const std::vector<TSmallGroupedListItem>& items = {},
                  const TSmallGroupedListItem& item = {}) {
    TItemListRequest request{App, params, Updates, items, item};
    return task(request);
  }
  template <class T>
  T* Add(TTable* table, std::unique_ptr<T> item) {
    // The table owns the item from here on. The cast only gives back the type the caller passed
    // in.
    return static_cast<T*>(table->AddAttribute(std::move(item), false, false));
  }
  TColumnsTable* AddColumnsTable(const std::string& name, const TUID& uid, std::vector<lu_test::TColumnTexts> columns) {
    return static_cast<TColumnsTable*>(
        DataSet.AddTableWithoutNode(std::make_unique<TColumnsTable>(name, uid, std::move(columns)), true));
  }
  // A saved data-source attribute of the table reading the column.
  TAttributeDatasource* AddSourceAttribute(TTable* table, const std::string& column) {
    auto attribute = std::make_unique<TAttributeDatasource>(nullptr);
    // This field ties the attribute to its source column: a column named here no longer counts as
    // new. The name set below is the same text, just for convenience.
    attribute->FInputDataAttribute = column;
    attribute->SetName(column);
    return Add(table, std::move(attribute));
  }
};

// The reply and update flags of every task on one small model, built anew for each row.
TEST(ItemListTableTaskReplies, RepliesAndUpdateFlagsPerTask) {
  // An empty update set in a row means that the task must raise no flag at all. Asking for new
  // columns raises ruLogMessages even when the answer is false, while the tasks that change the
  // model raise ruSettings, even if nothing was selected, as in the auto-hide row.
  const struct {
    const char* name;
    TTask task;
    TRequestParameters params;
    std::vector<TSmallGroupedListItem> items;
    TSmallGroupedListItem item;
    std::string reply;
    TRequestUpdateSet updates;
  } rows[] = {
      {"connection string for a table without a file source", ChangeToConnectionStringTask, {},
       {ListItem(glTable, OrdersId)}, {}, "", {}},
      {"connection string for an old data-source table", ChangeToConnectionStringTask, {},
       {ListItem(glTable, LegacyId)}, {}, "", {ruSettings}},
      {"new columns, none", CanAddNewDSAttributesTask, {{"tableids", UIDs({OrdersId})}}, {}, {},
       R"({"result":false})", {ruLogMessages}},
      {"new columns, one", CanAddNewDSAttributesTask, {{"tableids", UIDs({OrdersId, SalesId})}}, {}, {},
       R"({"result":true,"attrs":"a"})", {ruLogMessages}},
      {"new columns, no table ids", CanAddNewDSAttributesTask, {}, {}, {}, R"({"result":false})", {ruLogMessages}},
      {"adding new columns", AddNewDSAttributesTask, {{"tableids", UIDs({SalesId})}}, {}, {}, "", {ruSettings}},
      {"end-user attributes of a table", GetEndUserAttributesInitTask, {}, {}, ListItem(glTable, SalesId),
       R"({"AllValues":{},"SelectedValues":[]})", {}},
      {"end-user attributes of no table", GetEndUserAttributesInitTask, {}, {}, ListItem(glAttribute, AmountId), "",
       {}},
      {"setting end-user attributes", SetEndUserAttributesTask, {{"data", UIDs({AmountId})}}, {},
       ListItem(glTable, OrdersId), "[]", {ruSettings}},
      {"availability", SetAvailabilityTask, {{"availability", "private"}}, {ListItem(glAttribute, AmountId)}, {},
       "[]", {ruSettings}},
      {"auto-hidden join attributes, nothing selected", SetAutoHideAttrsTask, {{"value", "true"}}, {}, {}, "[]",
       {ruSettings}},
      {"hiding empty attributes", HideEmptyAttrsTask, {}, {ListItem(glTable, OrdersId)}, {}, "[]", {ruSettings}},
      {"anonymisation defaults", SetNotSetAnonToNullTask, {}, {ListItem(glTable, OrdersId)}, {}, "[]",
       {ruSettings}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The seed is set before the application is built, so that ids created while building the
    // model also come from the fixed seed and do not depend on the rows before.
    SetUUIDSeed(FixedUUIDSeed());
    TApplication app(nullptr);
    app.Opened = true;
    TMultiDataSet& dataSet = app.MultiDataSet();
    TTable* orders = dataSet.AddTable(std::make_unique<TTestTable>("Orders", OrdersId, 2), TUID::TreeRootId(), 0);
    auto amount = std::make_unique<TValuesItem>("Amount", std::vector<std::string>{"1", "2"});
    amount->FUID = AmountId;
    orders->AddAttribute(std::move(amount), false, false);
    // Sales has the column "a" and no attribute reading it, which is why the row asking about
    // Orders and Sales expects "a" as the new name. The row that adds the column cannot disturb
    // the others, since each one builds its own model.
    dataSet.AddTableWithoutNode(std::make_unique<TColumnsTable>("Sales", SalesId,
                                                                std::vector<lu_test::TColumnTexts>{{"a", {"1"}}}),
                                true);
    AddOldTable(dataSet, "Legacy", LegacyId, dsText);
    // Takes away what was logged while building the model, so that the task starts without those
    // messages. The second call below does the same for the next row.
    TakeCollectedLogMessages();

    TRequestUpdateSet updates;
    TItemListRequest request{app, row.params, updates, row.items, row.item};
    EXPECT_EQ(row.task(request), row.reply);
    // The whole set is compared, so a flag too many fails the row just as a flag too few does.
    EXPECT_EQ(updates, row.updates);
    TakeCollectedLogMessages();
  }
}

TEST_F(ItemListTableTasks, OldDataSourceTablesBecomeConnectionStringTablesInPlace) {
  AddOldTable(DataSet, "Legacy", LegacyId, dsText);
  // This pointer is good only for the set-up. The task puts an object of another class in the
  // table's place, so the checks below look the table up again by its UID.
  TTable* legacy = DataSet.GetTableByUID(LegacyId);
  auto code = std::make_unique<TAttributePlain>(nullptr, "Code", adtString, std::vector<std::string>{"x"});
  code->SetUID(CodeId);
  TTableItem* codeItem = legacy->AddAttribute(std::move(code), false, false);
  // Both lists refer to the attribute by UID. They have to reach the new table unchanged, or its
  // settings would be lost in the switch.
  legacy->FViewerAttributesList = {{CodeId, ""}};
  legacy->FNodeInfoColumns = {{CodeId, "Code"}};
  // A source kind without a connection-string form, and a table of another kind.
  AddOldTable(DataSet, "Feed", XmlId, dsXML);
  DataSet.AddTable(std::make_unique<TTestTable>("Orders", OrdersId, 1), TUID::TreeRootId(), 0);
  // Kept from before the run, because the new table must stand at the very same tree node and not
  // at a new one.
  const TUID legacyNode = DataSet.TableTree.FindNode(LegacyId)->NodeId;

  // The old table is selected twice: the second time it is a connection-string table already.
  EXPECT_EQ(Run(ChangeToConnectionStringTask, {},
                {ListItem(glTable, LegacyId), ListItem(glTable, XmlId), ListItem(glTable, OrdersId),
                 ListItem(glTable, LegacyId)}),
            "");
  EXPECT_TRUE(Updates.Contains(ruSettings));

  // The cast gives null if the table is still of the old class. The assertion then ends the test
  // before the lines below use the pointer.
  auto* generic = dynamic_cast<TTableDatasourceGeneric*>(DataSet.GetTableByUID(LegacyId));
  ASSERT_NE(generic, nullptr);
  EXPECT_EQ(generic->Name(), "Legacy");
  // AddOldTable made the file name from the table name, "Legacy" and ".csv", and the connection
  // string has to carry it over.
  EXPECT_THAT(generic->ConnectionString.Text(), HasSubstr("filename=Legacy.csv;"));
  EXPECT_EQ(generic->TableScope, dsServer);
  ASSERT_NE(DataSet.TableTree.FindNode(LegacyId), nullptr);
  EXPECT_EQ(DataSet.TableTree.FindNode(LegacyId)->NodeId, legacyNode);
  // The attributes moved along, and are found by their UIDs in the new table.
  EXPECT_EQ(generic->AttributeCount(), 1);
  // The pointers are compared, not just the contents: the attribute object itself moves to the new
  // table, so pointers held to it stay valid.
  EXPECT_EQ(generic->AttributeAt(0), codeItem);
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(CodeId), codeItem);
  EXPECT_EQ(codeItem->Table(), generic);
  EXPECT_EQ(generic->FViewerAttributesList, (std::vector<std::pair<TUID, std::string>>{{CodeId, ""}}));
  EXPECT_EQ(generic->FNodeInfoColumns, (std::vector<std::pair<TUID, std::string>>{{CodeId, "Code"}}));

  EXPECT_NE(dynamic_cast<TTableDatasourceOld*>(DataSet.GetTableByUID(XmlId)), nullptr);
  EXPECT_NE(dynamic_cast<TTestTable*>(DataSet.GetTableByUID(OrdersId)), nullptr);
  // Legacy, Feed and Orders: the replaced table leaves no second entry behind.
  EXPECT_EQ(DataSet.Tables.size(), 3u);
}

TEST_F(ItemListTableTasks, NewColumnsAreReportedByTheFirstTableThatHasThem) {
  AddTestTable("Orders", OrdersId);
  // The columns are given out of order on purpose. With "b" saved below, "a" and "my col" remain,
  // and the reply must list them sorted as "a, my col".
  TColumnsTable* sales = AddColumnsTable("Sales", SalesId, {{"b", {"1"}}, {"a", {"2"}}, {"my col", {"3"}}});
  TColumnsTable* stock = AddColumnsTable("Stock", StockId, {{"c", {"1"}}});
  TColumnsTable* mapped = AddColumnsTable("Mapped", MappedId, {{"a", {"1"}}});
  AddSourceAttribute(sales, "b");
  AddSourceAttribute(mapped, "a");

  // The tables are asked in the order given, and the first with a new name ends the search. In the
  // second row Mapped has none, Stock answers "c", and the names of Sales do not appear. In the
  // third row the answer comes before the unknown id is reached, so there is no error.
  const struct {
    const char* name;
    std::vector<TUID> tables;
    std::string reply;
  } rows[] = {
      {"names sorted and joined, saved columns left out", {OrdersId, SalesId}, R"({"result":true,"attrs":"a, my col"})"},
      {"the first table with names answers", {MappedId, StockId, SalesId}, R"({"result":true,"attrs":"c"})"},
      {"an answer before a missing table", {StockId, MissingId}, R"({"result":true,"attrs":"c"})"},
      {"every column mapped", {MappedId, OrdersId}, R"({"result":false})"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Run(CanAddNewDSAttributesTask, {{"tableids", UIDs(row.tables)}}), row.reply);
  }
  // Orders has no new columns to offer, so the search goes on to the unknown id and fails there,
  // before Sales could answer.
  EXPECT_EQ(ErrorText<lu::exception>(
                [&] { Run(CanAddNewDSAttributesTask, {{"tableids", UIDs({OrdersId, MissingId, SalesId})}}); }),
            "Object is nullptr");
  // This is a valid JSON array whose text is no UID; the next case is not valid JSON at all. The
  // two fail with different errors.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Run(CanAddNewDSAttributesTask, {{"tableids", "[\"12\"]"}}); }),
            "Invalid UID.");
  EXPECT_THAT(ErrorText<lu::exception>([&] { Run(CanAddNewDSAttributesTask, {{"tableids", "{"}}); }),
              HasSubstr("JSON parsing failed"));
  // Asking adds nothing.
  EXPECT_EQ(sales->AttributeCount(), 1);
  EXPECT_EQ(stock->AttributeCount(), 0);
}

TEST_F(ItemListTableTasks, AddingNewColumnsLoadsTheDataAgain) {
  AddTestTable("Orders", OrdersId);
  TColumnsTable* sales = AddColumnsTable("Sales", SalesId, {{"b", {"1"}}, {"a", {"2"}}});
  AddSourceAttribute(sales, "b");
  // The first load takes in only "b" and "a". The column "c" pushed below is therefore unknown to
  // the loaded data, and can only become an attribute if the task loads again.
  ASSERT_TRUE(sales->LoadData());
  // The source has gained a column since the last load.
  sales->Columns.push_back({"c", {"3"}});
  const int32_t loads = sales->Loads;

  // Unlike the task that only asks, this one passes over the unknown id without an error and still
  // reaches Sales behind it.
  EXPECT_EQ(Run(AddNewDSAttributesTask, {{"tableids", UIDs({OrdersId, MissingId, SalesId})}}), "");
  // Measured against the count taken just before the run: the task loads exactly once, whatever
  // the set-up did.
  EXPECT_EQ(sales->Loads, loads + 1);
  std::vector<std::string> columns;
  for (const TTableItem* item : sales->GetAttributes())
    columns.push_back(dynamic_cast<const TAttributeDatasource&>(*item).FInputDataAttribute);
  // The saved "b" keeps its place and the new ones follow in source order, not sorted as in the
  // reply of the asking task. The cast to a reference above would throw if the table held an
  // attribute of another kind.
  EXPECT_THAT(columns, ElementsAre("b", "a", "c"));
  EXPECT_THAT(sales->GetNewColumnNames(), IsEmpty());
  EXPECT_EQ(Run(CanAddNewDSAttributesTask, {{"tableids", UIDs({SalesId})}}), R"({"result":false})");
}

TEST_F(ItemListTableTasks, EndUserAttributesLeaveOutStaleEntriesWithoutChangingTheList) {
  TTestTable* orders = AddTestTable("Orders", OrdersId, 2);
  TTestTable* other = AddTestTable("Other", SalesId, 1);
  auto plain = std::make_unique<TAttributePlain>(nullptr, "Amount", adtInteger, std::vector<std::string>{"1", "2"});
  plain->SetUID(AmountId);
  plain->SetDisplayName("Order amount");
  TAttributePlain* amount = Add(orders, std::move(plain));
  amount->EnsureInitialized();
  AddItem(orders, "Note", NoteId);
  // From here on Orders gets four items that must not be offered in AllValues: a hidden one, a
  // temporary one, a control and an action.
  TTableItem* hidden = AddItem(orders, "Hidden");
  hidden->FAvailability = aaHidden;
  AddItem(orders, "Temporary")->TempAttributeFor = taTableFilter;
  Add(orders, std::make_unique<TTestControl>("Filter"));
  auto action = std::make_unique<TIdleAction>();
  action->SetName("Act");
  Add(orders, std::move(action));
  AddItem(other, "Elsewhere", OtherId);
  // Three entries are stale in different ways: an id without an attribute, the broken reference,
  // and an attribute that belongs to another table. The last entry has no name and is still kept,
  // so entries are matched by UID and not by name.
  const std::vector<std::pair<TUID, std::string>> stored{{NoteId, "Note"},
                                                        {GoneId, "Gone"},
                                                        {TUID::BrokenReference(), "Broken"},
                                                        {OtherId, "Elsewhere"},
                                                        {AmountId, ""}};
  orders->FViewerAttributesList = stored;

  const std::string amountText = AmountId.ToString(), noteText = NoteId.ToString();
  std::string reply;
  // The reply is assigned inside the captured call, so that the reply and the log text come from
  // the same run.
  const std::string logged =
      lu_test::CapturedStderr([&] { reply = Run(GetEndUserAttributesInitTask, {}, {}, ListItem(glTable, OrdersId)); });
  // SelectedValues keeps the stored order, Note before Amount, although AllValues lists Amount
  // first.
  EXPECT_EQ(reply, R"({"AllValues":{")" + amountText + R"(":{"id":")" + amountText +
                       R"(","name":"Amount","displayname":"Order amount","datatype":1},")" + noteText +
                       R"(":{"id":")" + noteText + R"(","name":"Note","displayname":"Note"}},"SelectedValues":[")" +
                       noteText + R"(",")" + amountText + R"("]})");
  // The names in brackets come from the stored list, as there is no attribute in Orders to take
  // them from.
  EXPECT_THAT(lu_test::LinesWith(logged, "End-user attribute removed: "),
              ElementsAre("End-user attribute removed: " + GoneId.ToString() + "(Gone).",
                          "End-user attribute removed: " + TUID::BrokenReference().ToString() + "(Broken).",
                          "End-user attribute removed: " + OtherId.ToString() + "(Elsewhere)."));
  EXPECT_EQ(orders->FViewerAttributesList, stored);
  // Leaving out the broken reference does not make its ghost.
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(TUID::BrokenReference()), nullptr);
  EXPECT_TRUE(Updates.Empty());
}

TEST_F(ItemListTableTasks, EndUserAttributesAreReplacedInTheGivenOrder) {
  // The table has no attributes here. The ids sent below are stored all the same, each with an
  // empty name, so the task does not check that they exist.
  TTestTable* orders = AddTestTable("Orders", OrdersId);
  orders->FViewerAttributesList = {{NoteId, "Note"}};
  EXPECT_EQ(Run(SetEndUserAttributesTask, {{"data", UIDs({GoneId, AmountId})}}, {}, ListItem(glTable, OrdersId)),
            "[]");
  EXPECT_EQ(orders->FViewerAttributesList, (std::vector<std::pair<TUID, std::string>>{{GoneId, ""}, {AmountId, ""}}));
  // Leaving out the "data" parameter empties the list; it does not mean "keep what is there".
  EXPECT_EQ(Run(SetEndUserAttributesTask, {}, {}, ListItem(glTable, OrdersId)), "[]");
  EXPECT_THAT(orders->FViewerAttributesList, IsEmpty());

  // Filled again so that a refused request which had already cleared or changed the list would be
  // noticed.
  orders->FViewerAttributesList = {{NoteId, "Note"}};
  const std::vector<std::pair<TUID, std::string>> kept = orders->FViewerAttributesList;
  // The second row uses the UID of a real table with the attribute type: the type has to fit as
  // well as the id. All three requests must fail before the list or the flags are touched.
  const struct {
    const char* name;
    std::string data;
    TSmallGroupedListItem item;
    std::string error;
  } refusals[] = {
      {"a number for a UID", "[5]", ListItem(glTable, OrdersId), "Invalid UID."},
      {"an attribute for the table", UIDs({AmountId}), ListItem(glAttribute, OrdersId), "Object is nullptr"},
      {"no item", UIDs({AmountId}), {}, "Object is nullptr"},
  };
  for (const auto& row : refusals) {
    SCOPED_TRACE(row.name);
    // The successful runs above used the same update set, so it has to be emptied before the check
    // that a refused run raises nothing.
    Updates = {};
    EXPECT_EQ(ErrorText<lu::exception>([&] { Run(SetEndUserAttributesTask, {{"data", row.data}}, {}, row.item); }),
              row.error);
    EXPECT_EQ(orders->FViewerAttributesList, kept);
    EXPECT_TRUE(Updates.Empty());
  }
}

TEST_F(ItemListTableTasks, AvailabilityByItsText) {
  // The texts are matched with their case, so "Hidden" falls under any other text and gives
  // public. Before and after differ in every row, so a task that did nothing would fail them all.
  const struct {
    const char* name;
    const char* text;
    AttributeAvailability before;
    AttributeAvailability after;
  } rows[] = {
      {"hidden", "hidden", aaPublic, aaHidden},
      {"private", "private", aaPublic, aaPrivate},
      {"public", "public", aaPrivate, aaPublic},
      {"any other text is public", "Hidden", aaPrivate, aaPublic},
      {"no text is public", "", aaHidden, aaPublic},
  };
  TTestTable* orders = AddTestTable("Orders", OrdersId);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // All rows add to the same table, so the row name is appended to keep the item names apart.
    TTableItem* first = AddItem(orders, std::string("First") + row.name);
    TTableItem* second = AddItem(orders, std::string("Second") + row.name);
    TTableItem* unselected = AddItem(orders, std::string("Unselected") + row.name);
    for (TTableItem* item : {first, second, unselected}) item->FAvailability = row.before;
    // The table and the unknown attribute in the selection must be passed over without an error.
    // The second attribute stands behind the table to show that the task carries on after it.
    EXPECT_EQ(Run(SetAvailabilityTask, {{"availability", row.text}},
                  {ListItem(glAttribute, first->UID()), ListItem(glTable, OrdersId),
                   ListItem(glAttribute, second->UID()), ListItem(glAttribute, MissingId)}),
              "[]");
    EXPECT_EQ(first->Availability(), row.after);
    EXPECT_EQ(second->Availability(), row.after);
    EXPECT_EQ(unselected->Availability(), row.before);
  }
}

class ItemListAutoHide : public lu_test::JoinFixture {
 protected:
  TRequestUpdateSet Updates;

  // A node of the table's attribute tree that stands for the path.
  static TSmallGroupedListItem PathNode(TTable& table, const TUID& pathId) {
    TSmallGroupedListItem* node = table.AttributeTree.AddNode(TUID::CreateUnique());
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = pathId;
    node->Type = glSubTable;
    return *node;
  }
  std::string Run(const std::string& value, const std::vector<TSmallGroupedListItem>& items) {
    TRequestParameters params{{"value", value}};
    TItemListRequest request{App, params, Updates, items, {}};
    return SetAutoHideAttrsTask(request);
  }
  bool AutoHides(const TUID& pathId) {
    for (const TJoinTableInfo& info : Join->FTableInfo)
      if (info.PathId == pathId) return info.AutoHideAttrs;
    // A path without an entry also counts as not hiding. False alone therefore does not show
    // whether the join holds settings for the path.
    return false;
  }
};

TEST_F(ItemListAutoHide, TheSelectedPathsOfAJoinTable) {
  const TSmallGroupedListItem cases = PathNode(*Join, lu_test::PathCases);
  const TSmallGroupedListItem events = PathNode(*Join, lu_test::PathEvents);
  const TSmallGroupedListItem unknown = PathNode(*Join, lu_test::PathMissing);

  // One known and one unknown path are selected together: the unknown one is passed over and does
  // not stop the known one from being set.
  EXPECT_EQ(Run("true", {cases, unknown}), "[]");
  EXPECT_TRUE(AutoHides(lu_test::PathCases));
  EXPECT_FALSE(AutoHides(lu_test::PathEvents));
  // A path the join does not know gets no settings.
  EXPECT_EQ(Join->FTableInfo.size(), 1u);
  EXPECT_EQ(Run("false", {cases, events}), "[]");
  EXPECT_FALSE(AutoHides(lu_test::PathCases));
  EXPECT_FALSE(AutoHides(lu_test::PathEvents));
  // The value is read without regard to case, so "True" works like "true", in contrast to the
  // availability texts.
  EXPECT_EQ(Run("True", {events}), "[]");
  EXPECT_TRUE(AutoHides(lu_test::PathEvents));
}

TEST_F(ItemListAutoHide, ANodeOfATableThatIsNoJoinChangesNothing) {
  const TSmallGroupedListItem cases = PathNode(*Join, lu_test::PathCases);
  const TSmallGroupedListItem inCases = PathNode(*Cases, lu_test::PathCases);
  // The valid join node comes first in the selection, yet its setting stays off. The nodes must
  // therefore all be checked before the first change is made, or a failure would leave the
  // selection half done.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Run("true", {cases, inCases}); }), "Cast failed");
  EXPECT_FALSE(AutoHides(lu_test::PathCases));
  EXPECT_TRUE(Updates.Empty());
  // A text that is neither true nor false is refused, and the error quotes it.
  EXPECT_THAT(ErrorText<lu::exception>([&] { Run("maybe", {cases}); }), HasSubstr("maybe"));
  EXPECT_FALSE(AutoHides(lu_test::PathCases));
}

TEST_F(ItemListTableTasks, EmptyAttributesAreHidden) {
  // An attribute counts as empty if it has no values, whatever its type, or if its single value is
  // an empty text. A blank is not trimmed, so " " counts as content, and an empty value of an
  // integer attribute does not hide it. Temporary attributes are left alone even without values.
  const struct {
    const char* name;
    std::vector<std::string> values;
    TAttributeDataType type;
    TTmpAttributeUse use;
    AttributeAvailability after;
  } rows[] = {
      {"no values", {}, adtString, taNone, aaHidden},
      {"one empty text", {""}, adtString, taNone, aaHidden},
      {"no values, not a text", {}, adtInteger, taNone, aaHidden},
      {"one text", {"x"}, adtString, taNone, aaPublic},
      {"one blank text", {" "}, adtString, taNone, aaPublic},
      {"one empty value, not a text", {""}, adtInteger, taNone, aaPublic},
      {"two values, the first empty", {"", "x"}, adtString, taNone, aaPublic},
      {"temporary without values", {}, adtString, taTableFilter, aaPublic},
  };
  TTestTable* orders = AddTestTable("Orders", OrdersId);
  TTestTable* other = AddTestTable("Other", SalesId);
  std::vector<TTableItem*> items;
  for (const auto& row : rows) {
    TTableItem* item = Add(orders, std::make_unique<TValuesItem>(row.name, row.values, row.type));
    item->TempAttributeFor = row.use;
    items.push_back(item);
  }
  // It has no values and would be hidden if its table were selected. It shows that the task stays
  // within the selection.
  TTableItem* unselected = Add(other, std::make_unique<TValuesItem>("Unselected", std::vector<std::string>{}));

  // The first attribute is selected by itself and again through its table, which must do no harm.
  // The others are reached only through the table.
  EXPECT_EQ(Run(HideEmptyAttrsTask, {}, {ListItem(glAttribute, items[0]->UID()), ListItem(glTable, OrdersId)}), "[]");
  // The items were added in the order of the rows, so one index serves both.
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(items[i]->Availability(), rows[i].after);
  }
  EXPECT_EQ(unselected->Availability(), aaPublic);
  // The ghosts nothing uses went again at once.
  EXPECT_EQ(orders->AttributeCount(), static_cast<int32_t>(items.size()));
}

TEST_F(ItemListTableTasks, DataSourceAttributesWithoutAnonymisationGetNull) {
  TTestTable* orders = AddTestTable("Orders", OrdersId);
  TTestTable* other = AddTestTable("Other", SalesId);
  TAttributeDatasource* unset = AddSourceAttribute(orders, "a");
  TAttributeDatasource* hashed = AddSourceAttribute(orders, "b");
  // An anonymisation type that is already set must survive; only atNotset is replaced by atNULL.
  hashed->FAnonymizeType = atHash;
  TAttributeDatasource* temporary = AddSourceAttribute(orders, "c");
  temporary->TempAttributeFor = taTableFilter;
  TAttributeDatasource* elsewhere = AddSourceAttribute(other, "a");
  // An attribute of another kind among the data-source ones: the task has to step over it, since
  // only those have the anonymisation type checked here.
  AddItem(orders, "Plain");

  // The attribute of the other table is selected directly and still keeps atNotset: this task acts
  // on selected tables, not on single attributes.
  EXPECT_EQ(Run(SetNotSetAnonToNullTask, {}, {ListItem(glTable, OrdersId), ListItem(glAttribute, elsewhere->UID())}),
            "[]");
  EXPECT_EQ(unset->FAnonymizeType, atNULL);
  EXPECT_EQ(hashed->FAnonymizeType, atHash);
  EXPECT_EQ(temporary->FAnonymizeType, atNotset);
  EXPECT_EQ(elsewhere->FAnonymizeType, atNotset);
}

TEST(ItemListTaskHelpers, UIDListsAndJoinedNames) {
  EXPECT_THAT(ParseUIDList(""), IsEmpty());
  EXPECT_THAT(ParseUIDList("[]"), IsEmpty());
  // The ids come back in the order given, and the repeated one is kept twice.
  EXPECT_THAT(ParseUIDList(UIDs({AmountId, TUID(0, 2), AmountId})), ElementsAre(AmountId, TUID(0, 2), AmountId));
  // An empty text counts as an empty list, but valid JSON that is not an array is an error.
  EXPECT_EQ(ErrorText<lu::exception>([] { ParseUIDList("{}"); }), "Expected JSON array.");
  EXPECT_EQ(ErrorText<lu::exception>([] { ParseUIDList("[\"xyz\"]"); }), "Invalid UID.");
  EXPECT_EQ(JoinStringSetWithComma({}), "");
  // The names come out sorted, whatever order they were given in.
  EXPECT_EQ(JoinStringSetWithComma({"b", "a", "c"}), "a, b, c");
}

}  // namespace
