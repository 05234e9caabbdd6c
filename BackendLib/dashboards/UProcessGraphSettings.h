#pragma once

#include "dashboards/UDashboardItemSettings.h"
#include "graphlayout/UGraphLayoutEngine.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"
#include "processmining/items/UEventLogTable.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

LU_ENUM(TPGraphLabelDisplay, pgldAll, pgldMostImportant, pgldNone)

// What the end user changed on a process graph: the edge metric and the sliders. Kept apart from the
// designer's settings, so that items computed from those (the mining) survive a slider change.
struct TProcessGraphSliderState {
  TEdgeMetric EdgeMetricType = emCaseFreq;
  // -1: the designer's default applies.
  int32_t ActivityFreqPercentage = -1;
  int32_t EdgeFreqPercentage = -1;
  double ComplexitySliderPercentage = -1;
  bool ComplexitySliderAuto = false;

  // Under "ActivityFreqPercentage", "EdgeFreqPercentage", "EdgeMetricType",
  // "ComplexitySliderPercentage" and "ComplexitySliderAuto".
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
  // The client animates from the graph it was sent before to the new one. Not part of the XML.
  bool AnimateTransitions = true;

  TProcessGraphSettings();
  TProcessGraphSettings(const TProcessGraphSettings&) = default;

  // The designer's settings; the end user's state is written by its own routine.
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // Takes the designer's process-graph fields too when the source is process-graph settings; the
  // end user's state stays as it is.
  void Assign(const TDashboardItemSettings& source) override;
  // The binary form, in the order the attribute caches of the process graph expect. Members this build
  // does not model yet (colours, hint types, item actions, animation and legend switches) are written
  // with their defaults and dropped on reading. An enumeration out of range is "Invalid enum value: ".
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // What must be recomputed when the other settings become these: the base differences, then one row
  // per member (a difference of the base that is not diRecords is a broken invariant).
  TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const override;
  // Equal for the miner's purposes: AllowSelections and the end user's state are not compared.
  bool operator==(const TProcessGraphSettings& other) const;
  // The metric settings of the graph as the metrics computation reads them.
  TGraphMetricSettings MetricSettings() const;
};

}  // namespace DudizezAzevoz
