/*
 * Drives the shared behaviour of TTableItemControl through TTestControl, a small subclass whose
 * selection is a plain set and which records the texts and hash inputs it receives. The fixture
 * gives each test a table that owns the controls and attributes added to it, and the tests then
 * set fields or call setters and check lookups, expressions, linked filters, hashes and JSON. A
 * second fixture saves a control to an XML node, may edit that node, and loads it at a chosen
 * format version. Initialization is lazy, so a test that sets an expression field directly may
 * need DeInitialize or EnsureInitialized before it reads a computed flag.
 */
#include "controls/UTableItemControl.h"

#include "UStreams.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemEndUserState.h"
#include "controls/UUserFilterSettings.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "merge/UThreewayMerge.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

// A control kind of the tests: it selects the value indexes it is given and records the texts set
// on it.
class TTestControl : public TControlFilter {
 public:
  // Controls are usually built with a null table and attached later by AddAttribute; only the
  // merge test passes a table here.
  explicit TTestControl(TTable* table = nullptr, int32_t arity = 1) : TControlFilter(table, arity) {}

  // The selection is whatever a test puts here. SetSelectedValues does not change it, so a test
  // can make several calls against the same starting selection.
  std::set<TValueIndex> Selected;
  std::vector<std::vector<std::string>> SetTexts;
  // Seed and Base are written by HashOutput and hold nothing useful until a hash has been asked
  // for.
  luhash_t Seed{};
  luhash_t Base{};
  // Not owned. Null means that the control has no end-user state item, which is a case of its own
  // in the reset test.
  TTableItem* State = nullptr;

  std::string TypeName() const override { return "TTestControl"; }
  bool HasAnySelectedValue(const TDependencyCallback&) const override { return !Selected.empty(); }
  bool IsValueIndexSelected(TValueIndex v) const override { return Selected.contains(v); }
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings&) override {
    // Each call adds one entry, even when the texts equal the last ones, so the size of SetTexts
    // tells how often a selection was pushed.
    SetTexts.push_back(texts);
  }
  TTableItem* GetEndUserState(const TDependencyCallback&) override { return State; }
  luhash_t HashOutput(const luhash_t& seed) override {
    Seed = seed;
    // The item-level hash is taken separately with the same seed, because the control's own hash
    // starts from it and the hash test has to rebuild that input.
    Base = TTableItem::HashOutput(seed);
    return TTableItemControl::HashOutput(seed);
  }

 protected:
  void InitializeImpl() override {
    // Evaluates the enabled expression into FEnabled, so that flag is current only after
    // initialization.
    UpdateEnabled();
    SetComputedDisplaySettings(TDisplaySettings());
  }
};

// An end-user state of the tests: it holds a state or none.
class TTestEndUserState : public TTableItemEndUserState {
 public:
  bool Held = false;
  int32_t Resets = 0;

  std::string TypeName() const override { return "TTestEndUserState"; }
  void SetSelectionToDefault() override {
    // Counted so that a test can tell a reset from a state that merely held nothing.
    ++Resets;
    Held = false;
  }
  bool IsAtDefault(const TDependencyCallback&) override { return !Held; }
  bool HasState() const override { return Held; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback&) override {
    return texts.empty();
  }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// A second class, for copies between kinds.
class TOtherTestControl : public TTestControl {
 public:
  using TTestControl::TTestControl;
  // The differing type name is what makes an Assign between the two classes a copy between kinds.
  std::string TypeName() const override { return "TOtherTestControl"; }
};

// An attribute whose exact lookup misses every text.
class TMissingExactAttribute : public TAttributePlain {
 public:
  using TAttributePlain::TAttributePlain;
  std::string TypeName() const override { return "AttributePlain"; }
  // -1 is the answer for a text that is not found, so FindValueIndex has to get its result in
  // another way.
  TValueIndex StringToValueIndexExact(const std::string&) const override { return -1; }
};

class TableItemControl : public lu_test::AttributeFixture {
 protected:
  void SetUp() override {
    AttributeFixture::SetUp();
    // Three records; the recordcount cases of the default value test expect the text 3 because of
    // this number.
    MakeTable(3);
    App.Opened = true;
  }

  // The table takes ownership, so the returned pointer lives until the item is removed or the
  // table goes. UIDs are chosen by the caller and must differ within a table. The cast relies on
  // AddAttribute handing back the very item it was given.
  TTestControl* AddControl(const std::string& name, TUID uid, int32_t arity = 1) {
    auto control = std::make_unique<TTestControl>(nullptr, arity);
    control->SetUID(uid);
    control->SetName(name);
    control->FDisplayName = name;
    return static_cast<TTestControl*>(Table->AddAttribute(std::move(control), false, false));
  }
  // The UID is fixed, so a test that calls this more than once has to remove the earlier control
  // first, as the self-link test does in its loop.
  TTestControl* Control(const std::string& name = "C") { return AddControl(name, TUID(0xC0, 1)); }
};

TEST(ControlFactory, NamesCompareExactlyAndUnbuiltKindsAreRefused) {
  struct TCase {
    const char* name;
    const char* typeName;
    const char* message;
  };
  // The report names the control base wherever the kinds are made.
  const char* const notKnown = "UTableItemControl.cpp(126): Assertion failed: false.\n\nControl type not known.\n";
  const TCase cases[] = {
      {"LowerCase", "combobox", notKnown},
      {"Unknown", "Slider", notKnown},
      {"Empty", "", notKnown},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<TTableItemControl> made;
    // The failed assertion also writes a report to stderr, which is captured here to keep it out
    // of the test output. The exception is caught inside the lambda, so the capture ends normally.
    const std::string report = lu_test::CapturedStderr([&] {
      try {
        // When the call throws, the assignment never happens and made stays null, which the check
        // after the capture relies on.
        made = CreateControlByTypeName(c.typeName, nullptr);
        ADD_FAILURE() << "made a control";
      } catch (const std::exception& e) {
        // Only the start of the message is compared. It contains the source line of the assertion,
        // so moving that assertion within UTableItemControl.cpp means changing the expected text
        // too.
        EXPECT_THAT(e.what(), testing::StartsWith(c.message));
      }
    });
    EXPECT_EQ(made, nullptr);
  }
}

// Each kind's type name, in the order the designer's names compare, makes the class registered under
// the kind's name and shown under its human name.
TEST(ControlFactory, EveryTypeNameMakesItsKind) {
  const struct {
    const char* typeName;
    const char* registered;
    const char* human;
  } kinds[] = {
      {"Combobox", "LUComboBox", "Combo box"},
      {"Datepicker", "LUDatePicker", "Date picker"},
      {"Checkbox", "LUCheckBox", "Check box"},
      {"Listbox", "LUListBox", "List box"},
      {"Checkedlistbox", "LUCheckedListBox", "Checked list box"},
      {"Button", "LUExecuteActionButton", "Button"},
      {"Switch", "LUControlSwitch", "Attribute selector"},
      {"Edit", "LUEditBox", "Edit box"},
      {"Search", "LUSearchBox", "Search box"},
      {"Period", "LUControlPeriod", "Period filter"},
      {"RangeSelector", "LURangeSelector", "Range filter"},
      {"ProcessFilter", "LUProcessFilter", "Process filter"},
  };
  std::vector<std::string_view> typeNames;
  for (const auto& kind : kinds) {
    typeNames.emplace_back(kind.typeName);
    const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName(kind.typeName, nullptr);
    // The made object is looked up in two registries, one for the class name and one for the human
    // name, so a kind missing from either fails here.
    EXPECT_EQ(TTableItem::TypeList().TypeNameOf(made.get()), kind.registered) << kind.typeName;
    EXPECT_EQ(TableItemTypeHumanNames.TypeNameOf(made.get()), kind.human) << kind.typeName;
  }
  // The whole list is compared, order included. A new kind therefore needs a row at the matching
  // position, not just an entry in the factory.
  EXPECT_EQ(ControlTypeNames(), typeNames);
}

TEST_F(TableItemControl, DefaultValueSettingsFollowTheArity) {
  // Arity 0 means the control returns nothing, 1 a single value and 2 a list; the expression
  // settings of the default value follow from that.
  EXPECT_EQ(TTableItemControl::DefaultValueSettings(0).FReturnScalarOrList, eslNone);
  EXPECT_EQ(TTableItemControl::DefaultValueSettings(0).FReturnType, ertNone);
  EXPECT_EQ(TTableItemControl::DefaultValueSettings(1).FReturnScalarOrList, eslScalar);
  EXPECT_EQ(TTableItemControl::DefaultValueSettings(2).FReturnScalarOrList, eslList);
  EXPECT_EQ(TTableItemControl::DefaultValueSettings(2).FReturnType, ertAny);
  TTestControl fresh;
  EXPECT_TRUE(fresh.FEnabled);
  EXPECT_EQ(fresh.FMaxItems, 8);
  // 17 is binary 10001, so exactly two scope bits, 0 and 4, are set.
  EXPECT_EQ(fresh.VisibilityExpressionSettings().AllowedScopes.Bits(), 17u);
}

TEST_F(TableItemControl, FindValueIndexTriesSpecialTextsThenTheAttribute) {
  // A value's index is its position in this list, so b is 1. The special texts map to fixed
  // negative indexes and never reach the attribute.
  TAttributePlain* attribute = Plain(adtString, {"a", "b", "c"});
  TTestControl* control = Control();
  control->FAttributeName.UID = attribute->UID();
  struct TCase {
    const char* name;
    std::string text;
    TValueIndex expected;
  };
  const TCase cases[] = {
      {"OtherNegative", "Other Negative value", -4},
      {"Empty", "LU_N_u_l_l_Cluster_#10", -2},
      {"Error", "LU_E_r_r_o_r_Cluster_#10", -3},
      {"Value", "b", 1},
      {"NoValue", "zz", -1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control->FindValueIndex(c.text, NoDependencyTracking), c.expected);
  }
  EXPECT_TRUE(control->IsValueSelectable("c", NoDependencyTracking));
  EXPECT_FALSE(control->IsValueSelectable("zz", NoDependencyTracking));

  // Set by hand, without building a real circle. The text b, which gave 1 just above, now gives
  // -4, a different answer from the -1 of an ordinary miss.
  control->FCircularReference = true;
  EXPECT_EQ(control->FindValueIndex("b", NoDependencyTracking), -4) << "a circular control knows no value";
}

TEST_F(TableItemControl, ValueTextsAndDataTypeOfTheValues) {
  TAttributePlain* attribute = Plain(adtString, {"a", "b"});
  TTestControl* control = Control();
  // Without an attribute there are no values to take a type from, so the special type is returned
  // instead of a failure.
  EXPECT_EQ(control->GetValuesDataType(NoDependencyTracking), adtSpecialValue);
  EXPECT_EQ(control->ValueIndexToString(0, NoDependencyTracking), "") << "no attribute, no texts";
  control->FAttributeName.UID = attribute->UID();
  EXPECT_EQ(control->GetValuesDataType(NoDependencyTracking), adtString);
  // The text form is meant for lookups and the display form for people. -2 and -3 come back from
  // their texts through FindValueIndex, but -1 does not: its text is the one that FindValueIndex
  // answers with -4.
  struct TCase {
    const char* name;
    TValueIndex valueIndex;
    std::string text;
    std::string display;
  };
  const TCase cases[] = {
      {"Value", 1, "b", "b"},
      {"Empty", -2, "LU_N_u_l_l_Cluster_#10", ""},
      {"Error", -3, "LU_E_r_r_o_r_Cluster_#10", "Error"},
      {"Unknown", -1, "Other Negative value", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(control->ValueIndexToString(c.valueIndex, NoDependencyTracking), c.text);
    EXPECT_EQ(control->ValueIndexToDisplayString(c.valueIndex, NoDependencyTracking), c.display);
  }
}

TEST_F(TableItemControl, FindValueIndexUnderAValuesExpressionAndWithoutAttribute) {
  TAttributePlain* attribute = Plain(adtString, {"a"});
  TTestControl* control = Control();
  control->FAttributeName.UID = attribute->UID();
  // A values expression takes precedence over the attribute, even though the attribute's UID is
  // still set. That is why the text a, a value of the attribute, is a miss below.
  control->SetValuesExpression("{1, 2}");
  EXPECT_EQ(control->FindFilterAttribute(), nullptr) << "the values come from the expression";
  EXPECT_EQ(control->FindValueIndex("", NoDependencyTracking), -4);
  EXPECT_EQ(control->FindValueIndex("a", NoDependencyTracking), -1);

  TTestControl* bare = AddControl("Bare", TUID(0xC1, 1));
  // With nothing to look in, an empty text gives -4, while any text still counts as selectable.
  EXPECT_EQ(bare->FindValueIndex("", NoDependencyTracking), -4);
  EXPECT_TRUE(bare->IsValueSelectable("anything", NoDependencyTracking));
}

// The exact lookup should find every value text; when it does not, the check is reported and the
// lookup still answers, so the request goes on.
TEST_F(TableItemControl, FindValueIndexReportsAMissedExactLookupOnceAndAnswers) {
  // The table owns the attribute; the raw pointer is kept only to read its UID.
  auto* attribute = static_cast<TMissingExactAttribute*>(Table->AddAttribute(
      std::make_unique<TMissingExactAttribute>(nullptr, "M", adtString, std::vector<std::string>{"x", "y", "z"}), false,
      false));
  TTestControl* control = Control();
  control->FAttributeName.UID = attribute->UID();
  // A start value that no lookup in these tests returns, so the 1 below can only come from the
  // call.
  TValueIndex found = -9;
  const std::string report =
      lu_test::CapturedStderr([&] { found = control->FindValueIndex("y", NoDependencyTracking); });
  EXPECT_EQ(found, 1);
  const std::string check = "Should be handled in previous case";
  // The search below starts one past this position. With npos the sum would wrap to 0 and a
  // missing report would look like one that was made once, so the test must stop here.
  ASSERT_NE(report.find(check), std::string::npos) << report;
  EXPECT_EQ(report.find(check, report.find(check) + 1), std::string::npos) << "reported once";
}

TEST_F(TableItemControl, FilterAttributeOnlyFromItsOwnOrTheGlobalTable) {
  TAttributePlain* own = Plain(adtString, {"a"});
  lu_test::tables::TTestTable* ownTable = Table;
  lu_test::tables::TTestTable* other = AddTestTable("Other", TUID::CreateUnique(), 1);
  TAttributePlain* foreign = lu_test::AddPlainAttribute(other, "F", adtString, {"f"});
  // AddControl adds to whichever table this member points to. It has to be the first table when
  // the control is made, or own and foreign would swap roles.
  Table = ownTable;
  TTestControl* control = Control();
  control->FAttributeName.UID = own->UID();
  EXPECT_EQ(control->FindFilterAttribute(), own);
  // The attribute exists, but in another ordinary table, so the reference is treated as if it
  // named nothing.
  control->FAttributeName.UID = foreign->UID();
  EXPECT_EQ(control->FindFilterAttribute(), nullptr);
  control->FAttributeName.UID = TUID::BrokenReference();
  EXPECT_NE(control->FindFilterAttribute(), nullptr) << "the broken reference resolves from any table";
}

TEST_F(TableItemControl, SettersDeInitializeOnChangeOnly) {
  TAttributePlain* attribute = Plain(adtString, {"a"});
  TTestControl* control = Control();
  struct TCase {
    const char* name;
    std::function<void()> change;
    bool deInitializes;
  };
  // The starting values are set before the cases run, so that each row named Same repeats a value
  // that is already there.
  control->SetAttribute({{attribute->UID(), "A"}});
  control->setFilterExpression("true");
  control->SetValuesExpression("");
  // This setter differs from the others: it de-initializes even when the text is unchanged, which
  // the last row expects.
  control->setDefaultValueExpression("1");
  const TCase cases[] = {
      {"SameAttributeOtherName",
       [&] {
         control->SetAttribute({{attribute->UID(), "Renamed"}});
       },
       false},
      {"OtherAttribute",
       [&] {
         control->SetAttribute({{TUID(0xAB, 1), "X"}});
       },
       true},
      {"SameFilterExpression", [&] { control->setFilterExpression("true"); }, false},
      {"OtherFilterExpression", [&] { control->setFilterExpression("false"); }, true},
      {"SameValuesExpression", [&] { control->SetValuesExpression(""); }, false},
      {"SameDefaultValue", [&] { control->setDefaultValueExpression("1"); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs an initialized control to start from. Otherwise the effect of an earlier
    // change would still show and a setter that does nothing would seem to de-initialize.
    control->EnsureInitialized();
    c.change();
    EXPECT_EQ(!control->Initialized(), c.deInitializes);
  }
  // The cases share one control and run in order, so the UID left at the end is the one set by
  // OtherAttribute. The row with the same UID must come before it.
  EXPECT_EQ(control->FAttributeName.UID, TUID(0xAB, 1));
}

TEST_F(TableItemControl, SameAttributeUIDKeepsTheOldName) {
  TTestControl* control = Control();
  control->SetAttribute({{TUID(0xAA, 1), "Old"}});
  // Only the UIDs are compared. With equal UIDs the setter returns without taking the new name.
  control->SetAttribute({{TUID(0xAA, 1), "New"}});
  EXPECT_EQ(control->FAttributeName.Name, "Old");
}

TEST_F(TableItemControl, InactiveOnlyWithoutSelectionAndWithAnEmptyFilterText) {
  TTestControl* control = Control();
  EXPECT_TRUE(control->IsInactive(NoDependencyTracking));
  control->setFilterExpression(" ");
  EXPECT_FALSE(control->IsInactive(NoDependencyTracking)) << "a blank is a filter expression";
  // The filter text is emptied again so that the selection alone accounts for the next result.
  control->setFilterExpression("");
  control->Selected = {0};
  EXPECT_FALSE(control->IsInactive(NoDependencyTracking));
}

TEST_F(TableItemControl, DefaultFilterExpressionNamesTheAttribute) {
  TAttributePlain* attribute = Plain(adtString, {"a"});
  TTestControl* control = Control();
  // Without an attribute there is nothing to filter on, so the default lets every record through.
  EXPECT_EQ(control->GetDefaultFilterExpression(NoDependencyTracking), "true");
  control->FAttributeName.UID = attribute->UID();
  // Only the ending is fixed here; how the attribute is written in front of it is left open.
  EXPECT_THAT(control->GetDefaultFilterExpression(NoDependencyTracking),
              testing::EndsWith(" in selected(selfcontrol)"));
}

TEST_F(TableItemControl, EnabledAndVisible) {
  TTestControl* control = Control();
  EXPECT_TRUE(control->IsVisible());
  control->FEnabledExpression.SetText("false");
  // SetText on the field bypasses the setters and leaves the control initialized with the old
  // result. DeInitialize makes the new expression count.
  control->DeInitialize("test");
  EXPECT_FALSE(control->IsEnabled(NoDependencyTracking));
  EXPECT_FALSE(control->IsVisible()) << "without a visibility expression shown exactly when enabled";
  // With a visibility expression the two questions part: the control stays disabled, yet it is
  // shown.
  control->FVisibilityExpression.SetText("true");
  EXPECT_TRUE(control->IsVisible());
  // An incomplete expression cannot be evaluated. The control then counts as disabled and no error
  // reaches the caller.
  control->FEnabledExpression.SetText("1 +");
  EXPECT_FALSE(control->IsEnabled(NoDependencyTracking)) << "an expression that fails disables";
}

TEST_F(TableItemControl, SelectedTextsGoToLinkedControlsAndDeselectKeepsOrder) {
  TAttributePlain* attribute = Plain(adtString, {"a", "b", "c"});
  TTestControl* control = Control();
  TTestControl* linked = AddControl("L", TUID(0xC2, 1));
  control->FAttributeName.UID = attribute->UID();
  // One entry names a control, one a UID that nothing in the table has, and one an attribute. Only
  // the first can receive texts.
  control->FLinkedFilters = {TControlRef{{linked->UID(), "L"}}, TControlRef{{TUID(0xDE, 1), "Gone"}},
                             TControlRef{{attribute->UID(), "A"}}};
  // Indexes 0 and 2 become the texts a and c. Texts are passed on, not indexes, because a linked
  // control may number its values differently.
  control->Selected = {0, 2};
  control->PropagateToLinkedFilters();
  ASSERT_EQ(linked->SetTexts.size(), 1u) << "missing and non-control entries are skipped";
  EXPECT_EQ(linked->SetTexts[0], (std::vector<std::string>{"a", "c"}));

  // From a and c, a is taken out and the unknown zz is ignored, which leaves c. The result goes to
  // SetSelectedValues, which here only records it.
  control->DeselectValues({"a", "zz"});
  ASSERT_EQ(control->SetTexts.size(), 1u);
  EXPECT_EQ(control->SetTexts[0], (std::vector<std::string>{"c"}));
  // Selected still holds 0 and 2, so this call starts again from a and c, not from the result of
  // the call before.
  control->DeselectValues({"zz"});
  EXPECT_EQ(control->SetTexts[1], (std::vector<std::string>{"a", "c"})) << "set even when nothing changes";

  // The linked control received texts but has no selected index, so its range is not valid and its
  // bounds should not be read.
  const TSelectedRange none = linked->GetSelectedRange(NoDependencyTracking);
  EXPECT_FALSE(none.Valid);
}

TEST_F(TableItemControl, SelectedRangeIsLastThenFirst) {
  TAttributePlain* attribute = Plain(adtInteger, {"3", "7", "9"});
  TTestControl* control = Control();
  control->FAttributeName.UID = attribute->UID();
  // The selected values are 3 and 7. The set is walked in rising index order, so the first gives
  // the minimum and the last the maximum; 9 is not selected and plays no part.
  control->Selected = {0, 1};
  const TSelectedRange range = control->GetSelectedRange(NoDependencyTracking);
  EXPECT_TRUE(range.Valid);
  EXPECT_EQ(range.Maximum, 7);
  EXPECT_EQ(range.Minimum, 3);
}

TEST_F(TableItemControl, AssignNeedsAControlAndKeepsTheKindsDefaultSettings) {
  TTestControl* button = AddControl("Button", TUID(0xB0, 1), 0);
  auto list = std::make_unique<TOtherTestControl>(nullptr, 2);
  list->FDefaultValue.SetText("{1, 2}");
  list->FFilterComment = "hint";
  list->FMaxItems = 3;
  list->FLinkedFilters = {TControlRef{{TUID(0xC3, 1), "X"}}};
  // The text of the default value is copied, but its settings stay those of the target's arity. A
  // button of arity 0 still returns nothing after taking over the text of a list.
  button->Assign(*list, false);
  EXPECT_EQ(button->FDefaultValue.Text(), "{1, 2}");
  EXPECT_EQ(button->FDefaultValue.Settings().FReturnScalarOrList, eslNone);
  EXPECT_EQ(button->FFilterComment, "hint");
  EXPECT_EQ(button->FMaxItems, 3) << "through AssignProperties";
  EXPECT_TRUE(button->FLinkedFilters.empty()) << "linked filters are not copied";

  TTableItem* plain = Plain(adtString, {"a"});
  // The source must be a control; an ordinary attribute is refused with an assertion report.
  EXPECT_THAT(lu_test::AssertionReport([&] { button->Assign(*plain, false); }),
              testing::HasSubstr("Please use a control for this assign"));
}

TEST_F(TableItemControl, OutputHashIsTheHashOfItsBlock) {
  TAttributePlain* attribute = Plain(adtString, {"a", "b"});
  // Rebuilds the 64 bytes that are hashed: 0 to 15 the item-level hash, 16 to 23 the enabled flag,
  // 24 to 31 a constant 1, 32 to 47 the seed and 48 to 63 the hash of the filter attribute. The
  // integers are copied in the machine's own byte order. A change to this layout changes the hash
  // of every control.
  const auto expected = [](const TTestControl& control, const luhash_t& attributeHash) {
    uint8_t block[64];
    const uint64_t enabled = control.FEnabled ? 1 : 0;
    const uint64_t one = 1;
    std::memcpy(block, &control.Base, 16);
    std::memcpy(block + 16, &enabled, 8);
    std::memcpy(block + 24, &one, 8);
    std::memcpy(block + 32, &control.Seed, 16);
    std::memcpy(block + 48, &attributeHash, 16);
    return HashBytes(block, 64);
  };
  TTestControl* bare = Control();
  // OutputHash has to run before expected, since it is what makes HashOutput fill in Seed and
  // Base.
  const luhash_t bareHash = bare->OutputHash();
  EXPECT_EQ(bareHash, expected(*bare, luhash_t{})) << "16 zero bytes without filter attribute";

  TTestControl* filtering = AddControl("F", TUID(0xC4, 1));
  filtering->FAttributeName.UID = attribute->UID();
  filtering->FEnabledExpression.SetText("false");
  const luhash_t filteringHash = filtering->OutputHash();
  // The attribute's hash is part of the block, so a change in the attribute also changes the hash
  // of a control that filters on it.
  EXPECT_EQ(filteringHash, expected(*filtering, attribute->OutputHash()));
  // Shows that the flag in this block was 0, so the enabled state takes part in the hash too.
  EXPECT_FALSE(filtering->FEnabled);
  EXPECT_NE(filteringHash, bareHash);
}

TEST_F(TableItemControl, JSONKeysInOrderAndEnabledAlwaysTrue) {
  TTestControl* control = Control();
  control->FEnabledExpression.SetText("false");
  control->FFilterComment = "Pick one";
  control->FUserFilterKind = ufFiltered;
  const std::string json = control->WriteJSON(NoDependencyTracking).GetJSON();
  const std::vector<std::string> keys = {"itemid",   "isuser",       "isselection",  "attrid",      "datatype",
                                         "label",    "internalname", "hint",         "enabled",     "canremove",
                                         "hidename", "tsndsep",      "canbechanged", "hasurlaction"};
  size_t at = 0;
  for (const std::string& key : keys) {
    // The search starts at the key found before. A key that stands earlier than its predecessor is
    // therefore not found, which is how the order is checked.
    const size_t found = json.find("\"" + key + "\":", at);
    ASSERT_NE(found, std::string::npos) << key << " in order in " << json;
    at = found;
  }
  // The key does not follow FEnabled, which is false here. A reader of the JSON cannot learn from
  // it that the control is disabled.
  EXPECT_THAT(json, testing::HasSubstr(R"("enabled":true)"));
  EXPECT_THAT(json, testing::HasSubstr(R"("isselection":true)"));
  EXPECT_THAT(json, testing::HasSubstr(R"("hint":"Pick one")"));
  EXPECT_FALSE(control->FEnabled) << "the control itself is disabled";
}

// The end user may remove their own filters and their selection filters, no other control.
TEST_F(TableItemControl, CanRemoveTheEndUsersOwnFilters) {
  TTestControl* own = AddControl("Own", TUID(0xC5, 1));
  TTestControl* designed = AddControl("Designed", TUID(0xC6, 1));
  own->FIsUserFilter = true;
  // The control carries the user filter flag and is also listed with the application; the designed
  // control has neither.
  App.UserFilters.push_back({own->UID(), ""});
  EXPECT_THAT(own->WriteJSON(NoDependencyTracking).GetJSON(), testing::HasSubstr(R"("canremove":true)"));
  EXPECT_THAT(designed->WriteJSON(NoDependencyTracking).GetJSON(), testing::HasSubstr(R"("canremove":false)"));
}

// An end-user filter the application made may be changed where the application makes numeric end-user
// filters range selectors; whether end users may add filters does not decide it.
TEST_F(TableItemControl, CanBeChangedFollowsTheRangeSliderSetting) {
  TTestControl* made = AddControl("Made", TUID(0xC7, 1));
  // This mark is what sets the control apart from the designed one, whose canbechanged stays false
  // in each row.
  made->TempAttributeFor = taUserFilter;
  TTestControl* designed = AddControl("Designed", TUID(0xC8, 1));
  const struct {
    const char* name;
    bool rangeSliders;
    bool userFiltersAllowed;
    bool expected;
  } rows[] = {
      {"RangeSliders", true, true, true},
      {"NoRangeSliders", false, true, false},
      {"RangeSlidersWithoutUserFilters", true, false, true},
  };
  for (const auto& row : rows) {
    App.Settings.UserFilterEnableRangeSlider = row.rangeSliders;
    App.AllowUserFilters = row.userFiltersAllowed;
    const std::string expected = std::string(R"("canbechanged":)") + (row.expected ? "true" : "false");
    EXPECT_THAT(made->WriteJSON(NoDependencyTracking).GetJSON(), testing::HasSubstr(expected)) << row.name;
    EXPECT_THAT(designed->WriteJSON(NoDependencyTracking).GetJSON(), testing::HasSubstr(R"("canbechanged":false)"))
        << row.name;
  }
}

// A step kind named like the one that opens a web site; the registry's own is not built.
struct TNamedStep : TActionStep {
  std::string Name;
  explicit TNamedStep(std::string name) : Name(std::move(name)) {}
  void Execute(const TActionAndScope&, TActionExecutionContext&) override { FExecuted = true; }
  // HasUrlAction is decided by this registered name, so a step made here passes for any kind a
  // case names.
  std::string RegisteredName() const override { return Name; }
};

TEST_F(TableItemControl, HasUrlActionFollowsTheAttachedActionsFirstStep) {
  struct TCase {
    const char* name;
    std::vector<std::string> steps;  // empty: no action attached
    bool attach;
    bool expected;
  };
  const TCase cases[] = {
      {"no action", {}, false, false},
      {"opens a web site first", {"ActionOpenWebsite", "Other"}, true, true},
      {"opens a web site second", {"Other", "ActionOpenWebsite"}, true, false},
      {"no steps", {}, true, false},
  };
  int32_t at = 0;
  for (const TCase& c : cases) {
    // The counter rises once per case and serves the control's UID and the UID and name of its
    // action, so nothing collides in the shared table.
    TTestControl* control = AddControl(c.name, TUID(0xC9, ++at));
    if (c.attach) {
      auto action = std::make_unique<TTableItemAction>(nullptr);
      action->SetUID(TUID(0xCA, at));
      action->SetName(std::string("Act") + std::to_string(at));
      // An index of -1 appends, so the steps stand in the order of the case. The second and third
      // rows depend on that, as only the first step decides.
      for (const std::string& step : c.steps) action->AddActionStep(std::make_unique<TNamedStep>(step), -1);
      TTableItem* added = Table->AddAttribute(std::move(action), false, false);
      // The control refers to its action by UID alone; the table owns the action.
      control->FExecuteAction.UID = added->UID();
    }
    const std::string json = control->WriteJSON(NoDependencyTracking).GetJSON();
    EXPECT_THAT(json, testing::HasSubstr(c.expected ? R"("hasurlaction":true)" : R"("hasurlaction":false)")) << c.name;
  }
  TTestControl* gone = AddControl("gone", TUID(0xC9, 99));
  // No action has this UID. A dangling reference must give false and must not fail while the JSON
  // is written.
  gone->FExecuteAction.UID = TUID(0xCA, 99);
  EXPECT_THAT(gone->WriteJSON(NoDependencyTracking).GetJSON(), testing::HasSubstr(R"("hasurlaction":false)"))
      << "an action that is gone";
}

TEST_F(TableItemControl, DefaultValuesFromTheExpression) {
  TAttributePlain* attribute = Plain(adtString, {"a", "b"});
  TTestControl* scalar = Control();
  // Arity 2 lets the default value be a list. The scalar control could not return the two texts
  // that the List case expects.
  TTestControl* list = AddControl("List", TUID(0xC7, 1), 2);
  scalar->FAttributeName.UID = attribute->UID();
  list->FAttributeName.UID = attribute->UID();
  struct TCase {
    const char* name;
    std::string text;
    std::string kind;
    // The expected texts, not indexes. In the Warning case the condition is false, so 2.5 is
    // chosen, but it is written in the currency form of the other branch, as $ 2.50.
    std::vector<std::string> texts;
    bool failed;
    std::vector<std::string> warnings;
  };
  const TCase cases[] = {
      {"None", "", "LUComboBox", {}, false, {}},
      {"Scalar", "\"b\"", "LUComboBox", {"b"}, false, {}},
      {"List", "jsontolist('[\"a\", \"b\"]')", "LUListBox", {"a", "b"}, false, {}},
      {"Errors", "1 +", "LUComboBox", {}, true, {}},
      // A warning leaves the computed value standing.
      {"Warning", "if(false, currency(1), 2.5)", "LUComboBox", {"$ 2.50"}, false, {"Return types do not match."}},
      {"EmptyValueForAComboBox", "null", "LUComboBox", {"LU_N_u_l_l_Cluster_#10"}, false, {}},
      {"EmptyValueForAnEditBox", "null", "LUEditBox", {""}, false, {}},
      // Evaluated at the root node over the table's three records, not for no record.
      {"RecordsOfTheTable", "recordcount", "LUEditBox", {"3"}, false, {}},
      {"RecordsOfTheTableForOneValue", "recordcount", "LUCheckBox", {"3"}, false, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both controls are TTestControl, so the kind is passed as a name. It decides how an empty
    // value is written: null becomes the special text for a combo box and an empty text for an
    // edit box.
    TTestControl* control = c.kind == "LUListBox" ? list : scalar;
    control->setDefaultValueExpression(c.text);
    const TDefaultValues values = control->GetDefaultValues(c.kind, NoDependencyTracking);
    EXPECT_EQ(values.Texts, c.texts);
    // Only whether there are errors is compared, while warnings must match exactly.
    EXPECT_EQ(!values.Errors.empty(), c.failed) << testing::PrintToString(values.Errors);
    EXPECT_EQ(values.Warnings, c.warnings);
  }
}

// The cache keeps the computed flags; a cache older than a change of a function that the filter
// expression uses is a miss.
TEST_F(TableItemControl, AttributeCacheKeepsTheFlagsAndRefusesOutdatedFunctions) {
  TTestControl* control = Control();
  control->FEnabledExpression.SetText("false");
  control->FFilterExpression.SetText("selected(selfcontrol)");
  control->EnsureInitialized();
  // Set after initialization so that the saved flag is true without a real circle, and a copy that
  // shows true can only have it from the cache.
  control->FCircularReference = true;
  TStringStream saved;
  // The same function writes and reads; the TLoadSave passed in decides the direction.
  control->tofromAttrCache(lu_test::CurrentSave(), &saved);

  TTestControl* copy = AddControl("Copy", TUID(0xC8, 1));
  // The copy gets no enabled expression. The false it shows after loading therefore comes from the
  // cache and not from its own evaluation.
  copy->FFilterExpression.SetText("selected(selfcontrol)");
  // Each load gets its own stream over the saved bytes, because reading uses a stream up.
  TStringStream current(saved.Data());
  copy->tofromAttrCache(lu_test::CurrentLoad(), &current);
  EXPECT_FALSE(copy->FEnabled);
  EXPECT_TRUE(copy->FCircularReference);

  TStringStream old(saved.Data());
  // Read as a cache from before major version 124, the data is refused with an exception, since
  // the filter expression uses selected, whose behaviour changed.
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>(
                [&] { copy->tofromAttrCache(lu_test::BeforeMajor(lseLoadBinary, 124), &old); }),
            "Function had behavior change: selected");
}

TEST_F(TableItemControl, ResetAndExplicitStateGoThroughTheEndUserState) {
  TAttributePlain* attribute = Plain(adtString, {"a", "b"});
  TTestControl* control = Control();
  TTestControl* linked = AddControl("L", TUID(0xC9, 1));
  EXPECT_FALSE(control->HasNoExplicitState()) << "no state item";
  auto* state =
      static_cast<TTestEndUserState*>(Table->AddAttribute(std::make_unique<TTestEndUserState>(), false, false));
  control->State = state;
  EXPECT_FALSE(control->HasNoExplicitState()) << "the state is not initialised for the test";
  // A state that is not initialized is not asked for its content, so the answer turns true only
  // after this call.
  state->EnsureInitialized();
  EXPECT_TRUE(control->HasNoExplicitState());
  state->Held = true;
  EXPECT_FALSE(control->HasNoExplicitState());

  control->FAttributeName.UID = attribute->UID();
  control->FLinkedFilters = {TControlRef{{linked->UID(), "L"}}};
  // ResetSelection clears the state item but leaves this set alone, so the linked control
  // afterwards receives b, the value at index 1.
  control->Selected = {1};
  control->ResetSelection();
  EXPECT_EQ(state->Resets, 1);
  EXPECT_FALSE(state->Held);
  ASSERT_EQ(linked->SetTexts.size(), 1u) << "then the linked filters follow";
  EXPECT_EQ(linked->SetTexts[0], (std::vector<std::string>{"b"}));
}

TEST_F(TableItemControl, UserFilterSettingsDescribeTheControl) {
  TTestControl* control = Control();
  control->FAttributeName = {{TUID(0xAA, 2), "Region"}};
  control->FFilterExpression.SetText("true");
  control->FUserFilterKind = ufSelection;
  const TUserFilterSettings settings = control->GetUserFilterSettings();
  EXPECT_EQ(settings.ControlTypeName, "TTestControl");
  // The expression is optional, so the test must stop here before the next line reads it.
  ASSERT_TRUE(settings.FilterExpression.has_value());
  EXPECT_EQ(settings.FilterExpression->Text(), "true");
}

// A control stands for another when its description as a selection filter is equal: the first such
// control of the list counts, and entries that name nothing or no control are passed over.
TEST_F(TableItemControl, FindControlWithSettingsTakesTheFirstEqualSelectionFilter) {
  TTestControl* own = AddControl("Own", TUID(0xC1, 1));
  TTestControl* equal = AddControl("Equal", TUID(0xC2, 1));
  TTestControl* later = AddControl("Later", TUID(0xC3, 1));
  TTestControl* elsewhere = AddControl("Elsewhere", TUID(0xC4, 1));
  TAttributePlain* plain = Plain(adtString, {"a", "b", "c"}, "P");
  // own shares the attribute with equal and later but is not made a selection filter. That is why
  // its description leads to them, while own itself does not match in the last row.
  for (TTestControl* control : {own, equal, later}) control->FAttributeName = {{TUID(0xAA, 2), "Region"}};
  elsewhere->FAttributeName = {{TUID(0xAA, 3), "City"}};
  for (TTestControl* control : {equal, later, elsewhere}) control->FUserFilterKind = ufSelection;
  // The name is left empty because the control is found by its UID.
  const auto ref = [](const TTableItem* item) { return TControlRef{{item->UID(), ""}}; };
  const TControlRef nothing{{TUID(0xEE, 1), ""}};
  const struct {
    const char* Name;
    const TTableItemControl* Control;
    std::vector<TControlRef> List;
    TTableItemControl* Found;
  } rows[] = {
      {"no control", nullptr, {ref(equal)}, nullptr},
      {"an empty list", own, {}, nullptr},
      {"the first equal one in the list's order", own, {ref(later), ref(equal)}, later},
      {"names of nothing and items that are no control passed over", own, {nothing, ref(plain), ref(equal)}, equal},
      {"a control on another attribute", own, {ref(elsewhere)}, nullptr},
      {"the control itself, which is no selection filter", own, {ref(own)}, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // The pointers are compared. In the row that lists later before equal, later is found although
    // equal was added to the table first, so the order of the list decides.
    EXPECT_EQ(FindControlWithSettings(App.MultiDataSet(), row.Control, row.List), row.Found);
  }
}

// The stored form: one control saved at the current version, then loaded as older files were.
class ControlStoredForm : public TableItemControl {
 protected:
  // Each call builds a new node, so a test may edit one without touching another. Without a
  // context the save runs with none set.
  TBXMLNodePtr Save(TTestControl& control, TLoadSaveContext* context = nullptr) {
    auto node = std::make_shared<TBXMLNode>("Control");
    TLoadSave ls(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    ls.SetContext(context);
    control.tofromXML(ls, node);
    return node;
  }
  static std::string Child(const TBXMLNodePtr& node, const std::string& name) {
    const TBXMLNodePtr child = node->FindChild(name);
    // A missing child gives a marker text, so a comparison fails with a readable message and no
    // null pointer is followed.
    return child ? child->Value() : "<none>";
  }
  static void SetChild(const TBXMLNodePtr& node, const std::string& name, const std::string& value) {
    node->GetOrAddChild(name)->SetValue(value);
  }
  // Adds a new control with a fixed UID and fills it from the node as if the file had the given
  // version. The node is changed on the way. A test that loads more than once has to remove the
  // earlier control first.
  TTestControl* Load(const TBXMLNodePtr& node, int32_t major, int32_t minor) {
    TTestControl* loaded = AddControl("Loaded", TUID(0xC0, 9));
    // The node carries the UID of the saved control. It is replaced so that the loaded control
    // keeps its own and does not clash with the saved one in the same table.
    node->GetOrAddChild("UID")->SetValue(loaded->UID().ToString());
    loaded->tofromXML(TLoadSave(lseLoadXML, TVersionSet(major, {}), TVersionSet(minor, {})), node);
    return loaded;
  }
};

TEST_F(ControlStoredForm, OldEnabledAndDefaultValueForms) {
  TTestControl* control = Control();
  control->FDefaultValue.SetText("1");
  control->FVisibilityExpression.SetText("true");
  const int32_t current = CurrentMajorFormatVersion;
  const int32_t minor = CurrentMinorFormatVersion;
  struct TCase {
    const char* name;
    int32_t major;
    // Edits the saved node into the older form. Below the current version the visibility text
    // counts only with its switch on, and then it becomes the enabled expression: at 94 the text
    // true ends up in enabled, and visibility is empty. At 93 the default value 1 is dropped when
    // its switch is off.
    std::function<void(const TBXMLNodePtr&)> mutate;
    std::string enabled;
    std::string visibility;
    std::string defaultValue;
  };
  const TCase cases[] = {
      {"Current", current, [](const TBXMLNodePtr&) {}, "", "true", "1"},
      {"OldVisibilityOff", 94, [](const TBXMLNodePtr&) {}, "", "", "1"},
      {"OldVisibilityOn", 94, [](const TBXMLNodePtr& n) { SetChild(n, "UseVisibilityExpression", "True"); }, "true", "",
       "1"},
      {"OldDefaultValueOff", 93, [](const TBXMLNodePtr& n) { SetChild(n, "UseDefaultValue", "False"); }, "", "", ""},
      {"OldDefaultValueOn", 93, [](const TBXMLNodePtr& n) { SetChild(n, "UseDefaultValue", "True"); }, "", "", "1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Saved anew for each case, because both the edit and the load change the node.
    const TBXMLNodePtr node = Save(*control);
    c.mutate(node);
    TTestControl* loaded = Load(node, c.major, minor);
    EXPECT_EQ(loaded->FEnabledExpression.Text(), c.enabled);
    EXPECT_EQ(loaded->FVisibilityExpression.Text(), c.visibility);
    EXPECT_EQ(loaded->FDefaultValue.Text(), c.defaultValue);
    // Frees the fixed UID for the next load.
    Table->RemoveAttributeNoGhost(loaded->UID());
  }
}

TEST_F(ControlStoredForm, OldSwitchedOnEmptyEnabledExpressionLoadsFalseWithAWarning) {
  TTestControl* control = Control("Region");
  const TBXMLNodePtr node = Save(*control);
  // The switch is on but the control has no visibility text, so there is no expression to carry
  // over.
  SetChild(node, "UseVisibilityExpression", "True");
  // Empties the log first, so that the list checked below holds just the one message of this load.
  TakeCollectedLogMessages();
  TTestControl* loaded = Load(node, 94, CurrentMinorFormatVersion);
  // The text put in by the loader ends with a line feed, unlike a text set through SetText.
  EXPECT_EQ(loaded->FEnabledExpression.Text(), "false\n");
  EXPECT_EQ(loaded->FVisibilityExpression.Text(), "");
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::ElementsAre(testing::HasSubstr(
                  "Warning: Enabled expression set to false because it was enabled but empty for control: " +
                  loaded->Name() + ".")));
}

TEST_F(ControlStoredForm, LinkedFiltersSaveExistingControlsByUIDOnly) {
  TTestControl* control = Control();
  TTestControl* existing = AddControl("Existing", TUID(0xC5, 1));
  control->FLinkedFilters = {TControlRef{{existing->UID(), "Existing"}}, TControlRef{{TUID(0xDE, 2), "Deleted"}}};
  // A plain pass that writes the names of references, as a snapshot does.
  TLoadSaveContext withNames;
  // Without this setting a missing name would prove nothing. With it, the name is still left out
  // for a control that exists, while a deleted one keeps its name, the only trace of what it was.
  withNames.WriteReferenceNames = true;
  const TBXMLNodePtr node = Save(*control, &withNames);
  TTestControl* loaded = Load(node, CurrentMajorFormatVersion, CurrentMinorFormatVersion);
  // Stops here on a wrong count, since the entries are read by index below.
  ASSERT_EQ(loaded->FLinkedFilters.size(), 2u);
  EXPECT_EQ(loaded->FLinkedFilters[0].UID, existing->UID());
  EXPECT_EQ(loaded->FLinkedFilters[0].Name, "");
  EXPECT_EQ(loaded->FLinkedFilters[1].UID, TUID(0xDE, 2));
  EXPECT_EQ(loaded->FLinkedFilters[1].Name, "Deleted");
  // The names are left out of what is written only; saving must not clear them in the control.
  EXPECT_EQ(control->FLinkedFilters[0].Name, "Existing") << "the member itself is left as it was";
}

TEST_F(ControlStoredForm, SelfLinksDroppedFromOlderFilesOnly) {
  struct TCase {
    const char* name;
    int32_t minor;
    size_t links;
  };
  const TCase cases[] = {{"Before150", 149, 1}, {"From150", 150, 2}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    TTestControl* control = Control();
    // This is the UID that Load gives its control. The link is an ordinary one in the saved
    // control and becomes a link to itself once loaded.
    const TUID loadedUID(0xC0, 9);
    control->FLinkedFilters = {TControlRef{{loadedUID, "Self"}}, TControlRef{{TUID(0xDE, 3), "Other"}}};
    const TBXMLNodePtr node = Save(*control);
    TTestControl* loaded = Load(node, CurrentMajorFormatVersion, c.minor);
    // At minor 149 the self-link is dropped, leaving one of two; from 150 on, both stay.
    EXPECT_EQ(loaded->FLinkedFilters.size(), c.links);
    Table->RemoveAttributeNoGhost(loaded->UID());
    // Both controls have fixed UIDs, so both have to go before the next case makes them again.
    Table->RemoveAttributeNoGhost(control->UID());
  }
}

TEST_F(ControlStoredForm, EveryKeyComesBack) {
  TTestControl* control = Control();
  control->FAttributeName = {{TUID(0xAA, 3), "Region"}};
  control->FValuesExpression.SetText("{1}");
  control->FFilterExpression.SetText("true");
  control->FFilterComment = "hint";
  control->FMaxItems = 4;
  control->FHideNameInViewer = true;
  control->FIsUserFilter = true;
  control->FForceDefaultValueInFavorite = true;
  control->FUseSortExpression = true;
  control->FSortExpression = {{TUID(0xAA, 4), "Sort"}};
  const TBXMLNodePtr node = Save(*control);
  // The stored texts are checked as well as the round trip, since a change in how numbers or
  // booleans are written would still load back here but not match older files.
  EXPECT_EQ(Child(node, "MaxItems"), "4");
  EXPECT_EQ(Child(node, "IsUserFilter"), "True");
  TTestControl* loaded = Load(node, CurrentMajorFormatVersion, CurrentMinorFormatVersion);
  EXPECT_EQ(loaded->FAttributeName.UID, TUID(0xAA, 3));
  EXPECT_EQ(loaded->FValuesExpression.Text(), "{1}");
  EXPECT_EQ(loaded->FFilterExpression.Text(), "true");
  EXPECT_EQ(loaded->FFilterComment, "hint");
  EXPECT_EQ(loaded->FMaxItems, 4);
  EXPECT_TRUE(loaded->FHideNameInViewer);
  EXPECT_TRUE(loaded->FIsUserFilter);
  EXPECT_TRUE(loaded->FForceDefaultValueInFavorite);
  EXPECT_TRUE(loaded->FUseSortExpression);
  EXPECT_EQ(loaded->FSortExpression.UID, TUID(0xAA, 4));
}

// Both sides' new links are kept, in any order and once each; the other keys merge as for any item.
TEST_F(ControlStoredForm, MergeOfLinkedFilters) {
  // The three versions are given the table but not added to it. They share one UID, as versions of
  // the same item do.
  TTestControl base(Table), mine(Table), thrs(Table);
  const TControlRef shared{{TUID(0xD1, 1), "Shared"}}, mineOnly{{TUID(0xD2, 1), "Mine"}},
      thrsOnly{{TUID(0xD3, 1), "Theirs"}};
  for (TTestControl* version : {&base, &mine, &thrs}) {
    version->SetUID(TUID(0xC0, 9));
    version->SetName("C");
    version->FLinkedFilters = {shared};
  }
  mine.FLinkedFilters.push_back(mineOnly);
  // The new link is put in front of the shared one, so the two sides differ in order as well as in
  // content.
  thrs.FLinkedFilters = {thrsOnly, shared};
  thrs.FFilterComment = "theirs";
  const auto stored = [&](TTestControl& control) {
    // Names of links to controls that exist would be dropped; these name none.
    return Save(control);
  };
  const TLoadSave load(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave save(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  // The empty Item node at the end receives the result, which is loaded below like any saved
  // control.
  Nodes nodes(cpMerge, &load, &save, stored(base), stored(mine), stored(thrs), std::make_shared<TBXMLNode>("Item"));
  TMergeConflict parent(nullptr);
  TMergeIgnoredKeys ignored;
  const Pointers<TTableItem> ptrs{&base, &mine, &thrs};
  ASSERT_TRUE(TTableItemControl::ThreewayMerge(ptrs, nodes, mrModifyModify, parent, ignored));
  // The links have been merged at this point, so their key is marked for the general merge to
  // leave alone.
  EXPECT_TRUE(ignored.contains("LinkedFilters"));

  TTestControl* merged = Load(nodes.Result, CurrentMajorFormatVersion, CurrentMinorFormatVersion);
  // A set, because the order of the merged links is not fixed. It would also hide a repeated link,
  // so the count is checked separately: shared, mine and theirs make three.
  std::set<TUID> links;
  for (const TControlRef& link : merged->FLinkedFilters) links.insert(link.UID);
  EXPECT_EQ(links, (std::set<TUID>{shared.UID, mineOnly.UID, thrsOnly.UID}));
  EXPECT_EQ(merged->FLinkedFilters.size(), 3u);
  // Only one side changed the comment, so its value is taken without a conflict.
  EXPECT_EQ(merged->FFilterComment, "theirs");

  TTableItem* plain = Plain(adtString, {"a"});
  // Items that are not controls are declined with false, even though the nodes are those of a
  // control.
  EXPECT_FALSE(TTableItemControl::ThreewayMerge({plain, plain, plain}, nodes, mrModifyModify, parent, ignored));
}

}  // namespace
}  // namespace DudizezAzevoz
