/*
 * Checks how texts, default expressions and stored documents become the single tick of a check
 * box. Texts arrive from the viewer through SetFilterValue or from code through SetSelectedValue
 * and SetSelectedValues, and the default expression decides while nothing has been selected; most
 * tests read the outcome back through HasAnySelectedValue, which is true when the box is ticked.
 * The other tests cover what the control gives up, an attribute that turns into a filter
 * expression and a values expression that a load drops, and how its default value differs from
 * that of a combo box.
 */
#include "controls/UControlCheckBox.h"

#include "controls/UEndUserStateControls.h"
#include "fixtures/controls/ControlKindTesting.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

class ControlCheckBox : public lu_test::ControlKindFixture {
 protected:
  TControlCheckBox* Box() { return AddKind<TControlCheckBox>("Checkbox", "Open"); }
};

// What the viewer sends is stored as a tick; IsValueSelectable reads texts as a boolean does, so "-1"
// ticks the box yet is no selectable value.
TEST_F(ControlCheckBox, ViewerTextsTickTheBox) {
  struct TCase {
    std::string text;
    bool ticked;
    bool selectable;
    // The text as the log line shows it: letters and digits stay as they are, "-" becomes "%2D".
    std::string encoded;
  };
  const TCase cases[] = {
      {"TRUE", true, true, "TRUE"}, {"true", true, true, "true"},    {"1", true, true, "1"},
      {"-1", true, false, "%2D1"},  {"yes", false, false, "yes"},    {"0", false, true, "0"},
      {"", false, false, ""},       {"False", false, true, "False"},
  };
  TControlCheckBox* box = Box();
  for (const TCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    // Puts the box in the opposite state first, so that each case has to change it: "yes" does not
    // tick, so there the box starts ticked by "1".
    box->SetSelectedValue(c.ticked ? "0" : "1");
    // Read after the opposite state is set, so that only the change made by SetFilterValue counts.
    const uint64_t before = box->SelectionGeneration();
    const std::vector<std::string> lines = FilterValueLines([&] { box->SetFilterValue(c.text); });
    EXPECT_THAT(lines, testing::ElementsAre("Info: SetFilterValue: &filtername=" + URLEncode(box->UID().ToString()) +
                                            "&displayname=Open&newvalue=" + c.encoded));
    EXPECT_NE(box->SelectionGeneration(), before) << "readers of the selection see the change";
    EXPECT_EQ(box->HasAnySelectedValue(NoDependencyTracking), c.ticked);
    // An unticked box still gives one text, "False"; an empty list would be wrong here even though
    // HasAnySelectedValue is false.
    EXPECT_THAT(box->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
                testing::ElementsAre(c.ticked ? "True" : "False"));
    // The JSON value is a bare boolean, not the quoted text "True" or "False".
    EXPECT_THAT(box->WriteJSON(NoDependencyTracking).GetJSON(),
                testing::HasSubstr(std::string(R"("type":"checkbox","value":)") + (c.ticked ? "true" : "false")));
    // Selectable does not mean ticked: "0" and "False" are readable booleans that untick the box,
    // while "yes" and the empty text are no booleans at all.
    EXPECT_EQ(box->IsValueSelectable(c.text, NoDependencyTracking), c.selectable);
  }
}

TEST_F(ControlCheckBox, SelectionFollowsTheFirstTextAndResetsToUnticked) {
  TControlCheckBox* box = Box();
  box->setDefaultValueExpression("true");
  // Nothing has been selected yet, so the default expression decides; the explicit selections
  // below take its place.
  EXPECT_TRUE(box->HasAnySelectedValue(NoDependencyTracking)) << "the default ticks it";
  // Only the first text counts, so "0" unticks the box although "1" follows it.
  box->SetSelectedValues({"0", "1"}, StandardFormatSettings);
  EXPECT_FALSE(box->HasAnySelectedValue(NoDependencyTracking));
  // Ticks the box again, so that an empty list that wrongly unticked it would show.
  box->SetSelectedValues({"1"}, StandardFormatSettings);
  box->SetSelectedValues({}, StandardFormatSettings);
  EXPECT_TRUE(box->HasAnySelectedValue(NoDependencyTracking)) << "an empty list changes nothing";
  // Despite the name, the default "true" is not evaluated here: the call leaves the box unticked.
  box->SetSelectionToDefault();
  EXPECT_FALSE(box->HasAnySelectedValue(NoDependencyTracking)) << "unticked, not the default";
}

// A warning of the default leaves its value standing; an error fails the default.
TEST_F(ControlCheckBox, ADefaultThatOnlyWarnsStillTicksTheBox) {
  TControlCheckBox* box = Box();
  struct TCase {
    const char* name;
    std::string expression;
    bool ticked;
  };
  // The first condition is false, so the expression yields 2.5, and 2.5 > 1 ticks the box. The
  // second lacks its right operand and gives no value, which leaves the box unticked.
  const TCase cases[] = {
      {"a warning", "if(false, currency(1), 2.5) > 1", true},
      {"an error", "1 +", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    box->setDefaultValueExpression(c.expression);
    // One box serves both cases, so the reset lets the second show its own default instead of the
    // tick of the first.
    box->ResetSelection();
    EXPECT_EQ(box->HasAnySelectedValue(NoDependencyTracking), c.ticked);
  }
}

// A check box refuses attributes; one from an older document becomes the test of the filter.
TEST_F(ControlCheckBox, AttributeBecomesTheDefaultFilterExpression) {
  TAttributePlain* open = Plain(adtBoolean, {"True", "False", "True"}, "IsOpen");
  TControlCheckBox* box = Box();
  box->SetAttribute({open->UID(), ""});
  EXPECT_TRUE(box->FAttributeName.UID.empty()) << "refused";
  // With the attribute refused there is nothing to build a test from, and the filter expression
  // stays empty.
  box->SetFilterExpressionToDefault();
  EXPECT_EQ(box->FFilterExpression.Text(), "");

  // Written straight to the field, past the refusal in SetAttribute, to imitate a control that
  // still carries an attribute.
  box->FAttributeName = {open->UID(), ""};
  box->SetFilterExpressionToDefault();
  // An unticked box passes each record through the first half; a ticked one passes the records
  // where the attribute is true. The attribute is cleared afterwards, as its test now lives in the
  // expression.
  EXPECT_EQ(box->FFilterExpression.Text(),
            "not hasanyselectedvalue(selfcontrol) or " + AttributeReferenceText(*open, true, 'A'));
  EXPECT_TRUE(box->FAttributeName.UID.empty());
  EXPECT_EQ(box->GetDefaultFilterExpression(NoDependencyTracking), "true");
}

TEST_F(ControlCheckBox, LoadingDropsTheValuesExpression) {
  TControlCheckBox* saved = Box();
  saved->FValuesExpression.SetText("list(\"a\")");
  auto node = std::make_shared<TBXMLNode>("Control");
  saved->tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  TControlCheckBox* loaded = AddKind<TControlCheckBox>("Checkbox", "Loaded");
  // The node holds the UID of the saved box. It is replaced by that of the loading box, so that
  // two controls in one table do not end up with the same UID.
  node->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
  loaded->tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  EXPECT_EQ(loaded->FValuesExpression.Text(), "");
}

// The check box evaluates its default once and takes the display text of the result; the other kinds
// give the empty value its special text.
TEST_F(ControlCheckBox, DefaultValueIsOneEvaluationsDisplayText) {
  TAttributePlain* open = Plain(adtBoolean, {"True", "False", "True"}, "IsOpen");
  TControlCheckBox* box = Box();
  // Set directly, because SetAttribute refuses an attribute on a check box.
  box->FAttributeName = {open->UID(), ""};
  struct TCase {
    const char* name;
    std::string expression;
    std::vector<std::string> texts;
    bool failed;
  };
  const TCase cases[] = {
      {"True", "1 = 1", {"True"}, false},
      {"EmptyValue", "null", {""}, false},
      {"Fails", "1 +", {}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    box->setDefaultValueExpression(c.expression);
    const TDefaultValues values = box->GetDefaultValues(box->TypeName(), NoDependencyTracking);
    EXPECT_EQ(values.Texts, c.texts);
    EXPECT_EQ(!values.Errors.empty(), c.failed);
  }
  box->setDefaultValueExpression("null");
  // The kind is passed by name, so the same box can be asked as a combo box: null now gives the
  // special text for empty values, where the check box gave "".
  EXPECT_EQ(box->GetDefaultValues("LUComboBox", NoDependencyTracking).Texts,
            std::vector<std::string>{ControlEmptyValueText});
}

}  // namespace
}  // namespace DudizezAzevoz
