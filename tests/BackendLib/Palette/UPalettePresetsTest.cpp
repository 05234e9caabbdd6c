/*
 * Checks the shared catalogue of palette presets: its content and order, the lookup of a preset by
 * id and of an id by settings, the JSON list, and the preview pictures kept with the presets.
 * Drawing a preview stores it in the catalogue, so each test holds the catalogue's Mutex while it
 * uses it, and PresetAt gives direct access to the stored fields. A test that plants a fake
 * picture replaces or invalidates it before it ends, because the catalogue outlives the test.
 */
#include "Palette/UPalettePresets.h"

#include "UBase64.h"
#include "json/UJSONBuilder.h"
#include "lu/lock_guarded.h"
#include "model/UColorConversion.h"

#include <QByteArray>
#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::ElementsAreArray;

// Returns a reference into the catalogue itself, so a write to Img or ImageValid is seen by the
// next preview request. An index out of range throws instead of reading past the end.
TPalettePreset& PresetAt(size_t group, size_t preset) { return PresetCatalogue().Groups.at(group).Presets.at(preset); }

// The decoded PNG contains zero bytes, so its size is passed along with the pointer. If the data
// is no PNG, the image stays null with size 0 x 0, and the callers' size checks fail.
QImage DecodePreview(const std::string& base64) {
  const std::string png = Base64Decode(base64, 0);
  QImage image;
  image.loadFromData(QByteArray(png.data(), static_cast<int>(png.size())), "PNG");
  return image;
}

TEST(PalettePresets, CatalogueHoldsTheGroupsAndPresetsInOrder) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  std::vector<std::string> groups;
  std::vector<std::string> ids;
  for (const TPaletteGroup& group : PresetCatalogue().Groups) {
    groups.push_back(group.Name);
    for (const TPalettePreset& preset : group.Presets) {
      ids.push_back(preset.Id);
      // A preset holds its own settings and refers to no other preset. FindPresetId gives no id
      // for settings without SetByUser, so a preset lacking the flag would not be found by its own
      // settings.
      EXPECT_TRUE(preset.Settings.SetByUser) << preset.Id;
      EXPECT_TRUE(preset.Settings.PresetId.empty()) << preset.Id;
    }
  }
  EXPECT_THAT(groups, ElementsAre("Sequential", "Diverging", "Qualitative"));
  // The order matters to the tests below, which address presets by position: group 2, preset 0 has
  // to be fixed_corvell for the colour check.
  EXPECT_THAT(ids,
              ElementsAreArray(
                  {"seq_blue",          "seq_cyan",           "seq_green",         "seq_brown",     "seq_redbrown",
                   "seq_pink",          "seq_purple",         "div_greenred",      "div_bluered",   "div_cyanbrown",
                   "div_blueyellow",    "div_greenyellowred", "div_blueyellowred", "fixed_corvell", "qual_nopurple",
                   "qual_yellowcenter", "qual_verylight",     "fixed_default",     "fixed_paired",  "fixed_set3",
                   "fixed_set1",        "fixed_pastel1",      "fixed_dark2",       "fixed_set2",    "fixed_pastel2"}));
}

TEST(PalettePresets, FindPresetAnswersTheExactIdOnly) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  const TPaletteSettings* cyan = FindPreset("seq_cyan");
  ASSERT_NE(cyan, nullptr);
  EXPECT_EQ(cyan->Type, ptSeq);
  EXPECT_THAT(cyan->SeqHue, ElementsAre(197.0));
  EXPECT_EQ(cyan->ColdWarm, 0.24);
  EXPECT_EQ(cyan->Saturation, 0.78);

  // Hues relative to blue wrap into [0, 360): blue's Luv hue is about 265.87.
  const TPaletteSettings* green = FindPreset("seq_green");
  ASSERT_NE(green, nullptr);
  ASSERT_EQ(green->SeqHue.size(), 1u);
  // 265.87 + 235 is 500.87, which wraps to 140.87. The hue is computed, hence the tolerance, while
  // the cyan hue above equals its literal exactly.
  EXPECT_NEAR(green->SeqHue[0], 265.87 + 235 - 360, 0.01);

  const TPaletteSettings* greenRed = FindPreset("div_greenred");
  ASSERT_NE(greenRed, nullptr);
  EXPECT_EQ(greenRed->Type, ptDiv);
  EXPECT_TRUE(greenRed->SeqHue.empty());
  EXPECT_THAT(FindPreset("div_blueyellowred")->SeqHue, ElementsAre(246.0, 344.0));

  const TPaletteSettings* corvell = FindPreset("fixed_corvell");
  ASSERT_NE(corvell, nullptr);
  EXPECT_EQ(corvell->Type, ptFixed);
  // Colours are 0xAARRGGBB, the layout QImage::pixel returns, so the preview test can compare them
  // directly.
  EXPECT_THAT(corvell->FixedColors,
              ElementsAre(0xFF38C6F4u, 0xFFFFB40Eu, 0xFFED145Bu, 0xFF933692u, 0xFF414244u, 0xFFFA4616u, 0xFF0067DFu));
  EXPECT_EQ(FindPreset("fixed_default")->FixedColors.size(), 17u);
  EXPECT_EQ(FindPreset("qual_verylight")->Type, ptQual);
  EXPECT_EQ(FindPreset("qual_verylight")->Contrast, 0.27);

  // An empty id, other letter case, a trailing space, a group's name and a mere prefix all have to
  // miss.
  for (const char* miss : {"", "SEQ_CYAN", "seq_cyan ", "Sequential", "seq"})
    EXPECT_EQ(FindPreset(miss), nullptr) << miss;
}

// One row: the settings of Preset are copied, Change edits the copy, and FindPresetId has to
// answer Expected, where an empty string means no preset.
struct TFindIdCase {
  const char* Name;
  const char* Preset;
  void (*Change)(TPaletteSettings&);
  const char* Expected;
};

TEST(PalettePresets, FindPresetIdMatchesTheFieldsAPaletteUses) {
  // A name in PresetId wins over the other fields: settings equal to seq_cyan that name
  // fixed_dark2 give fixed_dark2, and an unknown name gives nothing rather than falling back to
  // the comparison. Without SetByUser the answer is empty in both situations.
  const TFindIdCase cases[] = {
      {"own settings", "seq_cyan", [](TPaletteSettings&) {}, "seq_cyan"},
      {"reversed", "seq_cyan", [](TPaletteSettings& s) { s.ReversePalette = true; }, ""},
      {"other saturation", "seq_cyan", [](TPaletteSettings& s) { s.Saturation = 0.79; }, ""},
      {"not chosen by the user", "seq_cyan", [](TPaletteSettings& s) { s.SetByUser = false; }, ""},
      {"unused field of a sequential palette", "seq_cyan", [](TPaletteSettings& s) { s.HueShift = 0.1; }, "seq_cyan"},
      {"other colour count", "seq_cyan", [](TPaletteSettings& s) { s.NumColors = 6; }, ""},
      {"continuous", "seq_cyan", [](TPaletteSettings& s) { s.Continuous = true; }, ""},
      {"diverging mid point is the data's", "div_bluered", [](TPaletteSettings& s) { s.MidPoint = 0.2; },
       "div_bluered"},
      {"diverging mid point type", "div_bluered", [](TPaletteSettings& s) { s.MidPointType = mtZero; }, ""},
      {"one fixed colour changed", "fixed_set1", [](TPaletteSettings& s) { s.FixedColors[8] = 0xFF999998u; }, ""},
      {"fixed ignores continuity", "fixed_set1", [](TPaletteSettings& s) { s.Continuous = true; }, "fixed_set1"},
      {"qualitative brightness", "qual_nopurple", [](TPaletteSettings& s) { s.Brightness = 0.9; }, ""},
      {"names a preset", "seq_cyan", [](TPaletteSettings& s) { s.PresetId = "fixed_dark2"; }, "fixed_dark2"},
      {"names no preset", "seq_cyan", [](TPaletteSettings& s) { s.PresetId = "no_such"; }, ""},
      {"names a preset but not chosen", "seq_cyan",
       [](TPaletteSettings& s) {
         s.PresetId = "fixed_dark2";
         s.SetByUser = false;
       },
       ""},
  };
  lu::lock_guard lock(PresetCatalogue().Mutex);
  for (const TFindIdCase& c : cases) {
    // A copy, since changing the preset in place would alter the catalogue for the following rows
    // and tests.
    TPaletteSettings settings = *FindPreset(c.Preset);
    c.Change(settings);
    EXPECT_EQ(FindPresetId(settings), c.Expected) << c.Name;
  }
  EXPECT_EQ(FindPresetId(TPaletteSettings()), "");
}

TEST(PalettePresets, ListHoldsEveryPresetWithItsPreview) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  TJSONObject reply;
  reply.AddArray("presets", PresetsJSON(100, 20));
  const std::string json = reply.GetJSON();
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  // The text carries a Base64 picture for each preset, so a failure prints just its first 200
  // characters.
  ASSERT_FALSE(doc.HasParseError()) << json.substr(0, 200);
  const rapidjson::Value& groups = doc["presets"];
  ASSERT_TRUE(groups.IsArray());
  ASSERT_EQ(groups.Size(), PresetCatalogue().Groups.size());
  for (rapidjson::SizeType g = 0; g < groups.Size(); ++g) {
    const rapidjson::Value& group = groups[g];
    std::vector<std::string> keys;
    // Members are visited in document order, so this fixes the order of the keys as well as their
    // names.
    for (const auto& member : group.GetObject()) keys.push_back(member.name.GetString());
    EXPECT_THAT(keys, ElementsAre("id", "presets"));
    EXPECT_EQ(group["id"].GetString(), PresetCatalogue().Groups[g].Name);
    const rapidjson::Value& presets = group["presets"];
    ASSERT_EQ(presets.Size(), PresetCatalogue().Groups[g].Presets.size());
    for (rapidjson::SizeType p = 0; p < presets.Size(); ++p) {
      const rapidjson::Value& preset = presets[p];
      keys.clear();
      for (const auto& member : preset.GetObject()) keys.push_back(member.name.GetString());
      EXPECT_THAT(keys, ElementsAre("id", "img", "width", "height"));
      EXPECT_EQ(preset["id"].GetString(), PresetAt(g, p).Id);
      EXPECT_EQ(preset["width"].GetInt(), 100);
      EXPECT_EQ(preset["height"].GetInt(), 20);
      // Width and height in the reply are mere numbers; decoding the picture proves that it was
      // really drawn at that size.
      const QImage image = DecodePreview(preset["img"].GetString());
      EXPECT_EQ(image.width(), 100) << PresetAt(g, p).Id;
      EXPECT_EQ(image.height(), 20) << PresetAt(g, p).Id;
    }
  }
}

TEST(PalettePresets, PreviewDrawsThePresetsColours) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  // fixed_corvell: seven blocks across 100 pixels, starting at 0, 14, 29, 43, 57, 71 and 86.
  const QImage image = DecodePreview(PresetImage(2, 0, 100, 20));
  // Stops here on a wrong size, because the pixel reads below need valid coordinates.
  ASSERT_EQ(image.size(), QSize(100, 20));
  const std::vector<uint32_t>& colors = PresetAt(2, 0).Settings.FixedColors;
  // Block i starts at i * 100 / 7, rounded: 2 * 100 / 7 is 28.57, so block 2 starts at 29.
  const int starts[] = {0, 14, 29, 43, 57, 71, 86};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(image.pixel(starts[i], 10), colors[i]) << i;
    if (i > 0) {
      // The pixel just left of a start still belongs to the block before, for example pixel 28 to
      // block 1. Row 19 is the bottom row, so the colour has to reach the lower edge.
      EXPECT_EQ(image.pixel(starts[i] - 1, 19), colors[i - 1]) << i;
    }
  }
}

TEST(PalettePresets, PreviewsAreCachedForTheLastSize) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  const std::string first = PresetsJSON(60, 12).GetJSON();
  // A cached preview is answered as stored, without drawing it again.
  PresetAt(1, 2).Img = "cached";
  const std::string second = PresetsJSON(60, 12).GetJSON();
  EXPECT_EQ(PresetImage(1, 2, 60, 12), "cached");
  EXPECT_NE(first, second);
  // With the valid flag gone the preview is drawn anew, and the list has to equal the first one
  // byte for byte, so drawing has to be repeatable.
  PresetAt(1, 2).Img.clear();
  PresetAt(1, 2).ImageValid = false;
  EXPECT_EQ(PresetsJSON(60, 12).GetJSON(), first);

  PresetAt(1, 2).Img = "cached";
  // 12 x 60 has as many pixels as 60 x 12, so the cache has to compare both sides and not just the
  // area. The planted text must be replaced too.
  PresetsJSON(12, 60);
  for (const TPaletteGroup& group : PresetCatalogue().Groups) {
    for (const TPalettePreset& preset : group.Presets) {
      EXPECT_TRUE(preset.ImageValid) << preset.Id;
      EXPECT_EQ(preset.Width, 12) << preset.Id;
      EXPECT_EQ(preset.Height, 60) << preset.Id;
      EXPECT_EQ(DecodePreview(preset.Img).size(), QSize(12, 60)) << preset.Id;
    }
  }
}

// Each side is limited by itself, without keeping the proportions: 5000 x 10 becomes 2048 x 10.
// Sides of 0 or less are not raised: -5 is kept as -5.
struct TSizeCase {
  const char* Name;
  int32_t Width, Height;
  // The size of the picture and the size kept and echoed; no picture for a side of 0 or less.
  int32_t PictureWidth, PictureHeight;
  int32_t KeptWidth, KeptHeight;
};

TEST(PalettePresets, PreviewSizeIsAsAskedUpTo2048Pixels) {
  const TSizeCase cases[] = {
      {"zero width", 0, 20, 0, 0, 0, 20},
      {"negative sides", -5, -100000, 0, 0, -5, -100000},
      {"too wide", 5000, 10, 2048, 10, 2048, 10},
      {"too high", 10, 1 << 30, 10, 2048, 10, 2048},
      {"largest", 2048, 2048, 2048, 2048, 2048, 2048},
  };
  lu::lock_guard lock(PresetCatalogue().Mutex);
  for (const TSizeCase& c : cases) {
    const std::string img = PresetImage(0, 0, c.Width, c.Height);
    // A picture width of 0 in the table marks a row for which no picture is expected.
    EXPECT_EQ(img.empty(), c.PictureWidth == 0) << c.Name;
    if (!img.empty()) {
      EXPECT_EQ(DecodePreview(img).size(), QSize(c.PictureWidth, c.PictureHeight)) << c.Name;
    }
    EXPECT_EQ(PresetAt(0, 0).Width, c.KeptWidth) << c.Name;
    EXPECT_EQ(PresetAt(0, 0).Height, c.KeptHeight) << c.Name;
  }
  // A request past the bound is the same size as the bound, so it reuses that preview.
  PresetImage(0, 0, 2048, 10);
  PresetAt(0, 0).Img = "cached";
  EXPECT_EQ(PresetImage(0, 0, 5000, 10), "cached");
  // Otherwise the planted text would be the answer to the next request for 2048 x 10.
  PresetAt(0, 0).ImageValid = false;
}

TEST(PalettePresets, AListOfNoPixelsHasEmptyPreviewsOfTheAskedSize) {
  lu::lock_guard lock(PresetCatalogue().Mutex);
  TJSONObject reply;
  reply.AddArray("presets", PresetsJSON(0, 20));
  const std::string json = reply.GetJSON();
  rapidjson::Document doc;
  doc.Parse(json.data(), json.size());
  ASSERT_FALSE(doc.HasParseError()) << json.substr(0, 200);
  size_t presets = 0;
  for (const rapidjson::Value& group : doc["presets"].GetArray()) {
    for (const rapidjson::Value& preset : group["presets"].GetArray()) {
      ++presets;
      // The key is still present and holds an empty string, so a reader of the list finds the same
      // members as with a picture.
      EXPECT_STREQ(preset["img"].GetString(), "") << preset["id"].GetString();
      EXPECT_EQ(preset["width"].GetInt(), 0) << preset["id"].GetString();
      EXPECT_EQ(preset["height"].GetInt(), 20) << preset["id"].GetString();
    }
  }
  // Without this count the checks in the loops would also pass on an empty list. 25 is the number
  // of ids in the first test.
  EXPECT_EQ(presets, 25u);
}

}  // namespace
