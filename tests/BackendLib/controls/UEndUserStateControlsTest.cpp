/*
 * Tests the companion items that hold what an end user did to a check box, an edit box or a
 * button. The fixture adds a control and fetches its state item through GetEndUserState; the tests
 * then store values and watch the output, the initialized flag and the default comparison. A state
 * item computes from the held value when there is one and otherwise from the control's default
 * expression. Storing a different value or resetting a held one de-initializes the item, so the
 * next typed output is computed afresh. The last test covers the other companion, whose selection
 * is empty for these controls.
 */
#include "controls/UEndUserStateControls.h"

#include "controls/UControlButton.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlKindTesting.h"
#include "lu/exception.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UWithOutput.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

TEST(CheckBoxStateFromValues, FirstTextTicksForTrueOneAndMinusOne) {
  struct TCase {
    std::vector<std::string> texts;
    bool ticked;
  };
  // The first text alone decides: {"0", "1"} is unticked and {"1", "0"} is ticked. Case is
  // ignored, but spaces and leading zeros are not, so " true" and "01" stay unticked, and an empty
  // list is unticked too.
  const TCase cases[] = {
      {{"true"}, true}, {{"TRUE"}, true},    {{"tRuE"}, true},   {{"1"}, true}, {{"-1"}, true},
      {{"yes"}, false}, {{"0"}, false},      {{""}, false},      {{}, false},   {{" true"}, false},
      {{"01"}, false},  {{"0", "1"}, false}, {{"1", "0"}, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CheckBoxStateFromValues(c.texts), c.ticked) << testing::PrintToString(c.texts);
  }
}

class EndUserStateControls : public lu_test::ControlKindFixture {
 protected:
  TControlCheckBox* CheckBox(const std::string& defaultValue = "") {
    auto* box = AddKind<TControlCheckBox>("Checkbox", "Open");
    // An empty argument sets no default expression at all. That differs from passing a quoted
    // empty string, which sets an expression whose result is an empty text.
    if (!defaultValue.empty()) box->setDefaultValueExpression(defaultValue);
    return box;
  }
  TControlEditBox* EditBox(const std::string& defaultValue = "") {
    auto* box = AddKind<TControlEditBox>("Edit", "Search");
    if (!defaultValue.empty()) box->setDefaultValueExpression(defaultValue);
    return box;
  }
  // The cast to a reference throws std::bad_cast when the companion has another class, so a wrong
  // companion fails the test here instead of yielding a null pointer.
  static TEndUserStateCheckBox& StateOf(TControlCheckBox& box) {
    return dynamic_cast<TEndUserStateCheckBox&>(*box.GetEndUserState(NoDependencyTracking));
  }
  static TEndUserStateEditBox& StateOf(TControlEditBox& box) {
    return dynamic_cast<TEndUserStateEditBox&>(*box.GetEndUserState(NoDependencyTracking));
  }
};

// The companions of the three kinds, by the names their tables know them under.
TEST_F(EndUserStateControls, CompanionNamesAndTables) {
  struct TCase {
    const char* typeName;
    std::string state;
    std::string selectedValues;
  };
  const TCase cases[] = {
      {"Checkbox", "ControlUserStateCheckBox", "ControlSelectedValuesCheckBox"},
      {"Edit", "ControlEndUserStateEditBox", "ControlSelectedValuesEditBox"},
      {"Button", "ControlEndUserStateButton", "ControlSelectedValuesButton"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.typeName);
    auto* control = AddKind<TTableItemControl>(c.typeName, c.typeName);
    TTableItem* state = control->GetEndUserState(NoDependencyTracking);
    TTableItem* selected = control->GetSelectedValueIndexes(NoDependencyTracking);
    // The table gives each kept item a name of its own after the one it was made with.
    EXPECT_THAT(state->Name(), testing::StartsWith(c.state + "_"));
    EXPECT_EQ(state->DisplayName(), c.state);
    EXPECT_EQ(state->TempAttributeFor, taEndUserState);
    EXPECT_EQ(state->FAvailability, aaPrivate);
    // The two companions live in different tables: the end user's state in the data set's global
    // table, the selected values in the table of the control itself.
    EXPECT_EQ(state->Table(), DataSet.GetGlobalTable());
    EXPECT_EQ(selected->DisplayName(), c.selectedValues);
    EXPECT_EQ(selected->TempAttributeFor, taSelectedValueIndexes);
    EXPECT_EQ(selected->Table(), Table);
    EXPECT_NE(dynamic_cast<TSelectedValueIndexesDummy*>(selected), nullptr);
  }
}

// The default value decides the tick until the end user sets one; a failing default is unticked.
TEST_F(EndUserStateControls, CheckBoxDefaultsFromTheDefaultValue) {
  struct TCase {
    const char* name;
    std::string expression;
    bool ticked;
  };
  // Numbers and a boolean result tick the box just as text does. "1 +" does not evaluate and
  // "None" sets no expression; both end unticked instead of throwing.
  const TCase cases[] = {
      {"TrueText", "\"tRUE\"", true}, {"One", "1", true},        {"MinusOne", "-1", true},
      {"Boolean", "1 = 1", true},     {"Yes", "\"yes\"", false}, {"Zero", "0", false},
      {"EmptyText", "\"\"", false},   {"Fails", "1 +", false},   {"None", "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TControlCheckBox* box = CheckBox(c.expression);
    TEndUserStateCheckBox& state = StateOf(*box);
    EXPECT_EQ(state.DefaultState(NoDependencyTracking), c.ticked);
    EXPECT_EQ(state.TypedInitializedOutput()->Checked, c.ticked);
    EXPECT_TRUE(state.IsAtDefault(NoDependencyTracking));
    EXPECT_FALSE(state.HasState());
    // Every round adds a box under the same names, so the one just tested is removed before the
    // next is added.
    Table->RemoveAttributeNoGhost(box->UID());
  }
}

TEST_F(EndUserStateControls, StoringTheHeldValueAgainKeepsTheStateComputed) {
  TControlCheckBox* check = CheckBox("true");
  TEndUserStateCheckBox& checkState = StateOf(*check);
  checkState.setEndUserState(false);
  checkState.EnsureInitialized();
  // The held value is already false, so this store changes nothing and the computed output
  // survives. The later store of true differs from the held false and de-initializes the item,
  // although true is what the default gives.
  checkState.setEndUserState(false);
  EXPECT_TRUE(checkState.Initialized());
  EXPECT_FALSE(checkState.IsAtDefault(NoDependencyTracking));
  checkState.setEndUserState(true);
  EXPECT_FALSE(checkState.Initialized());
  EXPECT_TRUE(checkState.IsAtDefault(NoDependencyTracking)) << "held, and equal to the default";

  TControlEditBox* edit = EditBox();
  TEndUserStateEditBox& editState = StateOf(*edit);
  editState.setEndUserState("Gent");
  editState.EnsureInitialized();
  editState.setEndUserState("Gent");
  EXPECT_TRUE(editState.Initialized());
  editState.setEndUserState("gent");
  EXPECT_FALSE(editState.Initialized());
  EXPECT_EQ(editState.TypedInitializedOutput()->Text, "gent");
}

// A reset forgets the held value; the check box keeps its last tick, which no longer counts.
TEST_F(EndUserStateControls, ResetReturnsToTheDefault) {
  TControlCheckBox* check = CheckBox("0");
  TEndUserStateCheckBox& checkState = StateOf(*check);
  checkState.setEndUserState(true);
  EXPECT_TRUE(checkState.TypedInitializedOutput()->Checked);
  // The reset drops the held tick and makes the item compute again, now from the default
  // expression 0, which gives unticked.
  checkState.SetSelectionToDefault();
  EXPECT_FALSE(checkState.HasState());
  EXPECT_FALSE(checkState.TypedInitializedOutput()->Checked);
  checkState.EnsureInitialized();
  checkState.SetSelectionToDefault();
  EXPECT_TRUE(checkState.Initialized()) << "nothing held: nothing to reset";

  TControlEditBox* edit = EditBox("\"Gent\"");
  TEndUserStateEditBox& editState = StateOf(*edit);
  editState.setEndUserState("Luik");
  check->ResetSelection();
  edit->ResetSelection();
  EXPECT_EQ(editState.TypedInitializedOutput()->Text, "Gent");
  EXPECT_FALSE(checkState.HasState());
}

TEST_F(EndUserStateControls, EditBoxWithAFailingDefaultStartsEmpty) {
  TControlEditBox* edit = EditBox("1 +");
  TEndUserStateEditBox& state = StateOf(*edit);
  EXPECT_EQ(state.DefaultState(NoDependencyTracking), "");
  // An empty text is a held value of its own, so HasState turns true, while the state still equals
  // the empty default left by the failed expression.
  state.setEndUserState("");
  EXPECT_TRUE(state.HasState());
  EXPECT_TRUE(state.IsAtDefault(NoDependencyTracking));
}

// The texts describe the default when they would select it; no text at all is the unticked box and the
// empty text.
TEST_F(EndUserStateControls, DefaultValuesOfTexts) {
  TEndUserStateCheckBox& ticked = StateOf(*CheckBox("1"));
  EXPECT_FALSE(ticked.IsDefaultValues({}, NoDependencyTracking));
  EXPECT_TRUE(ticked.IsDefaultValues({"TRUE"}, NoDependencyTracking));
  EXPECT_TRUE(StateOf(*CheckBox()).IsDefaultValues({}, NoDependencyTracking));

  TEndUserStateEditBox& typed = StateOf(*EditBox("\"Gent\""));
  EXPECT_FALSE(typed.IsDefaultValues({}, NoDependencyTracking));
  EXPECT_TRUE(typed.IsDefaultValues({"Gent", "Luik"}, NoDependencyTracking));
  EXPECT_FALSE(typed.IsDefaultValues({"gent"}, NoDependencyTracking));
  EXPECT_TRUE(StateOf(*EditBox()).IsDefaultValues({}, NoDependencyTracking));
}

TEST_F(EndUserStateControls, ButtonStateIsAlwaysAtItsDefault) {
  auto* button = AddKind<TControlButton>("Button", "Go");
  auto& state = dynamic_cast<TEndUserStateButton&>(*button->GetEndUserState(NoDependencyTracking));
  std::vector<TUID> reported;
  // IsAtDefault must report the state's own UID to the callback, so that a caller tracking
  // dependencies is tied to this item even though the answer does not vary.
  EXPECT_TRUE(state.IsAtDefault(TDependencyCallback([&](const TUID& uid) { reported.push_back(uid); })));
  EXPECT_THAT(reported, testing::ElementsAre(state.UID()));
  state.SetSelectionToDefault();
  EXPECT_TRUE(state.HasState());
  EXPECT_TRUE(state.IsDefaultValues({"x"}, NoDependencyTracking));
  state.EnsureInitialized();
  EXPECT_TRUE(state.Initialized());
}

// The hash of the input tells a held value from none, and one value from another.
TEST_F(EndUserStateControls, InputHashFollowsTheHeldValue) {
  TEndUserStateCheckBox& check = StateOf(*CheckBox());
  TEndUserStateEditBox& edit = StateOf(*EditBox());
  check.EnsureInitialized();
  edit.EnsureInitialized();
  const auto hashes = [&] {
    // These are the hashes stored at initialization, so both items must be initialized after a
    // store before the hashes are read.
    return std::pair{check.FInitializationState.StoredInputHash(), edit.FInitializationState.StoredInputHash()};
  };
  const auto none = hashes();
  // False and the empty text are what the missing defaults give as well. The hash must still
  // change, because a held value equal to the default is not the same input as no held value.
  check.setEndUserState(false);
  edit.setEndUserState("");
  check.EnsureInitialized();
  edit.EnsureInitialized();
  const auto heldEmpty = hashes();
  EXPECT_NE(heldEmpty.first, none.first);
  EXPECT_NE(heldEmpty.second, none.second);
  check.setEndUserState(true);
  edit.setEndUserState("a");
  check.EnsureInitialized();
  edit.EnsureInitialized();
  EXPECT_NE(hashes().first, heldEmpty.first);
  EXPECT_NE(hashes().second, heldEmpty.second);
}

// A state whose control is gone, or is of another kind, cannot give a default.
TEST_F(EndUserStateControls, DefaultNeedsTheBasedOnControlOfItsKind) {
  TControlEditBox* edit = EditBox();
  // Builds a check box state on top of an edit box. DefaultState looks for a control of its own
  // kind and throws when the based-on item is another.
  auto* wrong = AddCacheableTemporaryBasedOnItem<TEndUserStateCheckBox>(*DataSet.GetGlobalTable(), "Wrong",
                                                                        taEndUserState, aaPrivate, *edit);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { wrong->DefaultState(NoDependencyTracking); }),
            "based-on table item not found or of wrong type");
}

// No value index is selected, so narrowing a record mask clears every record.
TEST_F(EndUserStateControls, DummySelectsNoValue) {
  TAttributePlain* city = Plain(adtString, {"Gent", "Luik", "Gent"}, "City");
  TControlEditBox* edit = EditBox();
  edit->SetAttribute({city->UID(), ""});
  TTableItemSelectedValueIndexes* selected = edit->GetSelectedValueIndexes(NoDependencyTracking);
  for (TValueIndex v : {-4, -3, -2, -1, 0, 1, 2}) EXPECT_FALSE(selected->IsValueIndexSelected(v)) << v;
  // Two records start set and one cleared, so the all-zero result shows that the set ones are
  // cleared and the cleared one is not switched on.
  TMemoryMappedFileArray<bool_t> mask{std::vector<bool_t>{1, 1, 0}};
  dynamic_cast<const TTableItemSelectedValueIndexes::TOutput&>(*selected->InitializedOutput())
      .ApplyToRecordMask(mask, *edit, NoDependencyTracking);
  EXPECT_THAT(std::vector<bool_t>(mask.data(), mask.data() + mask.size()), testing::ElementsAre(0, 0, 0));
}

}  // namespace
}  // namespace DudizezAzevoz
