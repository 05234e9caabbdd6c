/*
 * Covers the settings of the three native chart kinds from creation by type name, through loading,
 * saving and assigning, to the render settings that describe the levels and columns to draw. The
 * first tests need no table and work on settings objects and document nodes alone. The resolution
 * tests share a fixture with a small table, metrics and selectors, and a callback that records
 * every UID it is told about. A chart is configured through references to table items, rendered
 * against that table, and checked for its levels, their columns and expressions, the recorded
 * dependencies, or the message of the failure.
 */
#include "dashboards/UNativeChartSettings.h"

#include "actions/UTableItemAction.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::IsSupersetOf;

// A selector whose selection the test sets.
class TTestSelector : public TControlSelector {
 public:
  // May be changed after the selector has been added to a table; that is how two selectors can be
  // made to select each other.
  std::vector<TUID> Selected;

  explicit TTestSelector(const std::string& name) : TControlSelector(nullptr, TMadeInCode{}) {
    SetName(name);
    FDisplayName = name;
  }
  // Gives the same answer for whichever table item asks.
  std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem&) const override { return Selected; }
  std::string TypeName() const override { return "TestSelector"; }
};

// An action that exists only to be refused as a chart level; it has no values of its own.
class TTestAction : public TTableItemAction {
 public:
  explicit TTestAction(const std::string& name) {
    SetName(name);
    FDisplayName = name;
  }
  std::string TypeName() const override { return "TestAction"; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Null gives an empty reference, which in the tables of cases below means that nothing is chosen
// for that role.
TTableItemRef Ref(const TTableItem* item) {
  TTableItemRef ref;
  if (item != nullptr) {
    ref.UID = item->UID();
    ref.Name = item->Name();
  }
  return ref;
}

std::string TypeNameOf(const TNativeChartSettingsBase& chart) {
  return NativeChartSettingsRegistry().TypeNameOf(&chart);
}

// The order is part of the expectation because the type list written to JSON follows it. Comparing
// typeid demands exactly the named class; a class derived from it would not pass.
TEST(NativeChartSettingsTypes, NamesInRegistryOrderCreateExactlyTheirKinds) {
  EXPECT_EQ(NativeChartSettingsRegistry().Names(),
            (std::vector<std::string>{"nctHistoryChart", "nctDistributionChart", "nctBarChart"}));
  const struct {
    const char* name;
    TNativeChartType type;
    const std::type_info& kind;
  } rows[] = {{"nctHistoryChart", nctHistoryChart, typeid(THistoryChartSettings)},
              {"nctDistributionChart", nctDistributionChart, typeid(TDistributionChartSettings)},
              {"nctBarChart", nctBarChart, typeid(TBarChartSettings)}};
  for (const auto& row : rows) {
    const auto chart = NativeChartSettingsRegistry().CreateByTypeName(row.name);
    EXPECT_TRUE(typeid(*chart) == row.kind) << row.name;
    EXPECT_EQ(chart->ChartType(), row.type) << row.name;
    EXPECT_EQ(TypeNameOf(*chart), row.name) << row.name;
  }
  // The full registered name is needed: without its "nct" the name is unknown and raises an error
  // that repeats it.
  EXPECT_EQ(ErrorText<lu::exception>([] { NativeChartSettingsRegistry().CreateByTypeName("BarChart"); }),
            "Unknown TypeName: BarChart, application too new/old?");
}

// A bar chart starts with metric columns on and the comparison off. Several tests below rely on
// this, either by leaving the options alone or by switching the metric columns off.
TEST(NativeChartSettingsTypes, NewKindsHaveTheDefaults) {
  const TBarChartSettings bar;
  EXPECT_FALSE(bar.CompareBar);
  EXPECT_TRUE(bar.MetricsAsColumns);
  EXPECT_EQ(bar.ColumnSorting, nccsValue);
  EXPECT_EQ(bar.ColumnSortDirection, nccsdAscending);
  EXPECT_EQ(bar.SingleColor, (TLUColor{TUID(), "", 0xFF0067DFu, cmCustom}));
  for (const TTableItemRef* ref :
       {&bar.XAxisAttribute, &bar.YAxisAttribute, &bar.ColorAttribute, &bar.ColumnAttribute, &bar.RowAttribute})
    EXPECT_TRUE(ref->UID.empty());
  EXPECT_EQ(THistoryChartSettings().DefaultXAxisBinning(), ma100);
  EXPECT_EQ(TDistributionChartSettings().DefaultXAxisBinning(), ma20);
}

// Every member away from its default, so that a member a form loses shows.
void FillMembers(TNativeChartSettingsBase& chart) {
  // Each reference has a UID of its own, so two members exchanged while saving or loading are
  // noticed as well as a lost one.
  chart.XAxisAttribute = {TUID(0xA1, 1), "x"};
  chart.YAxisAttribute = {TUID(0xA2, 1), "y"};
  chart.ColorAttribute = {TUID(0xA3, 1), "color"};
  chart.ColumnAttribute = {TUID(0xA4, 1), "column"};
  chart.RowAttribute = {TUID(0xA5, 1), "row"};
  chart.SingleColor = {TUID(), "", 0x80112233u, cmCustom};
  chart.ColumnSorting = nccsSize;
  chart.ColumnSortDirection = nccsdDescending;
  // Only bar charts have these two options; for the other kinds the cast gives null and the shared
  // members are all there is to fill.
  if (auto* bar = dynamic_cast<TBarChartSettings*>(&chart)) {
    bar->CompareBar = true;
    bar->MetricsAsColumns = false;
  }
}

// References by UID: documents keep the names only for passes that ask for them.
void ExpectSameMembers(const TNativeChartSettingsBase& a, const TNativeChartSettingsBase& b, const std::string& where) {
  EXPECT_EQ(TypeNameOf(a), TypeNameOf(b)) << where;
  // The pairs hold pointers to the members, so the five references are compared in one loop
  // without copying them.
  for (const auto& [x, y] : {std::pair(&a.XAxisAttribute, &b.XAxisAttribute), std::pair(&a.YAxisAttribute, &b.YAxisAttribute),
                             std::pair(&a.ColorAttribute, &b.ColorAttribute),
                             std::pair(&a.ColumnAttribute, &b.ColumnAttribute), std::pair(&a.RowAttribute, &b.RowAttribute)}) {
    EXPECT_EQ(x->UID, y->UID) << where;
  }
  EXPECT_EQ(a.SingleColor, b.SingleColor) << where;
  EXPECT_EQ(a.ColumnSorting, b.ColumnSorting) << where;
  EXPECT_EQ(a.ColumnSortDirection, b.ColumnSortDirection) << where;
  const auto* barA = dynamic_cast<const TBarChartSettings*>(&a);
  const auto* barB = dynamic_cast<const TBarChartSettings*>(&b);
  // Charts of different kinds have already been reported by the comparison of type names, so the
  // bar options are compared only where both sides have them.
  if (barA && barB) {
    EXPECT_EQ(barA->CompareBar, barB->CompareBar) << where;
    EXPECT_EQ(barA->MetricsAsColumns, barB->MetricsAsColumns) << where;
  }
}

// Three kinds, new or filled, in two forms make twelve round trips. The new charts show that
// defaults survive, the filled ones that no member is dropped.
TEST(NativeChartSettingsForms, EveryKindRoundTripsInEveryForm) {
  const struct {
    const char* name;
    TLoadSaveEnum save;
    TLoadSaveEnum load;
  } forms[] = {{"XML", lseSaveXML, lseLoadXML}, {"Json", lseSaveJson, lseLoadJson}};
  for (const std::string& kind : NativeChartSettingsRegistry().Names()) {
    for (const bool filled : {false, true}) {
      for (const auto& form : forms) {
        const std::string where = kind + (filled ? " filled " : " new ") + form.name;
        const auto chart = NativeChartSettingsRegistry().CreateByTypeName(kind);
        if (filled) FillMembers(*chart);
        const TBXMLNodePtr node = MakeBXMLNode("Settings");
        chart->tofromXML(CurrentLoadSave(form.save), node);
        // A missing tag is read as an empty string, so it fails the comparison with the kind and
        // is not dereferenced.
        EXPECT_EQ(node->FindChild("$type") ? node->FindChild("$type")->Value() : "", kind) << where;
        // Loading goes into a fresh object. Whatever the node does not supply keeps its default or
        // is reset, and so differs from a filled chart.
        const auto loaded = NativeChartSettingsRegistry().CreateByTypeName(kind);
        loaded->tofromXML(CurrentLoadSave(form.load), node);
        ExpectSameMembers(*loaded, *chart, where);
      }
    }
  }
}

// Kept as the stored form has it: charts written before the bar options existed show no metric columns.
TEST(NativeChartSettingsForms, AStoredBarChartWithoutTheOptionsLoadsBothFalse) {
  TBarChartSettings written;
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  written.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // Confirms that the default true was really written, so the false at the end comes from the
  // removed node.
  EXPECT_EQ(node->FindChild("MetricsAsColumns")->Value(), "True");
  node->RemoveChild(node->FindChild("MetricsAsColumns"));
  node->RemoveChild(node->FindChild("CompareBar"));
  TBarChartSettings loaded;
  // Set against the expected result: CompareBar is false in a new chart, so without this line the
  // test could not tell a load that resets it from one that ignores it. MetricsAsColumns is true
  // from the start.
  loaded.CompareBar = true;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_FALSE(loaded.MetricsAsColumns);
  EXPECT_FALSE(loaded.CompareBar);
}

// The type tag is present in every row except the one whose context listens to member names. The
// list of possible types appears only in the two JSON modes. Enum descriptions appear there too,
// and also in XML when the context asks for type information.
TEST(NativeChartSettingsForms, TypeTagAndEnumDescriptionsFollowTheModeAndTheContext) {
  TLoadSaveContext names;
  // The function does nothing; having one set is enough to leave out the type tag.
  names.OnMemberName = [](const std::string&) {};
  TLoadSaveContext typeInfo;
  typeInfo.WriteTypeInfo = true;
  const struct {
    const char* name;
    TLoadSaveEnum mode;
    TLoadSaveContext* context;
    bool typeTag;
    bool typeList;
    bool enumDescription;
  } rows[] = {
      {"XML", lseSaveXML, nullptr, true, false, false},
      {"Hash", lseSaveForHash, nullptr, true, false, false},
      {"Json", lseSaveJson, nullptr, true, true, true},
      {"FrontEndJson", lseSaveFrontEndJson, nullptr, true, true, true},
      {"XMLWithTypeInfo", lseSaveXML, &typeInfo, true, false, true},
      {"XMLHearingMemberNames", lseSaveXML, &names, false, false, false},
  };
  for (const auto& row : rows) {
    THistoryChartSettings chart;
    const TBXMLNodePtr node = MakeBXMLNode("Settings");
    chart.tofromXML(CurrentLoadSave(row.mode, row.context), node);
    const TBXMLNodePtr tag = node->FindChild("$type");
    EXPECT_EQ(tag != nullptr, row.typeTag) << row.name;
    if (tag) {
      EXPECT_EQ(tag->Value(), "nctHistoryChart") << row.name;
    }
    const TBXMLNodePtr list = node->FindChild("$type-$type");
    // Stops the test if the presence is not as expected; the block below reads the node's
    // children.
    ASSERT_EQ(list != nullptr, row.typeList) << row.name;
    if (list) {
      EXPECT_EQ(list->FindChild("type")->Value(), "TypeTag") << row.name;
      std::vector<std::string> values;
      for (const TBXMLNodePtr& value : ChildNodesOf(list->FindChild("values"))) values.push_back(value->Value());
      EXPECT_THAT(values, ElementsAre("nctHistoryChart", "nctDistributionChart", "nctBarChart")) << row.name;
    }
    // The descriptions of the two enums come together, so the presence of the first one also
    // decides whether the second is looked at.
    const TBXMLNodePtr sorting = node->FindChild("ColumnSorting-$type");
    ASSERT_EQ(sorting != nullptr, row.enumDescription) << row.name;
    if (sorting) {
      EXPECT_EQ(sorting->FindChild("type")->Value(), "EnumValue") << row.name;
      EXPECT_EQ(sorting->FindChild("size")->Value(), "2") << row.name;
      EXPECT_EQ(sorting->FindChild("name")->Value(), "TNativeChartColumnSorting") << row.name;
      EXPECT_EQ(node->FindChild("ColumnSortDirection-$type")->FindChild("name")->Value(),
                "TNativeChartColumnSortDirection")
          << row.name;
    }
  }
}

// Copying between different kinds takes over what they share. A bar chart filled from a history
// chart gets its axis and sort direction but keeps its own true and false for the two options; a
// distribution chart filled from a bar chart receives the row and the colour.
TEST(NativeChartSettingsForms, AssignCopiesTheBaseAlwaysAndTheBarOptionsOnlyBetweenBarCharts) {
  THistoryChartSettings history;
  FillMembers(history);
  TBarChartSettings barFromHistory;
  barFromHistory.Assign(history);
  EXPECT_TRUE(barFromHistory.MetricsAsColumns) << "a bar chart keeps its own options";
  EXPECT_FALSE(barFromHistory.CompareBar);
  EXPECT_EQ(barFromHistory.XAxisAttribute.UID, history.XAxisAttribute.UID);
  EXPECT_EQ(barFromHistory.ColumnSortDirection, nccsdDescending);

  TBarChartSettings bar;
  FillMembers(bar);
  TBarChartSettings copy;
  copy.Assign(bar);
  ExpectSameMembers(copy, bar, "bar from bar");
  TDistributionChartSettings distribution;
  distribution.Assign(bar);
  // Assign copies the name of a reference along with its UID, whereas the comparison after loading
  // looks at the UID only.
  EXPECT_EQ(distribution.RowAttribute.Name, "row");
  EXPECT_EQ(distribution.SingleColor, bar.SingleColor);
}

// A table "T" of three records with text attributes and metrics, and a second table "Other".
class NativeChartResolution : public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    // Makes the table with three records first; each attribute added to it below supplies one
    // value per record.
    MakeTable(3);
    Region = lu_test::AddPlainAttribute(Table, "Region", adtString, {"n", "s", "n"});
    Product = lu_test::AddPlainAttribute(Table, "Product", adtString, {"a", "b", "c"});
    Channel = lu_test::AddPlainAttribute(Table, "Channel", adtString, {"web", "shop", "web"});
    // The only metric here with a context metric. Its text "recordcount" appears as
    // "count(records)" in the rendered expressions, which shows that it is expanded on the way.
    Revenue = AddMetric("Revenue", "count(records) * 2", {{"Share", "recordcount"}});
    // Yields text, so it can be added as a metric but is refused as the size of a chart.
    Text = AddMetric("Text", "'words'");
    Other = AddTestTable("Other", TUID(0x77, 7), 2);
    // Belongs to the other table, so a chart on the main table cannot find it.
    Elsewhere = lu_test::AddPlainAttribute(Other, "Elsewhere", adtString, {"p", "q"});
  }

  // Each pair in contexts becomes a context metric with a label and an expression. The table takes
  // ownership of the metric, and the returned pointer stays usable as long as the table keeps it.
  TTableItemMetric* AddMetric(const std::string& name, const std::string& expression,
                              const std::vector<std::pair<std::string, std::string>>& contexts = {}) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->SetName(name);
    metric->FDisplayName = name;
    metric->MutableTypedSettings().ExpressionString.SetText(expression);
    for (const auto& [label, text] : contexts) {
      TMetricContext& context = metric->MutableTypedSettings().Contexts.emplace_back();
      context.Label = label;
      context.Expression.SetText(text);
    }
    return static_cast<TTableItemMetric*>(Table->AddAttribute(std::move(metric), false, false));
  }
  // The selection is stored as UIDs in the given order, which later becomes the order of the
  // levels. An empty list makes a selector with nothing selected.
  TTestSelector* AddSelector(const std::string& name, const std::vector<const TTableItem*>& selected) {
    auto selector = std::make_unique<TTestSelector>(name);
    for (const TTableItem* item : selected) selector->Selected.push_back(item->UID());
    return static_cast<TTestSelector*>(Table->AddAttribute(std::move(selector), false, false));
  }

  TNativeChartRenderSettings Render(const TNativeChartSettingsBase& chart) {
    return chart.CreateRenderSettings(*Table, Callback);
  }
  TUID EmptyLevel() { return EmptyLevelAttribute(*Table)->UID(); }

  // Grows with every render and every resolution. A test that wants to know what a single call
  // reported has to clear it first.
  std::set<TUID> Heard;
  // The callback writes into Heard of this same fixture object.
  TDependencyCallback Callback{[this](TUID uid) { Heard.insert(uid); }};
  TTableItem* Region = nullptr;
  TTableItem* Product = nullptr;
  TTableItem* Channel = nullptr;
  TTableItemMetric* Revenue = nullptr;
  TTableItemMetric* Text = nullptr;
  lu_test::tables::TTestTable* Other = nullptr;
  TTableItem* Elsewhere = nullptr;
};

std::vector<TUID> LevelAttributes(const TNativeChartRenderSettings& settings) {
  std::vector<TUID> uids;
  for (const TNativeChartLevel& level : settings.NativeChartLevels) uids.push_back(level.LevelAttribute.UID);
  return uids;
}

// A column attribute turns a bar chart into a grid, while a row alone changes nothing there. For
// the other two kinds a column alone gives several levels, and in a history chart a row gives a
// grid with or without a column. A selector with nothing selected counts as no column for the bar
// chart.
TEST_F(NativeChartResolution, MultiplicityFollowsTheColumnAndRowAttributes) {
  TTestSelector* nothing = AddSelector("Nothing", {});
  const struct {
    const char* name;
    const char* kind;
    const TTableItem* column;
    const TTableItem* row;
    TNativeChartMultiplicity expected;
  } rows[] = {
      {"BarAlone", "nctBarChart", nullptr, nullptr, ncmSingle},
      {"BarWithColumn", "nctBarChart", Region, nullptr, ncmGrid},
      {"BarWithRowAlone", "nctBarChart", nullptr, Product, ncmSingle},
      {"BarWithUnselectedColumnSelector", "nctBarChart", nothing, nullptr, ncmSingle},
      {"HistoryAlone", "nctHistoryChart", nullptr, nullptr, ncmSingle},
      {"HistoryWithColumn", "nctHistoryChart", Region, nullptr, ncmMultiLevel},
      {"HistoryWithRow", "nctHistoryChart", nullptr, Product, ncmGrid},
      {"HistoryWithColumnAndRow", "nctHistoryChart", Region, Product, ncmGrid},
      {"DistributionWithColumn", "nctDistributionChart", Region, nullptr, ncmMultiLevel},
  };
  for (const auto& row : rows) {
    const auto chart = NativeChartSettingsRegistry().CreateByTypeName(row.kind);
    chart->ColumnAttribute = Ref(row.column);
    chart->RowAttribute = Ref(row.row);
    // Cleared for each row, so that dependencies of an earlier row cannot satisfy the check.
    // Column and row must both be reported even if they do not affect the result; for an unset one
    // this is the empty UID.
    Heard.clear();
    EXPECT_EQ(GetChartMultiplicity(*chart, *Table, Callback), row.expected) << row.name;
    EXPECT_TRUE(Heard.contains(chart->ColumnAttribute.UID) && Heard.contains(chart->RowAttribute.UID)) << row.name;
  }
}

TEST_F(NativeChartResolution, ABarChartOverAnXSelectorHasALevelPerSelectedAttribute) {
  // Channel, Region, Product differs from the order in which the attributes were added, so the
  // levels can be seen to follow the selection.
  TTestSelector* axis = AddSelector("Axis", {Channel, Region, Product});
  TBarChartSettings chart;
  chart.XAxisAttribute = Ref(axis);
  chart.YAxisAttribute = Ref(Revenue);
  // Otherwise the context metric Share would add a column of its own, and the last level would
  // have three columns instead of two.
  chart.MetricsAsColumns = false;
  const TNativeChartRenderSettings settings = Render(chart);
  EXPECT_EQ(settings.ChartMultiplicity, ncmSingle);
  EXPECT_THAT(LevelAttributes(settings), ElementsAre(Channel->UID(), Region->UID(), Product->UID()));
  for (const TNativeChartLevel& level : settings.NativeChartLevels) {
    // Each level remembers the selector it came from, although its own attribute is the selected
    // one.
    EXPECT_EQ(level.OriginalSelector.UID, axis->UID());
    EXPECT_TRUE(level.LevelAttribute.Name.empty());
    EXPECT_FALSE(level.StackedLevel);
    EXPECT_EQ(level.AcceptsDataTypes, 0x39FFu);
    ASSERT_FALSE(level.Columns.empty());
    // The first column of each level shows the value as a label. It carries the selection, and the
    // cell can be selected, but it is not the default column; that role goes to the bar.
    const TNativeChartColumn& text = level.Columns.front();
    EXPECT_EQ(text.ColumnType, cctText);
    EXPECT_EQ(text.ColumnLabel, level.LevelAttribute.UID);
    EXPECT_TRUE(text.SendSelectionIndex);
    EXPECT_TRUE(text.IsCellSelectable);
    EXPECT_FALSE(text.IsDefaultColumn);
    ASSERT_EQ(text.Expressions.size(), 1u);
    EXPECT_EQ(text.Expressions[0].Expression.Text(), "value");
    EXPECT_EQ(text.Expressions[0].OutputFieldName, "label");
  }
  EXPECT_EQ(settings.NativeChartLevels[0].Columns.size(), 1u);
  EXPECT_EQ(settings.NativeChartLevels[1].Columns.size(), 1u);
  // The three levels have one, one and two columns: only the innermost one carries the bar for the
  // size metric.
  const std::vector<TNativeChartColumn>& last = settings.NativeChartLevels[2].Columns;
  ASSERT_EQ(last.size(), 2u) << "the bar column sits on the last level";
  EXPECT_EQ(last[1].ColumnType, cctBar);
  EXPECT_EQ(last[1].ColumnLabel, Revenue->UID());
  EXPECT_TRUE(last[1].IsDefaultColumn);
  EXPECT_FALSE(last[1].SendSelectionIndex);
  // The size metric is identified by UID alone; its name is left empty.
  EXPECT_EQ(settings.SizeMetric.UID, Revenue->UID());
  EXPECT_TRUE(settings.SizeMetric.Name.empty());
}

// The four texts of a column expression in one comparable value, so that a whole column can be
// checked against a written list.
struct TExpressionText {
  std::string Field;
  std::string Vector;
  std::string Label;
  std::string Text;
  bool operator==(const TExpressionText&) const = default;
};

// GoogleTest finds this function through the type's namespace and uses it to print readable values
// when a comparison fails.
void PrintTo(const TExpressionText& e, std::ostream* out) {
  *out << "{" << e.Field << ", " << e.Vector << ", " << e.Label << ", " << e.Text << "}";
}

std::vector<TExpressionText> TextsOf(const TNativeChartColumn& column) {
  std::vector<TExpressionText> texts;
  for (const TNativeChartColumnExpression& e : column.Expressions)
    texts.push_back({e.OutputFieldName, e.OutputVectorName, e.Label, e.Expression.Text()});
  return texts;
}

// With a comparison every expression is written twice, once over the records inside the active
// period and once over those outside it. For Revenue this turns "count(records) * 2" into one
// filtered count and its negated twin, both still multiplied by 2. The context metric doubles as
// well, so two expressions become four, with the metric itself before its contexts.
TEST_F(NativeChartResolution, TheBarColumnCountsTheRecordsOfItsPeriods) {
  // Serves as size when the chart has no metric; its display name becomes the label, so the
  // expected texts are built from it.
  const TTableItemMetric* count = Table->DefaultCountRecordsMetric();
  const std::string countName = count->DisplayName();
  const struct {
    const char* name;
    bool compare;
    const TTableItem* metric;
    std::vector<TExpressionText> expected;
  } rows[] = {
      {"DefaultCount", false, nullptr, {{"size", "metric", countName, "count(records)"}}},
      {"DefaultCountComparing",
       true,
       nullptr,
       {{"size", "metric", countName, "count(filter(records, activeperiodfilter))"},
        {"compareSize", "compareMetric", countName, "count(filter(records, not activeperiodfilter))"}}},
      {"MetricWithContext",
       false,
       Revenue,
       {{"size", "metric", "Revenue", "count(records) * 2"}, {"", "metric", "Share", "count(records)"}}},
      {"MetricWithContextComparing",
       true,
       Revenue,
       {{"size", "metric", "Revenue", "count(filter(records, activeperiodfilter)) * 2"},
        {"compareSize", "compareMetric", "Revenue", "count(filter(records, not activeperiodfilter)) * 2"},
        {"", "metric", "Share", "count(filter(records, activeperiodfilter))"},
        {"", "compareMetric", "Share", "count(filter(records, not activeperiodfilter))"}}},
  };
  for (const auto& row : rows) {
    TBarChartSettings chart;
    chart.CompareBar = row.compare;
    // Keeps the context metric inside the bar column, so that each case has exactly the label and
    // the bar.
    chart.MetricsAsColumns = false;
    chart.YAxisAttribute = Ref(row.metric);
    const TNativeChartRenderSettings settings = Render(chart);
    EXPECT_EQ(settings.ShowCompareBar, row.compare) << row.name;
    // A bar chart without an X axis still gets one level, based on the empty attribute of the
    // table. Its text cell cannot be selected.
    EXPECT_THAT(LevelAttributes(settings), ElementsAre(EmptyLevel())) << row.name << ": no X axis";
    const std::vector<TNativeChartColumn>& columns = settings.NativeChartLevels.at(0).Columns;
    ASSERT_EQ(columns.size(), 2u) << row.name;
    EXPECT_FALSE(columns[0].IsCellSelectable) << row.name << ": the empty level";
    EXPECT_EQ(columns[1].ColumnType, row.compare ? cctCompareBar : cctBar) << row.name;
    EXPECT_EQ(TextsOf(columns[1]), row.expected) << row.name;
    EXPECT_EQ(settings.SizeMetric.UID, row.metric ? row.metric->UID() : count->UID()) << row.name;
  }
}

// The metric columns are on by default, so the three columns are the label, the bar and Share. The
// extra column holds one expression: with a comparison it counts only the active period and gets
// no counterpart for the other records.
TEST_F(NativeChartResolution, MetricsAsColumnsAddAColumnPerContextMetric) {
  for (const bool compare : {false, true}) {
    TBarChartSettings chart;
    chart.XAxisAttribute = Ref(Region);
    chart.YAxisAttribute = Ref(Revenue);
    chart.CompareBar = compare;
    Heard.clear();
    const TNativeChartRenderSettings settings = Render(chart);
    const std::vector<TNativeChartColumn>& columns = settings.NativeChartLevels.at(0).Columns;
    ASSERT_EQ(columns.size(), 3u) << compare;
    const TNativeChartColumn& share = columns[2];
    EXPECT_EQ(share.ColumnType, cctText);
    EXPECT_FALSE(share.SendSelectionIndex);
    EXPECT_FALSE(share.IsDefaultColumn);
    EXPECT_TRUE(Heard.contains(share.ColumnLabel)) << "the context metric is a dependency";
    EXPECT_THAT(TextsOf(share),
                ElementsAre(TExpressionText{"context", "", "Share",
                                            compare ? "count(filter(records, activeperiodfilter))" : "count(records)"}));
  }
}

// The levels run from the outside in: the two row attributes, then the column, then the axis. That
// makes four, because the column selector has nothing selected but still takes a level, filled
// with the empty attribute.
TEST_F(NativeChartResolution, AGridHistoryChartOrdersRowsColumnAndAxis) {
  TTestSelector* rows = AddSelector("Rows", {Region, Product});
  TTestSelector* columns = AddSelector("Columns", {});
  THistoryChartSettings chart;
  chart.XAxisAttribute = Ref(Channel);
  chart.RowAttribute = Ref(rows);
  chart.ColumnAttribute = Ref(columns);
  const TNativeChartRenderSettings settings = Render(chart);
  EXPECT_EQ(settings.ChartMultiplicity, ncmGrid);
  EXPECT_THAT(LevelAttributes(settings), ElementsAre(Region->UID(), Product->UID(), EmptyLevel(), Channel->UID()));
  const std::vector<TNativeChartLevel>& levels = settings.NativeChartLevels;
  EXPECT_EQ(levels[0].OriginalSelector.UID, rows->UID());
  EXPECT_EQ(levels[1].OriginalSelector.UID, rows->UID());
  // The empty level still names the selector it stands for, so its origin is not lost.
  EXPECT_EQ(levels[2].OriginalSelector.UID, columns->UID());
  EXPECT_FALSE(levels[0].StackedLevel);
  EXPECT_FALSE(levels[1].StackedLevel);
  // Rows are not stacked; the column and the axis are.
  EXPECT_TRUE(levels[2].StackedLevel);
  EXPECT_TRUE(levels[3].StackedLevel);
  EXPECT_FALSE(levels[0].Columns.at(0).IsDefaultColumn);
  EXPECT_TRUE(levels[1].Columns.at(0).IsDefaultColumn) << "the last row attribute";
  EXPECT_FALSE(levels[2].Columns.at(0).IsDefaultColumn) << "the empty level";
  EXPECT_FALSE(levels[2].Columns.at(0).IsCellSelectable);
  // No binning is set on the chart, so the level uses the default of the history chart.
  EXPECT_EQ(levels[3].Binning, ma100);
  EXPECT_EQ(levels[3].AcceptsDataTypes, 0x38u);
  // On the axis level label and bar share one column, unlike a bar chart, where the label has a
  // text column of its own.
  ASSERT_EQ(levels[3].Columns.size(), 1u);
  EXPECT_EQ(levels[3].Columns[0].ColumnType, cctBar);
  EXPECT_TRUE(levels[3].Columns[0].SendSelectionIndex);
  EXPECT_EQ(levels[3].Columns[0].ColumnLabel, Channel->UID());
  // The label, the size and the context of the default count metric (which has none).
  ASSERT_EQ(levels[3].Columns[0].Expressions.size(), 2u);
  EXPECT_EQ(levels[3].Columns[0].Expressions[1].OutputFieldName, "size");
}

// With no row, the column level comes first and takes the default column, the place that the last
// row attribute has in a grid.
TEST_F(NativeChartResolution, AMultiLevelDistributionChartSortsOnItsColumnLevel) {
  TDistributionChartSettings chart;
  chart.XAxisAttribute = Ref(Channel);
  chart.ColumnAttribute = Ref(Region);
  const TNativeChartRenderSettings settings = Render(chart);
  EXPECT_EQ(settings.ChartMultiplicity, ncmMultiLevel);
  EXPECT_THAT(LevelAttributes(settings), ElementsAre(Region->UID(), Channel->UID()));
  EXPECT_TRUE(settings.NativeChartLevels[0].Columns.at(0).IsDefaultColumn);
  // The default binning of this kind, which differs from that of a history chart.
  EXPECT_EQ(settings.NativeChartLevels[1].Binning, ma20);
  EXPECT_EQ(settings.NativeChartLevels[1].AcceptsDataTypes, 0x1C6u);
}

// For these two kinds the X axis is required for any level. Without it the size metric is not
// resolved either, although one is set; the colour attribute still is, and the single colour keeps
// its default.
TEST_F(NativeChartResolution, HistoryChartsWithoutXAxisHaveNoLevels) {
  for (const char* kind : {"nctHistoryChart", "nctDistributionChart"}) {
    const auto chart = NativeChartSettingsRegistry().CreateByTypeName(kind);
    chart->YAxisAttribute = Ref(Revenue);
    chart->ColorAttribute = Ref(Region);
    const TNativeChartRenderSettings settings = Render(*chart);
    EXPECT_TRUE(settings.NativeChartLevels.empty()) << kind;
    EXPECT_TRUE(settings.SizeMetric.UID.empty()) << kind;
    EXPECT_EQ(settings.ColorAttribute.UID, Region->UID()) << kind;
    EXPECT_EQ(settings.SingleColor.Color, DefaultSingleColor) << kind;
  }
}

// The options are independent bits. With none of them a selector gives its first selected
// attribute, and an unset reference or an empty selection gives nothing. The fallback replaces
// that nothing by the empty level, and skipping the lookup returns the selector itself.
TEST_F(NativeChartResolution, LevelResolutionOptions) {
  TTestSelector* nothing = AddSelector("Nothing", {});
  TTestSelector* two = AddSelector("Two", {Product, Region});
  const struct {
    const char* name;
    const TTableItem* item;
    uint32_t options;
    std::vector<TUID> expected;
  } rows[] = {
      {"AttributeAsItIs", Region, 0, {Region->UID()}},
      {"NoneWithoutFallback", nullptr, 0, {}},
      {"NoneFallsBackToTheEmptyLevel", nullptr, lroEmptyLevelFallback, {EmptyLevel()}},
      {"UnselectedSelectorGivesNothing", nothing, 0, {}},
      {"UnselectedSelectorFallsBack", nothing, lroEmptyLevelFallback, {EmptyLevel()}},
      {"SelectorGivesItsFirst", two, 0, {Product->UID()}},
      {"SelectorGivesAllWhenAsked", two, lroAllSelected, {Product->UID(), Region->UID()}},
      {"SkippingTheLookupTakesTheSelectorItself", two, lroSkipLookup, {two->UID()}},
  };
  for (const auto& row : rows) {
    // A local copy for each row, because the function may change the reference it is given.
    TTableItemRef reference = Ref(row.item);
    Heard.clear();
    EXPECT_EQ(ResolveLevelAttributes(*Table, reference, Callback, row.options), row.expected) << row.name;
    // Looking up an item reports it as a dependency; with the lookup skipped nothing is heard. An
    // unset reference is reported too, with its empty UID.
    EXPECT_EQ(Heard.contains(reference.UID), (row.options & lroSkipLookup) == 0) << row.name;
  }
  // A switch stands for its target, and the reference is moved to it.
  auto switchItem = std::make_unique<TTableItemSwitch>(nullptr);
  switchItem->SetName("Switch");
  switchItem->FDisplayName = "Switch";
  // The expression yields the name of the attribute to switch to, here Region.
  switchItem->FExpressionString.SetText("'Region'");
  TTableItem* switched = Table->AddAttribute(std::move(switchItem), false, false);
  TTableItemRef reference = Ref(switched);
  EXPECT_EQ(ResolveLevelAttributes(*Table, reference, Callback, 0), std::vector<TUID>{Region->UID()});
  // The caller's reference now holds the target's UID and no name, so the old name cannot be
  // mistaken for that of the target.
  EXPECT_EQ(reference.UID, Region->UID());
  EXPECT_TRUE(reference.Name.empty());
}

// Asking again returns the same object, so repeated rendering does not fill the table with empty
// attributes. Each table has its own.
TEST_F(NativeChartResolution, TheEmptyLevelAttributeIsMadeOncePerTable) {
  TAttributeExpression* first = EmptyLevelAttribute(*Table);
  EXPECT_EQ(EmptyLevelAttribute(*Table), first);
  EXPECT_THAT(first->Name(), testing::StartsWith("LU_Empty_Level"));
  // A single space, not an empty string.
  EXPECT_EQ(first->DisplayName(), " ");
  EXPECT_EQ(first->TempAttributeFor, taEmptyLevelAttribute);
  EXPECT_EQ(first->Table(), Table);
  TAttributeExpression* other = EmptyLevelAttribute(*Other);
  EXPECT_NE(other, first);
  EXPECT_EQ(other->Table(), Other);
}

// The selectors are dependencies as well as what they select, because a change to either alters
// the chart. Product is heard although a row adds no level to a bar chart, which is why only
// Channel and Region appear as levels.
TEST_F(NativeChartResolution, TheCallbackHearsEveryAttributeSelectorAndMetric) {
  TTestSelector* axis = AddSelector("Axis", {Channel});
  TTestSelector* size = AddSelector("Size", {Revenue});
  TBarChartSettings chart;
  chart.XAxisAttribute = Ref(axis);
  chart.YAxisAttribute = Ref(size);
  chart.ColumnAttribute = Ref(Region);
  chart.RowAttribute = Ref(Product);
  const TNativeChartRenderSettings settings = Render(chart);
  EXPECT_THAT(LevelAttributes(settings), ElementsAre(Channel->UID(), Region->UID()));
  EXPECT_EQ(settings.SizeMetric.UID, Revenue->UID());
  EXPECT_THAT(Heard, IsSupersetOf({axis->UID(), Channel->UID(), size->UID(), Revenue->UID(), Region->UID(),
                                   Product->UID()}));
  chart.ColorAttribute = Ref(Channel);
  Heard.clear();
  Render(chart);
  EXPECT_TRUE(Heard.contains(Channel->UID())) << "the colour attribute";
  // The callback is called without asking whether it holds a function, and calling an empty
  // std::function throws this exception. Callers that want no tracking need a callback that can be
  // called.
  EXPECT_THROW(chart.CreateRenderSettings(*Table, TDependencyCallback(nullptr)), std::bad_function_call);
}

// Each row configures a chart that cannot be drawn: the construction fails with the row's message.
TEST_F(NativeChartResolution, ChartsThatCannotBeDrawnFail) {
  TTestSelector* nothing = AddSelector("Nothing", {});
  TTestSelector* first = AddSelector("First", {});
  TTestSelector* second = AddSelector("Second", {first});
  // Closes the circle: First selects Second, which already selects First. It can only be set once
  // both exist.
  first->Selected = {second->UID()};
  TTableItem* action = Table->AddAttribute(std::make_unique<TTestAction>("Go"), false, false);
  // The metric itself is a number and only its context is text, so the failure shows that contexts
  // are checked as well.
  TTableItemMetric* textContext = AddMetric("WithTextContext", "count(records)", {{"Name", "'n'"}});
  // Selecting a metric for a level is refused just like naming it directly, so the check applies
  // to what a selector gives and not only to the reference.
  TTestSelector* metricAxis = AddSelector("MetricAxis", {Revenue});
  // The lambdas refer to the local items above and run within this test. Each starts from a new
  // bar chart and changes one role, so a failure can be traced to that role.
  const struct {
    const char* name;
    std::function<void(TBarChartSettings&)> configure;
    std::string message;
  } rows[] = {
      {"LevelInAnotherTable", [&](TBarChartSettings& c) { c.XAxisAttribute = Ref(Elsewhere); },
       "Tableitem not found." + Elsewhere->UID().ToString()},
      {"MetricAsLevel", [&](TBarChartSettings& c) { c.XAxisAttribute = Ref(Revenue); },
       "Metric not allowed on this level"},
      {"MetricSelectedForALevel", [&](TBarChartSettings& c) { c.XAxisAttribute = Ref(metricAxis); },
       "Metric not allowed on this level"},
      {"ActionAsColumn", [&](TBarChartSettings& c) { c.ColumnAttribute = Ref(action); },
       "Actions not allowed on levels"},
      {"AttributeAsSize", [&](TBarChartSettings& c) { c.YAxisAttribute = Ref(Region); },
       Region->LogName() + " is not a metric."},
      {"TextSizeMetric", [&](TBarChartSettings& c) { c.YAxisAttribute = Ref(Text); },
       "Cannot use '" + Text->LogName() + "' as size metric. String type metrics are not allowed."},
      {"TextContextMetric", [&](TBarChartSettings& c) { c.YAxisAttribute = Ref(textContext); },
       "Cannot use 'Name' as size metric. String type metrics are not allowed."},
      {"SizeSelectorWithoutSelection", [&](TBarChartSettings& c) { c.YAxisAttribute = Ref(nothing); },
       "selector Nothing has nothing selected."},
      {"SizeSelectorsSelectingEachOther", [&](TBarChartSettings& c) { c.YAxisAttribute = Ref(first); },
       "selector First has nothing selected."},
  };
  for (const auto& row : rows) {
    TBarChartSettings chart;
    row.configure(chart);
    // The circle of selectors ends with the same kind of message as an empty selection and names
    // the selector the chart refers to, so resolving it comes to an end. A text context is named
    // by its label, not by the metric's log name.
    EXPECT_EQ(ErrorText<std::logic_error>([&] { Render(chart); }), row.message) << row.name;
  }
}

// A level's accepted data types are the data-type set member: an array with its description in the
// JSON forms; both forms read back the same set.
TEST(NativeChartLevelForm, AcceptedDataTypesAreADataTypeSet) {
  TNativeChartLevel level;
  // The same set that the axis level of a history chart accepts in the test above.
  level.AcceptsDataTypes = 0x38;
  const TBXMLNodePtr json = MakeBXMLNode("Level");
  level.tofromXML(CurrentLoadSave(lseSaveJson), json);
  const TBXMLNodePtr array = json->FindChild("AcceptsDataTypes");
  // Both nodes must exist before their contents are read, so a missing one ends the test.
  ASSERT_TRUE(array);
  EXPECT_EQ(array->FType, lutArray);
  ASSERT_TRUE(json->FindChild("AcceptsDataTypes-$type"));
  EXPECT_EQ(json->FindChild("AcceptsDataTypes-$type")->FindChild("type")->Value(), "EnumSet");
  const std::pair<TLoadSaveEnumDef, TLoadSaveEnumDef> forms[] = {{lseSaveXML, lseLoadXML}, {lseSaveJson, lseLoadJson}};
  for (const auto& [save, load] : forms) {
    // Each form gets a node of its own, since writing XML and JSON into the same one would mix
    // their children.
    const TBXMLNodePtr node = MakeBXMLNode("Level");
    level.tofromXML(CurrentLoadSave(save), node);
    TNativeChartLevel read;
    read.tofromXML(CurrentLoadSave(load), node);
    EXPECT_EQ(read.AcceptsDataTypes, 0x38u) << static_cast<int>(save);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
