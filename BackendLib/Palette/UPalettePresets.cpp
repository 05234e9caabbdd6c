/*
 * Builds the process-wide catalogue of named palettes from constant tables, looks presets up by id
 * or by equal settings, and serves their previews as Base64 PNG text. The tables are turned into
 * ordinary TPaletteSettings once; a preview then passes through BuildPalette, LegendImage and the
 * encoder, and is cached in its preset. The lookup and preview functions do not lock, so callers
 * hold the catalogue's mutex around them and around the use of what they read from the caches.
 */
#include "Palette/UPalettePresets.h"

#include "UAssert.h"
#include "UBase64.h"
#include "gr32/UImageToPNG.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UColorConversion.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <optional>

namespace DudizezAzevoz {

namespace {

// Larger previews would let one request allocate without bound.
constexpr int32_t MaxPreviewSide = 2048;

// A sequential preset has one hue, a diverging one the hues of its upper and lower side.
struct TQuantitativeRow {
  // Stored inside palette settings. Renaming an id makes settings already saved with it unknown,
  // and they then fall back to the data type's default.
  const char* Id;
  // Empty: the palette's own hues.
  std::initializer_list<double> Hues;
  // The hues are offsets from the hue of pure blue rather than hues of their own.
  bool FromBlue;
  double ColdWarm;
  double Saturation;
};

// The order of rows matters beyond display: FindPresetId names the first preset that equals the
// given settings.
const TQuantitativeRow SequentialRows[] = {
    {"seq_blue", {247}, false, 0.18, 0.81},   {"seq_cyan", {197}, false, 0.24, 0.78},
    {"seq_green", {235}, true, 0.56, 0.71},   {"seq_brown", {117}, true, 0.68, 0.76},
    {"seq_redbrown", {96}, true, 0.81, 0.82}, {"seq_pink", {85}, true, 0, 0.85},
    {"seq_purple", {15}, true, 0.1, 0.69},
};

// The first hue colours the upper half of the scale and the second the lower half. The row without
// hues keeps the two that the TColorPalette constructor sets.
const TQuantitativeRow DivergingRows[] = {
    {"div_greenred", {}, false, 0.18, 0.65},
    {"div_bluered", {225, 8}, false, 0.18, 0.65},
    {"div_cyanbrown", {181, 58}, false, 0.18, 0.63},
    {"div_blueyellow", {224, 81}, false, 0.18, 0.58},
    {"div_greenyellowred", {157, 334}, false, 0.62, 0.67},
    {"div_blueyellowred", {246, 344}, false, 0.62, 0.67},
};

// Rows fill these fields by position, so changing their order here silently changes every
// generated qualitative preset below.
struct TQualitativeRow {
  double HueShift;
  double HueRange;
  double Saturation;
  double Contrast;
  double Brightness;
};

// A qualitative group entry is either generated (Qualitative) or a list of RRGGBB colours.
struct TQualitativeGroupRow {
  const char* Id;
  // Its presence alone decides between a ptQual and a ptFixed preset.
  std::optional<TQualitativeRow> Qualitative;
  std::initializer_list<uint32_t> Colors;
};

const TQualitativeGroupRow QualitativeRows[] = {
    {"fixed_corvell", {}, {0x38C6F4, 0xFFB40E, 0xED145B, 0x933692, 0x414244, 0xFA4616, 0x0067DF}},
    {"qual_nopurple", TQualitativeRow{0.73, 0.78, 0.45, 0.5, 1.0}, {}},
    {"qual_yellowcenter", TQualitativeRow{0.5, 1.0, 0.45, 0.5, 1.0}, {}},
    {"qual_verylight", TQualitativeRow{0.5, 1.0, 0.22, 0.27, 1.0}, {}},
    {"fixed_default",
     {},
     {0x5C6BF7, 0xFF5959, 0x5CCB5C, 0xFFB111, 0xAA61BB, 0xFFEB3B, 0xFF89EB, 0x91653E, 0xC1C1C1, 0x5CE5D6, 0xC6FF00,
      0xFFE0CC, 0xAD2D5C, 0xE3C4EF, 0xE2D495, 0xCCF1FF, 0x578E52}},
    {"fixed_paired",
     {},
     {0xA6CEE3, 0x1F78B4, 0xB2DF8A, 0x33A02C, 0xFB9A99, 0xE31A1C, 0xFDBF6F, 0xFF7F00, 0xCAB2D6, 0x6A3D9A, 0xFFFF99,
      0xB15928}},
    {"fixed_set3",
     {},
     {0x8DD3C7, 0xFFFFB3, 0xBEBADA, 0xFB8072, 0x80B1D3, 0xFDB462, 0xB3DE69, 0xFCCDE5, 0xD9D9D9, 0xBC80BD, 0xCCEBC5,
      0xFFED6F}},
    {"fixed_set1", {}, {0xE41A1C, 0x377EB8, 0x4DAF4A, 0x984EA3, 0xFF7F00, 0xFFFF33, 0xA65628, 0xF781BF, 0x999999}},
    {"fixed_pastel1", {}, {0xFBB4AE, 0xB3CDE3, 0xCCEBC5, 0xDECBE4, 0xFED9A6, 0xFFFFCC, 0xE5D8BD, 0xFDDAEC, 0xF2F2F2}},
    {"fixed_dark2", {}, {0x1B9E77, 0xD95F02, 0x7570B3, 0xE7298A, 0x66A61E, 0xE6AB02, 0xA6761D, 0x666666}},
    {"fixed_set2", {}, {0x66C2A5, 0xFC8D62, 0x8DA0CB, 0xE78AC3, 0xA6D854, 0xFFD92F, 0xE5C494, 0xB3B3B3}},
    {"fixed_pastel2", {}, {0xB3E2CD, 0xFDCDAC, 0xCBD5E8, 0xF4CAE4, 0xE6F5C9, 0xFFF2AE, 0xF1E2CC, 0xCCCCCC}},
};

// The returned reference points into the group's vector and is valid until the next preset is
// added. Callers finish with one preset before they ask for another.
TPalettePreset& AddPreset(TPaletteGroup& group, const char* id, TPaletteType type) {
  TPalettePreset& preset = group.Presets.emplace_back();
  preset.Id = id;
  preset.Settings.Type = type;
  return preset;
}

// The row count is deduced from the table, so adding a row needs no other change.
template <size_t N>
TPaletteGroup QuantitativeGroup(const char* name, TPaletteType type, const TQuantitativeRow (&rows)[N]) {
  const TColorTriple blueLuv = RGBToLuv({0, 0, 255});
  // The hue of pure blue is computed rather than written down, so rows marked FromBlue follow the
  // colour conversion.
  const double blue = ChromaHue(blueLuv[1], blueLuv[2]).second;
  TPaletteGroup group{name, {}};
  for (const TQuantitativeRow& row : rows) {
    TPaletteSettings& settings = AddPreset(group, row.Id, type).Settings;
    // The remainder keeps the sum on the hue circle: if blue lay at 265, the offset 235 would give
    // 500 and so 140.
    for (const double hue : row.Hues) settings.SeqHue.push_back(row.FromBlue ? std::fmod(blue + hue, 360.0) : hue);
    settings.ColdWarm = row.ColdWarm;
    settings.Saturation = row.Saturation;
  }
  return group;
}

TPaletteGroup QualitativeGroup() {
  TPaletteGroup group{"Qualitative", {}};
  for (const TQualitativeGroupRow& row : QualitativeRows) {
    TPaletteSettings& settings = AddPreset(group, row.Id, row.Qualitative ? ptQual : ptFixed).Settings;
    if (row.Qualitative) {
      settings.HueShift = row.Qualitative->HueShift;
      settings.HueRange = row.Qualitative->HueRange;
      settings.Saturation = row.Qualitative->Saturation;
      settings.Contrast = row.Qualitative->Contrast;
      settings.Brightness = row.Qualitative->Brightness;
    }
    // The opaque alpha belongs to the value that Differs compares. Colours loaded from older data
    // get the same alpha, so their lists can equal a preset's.
    for (const uint32_t rgb : row.Colors) settings.FixedColors.push_back(0xFF000000u | rgb);
  }
  return group;
}

std::string EncodePreview(const QImage& image) {
  try {
    // Any other kind of exception passes through to the caller; PresetImage has then already
    // marked its cache entry invalid.
    return Base64Encode(ImageToPNGBytes(image), 0);
  } catch (const lu::exception&) {
    // A picture the encoder refuses has no preview; the chooser shows the others.
    return std::string();
  }
}

}  // namespace

TPresetCatalogue& PresetCatalogue() {
  // Initialising a local static lets one thread build the catalogue while others wait, so
  // construction itself needs no mutex.
  static TPresetCatalogue* const catalogue = [] {
    auto* built = new TPresetCatalogue;
    built->Groups.push_back(QuantitativeGroup("Sequential", ptSeq, SequentialRows));
    built->Groups.push_back(QuantitativeGroup("Diverging", ptDiv, DivergingRows));
    built->Groups.push_back(QualitativeGroup());
    // Without this flag BuildPalette would replace each preset by the data type's default, and
    // Differs would find no user settings equal to any preset.
    for (TPaletteGroup& group : built->Groups)
      for (TPalettePreset& preset : group.Presets) preset.Settings.SetByUser = true;
    return built;
  }();
  // Never destroyed: request threads may still hold the mutex while the process exits.
  return *catalogue;
}

void BuildPresetCatalogue() { PresetCatalogue(); }

const TPaletteSettings* FindPreset(const std::string& id) {
  for (const TPaletteGroup& group : PresetCatalogue().Groups)
    for (const TPalettePreset& preset : group.Presets)
      if (preset.Id == id) return &preset.Settings;
  return nullptr;
}

std::string FindPresetId(const TPaletteSettings& settings) {
  if (!settings.SetByUser) return std::string();
  // A known id wins without comparing any parameters.
  if (!settings.PresetId.empty() && FindPreset(settings.PresetId) != nullptr) return settings.PresetId;
  // Settings with an unknown id pass through this loop without a match, because catalogue entries
  // have an empty PresetId and Differs treats that as a difference.
  for (const TPaletteGroup& group : PresetCatalogue().Groups)
    for (const TPalettePreset& preset : group.Presets)
      if (!preset.Settings.Differs(settings)) return preset.Id;
  return std::string();
}

// Returns a copy of the text, as a later call with another size overwrites the cached one.
std::string PresetImage(size_t group, size_t preset, int32_t width, int32_t height) {
  TPresetCatalogue& catalogue = PresetCatalogue();
  LU_ASSERT_MSG(group < catalogue.Groups.size() && preset < catalogue.Groups[group].Presets.size(),
                "PresetImage is called for a preset outside the catalogue");
  // A side of 0 or less makes no picture, so the preview text is empty; the size stays as asked.
  width = std::min(width, MaxPreviewSide);
  height = std::min(height, MaxPreviewSide);
  TPalettePreset& entry = catalogue.Groups[group].Presets[preset];
  // Compares the capped sizes, so requests for widths of 3000 and 5000 share the picture drawn at
  // 2048.
  if (entry.ImageValid && entry.Width == width && entry.Height == height) return entry.Img;
  // Cleared before the work starts and set again at its end. If drawing throws, the entry is drawn
  // afresh next time.
  entry.ImageValid = false;
  // The data type has no effect here, since it is consulted only for settings without a user's
  // choice.
  const std::unique_ptr<TColorPalette> palette = BuildPalette(entry.Settings, adtUnknown);
  // Stored here, not only by the list, so that a later hit never answers another size's picture.
  entry.Img = EncodePreview(LegendImage(catalogue.Item, palette.get(), width, height));
  entry.Width = width;
  entry.Height = height;
  // An empty text counts as a valid result too, so a picture the encoder refused is not tried
  // again at the same size.
  entry.ImageValid = true;
  return entry.Img;
}

TJSONArray PresetsJSON(int32_t width, int32_t height) {
  TPresetCatalogue& catalogue = PresetCatalogue();
  TJSONArray groups;
  for (size_t g = 0; g < catalogue.Groups.size(); ++g) {
    const TPaletteGroup& group = catalogue.Groups[g];
    TJSONArray presets;
    for (size_t p = 0; p < group.Presets.size(); ++p) {
      // Must come before Width and Height are read below, because this call updates them. The
      // reply thus reports the capped size and not the one asked for.
      const std::string img = PresetImage(g, p, width, height);
      const TPalettePreset& preset = group.Presets[p];
      TJSONObject entry;
      entry.Add("id", preset.Id).Add("img", img).Add("width", preset.Width).Add("height", preset.Height);
      presets.AddObject(entry);
    }
    TJSONObject entry;
    entry.Add("id", group.Name).AddArray("presets", presets);
    groups.AddObject(entry);
  }
  return groups;
}

}  // namespace DudizezAzevoz
