/*
 * Checks what TLUSnapShot takes over from a running application, when two snapshots count as
 * different, and how a favourite is stored, loaded and described as JSON. The Snapshot tests drive
 * a fixture application with one dashboard: they change its state, capture it and compare the
 * snapshot with the live objects, so the change has to come before the capture. The snapshot type
 * passed to the capture decides which parts are filled. The SnapshotStoredForm tests need no
 * application: they build a node, mostly by saving at the current format version, and load it
 * again under an older version number or after damaging it.
 */
#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/USnapshotFilter.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/dashboards/SnapshotDashboard.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/UGroupedList.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddControlOn;
using lu_test::CurrentLoadSave;
using lu_test::VersionLoadSave;

using Snapshot = lu_test::SnapshotDashboardFixture;

TEST_F(Snapshot, BackForwardCaptureHoldsTheDashboardItsItemsFiltersAndRecords) {
  // Beside another dashboard, the path names the dashboard itself.
  App.NavInfo().AddDashboard("Other", "", TUID::TreeRootId(), TUID());
  ChangeEverything();
  const auto snapshot = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
  EXPECT_EQ(snapshot->FType, stBackForward);
  EXPECT_EQ(snapshot->DashboardRef.UID, Board->UID());
  EXPECT_EQ(snapshot->DashboardRef.Name, "");
  EXPECT_EQ(snapshot->DashboardName, "Board");
  EXPECT_EQ(snapshot->ProjectVersionNumber, "");
  // Sets are compared, so the order of the items doesn't matter. The three visible items split up
  // below: the two views go to ViewportSettingsList and the process graph to
  // ProcessGraphSettingsList.
  EXPECT_EQ(snapshot->VisibleDashels, (std::set<TUID>{First->UID(), Second->UID(), Graph->UID()}));
  EXPECT_TRUE(snapshot->CollapsedDashboardItems.empty());

  // ASSERT rather than EXPECT, because the lines below index the list and would read past its end
  // if it were shorter.
  ASSERT_EQ(snapshot->ViewportSettingsList.size(), 2u);
  EXPECT_EQ(snapshot->ViewportSettingsList[0].DashelRef.UID, First->UID());
  EXPECT_EQ(snapshot->ViewportSettingsList[0].ViewInternalName.UID, First->FView->UID());
  EXPECT_EQ(snapshot->ViewportSettingsList[0].SortOverlayName, "Amount");
  EXPECT_TRUE(snapshot->ViewportSettingsList[0].SortOverlayDirAsc);
  // The second view is listed although no sort was put on it: an empty SortOverlayName stands for
  // that, not a missing entry.
  EXPECT_EQ(snapshot->ViewportSettingsList[1].DashelRef.UID, Second->UID());
  EXPECT_EQ(snapshot->ViewportSettingsList[1].SortOverlayName, "");
  ASSERT_EQ(snapshot->ProcessGraphSettingsList.size(), 1u);
  EXPECT_EQ(snapshot->ProcessGraphSettingsList[0].DashelRef.UID, Graph->UID());
  EXPECT_EQ(snapshot->ProcessGraphSettingsList[0].SliderState.ActivityFreqPercentage, 40);
  EXPECT_EQ(snapshot->ProcessGraphSettingsList[0].SliderState.EdgeMetricType, emAvgWT);

  // Days counts as the third filter even though it is not on the current dashboard; the flag
  // IsOnCurrentDashboard tells the two cases apart, not absence from the list.
  ASSERT_EQ(snapshot->FiltersAndValues.size(), 3u);
  const TSnapshotFilter* cities = FilterOf(*snapshot, Cities);
  ASSERT_NE(cities, nullptr);
  EXPECT_EQ(cities->Values, (std::vector<std::string>{"Gent"}));
  EXPECT_TRUE(cities->SelectedValuesHveBeenSet);
  EXPECT_TRUE(cities->IsOnCurrentDashboard);
  EXPECT_FALSE(cities->ValuesAreDefault);
  // Names are for favourites: the history compares UIDs.
  EXPECT_EQ(cities->FilterName.Name, "");
  EXPECT_EQ(cities->FilterDisplayName, "Cities");
  EXPECT_EQ(cities->FilterTable.UID, Orders->UID());
  EXPECT_TRUE(cities->DisplayableValues.empty());
  const TSnapshotFilter* amounts = FilterOf(*snapshot, Amounts);
  ASSERT_NE(amounts, nullptr);
  // Values are kept as text, for a range of numbers too: its two bounds become "3" and "5".
  EXPECT_EQ(amounts->Values, (std::vector<std::string>{"3", "5"}));
  // A control without a selection of the end user has no values, and none are pretended.
  const TSnapshotFilter* days = FilterOf(*snapshot, Days);
  ASSERT_NE(days, nullptr);
  EXPECT_FALSE(days->SelectedValuesHveBeenSet);
  EXPECT_TRUE(days->Values.empty());
  EXPECT_FALSE(days->IsOnCurrentDashboard);

  const size_t tables = App.MultiDataSet().GetTables().size();
  ASSERT_EQ(snapshot->DrSelection.size(), tables);
  ASSERT_EQ(snapshot->DrFiltered.size(), tables);
  const std::vector<TTable*> all = App.MultiDataSet().GetTables();
  // DrSelection and DrFiltered run parallel to GetTables(), one entry for each table, so the
  // position of Orders among the tables is also the index of its bits. This needs Orders to be in
  // the list: otherwise the index would equal the list's size.
  const size_t orders = static_cast<size_t>(std::find(all.begin(), all.end(), Orders) - all.begin());
  const TLUBitArray& selected = *snapshot->DrSelection[orders];
  ASSERT_EQ(selected.Size(), 4);
  // Of the four records just number 2 is selected, so the expected bits are 0, 0, 1, 0. The record
  // number is printed on failure to show which bit is off.
  for (int32_t record = 0; record < 4; ++record) EXPECT_EQ(selected[record], record == 2) << record;
  // No record hidden: an empty array, not four zero bits.
  EXPECT_EQ(snapshot->DrFiltered[orders]->Size(), 0);
  EXPECT_EQ(snapshot->LocaleString, "");
  EXPECT_EQ(snapshot->OverideDateTime, 0);
}

TEST_F(Snapshot, TwoCapturesOfOneStateDoNotDifferAndEachChangeMakesThemDiffer) {
  ChangeEverything();
  const auto before = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
  // Nothing happens between these two captures. They would differ if capturing changed the
  // application, or if Differs looked at something that is new for each capture.
  EXPECT_FALSE(before->Differs(*TLUSnapShot::CaptureFromApplication(stBackForward, &App)));
  // The steps run in this order and are not undone, so each later capture also holds the earlier
  // changes, while the capture they are compared with stays the one from before the first step.
  const std::vector<std::pair<std::string, std::function<void()>>> changes = {
      {"selection", [&] { Cities->SetSelectedValues({"Luik"}, StandardFormatSettings); }},
      {"sort", [&] { Second->FView->Settings.SortOverlayDirIsAsc = true; }},
      {"slider", [&] { Graph->Settings->SliderState.ComplexitySliderPercentage = 30; }},
      {"records", [&] { Orders->FSelectedRecords.Select(0); }},
      {"hidden", [&] {
         // With no record hidden the captured array has size 0, so the bits are reset to the table
         // before record 1 is marked.
         Orders->FHiddenRecords.ResetToTable();
         Orders->FHiddenRecords.Select(1);
       }},
  };
  for (const auto& [name, change] : changes) {
    change();
    const auto after = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
    // Asked in both directions, because a comparison that walks just its own lists could miss
    // something that only the other snapshot has.
    EXPECT_TRUE(before->Differs(*after)) << name;
    EXPECT_TRUE(after->Differs(*before)) << name;
  }
}

TEST_F(Snapshot, OnlyTheUserFiltersInUseAreCaptured) {
  Orders->FViewerAttributesList.emplace_back(AttributeOf(Orders, "City")->UID(), "");
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = AttributeOf(Orders, "City")->UID();
  TTableItemControl* user = App.CreateControlFromSettings(settings, nullptr, NoDependencyTracking, TUID::CreateUnique());
  ASSERT_NE(user, nullptr);
  // The fixture already has a control on the City attribute. If creation handed that one back, the
  // capture would find it because of its place on the dashboard, and the checks below would say
  // nothing about user filters.
  ASSERT_NE(user, Cities);
  App.AddUserFilter(*user);
  EXPECT_NE(FilterOf(*TLUSnapShot::CaptureFromApplication(stBackForward, &App), user), nullptr);
  // Removed, it stays in its table to be reused, but it is no longer part of what the user sees.
  App.RemoveUserFilter(*user);
  // Makes sure the control still exists, so that its absence from the next capture comes from its
  // no longer being in use and not from its having been deleted.
  ASSERT_NE(App.MultiDataSet().GetAttributeByUIDNoCreate(user->UID()), nullptr);
  EXPECT_EQ(FilterOf(*TLUSnapShot::CaptureFromApplication(stBackForward, &App), user), nullptr);
}

TEST_F(Snapshot, WithoutADashboardOnlyTheRecordsAreCaptured) {
  ChangeEverything();
  // The dashboard is deactivated after the changes, so filters, sorts and visible items do exist
  // at this point. They are left out because the capture reaches them through the active
  // dashboard; the records belong to the tables and still give one entry for each.
  App.NavInfo().FDashboards.SetActiveDashboard(nullptr);
  const auto snapshot = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
  EXPECT_TRUE(snapshot->DashboardRef.UID.empty());
  EXPECT_TRUE(snapshot->FiltersAndValues.empty());
  EXPECT_TRUE(snapshot->ViewportSettingsList.empty());
  EXPECT_TRUE(snapshot->VisibleDashels.empty());
  EXPECT_EQ(snapshot->DrSelection.size(), App.MultiDataSet().GetTables().size());
}

TEST_F(Snapshot, UndoRedoCaptureKeepsTheOverridingDate) {
  App.SetOverrideDateTime(EncodeDateTime(2024, 5, 6, 0, 0, 0, 0));
  const auto snapshot = TLUSnapShot::CaptureFromApplication(stUndoRedo, &App);
  EXPECT_EQ(snapshot->OverideDateTime, EncodeDateTime(2024, 5, 6, 0, 0, 0, 0).Val());
  // The override is still set on the application here. The 0 therefore comes from the snapshot
  // type: going back or forward does not carry the date, undo does.
  EXPECT_EQ(TLUSnapShot::CaptureFromApplication(stBackForward, &App)->OverideDateTime, 0);
}

TEST_F(Snapshot, FavouriteCaptureNamesItsControlsAndShowsAllForNoSelection) {
  ChangeEverything();
  const auto favorite = TLUSnapShot::CaptureFromApplication(stFavorite, &App);
  // A favourite is a user's state: the records themselves are not kept.
  EXPECT_TRUE(favorite->DrSelection.empty());
  const TSnapshotFilter* cities = FilterOf(*favorite, Cities);
  ASSERT_NE(cities, nullptr);
  EXPECT_EQ(cities->FilterName.Name, Cities->ListName());
  EXPECT_EQ(cities->DisplayableValues, (std::vector<std::string>{"Gent"}));
  EXPECT_EQ(cities->AttributeName.Name, "City");
  // The same untouched control gives no values in a back/forward capture. In a favourite it counts
  // as set, with ValuesAreDefault telling that the user did not choose the values.
  const TSnapshotFilter* days = FilterOf(*favorite, Days);
  ASSERT_NE(days, nullptr);
  EXPECT_TRUE(days->SelectedValuesHveBeenSet);
  EXPECT_TRUE(days->ValuesAreDefault);
  // A period filter always selects a period: at its default it is its default period's text form.
  EXPECT_FALSE(days->Values.empty());
  EXPECT_EQ(days->DisplayableValues.size(), 1u);
  Cities->SetSelectionToDefault();
  // With no city selected there is no value to show, so the display text falls back to the general
  // "< All >", and further down to the control's own FCustomAllValue once that is filled.
  EXPECT_EQ(FilterOf(*TLUSnapShot::CaptureFromApplication(stFavorite, &App), Cities)->DisplayableValues,
            (std::vector<std::string>{"< All >"}));
  Cities->FCustomAllValue = "Every city";
  Cities->SetSelectionToDefault();
  const auto all = TLUSnapShot::CaptureFromApplication(stFavorite, &App);
  EXPECT_EQ(FilterOf(*all, Cities)->DisplayableValues, (std::vector<std::string>{"Every city"}));
}

TEST_F(Snapshot, GivenControlsAreCapturedInTheirOrderAndMissingOnesSkipped) {
  const auto favorite = TLUSnapShot::CaptureFromApplication(
      stFavorite, &App, std::vector<TUID>{Days->UID(), TUID::CreateUnique(), Orders->UID(), Cities->UID()});
  ASSERT_EQ(favorite->FiltersAndValues.size(), 2u);
  EXPECT_EQ(favorite->FiltersAndValues[0].FilterName.UID, Days->UID());
  EXPECT_EQ(favorite->FiltersAndValues[1].FilterName.UID, Cities->UID());
}

TEST_F(Snapshot, FavouriteStoredAndLoadedKeepsEveryField) {
  ChangeEverything();
  const auto favorite = TLUSnapShot::CaptureFromApplication(stFavorite, &App);
  // From here the fields that the capture leaves empty or at a default get a distinct value.
  // Otherwise a field lost in storing would come back as its default and look the same.
  favorite->Scope = svPublic;
  favorite->ActiveDashel.UID = Second->UID();
  favorite->CollapsedDashboardItems.insert(Graph->UID());
  favorite->LocaleString = "nl";
  favorite->OverideDateTime = 45000.5;
  favorite->DrSelection.push_back(std::make_unique<TLUBitArray>());
  // Ten bits, all zero, then bit 7 set. After loading, bit 7 has to be on and its neighbour 6 off,
  // which shows a shift by one place as well as a lost bit.
  favorite->DrSelection.back()->SetSize(10, 0);
  favorite->DrSelection.back()->SetBit(7, true);
  const auto loaded = StoredAndLoaded(*favorite);
  // One answer for the whole snapshot. The checks below do not depend on which fields Differs
  // looks at, and they name the field that went wrong.
  EXPECT_FALSE(favorite->Differs(*loaded));
  EXPECT_EQ(loaded->Scope, svPublic);
  EXPECT_EQ(loaded->DashboardRef.UID, Board->UID());
  EXPECT_EQ(loaded->ActiveDashel.UID, Second->UID());
  EXPECT_EQ(loaded->DashboardName, favorite->DashboardName);
  EXPECT_EQ(loaded->ProjectVersionNumber, favorite->ProjectVersionNumber);
  EXPECT_EQ(loaded->VisibleDashels, favorite->VisibleDashels);
  EXPECT_EQ(loaded->CollapsedDashboardItems, favorite->CollapsedDashboardItems);
  EXPECT_EQ(loaded->ViewportSettingsList, favorite->ViewportSettingsList);
  EXPECT_EQ(loaded->ProcessGraphSettingsList, favorite->ProcessGraphSettingsList);
  EXPECT_EQ(loaded->LocaleString, "nl");
  EXPECT_EQ(loaded->OverideDateTime, 45000.5);
  ASSERT_EQ(loaded->DrSelection.size(), 1u);
  EXPECT_TRUE((*loaded->DrSelection[0])[7]);
  EXPECT_FALSE((*loaded->DrSelection[0])[6]);
  ASSERT_EQ(loaded->FiltersAndValues.size(), favorite->FiltersAndValues.size());
  for (size_t i = 0; i < loaded->FiltersAndValues.size(); ++i) {
    const TSnapshotFilter& a = favorite->FiltersAndValues[i];
    const TSnapshotFilter& b = loaded->FiltersAndValues[i];
    EXPECT_EQ(b.FilterName.UID, a.FilterName.UID) << i;
    EXPECT_EQ(b.FilterDisplayName, a.FilterDisplayName) << i;
    EXPECT_EQ(b.Values, a.Values) << i;
    EXPECT_EQ(b.DisplayableValues, a.DisplayableValues) << i;
    EXPECT_EQ(b.ValuesAreDefault, a.ValuesAreDefault) << i;
    EXPECT_EQ(b.IsOnCurrentDashboard, a.IsOnCurrentDashboard) << i;
    EXPECT_EQ(b.FilterTable.UID, a.FilterTable.UID) << i;
    EXPECT_EQ(b.SelectedValuesHveBeenSet, a.SelectedValuesHveBeenSet) << i;
    // The cast picks the comparison of the inherited filter settings; the fields that the snapshot
    // adds to them are compared one by one above.
    EXPECT_TRUE(static_cast<const TUserFilterSettings&>(b) == static_cast<const TUserFilterSettings&>(a)) << i;
  }
}

TEST_F(Snapshot, FavouriteEditorDescriptionListsTheDashboardsFiltersAndTheRemovedOnes) {
  ChangeEverything();
  const auto favorite = TLUSnapShot::CaptureFromApplication(stFavorite, &App);
  TGroupedListItem item;
  item.NodeId = 12;
  item.Name = "Mine";
  item.Type = "favorite";
  std::string text;
  favorite->WriteFavoriteJSON(text, item, &App, true);
  EXPECT_NE(text.find(R"("AllowPublic":true)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("DashboardDisplayName":"Board")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("Item":{)"), std::string::npos) << text;
  // The state carries the version header it was written at.
  EXPECT_NE(text.find(R"("Data":{"LumoraVersionInfo":{)"), std::string::npos) << text;
  // The period filter is on no bar of the dashboard: listed as removed, before the bars' filters.
  const size_t extraAt = text.find(R"("ExtraData":)");
  ASSERT_NE(extraAt, std::string::npos) << text;
  // The filters are searched for from this key on, so that a match in the text before it does not
  // count as a listing.
  const std::string extra = text.substr(extraAt);
  const size_t removed = extra.find(R"("Removed":true)");
  ASSERT_NE(removed, std::string::npos) << text;
  EXPECT_NE(extra.find(R"("Name":"Days")"), std::string::npos) << extra;
  const size_t cities = extra.find(R"("FilterDisplayName":"Cities")");
  const size_t amounts = extra.find(R"("FilterDisplayName":"Amounts")");
  // Both positions must be real before they are compared. npos is the largest size_t, so a filter
  // that is missing would pass the "less than" checks below as if it came last.
  ASSERT_NE(cities, std::string::npos) << extra;
  ASSERT_NE(amounts, std::string::npos) << extra;
  EXPECT_LT(removed, cities);
  // Right bar before top bar.
  EXPECT_LT(cities, amounts);
  EXPECT_EQ(extra.find(R"("FilterDisplayName":"Days")"), std::string::npos) << extra;

  // No dashboard has this UID, as when the favourite outlives its dashboard. The description must
  // still be written, with a text in place of the name and an empty filter list.
  favorite->DashboardRef.UID = TUID(9, 9);
  favorite->WriteFavoriteJSON(text, item, &App, false);
  EXPECT_NE(text.find(R"("DashboardDisplayName":"Dashboard not found","Filters":[])"), std::string::npos) << text;
}

TEST_F(Snapshot, FavouriteEditorListsOnlyTheUserFiltersInUse) {
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = AttributeOf(Orders, "City")->UID();
  TTableItemControl* user = App.CreateControlFromSettings(settings, nullptr, NoDependencyTracking, TUID::CreateUnique());
  ASSERT_NE(user, nullptr);
  user->SetDisplayName("Mine");
  App.AddUserFilter(*user);
  const auto favorite = TLUSnapShot::CaptureFromApplication(stFavorite, &App);
  // The favourite must hold the filter to begin with; otherwise a count of 0 after the removal
  // would prove nothing.
  ASSERT_NE(FilterOf(*favorite, user), nullptr);
  TGroupedListItem item;
  // Describes the same favourite anew at each call and counts how often the user filter is listed.
  // Since the favourite itself does not change between the calls, a different count can come only
  // from the application's present state.
  const auto listings = [&] {
    std::string text;
    favorite->WriteFavoriteJSON(text, item, &App, true);
    // If the key were missing, find would give npos and substr would throw std::out_of_range,
    // which ends the test as a failure.
    text = text.substr(text.find(R"("ExtraData":)"));
    size_t count = 0;
    // Each search starts one character after the last hit, so the loop moves on and ends at npos.
    // Counting instead of a plain find also shows a filter that is listed twice.
    for (size_t at = text.find(R"("FilterDisplayName":"Mine")"); at != std::string::npos;
         at = text.find(R"("FilterDisplayName":"Mine")", at + 1))
      ++count;
    return count;
  };
  EXPECT_EQ(listings(), 1u);
  // Removed by the user, the filter is still in its table, but no longer one the editor offers.
  App.RemoveUserFilter(*user);
  EXPECT_EQ(listings(), 0u);
}

TEST_F(Snapshot, OnlyAFavouriteHasAStoredForm) {
  TLUSnapShot history(stBackForward);
  // The refusal is an assertion and comes on saving already, so a history snapshot cannot end up
  // in a document unnoticed.
  EXPECT_THROW(history.tofromXML(CurrentLoadSave(lseSaveXML), MakeBXMLNode("Root")), lu::AssertionFailure);
}

// The stored forms of older versions and of damaged data.
class SnapshotStoredForm : public testing::Test {
 protected:
  // Saves a filter at the current version, so the node has the newer keys, and a test can load
  // that one node under several version numbers. DisplayableValues is fixed at "shown", unlike the
  // values the tests pass in, so that it is clear which of the two a reader took.
  static TBXMLNodePtr FilterNode(const std::vector<std::string>& values, const std::string& displayName) {
    TSnapshotFilter filter;
    filter.FilterName = {{TUID(5, 6), "Cities"}};
    filter.Values = values;
    filter.DisplayableValues = {"shown"};
    filter.FilterDisplayName = displayName;
    const TBXMLNodePtr node = MakeBXMLNode("Filter");
    filter.tofromXML(CurrentLoadSave(lseSaveXML), node);
    // As the favourites list writes them: with the names beside the UIDs.
    node->FindChild("FilterName")->GetOrAddChild("Name")->SetValue("Cities");
    return node;
  }
};

TEST_F(SnapshotStoredForm, FiltersBeforeTheirDisplayableValuesShowTheirValues) {
  const TBXMLNodePtr node = FilterNode({"1.5", "2"}, "Town");
  TSnapshotFilter before;
  // The node holds "shown" in both loads; the version number alone decides. One minor version
  // earlier the reader must ignore that key and copy the values "1.5" and "2"; from the version
  // itself on it reads the key.
  before.tofromXML(VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, MinorFavoriteDisplayableValues - 1), node);
  EXPECT_EQ(before.DisplayableValues, (std::vector<std::string>{"1.5", "2"}));
  TSnapshotFilter with;
  with.tofromXML(VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, MinorFavoriteDisplayableValues), node);
  EXPECT_EQ(with.DisplayableValues, (std::vector<std::string>{"shown"}));
}

TEST_F(SnapshotStoredForm, FiltersBeforeTheirDisplayNameTakeTheControlsName) {
  const TBXMLNodePtr node = FilterNode({}, "");
  TSnapshotFilter before;
  before.tofromXML(VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, MinorSnapshotFilterDisplayName - 1), node);
  EXPECT_EQ(before.FilterDisplayName, "Cities");
  TSnapshotFilter with;
  with.tofromXML(VersionLoadSave(lseLoadXML, CurrentMajorFormatVersion, MinorSnapshotFilterDisplayName), node);
  // From this version on an empty display name is a stored value like any other and is not
  // replaced by the control's name.
  EXPECT_EQ(with.FilterDisplayName, "");
}

TEST_F(SnapshotStoredForm, OldFiltersReadTheirAttributeAndFilterType) {
  const TBXMLNodePtr node = MakeBXMLNode("Filter");
  TBXMLNodePtr attribute = node->AddChild("AttributeName");
  attribute->AddChild("UID")->SetValue(TUID(7, 8).ToString());
  // Both keys are present with different numbers, so the result shows which one was read: 2 under
  // FilterType gives ufSelection, 1 under Type gives ufFiltered. The minor version is the current
  // one in both loads, which leaves the major version as the only difference.
  node->AddChild("FilterType")->SetValue("2");
  // The newer description's key: an old file's reader must not take it.
  node->AddChild("Type")->SetValue("1");
  TSnapshotFilter old;
  old.tofromXML(VersionLoadSave(lseLoadXML, MajorSnapshotFilterSettings - 1, CurrentMinorFormatVersion), node);
  EXPECT_EQ(old.AttributeName.UID, TUID(7, 8));
  EXPECT_EQ(old.Type, ufSelection);
  TSnapshotFilter current;
  current.tofromXML(VersionLoadSave(lseLoadXML, MajorSnapshotFilterSettings, CurrentMinorFormatVersion), node);
  EXPECT_EQ(current.Type, ufFiltered);
}

TEST_F(SnapshotStoredForm, BeforeMajor28TheSnapshotsOwnSortBecomesOneMoreChart) {
  TLUSnapShot favorite;
  // This entry is saved in the list itself. The old reader has to keep it at index 0 and append
  // the chart from the root's own keys at index 1, making two; the current reader ignores those
  // keys and finds one.
  favorite.ViewportSettingsList.push_back({{{TUID(1, 2), ""}}, {{TUID(3, 4), ""}}, "Stored", false});
  const TBXMLNodePtr node = MakeBXMLNode("Root");
  favorite.tofromXML(CurrentLoadSave(lseSaveXML), node);
  // Before UID references, references were names: the old chart's own keys.
  node->AddChild("DashelRef")->SetValue("Chart");
  node->AddChild("ViewInternalName")->SetValue("View");
  node->AddChild("SortOverlayName")->SetValue("Amount");
  node->AddChild("SortOverlayDirAsc")->SetValue("true");
  TLUSnapShot old;
  old.tofromXML(VersionLoadSave(lseLoadXML, MajorSnapshotViewportList - 1, CurrentMinorFormatVersion), node);
  ASSERT_EQ(old.ViewportSettingsList.size(), 2u);
  EXPECT_EQ(old.ViewportSettingsList[1].DashelRef.Name, "Chart");
  EXPECT_EQ(old.ViewportSettingsList[1].ViewInternalName.Name, "View");
  EXPECT_EQ(old.ViewportSettingsList[1].SortOverlayName, "Amount");
  EXPECT_TRUE(old.ViewportSettingsList[1].SortOverlayDirAsc);
  TLUSnapShot current;
  current.tofromXML(VersionLoadSave(lseLoadXML, MajorSnapshotViewportList, CurrentMinorFormatVersion), node);
  EXPECT_EQ(current.ViewportSettingsList.size(), 1u);
}

TEST_F(SnapshotStoredForm, DamagedFavouritesFailToLoad) {
  {
    const TBXMLNodePtr node = MakeBXMLNode("Root");
    // A named child turns the list into an object, while the loader accepts only an array or an
    // empty node.
    node->AddChild("DrSelection")->AddChild("NegativeSize")->SetValue("0");
    TLUSnapShot favorite;
    try {
      favorite.tofromXML(CurrentLoadSave(lseLoadXML), node);
      // Reached only when loading did not throw. ADD_FAILURE records the failure without throwing,
      // so it cannot end up in the catch below.
      ADD_FAILURE() << "a bit-array list that is not an array loaded";
    } catch (const lu::AssertionFailure& failure) {
      // Searches for the condition within the message instead of comparing the whole, so other
      // text around it does not matter.
      EXPECT_NE(std::string(failure.what()).find("Assertion failed: Node->empty() || Node->isArray()."), std::string::npos)
          << failure.what();
    }
  }
  {
    TLUSnapShot favorite;
    favorite.DrFiltered.push_back(std::make_unique<TLUBitArray>());
    favorite.DrFiltered.back()->SetSize(16, 0);
    const TBXMLNodePtr node = MakeBXMLNode("Root");
    favorite.tofromXML(CurrentLoadSave(lseSaveXML), node);
    // The array was saved with 16 bits. Raising only its stored size to 900 leaves the bit data as
    // it was, so size and data no longer agree, and the loader has to notice this instead of
    // reading on.
    node->FindChild("DrFiltered")->FChildNodes[0]->FindChild("PositiveSize")->SetValue("900");
    TLUSnapShot loaded;
    try {
      loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
      ADD_FAILURE() << "bits that do not fit their size loaded";
    } catch (const lu::exception& failure) {
      EXPECT_STREQ(failure.what(), "Corrupt bitArray.");
    }
  }
  {
    const TBXMLNodePtr node = FilterNode({"a"}, "A");
    TBXMLNodePtr type = node->GetOrAddChild("ProcessFilterType");
    // The number itself can be read, but it lies outside the enumeration. The loader must check
    // the range, not just convert the number, or the filter would carry a value that no case
    // handles.
    type->GetOrAddChild("data")->SetValue("99");
    TSnapshotFilter filter;
    try {
      filter.tofromXML(CurrentLoadSave(lseLoadXML), node);
      ADD_FAILURE() << "an enumeration out of range loaded";
    } catch (const lu::exception& failure) {
      EXPECT_STREQ(failure.what(), "Invalid enum value.");
    }
  }
}

}  // namespace
