#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableDatasource.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/tables/TableTesting.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSession.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::AddPlainAttribute;
using lu_test::ErrorText;

const TDateTime First = EncodeDateTime(2024, 3, 1, 10, 30, 0, 0);
const TDateTime Second = EncodeDateTime(2024, 4, 2, 11, 0, 0, 0);

class OverrideDateTimeOnDisk : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    App.DataDir = At("data") + "/";
    fs::create_directories(App.DataDir + "LUNCache");
    App.Opened = true;
  }
  std::optional<TDateTime> Input() { return App.GetTableItemOverrideDateTime(NoDependencyTracking)->Input(); }

  // A designer's workspace of the configuration root "cfg/", with the dataset.
  std::unique_ptr<TCore> InWorkspace(const std::string& dataset) const {
    auto core = lu_test::MakeCoreAt(At("cfg/"), atWebLive);
    lu_test::SelectWorkspace(*core, "alice/ws", dataset);
    return core;
  }

  const std::unique_ptr<TCore> WorkspaceCore{InWorkspace("")};
  TCore& Core{*WorkspaceCore};
  TApplication App{&Core};
};

TEST_F(OverrideDateTimeOnDisk, OpenDesignerApplicationKeepsItOnDisk) {
  App.SetOverrideDateTime(First);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(Input()->Val(), First.Val());
  // With a dataset, or before opening ended, nothing is written.
  const std::unique_ptr<TCore> withDataset = InWorkspace("ds");
  TApplication app(withDataset.get());
  app.InitNewApplication();
  app.DataDir = App.DataDir;
  app.Opened = true;
  app.SetOverrideDateTime(Second);
  EXPECT_EQ(ReadFile(App.DataDir + "LUNCache/overridenow.txt"), DateTimeToStr(First, StandardFormatSettings));
  EXPECT_EQ(app.GetTableItemOverrideDateTime(NoDependencyTracking)->Input()->Val(), Second.Val());
}

// Without the folder opening made, the save file's error reaches the caller; the item has the new
// moment already.
TEST_F(OverrideDateTimeOnDisk, AMissingFolderFailsTheSaveAfterTheItemTookTheValue) {
  App.SetOverrideDateTime(First);
  fs::remove_all(App.DataDir + "LUNCache");
  EXPECT_THAT(ErrorText([&] { App.SetOverrideDateTime(Second); }), testing::HasSubstr("overridenow.txt"));
  EXPECT_EQ(Input()->Val(), Second.Val());
  EXPECT_FALSE(fs::exists(App.DataDir + "LUNCache"));
}

TEST(UniqueAttrNames, ListsEveryItemAndFollowsNameChanges) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  auto orders = std::make_unique<TTableDatasourceGeneric>();
  orders->FName = "Orders";
  orders->FUID = TUID(0x10, 1);
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::move(orders), true);
  TTableItem* amount = AddPlainAttribute(table, "Amount", adtInteger, {"1"});
  amount->FUID = TUID(0x11, 1);
  TTableItem* secret = AddPlainAttribute(table, "Secret", adtString, {"a"});
  secret->FUID = TUID(0x12, 1);
  secret->FAvailability = aaHidden;
  app.MultiDataSet().RebuildAttributeUIDCache(false);
  const std::string expected = "[{\"uid\":\"" + amount->UID().ToString() + "\",\"name\":\"Amount\"},{\"uid\":\"" +
                               secret->UID().ToString() + "\",\"name\":\"HIDDEN:Secret\"}]";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);
  // A cached name stays until the set of qualified names sharing its short name changes.
  app.ListNameCache["Amount"][amount->UID()] = "cached";
  EXPECT_NE(app.GetUniqueAttrNames().find("\"name\":\"cached\""), std::string::npos);
  table->FName = "Sales";
  EXPECT_EQ(app.GetUniqueAttrNames(), expected);

  TApplication empty(nullptr);
  EXPECT_EQ(empty.GetUniqueAttrNames(), "[]");
}

std::vector<TUID> UIDsOf(const std::vector<TControlRef>& refs) {
  std::vector<TUID> uids;
  for (const TControlRef& ref : refs) uids.push_back(ref.UID);
  return uids;
}

// A dashboard item is filtered by every selection filter unless it is the active item itself.
TEST(ActiveSelectionFilters, FollowTheFiltersAndTheActiveItem) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Opened = true;
  const TUID f1(0xF1, 1), f2(0xF2, 1);
  TEndUserStateFilterList* list = app.GetTableItemSelectionFilters(NoDependencyTracking);
  list->FInput = {TControlRef{{f1, "a"}}, TControlRef{{f2, "b"}}};
  list->DeInitialize("test");
  TDashboard* board = app.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  const TMixinUID& chart = *board->AddDashboardItem(
      std::make_unique<TDashboardItemHTMLExpression>(board, "Chart", dtCenterPane), TUID::TreeRootId());
  const TMixinUID& other = *board->AddDashboardItem(
      std::make_unique<TDashboardItemHTMLExpression>(board, "Other", dtCenterPane), TUID::TreeRootId());
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(other.FUID, aiDashboardItem);

  EXPECT_TRUE(app.GetActiveSelectionFilters(nullptr, NoDependencyTracking).empty());
  EXPECT_EQ(UIDsOf(app.GetActiveSelectionFilters(&chart, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  EXPECT_TRUE(app.GetActiveSelectionFilters(&other, NoDependencyTracking).empty());
  EXPECT_TRUE(app.IsActiveDashboardItem(other.FUID, NoDependencyTracking));
  EXPECT_EQ(app.GetActiveDashboardItemRef(NoDependencyTracking).second, static_cast<int32_t>(aiDashboardItem));

  // The items read the two system items, so a change of either is seen.
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(chart.FUID, aiDashboardItem);
  EXPECT_TRUE(app.GetActiveSelectionFilters(&chart, NoDependencyTracking).empty());
  EXPECT_EQ(UIDsOf(app.GetActiveSelectionFilters(&other, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  // An active filter control that carries the item's UID is no selection in the item.
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(chart.FUID, aiFilter);
  EXPECT_EQ(UIDsOf(app.GetActiveSelectionFilters(&chart, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(chart.FUID, aiDashboardItem);
  // An active UID that names no dashboard item is no selection in an item that carries it.
  const TMixinUID loose{TUID(0xC3, 1)};
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(loose.FUID, aiDashboardItem);
  EXPECT_EQ(UIDsOf(app.GetActiveSelectionFilters(&loose, NoDependencyTracking)), (std::vector<TUID>{f1, f2}));
  app.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(chart.FUID, aiDashboardItem);
  list->FInput.pop_back();
  list->DeInitialize("test");
  EXPECT_EQ(UIDsOf(app.GetActiveSelectionFilters(&other, NoDependencyTracking)), (std::vector<TUID>{f1}));
  EXPECT_EQ(UIDsOf(app.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{f1}));

  // One item per dashboard item, found again on the next call.
  std::vector<TUID> seen;
  const TDependencyCallback record([&](TUID uid) { seen.push_back(uid); });
  app.GetActiveSelectionFilters(&chart, record);
  app.GetActiveSelectionFilters(&other, record);
  app.GetActiveSelectionFilters(&chart, record);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_EQ(seen[0], seen[2]);

  app.SetOverrideDateTime(First);
  EXPECT_EQ(app.GetOverrideDateTime(NoDependencyTracking).Val(), First.Val());

  // A UID that names no control leaves the filters alone.
  app.RemoveUserFilterByUID(f1);
  app.RemoveUserFilterByUID(TUID(0xEE, 1));
  EXPECT_EQ(UIDsOf(app.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{f1}));
}

// A control whose end-user part the test sets: whether it is a user filter or changed from its
// default, what its reset and revalidation do, and which item holds its end-user state.
class TStateControl : public TTableItemControl {
 public:
  using TTableItemControl::TTableItemControl;
  bool Changed = false;
  int32_t Resets = 0;
  int32_t Revalidations = 0;
  TTableItem* State = nullptr;
  std::function<void()> OnRevalidate;

  std::string TypeName() const override { return "TStateControl"; }
  void ResetSelection() override { ++Resets; }
  bool HasNoExplicitState() override { return !Changed; }
  void RevalidateEndUserState() override {
    ++Revalidations;
    if (OnRevalidate) OnRevalidate();
  }
  TTableItem* GetEndUserState(const TDependencyCallback&) override { return State; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  int32_t UniqueValueCount() const override { return 0; }
  void OverrideInitialized(int32_t) override {}

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// A dashboard item with process-graph settings, as the process graph of a dashboard has them.
class TGraphItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  TProcessGraphSettings Graph;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
  TDashboardItemSettings* GetSettings() override { return &Graph; }
  const TDashboardItemSettings* GetSettingsConst() const override { return &Graph; }
};

class SystemItemRequests : public ::testing::Test {
 protected:
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    App.Opened = true;
    Table = App.MultiDataSet().AddTableWithoutNode(
        std::make_unique<lu_test::tables::TTestTable>("Orders", TUID(0x10, 1), 3), true);
    Plain = AddPlainAttribute(Table, "Amount", adtInteger, {"1"});
    First = AddControl("First", TUID(0xC1, 1));
    Second = AddControl("Second", TUID(0xC2, 1));
  }
  TStateControl* AddControl(const std::string& name, const TUID& uid) {
    auto control = std::make_unique<TStateControl>(nullptr);
    control->SetUID(uid);
    control->SetName(name);
    control->FDisplayName = name;
    return static_cast<TStateControl*>(Table->AddAttribute(std::move(control), false, false));
  }
  void SetSelectionFilters(std::vector<TUID> uids) {
    TEndUserStateFilterList* list = App.GetTableItemSelectionFilters(NoDependencyTracking);
    list->FInput.clear();
    for (const TUID& uid : uids) list->FInput.push_back(TControlRef{{uid, ""}});
    list->DeInitialize("test");
  }
  TDashboard& Dashboard() { return *App.NavInfo().FDashboards.front(); }
  TGraphItem* AddGraph() {
    return static_cast<TGraphItem*>(Dashboard().AddDashboardItem(
        std::make_unique<TGraphItem>(&Dashboard(), "Graph", dtBottomPane), TUID::TreeRootId()));
  }

  TApplication App{nullptr};
  TTable* Table = nullptr;
  TTableItem* Plain = nullptr;
  TStateControl* First = nullptr;
  TStateControl* Second = nullptr;
};

// The controls follow the list: items that are no control and UIDs that name nothing are passed
// over, a control listed twice is there twice, and its hash once.
TEST_F(SystemItemRequests, SelectionFilterControlsAndTheirHashes) {
  SetSelectionFilters({Second->UID(), Plain->UID(), TUID(0xEE, 1), First->UID(), Second->UID()});
  EXPECT_EQ(App.GetSelectionFilterControls(NoDependencyTracking),
            (std::vector<TTableItemControl*>{Second, First, Second}));
  const std::unordered_map<TUID, THash128> hashes = App.GetSelectionFilterOutputHashes(NoDependencyTracking);
  ASSERT_EQ(hashes.size(), 2u);
  EXPECT_TRUE(hashes.at(First->UID()) == First->OutputHash());
  EXPECT_TRUE(hashes.at(Second->UID()) == Second->OutputHash());
  // The list's item is reported to the caller's tracking.
  std::vector<TUID> seen;
  App.GetSelectionFilterOutputHashes(TDependencyCallback([&](TUID uid) { seen.push_back(uid); }));
  EXPECT_EQ(seen, (std::vector<TUID>{App.GetTableItemSelectionFilters(NoDependencyTracking)->UID()}));
}

// The session answers in UIDs and kinds: the selection filters as their controls give them, none
// before their list exists; the active element as it was set, read with and without computing; a kind
// that is none is refused and changes nothing.
TEST_F(SystemItemRequests, TheSessionAnswersInUIDsAndKinds) {
  IModelSession& session = App;
  EXPECT_TRUE(session.SelectionFilterUIDs().empty());
  SetSelectionFilters({Second->UID(), Plain->UID(), TUID(0xEE, 1), First->UID()});
  EXPECT_EQ(session.SelectionFilterUIDs(), (std::vector<TUID>{Second->UID(), First->UID()}));

  const std::pair<TUID, int32_t> filter{First->UID(), aiFilter};
  session.SetActiveDashboardItemRef(filter.first, filter.second);
  EXPECT_EQ(session.ActiveDashboardItemInput(), filter);
  EXPECT_EQ(session.GetActiveDashboardItemRef(NoDependencyTracking), filter);
  EXPECT_EQ(ErrorText([&] { session.SetActiveDashboardItemRef(Second->UID(), 3); }), "Invalid enum value.");
  EXPECT_EQ(session.ActiveDashboardItemInput(), filter);
}

// The locale item is made on first use and answered by UID, which also goes to the caller's tracking.
TEST_F(SystemItemRequests, TheLocaleItemIsAnsweredByUID) {
  IModelSession& session = App;
  std::vector<TUID> seen;
  const TUID uid = session.LocaleItemUID(TDependencyCallback([&](TUID reported) { seen.push_back(reported); }));
  EXPECT_EQ(uid, App.GetTableItemLocale(NoDependencyTracking)->UID());
  EXPECT_EQ(seen, (std::vector<TUID>{uid}));
}

TEST_F(SystemItemRequests, ActiveDashboardItemTable) {
  TGraphItem* chart = AddGraph();
  const struct {
    const char* name;
    bool dashboard;
    TUID item;
    TActiveItemType kind;
    TUID table;
    TTable* expected;
  } cases[] = {
      {"the active item's table", true, chart->UID(), aiDashboardItem, Table->UID(), Table},
      {"no active dashboard", false, chart->UID(), aiDashboardItem, Table->UID(), nullptr},
      {"an active filter", true, chart->UID(), aiFilter, Table->UID(), nullptr},
      {"an item of no dashboard", true, TUID(0xAB, 1), aiDashboardItem, Table->UID(), nullptr},
      {"a table that is gone", true, chart->UID(), aiDashboardItem, TUID(0xAC, 1), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    App.NavInfo().FDashboards.ActiveDashboard = c.dashboard ? &Dashboard() : nullptr;
    App.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(c.item, c.kind);
    chart->Graph.TableName.UID = c.table;
    EXPECT_EQ(App.GetActiveDashboardItemTable(NoDependencyTracking), c.expected);
  }
}

// The application's own cached items are forgotten by UID, also when a table operation tells the
// data set of a changed UID; the next use finds the same item again.
TEST_F(SystemItemRequests, CachedReferencesAreResetByUID) {
  const TUID filters = App.GetTableItemSelectionFilters(NoDependencyTracking)->UID();
  TTableItemOverrideDateTime* moment = App.GetTableItemOverrideDateTime(NoDependencyTracking);
  const TUID active = App.GetTableItemActiveDashboardItem(NoDependencyTracking)->UID();
  const auto uidsOf = [](const std::vector<TCachedTableItemReferenceInvalidator>& references) {
    std::vector<TUID> uids;
    for (const auto& reference : references) uids.push_back(reference.UID);
    return uids;
  };
  std::vector<TUID> own = uidsOf(App.GetCachedTableItemReferences());
  ASSERT_EQ(own.size(), 4u);
  EXPECT_EQ((std::vector<TUID>{own[0], own[1], own[2]}), (std::vector<TUID>{filters, moment->UID(), active}));
  const std::vector<TUID> all = uidsOf(App.GetAllCachedTableItemReferences());
  ASSERT_GT(all.size(), own.size());
  EXPECT_EQ((std::vector<TUID>(all.begin(), all.begin() + 4)), own);

  App.ResetCachedItemReferencesForUID(moment->UID());
  own = uidsOf(App.GetCachedTableItemReferences());
  EXPECT_EQ((std::vector<TUID>{own[0], own[1], own[2]}), (std::vector<TUID>{filters, TUID(), active}));
  EXPECT_EQ(App.GetTableItemOverrideDateTime(NoDependencyTracking), moment);

  App.MultiDataSet().InvalidateCachedReferences(std::set<TUID>{filters, active});
  own = uidsOf(App.GetCachedTableItemReferences());
  EXPECT_EQ((std::vector<TUID>{own[0], own[1], own[2]}), (std::vector<TUID>{TUID(), moment->UID(), TUID()}));

  // The data set's own pointers are among them.
  App.MultiDataSet().FocusControl = First;
  App.ResetCachedItemReferences({Second->UID()});
  EXPECT_EQ(App.MultiDataSet().FocusControl, First);
  App.ResetCachedItemReferences({First->UID()});
  EXPECT_EQ(App.MultiDataSet().FocusControl, nullptr);
}

TEST_F(SystemItemRequests, ResetAllControls) {
  First->FIsUserFilter = true;
  // Selection filters, so that both are listed in the selection-filter list.
  First->FUserFilterKind = ufSelection;
  Second->FUserFilterKind = ufSelection;
  App.AddUserFilter(*First);
  App.AddUserFilter(*Second);
  TProcessGraphSettings& graph = AddGraph()->Graph;
  Table->Initialize();
  const auto selectOne = [&](TRecordSelection& selection) {
    selection.ResetToTable();
    selection.Select(1);
    return selection.Version();
  };
  graph.SliderState.EdgeMetricType = emFreq;
  // The designer's defaults, which a reset brings back.
  graph.DefaultEdgeMetricType = emMaxWT;
  graph.DefaultComplexitySliderMode = csmDefaultValue;
  graph.SliderState.ComplexitySliderPercentage = 40;
  graph.SliderState.ComplexitySliderAuto = false;
  graph.SliderState.ActivityFreqPercentage = 30;

  // Without an active dashboard the graphs keep their sliders; without "SelectUsingFilters" the
  // tables keep their selections.
  App.NavInfo().FDashboards.ActiveDashboard = nullptr;
  App.Settings.SelectUsingFilters = false;
  selectOne(Table->FSelectedRecords);
  App.ResetAllControls(false);
  EXPECT_EQ(Table->FSelectedRecords.SelectedCount(), 1);
  EXPECT_EQ(First->Resets, 1);
  EXPECT_EQ(Second->Resets, 1);
  EXPECT_EQ(UIDsOf(App.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{First->UID(), Second->UID()}));
  EXPECT_EQ(graph.SliderState.ComplexitySliderPercentage, 40);

  // Only user filters leave the list; both record selections are emptied as one change each.
  App.NavInfo().FDashboards.ActiveDashboard = &Dashboard();
  App.Settings.SelectUsingFilters = true;
  const uint64_t selected = selectOne(Table->FSelectedRecords);
  const uint64_t hidden = selectOne(Table->FHiddenRecords);
  App.ResetAllControls(true);
  EXPECT_EQ(Table->FSelectedRecords.SelectedCount(), 0);
  EXPECT_EQ(Table->FSelectedRecords.Version(), selected + 1);
  EXPECT_FALSE(Table->FSelectedRecords.IsSelected(1));
  EXPECT_EQ(Table->FHiddenRecords.SelectedCount(), 0);
  EXPECT_EQ(Table->FHiddenRecords.Version(), hidden + 1);
  EXPECT_EQ(First->Resets, 2);
  EXPECT_EQ(UIDsOf(App.GetSelectionFilters(NoDependencyTracking)), (std::vector<TUID>{Second->UID()}));
  EXPECT_EQ(graph.SliderState.EdgeMetricType, emMaxWT);
  EXPECT_EQ(graph.SliderState.ComplexitySliderPercentage, -1.0);
  EXPECT_FALSE(graph.SliderState.ComplexitySliderAuto);
  EXPECT_EQ(graph.SliderState.ActivityFreqPercentage, 30);
}

// Revalidating must leave a changed control's end-user state as it was; controls at their default
// are not asked.
TEST_F(SystemItemRequests, RevalidateEndUserStates) {
  TEndUserStateFilterList* state = App.GetTableItemSelectionFilters(NoDependencyTracking);
  First->State = state;
  Second->State = state;
  Second->OnRevalidate = [&] {
    state->FInput.push_back(TControlRef{{TUID(0xEF, 1), "changed"}});
    state->DeInitialize("test");
  };
  First->Changed = true;
  App.RevalidateEndUserStates();
  EXPECT_EQ(First->Revalidations, 1);
  EXPECT_EQ(Second->Revalidations, 0);
  EXPECT_TRUE(First->Initialized());

  Second->Changed = true;
  EXPECT_THAT(lu_test::AssertionReport([&] { App.RevalidateEndUserStates(); }),
              ::testing::HasSubstr("previousOutputHash == endUserState->OutputHash()"));
  EXPECT_EQ(Second->Revalidations, 1);
}

}  // namespace
}  // namespace DudizezAzevoz
