/*
 * Exercises how dashboard settings find the filter that previous periods are compared with, how
 * many periods they count, and how both reach the views and date bins built from them.
 * GetNumPeriodPrevious turns settings into a TPreviousPeriodInfo; other tests fill that struct by
 * hand to drive CompareItemInTable and CreatePeriodDateBin. The filter lists carry only ids, so
 * controls are also entered in the data set's id cache. Rows of a test share one application and
 * one settings object, so what one row sets the next has to clear or overwrite.
 */
#include "dashboards/UPreviousPeriods.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeBin.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "dashboards/UDashboardItemExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "fixtures/data/JoinTesting.h"
#include "log/ULogging.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A control that is not a TFilterPeriod, so that a search for a period filter has something of the
// wrong kind to pass over. Its value counts and indexes are fixed at 0 because no test here
// selects values in it.
struct TPlainControl : TTableItemControl {
  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }
  std::string TypeName() const override { return "PlainControl"; }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// Cases and Events joined by "Joined", which "Outer" joins with "Products"; "Lonely" is joined to
// nothing. Period filters on Cases' Color and Amount, a period filter on Events equal to the one on
// Color, and one more on Cases equal to it too.
class PreviousPeriods : public lu_test::JoinFixture {
 protected:
  TTable* Products = nullptr;
  TTable* Lonely = nullptr;
  TTableJoin* Outer = nullptr;
  std::map<std::string, TTableItem*> Controls;
  TDashboardItemSettingsWithPreviousPeriods Settings;

  // The base fixture has to run first, since it supplies Cases, Events, Join and the attributes
  // used below. Outer takes Join itself as its left side, which puts Cases two joins away from
  // Outer and leaves Lonely without any path.
  void SetUp() override {
    JoinFixture::SetUp();
    Products = AddTestTable("Products", TUID(0x30, 3), 2);
    Lonely = AddTestTable("Lonely", TUID(0x40, 4), 2);
    Outer = AddJoin("Outer", TUID(0x61, 7), Join->UID(), Products->UID());
    AddControl<TFilterPeriod>("OnColor", Cases, Color);
    AddControl<TFilterPeriod>("OnAmount", Cases, Amount);
    AddControl<TFilterPeriod>("EventsOnColor", Events, Color);
    AddControl<TFilterPeriod>("CasesOnColor", Cases, Color);
    AddControl<TPlainControl>("Plain", Cases, Amount);
    Settings.TableName.UID = Cases->UID();
  }

  // The id is derived from the name, so a name gives the same id in each run. Ownership of the
  // control passes to the table, and the map keeps only a plain pointer to it. The name also
  // matters for behaviour: a prefix of "Cases" or "Events" makes the control a selection filter.
  template <class Control>
  void AddControl(const std::string& name, TTable* table, TTableItem* attribute) {
    auto control = std::make_unique<Control>();
    control->SetUID(TUID::CreateFromName(TUID(0xC0, 0), name));
    control->SetName(name);
    control->SetDisplayName(name);
    control->FAttributeName = {attribute->UID(), attribute->Name()};
    // Selection filters come from chart selections.
    if (name.starts_with("Cases") || name.starts_with("Events")) control->FUserFilterKind = ufSelection;
    // The unique_ptr is empty after this call, so the steps below must use the returned pointer.
    TTableItem* added = table->AddAttribute(std::move(control), false, false);
    DataSet.AddToAttributeUIDCache(added);
    Controls[name] = added;
  }
  // A name that was never added, such as "Missing", becomes a reference with a fixed id instead of
  // failing, which gives the search an entry that leads to no control. The check with contains
  // also keeps operator[] from inserting a null entry for it.
  std::vector<TControlRef> Refs(const std::vector<std::string>& names) {
    std::vector<TControlRef> refs;
    for (const std::string& name : names) {
      TControlRef ref;
      ref.UID = Controls.contains(name) ? Controls[name]->UID() : TUID(0xDE, 0xAD);
      refs.push_back(ref);
    }
    return refs;
  }
  std::string NameOf(const TTableItem* item) const { return item ? item->Name() : "none"; }
  // The cast is unchecked, so the name must be one added as a TFilterPeriod; "Plain" is not. An
  // unknown name would yield null and leave an empty entry in Controls.
  TFilterPeriod* Period(const std::string& name) { return static_cast<TFilterPeriod*>(Controls[name]); }
};

TEST_F(PreviousPeriods, TheCompareToFilterIsTheFirstPeriodFilterThatNoSelectionFilterReplaces) {
  // Equal filters are the key to the later rows. OnColor, CasesOnColor and EventsOnColor all
  // filter on Color, but the settings' table is Cases. With CasesOnColor selected, the result is
  // therefore CasesOnColor; with EventsOnColor selected, OnColor yields nothing and OnAmount is
  // taken. In the ambiguity row three period filters qualify, yet the one warning names just the
  // first two. The user filter row shows OnColor being skipped even though selection filters are
  // ignored.
  const struct {
    const char* name;
    TPeriodFilterPrevious type;
    bool skipWhenNone;
    bool ignoreSelectionFilters;
    std::vector<std::string> filters;
    std::vector<std::string> selectionFilters;
    const char* expected;
    std::vector<std::string> log;
    // The listed filters are the end user's own filters rather than selection filters.
    bool listedAsUserFilters = false;
  } rows[] = {
      {"SkipWhenNoneLooksNothingUp", pfpNone, true, false, {"OnColor"}, {}, "none", {}},
      {"WithoutSkipNoneStillLooks", pfpNone, false, false, {"OnColor"}, {}, "OnColor", {}},
      {"OtherControlsAndMissingItemsArePassedOver",
       pfpCompare,
       true,
       false,
       {"Plain", "Missing", "OnAmount"},
       {},
       "OnAmount",
       {}},
      {"TwoPeriodFiltersWarnOnceAndKeepTheFirst",
       pfpCompare,
       true,
       false,
       {"OnColor", "OnAmount", "CasesOnColor"},
       {},
       "OnColor",
       {"Warning: ambiguous compare-to period filter selected: could be either 'OnColor' or 'OnAmount'."}},
      {"AFilterThatIsAlsoAUserFilterIsIgnored",
       pfpCompare,
       true,
       true,
       {"OnColor", "OnAmount"},
       {"OnColor"},
       "OnAmount",
       {},
       true},
      {"AnEqualSelectionFilterInTheItemsTableStandsForIt",
       pfpCompare,
       true,
       false,
       {"OnColor"},
       {"CasesOnColor"},
       "CasesOnColor",
       {}},
      {"AnEqualSelectionFilterInAnotherTableGivesNoneAndTheSearchGoesOn",
       pfpCompare,
       true,
       false,
       {"OnColor", "OnAmount"},
       {"EventsOnColor"},
       "OnAmount",
       {}},
      {"IgnoringSelectionFiltersKeepsTheOwnFilter",
       pfpCompare,
       true,
       true,
       {"OnColor"},
       {"CasesOnColor"},
       "OnColor",
       {}},
  };
  // The application outlives a row, so filters from the row before must be gone first; otherwise a
  // selected CasesOnColor would still replace OnColor in the next row.
  for (const auto& row : rows) {
    App.ClearUserFilters();
    for (const auto& [name, control] : Controls)
      if (control->AsControl() != nullptr) App.RemoveUserFilter(*control->AsControl());
    for (const std::string& name : row.selectionFilters) {
      TTableItemControl& control = *Controls[name]->AsControl();
      // Overwrites the kind that AddControl chose from the name. It is set before the control is
      // handed to the application, and on each use, so a row with ufNormal does not affect a later
      // one.
      control.FUserFilterKind = row.listedAsUserFilters ? ufNormal : ufSelection;
      App.AddUserFilter(control);
    }
    Settings.PeriodPreviousType = row.type;
    Settings.ActiveFiltersList = Refs(row.filters);
    // Empties the collected log, so that the messages read after the call come from this lookup
    // and not from the set-up.
    TakeCollectedLogMessages();
    const TPreviousPeriodInfo info =
        Settings.GetNumPeriodPrevious(App, App, row.ignoreSelectionFilters, row.skipWhenNone, NoDependencyTracking);
    // Only messages about ambiguity are kept; other log lines do not make a row fail.
    std::vector<std::string> warnings;
    for (const std::string& line : TakeCollectedLogMessages())
      if (line.find("ambiguous") != std::string::npos) warnings.push_back(line);
    EXPECT_EQ(NameOf(info.compareItem), row.expected) << row.name;
    // For the rows that expect "none" both sides are null, because dynamic_cast of a null pointer
    // gives null.
    EXPECT_EQ(info.comparePeriodFilter, dynamic_cast<TFilterPeriod*>(info.compareItem)) << row.name;
    EXPECT_EQ(info.type, row.type) << row.name;
    EXPECT_EQ(info.table, Cases) << row.name;
    EXPECT_EQ(info.count, 0) << row.name;
    EXPECT_EQ(warnings, row.log) << row.name;
  }
}

TEST_F(PreviousPeriods, TheNumberOfPreviousPeriodsIsTheExpressionsValueAsItIs) {
  // Nothing clamps the value: "-2" stays -2. A zero can come from the expression "0", from "3 +",
  // which does not compile, or from a type other than pfpXPrevious, where even "3" is left
  // unevaluated. A caller cannot tell these apart by the count alone.
  const struct {
    const char* name;
    TPeriodFilterPrevious type;
    const char* expression;
    int32_t expected;
  } rows[] = {
      {"XPreviousTakesTheValue", pfpXPrevious, "3", 3},
      {"ANegativeValueIsKept", pfpXPrevious, "-2", -2},
      {"ZeroIsKept", pfpXPrevious, "0", 0},
      {"AnExpressionThatDoesNotCompileGivesZero", pfpXPrevious, "3 +", 0},
      {"CompareDoesNotEvaluate", pfpCompare, "3", 0},
  };
  for (const auto& row : rows) {
    Settings.PeriodPreviousType = row.type;
    Settings.NumPeriodPreviousExpression.SetText(row.expression);
    EXPECT_EQ(Settings.GetNumPeriodPrevious(App, App, true, true, NoDependencyTracking).count, row.expected) << row.name;
  }
  // Settings without previous periods look for a filter too, and find one, but count nothing.
  TDashboardItemSettings plain;
  // The type is pfpNone here, so the lookup happens only because skipWhenNone is passed as false.
  // TableName is left unset, which is what leads to the global table.
  plain.ActiveFiltersList = Refs({"OnColor"});
  const TPreviousPeriodInfo info = plain.GetNumPeriodPrevious(App, App, true, false, NoDependencyTracking);
  EXPECT_EQ(info.type, pfpNone);
  EXPECT_EQ(NameOf(info.compareItem), "OnColor");
  EXPECT_EQ(info.table, DataSet.GetGlobalTable()) << "without a table the global one";
}

TEST_F(PreviousPeriods, TheCompareItemIsCarriedAlongTheCheapestJoinChain) {
  // Color is carried in two steps: Joined gets an item made from Color, and Outer gets one made
  // from Joined's item, not from Color directly. Activity gets no such item, so asking for it in
  // Joined gives null although the tables are connected.
  TTableItemJoin* joinedColor = AddJoinItem(*Join, *Color, lu_test::PathCases);
  TTableItemJoin* outerColor = AddJoinItem(*Outer, *joinedColor, lu_test::PathCases);
  const struct {
    const char* name;
    TTableItem* item;
    TTable* table;
    TTableItem* expected;
  } rows[] = {
      {"SameTable", Color, Cases, Color},     {"OneJoin", Color, Join, joinedColor},
      {"TwoJoins", Color, Outer, outerColor}, {"AJoinItemTwoJoinsUp", joinedColor, Outer, outerColor},
      {"NoPath", Color, Lonely, nullptr},     {"AJoinWithoutTheCarriedItem", Activity, Join, nullptr},
      {"NoItem", nullptr, Join, nullptr},
  };
  // Only the table and the item are filled in; the lookup needs neither a period type nor a
  // filter. A null result stands for three cases: no item, no join path, or a join on the path
  // that does not carry the item.
  for (const auto& row : rows) {
    TPreviousPeriodInfo info;
    info.table = row.table;
    info.compareItem = row.item;
    EXPECT_EQ(info.CompareItemInTable(), row.expected) << row.name;
  }
}

TEST_F(PreviousPeriods, ItemExpressionsEvaluateOnTheSettingsTableOrTheGlobalOne) {
  Settings.PeriodPreviousType = pfpXPrevious;
  Settings.NumPeriodPreviousExpression.SetText("4");
  Settings.ActiveFiltersList = Refs({"OnColor"});
  Settings.UserFiltersList = Refs({"OnAmount"});
  TExpressionString expression(Settings.NumPeriodPreviousExpression.Settings(), "1");
  // Color is listed twice on purpose of the count: a repeated attribute still makes a level of its
  // own, so three ids give three levels.
  const std::vector<TUID> levels{Color->UID(), Amount->UID(), Color->UID()};
  std::vector<TUID> reported;
  const TDependencyCallback callback([&](const TUID& uid) { reported.push_back(uid); });
  TAttributeAggregate* aggregate =
      CreateDashboardItemExpressionAttribute(Settings, App, &App, expression, true, callback, levels, -1, true);
  EXPECT_EQ(aggregate->Table(), Cases);
  EXPECT_EQ(aggregate->ExpressionLevel, 3) << "level -1 is the number of levels";
  // The pointers are compared, so the second request must return the very same object and not an
  // equal copy.
  EXPECT_EQ(CreateDashboardItemExpressionAttribute(Settings, App, &App, expression, true, callback, levels, -1, true),
            aggregate)
      << "equal requests share the cached item";
  // The dependency is reported on both requests. If a cached item were returned without calling
  // the callback, the second caller would not learn that it depends on the aggregate.
  EXPECT_EQ(reported, (std::vector<TUID>{aggregate->UID(), aggregate->UID()}));
  const TView& view = *aggregate->GetViewForTree();
  std::vector<TUID> levelUIDs;
  for (const TViewLevel* level : view.GetLevels()) levelUIDs.push_back(level->FUID);
  // The tree starts with its root and records levels; the made levels go between them, each counting
  // the levels there are once it is in.
  ASSERT_EQ(levelUIDs.size(), 5u);
  // Index 0 is the root, hence i + 1. The root and the records level make two, so the first made
  // level counts three and its id is built from 1003; the next two use 1004 and 1005.
  for (uint64_t i = 0; i < 3; ++i)
    EXPECT_EQ(levelUIDs[i + 1], TUID::Combine(TUID::TempId(), TUID(0, 1000 + 3 + i))) << "level " << i;
  EXPECT_EQ(view.Settings.PeriodPreviousType, pfpXPrevious);
  EXPECT_EQ(view.Settings.NumPeriodPreviousExpression.Text(), "4");
  std::vector<TUID> filters;
  for (const TControlRef& ref : view.Settings.ActiveFiltersList) filters.push_back(ref.UID);
  // The view has one filter list: the active filters come first, followed by the user filters, so
  // OnColor precedes OnAmount.
  EXPECT_EQ(filters, (std::vector<TUID>{Controls["OnColor"]->UID(), Controls["OnAmount"]->UID()}));

  // A native chart's constant period count reaches the view as text.
  TNativeChartSettings chart;
  // The chart's period count is not set here, so the "15" expected below is the value a new
  // TNativeChartSettings starts with.
  chart.TableName.UID = Cases->UID();
  TAttributeAggregate* charted =
      CreateDashboardItemExpressionAttribute(chart, App, &App, expression, true, callback, levels, 1, false);
  EXPECT_EQ(charted->GetViewForTree()->Settings.NumPeriodPreviousExpression.Text(), "15");

  TDashboardItemSettings tableless;
  EXPECT_EQ(CreateDashboardItemExpressionAttribute(tableless, App, &App, expression, true, callback, levels, 2, false)
                ->Table(),
            DataSet.GetGlobalTable());
}

// A period filter on the days of the cases, March 2024 selected, compared with the month before.
class PeriodDateBins : public PreviousPeriods {
 protected:
  TAttributePlain* Day = nullptr;
  TFilterPeriod* OnDay = nullptr;

  void SetUp() override {
    PreviousPeriods::SetUp();
    // Pins the current date, so that results do not vary with the day on which the tests run.
    App.SetOverrideDateTime(EncodeDate(2025, 6, 1));
    Day = lu_test::AddPlainAttribute(Cases, "Day", adtDate, {"2024-01-15", "2024-03-10", "2024-04-02"});
    DataSet.AddToAttributeUIDCache(Day);
    AddControl<TFilterPeriod>("OnDay", Cases, Day);
    OnDay = Period("OnDay");
    TPeriodState march;
    march.granularity = pcgMonth;
    march.SelectedYear = 2024;
    // Months count from 0.
    march.SelectedSub = 2;
    // With March 2024 selected, this makes February 2024 the compare period, which is where the
    // first bin row expects its range to start.
    march.CompareRange = crPreviousSelectedPeriod;
    OnDay->StoreState(march, false, false);
  }
  // The same filter serves as compareItem and comparePeriodFilter, as in the results of
  // GetNumPeriodPrevious when it finds a period filter. Passing null stands for a search that
  // found none.
  TPreviousPeriodInfo Info(TPeriodFilterPrevious type, TFilterPeriod* compared, int32_t count = 0) const {
    TPreviousPeriodInfo info;
    info.type = type;
    info.table = Cases;
    info.comparePeriodFilter = compared;
    info.compareItem = compared;
    info.count = count;
    return info;
  }
};

TEST_F(PeriodDateBins, TheBinsStartAtTheComparedPeriodsAndEndAfterTheSelection) {
  const TDateTime march = EncodeDate(2024, 3, 1);
  const TDateTime april = EncodeDate(2024, 4, 1);
  // The end is 1 April in each row that sets a range; only the start moves. OnDay compared with
  // itself starts on 1 February, while OnColor as the compared filter leaves the start at the
  // selection, 1 March. The pfpXPrevious row takes its start from PreviousPeriodsRange, so it
  // checks that the two agree rather than a fixed date.
  const struct {
    const char* name;
    TPreviousPeriodInfo info;
    bool custom;
    double start;
    double end;
  } rows[] = {
      {"TheComparedFilterStartsAtItsComparePeriod", Info(pfpCompare, OnDay), true, EncodeDate(2024, 2, 1), april},
      {"XPreviousStartsWhereThePreviousPeriodsStart", Info(pfpXPrevious, OnDay, 3), true,
       OnDay->PreviousPeriodsRange(3, NoDependencyTracking).Begin, april},
      {"AnotherFilterStartsAtItsSelection", Info(pfpCompare, Period("OnColor")), true, march, april},
      {"NoPreviousPeriodsSetNoRange", Info(pfpNone, nullptr), false, 0, 0},
  };
  for (const auto& row : rows) {
    TAttributeBin* bin = CreatePeriodDateBin(*OnDay, row.info, NoDependencyTracking);
    ASSERT_NE(bin, nullptr) << row.name;
    const auto& settings = bin->TypedSettings();
    EXPECT_TRUE(bin->Name().starts_with("Internal_Datebin")) << row.name << ": " << bin->Name();
    EXPECT_EQ(bin->Table(), Cases) << row.name;
    EXPECT_EQ(bin->TempAttributeFor, taBarBinning) << row.name;
    EXPECT_EQ(settings.InputAttribute.UID, Day->UID()) << row.name;
    EXPECT_EQ(settings.CustomStartEnd, row.custom) << row.name;
    EXPECT_EQ(settings.StartBin, row.start) << row.name;
    EXPECT_EQ(settings.EndBin, row.end) << row.name << ": the end is exclusive";
    // This anchor is 1 March even in the row without a custom range, so bin borders follow the
    // selection there too.
    EXPECT_EQ(settings.StartABinAtValue, march) << row.name;
    EXPECT_EQ(CreatePeriodDateBin(*OnDay, row.info, NoDependencyTracking), bin) << row.name << ": cached";
  }
}

TEST_F(PeriodDateBins, AChartLevelOnAPeriodFilterDividesByItsPeriodBin) {
  auto view = TView::TViewWithDefaultLevel(nullptr, &App);
  view->FUID = TUID::CreateUnique();
  view->Settings.TableName.UID = Cases->UID();
  TViewLevel* level = view->InsertLevel(std::make_unique<TViewLevel>(view.get()), 1);
  level->SetGUIAttribute({OnDay->UID(), ""});
  // The level must have its attribute before this call, because resolving is what derives
  // InternalAttribute from GUIAttribute.
  view->ResolveForTable(Cases, nullptr, true, NoDependencyTracking, {800, 600}, nullptr);
  // The filter keeps its place in the layout; the level divides by the filter's bin of months.
  EXPECT_EQ(level->GUIAttribute.UID, OnDay->UID());
  // Equal requests return the cached bin, so asking again with pfpNone gives the bin that the
  // level should be using, and comparing ids is enough.
  TAttributeBin* bin = CreatePeriodDateBin(*OnDay, Info(pfpNone, nullptr), NoDependencyTracking);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(level->InternalAttribute.UID, bin->UID());
  EXPECT_FALSE(level->AddSpecialEmptyNodes);
}

TEST_F(PeriodDateBins, OnlyAPeriodFilterOnAnAttributeGivesABin) {
  EXPECT_EQ(CreatePeriodDateBin(*Color, Info(pfpCompare, nullptr), NoDependencyTracking), nullptr);
  TFilterPeriod* unbound = Period("OnAmount");
  // Clearing the reference is followed by DeInitialize, so that the filter does not go on using
  // the attribute it was bound to before.
  unbound->FAttributeName = {};
  unbound->DeInitialize("test");
  EXPECT_EQ(CreatePeriodDateBin(*unbound, Info(pfpCompare, nullptr), NoDependencyTracking), nullptr);
}

}  // namespace
