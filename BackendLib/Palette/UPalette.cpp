/*
 * Converts palette settings between their stored form and a palette that can answer colours, and
 * draws such a palette as a legend bar. Loading accepts three shapes: no user choice, a preset id
 * or the single parameters, with a whole stored palette converted for older data. BuildPalette
 * then resolves a preset id through the shared catalogue, applies the data type's default where
 * nothing was chosen, and copies the fields into the one sub-palette that the type makes active.
 * The setters depend on each other, so count, continuity and mid point are applied in a fixed
 * order. Catalogue lookups made here take its mutex.
 */
#include "Palette/UPalette.h"

#include "Palette/UPalettePresets.h"
#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/lock_guarded.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// The id stays in the settings, which then build the data type's default palette.
void WarnOfUnknownPreset(const std::string& id) {
  // Kept outside the locked block so that the message is logged after the catalogue's mutex is
  // released.
  bool known = false;
  {
    const lu::lock_guard lock(PresetCatalogue().Mutex);
    known = FindPreset(id) != nullptr;
  }
  if (!known) Log("Warning: Unknown palette preset id: " + id + ".");
}

// Settings stored before they named their preset name the one they equal.
void NamePresetEqualled(TPaletteSettings& settings) {
  // Settings that leave the choice to the data type, or that already name a preset, stay
  // untouched.
  if (!settings.SetByUser || !settings.PresetId.empty()) return;
  const lu::lock_guard lock(PresetCatalogue().Mutex);
  // FindPresetId expects its caller to hold the mutex. It answers an empty id when no preset is
  // equal, and the settings then go on using their own fields.
  settings.PresetId = FindPresetId(settings);
}

}  // namespace

// Reads or writes the fields in the order of their importance and stops as soon as the rest cannot
// matter. Fields after the stopping point keep the values they had in memory.
void TPaletteSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorPaletteSettings)) {
    FromLegacyPalette(ToFrom, node);
  } else {
    ToFrom.tofromBool(node, SetByUser, "SetByUser", true);
    // Stopping here gives settings without a user's choice one stored form, whatever their other
    // fields hold. HashPaletteSettings relies on that.
    if (!SetByUser) return;
    ToFrom.tofromStringSetting(node, PresetId, "PresetId", "");
    // A preset id stands for the remaining parameters, so none of them is stored beside it. An id
    // the catalogue lacks is logged but kept, and BuildPalette deals with it.
    if (!PresetId.empty()) {
      if (ToFrom.isLoading()) WarnOfUnknownPreset(PresetId);
      return;
    }
    ToFrom.tofromEnum(node, Type, "Type", TPaletteType(ptSeq));
    ToFrom.tofromBool(node, Continuous, "Continuous", true);
    ToFrom.tofromInt(node, NumColors, "NumColors", 1);
    ToFrom.tofromDouble(node, Saturation, "Saturation", 1.0);
    tofromDoubleList(ToFrom, node, SeqHue, "SeqHue");
    ToFrom.tofromDouble(node, ColdWarm, "ColdWarm", 1.0);
    ToFrom.tofromDouble(node, MidPoint, "MidPoint", 1.0);
    ToFrom.tofromEnum(node, MidPointType, "MidPointType", TMidPointType(mtCust));
    ToFrom.tofromBool(node, ReversePalette, "ReversePalette", true);
    ToFrom.tofromDouble(node, HueShift, "HueShift", 1.0);
    ToFrom.tofromDouble(node, HueRange, "HueRange", 1.0);
    ToFrom.tofromDouble(node, Contrast, "Contrast", 1.0);
    ToFrom.tofromDouble(node, Brightness, "Brightness", 1.0);
    tofromColorList(ToFrom, node, FixedColors, "FixedColors");
  }
  // Reached by both branches: a converted older palette has SetByUser true and no id, so it too
  // gets the name of a preset it equals.
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorPalettePresetIds)) NamePresetEqualled(*this);
}

// Loads a complete TColorPalette from the node and copies out the fields that its active kind
// uses. Fields of the other kinds are left as they were.
void TPaletteSettings::FromLegacyPalette(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TColorPalette palette;
  palette.tofromXML(TLoadSave(ToFrom), node);
  Type = palette.Type();
  Continuous = palette.ActivePalette().Continuous;
  NumColors = palette.ActivePalette().ColorCount;
  // A stored palette counts as the user's choice. Without this flag the copied values would be
  // ignored in favour of the data type's default.
  SetByUser = true;
  PresetId.clear();
  SeqHue.clear();
  switch (Type.ToInt()) {
    case ptFixed:
      FixedColors = palette.FixedPal().FixedColors;
      break;
    case ptSeq: {
      const TSequentialPalette& sequential = palette.SeqPal();
      // Assigning the list drops any earlier hues, so a sequential palette ends with one hue and a
      // diverging one with two, in curve order.
      SeqHue = {sequential.Hue(0)};
      ColdWarm = sequential.ColdWarm();
      Saturation = sequential.Saturation();
      ReversePalette = sequential.ReversePalette;
      break;
    }
    case ptDiv: {
      const TDivergingPalette& diverging = palette.DivPal();
      SeqHue = {diverging.Hue(0), diverging.Hue(1)};
      ColdWarm = diverging.ColdWarm();
      Saturation = diverging.Saturation();
      MidPoint = diverging.MidPoint;
      MidPointType = diverging.MidPointType;
      break;
    }
    case ptQual: {
      const TQualitativePalette& qualitative = palette.QualPal();
      Saturation = qualitative.Saturation;
      HueShift = qualitative.HueShift;
      HueRange = qualitative.HueRange;
      Contrast = qualitative.Contrast;
      Brightness = qualitative.Brightness;
      break;
    }
    default:
      LU_ASSERT(false);
  }
}

// Compares from the general to the particular: first who chose, then the preset ids, then the
// fields of the shared kind.
bool TPaletteSettings::Differs(const TPaletteSettings& other) const {
  if (SetByUser != other.SetByUser) return true;
  if (!SetByUser) return false;
  // Settings that name a preset differ from settings that spell out parameters, even where both
  // would draw the same colours. NamePresetEqualled removes that difference for older data when it
  // is loaded.
  if (PresetId.empty() != other.PresetId.empty()) return true;
  if (!PresetId.empty()) return PresetId != other.PresetId;
  if (Type != other.Type || NumColors != other.NumColors) return true;
  // Continuity is ignored for fixed palettes, as BuildPalette does not apply it to them.
  if (Type != ptFixed && Continuous != other.Continuous) return true;
  // Vectors of doubles compare with ==, so a NaN hue differs as a NaN field does.
  switch (Type.ToInt()) {
    case ptFixed:
      return FixedColors != other.FixedColors;
    case ptSeq:
      return SeqHue != other.SeqHue || ColdWarm != other.ColdWarm || Saturation != other.Saturation ||
             ReversePalette != other.ReversePalette;
    case ptDiv:
      return SeqHue != other.SeqHue || ColdWarm != other.ColdWarm || Saturation != other.Saturation ||
             MidPointType != other.MidPointType;
    case ptQual:
      return Saturation != other.Saturation || HueShift != other.HueShift || HueRange != other.HueRange ||
             Contrast != other.Contrast || Brightness != other.Brightness;
    default:
      LU_ASSERT(false);
      return false;
  }
}

// Hashes what tofromXML writes, so a field that is not stored cannot influence the result. Two
// settings naming the same preset therefore hash alike even if their unused parameters differ.
THash128 HashPaletteSettings(const TPaletteSettings& settings) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  const TLoadSave ls = WriteVersionInfo(document, lseSaveForHash);
  // tofromXML serves loading as well and is not const, so it works on a copy.
  TPaletteSettings copy = settings;
  copy.tofromXML(ls, root);
  THashStream stream;
  document.WriteToStream(stream);
  return stream.Finalize();
}

TColorPalette::TColorPalette() {
  FSequential.ColorCount = 5;
  FSequential.SetSaturation(0.81);
  FSequential.SetContrast(0.8);
  FSequential.SetAutoContrast();
  // The curve must exist before its hue is set, because SetHue asserts that the index is below the
  // curve count.
  FSequential.SetNumCurves(1);
  FSequential.SetHue(0, 247.0);

  FDiverging.ColorCount = 5;
  FDiverging.SetSaturation(0.81);
  FDiverging.SetContrast(0.8);
  FDiverging.SetAutoContrast();
  FDiverging.SetNumCurves(2);
  FDiverging.SetBrightness(0.7);
  FDiverging.SetSaturation(0.65);
  // Set after ColorCount, which decides the positions a stepped mid point may take. With 5 colours
  // 0.5 is itself such a position and stays as it is.
  FDiverging.SetMidPoint(0.5);
  FDiverging.SetHue(0, 144.0);
  FDiverging.SetHue(1, 8.0);

  FQualitative.ColorCount = 5;
  // Passes the count to the three generated palettes and recomputes the contrast of the curves
  // that now exist, including those added by SetNumCurves above.
  SetColorCount(FSequential.ColorCount);
}

void TColorPalette::setTyp(TPaletteType type) {
  switch (type.ToInt()) {
    case ptFixed:
      // The active pointer refers to a member of this same object, so a copied TColorPalette would
      // point into its source.
      FActivePalette = &FFixed;
      break;
    case ptSeq:
      FActivePalette = &FSequential;
      break;
    case ptDiv:
      FActivePalette = &FDiverging;
      break;
    case ptQual:
      FActivePalette = &FQualitative;
      break;
    default:
      throw lu::exception("setTyp is called with an unsupported palette type (use only ptSeq, ptDiv or ptQual).");
  }
  // Assigned after the switch, so a type that throws leaves both the type and the active pointer
  // as they were.
  FType = type;
}

TSequentialPalette& TColorPalette::SeqPal() {
  LU_ASSERT_MSG(FType == ptSeq, ".SeqPal can only be used if the palette type (.Type) is ptSeq");
  return FSequential;
}

TDivergingPalette& TColorPalette::DivPal() {
  LU_ASSERT_MSG(FType == ptDiv, ".DivPal can only be used if the palette type (.Type) is ptDiv");
  return FDiverging;
}

TQualitativePalette& TColorPalette::QualPal() {
  LU_ASSERT_MSG(FType == ptQual, ".QualPal can only be used if the palette type (.Type) is ptQual");
  return FQualitative;
}

TFixedPalette& TColorPalette::FixedPal() {
  LU_ASSERT_MSG(FType == ptFixed, ".FixedPal can only be used if the palette type (.Type) is ptFixed");
  return FFixed;
}

void TColorPalette::SetColorCount(int32_t n) {
  // Goes through the setters because automatic contrast depends on the count. The fixed palette is
  // left out: its count follows its list of colours.
  FSequential.SetColorCount(n);
  FDiverging.SetColorCount(n);
  FQualitative.ColorCount = n;
}

void TColorPalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.State() != rtNone) return;
  // Saving adds a new element for each sub-palette. Loading takes the existing one and creates it
  // if absent, so the sub-palettes are always handed a node.
  const auto child = [&](const std::string& name) {
    return ToFrom.isSaving() ? node->AddChild(name) : node->GetOrAddChild(name);
  };
  FSequential.tofromXML(ToFrom, child("SequentialSubPalette"));
  FDiverging.tofromXML(ToFrom, child("DivergingSubPalette"));
  FQualitative.tofromXML(ToFrom, child("QualitativeSubPalette"));
  FFixed.tofromXML(ToFrom, child("FixedSubPalette"));
  // The type passes through a local variable and setTyp, which also moves the active pointer.
  // Reading straight into FType would leave that pointer on the previous kind.
  TPaletteType type = FType;
  ToFrom.tofromEnum(node, type, "PaletteType", TPaletteType(ptSeq));
  setTyp(type);
}

namespace {

// Overwrites just the fields named here. The others, such as NumColors, keep what the settings
// brought along.
void ApplyDataTypeDefault(TPaletteSettings& settings, TAttributeDataType dataType) {
  if (dataType == adtString || dataType == adtBoolean) {
    settings.Type = ptQual;
    settings.Saturation = 0.45;
    settings.Contrast = 0.5;
  } else {
    settings.Continuous = true;
    settings.Type = ptSeq;
    settings.MidPointType = mtZero;
    settings.SeqHue = {247.0};
    settings.Saturation = 0.81;
  }
}

void ApplyQuantitative(TQuantitativePalette& palette, const TPaletteSettings& settings) {
  // An empty list keeps the hues given by the TColorPalette constructor: 247 for sequential, 144
  // and 8 for diverging. A list longer than the palette's curve count fails the assertion in
  // SetHue.
  for (size_t i = 0; i < settings.SeqHue.size(); ++i) palette.SetHue(static_cast<int32_t>(i), settings.SeqHue[i]);
  palette.SetColdWarm(settings.ColdWarm);
  palette.SetSaturation(settings.Saturation);
}

}  // namespace

// Takes the settings by value because a preset or a default may replace them on the way.
std::unique_ptr<TColorPalette> BuildPalette(TPaletteSettings settings, TAttributeDataType dataType) {
  auto palette = std::make_unique<TColorPalette>();
  // The mutex is taken only for settings that name a preset. PresetImage calls this function with
  // the mutex already held, which works because catalogue entries carry no PresetId. Giving them
  // one would make the thread wait for itself.
  if (settings.SetByUser && !settings.PresetId.empty()) {
    const lu::lock_guard lock(PresetCatalogue().Mutex);
    if (const TPaletteSettings* preset = FindPreset(settings.PresetId)) {
      // Copied under the lock. Presets have SetByUser set, so the data type's default below does
      // not replace them.
      settings = *preset;
    } else {
      // An unknown id is treated like no choice at all.
      settings.SetByUser = false;
    }
  }
  if (!settings.SetByUser) ApplyDataTypeDefault(settings, dataType);
  palette->setTyp(settings.Type);
  // Count and continuity come before the kind's own fields, since SetMidPoint rounds according to
  // both.
  palette->SetColorCount(settings.NumColors);
  if (settings.Type != ptFixed) {
    // Set one by one: only the active palette may be reached through its accessor.
    for (const TPaletteType type : {TPaletteType(ptSeq), TPaletteType(ptDiv), TPaletteType(ptQual)}) {
      palette->setTyp(type);
      palette->ActivePalette().Continuous = settings.Continuous;
    }
    // The loop ends with the qualitative palette active, so the wanted type has to be selected
    // again before the accessors below are used.
    palette->setTyp(settings.Type);
  }
  switch (settings.Type.ToInt()) {
    case ptFixed: {
      TFixedPalette& fixed = palette->FixedPal();
      fixed.FixedColors = settings.FixedColors;
      // NumColors plays no part for a fixed palette; the length of the list is the count.
      fixed.ColorCount = static_cast<int32_t>(settings.FixedColors.size());
      break;
    }
    case ptSeq: {
      TSequentialPalette& sequential = palette->SeqPal();
      ApplyQuantitative(sequential, settings);
      sequential.ReversePalette = settings.ReversePalette;
      break;
    }
    case ptDiv: {
      TDivergingPalette& diverging = palette->DivPal();
      ApplyQuantitative(diverging, settings);
      diverging.SetMidPoint(settings.MidPoint);
      // Must follow SetMidPoint, which resets the type to mtCust.
      diverging.MidPointType = settings.MidPointType;
      break;
    }
    case ptQual: {
      TQualitativePalette& qualitative = palette->QualPal();
      qualitative.Saturation = settings.Saturation;
      qualitative.HueShift = settings.HueShift;
      qualitative.HueRange = settings.HueRange;
      qualitative.Contrast = settings.Contrast;
      qualitative.Brightness = settings.Brightness;
      break;
    }
    default:
      break;
  }
  return palette;
}

namespace {

QColor OpaqueColor(const TColorTriple& rgb) { return QColor::fromRgb(static_cast<QRgb>(PackRGB(rgb)) | 0xFF000000u); }

// Draws the palette along one axis of `length` pixels; `band` fills the pixels [from, to) of that axis
// across the whole bar.
template <class Band>
void DrawScale(const TBasePalette& palette, int32_t colors, int32_t length, Band band) {
  if (palette.Continuous) {
    // Samples at i / length, so the bar starts at 0 and ends just short of 1: at a length of 100
    // the last pixel shows 0.99.
    for (int32_t i = 0; i < length; ++i) band(i, i + 1, palette.ColorAt(static_cast<double>(i) / length, true));
  } else if (colors < length) {
    // Rounding the edges spreads the leftover pixels. Three colours on 10 pixels fill [0, 3), [3,
    // 7) and [7, 10). A count of 0 or less draws no band and leaves the background.
    const double step = static_cast<double>(length) / colors;
    for (int32_t i = 0; i < colors; ++i) {
      band(static_cast<int32_t>(std::round(step * i)), static_cast<int32_t>(std::round(step * i + step)),
           palette.ColorOfIndex(i));
    }
  } else {
    for (int32_t i = 0; i < length; ++i) {
      // With at least as many colours as pixels some colours are skipped: 200 colours on 100
      // pixels show the indices 0, 2, 4 up to 198. Since colors / length is 1 or more here, the
      // index does not exceed colors - 1.
      const double index = std::round(static_cast<double>(i) / length * colors);
      band(i, i + 1, palette.ColorOfIndex(static_cast<int32_t>(index)));
    }
  }
}

}  // namespace

QImage LegendImage(const TTableItem* item, const TColorPalette* palette, int32_t width, int32_t height) {
  // Negative sides become 0, and a side of 0 makes a null image, which is returned before a
  // painter is opened on it.
  QImage image(std::max(0, width), std::max(0, height), QImage::Format_ARGB32);
  image.fill(QColor(Qt::black));
  if (palette == nullptr || image.isNull()) return image;
  const TBasePalette& active = palette->ActivePalette();
  int32_t colors = active.ColorCount;
  if (palette->Type() == ptFixed && item != nullptr && item->Initialized() && item->UniqueValueCount() < colors)
    colors = item->UniqueValueCount();
  QPainter painter(&image);
  // A square bar runs from top to bottom, since only a strictly wider one is drawn horizontally.
  if (height < width) {
    DrawScale(active, colors, width, [&](int32_t from, int32_t to, const TColorTriple& rgb) {
      painter.fillRect(from, 0, to - from, height, OpaqueColor(rgb));
    });
  } else {
    DrawScale(active, colors, height, [&](int32_t from, int32_t to, const TColorTriple& rgb) {
      painter.fillRect(0, from, width, to - from, OpaqueColor(rgb));
    });
  }
  return image;
}

}  // namespace DudizezAzevoz
