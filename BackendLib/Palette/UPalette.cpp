#include "Palette/UPalette.h"

#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <QColor>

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

// A share from 0 to 1; a NaN, as a document may hold, counts as 0 instead of reaching Qt's rounding.
double Share(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

uint32_t HsvColor(double hue, double saturation, double value) {
  const double h = std::fmod(std::fmod(hue, 360.0) + 360.0, 360.0) / 360.0;
  return QColor::fromHsvF(Share(h), Share(saturation), Share(value)).rgba();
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

void TDivergingPalette::SetMidPoint(double midPoint, TMidPointType type) {
  MidPoint = std::isnan(midPoint) ? 0.5 : std::clamp(midPoint, 0.0, 1.0);
  MidPointType = type;
}

TSubPalette& TColorPalette::ActivePalette() {
  return const_cast<TSubPalette&>(static_cast<const TColorPalette&>(*this).ActivePalette());
}

const TSubPalette& TColorPalette::ActivePalette() const {
  switch (FType) {
    case ptFixed:
      return Fixed;
    case ptDiv:
      return Diverging;
    case ptQual:
      return Qualitative;
    default:
      return Sequential;
  }
}

uint32_t TColorPalette::ColorAtPosition(double position) const {
  const double p = std::isnan(position) ? 1.0 : std::clamp(position, 0.0, 1.0);
  const TSubPalette& active = ActivePalette();
  const int32_t count = std::max(1, FType == ptFixed ? static_cast<int32_t>(Fixed.Colors.size()) : active.ColorCount);
  // Discrete palettes snap to one of their colours; continuous ones run through every shade.
  const double step = active.Continuous || count == 1 ? p : std::round(p * (count - 1)) / (count - 1);
  switch (FType) {
    case ptFixed:
      if (Fixed.Colors.empty()) return 0xFF000000u;
      return Fixed.Colors[static_cast<size_t>(std::lround(step * static_cast<double>(Fixed.Colors.size() - 1)))];
    case ptDiv: {
      const bool low = step < Diverging.MidPoint;
      const double span = low ? Diverging.MidPoint : 1.0 - Diverging.MidPoint;
      const double distance = span > 0 ? std::abs(step - Diverging.MidPoint) / span : 1.0;
      return HsvColor(low ? Diverging.Hue : Diverging.Hue2, Diverging.Saturation * distance, 1.0 - 0.5 * distance);
    }
    case ptQual:
      return HsvColor(Qualitative.Hue + 360.0 * step, Qualitative.Saturation, 0.9);
    default: {
      const double t = Sequential.Reverse ? 1.0 - step : step;
      return HsvColor(Sequential.Hue, Sequential.Saturation, 0.3 + 0.7 * t);
    }
  }
}

uint32_t TColorPalette::ColorOfIndex(int32_t index) const {
  const int32_t count = ActivePalette().ValueCount;
  if (count <= 1 || index <= 0) return ColorAtPosition(0.0);
  return ColorAtPosition(static_cast<double>(std::min(index, count - 1)) / static_cast<double>(count - 1));
}

std::unique_ptr<TColorPalette> BuildPalette(TPaletteSettings settings, TAttributeDataType dataType) {
  auto palette = std::make_unique<TColorPalette>();
  // Presets come with the palette catalogue; a preset id without one builds the default.
  if (settings.SetByUser && !settings.PresetId.empty()) settings.SetByUser = false;
  if (!settings.SetByUser) {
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
  palette->SetType(settings.Type);
  for (TSubPalette* sub : {static_cast<TSubPalette*>(&palette->Sequential),
                           static_cast<TSubPalette*>(&palette->Diverging), &palette->Qualitative}) {
    sub->ColorCount = settings.NumColors;
    if (settings.Type != ptFixed) sub->Continuous = settings.Continuous;
    sub->Saturation = settings.Saturation;
  }
  switch (settings.Type.ToInt()) {
    case ptFixed:
      palette->Fixed.Colors = settings.FixedColors;
      palette->Fixed.ColorCount = static_cast<int32_t>(settings.FixedColors.size());
      break;
    case ptSeq:
      if (!settings.SeqHue.empty()) palette->Sequential.Hue = settings.SeqHue[0];
      palette->Sequential.Reverse = settings.ReversePalette;
      break;
    case ptDiv:
      if (!settings.SeqHue.empty()) palette->Diverging.Hue = settings.SeqHue[0];
      if (settings.SeqHue.size() > 1) palette->Diverging.Hue2 = settings.SeqHue[1];
      palette->Diverging.SetMidPoint(settings.MidPoint, settings.MidPointType);
      break;
    case ptQual:
      palette->Qualitative.Hue = settings.HueShift * 360.0;
      break;
    default:
      break;
  }
  return palette;
}

}  // namespace DudizezAzevoz
