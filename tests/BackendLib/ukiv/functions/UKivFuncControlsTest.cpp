/*
 * Compiles expression texts over small in-memory tables, changes what a control on those tables
 * has selected, and checks the value, the per-record answers or the messages that the expression
 * then gives. The fixtures build their tables in SetUp, after the base class has made the data
 * set, and keep plain pointers to items that the tables own. Per-record answers are written as one
 * string with a character per record, so one comparison shows which records pass. Many texts run
 * twice, plainly and inside nooptimize(...), because both ways of evaluating have to agree. Some
 * tests keep one compiled expression across a selection change, others compile afresh for each
 * reading.
 */
#include "ukiv/functions/UKivFuncControls.h"

#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/controls/CasesAndEvents.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "fixtures/controls/PeriodFilter.h"
#include "fixtures/data/JoinTesting.h"
#include "model/UDashboardItemSettings.h"
#include "tableitems/UTableItemMetric.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::Contains;
using testing::ElementsAre;

namespace {

// List boxes on the cases' region and the events' case, over the cases and events joined by case.
class KivControlFunctions : protected lu_test::SeededUIDs, public lu_test::CasesAndEvents {
 protected:
  TFilterListBox* RegionBox = nullptr;
  TFilterListBox* CaseBox = nullptr;
  // Has no join to Cases or Events, which is what the tests on unrelated tables need. Joining it
  // to either would change their expected answers.
  TTable* Other = nullptr;

  // The base SetUp comes first because it makes Cases and Events, on which the boxes are placed.
  // Each box belongs to the table whose attribute it filters: expressions compiled for that table
  // can use its bare name, while the tests reach it from another table through Ref.
  void SetUp() override {
    CasesAndEvents::SetUp();
    RegionBox = lu_test::ListBoxFixture::AddBox(Cases, AttributeOf(Cases, "Region"), "RegionBox");
    CaseBox = lu_test::ListBoxFixture::AddBox(Events, AttributeOf(Events, "EventCase"), "CaseBox");
    Other = AddKivTable("Other", {{"X", adtInteger, {"1", "2"}}});
  }

  // Compiles the text anew on every call, so nothing carries over from an earlier run. Without a
  // table the text is compiled for Events, and the default record -1 is passed on to the
  // evaluation as it is.
  TKivEvaluation Run(const std::string& text, TTable* table = nullptr, int32_t record = -1) {
    auto kiv = Compile(text, {table != nullptr ? table : Events});
    return EvaluateKiv(*kiv, record);
  }
  // The value at every record of the table, one character each ("1" true, "0" false).
  std::string PerRecord(TKiv& kiv, TTable* table) {
    // The caller passes the compiled expression in, so that it can change a selection between two
    // calls and see whether the same expression follows. Any value other than "True" is written as
    // 0, an evaluation that failed included; a string of zeros alone does not show that there was
    // no message.
    std::string answers;
    for (int32_t r = 0; r < table->DataCount(); ++r) {
      const TKivEvaluation result = EvaluateKiv(kiv, r);
      answers += result.Value == "True" ? "1" : "0";
    }
    return answers;
  }
  // The control as a reference from any table: its marked UID and name.
  static std::string Ref(const TTableItem& control) { return AttributeReferenceText(control, true, 'A'); }
  // Drops the value and keeps the messages of a single evaluation, for tests in which the message
  // is the result.
  std::vector<std::string> Messages(const std::string& text, TTable* table = nullptr) {
    return Run(text, table).Messages;
  }
};

TEST_F(KivControlFunctions, HasAnySelectedValueFollowsTheListBox) {
  EXPECT_EQ(Run("hasanyselectedvalue(RegionBox)", Cases).Value, "False");
  // The same text is False before this line and True after it. The last check repeats it from
  // Events, where the box has to be named by its marked reference instead of its bare name.
  RegionBox->SetSelectedValues({"n"}, StandardFormatSettings);
  EXPECT_EQ(Run("hasanyselectedvalue(RegionBox)", Cases).Value, "True");
  EXPECT_EQ(Run("hasanyselectedvalue(" + Ref(*RegionBox) + ")", Events).Value, "True");
}

// Every message of the lookup and of the kind checks, on the parameter or node it names.
TEST_F(KivControlFunctions, WrongControlsAreReportedByTheirMessages) {
  struct TRow {
    const char* Text;
    const char* Message;
  };
  // Each text pairs a function with an argument of the wrong kind: a plain attribute, a constant,
  // or a list box where a range, period or selector control is expected. A row is checked with
  // Contains, so further messages beside the named one do not fail it.
  const TRow rows[] = {
      {"hasanyselectedvalue(Region)", "Table item is not a control."},
      {"hasanyselectedvalue(1)", "Param should be an attribute."},
      {"selectedbeginrange(RegionBox)", "Control is not a range filter."},
      {"selectedendrange(RegionBox)", "Control is not a range filter."},
      {"inselectedrange(RegionBox, 1)", "Control is not a range filter."},
      {"selectedbeginperiod(RegionBox)", "Control is not a period filter."},
      {"selectedendperiod(RegionBox)", "Control is not a period filter."},
      {"hascompareperiod(RegionBox)", "Control is not a period filter."},
      {"incurrentperiod(RegionBox, date(2024, 1, 1))", "Control is not a period filter."},
      {"count(selectedlabels(RegionBox))", "Attribute is not a selector control."},
      {"selected(Region)", "Control not found."},
      {"selected(1)", "Param should be an attribute."},
  };
  for (const TRow& row : rows) EXPECT_THAT(Messages(row.Text, Cases), Contains(row.Message)) << row.Text;
}

// In value-index order, the empty value first; nothing selected yields no element.
TEST_F(KivControlFunctions, SelectedListsTheExplicitSelectionInValueIndexOrder) {
  EXPECT_EQ(Run("count(selected(CaseBox))").Value, "0");
  // The values are given out of order on purpose. The result has three elements: the empty value,
  // 1 and 3. first() therefore meets the empty value, seen as code -2, while jointext shows just
  // "1, 3" and the sum is 1 + 3 = 4.
  CaseBox->SetSelectedValues({"3", ControlEmptyValueText, "1"}, StandardFormatSettings);
  EXPECT_EQ(Run("count(selected(CaseBox))").Value, "3");
  EXPECT_EQ(Run("first(selected(CaseBox))").Code, -2);
  EXPECT_EQ(Run("jointext(text(selected(CaseBox)))").Value, "1, 3");
  // Inside nooptimize the sum has to come to the same 4 as in the form that the optimizer may
  // rewrite.
  for (const char* text : {"sum(selected(CaseBox))", "nooptimize(sum(selected(CaseBox)))"})
    EXPECT_EQ(Run(text).Value, "4") << text;
}

// A list box over an attribute in error selects nothing and offers nothing: what counts its selection
// reads 0 without taking over that error, and so does the list box itself.
TEST_F(KivControlFunctions, NothingSelectedOverABrokenAttributeCountsNothing) {
  // The table takes ownership when the attribute is added, so the unique_ptr is empty afterwards
  // and the pointer returned by AddAttribute is the one to use. The expression fails with a fatal
  // error as soon as it is computed.
  auto made = std::make_unique<TAttributeExpression>(nullptr);
  made->SetName("Broken");
  made->FDisplayName = made->Name();
  made->SetExpression("fatalerror('broken')");
  auto* broken = static_cast<TAttributeExpression*>(Events->AddAttribute(std::move(made), false, false));
  TFilterListBox* box = lu_test::ListBoxFixture::AddBox(Events, broken, "BrokenBox");
  auto counter = std::make_unique<TAttributeExpression>(nullptr);
  counter->SetName("Counted");
  counter->FDisplayName = counter->Name();
  // Counts the selection of the box, which itself stands on the broken attribute. The error is
  // thus two steps away from this attribute and must not travel along the reference.
  counter->SetExpression("count(selected(" + Ref(*box) + "))");
  auto* counted = static_cast<TAttributeExpression*>(Events->AddAttribute(std::move(counter), false, false));
  lu_test::CapturedStderr([&] {
    // The broken attribute is initialized first, so its error already exists when the counting
    // attribute is computed. Both run inside the capture, which takes what they write to stderr.
    broken->EnsureInitialized();
    counted->EnsureInitialized();
  });
  // Makes sure that the attribute really is in error. Without that, the empty error texts and the
  // count of 0 below would prove nothing.
  ASSERT_FALSE(broken->FFatalErrors.empty());
  EXPECT_THAT(box->ErrorText(), testing::IsEmpty());
  EXPECT_THAT(static_cast<TTableItem*>(counted)->ErrorText(), testing::IsEmpty());
  EXPECT_EQ(counted->ValueStringOfRecord(0), "0");
  // A filter attribute that is gone has no type either.
  box->FAttributeName.UID = TUID(0xDE, 0xAD);
  EXPECT_EQ(box->GetValuesDataType(NoDependencyTracking), adtSpecialValue);
}

// A record of the events passes when its case has a selected region; records without a case pass
// only when the empty value is selected, which a list box without selection selects.
TEST_F(KivControlFunctions, FilteredByCarriesTheSelectionOverTheJoin) {
  // Compiled once and evaluated under three selections. With nothing selected all seven events
  // pass; with "n" events 0, 1, 2 and 6 pass; with "s" event 5 does. Events 3 and 4 pass under
  // neither region.
  auto kiv = Compile("filteredby(" + Ref(*RegionBox) + ")", {Events});
  EXPECT_EQ(PerRecord(*kiv, Events), "1111111");
  RegionBox->SetSelectedValues({"n"}, StandardFormatSettings);
  EXPECT_EQ(PerRecord(*kiv, Events), "1110001");
  // The same compiled expression answers for the new selection.
  RegionBox->SetSelectedValues({"s"}, StandardFormatSettings);
  EXPECT_EQ(PerRecord(*kiv, Events), "0000010");
  // The same selection read with the optimizer off must give the same string as the compiled
  // expression that was reused above.
  auto plain = Compile("nooptimize(filteredby(" + Ref(*RegionBox) + "))", {Events});
  EXPECT_EQ(PerRecord(*plain, Events), "0000010");
  // In the filter's own table no join is involved: of the five cases, cases 1 and 4 have region
  // "s".
  auto own = Compile("filteredby(RegionBox)", {Cases});
  EXPECT_EQ(PerRecord(*own, Cases), "01001");
}

// An expression attribute has no attribute input here, yet its records answer differently: computed
// once as a constant, every record would carry the first record's answer.
TEST_F(KivControlFunctions, FilteredByAsAnExpressionAttributeAnswersPerRecord) {
  auto made = std::make_unique<TAttributeExpression>(nullptr);
  made->SetName("Passes");
  made->FDisplayName = made->Name();
  made->SetExpression("filteredby(" + Ref(*RegionBox) + ")");
  auto* passes = static_cast<TAttributeExpression*>(Events->AddAttribute(std::move(made), false, false));
  const auto perRecord = [&] {
    // The attribute keeps the values it has computed. It is deinitialized before each reading so
    // that the next EnsureInitialized computes them for the selection just made.
    passes->DeInitialize("selection changed");
    passes->EnsureInitialized();
    EXPECT_TRUE(passes->FFatalErrors.empty());
    std::string answers;
    for (int32_t r = 0; r < Events->DataCount(); ++r) {
      const int32_t v = passes->ValueIndexOfRecord(r);
      // A negative value index stands for no regular value, so it is tested before NumericValue is
      // asked about it and counts as 0. For a boolean attribute a nonzero number means true.
      answers += v >= 0 && passes->NumericValue(v) != 0 ? "1" : "0";
    }
    return answers;
  };
  RegionBox->SetSelectedValues({"n"}, StandardFormatSettings);
  // The strings are the ones that the directly evaluated expression gives for the same selections
  // in the test above, so storing the answers in an attribute must not change them.
  EXPECT_EQ(perRecord(), "1110001");
  RegionBox->SetSelectedValues({"s"}, StandardFormatSettings);
  EXPECT_EQ(perRecord(), "0000010");
}

// Without a selection both records of the unrelated table pass, and with one neither does, since
// no join can carry the selection there.
TEST_F(KivControlFunctions, FilteredByOnUnrelatedTablesWarnsOnce) {
  auto kiv = Compile("filteredby(" + Ref(*RegionBox) + ")", {Other});
  EXPECT_EQ(PerRecord(*kiv, Other), "11");
  // By now the expression has been evaluated for two records and once more here. ElementsAre
  // demands exactly one message, so a warning added at every record would fail the check.
  const TKivEvaluation result = EvaluateKiv(*kiv, 0);
  EXPECT_THAT(result.Messages, ElementsAre("Cannot use filteredby on unrelated tables"));
  RegionBox->SetSelectedValues({"n"}, StandardFormatSettings);
  EXPECT_EQ(PerRecord(*kiv, Other), "00");
}

// Each self reference is used where nothing stands behind it: alone, in a control function, in
// arithmetic or in a cast. The last text is refused by its scope; it needs the settings of a
// dashboard item's expression, as the test of anyenduserfilterisused gives it.
TEST_F(KivControlFunctions, SelfReferencesOutsideTheirPlaceAreReported) {
  EXPECT_THAT(Messages("selfcontrol"), Contains("selfcontrol should only be used as argument for control functions."));
  EXPECT_THAT(Messages("hasanyselectedvalue(selfattribute)"),
              Contains("Did you mean 'selfvalue'? Please use 'selfattribute' only for anonymizing attributes."));
  EXPECT_THAT(Messages("selfvalue + 1"), Contains("Please cast the result of recursive functions to an attribute type."));
  EXPECT_THAT(Messages("integer(selfvalue)"), Contains("selfvalue Only works in aggregates."));
  EXPECT_THAT(Messages("anyenduserfilterisused"), Contains("Use of \"anyenduserfilterisused\" function not allowed here."));
}

TEST_F(KivControlFunctions, IsFilteredByEndUserFiltersReadsTheTablesFilterAttribute) {
  // No end-user filter has been added to the application in this fixture, so nothing counts as
  // filtered out and all seven events answer False.
  auto kiv = Compile("isfilteredbyenduserfilters", {Events});
  EXPECT_EQ(PerRecord(*kiv, Events), "0000000");
}

// defaultperiod: the lists of its granularities, and the week named by its week-numbering year.
TEST(KivDefaultPeriod, BuildsTheListOfEachGranularity) {
  struct TRow {
    const char* Text;
    const char* Joined;
  };
  // The last element is the optional last argument and is 0 when it is left out. May lies in
  // quarter (5 - 1) / 3 + 1 = 2. Monday 2024-12-30 belongs to week 1 of 2025, and Sunday
  // 2021-01-03 to week 53 of 2020. A missing end of a custom period puts a single -1 in place of
  // both dates. The granularity is matched without regard to case but returned as typed: 'Last'
  // stays "Last".
  const TRow rows[] = {
      {"defaultperiod('last', 7)", "last, 7, 0"},
      {"defaultperiod('Last', 7)", "Last, 7, 0"},
      {"defaultperiod('month', date(2024, 5, 15))", "month, 2024, 5, 0"},
      {"defaultperiod('quarter', date(2024, 5, 15), 1)", "quarter, 2024, 2, 1"},
      {"defaultperiod('year', date(2024, 5, 15))", "year, 2024, 0"},
      {"defaultperiod('week', date(2024, 5, 15))", "week, 2024, 20, 0"},
      {"defaultperiod('week', date(2024, 12, 30))", "week, 2025, 1, 0"},
      {"defaultperiod('week', date(2021, 1, 3))", "week, 2020, 53, 0"},
      {"defaultperiod('week', null)", "week, 0, -1, 0"},
      {"defaultperiod('day', date(2024, 5, 15))", "day, 2024-05-15, 0"},
      {"defaultperiod('custom', date(2024, 5, 1), date(2024, 5, 31), 1)",
       "custom, 2024-05-01 00:00:00, 2024-05-31 00:00:00, 1"},
      {"defaultperiod('custom', date(2024, 5, 1), null, 1)", "custom, -1, 1"},
      {"defaultperiod('custom', null, date(2024, 5, 1))", "custom, -1, 0"},
      {"defaultperiod('custom', null, null)", "custom, -1, 0"},
  };
  for (const TRow& row : rows) {
    // Joining the elements into one text checks their number, order and values in a single
    // comparison.
    const std::string joined = std::string("jointext(text(") + row.Text + "))";
    for (const std::string& text : {joined, "nooptimize(" + joined + ")"}) {
      const TKivEvaluation result = EvaluateKivText(text);
      EXPECT_EQ(result.Value, row.Joined) << text;
      EXPECT_TRUE(result.Messages.empty()) << text;
    }
  }
}

// The day count 7 is accepted in the rows above, while 8 is refused. A custom period needs both of
// its ends as arguments, though either may be null. The texts wrap the list in count(...) so that
// a single value is asked for.
TEST(KivDefaultPeriod, ReportsWrongArguments) {
  EXPECT_THAT(EvaluateKivText("count(defaultperiod('last', 8))").Messages, Contains("Invalid number of days."));
  EXPECT_THAT(EvaluateKivText("count(defaultperiod('custom', date(2024, 1, 1)))").Messages,
              Contains("Not enough parameters."));
  EXPECT_THAT(EvaluateKivText("count(defaultperiod('fortnight', 1))").Messages, Contains("Granularity not found."));
}

}  // namespace

namespace {

// The filter table of ten records with the controls of every built kind on it.
class KivFilterTable : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  TTable* T1 = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    // The expected strings below follow from these columns. In A1 the values 1 to 7 have the value
    // indexes 0 to 6, and 6 fills records 6 to 8. In A2 "d" stands in record 3 and "df" in record
    // 9, so a search for the substring "d" finds both. A3 splits the records into four x and six
    // y. A change of one value shifts many expectations.
    T1 = AddKivTable("T1", {{"A1", adtInteger, {"1", "2", "3", "4", "5", "5", "6", "6", "6", "7"}},
                            {"A2", adtString, {"a", "b", "c", "d", "e", "e", "e", "f", "f", "df"}},
                            {"A3", adtString, {"x", "x", "x", "x", "y", "y", "y", "y", "y", "y"}},
                            {"A4", adtDate,
                             {"2015-11-29", "2015-11-30", "2015-12-01", "2015-12-02", "2015-12-31", "2016-01-01",
                              "2016-01-02", "2016-01-03", "2016-01-04", "2016-01-05"}},
                            {"A5", adtDouble, {"1.0", "1.2", "1.3", "1.4", "1.5", "2.5", "2.6", "2.6", "3.6", "3.7"}}});
  }
  // Takes the kind of control by its type name. The UID is set before the control joins the table,
  // so references by UID can be made right after the call. Pass no attribute for kinds that filter
  // through an expression or hold several attributes, as the edit box and the selector do here.
  TTableItemControl* Add(const std::string& typeName, const std::string& name, const char* attribute) {
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName(typeName, nullptr);
    made->SetUID(TUID::CreateUnique());
    made->SetName(name);
    made->SetDisplayName(name);
    // The table owns the control from here on; made is empty after the move, so the returned
    // pointer has to be used.
    auto* control = static_cast<TTableItemControl*>(T1->AddAttribute(std::move(made), false, false));
    if (attribute != nullptr) control->SetAttribute(TTableItemRef{{AttributeOf(T1, attribute)->UID(), ""}});
    return control;
  }
  // The records the control's selected records keep, "1" for a kept one.
  static std::string Records(TTableItemControl& control) {
    // The selected records are asked for again on every call instead of being kept, so a call
    // after a selection change reads the output that belongs to the new selection.
    const auto* output = control.GetSelectedRecords(NoDependencyTracking)->TypedInitializedOutput();
    std::string kept;
    for (uint64_t r = 0; r < output->FSelected.size(); ++r) kept += output->FSelected[r] != 0 ? "1" : "0";
    return kept;
  }
  // The records the control keeps, read both through its selected records and through its record
  // states (from one run of selected value indexes where the selection is one): both must agree.
  static std::string BothRoads(TTableItemControl& control) {
    const std::string kept = Records(control);
    // The 4 handed in is also the mark looked for below: a record whose state is 4 counts as
    // removed, any other state as kept. The two numbers must stay equal.
    const TRecordStates states = RecordStatesForControl(4, control, true, NoDependencyTracking);
    std::string passing;
    // The loop runs over the states, not over the length of the first string, so a different
    // number of records on the two roads also makes the comparison fail.
    for (uint64_t r = 0; r < states.size(); ++r) passing += states[r] != 4 ? "1" : "0";
    EXPECT_EQ(passing, kept) << control.Name();
    return kept;
  }
  static bool IndexSelected(TTableItemControl& control, TValueIndex v) {
    // A control may have no selected value indexes, in which case the pointer is null and the
    // answer is false. A false answer can therefore mean either that the index is not selected or
    // that there are no indexes at all.
    TTableItemSelectedValueIndexes* indexes = control.GetSelectedValueIndexes(NoDependencyTracking);
    return indexes != nullptr && indexes->IsValueIndexSelected(v);
  }
  // The check holds, plainly and with the optimizer off.
  void Holds(const std::string& text) {
    // Both variants are evaluated at record 0 and nowhere else. The text should therefore state
    // something about the controls, whose answer does not depend on the record.
    for (const std::string& variant : {text, "nooptimize(" + text + ")"}) {
      auto kiv = Compile(variant, {T1});
      const TKivEvaluation result = EvaluateKiv(*kiv, 0);
      EXPECT_EQ(result.Value, "True") << variant;
      EXPECT_TRUE(result.Messages.empty()) << variant << ": " << (result.Messages.empty() ? "" : result.Messages[0]);
    }
  }
};

TEST_F(KivFilterTable, ControlFunctionsSeeTheStateOfEveryKind) {
  TTableItemControl* comboA1 = Add("Combobox", "FilterA1ComboBox", "A1");
  TTableItemControl* comboA2 = Add("Combobox", "FilterA2ComboBox", "A2");
  TTableItemControl* listA1 = Add("Listbox", "FilterA1ListBox", "A1");
  TTableItemControl* listA2 = Add("Listbox", "FilterA2ListBox", "A2");
  TTableItemControl* checkedA1 = Add("Checkedlistbox", "FilterA1CheckedListBox", "A1");
  TTableItemControl* checkBox = Add("Checkbox", "FilterA1CheckBox", "A1");
  TTableItemControl* edit = Add("Edit", "FilterA2EditBox", nullptr);
  // With nothing entered the first half is true and every record passes. Otherwise a record passes
  // when its A2 contains the entered text, so "d" keeps "d" and "df" while "df" keeps just the
  // latter.
  edit->setFilterExpression("not hasanyselectedvalue(selfcontrol) or (pos(selected(selfcontrol), " +
                            AttributeReferenceText(*AttributeOf(T1, "A2"), true, 'A') + ") > 0)");
  TTableItemControl* rangeA1 = Add("RangeSelector", "FilterA1RangeSelector", "A1");
  TTableItemControl* rangeA5 = Add("RangeSelector", "FilterA5RangeSelector", "A5");

  Holds("hasanyselectedvalue(FilterA1ComboBox) = false");
  comboA1->SetSelectedValue("2");
  // Asked after the other combo box got its selection: a selection belongs to one control and must
  // not show up in another one, even on the same table.
  Holds("hasanyselectedvalue(FilterA2ComboBox) = false");
  comboA2->SetSelectedValue("c");
  Holds("hasanyselectedvalue(FilterA1ComboBox) = true");
  Holds("hasanyselectedvalue(FilterA2ComboBox) = true");
  Holds("hasanyselectedvalue(FilterA1ListBox) = false");
  listA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  Holds("hasanyselectedvalue(FilterA1ListBox) = true");
  Holds("hasanyselectedvalue(FilterA2ListBox) = false");
  listA2->SetSelectedValues({"c", "e"}, StandardFormatSettings);
  Holds("hasanyselectedvalue(FilterA2ListBox) = true");
  Holds("hasanyselectedvalue(FilterA1CheckedListBox) = false");
  checkedA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  Holds("hasanyselectedvalue(FilterA1CheckedListBox) = true");
  Holds("hasanyselectedvalue(FilterA2EditBox) = false");
  // The edit box's filter expression reads the box through selfcontrol.
  EXPECT_EQ(Records(*edit), "1111111111");
  edit->SetSelectedValue("d");
  Holds("hasanyselectedvalue(FilterA2EditBox) = true");
  // Records 3 ("d") and 9 ("df") contain the entered "d".
  EXPECT_EQ(Records(*edit), "0001000001");
  // A range selector reports a selection before any has been set, unlike the boxes above.
  Holds("hasanyselectedvalue(FilterA1RangeSelector) = true");
  Holds("hasanyselectedvalue(FilterA5RangeSelector) = true");

  // any(...) must yield the first selected value in value order, so 2 for the selection 2, 3, 6
  // and 'c' for c, e. A value that is not selected, such as 'f', has to be reported as absent.
  for (const char* text : {"2 in selected(FilterA1ComboBox)", "any(selected(FilterA1ComboBox)) = 2",
                           "'c' in selected(FilterA2ComboBox)", "any(selected(FilterA2ComboBox)) = 'c'",
                           "2 in selected(FilterA1ListBox)", "6 in selected(FilterA1ListBox)",
                           "any(selected(FilterA1ListBox)) = 2", "'c' in selected(FilterA2ListBox)",
                           "'e' in selected(FilterA2ListBox)", "'f' in selected(FilterA2ListBox) = false",
                           "any(selected(FilterA2ListBox)) = 'c'", "2 in selected(FilterA1CheckedListBox)",
                           "6 in selected(FilterA1CheckedListBox)", "any(selected(FilterA1CheckedListBox)) = 2"})
    Holds(text);
  // The edit box holds one entered text. Its selection is that text itself and not the column
  // values it matches, so for "d" the list is ['d'] although "df" is matched as well.
  for (const char* text : {"'d' in selected(FilterA2EditBox)", "listequal(selected(FilterA2EditBox), ['d'])",
                           "any(selected(FilterA2EditBox)) = 'd'"})
    Holds(text);
  edit->SetSelectedValue("df");
  EXPECT_EQ(Records(*edit), "0000000001");
  for (const char* text : {"not('d' in selected(FilterA2EditBox))", "'df' in selected(FilterA2EditBox)",
                           "any(selected(FilterA2EditBox)) = 'df'"})
    Holds(text);
  // For a check box selected() gives a single boolean, False while it is not ticked. Until it has
  // a filter expression it keeps every record.
  Holds("selected(FilterA1CheckBox) = false");
  EXPECT_EQ(Records(*checkBox), "1111111111");
  // The expression refers to the very check box that it filters for. Once ticked, the box keeps
  // the records with A1 < 5, which are records 0 to 3; unticked, the expression is true for all.
  // The names are plain, so the text goes through FormatForInternal with T1 as its table.
  checkBox->setFilterExpression(FormatForInternal("if(selected(FilterA1CheckBox),A1 < 5,true)", &DataSet, {T1}, 0,
                                                  DefaultLoadSave(), nullptr));
  checkBox->SetSelectedValue("true");
  Holds("selected(FilterA1CheckBox) = true");
  EXPECT_EQ(Records(*checkBox), "1111000000");
  // Both ends of a range belong to it: 2 to 4 on A1 selects 2, 3 and 4.
  rangeA1->SetSelectedValues({"2", "4"}, StandardFormatSettings);
  Holds("2 in selected(FilterA1RangeSelector)");
  Holds("listequal(selected(FilterA1RangeSelector), [2,3,4])");
  // An end need not occur in the column. The range 1.5 to 2.9 covers the values 1.5, 2.5 and 2.6,
  // and 2.6 is listed once although two records hold it.
  rangeA5->SetSelectedValues({"1.5", "2.9"}, StandardFormatSettings);
  Holds("2.6 in selected(FilterA5RangeSelector)");
  Holds("listequal(selected(FilterA5RangeSelector), [1.5,2.5,2.6])");
  Holds("selectedbeginrange(FilterA1RangeSelector) = 2 and selectedendrange(FilterA1RangeSelector) = 4");
  // 1.4999 lies just below the begin, which shows that the begin itself is included and that
  // nothing is rounded up to it.
  Holds("inselectedrange(FilterA5RangeSelector, 1.5) and not inselectedrange(FilterA5RangeSelector, 1.4999)");
  // The end of a range keeps the type of the filtered attribute instead of turning into a double
  // or a text.
  Holds("datatype(selectedbeginrange(FilterA1RangeSelector)) = 'integer'");
}

// Which records each kind keeps, through both roads, and the value indexes its selection holds.
TEST_F(KivFilterTable, EveryKindKeepsTheRecordsOfItsSelection) {
  TTableItemControl* comboA1 = Add("Combobox", "FilterA1ComboBox", "A1");
  TTableItemControl* comboA2 = Add("Combobox", "FilterA2ComboBox", "A2");
  TTableItemControl* checkedA1 = Add("Checkedlistbox", "FilterA1CheckedListBox", "A1");
  TTableItemControl* listA1 = Add("Listbox", "FilterA1ListBox", "A1");
  TTableItemControl* listA2 = Add("Listbox", "FilterA2ListBox", "A2");
  TTableItemControl* search = Add("Search", "FilterA2SearchBox", "A2");
  TTableItemControl* edit = Add("Edit", "FilterA2EditBox", nullptr);
  edit->setFilterExpression("not hasanyselectedvalue(selfcontrol) or (pos(selected(selfcontrol), " +
                            AttributeReferenceText(*AttributeOf(T1, "A2"), true, 'A') + ") > 0)");
  TTableItemControl* rangeA1 = Add("RangeSelector", "FilterA1RangeSelector", "A1");
  TTableItemControl* rangeA5 = Add("RangeSelector", "FilterA5RangeSelector", "A5");
  auto* period = static_cast<TFilterPeriod*>(Add("Period", "FilterA4Period", "A4"));

  // Each control is read before and after its own selection. The reading before shows that a
  // control without a selection keeps all ten records.
  EXPECT_EQ(BothRoads(*comboA1), "1111111111");
  comboA1->SetSelectedValue("2");
  // Value indexes start at 0, so the value "2" of A1 has index 1 and, further down, "c" of A2 has
  // index 2.
  EXPECT_TRUE(IndexSelected(*comboA1, 1));
  Holds("hasanyselectedvalue(FilterA2ComboBox) = false");
  EXPECT_EQ(BothRoads(*comboA1), "0100000000");
  comboA2->SetSelectedValue("c");
  EXPECT_TRUE(IndexSelected(*comboA2, 2));
  EXPECT_EQ(BothRoads(*comboA2), "0010000000");
  // Another control's selection changes nothing of this one.
  EXPECT_EQ(BothRoads(*comboA1), "0100000000");

  EXPECT_EQ(BothRoads(*listA1), "1111111111");
  // Indexes 1, 2 and 5 are selected. Value 2 is in record 1, value 3 in record 2 and value 6 in
  // records 6 to 8, which gives 0110001110. Index 6 belongs to the value 7 and must stay out.
  listA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  EXPECT_TRUE(IndexSelected(*listA1, 1));
  EXPECT_TRUE(IndexSelected(*listA1, 5));
  EXPECT_FALSE(IndexSelected(*listA1, 6));
  EXPECT_EQ(BothRoads(*listA1), "0110001110");
  EXPECT_EQ(BothRoads(*listA2), "1111111111");
  listA2->SetSelectedValues({"c", "e"}, StandardFormatSettings);
  // Asked twice: the second answer comes from what the first built.
  EXPECT_EQ(BothRoads(*listA2), "0010111000");
  EXPECT_EQ(BothRoads(*listA2), "0010111000");
  EXPECT_EQ(BothRoads(*checkedA1), "1111111111");
  checkedA1->SetSelectedValues({"2", "3", "6"}, StandardFormatSettings);
  EXPECT_TRUE(IndexSelected(*checkedA1, 1));
  EXPECT_TRUE(IndexSelected(*checkedA1, 5));
  EXPECT_FALSE(IndexSelected(*checkedA1, 6));
  EXPECT_EQ(BothRoads(*checkedA1), "0110001110");

  // An untouched search box has its first value already.
  EXPECT_EQ(BothRoads(*search), "1000000000");
  Holds("hasanyselectedvalue(FilterA2SearchBox) = true");
  search->SetSelectedValue("e");
  EXPECT_EQ(BothRoads(*search), "0000111000");
  for (const char* text : {"'e' in selected(FilterA2SearchBox)", "listequal(selected(FilterA2SearchBox), ['e'])",
                           "any(selected(FilterA2SearchBox)) = 'e'"})
    Holds(text);

  EXPECT_EQ(BothRoads(*edit), "1111111111");
  edit->SetSelectedValue("d");
  EXPECT_EQ(BothRoads(*edit), "0001000001");
  edit->SetSelectedValue("df");
  EXPECT_EQ(BothRoads(*edit), "0000000001");

  // On A1 the range keeps records 1 to 3. On A5 the range 1.5 to 2.9 keeps records 4 to 7, with
  // both records of 2.6 among them.
  rangeA1->SetSelectedValues({"2", "4"}, StandardFormatSettings);
  EXPECT_EQ(BothRoads(*rangeA1), "0111000000");
  rangeA5->SetSelectedValues({"1.5", "2.9"}, StandardFormatSettings);
  EXPECT_EQ(BothRoads(*rangeA5), "0000111100");

  // Without a selected period the cut-off setting does not make one.
  App.SetOverrideDateTime(EncodeDate(2016, 2, 1));
  // The clock was set to a day after the last date in A4, so the cut-off would remove no record.
  // Switching it on and off must leave the filter without a selection; only the year chosen below
  // makes one.
  period->SetCutOffAfterNow(true);
  Holds("hasanyselectedvalue(FilterA4Period) = false");
  period->SetCutOffAfterNow(false);
  Holds("hasanyselectedvalue(FilterA4Period) = false");
  period->SetSelectedValues({"year", "2015", "0"}, StandardFormatSettings);
  Holds("hasanyselectedvalue(FilterA4Period) = true");
}

// A tree attribute over T1 divided by A3 reads the end-user filters: whether one is in use, and per
// record whether it removes the record.
TEST_F(KivFilterTable, EndUserFiltersSeenByATreeAttribute) {
  // Controls of the table that are no end-user filters count for neither function.
  Add("Combobox", "FilterA1ComboBox", "A1")->SetSelectedValue("2");
  Add("Listbox", "FilterA2ListBox", "A2")->SetSelectedValues({"c", "e"}, StandardFormatSettings);
  TTableItem* a3 = AttributeOf(T1, "A3");
  // The level below names A3 by its UID, so the attribute is put into the data set's UID cache
  // before the tree is built.
  DataSet.AddToAttributeUIDCache(a3);
  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->SetName("Tr1");
  made->FDisplayName = "Tr1";
  auto* tree = static_cast<TAttributeAggregate*>(T1->AddAttribute(std::move(made), false, false));
  TView& view = *tree->ViewForTree;
  auto level = std::make_unique<TViewLevel>(&view);
  level->FUID = TUID::CreateUnique();
  level->GUIAttribute = {{a3->UID(), ""}};
  // Inserted at 1, below the root, so that the nodes of level 1 are the values x and y of A3. The
  // index of the lowest level is taken only after this insertion, since it grows with it.
  view.InsertLevel(std::move(level), 1);
  const int32_t last = view.LevelCount() - 1;
  // Sets the expression at the given level of the tree, initializes the attribute and reads the
  // value for each record of T1. It does so plainly and inside nooptimize, and the second string
  // must equal the first.
  const auto values = [&](const std::string& text, int32_t at) {
    std::string answers;
    for (const std::string& form : {text, "nooptimize(" + text + ")"}) {
      tree->SetTreeExpression(form, at);
      tree->EnsureInitialized();
      // The streamed text is evaluated only when the check fails, so the first error is not read
      // from an empty set.
      EXPECT_TRUE(tree->FFatalErrors.empty()) << form << ": " << *tree->FFatalErrors.begin();
      std::string one;
      for (int32_t r = 0; r < T1->DataCount(); ++r)
        one += tree->ValueToString(tree->ValueIndexOfRecord(r), StandardFormatSettings) == "True" ? "1" : "0";
      // Holds on the first form, because T1 has records and the string is then no longer empty;
      // the second form is compared with it.
      if (answers.empty()) answers = one;
      EXPECT_EQ(one, answers) << form;
    }
    return answers;
  };

  // Called before each round of readings, here and again after the end-user filter has got its
  // value, so that the functions see the filters as they stand.
  App.UpdateFilterAttributes();
  EXPECT_EQ(values("anyenduserfilterisused", 1), "0000000000");
  EXPECT_EQ(values("isfilteredbyenduserfilters", last), "0000000000");

  // A3 is entered among the table's viewer attributes before a filter control is asked for on it.
  // The application then creates the control itself, which sets it apart from the two controls
  // made with Add.
  T1->FViewerAttributesList.emplace_back(a3->UID(), "");
  TUserFilterSettings settings(TTableItemRef{}, ufNormal);
  settings.AttributeName.UID = a3->UID();
  TTableItemControl* user = App.AddUserFilterControl(settings, 0, nullptr, NoDependencyTracking);
  ASSERT_NE(user, nullptr);
  user->SetSelectedValue("x");
  App.UpdateFilterAttributes();
  // At level 1 the question is whether a filter is in use at all, so records of both groups answer
  // 1. At the lowest level a 1 means that the record is removed: "x" is selected, so the y records
  // 4 to 9 get it. That is the reverse of filteredby, where 1 means that the record passes.
  EXPECT_EQ(values("anyenduserfilterisused", 1), "1111111111");
  EXPECT_EQ(values("isfilteredbyenduserfilters", last), "0000111111");
}

}  // namespace

namespace {

// A period filter on the dates of May and June 2024, May selected.
class KivPeriodFunctions : protected lu_test::SeededUIDs, public lu_test::PeriodFilterFixture {
 protected:
  TFilterPeriod* Period = nullptr;

  void SetUp() override {
    PeriodFilterFixture::SetUp();
    // Fixes the current time at 20 June 2024, so that results do not depend on the day on which
    // the tests run.
    SetNow(2024, 6, 20);
  }
  void MakePeriod(TAttributeDataType type, const std::vector<std::string>& texts) {
    Period = PeriodOn(type, texts);
    // The four texts are granularity, year, month and a final 0, in the same order as the list
    // that defaultperiod builds for a month.
    Period->SetSelectedValues({"month", "2024", "5", "0"}, StandardFormatSettings);
  }
  // Also checks that the evaluation gave no message, so a text that is expected to be "False"
  // cannot pass merely because it failed.
  std::string Value(const std::string& text) {
    auto kiv = Compile(text, {Values});
    const TKivEvaluation result = EvaluateKiv(*kiv, 0);
    EXPECT_TRUE(result.Messages.empty()) << text << ": " << (result.Messages.empty() ? "" : result.Messages[0]);
    return result.Value;
  }
  std::vector<std::string> Messages(const std::string& text, const lu_test::KivOptions& options = {}) {
    auto kiv = Compile(text, {Values}, options);
    return EvaluateKiv(*kiv, 0).Messages;
  }
};

// A period of days ends at the midnight after its last day.
TEST_F(KivPeriodFunctions, APeriodOfDaysEndsAtTheMidnightAfterItsLastDay) {
  // The end is exclusive: 31 May 23:59 is still inside and 1 June 00:00 is not. Against the plain
  // last date, 31 May, every time of day after midnight would fall out. The compare period of May
  // is the month before, hence 30 April lies in it.
  MakePeriod(adtDate, {"2024-05-03", "2024-06-10"});
  EXPECT_EQ(Value("hasanyselectedvalue(Period)"), "True");
  EXPECT_EQ(Value("selectedbeginperiod(Period) = datetime(date(2024, 5, 1))"), "True");
  EXPECT_EQ(Value("selectedendperiod(Period) = datetime(date(2024, 6, 1))"), "True");
  for (const char* in : {"incurrentperiod(Period, datetime(date(2024, 5, 31)) + time(23, 59, 0))",
                         "nooptimize(incurrentperiod(Period, datetime(date(2024, 5, 31)) + time(23, 59, 0)))"})
    EXPECT_EQ(Value(in), "True") << in;
  EXPECT_EQ(Value("incurrentperiod(Period, datetime(date(2024, 6, 1)))"), "False");
  EXPECT_EQ(Value("incurrentperiod(Period, date(2024, 4, 30))"), "False");
  EXPECT_EQ(Value("hascompareperiod(Period)"), "True");
  EXPECT_EQ(Value("incompareperiod(Period, date(2024, 4, 30))"), "True");
  EXPECT_THAT(Messages("incurrentperiod(Period, 'x')"), Contains("Date/DateTime expected."));
  EXPECT_THAT(Messages("count(selected(Period))"),
              Contains("For period filters, selected() cannot be used. Use the filter name instead to filter."));
}

TEST_F(KivPeriodFunctions, NothingSelectedHasNoComparePeriod) {
  Period = PeriodOn(adtDate, {"2024-05-03", "2024-06-10"});
  // With -1 in place of the month the period counts as not selected, although granularity and year
  // are given. There is then nothing to compare with either.
  Period->SetSelectedValues({"month", "2024", "-1", "0"}, StandardFormatSettings);
  EXPECT_EQ(Value("hasanyselectedvalue(Period)"), "False");
  EXPECT_EQ(Value("hascompareperiod(Period)"), "False");
}

// Without a period filter for the expression activeperiodfilter says why, but not while the
// application is checked.
TEST_F(KivPeriodFunctions, ActivePeriodFilterReportsAMissingFilter) {
  // A period filter does exist on the table, but this expression is compiled without a metric or a
  // dashboard item that could lead to it. Its existence alone does not make it the active one.
  MakePeriod(adtDate, {"2024-05-03", "2024-06-10"});
  EXPECT_THAT(Messages("selectedbeginperiod(activeperiodfilter)"),
              Contains("No active period filter found for this chart."));
  lu_test::KivOptions scanning;
  // The one scope set here tells the expression that the application is being scanned. The check
  // after it excludes just this message and leaves others open.
  scanning.Settings = TExpressionStringSettings(
      eslBoth, ertAny, TKivAvailableScopesSet::FromBits(1u << TKivAvailableScopes(ssScanning).ToInt()), genNoHTML);
  EXPECT_THAT(Messages("selectedbeginperiod(activeperiodfilter)", scanning),
              testing::Not(Contains("No active period filter found for this chart.")));
}

// A metric's expression is owned by the metric: activeperiodfilter stands for the period filter of the
// metric's table.
TEST_F(KivPeriodFunctions, AMetricsActivePeriodFilterIsThePeriodFilterOfItsTable) {
  MakePeriod(adtDate, {"2024-05-03", "2024-06-10"});
  auto made = std::make_unique<TTableItemMetric>(nullptr);
  made->AssignNewUID();
  made->SetName("M");
  made->FDisplayName = "M";
  // The text compares two date-times, so a boolean type without an error shows that the filter was
  // found and the whole comparison was typed.
  made->MutableTypedSettings().ExpressionString.SetText(
      "selectedbeginperiod(activeperiodfilter) = datetime(date(2024, 5, 1))");
  auto* metric = static_cast<TTableItemMetric*>(Values->AddAttribute(std::move(made), false, false));
  // Read only after the metric has been added to Values, because the table it belongs to leads to
  // the period filter.
  EXPECT_THAT(metric->ErrorText(), testing::IsEmpty());
  EXPECT_EQ(metric->DataType(), adtBoolean);
}

// A dashboard item's expression: its settings decide whether the compare period counts, and name
// the period filter activeperiodfilter stands for.
TEST_F(KivPeriodFunctions, ItemSettingsGiveTheComparePeriodAndTheActiveFilter) {
  MakePeriod(adtDate, {"2024-05-03", "2024-06-10"});
  // The settings name the filter by UID, which is looked up in this cache.
  Values->MultiDataSet->AddToAttributeUIDCache(Period);
  // Evaluates a text under settings made for this call alone. With listed false the item has no
  // active filter. The first message takes the place of the value, so one comparison covers both
  // outcomes.
  const auto value = [&](const std::string& text, TPeriodFilterPrevious type, bool listed) {
    TDashboardItemFilters filters;
    if (listed) filters.ActiveFilterList = {TControlRef{{Period->UID(), Period->Name()}}};
    filters.PeriodPreviousType = type;
    const std::vector<TTable*> tables{Values};
    TKiv kiv(TExpressionString(lu_test::AnyResult(), text), TDashboardItemOrSettings(filters),
             &StandardFormatSettings, Values->MultiDataSet, &tables, nullptr, {}, DefaultLoadSave());
    const TKivEvaluation result = EvaluateKiv(kiv, 0);
    return result.Messages.empty() ? result.Value : result.Messages[0];
  };
  for (const char* text : {"hascompareperiod(Period)", "nooptimize(hascompareperiod(Period))"}) {
    // The filter and its selection stay the same in all three calls. Only the type that compares
    // gives True; the other two give False although May has a month before it.
    EXPECT_EQ(value(text, pfpCompare, true), "True") << text;
    EXPECT_EQ(value(text, pfpNone, true), "False") << text;
    EXPECT_EQ(value(text, pfpXPrevious, true), "False") << text;
  }
  // The compare-to filter is looked up whatever the previous-period type.
  for (const char* text : {"selectedbeginperiod(activeperiodfilter) = datetime(date(2024, 5, 1))",
                           "nooptimize(selectedbeginperiod(activeperiodfilter) = datetime(date(2024, 5, 1)))"}) {
    EXPECT_EQ(value(text, pfpNone, true), "True") << text;
    EXPECT_EQ(value(text, pfpCompare, true), "True") << text;
    EXPECT_EQ(value(text, pfpCompare, false), "No active period filter found for this chart.") << text;
  }
}

// The compare-to filter of a dashboard item's expression: the end user's own filters are passed over,
// the end user's equal selection filter stands for the item's filter only on the active item, and a
// second period filter is logged as ambiguous.
class KivComparePeriodFilter : public KivPeriodFunctions {
 protected:
  class TItem : public TDashboardItem {
   public:
    using TDashboardItem::TDashboardItem;
    // The item adds no active filters of its own, so the ones that count are those that a test
    // puts into Settings.
    std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
  };

  TDashboard* Board = nullptr;
  TDashboardItem* Active = nullptr;
  TDashboardItem* Other = nullptr;
  TDashboardItemSettingsWithPreviousPeriods Settings;

  void SetUp() override {
    KivPeriodFunctions::SetUp();
    // Period selects May, while the filters made by March select March. The month in which the
    // active period begins thus tells which of them was taken.
    MakePeriod(adtDate, {"2024-03-03", "2024-06-10"});
    Values->MultiDataSet->AddToAttributeUIDCache(Period);
    TNavInfo& nav = App.NavInfo();
    Board = nav.AddDashboard("Board", "board", TUID::TreeRootId(), TUID());
    Active = Board->AddDashboardItem(std::make_unique<TItem>(Board, "Active", dtCenterPane), TUID::TreeRootId());
    Other = Board->AddDashboardItem(std::make_unique<TItem>(Board, "Other", dtCenterPane), TUID::TreeRootId());
    nav.FDashboards.SetActiveDashboard(Board);
    // The dashboard is made active and the application marked as open before the item is
    // activated. The asserts stop the test when Active does not become the active item, since the
    // results for Active and Other would then not differ for the intended reason.
    App.Opened = true;
    ASSERT_TRUE(nav.SetActiveDashboardItem(Active->UID()));
    ASSERT_TRUE(App.IsActiveDashboardItem(Active->UID(), NoDependencyTracking));
    Settings.TableName.UID = Values->UID();
    Settings.PeriodPreviousType = pfpCompare;
  }
  // Another period filter on the same attribute, with March selected.
  TFilterPeriod* March(const std::string& name, TUserFilterType kind) {
    TFilterPeriod* filter = AddPeriod(*Values, AttributeOf(Values, "V"), name);
    Values->MultiDataSet->AddToAttributeUIDCache(filter);
    filter->SetSelectedValues({"month", "2024", "3", "0"}, StandardFormatSettings);
    // The kind alone does not make the filter one of the end user's; tests that want that also
    // pass it to App.AddUserFilter.
    filter->FUserFilterKind = kind;
    return filter;
  }
  static TControlRef Ref(const TTableItem& item) {
    TControlRef ref;
    ref.UID = item.UID();
    return ref;
  }
  // The value or first message of the text in the expression of the item (none: bare settings).
  std::string In(TDashboardItem* item, const std::string& text) {
    const std::vector<TTable*> tables{Values};
    const TDashboardItemOrSettings context =
        item != nullptr ? TDashboardItemOrSettings(item, &Settings, Values) : TDashboardItemOrSettings(&Settings, Values);
    TKiv kiv(TExpressionString(lu_test::AnyResult(), text), context, &StandardFormatSettings, Values->MultiDataSet,
             &tables, nullptr, {}, DefaultLoadSave());
    const TKivEvaluation result = EvaluateKiv(kiv, 0);
    return result.Messages.empty() ? result.Value : result.Messages[0];
  }
  // The month that activeperiodfilter's period begins in ("3" March, "5" May), or the first message;
  // plainly and inside nooptimize(...), which must agree.
  std::string BeginMonth(TDashboardItem* item) {
    std::string answer;
    // Asks for one month after the other. A text that is neither True nor False is a message and
    // is returned at once; an empty answer means that the period begins in neither month.
    for (const std::string month : {"3", "5"}) {
      const std::string text = "selectedbeginperiod(activeperiodfilter) = datetime(date(2024, " + month + ", 1))";
      const std::string plain = In(item, text);
      EXPECT_EQ(In(item, "nooptimize(" + text + ")"), plain);
      if (plain == "True") answer = month;
      if (plain != "True" && plain != "False") return plain;
    }
    return answer;
  }
  std::vector<std::string> Ambiguities() {
    std::vector<std::string> warnings;
    // Taking the messages also empties the collection, so each call reports what has been logged
    // since the last one. Lines about other matters are dropped.
    for (const std::string& line : TakeCollectedLogMessages())
      if (line.find("ambiguous") != std::string::npos) warnings.push_back(line);
    return warnings;
  }
};

TEST_F(KivComparePeriodFilter, TheEqualSelectionFilterStandsInOnTheActiveItemOnly) {
  // Made on the same attribute as Period and added as the end user's selection filter, without
  // being listed in the settings. On the active item March replaces May; on the other item and
  // with bare settings the listed Period stays in force.
  TFilterPeriod* selection = March("Chosen", ufSelection);
  App.AddUserFilter(*selection);
  Settings.ActiveFiltersList = {Ref(*Period)};
  EXPECT_EQ(BeginMonth(Active), "3");
  EXPECT_EQ(BeginMonth(Other), "5");
  EXPECT_EQ(BeginMonth(nullptr), "5");
}

TEST_F(KivComparePeriodFilter, TheEndUsersOwnFiltersArePassedOver) {
  TFilterPeriod* own = March("Own", ufNormal);
  App.AddUserFilter(*own);
  // The end user's filter stands first in the list, so a lookup that simply took the first period
  // filter would answer 3 instead of 5.
  Settings.ActiveFiltersList = {Ref(*own), Ref(*Period)};
  for (TDashboardItem* item : {Active, Other}) EXPECT_EQ(BeginMonth(item), "5") << item->Name;
  // Only the end user's filters: the item has no compare-to filter.
  Settings.ActiveFiltersList = {Ref(*own)};
  EXPECT_EQ(BeginMonth(Active), "No active period filter found for this chart.");
}

TEST_F(KivComparePeriodFilter, ASecondPeriodFilterIsAmbiguousAndTheFirstCounts) {
  // Unlike the filter in the test above, this one is not added as an end user's filter. It
  // therefore counts as a filter of the item and competes with Period, which wins by standing
  // first in the list.
  TFilterPeriod* second = March("Second", ufNormal);
  Settings.ActiveFiltersList = {Ref(*Period), Ref(*second)};
  const std::vector<std::string> warned{"Warning: ambiguous compare-to period filter selected: could be either '" +
                                        Period->ListName() + "' or '" + second->ListName() + "'."};
  // Empties the collection, so that messages logged during the setup are not counted below.
  TakeCollectedLogMessages();
  EXPECT_EQ(BeginMonth(Active), "5");
  // BeginMonth evaluates up to four expressions, so the warning may be logged several times. The
  // check asks for at least one warning and for the same text in each, while the single evaluation
  // below must log exactly one.
  EXPECT_THAT(Ambiguities(), testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(warned.front())));
  // hascompareperiod looks the filter up only for a previous-period type that compares.
  EXPECT_EQ(In(Active, "hascompareperiod(Period)"), "True");
  EXPECT_EQ(Ambiguities(), warned);
  Settings.PeriodPreviousType = pfpNone;
  EXPECT_EQ(In(Active, "hascompareperiod(Period)"), "False");
  EXPECT_TRUE(Ambiguities().empty());
  // activeperiodfilter always looks it up.
  EXPECT_EQ(BeginMonth(Active), "5");
  EXPECT_THAT(Ambiguities(), testing::AllOf(testing::Not(testing::IsEmpty()), testing::Each(warned.front())));
}

}  // namespace

namespace {

TEST_F(KivFilterTable, SelectorsGiveTheirLabelsAndTheirSelectedAttributes) {
  TTableItem* a2 = AttributeOf(T1, "A2");
  TTableItem* a3 = AttributeOf(T1, "A3");
  DataSet.AddToAttributeUIDCache(a2);
  DataSet.AddToAttributeUIDCache(a3);
  auto owned = std::make_unique<TControlSelector>(nullptr);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Switch");
  owned->FDisplayName = "Switch";
  // A2 gets a label of its own and A3 an empty one, so that the two selected attributes cover both
  // ways to a label.
  owned->FAvailableAttributes = {{{a2->UID(), a2->Name()}, "Second"}, {{a3->UID(), a3->Name()}, ""}};
  auto* selector = static_cast<TControlSelector*>(T1->AddAttribute(std::move(owned), false, false));
  DataSet.AddToAttributeUIDCache(selector);
  selector->SetSelectedAttributes({a2->UID(), a3->UID()});

  // Its own label where it has one, else the attribute's display name.
  Holds("listequal(selectedlabels(Switch), ['Second', 'A3'])");
  auto kiv = Compile("jointext(selecteduids(Switch))", {T1});
  // The literal is split because a hexadecimal escape takes in every hex digit that follows:
  // written in one piece, the A would become part of the escape instead of a letter after it.
  const std::string marker = "\x1b" "A";
  EXPECT_EQ(EvaluateKiv(*kiv, 0).Value,
            marker + a2->UID().ToString() + marker + ", " + marker + a3->UID().ToString() + marker);
  // A selector holds attributes and not values, so selected() refuses it and points to the
  // function that returns the UIDs.
  auto refused = Compile("count(selected(Switch))", {T1});
  EXPECT_THAT(EvaluateKiv(*refused, 0).Messages, Contains("For selectors, use the 'SelectedUIDs' function."));
}

}  // namespace

namespace {

// In a dashboard item's own expression: whether one of the item's end-user filters selects anything.
TEST_F(KivFilterTable, AnyEndUserFilterIsUsedReadsTheItemsUserFilters) {
  TTableItemControl* list = Add("Listbox", "UserList", "A3");
  DataSet.AddToAttributeUIDCache(list);
  TDashboardItemFilters filters;
  filters.UserFiltersList = {TControlRef{{list->UID(), list->Name()}}};
  const uint32_t view = 1u << TKivAvailableScopes(ssViewExpressions).ToInt();
  // Allows the scope of view expressions, without which the function is refused as not allowed
  // here.
  const TExpressionStringSettings settings(eslBoth, ertAny, TKivAvailableScopesSet::FromBits(view), genNoHTML);
  const std::vector<TTable*> tables{T1};
  // Builds a new expression for each call, so the second answer cannot come from a result kept by
  // the first. The filter list stays the same; what changes between the calls is the selection of
  // the list box.
  const auto used = [&] {
    TKiv kiv(TExpressionString(settings, "anyenduserfilterisused"), TDashboardItemOrSettings(filters),
             &StandardFormatSettings, &DataSet, &tables, nullptr, {}, DefaultLoadSave());
    return EvaluateKiv(kiv, 0).Value;
  };
  EXPECT_EQ(used(), "False");
  list->SetSelectedValues({"x"}, StandardFormatSettings);
  EXPECT_EQ(used(), "True");
}

}  // namespace

namespace {

// Selectors list the names of their selected attributes in the order given; tableuid names a table
// by its marked UID.
TEST_F(KivFilterTable, SelectorLabelsAndTableUIDsOfTheFilterTable) {
  // Also enters the attribute into the UID cache, since the selector gets nothing but UIDs and has
  // to find the names through them.
  const auto uidOf = [this](const char* name) {
    TTableItem* item = AttributeOf(T1, name);
    DataSet.AddToAttributeUIDCache(item);
    return item->UID();
  };
  struct TRow {
    const char* Name;
    std::vector<const char*> Attributes;
    const char* Joined;
  };
  const TRow rows[] = {
      {"ControlSelector1", {}, ""},
      {"ControlSelector2", {"A1"}, "A1"},
      {"ControlSelector3", {"A1", "A2"}, "A1, A2"},
      {"ControlSelector4", {"A1", "A3", "A4"}, "A1, A3, A4"},
      {"ControlSelector5", {"A1", "A2", "A3", "A4"}, "A1, A2, A3, A4"},
  };
  for (const TRow& row : rows) {
    auto* selector = static_cast<TControlSelector*>(Add("Switch", row.Name, nullptr));
    DataSet.AddToAttributeUIDCache(selector);
    std::vector<TUID> uids;
    for (const char* name : row.Attributes) uids.push_back(uidOf(name));
    // No labels are given, so the joined text consists of the attributes' names. All available
    // attributes are selected at once; the first row has none and must give an empty text without
    // a message.
    selector->SetAvailableAttributes(uids, {});
    selector->SetSelectedAttributes(uids);
    Holds(std::string("jointext(selectedlabels(") + row.Name + ")) = '" + row.Joined + "'");
  }
  TTable* second = AddKivTable("Test_Table_2", {});
  for (const TTable* table : {T1, second}) {
    // Adds blanks after the name of T1 but not after the other name: blanks between the name and
    // the closing bracket must not disturb the lookup of the table.
    const std::string padded = table->Name() + std::string(table == T1 ? 11 : 0, ' ');
    // Here the marker can stand in one literal, since T is no hex digit and ends the escape.
    Holds("tableuid(" + padded + ") = '\x1bT" + table->FUID.ToString() + "\x1bT'");
  }
}

}  // namespace

namespace {

// Functions outside their scopes, a list where a scalar is required, a result of the wrong type, and
// equal warnings of two parts of one expression, over a table T1 of one attribute A1.
class KivScopeAndWarningRows : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  TTable* T1 = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    T1 = AddKivTable("T1", {{"A1", adtInteger, {"1", "2", "2"}}});
  }
  // Compiled with the result and the one allowed scope all records, typed at no node.
  std::unique_ptr<TKiv> Typed(const std::string& text, TExprReturnType result, bool optimize) {
    lu_test::KivOptions options;
    options.Settings = TExpressionStringSettings(
        eslScalar, result, TKivAvailableScopesSet::FromBits(1u << TKivAvailableScopes(ssAllRecords).ToInt()),
        genNoHTML);
    // Switches the optimizer off through an option of the compilation, whereas nooptimize(...)
    // does it within the text.
    if (!optimize) options.Options.Include(eoDoNotOptimizeTree);
    auto kiv = Compile(text, {T1}, options);
    // Types are determined only when compiling gave no error. The null argument stands for no
    // node, so what is found comes from the text and its settings and not from data.
    if (kiv->Errors.empty()) kiv->DetermineTypes(nullptr);
    return kiv;
  }
  // The first error of the text as a plain check compiles it: a scalar of any type, no extra scopes.
  std::string CheckError(const std::string& text) {
    lu_test::KivOptions options;
    options.Settings = TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML);
    auto kiv = Compile(text, {T1}, options);
    if (kiv->Errors.empty()) kiv->DetermineTypes(nullptr);
    // An empty result means that neither compiling nor the type determination reported an error.
    // Otherwise the errors are joined, and the callers compare just the start of the text.
    return kiv->Errors.empty() ? std::string() : JoinMessages(kiv->Errors);
  }
};

TEST_F(KivScopeAndWarningRows, AFunctionOutsideItsScopeIsRefused) {
  for (const char* text : {"dashboarditemname", "nooptimize(dashboarditemname)"})
    EXPECT_THAT(CheckError(text), testing::StartsWith("Use of \"dashboarditemname\" function not allowed here."))
        << text;
}

// The referenced attribute's own error reaches the expression, named by its table and attribute.
TEST_F(KivScopeAndWarningRows, AReferenceCarriesTheErrorOfTheAttributeItNames) {
  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->SetName("aggregate");
  made->FDisplayName = "aggregate";
  auto* aggregate = static_cast<TAttributeAggregate*>(T1->AddAttribute(std::move(made), false, false));
  DataSet.AddToAttributeUIDCache(aggregate);
  // isfirstunique is not allowed in this tree expression, so the aggregate itself is in error. An
  // expression that merely names the aggregate must show that error with "T1.aggregate =>" in
  // front.
  aggregate->SetTreeExpression(FormatForInternal("isfirstunique(A1)", &DataSet, {T1}, 0, DefaultLoadSave(), nullptr),
                               0);
  aggregate->ExpressionLevel = 1;
  auto kiv = Typed(FormatForInternal("aggregate", &DataSet, {T1}, 0, DefaultLoadSave(), nullptr), ertBoolean, false);
  EXPECT_EQ(JoinMessages(kiv->Errors), "T1.aggregate => Use of \"isfirstunique\" function is not allowed here.");
}

TEST_F(KivScopeAndWarningRows, AListWhereAScalarIsRequiredIsRefused) {
  for (const char* text : {"[1,2]", "nooptimize([1,2])"})
    EXPECT_THAT(CheckError(text), testing::StartsWith("List encountered where a scalar was expected.")) << text;
}

TEST_F(KivScopeAndWarningRows, ATextWhereABooleanIsRequiredIsAMessageOfTheTypes) {
  for (const char* text : {"upper(\"test\")", "nooptimize(upper(\"test\"))"}) {
    auto kiv = Typed(text, ertBoolean, true);
    // The text compiles without an error. The mismatch is found by the type determination and kept
    // among the messages, so a caller that looks at Errors alone would miss it.
    EXPECT_TRUE(kiv->Errors.empty()) << text << ": " << JoinMessages(kiv->Errors);
    EXPECT_EQ(JoinMessages(kiv->GetMessages()), "Incompatible return type: got text, but expected boolean.") << text;
  }
}

// Each case mixes a currency with integers and warns at its own node; the expression's list holds
// the text once.
TEST_F(KivScopeAndWarningRows, EqualWarningsOfTwoPartsAreBothReported) {
  // In each case(...) the branch for 1 gives a currency and the branch for 3 an integer. The two
  // halves are written alike on purpose, so that their warnings have the same text.
  auto kiv = Typed("case(1, 1, currency(1.2), 3, 2) + case(1, 1, currency(1.2), 3, 2)", ertAny, true);
  std::vector<std::string> perNode;
  // An explicit stack in place of recursion: each node is taken off, read, and its parameters are
  // put on in turn, so every node of the tree is visited.
  std::vector<const TKivExpression*> open{kiv.get()};
  while (!open.empty()) {
    const TKivExpression* node = open.back();
    open.pop_back();
    TKivMessageList own;
    // The qualified name calls the base version directly and bypasses any override, so the list
    // receives the messages kept at this one node. The total of exactly two for the whole tree
    // relies on that.
    node->TKivExpression::CollectMessages(own, false, NoTextPosition, NoTextPosition);
    for (const TKivMessage& message : own) perNode.push_back(message.Text);
    for (size_t i = 0; i < node->ParamCount(); ++i)
      if (const TKivExpression* child = node->ParamAt(i)) open.push_back(child);
  }
  EXPECT_THAT(perNode, ElementsAre("Return types do not match.", "Return types do not match."));
  // The same warning from two nodes appears once in the list of the whole expression; the walk
  // above shows that both nodes have it.
  EXPECT_EQ(JoinMessages(kiv->GetMessages()), "Return types do not match.");
  // The test suite's reading: the warnings collected at type determination, then what the nodes
  // report now, each list joined on its own.
  TKivMessageList now;
  // Here the call is virtual and starts at the root, so it reports for the whole expression. Two
  // joined lists that each hold the text once give it twice.
  kiv->CollectMessages(now, false, NoTextPosition, NoTextPosition);
  EXPECT_EQ(JoinMessages(kiv->Messages) + "\r\n" + JoinMessages(now),
            "Return types do not match.\r\nReturn types do not match.");
}

}  // namespace

namespace {

// filteredby(T1.listbox) in the filter's own table, in a join table over it, through a join from
// another table, and in a table that nothing relates to it.
class KivFilteredByTables : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  TTable* T1 = nullptr;
  TTable* T2 = nullptr;
  TFilterListBox* Box = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    T1 = AddKivTable("T1", {{"A1", adtInteger, {"1", "2", "3", "4"}}});
    T2 = AddKivTable("T2", {{"A2", adtInteger, {"5", "6"}}});
    Box = lu_test::ListBoxFixture::AddBox(T1, AttributeOf(T1, "A1"), "listbox");
  }
  TTable* Join(const std::string& text) {
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, text, "J1");
    // The join is reset and built again so that it holds its records when it is returned. A test
    // that needs a join without records has to add it without this helper.
    join->DeInitialize(doAttributes, "test");
    lu_test::CapturedStderr([&] { join->Initialize(); });
    return join;
  }
  // The values of filteredby(T1.listbox) over the table's records, "1" for true.
  std::string Values(TTable* table) {
    // Compiled again on every call and named by marked reference, so the same text works from T1,
    // T2 and the join table alike.
    auto kiv = Compile("filteredby(" + AttributeReferenceText(*Box, true, 'A') + ")", {table});
    std::string values;
    for (int32_t r = 0; r < table->DataCount(); ++r) values += EvaluateKiv(*kiv, r).Value == "True" ? "1" : "0";
    return values;
  }
};

TEST_F(KivFilteredByTables, InTheFiltersOwnTable) {
  EXPECT_EQ(Values(T1), "1111");
  Box->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  EXPECT_EQ(Values(T1), "1100");
}

TEST_F(KivFilteredByTables, FromAJoinOverTheFiltersTable) {
  // The condition is always true, so the join has one record for each record of T1, in the same
  // order. The expected strings are therefore those of T1 itself.
  TTable* join = Join("T1 where true");
  EXPECT_EQ(Values(join), "1111");
  Box->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  EXPECT_EQ(Values(join), "1100");
}

// A list box on an expression attribute of the join table filters the join's base table: its
// records pass as their join records do.
TEST_F(KivFilteredByTables, FromTheBaseOfAFilterOnAJoinTable) {
  auto* join = static_cast<TTableJoin*>(Join("T1 where true"));
  // The join's attribute of T1.A1 over the join's one path.
  auto joined = std::make_unique<TTableItemJoin>(nullptr);
  joined->SetUID(TUID::CreateUnique());
  joined->SetName("A1");
  // The joined attribute needs both the attribute it stands for and the path by which the join
  // reaches its table. The map set next is a pointer into the join's own path, so the join must
  // outlive this attribute.
  joined->OriginalAttribute =
      TOriginalAttribute(TTableItemRef{{AttributeOf(T1, "A1")->UID(), "A1"}}, join->FPathOriginals.front()->PathId);
  joined->FPathMap = &join->FPathOriginals.front()->Map;
  TTableItem* joinedA1 = join->AddAttribute(std::move(joined), false, false);
  DataSet.AddToAttributeUIDCache(joinedA1);
  auto made = std::make_unique<TAttributeExpression>(nullptr);
  made->SetUID(TUID::CreateUnique());
  made->SetName("A2");
  made->FDisplayName = "A2";
  auto* a2 = static_cast<TAttributeExpression*>(join->AddAttribute(std::move(made), false, false));
  DataSet.AddToAttributeUIDCache(a2);
  // The filtered attribute is an expression of the join table and has no counterpart in T1. The
  // selection can thus reach T1 only by way of the join's records.
  a2->SetExpression(AttributeReferenceText(*joinedA1, true, 'A'));
  TFilterListBox* onJoin = lu_test::ListBoxFixture::AddBox(join, a2, "listbox");
  const std::string text = "filteredby(" + AttributeReferenceText(*onJoin, true, 'A') + ")";
  const auto values = [&] {
    auto kiv = Compile(text, {T1});
    std::string answers;
    for (int32_t r = 0; r < T1->DataCount(); ++r) answers += EvaluateKiv(*kiv, r).Value == "True" ? "1" : "0";
    return answers;
  };
  EXPECT_EQ(values(), "1111");
  onJoin->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  // The join records with the values 1 and 2 come from records 0 and 1 of T1, so these two pass.
  EXPECT_EQ(values(), "1100");
}

TEST_F(KivFilteredByTables, ThroughAJoinFromAnotherTable) {
  // The condition does not mention T2, so the T1 record with A1 = 1 is joined to both records of
  // T2 and the other T1 records to none. The records of T2 pass together, and just when the value
  // 1 is selected: yes for 1 and 2, no for 2, 3 and 4.
  Join("T1 left join T2 on T1.A1 = 1");
  EXPECT_EQ(Values(T2), "11");
  Box->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  EXPECT_EQ(Values(T2), "11");
  Box->SetSelectedValues({"2", "3", "4"}, StandardFormatSettings);
  EXPECT_EQ(Values(T2), "00");
}

// A join that nothing has used yet holds no records: they are made before the selection is carried
// over it.
TEST_F(KivFilteredByTables, ThroughAJoinNotUsedYet) {
  TTableJoin* join = lu_test::AddCompiledJoin(DataSet, "T1 left join T2 on T1.A1 = 1", "J1");
  // The join is added without being initialized. If something had already built its records, the
  // test would no longer cover the case it is meant for.
  ASSERT_FALSE(join->Initialized());
  Box->SetSelectedValues({"1", "2"}, StandardFormatSettings);
  std::string values;
  // This evaluation is the first use of the join. Without its records no T1 record would lead to
  // T2, and the answer would not be 11.
  lu_test::CapturedStderr([&] { values = Values(T2); });
  EXPECT_EQ(values, "11");
}

TEST_F(KivFilteredByTables, InAnUnrelatedTable) {
  // No join is made in this test, so T1 and T2 have nothing in common. Everything passes while the
  // box is empty, and nothing passes once any value is selected, as with the unrelated table of
  // the cases and events.
  EXPECT_EQ(Values(T2), "11");
  Box->SetSelectedValues({"2"}, StandardFormatSettings);
  EXPECT_EQ(Values(T2), "00");
}

}  // namespace
