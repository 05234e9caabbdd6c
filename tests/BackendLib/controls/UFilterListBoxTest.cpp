/*
 * Tests the list box and checked list box filters, from the texts that are selected to the records
 * that remain and the JSON for the viewer. Selected texts are kept in an end-user state; a second
 * companion turns them into value indexes, which narrow a mask over the table's records, and the
 * values set supplies the list that is shown. An untouched box follows its default expression,
 * while an explicit selection, even an empty one, takes its place. Many tests empty the collected
 * log before a step, as texts that match no value are dropped with a warning.
 */
#include "controls/UFilterListBox.h"

#include "UStreams.h"
#include "controls/UEndUserStateListBox.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ListBoxTesting.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

using Texts = std::vector<std::string>;

// Events whose activities are b, a, c, empty, a, d, with a list box on them.
class ListBox : public lu_test::ListBoxFixture {
 protected:
  TTable* Events = nullptr;
  TTableItem* Activity = nullptr;
  TFilterListBox* Box = nullptr;

  void SetUp() override {
    ListBoxFixture::SetUp();
    // Record 3 is empty in both columns, and a occurs in records 1 and 4. The masks expected below
    // follow from these positions.
    Events = AddKivTable("Events", {{"Activity", adtString, {"b", "a", "c", "", "a", "d"}},
                                    {"Amount", adtDouble, {"1.5", "2", "2.5", "", "3", "4"}}});
    Activity = AttributeOf(Events, "Activity");
    Box = AddBox(Events, Activity);
    // Drops what making the table and box logged, so the tests find only their own messages.
    TakeCollectedLogMessages();
  }
  // The cast is unchecked and depends on the box having a companion of the list box kind, which
  // holds for the boxes of this fixture.
  TSelectedValueIndexesListbox& Indexes(TFilterListBoxBase& box) {
    return *static_cast<TSelectedValueIndexesListbox*>(box.GetSelectedValueIndexes(NoDependencyTracking));
  }
  // Returns a reference into the companion's current output. Fetch it again after each new
  // selection, as the tests do, and do not keep an old one.
  const TSelectedValueIndexesListbox::TOutput& IndexesOutput(TFilterListBoxBase& box) {
    return *Indexes(box).TypedInitializedOutput();
  }
  // The mask over the events after the list box narrowed an all-ones mask.
  std::vector<bool_t> Mask(TFilterListBoxBase& box) {
    // Starts with a 1 for each of the six events, so a 0 in the result can only come from the box.
    TMemoryMappedFileArray<bool_t> mask(std::vector<bool_t>(static_cast<size_t>(Events->DataCount()), 1));
    IndexesOutput(box).ApplyToRecordMask(mask, box, NoDependencyTracking);
    return std::vector<bool_t>(mask.data(), mask.data() + mask.size());
  }
  static rapidjson::Document Parsed(TJSONObject json) {
    rapidjson::Document document;
    // This form of Parse copies the strings into the document, so the document stays valid after
    // the temporary JSON text is gone.
    document.Parse(json.GetJSON().c_str());
    return document;
  }
};

TEST_F(ListBox, TheFactoryMakesBothKinds) {
  const std::unique_ptr<TTableItemControl> plain = CreateControlByTypeName("Listbox", Events);
  const std::unique_ptr<TTableItemControl> checked = CreateControlByTypeName("Checkedlistbox", Events);
  EXPECT_NE(dynamic_cast<TFilterListBox*>(plain.get()), nullptr);
  EXPECT_NE(dynamic_cast<TFilterCheckedListBox*>(checked.get()), nullptr);
  EXPECT_EQ(plain->TypeName(), "LUListBox");
  EXPECT_EQ(checked->TypeName(), "LUCheckedListBox");
  EXPECT_EQ(static_cast<TFilterListBox*>(plain.get())->FUnavailableHidden, uhGrayUnavailable);
}

TEST_F(ListBox, SelectingValues) {
  Box->SetSelectedValue("b");
  // A single value is added to the selection, in the order of the calls: b, then a. Setting a
  // whole list instead replaces the selection, removes duplicates and puts it in value order, so
  // {b, a, b} becomes {a, b}.
  Box->SetSelectedValue("a");
  EXPECT_EQ(Selection(*Box), (Texts{"b", "a"}));
  Box->SetSelectedValues({"b", "a", "b"}, StandardFormatSettings);
  EXPECT_EQ(Selection(*Box), (Texts{"a", "b"}));
  EXPECT_TRUE(Box->HasAnySelectedValue(NoDependencyTracking));
  // A text that is no value is dropped, with a warning.
  Box->SetSelectedValues({"a", "zz"}, StandardFormatSettings);
  EXPECT_EQ(Selection(*Box), (Texts{"a"}));
  EXPECT_THAT(LoggedWith("Some values not found"), ElementsAre("Warning: Some values not found in filter Box: [zz]."));
}

// The selected texts that are values of the attribute, whatever texts the state still holds.
TEST_F(ListBox, SelectedValueTextsForLeaveOutTextsOfNoValue) {
  struct Row {
    const char* Name;
    Texts Selected;
    Texts Expected;
  };
  // The result follows the order of the values and not that of the request: {c, a} comes back as
  // {a, c}.
  const Row rows[] = {
      {"nothing selected", {}, {}},
      {"values", {"c", "a"}, {"a", "c"}},
      {"a text of no value", {"a", "zz"}, {"a"}},
      {"texts of no value only", {"zz", "yy"}, {}},
  };
  for (const Row& row : rows) {
    Box->SetSelectedValues(row.Selected, StandardFormatSettings);
    EXPECT_EQ(Box->GetSelectedValueTextsFor(NoDependencyTracking), row.Expected) << row.Name;
  }
  // The rows with texts of no value have logged warnings, which are not the subject here and are
  // discarded.
  TakeCollectedLogMessages();
}

// An explicit empty selection: the default value is not applied any more.
TEST_F(ListBox, SetSelectionToDefaultLeavesAnEmptySelection) {
  Box->setDefaultValueExpression("['c']");
  EXPECT_EQ(Selection(*Box), (Texts{"c"}));
  // The box shows c although the state holds no choice: the default is applied on reading and not
  // stored as a selection.
  EXPECT_FALSE(State(*Box).HasState());
  // Despite the same name, this method of the box and that of its state differ. The box stores an
  // empty choice, so HasState becomes true; the state forgets its choice, so the default c applies
  // again.
  Box->SetSelectionToDefault();
  EXPECT_TRUE(State(*Box).HasState());
  EXPECT_FALSE(Box->HasAnySelectedValue(NoDependencyTracking));
  EXPECT_THAT(Selection(*Box), IsEmpty());
  // The state's own reset returns to the default.
  State(*Box).SetSelectionToDefault();
  EXPECT_EQ(Selection(*Box), (Texts{"c"}));
}

TEST_F(ListBox, EndUserStateEdgeCases) {
  TEndUserStateListBoxBase& state = State(*Box);
  // The state belongs to the global table, while the value indexes belong to the table of the box.
  EXPECT_EQ(state.Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(state.DisplayName(), "ControlEndUserStateListBoxBase(" + Box->UID().ToString() + ")");
  EXPECT_EQ(Indexes(*Box).DisplayName(), "ControlSelectedValuesListBox");
  EXPECT_EQ(Indexes(*Box).Table(), Events);

  // The same state twice de-initializes once.
  state.setEndUserState({false, {"a"}});
  // Computes the output, so that there is something the next two calls can keep or drop. Without
  // this step Initialized() would tell nothing about them.
  state.InitializedOutput();
  state.setEndUserState({false, {"a"}});
  EXPECT_TRUE(state.Initialized());
  state.setEndUserState({false, {"b"}});
  EXPECT_FALSE(state.Initialized());

  // A default naming a text that is no value: a default without it, one warning, at default.
  TFilterListBox* other = AddBox(Events, Activity, "Other");
  other->setDefaultValueExpression("['a', 'nope', 'c']");
  TakeCollectedLogMessages();
  EXPECT_EQ(Selection(*other), (Texts{"a", "c"}));
  EXPECT_THAT(LoggedWith("not found"), ElementsAre("Warning: Some values not found in filter Other: [nope]."));
  // The unknown text nope is left out of the default before the comparison, so the box is at its
  // default with just a and c.
  EXPECT_TRUE(State(*other).IsAtDefault(NoDependencyTracking));
  EXPECT_TRUE(State(*other).IsDefaultValues({"a", "c"}, NoDependencyTracking));
  // Order counts.
  State(*other).setEndUserState({false, {"c", "a"}});
  EXPECT_FALSE(State(*other).IsAtDefault(NoDependencyTracking));
  State(*other).setEndUserState({false, {"a", "c"}});
  EXPECT_TRUE(State(*other).IsAtDefault(NoDependencyTracking));
}

// A default whose evaluation fails is the empty default, also when its first element evaluates.
TEST_F(ListBox, ADefaultThatFailsHalfWayIsEmpty) {
  TFilterListBox* box = AddBox(Events, Activity, "HalfWay");
  box->setDefaultValueExpression("['a', fatalerror('broken')]");
  TakeCollectedLogMessages();
  // Keeps the error text of the failing default off the test's own output; the captured text is
  // not examined.
  lu_test::CapturedStderr([&] {
    EXPECT_THAT(Selection(*box), IsEmpty());
    // An explicit empty choice equals the failed default. The choice of a does not, although a was
    // evaluated before the failure: no partial default is kept.
    State(*box).setEndUserState({false, {}});
    EXPECT_TRUE(State(*box).IsAtDefault(NoDependencyTracking));
    State(*box).setEndUserState({false, {"a"}});
    EXPECT_FALSE(State(*box).IsAtDefault(NoDependencyTracking));
  });
  TakeCollectedLogMessages();
}

TEST_F(ListBox, TheWarningListsAtMost100BytesOfTexts) {
  // The limit counts the separator too: 60 bytes of x, 1 semicolon and 39 bytes of y make 100. The
  // ellipsis, three bytes in UTF-8, comes on top of that.
  const std::string warning = ValuesNotFoundWarning("F", {std::string(60, 'x'), std::string(60, 'y')});
  EXPECT_EQ(warning, "Warning: Some values not found in filter F: [" + std::string(60, 'x') + ";" +
                         std::string(39, 'y') + "\xE2\x80\xA6].");
  EXPECT_EQ(ValuesNotFoundWarning("F", {"a", "b"}), "Warning: Some values not found in filter F: [a;b].");
}

// The selected value indexes and the record mask they narrow.
TEST_F(ListBox, SelectedValueIndexesAndTheRecordMask) {
  const TSelectedValueIndexesListbox::TOutput& none = IndexesOutput(*Box);
  EXPECT_TRUE(none.AllSelected);
  // The loop starts at -4 to cover the four special values, which lie below the real values at 0
  // to 3.
  for (TValueIndex v = -4; v < Activity->UniqueValueCount(); ++v) EXPECT_TRUE(none.IsSelected(v)) << v;
  EXPECT_EQ(Mask(*Box), (std::vector<bool_t>{1, 1, 1, 1, 1, 1}));

  Box->SetSelectedValues({"a"}, StandardFormatSettings);
  const TSelectedValueIndexesListbox::TOutput& one = IndexesOutput(*Box);
  EXPECT_FALSE(one.AllSelected);
  EXPECT_TRUE(one.IsSelected(Box->FindValueIndex("a", NoDependencyTracking)));
  // Selecting a real value excludes the empty value, so the mask below also drops record 3.
  EXPECT_FALSE(one.IsSelected(ControlEmptyValueIndex));
  EXPECT_EQ(Mask(*Box), (std::vector<bool_t>{0, 1, 0, 0, 1, 0}));

  // The empty value is selected through its own text and brings back record 3, next to records 1
  // and 4 for a.
  Box->SetSelectedValues({"a", ControlEmptyValueText}, StandardFormatSettings);
  EXPECT_EQ(Mask(*Box), (std::vector<bool_t>{0, 1, 0, 1, 1, 0}));

  // The stream form: the bits in their own form, then the flag.
  TStringStream saved;
  Indexes(*Box).TypedInitializedOutput()->tofromStream(
      TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  TSelectedValueIndexesListbox::TOutput loaded;
  TStringStream in(saved.Data());
  // What was saved is the selection of a and the empty value. The loaded output answers from its
  // bits alone, so a special value and the unselected d are both asked for.
  loaded.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_FALSE(loaded.AllSelected);
  EXPECT_TRUE(loaded.IsSelected(ControlEmptyValueIndex));
  EXPECT_FALSE(loaded.IsSelected(Box->FindValueIndex("d", NoDependencyTracking)));
}

// The state's stream form comes back as it was; a count that runs past the stream fails at its end
// instead of making room for that count.
TEST_F(ListBox, TheStateStreamsItsFlagAndTexts) {
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  const TLoadSave load(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TEndUserStateListBoxBase::TOutput output;
  // The texts are unsorted and include an empty one, to show that the stream neither sorts the
  // list nor skips entries.
  output.State = {false, {"b", "", "a"}};
  TStringStream saved;
  output.tofromStream(save, saved);
  TEndUserStateListBoxBase::TOutput loaded;
  TStringStream in(saved.Data());
  loaded.tofromStream(load, in);
  EXPECT_EQ(loaded.State, output.State);

  // Byte 0 is the flag and bytes 1 to 4 are the count, lowest byte first. The count of 3 becomes
  // 0x7FFFFFFF while the bytes of the texts, from byte 5 on, stay as they were.
  std::string damaged = saved.Data().substr(0, 1) + std::string("\xFF\xFF\xFF\x7F", 4) + saved.Data().substr(5);
  TStringStream truncated(damaged);
  TEndUserStateListBoxBase::TOutput partial;
  EXPECT_THROW(partial.tofromStream(load, truncated), lu::exception);
}

TEST_F(ListBox, CompanionsOfTheWrongControlFail) {
  TTableItem* amount = AttributeOf(Events, "Amount");
  // The companion is based on a plain attribute instead of a list box. Adding it succeeds; the
  // mismatch is found only when its output is computed.
  TSelectedValueIndexesListbox* indexes = AddCacheableTemporaryBasedOnItem<TSelectedValueIndexesListbox>(
      *Events, "ControlSelectedValuesListBox", taSelectedValueIndexes, aaPrivate, *amount);
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { indexes->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
  TEndUserStateListBoxBase* state =
      AddCacheableTemporaryBasedOnItem<TEndUserStateListBoxBase>(*Events, "State", taEndUserState, aaPrivate, *amount);
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { state->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
}

// Texts in other format settings are converted to the standard form of the attribute's type.
TEST_F(ListBox, ReformattingTexts) {
  TFilterListBox* amounts = AddBox(Events, AttributeOf(Events, "Amount"), "Amounts");
  TFormatSettings comma = StandardFormatSettings;
  comma.FDecimalSeparator = ",";
  comma.ThousandSeparator = ".";
  // The text is stored in the standard form, 2.5, and converted again for a reader with other
  // settings, who gets 2,5 back.
  amounts->SetSelectedValue("2,5", comma);
  EXPECT_EQ(Selection(*amounts), (Texts{"2.5"}));
  EXPECT_EQ(amounts->GetSelectedValueTexts(comma, NoDependencyTracking), (Texts{"2,5"}));

  TFilterListBox* unbound = AddBox(Events, nullptr, "Unbound");
  // Without an attribute the values come from this expression. There is then no attribute type to
  // convert for, and q is taken as it stands without a warning.
  unbound->FValuesExpression.SetText("['p', 'q']");
  TakeCollectedLogMessages();
  unbound->SetSelectedValue("q", comma);
  EXPECT_EQ(Selection(*unbound), (Texts{"q"}));
  EXPECT_THAT(LoggedWith("reformat"), IsEmpty());

  // With neither an attribute nor a values expression the text cannot be converted. The two
  // setters word their warnings differently, so each is checked on its own.
  TFilterListBox* missing = AddBox(Events, nullptr, "Missing");
  missing->SetSelectedValue("q", comma);
  EXPECT_THAT(LoggedWith("reformat"), ElementsAre("Warning: Failed to reformat list-box selected value: q (Missing)."));
  missing->SetSelectedValues({"q"}, StandardFormatSettings);
  EXPECT_THAT(LoggedWith("reformat"), ElementsAre("Warning: Failed to reformat filter Missing value: 'q'."));
}

TEST_F(ListBox, SetFilterValueSelectsThePositionsAndLogs) {
  TTable* many = AddKivTable("Many", {{"Code", adtString, NumberedTexts(14)}});
  TFilterListBox* box = AddBox(many, AttributeOf(many, "Code"), "Many box");
  box->FUnavailableHidden = uhShowAll;
  // Brings the values set up to date before values are selected by their position below.
  box->UpdateValuesSet();
  // The part before the first comma is no position. The range 0-11 includes both ends and selects
  // the 12 values v00 to v11; the log gives that count in full but names only the first ten
  // values.
  const std::string log = lu_test::CapturedStderr([&] { box->SetFilterValue("x,0-11"); });
  EXPECT_EQ(Selection(*box), NumberedTexts(12));
  EXPECT_THAT(log, HasSubstr("Info: SetFilterValue: &filtername=" + URLEncode(box->UID().ToString()) +
                             "&displayname=Many%20box&selcount=12&newvalue=v00,v01,v02,v03,v04,v05,v06,v07,v08,v09\n"));
  // A position list that does not convert changes nothing.
  EXPECT_THROW(box->SetFilterValue("x,a"), lu::exception);
  EXPECT_EQ(Selection(*box), NumberedTexts(12));
  // With no positions after the first part the selection is emptied, which differs from a list
  // that fails to convert.
  lu_test::CapturedStderr([&] { box->SetFilterValue("x"); });
  EXPECT_THAT(Selection(*box), IsEmpty());
}

TEST_F(ListBox, RevalidateDropsValuesTheFilterNoLongerKnows) {
  Box->SetSelectedValues({"a", "c"}, StandardFormatSettings);
  // The box now filters on Amount, where neither a nor c is a value. Revalidating drops both and
  // reports them in a single warning.
  Box->SetAttribute(TTableItemRef{{AttributeOf(Events, "Amount")->UID(), "Amount"}});
  Box->RevalidateEndUserState();
  EXPECT_THAT(Selection(*Box), IsEmpty());
  EXPECT_THAT(LoggedWith("not found"), ElementsAre("Warning: Some values not found in filter Box: [a;c]."));
}

TEST_F(ListBox, JSONOfBothKinds) {
  Box->FUnavailableHidden = uhShowAll;
  Box->FMaxItems = 8;
  Box->SetSelectedValues({"c"}, StandardFormatSettings);
  Box->EnsureInitialized();
  Box->UpdateValuesSet();
  const rapidjson::Document json = Parsed(Box->WriteJSON(NoDependencyTracking));
  EXPECT_STREQ(json["type"].GetString(), "listbox");
  // FMaxItems is 8, but there are only five entries to show: a, b, c, d and NULL. The smaller
  // number is written.
  EXPECT_EQ(json["maxitems"].GetInt(), 5);
  EXPECT_TRUE(json["valuesset"].GetBool());
  EXPECT_FALSE(json["toomanyvalues"].GetBool());
  EXPECT_EQ(json["maxvalues"].GetInt(), 20000);
  EXPECT_STREQ(json["customallvalue"]["$type"].GetString(), "ApplicationString");
  ASSERT_EQ(json["values"].Size(), 5u);
  // The selected c is placed ahead of a, and NULL comes last. The arrays "selected" and
  // "valuesfilteredbyothers" run parallel to "values", so position 0 in each belongs to c.
  EXPECT_STREQ(json["values"][0].GetString(), "c");
  EXPECT_STREQ(json["values"][4].GetString(), "NULL");
  EXPECT_EQ(json["selected"][0].GetInt(), 1);
  EXPECT_EQ(json["selected"][1].GetInt(), 0);
  EXPECT_EQ(json["valuesfilteredbyothers"][2].GetInt(), 1);
  EXPECT_FALSE(json["showcolor"].GetBool());
  // The member is left out altogether when colors are off, so a reader has to test for it first.
  EXPECT_FALSE(json.HasMember("color"));

  auto owned = std::make_unique<TFilterCheckedListBox>(nullptr);
  // Assign comes before the new UID and name, so that these replace whatever was copied and the
  // two boxes remain distinct in the table.
  owned->Assign(*Box, false);
  owned->SetUID(TUID::CreateUnique());
  owned->SetName("Checked");
  auto* checked = static_cast<TFilterCheckedListBox*>(Events->AddAttribute(std::move(owned), false, false));
  checked->SetSelectedValues({"c"}, StandardFormatSettings);
  checked->EnsureInitialized();
  checked->UpdateValuesSet();
  rapidjson::Document other = Parsed(checked->WriteJSON(NoDependencyTracking));
  EXPECT_STREQ(other["type"].GetString(), "checklistbox");
  // The same JSON but for the type and the control's own UID and name.
  for (auto& member : json.GetObject()) {
    const std::string key = member.name.GetString();
    if (key == "type" || key == "itemid" || key == "internalname") continue;
    // Compares whole values, nested arrays and objects included, so the order of the entries must
    // match as well.
    EXPECT_TRUE(other[key.c_str()] == member.value) << key;
  }

  // Nothing selected: every "selected" entry is 0 although every value passes.
  Box->SetSelectionToDefault();
  Box->UpdateValuesSet();
  const rapidjson::Document cleared = Parsed(Box->WriteJSON(NoDependencyTracking));
  for (const auto& entry : cleared["selected"].GetArray()) EXPECT_EQ(entry.GetInt(), 0);
}

TEST_F(ListBox, JSONIsCappedAtTheMaximumValueCount) {
  TTable* large = AddKivTable("Large", {{"Code", adtString, NumberedTexts(25000)}});
  TFilterListBox* box = AddBox(large, AttributeOf(large, "Code"), "Large");
  box->FUnavailableHidden = uhShowAll;
  // Leaves out the NULL entry that the small box above does show, so the values set counts exactly
  // the 25000 texts.
  box->FHideNULL = true;
  box->FColorValues = true;
  box->EnsureInitialized();
  box->UpdateValuesSet();
  // Makes sure that the values set itself is not cut. The limit of 20000 is applied only when the
  // JSON is written.
  ASSERT_EQ(box->ValuesSetCount(), 25000);
  const rapidjson::Document json = Parsed(box->WriteJSON(NoDependencyTracking));
  EXPECT_TRUE(json["toomanyvalues"].GetBool());
  // With more entries than FMaxItems the setting is written as it is, unlike the 5 for the short
  // list above.
  EXPECT_EQ(json["maxitems"].GetInt(), 8);
  EXPECT_EQ(json["values"].Size(), 20000u);
  EXPECT_EQ(json["selected"].Size(), 20000u);
  EXPECT_EQ(json["valuesfilteredbyothers"].Size(), 20000u);
  // The colors are not capped along with the values: there are 25000 of them for 20000 entries, so
  // the two arrays must not be expected to have equal length.
  ASSERT_EQ(json["color"].Size(), 25000u);
  EXPECT_EQ(std::string(json["color"][0].GetString()).size(), 6u);
}

}  // namespace
}  // namespace DudizezAzevoz
