/*
 * Exercises dashboard items through several concrete kinds: defaults, XML and JSON storage,
 * version-dependent reading, viewer output, collapse state, copying, merging and render timing.
 * Many tests are tables of rows run through one body, with the row's name printed on failure. One
 * table turns the base members into text and serves for defaults, round trips and copies alike,
 * fed by an item whose values differ from the defaults. The merge tests build three versions of an
 * element by hand, merge them into a result element and inspect that element and the tree of
 * conflicts. Identifiers come from a fixed seed, set before a test body runs.
 */
#include "dashboards/UDashboardItem.h"
#include "actions/UActionStepExpression.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/merge/ConflictNodes.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/views/TreeBuilderTesting.h"
#include "json/UJSONBuilder.h"
#include "merge/UMergeConflict.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UThreewayMerge.h"
#include "model/UDashboardItemSettings.h"
#include "model/ULoadSaveContext.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::VersionLoadSave;
using testing::HasSubstr;
using testing::StartsWith;

// Gives an element a text form, so that two whole elements can be compared with one expectation.
std::string JsonOf(const TBXMLNodePtr& node) {
  TStringStream text;
  WriteBXMLJSON(text, node);
  return text.Data();
}

// Overwrites the child if a save has already written it and adds it otherwise, so a row can alter
// a stored member or supply one that the current format does not write.
void Put(const TBXMLNodePtr& node, const std::string& key, const std::string& value) {
  node->GetOrAddChild(key)->SetValue(value);
}

std::string Flag(bool value) { return value ? "true" : "false"; }

// Joins UID, name, value and type, so a difference in one of the four shows. The value prints
// unsigned: 4294309365 is 0xFFF5F5F5.
std::string ColorText(const TLUColor& color) {
  return color.UID.ToString() + "|" + color.Name + "|" + std::to_string(color.Color) + "|" +
         std::to_string(color.Type.ToInt());
}

// A kind that the registry does not know, to place items inside a container: a tab container when
// tabs is set.
class TTestContainer : public TDashboardItem {
 public:
  TTestContainer(TDashboard* owner, bool tabs) : TDashboardItem(owner, true, "Box", dtCenterPane), Tabs(tabs) {}
  bool IsContainer() const override { return true; }
  bool ShowsChildrenAsTabs() const override { return Tabs; }
  // The container contributes no filters of its own; the tests use it for its place in the tree.
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
  bool Tabs;
};

class DashboardItem : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  // Declared ahead of the dashboard, which keeps its address: members are built in this order and
  // destroyed in reverse, so the application outlives the dashboard.
  TApplication App{nullptr};
  TDashboard Dashboard{&App};

  // The application and the dashboard are constructed before SetUp runs. Seeding here keeps the
  // identifiers that a test draws independent of how many those two have drawn.
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // An action "Open" of the global table with the hint and, when given, the step.
  TTableItem* AddOpenAction(const std::string& hint, std::unique_ptr<TActionStep> step = nullptr) {
    auto owned = std::make_unique<TTableItemAction>(nullptr);
    // The tests refer to the action by this UID, so it is assigned before the action is handed
    // over.
    owned->AssignNewUID();
    owned->SetName("Open");
    owned->FDisplayName = "Open";
    owned->HintExpression.SetText(hint);
    if (step) owned->AddActionStep(std::move(step), -1);
    App.Opened = true;
    // Ownership passes to the global table. The returned pointer is borrowed and is good for as
    // long as the application keeps the action.
    return App.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(owned), false, false);
  }

  // An item whose every stored member is away from both of its defaults.
  std::unique_ptr<TDashboardItemView> MakeItemAway() {
    // As no value equals a default, a member that a save, a load or a copy leaves out shows up as
    // a difference. A new stored member needs a value here and a row in MemberRows; with just the
    // row, a lost value could pass as the default.
    auto item = std::make_unique<TDashboardItemView>(&Dashboard, "Sales chart", dtLeftPane);
    item->ID = "Sales";
    item->singlelineheader = false;
    item->showlargetitles = false;
    item->usebackground = true;
    item->BackgroundColor = TLUColor{TUID(), std::string(), 0xFF102030u, cmCustom};
    item->customtitlecolor = true;
    item->TitleColor = TLUColor{TUID(), std::string(), 0xFF405060u, cmCustom};
    item->AllowMaximize = false;
    // Two entries, so that their order and the second UID can be checked after a load.
    item->FiltersHeader.FiltersList = {TControlRef{{TUID(0xF1, 0xF1), "Region"}}, TControlRef{{TUID(0xF2, 0xF2), "Year"}}};
    item->DashelHelp.SetText("'help'");
    item->DisplayName.SetText("'Sales'");
    item->DisplaySubTitle.SetText("'by region'");
    item->sizesArePercentages = false;
    item->defaultSize = 33;
    item->alwaysshowtitle = false;
    item->showsplitters = false;
    item->showheader = false;
    item->fillcontent = true;
    item->HeaderActionList = TActionRef{{TUID(0xA1, 0xA1), "Open"}};
    item->HeaderActionIcon = "e001";
    item->HeaderActionVisibility.SetText("false");
    item->TitleActionList = TActionRef{{TUID(0xA2, 0xA2), "Drill"}};
    item->TitleActionIcon = "e002";
    item->TitleActionVisibility.SetText("1=2");
    item->ExpandedByDefault.SetText("false");
    return item;
  }
};

// Every base member as text, so that one table can compare a new item with one loaded from nothing.
struct MemberRow {
  const char* name;
  std::function<std::string(const TDashboardItem&)> value;
  // The text right after construction; the next field holds the text after loading an element
  // without children. They can differ: singlelineheader is true when made but false when loaded,
  // while showheader is true in both.
  const char* constructed;
  const char* loaded;
};

// The table is built on the first call and shared afterwards. The lambdas capture nothing and take
// the item as an argument, so one table serves items of different tests. Enumerations appear as
// numbers: Position 5 is the bottom pane of a newly created item, 1 the centre pane that a load
// without the member gives.
const std::vector<MemberRow>& MemberRows() {
  static const std::vector<MemberRow> rows = {
      {"ID", [](const TDashboardItem& i) { return i.ID; }, "", ""},
      {"singlelineheader", [](const TDashboardItem& i) { return Flag(i.singlelineheader); }, "true", "false"},
      {"showlargetitles", [](const TDashboardItem& i) { return Flag(i.showlargetitles); }, "true", "false"},
      {"usebackground", [](const TDashboardItem& i) { return Flag(i.usebackground); }, "false", "false"},
      {"BackgroundColor", [](const TDashboardItem& i) { return ColorText(i.BackgroundColor); },
       "00000000000000000000000000000000||4294309365|1", "00000000000000000000000000000000||4294309365|1"},
      {"customtitlecolor", [](const TDashboardItem& i) { return Flag(i.customtitlecolor); }, "false", "false"},
      {"TitleColor", [](const TDashboardItem& i) { return ColorText(i.TitleColor); },
       "00000000000000000000000000000000||2315255808|1", "00000000000000000000000000000000||2315255808|1"},
      {"AllowMaximize", [](const TDashboardItem& i) { return Flag(i.AllowMaximize); }, "true", "false"},
      {"FiltersHeader", [](const TDashboardItem& i) { return std::to_string(i.FiltersHeader.FiltersList.size()); },
       "0", "0"},
      {"DashelHelp", [](const TDashboardItem& i) { return i.DashelHelp.Text(); }, "", ""},
      {"DisplayName", [](const TDashboardItem& i) { return i.DisplayName.Text(); }, "", ""},
      {"DisplaySubTitle", [](const TDashboardItem& i) { return i.DisplaySubTitle.Text(); }, "", ""},
      {"Position", [](const TDashboardItem& i) { return std::to_string(i.Position.ToInt()); }, "5", "1"},
      {"Name", [](const TDashboardItem& i) { return i.Name; }, "New chart", ""},
      {"sizesArePercentages", [](const TDashboardItem& i) { return Flag(i.sizesArePercentages); }, "true", "false"},
      {"defaultSize", [](const TDashboardItem& i) { return std::to_string(i.defaultSize); }, "50", "1"},
      {"alwaysshowtitle", [](const TDashboardItem& i) { return Flag(i.alwaysshowtitle); }, "true", "false"},
      {"showsplitters", [](const TDashboardItem& i) { return Flag(i.showsplitters); }, "true", "true"},
      {"showheader", [](const TDashboardItem& i) { return Flag(i.showheader); }, "true", "true"},
      {"fillcontent", [](const TDashboardItem& i) { return Flag(i.fillcontent); }, "false", "false"},
      {"HeaderActionList", [](const TDashboardItem& i) { return i.HeaderActionList.UID.ToString(); },
       "00000000000000000000000000000000", "00000000000000000000000000000000"},
      {"HeaderActionIcon", [](const TDashboardItem& i) { return i.HeaderActionIcon; }, "", "e88b"},
      {"HeaderActionVisibility", [](const TDashboardItem& i) { return i.HeaderActionVisibility.Text(); }, "", "true"},
      {"TitleActionList", [](const TDashboardItem& i) { return i.TitleActionList.UID.ToString(); },
       "00000000000000000000000000000000", "00000000000000000000000000000000"},
      {"TitleActionIcon", [](const TDashboardItem& i) { return i.TitleActionIcon; }, "", "e879"},
      {"TitleActionVisibility", [](const TDashboardItem& i) { return i.TitleActionVisibility.Text(); }, "", "true"},
      {"ExpandedByDefault", [](const TDashboardItem& i) { return i.ExpandedByDefault.Text(); }, "", "true"},
  };
  return rows;
}

TEST_F(DashboardItem, ANewItemAndOneLoadedFromAnEmptyElementTakeTheirOwnDefaults) {
  const lu::owning_ptr<TDashboardItem> fresh = CreateDashboardItem("DashelViewport", &Dashboard);
  const lu::owning_ptr<TDashboardItem> loaded = CreateDashboardItem("DashelViewport", &Dashboard);
  const TUID bar = loaded->FiltersHeader.UID;
  // The item is fully constructed before the load, so a member that the element lacks is
  // overwritten with the load default and not left alone: defaultSize goes from 50 to 1.
  loaded->tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("dashel"));
  for (const MemberRow& row : MemberRows()) {
    EXPECT_EQ(row.value(*fresh), row.constructed) << row.name;
    EXPECT_EQ(row.value(*loaded), row.loaded) << row.name;
  }
  EXPECT_FALSE(fresh->UID().empty());
  EXPECT_FALSE(fresh->FiltersHeader.UID.empty());
  EXPECT_NE(fresh->FiltersHeader.UID, fresh->UID());
  // The bar's UID is not stored, so loading keeps the one the item was made with.
  EXPECT_EQ(loaded->FiltersHeader.UID, bar);
}

TEST_F(DashboardItem, TheExpressionsOfAnItemCarryItsScopesAndKinds) {
  // The permitted scopes depend on the item: the expressions of the test container, which passes
  // true to the base constructor, carry the bits 17, those of the native chart the bits 63. Return
  // type and HTML mode belong to the expression and are the same for both.
  const struct {
    bool restricted;
    uint32_t scopes;
  } kinds[] = {{true, 17}, {false, 63}};
  for (const auto& kind : kinds) {
    TTestContainer probe(&Dashboard, false);
    TDashboardItemNativeChart chart(&Dashboard, "", dtTab);
    // The cast gives both arms of the conditional the base type, so the reference binds to the
    // probe or the chart itself and not to a sliced copy.
    const TDashboardItem& item = kind.restricted ? static_cast<const TDashboardItem&>(probe) : chart;
    const struct {
      const char* name;
      const TExpressionString* expression;
      TExprReturnType type;
      TGenHTML html;
    } rows[] = {{"DashelHelp", &item.DashelHelp, ertAny, genNoHTML},
                {"DisplayName", &item.DisplayName, ertAny, genHTML},
                {"DisplaySubTitle", &item.DisplaySubTitle, ertAny, genHTML},
                {"HeaderActionVisibility", &item.HeaderActionVisibility, ertBoolean, genHTML},
                {"TitleActionVisibility", &item.TitleActionVisibility, ertBoolean, genHTML},
                {"ExpandedByDefault", &item.ExpandedByDefault, ertBoolean, genHTML}};
    for (const auto& row : rows) {
      const TExpressionStringSettings& settings = row.expression->Settings();
      EXPECT_EQ(settings.FReturnScalarOrList, eslScalar) << row.name;
      EXPECT_EQ(settings.FReturnType, row.type) << row.name;
      EXPECT_EQ(settings.GenHTML, row.html) << row.name;
      EXPECT_EQ(settings.AllowedScopes.Bits(), kind.scopes) << row.name;
    }
  }
}

TEST_F(DashboardItem, EveryMemberSurvivesTheDocumentForms) {
  // Each save mode is paired with its own load mode, because the element must be read in the form
  // in which it was written.
  const struct {
    TLoadSaveEnum save, load;
  } forms[] = {{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}};
  for (const auto& [save, load] : forms) {
    auto saved = MakeItemAway();
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    saved->tofromXML(CurrentLoadSave(save), node);
    EXPECT_EQ(node->FindChild("FiltersHeader")->FindChild("UID"), nullptr);
    const lu::owning_ptr<TDashboardItem> loaded = CreateDashboardItem("DashelViewport", &Dashboard);
    loaded->tofromXML(CurrentLoadSave(load), node);
    for (const MemberRow& row : MemberRows()) EXPECT_EQ(row.value(*loaded), row.value(*saved)) << row.name;
    // References keep their UIDs, which are authoritative; the names are not stored.
    ASSERT_EQ(loaded->FiltersHeader.FiltersList.size(), 2u);
    // MemberRows compares the filter bar by its number of entries, so an entry's UID has to be
    // checked separately.
    EXPECT_EQ(loaded->FiltersHeader.FiltersList[1].UID, TUID(0xF2, 0xF2));
    EXPECT_EQ(loaded->UID(), saved->UID());
    // Saving the loaded item again and comparing whole elements also covers stored members that
    // have no row in MemberRows, such as those a derived kind adds.
    TBXMLNodePtr again = MakeBXMLNode("dashel");
    loaded->tofromXML(CurrentLoadSave(save), again);
    EXPECT_EQ(JsonOf(again), JsonOf(node)) << save.ToInt();
  }
}

// The designer sends items that may repeat the ID of another item; the document keeps IDs as stored.
TEST_F(DashboardItem, AnIDLoadedFromJSONIsMadeUniqueInTheDashboard) {
  for (const char* id : {"Chart", "Chart2"}) {
    auto made = std::make_unique<TDashboardItemNativeChart>(&Dashboard, id, dtTab);
    made->ID = id;
    // The two items are added to the dashboard because an ID is made unique against the items that
    // the dashboard holds.
    Dashboard.AddDashboardItem(std::move(made), TUID::TreeRootId());
  }
  // Chart and Chart2 are taken, so a second "Chart" counts on to "Chart3". "chart" collides too,
  // as case is ignored, but keeps its own spelling in "chart3". "Chart2" also becomes "Chart3":
  // the number at its end is counted up and no second number is appended. The XML row keeps the
  // duplicate.
  const struct {
    const char* name;
    TLoadSaveEnum load;
    const char* stored;
    const char* id;
  } rows[] = {
      {"JSON, taken", lseLoadJson, "Chart", "Chart3"},
      {"JSON, taken in another case", lseLoadJson, "chart", "chart3"},
      {"front-end JSON, taken", lseLoadFrontEndJson, "Chart2", "Chart3"},
      {"JSON, free", lseLoadJson, "Sales", "Sales"},
      {"JSON, made a valid identifier", lseLoadJson, "Sales chart", "Sales_chart"},
      {"document, taken", lseLoadXML, "Chart", "Chart"},
  };
  for (const auto& row : rows) {
    // The test holds this item itself and does not add it to the dashboard, so the ID of one row
    // is not taken for the next; two rows can both expect "Chart3".
    const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem("DashelContainer", &Dashboard);
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    Put(node, "ID", row.stored);
    item->tofromXML(CurrentLoadSave(row.load), node);
    EXPECT_EQ(item->ID, row.id) << row.name;
  }
}

TEST_F(DashboardItem, OnlyTheJSONSaveDescribesThePosition) {
  auto item = std::make_unique<TDashboardItemNativeChart>(&Dashboard, "Sales", dtLeftPane);
  TBXMLNodePtr node = MakeBXMLNode("dashel");
  item->tofromXML(CurrentLoadSave(lseSaveJson), node);
  // Both save modes write the position as its number, 2 for the left pane. The JSON mode adds a
  // sibling element that names the enumeration and describes the value.
  EXPECT_EQ(node->FindChild("Position")->Value(), "2");
  const TBXMLNodePtr described = node->FindChild("Position-$type");
  ASSERT_NE(described, nullptr);
  EXPECT_EQ(described->FindChild("type")->Value(), "EnumValue");
  EXPECT_EQ(described->FindChild("size")->Value(), "6");
  EXPECT_EQ(described->FindChild("name")->Value(), "TDashboardItemType");
  TBXMLNodePtr xml = MakeBXMLNode("dashel");
  item->tofromXML(CurrentLoadSave(lseSaveXML), xml);
  EXPECT_EQ(xml->FindChild("Position")->Value(), "2");
  EXPECT_EQ(xml->FindChild("Position-$type"), nullptr);
}

// Position 7 is no pane: it loads as the centre pane, so that the item's JSON can still name it.
TEST_F(DashboardItem, APositionOutsideThePanesLoadsAsTheCentrePane) {
  // One value above and one below the range of panes, which runs from 0 to 5 in these tests.
  for (const char* stored : {"7", "-1"}) {
    const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem("DashelNativeChart", &Dashboard);
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    // Saving first fills the element with valid members, so the replaced Position is the one value
    // out of the ordinary.
    item->tofromXML(CurrentLoadSave(lseSaveXML), node);
    Put(node, "Position", stored);
    item->tofromXML(CurrentLoadSave(lseLoadXML), node);
    EXPECT_EQ(item->Position, dtCenterPane) << stored;
    // The JSON names the pane in words, so the number has to be one that has a name by the time it
    // is written.
    TJSONObject json;
    item->WriteJSON(json, false);
    EXPECT_THAT(json.GetJSON(), HasSubstr("\"position\":\"CenterPane\"")) << stored;
  }
}

TEST_F(DashboardItem, VersionGatesDecideWhichMembersAreRead) {
  // The rows stand on both sides of two version boundaries. At 40 the pane comes from Type, and
  // without Type it is the centre even though Position says 4; at 41 Position counts. At 96 top
  // and bottom panes take their size from defaultHeight and left and right panes from
  // defaultWidth, with 1 when the member is absent; at 97 defaultSize counts and the other two are
  // ignored.
  const struct {
    const char* name;
    int32_t major;
    TDashboardItemType position;
    std::vector<std::pair<std::string, std::string>> members;
    TDashboardItemType expectedPosition;
    int32_t expectedSize;
  } rows[] = {
      {"40 takes Type over Position", 40, dtCenterPane, {{"Type", "4"}, {"Position", "1"}}, dtTopPane, 1},
      {"41 ignores Type", 41, dtCenterPane, {{"Type", "4"}, {"Position", "1"}}, dtCenterPane, 50},
      {"40 without Type is the centre", 40, dtCenterPane, {{"Position", "4"}}, dtCenterPane, 50},
      {"96 top pane takes the height", 96, dtTopPane,
       {{"Position", "4"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}, {"defaultSize", "9"}}, dtTopPane, 20},
      {"96 bottom pane takes the height", 96, dtBottomPane,
       {{"Position", "5"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}}, dtBottomPane, 20},
      {"96 left pane takes the width", 96, dtLeftPane,
       {{"Position", "2"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}}, dtLeftPane, 30},
      {"96 right pane takes the width", 96, dtRightPane,
       {{"Position", "3"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}}, dtRightPane, 30},
      {"96 tab keeps the constructed size", 96, dtTab,
       {{"Position", "0"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}}, dtTab, 50},
      {"96 top pane without sizes", 96, dtTopPane, {{"Position", "4"}}, dtTopPane, 1},
      {"97 reads defaultSize only", 97, dtTopPane,
       {{"Position", "4"}, {"defaultWidth", "30"}, {"defaultHeight", "20"}, {"defaultSize", "9"}}, dtTopPane, 9},
  };
  for (const auto& row : rows) {
    TDashboardItemNativeChart item(&Dashboard, "", dtTab);
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    item.tofromXML(CurrentLoadSave(lseSaveXML), node);
    // The save has written a defaultSize. It is taken out so that a row without that member really
    // lacks it; rows that need it put it back.
    node->RemoveChild(node->FindChild("defaultSize"));
    for (const auto& [key, value] : row.members) Put(node, key, value);
    // A marker for a size that the load leaves alone. The rows that expect 50 are the centre and
    // tab ones at the older versions; a load that touched the size there would give 1, 20 or 30.
    item.defaultSize = 50;
    // The major version is what a row varies; the minor one stays at the current value.
    item.tofromXML(VersionLoadSave(lseLoadXML, row.major, CurrentMinorFormatVersion), node);
    EXPECT_EQ(item.Position, row.expectedPosition) << row.name;
    EXPECT_EQ(item.defaultSize, row.expectedSize) << row.name;
  }
}

TEST_F(DashboardItem, AnOldHelpBecomesItsExpressionsWithTheHTMLAsAComment) {
  // Expressions are joined by a plus on a line of its own, sorted by key: b=2 stored before a=1
  // gives 1, +, 2. The HTML then follows as a block comment, which keeps the text readable to an
  // editor without changing what the expression yields. Without HTML no comment is added, and with
  // neither the result is empty.
  const struct {
    const char* name;
    int32_t major;
    std::string html;
    std::vector<std::pair<std::string, std::string>> expressions;
    std::string help;
  } rows[] = {
      {"expressions in key order, then the HTML", 101, "x", {{"b", "2"}, {"a", "1"}}, "1\n+\n2\n/*\nx\n*/"},
      {"the HTML alone", 101, "x", {}, "\n/*\nx\n*/"},
      {"one expression without HTML", 101, "", {{"a", "1"}}, "1"},
      {"neither", 101, "", {}, ""},
      {"102 reads the expression itself", 102, "x", {{"a", "1"}}, ""},
  };
  for (const auto& row : rows) {
    TDashboardItemNativeChart item(&Dashboard, "", dtTab);
    TBXMLNodePtr node = MakeBXMLNode("dashel");
    item.tofromXML(CurrentLoadSave(lseSaveXML), node);
    // The save writes the help in its current form. It is replaced here by an element with the
    // HTML and Expressions children that the older layout uses.
    node->RemoveChild(node->FindChild("DashelHelp"));
    const TBXMLNodePtr help = node->AddChild("DashelHelp");
    Put(help, "HTML", row.html);
    const TBXMLNodePtr list = help->AddChild("Expressions");
    for (const auto& [key, text] : row.expressions) Put(list, key, text);
    // An old text is set beforehand to show that the load replaces it even when the outcome is
    // empty. That matters for the row with neither part and for version 102, which reads the
    // element's own value, empty here, and ignores the children.
    item.DashelHelp.SetText("stale");
    item.tofromXML(VersionLoadSave(lseLoadXML, row.major, CurrentMinorFormatVersion), node);
    EXPECT_EQ(item.DashelHelp.Text(), row.help) << row.name;
  }
}

TEST_F(DashboardItem, ShortJSONHoldsTheKindAndTheFullOneEverySettingInOrder) {
  // A dashboard without an application, so the item has neither colours to resolve nor a table to
  // name.
  TDashboard orphan(nullptr);
  TDashboardItemNativeChart item(&orphan, "Sales", dtTopPane);
  // A help text that consists of a comment does not count as help: the full JSON below still says
  // hasInfo false.
  item.DashelHelp.SetText("// only a comment");
  TJSONObject brief;
  // The second argument selects the short form, which stops before the "opened" member.
  item.WriteJSON(brief, true);
  EXPECT_THAT(brief.GetJSON(), StartsWith("{\"type\":\"dashel\",\"subtype\":\"DashelNativeChart\""));
  EXPECT_THAT(brief.GetJSON(), testing::Not(HasSubstr("\"opened\"")));

  TJSONObject full;
  item.WriteJSON(full, false);
  // Matching one long prefix checks the order of the members as well as their values. A member
  // inserted between two of these makes the test fail even if the values are right. The item's UID
  // is spliced in, as it is drawn when the item is made.
  EXPECT_THAT(full.GetJSON(),
              StartsWith("{\"type\":\"dashel\",\"subtype\":\"DashelNativeChart\",\"opened\":true,"
                         "\"name\":{\"$type\":\"ApplicationString\",\"key\":\"Sales\"},"
                         "\"defaultSize\":50,\"sizesArePercentages\":true,\"itemid\":\"" +
                         item.UID().ToString() +
                         "\",\"position\":\"TopPane\","
                         "\"showsplitters\":true,\"showheader\":true,\"alwaysshowtitle\":true,\"showlargetitles\":true,"
                         "\"fillcontent\":false,\"usebackground\":false,\"customtitlecolor\":false,"
                         "\"allowmaximize\":true,\"singlelineheader\":true,"
                         "\"iscollapsible\":true,\"iscollapsed\":false,\"hasInfo\":false"));
  // Without an application there are no colours to resolve and no table.
  EXPECT_THAT(full.GetJSON(), testing::Not(HasSubstr("backgroundcolor")));
  EXPECT_THAT(full.GetJSON(), testing::Not(HasSubstr("tableid")));
}

TEST_F(DashboardItem, TheFullJSONResolvesTheColoursAndNamesTableAndActions) {
  TDashboardItemNativeChart item(&Dashboard, "Sales", dtLeftPane);
  TJSONObject plain;
  item.WriteJSON(plain, false);
  // These are the default colours of MemberRows written as signed 32-bit numbers: 4294309365 minus
  // 2^32 is -657931, and 2315255808 minus 2^32 is -1979711488.
  EXPECT_THAT(plain.GetJSON(), HasSubstr("\"hasInfo\":false,\"backgroundcolor\":-657931,\"titlecolor\":-1979711488"));
  EXPECT_THAT(plain.GetJSON(), HasSubstr("\"tableid\":\"" + App.MultiDataSet().GetGlobalTable()->UID().ToString()));
  // With empty action references neither action object is written, so the word does not occur at
  // all.
  EXPECT_THAT(plain.GetJSON(), testing::Not(HasSubstr("action")));

  // No action with these UIDs was added to the application. The JSON copies the UID from the
  // reference, so the expectation holds without the actions.
  item.HeaderActionList = TActionRef{{TUID(0xA1, 0xA1), "Open"}};
  item.HeaderActionIcon = "e001";
  item.TitleActionList = TActionRef{{TUID(0xA2, 0xA2), "Drill"}};
  item.TitleActionIcon = "e002";
  // Unlike a mere comment, a real expression turns hasInfo to true.
  item.DashelHelp.SetText("'help'");
  TJSONObject json;
  item.WriteJSON(json, false);
  EXPECT_THAT(json.GetJSON(), HasSubstr("\"hasInfo\":true"));
  EXPECT_THAT(json.GetJSON(), HasSubstr("\"headeraction\":{\"itemid\":\"" + TUID(0xA1, 0xA1).ToString() +
                                        "\",\"icon\":\"e001\"},\"titleaction\":{\"itemid\":\"" +
                                        TUID(0xA2, 0xA2).ToString() + "\",\"icon\":\"e002\"}"));
}

TEST_F(DashboardItem, ViewerTextsNeverFailAndAnEmptyVisibilityShows) {
  // An expression with an error gives an empty text, or a hidden button where it decides the
  // visibility. An empty visibility is different from a faulty one: it shows the button.
  const struct {
    const char* name;
    const char* displayName;
    const char* visibility;
    const char* expectedName;
    bool expectedVisible;
  } rows[] = {
      {"valid texts", "'Sales ' + 'total'", "1=1", "Sales total", true},
      {"erroneous expressions", "1 +", "1 +", "", false},
      {"false visibility", "'x'", "1=2", "x", false},
      {"empty visibility", "'x'", "", "x", true},
  };
  for (const auto& row : rows) {
    TDashboardItemNativeChart item(&Dashboard, "Sales", dtLeftPane);
    item.DisplayName.SetText(row.displayName);
    // Title and subtitle get the same expression, so one expected text serves for both members.
    item.DisplaySubTitle.SetText(row.displayName);
    // The viewer JSON has the header action members because this reference is set. No such action
    // was added, hence the empty hint and the false website flag in the expectation, while the
    // visibility still follows its own expression.
    item.HeaderActionList = TActionRef{{TUID(0xA1, 0xA1), "Open"}};
    item.HeaderActionVisibility.SetText(row.visibility);
    TJSONObject json;
    item.WriteViewerJSON(json);
    const std::string text = json.GetJSON();
    EXPECT_THAT(text, HasSubstr(std::string("\"displaysubtitle\":\"") + row.expectedName + "\"")) << row.name;
    EXPECT_THAT(text, HasSubstr(std::string("\"displayname\":\"") + row.expectedName + "\"")) << row.name;
    EXPECT_THAT(text, HasSubstr(std::string("\"headeractionvisible\":") + (row.expectedVisible ? "true" : "false") +
                                ",\"headeractionhintHtml\":\"\",\"headeractionhasurl\":false"))
        << row.name;
    // Without a title action there are no title action members.
    EXPECT_THAT(text, testing::Not(HasSubstr("titleaction"))) << row.name;
    // Evaluating the name directly must agree with what the viewer JSON holds, including the empty
    // text for a faulty expression.
    EXPECT_EQ(item.EvaluateDisplayName(), row.expectedName) << row.name;
  }
}

// What a renderer shows starts at its root node: the viewer's texts count the records below it, not
// every record of the table.
TEST_F(DashboardItem, ViewerTextsAreEvaluatedAtTheRenderersRootNode) {
  TDashboardItemNativeChart item(&Dashboard, "Sales", dtLeftPane);
  item.DisplayName.SetText("'shown: ' + count(records)");
  item.DisplaySubTitle.SetText("count(records)");
  // A faulty help expression, to show that it ends up as the empty infoText expected below and
  // does not disturb the texts around it.
  item.DashelHelp.SetText("1 +");
  // The tree puts three records below its root, which is where the 3 in the expected texts comes
  // from.
  lu_test::TTreeBuilder tree({{3}}, {0, 0, 0});
  // The levels are given the item's own table, so that the node and the item's expressions refer
  // to the same records.
  for (TTreeLevel* level : tree.LevelPointers()) level->Table = item.GetTable();
  // Node 0 of the first level. It holds a pointer into the tree, so the tree must outlive it.
  const TTreeMapNodeConst root{0, &tree[0]};
  TJSONObject json;
  item.WriteViewerJSON(json, &root);
  EXPECT_THAT(json.GetJSON(),
              HasSubstr(R"("displaysubtitle":"3","infoText":"","displayname":"shown: 3","displaypath":)"));
  EXPECT_EQ(item.EvaluateDisplayName(&root), "shown: 3");
  // Without a node the whole table counts.
  EXPECT_NE(item.EvaluateDisplayName(), "shown: 3");
  // The null node counts as no node at all: both calls give the text for the whole table.
  EXPECT_EQ(item.EvaluateDisplayName(&NullNode), item.EvaluateDisplayName());
}

// The actions' visibility and hint follow the node too: a condition on the records below the root
// node shows the button there, though it would not for the whole table.
TEST_F(DashboardItem, ViewerActionsAreDecidedAtTheRenderersRootNode) {
  // Header and title refer to this one action, so both hints come from the same expression and
  // differ only if the node is applied to one and not to the other.
  TTableItem* action = AddOpenAction("'Opens ' + count(records)");
  TDashboardItemNativeChart item(&Dashboard, "Sales", dtLeftPane);
  item.HeaderActionList = TActionRef{{action->UID(), "Open"}};
  item.HeaderActionVisibility.SetText("count(records) = 3");
  item.TitleActionList = TActionRef{{action->UID(), "Open"}};
  // A faulty visibility hides the title button, yet its hint is still evaluated at the node: the
  // expectation below has titleactionvisible false next to "Opens 3".
  item.TitleActionVisibility.SetText("count(records) +");
  lu_test::TTreeBuilder tree({{3}}, {0, 0, 0});
  for (TTreeLevel* level : tree.LevelPointers()) level->Table = item.GetTable();
  const TTreeMapNodeConst root{0, &tree[0]};
  TJSONObject atNode;
  item.WriteViewerJSON(atNode, &root);
  EXPECT_THAT(atNode.GetJSON(), HasSubstr(R"("headeractionvisible":true,"headeractionhintHtml":"Opens 3")"));
  EXPECT_THAT(atNode.GetJSON(), HasSubstr(R"("titleactionvisible":false,"titleactionhintHtml":"Opens 3")"));
  // Without a node the whole table decides.
  TJSONObject whole;
  // The second object is written without a node. The count is then no longer 3, so the header
  // button is hidden and the text "Opens 3" cannot occur.
  item.WriteViewerJSON(whole);
  EXPECT_THAT(whole.GetJSON(), HasSubstr(R"("headeractionvisible":false)"));
  EXPECT_THAT(whole.GetJSON(), testing::Not(HasSubstr("Opens 3")));
}

// The header's action shows its hint and tells the viewer that it opens a website; a reference to an
// item that is gone shows neither.
TEST_F(DashboardItem, ViewerActionsCarryTheirHintAndWebsiteFlag) {
  // A step that opens a website is what turns the website flag to true. The title action below has
  // no action behind its reference, and its flag is false.
  auto site = std::make_unique<TActionStepOpenWebsite>();
  site->SetExpressionText(0, "'https://example.org/'");
  TTableItem* action = AddOpenAction("'Opens ' + 'the report'", std::move(site));
  TDashboardItemNativeChart item(&Dashboard, "Sales", dtLeftPane);
  item.HeaderActionList = TActionRef{{action->UID(), "Open"}};
  item.TitleActionList = TActionRef{{TUID(0xA2, 0xA2), "Gone"}};
  TJSONObject json;
  item.WriteViewerJSON(json);
  const std::string text = json.GetJSON();
  EXPECT_THAT(text, HasSubstr("\"headeractionvisible\":true,\"headeractionhintHtml\":\"Opens the report\","
                              "\"headeractionhasurl\":true"));
  // The button stays visible although its action is gone: the visibility expression is empty,
  // which shows it, and the existence of the action is not considered.
  EXPECT_THAT(text, HasSubstr("\"titleactionvisible\":true,\"titleactionhintHtml\":\"\",\"titleactionhasurl\":false"));
}

TEST_F(DashboardItem, AnItemWithoutTableWritesNoViewerTexts) {
  // Without an application there is no table to evaluate the expression against. The viewer JSON
  // is then an empty object and the name an empty text, even though the expression is a plain
  // constant.
  TDashboard orphan(nullptr);
  TDashboardItemNativeChart item(&orphan, "Sales", dtLeftPane);
  item.DisplayName.SetText("'x'");
  TJSONObject json;
  item.WriteViewerJSON(json);
  EXPECT_EQ(json.GetJSON(), "{}");
  EXPECT_EQ(item.EvaluateDisplayName(), "");
}

TEST_F(DashboardItem, OnlyTopAndBottomPanesWithAHeaderOutsideTabsCollapse) {
  // The containers are added ahead of the rows, since their tree nodes are needed as parents.
  auto* plain = Dashboard.AddDashboardItem(std::make_unique<TTestContainer>(&Dashboard, false), TUID::TreeRootId());
  auto* tabs = Dashboard.AddDashboardItem(std::make_unique<TTestContainer>(&Dashboard, true), TUID::TreeRootId());
  // A parent is given to AddDashboardItem as the ID of a tree node, so the node is looked up from
  // the container's item UID first.
  const TUID plainNode = Dashboard.DashelTree.FindNode(plain->UID())->NodeId;
  const TUID tabsNode = Dashboard.DashelTree.FindNode(tabs->UID())->NodeId;
  const struct {
    const char* name;
    TDashboardItemType position;
    bool header;
    // Points to the parent's node ID; null puts the item directly below the tree's root.
    const TUID* parent;
    bool collapsible;
  } rows[] = {
      {"top pane", dtTopPane, true, nullptr, true},
      {"bottom pane", dtBottomPane, true, nullptr, true},
      {"left pane", dtLeftPane, true, nullptr, false},
      {"tab", dtTab, true, nullptr, false},
      {"top pane without header", dtTopPane, false, nullptr, false},
      {"top pane in a container", dtTopPane, true, &plainNode, true},
      {"top pane in a tab container", dtTopPane, true, &tabsNode, false},
  };
  for (const auto& row : rows) {
    auto made = std::make_unique<TDashboardItemNativeChart>(&Dashboard, "", row.position);
    made->showheader = row.header;
    // The default asks for a collapsed item, so an item that can collapse starts collapsed and one
    // that cannot reports expanded. This is why the same expected flag serves both checks below.
    made->ExpandedByDefault.SetText("false");
    TDashboardItem* item = Dashboard.AddDashboardItem(std::move(made), row.parent ? *row.parent : TUID::TreeRootId());
    EXPECT_EQ(item->IsCollapsible(), row.collapsible) << row.name;
    EXPECT_EQ(item->IsCollapsed(), row.collapsible) << row.name;
    // The address of the node ID tells which container the row chose. An item below the root has
    // no parent container, so null is expected.
    EXPECT_EQ(item->GetParentContainer(), row.parent == &plainNode ? plain : row.parent == &tabsNode ? tabs : nullptr)
        << row.name;
    // The toggle expands an item that was collapsed and has no effect on one that cannot collapse,
    // so both end up not collapsed.
    item->ToggleCollapsed();
    EXPECT_FALSE(item->IsCollapsed()) << row.name;
  }
}

TEST_F(DashboardItem, ExpandedByDefaultDecidesTheFirstStateAndToggleInvertsIt) {
  // An empty expression starts expanded, while a faulty one counts as false and starts collapsed.
  const struct {
    const char* name;
    const char* expanded;
    bool collapsed;
  } rows[] = {{"empty", "", false}, {"true", "1=1", false}, {"false", "false", true}, {"erroneous", "1 +", true}};
  for (const auto& row : rows) {
    TDashboardItemNativeChart item(&Dashboard, "", dtTopPane);
    item.ExpandedByDefault.SetText(row.expanded);
    EXPECT_EQ(item.IsCollapsed(), row.collapsed) << row.name;
    // Cached: a changed expression does not change the state.
    item.ExpandedByDefault.SetText(row.collapsed ? "true" : "false");
    EXPECT_EQ(item.IsCollapsed(), row.collapsed) << row.name;
    item.ToggleCollapsed();
    EXPECT_EQ(item.IsCollapsed(), !row.collapsed) << row.name;
    TJSONObject json;
    item.WriteJSON(json, false);
    // The JSON shows the state after the toggle, so the expected flag is the inverse of the row's
    // first state.
    EXPECT_THAT(json.GetJSON(),
                HasSubstr(std::string("\"iscollapsible\":true,\"iscollapsed\":") + (row.collapsed ? "false" : "true")))
        << row.name;
  }
}

TEST_F(DashboardItem, ASetStateHoldsUntilForgottenThenTheDefaultDecidesAgain) {
  // In the third row the default is "true" and the state is set to expanded. The expression then
  // changes to "false" without effect, and once the state is forgotten it is evaluated again and
  // the item is collapsed. The last row is a left pane, which ignores both the set state and the
  // default.
  const struct {
    const char* name;
    TDashboardItemType position;
    const char* expanded;
    bool set;
    bool collapsedAfterSet;
    const char* expandedLater;
    bool collapsedAfterForget;
  } rows[] = {
      {"collapse an expanded default", dtTopPane, "true", true, true, "true", false},
      {"expand a collapsed default", dtBottomPane, "false", false, false, "false", true},
      {"the changed default counts once forgotten", dtTopPane, "true", false, false, "false", true},
      {"a pane that cannot collapse", dtLeftPane, "false", true, false, "false", false},
  };
  for (const auto& row : rows) {
    TDashboardItemNativeChart item(&Dashboard, "", row.position);
    item.ExpandedByDefault.SetText(row.expanded);
    (void)item.IsCollapsed();
    item.SetCollapsed(row.set);
    EXPECT_EQ(item.IsCollapsed(), row.collapsedAfterSet) << row.name;
    // The expression changes while a set state is in force, so the check after it tells a held
    // state from one that is computed anew.
    item.ExpandedByDefault.SetText(row.expandedLater);
    EXPECT_EQ(item.IsCollapsed(), row.collapsedAfterSet) << row.name;
    // Drops the held state, so the next question evaluates the expression as it reads now.
    item.ForgetCollapsed();
    EXPECT_EQ(item.IsCollapsed(), row.collapsedAfterForget) << row.name;
  }
}

// Everything stored, as text without the item's UID.
std::string StoredWithoutUID(TDashboardItem& item) {
  TBXMLNodePtr node = MakeBXMLNode("dashel");
  item.tofromXML(CurrentLoadSave(lseSaveXML), node);
  node->RemoveChild(node->FindChild("FUID"));
  // Kinds with a view store it in an element of its own. That element is dropped too, so the
  // comparison covers what is stored outside it.
  if (const TBXMLNodePtr view = node->FindChild("View")) node->RemoveChild(view);
  return JsonOf(node);
}

TEST_F(DashboardItem, ACloneGetsNewUIDsAndEverySetting) {
  auto source = MakeItemAway();
  const lu::owning_ptr<TDashboardItem> clone = CloneDashboardItem(*source);
  // The copy must be of the same kind as its source and not merely some dashboard item.
  ASSERT_NE(dynamic_cast<TDashboardItemView*>(clone.get()), nullptr);
  EXPECT_NE(clone->UID(), source->UID());
  // The UID of the filter bar is not stored, so the comparison of stored text further down cannot
  // see it; it is checked here.
  EXPECT_NE(clone->FiltersHeader.UID, source->FiltersHeader.UID);
  EXPECT_EQ(&*clone->GetDashboard(), &Dashboard);
  EXPECT_EQ(StoredWithoutUID(*clone), StoredWithoutUID(*source));
  // Naming the members one by one tells which of them differs, where the comparison of the whole
  // text just says that something does.
  for (const MemberRow& row : MemberRows()) EXPECT_EQ(row.value(*clone), row.value(*source)) << row.name;
}

TEST_F(DashboardItem, AssignKeepsBothUIDsOnlyWhenAsked) {
  auto source = MakeItemAway();
  source->ExpandedByDefault.SetText("false");
  // The prepared item is a left pane without a header, which cannot collapse. Pane and header are
  // changed so that the source has a collapse state to test with.
  source->Position = dtTopPane;
  source->showheader = true;
  ASSERT_TRUE(source->IsCollapsed());
  for (const bool keep : {true, false}) {
    // The target lives in a dashboard of its own, so that taking over the source's dashboard along
    // with its settings would be noticed.
    TDashboard other(&App);
    TDashboardItemView target(&other, "", dtTab);
    target.Assign(*source, keep);
    EXPECT_EQ(target.UID() == source->UID(), keep);
    EXPECT_EQ(target.FiltersHeader.UID == source->FiltersHeader.UID, keep);
    EXPECT_EQ(target.GetDashboard(), &other);
    EXPECT_EQ(target.DisplayName.Settings(), source->DisplayName.Settings());
    for (const MemberRow& row : MemberRows()) EXPECT_EQ(row.value(target), row.value(*source)) << row.name;
    // The collapse state is the target's own: the copied expression computes it again, then a toggle
    // of the source does not reach it.
    source->ToggleCollapsed();
    EXPECT_TRUE(target.IsCollapsed());
    // Toggles the source back, so that the second pass starts from a collapsed source as the first
    // one did.
    source->ToggleCollapsed();
  }
}

// The registry passes an empty name; the chart item's constructor makes that "New chart".
TEST(DashboardItemRegistry, ANewItemOfTheRegistryHasItsKindsDefaultName) {
  // A plain test without the fixture, so it sets the seed itself.
  SetUUIDSeed(FixedUUIDSeed());
  const struct {
    const char* kind;
    const char* name;
  } rows[] = {{"DashelViewport", "New chart"}, {"DashelNativeChart", ""}};
  for (const auto& row : rows) {
    // The registry accepts a null dashboard, and an item made this way starts in the bottom pane
    // whatever its kind.
    const lu::owning_ptr<TDashboardItem> item = CreateDashboardItem(row.kind, nullptr);
    EXPECT_EQ(item->Name, row.name) << row.kind;
    EXPECT_EQ(item->Position, dtBottomPane) << row.kind;
  }
}

TEST_F(DashboardItem, AScanningPassSeesTheNameAsAnApplicationString) {
  auto item = MakeItemAway();
  // Declared ahead of the context, whose callback keeps a reference to it.
  std::vector<std::string> seen;
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  // The text arrives as a changeable reference, so a callback could rewrite it; this one records
  // the application strings together with their key.
  context.OnUse = [&seen](const TUID&, std::string& text, TListUsedType type, const std::string& key,
                          TLoadSaveContext*) {
    if (type == ltApplicationString) seen.push_back(key + "=" + text);
  };
  TBXMLNodePtr node = MakeBXMLNode("dashel");
  item->tofromXML(CurrentLoadSave(lseSaveXML, &context), node);
  // In a scanning pass the name is reported to the callback and not written to the element.
  EXPECT_EQ(node->FindChild("Name"), nullptr);
  EXPECT_THAT(seen, testing::Contains("Name=Sales chart"));
}

// A kind with settings that it saves inline, as the native kinds do.
class TInlineSettingsItem : public TTestContainer {
 public:
  using TTestContainer::TTestContainer;
  const TDashboardItemSettings* GetSettingsConst() const override { return &Settings; }
  TDashboardItemSettings Settings;
};

// Builds a list of references as it is stored: id 2 becomes an entry with the UID (2, 2) and the
// name "Filter 2". The names let ListNames read the order back.
TBXMLNodePtr ReferenceList(const TBXMLNodePtr& parent, const std::string& name, const std::vector<uint64_t>& ids) {
  const TBXMLNodePtr list = parent->AddChild(name, lutArray);
  for (const uint64_t id : ids) {
    const TBXMLNodePtr entry = list->AddChild("");
    entry->AddChild("UID")->SetValue(TUID(id, id).ToString());
    entry->AddChild("Name")->SetValue("Filter " + std::to_string(id));
  }
  return list;
}

// One version of a stored item, with the active filters directly in the item's element, as for a
// kind that saves its settings inline. The item UID is the same in each version, so that they
// count as versions of one item.
TBXMLNodePtr ItemVersion(const std::vector<uint64_t>& header, const std::vector<uint64_t>& active) {
  const TBXMLNodePtr node = MakeBXMLNode("dashel");
  node->AddChild("FUID")->SetValue(TUID(0xD1, 0xD1).ToString());
  ReferenceList(node->AddChild("FiltersHeader"), "FiltersList", header);
  ReferenceList(node, "ActiveFiltersList", active);
  return node;
}

std::vector<std::string> ListNames(const TBXMLNodePtr& list) {
  std::vector<std::string> names;
  // Entries that the merge removed can remain in the list with a deleted mark; they are skipped so
  // that the names are those of the surviving filters.
  for (const TBXMLNodePtr& entry : ChildNodesOf(list))
    if (entry->FType != lutDeleted) names.push_back(entry->FindChild("Name")->Value());
  return names;
}

// Counts the conflicts below the given one at any depth, without the given one itself. A conflict
// that groups others counts as well, so a child with one child of its own gives 2; zero means that
// nothing conflicted.
size_t CountConflicts(const TMergeConflict& conflict) {
  size_t count = conflict.ChildConflicts.size();
  for (const auto& child : conflict.ChildConflicts) count += CountConflicts(*child);
  return count;
}

TEST_F(DashboardItem, TheHeaderBarsOrderConflictsAndTheActiveFiltersOrderDoesNot) {
  // In the first row the two sides move different entries of the header bar, whose order matters,
  // and that is a conflict. The second row makes the same moves in the active filters and merges
  // silently. In the third mine adds 4 to the header and theirs adds 5 to the active filters.
  const struct {
    const char* name;
    std::vector<uint64_t> mineHeader, thrsHeader, mineActive, thrsActive;
    bool conflict;
  } rows[] = {
      {"both reorder the header bar", {2, 1, 3}, {1, 3, 2}, {1, 2, 3}, {1, 2, 3}, true},
      {"both reorder the active filters", {1, 2, 3}, {1, 2, 3}, {2, 1, 3}, {1, 3, 2}, false},
      {"one side adds to each list", {1, 2, 3, 4}, {1, 2, 3}, {1, 2, 3}, {1, 2, 3, 5}, false},
  };
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  for (const auto& row : rows) {
    // The versions exist twice, as objects and as elements, and both are passed in the order base,
    // mine, theirs.
    TInlineSettingsItem base(&Dashboard, false), mine(&Dashboard, false), thrs(&Dashboard, false);
    const TBXMLNodePtr result = MakeBXMLNode("dashel");
    Nodes nodes(cpMerge, &load, &save, ItemVersion({1, 2, 3}, {1, 2, 3}), ItemVersion(row.mineHeader, row.mineActive),
                ItemVersion(row.thrsHeader, row.thrsActive), result);
    TApplicationMergeConflict root;
    TDashboardItem::ThreewayMerge({&base, &mine, &thrs}, nodes, mrModifyModify, root, {});
    EXPECT_EQ(CountConflicts(root) > 0, row.conflict) << row.name;
    const TBXMLNodePtr active = result->FindChild("ActiveFiltersList");
    ASSERT_NE(active, nullptr) << row.name;
    std::vector<std::string> expected;
    // Where one side added a filter, the longer list is the expected result, so theirs with 5
    // gives four names. With equal lengths this list is not used.
    for (const uint64_t id : row.mineActive.size() > row.thrsActive.size() ? row.mineActive : row.thrsActive)
      expected.push_back("Filter " + std::to_string(id));
    // Equal lengths mean that the sides just reordered. The order of the result is then left open,
    // so the names are sorted before they are compared.
    if (row.mineActive.size() == row.thrsActive.size()) {
      std::vector<std::string> got = ListNames(active);
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, (std::vector<std::string>{"Filter 1", "Filter 2", "Filter 3"})) << row.name;
    } else {
      EXPECT_EQ(ListNames(active), expected) << row.name;
    }
    const TBXMLNodePtr header = result->FindChild("FiltersHeader");
    ASSERT_NE(header, nullptr) << row.name;
    // In a conflict the content of the header bar is left unchecked. In the other rows mine has at
    // least as many entries as theirs, so its length is that of the merged bar.
    if (!row.conflict) {
      EXPECT_EQ(ListNames(header->FindChild("FiltersList")).size(), row.mineHeader.size()) << row.name;
    }
  }
}

// The settings element of each kind: the active filters inside it are a set, the other members merge
// one by one.
TEST_F(DashboardItem, EachKindMergesTheActiveFiltersOfItsSettingsAsASet) {
  const struct {
    const char* name;
    // A factory and not an object, because base, mine and theirs each need an item of their own.
    std::function<std::unique_ptr<TDashboardItem>()> make;
    // The element names that lead from the item's element to its settings; empty when the settings
    // are saved in the item's element itself.
    std::vector<std::string> path;
  } kinds[] = {
      {"native chart, inline", [this] { return std::make_unique<TDashboardItemNativeChart>(&Dashboard, "", dtTab); },
       {}},
      {"process graph", [this] { return CreateDashboardItem("DashelProcessGraph", &Dashboard); }, {"GraphSettings"}},
      {"view", [this] { return CreateDashboardItem("DashelViewport", &Dashboard); }, {"View", "ViewSettings"}},
  };
  const auto version = [](const std::vector<std::string>& path, const std::vector<uint64_t>& active,
                          const std::string& rootFilter) {
    const TBXMLNodePtr node = ItemVersion({1, 2, 3}, {});
    // ItemVersion puts the active filters directly into the item's element. They are taken out and
    // added again at the end of the path, so that the settings are in the place where this kind
    // stores them.
    node->RemoveChild(node->FindChild("ActiveFiltersList"));
    TBXMLNodePtr settings = node;
    for (const std::string& name : path) settings = settings->AddChild(name);
    ReferenceList(settings, "ActiveFiltersList", active);
    settings->AddChild("RootFilter")->SetValue(rootFilter);
    return node;
  };
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  for (const auto& kind : kinds) {
    const std::unique_ptr<TDashboardItem> base = kind.make(), mine = kind.make(), thrs = kind.make();
    const TBXMLNodePtr result = MakeBXMLNode("dashel");
    // Both sides reorder the filters while mine alone changes the root filter, from a to b. The
    // merge must therefore give b without a conflict and keep the three filters, in whatever
    // order.
    Nodes nodes(cpMerge, &load, &save, version(kind.path, {1, 2, 3}, "a"), version(kind.path, {2, 1, 3}, "b"),
                version(kind.path, {1, 3, 2}, "a"), result);
    TApplicationMergeConflict root;
    TDashboardItem::ThreewayMerge({base.get(), mine.get(), thrs.get()}, nodes, mrModifyModify, root, {});
    EXPECT_EQ(CountConflicts(root), 0u) << kind.name;
    TBXMLNodePtr settings = result;
    // Stays null once a name on the path is absent, so the assertion below reports it instead of
    // the loop failing on a null element.
    for (const std::string& name : kind.path) settings = settings ? settings->FindChild(name) : nullptr;
    ASSERT_NE(settings, nullptr) << kind.name;
    ASSERT_NE(settings->FindChild("ActiveFiltersList"), nullptr) << kind.name;
    std::vector<std::string> got = ListNames(settings->FindChild("ActiveFiltersList"));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Filter 1", "Filter 2", "Filter 3"})) << kind.name;
    ASSERT_NE(settings->FindChild("RootFilter"), nullptr) << kind.name;
    EXPECT_EQ(settings->FindChild("RootFilter")->Value(), "b") << kind.name;
  }
}

// A resolution writes the chosen value into the item's element along the conflict's tags, so a setting
// of a settings element is named through that element.
TEST_F(DashboardItem, ASettingBothSidesChangedIsNamedFromTheItemsElement) {
  const struct {
    const char* name;
    std::function<std::unique_ptr<TDashboardItem>()> make;
    std::vector<std::string> path;
  } kinds[] = {
      {"native chart, inline", [this] { return std::make_unique<TDashboardItemNativeChart>(&Dashboard, "", dtTab); },
       {}},
      {"process graph", [this] { return CreateDashboardItem("DashelProcessGraph", &Dashboard); }, {"GraphSettings"}},
      {"view", [this] { return CreateDashboardItem("DashelViewport", &Dashboard); }, {"View", "ViewSettings"}},
  };
  const auto version = [](const std::vector<std::string>& path, const std::string& rootFilter) {
    const TBXMLNodePtr node = ItemVersion({1, 2, 3}, {});
    node->RemoveChild(node->FindChild("ActiveFiltersList"));
    TBXMLNodePtr settings = node;
    for (const std::string& name : path) settings = settings->AddChild(name);
    // The three versions have the same filter list, so the root filter is the one difference
    // between them.
    ReferenceList(settings, "ActiveFiltersList", {1});
    settings->AddChild("RootFilter")->SetValue(rootFilter);
    return node;
  };
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  for (const auto& kind : kinds) {
    const std::unique_ptr<TDashboardItem> base = kind.make(), mine = kind.make(), thrs = kind.make();
    // Base a, mine b and theirs c all differ, so the root filter cannot be merged and becomes a
    // conflict.
    Nodes nodes(cpMerge, &load, &save, version(kind.path, "a"), version(kind.path, "b"), version(kind.path, "c"),
                MakeBXMLNode("dashel"));
    TApplicationMergeConflict root;
    TDashboardItem::ThreewayMerge({base.get(), mine.get(), thrs.get()}, nodes, mrModifyModify, root, {});
    // Exactly one conflict, directly below the root. This is asserted first because the next line
    // reads element 0.
    ASSERT_EQ(root.ChildConflicts.size(), 1u) << kind.name;
    const auto* conflict = dynamic_cast<const TBasicXMLMergeConflict*>(root.ChildConflicts[0].get());
    ASSERT_NE(conflict, nullptr) << kind.name;
    // For a view the expected tags are View, ViewSettings, RootFilter; for inline settings just
    // RootFilter.
    std::vector<std::string> expected = kind.path;
    expected.push_back("RootFilter");
    EXPECT_EQ(conflict->XmlTagsToConflict, expected) << kind.name;
  }
}

// A chart both sides added is listed against a new chart of the registry, whose name is "New chart": a
// chart still of that name lists no name difference, one renamed does.
TEST_F(DashboardItem, AChartAddedOnBothSidesListsItsNameAgainstANewChart) {
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  const auto saved = [&](TDashboardItem& item) {
    const TBXMLNodePtr node = MakeBXMLNode("dashel");
    item.tofromXML(save, node);
    return node;
  };
  // The first row still has the default name, so nothing is listed for it; "Sales" differs from
  // the default and is listed.
  const struct {
    const char* name;
    bool listed;
  } rows[] = {{"New chart", false}, {"Sales", true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // A difference compares one version with itself against the base it lacks.
    TDashboardItemView chart(&Dashboard, row.name, dtTab);
    Nodes nodes(cpDiff, &load, &save, nullptr, saved(chart), saved(chart), MakeBXMLNode("dashel"));
    TApplicationMergeConflict root;
    // The base pointer is null like the base element above, which goes with a chart inserted on
    // both sides.
    TDashboardItem::ThreewayMerge({nullptr, &chart, &chart}, nodes, mrInsertInsert, root, {});
    // Flattens the conflicts to their tags, so that the name can be searched for among whatever
    // else the comparison lists.
    const std::vector<std::string> keys = lu_test::ConflictedTags(root);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Name") > 0, row.listed) << testing::PrintToString(keys);
  }
}

// The parent of an item's conflicts: its XML is the item's element, which a resolution reads and writes.
class TItemXmlParent : public TMergeConflict {
 public:
  TBXMLNodePtr Xml;
  TBXMLNodePtr GetParentXml() override {
    // Gives out a copy, so a change to it has no effect until it is handed back through
    // SetParentXml. A resolution that does not write its element back leaves Xml as it was, and
    // the test notices.
    const TBXMLNodePtr copy = MakeBXMLNode(Xml->FName);
    CopyNode(Xml, copy, false);
    return copy;
  }
  // Takes over the element as the new state, so the next GetParentXml copies what earlier
  // resolutions have written.
  void SetParentXml(const TBXMLNodePtr& node) override { Xml = node; }
};

// A view changed on both sides, in its settings and in its own members, resolves to mine and to
// theirs inside the item's "View" element, whichever merge of the item made the conflicts.
TEST_F(DashboardItem, AViewConflictResolvesToEitherSideInsideTheView) {
  // One word marks a side in two places: the message is a member of the view and the root filter
  // belongs to the settings inside it. With base, mine and theirs all different, this gives two
  // conflicts at different depths.
  const auto version = [](const std::string& value) {
    const TBXMLNodePtr node = ItemVersion({1}, {});
    node->RemoveChild(node->FindChild("ActiveFiltersList"));
    const TBXMLNodePtr view = node->AddChild("View");
    view->AddChild("NoTilesMessage")->SetValue("message " + value);
    const TBXMLNodePtr settings = view->AddChild("ViewSettings");
    ReferenceList(settings, "ActiveFiltersList", {1});
    settings->AddChild("RootFilter")->SetValue("filter " + value);
    return node;
  };
  using TMerge = std::function<void(const Pointers<TDashboardItem>&, Nodes&, TMergeConflict&)>;
  // The base class's merge and the view item's merge are separate entry points. The same checks
  // run on both, so the tags of a conflict must lead to the right element either way.
  const struct {
    const char* name;
    TMerge merge;
  } merges[] = {
      {"the item's merge",
       [](const Pointers<TDashboardItem>& ptrs, Nodes& nodes, TMergeConflict& parent) {
         TDashboardItem::ThreewayMerge(ptrs, nodes, mrModifyModify, parent, {});
       }},
      {"the view item's merge",
       [](const Pointers<TDashboardItem>& ptrs, Nodes& nodes, TMergeConflict& parent) {
         TDashboardItemView::ThreewayMerge(ptrs, nodes, mrModifyModify, parent, {});
       }},
  };
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  for (const auto& merge : merges) {
    SCOPED_TRACE(merge.name);
    const std::unique_ptr<TDashboardItem> base = CreateDashboardItem("DashelViewport", &Dashboard),
                                          mine = CreateDashboardItem("DashelViewport", &Dashboard),
                                          thrs = CreateDashboardItem("DashelViewport", &Dashboard);
    const TBXMLNodePtr result = MakeBXMLNode("dashel");
    Nodes nodes(cpMerge, &load, &save, version("base"), version("mine"), version("theirs"), result);
    TApplicationMergeConflict root;
    TItemXmlParent parent;
    // Ties the parent to the root, so that a conflict can reach the top of the tree through its
    // chain of parents.
    parent.ParentConflict = &root;
    merge.merge({base.get(), mine.get(), thrs.get()}, nodes, parent);
    // The two leaves are the message and the root filter. They are plain pointers into the tree
    // below the parent, which keeps ownership.
    std::vector<TMergeConflict*> leaves;
    parent.CollectConflicts(leaves);
    ASSERT_EQ(leaves.size(), 2u);
    // The same conflicts are resolved first to mine and then to theirs, so a later choice must win
    // over an earlier one.
    for (const auto& [option, side] : {std::pair{mroMine, "mine"}, std::pair{mroTheirs, "theirs"}}) {
      SCOPED_TRACE(side);
      // Goes back to the element that the merge produced, so the second option does not build on
      // the values chosen by the first.
      parent.Xml = result;
      // Each leaf reads the element and writes it back in turn, so the value of the first must
      // survive the resolution of the second; both are checked afterwards.
      for (TMergeConflict* leaf : leaves) leaf->Resolve(option);
      const TBXMLNodePtr view = parent.Xml->FindChild("View");
      ASSERT_NE(view, nullptr);
      ASSERT_NE(view->FindChild("NoTilesMessage"), nullptr);
      EXPECT_EQ(view->FindChild("NoTilesMessage")->Value(), std::string("message ") + side);
      ASSERT_NE(view->FindChild("ViewSettings"), nullptr);
      ASSERT_NE(view->FindChild("ViewSettings")->FindChild("RootFilter"), nullptr);
      EXPECT_EQ(view->FindChild("ViewSettings")->FindChild("RootFilter")->Value(), std::string("filter ") + side);
    }
  }
}

TEST_F(DashboardItem, AFailedItemMergeLeavesAConflictNamingItsItemAndDashboard) {
  // Known UIDs for the dashboard and the items make it possible to check what the conflict names.
  // The three items share one UID because they are versions of one item.
  Dashboard.FUID = TUID(0xDB, 0xDB);
  TDashboardItemNativeChart base(&Dashboard, "", dtTab), mine(&Dashboard, "", dtTab), thrs(&Dashboard, "", dtTab);
  mine.FUID = thrs.FUID = base.FUID = TUID(0xD1, 0xD1);
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  const TBXMLNodePtr result = MakeBXMLNode("dashel");
  const TBXMLNodePtr mineNode = ItemVersion({1, 2, 3}, {1});
  // The versions carry different IDs, so the conflict is made from elements that really disagree.
  mineNode->AddChild("ID")->SetValue("Mine");
  const TBXMLNodePtr thrsNode = ItemVersion({1, 2, 3}, {1});
  thrsNode->AddChild("ID")->SetValue("Theirs");
  const TBXMLNodePtr baseNode = ItemVersion({1, 2, 3}, {1});
  baseNode->AddChild("ID")->SetValue("Base");
  Nodes nodes(cpMerge, &load, &save, baseNode, mineNode, thrsNode, result);
  TApplicationMergeConflict root;
  // Creates the conflict directly, without making a merge fail first.
  CreateDashboardItemConflict({&base, &mine, &thrs}, nodes, mrModifyModify, root);
  ASSERT_EQ(root.ChildConflicts.size(), 1u);
  const auto* conflict = dynamic_cast<const TDashboardItemConflict*>(root.ChildConflicts[0].get());
  ASSERT_NE(conflict, nullptr);
  EXPECT_EQ(conflict->ItemUID(), TUID(0xD1, 0xD1));
  // The conflict was given no dashboard, so this UID has to come from the items' owner.
  EXPECT_EQ(conflict->DashboardUID, TUID(0xDB, 0xDB));
  EXPECT_EQ(MergeConflictRegistry().TypeNameOf(conflict), "MergeDashel");
}

}  // namespace

namespace {

class DashboardItemTiming : public lu_test::TimingsFixture {
 protected:
  TApplication App{nullptr};
};

TEST_F(DashboardItemTiming, ARenderScopeNamesTheItemAndItsPathInsideTheDashboard) {
  SetUUIDSeed(FixedUUIDSeed());
  TUID dashboardUID;
  // The dashboard is created and owned by the application's navigation, which reports its UID
  // through the last argument; the test keeps a reference.
  TDashboard& dashboard = *App.NavInfo().FDashboards.AddDashboard("", "", dashboardUID);
  TDashboardItem* box = dashboard.AddDashboardItem(std::make_unique<TTestContainer>(&dashboard, false),
                                                   TUID::TreeRootId());
  auto made = std::make_unique<TDashboardItemNativeChart>(&dashboard, "Chart", dtTab);
  // ID and name are deliberately different, "Chart1" and "Chart", so that the properties below
  // show which of them goes where.
  made->ID = "Chart1";
  TDashboardItem* item =
      dashboard.AddDashboardItem(std::move(made), dashboard.DashelTree.FindNode(box->UID())->NodeId);
  Timings().Start();
  {
    // The returned object is the scope itself: the start event is recorded when it is made and the
    // end event when it is destroyed at the closing brace.
    const std::unique_ptr<TProfileTiming> scope = item->StartRenderTiming();
    // Asserted because calling back() on an empty list is not allowed.
    ASSERT_FALSE(ProfileTimingEvents().empty());
    // A reference into the list of events, used within this block alone, because the end event is
    // added to that list when the scope closes.
    const TProfileTimingEvent& start = ProfileTimingEvents().back();
    EXPECT_EQ(start.Type, pttStart);
    EXPECT_EQ(start.MainActivity, "Render dashboard item");
    EXPECT_EQ(start.SubActivity, "Start");
    EXPECT_EQ(start.Category, ptcRenderDashboardItem);
    EXPECT_EQ(start.UID, item->UID());
    // The path joins the names from the outermost container down to the item with '|', giving
    // "Box|Chart"; the dashboard is not part of it.
    EXPECT_EQ(start.Properties, (TProfileProperties{
                                    {"id", "Chart1"}, {"name", "Chart"}, {"type", "DashelNativeChart"}, {"path", "Box|Chart"}}));
  }
  EXPECT_EQ(ProfileTimingEvents().back().Type, pttEnd);
}

}  // namespace
