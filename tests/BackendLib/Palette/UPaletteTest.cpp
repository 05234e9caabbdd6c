#include "Palette/UPalette.h"

#include "storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

std::vector<std::string> Keys(const TBXMLNodePtr& node) {
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->FName);
  return keys;
}

TEST(PaletteSettings, StoredFormFollowsTheUsersChoice) {
  TPaletteSettings defaults;
  auto node = MakeBXMLNode("Palette");
  defaults.tofromXML(lumora_test::CurrentLoadSave(lseSaveXML), node);
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser"));

  TPaletteSettings preset;
  preset.SetByUser = true;
  preset.PresetId = "warm";
  node = MakeBXMLNode("Palette");
  preset.tofromXML(lumora_test::CurrentLoadSave(lseSaveXML), node);
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser", "PresetId"));

  TPaletteSettings chosen;
  chosen.SetByUser = true;
  chosen.Type = ptDiv;
  chosen.SeqHue = {10.5, 200.0};
  chosen.FixedColors = {0xFF102030u, 0x80FFFFFFu};
  node = MakeBXMLNode("Palette");
  chosen.tofromXML(lumora_test::CurrentLoadSave(lseSaveXML), node);
  TPaletteSettings loaded;
  loaded.tofromXML(lumora_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(loaded == chosen);
}

// A user's palette whose keys are missing loads the stored form's defaults, not those of a new record.
TEST(PaletteSettings, MissingKeysLoadTheStoredDefaults) {
  auto node = MakeBXMLNode("Palette");
  node->AddChild("SetByUser")->SetValue("True");
  TPaletteSettings loaded;
  loaded.tofromXML(lumora_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.Type, ptSeq);
  EXPECT_EQ(loaded.NumColors, 1);
  EXPECT_TRUE(loaded.Continuous);
  EXPECT_TRUE(loaded.ReversePalette);
  EXPECT_EQ(loaded.Saturation, 1.0);
  EXPECT_EQ(loaded.MidPoint, 1.0);
  EXPECT_EQ(loaded.Brightness, 1.0);
}

TEST(Palettes, DefaultsByDataType) {
  const auto text = BuildPalette(TPaletteSettings(), adtString);
  EXPECT_EQ(text->Type(), ptQual);
  EXPECT_DOUBLE_EQ(text->Qualitative.Saturation, 0.45);
  EXPECT_FALSE(text->ActivePalette().Continuous);
  const auto number = BuildPalette(TPaletteSettings(), adtDouble);
  EXPECT_EQ(number->Type(), ptSeq);
  EXPECT_TRUE(number->ActivePalette().Continuous);
  EXPECT_DOUBLE_EQ(number->Sequential.Hue, 247.0);
  EXPECT_FALSE(number->Sequential.Reverse);
}

// Positions and indexes outside the range get the colour at its nearer end.
TEST(Palettes, ColoursBeyondTheRangeAreClamped) {
  TPaletteSettings fixed;
  fixed.SetByUser = true;
  fixed.Type = ptFixed;
  fixed.FixedColors = {0xFF000001u, 0xFF000002u, 0xFF000003u};
  const auto palette = BuildPalette(fixed, adtInteger);
  palette->Fixed.ValueCount = 3;
  EXPECT_EQ(palette->ColorAtPosition(-1.0), 0xFF000001u);
  EXPECT_EQ(palette->ColorAtPosition(0.5), 0xFF000002u);
  EXPECT_EQ(palette->ColorAtPosition(7.0), 0xFF000003u);
  EXPECT_EQ(palette->ColorOfIndex(2), 0xFF000003u);
  EXPECT_EQ(palette->ColorOfIndex(99), 0xFF000003u);
  EXPECT_EQ(palette->ColorOfIndex(-4), 0xFF000001u);
  palette->Diverging.SetMidPoint(std::nan(""), mtMean);
  EXPECT_EQ(palette->Diverging.MidPoint, 0.5);
}

// A hue or saturation that is no number (a document may hold one) gives the colour of 0.
TEST(Palettes, NumbersThatAreNoNumberCountAsZero) {
  TPaletteSettings settings;
  settings.SetByUser = true;
  settings.Type = ptSeq;
  settings.Saturation = 0.5;
  settings.SeqHue = {0.0};
  const uint32_t zeroHue = BuildPalette(settings, adtDouble)->ColorAtPosition(0.5);
  settings.SeqHue = {std::nan("")};
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ColorAtPosition(0.5), zeroHue);
  settings.SeqHue = {HUGE_VAL};
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ColorAtPosition(0.5), zeroHue);
  settings.Saturation = 0.0;
  const uint32_t grey = BuildPalette(settings, adtDouble)->ColorAtPosition(0.5);
  settings.Saturation = std::nan("");
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ColorAtPosition(0.5), grey);
}

}  // namespace
