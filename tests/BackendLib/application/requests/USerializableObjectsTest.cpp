/*
 * Checks two services of an application: the adapters through which a client reads and edits
 * single objects as JSON, and the tables made from uploaded data files. The first part builds an
 * application in which two objects share a UID, asks for the adapter of a list item, and checks
 * which object it serves and whether written JSON reads back. The second part sends files through
 * a reader callback into a temporary folder and follows them from the stored file to the loaded
 * records. Failed uploads are also checked for what they leave behind, on disk and among the
 * tables. Both fixtures discard the collected log messages after their set-up and after each test.
 */
#include "application/document/UApplication.h"

#include "SysUtils.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "data/UTableEdit.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::tables::TTestItem;
using lu_test::tables::TTestTable;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

// Shared is given to two objects on purpose, a table item and the view of the second chart, so
// that the order of the lookup becomes visible. Unknown is given to none.
const TUID Orders(0x10, 1), Amount(0xA, 1), Shared(0xA, 2), Group(0xC, 1), Unknown(0x99, 9);

TSmallGroupedListItem ListItem(TGroupedListItemType type, const TUID& uid) {
  TSmallGroupedListItem item;
  // The same node id for every item and that of no real node: the adapter must be found by type
  // and item UID alone.
  item.NodeId = TUID(0x77, 7);
  item.Type = type;
  item.Item.UID = uid;
  return item;
}

// What an adapter serves: its kind and the object it points at.
struct TServed {
  std::string kind;
  // Compared by address and not owned. Null stands for no object and also for a table, whose
  // adapter does not tell it.
  const void* object = nullptr;
  // Compares kind and address together, which lets a test compare an answer with a literal in one
  // step.
  bool operator==(const TServed&) const = default;
};

// The cast tells whether the adapter serves a T. served is written only on a match, so calls can
// be chained with || and the first hit is the one that stays.
template <class T>
bool Over(ISerializeBase* adapter, TServed& served, const char* kind) {
  auto* typed = dynamic_cast<ISerializableToFrom<T>*>(adapter);
  if (typed) served = {kind, typed->Object()};
  return typed != nullptr;
}

// A missing adapter is a valid answer and becomes "none". Table items and tables come first
// because they are served through interfaces of their own and not through ISerializableToFrom.
TServed Served(ISerializeBase* adapter) {
  TServed served{"none", nullptr};
  if (!adapter) return served;
  if (auto* item = dynamic_cast<ISerializableToFromTypedAttributeTI*>(adapter)) return {"table item", item->Item()};
  // The table adapter does not tell its table; the rows check it through the written JSON.
  if (dynamic_cast<ISerializableToFromTypedTable*>(adapter)) return {"table", nullptr};
  if (Over<TView>(adapter, served, "view") || Over<TAttributeGroup>(adapter, served, "attribute group") ||
      Over<TApplicationSettings>(adapter, served, "settings") || Over<TDashboard>(adapter, served, "dashboard") ||
      Over<TDashboardItem>(adapter, served, "dashboard item") ||
      Over<TApplicationModules>(adapter, served, "modules") || Over<TNavInfoGroup>(adapter, served, "navigation group") ||
      Over<TColorManager>(adapter, served, "colour manager"))
    return served;
  // An adapter of a kind not listed above gets a name that no row expects, so it fails the
  // comparison instead of passing for "none".
  return {"unexpected adapter", adapter};
}

// Turns one top-level member into text, so that tests can compare strings whatever its type. Text
// that does not parse, a value that is no object and an absent member all give "<missing>".
std::string JsonMember(const std::string& json, const char* name) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember(name)) return "<missing>";
  const rapidjson::Value& value = document[name];
  if (value.IsString()) return value.GetString();
  if (value.IsBool()) return value.GetBool() ? "true" : "false";
  // IsInt covers only whole numbers that fit an int. A fraction, a larger number, null, an array
  // or an object ends up as "<other>".
  if (value.IsInt()) return std::to_string(value.GetInt());
  return "<other>";
}

// A new application (a dashboard with one chart in a menu and a tab) with a table "Orders" that holds
// the item Amount and an attribute group, two view items, and an item whose UID is also the second
// view's.
class SerializableObjects : public testing::Test {
 protected:
  TApplication App{nullptr};
  // The pointers own nothing. Their objects live inside App and stay valid as long as a test does
  // not remove them there.
  TTestTable* OrdersTable = nullptr;
  TTableItem* AmountItem = nullptr;
  TTableItem* SharedItem = nullptr;
  TAttributeGroup* AttributeGroup = nullptr;
  TDashboard* Dashboard = nullptr;
  // The new application's chart, and a view item's view.
  TDashboardItem* Chart = nullptr;
  TView* ChartView = nullptr;
  TNavInfoGroup* Menu = nullptr;
  TDashboardItem* SecondChart = nullptr;

  void SetUp() override {
    // The seed comes first because the new application makes UIDs of its own; with it they are the
    // same in each run.
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    App.Opened = true;
    OrdersTable = static_cast<TTestTable*>(
        App.MultiDataSet().AddTable(std::make_unique<TTestTable>("Orders", Orders, 2), TUID::TreeRootId(), 0));
    AmountItem = OrdersTable->AddAttribute(std::make_unique<TTestItem>("Amount", Amount), false, false);
    SharedItem = OrdersTable->AddAttribute(std::make_unique<TTestItem>("Shared", Shared), false, false);
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = Group;
    group->Name = "Money";
    // The address is taken before the move below, after which group is null.
    AttributeGroup = group.get();
    OrdersTable->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
    TNavInfo& navigation = App.NavInfo();
    Dashboard = navigation.FDashboards.front().get();
    // Read before other items are added, while the new application's own chart is the only one.
    Chart = Dashboard->Dashels[0];
    // The cast is to a reference, so an item of another type throws std::bad_cast and stops the
    // set-up here instead of leaving a null pointer for the tests.
    ChartView = dynamic_cast<TDashboardItemView&>(
                    *Dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(Dashboard), TUID::TreeRootId()))
                    .FView.get();
    // The navigation tree holds nodes and the groups are stored apart from it: the first node at
    // the root gives the UID under which the group is then found.
    Menu = navigation.FGroups.Find(navigation.FTree.Children(TUID::TreeRootId()).front()->Item.UID);
    SecondChart = Dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(Dashboard), TUID::TreeRootId());
    // Creates the clash of UIDs: this view now has the same one as SharedItem.
    dynamic_cast<TDashboardItemView&>(*SecondChart).FView->FUID = Shared;
    // Throws away what the set-up has logged, so each test starts with an empty collection.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // The adapter lives only until the end of this statement. What is returned may outlast it,
  // because it holds the address of the object in App and not of the adapter.
  TServed ServedFor(TGroupedListItemType type, const TUID& uid) {
    return Served(App.GetSerializableOfListItem(ListItem(type, uid)).get());
  }
};

TEST_F(SerializableObjects, TheRowsAreTriedInOrderAndTheFirstMatchServes) {
  const TView* secondView = dynamic_cast<TDashboardItemView&>(*SecondChart).FView.get();
  // The rows vary the kind asked for and the UID separately. Shared gives the table item under the
  // attribute kind but the view under glUnknown, so attributes are tried before views. Views and
  // navigation groups are found by UID under foreign kinds too, while tables and attributes need
  // their own kind. The menu's UID under glColorManager gives the group, so groups are tried
  // before the colour manager.
  const struct {
    const char* name;
    TGroupedListItemType type;
    TUID uid;
    TServed served;
  } rows[] = {
      {"an attribute", glAttribute, Amount, {"table item", AmountItem}},
      {"a non-base attribute", glNonBaseAttribute, Amount, {"table item", AmountItem}},
      {"an attribute whose UID a view has too", glAttribute, Shared, {"table item", SharedItem}},
      {"that view's UID under another kind", glUnknown, Shared, {"view", secondView}},
      {"a view's UID under the dashboard item kind", glDashboardItem, ChartView->FUID, {"view", ChartView}},
      {"a table", glTable, Orders, {"table", nullptr}},
      {"a table's UID under the attribute kind", glAttribute, Orders, {"none", nullptr}},
      {"an attribute's UID under the table kind", glTable, Amount, {"none", nullptr}},
      {"an attribute group", glAttributeGroup, Group, {"attribute group", AttributeGroup}},
      {"the settings, whatever the UID", glApplicationSettings, Unknown, {"settings", &App.Settings}},
      {"a dashboard", glDashboard, Dashboard->FUID, {"dashboard", Dashboard}},
      {"a dashboard that is not there", glDashboard, Unknown, {"none", nullptr}},
      {"a dashboard item", glDashboardItem, Chart->UID(), {"dashboard item", Chart}},
      {"the module list", glModuleInfo, TUID(), {"modules", &App.Modules}},
      {"a navigation group", glNavinfoGroup, Menu->FUID, {"navigation group", Menu}},
      {"a navigation group under any other kind", glColor, Menu->FUID, {"navigation group", Menu}},
      {"a navigation group under the colour manager's kind", glColorManager, Menu->FUID, {"navigation group", Menu}},
      {"the colour manager", glColorManager, TUID(), {"colour manager", &App.ColorManager()}},
      {"an unknown UID of another kind", glColor, Unknown, {"none", nullptr}},
      {"nothing", glUnknown, TUID(), {"none", nullptr}},
  };
  // The name of the row is printed on a failure, since the loop would otherwise not show which row
  // it was.
  for (const auto& row : rows) {
    const TServed served = ServedFor(row.type, row.uid);
    EXPECT_EQ(served.kind, row.served.kind) << row.name;
    EXPECT_EQ(served.object, row.served.object) << row.name;
  }
  std::unique_ptr<ISerializeBase> table = App.GetSerializableOfListItem(ListItem(glTable, Orders));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(JsonMember(App.SerializableToJson(*table), "Name"), "Orders");
}

TEST_F(SerializableObjects, TheItemIsReadFromTheClientsJson) {
  const std::string orders = Orders.ToString();
  // In the client's JSON the kind is a word, not the number of the enumeration.
  EXPECT_EQ(Served(App.GetSerializable(R"({"itemid":")" + Amount.ToString() + R"(","type":"attribute"})").get()),
            (TServed{"table item", AmountItem}));
  // An unknown word for the kind is no error. The UID of a table then finds nothing, because
  // tables need the table kind.
  EXPECT_EQ(Served(App.GetSerializable(R"({"itemid":")" + orders + R"(","type":"nosuchkind"})").get()).kind, "none");
  EXPECT_EQ(Served(App.GetSerializable("").get()).kind, "none") << "no item";
  EXPECT_EQ(lu_test::ErrorText([&] { App.GetSerializable(R"({"itemid":"12","type":"table"})"); }), "Invalid UID.");
  // Only the fact that something is thrown is checked: ErrorText gives "(no exception)" if nothing
  // was. The first text is cut off, the second is valid JSON but an array instead of an object.
  EXPECT_NE(lu_test::ErrorText([&] { App.GetSerializable(R"({"itemid":)"); }), "(no exception)");
  EXPECT_NE(lu_test::ErrorText([&] { App.GetSerializable(R"(["table"])"); }), "(no exception)");
}

TEST_F(SerializableObjects, WhatGetWritesSetReadsBack) {
  std::unique_ptr<ISerializeBase> dashboard = App.GetSerializableOfListItem(ListItem(glDashboard, Dashboard->FUID));
  const std::string written = App.SerializableToJson(*dashboard);
  EXPECT_EQ(JsonMember(written, "DisplayName"), "New dashboard");
  // The designer changes one member and sends the whole object back.
  std::string edited = written;
  // The quotes are part of the search text, so only a complete value matches. If it is not found,
  // replace throws std::out_of_range, and the test fails instead of going on with unchanged text.
  edited.replace(edited.find("\"New dashboard\""), std::strlen("\"New dashboard\""), "\"Sales\"");
  App.SerializableFromJson(*dashboard, edited);
  EXPECT_EQ(Dashboard->DisplayName, "Sales");
  EXPECT_EQ(Dashboard->InternalName, "New_dashboard") << "the members sent unchanged stay";
  // Writing the object again must give the edited text exactly, so no member was lost or altered
  // while reading.
  EXPECT_EQ(App.SerializableToJson(*dashboard), edited);

  std::unique_ptr<ISerializeBase> group = App.GetSerializableOfListItem(ListItem(glAttributeGroup, Group));
  std::string groupJson = App.SerializableToJson(*group);
  EXPECT_EQ(JsonMember(groupJson, "Name"), "Money");
  groupJson.replace(groupJson.find("Money"), 5, "Costs");
  App.SerializableFromJson(*group, groupJson);
  EXPECT_EQ(AttributeGroup->Name, "Costs");
  EXPECT_EQ(App.SerializableToJson(*group), groupJson);

  // Two kinds of bad input: text that breaks off in the middle, and valid JSON that is no object.
  // Neither may leave the group half changed.
  EXPECT_NE(lu_test::ErrorText([&] { App.SerializableFromJson(*group, "{\"Name\":"); }), "(no exception)");
  EXPECT_NE(lu_test::ErrorText([&] { App.SerializableFromJson(*group, "[]"); }), "(no exception)");
  EXPECT_EQ(AttributeGroup->Name, "Costs") << "malformed JSON changes nothing";
}

// AddTableForDataFile on a fresh application per row.
TEST(DataFileTables, TheClientsNameNamesTheTableAndItsExtensionPicksTheSource) {
  SetUUIDSeed(FixedUUIDSeed());
  // The table name is the client's file name without its folders and its last extension, with a
  // remaining dot turned into an underscore: "Report.2020.xlsx" gives "Report_2020". If nothing is
  // left, as with ".csv", the name is "Table". The extension is matched regardless of case, and
  // one that is unknown or absent means text.
  const struct {
    const char* name;
    const char* clientName;
    const char* tableName;
    TDatasourceType type;
  } rows[] = {
      {"a text file in capitals", "Data.CSV", "Data", dsText},
      {"a native data file", "Data.LUN", "Data", dsNative},
      {"a workbook with a dot in its base name", "Report.2020.xlsx", "Report_2020", dsExcel},
      {"an old workbook", "old.XLS", "old", dsExcel},
      {"a name without extension", "export", "export", dsText},
      {"any other extension", "export.json", "export", dsText},
      {"a path of the client", "../../dir/x.csv", "x", dsText},
      {"a path of a Windows client", "C:\\fakepath\\y.lun", "y", dsNative},
      {"a name that only has an extension", ".csv", "Table", dsText},
  };
  for (const auto& row : rows) {
    // Each row needs its own application: the first two both expect "Data", and in a shared one
    // the second would get a number added.
    TApplication app(nullptr);
    TTable* table = app.AddTableForDataFile("uploads/stored.bin", row.clientName);
    ASSERT_NE(table, nullptr) << row.name;
    EXPECT_EQ(table->Name(), row.tableName) << row.name;
    auto* old = dynamic_cast<TTableDatasourceOld*>(table);
    ASSERT_NE(old, nullptr) << row.name;
    EXPECT_EQ(old->DataSource->ChosenType, row.type) << row.name;
    // The stored path is taken over as given. Its ".bin" has no influence on the kind of source,
    // which follows from the client's name alone.
    EXPECT_EQ(old->DataSource->ForType().SourceName(), "uploads/stored.bin") << row.name;
    EXPECT_EQ(old->TableScope, dsNone) << row.name << ": the scope of the application's data folder";
    // Adding the table does not read the file; that is left to a later load.
    EXPECT_FALSE(old->dataLoaded()) << row.name;
    EXPECT_FALSE(table->UID().empty()) << row.name;
    const std::vector<TSmallGroupedListItem*> roots = app.MultiDataSet().TableTree.Children(TUID::TreeRootId());
    // Looks for a matching node anywhere among the roots, so the position in the tree is left
    // open.
    EXPECT_TRUE(std::any_of(roots.begin(), roots.end(), [&](const TSmallGroupedListItem* node) {
      return node->Item.UID == table->UID() && node->Type == glTable;
    })) << row.name << ": a node at the root of the table tree";
  }
}

TEST(DataFileTables, TwoUploadsOfOneFileGiveTwoTables) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TTable* first = app.AddTableForDataFile("uploads/1.csv", "Data.csv");
  TTable* second = app.AddTableForDataFile("uploads/2.csv", "Data.csv");
  EXPECT_EQ(first->Name(), "Data");
  // The second table counts on from the taken name, and a lookup by "Data" still finds the first.
  EXPECT_EQ(second->Name(), "Data2");
  EXPECT_NE(first->UID(), second->UID());
  EXPECT_EQ(app.MultiDataSet().GetTableByName("Data"), first);
}

// An application whose data folder is a temporary folder.
class DataFileUploads : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    std::filesystem::create_directories(At("app"));
    // Stored paths are relative to this folder: "uploads/..." in a table means app/uploads/... on
    // disk.
    App.DataDir = At("app/");
    App.Opened = true;
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // A reader over the text that hands it out in pieces of at most chunk bytes.
  static std::function<int64_t(void*, uint64_t)> Reader(const std::string& text, size_t chunk = 3) {
    // The position lives on the heap and is shared, because a std::function may be copied and each
    // copy has to go on where the last one stopped. The text itself is copied into the lambda, so
    // callers can pass a temporary.
    auto at = std::make_shared<size_t>(0);
    return [text, chunk, at](void* buffer, uint64_t count) -> int64_t {
      // The smallest of three limits wins: the room in the buffer, the size of a piece and what is
      // left of the text. Seven bytes with the default piece of 3 come as 3, 3, 1 and then 0,
      // which marks the end.
      const size_t n = std::min({static_cast<size_t>(count), chunk, text.size() - *at});
      std::memcpy(buffer, text.data() + *at, n);
      *at += n;
      return static_cast<int64_t>(n);
    };
  }
  // Every file below the temporary folder, relative to it.
  std::vector<std::string> Files() const {
    std::vector<std::string> files;
    const std::filesystem::path root = At("");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
      if (entry.is_regular_file()) files.push_back(std::filesystem::relative(entry.path(), root).string());
    // A directory iterator promises no order, so the list is sorted to make results comparable.
    std::sort(files.begin(), files.end());
    return files;
  }
  // The cast to a reference throws for a table of another type, so a wrong one fails the test at
  // once.
  static std::string StoredPath(const TTable* table) {
    return dynamic_cast<const TTableDatasourceOld&>(*table).DataSource->ForType().SourceName();
  }

  // Declared before App, whose constructor gets the pointer. Being destroyed in reverse order, the
  // core also outlives the application.
  const std::unique_ptr<TCore> LegacyCore{lu_test::MakeLegacyCoreAt(At("config/"), atWebLive)};
  TApplication App{LegacyCore.get()};
};

TEST_F(DataFileUploads, TheStoredNameIsTheServersWhateverTheClientSends) {
  // The rows share one application, unlike those of the test without a data folder, so that the
  // files of all uploads can be counted at the end.
  const struct {
    const char* name;
    const char* clientName;
    const char* tableName;
    const char* extension;
  } rows[] = {
      {"a plain name", "orders.csv", "orders", ".csv"},
      {"folders up", "../../x.csv", "x", ".csv"},
      {"a folder down", "a/b.csv", "b", ".csv"},
      {"Windows folders up", "..\\..\\w.CSV", "w", ".CSV"},
      {"an absolute path", "/etc/passwd", "passwd", ""},
      {"an extension that is no plain word", "x.c sv", "x", ""},
      {"a name that is only folders", "../", "Table", ""},
  };
  for (const auto& row : rows) {
    // The name of the row goes into the content, so a file that was overwritten by or mixed up
    // with another upload would show.
    const std::string content = std::string("Code\tAmount\nA\t1\n") + row.name;
    TTable* table = App.AddUploadedDataFile(row.clientName, Reader(content));
    ASSERT_NE(table, nullptr) << row.name;
    // Only the start of the name is compared. Two rows ask for "x", so the later table gets
    // something added to keep the names apart.
    EXPECT_EQ(table->Name().substr(0, std::strlen(row.tableName)), row.tableName) << row.name;
    const std::string stored = StoredPath(table);
    // The server makes up the base name of 32 hexadecimal digits. From the client comes at most
    // the extension, with its case kept as in ".CSV", and nothing at all if it is not a plain
    // word.
    EXPECT_THAT(stored, MatchesRegex("uploads/[0-9A-F]{32}" + std::string(row.extension))) << row.name;
    EXPECT_EQ(ReadFile(At("app/" + stored)), content) << row.name;
  }
  // Covers the whole temporary folder, so a file that climbed out of the upload folder by a name
  // such as "../../x.csv" would be found here.
  for (const std::string& file : Files()) EXPECT_THAT(file, testing::StartsWith("app/uploads/")) << file;
  EXPECT_EQ(Files().size(), std::size(rows)) << "one file per upload, no temporary file left";
}

TEST_F(DataFileUploads, TheUploadedTableReadsTheStoredFile) {
  TTable* table = App.AddUploadedDataFile("orders.csv", Reader("Code\tAmount\nA\t1\nB\t2\nC\t3\n", 4));
  // As the designer's reload asks: from the source, not from a cache.
  table->DeInitialize(doInvalidateCache, "test");
  TJSONObject result;
  // Whatever the load writes to stderr is captured, so it does not end up in the output of the
  // tests.
  lu_test::CapturedStderr([&] { result = TApplication::ReloadTableData(*table, true); });
  const std::string json = result.GetJSON();
  EXPECT_EQ(JsonMember(json, "success"), "true");
  // Three records: the header line is not counted.
  EXPECT_EQ(JsonMember(json, "datacount"), "3");
  std::vector<std::string> names;
  for (const TTableItem* item : table->GetAttributes()) names.push_back(item->Name());
  EXPECT_THAT(names, ElementsAre("Amount", "Code")) << "one attribute per column, in name order";
}

// The upload reads the separators off the file's start; the first reload then splits the columns.
TEST_F(DataFileUploads, AnUploadedTextFileGetsItsSeparatorsDetected) {
  // A quote of 0 means that none was found. In the semicolon row each record also contains a
  // comma, as in "1,5", and the semicolon must still win. The last row expects a first column
  // called exactly "Code", without the three bytes of the mark. Its literal is split in two
  // because the C would otherwise be read as a further hexadecimal digit.
  const struct {
    const char* name;
    const char* clientName;
    std::string content;
    int32_t delimiter;
    int32_t quote;
    std::vector<std::string> columns;  // in name order
    const char* column;                // and the first record's value of this one
    const char* value;
  } rows[] = {
      {"comma", "events.csv", "CaseID,Activity,Amount\n1,Start,5\n2,Stop,7\n", ',', 0,
       {"Activity", "Amount", "CaseID"}, "Activity", "Start"},
      {"semicolon with decimal commas", "prices.csv", "Code;Price\nA;1,5\nB;2,25\n", ';', 0, {"Code", "Price"},
       "Code", "A"},
      {"tab", "orders.txt", "Code\tAmount\nA\t1\nB\t2\n", '\t', 0, {"Amount", "Code"}, "Code", "A"},
      {"double quotes around delimiters", "people.csv", "\"Name\",\"City\"\n\"Smith, J\",\"Rome\"\n\"Doe\",\"Oslo\"\n",
       ',', '"', {"City", "Name"}, "Name", "Smith, J"},
      {"apostrophes", "codes.tsv", "'Code';'Label'\n'A';'x;y'\n'B';'z'\n", ';', '\'', {"Code", "Label"}, "Label",
       "x;y"},
      {"a UTF-8 byte order mark", "bom.csv", "\xEF\xBB\xBF" "Code,Amount\nA,1\n", ',', 0, {"Amount", "Code"}, "Code",
       "A"},
  };
  for (const auto& row : rows) {
    TTable* table = App.AddUploadedDataFile(row.clientName, Reader(row.content));
    // Looked at before the reload, which shows that the upload itself has set the separators.
    const TDatasourceText& source = *dynamic_cast<TTableDatasourceOld&>(*table).DataSource->TextSource;
    EXPECT_EQ(source.Delimiter, row.delimiter) << row.name;
    EXPECT_EQ(source.QuoteChar, row.quote) << row.name;
    EXPECT_EQ(source.EscapeChar, 0) << row.name;
    EXPECT_EQ(source.Encoding, ftUTF8) << row.name << ": the new source's default";
    EXPECT_TRUE(source.FirstRowContainsHeader) << row.name << ": the new source's default";

    table->DeInitialize(doInvalidateCache, "test");
    lu_test::CapturedStderr([&] { TApplication::ReloadTableData(*table, true); });
    std::vector<std::string> names;
    const TTableItem* column = nullptr;
    for (const TTableItem* item : table->GetAttributes()) {
      names.push_back(item->Name());
      // Remembered while the names are collected, because the position of a column depends on the
      // order of names and not on the file.
      if (item->Name() == row.column) column = item;
    }
    EXPECT_EQ(names, row.columns) << row.name;
    ASSERT_NE(column, nullptr) << row.name;
    // Record 0 is the first line after the header. The quoted rows show that a delimiter inside
    // quotes stays in the value: "Smith, J" remains one field.
    EXPECT_EQ(column->ValueStringOfRecord(0), row.value) << row.name;
  }
}

TEST_F(DataFileUploads, AnUndetectableTextFileIsRefusedAndLeavesNothing) {
  const size_t tables = App.MultiDataSet().GetTables().size();
  // The explicit length of 4 keeps the zero byte, at which a plain C string would end. The literal
  // is split so that the C is not taken for a hexadecimal digit.
  EXPECT_EQ(lu_test::ErrorText([&] { App.AddUploadedDataFile("wide.csv", Reader(std::string("\xFF\xFE" "C\0", 4))); }),
            "Failed to open file: UTF16 not supported.");
  // The count is compared with the one from before the upload, so a table that was added and then
  // left behind would show.
  EXPECT_EQ(App.MultiDataSet().GetTables().size(), tables);
  EXPECT_TRUE(Files().empty());
  // Other kinds are not read on upload.
  EXPECT_NE(App.AddUploadedDataFile("wide.lun", Reader(std::string("\xFF\xFE" "C\0", 4))), nullptr);
}

TEST_F(DataFileUploads, AFailedUploadLeavesNoFileAndNoTable) {
  const size_t tables = App.MultiDataSet().GetTables().size();
  // Delivers two pieces of two bytes and throws on the third call, so the upload breaks off after
  // data has arrived. The lambda is mutable because it counts its calls in its own capture.
  const auto failing = [calls = 0](void* buffer, uint64_t) mutable -> int64_t {
    if (++calls > 2) throw lu::exception("The connection broke.");
    std::memcpy(buffer, "ab", 2);
    return 2;
  };
  EXPECT_EQ(lu_test::ErrorText([&] { App.AddUploadedDataFile("x.csv", failing); }), "The connection broke.");
  EXPECT_EQ(App.MultiDataSet().GetTables().size(), tables);
  EXPECT_TRUE(Files().empty());

  // This application has neither a data folder nor a project file name, so there is no place the
  // file could go to.
  TApplication nowhere(nullptr);
  EXPECT_EQ(lu_test::ErrorText([&] { nowhere.AddUploadedDataFile("x.csv", Reader("a")); }),
            "The application has no data folder for uploads.");
}

TEST_F(DataFileUploads, WithoutADataFolderTheProjectFilesFolderTakesTheUpload) {
  // With no data folder the folder of the project file takes its place, so the upload lands below
  // app/ as before. The project file need not exist: this test never creates it.
  App.DataDir.clear();
  App.FileName = At("app/project.lup");
  TTable* table = App.AddUploadedDataFile("x.csv", Reader("Code\nA\n"));
  EXPECT_EQ(ReadFile(At("app/" + StoredPath(table))), "Code\nA\n");
}

TEST_F(DataFileUploads, TheReloadReportsItsKeys) {
  WriteFile(At("app/orders.csv"), "Code\tAmount\nA\t1\nB\t2\n");
  auto made = std::make_unique<TTableDatasourceOld>();
  made->FUID = TUID(0xE7, 1);
  made->FName = "Orders";
  // With this scope the file name below is looked up in the application's data folder.
  made->TableScope = dsNone;
  made->DataSource->TextSource->SetFilename("orders.csv");
  auto* orders = static_cast<TTableDatasourceOld*>(App.MultiDataSet().AddTableWithoutNode(std::move(made), false));
  // As the designer's reload asks: from the source, not from a cache.
  const auto reload = [&](TTable& table, bool reinitialize) {
    table.DeInitialize(doInvalidateCache, "test");
    TJSONObject result;
    lu_test::CapturedStderr([&] { result = TApplication::ReloadTableData(table, reinitialize); });
    return result.GetJSON();
  };

  // Without reinitialize the records are read, two of them here, but the columns do not become
  // attributes.
  const std::string first = reload(*orders, false);
  EXPECT_EQ(JsonMember(first, "success"), "true");
  EXPECT_EQ(JsonMember(first, "datacount"), "2");
  // The elapsed time differs from run to run, so only its presence is checked.
  EXPECT_NE(JsonMember(first, "elapsed"), "<missing>");
  EXPECT_EQ(orders->AttributeCount(), 0) << "without reinitialize no attribute is made";

  // The file changes: the reload reads it again, and the new columns become attributes.
  WriteFile(At("app/orders.csv"), "Code\tAmount\tRegion\nA\t1\tN\nB\t2\tS\nC\t3\tS\n");
  // Both writes may fall within the resolution of the file clock. Moving the time on by an hour
  // makes sure that the file counts as changed.
  std::filesystem::last_write_time(At("app/orders.csv"),
                                   std::filesystem::last_write_time(At("app/orders.csv")) + std::chrono::hours(1));
  const std::string second = reload(*orders, true);
  EXPECT_EQ(JsonMember(second, "datacount"), "3");
  EXPECT_EQ(orders->AttributeCount(), 3);

  // A missing file: a developer session keeps the failure with the table and answers it.
  std::filesystem::remove(At("app/orders.csv"));
  // The flag decides how a failed load is reported: with it the answer says success false, without
  // it the same failure comes out as an exception.
  App.DeveloperSession = true;
  const std::string missing = reload(*orders, false);
  EXPECT_EQ(JsonMember(missing, "success"), "false");
  App.DeveloperSession = false;
  EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { reload(*orders, false); }),
              HasSubstr("Failed to initialize table: Orders"));

  // A table without a data set answers no keys.
  TTable* plain = App.MultiDataSet().AddTableWithoutNode(std::make_unique<TTestTable>("Plain", TUID(0xE7, 2)), false);
  // An empty object, so a client cannot count on "success" being there.
  EXPECT_EQ(reload(*plain, true), "{}");
}

// A table whose records are its own is not read again, but the reload still forgets which of them
// were marked; a change is counted only where some were.
TEST_F(DataFileUploads, TheReloadClearsTheRecordMarksOfATableWithItsOwnRecords) {
  auto made = std::make_unique<TTableEdit>();
  made->FUID = TUID(0xE7, 3);
  made->SetName("Edited");
  auto* table = static_cast<TTableEdit*>(App.MultiDataSet().AddTableWithoutNode(std::move(made), false));
  // The records are put in by hand, so the count set below has to match the three values of the
  // column.
  table->Data().AddColumn("Code")->Values.SetValues({"A", "B", "C"});
  table->Data().FRecordCount = 3;
  lu_test::CapturedStderr([&] { table->Initialize(); });
  // With two records marked, the version must rise by one for the whole clearing and not once per
  // record. With none marked it must stay the same.
  for (const int32_t marked : {2, 0}) {
    SCOPED_TRACE(marked);
    // The reload of the first round may have left the table uninitialized, so it is initialized
    // again before records are marked.
    lu_test::CapturedStderr([&] { if (!table->Initialized()) table->Initialize(); });
    for (int32_t record = 0; record < marked; ++record) table->FSelectedRecords.Select(record);
    // Read after the marking, since selecting records may itself raise the version; only the step
    // made by the reload is to be measured.
    const uint64_t version = table->FSelectedRecords.Version();
    lu_test::CapturedStderr([&] { TApplication::ReloadTableData(*table, false); });
    EXPECT_EQ(table->FSelectedRecords.SelectedCount(), 0);
    EXPECT_EQ(table->FSelectedRecords.Version(), version + (marked > 0 ? 1 : 0));
  }
}

}  // namespace
