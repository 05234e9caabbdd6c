#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

LU_ENUM(TPaletteType, ptNone, ptUnused1, ptUnused2, ptFixed, ptSeq, ptDiv, ptQual)
LU_ENUM(TMidPointType, mtCust, mtMean, mtMedian, mtZero)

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

  // "SetByUser" first; nothing more when it is false, only "PresetId" when that is set.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

// One part of a palette: how many values it colours and in how many colours.
struct TSubPalette {
  int32_t ValueCount = 0;
  int32_t ColorCount = 5;
  bool Continuous = false;
  double Hue = 247.0;
  double Saturation = 0.81;
  bool Reverse = false;
  // Only the fixed palette stores its colours; the others derive them from hue and saturation.
  std::vector<uint32_t> Colors;
};

struct TDivergingPalette : TSubPalette {
  double Hue2 = 20.0;
  // Where the two hues meet, in [0, 1].
  double MidPoint = 0.5;
  TMidPointType MidPointType = mtCust;

  // A mid point outside [0, 1] (or NaN) is clamped (NaN to 0.5) so that colours stay defined.
  void SetMidPoint(double midPoint, TMidPointType type);
};

// A palette built from settings for a data type: one sub-palette of each kind and the type that
// selects the active one. Maps a relative position or a value index to an ARGB colour.
class TColorPalette {
 public:
  TSubPalette Sequential;
  TDivergingPalette Diverging;
  TSubPalette Qualitative;
  TSubPalette Fixed;

  TPaletteType Type() const { return FType; }
  // The unused types select the sequential palette.
  void SetType(TPaletteType type) { FType = type; }
  TSubPalette& ActivePalette();
  const TSubPalette& ActivePalette() const;

  // Positions below 0 give the first colour, above 1 (and NaN) the last.
  uint32_t ColorAtPosition(double position) const;
  // Index i of the active palette's ValueCount values; indexes past the end give the last colour,
  // negative ones the first, and a palette without values the first.
  uint32_t ColorOfIndex(int32_t index) const;

 private:
  TPaletteType FType = ptSeq;
};

// The palette for the settings and the values' data type; without user settings the data type's
// default (qualitative for texts and booleans, continuous sequential otherwise).
std::unique_ptr<TColorPalette> BuildPalette(TPaletteSettings settings, TAttributeDataType dataType);

}  // namespace DudizezAzevoz
