#include "Palette/UPalette.h"

#include "ErrorText.h"
#include "lu/exception.h"
#include "storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"

#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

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
  EXPECT_DOUBLE_EQ(text->QualPal().Saturation, 0.45);
  EXPECT_DOUBLE_EQ(text->QualPal().Contrast, 0.5);
  EXPECT_FALSE(text->ActivePalette().Continuous);
  const auto number = BuildPalette(TPaletteSettings(), adtDouble);
  EXPECT_EQ(number->Type(), ptSeq);
  EXPECT_TRUE(number->ActivePalette().Continuous);
  EXPECT_DOUBLE_EQ(number->SeqPal().Hue(0), 247.0);
  EXPECT_DOUBLE_EQ(number->SeqPal().Saturation(), 0.81);
  EXPECT_FALSE(number->SeqPal().ReversePalette);
}

TEST(Palettes, MidPointSnapsToHalfSteps) {
  struct Case {
    const char* Name;
    int32_t Colors;
    bool Continuous;
    double Given;
    double Stored;
  };
  const Case cases[] = {
      {"FiveColors", 5, false, 0.3, 0.25},
      {"Continuous", 5, true, 0.3, 0.3},
      {"OneColor", 1, false, 0.3, 0.5},
      {"NoNumber", 5, true, std::nan(""), 0.5},
  };
  for (const Case& c : cases) {
    TColorPalette palette;
    palette.setTyp(ptDiv);
    palette.SetColorCount(c.Colors);
    TDivergingPalette& diverging = palette.DivPal();
    diverging.Continuous = c.Continuous;
    diverging.MidPointType = mtMedian;
    diverging.SetMidPoint(c.Given);
    EXPECT_DOUBLE_EQ(diverging.MidPoint, c.Stored) << c.Name;
    EXPECT_EQ(diverging.MidPointType, mtCust) << c.Name;
  }
}

TEST(Palettes, WithoutColoursQuantitativePalettesAnswerTheMiddleUnclamped) {
  TColorPalette palette;
  palette.SetColorCount(0);
  const TSequentialPalette& sequential = palette.SeqPal();
  EXPECT_EQ(sequential.ColorAt(0.0, true), sequential.ColorAt(1.0, false));
  EXPECT_EQ(sequential.ColorOfIndex(3), sequential.ColorAt(0.2, true));
}

TColorPalette& Fixed(TColorPalette& palette, std::vector<uint32_t> colors, int32_t count) {
  palette.setTyp(ptFixed);
  palette.FixedPal().FixedColors = std::move(colors);
  palette.FixedPal().ColorCount = count;
  return palette;
}

// Indexes wrap around the colours; a count that a legacy file stored beyond the list (or as -1)
// is limited to it, and an empty list answers black.
TEST(Palettes, FixedColoursRepeat) {
  struct Case {
    const char* Name;
    int32_t Count;
    int32_t Index;
    TColorTriple Expected;
  };
  const Case cases[] = {
      {"Inside", 3, 2, {0x30, 0x31, 0x32}},     {"PastTheEnd", 3, 4, {0x20, 0x21, 0x22}},
      {"Negative", 3, -1, {0x30, 0x31, 0x32}},  {"FewerThanStored", 2, 2, {0x10, 0x11, 0x12}},
      {"MoreThanStored", 5, 4, {0x20, 0x21, 0x22}}, {"NoCount", 0, 5, {0x30, 0x31, 0x32}},
      {"CountMinusOne", -1, 4, {0x20, 0x21, 0x22}},
  };
  for (const Case& c : cases) {
    TColorPalette palette;
    const TBasePalette& fixed = Fixed(palette, {0xFF101112u, 0x80202122u, 0xFF303132u}, c.Count).ActivePalette();
    EXPECT_EQ(fixed.ColorOfIndex(c.Index), c.Expected) << c.Name;
    EXPECT_EQ(fixed.ColorAt(0.5, true), TColorTriple({0, 0, 0})) << c.Name;
  }
  TColorPalette empty;
  EXPECT_EQ(Fixed(empty, {}, 3).ActivePalette().ColorOfIndex(2), TColorTriple({0, 0, 0}));
  empty.SetColorCount(0);
  empty.setTyp(ptQual);
  EXPECT_EQ(empty.ActivePalette().ColorOfIndex(2), TColorTriple({0, 0, 0}));
}

TEST(Palettes, TypesAndAccessorsAreChecked) {
  TColorPalette palette;
  palette.setTyp(ptDiv);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { palette.setTyp(ptNone); }),
            "setTyp is called with an unsupported palette type (use only ptSeq, ptDiv or ptQual).");
  EXPECT_EQ(palette.Type(), ptDiv);
  EXPECT_EQ(&palette.ActivePalette(), &palette.DivPal());
  EXPECT_THAT(lu_test::AssertionReport([&] { palette.SeqPal(); }),
              HasSubstr(".SeqPal can only be used if the palette type (.Type) is ptSeq"));
  EXPECT_THAT(lu_test::AssertionReport([&] { palette.DivPal().SetHue(2, 10.0); }),
              HasSubstr("Use a curveIndex in the possible range [0..FNumCurves-1]"));
  TPaletteSettings settings;
  settings.SetByUser = true;
  settings.Type = ptUnused2;
  EXPECT_THROW(BuildPalette(settings, adtDouble), lu::exception);
}

// A hue or saturation that is no number (a document may hold one) gives the colour of 0.
TEST(Palettes, NumbersThatAreNoNumberCountAsZero) {
  TPaletteSettings settings;
  settings.SetByUser = true;
  settings.Type = ptSeq;
  settings.Saturation = 0.5;
  settings.SeqHue = {0.0};
  const TColorTriple zeroHue = BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true);
  settings.SeqHue = {std::nan("")};
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true), zeroHue);
  settings.SeqHue = {HUGE_VAL};
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true), zeroHue);
  settings.Saturation = 0.0;
  const TColorTriple grey = BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true);
  settings.Saturation = std::nan("");
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true), grey);
}

TEST(Palettes, LegendImageWithoutColoursIsBlack) {
  TColorPalette empty;
  for (const QImage& image : {LegendImage(nullptr, nullptr, 30, 10), LegendImage(nullptr, &Fixed(empty, {}, 0), 30, 10),
                              LegendImage(nullptr, &empty, 10, 30)}) {
    ASSERT_EQ(image.format(), QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        ASSERT_EQ(image.pixel(x, y), 0xFF000000u);
      }
    }
  }
  EXPECT_TRUE(LegendImage(nullptr, &empty, 0, 0).isNull());
}

}  // namespace
