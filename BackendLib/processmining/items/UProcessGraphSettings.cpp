/*
 * Holds the process graph's settings logic: loading and saving as XML and as a binary stream,
 * copying, comparing, and sorting changes into kinds of work to redo. One function per format
 * serves both directions, with the load-save object deciding whether a member is read or written.
 * XML members are found by key, and older documents are converted while loading; stream members
 * are found by position alone. GetDifferences names what a change affects, while operator==
 * answers whether two settings are equal. A new member has to be considered in each of these
 * places.
 */
#include "processmining/items/UProcessGraphSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlay.h"

#include <cmath>

namespace DudizezAzevoz {

namespace {

// The UID is made from uidSource and not from the display name, so a colour can be renamed without
// touching the input of its UID.
TPredefinedColor PredefinedColor(const char* name, const char* uidSource, uint32_t color) {
  return {TUID::CreateFromName(TUID(), uidSource), name, color};
}

}  // namespace

// The fourth entry is shown as Conforming, but its UID still comes from the text with Compliant.
// Aligning the two texts would give the colour another UID, and references stored under the
// present one would no longer match.
const std::array<TPredefinedColor, 5> ProcessGraphColors = {
    PredefinedColor("Process graph / Metric", "Process graph / Metric", ProcessGraphMetricColor),
    PredefinedColor("Process graph / Process A", "Process graph / Process A", ProcessGraphProcessAColor),
    PredefinedColor("Process graph / Process B", "Process graph / Process B", ProcessGraphProcessBColor),
    PredefinedColor("Process graph / Conforming", "Process graph / Compliant", ProcessGraphCompliantColor),
    PredefinedColor("Process graph / Additional", "Process graph / Additional", ProcessGraphAdditionalColor),
};

namespace {

// For expressions with a single result for the whole graph: the one scope is all records, the
// result is plain text, and the caller chooses the type.
TExpressionStringSettings ScalarSettings(TExprReturnType type) {
  return {eslScalar, type, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

// The case-set expressions are evaluated per case node of a level tree: they take the tree scopes.
TExpressionStringSettings PlainSettings() {
  return {eslScalar, ertAny,
          TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genNoHTML};
}

// Hints are HTML, evaluated per node of a level tree (an activity, or a case).
TExpressionStringSettings HintSettings() {
  return {eslScalar, ertAny,
          TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genHTML};
}

// Documents of these versions and older hold process-graph keys that later ones replaced; loading
// converts them.
constexpr int32_t MajorProcessGraphThresholdExpression = 98;
constexpr int32_t MajorProcessGraphLayoutKey = 101;
constexpr int32_t MajorProcessGraphCompareCasesKey = 112;
constexpr int32_t MajorProcessGraphCircularLayoutKey = 136;
constexpr int32_t MajorProcessGraphLabelDisplay = 140;
constexpr int32_t MajorProcessGraphShowStartEnd = 141;
constexpr int32_t MajorProcessGraphColorMode = 142;
constexpr int32_t MajorProcessGraphHintTypes = 143;
constexpr int32_t MajorProcessGraphMetricColor = 174;
constexpr int32_t MajorProcessGraphNodeHintFrame = 196;
constexpr int32_t MajorProcessGraphComplexitySlider = 217;
constexpr int32_t MajorProcessGraphPercentageSliders = 218;

// The frame that node hints got when the browser stopped drawing one around them: the activity in
// bold above the old hint text.
constexpr const char* NodeHintFramePrefix =
    "  '<div style=\"padding: 8px;\">'\n"
    "+   '<div style=\"min-width: 160px;\">'\n"
    "+     '<div style=\"font-family: &quot;Roboto Bold&quot;;font-size: 16px;\">' + value + '</div>'\n"
    "+   '</div>'\n"
    "+   '<div style=\"min-width: 160px;margin-top: 24px;\">'\n"
    "+ ";
// Closes the two div elements that the prefix leaves open. It begins with a plus because it
// continues the same expression: an old hint 'x' ends up as an operand between the prefix's last
// plus and this one.
constexpr const char* NodeHintFrameSuffix = "+   '</div>'\n+ '</div>'\n";

// The colours of the old colour-map choice, in its order: HSL (0.5833333, 0.75, 0.3), HSL (0, 0, 0.45),
// the metric blue, HSL (0.125, 1.0, 0.49), orange, HSL (0, 0, 0.93), purple and green, with the HSL
// channels rounded half away from zero.
constexpr uint32_t OldGraphColorMap[] = {0xFF134D86, 0xFF737373, 0xFF2080DF, 0xFFFABB00,
                                         0xFFFF9500, 0xFFEDEDED, 0xFF7E44E4, 0xFF73C76B};

// Removes the first occurrence only. found is set on success and never cleared, so several calls
// can share one flag that tells whether one of them matched.
void RemoveFirst(std::string& text, const std::string& part, bool& found) {
  const std::size_t at = text.find(part);
  if (at == std::string::npos) return;
  text.erase(at, part.size());
  found = true;
}

void tofromMetric(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TEdgeMetric& metric, const std::string& name,
                  TEdgeMetric def) {
  ToFrom.tofromEnum(node, metric, name, def);
}

}  // namespace

// Wraps a reference to the attribute in any(records. ... ), the form in which the old case
// attributes live on as case-set expressions. An empty reference is not checked here.
std::string MakeAnyRecordsExpression(const TTableItemRef& attribute) {
  return "any(records." + MakeReferenceText(attribute.UID, "Placeholder", 'A') + ")";
}

// Fixes for each expression its result type, scopes and whether it may hold HTML. The binary
// stream carries just the texts, so for settings read from there these are the rules that apply.
TProcessGraphSettings::TProcessGraphSettings()
    : WeightThreshold(ScalarSettings(ertInteger), ""),
      SelectedMetricExpression(ScalarSettings(ertString), ""),
      HighlightRefExp(PlainSettings(), ""),
      ProcessAExpr(PlainSettings(), ""),
      ProcessBExpr(PlainSettings(), ""),
      EllipseHint(HintSettings(), ""),
      NodeHint(HintSettings(), ""),
      LabelExpressionProcessA(ScalarSettings(ertAny), ""),
      LabelExpressionProcessB(ScalarSettings(ertAny), ""),
      LabelExpressionProcessBoth(ScalarSettings(ertAny), ""),
      LabelExpressionConforming(ScalarSettings(ertAny), ""),
      LabelExpressionAdditional(ScalarSettings(ertAny), ""),
      LabelExpressionMissing(ScalarSettings(ertAny), "") {
  // Fresh settings have five opaque white custom colours. The real defaults are the ones handed to
  // tofromColor in tofromXML, so they arrive with loading and not with construction.
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor}) {
    color->Color = 0xFFFFFFFF;
    color->Type = cmCustom;
  }
}

// The order of the steps matters, since several conversions use members handled earlier: the
// colour mode needs the activity colour attribute, the old colour map and the hint types need the
// colour mode, and the slider steps need the slider flags. Moving a key below its user would make
// the conversion work on an old value.
void TProcessGraphSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  // False while saving, so the conversion branches run on load alone and saving writes the current
  // keys.
  const auto olderThan = [&](int32_t version) { return ToFrom.isLoading() && ToFrom.excludesMajor(version); };
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.CaseId, "CaseIdAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Activity, "ActivityAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Timestamp, "TimestampAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.TimestampStart, "TimestampStartAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Size, "SizeAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.EventOrder, "EventOrderAttributeName");
  ToFrom.tofromAttributeRefNode(node, CaseColorAttributeName, "CaseColorAttributeName");
  ToFrom.tofromAttributeRefNode(node, ActivityColorAttributeName, "ActivityColorAttributeName");
  ToFrom.tofromExpressionString(node, NodeHint, "NodeHint", "");
  // An empty hint is left empty and gets no frame. That also matters at the end of this function,
  // where a non-empty hint text selects the custom hint type.
  if (olderThan(MajorProcessGraphNodeHintFrame) && !NodeHint.Text().empty()) {
    std::string text = NodeHintFramePrefix + NodeHint.Text();
    // The line break puts the suffix, which starts with a plus, on its own line after the old
    // text.
    if (text.back() != '\n') text += '\n';
    NodeHint.SetText(text + NodeHintFrameSuffix);
  }
  ToFrom.tofromBool(node, AllowSelections, "AllowSelections", true);
  ToFrom.tofromExpressionString(node, EllipseHint, "EllipseHint", "");
  // The same key once held a number and now holds an expression. An old 5 becomes the text 5, and
  // an old document without the key gets the text 1, while a newer one without it gets an empty
  // expression.
  if (olderThan(MajorProcessGraphThresholdExpression)) {
    int32_t threshold = 1;
    ToFrom.tofromInt(node, threshold, "WeightThreshold", 1);
    WeightThreshold.SetText(std::to_string(threshold));
  } else {
    ToFrom.tofromExpressionString(node, WeightThreshold, "WeightThreshold", "");
  }
  if (olderThan(MajorProcessGraphShowStartEnd)) {
    // Two old flags become one choice, and nodes win over information: nodes set gives pgseNodes
    // whatever the other says, information alone gives pgseIcons, neither gives pgseNone. With
    // both keys absent the result is pgseIcons, the same as the newer default.
    bool nodes = false, information = true;
    ToFrom.tofromBool(node, nodes, "ShowStartEndNodes", false);
    ToFrom.tofromBool(node, information, "ShowStartEndInformation", true);
    ShowStartEnd = nodes ? pgseNodes : information ? pgseIcons : pgseNone;
  } else {
    ToFrom.tofromEnum(node, ShowStartEnd, "ShowStartEnd", TPGraphShowStartEnd(pgseIcons));
  }
  tofromMetric(ToFrom, node, WidthMetricType, "WidthMetricType", emFreq);
  tofromMetric(ToFrom, node, NodeBarMetricType, "NodeBarMetricType", emFreq);
  ToFrom.tofromBool(node, ShowNodeBar, "ShowNodeBar", false);
  ToFrom.tofromBool(node, TimeInWorkingdays, "TimeInWorkingdays", false);
  ToFrom.tofromBool(node, ShowMetricsButton, "ShowMetricsButton", true);
  ToFrom.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  if (olderThan(MajorProcessGraphLayoutKey)) {
    // The old flag knew two directions. The circular layout is recognised further down, once
    // ExtraDotOptions has been read, and then replaces the value set here.
    bool horizontal = false;
    ToFrom.tofromBool(node, horizontal, "HorizontalLayout", false);
    GraphLayout = horizontal ? pglHorizontal : pglVertical;
  } else {
    ToFrom.tofromInt(node, GraphLayout, "GraphLayout", pglVertical);
  }
  tofromMetric(ToFrom, node, SelectedMetric, "SelectedMetric", emCaseFreq);
  ToFrom.tofromExpressionString(node, SelectedMetricExpression, "SelectedMetricExpression", "");
  ToFrom.tofromExpressionString(node, HighlightRefExp, "HighlightRefExp", "");
  ToFrom.tofromExpressionString(node, ProcessAExpr, "ProcessAExpr", "");
  ToFrom.tofromExpressionString(node, ProcessBExpr, "ProcessBExpr", "");
  // After the case-set expressions, which the conversion of the old colour modes fills.
  if (olderThan(MajorProcessGraphColorMode)) {
    // The old number is translated together with the attributes it depended on. A mode whose
    // attribute is missing falls back to pgcmDefault, which is why that is set before the cases
    // are examined.
    int32_t mode = 0;
    ToFrom.tofromInt(node, mode, "GraphHighlightMode", 0);
    TTableItemRef compareCases, referenceCases;
    // In the oldest documents the highlight mode, number 1, kept its attribute under a key of its
    // own. Other modes, and mode 1 in later documents, use the compare key.
    const bool highlightKey = olderThan(MajorProcessGraphCompareCasesKey) && mode == 1;
    ToFrom.tofromAttributeRefNode(node, compareCases,
                                  highlightKey ? "CaseHighlightAttributeName" : "CompareCasesAttributeName");
    ToFrom.tofromAttributeRefNode(node, referenceCases, "ReferenceCasesAttributeName");
    const bool compareSet = !compareCases.UID.empty(), referenceSet = !referenceCases.UID.empty();
    GraphColorMode = pgcmDefault;
    // Modes 1 and 3 both become highlighting, with the cases chosen by the compare attribute.
    if (mode == 1 || mode == 3) {
      if (compareSet) {
        GraphColorMode = pgcmHighlight;
        HighlightRefExp.SetText(MakeAnyRecordsExpression(compareCases));
      }
    } else if (mode == 2) {
      if (compareSet) {
        GraphColorMode = pgcmCompareRef;
        HighlightRefExp.SetText(MakeAnyRecordsExpression(referenceCases));
      }
    } else if (mode == 4) {
      // Comparing needs both sides: the compare attribute becomes process A and the reference
      // attribute process B. With just one of them the graph stays in the default mode and both
      // expressions keep what was read.
      if (compareSet && referenceSet) {
        GraphColorMode = pgcmCompare;
        ProcessAExpr.SetText(MakeAnyRecordsExpression(compareCases));
        ProcessBExpr.SetText(MakeAnyRecordsExpression(referenceCases));
      }
    } else if (!ActivityColorAttributeName.UID.empty()) {
      // Reached for mode 0 and unknown numbers. An activity colour attribute used to be enough to
      // colour by it; now that takes a mode of its own. Modes 1 to 4 do not come here, even when
      // their attribute is missing.
      GraphColorMode = pgcmCustom;
    }
  } else {
    ToFrom.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  }
  ToFrom.tofromStringSetting(node, NoCasesMessage, "NoCasesMessage", "");
  ToFrom.tofromBool(node, ShowActivityPercentageSlider, "ShowActivityPercentageSlider", false);
  ToFrom.tofromInt(node, DefaultActivitySliderPercentage, "DefaultActivitySliderPercentage", 100);
  ToFrom.tofromDouble(node, DefaultComplexitySliderPercentage, "DefaultComplexitySliderPercentage", 100);
  ToFrom.tofromBool(node, ShowComplexitySlider, "ShowComplexitySlider", false);
  ToFrom.tofromBool(node, ConstrainEdges, "ConstrainEdges", false);
  ToFrom.tofromStringSetting(node, ExtraDotOptions, "ExtraDotOptions", "");
  if (olderThan(MajorProcessGraphCircularLayoutKey)) {
    // The circular layout was an option of the layout program.
    bool circular = false;
    // The form with the semicolon is tried first, as removing the short form would leave a stray
    // semicolon behind. For example, layout=circo;nodesep=1 becomes nodesep=1 and the layout
    // becomes circular.
    RemoveFirst(ExtraDotOptions, "layout=circo;", circular);
    RemoveFirst(ExtraDotOptions, "layout=circo", circular);
    if (circular) GraphLayout = pglCircular;
  }
  if (olderThan(MajorProcessGraphLabelDisplay)) {
    // ShowEdgeLabels was a flag in old documents and is a number now, so the key must be read by
    // version. Flag off gives pgldNone; flag on gives pgldMostImportant for a threshold of 80 and
    // pgldAll for 100, the default.
    bool labels = true;
    double threshold = 100.0;
    ToFrom.tofromBool(node, labels, "ShowEdgeLabels", true);
    ToFrom.tofromDouble(node, threshold, "ShowLabelThreshold", 100.0);
    ShowEdgeLabels = !labels ? pgldNone : threshold < 100 ? pgldMostImportant : pgldAll;
  } else {
    ToFrom.tofromInt(node, ShowEdgeLabels, "ShowEdgeLabels", 0);
  }
  ToFrom.tofromBool(node, ShowEdgesBelowThreshold, "ShowEdgesBelowThreshold", true);
  ToFrom.tofromBool(node, ShowEdgePercentageSlider, "ShowEdgePercentageSlider", false);
  if (olderThan(MajorProcessGraphComplexitySlider)) {
    // The two percentage sliders became one complexity slider that starts where the activity slider stood.
    ShowComplexitySlider = ShowActivityPercentageSlider || ShowEdgePercentageSlider;
    if (ShowComplexitySlider) DefaultComplexitySliderPercentage = DefaultActivitySliderPercentage;
  }
  // Documents older than the complexity slider pass through both steps, so showing one of the old
  // sliders ends with the three of them shown. In the reverse order this step would first replace
  // both flags with the complexity flag, and the choice made in the old document would be lost.
  if (olderThan(MajorProcessGraphPercentageSliders)) {
    ShowActivityPercentageSlider = ShowComplexitySlider;
    ShowEdgePercentageSlider = ShowComplexitySlider;
  }
  ToFrom.tofromInt(node, DefaultEdgeSliderPercentage, "DefaultEdgeSliderPercentage", 100);
  ToFrom.tofromBool(node, IsForPGFilter, "IsForPGFilter", false);
  ToFrom.tofromInt(node, CompSliderMinNumEdgesAlwaysVisible, "CompSliderMinNumEdgesAlwaysVisible", 25);
  ToFrom.tofromDouble(node, CompSliderProportionOfMainPath, "CompSliderProportionOfMainPath", 7.0);
  ToFrom.tofromInt(node, CompSliderMaxNumEdgeInitiallyVisible, "CompSliderMaxNumEdgeInitiallyVisible", 80);
  ToFrom.tofromActionRefNode(node, OnClickEllipseAction, "OnClickEllipseAction");
  ToFrom.tofromActionRefNode(node, OnClickNodeAction, "OnClickNodeAction");
  ToFrom.tofromBool(node, ShowAnimationButton, "ShowAnimationButton", true);
  ToFrom.tofromBool(node, ShowLegend, "ShowLegend", true);
  ToFrom.tofromExpressionString(node, LabelExpressionProcessA, "LabelExpressionProcessA", "");
  ToFrom.tofromExpressionString(node, LabelExpressionProcessB, "LabelExpressionProcessB", "");
  ToFrom.tofromExpressionString(node, LabelExpressionProcessBoth, "LabelExpressionProcessBoth", "");
  ToFrom.tofromExpressionString(node, LabelExpressionConforming, "LabelExpressionConforming", "");
  ToFrom.tofromExpressionString(node, LabelExpressionAdditional, "LabelExpressionAdditional", "");
  ToFrom.tofromExpressionString(node, LabelExpressionMissing, "LabelExpressionMissing", "");
  ToFrom.tofromColor(node, MetricColor, "MetricColor", ProcessGraphMetricColor);
  if (olderThan(MajorProcessGraphMetricColor) && GraphColorMode != pgcmCompare && GraphColorMode != pgcmCompareRef) {
    // The old map number picks the metric colour, except in the two compare modes, and replaces
    // what was just read, including a catalogue reference. A missing key means 2, which is
    // 0xFF2080DF; a number outside 0 to 7 leaves the colour as read.
    int32_t map = 2;
    ToFrom.tofromInt(node, map, "GraphColorMap", 2);
    if (map >= 0 && map < 8) MetricColor = TLUColor{TUID(), std::string(), OldGraphColorMap[map], cmCustom};
  }
  ToFrom.tofromColor(node, ProcessAColor, "ProcessAColor", ProcessGraphProcessAColor);
  ToFrom.tofromColor(node, ProcessBColor, "ProcessBColor", ProcessGraphProcessBColor);
  ToFrom.tofromColor(node, CompliantColor, "CompliantColor", ProcessGraphCompliantColor);
  ToFrom.tofromColor(node, AdditionalColor, "AdditionalColor", ProcessGraphAdditionalColor);
  if (olderThan(MajorProcessGraphHintTypes)) {
    // Three old flags become two hint types, in steps where a later one overrides an earlier one:
    // first the flags, then the compare mode, then a hint text of the node's own.
    bool nodeTooltip = true, edgeTooltip = true, simple = false;
    ToFrom.tofromBool(node, nodeTooltip, "ShowDefaultNodeTooltip", true);
    ToFrom.tofromBool(node, edgeTooltip, "ShowDefaultEdgeTooltip", true);
    ToFrom.tofromBool(node, simple, "SimpleDefaultHints", false);
    // A tooltip that was switched off assigns nothing here, so the type keeps the value it had
    // before loading.
    if (nodeTooltip) NodeHintType = simple ? pgnhSimple : pgnhExtensive;
    if (edgeTooltip) EdgeHintType = simple ? pgehSimple : pgehExtensive;
    // Compare graphs get the simple hints whatever the old flags said. This relies on
    // GraphColorMode having been converted above.
    if (GraphColorMode == pgcmCompare) {
      NodeHintType = pgnhSimple;
      EdgeHintType = pgehSimple;
    }
    // Comes last so that an own hint text wins. A compare graph with such a text ends with custom
    // node hints and simple edge hints.
    if (!NodeHint.Text().empty()) NodeHintType = pgnhCustom;
  } else {
    ToFrom.tofromEnum(node, NodeHintType, "NodeHintType", TPGraphNodeHintType(pgnhSimple));
    ToFrom.tofromEnum(node, EdgeHintType, "EdgeHintType", TPGraphEdgeHintType(pgehSimple));
  }
}

// The slider positions have their own XML form, since the settings' tofromXML does not name them;
// the binary stream of the settings does include them. A missing percentage loads as -1, which
// lies outside 0 to 100 and so stays distinct from a chosen 0.
void TProcessGraphSliderState::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromInt(node, ActivityFreqPercentage, "ActivityFreqPercentage", -1);
  ToFrom.tofromInt(node, EdgeFreqPercentage, "EdgeFreqPercentage", -1);
  ToFrom.tofromBool(node, AnimationsStartAtSameTime, "AnimationsStartAtSameTime", false);
  tofromMetric(ToFrom, node, EdgeMetricType, "EdgeMetricType", emCaseFreq);
  ToFrom.tofromDouble(node, AnimationDuration, "AnimationDuration", 20.0);
  ToFrom.tofromDouble(node, ComplexitySliderPercentage, "ComplexitySliderPercentage", -1);
  ToFrom.tofromBool(node, ComplexitySliderAuto, "ComplexitySliderAuto", false);
}

// Copies member by member on top of the base part. SliderState is not in the list, so this
// function does not carry the source's slider positions over; operator== leaves them out as well.
void TProcessGraphSettings::Assign(const TDashboardItemSettings& source) {
  TDashboardItemSettings::Assign(source);
  // A source of another settings type gives its base part only, and the graph members of the
  // target stay as they are.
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
  CaseColorAttributeName = graph->CaseColorAttributeName;
  ActivityColorAttributeName = graph->ActivityColorAttributeName;
  EllipseHint = graph->EllipseHint;
  NodeHint = graph->NodeHint;
  ShowAnimationButton = graph->ShowAnimationButton;
  ShowLegend = graph->ShowLegend;
  NodeHintType = graph->NodeHintType;
  EdgeHintType = graph->EdgeHintType;
  OnClickEllipseAction = graph->OnClickEllipseAction;
  OnClickNodeAction = graph->OnClickNodeAction;
  MetricColor = graph->MetricColor;
  ProcessAColor = graph->ProcessAColor;
  ProcessBColor = graph->ProcessBColor;
  CompliantColor = graph->CompliantColor;
  AdditionalColor = graph->AdditionalColor;
  LabelExpressionProcessA = graph->LabelExpressionProcessA;
  LabelExpressionProcessB = graph->LabelExpressionProcessB;
  LabelExpressionProcessBoth = graph->LabelExpressionProcessBoth;
  LabelExpressionConforming = graph->LabelExpressionConforming;
  LabelExpressionAdditional = graph->LabelExpressionAdditional;
  LabelExpressionMissing = graph->LabelExpressionMissing;
}

namespace {

// Streamed forms before this one carried members that no longer exist; they are read and dropped.
constexpr int32_t MajorProcessGraphSettingsWithoutLegacyMembers = 155;
// Separate from the version above because a single flag stayed in the stream longer than the other
// dropped members.
constexpr int32_t MajorProcessGraphSettingsWithoutLegacyFlag = 180;

// A bool takes one byte, written as 0 or 1. On reading, each value other than 0 counts as true.
void tofromByte(const TLoadSave& ToFrom, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ToFrom.tofromBinary8(stream, byte);
  value = byte != 0;
}

// count is the number of permitted values, counted from 0: three for the edge labels and the
// layouts, one for a field that can only be 0.
void tofromBoundedInt(const TLoadSave& ToFrom, TStream& stream, int32_t& value, int32_t count) {
  value = tofromStreamEnumNumber(ToFrom, stream, value, count);
}

// The reference's UID, the ARGB value and the colour type.
void tofromBinaryColor(const TLoadSave& ToFrom, TStream& stream, TLUColor& color) {
  // The binary call takes a signed number, so the colour passes through one and back with its bits
  // unchanged: 0xFF2080DF travels as -14647073.
  int32_t argb = static_cast<int32_t>(color.Color);
  ToFrom.tofromBinaryUID(stream, color.UID);
  ToFrom.tofromBinary32(stream, argb);
  color.Color = static_cast<uint32_t>(argb);
  tofromStreamEnum(ToFrom, stream, color.Type);
}

// Equal colours: type, reference and value; the reference's name does not count.
bool SameColor(const TLUColor& a, const TLUColor& b) {
  return a.Type == b.Type && a.UID == b.UID && a.Color == b.Color;
}

// An exact comparison without tolerance. NaN differs from everything, itself included, so a NaN
// percentage is reported as a change each time.
bool DoublesDiffer(double a, double b) { return !(a == b); }

// The two metrics for which GetDifferences asks for diMetrics when a change of settings brings
// them into use.
bool IsMedianMetric(TEdgeMetric metric) { return metric == emMedianCustom || metric == emMedianWT; }

}  // namespace

// The stream has no keys: the order and width of these calls are the format. Moving, adding or
// dropping one shifts everything behind it, so a change needs a version test like the ones below,
// and a member no longer kept still needs its place filled.
void TProcessGraphSettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TDashboardItemSettings::tofromStream(ToFrom, stream);
  // Unlike olderThan in tofromXML, this does not ask whether it is loading. Reader and writer thus
  // agree on the places of the dropped members for the same version.
  const bool legacy = ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyMembers);
  // Fills three places in the stream that have no member behind them. Writing puts false there
  // first; what is read is not used.
  bool reserved = false;
  tofromByte(ToFrom, stream, reserved);
  if (legacy) {
    // Four 32-bit numbers, 16 bytes, stand between the reserved byte and ConstrainEdges in old
    // streams. They must be consumed or ConstrainEdges would be read from the middle of them.
    for (int32_t i = 0; i < 4; ++i) {
      int32_t dropped = 0;
      ToFrom.tofromBinary32(stream, dropped);
    }
  }
  tofromByte(ToFrom, stream, ConstrainEdges);
  if (legacy) {
    // Here the dropped members are four flags of one byte each, so 4 bytes and not 16.
    for (int32_t i = 0; i < 4; ++i) {
      bool dropped = false;
      tofromByte(ToFrom, stream, dropped);
    }
  }
  tofromBoundedInt(ToFrom, stream, ShowEdgeLabels, 3);
  tofromStreamEnum(ToFrom, stream, ShowStartEnd);
  if (legacy) {
    // A count of 1 leaves 0 as the one valid value of this old field.
    int32_t mustBeZero = 0;
    tofromBoundedInt(ToFrom, stream, mustBeZero, 1);
  }
  tofromByte(ToFrom, stream, reserved);
  tofromByte(ToFrom, stream, ShowNodeBar);
  tofromByte(ToFrom, stream, ShowActivityPercentageSlider);
  tofromByte(ToFrom, stream, ShowEdgePercentageSlider);
  ToFrom.tofromBinary32(stream, DefaultEdgeSliderPercentage);
  ToFrom.tofromBinary32(stream, DefaultActivitySliderPercentage);
  tofromByte(ToFrom, stream, TimeInWorkingdays);
  tofromByte(ToFrom, stream, ShowAnimationButton);
  tofromByte(ToFrom, stream, ShowLegend);
  tofromByte(ToFrom, stream, ShowMetricsButton);
  // Text() gives access to the stored text itself, so the same call reads into it or writes from
  // it. Type, scopes and HTML setting of the expression are not part of the stream.
  ToFrom.tofromBinaryString(stream, EllipseHint.Text());
  tofromBoundedInt(ToFrom, stream, GraphLayout, 3);
  tofromByte(ToFrom, stream, reserved);
  // The colours follow each other without a mark, so the order of this list is part of the format.
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor})
    tofromBinaryColor(ToFrom, stream, *color);
  ToFrom.tofromBinaryString(stream, ExtraDotOptions);
  // Only the UIDs are streamed, not the names of the references. The order differs from the one in
  // tofromXML, with both timestamps before the activity, and must not be aligned with it.
  for (TTableItemRef* ref : {&EventLogSettings.CaseId, &EventLogSettings.Timestamp, &EventLogSettings.TimestampStart,
                             &EventLogSettings.Activity, &EventLogSettings.Size, &EventLogSettings.EventOrder,
                             &CaseColorAttributeName, &ActivityColorAttributeName})
    ToFrom.tofromBinaryUID(stream, ref->UID);
  tofromStreamEnum(ToFrom, stream, EdgeHintType);
  tofromStreamEnum(ToFrom, stream, NodeHintType);
  ToFrom.tofromBinaryString(stream, NodeHint.Text());
  tofromByte(ToFrom, stream, AllowSelections);
  tofromStreamEnum(ToFrom, stream, GraphColorMode);
  ToFrom.tofromBinaryString(stream, HighlightRefExp.Text());
  ToFrom.tofromBinaryString(stream, ProcessAExpr.Text());
  ToFrom.tofromBinaryString(stream, ProcessBExpr.Text());
  tofromStreamEnum(ToFrom, stream, ShowAB);
  ToFrom.tofromBinaryUID(stream, OnClickEllipseAction.UID);
  ToFrom.tofromBinaryUID(stream, OnClickNodeAction.UID);
  // A place without a member: written as emCaseFreq, and dropped after reading. The metric the
  // user chose is streamed further down with SliderState.
  TEdgeMetric defaultEdgeMetricType = emCaseFreq;
  tofromStreamEnum(ToFrom, stream, defaultEdgeMetricType);
  tofromStreamEnum(ToFrom, stream, SelectedMetric);
  tofromStreamEnum(ToFrom, stream, WidthMetricType);
  tofromStreamEnum(ToFrom, stream, NodeBarMetricType);
  ToFrom.tofromBinaryString(stream, NoCasesMessage);
  // From here the user's slider state is streamed among the settings. The percentages for
  // activities and edges are 32-bit integers, while the duration and the complexity percentage are
  // 64-bit doubles.
  ToFrom.tofromBinary32(stream, SliderState.ActivityFreqPercentage);
  ToFrom.tofromBinary32(stream, SliderState.EdgeFreqPercentage);
  tofromByte(ToFrom, stream, SliderState.AnimationsStartAtSameTime);
  tofromStreamEnum(ToFrom, stream, SliderState.EdgeMetricType);
  ToFrom.tofromBinary64(stream, SliderState.AnimationDuration);
  ToFrom.tofromBinary64(stream, SliderState.ComplexitySliderPercentage);
  tofromByte(ToFrom, stream, SliderState.ComplexitySliderAuto);
  ToFrom.tofromBinaryString(stream, WeightThreshold.Text());
  tofromByte(ToFrom, stream, ShowEdgesBelowThreshold);
  if (ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyFlag)) {
    bool dropped = false;
    tofromByte(ToFrom, stream, dropped);
  }
  // Another place kept for the format alone, with two permitted values. It is written as 0, and a
  // mode that is read has no effect.
  int32_t defaultComplexitySliderMode = 0;
  tofromByte(ToFrom, stream, ShowComplexitySlider);
  ToFrom.tofromBinary64(stream, DefaultComplexitySliderPercentage);
  tofromBoundedInt(ToFrom, stream, defaultComplexitySliderMode, 2);
  ToFrom.tofromBinary32(stream, CompSliderMinNumEdgesAlwaysVisible);
  ToFrom.tofromBinary64(stream, CompSliderProportionOfMainPath);
  ToFrom.tofromBinary32(stream, CompSliderMaxNumEdgeInitiallyVisible);
}

// Collects the kinds of change between two settings. Several tests look at the value of this
// object only, such as whether its node bar is shown, so swapping the two sides can give another
// set. Call it on the settings that are to apply, with the former ones as the argument.
TDashboardItemDifferencesSet TProcessGraphSettings::GetDifferences(const TDashboardItemSettings& otherSettings) const {
  TDashboardItemDifferencesSet diff = TDashboardItemSettings::GetDifferences(otherSettings);
  // A records difference reported by the base brings diTree along. The assertion then holds the
  // base to that: a set without diRecords would be a kind this function was not written for.
  if (diff.Contains(diRecords)) diff.Include(diTree);
  LU_ASSERT_MSG(diff.Empty() || diff.Contains(diRecords), "Unhandled diff");
  const auto* otherGraph = dynamic_cast<const TProcessGraphSettings*>(&otherSettings);
  if (!otherGraph) {
    // Settings of another type share no graph members to compare, so the change counts as one of
    // the records and of the overall constraints, and the function stops here.
    diff.Include(diRecords);
    diff.Include(diOverallGraphConstraints);
    return diff;
  }
  const TProcessGraphSettings& other = *otherGraph;
  // Adds kinds and never removes one, so the calls below can stand in any order and several may
  // raise the same kind.
  const auto raise = [&](bool differs, std::initializer_list<TDashboardItemDifferences> kinds) {
    if (!differs) return;
    for (TDashboardItemDifferences kind : kinds) diff.Include(kind);
  };
  const TEventLogSettings& mine = EventLogSettings;
  const TEventLogSettings& theirs = other.EventLogSettings;
  // References are compared by UID alone; a renamed attribute is no change. These five decide
  // which events form the log and in which order, so the overall constraints are raised with the
  // records.
  raise(mine.CaseId.UID != theirs.CaseId.UID || mine.Timestamp.UID != theirs.Timestamp.UID ||
            mine.TimestampStart.UID != theirs.TimestampStart.UID || mine.Activity.UID != theirs.Activity.UID ||
            mine.EventOrder.UID != theirs.EventOrder.UID,
        {diRecords, diOverallGraphConstraints});
  // The size attribute is kept apart from the other five because it raises the records without the
  // overall constraints.
  raise(mine.Size.UID != theirs.Size.UID, {diRecords});
  raise(HighlightRefExp.Text() != other.HighlightRefExp.Text() || ProcessAExpr.Text() != other.ProcessAExpr.Text() ||
            ProcessBExpr.Text() != other.ProcessBExpr.Text() || GraphColorMode != other.GraphColorMode,
        {diRecords});
  raise(CompSliderMinNumEdgesAlwaysVisible != other.CompSliderMinNumEdgesAlwaysVisible ||
            DoublesDiffer(CompSliderProportionOfMainPath, other.CompSliderProportionOfMainPath) ||
            CompSliderMaxNumEdgeInitiallyVisible != other.CompSliderMaxNumEdgeInitiallyVisible,
        {diRecords});
  // These three reach the layout but not the choice of its engine; a change of GraphLayout raises
  // diLayoutEngine instead, together with the overall constraints.
  raise(ShowEdgeLabels != other.ShowEdgeLabels || ExtraDotOptions != other.ExtraDotOptions ||
            ConstrainEdges != other.ConstrainEdges,
        {diLayout});
  raise(GraphLayout != other.GraphLayout, {diLayoutEngine, diOverallGraphConstraints});
  raise(ShowAB != other.ShowAB, {diLayout, diEdgeFreqPercentage, diComplexitySliderPercentage});
  // Showing or hiding the bar changes the layout either way. Metrics are raised only when the bar
  // is now shown and uses a median: switching it on with emMedianWT gives diLayout and diMetrics,
  // switching it off gives diLayout.
  if (ShowNodeBar != other.ShowNodeBar) {
    diff.Include(diLayout);
    if (ShowNodeBar && IsMedianMetric(NodeBarMetricType)) diff.Include(diMetrics);
  }
  if (WidthMetricType != other.WidthMetricType) {
    diff.Include(diLayout);
    // Looks at the new metric only: changing from a median to another metric needs no diMetrics,
    // changing to a median does.
    if (IsMedianMetric(WidthMetricType)) diff.Include(diMetrics);
  }
  raise(ShowEdgesBelowThreshold != other.ShowEdgesBelowThreshold ||
            WeightThreshold.Text() != other.WeightThreshold.Text(),
        {diEdgeWeightThreshold});
  raise(TimeInWorkingdays != other.TimeInWorkingdays ||
            SelectedMetricExpression.Text() != other.SelectedMetricExpression.Text(),
        {diMetrics});
  // Moving a slider raises just its own percentage kind. Showing or hiding the slider also raises
  // diEndUserSettings, as the test after this one does.
  raise(SliderState.ActivityFreqPercentage != other.SliderState.ActivityFreqPercentage, {diActivityFreqPercentage});
  raise(ShowActivityPercentageSlider != other.ShowActivityPercentageSlider,
        {diActivityFreqPercentage, diEndUserSettings});
  raise(SliderState.EdgeFreqPercentage != other.SliderState.EdgeFreqPercentage, {diEdgeFreqPercentage});
  raise(ShowEdgePercentageSlider != other.ShowEdgePercentageSlider, {diEdgeFreqPercentage, diEndUserSettings});
  raise(DoublesDiffer(SliderState.ComplexitySliderPercentage, other.SliderState.ComplexitySliderPercentage) ||
            SliderState.ComplexitySliderAuto != other.SliderState.ComplexitySliderAuto,
        {diComplexitySliderPercentage});
  raise(ShowComplexitySlider != other.ShowComplexitySlider, {diComplexitySliderPercentage, diEndUserSettings});
  raise(CaseColorAttributeName.UID != other.CaseColorAttributeName.UID ||
            SliderState.AnimationsStartAtSameTime != other.SliderState.AnimationsStartAtSameTime,
        {diAnimation});
  // Icons and no marks differ in the layout alone. As soon as pgseNodes is on either side,
  // diAlgorithmSettings is added, so both entering and leaving that choice count.
  if (ShowStartEnd != other.ShowStartEnd) {
    diff.Include(diLayout);
    if (ShowStartEnd == pgseNodes || other.ShowStartEnd == pgseNodes) diff.Include(diAlgorithmSettings);
  }
  // Colours, the activity colour attribute and the legend labels raise diJSON and neither records
  // nor layout. Label expressions are compared as text, so even a changed blank counts.
  raise(ActivityColorAttributeName.UID != other.ActivityColorAttributeName.UID ||
            !SameColor(MetricColor, other.MetricColor) || !SameColor(ProcessAColor, other.ProcessAColor) ||
            !SameColor(ProcessBColor, other.ProcessBColor) || !SameColor(CompliantColor, other.CompliantColor) ||
            !SameColor(AdditionalColor, other.AdditionalColor) ||
            LabelExpressionProcessA.Text() != other.LabelExpressionProcessA.Text() ||
            LabelExpressionProcessB.Text() != other.LabelExpressionProcessB.Text() ||
            LabelExpressionProcessBoth.Text() != other.LabelExpressionProcessBoth.Text() ||
            LabelExpressionConforming.Text() != other.LabelExpressionConforming.Text() ||
            LabelExpressionAdditional.Text() != other.LabelExpressionAdditional.Text() ||
            LabelExpressionMissing.Text() != other.LabelExpressionMissing.Text(),
        {diJSON});
  raise(NodeHint.Text() != other.NodeHint.Text(), {diHints});
  // Going to extensive or custom node hints also raises diMetrics, going to another type does not.
  if (NodeHintType != other.NodeHintType) {
    diff.Include(diHints);
    if (NodeHintType == pgnhExtensive || NodeHintType == pgnhCustom) diff.Include(diMetrics);
  }
  // Exactly one kind is raised: diMetrics for a change to extensive edge hints, otherwise
  // diEndUserSettings.
  if (EdgeHintType != other.EdgeHintType) diff.Include(EdgeHintType == pgehExtensive ? diMetrics : diEndUserSettings);
  raise(EllipseHint.Text() != other.EllipseHint.Text(), {diEllipseHint});
  // diSize is raised in any case, then one of three kinds, the first that fits: diLayout with
  // automatic width, diJSON when only the most important edges are labelled, otherwise
  // diEndUserSettings. A change to emMedianWT with a fixed width metric and all labels shown gives
  // diSize, diEndUserSettings and diMetrics.
  if (SliderState.EdgeMetricType != other.SliderState.EdgeMetricType) {
    diff.Include(diSize);
    if (WidthMetricType == emAuto)
      diff.Include(diLayout);
    else if (ShowEdgeLabels == pgldMostImportant)
      diff.Include(diJSON);
    else
      diff.Include(diEndUserSettings);
    if (IsMedianMetric(SliderState.EdgeMetricType)) diff.Include(diMetrics);
  }
  if (NodeBarMetricType != other.NodeBarMetricType) {
    // The metric of the bar counts even while the bar is hidden, but then as an end-user setting
    // alone. A shown bar that changes to a median adds diMetrics.
    diff.Include(diEndUserSettings);
    if (ShowNodeBar && IsMedianMetric(NodeBarMetricType)) diff.Include(diMetrics);
  }
  raise(ShowMetricsButton != other.ShowMetricsButton || NoCasesMessage != other.NoCasesMessage ||
            OnClickEllipseAction.UID != other.OnClickEllipseAction.UID ||
            OnClickNodeAction.UID != other.OnClickNodeAction.UID || ShowAnimationButton != other.ShowAnimationButton ||
            ShowLegend != other.ShowLegend,
        {diEndUserSettings});
  return diff;
}

// Not the same question as an empty result of GetDifferences. SelectedMetric, IsForPGFilter and
// the default slider percentages count here but are not reported there, while slider positions are
// reported there and not compared here.
bool TProcessGraphSettings::operator==(const TProcessGraphSettings& other) const {
  // The base members compared here are exactly those whose difference the base reports.
  if (!TDashboardItemSettings::GetDifferences(other).Empty()) return false;
  // As in GetDifferences, the UID identifies a reference and its name is ignored.
  const auto sameRefs = [](const TEventLogSettings& a, const TEventLogSettings& b) {
    return a.CaseId.UID == b.CaseId.UID && a.Timestamp.UID == b.Timestamp.UID &&
           a.TimestampStart.UID == b.TimestampStart.UID && a.Activity.UID == b.Activity.UID &&
           a.Size.UID == b.Size.UID && a.EventOrder.UID == b.EventOrder.UID;
  };
  // Stricter than GetDifferences, which looks at the text alone: expressions with the same text
  // but another type, scope set or HTML setting are unequal here.
  const auto sameExpr = [](const TExpressionString& a, const TExpressionString& b) {
    return a.Settings() == b.Settings() && a.Text() == b.Text();
  };
  // The doubles go through DoublesDiffer, so settings with a NaN percentage are not even equal to
  // themselves. A member added to the class has to be added to this chain too, or a change of it
  // goes unnoticed.
  return sameRefs(EventLogSettings, other.EventLogSettings) && sameExpr(WeightThreshold, other.WeightThreshold) &&
         ShowStartEnd == other.ShowStartEnd && WidthMetricType == other.WidthMetricType &&
         NodeBarMetricType == other.NodeBarMetricType && ShowNodeBar == other.ShowNodeBar &&
         TimeInWorkingdays == other.TimeInWorkingdays && ShowMetricsButton == other.ShowMetricsButton &&
         GraphColorMode == other.GraphColorMode && ShowAB == other.ShowAB && GraphLayout == other.GraphLayout &&
         SelectedMetric == other.SelectedMetric && sameExpr(SelectedMetricExpression, other.SelectedMetricExpression) &&
         sameExpr(HighlightRefExp, other.HighlightRefExp) && sameExpr(ProcessAExpr, other.ProcessAExpr) &&
         sameExpr(ProcessBExpr, other.ProcessBExpr) && NoCasesMessage == other.NoCasesMessage &&
         ShowActivityPercentageSlider == other.ShowActivityPercentageSlider &&
         DefaultActivitySliderPercentage == other.DefaultActivitySliderPercentage &&
         !DoublesDiffer(DefaultComplexitySliderPercentage, other.DefaultComplexitySliderPercentage) &&
         ShowComplexitySlider == other.ShowComplexitySlider && ConstrainEdges == other.ConstrainEdges &&
         ExtraDotOptions == other.ExtraDotOptions && ShowEdgeLabels == other.ShowEdgeLabels &&
         ShowEdgePercentageSlider == other.ShowEdgePercentageSlider &&
         DefaultEdgeSliderPercentage == other.DefaultEdgeSliderPercentage &&
         ShowEdgesBelowThreshold == other.ShowEdgesBelowThreshold && IsForPGFilter == other.IsForPGFilter &&
         CompSliderMinNumEdgesAlwaysVisible == other.CompSliderMinNumEdgesAlwaysVisible &&
         !DoublesDiffer(CompSliderProportionOfMainPath, other.CompSliderProportionOfMainPath) &&
         CompSliderMaxNumEdgeInitiallyVisible == other.CompSliderMaxNumEdgeInitiallyVisible &&
         CaseColorAttributeName.UID == other.CaseColorAttributeName.UID &&
         ActivityColorAttributeName.UID == other.ActivityColorAttributeName.UID &&
         sameExpr(EllipseHint, other.EllipseHint) && sameExpr(NodeHint, other.NodeHint) &&
         AnimateTransitions == other.AnimateTransitions && ShowAnimationButton == other.ShowAnimationButton &&
         ShowLegend == other.ShowLegend && NodeHintType == other.NodeHintType && EdgeHintType == other.EdgeHintType &&
         OnClickEllipseAction.UID == other.OnClickEllipseAction.UID &&
         OnClickNodeAction.UID == other.OnClickNodeAction.UID && SameColor(MetricColor, other.MetricColor) &&
         SameColor(ProcessAColor, other.ProcessAColor) && SameColor(ProcessBColor, other.ProcessBColor) &&
         SameColor(CompliantColor, other.CompliantColor) && SameColor(AdditionalColor, other.AdditionalColor) &&
         sameExpr(LabelExpressionProcessA, other.LabelExpressionProcessA) &&
         sameExpr(LabelExpressionProcessB, other.LabelExpressionProcessB) &&
         sameExpr(LabelExpressionProcessBoth, other.LabelExpressionProcessBoth) &&
         sameExpr(LabelExpressionConforming, other.LabelExpressionConforming) &&
         sameExpr(LabelExpressionAdditional, other.LabelExpressionAdditional) &&
         sameExpr(LabelExpressionMissing, other.LabelExpressionMissing);
}

// Returns a copy of just these six members. Later changes to the settings do not reach it, so take
// a new one after loading or assigning.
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
