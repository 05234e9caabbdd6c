#pragma once

#include "graphlayout/UGraphLayoutEngine.h"
#include "model/UDashboardItemSettings.h"
#include "model/ULUColor.h"
#include "model/UUIDColor.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/settings/UEventLogSettings.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

LU_ENUM(TPGraphLabelDisplay, pgldAll, pgldMostImportant, pgldNone)
LU_ENUM(TPGraphNodeHintType, pgnhNone, pgnhSimple, pgnhExtensive, pgnhCustom)
LU_ENUM(TPGraphEdgeHintType, pgehNone, pgehSimple, pgehExtensive)

LU_ENUM(TComplexitySliderMode, csmDefaultValue, csmAuto)

// The colours of a process graph as the application's catalogue predefines them; also the XML
// defaults of the five colour settings.
inline constexpr uint32_t ProcessGraphMetricColor = 0xFF2080DF;
inline constexpr uint32_t ProcessGraphProcessAColor = 0xFFFF9500;
inline constexpr uint32_t ProcessGraphProcessBColor = 0xFF73C76B;
inline constexpr uint32_t ProcessGraphCompliantColor = 0xFFFF9500;
inline constexpr uint32_t ProcessGraphAdditionalColor = 0xFF7E44E4;

// Metric, process A, process B, conforming and additional, with the colours above. Each UID is
// TUID::CreateFromName of the empty base and a source name, which is the display name but for the
// conforming colour: that one kept the UID of its old name "Process graph / Compliant", so references
// stored before the rename still find it.
std::vector<TUIDColor> GetProcessGraphPredefinedColors();

// What the end user changed on a process graph: the edge metric and the sliders. Kept apart from the
// designer's settings, so that items computed from those (the mining) survive a slider change.
struct TProcessGraphEndUserSettings {
  // -1: the designer's default applies.
  int32_t ActivityFreqPercentage = -1;
  int32_t EdgeFreqPercentage = -1;
  // Every animated case starts at time 0 instead of at its own time.
  bool AnimationsStartAtSameTime = true;
  // Seconds the browser's animation runs.
  double AnimationDuration = 20.0;
  TEdgeMetric EdgeMetricType = emCaseFreq;
  double ComplexitySliderPercentage = -1;
  bool ComplexitySliderAuto = true;
};

// The settings of a process graph that the miner reads: its event log, colour mode, metric,
// threshold, layout and sliders.
class TProcessGraphSettings : public TDashboardItemSettings {
 public:
  // Carried in the binary form only, so that its layout stays as the attribute caches read it.
  bool ReservedFlag1 = false;
  bool ConstrainEdges = false;
  TPGraphLabelDisplay ShowEdgeLabels = pgldAll;
  TPGraphShowStartEnd ShowStartEnd = pgseIcons;
  bool ReservedFlag2 = false;
  bool ShowNodeBar = false;
  bool ShowActivityPercentageSlider = true;
  bool ShowEdgePercentageSlider = true;
  bool TimeInWorkingdays = false;
  bool ShowAnimationButton = true;
  bool ShowLegend = true;
  bool ShowMetricsButton = true;
  int32_t DefaultEdgeSliderPercentage = 100;
  int32_t DefaultActivitySliderPercentage = 100;
  TExpressionString EllipseHint;
  TExpressionString SelectedMetricExpression;
  // A TPGraphLayout.
  int32_t GraphLayout = pglVertical;
  bool ShowComplexitySlider = true;
  double DefaultComplexitySliderPercentage = 100;
  TComplexitySliderMode DefaultComplexitySliderMode = csmAuto;
  bool ReservedFlag3 = true;
  // A new object starts with custom white; files without the keys read the predefined colours.
  TLUColor MetricColor, ProcessAColor, ProcessBColor, CompliantColor, AdditionalColor;
  // Extra options for the external layout program.
  std::string ExtraDotOptions;
  TEventLogSettings EventLogSettings;
  TTableItemRef CaseColorAttributeName;
  TTableItemRef ActivityColorAttributeName;
  TPGraphEdgeHintType EdgeHintType = pgehSimple;
  TPGraphNodeHintType NodeHintType = pgnhSimple;
  TExpressionString NodeHint;
  bool AllowSelections = true;
  TPGraphColorMode GraphColorMode = pgcmDefault;
  TExpressionString HighlightRefExp;
  TExpressionString ProcessAExpr;
  TExpressionString ProcessBExpr;
  TPGraphShowAB ShowAB = pgabShowBoth;
  // The legend texts of the two compare modes.
  TExpressionString LabelExpressionProcessA, LabelExpressionProcessB, LabelExpressionProcessBoth;
  TExpressionString LabelExpressionConforming, LabelExpressionAdditional, LabelExpressionMissing;
  TActionRef OnClickEllipseAction;
  TActionRef OnClickNodeAction;
  TEdgeMetric DefaultEdgeMetricType = emCaseFreq;
  TEdgeMetric SelectedMetric = emCaseFreq;
  TEdgeMetric WidthMetricType = emCaseFreq;
  TEdgeMetric NodeBarMetricType = emCaseFreq;
  int32_t CompSliderMinNumEdgesAlwaysVisible = 25;
  double CompSliderProportionOfMainPath = 7.0;
  int32_t CompSliderMaxNumEdgeInitiallyVisible = 80;
  std::string NoCasesMessage;
  TProcessGraphEndUserSettings SliderState;
  TExpressionString WeightThreshold;
  bool ShowEdgesBelowThreshold = true;
  // The graph belongs to a process filter, which has no complexity slider. Set in memory only.
  bool IsForPGFilter = false;
  // The client animates from the graph it was sent before to the new one. Not part of the XML.
  bool AnimateTransitions = true;

  TProcessGraphSettings();
  TProcessGraphSettings(const TProcessGraphSettings&) = default;

  // The designer's settings; the end user's state is written by tofromXMLDefaults.
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // Takes the designer's process-graph fields too when the source is process-graph settings;
  // AllowSelections and the end user's state stay as they are.
  void Assign(const TDashboardItemSettings& source) override;
  // The table, and the event-log attributes when the source is process-graph settings.
  void AssignTableAndEventLog(const TDashboardItemSettings& source);
  // A copy through a new project document: everything the XML form carries survives; the end user's
  // state is that of a new object but for what loading derives from the designer's defaults.
  std::unique_ptr<TProcessGraphSettings> Clone() const;
  // The binary form, in the order the attribute caches of the process graph expect. The selected
  // metric's expression and the label expressions are not part of it. An enumeration out of range is
  // "Invalid enum value: ".
  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // What must be recomputed when the other settings become these: the base differences, then one row
  // per member (a difference of the base that is not diRecords is a broken invariant).
  TDashboardItemDifferencesSet GetDifferences(const TDashboardItemSettings& other) const override;
  // Equal for the miner's purposes: the reserved flags, AllowSelections and the end user's state are
  // not compared.
  bool operator==(const TProcessGraphSettings& other) const;
  // The metric settings of the graph as the metrics computation reads them.
  TGraphMetricSettings MetricSettings() const;

  // The end user's state under "ActivityFreqPercentage", "EdgeFreqPercentage", "AnimationsStartAtSameTime",
  // "EdgeMetricType", "AnimationDuration", "ComplexitySliderPercentage" and "ComplexitySliderAuto"; the
  // graph-layout item and snapshots keep it there.
  static void tofromXMLDefaults(TProcessGraphEndUserSettings& settings, const TLoadSave& ToFrom,
                                const TBXMLNodePtr& node);

 private:
  void tofromSliders(TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromColorMode(TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromHintsAndLayout(TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// "any(records.<attribute>)": true for a case with any record of the attribute, referenced by UID (the
// name is a placeholder). Old documents named their case sets by such attributes.
std::string MakeAnyRecordsExpression(const TTableItemRef& attribute);

}  // namespace DudizezAzevoz
