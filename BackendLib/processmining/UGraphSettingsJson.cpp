/*
 * Writes the settings object of a graph as JSON, including colour ramps computed from configured
 * colours and the background. WriteGraphSettings does the assembly: each ramp goes through
 * ColourRamp, which blends in lightness, chroma and hue, and ColourRampJSON, which rounds it to
 * channel values. Legend labels take a separate route, chosen by colour mode and evaluated through
 * a callback, and the settings receive them as finished JSON text. The working day length comes
 * from the application-wide calendar rather than from the input.
 */
#include "processmining/UGraphSettingsJson.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "processmining/UWorkingDayCalendar.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// (L, C, h) of an ARGB colour; alpha is ignored.
TColorTriple ToLCh(uint32_t argb) {
  const TColorTriple luv = RGBToLuv({static_cast<double>((argb >> 16) & 0xFF), static_cast<double>((argb >> 8) & 0xFF),
                                     static_cast<double>(argb & 0xFF)});
  const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
  return {luv[0], chroma, hue};
}

double HueOf(uint32_t rgb) { return ToLCh(rgb)[2]; }

// The distance of two hues along the shorter arc, as a fraction of 180 degrees.
double HueDistance(double a, double b) {
  // Hues 350 and 10 differ by 340, which becomes 20 and returns 0.11. Differences above 360 would
  // fail the assertion.
  double distance = std::abs(a - b);
  if (distance > 180) distance = 360 - distance;
  LU_ASSERT_REPORT(distance >= 0 && distance <= 180, "hueDistance >= 0 && hueDistance <= 180", __LINE__, "");
  return distance / 180;
}

double Cube(double x) { return x * x * x; }

void AddRamp(TJSONObject& settings, const char* key, uint32_t colour, uint32_t background) {
  settings.AddRaw(key, ColourRampJSON(ColourRamp(colour, background)));
}

// A slider's percentage: 100 while the slider is hidden, else the end user's, else the default.
int32_t SliderPercentage(bool shown, int32_t state, int32_t byDefault) {
  if (!shown) return 100;
  return state == -1 ? byDefault : state;
}

constexpr uint32_t OpaqueGrey = 0xFF646464;

}  // namespace

// Five colours, from a light start at index 0 to the end colour at index 4. In the names below, S
// is the light start, D the darkened end lightness and E the given end colour.
TColourRamp ColourRamp(uint32_t endColour, uint32_t backgroundColour) {
  const TColorTriple end = ToLCh(endColour);
  const double lE = end[0], cE = end[1], hE = end[2];
  LU_ASSERT_REPORT(lE <= 100, "endColorLCH.l <= 100", __LINE__, "");
  const double lB = ToLCh(backgroundColour)[0];
  // A darker background darkens both ends, by at most 40. Background lightness 80 gives a shift of
  // 20, so an end colour of lightness 60 runs from 73 to 40.
  const double shift = std::min(100 - lB, 40.0);

  // Lighter end colours start lighter still, so the two ends remain apart.
  const double top = lE < 70 ? 93 : (lE < 78 ? 96 : 98.5);
  const double lS = std::max(top - shift, 0.0);
  double hS = hE;
  const double lD = std::max(lE - shift, 0.0);

  const double yellow = HueOf(0xFFFF00);
  // Equals 1 at 25 degrees below yellow and falls off quickly: 36 degrees away it is exp(-0.6),
  // about 0.55, and at 90 degrees almost nothing. It pulls only the light end towards yellow.
  const double warmth = std::exp(-75 * Cube(HueDistance(yellow - 25, hS)));
  LU_ASSERT_REPORT(warmth >= 0 && warmth <= 1.0, "warmthFactor >= 0 && warmthFactor <= 1.0", __LINE__, "");
  hS = std::lerp(hS, yellow, warmth);

  const double c = cE / 100;
  // Mutes the light end on backgrounds that are not fully light, except near blue, where the first
  // factor approaches 0. Far from blue, background lightness 95 gives about 40; an end chroma of
  // 50 halves that to 20 and leaves a start chroma of 30.
  const double x = (1 - std::exp(-100 * Cube(HueDistance(HueOf(0x0000FF), hS)))) * (100 - lB) * 8;
  const double reduction = std::min(x, 60.0) * std::min(c, 1.0);
  const double cS = std::max(cE - reduction, 0.0);
  const double saturationBase = std::min(cS / 125, 1.0);
  // Near 1 for green hues, where it cancels the lightness-dependent part of the saturation below.
  const double green = std::exp(-25 * Cube(HueDistance(HueOf(0x00FF00), hS)));

  TColourRamp ramp;
  for (int32_t i = 4; i >= 0; --i) {
    const double t = i / 4.0;
    // Lightness rises faster than t: at t = 0.5, n is already about 0.69. At t = 1 the formula
    // gives 1, and the minimum absorbs rounding above it.
    const double n = std::min(1.25 - 1.25 * std::pow(0.2, t), 1.0);
    const double l = std::lerp(lD, lS, n);
    const double chroma = std::lerp(cE, cS, t);
    const double hue = std::lerp(hE, hS, t);
    // The square root makes this 0 at t = 0, so the end colour gets no extra saturation. The first
    // part is strongest at lightness 50.
    const double saturation =
        ((1 - std::abs(l - 50) / 50) * saturationBase * 0.6 * (1 - green) + 0.4 * saturationBase) * std::sqrt(t);
    ramp[static_cast<std::size_t>(4 - i)] = LChToRGBVivid({l, chroma, hue}, std::clamp(saturation, 0.0, 1.0));
  }
  return ramp;
}

std::string ColourRampJSON(const TColourRamp& ramp) {
  TJSONArray array;
  for (const TColorTriple& rgb : ramp) {
    TJSONArray colour;
    // Channels can lie outside the displayable range, so they are clamped before rounding: -3
    // becomes 0 and 260 becomes 255.
    for (const double channel : rgb) colour.Add(static_cast<int64_t>(std::round(std::clamp(channel, 0.0, 255.0))));
    array.AddArray(colour);
  }
  return array.GetJSON();
}

std::vector<std::pair<std::string, std::string>> LegendLabelMembers(TPGraphColorMode mode,
                                                                    const TLegendLabelExpressions& labels) {
  std::vector<std::pair<std::string, std::string>> members;
  if (mode == pgcmCompare) {
    members = {{"labelProcessA", labels.ProcessA}, {"labelProcessB", labels.ProcessB},
               {"labelProcessBoth", labels.ProcessBoth}};
  } else if (mode == pgcmCompareRef) {
    members = {{"labelConforming", labels.Conforming}, {"labelAdditional", labels.Additional},
               {"labelMissing", labels.Missing}};
  }
  // A label without an expression is left out altogether instead of being sent as empty text;
  // modes other than the two compare modes yield no members.
  std::erase_if(members, [](const auto& member) { return member.second.empty(); });
  return members;
}

TJSONObject LegendLabelsJSON(TPGraphColorMode mode, const TLegendLabelExpressions& labels,
                             const std::function<std::string(const std::string& expression)>& evaluate) {
  TJSONObject object;
  // The callback runs only for the labels of the current mode, and its result is added even when
  // it is empty.
  for (const auto& [member, expression] : LegendLabelMembers(mode, labels)) object.Add(member, evaluate(expression));
  return object;
}

void WriteGraphSettings(const TGraphSettingsJsonInput& in, TJSONObject& graph) {
  TJSONObject s;
  s.Add("ShowEdgeLabels", in.ShowEdgeLabels == 0 || in.ShowEdgeLabels == 1);
  s.Add("ShowStartEndNodes", in.ShowStartEnd == pgseNodes);
  // The automatic choice is replaced by the edge metric actually in use, so width and label follow
  // the same metric in that case.
  s.Add("WidthMetricType", (in.WidthMetricType == emAuto ? in.UsedEdgeMetric : in.WidthMetricType).ToInt());
  s.Add("NodeBarMetricType", in.NodeBarMetricType.ToInt());
  s.Add("ShowNodeBar", in.ShowNodeBar);
  s.Add("ShowStartEndInformation", in.ShowStartEnd == pgseIcons);
  s.Add("TimeInWorkingdays", in.TimeInWorkingdays);
  s.Add("WorkingDayLength", ApplicationWorkingDayCalendar.DayLength());
  s.Add("EdgeSliderSteps", in.EdgeSliderSteps);
  s.Add("HasEllipseAction", in.HasEllipseAction);
  s.Add("HasNodeAction", in.HasNodeAction);
  s.Add("ShowAnimationButton", in.ShowAnimationButton);
  s.Add("ShowLegend", in.ShowLegend);
  s.Add("NodeHintType", in.NodeHintType);
  s.Add("EdgeHintType", in.EdgeHintType);
  s.Add("ShowMetricsButton", in.ShowMetricsButton);
  s.Add("PercentageRangeDisplay", std::vector<std::string>(in.PercentageRangeDisplay.begin(),
                                                             in.PercentageRangeDisplay.end()));
  s.Add("FreqMinDisplay", in.FreqMinDisplay);
  s.Add("AlwaysShowComplete", in.AlwaysShowComplete);
  s.Add("GraphColorMode", in.GraphColorMode.ToInt());
  s.Add("ShowAB", in.ShowAB.ToInt());
  // Without an application there is no name to show: the graph then has no size.
  const bool hasSize = in.HasValidSizeAttr && in.SizeName.has_value();
  s.Add("HasValidSizeAttr", hasSize);
  s.Add("UseTXLayoutEngine", in.GraphLayout != pglCircular);
  s.Add("sliderType", in.SliderType.ToInt());
  AddRamp(s, "MetricColorMap", in.MetricColor, in.BackgroundColor);
  // At most one group of extra ramps is written, with IsCompare taking precedence; the metric ramp
  // above is present in every mode.
  if (in.IsCompare) {
    AddRamp(s, "ProcessAColorMap", in.ProcessAColor, in.BackgroundColor);
    AddRamp(s, "ProcessBColorMap", in.ProcessBColor, in.BackgroundColor);
  } else if (in.IsCompareRef) {
    AddRamp(s, "CompliantColorMap", in.CompliantColor, in.BackgroundColor);
    AddRamp(s, "AdditionalColorMap", in.AdditionalColor, in.BackgroundColor);
  } else if (in.GraphColorMode == pgcmCustom) {
    AddRamp(s, "GrayScaleColorMap", OpaqueGrey, in.BackgroundColor);
  }
  s.Add("AnimationsStartAtSameTime", in.AnimationsStartAtSameTime);
  s.Add("AnimationDuration", in.AnimationDuration);
  s.Add("complexitySliderAuto", in.ComplexitySliderAuto);
  s.Add("EdgeMetricType", in.UsedEdgeMetric.ToInt());
  // The two slider kinds write different members, so a reader has to look at sliderType first.
  if (in.SliderType == pgstEdgeActivity) {
    s.Add("ShowActivityPercentageSlider", in.ShowActivityPercentageSlider);
    s.Add("ShowEdgePercentageSlider", in.ShowEdgePercentageSlider);
    s.Add("ActivitySliderSteps", in.ActivitySliderSteps);
    s.Add("EdgeFreqPercentage",
          SliderPercentage(in.ShowEdgePercentageSlider, in.EdgeFreqPercentage, in.DefaultEdgeSliderPercentage));
    s.Add("ActivityFreqPercentage", SliderPercentage(in.ShowActivityPercentageSlider, in.ActivityFreqPercentage,
                                                     in.DefaultActivitySliderPercentage));
  } else {
    s.Add("showComplexitySlider", in.ShowComplexitySlider);
    s.Add("complexitySliderSteps", in.ComplexitySliderSteps);
    double percentage = 100;
    if (in.ShowComplexitySlider) {
      // The automatic position wins over a stored choice of the end user, and -1 again stands for
      // no choice.
      if (in.ComplexitySliderAuto)
        percentage = in.AutoComplexityPercentage;
      else
        percentage = in.ComplexitySliderPercentage == -1.0 ? in.DefaultComplexitySliderPercentage
                                                           : in.ComplexitySliderPercentage;
    }
    // Cut towards zero; a value outside the int32 range (or NaN) is held at its nearest end.
    const double cut = std::isnan(percentage) ? 0 : std::clamp(std::trunc(percentage), -2147483648.0, 2147483647.0);
    // The value is whole and within range by now, so the conversion is well defined; NaN has
    // become 0. 33.9 is written as 33, and a position of 150 stays 150.
    s.Add("complexitySliderPercentage", static_cast<int32_t>(cut));
  }
  // This member and noTT appear only when true; otherwise they are absent rather than false.
  if (in.Differences == 0) s.Add("nochange", true);
  if (in.GraphLayout == pglCircular) s.Add("noTT", true);
  // The dereference relies on hasSize, which includes the check that a name is present.
  if (hasSize) s.AddObject("sizeName", ApplicationStringToJSON(*in.SizeName));
  s.AddRaw("legendLabels", in.LegendLabels);
  graph.AddObject("settings", s);
}

}  // namespace DudizezAzevoz
