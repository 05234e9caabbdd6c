/*
 * Checks how palette settings are written, read, compared, hashed and turned into a palette, and
 * how older stored forms are converted. Saved writes settings to a node and Loaded reads one back;
 * the TLoadSave passed to Loaded carries the version of the data, and BeforeMajor and AtMajor pick
 * the two sides of a format change. Tables of cases start from UserSettings and apply small
 * changes, so a row shows just what it is about. The preset catalogue is shared, so PresetIdOf and
 * FirstPreset lock it for their own lookup, and no test here holds that lock while it loads or
 * builds.
 */
#include "Palette/UPalette.h"
#include "Palette/UPalettePresets.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::Contains;
using testing::ElementsAre;
using testing::HasSubstr;

using TChange = std::function<void(TPaletteSettings&)>;

// Lists the names of the direct children in stored order. A key written twice appears twice, so an
// exact comparison also catches duplicates.
std::vector<std::string> Keys(const TBXMLNodePtr& node) {
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->FName);
  return keys;
}

// Sets SetByUser because without it the settings are stored as that one flag, and two such records
// compare equal whatever else they hold. The remaining fields keep the defaults of a new record,
// such as 5 colours.
TPaletteSettings UserSettings(TPaletteType type) {
  TPaletteSettings settings;
  settings.SetByUser = true;
  settings.Type = type;
  return settings;
}

// tofromXML both reads and writes the object it is called on, so it runs on a temporary copy and
// the caller's constant settings stay as they are.
TBXMLNodePtr Saved(const TPaletteSettings& settings) {
  auto node = MakeBXMLNode("Palette");
  TPaletteSettings(settings).tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  return node;
}

// start holds the values present before loading. Passing a filled record shows which fields the
// load overwrites or empties.
TPaletteSettings Loaded(const TBXMLNodePtr& node, const TLoadSave& ls,
                        const TPaletteSettings& start = TPaletteSettings()) {
  TPaletteSettings settings = start;
  settings.tofromXML(ls, node);
  return settings;
}

// Builds the node tree from JSON, which keeps the nested older forms readable in the tests. The
// keys become the names of the child nodes.
TBXMLNodePtr NodeOfJson(const std::string& text) {
  rapidjson::Document json;
  ParseJson(json, text, 2, true);
  auto node = MakeBXMLNode("Palette");
  JSONToBXML(json, node);
  return node;
}

std::string PresetIdOf(const TPaletteSettings& settings) {
  const lu::lock_guard lock(PresetCatalogue().Mutex);
  return FindPresetId(settings);
}

// Tests take whichever preset comes first instead of naming one, so they do not depend on its id.
const TPalettePreset& FirstPreset() {
  const lu::lock_guard lock(PresetCatalogue().Mutex);
  return PresetCatalogue().Groups.at(0).Presets.at(0);
}

TEST(PaletteSettings, UserSettingsAreStoredInTheirOrderAndReadBack) {
  TPaletteSettings chosen = UserSettings(ptDiv);
  chosen.SeqHue = {10.5, 200.0};
  // The second colour is half transparent, so the round trip also shows that alpha is kept.
  chosen.FixedColors = {0xFF102030u, 0x80FFFFFFu};
  chosen.MidPointType = mtMedian;
  const TBXMLNodePtr node = Saved(chosen);
  // Settings without a preset name store all their keys, including those a diverging palette does
  // not use, such as HueRange, and the empty PresetId.
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser", "PresetId", "Type", "Continuous", "NumColors", "Saturation",
                                      "SeqHue", "ColdWarm", "MidPoint", "MidPointType", "ReversePalette", "HueShift",
                                      "HueRange", "Contrast", "Brightness", "FixedColors"));
  EXPECT_TRUE(Loaded(node, lu_test::CurrentLoadSave(lseLoadXML)) == chosen);
}

// Missing keys take the stored form's defaults, not those of a new record; lists are emptied.
TEST(PaletteSettings, MissingKeysLoadTheStoredDefaults) {
  auto node = MakeBXMLNode("Palette");
  node->AddChild("SetByUser")->SetValue("True");
  TPaletteSettings start;
  // Filled on purpose: had the lists started empty, a load that leaves them alone would pass as
  // well.
  start.SeqHue = {5.0};
  start.FixedColors = {1u};
  start.MidPointType = mtZero;
  // The two sets of defaults differ: a missing NumColors loads as 1, while a new record has 5, and
  // a missing Continuous loads as true, while a new record has false.
  TPaletteSettings expected;
  expected.SetByUser = true;
  expected.Type = ptSeq;
  expected.Continuous = true;
  expected.NumColors = 1;
  expected.Saturation = expected.ColdWarm = expected.MidPoint = 1.0;
  expected.HueShift = expected.HueRange = expected.Contrast = expected.Brightness = 1.0;
  expected.MidPointType = mtCust;
  expected.ReversePalette = true;
  EXPECT_TRUE(Loaded(node, lu_test::CurrentLoadSave(lseLoadXML), start) == expected);
}

TEST(PaletteSettings, WithoutAUsersChoiceOrWithAPresetLittleIsStored) {
  TPaletteSettings unset;
  // This value is lost on saving, since settings the user did not choose write nothing beyond the
  // flag.
  unset.NumColors = 9;
  TBXMLNodePtr node = Saved(unset);
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser"));
  EXPECT_EQ(node->FindChild("SetByUser")->Value(), "False");

  TPaletteSettings preset = UserSettings(ptQual);
  preset.PresetId = FirstPreset().Id;
  // The preset supplies the remaining values, so its id is enough.
  EXPECT_THAT(Keys(Saved(preset)), ElementsAre("SetByUser", "PresetId"));

  // Keys after the short cut are not read either.
  for (const std::string& setByUser : {std::string("False"), std::string("True")}) {
    node = MakeBXMLNode("Palette");
    node->AddChild("SetByUser")->SetValue(setByUser);
    node->AddChild("PresetId")->SetValue(FirstPreset().Id);
    node->AddChild("NumColors")->SetValue("9");
    const TPaletteSettings loaded = Loaded(node, lu_test::CurrentLoadSave(lseLoadXML));
    // The node says 9, yet the result is 5, the value of the new record. It is not 1 either, the
    // default for a missing key, so loading stops before it gets to this key.
    EXPECT_EQ(loaded.NumColors, 5) << setByUser;
    // With "False" loading stops even before PresetId, which therefore stays empty.
    EXPECT_EQ(loaded.PresetId, setByUser == "True" ? FirstPreset().Id : "") << setByUser;
  }
}

TEST(PaletteSettings, AnUnknownPresetIsKeptWithAWarning) {
  TPaletteSettings unknown = UserSettings(ptSeq);
  unknown.PresetId = "no-such-preset";
  // Throws away messages collected earlier, so the check below sees those of this load.
  TakeCollectedLogMessages();
  EXPECT_EQ(Loaded(Saved(unknown), lu_test::CurrentLoadSave(lseLoadXML)).PresetId, "no-such-preset");
  EXPECT_THAT(TakeCollectedLogMessages(), Contains(HasSubstr("Warning: Unknown palette preset id: no-such-preset.")));

  TPaletteSettings known = UserSettings(ptSeq);
  known.PresetId = FirstPreset().Id;
  Loaded(Saved(known), lu_test::CurrentLoadSave(lseLoadXML));
  // The take above has already removed the first load's warning, so finding it here would mean
  // that the known id caused one.
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Not(Contains(HasSubstr("Unknown palette preset id"))));
}

// One row: both edits the first record before it is copied, second edits just the copy, and an
// empty function changes nothing. differs is the answer expected in both directions.
struct DiffersCase {
  const char* name;
  TPaletteType type;
  TChange both;
  TChange second;
  bool differs;
};

TEST(PaletteSettings, DiffersComparesWhatThePaletteKindUses) {
  // NaN is not equal to itself, so two records with the same NaN saturation count as different.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The rows follow the order of precedence. SetByUser comes first and settles the matter if both
  // are unset; then the preset id, where equal ids hide even a different Type; then Type; and at
  // last the fields of that kind. A sequential palette therefore ignores MidPointType, while a
  // diverging one compares it.
  const std::vector<DiffersCase> cases = {
      {"SetByUser", ptSeq, nullptr, [](auto& s) { s.SetByUser = false; }, true},
      {"BothUnsetIgnoreTheRest", ptSeq, [](auto& s) { s.SetByUser = false; }, [](auto& s) { s.NumColors = 9; }, false},
      {"OnlyOneNamesAPreset", ptSeq, nullptr, [](auto& s) { s.PresetId = "a"; }, true},
      {"SamePresetOtherFields", ptSeq, [](auto& s) { s.PresetId = "a"; }, [](auto& s) { s.Type = ptQual; }, false},
      {"OtherPreset", ptSeq, [](auto& s) { s.PresetId = "a"; }, [](auto& s) { s.PresetId = "b"; }, true},
      {"Type", ptSeq, nullptr, [](auto& s) { s.Type = ptDiv; }, true},
      {"NumColors", ptFixed, nullptr, [](auto& s) { s.NumColors = 9; }, true},
      {"FixedContinuous", ptFixed, nullptr, [](auto& s) { s.Continuous = true; }, false},
      {"FixedColors", ptFixed, nullptr, [](auto& s) { s.FixedColors = {1u}; }, true},
      {"FixedIgnoresHue", ptFixed, nullptr, [](auto& s) { s.SeqHue = {1.0}; }, false},
      {"SeqContinuous", ptSeq, nullptr, [](auto& s) { s.Continuous = true; }, true},
      {"SeqHue", ptSeq, [](auto& s) { s.SeqHue = {10.0}; }, [](auto& s) { s.SeqHue = {11.0}; }, true},
      {"SeqHueCount", ptSeq, [](auto& s) { s.SeqHue = {10.0}; },
       [](auto& s) {
         s.SeqHue = {10.0, 10.0};
       },
       true},
      {"SeqColdWarm", ptSeq, nullptr, [](auto& s) { s.ColdWarm = 0.2; }, true},
      {"SeqReverse", ptSeq, nullptr, [](auto& s) { s.ReversePalette = true; }, true},
      {"SeqIgnoresMidPointType", ptSeq, nullptr, [](auto& s) { s.MidPointType = mtZero; }, false},
      {"SeqNaNIsNeverEqual", ptSeq, [=](auto& s) { s.Saturation = nan; }, nullptr, true},
      {"DivMidPointIsNotCompared", ptDiv, nullptr, [](auto& s) { s.MidPoint = 0.1; }, false},
      {"DivMidPointType", ptDiv, nullptr, [](auto& s) { s.MidPointType = mtMean; }, true},
      {"DivSaturation", ptDiv, nullptr, [](auto& s) { s.Saturation = 0.3; }, true},
      {"DivIgnoresReverse", ptDiv, nullptr, [](auto& s) { s.ReversePalette = true; }, false},
      {"QualHueRange", ptQual, nullptr, [](auto& s) { s.HueRange = 0.1; }, true},
      {"QualBrightness", ptQual, nullptr, [](auto& s) { s.Brightness = 0.1; }, true},
      {"QualIgnoresColdWarm", ptQual, nullptr, [](auto& s) { s.ColdWarm = 0.9; }, false},
      {"QualIgnoresHue", ptQual, nullptr, [](auto& s) { s.SeqHue = {3.0}; }, false},
      {"Equal", ptDiv, nullptr, nullptr, false},
  };
  for (const DiffersCase& c : cases) {
    TPaletteSettings first = UserSettings(c.type);
    if (c.both) c.both(first);
    TPaletteSettings second = first;
    if (c.second) c.second(second);
    EXPECT_EQ(first.Differs(second), c.differs) << c.name;
    // The comparison has to be symmetric, which matters for the rows where just one side has a
    // preset or the flag.
    EXPECT_EQ(second.Differs(first), c.differs) << c.name;
  }
  // ptNone has no fields to compare and raises an assertion, even for a record compared with
  // itself. SetByUser has to be set here, as unset records are equal before their type is looked
  // at.
  const TPaletteSettings unsupported = UserSettings(ptNone);
  EXPECT_THAT(lu_test::AssertionReport([&] { (void)unsupported.Differs(unsupported); }), HasSubstr("false"));
}

TEST(PaletteSettings, HashFollowsTheStoredForm) {
  TPaletteSettings unset;
  TPaletteSettings unsetOther;
  unsetOther.NumColors = 9;
  unsetOther.Type = ptQual;
  // Both records are stored as the bare flag, so the colour count and the type do not reach the
  // hash.
  EXPECT_EQ(HashPaletteSettings(unset), HashPaletteSettings(unsetOther));

  TPaletteSettings user = UserSettings(ptSeq);
  user.SeqHue = {200.0};
  // Pinned: a cache written by one run is recognised by the next.
  EXPECT_EQ(HashPaletteSettings(unset).ToHex(), "6FE35904CB5657CD4DD85F08D0F4304E");
  // This value also depends on the defaults of a new record: a different default for NumColors,
  // for example, changes the hash and makes existing caches unrecognised.
  EXPECT_EQ(HashPaletteSettings(user).ToHex(), "B30FE00115DD624C819D054D663E1846");
  // A copy hashes the same, so the hash depends on the content and not on the object.
  EXPECT_EQ(HashPaletteSettings(user), HashPaletteSettings(TPaletteSettings(user)));
  EXPECT_NE(HashPaletteSettings(user), HashPaletteSettings(unset));
  // The hash is stricter than Differs. Brightness and the fixed colours change it even for this
  // sequential palette, because they are part of the stored form.
  const std::vector<std::pair<const char*, TChange>> changes = {
      {"PresetId", [](auto& s) { s.PresetId = "a"; }},        {"Type", [](auto& s) { s.Type = ptDiv; }},
      {"NumColors", [](auto& s) { s.NumColors = 6; }},        {"SeqHue", [](auto& s) { s.SeqHue = {1.0}; }},
      {"MidPoint", [](auto& s) { s.MidPoint = 0.4; }},        {"Brightness", [](auto& s) { s.Brightness = 0.4; }},
      {"FixedColors", [](auto& s) { s.FixedColors = {2u}; }}, {"Reverse", [](auto& s) { s.ReversePalette = true; }},
  };
  for (const auto& [name, change] : changes) {
    TPaletteSettings changed = user;
    change(changed);
    EXPECT_NE(HashPaletteSettings(changed), HashPaletteSettings(user)) << name;
  }
}

// One row: settings edits a user-chosen sequential record, and check inspects the palette built
// from it.
struct BuildCase {
  const char* name;
  TChange settings;
  std::function<void(TColorPalette&)> check;
};

TEST(PaletteSettings, BuildPaletteAppliesTheSettingsOfEachKind) {
  const std::vector<BuildCase> cases = {
      {"Fixed",
       [](auto& s) {
         s.Type = ptFixed;
         s.NumColors = 9;
         s.FixedColors = {0xFF010203u, 0xFF040506u};
       },
       [](TColorPalette& p) {
         EXPECT_THAT(p.FixedPal().FixedColors, ElementsAre(0xFF010203u, 0xFF040506u));
         // The number of colours follows the list: two colours give 2, although NumColors asks for
         // 9.
         EXPECT_EQ(p.FixedPal().ColorCount, 2);
       }},
      {"Sequential",
       [](auto& s) {
         s.NumColors = 7;
         s.Continuous = true;
         s.SeqHue = {30.0};
         s.ColdWarm = 0.4;
         s.Saturation = 0.5;
         s.ReversePalette = true;
       },
       [](TColorPalette& p) {
         TSequentialPalette& seq = p.SeqPal();
         EXPECT_EQ(seq.ColorCount, 7);
         EXPECT_TRUE(seq.Continuous);
         EXPECT_EQ(seq.Hue(0), 30.0);
         EXPECT_EQ(seq.ColdWarm(), 0.4);
         EXPECT_EQ(seq.Saturation(), 0.5);
         EXPECT_TRUE(seq.ReversePalette);
       }},
      {"Diverging",
       [](auto& s) {
         s.Type = ptDiv;
         s.SeqHue = {30.0, 250.0};
         s.MidPoint = 0.3;
         s.MidPointType = mtMedian;
       },
       [](TColorPalette& p) {
         TDivergingPalette& div = p.DivPal();
         EXPECT_EQ(div.Hue(0), 30.0);
         EXPECT_EQ(div.Hue(1), 250.0);
         // The mid point snaps to half-steps between the colours. The default 5 colours have 4
         // gaps and so steps of 1/8; 0.3 is 2.4 steps, and the nearest is 2/8 = 0.25.
         EXPECT_DOUBLE_EQ(div.MidPoint, 0.25);
         EXPECT_EQ(div.MidPointType, mtMedian);
         EXPECT_FALSE(div.Continuous);
       }},
      {"Qualitative",
       [](auto& s) {
         s.Type = ptQual;
         s.NumColors = 3;
         s.Saturation = 0.2;
         s.HueShift = 0.3;
         s.HueRange = 0.4;
         s.Contrast = 0.6;
         s.Brightness = 0.7;
       },
       [](TColorPalette& p) {
         TQualitativePalette& qual = p.QualPal();
         EXPECT_EQ(qual.ColorCount, 3);
         EXPECT_EQ(qual.Saturation, 0.2);
         EXPECT_EQ(qual.HueShift, 0.3);
         EXPECT_EQ(qual.HueRange, 0.4);
         EXPECT_EQ(qual.Contrast, 0.6);
         EXPECT_EQ(qual.Brightness, 0.7);
       }},
  };
  for (const BuildCase& c : cases) {
    // The checks run inside lambdas, so the trace is what tells which row a failure belongs to.
    SCOPED_TRACE(c.name);
    TPaletteSettings settings = UserSettings(ptSeq);
    c.settings(settings);
    const TPaletteSettings before = settings;
    // The data type is the same for each row, text included: once the user has chosen, the kind of
    // palette comes from the settings and not from the data.
    const auto palette = BuildPalette(settings, adtString);
    c.check(*palette);
    // Corrections such as the snapped mid point or the colour count of 2 belong to the palette and
    // must not find their way back into the settings.
    EXPECT_TRUE(settings == before);
  }
  // A sequential palette has a single hue curve, so the second hue asks for curve 1 and raises the
  // assertion.
  TPaletteSettings twoHues = UserSettings(ptSeq);
  twoHues.SeqHue = {1.0, 2.0};
  EXPECT_THAT(lu_test::AssertionReport([&] { BuildPalette(twoHues, adtDouble); }),
              HasSubstr("Use a curveIndex in the possible range"));
}

TEST(PaletteSettings, BuildPaletteTakesThePresetsSettings) {
  const TPalettePreset& preset = FirstPreset();
  // ptFixed disagrees with the first preset on purpose: the type of the result has to come from
  // the preset.
  TPaletteSettings named = UserSettings(ptFixed);
  named.PresetId = preset.Id;
  const auto fromPreset = BuildPalette(named, adtDouble);
  const auto direct = BuildPalette(preset.Settings, adtDouble);
  EXPECT_EQ(fromPreset->Type(), preset.Settings.Type);
  EXPECT_EQ(fromPreset->ActivePalette().ColorCount, direct->ActivePalette().ColorCount);
  for (int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(fromPreset->ActivePalette().ColorOfIndex(i), direct->ActivePalette().ColorOfIndex(i)) << i;

  // An unknown id does not fall back to the record's own ptFixed. Text data gets a qualitative
  // palette with its default saturation instead.
  named.PresetId = "no-such-preset";
  const auto fallback = BuildPalette(named, adtString);
  EXPECT_EQ(fallback->Type(), ptQual);
  EXPECT_EQ(fallback->QualPal().Saturation, 0.45);
}

// A whole palette of the stored form that attributes kept before their settings.
const char* const LegacyPalette = R"({
  "SequentialSubPalette": {"ColorCount": "7", "Continuous": "True", "PaletteColdWarm": "0.3",
    "PaletteSaturation": "0.6", "PaletteNumCurves": "1", "PaletteHue0": "120", "ReversePalette": "False"},
  "DivergingSubPalette": {"ColorCount": "4", "PaletteColdWarm": "0.25", "PaletteSaturation": "0.7",
    "PaletteNumCurves": "2", "PaletteHue0": "30", "PaletteHue1": "200", "MidPoint": "0.4", "MidPointType": "2"},
  "QualitativeSubPalette": {"ColorCount": "6", "PaletteHueShift": "0.1", "PaletteHueRange": "0.5",
    "PaletteBrightness": "0.9", "PaletteContrast": "0.3", "PaletteSaturation": "0.6"},
  "FixedSubPalette": {"ColorCount": "2", "FixedColors": ["-16711936", "-65536"]},
  "PaletteType": "TYPE"
})";

// The text holds all four sub-palettes whatever the type, so the conversion has to choose by
// PaletteType. The search is case-sensitive, so it passes over keys such as "MidPointType" and
// finds the placeholder.
TBXMLNodePtr LegacyNode(int32_t type) {
  std::string text = LegacyPalette;
  text.replace(text.find("TYPE"), 4, std::to_string(type));
  return NodeOfJson(text);
}

// expected is applied to UserSettings of the type, so a field it does not set has to keep the
// default of a new record. Values of the three other sub-palettes must not leak in.
struct LegacyCase {
  const char* name;
  TPaletteType type;
  TChange expected;
};

TEST(PaletteSettings, OlderDataHoldsAWholePaletteThatIsConverted) {
  const std::vector<LegacyCase> cases = {
      {"Sequential", ptSeq,
       [](auto& s) {
         s.Continuous = true;
         s.NumColors = 7;
         s.SeqHue = {120.0};
         s.ColdWarm = 0.3;
         s.Saturation = 0.6;
         s.ReversePalette = false;
       }},
      {"Diverging", ptDiv,
       [](auto& s) {
         // Four colours have 3 gaps and so half-steps of 1/6; the stored 0.4 is 2.4 steps, which
         // gives the 2/6 below.
         s.NumColors = 4;
         s.SeqHue = {30.0, 200.0};
         s.ColdWarm = 0.25;
         s.Saturation = 0.7;
         // Snapped to the half-steps of four colours; the stored type survives the snapping.
         s.MidPoint = 2.0 / 6.0;
         s.MidPointType = mtMedian;
       }},
      {"Qualitative", ptQual,
       [](auto& s) {
         s.NumColors = 6;
         s.Saturation = 0.6;
         s.HueShift = 0.1;
         s.HueRange = 0.5;
         s.Contrast = 0.3;
         s.Brightness = 0.9;
       }},
      {"Fixed", ptFixed,
       [](auto& s) {
         s.NumColors = 2;
         // The older form stores colours as signed 32-bit numbers: -16711936 has the bits
         // 0xFF00FF00 and -65536 has 0xFFFF0000.
         s.FixedColors = {0xFF00FF00u, 0xFFFF0000u};
       }},
  };
  for (const LegacyCase& c : cases) {
    TPaletteSettings expected = UserSettings(c.type);
    c.expected(expected);
    // The element has the same name in both forms, so the version of the data alone tells the
    // loader to read a whole palette here.
    const TPaletteSettings loaded =
        Loaded(LegacyNode(c.type.ToInt()), lu_test::BeforeMajor(lseLoadXML, MajorPaletteSettings));
    EXPECT_TRUE(loaded == expected) << c.name;
  }
  // A stored palette without a usable type is reported by an exception and does not turn into
  // default settings.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>(
                [] { Loaded(LegacyNode(ptNone), lu_test::BeforeMajor(lseLoadXML, MajorPaletteSettings)); }),
            "setTyp is called with an unsupported palette type (use only ptSeq, ptDiv or ptQual).");
  // From the first version with settings, the same element holds settings, here without "SetByUser".
  EXPECT_TRUE(Loaded(LegacyNode(ptQual), lu_test::AtMajor(lseLoadXML, MajorPaletteSettings)).SetByUser);
}

TEST(PaletteSettings, OlderFixedPalettesHoldRedGreenAndBlue) {
  const TBXMLNodePtr node = NodeOfJson(R"({
    "FixedSubPalette": {"ColorCount": "2", "FixedColors": [{"r": "255", "g": "0", "b": "16.4"}, {"g": "128"}]},
    "PaletteType": "3"})");
  // Before this version a colour was an object with separate channels instead of one number.
  const TPaletteSettings loaded = Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorIntegerPaletteColors));
  // 16.4 becomes 16, which is 0x10. Channels that are absent count as 0, so a lone green of 128
  // gives 0x008000, and alpha is set to 0xFF.
  EXPECT_THAT(loaded.FixedColors, ElementsAre(0xFFFF0010u, 0xFF008000u));
  EXPECT_EQ(loaded.NumColors, 2);

  const TBXMLNodePtr empty = NodeOfJson(R"({"FixedSubPalette": {"ColorCount": "4"}, "PaletteType": "3"})");
  // The stored count of 4 is dropped because there are no colours; as in BuildPalette, the list
  // decides.
  EXPECT_EQ(Loaded(empty, lu_test::BeforeMajor(lseLoadXML, MajorPaletteSettings)).NumColors, 0);
}

// A palette written in the whole form reads back as the settings it was built from.
TEST(PaletteSettings, AWrittenPaletteConvertsBackToItsSettings) {
  for (const TPaletteType type :
       {TPaletteType(ptFixed), TPaletteType(ptSeq), TPaletteType(ptDiv), TPaletteType(ptQual)}) {
    TPaletteSettings settings = UserSettings(type);
    // A fixed palette takes its count from the three colours below, so asking for 7 would read
    // back as 3 and count as a difference.
    settings.NumColors = type == ptFixed ? 3 : 7;
    // The hues have to match the number of curves, since a second one would raise an assertion in
    // a sequential palette.
    settings.SeqHue = type == ptDiv ? std::vector<double>{33.0, 210.0} : std::vector<double>{33.0};
    settings.Saturation = 0.55;
    settings.ColdWarm = 0.35;
    // With 7 colours the half-steps are 1/12, and 0.5 is exactly 6 of them, so snapping leaves it
    // alone.
    settings.MidPoint = 0.5;
    settings.MidPointType = mtZero;
    settings.HueRange = 0.6;
    settings.FixedColors = {0xFF112233u, 0xFF445566u, 0x80778899u};
    auto node = MakeBXMLNode("Palette");
    // Here the palette writes itself, not the settings, which produces the whole form that the
    // load below converts.
    BuildPalette(settings, adtDouble)->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
    const TPaletteSettings loaded = Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorPaletteSettings));
    // Compared with Differs because the conversion fills just the fields of the palette's kind: a
    // sequential palette does not bring back the fixed colours set above.
    EXPECT_FALSE(loaded.Differs(settings)) << type.ToInt();
    EXPECT_EQ(loaded.PresetId, "") << type.ToInt();
  }
}

// A damaged curve count neither allocates without bound nor leaves the diverging palette one curve short.
TEST(PaletteSettings, OlderPalettesKeepTheCurvesTheirKindUses) {
  for (const char* count : {"-3", "0", "1", "100000000"}) {
    std::string text = LegacyPalette;
    // Selects the diverging palette, the one whose curve count is damaged below.
    text.replace(text.find("TYPE"), 4, "5");
    const TBXMLNodePtr node = NodeOfJson(text);
    node->FindChild("DivergingSubPalette")->FindChild("PaletteNumCurves")->SetValue(count);
    const TPaletteSettings loaded = Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorPaletteSettings));
    // A diverging palette uses two curves, so two hues have to result whether the count is
    // negative, too small or huge.
    EXPECT_EQ(loaded.SeqHue.size(), 2u) << count;
  }
}

TEST(PaletteSettings, OlderSettingsNameThePresetTheyEqual) {
  const TPalettePreset& preset = FirstPreset();
  // Asks the lookup instead of taking preset.Id, because loading finds the name by comparing
  // settings too. An empty answer would make the check below meaningless.
  const std::string id = PresetIdOf(preset.Settings);
  ASSERT_FALSE(id.empty());
  // A preset's own settings name no preset, so all their fields are stored and can be compared on
  // loading.
  const TBXMLNodePtr node = Saved(preset.Settings);
  EXPECT_EQ(Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorPalettePresetIds)).PresetId, id);
  // From the version that stores ids, an empty one is the user's own settings and stays empty,
  // even if they equal a preset.
  EXPECT_EQ(Loaded(node, lu_test::AtMajor(lseLoadXML, MajorPalettePresetIds)).PresetId, "");

  TPaletteSettings own = preset.Settings;
  // A colour count that no preset has, so the search for an equal preset finds nothing.
  own.NumColors = 97;
  EXPECT_EQ(Loaded(Saved(own), lu_test::BeforeMajor(lseLoadXML, MajorPalettePresetIds)).PresetId, "");
}

}  // namespace
