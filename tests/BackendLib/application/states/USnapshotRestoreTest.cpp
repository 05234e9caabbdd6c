/*
 * Checks that a snapshot of an application's state, be it a favourite, a back/forward step or an
 * undo step, puts that state back, and that what cannot be put back is reported. A test captures
 * or assembles a snapshot, changes the application, calls Restore, and then compares selections,
 * errors and often a fresh capture. Errors form an ordered list that ExpectErrors compares by
 * position and ErrorsJSON turns into text. A restore may create user filters that outlive the
 * call, which matters to tests that restore more than once. The second fixture runs the basics for
 * several control kinds on a table and on a join table.
 */
#include "application/document/UApplication.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterListBox.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UFilterRange.h"
#include "tableitems/system/UTableItemLocale.h"
#include "controls/USnapshotFilter.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/dashboards/SnapshotDashboard.h"
#include "fixtures/data/JoinTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/USnapshotErrors.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using ::testing::HasSubstr;
using Texts = std::vector<std::string>;

// Every field of two snapshots, each filter entry with every field of its own.
void ExpectSameState(const TLUSnapShot& expected, const TLUSnapShot& actual) {
  EXPECT_EQ(expected.FType, actual.FType);
  EXPECT_EQ(expected.Scope, actual.Scope);
  EXPECT_EQ(expected.FOwnerUserID, actual.FOwnerUserID);
  EXPECT_EQ(expected.ProjectVersionNumber, actual.ProjectVersionNumber);
  EXPECT_EQ(expected.DashboardRef.UID, actual.DashboardRef.UID);
  EXPECT_EQ(expected.DashboardRef.Name, actual.DashboardRef.Name);
  EXPECT_EQ(expected.ActiveDashel.UID, actual.ActiveDashel.UID);
  EXPECT_EQ(expected.DashboardName, actual.DashboardName);
  EXPECT_EQ(expected.ViewportSettingsList, actual.ViewportSettingsList);
  EXPECT_EQ(expected.ProcessGraphSettingsList, actual.ProcessGraphSettingsList);
  EXPECT_EQ(expected.VisibleDashels, actual.VisibleDashels);
  EXPECT_EQ(expected.CollapsedDashboardItems, actual.CollapsedDashboardItems);
  EXPECT_EQ(expected.LocaleString, actual.LocaleString);
  EXPECT_EQ(expected.OverideDateTime, actual.OverideDateTime);
  EXPECT_EQ(expected.FOldFavorite, actual.FOldFavorite);
  // Asserted and not merely expected, because the loop indexes the actual list with positions of
  // the expected one. A failure returns from this helper, not from the test that called it.
  ASSERT_EQ(expected.FiltersAndValues.size(), actual.FiltersAndValues.size());
  for (size_t i = 0; i < expected.FiltersAndValues.size(); ++i) {
    const TSnapshotFilter& a = expected.FiltersAndValues[i];
    const TSnapshotFilter& b = actual.FiltersAndValues[i];
    SCOPED_TRACE(a.FilterDisplayName);
    // The casts select the comparison of the TUserFilterSettings part. The checks after it go
    // field by field, so that a failure names the field that differs.
    EXPECT_TRUE(static_cast<const TUserFilterSettings&>(a) == static_cast<const TUserFilterSettings&>(b));
    EXPECT_EQ(a.AttributeName.Name, b.AttributeName.Name);
    EXPECT_EQ(a.FilterName.UID, b.FilterName.UID);
    EXPECT_EQ(a.FilterName.Name, b.FilterName.Name);
    EXPECT_EQ(a.FilterDisplayName, b.FilterDisplayName);
    EXPECT_EQ(a.Values, b.Values);
    EXPECT_EQ(a.DisplayableValues, b.DisplayableValues);
    EXPECT_EQ(a.ValuesAreDefault, b.ValuesAreDefault);
    EXPECT_EQ(a.IsOnCurrentDashboard, b.IsOnCurrentDashboard);
    EXPECT_EQ(a.FilterTable.UID, b.FilterTable.UID);
    EXPECT_EQ(a.SelectedValuesHveBeenSet, b.SelectedValuesHveBeenSet);
  }
  // The arrays are held by unique_ptr, so comparing the vectors directly would compare addresses.
  // The lambda compares the contents, after the sizes, since y is indexed by positions of x.
  const auto sameBits = [](const std::vector<std::unique_ptr<TLUBitArray>>& x,
                           const std::vector<std::unique_ptr<TLUBitArray>>& y) {
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i)
      if (BitArraysDiffer(*x[i], *y[i])) return false;
    return true;
  };
  EXPECT_TRUE(sameBits(expected.DrSelection, actual.DrSelection));
  EXPECT_TRUE(sameBits(expected.DrFiltered, actual.DrFiltered));
  // Ties the snapshot's own comparison to the field checks above: two states that agree in those
  // fields must not count as different.
  EXPECT_FALSE(expected.Differs(actual));
}

// The fields an error of a restore must show. Tests fill this with braces, so the member order is
// part of how it is used: type, UID, parent, name, display name, message, values, displayable
// values.
struct ExpectedError {
  TFavoriteErrorType Type;
  TUID UID;
  TUID ParentID;
  std::string Name;
  std::string DisplayName;
  std::string Message;
  Texts Values;
  Texts Displayable;
};

// Compares errors by position, so the order in which a restore reports them is checked as well.
// Pass false for mapped when the errors should carry no mapping target at all, as with a dashboard
// that was not found.
void ExpectErrors(const TSnapshotErrors& errors, const std::vector<ExpectedError>& expected, bool mapped = true) {
  std::string listed;
  // Gathered beforehand, so that a wrong number of errors prints what was really reported instead
  // of two bare counts.
  for (const TSnapshotUIDError& error : errors.Errors) listed += std::to_string(error.type.ToInt()) + " " + error.Message + "\n";
  ASSERT_EQ(errors.Errors.size(), expected.size()) << listed;
  for (size_t i = 0; i < expected.size(); ++i) {
    const TSnapshotUIDError& error = errors.Errors[i];
    const ExpectedError& want = expected[i];
    SCOPED_TRACE(want.Message);
    EXPECT_EQ(error.type, want.Type);
    EXPECT_EQ(error.UID, want.UID);
    EXPECT_EQ(error.ParentID, want.ParentID);
    EXPECT_EQ(error.Name, want.Name);
    EXPECT_EQ(error.DisplayName, want.DisplayName);
    EXPECT_EQ(error.Message, want.Message);
    EXPECT_EQ(error.FValues, want.Values);
    EXPECT_EQ(error.FUserDisplayableValues, want.Displayable);
    // Errors of a restore that found its dashboard end with one empty mapping target.
    EXPECT_EQ(error.MapTo, mapped ? std::vector<TUID>{TUID()} : std::vector<TUID>{});
  }
}

// The text keeps the order in which WriteJSON writes, so tests that compare it also fix the order
// of the keys. Elsewhere it serves as the failure message that lists unexpected errors.
std::string ErrorsJSON(const TSnapshotErrors& errors) {
  TJSONObject json;
  errors.WriteJSON(json);
  return json.GetJSON();
}

// Adds to the shared dashboard fixture the means to build favourites by hand, to read selections
// back and to move the application away from a captured state.
class SnapshotRestore : public lu_test::SnapshotDashboardFixture {
 protected:
  // The base set-up has to run first, as Orders is used right after it.
  void SetUp() override {
    SnapshotDashboardFixture::SetUp();
    Orders->Initialize();
  }

  // A minimal favourite of the current board, to which a test adds its filter entries. It has no
  // record bit arrays, which is no error for a favourite, whereas a back/forward state without
  // them is reported as too old. DashboardName comes back as the dashboardPath of the errors.
  std::unique_ptr<TLUSnapShot> Favorite() {
    auto snapshot = std::make_unique<TLUSnapShot>(stFavorite);
    snapshot->DashboardRef.UID = Board->UID();
    snapshot->DashboardName = "Board";
    return snapshot;
  }

  // An entry for a control the application may or may not have, on an attribute it may or may not have.
  static TSnapshotFilter Entry(const TUID& control, const std::string& name, const TUID& attribute,
                               const std::string& attributeName, const Texts& values) {
    TSnapshotFilter entry;
    entry.FilterName.UID = control;
    entry.FilterName.Name = name;
    // The suffix keeps the display name apart from the name, so an error shows which one it took:
    // a missing control "Gone" is reported with Name "Gone" and DisplayName "Gone shown".
    entry.FilterDisplayName = name + " shown";
    entry.AttributeName.UID = attribute;
    entry.AttributeName.Name = attributeName;
    entry.Values = values;
    // Both lists are equal by default. A test that must tell the stored text from the text the
    // user saw overwrites this one.
    entry.DisplayableValues = values;
    return entry;
  }

  TSnapshotFilter CitiesEntry(const Texts& values) {
    TSnapshotFilter entry = Entry(Cities->UID(), "Cities", AttributeOf(Orders, "City")->UID(), "City", values);
    // This control exists and its errors are expected under the display name "Cities", so the
    // suffix that Entry adds is taken off again.
    entry.FilterDisplayName = "Cities";
    return entry;
  }

  Texts Selected(TTableItemControl& control) { return control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking); }

  // The index must name an existing user filter, or at() throws. The UID is looked up without
  // creating anything and the result is used at once, so the filter must still be present in its
  // table.
  TTableItemControl* UserFilter(size_t i) {
    return App.MultiDataSet().GetAttributeByUIDNoCreate(App.UserFilters.at(i).UID)->AsControl();
  }

  // A list box that is on no dashboard, with a selection of the end user.
  TFilterListBox* OffBoardCities() {
    // The control is added to Orders but put into no filter bar, so a state that covers the
    // dashboard's controls alone would lose its selection.
    auto* other = lu_test::AddControlOn<TFilterListBox>(*Orders, "Elsewhere", AttributeOf(Orders, "City"));
    other->SetSelectedValues({"Brugge"}, StandardFormatSettings);
    return other;
  }

  // Something else than the captured state everywhere the state reaches.
  void ChangeEverythingElse() {
    // The values here have to differ from the captured ones, or a restore that leaves a setting
    // alone would go unnoticed. The sort by City, for example, stands against a captured sort by
    // Amount, and the 75 against a captured 40.
    Cities->SetSelectedValues({"Luik", "Brugge"}, StandardFormatSettings);
    Amounts->SetSelectedValues({"1", "9"}, StandardFormatSettings);
    First->FView->Settings.SortOverlayName = "City";
    First->FView->Settings.SortOverlayDirIsAsc = false;
    Second->FView->Settings.SortOverlayName = "Day";
    Graph->Settings->SliderState.ActivityFreqPercentage = 75;
    Graph->Settings->SliderState.EdgeMetricType = emFreq;
    Graph->Settings->SliderState.ComplexitySliderAuto = true;
    // Done before the records are selected, since a change of the active item can empty the record
    // selections; the other order could lose the records chosen below.
    App.NavInfo().SetActiveDashboardItem(Second->UID());
    Orders->FSelectedRecords.ResetToTable();
    Orders->FSelectedRecords.Select(0);
    Orders->FSelectedRecords.Select(3);
    Orders->FHiddenRecords.ResetToTable();
    Orders->FHiddenRecords.Select(1);
  }
};

TEST_F(SnapshotRestore, AFavouriteStoredAndLoadedRestoresWhatWasCaptured) {
  ChangeEverything();
  App.NavInfo().SetActiveDashboardItem(First->UID());
  // The favourites list names the dashboard's controls.
  const std::vector<TUID> controls{Cities->UID(), Amounts->UID()};
  // The same list of controls is passed to the capture at the end, so that both snapshots hold
  // entries for the same controls.
  const auto captured = TLUSnapShot::CaptureFromApplication(stFavorite, &App, controls);
  const auto loaded = StoredAndLoaded(*captured);
  ChangeEverythingElse();

  // The restore uses the copy that went through storage, with the value check on, so a value
  // damaged on the way would surface as an error.
  const TSnapshotErrors errors = loaded->Restore(&App, rfmRestoreWithValueCheck);
  EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
  EXPECT_EQ(errors.dashboardPath, captured->DashboardName);
  // Compared with the original capture and not with the loaded copy: a field lost in storing would
  // be missing from both the copy and the restored state, and would otherwise pass.
  ExpectSameState(*captured, *TLUSnapShot::CaptureFromApplication(stFavorite, &App, controls));
  EXPECT_EQ(Selected(*Cities), Texts{"Gent"});
  EXPECT_EQ(First->FView->Settings.SortOverlayName, "Amount");
  // The second view had no sort overlay when the state was captured, so the restore has to clear
  // the "Day" set since, not just fill in what was set before.
  EXPECT_EQ(Second->FView->Settings.SortOverlayName, "");
  EXPECT_EQ(Graph->Settings->SliderState.ActivityFreqPercentage, 40);
  // A favourite has no records; its item becoming active leaves the chart that was active, and leaving
  // a chart empties the record selections.
  EXPECT_EQ(Orders->FSelectedRecords.SelectedCount(), 0);
}

TEST_F(SnapshotRestore, HistoryStatesRestoreEveryFieldAndTheRecords) {
  // Both types go through the same steps in one application, so a round must leave nothing behind
  // that the next capture would pick up.
  for (const TSnapshotType type : {TSnapshotType(stBackForward), TSnapshotType(stUndoRedo)}) {
    SCOPED_TRACE(type.ToInt());
    ChangeEverything();
    Orders->FHiddenRecords.ResetToTable();
    // Record 3 is hidden here and record 1 after the change, so the count is 1 both times; it is
    // the comparison of the bit arrays that shows the right record came back.
    Orders->FHiddenRecords.Select(3);
    TFilterListBox* elsewhere = OffBoardCities();
    App.NavInfo().SetActiveDashboardItem(First->UID());
    App.SetOverrideDateTime(EncodeDateTime(2024, 4, 1, 0, 0, 0, 0));
    const auto captured = TLUSnapShot::CaptureFromApplication(type, &App);
    ChangeEverythingElse();
    elsewhere->SetSelectedValues({"Luik"}, StandardFormatSettings);
    App.SetOverrideDateTime(EncodeDateTime(2025, 1, 1, 0, 0, 0, 0));

    const TSnapshotErrors errors = captured->Restore(&App, rfmRestoreSkipValueCheck);
    EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
    ExpectSameState(*captured, *TLUSnapShot::CaptureFromApplication(type, &App));
    EXPECT_TRUE(Orders->FSelectedRecords.IsSelected(2));
    // After the change records 0 and 3 are selected. Together with the check on record 2, a count
    // of 1 shows that the stored bits replaced that selection and were not added to it.
    EXPECT_EQ(Orders->FSelectedRecords.SelectedCount(), 1);
    EXPECT_EQ(Orders->FHiddenRecords.SelectedCount(), 1);
    // A control of no dashboard keeps its state over a history step too.
    EXPECT_EQ(Selected(*elsewhere), Texts{"Brugge"});
    // Only an undo state holds the application's "now".
    EXPECT_EQ(App.GetOverrideDateTime(NoDependencyTracking).Val(),
              (type == stUndoRedo ? EncodeDateTime(2024, 4, 1, 0, 0, 0, 0) : EncodeDateTime(2025, 1, 1, 0, 0, 0, 0)).Val());
    // OffBoardCities adds a new control in each round. Taking this one out keeps the second
    // round's capture free of the first round's control.
    Orders->RemoveAttributeNoGhost(elsewhere->UID());
  }
}

// Going back puts the whole state back, also that of a control on no dashboard: the same state shown
// again stores no new entry, so the state ahead is still there to go forward to.
TEST_F(SnapshotRestore, GoingBackLeavesTheStatesAheadInTheHistory) {
  TFilterListBox* elsewhere = OffBoardCities();
  // The returned number identifies the state. The test relies on different states getting
  // different numbers and on an unchanged state getting its old number again.
  const int32_t back = App.AddBackForwardState();
  elsewhere->SetSelectedValues({"Luik"}, StandardFormatSettings);
  const int32_t ahead = App.AddBackForwardState();
  ASSERT_NE(back, ahead);
  ASSERT_TRUE(App.RestoreBackForwardState(back));
  EXPECT_EQ(Selected(*elsewhere), Texts{"Brugge"});
  // With "Brugge" selected again the application equals the state just restored, so the same
  // number comes back. A new entry here would replace what lies ahead, and the step forward below
  // would have nothing to return to.
  EXPECT_EQ(App.AddBackForwardState(), back);
  ASSERT_TRUE(App.RestoreBackForwardState(ahead));
  EXPECT_EQ(Selected(*elsewhere), Texts{"Luik"});
}

TEST_F(SnapshotRestore, ABackForwardStateWithASelectionFilterKeepsItsRecords) {
  // Removing a selection filter empties the record selections: that must not undo the restored ones.
  TTableItemControl* selection =
      App.CreateSelectionFilter(First, AttributeOf(Orders, "City"), {0}, NoDependencyTracking, false, false);
  ASSERT_NE(selection, nullptr);
  Orders->FSelectedRecords.ResetToTable();
  Orders->FSelectedRecords.Select(1);
  const auto captured = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
  // Emptied after the capture, so that record 1 can be selected afterwards only if the restore put
  // it back.
  Orders->FSelectedRecords.Clear();
  EXPECT_TRUE(captured->Restore(&App, rfmRestoreSkipValueCheck).empty());
  EXPECT_TRUE(Orders->FSelectedRecords.IsSelected(1));
  ExpectSameState(*captured, *TLUSnapShot::CaptureFromApplication(stBackForward, &App));
}

TEST_F(SnapshotRestore, StoredRecordBitsFitTheTablesRecords) {
  struct Case {
    // Stored and Size describe the bit array placed in the snapshot; Expected lists the records of
    // Orders that should be selected afterwards. In the third case the array holds bits 0, 3 and 9
    // in a size of 12, and bit 9 lies past the table's end, so 0 and 3 remain.
    std::string Name;
    std::vector<int32_t> Stored;
    int32_t Size;
    std::vector<int32_t> Expected;
  };
  const std::vector<Case> cases = {
      {"empty clears", {}, 0, {}},
      {"same size", {1, 3}, 4, {1, 3}},
      {"records the table no longer has are dropped", {0, 3, 9}, 12, {0, 3}},
      {"a shorter array selects only what it holds", {1}, 2, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Captured anew for each case, because the case replaces one of the snapshot's bit arrays.
    auto captured = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
    const size_t orders = 0;
    // The bit arrays follow the order of the data set's tables. Should Orders not be the first
    // table, the case would overwrite the selection of another one.
    ASSERT_EQ(App.MultiDataSet().GetTables()[orders], Orders);
    auto bits = std::make_unique<TLUBitArray>();
    // Size 0 leaves the array as it was constructed, which stands for a table with nothing
    // selected; the restore must clear the selection and not skip the table.
    if (c.Size > 0) bits->SetSize(c.Size, 0);
    for (const int32_t record : c.Stored) bits->SetBit(record, true);
    captured->DrSelection[orders] = std::move(bits);
    Orders->FSelectedRecords.ResetToTable();
    // Record 2 is in none of the expected lists, so a restore that did nothing, or that added bits
    // to the existing ones, would fail in each case.
    Orders->FSelectedRecords.Select(2);
    const uint64_t version = Orders->FSelectedRecords.Version();
    EXPECT_TRUE(captured->Restore(&App, rfmRestoreSkipValueCheck).empty());
    std::vector<int32_t> selected;
    for (int32_t record = 0; record < Orders->DataCount(); ++record)
      if (Orders->FSelectedRecords.IsSelected(record)) selected.push_back(record);
    EXPECT_EQ(selected, c.Expected);
    EXPECT_EQ(Orders->FSelectedRecords.SelectedCount(), static_cast<int32_t>(c.Expected.size()));
    EXPECT_EQ(Orders->FSelectedRecords.Size(), Orders->DataCount());
    // The version must rise also where the result is an empty selection, since it is what tells a
    // changed selection from an unchanged one.
    EXPECT_GT(Orders->FSelectedRecords.Version(), version);
  }
}

TEST_F(SnapshotRestore, EveryErrorARestoreReportsWithItsFields) {
  TTableItem* city = AttributeOf(Orders, "City");
  TTableItem* amount = AttributeOf(Orders, "Amount");
  // These UIDs name nothing in the application, so entries that use them stand for a control and
  // an attribute that were removed.
  const TUID gone(0x77, 1), goneAttribute(0x77, 2);
  // Make and Expected are functions so that they run when their case's turn comes. A case may
  // alter the board while building its snapshot, and that must not touch the cases before it.
  struct Case {
    std::string Name;
    std::function<std::unique_ptr<TLUSnapShot>()> Make;
    std::function<std::vector<ExpectedError>()> Expected;
    bool Mapped = true;
  };
  const std::vector<Case> cases = {
      {"dashboard missing",
       [&] {
         auto s = Favorite();
         // The missing dashboard's error takes its Name from the reference and its DisplayName
         // from the stored path. The entry for Cities is reported as well, without a message,
         // although that control still exists.
         s->DashboardRef.UID = TUID(0x77, 9);
         s->DashboardRef.Name = "OldBoard";
         s->DashboardName = "Menu - Old board";
         s->FiltersAndValues.push_back(CitiesEntry({"Gent"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{
             {fetDashboardMissing, TUID(0x77, 9), {}, "OldBoard", "Menu - Old board",
              "Dashboard not found: " + TUID(0x77, 9).ToString(), {}, {}},
             {fetFilterOnMissingDashboard, Cities->UID(), {}, "Cities", "Cities", "", {"Gent"}, {"Gent"}}};
       },
       false},
      {"table count mismatch",
       [&] {
         auto s = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
         // One array more than there are tables, in both lists. The record bits can then no longer
         // be matched to tables by position, which is reported once for the whole snapshot.
         s->DrSelection.emplace_back(std::make_unique<TLUBitArray>());
         s->DrFiltered.emplace_back(std::make_unique<TLUBitArray>());
         s->DashboardName = "Board";
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{{fetTableCountMismatch, Board->UID(), {}, "", "Board",
                                            "The number of tables does not match the number in the favorites.", {}, {}}};
       }},
      {"no record bits",
       [&] {
         auto s = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
         // No arrays at all is a case of its own: the count differs from the number of tables here
         // too, yet the error is fetFavoriteTooOld and not the count mismatch.
         s->DrSelection.clear();
         s->DrFiltered.clear();
         s->DashboardName = "Board";
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{
             {fetFavoriteTooOld, Board->UID(), {}, "", "Board",
              "Your favorite seems to be old and doesn't contain selected/filtered records information.", {}, {}}};
       }},
      {"an item that is not a control",
       [&] {
         // Puts a plain attribute where the bar expects a control. Two errors follow: one on
         // finding that the item is no control, without values, and one for the filter entry, with
         // the values it could not set.
         Board->FiltersTop.FiltersList.push_back({{amount->UID(), ""}});
         auto s = Favorite();
         s->FiltersAndValues.push_back(Entry(amount->UID(), "Amount", amount->UID(), "Amount", {"5"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{
             {fetControlErrorIsNotAControl, amount->UID(), {}, amount->ListName(), amount->DisplayName(),
              "(Mapped) control " + amount->ListName() + " is not an actual control", {}, {}},
             {fetControlError, amount->UID(), {}, amount->ListName(), "Amount shown", "Control is no longer a control",
              {"5"}, {"5"}}};
       }},
      {"the attribute is gone",
       [&] {
         auto s = Favorite();
         // Control and attribute are both unknown, so no user filter can replace the control. The
         // control's error names the attribute as its ParentID, which links the two when they are
         // mapped.
         s->FiltersAndValues.push_back(Entry(gone, "Gone", goneAttribute, "OldCity", {"Gent"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{
             {fetAttrbuteMissing, goneAttribute, {}, "OldCity", "Gone shown",
              "Could not find the attribute the filter was based on (Gone)'s attribute", {"Gent"}, {"Gent"}},
             {fetControlMissing, gone, goneAttribute, "Gone", "Gone shown",
              "Could not find the control (it could have been a user filter)", {"Gent"}, {"Gent"}}};
       }},
      {"no user filter can be made",
       [&] {
         auto s = Favorite();
         TSnapshotFilter entry = Entry(gone, "Gone", city->UID(), "City", {"Gent"});
         // A process filter without its graph settings describes nothing that can be made.
         entry.ControlTypeName = "LUProcessFilter";
         s->FiltersAndValues.push_back(entry);
         return s;
       },
       [&] {
         // The same two error types as for a missing attribute, but the first now names the
         // existing City. The message tells that making the filter failed, not finding the
         // attribute.
         return std::vector<ExpectedError>{
             {fetAttrbuteMissing, city->UID(), {}, "City", "Gone shown",
              "Could not create a new filter based on the filter (Gone)'s attribute", {"Gent"}, {"Gent"}},
             {fetControlMissing, gone, city->UID(), "Gone", "Gone shown",
              "Could not restore control or create a user filter for attribute " + city->ListName() +
                  ", perhaps it is not a user attribute",
              {"Gent"}, {"Gent"}}};
       }},
      {"an old id reports only its attribute",
       [&] {
         auto s = Favorite();
         // With the old-id marker as the control's UID, the fetControlMissing error that follows
         // in the case of a missing attribute is left out, and the attribute's error stands alone.
         s->FiltersAndValues.push_back(Entry(TUID::UnconvertedOldId(), "Gone", goneAttribute, "OldCity", {"Gent"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{{fetAttrbuteMissing, goneAttribute, {}, "OldCity", "Gone shown",
                                            "Could not find the attribute the filter was based on (Gone)'s attribute",
                                            {"Gent"}, {"Gent"}}};
       }},
      {"a history state's control is gone",
       [&] {
         auto s = TLUSnapShot::CaptureFromApplication(stBackForward, &App);
         // City exists, so for a favourite this entry would become a user filter. A history state
         // creates none: the control is reported as no longer existing, with no ParentID.
         s->FiltersAndValues.push_back(Entry(gone, "Gone", city->UID(), "City", {"Gent"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{
             {fetControlError, gone, {}, "Gone", "Gone shown", "Filter no longer exists", {"Gent"}, {"Gent"}}};
       }},
      {"values the control does not take",
       [&] {
         // The viewer's rendering gives the list box the values whose display texts it shows.
         Cities->FUnavailableHidden = uhShowAll;
         Cities->EnsureInitialized();
         Cities->UpdateValuesSet();
         auto s = Favorite();
         // "Gent" is a value of the list box and "Antwerpen" is not. The error lists just the
         // value that was not taken, in both value lists.
         s->FiltersAndValues.push_back(CitiesEntry({"Gent", "Antwerpen"}));
         return s;
       },
       [&] {
         return std::vector<ExpectedError>{{fetFilterValueMissing, Cities->UID(), {}, "Cities", "Cities",
                                            "Missing filter values in Cities", {"Antwerpen"}, {"Antwerpen"}}};
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto snapshot = c.Make();
    TakeCollectedLogMessages();
    // The order in which the arguments are evaluated is not fixed, so Expected may run before or
    // after the restore and must not depend on what the restore changes.
    ExpectErrors(snapshot->Restore(&App, rfmRestoreWithValueCheck), c.Expected(), c.Mapped);
    // Takes out the extra bar entry that the "not a control" case added, so that the next case
    // starts from the bar with its first entry alone.
    Board->FiltersTop.FiltersList.resize(1);
  }
}

TEST_F(SnapshotRestore, AMissingDashboardLeavesTheApplicationAsItWas) {
  Cities->SetSelectedValues({"Luik"}, StandardFormatSettings);
  First->FView->Settings.SortOverlayName = "City";
  auto snapshot = Favorite();
  snapshot->DashboardRef.UID = TUID(0x77, 9);
  snapshot->FiltersAndValues.push_back(CitiesEntry({"Gent"}));
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "Gone", TUID(0x77, 2), "Old", {}));
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  // One error for the dashboard and one for each of the two filter entries, whether the control
  // exists, like Cities, or not. Without its dashboard a favourite applies nothing, as the checks
  // below show.
  ASSERT_EQ(errors.Errors.size(), 3u);
  EXPECT_EQ(errors.Errors[0].type, fetDashboardMissing);
  EXPECT_EQ(errors.Errors[1].type, fetFilterOnMissingDashboard);
  EXPECT_EQ(errors.Errors[2].type, fetFilterOnMissingDashboard);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, Board);
  EXPECT_EQ(Selected(*Cities), Texts{"Luik"});
  EXPECT_EQ(First->FView->Settings.SortOverlayName, "City");
  EXPECT_TRUE(App.UserFilters.empty());
}

TEST_F(SnapshotRestore, AMappedDashboardAndControlAreRestoredWithoutErrors) {
  TDashboard* other = App.NavInfo().AddDashboard("Other", "", TUID::TreeRootId(), TUID());
  other->FiltersRight.FiltersList.push_back({{Cities->UID(), ""}});
  TSnapshotUIDError board;
  board.type = fetDashboardMissing;
  // The first target names nothing in the application, so the restore has to go on to the second
  // one instead of giving up on the mapping.
  board.MapTo = {TUID(0x55, 1), other->UID()};
  App.SnapshotMapping[TUID(0x77, 9)] = board;
  TSnapshotUIDError control;
  control.type = fetControlMissing;
  control.MapTo = {Cities->UID()};
  App.SnapshotMapping[TUID(0x77, 1)] = control;
  auto snapshot = Favorite();
  snapshot->DashboardRef.UID = TUID(0x77, 9);
  // The attribute in this entry is unknown as well. Since the control's UID maps to Cities,
  // neither the attribute nor a user filter is needed, and "Brugge" ends up in Cities without an
  // error.
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "OldCities", TUID(0x77, 2), "Old", {"Brugge"}));
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, other);
  EXPECT_EQ(Selected(*Cities), Texts{"Brugge"});
  EXPECT_TRUE(App.UserFilters.empty());
}

TEST_F(SnapshotRestore, FindItemForRestoreTriesTheMappingFirstThenTheUID) {
  TTableItem* city = AttributeOf(Orders, "City");
  TTableItem* amount = AttributeOf(Orders, "Amount");
  TSnapshotUIDError mapped;
  // City's UID is mapped although City exists. The unknown first target is skipped and Amount
  // wins, which shows that a mapping comes before the item the UID itself names.
  mapped.MapTo = {TUID(0x55, 1), amount->UID()};
  App.SnapshotMapping[city->UID()] = mapped;
  const auto any = [](TTableItem*) { return true; };
  EXPECT_EQ(App.FindItemForRestore(city->UID(), any, NoDependencyTracking), amount);
  // A target the predicate refuses gives way to the UID itself.
  const auto notAmount = [&](TTableItem* item) { return item != amount; };
  EXPECT_EQ(App.FindItemForRestore(city->UID(), notAmount, NoDependencyTracking), city);
  // When the predicate refuses the mapped target and the item itself, the answer is null and not
  // some last resort. A UID with neither mapping nor item gives null too.
  EXPECT_EQ(App.FindItemForRestore(city->UID(), [](TTableItem*) { return false; }, NoDependencyTracking), nullptr);
  EXPECT_EQ(App.FindItemForRestore(TUID(0x55, 2), any, NoDependencyTracking), nullptr);
}

TEST_F(SnapshotRestore, TheFourModes) {
  // Applies says whether the mode changes the selections, Checks whether it reports missing
  // values. Despite its name, rfmTestWithValueCheck applies the values just as a restore does;
  // rfmTestSkipValueCheck leaves both controls as they were.
  struct Case {
    TRestoreFavoriteMode Mode;
    bool Applies;
    bool Checks;
  };
  const std::vector<Case> cases = {{rfmRestoreWithValueCheck, true, true},
                                   {rfmRestoreSkipValueCheck, true, false},
                                   {rfmTestWithValueCheck, true, true},
                                   {rfmTestSkipValueCheck, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode.ToInt());
    Cities->SetSelectedValues({"Luik"}, StandardFormatSettings);
    // A control of the dashboard that the favourite does not name goes back to its default.
    Amounts->SetSelectedValues({"3", "5"}, StandardFormatSettings);
    auto snapshot = Favorite();
    snapshot->FiltersAndValues.push_back(CitiesEntry({"Gent", "Antwerpen"}));
    // A new UID in each round, so that no control can be found by it and the restore has to make a
    // user filter on City.
    snapshot->FiltersAndValues.push_back(Entry(TUID::CreateUnique(), "Removed", AttributeOf(Orders, "City")->UID(), "City", {"Brugge"}));
    snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "Gone", TUID(0x77, 2), "Old", {"x"}));
    const TSnapshotErrors errors = snapshot->Restore(&App, c.Mode);
    std::vector<TFavoriteErrorType> types;
    for (const TSnapshotUIDError& error : errors.Errors) types.push_back(error.type);
    // The missing value is expected last although the entry for Cities is the first in the list:
    // entries whose control cannot be found are reported before values are checked.
    std::vector<TFavoriteErrorType> expected{fetAttrbuteMissing, fetControlMissing};
    if (c.Checks) expected.push_back(fetFilterValueMissing);
    EXPECT_EQ(types, expected);
    EXPECT_EQ(Selected(*Cities), c.Applies ? Texts{"Gent"} : Texts{"Luik"});
    // Amounts has no entry in the favourite. A mode that applies resets it, so it no longer holds
    // an end-user state; in the remaining mode "3" and "5" stay selected.
    EXPECT_EQ(Amounts->EndUserState(NoDependencyTracking)->HasState(), !c.Applies);
    // The removed control comes back as a user filter in every mode.
    ASSERT_EQ(App.UserFilters.size(), 1u);
    // The user filter takes over the UID of the entry it stands for, so a later restore of the
    // same favourite can find it by that UID.
    EXPECT_EQ(App.UserFilters[0].UID, snapshot->FiltersAndValues[1].FilterName.UID);
    EXPECT_EQ(Selected(*UserFilter(0)), c.Applies ? Texts{"Brugge"} : Texts{});
    // The pointer is taken first because UserFilter reads the application's list, which loses the
    // entry on the next line. The control then also leaves the table; an equal filter left there
    // would be reused in the next round and fail the check on the UID.
    TTableItemControl* made = UserFilter(0);
    App.RemoveUserFilter(*made);
    Orders->RemoveAttributeNoGhost(made->UID());
  }
}

TEST_F(SnapshotRestore, AnEqualUserFilterIsReusedBeforeOneIsMade) {
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = AttributeOf(Orders, "City")->UID();
  TTableItemControl* existing = App.CreateControlFromSettings(settings, nullptr, NoDependencyTracking, TUID::CreateUnique());
  // Counted after the existing filter was made. The same number after the restore shows that no
  // second control was added to the table.
  const size_t items = Orders->GetAttributes().size();
  auto snapshot = Favorite();
  // The UID is unknown but the settings match the existing control, a normal filter on City. The
  // restore selects "Luik" in that control and registers it under its own UID, not under the
  // entry's.
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "Removed", settings.AttributeName.UID, "City", {"Luik"}));
  EXPECT_TRUE(snapshot->Restore(&App, rfmRestoreWithValueCheck).empty());
  EXPECT_EQ(Orders->GetAttributes().size(), items);
  ASSERT_EQ(App.UserFilters.size(), 1u);
  EXPECT_EQ(App.UserFilters[0].UID, existing->UID());
  EXPECT_EQ(Selected(*existing), Texts{"Luik"});
}

TEST_F(SnapshotRestore, ADamagedFavouriteRestoredTwiceReportsTheSameErrors) {
  auto snapshot = Favorite();
  snapshot->FiltersAndValues.push_back(CitiesEntry({"Gent", "Antwerpen"}));
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "Gone", TUID(0x77, 2), "Old", {"x"}));
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 3), "Removed", AttributeOf(Orders, "City")->UID(), "City", {"Nergens"}));
  // This line and the next two name a view, a visible item and an active item that do not exist.
  // They yield no errors of their own: the four counted below come from the filter entries.
  snapshot->ViewportSettingsList.emplace_back().ViewInternalName.UID = TUID(0x77, 4);
  snapshot->VisibleDashels.insert(TUID(0x77, 5));
  snapshot->ActiveDashel.UID = TUID(0x77, 6);
  // Returns the text and the number of errors together, so that comparing two runs covers both.
  const auto twice = [&] {
    const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
    return std::make_pair(ErrorsJSON(errors), errors.Errors.size());
  };
  const auto first = twice();
  const size_t items = Orders->GetAttributes().size();
  // The attribute and the control that are gone, and the values neither the list box nor the user
  // filter made for the removed control knows.
  EXPECT_EQ(first.second, 4u) << first.first;
  EXPECT_EQ(twice(), first);
  // Nothing is lost, and the user filter made the first time serves the second.
  EXPECT_EQ(Orders->GetAttributes().size(), items);
  EXPECT_EQ(App.UserFilters.size(), 1u);
  EXPECT_EQ(Selected(*Cities), Texts{"Gent"});
}

TEST_F(SnapshotRestore, ADefaultForcedInFavouritesIsResetAndNeverMissing) {
  Cities->FForceDefaultValueInFavorite = true;
  Cities->SetSelectedValues({"Luik"}, StandardFormatSettings);
  auto snapshot = Favorite();
  TSnapshotFilter entry = CitiesEntry({"Antwerpen"});
  // The control forces its default and the entry says its values were the default. The stored
  // "Antwerpen" is therefore not looked up: the control is reset, its selection ends empty, and an
  // unknown value is no error.
  entry.ValuesAreDefault = true;
  snapshot->FiltersAndValues.push_back(entry);
  EXPECT_TRUE(snapshot->Restore(&App, rfmRestoreWithValueCheck).empty());
  EXPECT_EQ(Selected(*Cities), Texts{});
}

TEST_F(SnapshotRestore, AListBoxPassesTheCheckInAnyOrderARangeOnlyInItsOwn) {
  auto snapshot = Favorite();
  // The values are given in another order than elsewhere in these tests and still pass, so the
  // check for a list box looks at which values are selected and not at their positions.
  snapshot->FiltersAndValues.push_back(CitiesEntry({"Luik", "Gent"}));
  EXPECT_TRUE(snapshot->Restore(&App, rfmRestoreWithValueCheck).empty());
  // Both numbers are usable in the range, but 5 stands before 3. Here the position counts, and the
  // pair is reported as not restored as stored.
  TSnapshotFilter range = Entry(Amounts->UID(), "Amounts", AttributeOf(Orders, "Amount")->UID(), "Amount", {"5", "3"});
  snapshot->FiltersAndValues = {range};
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  ASSERT_EQ(errors.Errors.size(), 1u) << ErrorsJSON(errors);
  EXPECT_EQ(errors.Errors[0].type, fetFilterValueMissing);
}

TEST_F(SnapshotRestore, AnotherUsersFavouriteReportsTheSameErrorsWithoutValues) {
  auto snapshot = Favorite();
  snapshot->FiltersAndValues.push_back(CitiesEntry({"Gent", "Antwerpen"}));
  snapshot->FiltersAndValues.push_back(Entry(TUID(0x77, 1), "Gone", TUID(0x77, 2), "Old", {"x"}));
  const TSnapshotErrors own = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  // The same snapshot is restored again with one change, its owner. Types and messages must stay
  // the same while the values, which belong to another user's selection, are withheld.
  snapshot->FOwnerUserID = "someone else";
  const TSnapshotErrors foreign = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  ASSERT_EQ(foreign.Errors.size(), own.Errors.size());
  ASSERT_EQ(own.Errors.size(), 3u);
  for (size_t i = 0; i < own.Errors.size(); ++i) {
    EXPECT_EQ(foreign.Errors[i].type, own.Errors[i].type);
    EXPECT_EQ(foreign.Errors[i].Message, own.Errors[i].Message);
    // Guards the two checks after it: were the own errors without values, the empty lists of the
    // foreign ones would prove nothing.
    EXPECT_FALSE(own.Errors[i].FValues.empty());
    EXPECT_TRUE(foreign.Errors[i].FValues.empty());
    EXPECT_TRUE(foreign.Errors[i].FUserDisplayableValues.empty());
  }
}

TEST_F(SnapshotRestore, OldFavouritesGetTheLetterCaseAndArrowsOfTheirValues) {
  auto snapshot = Favorite();
  snapshot->FOldFavorite = true;
  // With FOldFavorite set, "gent" and "LUIK" are matched to the control's values regardless of
  // case and end up as "Gent" and "Luik", so the value check finds nothing missing.
  snapshot->FiltersAndValues.push_back(CitiesEntry({"gent", "LUIK"}));
  EXPECT_TRUE(snapshot->Restore(&App, rfmRestoreWithValueCheck).empty());
  EXPECT_EQ(Selected(*Cities), (Texts{"Gent", "Luik"}));
  // An old favourite's names come to the compatibility mapping with new UIDs.
  snapshot->FiltersAndValues = {Entry(TUID::UnconvertedOldId(), "OldName", TUID::UnconvertedOldId(), "OldAttr", {})};
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  ASSERT_TRUE(App.FilterMapping.contains("OldName"));
  ASSERT_TRUE(App.CompatAttributeMapping.contains("OldAttr"));
  ASSERT_EQ(errors.Errors.size(), 2u);
  // The errors carry the new UIDs under which the two names were filed, not the old-id marker, so
  // that each name can be told apart when it is mapped.
  EXPECT_EQ(errors.Errors[0].UID, App.CompatAttributeMapping.at("OldAttr"));
  EXPECT_EQ(errors.Errors[1].UID, App.FilterMapping.at("OldName").UID);
}

TEST(SnapshotErrorsJSON, TheFirstTypeThePathTheExplanationsAndTheLostFilters) {
  EXPECT_EQ(ErrorsJSON(TSnapshotErrors{}), "{}");
  TSnapshotErrors errors;
  errors.dashboardPath = "Menu - Board";
  // The stored and the displayed values are filled alike, since the writer asserts that an error
  // with values also has their displayed texts.
  const auto add = [&](TFavoriteErrorType type, const std::string& display, const std::string& message, Texts shown) {
    TSnapshotUIDError& error = errors.Errors.emplace_back();
    error.type = type;
    error.DisplayName = display;
    error.Message = message;
    error.FValues = shown;
    error.FUserDisplayableValues = shown;
  };
  // These seven errors give six details and four filters. The error for Cities has no message and
  // adds no detail; City is held by two errors but listed once; the missing dashboard and the
  // table count name no filter. The errorType is that of the first error.
  add(fetDashboardMissing, "Board", "Dashboard not found: x", {});
  add(fetFilterOnMissingDashboard, "Cities", "", {"Gent"});
  add(fetAttrbuteMissing, "City", "no attribute", {"Luik"});
  add(fetControlMissing, "City", "no control", {"Luik"});
  add(fetControlError, "Gone", "Filter no longer exists", {});
  add(fetFilterValueMissing, "Amounts", "Missing filter values in Amounts", {"+2"});
  add(fetTableCountMismatch, "Board", "tables", {});
  EXPECT_EQ(ErrorsJSON(errors),
            "{\"errorType\":4,\"dashboardPath\":\"Menu - Board\",\"designerDetails\":[\"Dashboard not found: x\","
            "\"no attribute\",\"no control\",\"Filter no longer exists\",\"Missing filter values in Amounts\","
            "\"tables\"],\"filters\":[{\"name\":\"Cities\",\"values\":[\"Gent\"]},{\"name\":\"City\",\"values\":"
            "[\"Luik\"]},{\"name\":\"Gone\",\"values\":[]},{\"name\":\"Amounts\",\"values\":[\"+2\"]}]}");
  // Values without the texts the user saw break the viewer's message.
  errors.Errors[2].FUserDisplayableValues.clear();
  // ErrorsJSON runs inside the callback so that the failed assertion is caught and its text can be
  // checked, instead of ending the test.
  EXPECT_THAT(lu_test::AssertionReport([&] { ErrorsJSON(errors); }),
              HasSubstr("error.FValues.empty() || !error.FUserDisplayableValues.empty()"));
}

// Two selected values with one display text, one of them gone: the display text is still shown, and
// the error names the standard text instead.
TEST_F(SnapshotRestore, AGoneValueSharingItsDisplayTextIsReportedByItsStandardText) {
  TTable* table = AddKivTable("Measures", {{"Value", adtDouble, {"1.2", "2.5"}}});
  auto* box = lu_test::AddControlOn<TFilterListBox>(*table, "Measured", AttributeOf(table, "Value"));
  TDisplaySettings display = box->CopyOfDisplaySettings();
  display.UseMaxDecimals = true;
  // Without decimals both 1.2 and 1.4 are shown as "1". The table holds 1.2 and 2.5, so of the two
  // stored values 1.4 is the one that is gone.
  display.MaxDecimals = 0;
  display.UseAddPlusToPositiveNumbers = true;
  display.AddPlusToPositiveNumbers = false;
  box->SetDisplaySettings(display);
  Board->FiltersRight.FiltersList.push_back({{box->UID(), ""}});
  // The table is initialized after the control and its display settings are in place; the value
  // set is then built from them by the calls that follow.
  table->Initialize();
  box->FUnavailableHidden = uhShowAll;
  box->EnsureInitialized();
  box->UpdateValuesSet();
  auto snapshot = Favorite();
  TSnapshotFilter entry = Entry(box->UID(), "Measured", AttributeOf(table, "Value")->UID(), "Value", {"1.2", "1.4"});
  entry.FilterDisplayName = "Measured";
  // What the user saw when the favourite was taken: two values with the same text. This list
  // cannot tell which of them is missing.
  entry.DisplayableValues = {"1", "1"};
  snapshot->FiltersAndValues.push_back(entry);
  TakeCollectedLogMessages();
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreWithValueCheck);
  // The remaining 1.2 still shows as "1". Reporting "1" as missing would contradict what is on the
  // screen, so the error is expected to say "1.4".
  ASSERT_EQ(box->GetSelectedValueDisplayTexts(NoDependencyTracking), Texts{"1"});
  ExpectErrors(errors, {{fetFilterValueMissing, box->UID(), {}, "Measured", "Measured", "Missing filter values in Measured",
                         {"1.4"}, {"1.4"}}});
  EXPECT_EQ(ErrorsJSON(errors),
            "{\"errorType\":5,\"dashboardPath\":\"Board\",\"designerDetails\":[\"Missing filter values in Measured\"],"
            "\"filters\":[{\"name\":\"Measured\",\"values\":[\"1.4\"]}]}");
}

TEST_F(SnapshotRestore, RemovingASelectionUserFilterTakesItsFilteredCopyAndTheRecordSelections) {
  TTable* other = AddKivTable("Other", {{"Code", adtString, {"a", "b"}}});
  other->Initialize();
  Orders->FViewerAttributesList.push_back({AttributeOf(Orders, "City")->UID(), ""});
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = AttributeOf(Orders, "City")->UID();
  TTableItemControl* normal = App.AddUserFilterControl(settings, 0, Board, NoDependencyTracking);
  ASSERT_NE(normal, nullptr);
  // Selects a record in both tables, so that the two removals below can be compared: the normal
  // filter's leaves these selections alone, the selection filter's clears them.
  const auto selectRecords = [&] {
    for (TTable* table : {Orders, other}) {
      table->FSelectedRecords.ResetToTable();
      table->FSelectedRecords.Select(1);
    }
  };
  selectRecords();
  App.RemoveUserFilterByUID(normal->UID());
  EXPECT_TRUE(App.UserFilters.empty());
  EXPECT_EQ(Orders->FSelectedRecords.SelectedCount(), 1);
  EXPECT_EQ(other->FSelectedRecords.SelectedCount(), 1);

  TTableItemControl* selection =
      App.CreateSelectionFilter(First, AttributeOf(Orders, "City"), {0}, NoDependencyTracking, false, false);
  ASSERT_NE(selection, nullptr);
  // The duplicate is a second control tied to the selection filter, yet the application's list
  // still counts one user filter.
  TTableItemControl* filtered = App.DuplicateControl(*selection, ufFiltered, 0);
  ASSERT_NE(filtered, nullptr);
  ASSERT_EQ(App.UserFilters.size(), 1u);
  selectRecords();
  // Removing the one by its UID has to take the copy along; otherwise GetSelectionFilterControls
  // would still return a control for a filter that no longer exists.
  App.RemoveUserFilterByUID(selection->UID());
  EXPECT_TRUE(App.UserFilters.empty());
  EXPECT_TRUE(App.GetSelectionFilterControls(NoDependencyTracking).empty());
  // Also the table the selection does not filter.
  EXPECT_EQ(Orders->FSelectedRecords.SelectedCount(), 0);
  EXPECT_EQ(other->FSelectedRecords.SelectedCount(), 0);
  // Nothing for a UID that names no control.
  App.RemoveUserFilterByUID(TUID(0x77, 1));
  // An existing UID, but of a plain attribute. The call must come back without an effect, just as
  // it does for the unknown UID before it.
  App.RemoveUserFilterByUID(AttributeOf(Orders, "City")->UID());
}

TEST_F(SnapshotRestore, AReloadKeepsTheEndUsersState) {
  ChangeEverything();
  TFilterListBox* elsewhere = OffBoardCities();
  App.NavInfo().SetActiveDashboardItem(First->UID());
  // An undo state is used for the comparison because it also covers the records, the application's
  // override date and controls that are on no dashboard.
  const auto before = TLUSnapShot::CaptureFromApplication(stUndoRedo, &App);
  // The reload loses every end-user state.
  App.ReloadKeepingState([&] { ChangeEverythingElse(); elsewhere->ResetSelection(); });
  ExpectSameState(*before, *TLUSnapShot::CaptureFromApplication(stUndoRedo, &App));
  EXPECT_EQ(Selected(*Cities), Texts{"Gent"});
  EXPECT_EQ(Selected(*elsewhere), Texts{"Brugge"});
}

// A list box that refuses what a restore asks of it: values, or (when told) a reset; with BreakInvariant
// through the assertion reporter.
class TRefusingListBox : public TFilterListBox {
 public:
  using TFilterListBox::TFilterListBox;
  // A separate switch, because a restore resets the controls its favourite does not name. A
  // refused reset therefore ends the whole restore, while refused values concern one filter.
  bool RefuseReset = false;
  bool BreakInvariant = false;
  // Refuses unconditionally, so a test cannot give this control a selection beforehand. The
  // assertion has to come before the exception, as nothing after the throw is reached.
  void SetSelectedValues(const std::vector<std::string>&, const TFormatSettings&) override {
    if (BreakInvariant) LU_ASSERT_REPORT(false, "false", __LINE__, "values refused");
    throw lu::exception("values refused");
  }
  // Without RefuseReset the call goes to the base class, so the control behaves normally wherever
  // a test is not about a failing reset.
  void ResetSelection() override {
    if (RefuseReset && BreakInvariant) LU_ASSERT_REPORT(false, "false", __LINE__, "reset refused");
    if (RefuseReset) throw lu::exception("reset refused");
    TFilterListBox::ResetSelection();
  }
};

// A filter whose values cannot be set costs that filter only: the next one is restored.
TEST_F(SnapshotRestore, AFilterRefusingItsValuesIsReportedAndTheRestGoesOn) {
  auto* refusing = lu_test::AddControlOn<TRefusingListBox>(*Orders, "Refusing", AttributeOf(Orders, "City"));
  Board->FiltersRight.FiltersList.push_back({{refusing->UID(), refusing->Name()}});
  auto snapshot = Favorite();
  TSnapshotFilter entry = Entry(refusing->UID(), "Refusing", AttributeOf(Orders, "City")->UID(), "City", {"Gent"});
  // Differs from the stored "Gent", so the expected error shows that the displayed text is taken
  // from the entry and not derived from the control.
  entry.DisplayableValues = {"Gent shown"};
  // The refusing entry comes first on purpose: "Luik" in Cities afterwards shows that the loop
  // went on past the failure.
  snapshot->FiltersAndValues = {entry, CitiesEntry({"Luik"})};
  // With the value check skipped, the one error expected must come from the failed call and cannot
  // be a report of a missing value.
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreSkipValueCheck);
  ExpectErrors(errors, {{fetControlError, refusing->UID(), {}, "Refusing", "Refusing", "Failed to set filter values",
                         {"Gent"}, {"Gent shown"}}});
  EXPECT_EQ(Selected(*Cities), Texts{"Luik"});
}

// A broken invariant is a failure like any other here: of one filter, or of the whole restore.
TEST_F(SnapshotRestore, AnAssertionInARestoreIsReportedLikeAnyFailure) {
  auto* refusing = lu_test::AddControlOn<TRefusingListBox>(*Orders, "Refusing", AttributeOf(Orders, "City"));
  refusing->BreakInvariant = true;
  Board->FiltersRight.FiltersList.push_back({{refusing->UID(), refusing->Name()}});
  auto snapshot = Favorite();
  snapshot->FiltersAndValues = {Entry(refusing->UID(), "Refusing", AttributeOf(Orders, "City")->UID(), "City", {"Gent"}),
                                CitiesEntry({"Luik"})};
  // Refusing through an assertion gives the same error as refusing through an exception, and again
  // Cities is still restored.
  ExpectErrors(snapshot->Restore(&App, rfmRestoreSkipValueCheck),
               {{fetControlError, refusing->UID(), {}, "Refusing", "Refusing", "Failed to set filter values",
                 {"Gent"}, {"Gent"}}});
  EXPECT_EQ(Selected(*Cities), Texts{"Luik"});

  refusing->RefuseReset = true;
  // The refusing control is no longer named by the favourite, so the restore resets it, and this
  // time the reset fails. That lies outside any single filter and is expected to surface as
  // fetUnknown.
  snapshot->FiltersAndValues = {CitiesEntry({"Gent"})};
  TakeCollectedLogMessages();
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreSkipValueCheck);
  ASSERT_EQ(errors.Errors.size(), 1u);
  EXPECT_EQ(errors.Errors[0].type, fetUnknown);
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains(testing::HasSubstr("Error: exception while restoring favorite: ")));
}

// A failure outside one filter ends the restore with what was gathered and one error of its own.
TEST_F(SnapshotRestore, AFailureOfTheWholeRestoreIsReportedAsUnknown) {
  auto* refusing = lu_test::AddControlOn<TRefusingListBox>(*Orders, "Refusing", AttributeOf(Orders, "City"));
  refusing->RefuseReset = true;
  Board->FiltersRight.FiltersList.push_back({{refusing->UID(), refusing->Name()}});
  auto snapshot = Favorite();
  // Two different names, so that the expected error shows where each comes from: Name from the
  // reference, DisplayName from the stored path.
  snapshot->DashboardRef.Name = "Board ref";
  snapshot->DashboardName = "Menu - Board";
  // The favourite names Cities alone. The refusing list box is on the board without an entry,
  // which is what makes the restore try to reset it.
  snapshot->FiltersAndValues = {CitiesEntry({"Luik"})};
  TakeCollectedLogMessages();
  const TSnapshotErrors errors = snapshot->Restore(&App, rfmRestoreSkipValueCheck);
  // Mapped is false although the dashboard was found: an error from a restore that broke off
  // carries no empty mapping target.
  ExpectErrors(errors, {{fetUnknown, Board->UID(), {}, "Board ref", "Menu - Board",
                         "Unknown error while restoring favorite.", {}, {}}},
               false);
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains(testing::HasSubstr("Error: exception while restoring favorite: reset refused")));
}

// The built-in favourite rows: a control of each kind on a table and on a join table over it, a user
// filter made again, values that disappear and a control replaced by another kind.
class FavoriteRestoreRows : public lu_test::KivTableFixture {
 public:
  // Set by SetUp and used without a null check. They only point at the tables, which live in the
  // data set.
  TTable* T1 = nullptr;
  TTable* J1 = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    T1 = AddKivTable("T1", {{"A", adtInteger, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}},
                            {"E", adtInteger, Texts(10, "1")}});
    T1->Initialize();
    auto* join = lu_test::AddCompiledJoin(DataSet, "T1 where true", "J1");
    // The join table's counterpart of T1's A.
    TUID path;
    // Looks for the path by which the join reaches T1. The join attribute needs it beside the
    // original attribute to know through which table its values come.
    for (const TTableLookupPathEntry& entry : join->Lookup().Entries)
      if (entry.TableName.UID == T1->UID()) path = entry.PathId;
    auto a = std::make_unique<TTableItemJoin>(nullptr);
    TTableItem* original = AttributeOf(T1, "A");
    a->OriginalAttribute = TOriginalAttribute(TTableItemRef{{original->UID(), original->Name()}}, path);
    a->SetUID(TUID::CreateUnique());
    a->SetName("A");
    join->AddAttribute(std::move(a), false, false);
    // The join was compiled before A was added to it, so it is taken down together with its
    // attributes and initialized again, now with A. Output to the error stream during that step is
    // captured and dropped.
    join->DeInitialize(doAttributes, "test");
    lu_test::CapturedStderr([&] { join->Initialize(); });
    J1 = join;
    // The join's condition is "true", so its ten records match those of T1, and the same rows of
    // test values can be used on both tables.
    ASSERT_EQ(J1->DataCount(), 10);
    // A fixed "now", so that the results do not depend on the day the tests run.
    App.SetOverrideDateTime(EncodeDateTime(2024, 4, 1, 0, 0, 0, 0));
  }

  // Adds a further board with each call and makes it the active one. The boards share a name and
  // differ in their UID, by which a favourite refers to them.
  TDashboard* NewBoard() {
    TNavInfo& navigation = App.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(board);
    return board;
  }

  // Adds a control of the given kind to the table and names it in the board's right bar. Both
  // steps are needed: without the bar entry the control would exist but be on no dashboard.
  template <class Kind>
  Kind* OnBoard(TDashboard* board, TTable* table, const std::string& attribute) {
    auto* control = lu_test::AddControlOn<Kind>(*table, "filter", AttributeOf(table, attribute));
    board->FiltersRight.FiltersList.push_back({{control->UID(), ""}});
    return control;
  }

  // Captures the current state and sends it through XML, so the caller restores a loaded copy as a
  // real favourite would be. Call it while the controls still have the selection that should come
  // back.
  std::unique_ptr<TLUSnapShot> Favorite(const std::vector<TUID>& controls) {
    auto captured = TLUSnapShot::CaptureFromApplication(stFavorite, &App, controls);
    const TBXMLNodePtr node = MakeBXMLNode("Root");
    captured->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
    auto loaded = std::make_unique<TLUSnapShot>();
    loaded->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
    return loaded;
  }

  static Texts Selected(TTableItemControl& control) {
    return control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  }

  // Selects before, takes a favourite, selects after and restores: the control selects before again.
  void CheckFilterRestore(TTableItemControl& control, const Texts& before, const Texts& after) {
    control.SetSelectedValues(before, StandardFormatSettings);
    // A new control is initialized once, after its first selection was set; the guard leaves alone
    // a control that was already initialized.
    if (!control.Initialized()) control.Initialize();
    const auto favorite = Favorite({control.UID()});
    control.SetSelectedValues(after, StandardFormatSettings);
    const TSnapshotErrors errors = favorite->Restore(&App, rfmRestoreWithValueCheck);
    EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
    // Checked besides the errors, since a restore that silently left the later selection in place
    // would report nothing.
    EXPECT_EQ(Selected(control), before) << "Filter not correctly restored";
  }
};

TEST_F(FavoriteRestoreRows, EveryControlKindOnATableAndOnItsJoinTable) {
  struct Row {
    std::string Name;
    std::function<TTableItemControl*(FavoriteRestoreRows&, TDashboard*, TTable*)> Make;
    Texts Before;
    Texts After;
  };
  // The parameter only carries a type: it is a typed null pointer that is never dereferenced, and
  // decltype reads the control kind from it. This lets rows of different kinds share one function
  // type.
  const auto kind = [](auto* tag) {
    using Kind = std::remove_pointer_t<decltype(tag)>;
    return [](FavoriteRestoreRows& self, TDashboard* board, TTable* table) -> TTableItemControl* {
      return self.OnBoard<Kind>(board, table, "A");
    };
  };
  // For the list box, the combo box and the range the values come from A. The edit box's "test"
  // and the date picker's dates are not in A and still pass the value check, so these kinds take
  // input that the column does not hold.
  const std::vector<Row> rows = {
      {"list box, none selected", kind(static_cast<TFilterListBox*>(nullptr)), {}, {"1", "2"}},
      {"list box, two selected", kind(static_cast<TFilterListBox*>(nullptr)), {"1", "2"}, {}},
      {"combo box, a value", kind(static_cast<TFilterComboBox*>(nullptr)), {"1"}, {"<All>"}},
      {"combo box, all", kind(static_cast<TFilterComboBox*>(nullptr)), {"<All>"}, {"1"}},
      {"edit box", kind(static_cast<TControlEditBox*>(nullptr)), {"test"}, {"tset"}},
      {"check box, false", kind(static_cast<TControlCheckBox*>(nullptr)), {"False"}, {"True"}},
      {"check box, true", kind(static_cast<TControlCheckBox*>(nullptr)), {"True"}, {"False"}},
      {"date picker", kind(static_cast<TFilterDatePicker*>(nullptr)), {"2010-10-10"}, {"2011-11-11"}},
      {"range", kind(static_cast<TFilterRange*>(nullptr)), {"5", "9"}, {"6", "8"}},
  };
  // Nine rows, two rounds and two tables make 36 restores in one application. Boards and controls
  // of earlier rows stay, so later restores must pick the right ones among many with the same
  // name.
  for (TTable* table : {T1, J1})
    for (int round = 0; round < 2; ++round)
      for (const Row& row : rows) {
        SCOPED_TRACE(table->Name() + ": " + row.Name);
        TDashboard* board = NewBoard();
        TTableItemControl* control = row.Make(*this, board, table);
        CheckFilterRestore(*control, row.Before, row.After);
        EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, board);
      }
}

TEST_F(FavoriteRestoreRows, AUserFilterIsMadeAgainUntilItsAttributeIsGone) {
  TTableItem* b = lu_test::AddPlainAttribute(T1, "B", adtInteger, {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"});
  T1->FViewerAttributesList.push_back({b->UID(), ""});
  NewBoard();
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = b->UID();
  App.AddUserFilterControl(settings, 0, nullptr, NoDependencyTracking);
  ASSERT_FALSE(App.UserFilters.empty());
  // Looked up through the application's list, as the UID of the user filter was chosen when it was
  // made and the test does not know it.
  auto* control = DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID)->AsControl();
  control->SetSelectedValues({"5", "9"}, StandardFormatSettings);
  const auto favorite = Favorite({control->UID()});
  App.ResetAllControls(true);
  // The control now leaves the table too, so the restore cannot find it by its UID and has to make
  // the filter again from the stored settings.
  T1->RemoveAttributeNoGhost(control->UID());

  EXPECT_TRUE(favorite->Restore(&App, rfmRestoreWithValueCheck).empty());
  ASSERT_FALSE(App.UserFilters.empty());
  // The earlier pointer belongs to the control that was removed, so the new one is fetched before
  // its selection is read.
  control = DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID)->AsControl();
  EXPECT_EQ(Selected(*control), (Texts{"5", "9"})) << "Filter not correctly restored";

  App.ResetAllControls(true);
  T1->RemoveAttributeNoGhost(control->UID());
  // With B itself gone there is nothing to make a filter on. The favourite that restored without
  // errors a moment ago must now report some.
  T1->RemoveAttributeNoGhost(b->UID());
  EXPECT_FALSE(favorite->Restore(&App, rfmRestoreWithValueCheck).empty());
}

TEST_F(FavoriteRestoreRows, AValueThatDisappearsIsWarnedAbout) {
  TDashboard* board = NewBoard();
  auto* control = OnBoard<TFilterListBox>(board, T1, "A");
  control->SetSelectedValues({"1"}, StandardFormatSettings);
  const auto favorite = Favorite({control->UID()});
  // The value 11 was never there.
  auto changed = Favorite({control->UID()});
  // Changed after the capture, because a selection of 11 could not have been captured from a
  // column that holds 1 to 10.
  changed->FiltersAndValues[0].Values = {"11"};
  // Empties the collected messages, so the warning looked for below must come from this restore.
  // Reading them there empties them again for the second half.
  TakeCollectedLogMessages();
  changed->Restore(&App, rfmRestoreWithValueCheck);
  EXPECT_THAT(TakeCollectedLogMessages(), ::testing::Contains(HasSubstr("Some values not found in filter")));
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, board);
  // And once the filter is gone: the user filter made for it does not know the value either.
  // Deleted as the designer deletes it, out of the dashboard's bars too.
  board->RemoveControl(*control);
  T1->RemoveAttributeNoGhost(control->UID());
  changed->Restore(&App, rfmRestoreWithValueCheck);
  // Both must hold: a user filter was made in place of the deleted control, and its values were
  // checked, so the 11 is warned about again.
  EXPECT_EQ(App.UserFilters.size(), 1u);
  EXPECT_THAT(TakeCollectedLogMessages(), ::testing::Contains(HasSubstr("Some values not found in filter")));
}

// A control removed from its table while its dashboard's bar still names it is missing as any other:
// a user filter stands in for it with the captured values.
TEST_F(FavoriteRestoreRows, AControlGoneFromItsTableButNamedInTheBarGetsAUserFilter) {
  TDashboard* board = NewBoard();
  auto* control = OnBoard<TFilterListBox>(board, T1, "A");
  control->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  const auto favorite = Favorite({control->UID()});
  T1->RemoveAttributeNoGhost(control->UID());
  // Confirms the situation the test is about: removing the control from its table leaves its entry
  // in the bar, so the bar names a UID that no longer leads to a control.
  ASSERT_EQ(board->FiltersRight.FiltersList.size(), 1u);

  const TSnapshotErrors errors = favorite->Restore(&App, rfmRestoreWithValueCheck);
  EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
  // The entry in the bar must not be taken for the control itself. Otherwise no user filter would
  // be made and the captured "1" and "2" would be lost.
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* standIn = DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID)->AsControl();
  EXPECT_EQ(Selected(*standIn), (Texts{"1", "2"}));
}

// An undo state taken while no language was chosen clears the one chosen since.
TEST_F(FavoriteRestoreRows, AnUndoStateWithoutALanguageClearsIt) {
  NewBoard();
  App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("", "");
  const auto state = TLUSnapShot::CaptureFromApplication(stUndoRedo, &App);
  // An empty text is what the state holds when no language was chosen. The restore must apply it
  // and not treat it as nothing to do, or "nl" would stay.
  ASSERT_EQ(state->LocaleString, "");
  App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", "{}");
  const TSnapshotErrors errors = state->Restore(&App, rfmRestoreSkipValueCheck);
  EXPECT_TRUE(errors.empty()) << ErrorsJSON(errors);
  // Cleared means an input with an empty language, not an absent input, so its presence is
  // asserted before it is read.
  ASSERT_TRUE(App.GetTableItemLocale(NoDependencyTracking)->Input().has_value());
  EXPECT_EQ(App.GetTableItemLocale(NoDependencyTracking)->Input()->Language, "");
}

TEST_F(FavoriteRestoreRows, AListBoxReplacedByAComboBoxReportsTheValuesItDoesNotTake) {
  TDashboard* board = NewBoard();
  auto* box = OnBoard<TFilterListBox>(board, T1, "A");
  // Copied before the list box is removed, since the combo box has to be given the same UID
  // afterwards.
  const TUID uid = box->UID();
  box->SetSelectedValues({"1", "2", "3"}, StandardFormatSettings);
  const auto favorite = Favorite({uid});
  T1->RemoveAttributeNoGhost(box->UID());
  auto combo = std::make_unique<TFilterComboBox>(nullptr);
  // With the old UID the restore finds the combo box as the control the entry names, and makes no
  // user filter.
  combo->SetUID(uid);
  combo->SetName("filter");
  combo->SetDisplayName("filter");
  combo->FAttributeName.UID = AttributeOf(T1, "A")->UID();
  T1->AddAttribute(std::move(combo), false, false);
  favorite->DashboardName = "New menu - New tab";
  // The list box had 1, 2 and 3 selected, but the combo box holds one value: it takes "1", and "2"
  // and "3" are reported. The path is the DashboardName set just before.
  EXPECT_EQ(ErrorsJSON(favorite->Restore(&App, rfmRestoreWithValueCheck)),
            "{\"errorType\":5,\"dashboardPath\":\"New menu - New tab\",\"designerDetails\":"
            "[\"Missing filter values in filter\"],\"filters\":[{\"name\":\"filter\",\"values\":[\"2\",\"3\"]}]}");
}

TEST_F(FavoriteRestoreRows, MissingValuesAreShownWithTheDisplaySettings) {
  App.DisplaySettings.UseAddPlusToPositiveNumbers = true;
  App.DisplaySettings.AddPlusToPositiveNumbers = true;
  TDashboard* board = NewBoard();
  auto* box = OnBoard<TFilterListBox>(board, T1, "A");
  box->FUnavailableHidden = uhShowAll;
  // "2" is selected while the box still offers it, so it is captured as a valid value.
  box->SetSelectedValues({"2"}, StandardFormatSettings);
  box->EnsureInitialized();
  box->UpdateValuesSet();
  const auto favorite = Favorite({box->UID()});
  // The box is cut down to the value 1, so the captured 2 can no longer be taken. The two calls
  // after it bring the new set of values into effect before the restore looks at it.
  box->SetValuesExpression("[1]");
  box->EnsureInitialized();
  box->UpdateValuesSet();
  const TSnapshotErrors errors = favorite->Restore(&App, rfmRestoreWithValueCheck);
  ASSERT_EQ(errors.Errors.size(), 1u) << "Expected 1 UIDError here";
  ASSERT_FALSE(errors.Errors[0].FUserDisplayableValues.empty());
  // The missing value is no longer in the box, yet its text must follow the application's display
  // settings: 2 with a plus sign gives "+2".
  EXPECT_EQ(errors.Errors[0].FUserDisplayableValues[0], "+2") << "Plus should be there";
}

TEST_F(FavoriteRestoreRows, AFavouriteOfADeletedDashboardKeepsItsPath) {
  TDashboard* board = NewBoard();
  // No controls are passed, so the dashboard is the one thing that can be missing, and one error
  // is expected.
  auto favorite = Favorite({});
  favorite->DashboardName = "Testing1 - Testing2";
  // Makes another board active before the first is removed, so the application has a current
  // dashboard while the favourite points at the deleted one.
  NewBoard();
  App.NavInfo().FDashboards.RemoveDashboard(board->UID());
  // Even the mode that neither applies nor checks values looks for the dashboard. The error's
  // DisplayName is the path stored in the favourite, as the deleted board can no longer supply
  // one.
  const TSnapshotErrors errors = favorite->Restore(&App, rfmTestSkipValueCheck);
  ASSERT_EQ(errors.Errors.size(), 1u) << "Expected 1 UIDError here";
  EXPECT_EQ(errors.Errors[0].DisplayName, "Testing1 - Testing2") << "DisplayName supposed to be the same";
}

}  // namespace
