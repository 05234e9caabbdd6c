/*
 * Exercises the item that holds the sorting an end user chose for a dashboard chart. A click goes
 * through setEndUserState, which derives the next State from the state the caller passes in, the
 * clicked attribute and a value index, and stores it as the item's input; the computed output then
 * carries the same state to readers. Tests reach the item through GetEndUserChartSorting with a
 * reference to the dashboard item. Input() stays empty until the first click, while the output
 * falls back to a default State, so tests that dereference Input() have to click first.
 */
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

using lu_test::AddPlainAttribute;
using lu_test::ErrorText;
using State = TEndUserChartSorting::TChartSortState;

// Two native charts and a view item on one dashboard; the charts draw over attributes of the global
// table, and the data table "T" has a text attribute of its own.
class ChartSorting : public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    TTable* global = DataSet.GetGlobalTable();
    // Only UIDs are kept, because a State names its sorting item by UID. Name and Amount are free
    // attributes, while Month and Region become the column and row of the chart, which changes the
    // direction a first click gives.
    Text = AddPlainAttribute(global, "Name", adtString, {"a"})->UID();
    Number = AddPlainAttribute(global, "Amount", adtInteger, {"1"})->UID();
    Column = AddPlainAttribute(global, "Month", adtString, {"m"})->UID();
    Row = AddPlainAttribute(global, "Region", adtString, {"r"})->UID();
    MakeTable(1);
    DataTableText = AddPlainAttribute(Table, "Label", adtString, {"x"})->UID();
    // The items are added while the dashboard is still held here. Moving it into the application
    // hands over ownership without moving the dashboard itself, so the raw pointers Chart, Other
    // and View stay usable.
    auto dashboard = std::make_unique<TDashboard>(&App);
    Chart = AddItem<TDashboardItemNativeChart>(*dashboard);
    Chart->Settings.ChartSettings().ColumnAttribute.UID = Column;
    Chart->Settings.ChartSettings().RowAttribute.UID = Row;
    Other = AddItem<TDashboardItemNativeChart>(*dashboard);
    View = AddItem<TDashboardItemView>(*dashboard);
    dashboard->FUID = TUID::CreateUnique();
    App.NavInfo().FDashboards.Dashboards.Add(std::move(dashboard));
  }
  // The dashboard takes ownership. The cast relies on Add returning the very item that was passed
  // in.
  template <class T>
  T* AddItem(TDashboard& dashboard) {
    return static_cast<T*>(dashboard.Dashels.Add(std::make_unique<T>(&dashboard, "chart", dtCenterPane)));
  }
  // Finds the sorting item by the dashboard item's UID alone; the reference's name stays unset. It
  // accepts a view item as well, since a wrong kind is refused only when a click is applied.
  TEndUserChartSorting* Sorting(const TDashboardItem& item) {
    TDashboardItemRef ref;
    ref.UID = item.UID();
    return GetEndUserChartSorting(ref, App, NoDependencyTracking);
  }
  // InitializedOutput computes the item first when needed, so the result reflects the latest
  // stored input. The state is returned as a copy.
  State Output(TEndUserChartSorting& sorting) {
    return static_cast<TEndUserChartSorting::TOutput*>(sorting.InitializedOutput())->State;
  }

  TUID Text, Number, Column, Row, DataTableText;
  TDashboardItemNativeChart* Chart = nullptr;
  TDashboardItemNativeChart* Other = nullptr;
  TDashboardItemView* View = nullptr;
};

// A click on the current item flips the direction, and one on another item starts a new sorting. A
// new sorting is descending except for a text attribute of the global table that is neither the
// chart's row nor its column: Name starts ascending, but Region, Month and the data table's Label
// start descending.
TEST_F(ChartSorting, AClickTogglesTheSortingItemAndStartsOthersByKind) {
  const State none;
  const struct {
    const char* name;
    State current;
    TUID clicked;
    // The index arrives as text and -1 in a State stands for no column. The match is one-sided:
    // going from -1 to "3" on the same item still toggles, but going from 3 to no column starts
    // anew. Only the low 32 bits count: 4294967299 is 2^32 + 3 and gives 3.
    std::string valueIndex;
    State expected;
  } rows[] = {
      {"NumberStartsDescending", none, Number, "", {usdDescending, Number, -1}},
      {"SecondClickAscends", {usdDescending, Number, -1}, Number, "", {usdAscending, Number, -1}},
      {"ThirdClickDescends", {usdAscending, Number, -1}, Number, "", {usdDescending, Number, -1}},
      {"TextStartsAscending", {usdAscending, Number, -1}, Text, "", {usdAscending, Text, -1}},
      {"RowAttributeStartsDescending", none, Row, "", {usdDescending, Row, -1}},
      {"ColumnAttributeStartsDescending", none, Column, "", {usdDescending, Column, -1}},
      {"TextOfTheDataTableStartsDescending", none, DataTableText, "", {usdDescending, DataTableText, -1}},
      {"NoColumnThenAColumnToggles", {usdDescending, Number, -1}, Number, "3", {usdAscending, Number, 3}},
      {"SameColumnToggles", {usdAscending, Number, 3}, Number, "3", {usdDescending, Number, 3}},
      {"OtherColumnIsANewSorting", {usdAscending, Number, 3}, Number, "4", {usdDescending, Number, 4}},
      {"NoColumnAfterAColumnIsANewSorting", {usdAscending, Number, 3}, Number, "", {usdDescending, Number, -1}},
      {"ValueIndexIsTruncatedTo32Bits", none, Number, "4294967299", {usdDescending, Number, 3}},
  };
  // One item serves all the rows. That works because the next state depends on the current state
  // passed in with the row, not on what the previous row left stored.
  TEndUserChartSorting* sorting = Sorting(*Chart);
  for (const auto& row : rows) {
    sorting->setEndUserState(row.current, row.clicked, row.valueIndex);
    // Input() is optional, so this comparison also fails when nothing was stored. Checking the
    // output as well shows that it was computed again after the click.
    EXPECT_EQ(sorting->Input(), row.expected) << row.name;
    EXPECT_EQ(Output(*sorting), row.expected) << row.name;
  }
}

TEST_F(ChartSorting, RefusedClicksLeaveTheStateAsItWas) {
  TEndUserChartSorting* sorting = Sorting(*Chart);
  // Gives the item a known state, descending on Number with index 2, so that the last check can
  // notice an overwrite.
  sorting->setEndUserState(State(), Number, "2");
  const State before = *sorting->Input();
  // Getting a sorting item for a view works; applying a click to it fails, because the click needs
  // a native chart.
  EXPECT_EQ(ErrorText<lu::exception>([&] { Sorting(*View)->setEndUserState(before, Number, ""); }), "Cast failed");
  // A UID that belongs to no dashboard item ends in the same error as an item of the wrong kind.
  TDashboardItemRef missing;
  missing.UID = TUID(0x5, 0x5);
  EXPECT_EQ(ErrorText<lu::exception>(
                [&] { GetEndUserChartSorting(missing, App, NoDependencyTracking)->setEndUserState(before, Number, ""); }),
            "Cast failed");
  // The chart is valid here and only the index text is not a number, so the parse error has to
  // come before anything is stored.
  EXPECT_THROW(sorting->setEndUserState(before, Number, "x"), lu::parse_error);
  EXPECT_EQ(sorting->Input(), before);
}

TEST_F(ChartSorting, OneItemPerChart) {
  TUID reported;
  TDashboardItemRef ref;
  ref.UID = Chart->UID();
  // The callback receives the UID of the sorting item that was handed out, which is how a reader
  // records its dependency on it.
  TEndUserChartSorting* sorting =
      GetEndUserChartSorting(ref, App, TDependencyCallback([&](const TUID& uid) { reported = uid; }));
  EXPECT_EQ(reported, sorting->UID());
  // Asking again for the same chart gives the same item, and another chart gets its own. Two items
  // for one chart would let readers and clicks work on different states.
  EXPECT_EQ(Sorting(*Chart), sorting);
  EXPECT_NE(Sorting(*Other), sorting);
  EXPECT_EQ(sorting->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(sorting->TempAttributeFor, taEndUserStateChartSorting);
  EXPECT_EQ(sorting->Availability(), aaPrivate);
  EXPECT_EQ(Output(*sorting), State()) << "the default sorting before the first click";
}

// The end-user state check takes a set sorting over from its computed output; an unset one is left
// alone.
TEST_F(ChartSorting, RevalidatingTheEndUserStatesKeepsSetSortings) {
  TEndUserChartSorting* sorting = Sorting(*Chart);
  sorting->setEndUserState(State(), Number, "2");
  // A copy, so that the comparison after the revalidation is against the old value and not against
  // the item's own field.
  const State clicked = *sorting->Input();
  TEndUserChartSorting* unset = Sorting(*Other);
  App.RevalidateEndUserStates();
  EXPECT_TRUE(sorting->Initialized());
  EXPECT_EQ(sorting->Input(), clicked);
  EXPECT_EQ(Output(*sorting), clicked);
  // The chart that was never clicked must not gain an input from the default output, nor be
  // computed by the check.
  EXPECT_FALSE(unset->Input().has_value());
  EXPECT_FALSE(unset->Initialized());
}

TEST_F(ChartSorting, OnlyAChangedStateDeInitializesTheChartData) {
  int32_t computed = 0;
  auto item = std::make_unique<lu_test::tableitems::TTestItem>(nullptr, std::make_unique<lu_test::tableitems::TTestItem::TSettings>());
  item->SetUID(TUID(0x100, 1));
  item->SetName("ChartData");
  item->FDisplayName = "ChartData";
  item->FComputeCount = &computed;
  item->FDuringCompute = [&](lu_test::tableitems::TTestItem& self) {
    TDashboardItemRef ref;
    ref.UID = Chart->UID();
    // Passing the item's own callback registers the sorting as a dependency. With
    // NoDependencyTracking a later click would not reach the chart data.
    GetEndUserChartSorting(ref, App, self.Callback());
  };
  TTableItem* data = DataSet.GetGlobalTable()->AddAttribute(std::move(item), false, false);
  TEndUserChartSorting* sorting = Sorting(*Chart);
  sorting->setEndUserState(State(), Number, "");
  data->EnsureInitialized();
  EXPECT_EQ(data->Dependencies(), std::set<TUID>{sorting->UID()});
  // The same click from the same default state gives descending on Number again. The stored state
  // is equal, so the dependant stays initialized.
  sorting->setEndUserState(State(), Number, "");
  EXPECT_TRUE(data->Initialized());
  // Now the stored state is the current one, so the click flips descending to ascending, and that
  // change reaches the chart data.
  sorting->setEndUserState(*sorting->Input(), Number, "");
  EXPECT_FALSE(data->Initialized());
  data->EnsureInitialized();
  // One computation before the toggle and one after it; the repeated click added none.
  EXPECT_EQ(computed, 2);
}

// Rebuilds the input hash by hand from its byte layout. Changing the order or the width of a part
// changes the hash, and with it what identifies a stored result.
TEST_F(ChartSorting, InputHashCoversTheStateAndTheChartsAttributes) {
  TEndUserChartSorting* sorting = Sorting(*Chart);
  const auto uidHash = [](const TUID& uid) { return HashList({luhash_t{uid.p1, uid.p2}}); };
  const auto expected = [&](const TUID& item, uint64_t valueIndex, uint64_t direction, const TNativeChartSettingsBase& chart) {
    const luhash_t base = HashList({sorting->Table()->FOutputHash, App.DisplaySettings.Hash()});
    std::string bytes;
    // Seven parts in fixed order: base, sorting item, value index, direction, then column, Y axis
    // and row attribute. At 16 bytes each they make the 112 bytes checked below.
    for (const luhash_t& part : {base, uidHash(item), luhash_t{valueIndex, 1}, luhash_t{direction, 1},
                                 uidHash(chart.ColumnAttribute.UID), uidHash(chart.YAxisAttribute.UID),
                                 uidHash(chart.RowAttribute.UID)})
      bytes += lu_test::HashListBytes(part);
    EXPECT_EQ(bytes.size(), 112u);
    return HashBytes(bytes.data(), static_cast<int32_t>(bytes.size()));
  };
  const auto inputHash = [&] {
    sorting->EnsureInitialized();
    return sorting->InputHash();
  };
  // The first initialization computes the table's hash that the expected value reads.
  const luhash_t empty = inputHash();
  // Without a state the value index enters as 0xFFFFFFFE, which is -2 in 32 bits, so it differs
  // from -1 for no column.
  EXPECT_EQ(empty, expected(TUID(), 0xFFFFFFFEu, 0, Chart->Settings.ChartSettings())) << "no state yet";
  // The current state has index -1, so the click toggles descending to ascending and takes over
  // the new index. -7 enters the hash as unsigned 32 bits, 2^32 - 7 = 0xFFFFFFF9.
  sorting->setEndUserState(State{usdDescending, Number, -1}, Number, "-7");
  EXPECT_EQ(inputHash(), expected(Number, 0xFFFFFFF9u, usdAscending, Chart->Settings.ChartSettings()));
  const luhash_t before = inputHash();
  Chart->Settings.ChartSettings().YAxisAttribute.UID = Text;
  // The name is set too, yet the expected value is built from the UID alone: renaming a reference
  // does not change the hash.
  Chart->Settings.ChartSettings().YAxisAttribute.Name = "named";
  // The settings were written directly, so the item is reset by hand to have its hash computed
  // again.
  sorting->DeInitialize("chart changed");
  EXPECT_EQ(inputHash(), expected(Number, 0xFFFFFFF9u, usdAscending, Chart->Settings.ChartSettings()));
  EXPECT_NE(inputHash(), before);
  TEndUserChartSorting* onView = Sorting(*View);
  onView->EnsureInitialized();
  // A view has no chart settings to contribute, and default bar chart settings supply the empty
  // references expected in their place.
  EXPECT_EQ(onView->InputHash(), expected(TUID(), 0xFFFFFFFEu, 0, TBarChartSettings()))
      << "no chart: empty references";
}

TEST_F(ChartSorting, CachedOutputsWithAnUnknownDirectionAreRefused) {
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TEndUserChartSorting::TOutput output;
  output.State = State{usdAscending, Number, 5};
  TStringStream stream;
  output.tofromStream(save, stream);
  TEndUserChartSorting::TOutput read;
  // TakeData hands the written bytes to a second stream, which is then read from its start.
  TStringStream again(stream.TakeData());
  read.tofromStream(load, again);
  EXPECT_EQ(read.State, output.State);
  // Only the direction is written, with nothing after it. The enum error therefore shows that the
  // direction is read first and checked before the rest of the state.
  for (const int32_t direction : {2, -1}) {
    TStringStream damaged;
    int32_t raw = direction;
    save.tofromBinary32(damaged, raw);
    TStringStream in(damaged.TakeData());
    EXPECT_EQ(ErrorText<lu::exception>([&] { read.tofromStream(load, in); }),
              "Invalid enum value: " + std::to_string(direction));
  }
}

}  // namespace
}  // namespace DudizezAzevoz
