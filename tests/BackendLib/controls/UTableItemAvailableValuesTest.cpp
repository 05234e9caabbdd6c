/*
 * Checks the item that holds the values a control offers: the results of its values expression or,
 * without one, the count of its attribute's unique values. The fixture builds one table with a
 * selecting control; Computed sets an expression, drops the old output of the control's companion
 * item and initializes it again. Later tests ask the control itself for texts, indexes and the
 * data type, which come from the same expression. Because a control keeps one companion, a test
 * that changes the expression after a computation deinitializes the item or the control before it
 * reads again.
 */
#include "controls/UTableItemAvailableValues.h"
#include "data/UDataCache.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "UStreams.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/values/UKivVarList.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddSelectingControl;
using lu_test::TSelectingControl;
using testing::HasSubstr;

// A control of "T", whose amounts are 20, empty, 10, error, 20 (two unique values).
class AvailableValues : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TSelectingControl* Control = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    // Unique values are 20 and 10: the second 20 is a duplicate, and neither the empty cell nor
    // the unparsable "x" counts as a value.
    Cases = AddKivTable("T", {{"Amount", adtInteger, {"20", "", "10", "x", "20"}}});
    Control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  }

  // The reference points into the companion item, so read it before the next call, which
  // deinitializes that same item.
  const TTableItemAvailableValues::TOutput& Computed(const std::string& valuesExpression) {
    Control->FValuesExpression.SetText(valuesExpression);
    TTableItemAvailableValues* item = TTableItemAvailableValues::Create(*Cases, *Control);
    // Create returns the existing companion for a known control; without this step a second call
    // could still show the output of the previous expression.
    item->DeInitialize("test");
    return *item->TypedInitializedOutput();
  }
  std::vector<std::string> Texts(const TTableItemAvailableValues::TOutput& output) {
    std::vector<std::string> texts;
    for (int32_t i = 0; i < output.Values.size(); ++i) texts.push_back(output.Values.TextAt(i, StandardFormatSettings));
    return texts;
  }
};

TEST_F(AvailableValues, CountTheAttributesValuesOrTheExpressionsResults) {
  struct Row {
    const char* Name;
    bool WithAttribute;
    std::string Expression;
    int32_t Count;
    TAttributeDataType DataType;
    // Stays empty for the attribute row although its Count is 2: for an attribute the output
    // carries just the number of values, and the type remains adtUnknown. The failing expressions
    // give adtString with no values, while an empty list keeps the type of its elements.
    std::vector<std::string> Values;
  };
  const Row rows[] = {
      {"the attribute's unique values", true, "", 2, adtUnknown, {}},
      {"neither expression nor attribute", false, "", 0, adtUnknown, {}},
      {"one scalar", true, "41 + 1", 1, adtInteger, {"42"}},
      {"a list, in order", true, "['b', 'a', 'c']", 3, adtString, {"b", "a", "c"}},
      {"an empty list", true, "filter([1, 2], false)", 0, adtInteger, {}},
      {"a compile error", true, "1 +", 0, adtString, {}},
      {"an unknown attribute", false, "[NoSuchAttribute]", 0, adtString, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The test control's attribute is a member its settings do not hold: a state stored for another
    // row would stand for this row's computation.
    App.DataCache->Clear();
    Control->Attribute = row.WithAttribute ? AttributeOf(Cases, "Amount") : nullptr;
    const TTableItemAvailableValues::TOutput* output = nullptr;
    // The pointer set inside the lambda stays usable after it, since the output belongs to the
    // item and not to the captured call.
    lu_test::CapturedStderr([&] { output = &Computed(row.Expression); });
    EXPECT_EQ(output->Count, row.Count);
    EXPECT_EQ(output->DataType, row.DataType);
    EXPECT_EQ(Texts(*output), row.Values);
  }
}

// One companion per control, named and kept as the table's temporary item; it follows the control.
TEST_F(AvailableValues, AreTheControlsCompanion) {
  TTableItemAvailableValues* item = TTableItemAvailableValues::Create(*Cases, *Control);
  EXPECT_EQ(TTableItemAvailableValues::Create(*Cases, *Control), item);
  EXPECT_EQ(item->DisplayName(), "AvailableValues");
  EXPECT_EQ(item->TempAttributeFor, taAvailableValues);
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_EQ(item->TypedInitializedOutput()->Count, 2);
  EXPECT_TRUE(item->Dependencies().contains(Control->UID()));
  // Both dependencies matter: the expression belongs to the control, and the count of 2 comes from
  // the attribute.
  EXPECT_TRUE(item->Dependencies().contains(Control->Attribute->UID()));

  TSelectingControl* other = AddSelectingControl(*Cases, "Other", nullptr);
  EXPECT_NE(TTableItemAvailableValues::Create(*Cases, *other), item);
}

TEST_F(AvailableValues, AnItemThatIsNoControlFailsTheItem) {
  // Create accepts a control, so the wrong base item, a plain attribute, has to be passed through
  // the general helper. Making the item succeeds; the type is checked when its output is first
  // initialized.
  TTableItemAvailableValues* item = AddCacheableTemporaryBasedOnItem<TTableItemAvailableValues>(
      *Cases, "AvailableValues", taAvailableValues, aaPrivate, *AttributeOf(Cases, "Amount"));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { item->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
}

// Count, data type and values go into the hash: equal outputs hash equally, others differently.
TEST_F(AvailableValues, StreamFormRoundTrips) {
  TTableItemAvailableValues::TOutput output = {};
  Control->FValuesExpression.SetText("['b', 'a']");
  TTableItemAvailableValues* item = TTableItemAvailableValues::Create(*Cases, *Control);
  TStringStream saved;
  // One function does both directions, and the TLoadSave argument decides whether it writes or
  // reads. The versions must be the same in both calls for the bytes to be read back as they were
  // written.
  item->TypedInitializedOutput()->tofromStream(
      TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  TStringStream in(saved.Data());
  output.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(output.Count, 2);
  EXPECT_EQ(output.DataType, adtString);
  EXPECT_EQ(Texts(output), (std::vector<std::string>{"b", "a"}));
  // The head is the count and the data type, 4 bytes each.
  EXPECT_EQ(saved.Data().substr(0, 8), std::string("\x02\0\0\0\0\0\0\0", 8));
}

// The control keeps its companion: asked twice it is made once, and every reader depends on it.
TEST_F(AvailableValues, TheControlMakesItsCompanionOnce) {
  std::set<TUID> reported;
  const TDependencyCallback deps{[&](TUID uid) { reported.insert(uid); }};
  TTableItemAvailableValues* item = Control->GetAvailableValuesItem(deps);
  // The second request reports no dependency but still gets the item made by the first one.
  EXPECT_EQ(Control->GetAvailableValuesItem(NoDependencyTracking), item);
  EXPECT_EQ(TTableItemAvailableValues::Create(*Cases, *Control), item);
  EXPECT_EQ(item->DisplayName(), "AvailableValues");
  EXPECT_TRUE(reported.contains(item->UID()));
  // The framework forgets the companion through the control's cached references when it goes.
  for (const TCachedTableItemReferenceInvalidator& reference : Control->GetCachedTableItemReferences())
    if (reference.UID == item->UID()) reference.Invalidate();
  EXPECT_EQ(Control->FAvailableValues, nullptr);
  // With the cached pointer reset to null, the next request has to obtain a companion again
  // instead of returning the stale pointer.
  EXPECT_NE(Control->GetAvailableValuesItem(NoDependencyTracking), nullptr);
}

// With a values expression the texts, the lookup and the type are those of the expression's values.
TEST_F(AvailableValues, AValuesExpressionGivesTheControlsTexts) {
  Control->FValuesExpression.SetText("['b', 'a', 'c']");
  EXPECT_EQ(Control->ValueIndexToString(0, NoDependencyTracking), "b");
  EXPECT_EQ(Control->ValueIndexToString(2, NoDependencyTracking), "c");
  EXPECT_EQ(Control->ValueIndexToDisplayString(1, NoDependencyTracking), "a");
  EXPECT_EQ(Control->GetValuesDataType(NoDependencyTracking), adtString);
  struct Row {
    const char* Name;
    std::string Text;
    // An element is found by its position in the list, so "c" in ['b', 'a', 'c'] gives 2. Texts
    // without a position give one of the special indexes.
    TValueIndex Expected;
  };
  const Row rows[] = {
      {"the first element", "b", 0},
      {"a later element", "c", 2},
      {"the empty text is the first special index", "", ControlCircularValueIndex},
      {"a text of no element", "d", ControlUnknownValueIndex},
      {"the attribute's values are not offered", "20", ControlUnknownValueIndex},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(Control->FindValueIndex(row.Text, NoDependencyTracking), row.Expected);
  }
  // Negative indexes stand for no list element; both text functions must answer with an empty text
  // instead of reading before the start of the list.
  for (const TValueIndex negative : {-1, -2, -3, -4}) {
    EXPECT_EQ(Control->ValueIndexToString(negative, NoDependencyTracking), "") << negative;
    EXPECT_EQ(Control->ValueIndexToDisplayString(negative, NoDependencyTracking), "") << negative;
  }
  const TKivVarList values = Control->GetValuesFromExpression(NoDependencyTracking);
  EXPECT_EQ(values.size(), 3);
}

// A changed values expression reaches the texts through the companion's dependency on the control.
TEST_F(AvailableValues, TheTextsFollowAChangedValuesExpression) {
  Control->FValuesExpression.SetText("[1, 2]");
  // This lookup computes the companion for [1, 2], so the steps below start from an existing
  // output and not from a fresh item.
  EXPECT_EQ(Control->FindValueIndex("2", NoDependencyTracking), 1);
  EXPECT_EQ(Control->GetValuesDataType(NoDependencyTracking), adtInteger);
  Control->FValuesExpression.SetText("[2, 3]");
  // The control is deinitialized here, not the companion. In [2, 3] the text "2" moves from index
  // 1 to index 0, which shows that the companion was computed again.
  Control->DeInitialize("test");
  EXPECT_EQ(Control->FindValueIndex("2", NoDependencyTracking), 0);
  EXPECT_EQ(Control->ValueIndexToString(1, NoDependencyTracking), "3");
}

TEST_F(AvailableValues, ValuesFromExpressionNeedAValuesExpression) {
  // SetUp leaves the control without a values expression, so the call breaks its precondition and
  // the helper returns the text of the failed assertion.
  EXPECT_THAT(lu_test::AssertionLine([&] { Control->GetValuesFromExpression(NoDependencyTracking); }),
              HasSubstr("InputIsExpression()"));
}

}  // namespace
}  // namespace DudizezAzevoz
