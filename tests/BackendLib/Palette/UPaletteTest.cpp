/*
 * Checks how palette settings are saved and loaded, turned into palettes, asked for colours and
 * drawn as legend images. Settings pass through tofromXML in both directions, and BuildPalette
 * combines them with a data type into a TColorPalette. That palette holds one active type, chosen
 * with setTyp, and colours are then read by index or by a position from 0 to 1. LegendImage is
 * tested last, pixel by pixel, against the colours the palette itself should give. Each test
 * builds its own palettes, so the tests share no state and can run in any order.
 */
#include "Palette/UPalette.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemDummy.h"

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

// Names are collected in child order, so ElementsAre checks the order of the stored keys as well
// as their presence.
std::vector<std::string> Keys(const TBXMLNodePtr& node) {
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->FName);
  return keys;
}

TEST(PaletteSettings, StoredFormFollowsTheUsersChoice) {
  TPaletteSettings defaults;
  auto node = MakeBXMLNode("Palette");
  defaults.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser"));

  // A preset is stored by its id alone: the type, hues and other values are left out, because
  // PresetId already replaces them in the stored form.
  TPaletteSettings preset;
  preset.SetByUser = true;
  preset.PresetId = "warm";
  node = MakeBXMLNode("Palette");
  preset.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  EXPECT_THAT(Keys(node), ElementsAre("SetByUser", "PresetId"));

  TPaletteSettings chosen;
  chosen.SetByUser = true;
  chosen.Type = ptDiv;
  chosen.SeqHue = {10.5, 200.0};
  chosen.FixedColors = {0xFF102030u, 0x80FFFFFFu};
  node = MakeBXMLNode("Palette");
  chosen.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // Loading goes into a fresh record, so a value that was not written or read back cannot match by
  // being left over from the saved one.
  TPaletteSettings loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(loaded == chosen);
}

// A user's palette whose keys are missing loads the stored form's defaults, not those of a new record.
TEST(PaletteSettings, MissingKeysLoadTheStoredDefaults) {
  auto node = MakeBXMLNode("Palette");
  node->AddChild("SetByUser")->SetValue("True");
  TPaletteSettings loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.Type, ptSeq);
  EXPECT_EQ(loaded.NumColors, 1);
  EXPECT_TRUE(loaded.Continuous);
  EXPECT_TRUE(loaded.ReversePalette);
  EXPECT_EQ(loaded.Saturation, 1.0);
  EXPECT_EQ(loaded.MidPoint, 1.0);
  EXPECT_EQ(loaded.Brightness, 1.0);
}

// Settings with SetByUser left off let the data type decide: text gets separate qualitative
// colours, a number gets a continuous sequential scale. The number's scale is not reversed, which
// differs from the state of a newly constructed TColorPalette.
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

// The first Luv component is the lightness, which lets the tests compare how light two colours
// look regardless of their hue.
double Lightness(const TColorTriple& rgb) { return RGBToLuv(rgb)[0]; }

TEST(Palettes, NewPaletteIsAReversedBlueScale) {
  TColorPalette palette;
  EXPECT_EQ(palette.Type(), ptSeq);
  TSequentialPalette& sequential = palette.SeqPal();
  EXPECT_EQ(sequential.ColorCount, 5);
  EXPECT_DOUBLE_EQ(sequential.Hue(0), 247.0);
  EXPECT_TRUE(sequential.ReversePalette);
  EXPECT_DOUBLE_EQ(sequential.Curve(0).c, 0.64);
  // The loop starts at 1 because each colour is compared with the one before it. Index 0 must be
  // the lightest, and two equal neighbours would fail.
  for (int32_t i = 1; i < 5; ++i)
    EXPECT_LT(Lightness(sequential.ColorOfIndex(i)), Lightness(sequential.ColorOfIndex(i - 1))) << i;
  // Switching the type gives the diverging palette its own curve values; the 0.64 of the
  // sequential curve does not carry over.
  palette.setTyp(ptDiv);
  EXPECT_DOUBLE_EQ(palette.DivPal().Curve(0).c, 0.46);
  EXPECT_DOUBLE_EQ(palette.DivPal().Curve(1).s, 0.65);
  EXPECT_DOUBLE_EQ(palette.DivPal().MidPoint, 0.5);
}

// The p2 point is the light end of the curve as lightness, saturation and hue. With ColdWarm at 0
// it is pure white (100, 0) that keeps the palette's hue of 200. Raising ColdWarm to 0.5 tints it:
// darker than white, slightly saturated, and with the hue moved below 200.
TEST(Palettes, LightEndFollowsColdWarm) {
  TPaletteSettings settings;
  settings.SetByUser = true;
  settings.SeqHue = {200.0};
  settings.Saturation = 0.81;
  settings.ColdWarm = 0.0;
  const TPaletteCurve neutral = BuildPalette(settings, adtDouble)->SeqPal().Curve(0);
  EXPECT_DOUBLE_EQ(neutral.p2[0], 100.0);
  EXPECT_DOUBLE_EQ(neutral.p2[1], 0.0);
  EXPECT_DOUBLE_EQ(neutral.p2[2], 200.0);
  settings.ColdWarm = 0.5;
  const TPaletteCurve warm = BuildPalette(settings, adtDouble)->SeqPal().Curve(0);
  EXPECT_LT(warm.p2[0], 100.0);
  EXPECT_GT(warm.p2[1], 0.0);
  EXPECT_LT(warm.p2[2], 200.0);
}

TEST(Palettes, MidPointSnapsToHalfSteps) {
  struct Case {
    const char* Name;
    int32_t Colors;
    bool Continuous;
    double Given;
    double Stored;
  };
  // Five colours have four steps of 0.25, so half steps are 0.125 apart and 0.3 goes to 0.25
  // rather than 0.375. A continuous palette keeps 0.3 as given. A single colour has no steps to
  // snap to, and a NaN has no nearest step, so both end at 0.5.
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
    // Starting from mtMedian shows that SetMidPoint itself switches the type to mtCust, even when
    // the given number is replaced by 0.5.
    diverging.MidPointType = mtMedian;
    diverging.SetMidPoint(c.Given);
    EXPECT_DOUBLE_EQ(diverging.MidPoint, c.Stored) << c.Name;
    EXPECT_EQ(diverging.MidPointType, mtCust) << c.Name;
  }
}

// With an even count the mid point falls between two colours, and no colour is the neutral middle.
TEST(Palettes, DivergingIndexesTakeTheirPositions) {
  struct Case {
    const char* Name;
    std::vector<double> Positions;
  };
  // Four colours use the five positions of an odd count with 0.5 left out. Index 1 therefore lies
  // at 0.25, not at 1/3, and index 2 jumps to 0.75.
  const Case cases[] = {
      {"FiveColors", {0.0, 0.25, 0.5, 0.75, 1.0}},
      {"FourColors", {0.0, 0.25, 0.75, 1.0}},
  };
  for (const Case& c : cases) {
    TColorPalette palette;
    palette.setTyp(ptDiv);
    palette.SetColorCount(static_cast<int32_t>(c.Positions.size()));
    const TDivergingPalette& diverging = palette.DivPal();
    for (size_t i = 0; i < c.Positions.size(); ++i)
      EXPECT_EQ(diverging.ColorOfIndex(static_cast<int32_t>(i)), diverging.ColorAt(c.Positions[i], true))
          << c.Name << " " << i;
  }
  // The neutral middle must be lighter than both arms, and the two ends must differ, otherwise low
  // and high values could not be told apart.
  TColorPalette palette;
  palette.setTyp(ptDiv);
  const TDivergingPalette& diverging = palette.DivPal();
  const double middle = Lightness(diverging.ColorAt(0.5, true));
  EXPECT_GT(middle, Lightness(diverging.ColorAt(0.25, true)));
  EXPECT_GT(middle, Lightness(diverging.ColorAt(0.75, true)));
  EXPECT_NE(diverging.ColorAt(0.0, true), diverging.ColorAt(1.0, true));
}

// With a count of 0 there is no step to divide by, so different positions, an index and either
// flag value must all give the same colour.
TEST(Palettes, WithoutColoursQuantitativePalettesAnswerTheMiddleUnclamped) {
  TColorPalette palette;
  palette.SetColorCount(0);
  const TSequentialPalette& sequential = palette.SeqPal();
  EXPECT_EQ(sequential.ColorAt(0.0, true), sequential.ColorAt(1.0, false));
  EXPECT_EQ(sequential.ColorOfIndex(3), sequential.ColorAt(0.2, true));
}

// Positions outside 0 to 1 wrap by whole turns: 1.25 and -0.75 both become 0.25. Exactly 1.0 is
// the exception and must not turn into 0.0, since the end of the scale would then repeat its first
// colour.
TEST(Palettes, QualitativeEndIsNotWrapped) {
  TColorPalette palette;
  palette.setTyp(ptQual);
  const TQualitativePalette& qualitative = palette.QualPal();
  EXPECT_NE(qualitative.ColorAt(1.0, true), qualitative.ColorAt(0.0, true));
  EXPECT_EQ(qualitative.ColorAt(1.25, true), qualitative.ColorAt(0.25, true));
  EXPECT_EQ(qualitative.ColorAt(-0.75, true), qualitative.ColorAt(0.25, true));
  // The five colours of a new palette are spaced by 1/5, so index 2 lies at 2 / 5 = 0.4.
  EXPECT_EQ(qualitative.ColorOfIndex(2), qualitative.ColorAt(0.4, true));
  const TColorTriple end = qualitative.ColorAt(1.0, true);
  // A position just below the end must give nearly the same colour as 1.0, which shows that the
  // exception for 1.0 causes no jump.
  const TColorTriple nearEnd = qualitative.ColorAt(0.999999, true);
  for (size_t c = 0; c < 3; ++c) EXPECT_NEAR(end[c], nearEnd[c], 0.01);
}

// Makes the caller's palette a fixed one and returns the same object, so it must outlive the
// result. setTyp comes first because accessors such as SeqPal assert that their type is active.
// ColorCount is assigned directly, which lets a test set a count that does not match the list.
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
  // Expected colours are the stored values without their alpha byte: 0x80202122 gives {0x20, 0x21,
  // 0x22}. With three colours, index 4 wraps to 4 - 3 = 1 and index -1 to 2. A count of 2 makes
  // index 2 wrap to 0. A count of 0 uses the whole list, so index 5 becomes 5 - 3 = 2.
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
    // A fixed palette has colours by index but no scale between them, so a position gives black
    // even when the list is filled.
    EXPECT_EQ(fixed.ColorAt(0.5, true), TColorTriple({0, 0, 0})) << c.Name;
  }
  TColorPalette empty;
  EXPECT_EQ(Fixed(empty, {}, 3).ActivePalette().ColorOfIndex(2), TColorTriple({0, 0, 0}));
  // The count of 0 is set before the type changes and still holds afterwards. A qualitative
  // palette without colours answers black, unlike the sequential one, which answers its middle
  // colour.
  empty.SetColorCount(0);
  empty.setTyp(ptQual);
  EXPECT_EQ(empty.ActivePalette().ColorOfIndex(2), TColorTriple({0, 0, 0}));
}

TEST(Palettes, TypesAndAccessorsAreChecked) {
  TColorPalette palette;
  palette.setTyp(ptDiv);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { palette.setTyp(ptNone); }),
            "setTyp is called with an unsupported palette type (use only ptSeq, ptDiv or ptQual).");
  // The refused call must leave the palette as it was, with ptDiv still active and its accessor
  // still usable.
  EXPECT_EQ(palette.Type(), ptDiv);
  EXPECT_EQ(&palette.ActivePalette(), &palette.DivPal());
  EXPECT_THAT(lu_test::AssertionReport([&] { palette.SeqPal(); }),
              HasSubstr(".SeqPal can only be used if the palette type (.Type) is ptSeq"));
  // A diverging palette has two curves, 0 and 1, so 2 is the first index out of range.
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
  // Infinity is treated like NaN: it is no usable angle either, and must give the colour of hue 0.
  settings.SeqHue = {HUGE_VAL};
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true), zeroHue);
  // The hue stays infinite for both builds below, so the saturation is the one thing that differs
  // between them.
  settings.Saturation = 0.0;
  const TColorTriple grey = BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true);
  settings.Saturation = std::nan("");
  EXPECT_EQ(BuildPalette(settings, adtDouble)->ActivePalette().ColorAt(0.5, true), grey);
}

// QImage::pixel returns the alpha in the top byte, so it is set to 255 here to make a palette
// colour comparable with a drawn pixel.
QRgb Opaque(const TColorTriple& rgb) { return static_cast<QRgb>(PackRGB(rgb)) | 0xFF000000u; }

TEST(Palettes, LegendImageDrawsBlocksColumnsOrLines) {
  TColorPalette seven;
  Fixed(seven, {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u, 0xFF000007u}, 7);
  const QImage bar = LegendImage(nullptr, &seven, 100, 20);
  ASSERT_EQ(bar.size(), QSize(100, 20));
  // Block i starts at i * 100 / 7, rounded: 14.29 gives 14, 28.57 gives 29 and 85.71 gives 86. The
  // pixel just before each start must still show the previous colour, so blocks leave no gap and
  // do not overlap.
  const int starts[] = {0, 14, 29, 43, 57, 71, 86};
  for (int i = 0; i < 7; ++i) {
    EXPECT_EQ(bar.pixel(starts[i], 19), 0xFF000001u + static_cast<QRgb>(i)) << i;
    if (i > 0) {
      EXPECT_EQ(bar.pixel(starts[i] - 1, 0), 0xFF000000u + static_cast<QRgb>(i)) << i;
    }
  }
  EXPECT_EQ(bar.pixel(99, 10), 0xFF000007u);

  std::vector<uint32_t> many;
  for (uint32_t i = 0; i < 200; ++i) many.push_back(0xFF000000u | i);
  TColorPalette manyColors;
  // An image taller than wide runs from top to bottom. With 200 colours on 100 rows each row is
  // one line that takes every second colour, so row 10 shows colour 20.
  const QImage column = LegendImage(nullptr, &Fixed(manyColors, many, 200), 20, 100);
  for (int row = 0; row < 100; ++row) EXPECT_EQ(column.pixel(5, row), 0xFF000000u | static_cast<QRgb>(row * 2)) << row;

  TColorPalette continuous;
  continuous.SeqPal().Continuous = true;
  const QImage scale = LegendImage(nullptr, &continuous, 50, 10);
  // Column x shows position x / 50, so the last column, 49, shows 0.98 and not the very end of the
  // scale.
  for (int x : {0, 17, 49}) EXPECT_EQ(scale.pixel(x, 9), Opaque(continuous.SeqPal().ColorAt(x / 50.0, true))) << x;
}

// An item with three values, for legends that show no more colours than the item has values.
struct TThreeValues : TTableItemDummy {
  int32_t UniqueValueCount() const override { return 3; }

 protected:
  void InitializeImpl() override {}
};

TEST(Palettes, LegendImageOfAFixedPaletteShowsTheItemsValuesOnly) {
  TColorPalette palette;
  Fixed(palette, {0xFF000001u, 0xFF000002u, 0xFF000003u, 0xFF000004u, 0xFF000005u, 0xFF000006u, 0xFF000007u}, 7);
  TThreeValues item;
  // Until the item is initialized its value count is not used, and all seven colours are drawn.
  EXPECT_EQ(LegendImage(&item, &palette, 100, 20).pixel(99, 0), 0xFF000007u);
  lu_test::SetPartiallyInitialized(item, {3, 3});
  ASSERT_TRUE(item.Initialized());
  const QImage bar = LegendImage(&item, &palette, 100, 20);
  // Three values split 100 pixels at 33.3 and 66.7, rounded to 33 and 67, so pixel 32 is the last
  // one of the first colour.
  EXPECT_EQ(bar.pixel(32, 0), 0xFF000001u);
  EXPECT_EQ(bar.pixel(33, 0), 0xFF000002u);
  EXPECT_EQ(bar.pixel(67, 0), 0xFF000003u);
  EXPECT_EQ(bar.pixel(99, 0), 0xFF000003u);
}

TEST(Palettes, LegendImageWithoutColoursIsBlack) {
  TColorPalette empty;
  // The order in this list matters: braces evaluate from left to right, so the second entry has
  // already made the palette fixed and empty when the third draws it upright.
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
