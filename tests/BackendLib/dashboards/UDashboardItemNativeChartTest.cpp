/*
 * Checks the native chart item and its settings, which join two parts: the dashboard-item settings
 * such as table and filters, and a chart settings object whose class is the chart kind. The kinds
 * come from a registry, and a load uses the stored type name to make the matching object.
 * FilledSettings builds test data that can be told apart by seed, and the helpers that turn
 * settings into XML bytes let whole settings be compared as text. Later tests cover previous
 * periods, the chart axes, the item's JSON and Assign, and a whole application saved and reopened.
 */
#include "dashboards/UDashboardItemNativeChart.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/dashboards/DashboardItemTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/charts/UNativeChartSettingsForTableItem.h"
#include "tables/UTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ForEachReopenedForm;

using lu_test::CurrentLoadSave;
using lu_test::JSONOf;
using lu_test::ErrorText;

// The written bytes serve as a value to compare: two nodes with the same content give the same
// string.
std::string NodeBytes(const TBXMLNodePtr& node) {
  TStringStream stream;
  node->WriteToStream(stream);
  return stream.TakeData();
}

// Asks the registry for the name of the object's class, so the answer follows the object held now
// and not a stored name.
std::string KindOf(const TNativeChartSettings& settings) {
  return NativeChartSettingsRegistry().TypeNameOf(&settings.ChartSettings());
}

// Settings of the kind with every chart member away from its default, and dashboard-item members set.
TNativeChartSettings FilledSettings(const std::string& kind, int seed) {
  // The seed goes into the UIDs of the table, the filter and the five attributes, and into the
  // color. Settings made with different seeds can so be told apart part by part after a load or an
  // Assign.
  TNativeChartSettings settings;
  settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName(kind));
  settings.TableName = {TUID(0x70, seed), "Sales"};
  settings.AllowUserFilters = false;
  settings.ActiveFiltersList.push_back({TUID(0x71, seed), "Region filter"});
  // Taken after SetChartSettings, because the reference must be to the chart object of the wanted
  // kind and not to the default one it takes the place of.
  TNativeChartSettingsBase& chart = settings.ChartSettings();
  chart.XAxisAttribute = {TUID(0xA1, seed), "x"};
  chart.YAxisAttribute = {TUID(0xA2, seed), "y"};
  chart.ColorAttribute = {TUID(0xA3, seed), "color"};
  chart.ColumnAttribute = {TUID(0xA4, seed), "column"};
  chart.RowAttribute = {TUID(0xA5, seed), "row"};
  // Seed 1 gives 0x80112234. The cast keeps the sum unsigned.
  chart.SingleColor = {TUID(), "", 0x80112233u + static_cast<uint32_t>(seed), cmCustom};
  chart.ColumnSorting = nccsSize;
  chart.ColumnSortDirection = nccsdDescending;
  // These two members exist on the bar chart only; for another kind the cast gives null. Both
  // values are the opposite of the defaults, which are false for CompareBar and true for
  // MetricsAsColumns.
  if (auto* bar = dynamic_cast<TBarChartSettings*>(&chart)) {
    bar->CompareBar = true;
    bar->MetricsAsColumns = false;
  }
  return settings;
}

// The chart settings as the XML form writes them, "$type" included: equal texts are equal settings.
std::string ChartText(const TNativeChartSettings& settings) {
  // The same tofromXML both reads and writes, so it needs an object it may change; the copy leaves
  // the caller's const settings alone.
  TNativeChartSettings copy(settings);
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  // Writes the whole settings, so the text also differs when the table or the filters differ.
  // KindText leaves those out.
  copy.tofromXML(CurrentLoadSave(lseSaveXML), node);
  return NodeBytes(node);
}

TEST(NativeChartSettings, ANewOneHoldsADefaultBarChartThatSurvivesTheDocumentForm) {
  TNativeChartSettings settings;
  const auto* bar = dynamic_cast<const TBarChartSettings*>(&settings.ChartSettings());
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->MetricsAsColumns);
  EXPECT_FALSE(bar->CompareBar);
  EXPECT_EQ(bar->ColumnSorting, nccsValue);
  EXPECT_EQ(bar->ColumnSortDirection, nccsdAscending);
  EXPECT_EQ(bar->SingleColor.Color, 0xFF0067DFu);
  EXPECT_EQ(settings.GetNumPeriodPreviousExpression().Text(), "15");

  const TBXMLNodePtr node = MakeBXMLNode("Item");
  settings.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // The chart part has a child element of its own, "Settings", and its "$type" names the kind; the
  // dashboard-item part lies on the element itself.
  EXPECT_EQ(node->FindChild("Settings")->FindChild("$type")->Value(), "nctBarChart");
  TNativeChartSettings loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(ChartText(loaded), ChartText(settings));
}

TEST(NativeChartSettings, LoadingTakesTheStoredKind) {
  // Runs over the registry, so a kind that is registered later is tested without a change here.
  for (const std::string& kind : NativeChartSettingsRegistry().Names()) {
    const TNativeChartSettings written = FilledSettings(kind, 1);
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    TNativeChartSettings(written).tofromXML(CurrentLoadSave(lseSaveXML), node);
    // Begins as a bar chart, so for the other kinds the load has to replace the chart object and
    // not just fill its members.
    TNativeChartSettings loaded;
    loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
    EXPECT_EQ(KindOf(loaded), kind);
    EXPECT_EQ(ChartText(loaded), ChartText(written)) << kind;
    EXPECT_EQ(loaded.TableName.UID, written.TableName.UID) << kind;
  }
}

// The chart settings alone, as the XML form writes them.
std::string KindText(const TNativeChartSettings& settings) {
  TNativeChartSettings copy(settings);
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  // Calls the chart object directly, so table and filters stay out of the text. The test below
  // needs that: there the dashboard-item part changes while the chart must not.
  copy.ChartSettings().tofromXML(CurrentLoadSave(lseSaveXML), node);
  return NodeBytes(node);
}

// The dashboard-item settings are read first; a load that cannot make the stored kind then fails and
// leaves the kind and its members as they were.
TEST(NativeChartSettings, AnUnknownOrMissingKindFailsAfterTheItemSettingsAndKeepsTheChart) {
  // Each row harms a well-formed node in one place. The message quotes the type name that was
  // read, and a missing "$type" or a missing "Settings" reads like an empty one, which is why
  // three rows share their message.
  const struct {
    const char* name;
    std::function<void(const TBXMLNodePtr&)> damage;
    std::string message;
  } rows[] = {
      {"UnknownKind", [](const TBXMLNodePtr& item) { item->FindChild("Settings")->FindChild("$type")->SetValue("nctPieChart"); },
       "Unknown TypeName: nctPieChart, application too new/old?"},
      {"EmptyKind", [](const TBXMLNodePtr& item) { item->FindChild("Settings")->FindChild("$type")->SetValue(""); },
       "Unknown TypeName: , application too new/old?"},
      {"NoKind",
       [](const TBXMLNodePtr& item) {
         const TBXMLNodePtr settings = item->FindChild("Settings");
         settings->RemoveChild(settings->FindChild("$type"));
       },
       "Unknown TypeName: , application too new/old?"},
      {"NoSettings", [](const TBXMLNodePtr& item) { item->RemoveChild(item->FindChild("Settings")); },
       "Unknown TypeName: , application too new/old?"},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    FilledSettings("nctDistributionChart", 2).tofromXML(CurrentLoadSave(lseSaveXML), node);
    row.damage(node);
    // Taken after the damage, so the last check compares with the node exactly as the load found
    // it.
    const std::string before = NodeBytes(node);
    // The node holds a distribution chart made with seed 2, the object a history chart made with
    // seed 3. After the failed load, the seed in a UID tells which of the two it came from.
    TNativeChartSettings settings = FilledSettings("nctHistoryChart", 3);
    const std::string unchanged = KindText(settings);
    EXPECT_EQ(ErrorText<lu::exception>([&] { settings.tofromXML(CurrentLoadSave(lseLoadXML), node); }), row.message)
        << row.name;
    EXPECT_EQ(KindOf(settings), "nctHistoryChart") << row.name;
    EXPECT_EQ(KindText(settings), unchanged) << row.name;
    // The table had seed 3 before. A failed load is therefore not undone: the object is left with
    // the new dashboard-item part beside its old chart part.
    EXPECT_EQ(settings.TableName.UID, TUID(0x70, 2)) << row.name << ": the item settings were read";
    // Still one filter, now that of the document: the list is replaced and not added to.
    ASSERT_EQ(settings.ActiveFiltersList.size(), 1u) << row.name;
    EXPECT_EQ(settings.ActiveFiltersList[0].UID, TUID(0x71, 2)) << row.name;
    // Looking for the missing child must not create it, or merely opening a document would change
    // it.
    EXPECT_EQ(NodeBytes(node), before) << row.name << ": reading adds nothing to the document";
  }
}

// Kept as the stream form has it: it carries the dashboard-item settings only.
TEST(NativeChartSettings, TheStreamFormCarriesOnlyTheDashboardItemSettings) {
  TNativeChartSettings written = FilledSettings("nctHistoryChart", 4);
  TStringStream stream;
  written.tofromStream(lu_test::CurrentSave(), stream);
  TStringStream input(stream.TakeData());
  TNativeChartSettings loaded;
  loaded.tofromStream(lu_test::CurrentLoad(), input);
  EXPECT_EQ(loaded.TableName.UID, written.TableName.UID);
  EXPECT_FALSE(loaded.AllowUserFilters);
  ASSERT_EQ(loaded.ActiveFiltersList.size(), 1u);
  // The written chart was a history chart, but the stream does not say so. The loaded object keeps
  // the bar chart it was built with, and its X axis stays empty.
  EXPECT_EQ(KindOf(loaded), "nctBarChart");
  EXPECT_TRUE(loaded.ChartSettings().XAxisAttribute.UID.empty());
}

TEST(NativeChartSettings, AssignAndCloneCarryTheKindAndItsMembers) {
  for (const std::string& kind : NativeChartSettingsRegistry().Names()) {
    const TNativeChartSettings source = FilledSettings(kind, 5);
    TNativeChartSettings assigned;
    assigned.Assign(source);
    EXPECT_EQ(KindOf(assigned), kind);
    EXPECT_EQ(ChartText(assigned), ChartText(source)) << kind;
    // With a shared chart object, a later change to one of the settings would show in the other.
    EXPECT_NE(&assigned.ChartSettings(), &source.ChartSettings()) << kind << ": a copy, not shared";

    TNativeChartSettings cloneSource(source);
    const std::unique_ptr<TNativeChartSettings> clone = cloneSource.Clone();
    EXPECT_TRUE(typeid(*clone) == typeid(TNativeChartSettings)) << kind;
    EXPECT_EQ(ChartText(*clone), ChartText(source)) << kind;
  }
  // Other dashboard-item settings give their own part only.
  TNativeChartSettings chart = FilledSettings("nctHistoryChart", 6);
  // The chart part alone, written from a copy before the Assign and compared with the same part
  // after it.
  const std::string before = NodeBytes([&] {
    const TBXMLNodePtr node = MakeBXMLNode("Item");
    TNativeChartSettings(chart).ChartSettings().tofromXML(CurrentLoadSave(lseSaveXML), node);
    return node;
  }());
  TDashboardItemSettings plain;
  plain.TableName = {TUID(0x99, 9), "Plain"};
  // The source is of the base class and has no chart to give: the table changes, the history chart
  // stays as it was.
  chart.Assign(plain);
  EXPECT_EQ(chart.TableName.UID, TUID(0x99, 9));
  const TBXMLNodePtr after = MakeBXMLNode("Item");
  chart.ChartSettings().tofromXML(CurrentLoadSave(lseSaveXML), after);
  EXPECT_EQ(NodeBytes(after), before);
}

TEST(NativeChartSettings, TheDataItemsFormKeepsUserFiltersOnceEach) {
  TNativeChartSettingsForTableItem settings;
  // The first and third entry have the same UID under different names. After saving and loading
  // two entries are left, 0x51 and then 0x52, so the UID decides what counts as a repeat and the
  // first place is kept.
  settings.UserFiltersList = {{TUID(0x51, 1), "a"}, {TUID(0x52, 1), "b"}, {TUID(0x51, 1), "a again"}};
  const TBXMLNodePtr node = MakeBXMLNode("ChartSettings");
  settings.tofromXML(CurrentLoadSave(lseSaveXML), node);
  ASSERT_NE(node->FindChild("UserFiltersList"), nullptr);
  TNativeChartSettingsForTableItem loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  ASSERT_EQ(loaded.UserFiltersList.size(), 2u);
  EXPECT_EQ(loaded.UserFiltersList[0].UID, TUID(0x51, 1));
  EXPECT_EQ(loaded.UserFiltersList[1].UID, TUID(0x52, 1));
}

// A period filter whose periods the test does not need.
class TTestPeriod : public TFilterPeriod {
 public:
  // Gives the name and the display name the same text.
  explicit TTestPeriod(const std::string& name) : TFilterPeriod(nullptr) {
    SetName(name);
    FDisplayName = name;
  }
  std::string TypeName() const override { return "TestPeriod"; }
};

class NativeChartPeriods : public lu_test::AttributeFixture {};

TEST_F(NativeChartPeriods, PreviousPeriodsComeFromThePeriodAxisOrTheCompareBar) {
  MakeTable(2);
  TTableItem* period = Table->AddAttribute(std::make_unique<TTestPeriod>("Period"), false, false);
  TTableItem* day = lu_test::AddPlainAttribute(Table, "Day", adtString, {"mo", "tu"});
  // A period on the X axis comes first and gives pfpXPrevious for any kind, even when the compare
  // bar is on, as the second row shows. Without a period axis the compare bar gives pfpCompare,
  // and what is left gives pfpNone.
  const struct {
    const char* name;
    const char* kind;
    const TTableItem* xAxis;
    bool compare;
    TPeriodFilterPrevious expected;
  } rows[] = {
      {"PeriodAxis", "nctHistoryChart", period, false, pfpXPrevious},
      {"PeriodAxisOfABarChartWithCompareBar", "nctBarChart", period, true, pfpXPrevious},
      {"CompareBar", "nctBarChart", day, true, pfpCompare},
      {"PlainBar", "nctBarChart", day, false, pfpNone},
      {"PlainHistory", "nctHistoryChart", day, false, pfpNone},
      {"NoAxis", "nctBarChart", nullptr, false, pfpNone},
  };
  for (const auto& row : rows) {
    TNativeChartSettings settings;
    settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName(row.kind));
    // A row without an axis leaves the UID empty, as a new chart has it.
    if (row.xAxis) settings.ChartSettings().XAxisAttribute.UID = row.xAxis->UID();
    // Only a bar chart has the member, so the compare column has no effect on the history rows.
    if (auto* bar = dynamic_cast<TBarChartSettings*>(&settings.ChartSettings())) bar->CompareBar = row.compare;
    std::vector<TUID> heard;
    // Collects the UIDs that the call reports as dependencies, in the order they are reported.
    const TDependencyCallback callback([&](TUID uid) { heard.push_back(uid); });
    EXPECT_EQ(settings.GetPeriodPreviousType(*Table, callback), row.expected) << row.name;
    // The X axis is reported first, even when its UID is empty. A period axis is reported once
    // more, so PeriodAxis hears the period twice, CompareBar hears the day once and NoAxis hears
    // one empty UID. Leaving out such a report would change the list and fail here.
    std::vector<TUID> expected{settings.ChartSettings().XAxisAttribute.UID};
    if (row.expected == pfpXPrevious) expected.push_back(period->UID());
    EXPECT_EQ(heard, expected) << row.name;
    // The expression context of the chart's settings takes the type for the chart's table too.
    settings.TableName.UID = Table->UID();
    // Built anew for each row, after the table name is set, since the context works out the period
    // type for that table on construction.
    const TDashboardItemOrSettings context(static_cast<const TDashboardItemSettings*>(&settings),
                                           static_cast<const TTable*>(Table));
    EXPECT_EQ(context.Filters.PeriodPreviousType, row.expected) << row.name;
  }
}

// The axes the controls and the end user's sorting read of a chart: the stored references, and the axis
// that repeats per selected attribute (a bar chart's X axis, the rows of a grid history or distribution
// chart) with the chart's table.
TEST_F(NativeChartPeriods, TheChartAxesAnswerTheStoredReferencesAndTheRepeatingAxis) {
  MakeTable(2);
  TTableItem* day = lu_test::AddPlainAttribute(Table, "Day", adtString, {"mo", "tu"});
  TTableItem* region = lu_test::AddPlainAttribute(Table, "Region", adtString, {"n", "s"});
  TTableItem* product = lu_test::AddPlainAttribute(Table, "Product", adtString, {"a", "b"});
  // A bar chart repeats along its X axis whatever its column and row are. The other two kinds
  // repeat along the rows, and only when a row attribute is set: a column alone gives no repeating
  // axis, while a row alone is enough.
  const struct {
    const char* name;
    const char* kind;
    const TTableItem* column;
    const TTableItem* row;
    // The repeating axis: 'x' the X axis, 'r' the rows, 0 none.
    char repeating;
  } rows[] = {
      {"BarAlone", "nctBarChart", nullptr, nullptr, 'x'},
      {"BarWithColumnAndRow", "nctBarChart", region, product, 'x'},
      {"HistoryAlone", "nctHistoryChart", nullptr, nullptr, 0},
      {"HistoryWithColumnOnly", "nctHistoryChart", region, nullptr, 0},
      {"HistoryGrid", "nctHistoryChart", nullptr, product, 'r'},
      {"DistributionGrid", "nctDistributionChart", region, product, 'r'},
      {"DistributionWithColumnOnly", "nctDistributionChart", region, nullptr, 0},
  };
  for (const auto& row : rows) {
    TNativeChartSettings settings;
    settings.TableName.UID = Table->UID();
    settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName(row.kind));
    TNativeChartSettingsBase& chart = settings.ChartSettings();
    chart.XAxisAttribute.UID = day->UID();
    // No attribute of the table was made with this UID. It still comes back unchanged, so the axis
    // getters hand out the stored reference without looking it up.
    chart.YAxisAttribute.UID = TUID(0xA2, 1);
    if (row.column) chart.ColumnAttribute.UID = row.column->UID();
    if (row.row) chart.RowAttribute.UID = row.row->UID();
    // The questions go through the interface, as they do for code that knows only the axes and not
    // the settings class.
    const INativeChartAxes& axes = settings;
    EXPECT_EQ(axes.ColumnAttributeUID(), chart.ColumnAttribute.UID) << row.name;
    EXPECT_EQ(axes.RowAttributeUID(), chart.RowAttribute.UID) << row.name;
    EXPECT_EQ(axes.YAxisAttributeUID(), TUID(0xA2, 1)) << row.name;
    const auto repeating = axes.DuplicableAxis(*Table->MultiDataSet, NoDependencyTracking);
    // Stops the test when the presence is wrong, because the lines below dereference the result.
    ASSERT_EQ(repeating.has_value(), row.repeating != 0) << row.name;
    if (!repeating) continue;
    EXPECT_EQ(repeating->Table, Table) << row.name;
    // Day is the X axis in all rows, and Product is the row attribute wherever 'r' is expected.
    EXPECT_EQ(repeating->Attribute, row.repeating == 'x' ? day->UID() : product->UID()) << row.name;
  }
}

// The dashboard keeps the address of App, so App has to come first here. SetUp fixes the seed
// before a test makes its first item.
class NativeChartItem : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  TApplication App{nullptr};
  TDashboard Dashboard{&App};

  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }
};

TEST_F(NativeChartItem, ConstructedAndLoadedFromAnEmptyElementAlike) {
  const lu::owning_ptr<TDashboardItem> created = CreateDashboardItem("DashelNativeChart", &Dashboard);
  auto* chart = dynamic_cast<TDashboardItemNativeChart*>(created.get());
  ASSERT_NE(chart, nullptr);
  EXPECT_EQ(chart->Name, "") << "a new chart has no name until the designer gives it one";
  EXPECT_EQ(chart->Position, dtBottomPane);
  EXPECT_TRUE(chart->Settings.TableName.UID.empty());
  EXPECT_EQ(KindOf(chart->Settings), "nctBarChart");
  // The item exposes its own settings object, so whoever edits through GetSettings edits the
  // chart.
  EXPECT_EQ(chart->GetSettings(), &chart->Settings);
  EXPECT_EQ(chart->GetSettingsTagName(), "");
  EXPECT_FALSE(chart->IsContainer());

  TDashboardItemNativeChart made(&Dashboard, "Sales", dtLeftPane, TUID(0x70, 1));
  // The constructor gets a table UID and no name, and the name stays empty: nothing looks it up.
  EXPECT_EQ(made.Settings.TableName.UID, TUID(0x70, 1));
  EXPECT_EQ(made.Settings.TableName.Name, "");
  // An element without settings names no chart kind, which the settings refuse.
  const TBXMLNodePtr empty = MakeBXMLNode("Item");
  EXPECT_EQ(ErrorText<lu::exception>([&] { made.tofromXML(CurrentLoadSave(lseLoadXML), empty); }),
            "Unknown TypeName: , application too new/old?");
}

TEST_F(NativeChartItem, JSONNamesTheChartKindInBothForms) {
  const struct {
    const char* kind;
    const char* chartType;
  } rows[] = {{"nctBarChart", "nctBarChart"},
              {"nctHistoryChart", "nctHistoryChart"},
              {"nctDistributionChart", "nctDistributionChart"}};
  for (const auto& row : rows) {
    TDashboardItemNativeChart chart(&Dashboard, "Sales", dtLeftPane);
    // The kind is set after construction, so the JSON has to ask the current chart object for it;
    // an item that kept its first kind would report a bar chart in all rows.
    chart.Settings.SetChartSettings(NativeChartSettingsRegistry().CreateByTypeName(row.kind));
    EXPECT_EQ(
        JSONOf(chart, true),
        std::string("{\"type\":\"dashel\",\"subtype\":\"DashelNativeChart\",\"chartType\":\"") + row.chartType + "\"}")
        << row.kind;
    TJSONObject base;
    // The qualified call skips the virtual override and writes the base item's members alone,
    // without the chart type.
    chart.TDashboardItem::WriteJSON(base, false);
    std::string expected = base.GetJSON();
    // Takes off the closing brace, so that the chart type can be added as the last member and the
    // object closed again.
    expected.pop_back();
    EXPECT_EQ(JSONOf(chart, false), expected + ",\"chartType\":\"" + row.chartType + "\"}") << row.kind;
  }
}

TEST_F(NativeChartItem, ALoadedChartKeepsNoAlwaysShowCompleteAttribute) {
  TDashboardItemNativeChart chart(&Dashboard, "Sales", dtLeftPane, TUID(0x70, 1));
  // Given both a UID and a name, because the load has to empty both.
  chart.Settings.AlwaysShowComplete = {{TUID(0xAC, 1), "Complete"}};
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  chart.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // The chart that was saved still has its reference, so the clearing belongs to loading and a
  // save leaves the open chart unchanged.
  EXPECT_EQ(chart.Settings.AlwaysShowComplete.UID, TUID(0xAC, 1)) << "saving changes nothing";
  TDashboardItemNativeChart read(&Dashboard, "", dtTab);
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(read.Settings.AlwaysShowComplete.UID.empty());
  EXPECT_EQ(read.Settings.AlwaysShowComplete.Name, "");
  // Table and UID did arrive, which shows that the load worked and dropped just the one reference.
  EXPECT_EQ(read.Settings.TableName.UID, TUID(0x70, 1));
  EXPECT_EQ(read.UID(), chart.UID());
}

TEST_F(NativeChartItem, AssignCopiesTheSettingsOfANativeChart) {
  TDashboardItemNativeChart source(&Dashboard, "Source", dtRightPane);
  // A history chart differs from the bar chart that each copy starts with, so the copy has to
  // change its kind as well as its members.
  source.Settings.Assign(FilledSettings("nctHistoryChart", 4));
  for (const bool keepUID : {false, true}) {
    TDashboardItemNativeChart copy(&Dashboard, "", dtTab);
    copy.Assign(source, keepUID);
    EXPECT_EQ(copy.UID() == source.UID(), keepUID);
    EXPECT_EQ(copy.Name, "Source");
    EXPECT_EQ(ChartText(copy.Settings), ChartText(source.Settings));
    // Equal text from two separate objects: the copy can be edited without touching its source.
    EXPECT_NE(&copy.Settings.ChartSettings(), &source.Settings.ChartSettings());
  }
  TDashboardItemView view(&Dashboard, "View", dtTab);
  TDashboardItemNativeChart copy(&Dashboard, "", dtTab);
  // Filled before the Assign, so that a reset to the default bar chart would be noticed.
  copy.Settings.Assign(FilledSettings("nctDistributionChart", 5));
  const std::string kept = ChartText(copy.Settings);
  copy.Assign(view, false);
  EXPECT_EQ(copy.Name, "View");
  // The view gives its name but no chart settings. The text compared here covers table and filters
  // too, so those are kept as well.
  EXPECT_EQ(ChartText(copy.Settings), kept);
}

// A new application whose dashboard holds a native chart of each kind, every setting away from its
// default; saved and opened again, each chart keeps its settings.
class NativeChartDocument : public testing::Test {
 protected:
  TApplication App{nullptr};

  void SetUp() override {
    // Seeded before the application is set up, so the UIDs generated during set-up follow the
    // fixed seed too.
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    // The set-up above has to come first: front() needs a dashboard to be there.
    TDashboard& dashboard = *App.NavInfo().FDashboards.front();
    // Grows by one for each kind, so the three added charts differ in table, filter and
    // attributes, and a mix-up between them would show.
    int seed = 10;
    for (const std::string& kind : NativeChartSettingsRegistry().Names()) {
      // Opening drops active filters that name no item of the application, so each chart's filter exists.
      auto filter = std::make_unique<TAttributePlain>(nullptr, kind + " filter", adtString, std::vector<std::string>{});
      // Has to match the filter that FilledSettings puts in for this chart. In the first round
      // seed is 10, so the filter gets (0x71, 11); the ++seed below then passes 11, which names
      // the same UID. The order matters: after the increment, seed + 1 would be one too high.
      filter->SetUID(TUID(0x71, seed + 1));
      App.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(filter), false, false);
      auto item = std::make_unique<TDashboardItemNativeChart>(&dashboard, kind + " chart", dtLeftPane);
      // Filled while the item is still held here, since the next line gives it away to the
      // dashboard.
      item->Settings.Assign(FilledSettings(kind, ++seed));
      dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    }
  }

  // Lists the charts in the order of Dashels and skips other items. Comparing two such lists
  // therefore also checks that no chart was lost, added or moved.
  static std::vector<std::string> ChartTexts(const TApplication& app) {
    std::vector<std::string> texts;
    for (const auto& item : app.NavInfo().FDashboards.front()->Dashels)
      if (const auto* chart = dynamic_cast<const TDashboardItemNativeChart*>(item.get()))
        texts.push_back(KindOf(chart->Settings) + ": " + ChartText(chart->Settings));
    return texts;
  }
};

TEST_F(NativeChartDocument, EveryChartKeepsItsSettingsThroughSaveAndReopen) {
  // Read before the document is written, so the expected texts come from the application as it was
  // built.
  const std::vector<std::string> expected = ChartTexts(App);
  // Three kinds plus the chart that a new application already has. The count also makes sure that
  // the comparison below is not between two empty lists.
  ASSERT_EQ(expected.size(), 4u) << "the new application's chart and one of each kind";
  const TBXMLDocumentPtr document = App.WriteApplicationDocument(nullptr);
  // The document itself, and through the bytes of both containers, as project files hold it.
  ForEachReopenedForm(document, [&](const char* form, TApplication& reopened) {
    // Runs for each form the helper reopens; the form's name in the message tells which one
    // failed.
    EXPECT_EQ(ChartTexts(reopened), expected) << form;
  });
}

}  // namespace
}  // namespace DudizezAzevoz

namespace DudizezAzevoz {
namespace {

// Only a native chart item's entry carries chart axes, and they are its own settings'.
TEST_F(NativeChartItem, OnlyANativeChartsEntryCarriesItsChartAxes) {
  TDashboardItemNativeChart chart(&Dashboard, "Sales", dtLeftPane);
  TDashboardItemView view(&Dashboard, "Table", dtCenterPane);
  // The entry points at the item's own settings and holds no copy, so the pointer is good only as
  // long as the item lives.
  EXPECT_EQ(EntryOf(chart).NativeChart, static_cast<const INativeChartAxes*>(&chart.Settings));
  // Null is the normal answer for an item that is not a native chart, so a reader of the entry has
  // to test for it before asking for axes.
  EXPECT_EQ(EntryOf(view).NativeChart, nullptr);
}

}  // namespace
}  // namespace DudizezAzevoz
