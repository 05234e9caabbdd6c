#include "tableitems/UTableItemSwitch.h"

#include "attributes/UAttributeExpression.h"
#include "data/UDataCache.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/UInitializeError.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tableitems/system/UTableItemSortOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AddPlainAttribute;
using lu_test::ErrorText;
using testing::ElementsAre;
using testing::HasSubstr;

// The ESC-framed reference text of a UID: ESC, the letter, 32 hexadecimal digits, ESC, the letter.
std::string Reference(const TUID& uid, char letter = 'A', char closing = 0) {
  return std::string("\x1b") + letter + uid.ToString() + "\x1b" + (closing != 0 ? closing : letter);
}

// A Kiv string constant of the text.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A table "T" of three records with a text and a number attribute, a second table and the global table.
class SwitchItems : public lu_test::AttributeFixture {
 protected:
  TAttributePlain* Color = nullptr;
  TAttributePlain* Size = nullptr;
  TTable* Other = nullptr;
  TTable* Global = nullptr;

  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(3);
    Color = AddPlainAttribute(Table, "Color", adtString, {"red", "blue", "red"});
    Size = AddPlainAttribute(Table, "Weight", adtInteger, {"3", "1", "2"});
    Other = AddTestTable("Other", TUID(0x50, 5), 3);
    AddPlainAttribute(Other, "Elsewhere", adtString, {"x", "y", "z"});
    Global = DataSet.GetGlobalTable();
    AddPlainAttribute(Global, "Everywhere", adtString, {"g"});
  }

  TTableItemSwitch* AddSwitch(const std::string& expression, const std::string& name = "S") {
    auto item = std::make_unique<TTableItemSwitch>(nullptr);
    item->SetName(name);
    item->FDisplayName = name;
    item->FExpressionString.SetText(expression);
    return static_cast<TTableItemSwitch*>(Table->AddAttribute(std::move(item), false, false));
  }
  // The switch initialized; its errors are left in FFatalErrors.
  TTableItemSwitch* Initialized(const std::string& expression, const std::string& name = "S") {
    TTableItemSwitch* item = AddSwitch(expression, name);
    lu_test::TakeCollectedLogMessages();
    item->Initialize();
    lu_test::TakeCollectedLogMessages();
    return item;
  }
  static std::vector<std::string> Errors(const TTableItem& item) {
    return {item.FFatalErrors.begin(), item.FFatalErrors.end()};
  }
};

// In an application that keeps what its items compute, as an opened one does, a damaged reference is
// still the switch's own error: keeping the failed switch's output does not fail on the text.
TEST_F(SwitchItems, ADamagedReferenceStaysItsErrorWhereOutputsAreKept) {
  App.DataCache = std::make_unique<TDataCache>();
  TTableItemSwitch* item = Initialized(Quoted("\x1b" "A" + std::string(31, '0') + "G\x1b" "A"));
  EXPECT_THAT(Errors(*item), ElementsAre("T.S => invalid hex."));
  EXPECT_TRUE(item->Initialized());
}

// A switch naming a visible attribute of its table shows exactly that attribute.
TEST_F(SwitchItems, ShowsItsTargetsValues) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  EXPECT_THAT(Errors(*item), testing::IsEmpty());
  ASSERT_EQ(item->TargetItem(), Color);
  EXPECT_EQ(item->FTargetName, "Color");
  EXPECT_EQ(item->UniqueValueCount(), Color->UniqueValueCount());
  EXPECT_EQ(item->UniqueValueOfDataRecords(), Color->UniqueValueOfDataRecords());
  EXPECT_EQ(item->DataType(), adtString);
  for (int32_t record = 0; record < 3; ++record) {
    EXPECT_EQ(item->ValueIndexOfRecord(record), Color->ValueIndexOfRecord(record));
    EXPECT_EQ(item->ValueStringOfRecord(record), Color->ValueStringOfRecord(record));
  }
  for (TValueIndex value = -4; value < Color->UniqueValueCount(); ++value)
    EXPECT_EQ(item->ValueToString(value, StandardFormatSettings), Color->ValueToString(value, StandardFormatSettings));
  EXPECT_EQ(item->StringToValueIndexExact("blue"), Color->StringToValueIndexExact("blue"));
  EXPECT_EQ(item->GetSortOrderItem(NoDependencyTracking), Color->GetSortOrderItem(NoDependencyTracking));
  EXPECT_EQ(item->GetUniqueValueColorsItem(NoDependencyTracking), Color->GetUniqueValueColorsItem(NoDependencyTracking));
  EXPECT_TRUE(item->Dependencies().contains(Color->UID()));
  // The range is the target's own: a text attribute has none, whatever its last value reads as.
  EXPECT_EQ(item->MinValue(), Color->MinValue());
  EXPECT_EQ(item->MaxValue(), Color->MaxValue());

  TTableItemSwitch* number = Initialized(Quoted("Weight"), "N");
  ASSERT_EQ(number->TargetItem(), Size);
  EXPECT_EQ(number->NumericValueOfRecord(0), 3.0);
  EXPECT_EQ(number->NumericValue(number->ValueIndexOfRecord(1)), 1.0);
  EXPECT_EQ(number->MinValue(), 1.0);
  EXPECT_EQ(number->MaxValue(), 3.0);
}

// A switch read while de-initialized (its target changed) computes itself first, as attributes do,
// instead of answering no value.
TEST_F(SwitchItems, ReadingADeInitializedSwitchComputesItFirst) {
  TTableItemSwitch* item = Initialized(Quoted("Weight"));
  item->DeInitialize("target changed");
  ASSERT_FALSE(item->Initialized());
  EXPECT_EQ(item->ValueStringOfRecord(0), "3");
  item->DeInitialize("target changed");
  EXPECT_EQ(item->ValueIndexOfRecord(1), Size->ValueIndexOfRecord(1));
  item->DeInitialize("target changed");
  EXPECT_EQ(item->NumericValueOfRecord(2), 2.0);
  item->DeInitialize("target changed");
  EXPECT_EQ(item->UniqueValueOfDataRecords(), Size->UniqueValueOfDataRecords());
  EXPECT_TRUE(item->Initialized());
  // So do the questions about values, which ask the target.
  item->DeInitialize("target changed");
  EXPECT_EQ(item->UniqueValueCount(), Size->UniqueValueCount());
  item->DeInitialize("target changed");
  EXPECT_EQ(item->ValueToString(0, StandardFormatSettings), Size->ValueToString(0, StandardFormatSettings));
  item->DeInitialize("target changed");
  EXPECT_EQ(item->TargetItem(), Size);
  EXPECT_TRUE(item->Initialized());
}

// A global target has one record, which every record of the switch's table shows.
TEST_F(SwitchItems, GlobalTargetShowsItsOneRecordEverywhere) {
  TTableItemSwitch* item = Initialized(Quoted("Everywhere"));
  ASSERT_EQ(item->TargetItem(), Global->AttributeAt(0));
  for (int32_t record = 0; record < 3; ++record) {
    EXPECT_EQ(item->ValueStringOfRecord(record), "g") << record;
    EXPECT_EQ(item->ValueIndexOfRecord(record), 0) << record;
  }
  EXPECT_THAT(item->UniqueValueOfDataRecords(), ElementsAre(0, 0, 0));
}

// The display settings are the target's, each field the switch sets itself taking precedence.
TEST_F(SwitchItems, DisplaySettingsComeFromTheTarget) {
  TDisplaySettings kilograms = Size->CopyOfDisplaySettings();
  kilograms.UseNumberSuffix = true;
  kilograms.NumberSuffixString = "kg";
  Size->SetDisplaySettings(kilograms);
  TTableItemSwitch* item = Initialized(Quoted("Weight"));
  EXPECT_EQ(item->ComputedDisplaySettings().NumberSuffixString, "kg");
  EXPECT_EQ(item->ComputedDisplaySettings(), Size->ComputedDisplaySettings().OverrideWith(item->DisplaySettings()));

  TDisplaySettings pounds = item->CopyOfDisplaySettings();
  pounds.UseNumberSuffix = true;
  pounds.NumberSuffixString = "lb";
  item->SetDisplaySettings(pounds);
  EXPECT_EQ(item->ComputedDisplaySettings().NumberSuffixString, "lb");
}

// What a name or reference resolves to, and the error when it resolves to nothing the switch may
// stand for: itself, an item of another table that is not global, a hidden one (the name lookups of the
// tables pass over hidden items), a malformed frame.
TEST_F(SwitchItems, TargetResolution) {
  AddPlainAttribute(Table, "Secret", adtString, {"a", "b", "c"})->FAvailability = aaHidden;
  AddPlainAttribute(Global, "Hush", adtString, {"h"})->FAvailability = aaHidden;
  const TTableItem* elsewhere = Other->AttributeAt(0);
  const TTableItem* everywhere = Global->AttributeAt(0);
  const struct {
    const char* Name;
    std::string Expression;
    const TTableItem* Target;
    std::string Error;
  } rows[] = {
      {"own attribute, letter case ignored", Quoted("cOLOR"), Color, ""},
      {"table-qualified name", Quoted("T.Weight"), Size, ""},
      {"global attribute by name", Quoted("Everywhere"), everywhere, ""},
      {"global attribute by reference", Quoted(Reference(everywhere->UID())), everywhere, ""},
      {"hidden global attribute by name", Quoted("Hush"), nullptr, "T.S => 'Attribute not found: Hush'."},
      {"reference with B", Quoted(Reference(Color->UID(), 'B')), Color, ""},
      {"broken reference", Quoted(Reference(TUID::BrokenReference())), nullptr, ""},
      {"its own name", Quoted("S"), nullptr, "T.S => 'Attribute not found: S'."},
      {"its own reference", Quoted(Reference(TUID())), nullptr, ""},
      {"attribute of another table by name", Quoted("Elsewhere"), nullptr,
       "T.S => 'Attribute not found: Elsewhere'."},
      {"attribute of another table by qualified name", Quoted("Other.Elsewhere"), nullptr,
       "T.S => 'Attribute not found: Other.Elsewhere'."},
      {"attribute of another table by reference", Quoted(Reference(elsewhere->UID())), nullptr,
       "T.S => 'Attribute not found: " + Reference(elsewhere->UID()) + "'."},
      {"hidden attribute", Quoted("Secret"), nullptr, "T.S => 'Attribute not found: Secret'."},
      {"unknown name", Quoted("Nothing"), nullptr, "T.S => 'Attribute not found: Nothing'."},
      {"35 characters", Quoted(Reference(Color->UID()).substr(0, 35)), nullptr,
       "T.S => 'Attribute not found: " + Reference(Color->UID()).substr(0, 35) + "'."},
      {"closing letter differs", Quoted(Reference(Color->UID(), 'A', 'B')), nullptr,
       "T.S => 'Attribute not found: " + Reference(Color->UID(), 'A', 'B') + "'."},
      {"unknown letter", Quoted(Reference(Color->UID(), 'C')), nullptr,
       "T.S => 'Attribute not found: " + Reference(Color->UID(), 'C') + "'."},
      {"not hexadecimal", Quoted("\x1b" "A" + std::string(31, '0') + "G\x1b" "A"), nullptr, "T.S => invalid hex."},
  };
  for (const auto& row : rows) {
    TTableItemSwitch* item = Initialized(row.Expression);
    if (std::string(row.Name) == "broken reference") {
      // Accepted: the ghost's own failure is what the switch reports.
      EXPECT_THAT(Errors(*item), ElementsAre("T.S => Uses deleted attribute.")) << row.Name;
    } else if (std::string(row.Name) == "its own reference") {
      // The empty UID names nothing.
      EXPECT_THAT(Errors(*item), ElementsAre(HasSubstr("'Attribute not found: "))) << row.Name;
    } else if (row.Target != nullptr) {
      EXPECT_THAT(Errors(*item), testing::IsEmpty()) << row.Name;
      EXPECT_EQ(item->TargetItem(), row.Target) << row.Name;
    } else {
      EXPECT_THAT(Errors(*item), ElementsAre(row.Error)) << row.Name;
      // A failed switch answers its errors, not the values of an attribute it stands for.
      EXPECT_EQ(ErrorText<InitializeError>([&] { item->TargetItem(); }), "Initialize Errors: " + row.Error)
          << row.Name;
    }
    Table->RemoveAttribute(item, adRemoveAndDescendents, catUnknown);
  }
}

// A NULL result is no error: the switch stands for the empty attribute, NULL for every record; the
// options decide whether resolving passes it.
TEST_F(SwitchItems, NullStandsForTheEmptyAttribute) {
  TTableItemSwitch* item = Initialized("NULL");
  EXPECT_THAT(Errors(*item), testing::IsEmpty());
  EXPECT_EQ(item->FTargetName, "");
  TTableItem* empty = item->TargetItem();
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->TempAttributeFor, taSwitchEmptyAttribute);
  EXPECT_THAT(empty->Name(), testing::StartsWith("Empty_Switch_attribute"));
  EXPECT_EQ(empty->Availability(), aaPublic);
  EXPECT_THAT(item->UniqueValueOfDataRecords(), ElementsAre(EmptyValueIndex, EmptyValueIndex, EmptyValueIndex));

  EXPECT_EQ(item->ResolveForTable(0, Table), item);
  EXPECT_EQ(item->ResolveForTable(boResolveSwitchAttributes | boDoNotResolveInTempAttributes, Table), item);
  EXPECT_EQ(item->ResolveForTable(boResolveSwitchAttributes, Table), empty);
  EXPECT_EQ(item->MatchItemInTable(Color, boResolveSwitchAttributes | boDoNotResolveInTempAttributes), Color);

  // A second switch of the same display settings shares the empty attribute.
  EXPECT_EQ(Initialized("NULL", "S2")->TargetItem(), empty);
}

// What the framework overrides: a hidden-by-expression switch stands for the NULL attribute, two
// switches naming each other for the attribute of errors, and neither recurses without end.
TEST_F(SwitchItems, OverriddenStatesStandForTheEmptyAttributes) {
  TTableItemSwitch* invisible = AddSwitch(Quoted("Color"), "Invisible");
  invisible->SetUserVisibilityExpression("false");
  invisible->Initialize();
  ASSERT_NE(invisible->TargetItem(), nullptr);
  EXPECT_EQ(invisible->TargetItem()->TempAttributeFor, taSwitchEmptyAttribute);
  EXPECT_EQ(invisible->ValueIndexOfRecord(0), EmptyValueIndex);

  TTableItemSwitch* first = AddSwitch(Quoted("Second"), "First");
  AddSwitch(Quoted("First"), "Second");
  lu_test::TakeCollectedLogMessages();
  first->Initialize();
  lu_test::TakeCollectedLogMessages();
  EXPECT_THAT(Errors(*first), testing::Contains(HasSubstr("Circular reference")));
  // The circle is the switches' failure: reading either answers it.
  EXPECT_THAT(ErrorText<InitializeError>([&] { first->ValueIndexOfRecord(0); }), HasSubstr("Circular reference"));
}

// Resolving passes a switch only with the switch option.
TEST_F(SwitchItems, ResolvingFollowsTheTarget) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  EXPECT_EQ(item->ResolveForTable(0, Table), item);
  EXPECT_EQ(item->ResolveForTable(boResolveSwitchAttributes, Table), Color);
  EXPECT_EQ(item->ResolveForTable(boResolveSwitchAttributes | boDoNotResolveInTempAttributes, Table), Color);
  EXPECT_EQ(item->MatchItemInTable(Size, 0), Size);
  EXPECT_EQ(item->MatchItemInTable(Other->AttributeAt(0), 0), nullptr);
  EXPECT_EQ(item->MatchItemInTable(Size, boResolveSwitchAttributes), Size);
}

// Errors of the expression are reported with the first apostrophe taken out, and the switch still
// depends on what the expression read.
TEST_F(SwitchItems, ExpressionErrors) {
  TTableItemSwitch* item = Initialized("fatalerror('don''t, won''t')");
  // The engine's message is "Error: 'don''t, won''t'."; only its first apostrophe goes.
  EXPECT_THAT(Errors(*item), ElementsAre("T.S => 'Errors in expression: Error: don''t, won''t'.'."));
  EXPECT_EQ(ErrorText<InitializeError>([&] { item->ValueIndexOfRecord(0); }),
            "Initialize Errors: T.S => 'Errors in expression: Error: don''t, won''t'.'.");

  TTableItem* everywhere = Global->AttributeAt(0);
  TTableItemSwitch* unknown = Initialized("if(Everywhere = 'g', 'it''s', 'Color')", "U");
  EXPECT_THAT(Errors(*unknown), ElementsAre("T.U => 'Attribute not found: it's'."));
  EXPECT_TRUE(unknown->Dependencies().contains(everywhere->UID()));
}

// A name that finds nothing is first a warning of the switch, logged as an error line, then its failure.
TEST_F(SwitchItems, ANameThatFindsNothingIsAWarningThenTheFailure) {
  TTableItemSwitch* item = AddSwitch(Quoted("X"));
  TakeCollectedLogMessages();
  item->Initialize();
  const std::vector<std::string> log = TakeCollectedLogMessages();
  EXPECT_THAT(item->FWarnings, ElementsAre("T.S => 'Attribute not found: X'"));
  EXPECT_THAT(log, testing::Contains("Error: T.S => 'Attribute not found: X'"));
  EXPECT_THAT(Errors(*item), ElementsAre("T.S => 'Attribute not found: X'."));
  // A new initialization starts without the old warnings.
  item->SetExpressionString(Quoted("Color"));
  item->Initialize();
  EXPECT_THAT(item->FWarnings, testing::IsEmpty());
  EXPECT_EQ(item->TargetItem(), Color);
}

// The designer's description asks only the switch's class: a switch that would fail stays uncomputed
// and logs nothing, and it is no metric whatever it names.
TEST_F(SwitchItems, TheDesignerInfoLeavesTheSwitchUncomputed) {
  for (const std::string& expression : {std::string("kaput"), Quoted("kaput"), Quoted("Color")}) {
    SCOPED_TRACE(expression);
    TTableItemSwitch* item = AddSwitch(expression, "D" + std::to_string(Table->AttributeCount()));
    TakeCollectedLogMessages();
    std::string json;
    lu_test::CapturedStderr([&] { json = item->InfoToJSON().GetJSON(); });
    EXPECT_THAT(TakeCollectedLogMessages(), testing::IsEmpty());
    EXPECT_FALSE(item->Initialized());
    EXPECT_THAT(json, HasSubstr(R"("ismetric":false)"));
  }
}

// The output hash follows the target's output, also when the expression gives the same name again.
TEST_F(SwitchItems, OutputHashFollowsTheTarget) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  const luhash_t before = item->OutputHash();
  Table->RemoveAttribute(Color, adRemoveAndDescendents, catUnknown);
  Color = AddPlainAttribute(Table, "Color", adtString, {"green", "green", "blue"});
  item->DeInitialize("test");
  item->Initialize();
  ASSERT_EQ(item->TargetItem(), Color);
  EXPECT_FALSE(item->OutputHash() == before);
}

// A target that leaves the data set de-initializes the switch; the next question computes it again:
// the name finds nothing, so every value question answers the switch's failure.
TEST_F(SwitchItems, RemovedTargetIsLookedForAgain) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  const std::unique_ptr<TTableItem> removed = Table->RemoveAttributeNoGhost(Color->UID());
  EXPECT_FALSE(item->Initialized());
  lu_test::TakeCollectedLogMessages();
  const std::string error = "Initialize Errors: T.S => 'Attribute not found: Color'.";
  EXPECT_EQ(ErrorText<InitializeError>([&] { item->TargetItem(); }), error);
  lu_test::TakeCollectedLogMessages();
  EXPECT_THAT(Errors(*item), ElementsAre(HasSubstr("Attribute not found: Color")));
  EXPECT_EQ(ErrorText<InitializeError>([&] { item->ValueIndexOfRecord(0); }), error);
  EXPECT_EQ(ErrorText<InitializeError>([&] { item->ValueStringOfRecord(0); }), error);
  EXPECT_EQ(ErrorText<InitializeError>([&] { item->NumericValueOfRecord(0); }), error);
}

// A switch whose name finds nothing answers the value questions with its failure.
TEST_F(SwitchItems, AFailedSwitchAnswersItsErrors) {
  TTableItemSwitch* item = Initialized(Quoted("Nope"));
  EXPECT_THAT(ErrorText<InitializeError>([&] { item->UniqueValueCount(); }),
              HasSubstr("'Attribute not found: Nope'"));
}

// Setting the expression always de-initializes; the next use may pick another target.
TEST_F(SwitchItems, SetExpressionStringPicksAgain) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  item->SetExpressionString(item->FExpressionString.Text());
  EXPECT_FALSE(item->Initialized());
  item->SetExpressionString(Quoted("Weight"));
  item->Initialize();
  EXPECT_EQ(item->TargetItem(), Size);
  EXPECT_EQ(item->FTargetName, "Weight");
}

// The document keeps the expression; the attribute cache keeps the target's name.
TEST_F(SwitchItems, StoredForms) {
  TTableItemSwitch* item = Initialized(Quoted("Color"));
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  item->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TTableItemSwitch read(Table);
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.FExpressionString.Text(), Quoted("Color"));

  TChunkedMemoryStream stream;
  item->tofromAttrCache(lu_test::CurrentSave(), &stream);
  stream.SetPosition(0);
  TTableItemSwitch cached(Table);
  cached.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  cached.tofromAttrCache(lu_test::CurrentLoad(), &stream);
  EXPECT_EQ(cached.FTargetName, "Color");

  TTableItemSwitch copy(Table);
  copy.Assign(*item, false);
  EXPECT_EQ(copy.FExpressionString.Text(), Quoted("Color"));
}

}  // namespace
