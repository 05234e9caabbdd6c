/*
 * Pins down how a button behaves as a filter control without a selection: its default value
 * expects no result, handing it values leaves it unselected, and a click reaches the log only.
 * Each test takes a button from Button() and drives it through the calls it shares with the other
 * control kinds. The last test follows the button's two companion items, which it finds in their
 * tables on each call, and sets it against an edit box, which caches both.
 */
#include "controls/UControlButton.h"

#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UEndUserStateControls.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlKindTesting.h"
#include "json/UJSONBuilder.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace DudizezAzevoz {
namespace {

class ControlButton : public lu_test::ControlKindFixture {
 protected:
  TControlButton* Button() { return AddKind<TControlButton>("Button", "Go"); }
};

// The factory makes the three kinds with the default values their values need: none for a button.
TEST_F(ControlButton, FactoryMakesTheKindsWithTheirDefaultValueSettings) {
  struct TCase {
    const char* typeName;
    const std::type_info& kind;
    // The name the control reports for itself, which differs from the one the factory is asked
    // for: "Edit" gives "LUEditBox".
    std::string registered;
    TExprScalarList arity;
    TExprReturnType returnType;
  };
  const TCase cases[] = {
      {"Checkbox", typeid(TControlCheckBox), "LUCheckBox", eslScalar, ertAny},
      {"Button", typeid(TControlButton), "LUExecuteActionButton", eslNone, ertNone},
      {"Edit", typeid(TControlEditBox), "LUEditBox", eslScalar, ertAny},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typeName);
    // This control belongs to no table; the pointer owns it and it goes away at the end of each
    // pass.
    const std::unique_ptr<TTableItemControl> control = CreateControlByTypeName(c.typeName, nullptr);
    ASSERT_NE(control, nullptr);
    // Dereferencing gives the dynamic type, so a subclass of the expected kind would fail here
    // too.
    EXPECT_EQ(typeid(*control), c.kind);
    EXPECT_EQ(control->TypeName(), c.registered);
    EXPECT_EQ(control->FDefaultValue.Settings().FReturnScalarOrList, c.arity);
    EXPECT_EQ(control->FDefaultValue.Settings().FReturnType, c.returnType);
  }
}

// Another kind's default value keeps the button's settings: only its text comes along.
TEST_F(ControlButton, AssignFromAnotherKindCopiesOnlyTheDefaultValueText) {
  struct TCase {
    const char* typeName;
    std::string text;
  };
  const TCase cases[] = {
      {"Combobox", "\"North\""},
      {"Checkbox", "1 = 1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typeName);
    auto* source = AddKind<TControlFilter>(c.typeName, std::string("Source") + c.typeName);
    source->setDefaultValueExpression(c.text);
    // Guards the premise: unless the source's setting differs from the button's eslNone, the
    // checks below would pass even if Assign copied the settings.
    ASSERT_EQ(source->FDefaultValue.Settings().FReturnScalarOrList, eslScalar);
    TControlButton* button = Button();
    button->Assign(*source, false);
    EXPECT_EQ(button->FDefaultValue.Text(), c.text);
    EXPECT_EQ(button->FDefaultValue.Settings().FReturnScalarOrList, eslNone);
    EXPECT_EQ(button->FDefaultValue.Settings().FReturnType, ertNone);
  }
}

// A button selects nothing, so its default filter expression passes every record.
TEST_F(ControlButton, SelectsNothingAndFiltersNothing) {
  TControlButton* button = Button();
  EXPECT_FALSE(button->HasAnySelectedValue(NoDependencyTracking));
  EXPECT_THAT(button->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking), testing::IsEmpty());
  EXPECT_EQ(button->GetDefaultFilterExpression(NoDependencyTracking), "true");
  EXPECT_EQ(button->FFilterExpression.Text(), "");
  // The list form is ignored silently, unlike SetSelectedValue with a single text, which reports
  // an assertion.
  button->SetSelectedValues({"a"}, StandardFormatSettings);
  EXPECT_FALSE(button->HasAnySelectedValue(NoDependencyTracking));
  // The leading comma and the closing brace pin "type" as the last member, so no "value" follows
  // it as it does for a check box or an edit box.
  EXPECT_THAT(button->WriteJSON(NoDependencyTracking).GetJSON(), testing::EndsWith(R"(,"type":"button"})"));
}

TEST_F(ControlButton, AClickIsOnlyLogged) {
  TControlButton* button = Button();
  // The value is percent-encoded in the line, "!" becoming "%21", and so is the UID, which is why
  // the expected text runs it through URLEncode.
  const std::vector<std::string> lines = FilterValueLines([&] { button->SetFilterValue("clicked!"); });
  EXPECT_THAT(lines, testing::ElementsAre("Info: SetFilterValue: &filtername=" + URLEncode(button->UID().ToString()) +
                                          "&displayname=Go&newvalue=clicked%21"));
  EXPECT_FALSE(button->HasAnySelectedValue(NoDependencyTracking));
}

TEST_F(ControlButton, SettingAValueIsTheAssertionNotUsed) {
  TControlButton* button = Button();
  const std::string report = lu_test::AssertionReport([&] { button->SetSelectedValue("a"); });
  // Start and tail are matched separately, so whatever stands between the parentheses may change
  // without failing the test.
  EXPECT_THAT(report, testing::StartsWith("UControlButton("));
  EXPECT_THAT(report, testing::HasSubstr("): Assertion failed: false.\n\nNot used.\n"));
}

// The button keeps neither companion, yet every call ends at the one item its table holds.
TEST_F(ControlButton, CompanionsAreTheTablesEachTime) {
  TControlButton* button = Button();
  // A vector rather than a set, so that repeated reports of one item stay visible: the four getter
  // calls must leave four entries, in call order.
  std::vector<TUID> reported;
  const TDependencyCallback deps([&](const TUID& uid) { reported.push_back(uid); });
  TTableItem* state = button->GetEndUserState(deps);
  EXPECT_EQ(button->GetEndUserState(deps), state);
  TTableItemSelectedValueIndexes* selected = button->GetSelectedValueIndexes(deps);
  EXPECT_EQ(button->GetSelectedValueIndexes(deps), selected);
  ASSERT_NE(dynamic_cast<TEndUserStateButton*>(state), nullptr);
  ASSERT_NE(dynamic_cast<TSelectedValueIndexesDummy*>(selected), nullptr);
  EXPECT_EQ(state->DisplayName(), "ControlEndUserStateButton");
  // The two companions live apart: the state in the global table, the selected values in the
  // control's own table.
  EXPECT_EQ(state->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(selected->DisplayName(), "ControlSelectedValuesButton");
  EXPECT_EQ(selected->Table(), Table);
  EXPECT_THAT(reported, testing::ElementsAre(state->UID(), state->UID(), selected->UID(), selected->UID()));
  auto* box = AddKind<TControlEditBox>("Edit", "Search");
  // Comparing the difference keeps the test independent of how many other references the two kinds
  // hold.
  EXPECT_EQ(box->GetCachedTableItemReferences().size(), button->GetCachedTableItemReferences().size() + 2)
      << "the edit box caches both";
}

}  // namespace
}  // namespace DudizezAzevoz
