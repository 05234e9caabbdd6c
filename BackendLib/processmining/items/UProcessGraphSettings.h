#pragma once

#include "graphlayout/UGraphLayoutEngine.h"
#include "model/UDashboardItemSettings.h"
#include "model/ULUColor.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"
#include "processmining/items/UEventLogTable.h"
#include "uid/UUID.h"

#include <array>
#include <cstdint>
#include <string>

namespace DudizezAzevoz {

LU_ENUM(TPGraphLabelDisplay, pgldAll, pgldMostImportant, pgldNone)
LU_ENUM(TPGraphNodeHintType, pgnhNone, pgnhSimple, pgnhExtensive, pgnhCustom)
LU_ENUM(TPGraphEdgeHintType, pgehNone, pgehSimple, pgehExtensive)

// The colours of a process graph as the application's catalogue predefines them; also the XML
// defaults of the five colour settings.
inline constexpr uint32_t ProcessGraphMetricColor = 0xFF2080DF;
inline constexpr uint32_t ProcessGraphProcessAColor = 0xFFFF9500;
inline constexpr uint32_t ProcessGraphProcessBColor = 0xFF73C76B;
inline constexpr uint32_t ProcessGraphCompliantColor = 0xFFFF9500;
inline constexpr uint32_t ProcessGraphAdditionalColor = 0xFF7E44E4;

// A named colour that the process graphs predefine. Its UID is TUID::CreateFromName of the empty base
// and a source name, which is the display name but for the conforming colour: that one kept the UID
// of its old name "Process graph / Compliant", so references stored before the rename still find it.
struct TPredefinedColor {
  TUID UID;
  std::string Name;
  uint32_t Color = 0;
};
// Metric, process A, process B, conforming and additional, with the colours above.
extern const std::array<TPredefinedColor, 5> ProcessGraphColors;

// What the end user changed on a process graph: the edge metric and the sliders. Kept apart from the
// designer's settings, so that items computed from those (the mining) survive a slider change.
struct TProcessGraphSliderState {
  TEdgeMetric EdgeMetricType = emCaseFreq;
  // -1: the designer's default applies.
  int32_t ActivityFreqPercentage = -1;
  int32_t EdgeFreqPercentage = -1;
  double ComplexitySliderPercentage = -1;
  bool ComplexitySliderAuto = false;
  // Every animated case starts at time 0 instead of at its own time.
  bool AnimationsStartAtSameTime = true;
  // Seconds the browser's animation runs.
  double AnimationDuration = 20.0;

  // Under "ActivityFreqPercentage", "EdgeFreqPercentage", "AnimationsStartAtSameTime", "EdgeMetricType",
  // "AnimationDuration", "ComplexitySliderPercentage" and "ComplexitySliderAuto".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The settings of a process graph that the miner reads: its event log, colour mode, metric,
// threshold, layout and sliders.
class TProcessGraphSettings : public TDashboardItemSettings {
 public:
  TEventLogSettings EventLogSettings;
  TExpressionString WeightThreshold;
  TPGraphShowStartEnd ShowStartEnd = pgseIcons;
  TEdgeMetric WidthMetricType = emFreq;
  TEdgeMetric NodeBarMetricType = emFreq;
  bool ShowNodeBar = false;
  bool TimeInWorkingdays = false;
  bool ShowMetricsButton = true;
  TPGraphColorMode GraphColorMode = pgcmDefault;
  TPGraphShowAB ShowAB = pgabShowBoth;
  int32_t GraphLayout = pglVertical;
  TEdgeMetric SelectedMetric = emCaseFreq;
  TExpressionString SelectedMetricExpression;
  TExpressionString HighlightRefExp;
  TExpressionString ProcessAExpr;
  TExpressionString ProcessBExpr;
  std::string NoCasesMessage;
  bool ShowActivityPercentageSlider = false;
  int32_t DefaultActivitySliderPercentage = 100;
  double DefaultComplexitySliderPercentage = 100;
  bool ShowComplexitySlider = false;
  bool ConstrainEdges = false;
  std::string ExtraDotOptions;
  // TPGraphLabelDisplay: 0 all, 1 the most important, 2 none.
  int32_t ShowEdgeLabels = 0;
  bool ShowEdgePercentageSlider = false;
  int32_t DefaultEdgeSliderPercentage = 100;
  bool ShowEdgesBelowThreshold = true;
  // The graph belongs to a process filter, which has no complexity slider.
  bool IsForPGFilter = false;
  int32_t CompSliderMinNumEdgesAlwaysVisible = 25;
  double CompSliderProportionOfMainPath = 7.0;
  int32_t CompSliderMaxNumEdgeInitiallyVisible = 80;
  TProcessGraphSliderState SliderState;
  TTableItemRef CaseColorAttributeName;
  TTableItemRef ActivityColorAttributeName;
  TExpressionString EllipseHint;
  TExpressionString NodeHint;
  bool AllowSelections = true;
  bool ShowAnimationButton = true;
  bool ShowLegend = true;
  TPGraphNodeHintType NodeHintType = pgnhSimple;
  TPGraphEdgeHintType EdgeHintType = pgehSimple;
  TActionRef OnClickEllipseAction;
  TActionRef OnClickNodeAction;
  // A new object starts with custom white; files without the keys read the predefined colours.
  TLUColor MetricColor, ProcessAColor, ProcessBColor, CompliantColor, AdditionalColor;
  // The legend texts of the two compare modes.
  TExpressionString LabelExpressionProcessA, LabelExpressionProcessB, LabelExpressionProcessBoth;
  TExpressionString LabelExpressionConforming, LabelExpressionAdditional, LabelExpressionMissing;
  // The client animates from the graph it was sent before to the new one. Not part of the XML.
  bool AnimateTransitions = true;

  TProcessGraphSettings();
  TProcessGraphSettings(const TProcessGraphSettings&) = default;

  // The designer's settings; the end user's state is written by its own routine.
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // Takes the designer's process-graph fields too when the source is process-graph settings; the
  // end user's state stays as it is.
  void Assign(const TDashboardItemSettings& source) override;
  // The binary form, in the order the attribute caches of the process graph expect. The label
  // expressions are not part of it. An enumeration out of range is "Invalid enum value: ".
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // What must be recomputed when the other settings become these: the base differences, then one row
  // per member (a difference of the base that is not diRecords is a broken invariant).
  TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const override;
  // Equal for the miner's purposes: AllowSelections and the end user's state are not compared.
  bool operator==(const TProcessGraphSettings& other) const;
  // The metric settings of the graph as the metrics computation reads them.
  TGraphMetricSettings MetricSettings() const;
};

// "any(records.<attribute>)": true for a case with any record of the attribute, referenced by UID (the
// name is a placeholder). Old documents named their case sets by such attributes.
std::string MakeAnyRecordsExpression(const TTableItemRef& attribute);

}  // namespace DudizezAzevoz
