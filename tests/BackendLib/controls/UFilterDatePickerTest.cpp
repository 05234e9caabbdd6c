/*
 * Tests how a date picker turns a default expression, a viewer's text or a list of texts into one
 * date, and that date into a value index and a set of records. The fixture puts one picker on a
 * small table of dates; the tests change the selection through the picker and read it back from
 * the end-user state, the selected value indexes, the JSON or the log. The state is computed when
 * it is read, so some tests drop it or empty the collected log just before the read they check.
 * Dates are mostly compared as texts in the standard form, such as 2024-03-01.
 */
#include "controls/UFilterDatePicker.h"

#include "DateUtils.h"
#include "data/UDataCache.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SingleSelectTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "tables/UTable.h"

#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TListedDatePicker;
using testing::ElementsAre;
using testing::IsEmpty;

// Days of four records: value indexes 2024-03-01 0, 2024-03-05 1, 2024-03-06 2.
class DatePicker : public lu_test::SingleSelectFixture {
 protected:
  TTable* Orders = nullptr;
  TTableItem* Day = nullptr;
  TListedDatePicker* Picker = nullptr;

  void SetUp() override {
    SingleSelectFixture::SetUp();
    // The dates are out of order and 2024-03-05 occurs twice, so the first record (2024-03-05) and
    // the first value (2024-03-01) differ: a default taken from record order would show up as the
    // wrong date.
    Orders = AddKivTable("Orders", {{"Day", adtDate, {"2024-03-05", "2024-03-01", "2024-03-06", "2024-03-05"}}});
    Day = AttributeOf(Orders, "Day");
    Picker = AddKind<TListedDatePicker>(Orders, "DayFilter", Day);
  }

  // Goes through the picker at each call, so a call after a selection reads the new date and not
  // one kept from before.
  TDateTime State() { return Picker->EndUserState(NoDependencyTracking)->Date(); }
  // The returned pointer shares ownership of the parsed object, so it outlives the temporary
  // parser. The extract throws when the root is no JSON object, which fails the calling test.
  static Poco::JSON::Object::Ptr Parsed(TJSONObject json) {
    return Poco::JSON::Parser().parse(json.GetJSON()).extract<Poco::JSON::Object::Ptr>();
  }
};

TEST_F(DatePicker, IsMadeByTheFactoryAndTheRegistry) {
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Datepicker", Orders);
  // The factory is asked for "Datepicker" while the control calls itself "LUDatePicker", so the
  // cast checks the class itself. The assertion after it ends the test before a null pointer is
  // read.
  auto* picker = dynamic_cast<TFilterDatePicker*>(made.get());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->TypeName(), "LUDatePicker");
  EXPECT_EQ(picker->HumanTypeName(), "Date picker");
  EXPECT_EQ(picker->FDefaultValue.Settings().FReturnScalarOrList, eslScalar);
  EXPECT_TRUE(picker->FShowSelectedonTop);
  EXPECT_FALSE(picker->HasDisplaySettings());
}

// The default value is evaluated once, to one text; without one the first value of the attribute (the
// earliest date) is chosen.
TEST_F(DatePicker, DefaultIsTheOneDefaultDateOrTheFirstValue) {
  struct Row {
    const char* Name;
    std::string Default;
    std::string Date;
    std::vector<std::string> Warnings;
  };
  // A default that cannot be evaluated is not treated as a missing one: "1 +" gives 1899-12-30,
  // the day of TDateTime value 0, and not the earliest date 2024-03-01.
  const Row rows[] = {
      {"no default", "", "2024-03-01", {}},
      {"one date", "date(2024, 3, 6)", "2024-03-06", {}},
      {"a failing default", "1 +", "1899-12-30", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Picker->setDefaultValueExpression(row.Default);
    TEndUserStateDatePicker* state = Picker->EndUserState(NoDependencyTracking);
    // Drops the computed state, so that Date() below has to evaluate the default again. The log is
    // emptied after this step, which leaves only the messages of that evaluation to be gathered.
    state->DeInitialize("test");
    TakeCollectedLogMessages();
    EXPECT_EQ(DateToStr(state->Date(), StandardFormatSettings), row.Date);
    std::vector<std::string> warnings;
    // Keeps each line from "Warning: " on, so whatever precedes that word does not matter;
    // messages without it are not compared.
    for (const std::string& line : TakeCollectedLogMessages())
      if (line.find("Warning: ") != std::string::npos) warnings.push_back(line.substr(line.find("Warning: ")));
    EXPECT_EQ(warnings, row.Warnings);
  }
  Picker->setDefaultValueExpression("date(2024, 3, 6)");
  // The default is also available as text, in the standard form and not as the expression was
  // written.
  EXPECT_THAT(Picker->GetDefaultValues(Picker->TypeName(), NoDependencyTracking).Texts, ElementsAre("2024-03-06"));
}

TEST_F(DatePicker, SetFilterValueTakesOnlyStandardDatesAndAlwaysLogs) {
  struct Row {
    const char* Name;
    std::string Value;
    std::string Date;
  };
  const Row rows[] = {
      {"a standard date", "2024-03-01", "2024-03-01"},
      {"another form: ignored", "01-03-2024", "2024-03-05"},
      {"empty: ignored", "", "2024-03-05"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Every row starts from 2024-03-05, so a row whose value is ignored is recognized by that date
    // still standing.
    Picker->SetSelectedValue("2024-03-05");
    const std::vector<std::string> logged =
        FilterValueLines([&] { EXPECT_NO_THROW(Picker->SetFilterValue(row.Value)); });
    EXPECT_EQ(DateToStr(State(), StandardFormatSettings), row.Date);
    // Exactly one line is expected per call, holding the text as it was given, also when that text
    // changed nothing.
    EXPECT_THAT(logged, ElementsAre(SetFilterValueLine(*Picker, row.Value)));
  }
}

TEST_F(DatePicker, ChosenDaySelectsTheValuesOfThatDay) {
  TTable* moments = AddKivTable("Moments", {{"At", adtDateTime, {"2024-03-05 00:00", "2024-03-06 00:00"}}});
  auto* picker = AddKind<TListedDatePicker>(moments, "AtFilter", AttributeOf(moments, "At"));
  TDateTime evening = 0;
  ASSERT_TRUE(TryStrToDateTime("2024-03-05 18:30", evening, StandardFormatSettings));
  // The state receives 18:30 while the stored value is 2024-03-05 00:00. Value index 0 is still
  // found, so the time of day plays no part in the match.
  picker->EndUserState(NoDependencyTracking)->setEndUserState(evening);
  EXPECT_EQ(picker->SelectedValueIndexes(NoDependencyTracking)->SelectedValueIndex(), 0);
  EXPECT_EQ(SelectedRecords(*picker), std::vector<int32_t>{0});

  // A day of no value selects nothing.
  picker->SetSelectedValue("2024-03-07");
  // An index of -1 stands for a date that is no value of the attribute; the picker then reports
  // that nothing is selected, although its state holds a date.
  EXPECT_EQ(picker->SelectedValueIndexes(NoDependencyTracking)->SelectedValueIndex(), -1);
  EXPECT_FALSE(picker->HasAnySelectedValue(NoDependencyTracking));
}

TEST_F(DatePicker, SelectedValueIsReadInTheGivenSettings) {
  TFormatSettings dutch = StandardFormatSettings;
  dutch.DateFormat = "d-m-yyyy";
  // Under d-m-yyyy the text "6-3-2024" is 6 March. It is kept as a date, so it can be read back
  // below in the standard form as well as in the Dutch one.
  Picker->SetSelectedValue("6-3-2024", dutch);
  EXPECT_EQ(DateToStr(State(), StandardFormatSettings), "2024-03-06");
  EXPECT_EQ(Picker->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
            std::vector<std::string>{"2024-03-06"});
  EXPECT_EQ(Picker->GetSelectedValueText(dutch, NoDependencyTracking), "6-3-2024");
  EXPECT_TRUE(Picker->HasAnySelectedValue(NoDependencyTracking));

  TakeCollectedLogMessages();
  // The same day in the standard form does not fit d-m-yyyy: the earlier choice is lost, the date
  // falls to TDateTime value 0, and one warning is the only message logged.
  Picker->SetSelectedValue("2024-03-06", dutch);
  EXPECT_EQ(DateToStr(State(), StandardFormatSettings), "1899-12-30");
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(testing::HasSubstr("Warning: Default value '2024-03-06' not valid for date picker.")));
  // Linked filters hand lists: the first text selects, an empty list changes nothing.
  Picker->SetSelectedValues({"2024-03-01", "2024-03-06"}, StandardFormatSettings);
  Picker->SetSelectedValues({}, StandardFormatSettings);
  EXPECT_EQ(DateToStr(State(), StandardFormatSettings), "2024-03-01");
}

TEST_F(DatePicker, ParsingADefaultNeedsExactlyOneText) {
  EXPECT_THAT(lu_test::AssertionReport([] { ParseDatePickerValue({}); }),
              testing::HasSubstr("Datepicker enduser state only accepts a single value"));
  // Two texts fail on the same check as none. This time the report is searched for the text of the
  // checked condition.
  EXPECT_THAT(lu_test::AssertionReport([] {
                ParseDatePickerValue({"2024-03-01", "2024-03-02"});
              }),
              testing::HasSubstr("values.size() == 1"));
}

TEST_F(DatePicker, ValuesAreSelectableAsStandardDates) {
  EXPECT_TRUE(Picker->IsValueSelectable("2024-03-01", NoDependencyTracking));
  // A word is refused, and so is a real day of the data (1 March) once it is written in another
  // form.
  EXPECT_FALSE(Picker->IsValueSelectable("today", NoDependencyTracking));
  EXPECT_FALSE(Picker->IsValueSelectable("01-03-2024", NoDependencyTracking));
}

TEST_F(DatePicker, ViewerJSONWritesTheStandardDateAndTheLocale) {
  Picker->FDisplaySettings.UseDateFormat = true;
  Picker->FDisplaySettings.UseLocaleString = true;
  Picker->FDisplaySettings.Format.DateFormat = "d-m-yyyy";
  Picker->FDisplaySettings.Format.LocaleString = "";
  Picker->SetFilterValue("2024-03-01");
  Poco::JSON::Object::Ptr json = Parsed(Picker->WriteJSON(NoDependencyTracking));
  EXPECT_EQ(json->getValue<std::string>("type"), "datepicker");
  // The display format d-m-yyyy set above does not reach this member, so a reader of the JSON can
  // rely on one date form whatever the picker shows.
  EXPECT_EQ(json->getValue<std::string>("value"), "2024-03-01");
  EXPECT_EQ(json->getValue<std::string>("locale"), "en");

  Picker->FDisplaySettings.Format.LocaleString = "nl-nl";
  Picker->DeInitialize("test");
  // The picker keeps no display settings of its own, so no hash sees the member set here: the state
  // stored for the old locale would stand for the new computation.
  App.DataCache->Clear();
  json = Parsed(Picker->WriteJSON(NoDependencyTracking));
  EXPECT_EQ(json->getValue<std::string>("locale"), "nl-nl");
}

TEST_F(DatePicker, ResetForgetsTheDateAndFollowsTheDefaultAgain) {
  TEndUserStateDatePicker* state = Picker->EndUserState(NoDependencyTracking);
  Picker->SetSelectedValue("2024-03-06");
  EXPECT_TRUE(state->HasState());
  EXPECT_FALSE(state->IsAtDefault(NoDependencyTracking));
  // The question concerns the texts passed in and not the current selection, so 2024-03-01 counts
  // as the default while 2024-03-06 is selected.
  EXPECT_TRUE(state->IsDefaultValues({"2024-03-01"}, NoDependencyTracking));
  Picker->ResetSelection();
  EXPECT_FALSE(state->HasState());
  EXPECT_EQ(DateToStr(State(), StandardFormatSettings), "2024-03-01");
  const uint64_t generation = Picker->SelectionGeneration();
  Picker->SetSelectedValue("2024-03-05");
  // Only a difference is required: a reader of the generation may compare for equality, but
  // nothing here promises a direction or step.
  EXPECT_NE(Picker->SelectionGeneration(), generation);
}

// An untouched date picker selects the earliest date, which filters at once; a chosen date selects
// its records only. Texts of unusual form do not disturb the default.
TEST_F(DatePicker, DefaultIsTheEarliestDateAndSelectsByEquality) {
  TTable* t1 = AddKivTable(
      "T1", {{"ID", adtInteger, {"0", "1", "2", "3", "4", "5", "6"}},
             {"A1",
              adtDate,
              {"2002-12-29", "20012-01-12", "2016-09-22", "1986-05-14", "2011-6-11", "1980-01-18", "2014-03-22"}}});
  auto* filterA1 = AddKind<TFilterDatePicker>(t1, "FilterA1", AttributeOf(t1, "A1"));
  struct Step {
    const char* Name;
    std::string Select;
    std::string Selected;
    std::vector<int32_t> Records;
  };
  // The order of the steps matters: the first selects nothing and sees the untouched picker, which
  // is no longer possible once the second has chosen a date. The expected records are positions in
  // A1, where 1980-01-18 is record 5 and 1986-05-14 record 3.
  const Step steps[] = {
      {"default selection", "", "1980-01-18", {5}},
      {"a chosen date", "1986-05-14", "1986-05-14", {3}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    if (!step.Select.empty()) filterA1->SetSelectedValue(step.Select, StandardFormatSettings);
    EXPECT_EQ(filterA1->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              std::vector<std::string>{step.Selected});
    EXPECT_EQ(SelectedRecords(*filterA1), step.Records);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
