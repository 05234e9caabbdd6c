#pragma once

#include "Palette/USubPalettes.h"
#include "UEnumerations.h"
#include "storage/streams/UHashStream.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QImage;

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TTableItem;

// What an item stores about its colours: the default for its data type, or the kind and parameters
// the user chose.
struct TPaletteSettings {
  TPaletteType Type = ptSeq;
  std::string PresetId;
  // False: the default palette for the data type; nothing else is used or stored.
  bool SetByUser = false;
  bool Continuous = false;
  int32_t NumColors = 5;
  double Saturation = -1.0;
  std::vector<double> SeqHue;
  double ColdWarm = 0.18;
  double MidPoint = 0.5;
  TMidPointType MidPointType = mtCust;
  double HueShift = 0.73;
  double HueRange = 0.78;
  double Contrast = 0.5;
  double Brightness = 1.0;
  std::vector<uint32_t> FixedColors;
  bool ReversePalette = false;

  bool operator==(const TPaletteSettings&) const = default;

  // "SetByUser" first; nothing more when it is false, only "PresetId" when that is set. Older data
  // holds a whole colour palette, which is converted; a type there outside ptFixed to ptQual throws.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Whether the two give different palettes: only the fields the palette kind uses count, and a
  // preset id stands for all of them. A type outside ptFixed to ptQual is an assertion failure.
  bool Differs(const TPaletteSettings& other) const;

 private:
  void FromLegacyPalette(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

// The 128-bit hash of the settings' stored form: equal for all settings without a user's choice.
THash128 HashPaletteSettings(const TPaletteSettings& settings);

// A palette built for one colouring job: one palette of each kind and the type that selects the
// active one. Its owner holds it alone.
class TColorPalette {
 public:
  TColorPalette();
  TColorPalette(const TColorPalette&) = delete;
  TColorPalette& operator=(const TColorPalette&) = delete;
  ~TColorPalette() = default;

  TPaletteType Type() const { return FType; }
  // Accepts ptFixed to ptQual; any other type throws and changes nothing.
  void setTyp(TPaletteType type);
  // Each requires the matching type (an assertion failure otherwise).
  TSequentialPalette& SeqPal();
  TDivergingPalette& DivPal();
  TQualitativePalette& QualPal();
  TFixedPalette& FixedPal();
  TBasePalette& ActivePalette() { return *FActivePalette; }
  const TBasePalette& ActivePalette() const { return *FActivePalette; }
  // The number of values to colour, for the sequential, diverging and qualitative palettes.
  void SetColorCount(int32_t n);
  // The four palettes and the type; nothing in the whole-application passes, which find no
  // references here.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

 private:
  TPaletteType FType = ptSeq;
  TSequentialPalette FSequential;
  TDivergingPalette FDiverging;
  TQualitativePalette FQualitative;
  TFixedPalette FFixed;
  TBasePalette* FActivePalette = &FSequential;
};

// The palette for the settings and the values' data type; without user settings the data type's
// default (qualitative for texts and booleans, continuous sequential otherwise). A type outside
// ptFixed to ptQual throws.
std::unique_ptr<TColorPalette> BuildPalette(TPaletteSettings settings, TAttributeDataType dataType);

// The active palette drawn as a bar of width x height pixels, horizontal when wider than high, on
// opaque black; all black without a palette. An initialised item with fewer unique values than a
// fixed palette's colours limits the colours drawn.
QImage LegendImage(const TTableItem* item, const TColorPalette* palette, int32_t width, int32_t height);

}  // namespace DudizezAzevoz
