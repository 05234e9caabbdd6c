// Expressions over application state, second part: the control functions on every kind of control
// with the records each selects, the end-user filter functions, and the attribute selectors.
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "controls/UUserFilterSettings.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTestExpressionsWithState.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

namespace DudizezAzevoz::UTestExpressionsWithState {

namespace {

// The reference carries the UID alone: the name is emptied, so the item is identified by its UID
// and by nothing else. It binds the controls, the tree level and the user filter below to their
// attributes.
TTableItemRef ReferenceTo(const TTableItem* item) {
  TTableItemRef reference;
  reference.UID = item->UID();
  reference.Name.clear();
  return reference;
}

// A control of the given kind made next to the neighbour, as its own class, and bound to the attribute.
template <class TControl>
TControl* MakeControl(TTester& tester, const std::string& name, const std::string& kind, const std::string& neighbour,
                      TTableItem* attribute) {
  // The kind text and the template argument have to stand for the same class, because assert_cast
  // converts the new item to TControl. The path is fixed to T1, so the neighbour must be an
  // attribute of that table.
  auto* made = lu::assert_cast<TControl>(tester.NewAttribute("T1:" + neighbour, name, kind));
  // A null attribute leaves the control unbound. The edit box is made that way and gets a filter
  // expression instead.
  if (attribute) made->SetAttribute(ReferenceTo(attribute));
  return made;
}

}  // namespace

// Starts a new application and points T1 and A1 to A5 at its items, so pointers taken before the
// call must not be used after it. Each column has ten values, one per record. The masks of
// expected records below and the distinct counts in TestControlSelectors are worked out from this
// data, so changing a value here means recounting them.
void MyTester::SetupFilterTable() {
  NewApplication();
  T1 = CreateEditTable("T1", {});
  // Repeated values make a value's index differ from its record number: 6 is the sixth distinct
  // value, index 5, but first occurs in record 6, counted from 0.
  A1 = AddDataAttribute(T1, "A1", {"1", "2", "3", "4", "5", "5", "6", "6", "6", "7"}, adtInteger);
  A2 = AddDataAttribute(T1, "A2", {"a", "b", "c", "d", "e", "e", "e", "f", "f", "df"}, adtString);
  A3 = AddDataAttribute(T1, "A3", {"x", "x", "x", "x", "y", "y", "y", "y", "y", "y"}, adtString);
  A4 = AddDataAttribute(T1, "A4",
                        {"2015-11-29", "2015-11-30", "2015-12-01", "2015-12-02", "2015-12-31", "2016-01-01",
                         "2016-01-02", "2016-01-03", "2016-01-04", "2016-01-05"},
                        adtDate);
  A5 = AddDataAttribute(T1, "A5", {"1.0", "1.2", "1.3", "1.4", "1.5", "2.5", "2.6", "2.6", "3.6", "3.7"}, adtDouble);
}

// Asks for the selection in two ways and expects them to agree: the flags from GetSelectedRecords,
// and the states from RecordStatesForControl, where a selected record has a state other than 4 and
// an unselected one exactly 4. A 1 in the expected list means selected.
void MyTester::CheckSelectedRecords(TTableItemControl* control, const std::vector<int32_t>& expected) {
  const TMemoryMappedFileArray<bool_t> selected =
      control->GetSelectedRecords(*FNoDependencies)->TypedInitializedOutput()->FSelected;
  const TRecordStates states = RecordStatesForControl(4, *control, true, *FNoDependencies);
  // The expected list sets the length, so a list shorter than the table would leave the last
  // records unchecked, and a longer one would read past the flags.
  for (size_t record = 0; record < expected.size(); ++record) {
    Check((expected[record] == 1) == (selected[record] != 0), "");
    Check((expected[record] == 1) == (states[record] != 4), "");
  }
}

// Selections made in the first part stay on the controls and are the input of the second part,
// which tests selected(), so the two cannot be swapped or run alone. The last part adds a tree
// attribute and a user filter to the same T1.
void MyTester::TestFilterExpressions() {
  StartTest("Test filter expressions");
  SetupFilterTable();
  TFilterComboBox* comboA1 = MakeControl<TFilterComboBox>(*this, "FilterA1ComboBox", "LUComboBox", "A1", A1);
  TFilterComboBox* comboA2 = MakeControl<TFilterComboBox>(*this, "FilterA2ComboBox", "LUComboBox", "A2", A2);
  TFilterCheckedListBox* checkedA1 =
      MakeControl<TFilterCheckedListBox>(*this, "FilterA1CheckedListBox", "LUCheckedListBox", "A1", A1);
  TFilterListBox* listA1 = MakeControl<TFilterListBox>(*this, "FilterA1ListBox", "LUListBox", "A1", A1);
  TFilterListBox* listA2 = MakeControl<TFilterListBox>(*this, "FilterA2ListBox", "LUListBox", "A2", A2);
  TControlCheckBox* checkBox = MakeControl<TControlCheckBox>(*this, "FilterA1CheckBox", "LUCheckBox", "A1", A1);
  TFilterSearchBox* search = MakeControl<TFilterSearchBox>(*this, "FilterA2SearchBox", "LUSearchBox", "A2", A2);
  TControlEditBox* edit = MakeControl<TControlEditBox>(*this, "FilterA2EditBox", "LUEditBox", "A2", nullptr);
  // With nothing typed the expression keeps every record; otherwise a record stays when the typed
  // text occurs somewhere in its A2. So "d" keeps records 3 and 9, whose values are d and df,
  // while "df" keeps record 9 alone.
  edit->setFilterExpression("not hasanyselectedvalue(selfcontrol) or (pos(selected(selfcontrol), " +
                            AttributeReferenceText(*A2, true, 'A') + ") > 0)");
  TFilterRange* rangeA1 = MakeControl<TFilterRange>(*this, "FilterA1RangeSelector", "LURangeSelector", "A1", A1);
  TFilterRange* rangeA5 = MakeControl<TFilterRange>(*this, "FilterA5RangeSelector", "LURangeSelector", "A5", A5);
  TFilterPeriod* period = MakeControl<TFilterPeriod>(*this, "FilterA4Period", "LUControlPeriod", "A4", A4);
  // A control that returns no index object answers false, just like one where the index is not
  // selected, so a CheckFalse means little without a successful Check on the same control. The
  // index counts distinct values from 0: with 2, 3 and 6 chosen in A1, index 5 (value 6) is
  // selected and index 6 (value 7) is not.
  const auto indexSelected = [this](TTableItemControl* c, TValueIndex v) {
    TTableItemSelectedValueIndexes* indexes = c->GetSelectedValueIndexes(*FNoDependencies);
    return indexes != nullptr && indexes->IsValueIndexSelected(v);
  };
  const std::vector<int32_t> all(10, 1);

  StartSubTest("Test hasanyselectedvalue");
  // A control with nothing chosen filters nothing out, hence the mask of ten ones.
  CheckSelectedRecords(comboA1, all);
  ExpectTrue("hasanyselectedvalue(FilterA1ComboBox) = false");
  comboA1->SetSelectedValue("2");
  Check(indexSelected(comboA1, 1));
  // The choice just made in the first combo box must not show up in the second.
  ExpectTrue("hasanyselectedvalue(FilterA2ComboBox) = false");
  CheckSelectedRecords(comboA1, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0});
  comboA2->SetSelectedValue("c");
  Check(indexSelected(comboA2, 2));
  ExpectTrue("hasanyselectedvalue(FilterA1ComboBox) = true");
  ExpectTrue("hasanyselectedvalue(FilterA2ComboBox) = true");
  CheckSelectedRecords(comboA2, {0, 0, 1, 0, 0, 0, 0, 0, 0, 0});
  CheckSelectedRecords(listA1, all);
  ExpectTrue("hasanyselectedvalue(FilterA1ListBox) = false");
  // Value 2 is in record 1, 3 in record 2, and 6 in records 6 to 8, which gives the five ones in
  // the mask below.
  listA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  ExpectTrue("hasanyselectedvalue(FilterA1ListBox) = true");
  Check(indexSelected(listA1, 1));
  Check(indexSelected(listA1, 5));
  CheckFalse(indexSelected(listA1, 6));
  CheckSelectedRecords(listA1, {0, 1, 1, 0, 0, 0, 1, 1, 1, 0});
  CheckSelectedRecords(listA2, all);
  ExpectTrue("hasanyselectedvalue(FilterA2ListBox) = false");
  listA2->SetSelectedValues({"c", "e"}, StandardFormatSettings);
  ExpectTrue("hasanyselectedvalue(FilterA2ListBox) = true");
  // The second answer comes from what the first built.
  CheckSelectedRecords(listA2, {0, 0, 1, 0, 1, 1, 1, 0, 0, 0});
  CheckSelectedRecords(listA2, {0, 0, 1, 0, 1, 1, 1, 0, 0, 0});
  ExpectTrue("hasanyselectedvalue(FilterA1CheckedListBox) = false");
  CheckSelectedRecords(checkedA1, all);
  checkedA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  Check(indexSelected(checkedA1, 1));
  Check(indexSelected(checkedA1, 5));
  CheckFalse(indexSelected(checkedA1, 6));
  ExpectTrue("hasanyselectedvalue(FilterA1CheckedListBox) = true");
  CheckSelectedRecords(checkedA1, {0, 1, 1, 0, 0, 0, 1, 1, 1, 0});
  // An untouched search box has its first value already.
  CheckSelectedRecords(search, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  ExpectTrue("hasanyselectedvalue(FilterA2SearchBox) = true");
  search->SetSelectedValue("e");
  CheckSelectedRecords(search, {0, 0, 0, 0, 1, 1, 1, 0, 0, 0});
  ExpectTrue("hasanyselectedvalue(FilterA2EditBox) = false");
  CheckSelectedRecords(edit, all);
  edit->SetSelectedValue("d");
  ExpectTrue("hasanyselectedvalue(FilterA2EditBox) = true");
  CheckSelectedRecords(edit, {0, 0, 0, 1, 0, 0, 0, 0, 0, 1});
  edit->SetSelectedValue("df");
  CheckSelectedRecords(edit, {0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  // Unlike the list boxes, the range selectors report a selected value before the test has set
  // one.
  ExpectTrue("hasanyselectedvalue(FilterA1RangeSelector) = true");
  ExpectTrue("hasanyselectedvalue(FilterA5RangeSelector) = true");
  // Both bounds belong to the range: 2 to 4 keeps records 1, 2 and 3.
  rangeA1->SetSelectedValues({"2", "4"}, StandardFormatSettings);
  CheckSelectedRecords(rangeA1, {0, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  // A bound need not occur in the column: 2.9 is no value of A5, and the range keeps 1.5, 2.5 and
  // both records with 2.6, which are records 4 to 7.
  rangeA5->SetSelectedValues({"1.5", "2.9"}, StandardFormatSettings);
  CheckSelectedRecords(rangeA5, {0, 0, 0, 0, 1, 1, 1, 1, 0, 0});
  // Whichever way the cut-off is set, the period counts as having no selection until it is given
  // values. Its selected records are not compared here.
  period->SetCutOffAfterNow(true);
  ExpectTrue("hasanyselectedvalue(FilterA4Period) = false");
  period->SetCutOffAfterNow(false);
  ExpectTrue("hasanyselectedvalue(FilterA4Period) = false");
  period->SetSelectedValues({"year", "2015", "0"}, StandardFormatSettings);
  ExpectTrue("hasanyselectedvalue(FilterA4Period) = true");

  StartSubTest("Test selected");
  // Still in force from above are 2 and c in the combo boxes, 2, 3 and 6 in both lists on A1, c
  // and e in the list on A2, and e in the search box. Where several values are chosen, any() is
  // expected to give the first, such as 2 out of 2, 3 and 6.
  for (const char* text :
       {"2 in selected(FilterA1ComboBox)", "any(selected(FilterA1ComboBox)) = 2", "'c' in selected(FilterA2ComboBox)",
        "any(selected(FilterA2ComboBox)) = 'c'", "2 in selected(FilterA1ListBox)", "6 in selected(FilterA1ListBox)",
        "any(selected(FilterA1ListBox)) = 2", "'c' in selected(FilterA2ListBox)", "'e' in selected(FilterA2ListBox)",
        "'f' in selected(FilterA2ListBox) = false", "any(selected(FilterA2ListBox)) = 'c'",
        "2 in selected(FilterA1CheckedListBox)", "6 in selected(FilterA1CheckedListBox)",
        "any(selected(FilterA1CheckedListBox)) = 2", "'e' in selected(FilterA2SearchBox)",
        "listequal(selected(FilterA2SearchBox), ['e'])", "any(selected(FilterA2SearchBox)) = 'e'"})
    ExpectTrue(text);
  // The part above left the edit box on "df", so "d" has to be typed again.
  edit->SetSelectedValue("d");
  for (const char* text : {"'d' in selected(FilterA2EditBox)", "listequal(selected(FilterA2EditBox), ['d'])",
                           "any(selected(FilterA2EditBox)) = 'd'"})
    ExpectTrue(text);
  // Membership compares whole values: with "df" typed, 'd' is not in selected(), whereas the
  // control's filter expression looks for a piece of text inside A2.
  edit->SetSelectedValue("df");
  for (const char* text : {"not('d' in selected(FilterA2EditBox))", "'df' in selected(FilterA2EditBox)",
                           "any(selected(FilterA2EditBox)) = 'df'"})
    ExpectTrue(text);
  CheckSelectedRecords(checkBox, all);
  // Fetches the state anew at each call, so it can be used before and after the box is ticked.
  const auto checked = [this, checkBox] {
    auto* state = lu::assert_cast<TEndUserStateCheckBox>(checkBox->GetEndUserState(*FNoDependencies));
    return state->TypedInitializedOutput()->Checked;
  };
  CheckFalse(checked(), "");
  ExpectTrue("selected(FilterA1CheckBox) = false");
  // The expression is written with plain names, so it passes through ToInternal with T1 as its
  // table. Ticked, it keeps A1 < 5, which is records 0 to 3; unticked, its third argument lets
  // every record through.
  checkBox->setFilterExpression(ToInternal(nullptr, "if(selected(FilterA1CheckBox),A1 < 5,true)", {T1}));
  checkBox->SetSelectedValue("true");
  Check(checked(), "");
  ExpectTrue("selected(FilterA1CheckBox) = true");
  CheckSelectedRecords(checkBox, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0});
  rangeA1->SetSelectedValues({"2", "4"}, StandardFormatSettings);
  ExpectTrue("2 in selected(FilterA1RangeSelector)");
  ExpectTrue("listequal(selected(FilterA1RangeSelector), [2,3,4])");
  // For a range, selected() gives the distinct column values between the bounds, not the bounds
  // themselves. Here that is 1.5, 2.5 and 2.6: 2.6 comes once although two records have it, and
  // 2.9 is absent.
  rangeA5->SetSelectedValues({"1.5", "2.9"}, StandardFormatSettings);
  ExpectTrue("2.6 in selected(FilterA5RangeSelector)");
  ExpectTrue("listequal(selected(FilterA5RangeSelector), [1.5,2.5,2.6])");

  // This one attribute serves both functions under test. Its expression is replaced before each
  // check, so the values read belong to the expression set last.
  auto* tree = lu::assert_cast<TAttributeAggregate>(AddTreeAttribute(T1, "Tr1", ""));
  TView& view = *tree->ViewForTree;
  auto level = std::make_unique<TViewLevel>(&view);
  level->FUID = TUID::CreateUnique();
  level->GUIAttribute = {ReferenceTo(A3)};
  // The level is moved into the view, so its UID and grouping attribute are filled in beforehand,
  // while the local pointer still holds it.
  view.InsertLevel(std::move(level), 1);
  // Read after the insertion, so that the new level is counted and the number points at the last
  // one.
  const int32_t last = view.LevelCount() - 1;
  const std::vector<std::string> allFalse(10, "False");
  StartSubTest("Test anyenduserfilterisused and isfilteredbyenduserfilters");
  // In this first pass there is no user filter yet, so both functions must be False for all ten
  // records, even though several controls made above still hold a selection.
  FApplication->UpdateFilterAttributes();
  tree->SetTreeExpression("anyenduserfilterisused", 1);
  CheckAttributeValues(tree, allFalse);
  tree->SetTreeExpression("isfilteredbyenduserfilters", last);
  CheckAttributeValues(tree, allFalse);
  T1->FViewerAttributesList.emplace_back(A3->UID(), "");
  TUserFilterSettings settings(ReferenceTo(A3), ufNormal);
  TTableItemControl* user = FApplication->AddUserFilterControl(settings, 0, nullptr, *FNoDependencies);
  CheckNotNull(user, "user filter");
  user->SetSelectedValue("x");
  // Called again after the selection and before the expressions are set, as in the first pass, now
  // with a user filter on x in place.
  FApplication->UpdateFilterAttributes();
  tree->SetTreeExpression("anyenduserfilterisused", 1);
  CheckAttributeValues(tree, std::vector<std::string>(10, "True"));
  tree->SetTreeExpression("isfilteredbyenduserfilters", last);
  // True marks a record that the filter takes out: the four with x in A3 stay and are False, the
  // six with y are True.
  CheckAttributeValues(tree, {"False", "False", "False", "False", "True", "True", "True", "True", "True", "True"});
}

// Builds its own application and tables, so it does not depend on the selections made in
// TestFilterExpressions.
void MyTester::TestControlSelectors() {
  SetupFilterTable();
  TTable* second = CreateEditTable("Test_Table_2", {});
  // isfirstunique is refused where the scopes do not allow it, as TestScopes expects, so they are
  // passed along here. Counting the records where it is true gives the number of distinct values:
  // 7 for A1, and 9 for A5 because 2.6 occurs twice.
  TKivAvailableScopesSet scopes;
  scopes.Include(ssTreeComplete);
  scopes.Include(ssIsFirstUnique);
  for (const char* text :
       {"counttrue(allrecords.isfirstunique(A1)) =  7", "counttrue(allrecords.isfirstunique(A2)) =  7",
        "counttrue(allrecords.isfirstunique(A3)) =  2", "counttrue(allrecords.isfirstunique(A4)) = 10",
        "counttrue(allrecords.isfirstunique(A5)) =  9"})
    ExpectTrue(text, true, scopes);

  const std::vector<std::pair<std::string, std::vector<TTableItem*>>> selectors{{"ControlSelector1", {}},
                                                                                {"ControlSelector2", {A1}},
                                                                                {"ControlSelector3", {A1, A2}},
                                                                                {"ControlSelector4", {A1, A3, A4}},
                                                                                {"ControlSelector5", {A1, A2, A3, A4}}};
  for (const auto& [name, attributes] : selectors) {
    auto* selector = lu::assert_cast<TControlSelector>(NewAttribute("T1:A1", name, "LUControlSwitch"));
    std::vector<TUID> uids;
    std::string labels;
    for (const TTableItem* attribute : attributes) {
      uids.push_back(attribute->UID());
      // The separator goes before each label but the first, so no attributes give an empty text,
      // and A1, A3 and A4 give 'A1, A3, A4'.
      labels += (labels.empty() ? "" : ", ") + attribute->Name();
    }
    // The same list is first offered and then selected, so the attributes are already available
    // when the selection is made.
    selector->SetAvailableAttributes(uids, {});
    selector->SetSelectedAttributes(uids);
    ExpectTrue("jointext(selectedlabels(" + name + ")) = '" + labels + "'");
  }
  // An octal escape takes at most three digits, so this is the escape character followed by the
  // letter T. The expected result of tableuid has it on both sides of the UID.
  const std::string mark = "\033T";
  ExpectTrue("tableuid(T1)           = '" + mark + T1->UID().ToString() + mark + "'");
  ExpectTrue("tableuid(Test_Table_2) = '" + mark + second->UID().ToString() + mark + "'");
}

}  // namespace DudizezAzevoz::UTestExpressionsWithState
