#include "dashboards/UProcessGraphSettings.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings ScalarSettings(TExprReturnType type) {
  return {eslScalar, type, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

void tofromMetric(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TEdgeMetric& metric, const std::string& name,
                  TEdgeMetric def) {
  ToFrom.tofromEnum(node, metric, name, def);
}

}  // namespace

TProcessGraphSettings::TProcessGraphSettings()
    : WeightThreshold(ScalarSettings(ertInteger), ""),
      SelectedMetricExpression(ScalarSettings(ertString), ""),
      HighlightRefExp(ScalarSettings(ertAny), ""),
      ProcessAExpr(ScalarSettings(ertAny), ""),
      ProcessBExpr(ScalarSettings(ertAny), "") {}

void TProcessGraphSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.CaseId, "CaseIdAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Activity, "ActivityAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Timestamp, "TimestampAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.TimestampStart, "TimestampStartAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Size, "SizeAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.EventOrder, "EventOrderAttributeName");
  ToFrom.tofromExpressionString(node, WeightThreshold, "WeightThreshold", "");
  ToFrom.tofromEnum(node, ShowStartEnd, "ShowStartEnd", TPGraphShowStartEnd(pgseIcons));
  tofromMetric(ToFrom, node, WidthMetricType, "WidthMetricType", emFreq);
  tofromMetric(ToFrom, node, NodeBarMetricType, "NodeBarMetricType", emFreq);
  ToFrom.tofromBool(node, ShowNodeBar, "ShowNodeBar", false);
  ToFrom.tofromBool(node, TimeInWorkingdays, "TimeInWorkingdays", false);
  ToFrom.tofromBool(node, ShowMetricsButton, "ShowMetricsButton", true);
  ToFrom.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  ToFrom.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  ToFrom.tofromInt(node, GraphLayout, "GraphLayout", pglVertical);
  tofromMetric(ToFrom, node, SelectedMetric, "SelectedMetric", emCaseFreq);
  ToFrom.tofromExpressionString(node, SelectedMetricExpression, "SelectedMetricExpression", "");
  ToFrom.tofromExpressionString(node, HighlightRefExp, "HighlightRefExp", "");
  ToFrom.tofromExpressionString(node, ProcessAExpr, "ProcessAExpr", "");
  ToFrom.tofromExpressionString(node, ProcessBExpr, "ProcessBExpr", "");
  ToFrom.tofromStringSetting(node, NoCasesMessage, "NoCasesMessage", "");
  ToFrom.tofromBool(node, ShowActivityPercentageSlider, "ShowActivityPercentageSlider", false);
  ToFrom.tofromInt(node, DefaultActivitySliderPercentage, "DefaultActivitySliderPercentage", 100);
  ToFrom.tofromDouble(node, DefaultComplexitySliderPercentage, "DefaultComplexitySliderPercentage", 100);
  ToFrom.tofromBool(node, ShowComplexitySlider, "ShowComplexitySlider", false);
  ToFrom.tofromBool(node, ConstrainEdges, "ConstrainEdges", false);
  ToFrom.tofromStringSetting(node, ExtraDotOptions, "ExtraDotOptions", "");
  ToFrom.tofromInt(node, ShowEdgeLabels, "ShowEdgeLabels", 0);
  ToFrom.tofromBool(node, ShowEdgesBelowThreshold, "ShowEdgesBelowThreshold", true);
  ToFrom.tofromBool(node, ShowEdgePercentageSlider, "ShowEdgePercentageSlider", false);
  ToFrom.tofromInt(node, DefaultEdgeSliderPercentage, "DefaultEdgeSliderPercentage", 100);
  ToFrom.tofromBool(node, IsForPGFilter, "IsForPGFilter", false);
  ToFrom.tofromInt(node, CompSliderMinNumEdgesAlwaysVisible, "CompSliderMinNumEdgesAlwaysVisible", 25);
  ToFrom.tofromDouble(node, CompSliderProportionOfMainPath, "CompSliderProportionOfMainPath", 7.0);
  ToFrom.tofromInt(node, CompSliderMaxNumEdgeInitiallyVisible, "CompSliderMaxNumEdgeInitiallyVisible", 80);
}

void TProcessGraphSliderState::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromInt(node, ActivityFreqPercentage, "ActivityFreqPercentage", -1);
  ToFrom.tofromInt(node, EdgeFreqPercentage, "EdgeFreqPercentage", -1);
  tofromMetric(ToFrom, node, EdgeMetricType, "EdgeMetricType", emCaseFreq);
  ToFrom.tofromDouble(node, ComplexitySliderPercentage, "ComplexitySliderPercentage", -1);
  ToFrom.tofromBool(node, ComplexitySliderAuto, "ComplexitySliderAuto", false);
}

void TProcessGraphSettings::Assign(const TDashboardItemSettings& source) {
  TDashboardItemSettings::Assign(source);
  const auto* graph = dynamic_cast<const TProcessGraphSettings*>(&source);
  if (!graph) return;
  EventLogSettings = graph->EventLogSettings;
  WeightThreshold = graph->WeightThreshold;
  ShowStartEnd = graph->ShowStartEnd;
  WidthMetricType = graph->WidthMetricType;
  NodeBarMetricType = graph->NodeBarMetricType;
  ShowNodeBar = graph->ShowNodeBar;
  TimeInWorkingdays = graph->TimeInWorkingdays;
  ShowMetricsButton = graph->ShowMetricsButton;
  GraphColorMode = graph->GraphColorMode;
  ShowAB = graph->ShowAB;
  GraphLayout = graph->GraphLayout;
  SelectedMetric = graph->SelectedMetric;
  SelectedMetricExpression = graph->SelectedMetricExpression;
  HighlightRefExp = graph->HighlightRefExp;
  ProcessAExpr = graph->ProcessAExpr;
  ProcessBExpr = graph->ProcessBExpr;
  NoCasesMessage = graph->NoCasesMessage;
  ShowActivityPercentageSlider = graph->ShowActivityPercentageSlider;
  DefaultActivitySliderPercentage = graph->DefaultActivitySliderPercentage;
  DefaultComplexitySliderPercentage = graph->DefaultComplexitySliderPercentage;
  ShowComplexitySlider = graph->ShowComplexitySlider;
  ConstrainEdges = graph->ConstrainEdges;
  ExtraDotOptions = graph->ExtraDotOptions;
  ShowEdgeLabels = graph->ShowEdgeLabels;
  ShowEdgesBelowThreshold = graph->ShowEdgesBelowThreshold;
  ShowEdgePercentageSlider = graph->ShowEdgePercentageSlider;
  DefaultEdgeSliderPercentage = graph->DefaultEdgeSliderPercentage;
  IsForPGFilter = graph->IsForPGFilter;
  CompSliderMinNumEdgesAlwaysVisible = graph->CompSliderMinNumEdgesAlwaysVisible;
  CompSliderProportionOfMainPath = graph->CompSliderProportionOfMainPath;
  CompSliderMaxNumEdgeInitiallyVisible = graph->CompSliderMaxNumEdgeInitiallyVisible;
}

TGraphMetricSettings TProcessGraphSettings::MetricSettings() const {
  TGraphMetricSettings settings;
  settings.ShowStartEnd = ShowStartEnd;
  settings.TimeInWorkingdays = TimeInWorkingdays;
  settings.WidthMetricType = WidthMetricType;
  settings.ShowNodeBar = ShowNodeBar;
  settings.NodeBarMetricType = NodeBarMetricType;
  settings.ShowAB = ShowAB;
  return settings;
}

}  // namespace DudizezAzevoz
