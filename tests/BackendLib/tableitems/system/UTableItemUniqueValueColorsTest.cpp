/*
 * Checks the colour given to each distinct value of an attribute. A colour comes from the value
 * itself when ValueIsColorValue is set, from the empty-value setting, or from the attribute's
 * palette at a position between 0 and 1. Palette tests compare with At, which builds the same
 * palette separately, so they check positions and not fixed colours.
 */
#include "tableitems/system/UTableItemUniqueValueColors.h"

#include "Palette/UPalette.h"
#include "Palette/USubPalettes.h"
#include "UStreams.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "model/UColorConversion.h"
#include "model/UDependencyCallback.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

class UniqueValueColorsTest : public lu_test::AttributeFixture {
 protected:
  // Each call makes a table with a new name, because some tests need several attributes. The
  // record count is read before the values are moved away.
  TAttributePlain* Attribute(TAttributeDataType type, std::vector<std::string> values) {
    MakeTable(static_cast<int32_t>(values.size()), "T" + std::to_string(++Tables));
    return lu_test::AddPlainAttribute(Table, "A", type, std::move(values));
  }
  static TTableItemUniqueValueColors* Colors(TAttributePlain* a) {
    return a->GetUniqueValueColorsItem(NoDependencyTracking);
  }
  // The colour the attribute's palette gives at position d.
  static uint32_t At(TAttributePlain* a, double d) {
    // Built anew from the attribute's settings and data type, then prepared by the attribute
    // before a colour is taken. The top byte is set at the end because the item reports opaque
    // colours.
    const std::unique_ptr<TColorPalette> palette = BuildPalette(*a->Palette(), a->DataType());
    a->PreparePalette(*palette);
    return static_cast<uint32_t>(PackRGB(palette->ActivePalette().ColorAt(d, true))) | 0xFF000000u;
  }
  int Tables = 0;
};

// A value is its colour, rounded: -1 is no colour (white), bits above the colour's 24 are dropped by
// the opaque colour.
TEST_F(UniqueValueColorsTest, ColourValuesAreTheirColours) {
  TAttributePlain* a = Attribute(adtInteger, {"255", "-1", "19088743", "16711680"});
  a->ValueIsColorValue = true;
  const struct {
    const char* text;
    uint32_t argb;
  } rows[] = {{"255", 0xFF0000FFu}, {"-1", 0xFFFFFFFFu}, {"19088743", 0xFF234567u}, {"16711680", 0xFFFF0000u}};
  TTableItemUniqueValueColors* colors = Colors(a);
  // 19088743 is 0x01234567: the leading 01 is dropped and replaced by the opaque FF, giving
  // 0xFF234567.
  for (const auto& row : rows) EXPECT_EQ(colors->ValueColor(a->StringToValueIndexExact(row.text)), row.argb) << row.text;

  TAttributePlain* texts = Attribute(adtString, {"red", "blue"});
  texts->ValueIsColorValue = true;
  // Colour names are not understood as colours; both texts come out as opaque black.
  for (const TValueIndex v : {0, 1}) EXPECT_EQ(Colors(texts)->ValueColor(v), 0xFF000000u) << v;
}

// The colours are stored in the common array form, which begins with the 64-bit count.
TEST_F(UniqueValueColorsTest, TheColoursAreStoredAsAnArray) {
  TAttributePlain* a = Attribute(adtInteger, {"255", "19088743", "16711680"});
  a->ValueIsColorValue = true;
  TTableItemUniqueValueColors::TOutput& output = *Colors(a)->TypedInitializedOutput();
  TStringStream stream;
  output.tofromStream(lu_test::CurrentSave(), stream);
  const std::string bytes = stream.TakeData();
  // Stops the test before the copy below could read past the end of a shorter string.
  ASSERT_GE(bytes.size(), 8u);
  int64_t count = 0;
  std::memcpy(&count, bytes.data(), sizeof count);
  EXPECT_EQ(count, 3);
  TTableItemUniqueValueColors::TOutput read;
  TStringStream in(bytes);
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(std::vector<int32_t>(read.FColors.begin(), read.FColors.end()),
            std::vector<int32_t>(output.FColors.begin(), output.FColors.end()));
}

TEST_F(UniqueValueColorsTest, SpecialValuesAndIndexesBeyondTheColours) {
  TAttributePlain* a = Attribute(adtString, {"x", "y"});
  a->EmptyValueColor = TLUColor{TUID(), "", 0xFF112233u, cmCustom};
  TTableItemUniqueValueColors* colors = Colors(a);
  EXPECT_EQ(colors->ValueColor(EmptyValueIndex), 0xFF112233u);
  // The other special indexes and those past the two values, 2 and 100, give white and do not read
  // outside the stored colours.
  for (const TValueIndex v : {-1, -3, -4, 2, 100}) EXPECT_EQ(colors->ValueColor(v), 0xFFFFFFFFu) << v;
}

TEST_F(UniqueValueColorsTest, PalettePositionsFollowTheSortOrder) {
  const struct {
    const char* name;
    TPaletteType type;
    std::vector<double> positions;
  } rows[] = {{"sequential", ptSeq, {0, 0.5, 1}}, {"qualitative", ptQual, {0, 1.0 / 3, 2.0 / 3}}};
  // With three values, a sequential palette spreads them over the whole range, index / (3 - 1), so
  // the last one reaches 1. A qualitative palette uses index / 3 and stops at 2/3.
  for (const auto& row : rows) {
    TAttributePlain* a = Attribute(adtString, {"a", "b", "c"});
    TPaletteSettings palette;
    palette.SetByUser = true;
    palette.Type = row.type;
    a->SetPalette(palette);
    TTableItemUniqueValueColors* colors = Colors(a);
    for (TValueIndex v = 0; v < 3; ++v)
      EXPECT_EQ(colors->ValueColor(v), At(a, row.positions[static_cast<std::size_t>(v)])) << row.name << " " << v;
  }
  // For a single value the sequential division would be 0 / 0, so position 0 is expected instead.
  TAttributePlain* single = Attribute(adtString, {"only"});
  EXPECT_EQ(Colors(single)->ValueColor(0), At(single, 0));
}

TEST_F(UniqueValueColorsTest, ContinuousPalettesPlaceNumbersByValue) {
  TAttributePlain* a = Attribute(adtDouble, {"10", "20", "40"});
  // Placing by value depends on this flag, so the test stops here if the attribute does not have
  // it.
  ASSERT_TRUE(a->PaletteFlag());
  const double positions[] = {0, 1.0 / 3, 1};
  TTableItemUniqueValueColors* colors = Colors(a);
  for (const double d : positions) {
    // Turns the position back into its number: 0 gives 10, 1/3 gives 20, 1 gives 40. Placed by
    // rank, 20 would be at 0.5.
    const TValueIndex v = a->StringToValueIndexExact(std::to_string(static_cast<int>(10 + d * 30)));
    EXPECT_EQ(colors->ValueColor(v), At(a, d)) << d;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
