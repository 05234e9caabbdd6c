/*
 * Checks how a control's companion item turns the control's selection or filter expression into
 * one keep-or-drop mark per record. The fixture builds table T and a control on its Amount; the
 * tests change that control, fetch the companion through GetSelectedRecords and read the marks
 * from its initialized output. The first tests settle what decides: the selected values, an
 * expression, or neither, in which case every record stays. Later ones treat the companion as a
 * table item with values, dependencies, a hash, errors and a stream form. Because a control keeps
 * one companion, a change to the control has to make the existing output outdated.
 */
#include "controls/UTableItemSelectedRecords.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "model/UDependencyCallback.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddSelectingControl;
using lu_test::TSelectingControl;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using Marks = std::vector<bool_t>;

// A control of "T", whose amounts are 20, empty, 10, error, 20: value indexes 1, -2, 0, -3, 1.
class SelectedRecords : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TSelectingControl* Control = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Cases = AddKivTable("T", {{"Amount", adtInteger, {"20", "", "10", "x", "20"}}});
    Control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  }

  // The expression in its stored form, where "Amount" names the attribute by UID.
  std::string Stored(const std::string& expression) {
    std::string text = expression;
    // Only the first "Amount" is replaced, 6 being the length of that word, so an expression can
    // name the attribute once; one without it, such as "true", comes back unchanged.
    const size_t at = text.find("Amount");
    if (at != std::string::npos) text.replace(at, 6, AttributeReferenceText(*AttributeOf(Cases, "Amount"), true, 'A'));
    return text;
  }

  // Asking for the initialized output computes the marks if they are outdated. The result is a
  // copy, so it stays as it was when the control changes again.
  Marks Selected() {
    const auto& selected = Control->GetSelectedRecords(NoDependencyTracking)->TypedInitializedOutput()->FSelected;
    return {selected.begin(), selected.end()};
  }
};

// The flags in Selected go by value index, not by record: 10 has index 0 and 20 has index 1. So
// {false, true} picks 20 and keeps records 0 and 4. The empty and the error record have the
// indexes -2 and -3, which no flag can select, so they are dropped even with both values selected.
TEST_F(SelectedRecords, KeepTheRecordsOfTheSelectedValues) {
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    Marks Expected;
  };
  const Row rows[] = {
      {"20", {false, true}, {1, 0, 0, 0, 1}},
      {"10", {true, false}, {0, 0, 1, 0, 0}},
      {"both", {true, true}, {1, 0, 1, 0, 1}},
      {"nothing", {}, {0, 0, 0, 0, 0}},
  };
  // Each row reuses the companion: a changed selection reaches it through its dependencies.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Control->SelectOnly(row.Selected);
    EXPECT_EQ(Selected(), row.Expected);
  }
}

// The selection is not asked where the control cannot filter by it: every record stays.
TEST_F(SelectedRecords, KeepEveryRecordWithoutAnEffectiveSelection) {
  struct Row {
    const char* Name;
    const char* DefaultFilterExpression;
    bool AnySelected;
  };
  const Row rows[] = {
      {"default filter expression True", "True", true},
      {"default filter expression TRUE", "TRUE", true},
      {"nothing selected and no filter expression", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Control->DefaultFilterExpression = row.DefaultFilterExpression;
    Control->AnySelected = row.AnySelected;
    // Selecting no value would by itself drop all five records, so a full set of marks shows that
    // the selection was left out.
    Control->SelectOnly({});
    // The fields above are assigned directly and the rows share one companion, so the control is
    // deinitialized to have the marks computed from the new settings.
    Control->DeInitialize("test");
    // The parentheses matter: Marks(5, 1) is five ones, while Marks{5, 1} would be a list of two
    // elements.
    EXPECT_EQ(Selected(), Marks(5, 1));
  }
}

// Without an attribute there are no value indexes to hold against the selection, so even a
// selection of nothing drops no record.
TEST_F(SelectedRecords, AControlWithoutFilterAttributeKeepsEveryRecord) {
  Control->Attribute = nullptr;
  Control->SelectOnly({});
  EXPECT_EQ(Selected(), Marks(5, 1));
}

// One companion per control, made once, named and kept as the table's public temporary item.
TEST_F(SelectedRecords, AreTheControlsCompanion) {
  std::set<TUID> reported;
  TTableItemSelectedRecords* item =
      Control->GetSelectedRecords(TDependencyCallback{[&](TUID uid) { reported.insert(uid); }});
  EXPECT_EQ(Control->GetSelectedRecords(NoDependencyTracking), item);
  // Create does not add a second item when the control already has its companion; it answers the
  // existing one.
  EXPECT_EQ(TTableItemSelectedRecords::Create(*Cases, *Control), item);
  EXPECT_TRUE(reported.contains(item->UID()));
  EXPECT_EQ(item->DisplayName(), "ControlSelectedRecords");
  EXPECT_EQ(item->TempAttributeFor, taSelectedRecords);
  EXPECT_EQ(item->Availability(), aaPublic);
  TSelectingControl* other = AddSelectingControl(*Cases, "Other", nullptr);
  EXPECT_NE(other->GetSelectedRecords(NoDependencyTracking), item);
}

// A boolean item: 1 "True" for a kept record, 0 "False" for the others.
TEST_F(SelectedRecords, AnswerAsABooleanItem) {
  Control->SelectOnly({false, true});
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  item->InitializedOutput();
  EXPECT_EQ(item->UniqueValueCount(), 2);
  EXPECT_EQ(item->DataType(), adtBoolean);
  EXPECT_EQ(item->UniqueValueOfDataRecords(), (std::vector<TValueIndex>{1, 0, 0, 0, 1}));
  // A negative record answers the unknown index rather than failing.
  EXPECT_EQ(item->ValueIndexOfRecord(-4), ControlUnknownValueIndex);
  EXPECT_EQ(item->ValueStringOfRecord(0), "True");
  EXPECT_EQ(item->ValueStringOfRecord(1), "False");
  EXPECT_EQ(item->NumericValueOfRecord(4), 1.0);
  TDisplaySettings display;
  // The display text follows the settings passed in, so index 1 reads "yes" here, while
  // ValueStringOfRecord keeps to "True" and "False".
  display.TrueStr = "yes";
  EXPECT_EQ(item->ValueToDisplayString(1, display), "yes");
}

// A filter expression of the control's own is evaluated for every record, whatever the control
// selects: a value equal to zero excludes a record, and so does an empty or an error condition.
TEST_F(SelectedRecords, AFilterExpressionDecidesPerRecord) {
  struct Row {
    const char* Name;
    const char* Expression;
    Marks Expected;
    std::vector<std::string> Log;
  };
  const std::string notBoolean = "Error: Filter expression doesn't result in a boolean: T." +
                                 Control->GetSelectedRecords(NoDependencyTracking)->ListName() + ".";
  // "Amount - 10" gives 10, empty, 0, error, 10. In a numeric expression only a real zero drops a
  // record, so record 2 goes while the empty and the error record stay; in a condition such as
  // "Amount > 15" those two are dropped. A result that is not boolean still yields marks, but
  // leaves one message in the log.
  const Row rows[] = {
      {"a condition", "Amount > 15", {1, 0, 0, 0, 1}, {}},
      {"a condition that holds nowhere", "Amount > 100", {0, 0, 0, 0, 0}, {}},
      {"a null condition", "boolean(null)", {0, 0, 0, 0, 0}, {}},
      {"a condition that holds everywhere", "true", {1, 1, 1, 1, 1}, {}},
      {"a number: zero excludes", "Amount - 10", {1, 1, 0, 1, 1}, {notBoolean}},
      {"a text is no zero", "\"x\"", {1, 1, 1, 1, 1}, {notBoolean}},
  };
  // Selecting the value 10 only would keep record 2 alone.
  Control->SelectOnly({true, false});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Control->setFilterExpression(Stored(row.Expression));
    Marks marks;
    // The marks are asked for inside the logged call because that request evaluates the
    // expression, and with it writes the message.
    const std::vector<std::string> log = lu_test::LoggedWhile([&] { marks = Selected(); });
    EXPECT_EQ(marks, row.Expected);
    EXPECT_EQ(log, row.Log);
  }
}

// A control on an attribute of another table (the global one) cannot clear records by value: its
// default filter expression is evaluated in this table instead.
TEST_F(SelectedRecords, AnAttributeOfAnotherTableTakesTheDefaultFilterExpression) {
  Control->Attribute = lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "Rate", adtInteger, {"5"});
  Control->DefaultFilterExpression = Stored("Amount > 15");
  // By selection nothing would be kept, so the marks of records 0 and 4, both with the amount 20,
  // can only come from the expression.
  Control->SelectOnly({});
  EXPECT_EQ(Selected(), (Marks{1, 0, 0, 0, 1}));
}

// The expression's attribute lives only while the item computes; what it read stays a dependency, so
// a change there computes the selection again.
TEST_F(SelectedRecords, AFilterExpressionLeavesItsReadsAsDependencies) {
  Control->setFilterExpression(Stored("Amount > 15"));
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  // Counted once the companion exists, since it is an item of the table as well; from here on the
  // computation must leave the count unchanged.
  const int32_t itemsBefore = Cases->AttributeCount();
  EXPECT_EQ(Selected(), (Marks{1, 0, 0, 0, 1}));
  EXPECT_TRUE(item->Dependencies().contains(AttributeOf(Cases, "Amount")->UID()));
  EXPECT_TRUE(item->Dependencies().contains(Control->UID()));
  EXPECT_EQ(Cases->AttributeCount(), itemsBefore);
  // An equal count alone would miss a leftover attribute that took the place of another item, so
  // the names are searched too.
  for (int32_t i = 0; i < Cases->AttributeCount(); ++i)
    EXPECT_THAT(Cases->AttributeAt(i)->Name(), testing::Not(HasSubstr("FilterattrFor")));

  Control->setFilterExpression(Stored("Amount < 15"));
  // Nothing has asked for the output since the expression changed, so it is outdated but not yet
  // computed. The next request computes it: only the 10 of record 2 is below 15, and the empty
  // amount does not pass as a zero.
  EXPECT_FALSE(item->Initialized());
  EXPECT_EQ(Selected(), (Marks{0, 0, 1, 0, 0}));
}

TEST_F(SelectedRecords, ATableWithoutRecordsHasNoMarks) {
  TTable* empty = AddKivTable("Empty", {{"Amount", adtInteger, {}}});
  TSelectingControl* control = AddSelectingControl(*empty, "None", AttributeOf(empty, "Amount"));
  for (const std::string& expression :
       {std::string(), AttributeReferenceText(*AttributeOf(empty, "Amount"), true, 'A') + " > 1"}) {
    SCOPED_TRACE(expression);
    control->setFilterExpression(expression);
    TTableItemSelectedRecords* item = control->GetSelectedRecords(NoDependencyTracking);
    EXPECT_THAT(
        Marks(item->TypedInitializedOutput()->FSelected.begin(), item->TypedInitializedOutput()->FSelected.end()),
        IsEmpty());
    // The two values false and true belong to the item itself, not to its records, so the count
    // stays 2 where the marks and the value list are empty.
    EXPECT_EQ(item->UniqueValueCount(), 2);
    EXPECT_THAT(item->UniqueValueOfDataRecords(), IsEmpty());
  }
}

// The selection takes the control's display settings, so its true and false texts are the control's.
TEST_F(SelectedRecords, ShowTheControlsDisplaySettings) {
  TDisplaySettings display = Control->DisplaySettings();
  display.TrueStr = "kept";
  display.FalseStr = "dropped";
  Control->SetDisplaySettings(display);
  // The companion is asked for after the control has its new texts. Index 0 stands for a dropped
  // record and therefore shows FalseStr.
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  const TDisplaySettings computed = item->ComputedDisplaySettings();
  EXPECT_EQ(computed.TrueStr, "kept");
  EXPECT_EQ(item->ValueToDisplayString(0, computed), "dropped");
}

// The output hash follows from what the marks were computed from: the display part, the settings
// hash and the input hash over the dependencies, in this order.
TEST_F(SelectedRecords, HashTheInputsNotTheMarks) {
  Control->SelectOnly({false, true});
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  item->InitializedOutput();
  const std::string name = "ControlSelectedRecords";
  // The display part is a list hash of its own, over the item's name and its computed display
  // settings, and enters the outer list as a single element; the nesting has to be kept for the
  // hashes to agree. The marks enter nowhere.
  const luhash_t display =
      HashList({HashBytes(name.data(), static_cast<int32_t>(name.size())), item->FComputedDisplaySettings.Hash()});
  EXPECT_EQ(item->OutputHash(),
            HashList({display, item->FInitializationState.SettingsHash(), item->FInitializationState.InputHash()}));
}

TEST_F(SelectedRecords, ReadValueTexts) {
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  struct Row {
    const char* Text;
    TValueIndex Plain;
  };
  // The text is read as a float and cut towards zero, so "1.9" gives 1 and "-2.5" gives -2, not
  // -3. 1e20 is more than even a 64-bit integer can hold and answers the unknown index instead of
  // an overflowed one.
  const Row numbers[] = {{"0", 0}, {"1", 1}, {"1.9", 1}, {"-2.5", -2}, {"1e20", ControlUnknownValueIndex}};
  for (const Row& row : numbers) EXPECT_EQ(item->StringToValueIndex(row.Text, 0), row.Plain) << row.Text;
  // The exact variant reads a boolean, as a word or as 1 and 0. The two readings do not mix:
  // "True" fails as a float, and "yes" fails as a boolean.
  const Row booleans[] = {{"true", 1}, {"FALSE", 0}, {"1", 1}, {"0", 0}};
  for (const Row& row : booleans) EXPECT_EQ(item->StringToValueIndexExact(row.Text), row.Plain) << row.Text;
  EXPECT_THAT(lu_test::ErrorText([&] { item->StringToValueIndex("True", 0); }), HasSubstr("to float"));
  EXPECT_THAT(lu_test::ErrorText([&] { item->StringToValueIndexExact("yes"); }), HasSubstr("to bool"));
}

TEST_F(SelectedRecords, RefuseWhatABooleanItemCannotDo) {
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  // The item's type is fixed, so setting another one runs into an assertion. OverrideInitialized
  // may be called only while the item computes; none is under way here, so its precondition fails.
  EXPECT_THAT(lu_test::AssertionLine([&] { item->SetDataType(adtInteger); }), HasSubstr("Assertion failed: false"));
  EXPECT_THAT(lu_test::AssertionLine([&] { item->OverrideInitialized(ControlCircularValueIndex); }),
              HasSubstr("Assertion failed: Initializing()"));
}

// An expression that reads the selection itself: every record answers the circular value.
TEST_F(SelectedRecords, ACircularSelectionAnswersMinusFourEverywhere) {
  TTableItemSelectedRecords* item = Control->GetSelectedRecords(NoDependencyTracking);
  Control->setFilterExpression(AttributeReferenceText(*item, true, 'A') + " = 1");
  // This question only serves to start the computation; whatever is logged on the way is caught
  // and not compared.
  lu_test::LoggedWhile([&] { item->UniqueValueCount(); });
  EXPECT_EQ(item->UniqueValueOfDataRecords(), std::vector<TValueIndex>(5, ControlCircularValueIndex));
  EXPECT_EQ(item->ValueIndexOfRecord(0), ControlCircularValueIndex);
}

TEST_F(SelectedRecords, AnItemThatIsNoControlFailsTheItem) {
  // Bypasses GetSelectedRecords to base the item on an attribute. Creating it succeeds; the wrong
  // type shows only when the item is initialized.
  TTableItemSelectedRecords* item = AddCacheableTemporaryBasedOnItem<TTableItemSelectedRecords>(
      *Cases, "ControlSelectedRecords", taSelectedRecords, aaPublic, *AttributeOf(Cases, "Amount"));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { item->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
  // The failure is thrown where the output itself is asked for. The value questions answer instead
  // of throwing: the error index for each of the five records, and the message as text, even for
  // value index 1.
  EXPECT_EQ(item->ValueIndexOfRecord(0), ControlErrorValueIndex);
  EXPECT_EQ(item->UniqueValueOfDataRecords(), std::vector<TValueIndex>(5, ControlErrorValueIndex));
  EXPECT_THAT(item->ValueStringOfRecord(0), HasSubstr("based-on table item not found or of wrong type"));
  EXPECT_THAT(item->ValueToString(1, StandardFormatSettings), HasSubstr("based-on table item not found"));
}

TEST_F(SelectedRecords, StreamFormRoundTrips) {
  Control->SelectOnly({true, false});
  TStringStream saved;
  Control->GetSelectedRecords(NoDependencyTracking)
      ->TypedInitializedOutput()
      ->tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  TTableItemSelectedRecords::TOutput output;
  // Set to true beforehand, so that the false after loading must come from the load and not from
  // the default.
  output.FCircularReference = true;
  TStringStream in(saved.Data());
  output.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(Marks(output.FSelected.begin(), output.FSelected.end()), (Marks{0, 0, 1, 0, 0}));
  EXPECT_FALSE(output.FCircularReference);
  EXPECT_EQ(saved.Data().back(), '\0');
}

}  // namespace
}  // namespace DudizezAzevoz
