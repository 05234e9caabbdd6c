#pragma once

#include "graphlayout/UGraphLayoutEngine.h"
#include "model/UColorConversion.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TJSONObject;

// Five colours from the light start of a metric's ramp to the end colour, each channel rounded and
// clamped to 0..255. Lightness and chroma are stepped in CIE LCh(uv); the start is warmed towards
// yellow, less saturated on light backgrounds, and the whole ramp darkened on dark backgrounds.
using TColourRamp = std::array<TColorTriple, 5>;
TColourRamp ColourRamp(uint32_t endColour, uint32_t backgroundColour);
// [[R, G, B], ...] of the ramp.
std::string ColourRampJSON(const TColourRamp& ramp);

// The label expressions of the legends, as the designer typed them (empty: no label).
struct TLegendLabelExpressions {
  std::string ProcessA, ProcessB, ProcessBoth;
  std::string Conforming, Additional, Missing;
};
// The legend members of a colour mode, in their order: (member name, expression) for every
// expression that is not empty; none outside the two compare modes.
std::vector<std::pair<std::string, std::string>> LegendLabelMembers(TPGraphColorMode mode,
                                                                    const TLegendLabelExpressions& labels);
// The "legendLabels" object: each member's expression evaluated by evaluate, written as text.
TJSONObject LegendLabelsJSON(TPGraphColorMode mode, const TLegendLabelExpressions& labels,
                             const std::function<std::string(const std::string& expression)>& evaluate);

// Everything the "settings" object of a graph reply reads, resolved by the render: the designer's
// settings, the end user's slider and animation state, the layout output and the run's numbers.
struct TGraphSettingsJsonInput {
  // TPGraphLabelDisplay: 0 all, 1 the most important, 2 none.
  int32_t ShowEdgeLabels = 0;
  TPGraphShowStartEnd ShowStartEnd = pgseIcons;
  TEdgeMetric WidthMetricType = emFreq;
  TEdgeMetric NodeBarMetricType = emFreq;
  bool ShowNodeBar = false;
  bool TimeInWorkingdays = false;
  bool HasEllipseAction = false;
  bool HasNodeAction = false;
  bool ShowAnimationButton = true;
  bool ShowLegend = true;
  int32_t NodeHintType = 0;
  int32_t EdgeHintType = 0;
  bool ShowMetricsButton = true;
  bool AlwaysShowComplete = false;
  TPGraphColorMode GraphColorMode = pgcmDefault;
  TPGraphShowAB ShowAB = pgabShowBoth;
  int32_t GraphLayout = pglVertical;
  TPGraphSliderTypes SliderType = pgstDetail;
  bool ShowActivityPercentageSlider = false;
  bool ShowEdgePercentageSlider = false;
  bool ShowComplexitySlider = false;
  int32_t DefaultEdgeSliderPercentage = 100;
  int32_t DefaultActivitySliderPercentage = 100;
  double DefaultComplexitySliderPercentage = 100;
  // The colour settings and the item's background, resolved to ARGB.
  uint32_t MetricColor = 0xFF000000, ProcessAColor = 0xFF000000, ProcessBColor = 0xFF000000;
  uint32_t CompliantColor = 0xFF000000, AdditionalColor = 0xFF000000;
  uint32_t BackgroundColor = 0xFFFFFFFF;

  // The end user's state; -1 percentages: the designer's default applies.
  bool AnimationsStartAtSameTime = false;
  double AnimationDuration = 0;
  bool ComplexitySliderAuto = false;
  int32_t EdgeFreqPercentage = -1;
  int32_t ActivityFreqPercentage = -1;
  double ComplexitySliderPercentage = -1;

  // From the graph-layout output.
  TEdgeMetric UsedEdgeMetric = emFreq;
  bool HasValidSizeAttr = false;
  bool IsCompare = false;
  bool IsCompareRef = false;
  int32_t ActivitySliderSteps = -1;

  // The run: its differences (0: nothing changed), the slider steps, the automatic percentage.
  int64_t Differences = 0;
  int32_t EdgeSliderSteps = 0;
  int32_t ComplexitySliderSteps = 0;
  double AutoComplexityPercentage = 0;

  // 0 % and 100 %, and the integer 0, as the application's display settings format them.
  std::array<std::string, 2> PercentageRangeDisplay;
  std::string FreqMinDisplay;
  // The size attribute's display name; none when it cannot be found (removed after the mining).
  std::optional<std::string> SizeName;
  // The "legendLabels" object, already written (LegendLabelsJSON).
  std::string LegendLabels = "{}";
};

// Adds the "settings" object to the graph object. A valid size attribute without a name counts as
// no size attribute: "HasValidSizeAttr" false and no "sizeName".
void WriteGraphSettings(const TGraphSettingsJsonInput& input, TJSONObject& graph);

}  // namespace DudizezAzevoz
