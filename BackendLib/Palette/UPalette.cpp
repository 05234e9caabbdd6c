#include "Palette/UPalette.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <QColor>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// Lists of numbers are arrays of value children, in list order.
template <class T, class Write, class Read>
void tofromNumberList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<T>& list, const std::string& name,
                      Write write, Read read) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (const T& value : list) array->AddChild("")->SetValue(write(value));
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& item : ChildNodesOf(node->FindChild(name))) list.push_back(read(item));
}

}  // namespace

void TPaletteSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromBool(node, SetByUser, "SetByUser", true);
  if (!SetByUser) return;
  ToFrom.tofromStringSetting(node, PresetId, "PresetId", "");
  if (!PresetId.empty()) return;
  ToFrom.tofromEnum(node, Type, "Type", TPaletteType(ptSeq));
  ToFrom.tofromBool(node, Continuous, "Continuous", true);
  ToFrom.tofromInt(node, NumColors, "NumColors", 1);
  ToFrom.tofromDouble(node, Saturation, "Saturation", 1.0);
  tofromNumberList(
      ToFrom, node, SeqHue, "SeqHue", [](double v) { return StoredDoubleText(v); },
      [&](const TBXMLNodePtr& item) {
        double v = 0;
        ToFrom.tofromDoubleValue(item, v);
        return v;
      });
  ToFrom.tofromDouble(node, ColdWarm, "ColdWarm", 1.0);
  ToFrom.tofromDouble(node, MidPoint, "MidPoint", 1.0);
  ToFrom.tofromEnum(node, MidPointType, "MidPointType", TMidPointType(mtCust));
  ToFrom.tofromBool(node, ReversePalette, "ReversePalette", true);
  ToFrom.tofromDouble(node, HueShift, "HueShift", 1.0);
  ToFrom.tofromDouble(node, HueRange, "HueRange", 1.0);
  ToFrom.tofromDouble(node, Contrast, "Contrast", 1.0);
  ToFrom.tofromDouble(node, Brightness, "Brightness", 1.0);
  tofromNumberList(
      ToFrom, node, FixedColors, "FixedColors", [](uint32_t v) { return std::to_string(static_cast<int32_t>(v)); },
      [&](const TBXMLNodePtr& item) {
        int32_t v = 0;
        ToFrom.tofromIntValue(item, v);
        return static_cast<uint32_t>(v);
      });
}

TColorPalette::TColorPalette() {
  FSequential.ColorCount = 5;
  FSequential.SetSaturation(0.81);
  FSequential.SetContrast(0.8);
  FSequential.SetAutoContrast();
  FSequential.SetNumCurves(1);
  FSequential.SetHue(0, 247.0);

  FDiverging.ColorCount = 5;
  FDiverging.SetSaturation(0.81);
  FDiverging.SetContrast(0.8);
  FDiverging.SetAutoContrast();
  FDiverging.SetNumCurves(2);
  FDiverging.SetBrightness(0.7);
  FDiverging.SetSaturation(0.65);
  FDiverging.SetMidPoint(0.5);
  FDiverging.SetHue(0, 144.0);
  FDiverging.SetHue(1, 8.0);

  FQualitative.ColorCount = 5;
  SetColorCount(FSequential.ColorCount);
}

void TColorPalette::setTyp(TPaletteType type) {
  switch (type.ToInt()) {
    case ptFixed:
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
  FSequential.SetColorCount(n);
  FDiverging.SetColorCount(n);
  FQualitative.ColorCount = n;
}

namespace {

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
  for (size_t i = 0; i < settings.SeqHue.size(); ++i) palette.SetHue(static_cast<int32_t>(i), settings.SeqHue[i]);
  palette.SetColdWarm(settings.ColdWarm);
  palette.SetSaturation(settings.Saturation);
}

}  // namespace

std::unique_ptr<TColorPalette> BuildPalette(TPaletteSettings settings, TAttributeDataType dataType) {
  auto palette = std::make_unique<TColorPalette>();
  // Presets come with the palette catalogue; a preset id without one builds the default.
  if (settings.SetByUser && !settings.PresetId.empty()) settings.SetByUser = false;
  if (!settings.SetByUser) ApplyDataTypeDefault(settings, dataType);
  palette->setTyp(settings.Type);
  palette->SetColorCount(settings.NumColors);
  if (settings.Type != ptFixed) {
    // Set one by one: only the active palette may be reached through its accessor.
    for (const TPaletteType type : {TPaletteType(ptSeq), TPaletteType(ptDiv), TPaletteType(ptQual)}) {
      palette->setTyp(type);
      palette->ActivePalette().Continuous = settings.Continuous;
    }
    palette->setTyp(settings.Type);
  }
  switch (settings.Type.ToInt()) {
    case ptFixed: {
      TFixedPalette& fixed = palette->FixedPal();
      fixed.FixedColors = settings.FixedColors;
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
    for (int32_t i = 0; i < length; ++i) band(i, i + 1, palette.ColorAt(static_cast<double>(i) / length, true));
  } else if (colors < length) {
    const double step = static_cast<double>(length) / colors;
    for (int32_t i = 0; i < colors; ++i) {
      band(static_cast<int32_t>(std::round(step * i)), static_cast<int32_t>(std::round(step * i + step)),
           palette.ColorOfIndex(i));
    }
  } else {
    for (int32_t i = 0; i < length; ++i) {
      const double index = std::round(static_cast<double>(i) / length * colors);
      band(i, i + 1, palette.ColorOfIndex(static_cast<int32_t>(index)));
    }
  }
}

}  // namespace

QImage LegendImage(const TTableItem* item, const TColorPalette* palette, int32_t width, int32_t height) {
  QImage image(std::max(0, width), std::max(0, height), QImage::Format_ARGB32);
  image.fill(QColor(Qt::black));
  if (palette == nullptr || image.isNull()) return image;
  const TBasePalette& active = palette->ActivePalette();
  int32_t colors = active.ColorCount;
  if (palette->Type() == ptFixed && item != nullptr && item->Initialized() && item->UniqueValueCount() < colors)
    colors = item->UniqueValueCount();
  QPainter painter(&image);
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
