/*
 * Checks the selection that a selector holds: how a requested list of attribute UIDs is reduced to
 * what the selector offers, which default applies when nothing is held, how texts become UIDs, and
 * how the selection enters the hash and the stream. The first test runs the reduction alone on
 * made-up UIDs, while the SelectorState tests use a real selector on joined tables. Throughout, no
 * selection held, where the default applies, is kept apart from an empty selection held, which is
 * a choice of its own.
 */
#include "controls/UEndUserStateSelector.h"

#include "UStreams.h"
#include "controls/UControlSelector.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using lu_test::ErrorText;
using testing::IsEmpty;

// With enabled false the entry is listed in the offer but cannot be selected.
TSelectorAttributeEntry Entry(const TUID& uid, bool enabled = true) {
  TSelectorAttributeEntry entry;
  entry.Attribute.UID = uid;
  entry.Enabled = enabled;
  return entry;
}

// What a selector offers against what a selection asks for.
TEST(SelectorSelectionRules, OnlyAvailableOffersAreKept) {
  const TUID A(0xA, 1), B(0xB, 1), M(0xC, 1), D(0xD, 1), X(0xE, 1);
  TSelectorAvailableValuesState offer;
  // D is listed but disabled, M is only in the second list and X is in neither, so each reason for
  // keeping or dropping a UID has its own example.
  offer.Available = {Entry(A), Entry(B), Entry(D, false)};
  offer.More = {Entry(M)};
  struct {
    const char* Name;
    std::vector<TUID> List;
    bool AllowEmpty;
    std::vector<TUID> Kept;
  } const rows[] = {
      {"offered, in the given order", {B, A}, true, {B, A}},
      {"not offered", {X, A}, true, {A}},
      {"offered but not available", {D}, true, {}},
      {"from the second list", {M, A}, false, {M, A}},
      {"repeated", {A, A}, true, {A, A}},
      {"empty and root UIDs", {TUID(), TUID::TreeRootId(), B}, true, {B}},
      {"empty, allowed", {}, true, {}},
      {"empty, not allowed: the first offer", {}, false, {A}},
      {"only unoffered, not allowed: the first offer", {X, D}, false, {A}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // Dropping comes before the fallback: {X, D} loses both UIDs, and only because the rest is
    // empty and AllowEmpty is false does it become {A}. {M, A} keeps something, so no first offer
    // is added.
    EXPECT_EQ(KeepAvailableSelection(row.List, offer, row.AllowEmpty), row.Kept);
  }
  // Without an offer there is no first one to fall back on, so the result is empty even though
  // AllowEmpty is false.
  EXPECT_THAT(KeepAvailableSelection({}, TSelectorAvailableValuesState(), false), IsEmpty()) << "nothing offered";
  // Only the empty and the root UID go; order and repeats stay.
  EXPECT_EQ(WithoutEmptyAndRootUIDs({TUID::TreeRootId(), A, TUID(), A}), (std::vector<TUID>{A, A}));
}

// "Cases" (Color, Amount, the hidden Secret) and "Events" (Activity) joined by "Joined", G on the global
// table; the selector S of Cases offers Color (captioned "Colour") and Amount, and G in its second list.
class SelectorState : public lu_test::JoinFixture {
 protected:
  TTableItem* G = nullptr;
  TTableItem* Secret = nullptr;
  TControlSelector* S = nullptr;

  void SetUp() override {
    JoinFixture::SetUp();
    G = lu_test::AddPlainAttribute(DataSet.GetGlobalTable(), "G", adtString, {"g"});
    Secret = lu_test::AddPlainAttribute(Cases, "Secret", adtString, {"s", "t", "u"});
    // Hidden so that the lookup by name can be shown to pass over it.
    Secret->SetAvailability(aaHidden);
    // The UID and the names are set while the control is still owned here. AddAttribute then takes
    // over the ownership, and S is only a pointer to the control that the table received.
    std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("Switch", nullptr);
    made->SetUID(TUID::CreateUnique());
    made->SetName("S");
    made->SetDisplayName("S");
    S = static_cast<TControlSelector*>(Cases->AddAttribute(std::move(made), false, false));
    S->FAvailableAttributes = {Setting(Color->UID(), "Colour"), Setting(Amount->UID())};
    S->FMoreAttributes = {Setting(G->UID())};
    // Discards what building the model logged, because later tests compare the collected messages
    // exactly.
    TakeCollectedLogMessages();
  }

  static TSelectorAttributeSetting Setting(const TUID& uid, const std::string& caption = "") {
    TSelectorAttributeSetting setting;
    setting.Attribute.UID = uid;
    setting.Caption = caption;
    return setting;
  }
  // The text form that carries the UID itself, so resolving it gives no warning about a value
  // found by name.
  static std::string Marked(const TUID& uid) { return MakeReferenceText(uid, "", 'A'); }
  // Asks the selector on each call. The tests rely on getting the same item back, since one call
  // stores what the next one reads.
  TEndUserStateSelector& State() { return *S->SelectorEndUserState(NoDependencyTracking); }
  std::string FoundByName(const std::string& text) const {
    return "Warning: Selector 'Cases." + S->ListName() + "' attribute value found by name (" + text +
           ") instead of UID.";
  }
};

// The explicit selection as the selector's offer normalises it; holding the same list again changes
// nothing.
TEST_F(SelectorState, TheHeldSelectionFollowsTheOffer) {
  const TUID color = Color->UID(), amount = Amount->UID(), g = G->UID();
  struct {
    const char* Name;
    std::vector<TUID> Selection;
    bool AllowEmpty;
    std::vector<TUID> Held;
  } const rows[] = {
      {"empty, allowed: held empty", {}, true, {}},
      {"empty, not allowed: the first offer", {}, false, {color}},
      {"only unoffered, not allowed: the first offer", {Activity->UID(), TUID(0xDEAD, 1)}, false, {color}},
      {"a repeated UID is kept", {amount, g, amount}, true, {amount, g, amount}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    State().setEndUserState(row.Selection, row.AllowEmpty);
    // An empty result is still a held selection, so the optional has a value in each row. The
    // assertion also guards the dereference below it.
    ASSERT_TRUE(State().FSelection.has_value());
    EXPECT_EQ(*State().FSelection, row.Held);
    EXPECT_TRUE(State().HasState());
  }

  State().setEndUserState({amount}, true);
  // Both items are initialized first, as otherwise the checks after the next store could not tell
  // whether it touched them.
  State().EnsureInitialized();
  S->EnsureInitialized();
  // The unoffered UID is dropped, which leaves {amount}, the list already held. The comparison has
  // to use the reduced list, or this call would needlessly de-initialize both items.
  State().setEndUserState({amount, TUID(0xDEAD, 1)}, true);
  EXPECT_TRUE(State().Initialized()) << "the same list after normalising: nothing changes";
  EXPECT_TRUE(S->Initialized());
  State().setEndUserState({color}, true);
  EXPECT_FALSE(State().Initialized());
  EXPECT_FALSE(S->Initialized()) << "the selector reads its selection again";
  EXPECT_EQ(S->TypedInitializedOutput()->EndUserState, std::vector<TUID>{color});
}

TEST_F(SelectorState, ResettingForgetsTheSelectionSoTheDefaultApplies) {
  EXPECT_FALSE(State().HasState());
  EXPECT_TRUE(State().IsAtDefault(NoDependencyTracking));
  State().EnsureInitialized();
  State().SetSelectionToDefault();
  EXPECT_TRUE(State().Initialized()) << "nothing held: nothing to forget";
  EXPECT_FALSE(State().HasState());

  S->FDefaultValue.SetText("'Amount'");
  // The default's text was set directly on the field, so the selector is de-initialized to
  // evaluate the new one.
  S->DeInitialize("test");
  State().setEndUserState({Amount->UID()}, true);
  EXPECT_TRUE(State().IsAtDefault(NoDependencyTracking)) << "the held selection is the default one";
  EXPECT_TRUE(State().IsDefaultValues({"Amount"}, NoDependencyTracking));
  EXPECT_FALSE(State().IsDefaultValues({Marked(Color->UID())}, NoDependencyTracking));
  State().setEndUserState({Color->UID()}, true);
  EXPECT_FALSE(State().IsAtDefault(NoDependencyTracking));

  State().EnsureInitialized();
  ASSERT_TRUE(State().TypedInitializedOutput()->Selection.has_value());
  State().SetSelectionToDefault();
  EXPECT_FALSE(State().HasState());
  EXPECT_FALSE(State().Initialized());
  // After a reset the state's own output has no selection rather than the default one. The default
  // is obtained separately, through GetDefaultSelection.
  EXPECT_FALSE(State().TypedInitializedOutput()->Selection.has_value());
  TakeCollectedLogMessages();
}

// Kept as specified: a default with an error gives no selection, even where an empty selection is not
// allowed.
TEST_F(SelectorState, ADefaultWithAnErrorSelectsNothing) {
  S->FAllowEmptySelection = false;
  // Refers into the selector's output, so it is used only before the selector is de-initialized
  // further down.
  const TSelectorAvailableValuesState& offer = S->TypedInitializedOutput()->AvailableValues;
  // The first list holds errors and the third the value texts. One error is enough to select
  // nothing, although "Amount" alone would be found.
  EXPECT_THAT(DefaultSelectionFor(*S, TDefaultValues{{"Error: bad"}, {}, {"Amount"}}, offer), IsEmpty());
  // Without an error the usual rule holds: nothing is selected, empty is not allowed, so the first
  // offer, Color, is taken.
  EXPECT_EQ(DefaultSelectionFor(*S, TDefaultValues{{}, {}, {}}, offer), std::vector<TUID>{Color->UID()});
  // A text that names no attribute is skipped and does not spoil the others, which keep their
  // order.
  EXPECT_EQ(DefaultSelectionFor(*S, TDefaultValues{{}, {}, {"nothing", Marked(G->UID()), "Amount"}}, offer),
            (std::vector<TUID>{G->UID(), Amount->UID()}));

  // The same rule for an expression that really fails: both the default and the selector's
  // resulting selection are empty, although FAllowEmptySelection is false.
  S->FDefaultValue.SetText("1 +");
  S->DeInitialize("test");
  EXPECT_THAT(State().GetDefaultSelection(NoDependencyTracking), IsEmpty());
  EXPECT_THAT(S->TypedInitializedOutput()->EndUserState, IsEmpty());
  TakeCollectedLogMessages();
}

TEST_F(SelectorState, ValueTextsNameAttributesByReferenceCaptionOrName) {
  TUID unknown(0xDEAD, 1);
  struct {
    const char* Name;
    std::string Text;
    TUID Found;
    bool Warns;
  } const rows[] = {
      {"nothing", "", TUID(), false},
      {"a marked reference", Marked(Amount->UID()), Amount->UID(), false},
      {"a marked reference of no attribute", Marked(unknown), unknown, false},
      {"a caption", "Colour", Color->UID(), true},
      {"a name of the table", "Amount", Amount->UID(), true},
      {"a name of a global table", "G", G->UID(), true},
      {"a name of another table", "Activity", TUID(), false},
      {"a hidden attribute's name", "Secret", TUID(), false},
      {"no name", "Nothing", TUID(), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.Name);
    // A marked reference gives its UID back without a check that such an attribute exists, so a
    // result that is not empty does not prove there is one. A caption or name is looked up and
    // leaves a warning when found; one that is not found gives the empty UID silently.
    EXPECT_EQ(S->UIDOfValueText(row.Text), row.Found);
    // Taken in each row, so that a message cannot be counted against the next one.
    const std::vector<std::string> log = TakeCollectedLogMessages();
    if (row.Warns) {
      EXPECT_THAT(log, ElementsAre(FoundByName(row.Text)));
    } else {
      EXPECT_THAT(log, IsEmpty());
    }
  }
}

TEST_F(SelectorState, TextsOfForeignOrUnknownAttributesAreReportedAndSkipped) {
  // An item of the joined table that stands for Color. Its reference is accepted below and yields
  // the UID of Color, not its own.
  TTableItemJoin* joinedColor = AddJoinItem(*Join, *Color, lu_test::PathCases);
  const std::string invalid = "Error: Failed to set selector control to attribute, 'Nothing' is an invalid UID S.";
  const std::string wrongTable = "Error: Failed to set selector control to attribute, '" + Marked(Activity->UID()) +
                                 "' is in the wrong table S.";
  // Five texts give three UIDs. The unknown name and the attribute of Events are logged in the
  // order of the texts and left out, while G passes although it is on the global table and not on
  // Cases.
  EXPECT_EQ(SelectorUIDsFromTexts({"Nothing", Marked(Activity->UID()), Marked(joinedColor->UID()), Marked(G->UID()),
                                   Marked(Amount->UID())},
                                  *S, NoDependencyTracking),
            (std::vector<TUID>{Color->UID(), G->UID(), Amount->UID()}));
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(invalid, wrongTable));

  // A well-formed reference to an attribute that does not exist is not skipped like an unknown
  // name. It throws, and the valid Amount before it is not returned either.
  EXPECT_EQ(ErrorText<lu::exception>(
                [&] { SelectorUIDsFromTexts({Marked(Amount->UID()), Marked(TUID(0xDEAD, 1))}, *S, NoDependencyTracking); }),
            "Object is nullptr");
  // Through the control interface the failed call leaves the state as it was.
  S->SetSelectedValues({Marked(Amount->UID())}, StandardFormatSettings);
  // Color alone could be selected, so a store made text by text would leave {Color} behind. The
  // check after this one expects the earlier {Amount}.
  EXPECT_THROW(S->SetSelectedValues({Marked(Color->UID()), Marked(TUID(0xDEAD, 1))}, StandardFormatSettings),
               lu::exception);
  EXPECT_EQ(State().FSelection, std::optional<std::vector<TUID>>(std::vector<TUID>{Amount->UID()}));
  TakeCollectedLogMessages();
}

// A state whose selector is gone, or whose based-on item is no selector, fails every operation that
// needs it.
TEST_F(SelectorState, AStateWithoutItsSelectorFails) {
  for (const TUID& basedOn : {TUID(0xDEAD, 1), Color->UID()}) {
    // Constructed directly and not obtained from the selector, so that its based-on reference can
    // be pointed at a wrong item.
    TEndUserStateSelector state(DataSet.GetGlobalTable());
    state.FBasedOnTableItemRef.UID = basedOn;
    EXPECT_EQ(ErrorText<lu::exception>([&] { state.GetBasedOnSelector(NoDependencyTracking); }),
              "based-on table item not found or of wrong type");
    EXPECT_EQ(ErrorText<lu::exception>([&] { state.setEndUserState({Color->UID()}, true); }),
              "based-on table item not found or of wrong type");
    // The failure comes before anything is stored, so no selection is left behind.
    EXPECT_FALSE(state.HasState());
  }
}

// The input hash: the item's own, then the first 16 bytes of the SHA-1 of the held list in its stream
// form, or of nothing when none is held.
class TProbeState : public TEndUserStateSelector {
 public:
  using TEndUserStateSelector::TEndUserStateSelector;
  // The input hash reads the colours the item writes, as the registered classes are written.
  std::string TypeName() const override { return "TProbeState"; }
  luhash_t Hash() { return CalcInputHash({}); }
  // The qualified call bypasses virtual dispatch and gives the item's own part of the hash, from
  // which the expected values are put together.
  luhash_t ItemHash() { return TTableItem::CalcInputHash({}); }
};

// Puts the two values side by side, first one first, and hashes the 32 bytes. Swapping them would
// give another hash. It copies 16 bytes from each, so neither type may be smaller.
luhash_t Joined(const luhash_t& first, const THash128& second) {
  uint8_t block[32];
  std::memcpy(block, &first, 16);
  std::memcpy(block + 16, &second, 16);
  return HashBytes(block, 32);
}

TEST_F(SelectorState, TheInputHashCoversTheHeldSelection) {
  TProbeState state(DataSet.GetGlobalTable());
  state.FBasedOnTableItemRef.UID = S->UID();
  state.SetUID(TUID(0x57, 1));
  const luhash_t item = state.ItemHash();
  ASSERT_FALSE(HashIsEmpty(item));
  // The SHA-1 of no bytes begins DA39A3EE5E6B4B0D3255BFEF95601890.
  const uint8_t nothing[16] = {0xDA, 0x39, 0xA3, 0xEE, 0x5E, 0x6B, 0x4B, 0x0D,
                               0x32, 0x55, 0xBF, 0xEF, 0x95, 0x60, 0x18, 0x90};
  // This digest is written out as bytes and not calculated, so the check does not lean on
  // THashStream, which the next one uses.
  THash128 empty;
  std::memcpy(&empty, nothing, 16);
  EXPECT_EQ(state.Hash(), Joined(item, empty));

  // Set directly, without the reduction to the offer that setEndUserState makes. Hash() calculates
  // anew on each call, so nothing has to be de-initialized in between.
  state.FSelection = std::vector<TUID>{Color->UID(), Amount->UID()};
  TStringStream bytes;
  std::vector<TUID> list = *state.FSelection;
  lu_test::CurrentSave().tofromBinaryUIDVector(bytes, list);
  THashStream digest;
  const std::string data = bytes.TakeData();
  digest.Write(data.data(), data.size());
  EXPECT_EQ(state.Hash(), Joined(item, digest.Finalize()));

  const luhash_t two = state.Hash();
  // A held empty list has a stream form of its own, so its digest is not that of no bytes. If the
  // two were equal, a selection emptied on purpose would share its hash with one where the default
  // applies.
  state.FSelection = std::vector<TUID>{};
  EXPECT_NE(state.Hash(), two);
  EXPECT_NE(state.Hash(), Joined(item, empty)) << "an empty selection held is not none held";
}

TEST(SelectorStateOutput, TheStreamFormKeepsWhetherASelectionIsHeld) {
  const auto streamed = [](TEndUserStateSelector::TOutput& output) {
    TStringStream stream;
    output.tofromStream(lu_test::CurrentSave(), stream);
    return stream.TakeData();
  };
  TEndUserStateSelector::TOutput held;
  // The same UID twice, to show that loading and saving do not merge repeats.
  held.Selection = std::vector<TUID>{TUID(0xA, 1), TUID(0xA, 1)};
  const std::string heldBytes = streamed(held);
  TEndUserStateSelector::TOutput none;
  const std::string noneBytes = streamed(none);
  // No selection is a single zero byte. A held one has a flag byte and then a count of four bytes,
  // which is why the count is overwritten at offset 1 below.
  EXPECT_EQ(noneBytes, std::string(1, '\0'));

  TEndUserStateSelector::TOutput read;
  TStringStream heldInput(heldBytes);
  read.tofromStream(lu_test::CurrentLoad(), heldInput);
  EXPECT_EQ(read.Selection, held.Selection);
  TStringStream noneInput(noneBytes);
  // read still holds the two UIDs loaded before, so this also shows that loading clears an earlier
  // selection.
  read.tofromStream(lu_test::CurrentLoad(), noneInput);
  EXPECT_FALSE(read.Selection.has_value());

  // Tries each cut from no bytes up to one byte short of the whole. None may pass as a shorter
  // list.
  for (size_t length = 0; length < heldBytes.size(); ++length) {
    TStringStream shortened(heldBytes.substr(0, length));
    EXPECT_THROW(read.tofromStream(lu_test::CurrentLoad(), shortened), lu::exception) << length;
  }
  std::string huge = heldBytes;
  // Announces 2147483632 UIDs while the data for only two follow. Loading has to fail with the
  // library's own exception and not, for instance, with a failed allocation of that size.
  const int32_t count = 0x7FFFFFF0;
  std::memcpy(huge.data() + 1, &count, sizeof count);
  TStringStream hugeInput(huge);
  EXPECT_THROW(read.tofromStream(lu_test::CurrentLoad(), hugeInput), lu::exception);
  // Unlike the single zero byte, a single byte of 2 is no complete output and has to be refused.
  TStringStream flagInput(std::string(1, '\2'));
  EXPECT_THROW(read.tofromStream(lu_test::CurrentLoad(), flagInput), lu::exception);
}

}  // namespace
}  // namespace DudizezAzevoz
