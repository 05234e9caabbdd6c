#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"

#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/exception.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::CacheRoundTrip;
using lu_test::NameUID;

// A filter control that selects nothing.
class TChartFilter : public lu_test::tableitems::TTestControl {
 public:
  using TTestControl::TTestControl;

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// One native chart on a dashboard, over the data table "T" with two filter controls of its own and
// one that the end user selects in.
class NativeChartData : public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(3);
    Active = AddControl("Active")->UID();
    User = AddControl("User")->UID();
    TTableItemControl* selection = AddControl("Selection");
    Selection = selection->UID();
    selection->FUserFilterKind = ufSelection;
    App.AddUserFilter(*selection);
    Color = lu_test::AddPlainAttribute(Table, "Color", adtString, {"a", "b", "c"})->UID();
    auto dashboard = std::make_unique<TDashboard>(&App);
    Chart.UID = dashboard->Dashels.Add(std::make_unique<TDashboardItemNativeChart>(dashboard.get(), "chart", dtCenterPane))->UID();
    dashboard->FUID = TUID::CreateUnique();
    App.NavInfo().FDashboards.Dashboards.Add(std::move(dashboard));
  }
  // Each control filters on an attribute of its own, so that no two are equal filters.
  TTableItemControl* AddControl(const std::string& name, TTable* table = nullptr) {
    auto control = std::make_unique<TChartFilter>(nullptr);
    control->SetUID(NameUID(name));
    control->SetName(name);
    control->FDisplayName = name;
    control->FAttributeName = TTableItemRef{{NameUID(name + " attribute"), name + " attribute"}};
    TTable* owner = table != nullptr ? table : Table;
    auto* added = static_cast<TTableItemControl*>(owner->AddAttribute(std::move(control), false, false));
    DataSet.AddToAttributeUIDCache(added);
    return added;
  }
  TTableItemPropagatedSelectedRecords* FilterDataOf(TTableItemNativeChartDataAndValues& data) {
    auto* values = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(data));
    if (values == nullptr) return nullptr;
    return dynamic_cast<TTableItemPropagatedSelectedRecords*>(
        DataSet.GetAttributeByUIDNoCreate(values->TypedSettings().VisibleData.UID));
  }
  TNativeChartSettingsForTableItem Settings(bool allowUserFilters) const {
    TNativeChartSettingsForTableItem settings;
    settings.ActiveFiltersList.push_back(Ref(Active));
    settings.UserFiltersList.push_back(Ref(User));
    settings.AllowUserFilters = allowUserFilters;
    settings.ChartSettings().ColorAttribute.UID = Color;
    return settings;
  }
  static TControlRef Ref(const TUID& uid) {
    TControlRef ref;
    ref.UID = uid;
    return ref;
  }
  TTableItem* ValuesOf(TTableItemNativeChartDataAndValues& data) {
    const TUID uid = data.TypedInitializedOutput()->NativeChartValues.UID;
    return DataSet.GetAttributeByUIDNoCreate(uid);
  }
  std::set<TUID> ControlsOf(const TTableItemPropagatedSelectedRecords& filterData) {
    std::set<TUID> uids;
    for (const TControlRef& ref : filterData.FControls) uids.insert(ref.UID);
    return uids;
  }

  TUID Active, User, Selection, Color;
  TDashboardItemRef Chart;
};

TEST_F(NativeChartData, EqualRequestsShareTheItemAndTheValuesItem) {
  TTableItemNativeChartDataAndValues* first = GetNativeChartDataAndValuesItem(*Table, Chart, Settings(true));
  TTableItemNativeChartDataAndValues* again = GetNativeChartDataAndValuesItem(*Table, Chart, Settings(true));
  EXPECT_EQ(first, again);
  EXPECT_EQ(first->DisplayName(), "chart data and values");
  EXPECT_EQ(first->TempAttributeFor, taNativeChartValues);
  EXPECT_EQ(first->Availability(), aaPrivate);

  auto* values = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(*first));
  ASSERT_NE(values, nullptr);
  EXPECT_EQ(values->Table(), Table);
  EXPECT_EQ(values->TempAttributeFor, taNativeChartValues);
  EXPECT_TRUE(first->TypedInitializedOutput()->NativeChartValues.Name.empty());
  // The item reads the visible data and the values item, and is recomputed when either changes.
  const TUID visible = values->TypedSettings().VisibleData.UID;
  EXPECT_THAT(first->Dependencies(), testing::IsSupersetOf({visible, values->UID(), Color}));

  // Another colour attribute is another request: another chart item and another values item, over the
  // same visible data.
  TNativeChartSettingsForTableItem other = Settings(true);
  other.ChartSettings().ColorAttribute = TTableItemRef();
  TTableItemNativeChartDataAndValues* changed = GetNativeChartDataAndValuesItem(*Table, Chart, other);
  EXPECT_NE(changed, first);
  auto* otherValues = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(*changed));
  ASSERT_NE(otherValues, nullptr);
  EXPECT_NE(otherValues, values);
  EXPECT_EQ(otherValues->TypedSettings().VisibleData.UID, visible);
}

// Whether the chart allows user filters decides how its visible data is filtered: a chart that is
// not the active item is filtered by the end user's selections only when it allows user filters.
// The user filters it lists act on it either way.
TEST_F(NativeChartData, UserFiltersDecideTheVisibleData) {
  const struct {
    const char* name;
    bool allow;
    TFilterBySelectionFilters expected;
    bool selectionActs;
  } rows[] = {
      {"AllowsUserFilters", true, fsfFilteredBySelectionFilters, true},
      {"RefusesUserFilters", false, fsfNotFilteredBySelectionFilters, false},
  };
  for (const auto& row : rows) {
    TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, Settings(row.allow));
    auto* values = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(*data));
    ASSERT_NE(values, nullptr) << row.name;
    auto* filterData = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
        DataSet.GetAttributeByUIDNoCreate(values->TypedSettings().VisibleData.UID));
    ASSERT_NE(filterData, nullptr) << row.name;
    EXPECT_EQ(filterData->Table(), Table) << row.name;
    EXPECT_TRUE(filterData->Initialized()) << row.name;
    EXPECT_EQ(filterData->FIsFilteredBySelectionFilters, row.expected) << row.name;
    std::set<TUID> expected{Active, User};
    if (row.selectionActs) expected.insert(Selection);
    EXPECT_EQ(ControlsOf(*filterData), expected) << row.name;
    // The expressions of the chart see its filters and its previous-period settings.
    const TDashboardItemExpressionSettings& context = values->TypedSettings().DashboardItemExpressionSettings;
    ASSERT_EQ(context.ActiveFilterList.size(), 1u) << row.name;
    EXPECT_EQ(context.ActiveFilterList[0].UID, Active) << row.name;
    EXPECT_EQ(context.PeriodPreviousType, pfpNone) << row.name;
    EXPECT_EQ(context.NumPeriodPrevious.Text(), "15") << row.name;
  }
}

// The chart's filters are the controls of the whole data set, not only of its own table: the filter
// data carries a control of a joined table along its join path.
TEST_F(NativeChartData, AFilterOfAnotherTableFiltersTheChart) {
  TTable* other = AddTestTable("U", TUID::CreateUnique(), 2);
  const TUID joined = AddControl("Joined", other)->UID();
  TNativeChartSettingsForTableItem settings = Settings(false);
  settings.ActiveFiltersList.push_back(Ref(joined));
  TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, settings);
  TTableItemPropagatedSelectedRecords* filterData = FilterDataOf(*data);
  ASSERT_NE(filterData, nullptr);
  EXPECT_EQ(ControlsOf(*filterData), (std::set<TUID>{Active, joined, User}));
  EXPECT_THAT(data->Dependencies(), testing::Contains(joined));
}

// An own filter for which an equal selection filter of the end user stands is left out, whether or
// not the selection filters themselves filter the chart.
TEST_F(NativeChartData, AnOwnFilterThatASelectionFilterStandsForIsLeftOut) {
  TTableItemControl* same = AddControl("Same");
  same->FAttributeName = DataSet.GetAttributeByUIDNoCreate(Selection)->AsTableItemControl()->FAttributeName;
  const struct {
    const char* name;
    bool allow;
    std::set<TUID> expected;
  } rows[] = {
      {"AllowsUserFilters", true, {Active, User, Selection}},
      {"RefusesUserFilters", false, {Active, User}},
  };
  for (const auto& row : rows) {
    TNativeChartSettingsForTableItem settings = Settings(row.allow);
    settings.ActiveFiltersList.push_back(Ref(same->UID()));
    TTableItemPropagatedSelectedRecords* filterData =
        FilterDataOf(*GetNativeChartDataAndValuesItem(*Table, Chart, settings));
    ASSERT_NE(filterData, nullptr) << row.name;
    EXPECT_EQ(ControlsOf(*filterData), row.expected) << row.name;
  }
}

TEST_F(NativeChartData, ValuesOfAChartWithoutLevelsAreEmpty) {
  TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, Settings(true));
  auto* chart = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(*data));
  ASSERT_NE(chart, nullptr);
  // The same visible data with a request of no levels.
  TTableItemNativeChartValues* values = CreateChartValuesItem(
      *Table, Chart, *DataSet.GetAttributeByUIDNoCreate(chart->TypedSettings().VisibleData.UID),
      TNativeChartRenderSettings(), chart->TypedSettings().DashboardItemExpressionSettings);
  const TTableItemNativeChartValues::TOutput& output = *values->TypedInitializedOutput();
  EXPECT_TRUE(values->FFatalErrors.empty());
  EXPECT_EQ(output.VisibleData.UID, values->TypedSettings().VisibleData.UID);
  EXPECT_EQ(output.ChartType, nctBarChart);
  EXPECT_TRUE(output.Messages.empty());
  EXPECT_TRUE(std::isinf(output.MaxSize) && output.MaxSize < 0);
  EXPECT_TRUE(std::isinf(output.MinSize) && output.MinSize > 0);
  EXPECT_EQ(output.Sorting, TEndUserChartSorting::TChartSortState());
}

TEST_F(NativeChartData, TheValuesRequestCarriesTheResolvedLevels) {
  TNativeChartSettingsForTableItem settings = Settings(true);
  settings.ChartSettings().XAxisAttribute.UID = Color;
  TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, settings);
  auto* values = dynamic_cast<TTableItemNativeChartValues*>(ValuesOf(*data));
  ASSERT_NE(values, nullptr);
  const TNativeChartRenderSettings& request = values->TypedSettings().ChartSettings;
  ASSERT_EQ(request.NativeChartLevels.size(), 1u);
  const TNativeChartLevel& level = request.NativeChartLevels[0];
  EXPECT_EQ(level.LevelAttribute.UID, Color);
  ASSERT_EQ(level.Columns.size(), 2u);
  EXPECT_EQ(level.Columns[0].ColumnType, cctText);
  EXPECT_EQ(level.Columns[1].ColumnType, cctBar);
  EXPECT_EQ(request.SizeMetric.UID, Table->DefaultCountRecordsMetric()->UID());
  EXPECT_THAT(data->Dependencies(), testing::Contains(Color));

  // The stored request keeps its levels.
  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  TTableItemNativeChartValues::TSettings stored = values->TypedSettings();
  stored.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TTableItemNativeChartValues::TSettings loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  ASSERT_EQ(loaded.ChartSettings.NativeChartLevels.size(), 1u);
  EXPECT_EQ(loaded.ChartSettings.NativeChartLevels[0].LevelAttribute.UID, Color);
  ASSERT_EQ(loaded.ChartSettings.NativeChartLevels[0].Columns.size(), 2u);
  EXPECT_EQ(loaded.ChartSettings.NativeChartLevels[0].Columns[1].Expressions.size(),
            level.Columns[1].Expressions.size());
  EXPECT_EQ(loaded.ChartSettings.NativeChartLevels[0].Columns[1].Expressions[0].Expression.Text(),
            level.Columns[1].Expressions[0].Expression.Text());
}

// The settings of both items are read in their one form whatever the document's minor version: records
// of an older form are kept out by the data cache's own format step, not by the document's version.
TEST_F(NativeChartData, CachedSettingsAreReadAtEveryMinorVersion) {
  TTableItemNativeChartDataAndValues::TSettings data;
  data.ChartSettings.Assign(Settings(true));
  TTableItemNativeChartValues::TSettings values;
  const struct {
    const char* name;
    std::function<void(const TLoadSave&, const TBXMLNodePtr&)> tofrom;
  } rows[] = {
      {"ChartData", [&](const TLoadSave& ls, const TBXMLNodePtr& node) { data.tofromXML(ls, node); }},
      {"ChartValues", [&](const TLoadSave& ls, const TBXMLNodePtr& node) { values.tofromXML(ls, node); }},
  };
  for (const auto& row : rows) {
    const TBXMLNodePtr node = MakeBXMLNode("Settings");
    row.tofrom(lu_test::CurrentLoadSave(lseSaveXML), node);
    // 210 is the minor version this build writes; earlier builds wrote 213.
    for (const int32_t minor : {210, 213})
      EXPECT_EQ(ErrorText<lu::exception>([&] {
                  row.tofrom(lu_test::VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, minor), node);
                }),
                "(no exception)")
          << row.name << " " << minor;
  }
}

// Visible data that is missing or of another kind ends the values item with an error.
TEST_F(NativeChartData, ValuesWithoutVisibleDataFail) {
  const TUID notVisibleData = Color;
  TTableItem* color = DataSet.GetAttributeByUIDNoCreate(notVisibleData);
  ASSERT_NE(color, nullptr);
  TTableItemNativeChartValues* values = CreateChartValuesItem(*Table, Chart, *color, TNativeChartRenderSettings(),
                                                              TDashboardItemExpressionSettings());
  values->EnsureInitialized();
  EXPECT_EQ(values->FFatalErrors, std::set<std::string>{"native chart values require visible data."});
}

TEST_F(NativeChartData, OutputsSurviveTheCache) {
  TTableItemNativeChartDataAndValues::TOutput data;
  data.NativeChartValues.UID = NameUID("values");
  data.NativeChartValues.Name = "not stored";
  const auto readData = CacheRoundTrip(data);
  EXPECT_EQ(readData->NativeChartValues.UID, NameUID("values"));
  EXPECT_TRUE(readData->NativeChartValues.Name.empty());

  TTableItemNativeChartValues::TOutput values;
  values.MaxSize = 7.5;
  values.MinSize = -1;
  values.Messages = {"b", "a"};
  values.ChartType = nctDistributionChart;
  values.VisibleData.UID = NameUID("visible");
  values.Sorting.Direction = usdAscending;
  values.Sorting.SortItem = NameUID("sorted");
  values.Sorting.ValueIndex = 3;
  values.SingleColor.Color = 0xFF102030u;
  const auto read = CacheRoundTrip(values);
  EXPECT_EQ(read->MaxSize, 7.5);
  EXPECT_EQ(read->MinSize, -1);
  EXPECT_EQ(read->Messages, values.Messages);
  EXPECT_EQ(read->ChartType, nctDistributionChart);
  EXPECT_EQ(read->VisibleData.UID, NameUID("visible"));
  EXPECT_EQ(read->Sorting, values.Sorting);
  EXPECT_EQ(read->SingleColor, values.SingleColor);
}

// A stored values record that this program cannot hold is refused, never half read.
TEST_F(NativeChartData, DamagedValuesRecordsAreRefused) {
  TStringStream good;
  TTableItemNativeChartValues::TOutput values;
  values.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), good);
  const std::string bytes = good.Data();
  // Offsets: two doubles, the size metric, the metric text (flag and "{"), then the column count.
  const size_t uidSize = [&] {
    TStringStream uid;
    TUID empty;
    TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion)
        .tofromBinaryUID(uid, empty);
    return uid.Data().size();
  }();
  const size_t columns = 16 + uidSize + 1 + 4 + 1;
  // The chart type comes before the sorting (direction, value index, UID) and the single colour.
  const size_t chartType = bytes.size() - (4 + 4 + uidSize) - (uidSize + 4 + 4) - 4;
  const struct {
    const char* name;
    size_t offset;
    char byte;
    std::string message;
  } rows[] = {
      {"ColumnsPresentButMissing", columns, 1, "Stream Read Error"},
      {"ChartTypeBeyondLast", chartType, 3, "Invalid enum value: 3"},
  };
  for (const auto& row : rows) {
    std::string damaged = bytes;
    damaged[row.offset] = row.byte;
    TStringStream stream(damaged);
    TTableItemNativeChartValues::TOutput read;
    EXPECT_EQ(ErrorText<lu::exception>([&] {
                read.tofromStream(
                    TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
              }),
              row.message)
        << row.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
