/*
 * Exercises the single-select combo box filter against small in-memory tables: its defaults, its
 * selection state, what it logs, the JSON for the viewer, its stored form and its default filter
 * expression. A selection enters either as text through SetSelectedValue or as a position in the
 * values set through SetFilterValue. It is then read back from the end-user state, the selected
 * value index, the matching records or the JSON. Tables of rows often share one control, so a row
 * must set each flag it depends on, and a selection left by an earlier step carries over unless it
 * is replaced or reset.
 */
#include "controls/UFilterComboBox.h"

#include "StringConvert.h"
#include "attributes/UAttribute.h"
#include "controls/UControlCompanions.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SingleSelectTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <Poco/JSON/Parser.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TListedComboBox;
using testing::ElementsAre;
using testing::IsEmpty;

// Regions of five records: value indexes East 0, North 1, South 2; record 4 holds the empty value.
class ComboBox : public lu_test::SingleSelectFixture {
 protected:
  TTable* Sales = nullptr;
  TTableItem* Region = nullptr;
  TListedComboBox* Combo = nullptr;

  void SetUp() override {
    // The base set-up has to come first, because the table and the control below are made through
    // its helpers.
    SingleSelectFixture::SetUp();
    Sales = AddKivTable("Sales", {{"Region", adtString, {"North", "South", "East", "North", ""}}});
    Region = AttributeOf(Sales, "Region");
    Combo = AddKind<TListedComboBox>(Sales, "RegionFilter", Region);
    // SetFilterValue counts positions in this list, not value indexes: 0 to 2 happen to coincide
    // with East, North and South, while position 3 is the empty value.
    Combo->SetValuesSet({0, 1, 2, ControlEmptyValueIndex});
  }

  std::string State() { return Combo->EndUserState(NoDependencyTracking)->Text(); }
  TValueIndex SelectedIndex() { return Combo->SelectedValueIndexes(NoDependencyTracking)->SelectedValueIndex(); }
  // The parser throws on malformed JSON, and extract throws if the top level is not an object, so
  // either case fails the calling test before a field is looked at.
  static Poco::JSON::Object::Ptr Parsed(TJSONObject json) {
    return Poco::JSON::Parser().parse(json.GetJSON()).extract<Poco::JSON::Object::Ptr>();
  }
};

// Three names lead to the same class: the factory takes "Combobox", the control reports
// "LUComboBox", and the registry of stored types also accepts "LURadioButton".
TEST_F(ComboBox, IsMadeByTheFactoryAndTheRegistryWithItsOwnDefaults) {
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Combobox", Sales);
  auto* combo = dynamic_cast<TFilterComboBox*>(made.get());
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->TypeName(), "LUComboBox");
  EXPECT_EQ(combo->HumanTypeName(), "Combo box");
  EXPECT_EQ(combo->FDefaultValue.Settings().FReturnScalarOrList, eslScalar);
  EXPECT_TRUE(combo->FShowClear);
  EXPECT_FALSE(combo->FShowSelectedonTop);
  EXPECT_FALSE(combo->FSmallerEqual);
  EXPECT_FALSE(combo->FBiggerEqual);
  // Documents of older versions name the same class.
  const std::unique_ptr<TTableItem> old = TTableItem::CreateByStoredTypeName("LURadioButton", Sales);
  EXPECT_NE(dynamic_cast<TFilterComboBox*>(old.get()), nullptr);
}

// The expression yields a null, which has to arrive as the text used for the empty value and
// without an error, since the selection is held and compared as text.
TEST_F(ComboBox, DefaultValuesReadSpecialValuesByTheirTexts) {
  Combo->setDefaultValueExpression("null");
  const TDefaultValues defaults = Combo->GetDefaultValues(Combo->TypeName(), NoDependencyTracking);
  EXPECT_THAT(defaults.Errors, IsEmpty());
  EXPECT_THAT(defaults.Texts, ElementsAre(ControlEmptyValueText));
}

// The state is always an available value or "<All>"; without "<All>" in the list the first (or last)
// value stands in for it.
TEST_F(ComboBox, StateFollowsTheDefaultValidatedAgainstTheAvailableValues) {
  struct Row {
    const char* Name;
    std::string Default;
    bool ShowClear;
    bool InvertSort;
    std::string State;
  };
  // With clear available, an unusable default falls back to "<All>". Without it, 'West' gives
  // East, the first of the four values, or the empty value, the last one, when the sort is
  // inverted. An expression that fails to evaluate behaves like no default.
  const Row rows[] = {
      {"no default, with clear", "", true, false, "<All>"},
      {"a value", "'South'", true, false, "South"},
      {"no value's text, with clear", "'West'", true, false, "<All>"},
      {"no value's text, no clear", "'West'", false, false, "East"},
      {"no value's text, no clear, inverted", "'West'", false, true, ControlEmptyValueText},
      {"a failing default", "1 +", true, false, "<All>"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Combo->FShowClear = row.ShowClear;
    Combo->FInvertSort = row.InvertSort;
    Combo->setDefaultValueExpression(row.Default);
    TEndUserStateComboBox* state = Combo->EndUserState(NoDependencyTracking);
    // The same state object serves all rows, so it is de-initialized to make the next Text() work
    // from this row's flags and default instead of the result of the row before.
    state->DeInitialize("test");
    EXPECT_EQ(state->Text(), row.State);
    // A value derived from the default does not count as held state, even where a substitute such
    // as East was used, and it still compares as being at the default.
    EXPECT_FALSE(state->HasState());
    EXPECT_TRUE(state->IsAtDefault(NoDependencyTracking));
  }
}

// The selected text is mapped back to a value index, and "<All>" maps to -1 with no records
// selected.
TEST_F(ComboBox, SelectedValueIndexIsTheLastAvailableValueWithTheStatesText) {
  Combo->SetSelectedValue("North");
  EXPECT_EQ(SelectedIndex(), 1);
  // North occurs twice in the table, so one selected value stands for records 0 and 3.
  EXPECT_EQ(lu_test::SingleSelectFixture::SelectedRecords(*Combo), (std::vector<int32_t>{0, 3}));
  Combo->SetSelectedValue(ControlEmptyValueText);
  EXPECT_EQ(SelectedIndex(), ControlEmptyValueIndex);
  EXPECT_EQ(SelectedRecords(*Combo), std::vector<int32_t>{4});
  Combo->SetSelectedValue("<All>");
  EXPECT_EQ(SelectedIndex(), -1);
  EXPECT_THAT(SelectedRecords(*Combo), IsEmpty());

  // Equal texts: the later value is the selected one.
  Combo->SetValuesExpression("['a', 'b', 'a']");
  Combo->SetSelectedValue("a");
  // 'a' sits at positions 0 and 2 of the list, and 2 is reported.
  EXPECT_EQ(SelectedIndex(), 2);
}

TEST_F(ComboBox, AnySelectedValueIsNeitherEmptyNorAll) {
  // Values from an expression, so that the empty text and "<all>" are values of their own.
  Combo->SetValuesExpression("['', '<all>', 'a']");
  // The comparison with "<All>" is case-sensitive: "<all>" is an ordinary value here and counts as
  // a selection, while the empty text does not, although it is in the list too.
  const std::pair<std::string, bool> rows[] = {{"", false}, {"<All>", false}, {"<all>", true}, {"a", true}};
  for (const auto& [text, any] : rows) {
    SCOPED_TRACE(text);
    Combo->SetSelectedValue(text);
    EXPECT_EQ(State(), text);
    EXPECT_EQ(Combo->HasAnySelectedValue(NoDependencyTracking), any);
  }
}

// SetFilterValue takes the position as text, turns it into the value's text, stores that in the
// state and logs one line holding the value, not the position.
TEST_F(ComboBox, SetFilterValueSelectsThePositionAndLogsTheValue) {
  struct Row {
    const char* Name;
    bool ShowClear;
    std::string Position;
    std::string State;
    std::string Logged;
  };
  // Valid positions run from 0 to 3, so "4" is the first one outside and ends as the empty value.
  // For -1 with clear, the log spells "<ALL>" in capitals while the state holds "<All>".
  const Row rows[] = {
      {"a position", true, "1", "North", "North"},
      {"the empty value's position", true, "3", ControlEmptyValueText, ControlEmptyValueText},
      {"-1 with clear", true, "-1", "<All>", "<ALL>"},
      // The empty value's text is handed on; it is a shown value here, so the state keeps it.
      {"-1 without clear", false, "-1", ControlEmptyValueText, ControlEmptyValueText},
      {"beyond the values set", true, "4", ControlEmptyValueText, ControlEmptyValueText},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Combo->FShowClear = row.ShowClear;
    // Starting each row from South, which no row expects, makes sure that the state read
    // afterwards was set by this call.
    Combo->SetSelectedValue("South");
    const std::vector<std::string> logged = FilterValueLines([&] { Combo->SetFilterValue(row.Position); });
    EXPECT_EQ(State(), row.State);
    EXPECT_THAT(logged, ElementsAre(SetFilterValueLine(*Combo, row.Logged)));
  }
  // The value is percent-encoded in the log line: "<" becomes %3C and ">" becomes %3E.
  EXPECT_THAT(SetFilterValueLine(*Combo, "<ALL>"), testing::EndsWith("&newvalue=%3CALL%3E"));
}

// The empty search text leaves both South and North in the result, so the flag can be checked on a
// selected and an unselected entry.
TEST_F(ComboBox, SearchMarksTheOneSelectedValue) {
  Combo->SetSelectedValue("South");
  const std::string json = Combo->SearchValuesJSON("");
  EXPECT_THAT(json, testing::HasSubstr(R"("label":"South","selected":true)")) << json;
  EXPECT_THAT(json, testing::HasSubstr(R"("label":"North","selected":false)")) << json;
}

// Unlike in the fixture, the values set has no empty value here, so the empty text handed on for
// position 7 is not available and is replaced on validation: by "<All>" with clear, by the first
// value without.
TEST_F(ComboBox, PositionOutsideTheValuesSetIsKeptOnlyWhenTheEmptyValueIsShown) {
  Sales = AddKivTable("Full", {{"Region", adtString, {"North", "South"}}});
  auto* combo = AddKind<TListedComboBox>(Sales, "Full", AttributeOf(Sales, "Region"));
  combo->SetValuesSet({0, 1});
  combo->SetFilterValue("7");
  EXPECT_EQ(combo->EndUserState(NoDependencyTracking)->Text(), "<All>");
  combo->FShowClear = false;
  combo->SetFilterValue("7");
  // This table has no East, so North is value index 0 and therefore the first value.
  EXPECT_EQ(combo->EndUserState(NoDependencyTracking)->Text(), "North");
}

TEST_F(ComboBox, SetFilterValueThatIsNoInt32ChangesAndLogsNothing) {
  Combo->SetSelectedValue("South");
  // 2147483648 is one more than the largest int32, and it gets its own overflow wording; text, a
  // fraction and an empty string share the plain message.
  const std::pair<std::string, std::string> rows[] = {
      {"x", "Cannot convert 'x' to int32"},
      {"1.5", "Cannot convert '1.5' to int32"},
      {"", "Cannot convert '' to int32"},
      {"2147483648", "Cannot convert '2147483648' to int32 (overflow)"},
  };
  for (const auto& [bad, error] : rows) {
    SCOPED_TRACE(bad);
    std::string thrown;
    // The inner lambda catches the error text while the outer call collects the log lines, so one
    // call proves both that it throws and that nothing was logged before the throw.
    EXPECT_THAT(FilterValueLines([&] { thrown = lu_test::ErrorText([&] { Combo->SetFilterValue(bad); }); }), IsEmpty());
    EXPECT_EQ(thrown, error);
    // The conversion fails before the state is touched, so the earlier selection survives.
    EXPECT_EQ(State(), "South");
  }
}

// Only exact texts of available values and the exact spelling "<All>" are accepted while the
// control has an attribute.
TEST_F(ComboBox, ValuesAreSelectableByTextOrAll) {
  const std::pair<std::string, bool> rows[] = {{"North", true}, {"West", false}, {"<All>", true}, {"<all>", false}};
  for (const auto& [text, selectable] : rows)
    EXPECT_EQ(Combo->IsValueSelectable(text, NoDependencyTracking), selectable) << text;
  // With no attribute named, there are no values to check against, and "West", refused just above,
  // is accepted.
  Combo->FAttributeName = {};
  EXPECT_TRUE(Combo->IsValueSelectable("West", NoDependencyTracking));
}

// The selected text is kept independently of the caller's format: 1234,5 entered with a decimal
// comma reads as 1234.5 in the standard settings and as 1234,5 again in the comma settings.
TEST_F(ComboBox, SelectedTextIsReformattedUnlessItNeedsNoConversion) {
  TTable* orders = AddKivTable("Orders", {{"Amount", adtDouble, {"1234.5", "7"}}});
  auto* combo = AddKind<TListedComboBox>(orders, "AmountFilter", AttributeOf(orders, "Amount"));
  combo->SetValuesSet({0, 1});
  TFormatSettings comma = StandardFormatSettings;
  comma.DecimalSeparator() = ",";
  comma.ThousandSeparator = ".";
  combo->SetSelectedValue("1234,5", comma);
  // Discards what was logged so far, so that the check for no messages further down covers just
  // the reads and the "<All>" selection.
  TakeCollectedLogMessages();
  EXPECT_EQ(combo->GetSelectedValueText(StandardFormatSettings, NoDependencyTracking), "1234.5");
  EXPECT_EQ(combo->GetSelectedValueTexts(comma, NoDependencyTracking), std::vector<std::string>{"1234,5"});
  combo->SetSelectedValue("<All>");
  // "<All>" is not a number, yet it passes through without a conversion attempt and so without a
  // warning.
  EXPECT_EQ(combo->GetSelectedValueText(comma, NoDependencyTracking), "<All>");
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());

  // A text the attribute's type does not read stays as it is, with a warning.
  combo->SetSelectedValue("abc", comma);
  EXPECT_THAT(TakeCollectedLogMessages(),
              ElementsAre(testing::HasSubstr("Warning: Failed to reformat filter AmountFilter value: 'abc'.")));
}

// What the viewer's list shows: at most ten lines, values cut at 10,000 but the selected one, the
// colours of every entry.
TEST_F(ComboBox, ViewerJSONListsTheValuesSet) {
  // SelectedAt is the position chosen in the full list, or -1 for none; Selected is where that
  // value ends up in the JSON list, which differs once the list is cut.
  struct Row {
    const char* Name;
    int32_t Values;
    int32_t SelectedAt;
    int32_t MaxItems;
    size_t Listed;
    int32_t Selected;
  };
  // Three values give maxitems 4, one more than the values, while twelve are capped at 10. With
  // 10,005 values the first 10,000 take indexes 0 to 9,999, and the selected value from position
  // 10,003 is appended at index 10,000, making 10,001 entries.
  const Row rows[] = {
      {"three values", 3, 1, 4, 3, 1},
      {"twelve values", 12, -1, 10, 12, -1},
      {"beyond the cut, selected at 10,003", 10005, 10003, 10, 10001, 10000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<std::string> texts;
    // The numbers are ascending and distinct, so value index, record and position are all i. The
    // first is 1193046 in decimal, which must come out as the hex colour 123456; its three
    // different bytes would reveal a swapped channel order.
    for (int32_t i = 0; i < row.Values; ++i) texts.push_back(std::to_string(0x123456 + i));
    // The row's count goes into the table name to give each row a table of its own.
    TTable* table = AddKivTable(std::string("Colours") + std::to_string(row.Values), {{"Colour", adtInteger, texts}});
    auto* colour = dynamic_cast<TAttribute*>(AttributeOf(table, "Colour"));
    ASSERT_NE(colour, nullptr);
    colour->ValueIsColorValue = true;
    auto* combo = AddKind<TListedComboBox>(table, "ColourFilter", colour);
    combo->FColorValues = true;
    std::vector<TValueIndex> values(static_cast<size_t>(row.Values));
    std::iota(values.begin(), values.end(), 0);
    combo->SetValuesSet(values);
    if (row.SelectedAt >= 0) combo->SetFilterValue(std::to_string(row.SelectedAt));
    const Poco::JSON::Object::Ptr json = Parsed(combo->WriteJSON(NoDependencyTracking));
    EXPECT_EQ(json->getValue<std::string>("type"), "combobox");
    EXPECT_EQ(json->getValue<int32_t>("maxitems"), row.MaxItems);
    EXPECT_TRUE(json->getValue<bool>("showclear"));
    const Poco::JSON::Array::Ptr listed = json->getArray("values");
    ASSERT_EQ(listed->size(), row.Listed);
    EXPECT_EQ(json->getValue<int32_t>("selected"), row.Selected);
    if (row.Selected >= 0) {
      // Compares by display text, which proves that the entry at the JSON index is the value
      // chosen by its position in the full list.
      EXPECT_EQ(listed->getElement<std::string>(static_cast<unsigned>(row.Selected)),
                combo->ValueIndexToDisplayString(row.SelectedAt, NoDependencyTracking));
    }
    EXPECT_EQ(json->getArray("valuesfilteredbyothers")->size(), row.Listed);
    const Poco::JSON::Array::Ptr colours = json->getArray("color");
    // The colours are not cut with the values: for 10,005 values there are 10,005 colours beside
    // 10,001 listed entries.
    ASSERT_EQ(colours->size(), static_cast<size_t>(row.Values));
    EXPECT_EQ(colours->getElement<std::string>(0), "123456");
  }
}

TEST_F(ComboBox, ColoursOfSpecialIndexesAreWhiteAndColoursNeedAnAttribute) {
  auto* colour = dynamic_cast<TAttribute*>(Region);
  ASSERT_NE(colour, nullptr);
  Combo->FColorValues = true;
  // Neither index refers to a value of the attribute, so there is no colour to look up, and each
  // still gets an entry to keep the colours aligned with the values set.
  Combo->SetValuesSet({-7, ControlErrorValueIndex});
  Poco::JSON::Object::Ptr json = Parsed(Combo->WriteJSON(NoDependencyTracking));
  const Poco::JSON::Array::Ptr colours = json->getArray("color");
  ASSERT_EQ(colours->size(), 2u);
  EXPECT_EQ(colours->getElement<std::string>(0), "FFFFFF");
  EXPECT_EQ(colours->getElement<std::string>(1), "FFFFFF");
  EXPECT_EQ(json->getValue<int32_t>("selected"), -1);

  Combo->FAttributeName = {};
  json = Parsed(Combo->WriteJSON(NoDependencyTracking));
  EXPECT_FALSE(json->has("color"));
  // "showcolor" follows the control's flag alone, so it stays true even though the "color" array
  // is left out without an attribute.
  EXPECT_TRUE(json->getValue<bool>("showcolor"));
}

// ShowClear is written even when false, because a missing node loads as true. The comparison flags
// are not written, and they are read only from files of major version 54 in these rows, where a
// missing flag means true.
TEST_F(ComboBox, StoredFormCarriesShowClearAndTheOldComparisonFlags) {
  Combo->FShowClear = false;
  auto node = std::make_shared<TBXMLNode>("Control");
  Combo->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  ASSERT_NE(node->FindChild("ShowClear"), nullptr);
  EXPECT_EQ(node->FindChild("ShowClear")->Value(), "False");
  EXPECT_EQ(node->FindChild("SmallerEqual"), nullptr);
  EXPECT_EQ(node->FindChild("BiggerEqual"), nullptr);

  struct Row {
    const char* Name;
    int32_t Major;
    // Edits applied to a freshly saved node: an empty value removes the named child, any other
    // value sets it, adding the child if needed.
    std::vector<std::pair<std::string, std::string>> Children;
    bool ShowClear;
    bool SmallerEqual;
    bool BiggerEqual;
  };
  const Row rows[] = {
      {"current", CurrentMajorFormatVersion, {}, false, false, false},
      {"ShowClear missing", CurrentMajorFormatVersion, {{"ShowClear", ""}}, true, false, false},
      {"flags of a new file are not read", 55, {{"SmallerEqual", "True"}}, false, false, false},
      {"old file without the flags", 54, {}, false, true, true},
      {"old file with one flag off", 54, {{"BiggerEqual", "False"}}, false, true, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    auto copy = std::make_shared<TBXMLNode>("Control");
    Combo->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), copy);
    for (const auto& [name, value] : row.Children) {
      if (value.empty())
        copy->RemoveChild(copy->FindChild(name));
      else
        copy->GetOrAddChild(name)->SetValue(value);
    }
    auto* loaded = AddKind<TListedComboBox>(Sales, "Loaded", Region);
    // The node was saved from Combo, so its UID is replaced by that of the control being loaded,
    // which keeps its own identity.
    copy->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
    loaded->tofromXML(lu_test::VersionLoadSave(lseLoadXML, row.Major, CurrentMinorFormatVersion), copy);
    EXPECT_EQ(loaded->FShowClear, row.ShowClear);
    EXPECT_EQ(loaded->FSmallerEqual, row.SmallerEqual);
    EXPECT_EQ(loaded->FBiggerEqual, row.BiggerEqual);
  }
}

// Exactly one flag set writes a comparison of the attribute with the selection. Neither flag
// empties the expression, and both together leave it alone.
TEST_F(ComboBox, DefaultFilterExpressionFollowsTheComparisonFlags) {
  const std::string reference = AttributeReferenceText(*Region, true, 'A');
  struct Row {
    const char* Name;
    bool SmallerEqual;
    bool BiggerEqual;
    std::string Expression;
  };
  const Row rows[] = {
      {"neither", false, false, ""},
      {"smaller or equal", true, false, reference + " <= any(selected(selfcontrol))"},
      {"bigger or equal", false, true, reference + " >= any(selected(selfcontrol))"},
      {"both: unchanged", true, true, "true"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Restores a known text for each row; without it, "unchanged" could not be told from a result
    // left by the row before.
    Combo->setFilterExpression("true");
    Combo->FSmallerEqual = row.SmallerEqual;
    Combo->FBiggerEqual = row.BiggerEqual;
    Combo->SetFilterExpressionToDefault();
    EXPECT_EQ(Combo->FFilterExpression.Text(), row.Expression);
  }
  // Without an attribute reference nothing is written.
  Combo->FAttributeName = {};
  // This flag combination wrote a "<=" comparison above, so the unchanged text is due to the
  // cleared attribute name.
  Combo->FSmallerEqual = true;
  Combo->FBiggerEqual = false;
  Combo->setFilterExpression("true");
  Combo->SetFilterExpressionToDefault();
  EXPECT_EQ(Combo->FFilterExpression.Text(), "true");
}

TEST_F(ComboBox, AssignCopiesShowClearFromAComboBoxOnly) {
  Combo->FShowClear = false;
  TFilterComboBox copy(nullptr);
  copy.Assign(*Combo, false);
  EXPECT_FALSE(copy.FShowClear);
  auto* picker = AddKind<TFilterDatePicker>(Sales, "Picker", Region);
  // A new combo box starts with clear shown, and assigning from a date picker, a different kind of
  // control, leaves that default in place.
  TFilterComboBox fromPicker(nullptr);
  fromPicker.Assign(*picker, false);
  EXPECT_TRUE(fromPicker.FShowClear);
}

TEST_F(ComboBox, StateComparesWithTheDefaultAndIsRevalidatedAgainstTheValues) {
  Combo->setDefaultValueExpression("'North'");
  // This pointer is used until the end of the test, so it relies on the state object surviving
  // both the revalidation and the reset.
  TEndUserStateComboBox* state = Combo->EndUserState(NoDependencyTracking);
  EXPECT_TRUE(state->IsDefaultValues({"North"}, NoDependencyTracking));
  EXPECT_FALSE(state->IsDefaultValues({"South"}, NoDependencyTracking));
  // Texts no value has are validated first: with clear they stand for "<All>".
  EXPECT_FALSE(state->IsDefaultValues({"West"}, NoDependencyTracking));
  Combo->SetSelectedValue("North");
  // Holding a state and being at the default are separate: choosing North explicitly is held,
  // although it equals the default.
  EXPECT_TRUE(state->HasState());
  EXPECT_TRUE(state->IsAtDefault(NoDependencyTracking));
  Combo->SetSelectedValue("South");
  EXPECT_FALSE(state->IsAtDefault(NoDependencyTracking));

  // The held value is gone from the values: revalidating makes the state "<All>".
  Combo->SetValuesExpression("['East', 'West']");
  Combo->RevalidateEndUserState();
  EXPECT_EQ(State(), "<All>");
  // Reset: the default again, which names no value now.
  Combo->ResetSelection();
  EXPECT_FALSE(state->HasState());
  EXPECT_EQ(State(), "<All>");
}

// Creating a companion for an unsuitable control succeeds; the failure shows when it is first
// read, as an initialization error whose text differs between the two companions.
TEST_F(ComboBox, CompanionsOfAnotherKindOrWithoutControlFail) {
  auto* picker = AddKind<TFilterDatePicker>(Sales, "Picker", Region);
  auto* wrong =
      GetOrCreateSelectedValueIndexes<TSelectedValueIndexesCombobox>(*picker, nullptr, "Wrong", NoDependencyTracking);
  EXPECT_EQ(lu_test::ErrorText([&] { wrong->SelectedValueIndex(); }), "Initialize Errors: Object is nullptr.");

  auto* orphan = GetOrCreateEndUserState<TEndUserStateComboBox>(*picker, nullptr, "Orphan", NoDependencyTracking);
  EXPECT_EQ(lu_test::ErrorText([&] { orphan->Text(); }),
            "Initialize Errors: based-on table item not found or of wrong type.");
}

// Two combo boxes on one table, selected in turn: one value at a time, null and error like any other,
// "<All>" when untouched and after clearing.
TEST_F(ComboBox, SelectionWalkOverTwoControls) {
  // In A1, record 3 is null, and record 4 holds "a", which is no integer and so becomes the error
  // value.
  TTable* t1 = AddKivTable("T1", {{"ID", adtInteger, {"0", "1", "2", "3", "4", "5", "6"}},
                                  {"A1", adtInteger, {"-1", "0", "1", "", "a", "-10000000000", "10000000000"}}});
  auto* filterA1 = AddKind<TFilterComboBox>(t1, "FilterA1", AttributeOf(t1, "A1"));
  auto* filterID = AddKind<TFilterComboBox>(t1, "FilterID", AttributeOf(t1, "ID"));
  const std::string all = "<All>";
  struct Step {
    const char* Name;
    TFilterComboBox* Control;
    std::string Select;
    std::string SelectedA1;
    std::string SelectedID;
    std::vector<int32_t> Records;
  };
  // The steps build on each other and must stay in this order. Going from the error value straight
  // to "0" leaves just record 1, which shows that a new selection replaces the old one instead of
  // adding to it.
  const Step steps[] = {
      {"nothing filtered", nullptr, "", all, all, {}},
      {"a value", filterA1, "-1", "-1", all, {0}},
      {"null", filterA1, ControlEmptyValueText, ControlEmptyValueText, all, {3}},
      {"deselect all", filterA1, all, all, all, {}},
      {"the other control", filterID, "3", all, "3", {3}},
      {"the error value's record", filterID, "4", all, "4", {4}},
      {"deselect all again", filterID, all, all, all, {}},
      {"the error value", filterA1, ControlErrorValueText, ControlErrorValueText, all, {4}},
      {"a value of no record passing the other", filterA1, "0", "0", all, {1}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.Name);
    // The first step has no control and reads the untouched state of both filters.
    if (step.Control != nullptr) step.Control->SetSelectedValues({step.Select}, StandardFormatSettings);
    EXPECT_EQ(filterA1->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              std::vector<std::string>{step.SelectedA1});
    EXPECT_EQ(filterID->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
              std::vector<std::string>{step.SelectedID});
    std::vector<int32_t> records = SelectedRecords(*filterA1);
    const std::vector<int32_t> byID = SelectedRecords(*filterID);
    // The records of both controls are joined, those of filterA1 first; a control at "<All>" adds
    // none, so a stray selection in the other control would show up here.
    records.insert(records.end(), byID.begin(), byID.end());
    EXPECT_EQ(records, step.Records);
  }
}

}  // namespace
}  // namespace DudizezAzevoz
