#include "controls/UEndUserStateSearchBox.h"

#include "UStreams.h"
#include "controls/UControlCompanions.h"
#include "controls/UFilterComboBox.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SearchBoxTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/streams/UHashStream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

class EndUserStateSearchBox : public lu_test::SearchBoxFixture {};

// A stored text is always a value's text: another text becomes the first available value's, or the
// text of -1 when the control offers no value.
TEST_F(EndUserStateSearchBox, StoredTextsAreNormalisedToTheTextOfAValue) {
  struct Row {
    const char* Name;
    std::string Stored;
    std::string Text;
    TValueIndex Selected;
  };
  const Row rows[] = {
      {"a value", "South", "South", 2},
      {"the letter case counts", "south", "East", 0},
      {"no value's text", "West", "East", 0},
      {"the empty text", "", "East", 0},
      {"the null value's text", ControlEmptyValueText, ControlEmptyValueText, ControlEmptyValueIndex},
      // The error value is a candidate although no record has it.
      {"the error value's text", ControlErrorValueText, ControlErrorValueText, ControlErrorValueIndex},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    State().setEndUserState(row.Stored);
    EXPECT_EQ(Text(), row.Text);
    EXPECT_TRUE(State().HasState());
    EXPECT_EQ(Selected(), row.Selected);
  }

  // Only the empty value, which the box hides: nothing is offered, so -1's text stands in.
  TTable* blank = AddKivTable("Blank", {{"Region", adtString, {"", ""}}});
  auto* hidden = AddKind<lu_test::TListedSearchBox>(blank, "Hidden", AttributeOf(blank, "Region"));
  hidden->FHideNULL = true;
  TEndUserStateSearchBox* state = hidden->EndUserState(NoDependencyTracking);
  state->setEndUserState("West");
  EXPECT_EQ(state->Text(), "Other Negative value");
  EXPECT_EQ(hidden->SelectedValueIndexes(NoDependencyTracking)->SelectedValueIndex(), -1);
}

TEST_F(EndUserStateSearchBox, EqualTextsSelectTheHigherValueIndex) {
  Box->SetValuesExpression("['a', 'b', 'a']");
  State().setEndUserState("a");
  EXPECT_EQ(Selected(), 2);
  State().setEndUserState("b");
  EXPECT_EQ(Selected(), 1);
}

TEST_F(EndUserStateSearchBox, TheSameTextTwiceDeInitializesOnce) {
  State().setEndUserState("North");
  EXPECT_EQ(Text(), "North");
  ASSERT_TRUE(State().Initialized());
  State().setEndUserState("North");
  EXPECT_TRUE(State().Initialized());
  // A text that normalises to the stored one is the same text too.
  State().setEndUserState("East");
  EXPECT_EQ(Text(), "East");
  State().setEndUserState("West");
  EXPECT_TRUE(State().Initialized());
  State().setEndUserState("South");
  EXPECT_FALSE(State().Initialized());
}

TEST_F(EndUserStateSearchBox, WithoutAStoredTextTheDefaultApplies) {
  struct Row {
    const char* Name;
    std::string Default;
    std::string Text;
  };
  const Row rows[] = {
      {"no default", "", "East"},
      {"a value", "'South'", "South"},
      {"no value's text", "'West'", "East"},
      {"the null value", "null", ControlEmptyValueText},
      {"a failing default", "1 +", "East"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Box->setDefaultValueExpression(row.Default);
    State().DeInitialize("test");
    EXPECT_EQ(Text(), row.Text);
    EXPECT_EQ(State().DefaultText(NoDependencyTracking), row.Text);
    EXPECT_FALSE(State().HasState());
    EXPECT_TRUE(State().IsAtDefault(NoDependencyTracking));
  }
}

TEST_F(EndUserStateSearchBox, ResetReturnsToTheDefault) {
  Box->setDefaultValueExpression("'North'");
  State().setEndUserState("South");
  EXPECT_FALSE(State().IsAtDefault(NoDependencyTracking));
  State().SetSelectionToDefault();
  EXPECT_FALSE(State().HasState());
  EXPECT_TRUE(State().IsAtDefault(NoDependencyTracking));
  EXPECT_EQ(Text(), "North");
  EXPECT_EQ(Selected(), 1);
  // Nothing stored: nothing to forget, the item stays as it is.
  ASSERT_TRUE(State().Initialized());
  State().SetSelectionToDefault();
  EXPECT_TRUE(State().Initialized());
  // A stored text equal to the default is at the default.
  State().setEndUserState("North");
  EXPECT_TRUE(State().HasState());
  EXPECT_TRUE(State().IsAtDefault(NoDependencyTracking));
}

TEST_F(EndUserStateSearchBox, DefaultValuesAreOneTextComparedAsItIs) {
  Box->setDefaultValueExpression("'West'");
  EXPECT_TRUE(State().IsDefaultValues({"East"}, NoDependencyTracking));
  // The text is not normalised first.
  EXPECT_FALSE(State().IsDefaultValues({"West"}, NoDependencyTracking));
  lu_test::CapturedStderr([&] {
    EXPECT_THAT(lu_test::ErrorText([&] {
                  State().IsDefaultValues({"East", "North"}, NoDependencyTracking);
                }),
                HasSubstr("values.size() == 1"));
  });
}

TEST_F(EndUserStateSearchBox, NullTextSelectsTheNullValueAndItsRecords) {
  Box->SetSelectedValue(ControlEmptyValueText);
  EXPECT_EQ(Selected(), ControlEmptyValueIndex);
  EXPECT_EQ(SelectedRecords(*Box), std::vector<int32_t>{4});
  Box->SetSelectedValue("North");
  EXPECT_EQ(SelectedRecords(*Box), (std::vector<int32_t>{0, 3}));
}

// Equal stored texts share one computation, different ones never do; the default is none stored.
TEST_F(EndUserStateSearchBox, TheStoredTextIsPartOfTheInputHash) {
  Text();
  const luhash_t none = State().InputHash();
  State().setEndUserState("East");
  Text();
  const luhash_t east = State().InputHash();
  EXPECT_NE(east, none) << "a stored text differs from the default's even when the texts are equal";
  State().setEndUserState("South");
  Text();
  EXPECT_NE(State().InputHash(), east);
  State().setEndUserState("East");
  Text();
  EXPECT_EQ(State().InputHash(), east);
}

// The input hash: the item's own, then the first 16 bytes of the SHA-1 of the stored text in its
// binary string form, or of no bytes when none is stored.
class TProbeSearchBoxState : public TEndUserStateSearchBox {
 public:
  using TEndUserStateSearchBox::TEndUserStateSearchBox;
  std::string TypeName() const override { return "TProbeSearchBoxState"; }
  void BasedOn(const TUID& control) { FBasedOnTableItemRef.UID = control; }
  luhash_t Hash() { return CalcInputHash({}); }
  luhash_t ItemHash() { return TTableItem::CalcInputHash({}); }
};

// The hash of the 32 bytes: the first hash, then the first 16 bytes of the SHA-1 of the bytes.
luhash_t JoinedWithDigestOf(const luhash_t& first, const std::string& bytes) {
  THashStream digest;
  digest.Write(bytes.data(), bytes.size());
  return HashList({first, digest.Finalize()});
}

TEST_F(EndUserStateSearchBox, TheInputHashJoinsTheDigestOfTheStoredText) {
  TProbeSearchBoxState state(DataSet.GetGlobalTable());
  state.BasedOn(Box->UID());
  state.SetUID(TUID(0x5EA, 1));
  const luhash_t item = state.ItemHash();
  ASSERT_FALSE(HashIsEmpty(item));
  EXPECT_EQ(state.Hash(), JoinedWithDigestOf(item, "")) << "no text stored: the digest of no bytes";
  state.setEndUserState("East");
  EXPECT_EQ(state.Hash(), JoinedWithDigestOf(item, std::string("\x04\x00\x00\x00", 4) + "East"));
}

// The outputs are streamed as one string and one int32.
TEST_F(EndUserStateSearchBox, OutputsStreamTheirOneValue) {
  State().setEndUserState("South");
  TStringStream text;
  State().InitializedOutput()->tofromStream(lu_test::CurrentLoadSave(lseSaveBinary), text);
  TEndUserStateSearchBox::TOutput readText;
  TStringStream textIn(text.TakeData());
  readText.tofromStream(lu_test::CurrentLoadSave(lseLoadBinary), textIn);
  EXPECT_EQ(readText.Text, "South");

  TStringStream index;
  auto* indexes = Box->SelectedValueIndexes(NoDependencyTracking);
  static_cast<TTableItem*>(indexes)->InitializedOutput()->tofromStream(lu_test::CurrentLoadSave(lseSaveBinary), index);
  const std::string bytes = index.TakeData();
  EXPECT_EQ(bytes, std::string("\x02\x00\x00\x00", 4));
  TSelectedValueIndexesSearchbox::TOutput readIndex;
  TStringStream indexIn(bytes);
  readIndex.tofromStream(lu_test::CurrentLoadSave(lseLoadBinary), indexIn);
  EXPECT_EQ(readIndex.SelectedValueIndex, 2);
  EXPECT_TRUE(readIndex.IsSelected(2));
  EXPECT_FALSE(readIndex.IsSelected(-1));
}

TEST_F(EndUserStateSearchBox, CompanionsOfAnotherKindFail) {
  auto* combo = AddKind<TFilterComboBox>(Sales, "Combo", Region);
  auto* wrong =
      GetOrCreateSelectedValueIndexes<TSelectedValueIndexesSearchbox>(*combo, nullptr, "Wrong", NoDependencyTracking);
  EXPECT_EQ(lu_test::ErrorText([&] { wrong->SelectedValueIndex(); }), "Initialize Errors: Object is nullptr.");
  auto* orphan = GetOrCreateEndUserState<TEndUserStateSearchBox>(*combo, nullptr, "Orphan", NoDependencyTracking);
  EXPECT_EQ(lu_test::ErrorText([&] { orphan->Text(); }),
            "Initialize Errors: based-on table item not found or of wrong type.");
}

}  // namespace
}  // namespace DudizezAzevoz
