/*
 * Checks how an application makes, finds, copies and clears the filters an end user adds, and how
 * it runs actions and logs them. The filter tests build small tables in memory, describe a filter
 * by settings that name an attribute's UID, and let the application find or make the matching
 * control. Selection filters and the other user filters are kept in two separate lists, and most
 * steps are judged by what moves between those lists and by the selected value texts. Hiding and
 * showing only turn a selection filter into a filtered copy, so these tests select first and copy
 * afterwards. The action tests run a step that changes the active dashboard and read the result
 * back from the text written to stderr.
 */
#include "application/document/UApplication.h"

#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/data/JoinTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// Pads the numbers with zeros to one width, so that sorting the texts gives the same order as
// counting: 5 gives v0 to v4, 50000 gives v00000 to v49999. The tests rely on this when they
// expect value n to be the nth in a list.
std::vector<std::string> Numbered(int32_t count, const std::string& prefix = "v") {
  std::vector<std::string> texts;
  texts.reserve(static_cast<size_t>(count));
  // The width comes from the largest index, not from the count: 10 texts end at 9 and need one
  // digit, 11 end at 10 and need two. No index is longer than that, so the subtraction in the loop
  // cannot go below zero.
  const size_t width = std::to_string(count - 1).size();
  for (int32_t i = 0; i < count; ++i) {
    std::string digits = std::to_string(i);
    digits.insert(0, width - digits.size(), '0');
    texts.push_back(prefix + digits);
  }
  return texts;
}

// Fills in the UID and leaves the attribute's name as it was, so two calls for the same attribute
// and type describe the same filter. The type decides which of the two lists an added control goes
// to.
TUserFilterSettings SettingsFor(const TTableItem* attribute, TUserFilterType type) {
  TUserFilterSettings settings(TTableItemRef{}, type);
  settings.AttributeName.UID = attribute->UID();
  return settings;
}

class UserFilters : public lu_test::AttributeFixture {
 protected:
  // A table of its own with one attribute that end users are offered.
  TTableItem* Offered(const std::string& name, TAttributeDataType type, std::vector<std::string> values) {
    // The row count has to be read here, because the next statement moves the values away.
    TTable* table = AddTestTable("T" + name, TUID::CreateUnique(), static_cast<int32_t>(values.size()));
    TTableItem* attribute = lu_test::AddPlainAttribute(table, name, type, std::move(values));
    // This entry is what offers the attribute to end users. The test with the "Hidden" table
    // leaves it out and gets no normal filter.
    table->FViewerAttributesList.emplace_back(attribute->UID(), name);
    return attribute;
  }
  // Returns the UIDs in list order, so that a test can compare content and order at once.
  // Selection filters are read from the application's own list object, not from UserFilters.
  std::vector<TUID> SelectionList() {
    std::vector<TUID> uids;
    for (const TControlRef& entry : App.GetTableItemSelectionFilters(NoDependencyTracking)->FInput)
      uids.push_back(entry.UID);
    return uids;
  }
  std::vector<TUID> UserList() const {
    std::vector<TUID> uids;
    for (const TControlRef& entry : App.UserFilters) uids.push_back(entry.UID);
    return uids;
  }
  // An empty result means that nothing is selected. A selected empty value is not lost in it: it
  // appears as ControlEmptyValueText.
  static std::vector<std::string> Texts(const TTableItemControl& control) {
    return control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  }
};

// For text the number of unique values decides: 49999 still give a list, 50000 give a search box,
// unless the type is filtered. Numbers and dates get a range or a period, but fall back to a list
// when the slider is off or the filter is of the filtered type, except where restriction 1 asks
// for a period.
TEST_F(UserFilters, TheKindFollowsTheAttributeTheTypeTheSliderSettingAndTheRestriction) {
  enum TKind { kOther, kList, kSearch, kRange, kPeriod };
  const struct {
    const char* name;
    TAttributeDataType dataType;
    std::vector<std::string> values;
    TUserFilterType type;
    bool rangeSlider;
    int32_t restriction;
    TKind kind;
  } rows[] = {
      {"Below50000UniqueValues", adtString, Numbered(49999), ufNormal, true, 0, kList},
      {"At50000UniqueValues", adtString, Numbered(50000), ufNormal, true, 0, kSearch},
      {"FilteredAt50000", adtString, Numbered(50000), ufFiltered, true, 0, kList},
      {"Number", adtInteger, {"1", "2", "3"}, ufNormal, true, 0, kRange},
      {"NumberWithoutSlider", adtInteger, {"1", "2", "3"}, ufNormal, false, 0, kList},
      {"NumberAsFiltered", adtDouble, {"1.5", "2"}, ufFiltered, true, 0, kList},
      {"Date", adtDate, {"2024-01-31", "2024-02-01"}, ufNormal, true, 0, kPeriod},
      {"DateRestriction1", adtDate, {"2024-01-31", "2024-02-01"}, ufFiltered, true, 1, kPeriod},
      {"DateRestriction2", adtDate, {"2024-01-31", "2024-02-01"}, ufFiltered, true, 2, kList},
      {"DateRestriction2Normal", adtDate, {"2024-01-31", "2024-02-01"}, ufNormal, true, 2, kRange},
      {"DateRestriction2NoSlider", adtDate, {"2024-01-31", "2024-02-01"}, ufNormal, false, 2, kList},
  };
  for (const auto& row : rows) {
    // Set anew for each row, as the rows share one application and would otherwise inherit the
    // previous row's setting.
    App.Settings.UserFilterEnableRangeSlider = row.rangeSlider;
    TTableItem* attribute = Offered(row.name, row.dataType, row.values);
    TUserFilterSettings settings = SettingsFor(attribute, row.type);
    settings.AcceptedControlKinds = row.restriction;
    // The caller chooses the UID of the new control, and the check further down makes sure that it
    // is taken over.
    const TUID uid = TUID::CreateUnique();
    TTableItemControl* control = App.CreateControlFromSettings(settings, nullptr, NoDependencyTracking, uid);
    ASSERT_NE(control, nullptr) << row.name;
    // The first cast that succeeds decides. The list box is tried last, so it is reported just
    // when the control is none of the three special kinds.
    const TKind kind = dynamic_cast<TFilterSearchBox*>(control) ? kSearch
                       : dynamic_cast<TFilterRange*>(control)   ? kRange
                       : dynamic_cast<TFilterPeriod*>(control)  ? kPeriod
                       : dynamic_cast<TFilterListBox*>(control) ? kList
                                                                : kOther;
    EXPECT_EQ(kind, row.kind) << row.name;
    EXPECT_EQ(control->UID(), uid) << row.name;
    EXPECT_EQ(control->Table(), attribute->Table()) << row.name;
    EXPECT_EQ(control->FAttributeName.UID, attribute->UID()) << row.name;
    // The control takes over the reference as SettingsFor made it, with a UID and no name.
    EXPECT_EQ(control->FAttributeName.Name, "") << row.name;
    // The type is part of the control's name, so a normal and a filtered control on one attribute
    // are named differently, for instance UserControl_Normal_Number and
    // UserControl_Filtered_Number.
    const std::string typeName = row.type == ufNormal ? "Normal" : "Filtered";
    EXPECT_EQ(control->Name(), "UserControl_" + typeName + "_" + row.name) << row.name;
    EXPECT_EQ(control->DisplayName(), attribute->DisplayName()) << row.name;
    EXPECT_TRUE(control->FIsUserFilter) << row.name;
    EXPECT_EQ(control->TempAttributeFor, taUserFilter) << row.name;
    EXPECT_EQ(control->FUserFilterKind, row.type) << row.name;
    // Depends on the data type alone: a date filter is sorted in reverse even where the
    // restriction turned it into a list or a range.
    EXPECT_EQ(control->FInvertSort, row.dataType == adtDate) << row.name;
  }
}

// Three ways to leave the usual choice of a kind: an unknown attribute gives null, a named control
// type overrules the choice, and a type value that the enumeration lacks is an error.
TEST_F(UserFilters, MissingAttributesNamedKindsAndTypesOutsideTheEnumeration) {
  TTableItem* attribute = Offered("Code", adtString, {"a", "b"});
  TUserFilterSettings missing(TTableItemRef{}, ufNormal);
  // No attribute has this UID, so the lookup fails. The result is a null pointer and not an
  // exception, which callers have to check.
  missing.AttributeName.UID = TUID(0xDEAD, 1);
  EXPECT_EQ(App.CreateControlFromSettings(missing, nullptr, NoDependencyTracking, TUID::CreateUnique()), nullptr);

  TUserFilterSettings named = SettingsFor(attribute, ufNormal);
  // By its two values the attribute would get a list box. The name given here wins over that rule.
  named.ControlTypeName = "LUSearchBox";
  EXPECT_NE(dynamic_cast<TFilterSearchBox*>(
                App.CreateControlFromSettings(named, nullptr, NoDependencyTracking, TUID::CreateUnique())),
            nullptr);

  TUserFilterSettings bad = SettingsFor(attribute, ufNormal);
  // The cast gets a number past the compiler that is no enumerator, to show that the value is
  // checked when the control is made.
  bad.Type = static_cast<TUserFilterTypeDef>(3);
  EXPECT_EQ(lu_test::ErrorText([&] { App.CreateControlFromSettings(bad, nullptr, NoDependencyTracking, TUID::CreateUnique()); }),
            "Invalid enum value.");
}

// The settings act as the key: a second call with equal settings returns the existing control
// instead of making another. The number after the settings is the mode, where 0 puts the control
// on the list and 1 takes it off.
TEST_F(UserFilters, AddingEqualSettingsTwiceGivesTheSameControlListedOnce) {
  TTableItem* attribute = Offered("Code", adtString, {"a", "b", "c"});
  TTableItemControl* first = App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 0, nullptr, NoDependencyTracking);
  ASSERT_NE(first, nullptr);
  TTableItemControl* second = App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 0, nullptr, NoDependencyTracking);
  EXPECT_EQ(second, first);
  EXPECT_THAT(UserList(), ElementsAre(first->UID()));
  // A normal filter is listed among the user filters and leaves the list of selection filters
  // alone.
  EXPECT_THAT(SelectionList(), IsEmpty());
  // Mode 1 finds it and takes it off the list; the control stays in its table.
  EXPECT_EQ(App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 1, nullptr, NoDependencyTracking), first);
  EXPECT_THAT(UserList(), IsEmpty());
  EXPECT_EQ(DataSet.GetAttributeByUIDNoCreate(first->UID()), first);
}

// Being offered to end users matters for the normal type but not for selection filters, which
// arise from a click in a chart and not from the end user's choice of attributes.
TEST_F(UserFilters, AnAttributeNotOfferedGetsNoNormalFilterButASelectionFilter) {
  TTable* table = AddTestTable("Hidden", TUID::CreateUnique(), 2);
  TTableItem* attribute = lu_test::AddPlainAttribute(table, "Secret", adtString, {"x", "y"});
  // Null is the whole answer here: the refusal raises no error, and the list of user filters is
  // still empty at the end.
  EXPECT_EQ(App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 0, nullptr, NoDependencyTracking), nullptr);
  TTableItemControl* selection =
      App.AddUserFilterControl(SettingsFor(attribute, ufSelection), 0, nullptr, NoDependencyTracking);
  ASSERT_NE(selection, nullptr);
  EXPECT_EQ(selection->FUserFilterKind, ufSelection);
  EXPECT_THAT(SelectionList(), ElementsAre(selection->UID()));
  EXPECT_THAT(UserList(), IsEmpty());
}

// Clearing treats the two lists differently. Selection filters lose their values and their place
// in the list, while the normal filter stays listed. Records selected directly in the table are
// deselected as well.
TEST_F(UserFilters, ClearingResetsSelectionFiltersAndRecordsButKeepsTheUserFilters) {
  TTableItem* attribute = Offered("Code", adtString, Numbered(5));
  TTableItemControl* normal = App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 0, nullptr, NoDependencyTracking);
  TTableItemControl* selection =
      App.AddUserFilterControl(SettingsFor(attribute, ufSelection), 0, nullptr, NoDependencyTracking);
  ASSERT_NE(normal, nullptr);
  ASSERT_NE(selection, nullptr);
  // Both were made for the same attribute, so the type must take part in the search for an
  // existing control. Otherwise the second call would have returned the normal filter.
  ASSERT_NE(normal, selection);
  selection->SetSelectedValues({"v1"}, StandardFormatSettings);
  ASSERT_THAT(Texts(*selection), ElementsAre("v1"));
  TTable* table = attribute->Table();
  table->FSelectedRecords.ResetToTable();
  table->FSelectedRecords.Select(1);
  ASSERT_EQ(table->FSelectedRecords.SelectedCount(), 1);
  // Read after the record has been selected, so that the difference at the end counts what the
  // clearing does and nothing before it.
  const uint64_t changes = table->FSelectedRecords.Version();
  App.ClearUserFilters();
  EXPECT_THAT(Texts(*selection), IsEmpty());
  EXPECT_THAT(SelectionList(), IsEmpty());
  EXPECT_THAT(UserList(), ElementsAre(normal->UID()));
  EXPECT_EQ(table->FSelectedRecords.SelectedCount(), 0);
  // Exactly one step: the table's record selection is changed once by the clearing, not once per
  // filter or record.
  EXPECT_EQ(table->FSelectedRecords.Version(), changes + 1);
}

// A value that is set by name does not stay on a selection filter. It goes to a copy of the
// filtered type, which joins the user filters and gets the focus, while the selection filter is
// emptied but remains in its own list.
TEST_F(UserFilters, AValueSetOnASelectionFilterMovesToAFilteredCopy) {
  TTableItem* attribute = Offered("Code", adtString, Numbered(5));
  auto* selection = dynamic_cast<TFilterListBox*>(
      App.AddUserFilterControl(SettingsFor(attribute, ufSelection), 0, nullptr, NoDependencyTracking));
  ASSERT_NE(selection, nullptr);
  // Set before UpdateValuesSet, so that the values are worked out with this setting in force.
  selection->FUnavailableHidden = uhShowAll;
  selection->UpdateValuesSet();
  // The text is a list of positions counted from 0: "1-2" stands for v1 and v2, and "x" adds no
  // value. The stderr output of the call is caught and dropped to keep the test's own output
  // readable.
  lu_test::CapturedStderr([&] { App.SetFilterValueByName(selection->UID().ToString(), "x,1-2"); });
  EXPECT_THAT(Texts(*selection), IsEmpty());
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* copy = dynamic_cast<TTableItemControl*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID));
  ASSERT_NE(copy, nullptr);
  // Without this check the test could pass with the selection filter itself moved to the other
  // list.
  EXPECT_NE(copy, selection);
  EXPECT_EQ(copy->FUserFilterKind, ufFiltered);
  EXPECT_THAT(Texts(*copy), ElementsAre("v1", "v2"));
  EXPECT_EQ(DataSet.FocusControl, copy);
  EXPECT_THAT(SelectionList(), ElementsAre(selection->UID()));
}

// The first argument is either the word "*filter*", which addresses the filters as a whole, or the
// text of a UID. Each form has its own way to fail.
TEST_F(UserFilters, FilterNamesThatAreNoControl) {
  // After "*filter*" the value is a command, and "reset" is not one of them, whereas "resetall"
  // further down is.
  EXPECT_EQ(lu_test::ErrorText([&] { App.SetFilterValueByName("*filter*", "reset"); }), "Invalid value.");
  EXPECT_EQ(lu_test::ErrorText([&] { App.SetFilterValueByName("Box", "x"); }), "Invalid UID.");
  // A well-formed UID that belongs to nothing is passed over without an error, unlike text that
  // cannot be read as a UID.
  EXPECT_NO_THROW(App.SetFilterValueByName(TUID(0xDEAD, 2).ToString(), "x"));
  TTableItem* attribute = Offered("Code", adtString, Numbered(5));
  TTableItemControl* normal = App.AddUserFilterControl(SettingsFor(attribute, ufNormal), 0, nullptr, NoDependencyTracking);
  normal->SetSelectedValues({"v3"}, StandardFormatSettings);
  ASSERT_THAT(Texts(*normal), ElementsAre("v3"));
  // Goes further than ClearUserFilters, which leaves a normal filter in the list: here the values
  // are cleared and the list is emptied too.
  App.SetFilterValueByName("*filter*", "resetall");
  EXPECT_THAT(Texts(*normal), IsEmpty());
  EXPECT_THAT(UserList(), IsEmpty());
}

// The positions are given out of order, and the result comes back in the order of the values. Each
// value occurs in one record and in sorted order, so position 5 is v5.
TEST_F(UserFilters, AChartSelectionOnAListBoxSelectsExactlyItsValues) {
  TTableItem* attribute = Offered("Code", adtString, Numbered(8));
  // The last argument asks for a continuous selection. It is false here, so the values are picked
  // one by one even though 3, 4 and 5 happen to be neighbours.
  TTableItemControl* control = App.CreateSelectionFilter(nullptr, attribute, {5, 3, 4}, NoDependencyTracking, false, false);
  ASSERT_NE(dynamic_cast<TFilterListBox*>(control), nullptr);
  EXPECT_EQ(control->FUserFilterKind, ufSelection);
  EXPECT_THAT(SelectionList(), ElementsAre(control->UID()));
  // Exactly the three values, none between or beside them.
  EXPECT_THAT(Texts(*control), ElementsAre("v3", "v4", "v5"));
}

// Hide and show only through the controls: every selection filter gets a filtered copy among the user
// filters, with its values or, to hide, the others; ranges are copied to show only and passed over to
// hide. The selection filters are cleared either way (a range back to its whole range).
TEST_F(UserFilters, HideAndShowOnlyTurnTheSelectionFiltersIntoFilteredCopies) {
  // What a row expects of the copy: no copy at all, a copy with the same texts as the selection
  // filter had, or a copy with the texts listed in the row.
  enum TCopy { cNone, cSame, cListed };
  const std::vector<std::string> numbers{"1", "2", "3", "4", "5", "6"};
  const struct {
    const char* name;
    TAttributeDataType type;
    std::vector<std::string> values;
    // Positions within the values: {3, 1} of v0 to v4 picks v1 and v3, so showing only keeps these
    // two and hiding keeps v0, v2 and v4.
    std::vector<int32_t> selected;
    bool continuous;
    bool hide;
    TCopy copy;
    std::vector<std::string> copied;
  } rows[] = {
      {"ListShowOnly", adtString, Numbered(5), {3, 1}, false, false, cListed, {"v1", "v3"}},
      {"ListHide", adtString, Numbered(5), {3, 1}, false, true, cListed, {"v0", "v2", "v4"}},
      {"RangeShowOnly", adtInteger, numbers, {1, 3}, true, false, cSame, {}},
      {"RangeHide", adtInteger, numbers, {1, 3}, true, true, cNone, {}},
  };
  for (const auto& row : rows) {
    TTableItem* attribute = Offered(row.name, row.type, row.values);
    TTableItemControl* selection =
        App.CreateSelectionFilter(nullptr, attribute, row.selected, NoDependencyTracking, false, row.continuous);
    ASSERT_NE(selection, nullptr) << row.name;
    // Has to be read before the copying, which clears the selection filter. The rows that expect
    // the same texts compare the copy with this.
    const std::vector<std::string> selected = Texts(*selection);
    ASSERT_FALSE(selected.empty()) << row.name;
    // The copies of earlier rows stay in the list, so a row is judged by the growth of the list
    // and finds its own copy at the end.
    const size_t before = App.UserFilters.size();
    attribute->Table()->CopyControlSelections(row.hide, true);
    EXPECT_THAT(SelectionList(), IsEmpty()) << row.name;
    if (!row.continuous) {
      EXPECT_THAT(Texts(*selection), IsEmpty()) << row.name;
    }
    // A range that is hidden leaves no copy to look at, so the row ends once the list is seen not
    // to have grown.
    if (row.copy == cNone) {
      EXPECT_EQ(App.UserFilters.size(), before) << row.name;
      continue;
    }
    ASSERT_EQ(App.UserFilters.size(), before + 1) << row.name;
    auto* copy = dynamic_cast<TTableItemControl*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters.back().UID));
    ASSERT_NE(copy, nullptr) << row.name;
    EXPECT_NE(copy, selection) << row.name;
    EXPECT_EQ(copy->FUserFilterKind, ufFiltered) << row.name;
    EXPECT_EQ(copy->FAttributeName.UID, attribute->UID()) << row.name;
    EXPECT_EQ(Texts(*copy), row.copy == cSame ? selected : row.copied) << row.name;
  }
}

// A second hide takes from what the first left; show only of a selection filter that selects nothing
// keeps every value that occurs, the empty value included.
TEST_F(UserFilters, HidingAgainNarrowsTheCopyAndShowingOnlyNothingKeepsEveryValue) {
  // Hiding v1 leaves v0, v2, v3 and v4 in the copy. Hiding v3 afterwards takes it out of that same
  // copy, which leaves v0, v2 and v4.
  TTableItem* letters = Offered("Letters", adtString, Numbered(5));
  TTable* table = letters->Table();
  App.CreateSelectionFilter(nullptr, letters, {1}, NoDependencyTracking, false, false);
  table->CopyControlSelections(true, true);
  App.CreateSelectionFilter(nullptr, letters, {3}, NoDependencyTracking, false, false);
  table->CopyControlSelections(true, true);
  // One entry after two hides: the second one changed the copy of the first instead of adding its
  // own.
  ASSERT_EQ(App.UserFilters.size(), 1u);
  auto* copy = dynamic_cast<TTableItemControl*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters[0].UID));
  ASSERT_NE(copy, nullptr);
  EXPECT_THAT(Texts(*copy), ElementsAre("v0", "v2", "v4"));

  TTableItem* gaps = Offered("Gaps", adtString, {"b", "", "a", "b"});
  TTableItemControl* selection = App.CreateSelectionFilter(nullptr, gaps, {0}, NoDependencyTracking, false, false);
  // The filter is made with a value and then reset, which gives a selection filter that is still
  // listed but selects nothing. The next check makes sure that it is still in the list, since
  // otherwise there would be nothing to copy.
  selection->SetSelectionToDefault();
  ASSERT_THAT(SelectionList(), ElementsAre(selection->UID()));
  gaps->Table()->CopyControlSelections(false, true);
  ASSERT_EQ(App.UserFilters.size(), 2u);
  // Entry 0 is still the copy for the letters, which belongs to another table and is not touched.
  auto* all = dynamic_cast<TTableItemControl*>(DataSet.GetAttributeByUIDNoCreate(App.UserFilters[1].UID));
  ASSERT_NE(all, nullptr);
  // The four records hold three different values. The second "b" adds nothing, and the empty value
  // comes first under its display text.
  EXPECT_THAT(Texts(*all), ElementsAre(ControlEmptyValueText, "a", "b"));
}

// A process filter's copy holds one selection of activities: showing only twice keeps the first copy
// in force and gives the second selection a copy of its own, so that the two together narrow the
// cases. The same selection again needs no second copy.
TEST_F(UserFilters, ShowingOnlyTwiceKeepsBothProcessFilterCopies) {
  // Four events in two cases: c1 goes through a and b, c2 through b and c.
  TTable* table = AddTestTable("Log", TUID::CreateUnique(), 4);
  TProcessGraphSettings graph;
  graph.TableName.UID = table->UID();
  graph.EventLogSettings.CaseId.UID =
      lu_test::AddPlainAttribute(table, "Case", adtString, {"c1", "c1", "c2", "c2"})->UID();
  graph.EventLogSettings.Activity.UID =
      lu_test::AddPlainAttribute(table, "Activity", adtString, {"a", "b", "b", "c"})->UID();
  graph.EventLogSettings.Timestamp.UID =
      lu_test::AddPlainAttribute(table, "At", adtDateTime, {"2024-01-01", "2024-01-02", "2024-01-01", "2024-01-02"})
          ->UID();
  // One settings object serves all the rows, so the rows differ in the selected activity and not
  // in the filter they ask for.
  const TUserFilterSettings selection =
      TUserFilterSettings::ForProcessFilter(graph, ufSelection, pftGoesThroughAll, false);
  using TTexts = std::vector<std::string>;
  const struct {
    const char* name;
    TTexts selected;
    std::vector<TTexts> copies;
  } rows[] = {
      {"first", {"1", "0", "a"}, {{"1", "0", "a"}}},
      {"other activities", {"1", "0", "b"}, {{"1", "0", "a"}, {"1", "0", "b"}}},
      {"the same again", {"1", "0", "b"}, {{"1", "0", "a"}, {"1", "0", "b"}}},
  };
  // The rows build on each other and must keep this order: the first leaves one copy, the second
  // adds another for activity b, and the third repeats b and leaves the two as they are. Each one
  // asks for the selection filter again before it selects.
  for (const auto& row : rows) {
    TTableItemControl* filter = App.AddUserFilterControl(selection, 0, nullptr, NoDependencyTracking);
    ASSERT_NE(filter, nullptr) << row.name;
    filter->SetSelectedValues(row.selected, StandardFormatSettings);
    table->CopyControlSelections(false, true);
    std::vector<TTexts> copies;
    for (const TControlRef& entry : App.UserFilters) {
      // Every user filter of this application must be a process filter here, so a copy of another
      // kind stops the test instead of being skipped.
      auto* copy = dynamic_cast<TFilterProcess*>(DataSet.GetAttributeByUIDNoCreate(entry.UID));
      ASSERT_NE(copy, nullptr) << row.name;
      copies.push_back(Texts(*copy));
    }
    EXPECT_EQ(copies, row.copies) << row.name;
  }
}

// A process filter is only looked for: even with its case attribute offered to end users, none of the
// normal kind is made.
TEST_F(UserFilters, ANormalProcessFilterIsNeverMade) {
  TTableItem* caseId = Offered("Case", adtString, {"c1", "c1", "c2"});
  TTable* table = caseId->Table();
  TProcessGraphSettings graph;
  graph.TableName.UID = table->UID();
  graph.EventLogSettings.CaseId.UID = caseId->UID();
  graph.EventLogSettings.Activity.UID = lu_test::AddPlainAttribute(table, "Activity", adtString, {"a", "b", "b"})->UID();
  graph.EventLogSettings.Timestamp.UID =
      lu_test::AddPlainAttribute(table, "At", adtDateTime, {"2024-01-01", "2024-01-02", "2024-01-01"})->UID();
  // Controls are kept among the attributes of their table, so an unchanged count shows that none
  // was made and then merely not returned.
  const size_t items = table->GetAttributes().size();
  const TUserFilterSettings normal = TUserFilterSettings::ForProcessFilter(graph, ufNormal, pftGoesThroughAll, false);
  // The second argument asks for a control to be made if none is found. Null in spite of it shows
  // that the process filter itself is the reason.
  EXPECT_EQ(App.FindOrCreateControl(normal, true, nullptr, NoDependencyTracking), nullptr);
  EXPECT_EQ(table->GetAttributes().size(), items);
}

// The search also covers controls that did not come from the user filters: an equal one on the
// same attribute is used, provided that it is enabled.
TEST_F(UserFilters, ADesignersEqualControlIsFoundInsteadOfMakingOne) {
  TTableItem* attribute = Offered("Code", adtString, Numbered(5));
  // Built by hand and not through the application, as a designer's control would be, so it gets
  // its UID, name and attribute here and is not marked as a user filter.
  auto owned = std::make_unique<TFilterListBox>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Designed");
  owned->FAttributeName.UID = attribute->UID();
  // The table takes ownership, so from here on the control is reached through the returned pointer
  // and no longer through the emptied unique_ptr.
  auto* designed = static_cast<TFilterListBox*>(attribute->Table()->AddAttribute(std::move(owned), false, false));
  // Counted after the designed control has been added, so the comparison below fails if the search
  // adds another.
  const size_t items = attribute->Table()->GetAttributes().size();
  EXPECT_EQ(App.FindOrCreateControl(SettingsFor(attribute, ufNormal), true, nullptr, NoDependencyTracking), designed);
  EXPECT_EQ(attribute->Table()->GetAttributes().size(), items);
  // A disabled one is passed over.
  designed->FEnabledExpression.SetText("false");
  TTableItemControl* made = App.FindOrCreateControl(SettingsFor(attribute, ufNormal), true, nullptr, NoDependencyTracking);
  EXPECT_NE(made, designed);
  EXPECT_TRUE(made->FIsUserFilter);
}

// Positions 4 and 2 hold the values 5 and 3. The range runs from the smaller to the larger
// whatever the order in which they were given, hence 3 to 5, with the end included so that 5
// itself still counts.
TEST_F(UserFilters, AContinuousSelectionOfWholeNumbersIsADiscreteRange) {
  TTableItem* attribute = Offered("Amount", adtInteger, {"1", "2", "3", "4", "5", "6"});
  auto* range =
      dynamic_cast<TFilterRange*>(App.CreateSelectionFilter(nullptr, attribute, {4, 2}, NoDependencyTracking, false, true));
  ASSERT_NE(range, nullptr);
  const TRangeState state = range->EndUserState(NoDependencyTracking)->TypedInitializedOutput()->State;
  EXPECT_EQ(state.Min, 3);
  EXPECT_EQ(state.Max, 5);
  EXPECT_TRUE(state.IncludeEnd);
  // The filtered copy keeps the range and its discrete flag.
  range->SetIncludeEnd(false);
  // The flag was just turned from its initial true to false, so a copy that merely starts with the
  // initial state would be noticed.
  auto* copy = dynamic_cast<TFilterRange*>(App.DuplicateControl(*range, ufFiltered, 0));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, range);
  EXPECT_FALSE(copy->EndUserState(NoDependencyTracking)->TypedInitializedOutput()->State.IncludeEnd);
  // The original is a selection filter and kept in the other list, so the copy is the single entry
  // here.
  EXPECT_THAT(UserList(), ElementsAre(copy->UID()));
}

// Four process filters share the case and the activity. The one of the normal type and the one
// with another timestamp must be left out, and the two that agree in all parts are returned in the
// order in which they were added.
TEST_F(UserFilters, ProcessFiltersAreFoundByCaseActivityTimestampAndType) {
  TTable* table = AddTestTable("Log", TUID::CreateUnique(), 2);
  TTableItem* caseId = lu_test::AddPlainAttribute(table, "Case", adtString, {"c1", "c2"});
  TTableItem* activity = lu_test::AddPlainAttribute(table, "Activity", adtString, {"a", "b"});
  TTableItem* timestamp = lu_test::AddPlainAttribute(table, "At", adtDateTime, {"2024-01-01", "2024-01-02"});
  const auto add = [&](TUserFilterType type, const TTableItem* time) {
    auto owned = std::make_unique<TFilterProcess>(nullptr);
    owned->SetUID(TUID::CreateUnique());
    // The attribute count grows with each filter added, so the four names differ.
    owned->SetName("P" + std::to_string(table->GetAttributes().size()));
    owned->FAttributeName.UID = caseId->UID();
    owned->FUserFilterKind = type;
    owned->FGraphSettings.EventLogSettings.Activity.UID = activity->UID();
    owned->FGraphSettings.EventLogSettings.Timestamp.UID = time->UID();
    return static_cast<TFilterProcess*>(table->AddAttribute(std::move(owned), false, false));
  };
  TFilterProcess* first = add(ufFiltered, timestamp);
  add(ufNormal, timestamp);
  // The activity attribute takes the timestamp's place here, to give a filter that differs in that
  // one part.
  add(ufFiltered, activity);
  TFilterProcess* last = add(ufFiltered, timestamp);
  EXPECT_THAT(App.FindProcessFilters(caseId->UID(), activity->UID(), timestamp->UID(), ufFiltered),
              ElementsAre(first, last));
  // The case alone is wrong this time, which shows that it is compared too and not just the
  // activity and the timestamp.
  EXPECT_THAT(App.FindProcessFilters(TUID(0xDEAD, 4), activity->UID(), timestamp->UID(), ufFiltered), IsEmpty());
}

TEST_F(UserFilters, TheApplicationsNameFallsBackToTheProjectFile) {
  const struct {
    const char* name;
    std::string applicationName;
    std::string fileName;
    std::string expected;
  } rows[] = {
      {"Named", "Sales", "/apps/x.lup", "Sales"},
      {"TwoDots", "", "/apps/sales.2024.lup", "sales.2024"},
      {"NoDot", "", "/apps/sales", "sales"},
      {"NoFolder", "", "plain.lup", "plain"},
  };
  // The application's own name wins if there is one. Otherwise the folder and the last extension
  // are cut from the file name: /apps/sales.2024.lup gives sales.2024, and a name without a dot is
  // kept whole.
  for (const auto& row : rows) {
    App.ApplicationName = row.applicationName;
    App.FileName = row.fileName;
    EXPECT_EQ(App.Name(), row.expected) << row.name;
  }
}

// A join item stands for the attribute it reads: the walk goes on to that one until a control or an
// attribute the end user is offered is met.
class UserFiltersOverJoins : public lu_test::JoinFixture {};

// The settings name the join item, yet the control is made on the table of the original attribute,
// because that is where Color is offered to end users.
TEST_F(UserFiltersOverJoins, TheWalkFindsTheOriginalsControlOrMakesOneOnTheOfferedAttribute) {
  TTableItemJoin* joined = AddJoinItem(*Join, *Color, lu_test::PathCases);
  Cases->FViewerAttributesList.emplace_back(Color->UID(), "Color");
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = joined->UID();
  TTableItemControl* made = App.FindOrCreateControl(settings, true, nullptr, NoDependencyTracking);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Table(), Cases);
  // The control refers to the original and not to the join item, and this is why a second walk can
  // meet it again.
  EXPECT_EQ(made->FAttributeName.UID, Color->UID());
  EXPECT_EQ(made->Name(), "UserControl_Normal_Color");
  // Made once: the next walk meets it on the original attribute.
  EXPECT_EQ(App.FindOrCreateControl(settings, true, nullptr, NoDependencyTracking), made);
  // Without create nothing new is made for another attribute.
  settings.AttributeName.UID = Amount->UID();
  EXPECT_EQ(App.FindOrCreateControl(settings, false, nullptr, NoDependencyTracking), nullptr);
}

// --- Executing actions ---

// Makes another dashboard the active one, as a navigation step does.
struct TSwitchStep : TActionStep {
  // Both pointers are borrowed from the application under test. The step must not outlive it, and
  // a null Target leaves no dashboard active.
  TSetOfDashboards* Set = nullptr;
  TDashboard* Target = nullptr;
  void Execute(const TActionAndScope&, TActionExecutionContext&) override {
    Set->ActiveDashboard = Target;
    FExecuted = true;
  }
  std::string RegisteredName() const override { return "TestSwitch"; }
};

// The base class is set up before the members, so the seeding of UIDs is in place when App is
// constructed. First and Second point to dashboards that the application owns.
class ExecutingActions : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  TApplication App{nullptr};
  TDashboard* First = nullptr;
  TDashboard* Second = nullptr;

  void SetUp() override {
    App.InitNewApplication();
    App.Opened = true;
    TSetOfDashboards& set = App.NavInfo().FDashboards;
    // Relies on a new application starting with one dashboard already in its set.
    First = set.front().get();
    auto second = std::make_unique<TDashboard>(&App);
    second->FUID = TUID::CreateUnique();
    second->InternalName = "Second";
    Second = set.Dashboards.Add(std::move(second));
    set.ActiveDashboard = First;
    // Messages collected during the set-up are taken and dropped, and TearDown does the same after
    // the test, so that none are carried over into the next one.
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // Puts an action with a single step into the global table. Every action made here has the name
  // "Go", so the tests run them by UID and not by name.
  TTableItemAction* AddSwitch(const std::string& displayName, TDashboard* target) {
    TTable* global = App.MultiDataSet().GetGlobalTable();
    auto owned = std::make_unique<TTableItemAction>(global);
    owned->SetName("Go");
    owned->SetDisplayName(displayName);
    auto* action = static_cast<TTableItemAction*>(global->AddAttribute(std::move(owned), false, false));
    // The action owns the step, and the returned pointer is used just to fill in where the switch
    // goes.
    auto* step = static_cast<TSwitchStep*>(action->AddActionStep(std::make_unique<TSwitchStep>(), -1));
    step->Set = &App.NavInfo().FDashboards;
    step->Target = target;
    return action;
  }
  std::string Run(TTableItemAction* action) {
    TRequestState request;
    // Has to stay alive while the action runs. It ends after the return value has been worked out,
    // so the whole execution falls within the request.
    const TRunningRequestScope running(App, request);
    return lu_test::CapturedStderr([&] { EXPECT_TRUE(App.ExecuteAction(action->UID(), TActionAndScope{})); });
  }
  // Splits the log at line breaks and keeps the lines that contain the given part.
  static std::vector<std::string> Lines(const std::string& log, const std::string& part) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < log.size()) {
      // The last line may lack a line break. The search then gives npos, and the smaller of the
      // two is the end of the text, which also ends the loop after that line.
      const size_t end = std::min(log.find('\n', at), log.size());
      const std::string line = log.substr(at, end - at);
      if (line.find(part) != std::string::npos) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
};

// The fields of the log line are separated by & and =, so a display name that contains these
// characters would break it up if it were written as it is.
TEST_F(ExecutingActions, TheLogLineHoldsTheDisplayNameInHexSoItKeepsFourFields) {
  const std::string displayName = "a&b=c d";
  TTableItemAction* action = AddSwitch(displayName, First);
  const std::vector<std::string> lines = Lines(Run(action), "Info: ExecuteAction: ");
  ASSERT_EQ(lines.size(), 1u);
  const std::string hex = BytesToHex(displayName.data(), displayName.size());
  // Two digits per character: 61 is a, 26 is &, 62 is b, 3D is =, 63 is c, 20 is the space and 64
  // is d.
  EXPECT_EQ(hex, "6126623D632064");
  // Skips whatever the log writes ahead of the message, so that the fields can be compared as a
  // whole.
  const size_t prefix = lines[0].find("Info: ExecuteAction: ") + std::string("Info: ExecuteAction: ").size();
  const std::string fields = lines[0].substr(prefix);
  EXPECT_EQ(fields, "&action=" + action->UID().ToString() + "&name=" + action->ListName() + "&dispname=" + hex +
                        "&overlay=");
  // Written in plain text, the name would bring one more of each sign and make it five.
  EXPECT_EQ(std::count(fields.begin(), fields.end(), '&'), 4);
  EXPECT_EQ(std::count(fields.begin(), fields.end(), '='), 4);
}

TEST_F(ExecutingActions, ASwitchToAnotherDashboardIsLoggedAndNoOtherIs) {
  const struct {
    const char* name;
    TDashboard* before;
    bool toSecond;
    bool toNone;
    std::vector<std::string> expected;
  } rows[] = {
      {"ToAnother", First, true, false, {"Info: ActionViewChange: &internalname=Second"}},
      {"ToTheSame", Second, true, false, {}},
      {"FromNone", nullptr, true, false, {"Info: ActionViewChange: &internalname=Second"}},
      {"ToNone", First, false, true, {}},
  };
  // A change is logged when a dashboard is active afterwards and it is not the one from before.
  // Going from Second to Second logs nothing, and neither does ending with none, while starting
  // from none does.
  for (const auto& row : rows) {
    // Needed in each row, because the action of the row before has left its own target active.
    App.NavInfo().FDashboards.ActiveDashboard = row.before;
    TTableItemAction* action = AddSwitch(row.name, row.toNone ? nullptr : Second);
    std::vector<std::string> lines = Lines(Run(action), "ActionViewChange");
    // Cuts off what stands ahead of "Info: ", so that the lines can be compared exactly.
    for (std::string& line : lines) line = line.substr(line.find("Info: "));
    EXPECT_EQ(lines, row.expected) << row.name;
  }
}

TEST_F(ExecutingActions, AnUnknownUIDOrAnItemThatIsNoActionIsNotFound) {
  TTable* global = App.MultiDataSet().GetGlobalTable();
  TTableItem* plain = lu_test::AddPlainAttribute(global, "Plain", adtString, {"x"});
  // The first UID belongs to nothing, the second to an ordinary attribute. Both must be answered
  // alike, so finding an item is not enough: it has to be an action.
  for (const TUID& uid : {TUID(0xBAD, 3), plain->UID()}) {
    // Starts as true, so that the false checked below can only come from the call. Run is of no
    // use here, since it expects the action to succeed.
    bool result = true;
    const std::string log = lu_test::CapturedStderr([&] { result = App.ExecuteAction(uid, TActionAndScope{}); });
    EXPECT_FALSE(result);
    // The attempt is logged before it is known whether the action exists, so the line appears for
    // failed calls too, followed by the warning.
    EXPECT_THAT(log, HasSubstr("Info: ExecuteAction: &action=" + uid.ToString() + "&name="));
    EXPECT_THAT(log, HasSubstr("Warning: Action not found."));
    EXPECT_THAT(log, Not(HasSubstr("ActionViewChange")));
  }
}

}  // namespace
}  // namespace DudizezAzevoz
