#pragma once

#include "lu/enums.h"
#include "model/UColorConversion.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

LU_ENUM(TPaletteType, ptNone, ptUnused1, ptUnused2, ptFixed, ptSeq, ptDiv, ptQual)
LU_ENUM(TMidPointType, mtCust, mtMean, mtMedian, mtZero)

// Lists of numbers are arrays of value children, in list order; loading replaces the list.
void tofromDoubleList(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, std::vector<double>& list,
                      const std::string& name);
// Colours 0xAARRGGBB, stored as signed 32-bit integers.
void tofromColorList(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node, std::vector<uint32_t>& list,
                     const std::string& name);

// One curve of a quantitative palette: black, the most saturated colour of a hue and a light end, as LCh
// control points, with the weights that shape it.
struct TPaletteCurve {
  TColorTriple p0{};
  TColorTriple p1{};
  TColorTriple p2{};
  double s = 0.81;
  double b = 0.7;
  double c = 0.8;
};

// The common part of every palette kind: how many colours are asked for and whether along a scale.
class TBasePalette {
 public:
  int32_t ColorCount = 0;
  bool Continuous = false;

  virtual ~TBasePalette() = default;
  // Missing keys load the stored defaults.
  virtual void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // RGB on 0..255 at relative position x; black at this level.
  virtual TColorTriple ColorAt(double x, bool clip) const;
  // Colour number i of ColorCount; black at this level.
  virtual TColorTriple ColorOfIndex(int32_t i) const;
};

// Sequential and diverging palettes: curves computed from hues, saturation, brightness, contrast and
// cold/warm. Every setter keeps the curves consistent with the fields.
class TQuantitativePalette : public TBasePalette {
 public:
  int32_t NumCurves() const { return static_cast<int32_t>(FCurves.size()); }
  const TPaletteCurve& Curve(int32_t curveIndex) const;
  double Hue(int32_t curveIndex) const;
  double Saturation() const { return FSaturation; }
  double Contrast() const { return FContrast; }
  bool AutoContrast() const { return FAutoContrast; }
  double Brightness() const { return FBrightness; }
  double ColdWarm() const { return FColdWarm; }

  // A hue that is no finite number (a document may hold one) counts as 0.
  void SetHue(int32_t i, double hue);
  void SetColorCount(int32_t n);
  void SetContrast(double contrast);
  void SetAutoContrast();
  void SetBrightness(double brightness);
  // A saturation that is no number counts as 0.
  void SetSaturation(double saturation);
  void SetColdWarm(double coldWarm);
  void SetNumCurves(int32_t n);

  // A stored curve count is read, but the palette keeps the curves its kind colours with: a damaged
  // count must neither allocate without bound nor leave out a curve that colouring reads.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  virtual double AutoContrastValue() const;
  virtual void UpdateCurve(int32_t curveIndex) = 0;

 protected:
  void CheckCurveIndex(int32_t curveIndex) const;
  void UpdateAllCurves();
  // Recomputes the control points of one curve for a hue.
  void PlaceCurve(int32_t curveIndex, double hue);
  // LCh point of a curve at t in [0, 1].
  TColorTriple EvaluateCurve(int32_t curveIndex, double t) const;

 private:
  void RewriteContrasts();
  // 1 for the sequential palette, 2 for the diverging one.
  virtual int32_t UsedCurves() const = 0;

  std::vector<TPaletteCurve> FCurves;
  std::vector<double> FHues;
  double FSaturation = 0.81;
  double FContrast = 0.8;
  bool FAutoContrast = true;
  double FBrightness = 0.7;
  double FColdWarm = 0.18;
};

// One hue from dark to light along curve 0.
class TSequentialPalette : public TQuantitativePalette {
 public:
  bool ReversePalette = true;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Positions outside [0, 1] give the colour at the nearer end.
  TColorTriple ColorAt(double x, bool clip) const override;
  TColorTriple ColorOfIndex(int32_t i) const override;
  void UpdateCurve(int32_t curveIndex) override;

 private:
  int32_t UsedCurves() const override { return 1; }
};

// Two hues that meet in a light, nearly neutral colour at MidPoint: curve 0 above it, curve 1 below.
class TDivergingPalette : public TQuantitativePalette {
 public:
  double MidPoint = 0.0;
  TMidPointType MidPointType = mtCust;

  // Unless Continuous, snaps x to the half-steps of the colour scale; a NaN becomes the middle.
  void SetMidPoint(double x);
  // The mid point is snapped as SetMidPoint does, keeping the stored type.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Positions outside [0, 1] give the colour at the nearer end.
  TColorTriple ColorAt(double x, bool clip) const override;
  TColorTriple ColorOfIndex(int32_t i) const override;
  double AutoContrastValue() const override;
  void UpdateCurve(int32_t curveIndex) override;

 private:
  TColorTriple ColorAround(double x, bool clip, double midPoint) const;
  int32_t UsedCurves() const override { return 2; }
};

// Colours of clearly different hue at similar strength, lightest near yellow and darkest near blue.
class TQualitativePalette : public TBasePalette {
 public:
  TQualitativePalette();

  double HueShift = 0.73;
  double HueRange = 0.78;
  double Brightness = 1.0;
  double Contrast = 0.5;
  double Saturation = 0.45;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Not clamped; positions wrap into [0, 1) except 1 itself.
  TColorTriple ColorAt(double x, bool clip) const override;
  // Black when the palette has no colours.
  TColorTriple ColorOfIndex(int32_t i) const override;

 private:
  double FYellowHue = 0.0;
  double FBlueHue = 0.0;
};

// A list of stored colours, 0xAARRGGBB.
class TFixedPalette : public TBasePalette {
 public:
  std::vector<uint32_t> FixedColors;

  // Data before integer colours holds red, green and blue doubles per colour; an empty list loads a
  // colour count of 0.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // Index i modulo the colour count, which is limited to the stored colours (all of them when the
  // count is below 1); black when there are none.
  TColorTriple ColorOfIndex(int32_t i) const override;
};

}  // namespace DudizezAzevoz
