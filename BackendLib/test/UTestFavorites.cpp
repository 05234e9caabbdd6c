// Favourites made the way the web client makes them ("newFavorite", then "updateFavorite") must give
// back what they captured: the selection of every kind of dashboard control on a base and a join
// table, the slider and animation state of a process graph, and the state of a favourite reached
// through its share link, before and after the favourite is updated. Where the captured state can
// no longer be applied, restoring reports it.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "model/UFavoritesList.h"
#include "model/USnapshotErrors.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "text/UStringRoutines.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"

#include <rapidjson/document.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFavorites {

// The restore cases follow one pattern: set a state, capture it with CreateFavorite, change the
// state, restore, and compare with what was captured or with the errors reported.
// CheckFilterRestore does this for the selection of a control. The fields own nothing: they point
// into the application that ResetApplication made last. The process graph test starts another
// application without renewing them, so they must not be used there.
struct MyTester : TTesterDatabase {
  TTableEdit* T1 = nullptr;
  TTableItem* A = nullptr;
  TAttributeExpression* E = nullptr;
  TTable* J1 = nullptr;
  TTableItem* JA = nullptr;
  TView* View = nullptr;
  TDashboard* Dashboard = nullptr;

  // Returns null when no dashboard is active, which the list signals with a negative index. The
  // tests compare the result by address, to see that a restore stays on the same dashboard object.
  TDashboard* CurrentDashboard() {
    TSetOfDashboards& dashboards = FApplication->NavInfo().FDashboards;
    const int32_t index = dashboards.GetActiveDashboardIndex();
    return index < 0 ? nullptr : dashboards[static_cast<std::size_t>(index)].get();
  }

  // The store keeps a transaction open on its database after a request; a few calls close it themselves.
  void CommitKeptOpen() {
    // Without an open transaction nothing happens, so callers need not know whether their last
    // request left one.
    TSQLiteDatabase& database = FCore->AuthenticationDatabase;
    if (database.isActive()) database.CloseKeptOpen();
  }

  // Uses the same format settings as Select, so the texts read here can be compared with the texts
  // chosen there.
  std::vector<std::string> Selected(TTableItemControl* control) {
    return control->GetSelectedValueTexts(FFormatSettings, *FNoDependencies);
  }

  void Select(TTableItemControl* control, const std::vector<std::string>& values) {
    control->SetSelectedValues(values, FFormatSettings);
  }

  // The values are chosen first and the control is initialized afterwards where that is still
  // needed, so it is ready with its selection when the favourite is captured.
  void SelectAndInitialize(TTableItemControl* control, const std::vector<std::string>& values) {
    Select(control, values);
    if (!control->Initialized()) control->Initialize();
  }

  // Builds the common starting point: new databases, T1 with ten numbers and the constant E, and
  // J1, whose condition lets every record of T1 through. All seven fields are set again, because
  // their old targets belong to the application before.
  void ResetApplication() {
    NewApplication();
    CreateTestDatabases();
    T1 = CreateEditTable("T1", {});
    A = AddDataAttribute(T1, "A", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    E = AddExpressionAttribute(T1, "E", "1");
    TTableJoin* join = CreateJoinTable("J1");
    EditJoinTable(join, "T1 where true");
    J1 = join;
    // The search is confined to J1 because T1 has an attribute A as well; finding that one would
    // turn the join cases into repeats of the base cases.
    JA = lu::assert_not_null(J1->FindAttribute(afUser, "A", loSearchCurrentTableOnly));
    View = CreateDashboardWithView(FApplication, "", TUID()).second;
    View->Settings.TableName.UID = T1->UID();
    View->Settings.TableName.Name.clear();
    // Relies on the dashboard just created being the active one.
    Dashboard = CurrentDashboard();
  }

  // The first request returns the captured state as JSON, and the second sends its parts back to
  // be stored. The result is then read from the store by its id, so the tests work with what was
  // saved. It can be null, which callers that use it further have to check.
  std::unique_ptr<TLUSnapShot> CreateFavorite() {
    const std::string reply = HandleFavoriteRequest({{"FavType", "newFavorite"}});
    rapidjson::Document parsed;
    ParseJson(parsed, reply, JsonExpectObject, false);
    const auto member = [&](const char* name) {
      const rapidjson::Value* value = JSONFindMember(parsed, name);
      // A missing member is sent as the JSON word null; an empty text would not be valid JSON.
      return value ? JSONToString(*value) : std::string("null");
    };
    HandleFavoriteRequest({{"FavType", "updateFavorite"},
                           {"SnapshotJson", member("Data")},
                           {"ItemJson", member("Item")},
                           {"ExtraData", member("ExtraData")},
                           {"MakeHome", "false"}});
    return FApplication->Favorites.GetSnapshotFromId(LastFavoriteId());
  }

  // Takes the last item of the tree for the newest, so it has to be called before another
  // favourite is added.
  int32_t LastFavoriteId() {
    const std::vector<TGroupedListItem>& items = FApplication->Favorites.Tree().Items;
    // Not a step of the cases: without it a failed store would end the run in a dereference of nothing.
    Check(!items.empty(), "No favourite stored");
    return static_cast<int32_t>(items.back().NodeId);
  }

  void CheckNoErrors(const TSnapshotErrors& errors) { Check(errors.empty()); }

  // The caller chooses the UID, and it is set before the control joins the table. That lets
  // TestChangedFilterKind put a combo box in the place of a removed list box. Ownership passes to
  // the table, and the returned pointer is good until DestroyControl.
  TTableItemControl* AddControl(std::unique_ptr<TTableItemControl> control, TTable* table, const std::string& name,
                                TTableItem* attribute, const TUID& uid) {
    control->SetUID(uid);
    control->SetName(name);
    auto* added = lu::assert_cast<TTableItemControl>(
        table->AddAttributeWithNode(std::move(control), true, true, TUID::TreeRootId(), 0));
    added->SetDisplayName(std::string(added->ShortName()));
    TTableItemRef reference;
    reference.UID = attribute->UID();
    added->SetAttribute(reference);
    return added;
  }

  // Sent without a source store, so the control only moves into the panel.
  void DragControlToFilters(TTableItemControl* control, TDashboard* dashboard, const TUID& panel) {
    // The control describes itself for the request, and the target is nothing but the UID of the
    // panel.
    TJSONObject source;
    control->AddInfoToJSON(source, false);
    TJSONObject target;
    target.Add("nodeid", panel);
    dashboard->HandleRequest({{"task", "DragBefore"}, {"sourceObj", source.GetJSON()}, {"targetObj", target.GetJSON()}},
                             *FApplication, *FApplication, FUpdates);
  }

  // The two selections have to differ, or a restore that does nothing would pass. They are
  // compared including the order of the values. The favourite is returned so that a caller can
  // restore it again after removing the control or changing its values.
  std::unique_ptr<TLUSnapShot> CheckFilterRestore(TTableItemControl* control, const std::vector<std::string>& before,
                                                  const std::vector<std::string>& after) {
    SelectAndInitialize(control, before);
    std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    Check(favorite != nullptr, "Favourite not stored");  // as in LastFavoriteId
    Select(control, after);
    CheckNoErrors(favorite->Restore(FApplication, rfmRestoreWithValueCheck));
    Check(Selected(control) == before, "Filter not correctly restored");
    CommitKeptOpen();
    return favorite;
  }

  // Gives each case a dashboard of its own and puts the control into the attribute's table, so the
  // same steps cover T1 and J1. Dashboard and control are left behind, and later cases run among
  // them.
  void CheckControlKind(std::unique_ptr<TTableItemControl> control, TTableItem* attribute,
                        const std::vector<std::string>& before, const std::vector<std::string>& after) {
    TView* view = CreateDashboardWithView(FApplication, "", TUID()).second;
    TDashboard* dashboard = CurrentDashboard();
    view->Settings.TableName.UID = attribute->Table()->UID();
    view->Settings.TableName.Name.clear();
    TTableItemControl* added =
        AddControl(std::move(control), attribute->Table(), "filter", attribute, TUID::CreateUnique());
    DragControlToFilters(added, dashboard, dashboard->FiltersRight.UID);
    CheckFilterRestore(added, before, after);
    // The restore must end on the dashboard that was captured, and it must still be the same
    // object.
    Check(CurrentDashboard() == dashboard);
  }

  void TestFavorites() {
    StartTest("Favorites");
    ResetApplication();
    // The second round repeats the cases among the dashboards, controls and favourites of the
    // first, with controls that have the same name but other UIDs.
    for (TTableItem* attribute : {A, JA})
      for (int round = 0; round < 2; ++round) {
        TTable* table = attribute->Table();
        // Tested in both directions: restoring an empty selection has to clear the control, and
        // restoring values has to set them. One direction alone would miss a restore that does
        // just the other.
        CheckControlKind(std::make_unique<TFilterListBox>(table), attribute, {}, {"1", "2"});
        CheckControlKind(std::make_unique<TFilterListBox>(table), attribute, {"1", "2"}, {});
        // For a combo box the absence of a choice is a text of its own, whereas the list box has
        // an empty list.
        CheckControlKind(std::make_unique<TFilterComboBox>(table), attribute, {"1"}, {"<All>"});
        CheckControlKind(std::make_unique<TFilterComboBox>(table), attribute, {"<All>"}, {"1"});
        CheckControlKind(std::make_unique<TControlEditBox>(table), attribute, {"test"}, {"tset"});
        CheckControlKind(std::make_unique<TControlCheckBox>(table), attribute, {"False"}, {"True"});
        CheckControlKind(std::make_unique<TControlCheckBox>(table), attribute, {"True"}, {"False"});
        CheckControlKind(std::make_unique<TFilterDatePicker>(table), attribute, {"2010-10-10"}, {"2011-11-11"});
        // Both bounds change after the capture, so neither can be right without being restored.
        CheckControlKind(std::make_unique<TFilterRange>(table), attribute, {"5", "9"}, {"6", "8"});
      }
    // Works on the application the loops above have left, with T1 still in place. The cases after
    // it begin with a reset of their own.
    TestUserFilter();
    TestVanishedValues();
    TestMappingScan();
    TestChangedFilterKind();
    TestViewSortState();
    TestDisplayFormattedValues();
    TestDeletedDashboard();
  }

  // The pointer must not be used afterwards. Whatever is still needed, such as the UID, has to be
  // read before the call.
  static void DestroyControl(TTableItem* control) {
    control->Table()->RemoveAttribute(control, adRemoveAndDescendents, catUnknown);
  }

  // Looked up by UID at each call, because a restore can create the user filter again and a
  // pointer kept from before would then lead to the removed control.
  TTableItemControl* FirstUserFilter() {
    Check(!FApplication->UserFilters.empty());
    return lu::assert_cast<TTableItemControl>(
        FApplication->MultiDataSet().GetAttributeByUID(FApplication->UserFilters.front().UID));
  }

  // Restores the same favourite under worsening conditions: with the filter in place, with the
  // filter removed, where it must come back with 5 and 9, and with its attribute removed, where
  // the restore must report errors. B is added for this case so that it can be deleted at the end.
  void TestUserFilter() {
    TTableItem* b = AddDataAttribute(T1, "B", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    T1->FViewerAttributesList.emplace_back(b->UID(), "");
    CreateDashboardWithView(FApplication, "", TUID());
    TTableItemRef attribute;
    attribute.UID = b->UID();
    TUserFilterSettings settings(attribute, ufNormal);
    FApplication->AddUserFilterControl(settings, 0, nullptr, *FNoDependencies);
    TTableItemControl* userFilter = FirstUserFilter();
    const std::unique_ptr<TLUSnapShot> favorite = CheckFilterRestore(userFilter, {"5", "9"}, {"6", "8"});
    FApplication->ResetAllControls(true);
    DestroyControl(userFilter);
    CheckNoErrors(favorite->Restore(FApplication, rfmRestoreWithValueCheck));
    Check(Selected(FirstUserFilter()) == std::vector<std::string>{"5", "9"}, "Filter not correctly restored");
    DestroyControl(FirstUserFilter());
    FApplication->ResetAllControls(true);
    T1->RemoveAttribute(b, adRemoveAndDescendents, catUnknown);
    // The reverse of CheckNoErrors: with B gone there is nothing to filter on, so an empty error
    // list would be the failure.
    Check(!favorite->Restore(FApplication, rfmRestoreWithValueCheck).empty());
  }

  // A list box on T1's E in the set-up dashboard's right filter panel.
  TTableItemControl* FilterOnE(bool viewerAttribute) {
    TTableItemControl* filter = AddControl(std::make_unique<TFilterListBox>(T1), T1, "filter", E, TUID::CreateUnique());
    if (viewerAttribute) T1->FViewerAttributesList.emplace_back(E->UID(), "");
    DragControlToFilters(filter, Dashboard, Dashboard->FiltersRight.UID);
    return filter;
  }

  // Any result of the step is dropped, so a check on the reported errors belongs inside it, as in
  // TestDisplayFormattedValues.
  void ExpectValuesNotFound(const std::function<void()>& step) {
    ExpectLogMessage("Warning", "Some values not found in filter", step);
  }

  // E is 1 in every record at the capture and 9 afterwards, so the captured value 1 is no longer
  // among the values of the filter.
  void TestVanishedValues() {
    ResetApplication();
    TTableItemControl* filter = FilterOnE(true);
    const std::unique_ptr<TLUSnapShot> favorite = CheckFilterRestore(filter, {"1"}, {});
    SetExpression(E, "9");
    ExpectValuesNotFound([&] { favorite->Restore(FApplication, rfmRestoreWithValueCheck); });
    Check(CurrentDashboard() == Dashboard);
    // The values are missed in the captured filter also once the control is gone.
    DestroyControl(filter);
    ExpectValuesNotFound([&] { favorite->Restore(FApplication, rfmRestoreWithValueCheck); });
  }

  // Nothing is compared at the end: the case passes when the scan gets through a stored favourite
  // whose control has been removed.
  void TestMappingScan() {
    ResetApplication();
    TTableItemControl* filter = FilterOnE(false);
    const std::unique_ptr<TLUSnapShot> favorite = CheckFilterRestore(filter, {"1"}, {});
    DestroyControl(filter);
    TRequestUpdateSet updates;
    FApplication->HandleFavoritesMapping({{"subtask", "Scan"}}, updates, nullptr);
  }

  void TestChangedFilterKind() {
    ResetApplication();
    TTableItemControl* listBox =
        AddControl(std::make_unique<TFilterListBox>(T1), T1, "filter", A, TUID::CreateUnique());
    T1->FViewerAttributesList.emplace_back(A->UID(), "");
    DragControlToFilters(listBox, Dashboard, Dashboard->FiltersRight.UID);
    SelectAndInitialize(listBox, {"1", "2", "3"});
    const std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    // Copied before the list box is destroyed, because the new control needs it.
    const TUID uid = listBox->UID();
    DestroyControl(listBox);
    // Under the old UID the favourite now meets a combo box where it captured a list box. A combo
    // box holds a single value, so of 1, 2 and 3 the expected error names 2 and 3 as missing.
    AddControl(std::make_unique<TFilterComboBox>(T1), T1, "filter", A, uid);
    TJSONObject json;
    favorite->Restore(FApplication, rfmRestoreWithValueCheck).WriteJSON(json);
    const std::string opening = R"({"errorType":)";
    const std::string rest =
        R"(,"dashboardPath":"New menu - New tab","designerDetails":["Missing filter values in filter"],)"
        R"("filters":[{"name":"filter","values":["2","3"]}]})";
    // The JSON is compared as one text, so the order of its members counts as well as their
    // values.
    CheckEqualText(json.GetJSON(), opening + std::to_string(5) + rest, "");
    CommitKeptOpen();
  }

  // Both settings are changed after the capture, so each shows for itself whether it was restored.
  // The overlay names are plain markers that are compared as text.
  void TestViewSortState() {
    StartSubTest("View sort state");
    ResetApplication();
    View->Settings.SortOverlayName = "BeforeFavorite";
    View->Settings.SortOverlayDirIsAsc = true;
    const std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    View->Settings.SortOverlayName = "AfterFavorite";
    View->Settings.SortOverlayDirIsAsc = false;
    CheckNoErrors(favorite->Restore(FApplication, rfmRestoreWithValueCheck));
    CommitKeptOpen();
    Check(View->Settings.SortOverlayName == "BeforeFavorite");
    Check(View->Settings.SortOverlayDirIsAsc);
  }

  void TestDisplayFormattedValues() {
    StartSubTest("Missing-filter favorites error messages with DisplaySettings");
    ResetApplication();
    TTableItemControl* filter = AddControl(std::make_unique<TFilterListBox>(T1), T1, "filter", A, TUID::CreateUnique());
    TControlRef reference;
    reference.UID = filter->UID();
    // Placed in the panel's list directly, without a drag request.
    Dashboard->FiltersRight.FiltersList.push_back(reference);
    FApplication->DisplaySettings.UseAddPlusToPositiveNumbers = true;
    FApplication->DisplaySettings.AddPlusToPositiveNumbers = true;
    filter->SetSelectedValue("2");
    const std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    // From here on the list offers 1 alone, so the captured 2 cannot be selected again and is
    // reported.
    lu::assert_cast<TControlFilter>(filter)->SetValuesExpression("[1]");
    ExpectValuesNotFound([&] {
      THTMLwrite writer(nullptr, FApplication);
      TJSONObject rendered;
      writer.RenderDashboard(rendered, {}, NoDependencyTracking);
      const TSnapshotErrors errors = favorite->Restore(FApplication, rfmRestoreWithValueCheck);
      CommitKeptOpen();
      // The count is checked before front() is called, which needs at least one error.
      CheckEqualNumber(static_cast<int32_t>(errors.Errors.size()), 1, "Expected 1 UIDError here");
      // These texts follow the display settings: the value chosen as "2" is expected as "+2",
      // while TestChangedFilterKind, without these settings, expects plain numbers.
      const std::vector<std::string>& shown = errors.Errors.front().FUserDisplayableValues;
      CheckEqualText(shown.empty() ? "" : shown.front(), "+2", "Plus should be there");
    });
  }

  // Once its dashboard is deleted, a favourite can be described only by the path it had. The
  // groups are therefore named before the capture, numbered from 1 in list order, and the error
  // must show "Testing1 - Testing2".
  void TestDeletedDashboard() {
    StartSubTest("Missing-dashboard filter error messages");
    ResetApplication();
    int32_t number = 1;
    for (const auto& group : FApplication->NavInfo().FGroups) group->Name = "Testing" + std::to_string(number++);
    const std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    // Made before the deletion, so the application still has a dashboard afterwards. The field
    // Dashboard must not be used once DeleteItem has run.
    CreateDashboardWithView(FApplication, "", TUID());
    FApplication->NavInfo().DeleteItem(Dashboard->UID());
    const TSnapshotErrors errors = favorite->Restore(FApplication, rfmTestSkipValueCheck);
    CommitKeptOpen();
    CheckEqualText(errors.empty() ? "" : errors.Errors.front().DisplayName, "Testing1 - Testing2",
                   "DisplayName supposed to be the same");
    CheckEqualNumber(static_cast<int32_t>(errors.Errors.size()), 1, "Expected 1 UIDError here");
  }

  // Makes no tables and leaves the fields of the struct untouched. NewItem is given no dashboard,
  // so D1 is activated before it.
  void ResetProcessGraphApplication() {
    NewApplication();
    CreateTestDatabases();
    CreateDashboardWithView(FApplication, "D1", TUID());
    ActivateDashboardByName("D1");
    NewItem("processgraph", "view2", "");
    ChangePosition("view2", "left");
  }

  // Both frequency percentages are -1 whatever the caller passes, so the test shows just that they
  // stay that way. The other five settings come from the caller and differ before and after the
  // capture.
  static void SetSliders(TProcessGraphEndUserSettings& state, bool together, double duration, TEdgeMetric metric,
                         double complexity, bool automatic) {
    state.ActivityFreqPercentage = -1;
    state.EdgeFreqPercentage = -1;
    state.AnimationsStartAtSameTime = together;
    state.AnimationDuration = duration;
    state.EdgeMetricType = metric;
    state.ComplexitySliderPercentage = complexity;
    state.ComplexitySliderAuto = automatic;
  }

  void TestProcessGraphFavorites() {
    StartTest("Favorites");
    StartSubTest("Process Graph favorites");
    ResetProcessGraphApplication();
    auto* graph = lu::assert_cast<TDashboardItemProcessGraph>(lu::assert_not_null(FindDashboardItem("view2")));
    // This reference is kept across the restore and read again at the end, so the restore has to
    // write into the same settings object; replacing it would leave the reference dangling.
    TProcessGraphEndUserSettings& state = graph->Settings->SliderState;
    SetSliders(state, true, 50.0, emCaseFreq, 50.0, false);
    const std::unique_ptr<TLUSnapShot> favorite = CreateFavorite();
    Check(favorite != nullptr, "Favourite not stored");  // as in LastFavoriteId
    SetSliders(state, false, 75.0, emAvgWT, -1.0, true);
    CheckNoErrors(favorite->Restore(FApplication, rfmRestoreWithValueCheck));
    CommitKeptOpen();
    // Comparing the doubles with == works because 50.0 is represented exactly and is expected back
    // unchanged.
    Check(state.ActivityFreqPercentage == -1 && state.EdgeFreqPercentage == -1 && state.AnimationsStartAtSameTime &&
          state.AnimationDuration == 50.0 && state.EdgeMetricType == emCaseFreq &&
          state.ComplexitySliderPercentage == 50.0 && !state.ComplexitySliderAuto);
  }

  // The hash is what follows the last equals sign in the address. Without such a sign the split
  // would give one piece, and the whole address would be taken for the hash, hence the check for
  // two.
  void RestoreFromShareLink(const std::string& reply) {
    const std::vector<std::string> pieces = SplitString(ParseJSONToStringMap(reply)["url"], "=");
    Check(pieces.size() >= 2);
    const std::unique_ptr<TLUSnapShot> shared = FApplication->Favorites.GetSnapshotFromHash(pieces.back());
    Check(shared != nullptr, "");
    // The mode is named as a test, yet the state is applied: TestSharedFavorite reads the
    // selection right after this call.
    shared->Restore(FApplication, rfmTestWithValueCheck);
  }

  // Proves that the selection is empty before a restore, so that values found afterwards come from
  // the favourite and are not left over.
  void ResetAndCheckCleared(TTableItemControl* control) {
    FApplication->ResetAllControls(true);
    CheckContainerEqual(Selected(control), {}, "");
  }

  // The share link is made once and followed twice. Before the update it brings back 1, 2 and 3;
  // afterwards the same link must bring back 1 and 3, so it has to lead to the favourite as it is
  // now and not to a copy from the time of sharing.
  void TestSharedFavorite() {
    StartTest("Favorites");
    ResetApplication();
    TTableItemControl* filter = AddControl(std::make_unique<TFilterListBox>(T1), T1, "filter", A, TUID::CreateUnique());
    DragBefore(filter, Dashboard, Dashboard->FiltersRight.UID);
    SelectAndInitialize(filter, {"1", "2", "3"});
    CreateFavorite();
    const int32_t id = LastFavoriteId();
    // The id is all that the share request and the update request are told about the favourite.
    TJSONObject item;
    item.Add("nodeid", id);
    const std::string reply = FApplication->Favorites.GetShareableFavorite({{"item", item.GetJSON()}});
    ResetAndCheckCleared(filter);
    RestoreFromShareLink(reply);
    CheckContainerEqual(Selected(filter), {"1", "2", "3"}, "");
    Select(filter, {"1", "3"});
    // The update captures the current state, so the new selection comes before it and the reset
    // after it. The items are a JSON array even for a single favourite.
    HandleFavoriteRequest({{"task", "update"}, {"items", "[" + item.GetJSON() + "]"}});
    ResetAndCheckCleared(filter);
    {
      const std::unique_ptr<TLUSnapShot> updated = FApplication->Favorites.GetSnapshotFromId(id);
      Check(updated != nullptr, "Favourite not found");  // as in LastFavoriteId
      updated->Restore(FApplication, rfmRestoreWithValueCheck);
    }
    CheckContainerEqual(Selected(filter), {"1", "3"}, "");
    ResetAndCheckCleared(filter);
    RestoreFromShareLink(reply);
    CheckContainerEqual(Selected(filter), {"1", "3"}, "");
  }
};

// Each of the three tests starts with an application and databases of its own, so none relies on
// what another left.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestFavorites, &MyTester::TestProcessGraphFavorites, &MyTester::TestSharedFavorite});
}

}  // namespace DudizezAzevoz::UTestFavorites
