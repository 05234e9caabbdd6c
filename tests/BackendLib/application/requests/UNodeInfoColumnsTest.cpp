// The node-information records table: the tasks against the user's storage file, and the listing's
// order against SQLite on the same records.

#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "json/UJSONRoutines.h"
#include "model/UNodeInfoColumns.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "storage/streams/UFileToString.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tables/UMultiDataSet.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A render object that shows what its propagated item keeps.
class TShownRecordsRender : public TRenderDashboardItem {
 public:
  using TRenderDashboardItem::TRenderDashboardItem;
  // Drawing nothing is enough here, since the tests compare replies and never look at drawn
  // output.
  void Render(TJSONObject&, TDashboardItem*) override {}
  std::string TypeName() const override { return "TestRender"; }
};

// The designer "alice" in the workspace "alice/ws" of a configuration root in a temporary folder, so
// that the storage is a file; made before the application that uses it.
struct StorageCoreBase {
  // Declared before Core because members are built in order: Core's initializer reads the path, so
  // the folder must exist by then. Destruction runs the other way round, so the folder is removed
  // only after Core is gone.
  QTemporaryDir Root;
  std::unique_ptr<TCore> Core = [this] {
    auto core = lu_test::MakeCoreAt(Root.path().toStdString() + "/", atWebLive);
    // The designer mode and the user are set before the workspace is selected, and the name
    // matches the first part of "alice/ws". StoredEntries relies on the same workspace name for
    // its key prefix.
    core->DesignerMode = true;
    core->UserSession.SuperAdminUserName = "alice";
    core->UserSession.SuperAdminUserId = "1";
    lu_test::SelectWorkspace(*core, "alice/ws");
    return core;
  }();
};

// StorageCoreBase must stay the first base. Bases are built in the order of this list, and the
// constructor below hands Core.get() to TableSetFixture, which would read an unbuilt member if the
// two were swapped.
class NodeInfoFixture : protected StorageCoreBase, public lu_test::TableSetFixture {
 protected:
  NodeInfoFixture() : lu_test::TableSetFixture(Core.get()) {}

  void SetUp() override {
    lu_test::TableSetFixture::SetUp();
    App.InitNewApplication();
    App.Opened = true;
  }

  // The reply, or "error: " and the message of the failure.
  std::string Request(const TRequestParameters& params) {
    // Turning the exception into text lets one expected string cover success and failure alike, so
    // a test row needs no separate field for errors. Only exceptions derived from std::exception
    // are turned into text; others would leave the function.
    try {
      return App.NodeInfoColumns.HandleNodeInfoColumns(lu::constmapview(params), &Writer);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
  }
  // The entries of the storage file, keys without the workspace.
  std::map<std::string, std::string> StoredEntries() const {
    // The file is read anew on each call, so the result shows what was really written and not what
    // some object still holds in memory. A file that does not exist gives the same empty map as
    // one without entries, so a test can expect {} in both cases.
    const std::string path = Core->WorkspaceStoragePath();
    std::map<std::string, std::string> entries;
    if (!std::filesystem::exists(path)) return entries;
    for (const auto& [key, value] : ParseJSONToStringMap(FileToBytes(path))) {
      // With the prefix removed, "alice/ws::nodeinfo::columns::U" becomes "nodeinfo::columns::U".
      // A key without the prefix is kept whole, so an entry written for another workspace shows up
      // as a difference. rfind with position 0 matches at the start of the key only.
      const std::string prefix = "alice/ws::";
      entries[key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key] = value;
    }
    return entries;
  }

  // A dashboard item of the active dashboard over the table, made active, with a render object.
  TShownRecordsRender& ActiveItemOver(TTable& table) {
    // The fixture adds no dashboard of its own, so one has to exist once SetUp has run.
    TDashboard* dashboard = App.NavInfo().FDashboards.front().get();
    App.NavInfo().FDashboards.ActiveDashboard = dashboard;
    TDashboardItem* item = dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId());
    // The settings name the table before the item is made active and before the render object
    // receives the same settings.
    item->GetSettings()->TableName = {{table.UID(), ""}};
    // An ASSERT macro cannot be used here, because it returns without a value and this function
    // returns a reference.
    EXPECT_TRUE(App.NavInfo().SetActiveDashboardItem(item->UID()));
    // A second call destroys the render object of the first. A test that calls this repeatedly
    // must therefore give Writer a fresh value beforehand, as SortsLikeSQLite does, so that it
    // does not go on with a reference to the destroyed object.
    Render = std::make_unique<TShownRecordsRender>(TDashboardItemRef{{item->UID(), ""}}, item->GetSettings(), &App);
    Writer.AddRenderObject(*Render);
    return *Render;
  }

  THTMLwrite Writer;
  std::unique_ptr<TShownRecordsRender> Render;
};

// ---------------------------------------------------------------------------------------------------
// The tasks on a small table T (records 0 to 4) with the attributes A and B, a table O with X, and the
// global table with G. Texts name them in braces: "{A}" is A's UID text.

class NodeInfoTasks : public NodeInfoFixture {
 protected:
  void SetUp() override {
    NodeInfoFixture::SetUp();
    // Five records, so attributes of T get five values below. The UIDs are fixed numbers, distinct
    // from one another, because Named finds them again by their text.
    T = AddTestTable("T", TUID(0x7A, 1), 5);
    O = AddTestTable("O", TUID(0x7A, 2), 2);
    Names["T"] = T->UID().ToString();
    Names["O"] = O->UID().ToString();
    // Records 1 and 3 share the value 10, which lets a sort by A show how ties are ordered. B runs
    // from "e" down to "a", so its order is the reverse of the record order.
    Add("A", T, TUID(0xA, 1), adtInteger, {"30", "10", "20", "10", "40"});
    Add("B", T, TUID(0xA, 2), adtString, {"e", "d", "c", "b", "a"});
    Add("X", O, TUID(0xA, 3), adtInteger, {"1", "2"});
    // The global table has a single value, and the listing is expected to repeat it for the
    // records of T: a page of two records shows ["g","g"].
    Add("G", DataSet.GetGlobalTable(), TUID(0xA, 4), adtString, {"g"});
  }
  // The UID is set before the attribute is handed to the table, and the name is registered last so
  // that request texts and expected texts can use it in braces.
  void Add(const std::string& name, TTable* table, TUID uid, TAttributeDataType type, std::vector<std::string> values) {
    auto item = std::make_unique<TAttributePlain>(nullptr, name, type, std::move(values));
    item->SetUID(uid);
    table->AddAttribute(std::move(item), false, false);
    Names[name] = uid.ToString();
  }
  // "{A}" to A's UID text, and back.
  std::string Expand(std::string text) const {
    // Only a registered name in braces is replaced, so the braces of JSON text such as {"a":1}
    // stay as they are. A plain "T" is not replaced either, which is how a row sends a bad item
    // UID.
    for (const auto& [name, uid] : Names) text = ReplaceEvery(text, "{" + name + "}", uid);
    return text;
  }
  std::string Named(std::string text) const {
    // This undoes Expand as long as no UID text is part of another. It lets expected replies and
    // keys be written with short names.
    for (const auto& [name, uid] : Names) text = ReplaceEvery(text, uid, "{" + name + "}");
    return text;
  }
  static std::string ReplaceEvery(std::string text, const std::string& from, const std::string& to) {
    // The search goes on behind the inserted text, so a replacement that contains the searched
    // text is not replaced again without end. The searched text must not be empty, as an empty
    // text is found at each position.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
    return text;
  }
  // A request on T unless the parameters name another "itemid"; texts expanded.
  std::string On(TRequestParameters params) {
    // try_emplace leaves a value alone that the caller gave, even an empty one. A row with
    // "itemid" set to "" therefore does run without a table instead of falling back to T.
    params.try_emplace("datatype", "table");
    params.try_emplace("itemid", "{T}");
    // Expansion comes after the defaults are filled in, because the default "{T}" has to be
    // expanded too.
    for (auto& [key, value] : params) value = Expand(value);
    return Named(Request(params));
  }
  std::map<std::string, std::string> NamedEntries() const {
    std::map<std::string, std::string> entries;
    // Keys need the renaming as well as values: a width key ends in the UIDs of the table and the
    // attribute with nothing between them, and reads "nodeinfo::columnwidth::{T}{A}" afterwards.
    for (const auto& [key, value] : StoredEntries()) entries[Named(key)] = Named(value);
    return entries;
  }

  TTable* T = nullptr;
  TTable* O = nullptr;
  std::map<std::string, std::string> Names;
};

// The JSON text of a dragged tree node. The uid may be a name in braces, because On expands it
// later. Both arguments go in without escaping, so they must not contain quotes or backslashes.
std::string AttributeItem(const std::string& uid, const std::string& type = "attribute") {
  return R"({"nodeid":"-1","parentid":"-1","itemid":")" + uid + R"(","type":")" + type + R"("})";
}

// Each row starts from an empty state, sends its preparing requests and then the one under test,
// and compares both the reply and the complete storage content. Checking the storage on failures
// too shows that a rejected request has left nothing half done: after ["{B}","{A}",{"x":1}] fails
// on its third element, the earlier "{A}" is still what is stored.
TEST_F(NodeInfoTasks, RepliesAndStoredEntries) {
  const std::string columnsKey = "nodeinfo::columns::{T}";
  const std::string widthKey = "nodeinfo::columnwidth::{T}";
  // The start of a listing with A and B chosen and no widths stored: 100 for ID, and 50 for each
  // attribute with such short values. It stops before the data, so a row adds only the page it
  // expects.
  const std::string listingAB =
      R"({"columns":[{"id":"ID","name":"#","width":100},{"id":"attr_{A}","width":50},{"id":"attr_{B}","width":50}],)";
  // In the paging rows the first data array holds record numbers and one further array follows per
  // chosen column, so an empty page of A and B is [[],[],[]]. Sorting down by A (30, 10, 20, 10,
  // 40) gives records 4, 0, 2, 3, 1: the tied records 3 and 1 are reversed as well. Start 3 with
  // the largest 64-bit count must give records 3 and 4, so the end of the page cannot be found by
  // simply adding the two numbers.
  const struct {
    const char* name;
    // Requests before the one checked, their replies not checked.
    std::vector<TRequestParameters> before;
    // Texts may use names in braces. In the level-list rows the source is JSON within a string
    // within JSON, twice over, so the quotes around {B} carry three backslashes at the innermost
    // level.
    TRequestParameters params;
    // An empty reply means success for tasks that only change something. Drags that change nothing
    // also reply with it, so there only the stored entries tell the cases apart.
    std::string reply;
    // The whole content of the storage, compared exactly: an entry too many fails the row just
    // like a missing one. Widths are kept as received, so "2147483648", one more than a 32-bit
    // integer holds, is stored although the listing then uses the default of 100.
    std::map<std::string, std::string> stored;
  } rows[] = {
      {"setvars replaces and saves the list", {}, {{"task", "setvars"}, {"data", R"(["{B}","{A}"])"}}, "",
       {{columnsKey, "{B},{A}"}}},
      {"setvars of an empty array removes the entry", {{{"task", "setvars"}, {"data", R"(["{A}"])"}}},
       {{"task", "setvars"}, {"data", "[]"}}, "", {}},
      {"setvars failing on its third element changes nothing",
       {{{"task", "setvars"}, {"data", R"(["{A}"])"}}},
       {{"task", "setvars"}, {"data", R"(["{B}","{A}",{"x":1}])"}}, "error: Unhandled json type", {{columnsKey, "{A}"}}},
      {"setvars of a non-array", {}, {{"task", "setvars"}, {"data", R"({"a":1})"}}, "error: Expected JSON array.", {}},
      {"setvars of a bad UID", {}, {{"task", "setvars"}, {"data", R"(["{A}","nope"])"}}, "error: Invalid UID.", {}},
      {"without a table nothing runs", {}, {{"itemid", ""}, {"task", "setvars"}, {"data", R"(["{A}"])"}},
       R"({"columns":[],"data":[],"total":0})", {}},
      {"an unknown table answers like none", {}, {{"itemid", "{A}"}, {"task", "setvars"}, {"data", R"(["{A}"])"}},
       R"({"columns":[],"data":[],"total":0})", {}},
      {"another data type", {}, {{"datatype", "tree"}, {"task", "initvars"}}, "error: Invalid data type.", {}},
      {"a bad item UID", {}, {{"itemid", "T"}, {"task", "initvars"}}, "error: Invalid UID.", {}},
      {"setcolumnwidth stores the text as received", {}, {{"task", "setcolumnwidth"}, {"column", "ID"}, {"width", "wide"}},
       "", {{widthKey + "ID", "wide"}}},
      {"setcolumnwidth of an attribute", {}, {{"task", "setcolumnwidth"}, {"column", "attr_{A}"}, {"width", "120"}},
       "", {{widthKey + "{A}", "120"}}},
      {"setcolumnwidth of a global attribute", {}, {{"task", "setcolumnwidth"}, {"column", "attr_{G}"}, {"width", "7"}},
       "", {{widthKey + "{G}", "7"}}},
      {"setcolumnwidth of another table's attribute", {},
       {{"task", "setcolumnwidth"}, {"column", "attr_{X}"}, {"width", "120"}}, "error: Attribute not found", {}},
      {"setcolumnwidth of another column", {}, {{"task", "setcolumnwidth"}, {"column", "name"}, {"width", "120"}}, "", {}},
      {"autoColumnWidth of ID", {}, {{"task", "autoColumnWidth"}, {"column", "ID"}}, "100", {{widthKey + "ID", "100"}}},
      {"autoColumnWidth of an attribute", {}, {{"task", "autoColumnWidth"}, {"column", "attr_{A}"}}, "50",
       {{widthKey + "{A}", "50"}}},
      {"autoColumnWidth of another column", {}, {{"task", "autoColumnWidth"}, {"column", "#"}}, "", {}},
      {"autoColumnWidth of a bad UID", {}, {{"task", "autoColumnWidth"}, {"column", "attr_1"}}, "error: Invalid UID.", {}},
      {"a drag onto ID puts the column first", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{B}")}, {"targetAttr", "ID"}}, "", {{columnsKey, "{B},{A}"}}},
      {"a drag onto nothing puts it last", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{A}")}, {"targetAttr", ""}}, "", {{columnsKey, "{B},{A}"}}},
      {"a drag before a column", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{G}", "nonbaseattribute")}, {"targetAttr", "attr_{B}"}}, "",
       {{columnsKey, "{A},{G},{B}"}}},
      {"a drag after a column", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"task", "DragAfter"}, {"sourceObj", AttributeItem("{B}")}, {"targetAttr", "attr_{A}"}}, "",
       {{columnsKey, "{A},{B}"}}},
      {"a drag after a column not in the list goes last", {{{"task", "setvars"}, {"data", R"(["{B}"])"}}},
       {{"task", "DragAfter"}, {"sourceObj", AttributeItem("{G}")}, {"targetAttr", "attr_{A}"}}, "",
       {{columnsKey, "{B},{G}"}}},
      {"a drag onto itself stores nothing", {},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{A}")}, {"targetAttr", "attr_{A}"}}, "", {}},
      {"a drag of a table changes nothing", {},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{T}", "table")}, {"targetAttr", "ID"}}, "", {}},
      {"a drag without a source changes nothing", {}, {{"task", "Drag"}, {"targetAttr", "ID"}}, "", {}},
      {"a drag onto another table's attribute", {},
       {{"task", "Drag"}, {"sourceObj", AttributeItem("{A}")}, {"targetAttr", "attr_{X}"}}, "error: Attribute not found",
       {}},
      {"a level-list drag of the level's attribute",
       {},
       {{"task", "Drag"},
        {"sourceStoreid", "levellist"},
        {"sourceObj", R"({"levelsettings":"{\"attr\":\"{\\\"itemid\\\":\\\"{B}\\\",\\\"type\\\":\\\"attribute\\\"}\"}"})"},
        {"targetAttr", ""}},
       "",
       {{columnsKey, "{B}"}}},
      {"a level-list drag without levelsettings", {},
       {{"task", "Drag"}, {"sourceStoreid", "levellist"}, {"sourceObj", R"({"x":1})"}, {"targetAttr", ""}},
       "error: Expected levelsettings in sourceObj", {}},
      {"a level-list drag without attr", {},
       {{"task", "Drag"}, {"sourceStoreid", "levellist"}, {"sourceObj", R"({"levelsettings":"{\"attr\":\"\"}"})"},
        {"targetAttr", ""}},
       "error: Expected attr in levelsettings", {}},
      {"a level-list drag whose source is no object", {},
       {{"task", "Drag"}, {"sourceStoreid", "levellist"}, {"sourceObj", "[]"}, {"targetAttr", ""}},
       "error: Expected JSON object.", {}},
      {"a sort of another direction", {}, {{"sort", "*ID"}, {"start", "0"}, {"count", "1"}}, "error: Invalid sort dir.", {}},
      {"a sort by a name", {}, {{"sort", "+name"}, {"start", "0"}, {"count", "1"}}, "error: Sort method invalid.", {}},
      {"a start that is no integer", {}, {{"start", "x"}, {"count", "1"}}, "error: Cannot convert 'x' to int64", {}},
      {"no count", {}, {{"start", "0"}}, "error: Cannot convert '' to int64", {}},
      {"a start before the list", {}, {{"start", "-1"}, {"count", "5"}}, "error: Invalid page.", {}},
      {"the smallest start", {}, {{"start", "-9223372036854775808"}, {"count", "5"}}, "error: Invalid page.", {}},
      {"a negative count gives the empty page", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"start", "0"}, {"count", "-5"}}, listingAB + R"("data":[[],[],[]],"total":5})", {{columnsKey, "{A},{B}"}}},
      {"a start at the end gives the empty page", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"start", "5"}, {"count", "9223372036854775807"}}, listingAB + R"("data":[[],[],[]],"total":5})",
       {{columnsKey, "{A},{B}"}}},
      {"the largest count", {{{"task", "setvars"}, {"data", R"(["{A}","{B}"])"}}},
       {{"start", "3"}, {"count", "9223372036854775807"}},
       listingAB + R"("data":[[3,4],["10","40"],["b","a"]],"total":5})", {{columnsKey, "{A},{B}"}}},
      {"a sort by an attribute, descending", {{{"task", "setvars"}, {"data", R"(["{A}"])"}}},
       {{"sort", "-attr_{A}"}, {"start", "0"}, {"count", "5"}},
       R"({"columns":[{"id":"ID","name":"#","width":100},{"id":"attr_{A}","width":50}],)"
       R"("data":[[4,0,2,3,1],["40","30","20","10","10"]],"total":5})",
       {{columnsKey, "{A}"}}},
      {"a sort by a global attribute keeps record order", {}, {{"sort", "+attr_{G}"}, {"start", "0"}, {"count", "5"}},
       R"({"columns":[{"id":"ID","name":"#","width":100}],"data":[[0,1,2,3,4]],"total":5})", {}},
      {"stored widths, unreadable ones giving the default",
       {{{"task", "setvars"}, {"data", R"(["{A}","{G}"])"}},
        {{"task", "setcolumnwidth"}, {"column", "ID"}, {"width", "2147483648"}},
        {{"task", "setcolumnwidth"}, {"column", "attr_{A}"}, {"width", "-7"}},
        {{"task", "setcolumnwidth"}, {"column", "attr_{G}"}, {"width", "1,000"}}},
       {{"sort", "-ID"}, {"start", "3"}, {"count", "3"}},
       R"({"columns":[{"id":"ID","name":"#","width":100},{"id":"attr_{A}","width":-7},{"id":"attr_{G}","width":50}],)"
       R"("data":[[1,0],["10","30"],["g","g"]],"total":5})",
       {{columnsKey, "{A},{G}"},
        {widthKey + "ID", "2147483648"},
        {widthKey + "{A}", "-7"},
        {widthKey + "{G}", "1,000"}}},
      {"a stored column of another table's attribute produces no column",
       {{{"task", "setvars"}, {"data", R"(["{X}","{B}"])"}}},
       {{"task", "initvars"}},
       R"({"AllValues":{"{A}":["+10 - +40"],"{B}":["a","b","c","d","e"]},"SelectedValues":["{B}"]})",
       {{columnsKey, "{X},{B}"}}},
      {"initvars lists the global columns chosen", {{{"task", "setvars"}, {"data", R"(["{G}"])"}}},
       {{"task", "initvars"}},
       R"({"AllValues":{"{A}":["+10 - +40"],"{B}":["a","b","c","d","e"],"{G}":["g"]},"SelectedValues":["{G}"]})",
       {{columnsKey, "{G}"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one fixture, so what the previous row stored has to go first. Saving an empty
    // text must leave no entry behind, or the rows that expect {} would fail.
    Core->SetWorkspaceStorageValue("nodeinfo::columns", T->UID().ToString(), "", false);
    // These are the columns for which the rows store widths. A row that stores one for a further
    // attribute needs its key in this list, or the entry stays for the rows after it.
    for (const std::string& key : {std::string("ID"), Names["A"], Names["B"], Names["G"]})
      Core->SetWorkspaceStorageValue("nodeinfo::columnwidth", T->UID().ToString() + key, "", false);
    // Removing the stored entry is not enough: with nothing stored, the columns left in memory by
    // the previous row would be used.
    T->FNodeInfoColumns.clear();
    for (const auto& before : row.before) On(before);
    // The request runs while this line is evaluated, so the storage must be compared after it and
    // not before.
    EXPECT_EQ(On(row.params), row.reply);
    EXPECT_EQ(NamedEntries(), row.stored);
  }
}

// The in-memory list matters only while nothing is stored; a stored list replaces it, and a deleted
// attribute's entry stays in it.
TEST_F(NodeInfoTasks, TheStoredListIsTheAuthority) {
  // X belongs to table O. It is accepted and stored, but the reply below has no selected value for
  // it.
  On({{"task", "setvars"}, {"data", R"(["{A}","{X}"])"}});
  // Puts B alone into the memory list, so that a reply selecting {B} would show that the stored
  // list was not read.
  T->FNodeInfoColumns = {{TUID(0xA, 2), ""}};
  EXPECT_EQ(On({{"task", "initvars"}}),
            R"({"AllValues":{"{A}":["+10 - +40"],"{B}":["a","b","c","d","e"]},"SelectedValues":["{A}"]})");
  // Both stored entries, A and X, are back in memory, including X, which produces no column.
  // Dropping it while reading would lose it from the storage at the next save.
  EXPECT_EQ(T->FNodeInfoColumns.size(), 2u);
  // Stored with a run of commas, as another program may have written it.
  Core->SetWorkspaceStorageValue("nodeinfo::columns", T->UID().ToString(), Expand("{B},,{A}"), false);
  // The empty piece between the two commas is skipped when the list is read, and the list is
  // written back without it. G lands before A, the column it was dropped on.
  EXPECT_EQ(On({{"task", "Drag"}, {"sourceObj", AttributeItem("{G}")}, {"targetAttr", "attr_{A}"}}), "");
  EXPECT_EQ(NamedEntries().at("nodeinfo::columns::{T}"), "{B},{G},{A}");
  // Unlike an empty piece, a text that is no UID makes the request fail.
  Core->SetWorkspaceStorageValue("nodeinfo::columns", T->UID().ToString(), "bad", false);
  EXPECT_EQ(On({{"task", "initvars"}}), "error: Invalid UID.");
}

// A measured width is the item's own width in the client's font size with the room beside the text;
// the listing measures it again while nothing is stored.
TEST_F(NodeInfoTasks, WidthsAreMeasuredWithTheFontMetrics) {
  // One copy of the text for each of the five records of T.
  auto item = std::make_unique<TAttributePlain>(nullptr, "Long", adtString,
                                                std::vector<std::string>(5, "a rather long value to measure"));
  item->SetUID(TUID(0xA, 5));
  TTableItem* wide = T->AddAttribute(std::move(item), false, false);
  Names["L"] = wide->UID().ToString();
  // The expected width is taken from the item instead of being written as a number, because it
  // depends on the font metrics. The arguments have to agree with those the request uses.
  const int32_t measured = wide->CalcColumnWidth(14, false, 20);
  // The lower bound keeps the test meaningful: 50 is the width short values get, so a width that
  // was never measured could not pass as a measured one.
  EXPECT_GT(measured, 50);
  EXPECT_LE(measured, 400);
  On({{"task", "setvars"}, {"data", R"(["{L}"])"}});
  // A count of 0 gives an empty page, yet the columns are still described with their widths. This
  // must come before "autoColumnWidth", which stores the width, after which the listing would no
  // longer have to measure.
  EXPECT_EQ(On({{"start", "0"}, {"count", "0"}}),
            R"({"columns":[{"id":"ID","name":"#","width":100},{"id":"attr_{L}","width":)" + std::to_string(measured) +
                R"(}],"data":[[],[]],"total":5})");
  EXPECT_EQ(On({{"task", "autoColumnWidth"}, {"column", "attr_{L}"}}), std::to_string(measured));
  EXPECT_EQ(NamedEntries().at("nodeinfo::columnwidth::{T}{L}"), std::to_string(measured));
}

// "setvars" through the store request marks the settings changed, before anything can fail.
TEST_F(NodeInfoTasks, TheLazyStoreRequestServesTheRoute) {
  TRequestUpdateSet updates;
  // This call does not go through On, so the UID texts are put in directly, and "storeid" is given
  // to choose the route.
  const std::string reply = App.HandleGroupedStoreRequest(
      {{"storeid", "nodeinfo"}, {"datatype", "table"}, {"itemid", Names["T"]}, {"task", "setvars"},
       {"data", "[\"" + Names["B"] + "\"]"}},
      updates, nullptr);
  EXPECT_EQ(reply, "");
  EXPECT_TRUE(updates.Contains(ruSettings));
  EXPECT_EQ(NamedEntries().at("nodeinfo::columns::{T}"), "{B}");
}

// ---------------------------------------------------------------------------------------------------
// The order of the listing over 1,000 records against SQLite's over the same values.

class NodeInfoOrder : public NodeInfoFixture {
 protected:
  // The totals and record numbers expected by ThePageCarriesTheMarksOfSelectedRecords are worked
  // out for 1000 records and have to change with this.
  static constexpr int32_t Records = 1000;

  void SetUp() override {
    NodeInfoFixture::SetUp();
    T = AddTestTable("T", TUID(0x7B, 1), Records);
    Other = AddTestTable("Other", TUID(0x7B, 2), 3);
    DataSet.GetGlobalTable();
    std::vector<std::string> values;
    // As 7919 leaves the remainder 1 when divided by 37, the value of record r is r % 37 - 18:
    // record 0 has -18, record 36 has 18, and record 37 has -18 again. Each of the 37 values
    // occurs at least 27 times, so most of the order within a page depends on how ties are
    // handled.
    for (int32_t r = 0; r < Records; ++r) values.push_back(std::to_string((r * 7919) % 37 - 18));
    A = lu_test::AddPlainAttribute(T, "A", adtInteger, values);
    ASSERT_EQ(sqlite3_open(":memory:", &Db), SQLITE_OK);
    Exec("CREATE TABLE t (a INTEGER, sel INTEGER, shown INTEGER)");
    // One transaction around the inserts spares SQLite a separate one for each of the thousand
    // statements.
    Exec("BEGIN");
    for (int32_t r = 0; r < Records; ++r) {
      // These two marks repeat the conditions in SelectRecords and ShowSomeRecords and must be
      // changed together with them. Record 31 meets both r % 7 == 3 and r % 5 == 1, so it is
      // selected but hidden, and the restricted listings must leave it out.
      const bool selected = r % 7 == 3;
      const bool shown = r % 5 != 1;
      // The row number is the record number plus one, which is why the queries select rowid - 1.
      Exec("INSERT INTO t (rowid, a, sel, shown) VALUES (" + std::to_string(r + 1) + "," + values[r] + "," +
           (selected ? "1" : "0") + "," + (shown ? "1" : "0") + ")");
    }
    Exec("COMMIT");
  }
  void TearDown() override {
    sqlite3_close(Db);
    NodeInfoFixture::TearDown();
  }
  void Exec(const std::string& sql) { ASSERT_EQ(sqlite3_exec(Db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql; }
  std::vector<int64_t> Query(const std::string& sql) {
    std::vector<int64_t> rows;
    sqlite3_stmt* statement = nullptr;
    // If the statement cannot be prepared, it stays null. Stepping it then returns no row and
    // finalizing it does nothing, so the function reports the failure and gives an empty result.
    EXPECT_EQ(sqlite3_prepare_v2(Db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
    while (sqlite3_step(statement) == SQLITE_ROW) rows.push_back(sqlite3_column_int64(statement, 0));
    // An open statement would keep sqlite3_close in TearDown from closing the database.
    sqlite3_finalize(statement);
    return rows;
  }
  // The record numbers of the listing, read from the reply's first data array, and its total.
  std::vector<int64_t> Listed(const std::string& sort, int64_t start, int64_t count, int64_t* total = nullptr) {
    const std::string reply = Request({{"datatype", "table"}, {"itemid", T->UID().ToString()}, {"sort", sort},
                                       {"start", std::to_string(start)}, {"count", std::to_string(count)}});
    rapidjson::Document document;
    document.Parse(reply.c_str());
    // A failed request gives "error: ..." here, which is not JSON, so the reply is printed to show
    // the cause.
    EXPECT_TRUE(document.IsObject()) << reply;
    std::vector<int64_t> rows;
    // Reading "data" from something that is not an object is not allowed in rapidjson, so the
    // function ends here with an empty list.
    if (!document.IsObject()) return rows;
    for (const auto& number : document["data"][0].GetArray()) rows.push_back(number.GetInt64());
    // The total counts the whole listing and not the page, so it can be larger than the number of
    // rows returned.
    if (total) *total = document["total"].GetInt64();
    return rows;
  }
  void SelectRecords() {
    // This adds to the present selection, so the tests call ResetToTable on the selection
    // beforehand.
    for (int32_t r = 0; r < Records; ++r)
      if (r % 7 == 3) T->FSelectedRecords.Select(r);
  }
  // The active item shows the records that are not hidden by the filter marks.
  void ShowSomeRecords() {
    TShownRecordsRender& render = ActiveItemOver(*T);
    // The item is added to the table on the first call only and kept for later ones, while the
    // render object is new each time and has to be given the item again below.
    if (!Propagated) {
      auto propagated = std::make_unique<TTableItemPropagatedSelectedRecords>(T);
      propagated->SetUID(TUID(0x7B, 9));
      Propagated = static_cast<TTableItemPropagatedSelectedRecords*>(T->AddAttribute(std::move(propagated), false, false));
      // Marks records 1, 6, 11 and so on as excluded, 200 of the 1000, which leaves 800 shown.
      for (int32_t r = 0; r < Records; ++r)
        if (r % 5 == 1) Propagated->SetFilterExclusion(r, 1);
    }
    render.PropagatedSelectedRecords.Set(Propagated, &T->MultiDataSet->CachedReferences);
  }

  TTable* T = nullptr;
  TTable* Other = nullptr;
  TAttributePlain* A = nullptr;
  sqlite3* Db = nullptr;
  TTableItemPropagatedSelectedRecords* Propagated = nullptr;
};

TEST_F(NodeInfoOrder, SortsLikeSQLite) {
  T->FSelectedRecords.ResetToTable();
  const std::string attr = "attr_" + A->UID().ToString();
  const struct {
    const char* name;
    bool selected;
    bool restricted;
    std::string sort;
    // The reference order. A descending sort reverses the record numbers within equal values too,
    // so for the value -18 the listing starts 0, 37, 74 going up and ends 74, 37, 0 going down.
    // The selected group stays in front in both directions, hence "sel DESC" in each of those
    // queries.
    std::string sql;
  } rows[] = {
      {"record numbers", false, false, "", "SELECT rowid - 1 FROM t ORDER BY rowid"},
      {"record numbers down", false, false, "-ID", "SELECT rowid - 1 FROM t ORDER BY rowid DESC"},
      {"by the attribute", false, false, "+" + attr, "SELECT rowid - 1 FROM t ORDER BY a, rowid"},
      {"by the attribute down", false, false, "-" + attr, "SELECT rowid - 1 FROM t ORDER BY a DESC, rowid DESC"},
      {"shown records by the attribute", false, true, "+" + attr,
       "SELECT rowid - 1 FROM t WHERE shown ORDER BY a, rowid"},
      {"selected first by the attribute", true, true, "+" + attr,
       "SELECT rowid - 1 FROM t WHERE shown ORDER BY sel DESC, a, rowid"},
      {"selected first by the attribute down", true, true, "-" + attr,
       "SELECT rowid - 1 FROM t WHERE shown ORDER BY sel DESC, a DESC, rowid DESC"},
      {"selected first down", true, true, "-ID", "SELECT rowid - 1 FROM t WHERE shown ORDER BY sel DESC, rowid DESC"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Drops the render object of the previous row from the writer before ShowSomeRecords replaces
    // and destroys it.
    Writer = THTMLwrite();
    T->FSelectedRecords.ResetToTable();
    if (row.restricted) ShowSomeRecords();
    if (row.selected) SelectRecords();
    // The result has 1000 or 800 rows, so the page of 50 from position 100 below lies inside it in
    // each case.
    const std::vector<int64_t> expected = Query(row.sql);
    int64_t total = 0;
    EXPECT_EQ(Listed(row.sort, 0, Records, &total), expected);
    EXPECT_EQ(total, static_cast<int64_t>(expected.size()));
    // A page from the middle is that part of the order.
    EXPECT_EQ(Listed(row.sort, 100, 50), std::vector<int64_t>(expected.begin() + 100, expected.begin() + 150));
  }
}

// The marks name the page's records, true for the selected ones; without selected records there are none.
TEST_F(NodeInfoOrder, ThePageCarriesTheMarksOfSelectedRecords) {
  ShowSomeRecords();
  T->FSelectedRecords.ResetToTable();
  // Going down, each run of five records shows four, such as 999, 998, 997 and 995. Position 114
  // is 28 such runs and two more, which is 997 - 140 = 857. Record 856 is hidden, so 855 and 854
  // follow.
  const TRequestParameters page = {{"datatype", "table"}, {"itemid", T->UID().ToString()}, {"sort", "-ID"},
                                   {"start", "114"}, {"count", "3"}};
  EXPECT_EQ(Request(page), R"({"columns":[{"id":"ID","name":"#","width":100}],"data":[[857,855,854]],"total":800})");
  // Now the 115 selected and shown records take positions 0 to 114. Position 114 is the last of
  // them, record 3, and the unselected ones then start from the top with 999 and 998.
  SelectRecords();
  // 143 records are selected, 115 of them shown: the page straddles the end of the selected group.
  EXPECT_EQ(Request(page), R"({"columns":[{"id":"ID","name":"#","width":100}],"data":[[3,999,998]],)"
                           R"("pgvisibility":{"3":true,"999":false,"998":false},"total":800})");
}

// The active item shows another table: its records and selection say nothing of this one.
TEST_F(NodeInfoOrder, AnActiveItemOfAnotherTableRestrictsNothing) {
  ActiveItemOver(*Other);
  Other->FSelectedRecords.ResetToTable();
  // If this selection were applied to T by mistake, record 1 would move to the front and the
  // comparison with the plain record order would fail.
  Other->FSelectedRecords.Select(1);
  int64_t total = 0;
  const std::vector<int64_t> listed = Listed("+ID", 0, Records, &total);
  EXPECT_EQ(total, Records);
  EXPECT_EQ(listed, Query("SELECT rowid - 1 FROM t ORDER BY rowid"));
}

// Pages of a table of many thousand records, some without a value: each is its part of the whole order
// (the value's sort position, then the record), wherever it starts and however many values it spans.
TEST_F(NodeInfoFixture, PagesOfALargeTableArePartsOfTheWholeOrder) {
  constexpr int32_t Records = 30011;
  TTable* table = AddTestTable("Large", TUID(0x7C, 1), Records);
  std::vector<std::string> values;
  // 2728 records have no value, and the other 27283 are spread over the 53 values from -26 to 26,
  // about 515 for each. The page of 2000 records from 2700 therefore crosses several changes of
  // value.
  for (int32_t r = 0; r < Records; ++r) values.push_back(r % 11 == 4 ? "" : std::to_string((r * 7919) % 53 - 26));
  TAttributePlain* attribute = lu_test::AddPlainAttribute(table, "A", adtInteger, values);
  // The expected order comes from the attribute's own sort positions, so this test checks how
  // pages are cut and not how values compare.
  TTableItemSortOrder* order = attribute->GetSortOrderItem(NoDependencyTracking);
  std::vector<int64_t> whole(Records);
  // Starting from ascending record numbers makes the stable sort leave records with equal
  // positions in record order, which is the tie rule of the listing.
  std::iota(whole.begin(), whole.end(), 0);
  std::stable_sort(whole.begin(), whole.end(), [&](int64_t a, int64_t b) {
    return order->SortPosition(attribute->ValueIndexOfRecord(static_cast<int32_t>(a))) <
           order->SortPosition(attribute->ValueIndexOfRecord(static_cast<int32_t>(b)));
  });
  const std::string attr = "attr_" + attribute->UID().ToString();
  const struct {
    const char* name;
    int64_t start;
    int64_t count;
  } pages[] = {{"the first", 0, 50},          {"within the records without value", 1000, 30},
               {"across several values", 2700, 2000}, {"the middle", 15000, 50},
               {"the last, cut short", 29990, 50},    {"all", 0, Records}};
  for (const auto& page : pages) {
    SCOPED_TRACE(page.name);
    for (const bool down : {false, true}) {
      const std::string reply =
          Request({{"datatype", "table"}, {"itemid", table->UID().ToString()}, {"sort", (down ? "-" : "+") + attr},
                   {"start", std::to_string(page.start)}, {"count", std::to_string(page.count)}});
      rapidjson::Document document;
      document.Parse(reply.c_str());
      ASSERT_TRUE(document.IsObject()) << reply;
      std::vector<int64_t> listed;
      for (const auto& number : document["data"][0].GetArray()) listed.push_back(number.GetInt64());
      // A fresh copy for each direction, as the reversal below would otherwise carry over into the
      // next page. Reversing the whole order also reverses the ties.
      std::vector<int64_t> expected = whole;
      if (down) std::reverse(expected.begin(), expected.end());
      // Cuts the page at the end of the table: 29990 + 50 would be 30040, so the last page ends at
      // 30011 and has 21 records.
      const auto end = static_cast<size_t>(std::min<int64_t>(page.start + page.count, Records));
      EXPECT_EQ(listed, std::vector<int64_t>(expected.begin() + page.start, expected.begin() + static_cast<std::ptrdiff_t>(end)))
          << (down ? "descending" : "ascending");
    }
  }
}

}  // namespace
