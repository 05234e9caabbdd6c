/*
 * Loads, saves, copies and compares the settings of a process graph. One tofrom routine serves
 * both directions of each format: the XML one converts the keys of older documents while loading,
 * the binary one relies on the order of its fields. The XML conversions build on values read
 * before them, so tofromXML fixes the order in which sliders, colour mode, hints and layout are
 * handled. GetDifferences turns a comparison into the set of things to recompute. Assign and
 * operator== list members by hand, so a new member has to be considered in each of these routines.
 */
#include "processmining/settings/UProcessGraphSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKivTokensText.h"

#include <cmath>

namespace DudizezAzevoz {

// The UID of a predefined colour is derived from its uidSource text and not from its display name.
// That is why the fourth colour can be shown as Conforming while its UID still comes from
// Compliant. A display name may change, but another uidSource gives another UID, and references
// stored in documents would no longer match it.
std::vector<TUIDColor> GetProcessGraphPredefinedColors() {
  const auto color = [](const char* name, const char* uidSource, uint32_t value) {
    return TUIDColor(name, value, TUID::CreateFromName(TUID(), uidSource));
  };
  return {color("Process graph / Metric", "Process graph / Metric", ProcessGraphMetricColor),
          color("Process graph / Process A", "Process graph / Process A", ProcessGraphProcessAColor),
          color("Process graph / Process B", "Process graph / Process B", ProcessGraphProcessBColor),
          color("Process graph / Conforming", "Process graph / Compliant", ProcessGraphCompliantColor),
          color("Process graph / Additional", "Process graph / Additional", ProcessGraphAdditionalColor)};
}

namespace {

// Hints are HTML, evaluated per node of a level tree (an activity, or a case).
TExpressionStringSettings HintSettings() {
  // Differs from PlainSettings only in genHTML; a scope added to one of the two usually concerns
  // the other as well.
  return {eslScalar, ertAny,
          TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genHTML};
}

// The case-set and label expressions: the hint scopes, plain text.
TExpressionStringSettings PlainSettings() {
  return {eslScalar, ertAny,
          TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions}, genNoHTML};
}

// The edge weight below which edges are hidden: a number per edge, never per partial tree.
TExpressionStringSettings ThresholdSettings() {
  // ssTreePartial is left out on purpose, and the result type is an integer, which fits the plain
  // number that tofromHintsAndLayout writes into the expression for older documents.
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions},
          genNoHTML};
}

// What a new graph offers the designer in place of a metric expression: the names it may give.
constexpr const char* SelectedMetricComment =
    "// The valid values for the selected metric are one of the following: [\n"
    "//'Number of events', 'Number of cases', 'Case percentage',\n"
    "//'Min time', 'Max time', 'Avg time', 'Median time', 'Total time',\n"
    "//'Min custom', 'Max custom', 'Avg custom', 'Median custom', 'Sum custom'\n"
    "//]";

// Documents of these versions and older hold process-graph keys that later ones replaced; loading
// converts them.
constexpr int32_t MajorProcessGraphThresholdExpression = 98;
// Each constant guards its own conversion, and the conversions add up. A document of version 150
// already has the layout, colour-mode and hint-type keys, but still goes through the conversions
// for 174, 196, 217 and 218; one of version 90 goes through all of them.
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
// Closes the two div elements that the prefix leaves open, the padded outer one and the one with
// the top margin. It starts with a plus sign because the old hint text stands before it as an
// operand of the same concatenation.
constexpr const char* NodeHintFrameSuffix = "+   '</div>'\n+ '</div>'\n";

// The colours of the old colour-map choice, in its order: HSL (0.5833333, 0.75, 0.3), HSL (0, 0, 0.45),
// the metric blue, HSL (0.125, 1.0, 0.49), orange, HSL (0, 0, 0.93), purple and green, with the HSL
// channels rounded half away from zero.
constexpr uint32_t OldGraphColorMap[] = {0xFF134D86, 0xFF737373, 0xFF2080DF, 0xFFFABB00,
                                         0xFFFF9500, 0xFFEDEDED, 0xFF7E44E4, 0xFF73C76B};

// Sets found to true on a hit and leaves it alone otherwise, so several calls can share one flag
// and it tells whether any of them removed something. Only the first occurrence goes.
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

// Builds the text any(records.<reference>), which turns an attribute of the old settings into an
// expression of the new ones. Only the UID of the attribute goes into the reference; the name in
// it is a fixed placeholder, so the attribute's own name is not carried over.
std::string MakeAnyRecordsExpression(const TTableItemRef& attribute) {
  return "any(records." + MakeReferenceText(attribute.UID, "Placeholder", 'A') + ")";
}

// Each expression gets its evaluation settings here. Later loading replaces the text, so an
// expression put in the wrong group here would be evaluated with the wrong scopes or the wrong
// HTML mode, whatever text it holds.
TProcessGraphSettings::TProcessGraphSettings()
    : EllipseHint(HintSettings(), ""),
      SelectedMetricExpression(HintSettings(), SelectedMetricComment),
      NodeHint(HintSettings(), ""),
      HighlightRefExp(PlainSettings(), ""),
      ProcessAExpr(PlainSettings(), ""),
      ProcessBExpr(PlainSettings(), ""),
      LabelExpressionProcessA(PlainSettings(), ""),
      LabelExpressionProcessB(PlainSettings(), ""),
      LabelExpressionProcessBoth(PlainSettings(), ""),
      LabelExpressionConforming(PlainSettings(), ""),
      LabelExpressionAdditional(PlainSettings(), ""),
      LabelExpressionMissing(PlainSettings(), ""),
      WeightThreshold(ThresholdSettings(), "") {
  // The colours start as opaque white custom colours. The defaults of the palette come in only
  // through tofromXML, which passes them as the value for a missing key.
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor}) {
    color->Color = 0xFFFFFFFF;
    color->Type = cmCustom;
  }
}

namespace {

// A file written before the given major version is being read.
bool OlderThan(const TLoadSave& ToFrom, int32_t version) { return ToFrom.isLoading() && ToFrom.excludesMajor(version); }

}  // namespace

// The complexity slider and the two percentage sliders it replaced.
void TProcessGraphSettings::tofromSliders(TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Has to run before tofromXML derives the slider state, because DefaultComplexitySliderMode may
  // be converted here. Saving always takes the else branches, as OlderThan is false unless a
  // document is being loaded.
  if (OlderThan(ToFrom, MajorProcessGraphComplexitySlider)) {
    // The two percentage sliders became one complexity slider that starts where the activity slider stood.
    ToFrom.tofromBool(node, ShowActivityPercentageSlider, "ShowActivityPercentageSlider", true);
    ToFrom.tofromBool(node, ShowEdgePercentageSlider, "ShowEdgePercentageSlider", true);
    // tofromXML has read this key already with the same default, so reading it again gives the
    // same value and keeps this conversion independent of that order.
    ToFrom.tofromInt(node, DefaultActivitySliderPercentage, "DefaultActivitySliderPercentage", 100);
    // One visible percentage slider is enough to show the complexity slider. If both were hidden,
    // the two complexity defaults keep the values the object had.
    ShowComplexitySlider = ShowActivityPercentageSlider || ShowEdgePercentageSlider;
    if (ShowComplexitySlider) {
      DefaultComplexitySliderPercentage = DefaultActivitySliderPercentage;
      // An activity default of 80 gives a complexity default of 80 in mode csmDefaultValue. A
      // default of 100 hid nothing, so it becomes csmAuto instead of a fixed position.
      DefaultComplexitySliderMode = DefaultActivitySliderPercentage >= 100 ? csmAuto : csmDefaultValue;
    }
  } else {
    ToFrom.tofromBool(node, ShowComplexitySlider, "ShowComplexitySlider", true);
    ToFrom.tofromDouble(node, DefaultComplexitySliderPercentage, "DefaultComplexitySliderPercentage", 100.0);
    ToFrom.tofromEnum(node, DefaultComplexitySliderMode, "DefaultComplexitySliderMode", TComplexitySliderMode(csmAuto));
  }
  // This second test also covers documents that went through the first conversion. If an old
  // document showed only the activity slider, ShowComplexitySlider became true above, and both
  // percentage sliders are now shown; the separate flags read above are overwritten.
  if (OlderThan(ToFrom, MajorProcessGraphPercentageSliders)) {
    ShowActivityPercentageSlider = ShowComplexitySlider;
    ShowEdgePercentageSlider = ShowComplexitySlider;
  } else {
    ToFrom.tofromBool(node, ShowEdgePercentageSlider, "ShowEdgePercentageSlider", true);
    ToFrom.tofromBool(node, ShowActivityPercentageSlider, "ShowActivityPercentageSlider", true);
  }
}

// The colour mode (older files had a highlight mode with case attributes) and the colours.
void TProcessGraphSettings::tofromColorMode(TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Expects ActivityColorAttributeName and the three expressions HighlightRefExp, ProcessAExpr and
  // ProcessBExpr to have been read. The conversion looks at the first and replaces the text of the
  // others, so reading them afterwards would undo its work.
  if (OlderThan(ToFrom, MajorProcessGraphColorMode)) {
    int32_t mode = 0;
    ToFrom.tofromInt(node, mode, "GraphHighlightMode", 0);
    TTableItemRef compareCases, referenceCases;
    // The compare attribute had a key of its own in documents before version 112, but only in
    // highlight mode 1. For the other modes, and for later documents, CompareCasesAttributeName is
    // the key.
    const bool highlightKey = OlderThan(ToFrom, MajorProcessGraphCompareCasesKey) && mode == 1;
    ToFrom.tofromAttributeRefNode(node, compareCases,
                                  highlightKey ? "CaseHighlightAttributeName" : "CompareCasesAttributeName");
    ToFrom.tofromAttributeRefNode(node, referenceCases, "ReferenceCasesAttributeName");
    const bool compareSet = !compareCases.UID.empty(), referenceSet = !referenceCases.UID.empty();
    // The default stands unless a branch below finds the attributes it needs. Mode 4 with only one
    // of its two attributes set therefore ends as pgcmDefault, and it does not fall through to the
    // custom colouring either, since the chain has already chosen its branch.
    GraphColorMode = pgcmDefault;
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
      // Comparing two processes needs both case sets, so here both references must be present: the
      // compare attribute defines process A and the reference attribute process B.
      if (compareSet && referenceSet) {
        GraphColorMode = pgcmCompare;
        ProcessAExpr.SetText(MakeAnyRecordsExpression(compareCases));
        ProcessBExpr.SetText(MakeAnyRecordsExpression(referenceCases));
      }
    } else if (!ActivityColorAttributeName.UID.empty()) {
      // Older documents had no mode for custom colours; a colour attribute on the activity, with
      // none of the modes 1 to 4 in force, was enough to ask for them.
      GraphColorMode = pgcmCustom;
    }
  } else {
    ToFrom.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  }
  // The colours are read for documents of every version, with the predefined palette as defaults.
  // Only the metric colour can be replaced by the conversion that follows.
  ToFrom.tofromColor(node, MetricColor, "MetricColor", ProcessGraphMetricColor);
  // Uses GraphColorMode as settled above, converted or read, so this step cannot move before it.
  // The two compare modes keep the metric colour just read.
  if (OlderThan(ToFrom, MajorProcessGraphMetricColor) && GraphColorMode != pgcmCompare && GraphColorMode != pgcmCompareRef) {
    int32_t map = 2;
    ToFrom.tofromInt(node, map, "GraphColorMap", 2);
    // The range test protects the table of eight entries. A map of 2 picks 0xFF2080DF; a map of 8
    // or -1 leaves MetricColor as it was read.
    if (map >= 0 && map < 8) MetricColor = TLUColor{TUID(), std::string(), OldGraphColorMap[map], cmCustom};
  }
  ToFrom.tofromColor(node, ProcessAColor, "ProcessAColor", ProcessGraphProcessAColor);
  ToFrom.tofromColor(node, ProcessBColor, "ProcessBColor", ProcessGraphProcessBColor);
  ToFrom.tofromColor(node, CompliantColor, "CompliantColor", ProcessGraphCompliantColor);
  ToFrom.tofromColor(node, AdditionalColor, "AdditionalColor", ProcessGraphAdditionalColor);
}

// Hint types, start and end, edge labels, the layout and the weight threshold.
void TProcessGraphSettings::tofromHintsAndLayout(TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Relies on GraphColorMode and NodeHint being final, so it runs after tofromColorMode and after
  // the node hint has been read and framed.
  if (OlderThan(ToFrom, MajorProcessGraphHintTypes)) {
    bool nodeTooltip = true, edgeTooltip = true, simple = false;
    ToFrom.tofromBool(node, nodeTooltip, "ShowDefaultNodeTooltip", true);
    ToFrom.tofromBool(node, edgeTooltip, "ShowDefaultEdgeTooltip", true);
    ToFrom.tofromBool(node, simple, "SimpleDefaultHints", false);
    // A tooltip that was switched off changes nothing here, so its hint type keeps the value the
    // object had before loading.
    if (nodeTooltip) NodeHintType = simple ? pgnhSimple : pgnhExtensive;
    if (edgeTooltip) EdgeHintType = simple ? pgehSimple : pgehExtensive;
    // Comparing two processes overrides both flags and always gives the simple hints, even for a
    // tooltip that was switched off.
    if (GraphColorMode == pgcmCompare) {
      NodeHintType = pgnhSimple;
      EdgeHintType = pgehSimple;
    }
    // Comes last because a hint text of the designer's own beats the other choices. An old
    // document in compare mode with such a text ends with pgnhCustom for nodes and pgehSimple for
    // edges.
    if (!NodeHint.Text().empty()) NodeHintType = pgnhCustom;
  } else {
    ToFrom.tofromEnum(node, NodeHintType, "NodeHintType", TPGraphNodeHintType(pgnhSimple));
    ToFrom.tofromEnum(node, EdgeHintType, "EdgeHintType", TPGraphEdgeHintType(pgehSimple));
  }
  if (OlderThan(ToFrom, MajorProcessGraphShowStartEnd)) {
    bool nodes = false, information = true;
    ToFrom.tofromBool(node, nodes, "ShowStartEndNodes", false);
    ToFrom.tofromBool(node, information, "ShowStartEndInformation", true);
    // Nodes win over icons: with both old flags true the result is pgseNodes, with only the
    // information flag true pgseIcons, and with neither pgseNone.
    ShowStartEnd = nodes ? pgseNodes : information ? pgseIcons : pgseNone;
  } else {
    ToFrom.tofromEnum(node, ShowStartEnd, "ShowStartEnd", TPGraphShowStartEnd(pgseIcons));
  }
  if (OlderThan(ToFrom, MajorProcessGraphLabelDisplay)) {
    bool labels = true;
    double threshold = 100.0;
    ToFrom.tofromBool(node, labels, "ShowEdgeLabels", true);
    ToFrom.tofromDouble(node, threshold, "ShowLabelThreshold", 100.0);
    // The old percentage is reduced to a yes or no: thresholds of 60 and 99 both become
    // pgldMostImportant, 100 and above pgldAll. Switched-off labels give pgldNone whatever the
    // threshold was.
    ShowEdgeLabels = !labels ? pgldNone : threshold < 100 ? pgldMostImportant : pgldAll;
  } else {
    ToFrom.tofromEnum(node, ShowEdgeLabels, "ShowEdgeLabels", TPGraphLabelDisplay(pgldAll));
  }
  if (OlderThan(ToFrom, MajorProcessGraphLayoutKey)) {
    bool horizontal = false;
    ToFrom.tofromBool(node, horizontal, "HorizontalLayout", false);
    GraphLayout = horizontal ? pglHorizontal : pglVertical;
  } else {
    // A layout this version does not know is kept: the layout item reports that no engine serves it.
    ToFrom.tofromEnumNumber(node, GraphLayout, "GraphLayout", pglVertical, 3, "TPGraphLayout");
  }
  ToFrom.tofromString(node, ExtraDotOptions, "ExtraDotOptions", "");
  if (OlderThan(ToFrom, MajorProcessGraphCircularLayoutKey)) {
    // The circular layout was an option of the layout program.
    bool circular = false;
    // The form with the semicolon has to be tried first. For the text layout=circo;a=b it leaves
    // a=b, while the shorter form would match as well and leave a stray semicolon at the front.
    // The second call catches the option at the end of the text, where no semicolon follows.
    RemoveFirst(ExtraDotOptions, "layout=circo;", circular);
    RemoveFirst(ExtraDotOptions, "layout=circo", circular);
    // Replaces the layout chosen above, so in a document with both the horizontal flag and this
    // option the circular layout wins.
    if (circular) GraphLayout = pglCircular;
  }
  if (OlderThan(ToFrom, MajorProcessGraphThresholdExpression)) {
    int32_t threshold = 1;
    ToFrom.tofromInt(node, threshold, "WeightThreshold", 1);
    // The number becomes the text of an expression, for example 5 becomes "5", and an absent key
    // gives "1". Edges are thus compared with a constant until a designer enters something else.
    WeightThreshold.SetText(std::to_string(threshold));
  } else {
    ToFrom.tofromExpressionString(node, WeightThreshold, "WeightThreshold", "");
  }
}

// Reads or writes every key in a fixed sequence. The keys themselves are found by name, but
// several conversions use members loaded earlier, so moving a line can change how an older
// document is read while current documents still look right.
void TProcessGraphSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  tofromMetric(ToFrom, node, DefaultEdgeMetricType, "DefaultEdgeMetricType", emFreq);
  tofromMetric(ToFrom, node, SelectedMetric, "SelectedMetric", emFreq);
  // Documents before version 196 take the selected metric from the default edge metric, whatever
  // the line above found under its own key.
  if (OlderThan(ToFrom, MajorProcessGraphNodeHintFrame)) SelectedMetric = DefaultEdgeMetricType;
  tofromMetric(ToFrom, node, WidthMetricType, "WidthMetricType", emFreq);
  tofromMetric(ToFrom, node, NodeBarMetricType, "NodeBarMetricType", emFreq);
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.CaseId, "CaseIdAttributeName");
  ToFrom.tofromAttributeRefNode(node, CaseColorAttributeName, "CaseColorAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Timestamp, "TimestampAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.TimestampStart, "TimestampStartAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Activity, "ActivityAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Size, "SizeAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.EventOrder, "EventOrderAttributeName");
  ToFrom.tofromBool(node, ShowNodeBar, "ShowNodeBar", false);
  ToFrom.tofromBool(node, TimeInWorkingdays, "TimeInWorkingdays", false);
  ToFrom.tofromActionRefNode(node, OnClickEllipseAction, "OnClickEllipseAction");
  ToFrom.tofromActionRefNode(node, OnClickNodeAction, "OnClickNodeAction");
  ToFrom.tofromBool(node, ShowAnimationButton, "ShowAnimationButton", true);
  ToFrom.tofromBool(node, ShowLegend, "ShowLegend", true);
  ToFrom.tofromBool(node, ShowMetricsButton, "ShowMetricsButton", true);
  ToFrom.tofromInt(node, DefaultEdgeSliderPercentage, "DefaultEdgeSliderPercentage", 100);
  ToFrom.tofromInt(node, DefaultActivitySliderPercentage, "DefaultActivitySliderPercentage", 100);
  ToFrom.tofromBool(node, ConstrainEdges, "ConstrainEdges", false);
  ToFrom.tofromExpressionString(node, NodeHint, "NodeHint", "");
  ToFrom.tofromBool(node, AllowSelections, "AllowSelections", true);
  tofromSliders(ToFrom, node);
  // An empty hint stays empty. Framing it would make the text non-empty, and tofromHintsAndLayout
  // would then turn the node hint type of documents before version 143 into pgnhCustom.
  if (OlderThan(ToFrom, MajorProcessGraphNodeHintFrame) && !NodeHint.Text().empty()) {
    std::string text = NodeHintFramePrefix + NodeHint.Text();
    // The line break keeps the suffix on a line of its own. If the old hint ended in a // comment,
    // the suffix would otherwise become part of that comment. Calling back() needs no check, since
    // the prefix alone makes the text non-empty.
    if (text.back() != '\n') text += '\n';
    NodeHint.SetText(text + NodeHintFrameSuffix);
  }
  // The default is the same comment text the constructor sets, so a document without this key
  // shows the designer the list of valid names.
  ToFrom.tofromExpressionString(node, SelectedMetricExpression, "SelectedMetricExpression", SelectedMetricComment);
  ToFrom.tofromExpressionString(node, EllipseHint, "EllipseHint", "");
  ToFrom.tofromBool(node, ShowEdgesBelowThreshold, "ShowEdgesBelowThreshold", true);
  ToFrom.tofromDisplayText(node, NoCasesMessage, "NoCasesMessage", "");
  ToFrom.tofromAttributeRefNode(node, ActivityColorAttributeName, "ActivityColorAttributeName");
  ToFrom.tofromInt(node, CompSliderMinNumEdgesAlwaysVisible, "CompSliderMinNumEdgesAlwaysVisible", 25);
  ToFrom.tofromDouble(node, CompSliderProportionOfMainPath, "CompSliderProportionOfMainPath", 7.0);
  ToFrom.tofromInt(node, CompSliderMaxNumEdgeInitiallyVisible, "CompSliderMaxNumEdgeInitiallyVisible", 80);
  ToFrom.tofromExpressionString(node, HighlightRefExp, "HighlightRefExp", "");
  ToFrom.tofromExpressionString(node, ProcessAExpr, "ProcessAExpr", "");
  ToFrom.tofromExpressionString(node, ProcessBExpr, "ProcessBExpr", "");
  ToFrom.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  ToFrom.tofromExpressionString(node, LabelExpressionProcessA, "LabelExpressionProcessA", "");
  ToFrom.tofromExpressionString(node, LabelExpressionProcessB, "LabelExpressionProcessB", "");
  ToFrom.tofromExpressionString(node, LabelExpressionProcessBoth, "LabelExpressionProcessBoth", "");
  ToFrom.tofromExpressionString(node, LabelExpressionConforming, "LabelExpressionConforming", "");
  ToFrom.tofromExpressionString(node, LabelExpressionAdditional, "LabelExpressionAdditional", "");
  ToFrom.tofromExpressionString(node, LabelExpressionMissing, "LabelExpressionMissing", "");
  // Loading from JSON leaves SliderState alone. The auto flag depends on
  // DefaultComplexitySliderMode, which tofromSliders has settled by now: an old activity default
  // of 80 gives csmDefaultValue and so no automatic mode.
  if (ToFrom.isLoading() && !ToFrom.isJson()) {
    // The end user starts from the designer's defaults.
    SliderState.EdgeMetricType = DefaultEdgeMetricType;
    SliderState.ComplexitySliderAuto = DefaultComplexitySliderMode == csmAuto;
  }
  // These two come last and in this order: the colour mode needs the attributes and expressions
  // read above, and the hint conversion needs the colour mode.
  tofromColorMode(ToFrom, node);
  tofromHintsAndLayout(ToFrom, node);
}

// Handles the end user's slider and animation state on its own, without touching a member of the
// graph settings. The two defaults of -1 lie outside the range of a percentage, so a missing key
// can be told apart from a stored 0, whereas a missing activity percentage means 100.
void TProcessGraphSettings::tofromXMLDefaults(TProcessGraphEndUserSettings& settings, const TLoadSave& ToFrom,
                                              const TBXMLNodePtr& node) {
  ToFrom.tofromInt(node, settings.ActivityFreqPercentage, "ActivityFreqPercentage", 100);
  ToFrom.tofromInt(node, settings.EdgeFreqPercentage, "EdgeFreqPercentage", -1);
  ToFrom.tofromBool(node, settings.AnimationsStartAtSameTime, "AnimationsStartAtSameTime", false);
  tofromMetric(ToFrom, node, settings.EdgeMetricType, "EdgeMetricType", emFreq);
  ToFrom.tofromDouble(node, settings.AnimationDuration, "AnimationDuration", 20.0);
  ToFrom.tofromDouble(node, settings.ComplexitySliderPercentage, "ComplexitySliderPercentage", -1.0);
  ToFrom.tofromBool(node, settings.ComplexitySliderAuto, "ComplexitySliderAuto", false);
}

// The table name comes from a source of any dashboard item type. The event-log attributes exist
// only in process-graph settings, so with another source the present ones stay, even though the
// table may have changed.
void TProcessGraphSettings::AssignTableAndEventLog(const TDashboardItemSettings& source) {
  TableName = source.TableName;
  if (const auto* graph = dynamic_cast<const TProcessGraphSettings*>(&source))
    EventLogSettings = graph->EventLogSettings;
}

// Takes over what the source has in common with this object. From another type of dashboard item
// that is the base part and the table name; from a process graph also the members listed below. A
// member missing from the list keeps its value in the target.
void TProcessGraphSettings::Assign(const TDashboardItemSettings& source) {
  // Nothing to copy from itself, and the base and member assignments need not cope with an aliased
  // source.
  if (&source == this) return;
  TDashboardItemSettings::Assign(source);
  AssignTableAndEventLog(source);
  const auto* graph = dynamic_cast<const TProcessGraphSettings*>(&source);
  // Not an error: settings of another item type have nothing further to offer, and the graph
  // members keep their values.
  if (!graph) return;
  GraphColorMode = graph->GraphColorMode;
  HighlightRefExp = graph->HighlightRefExp;
  ProcessAExpr = graph->ProcessAExpr;
  ProcessBExpr = graph->ProcessBExpr;
  ShowAB = graph->ShowAB;
  ShowEdgeLabels = graph->ShowEdgeLabels;
  ShowStartEnd = graph->ShowStartEnd;
  ShowNodeBar = graph->ShowNodeBar;
  ShowActivityPercentageSlider = graph->ShowActivityPercentageSlider;
  ShowEdgePercentageSlider = graph->ShowEdgePercentageSlider;
  TimeInWorkingdays = graph->TimeInWorkingdays;
  ShowAnimationButton = graph->ShowAnimationButton;
  ShowLegend = graph->ShowLegend;
  ShowMetricsButton = graph->ShowMetricsButton;
  DefaultEdgeSliderPercentage = graph->DefaultEdgeSliderPercentage;
  DefaultActivitySliderPercentage = graph->DefaultActivitySliderPercentage;
  ConstrainEdges = graph->ConstrainEdges;
  SelectedMetricExpression = graph->SelectedMetricExpression;
  EllipseHint = graph->EllipseHint;
  EdgeHintType = graph->EdgeHintType;
  NodeHintType = graph->NodeHintType;
  NodeHint = graph->NodeHint;
  CaseColorAttributeName = graph->CaseColorAttributeName;
  ActivityColorAttributeName = graph->ActivityColorAttributeName;
  GraphLayout = graph->GraphLayout;
  OnClickEllipseAction = graph->OnClickEllipseAction;
  OnClickNodeAction = graph->OnClickNodeAction;
  DefaultEdgeMetricType = graph->DefaultEdgeMetricType;
  SelectedMetric = graph->SelectedMetric;
  WidthMetricType = graph->WidthMetricType;
  NodeBarMetricType = graph->NodeBarMetricType;
  NoCasesMessage = graph->NoCasesMessage;
  WeightThreshold = graph->WeightThreshold;
  ShowEdgesBelowThreshold = graph->ShowEdgesBelowThreshold;
  CompSliderMinNumEdgesAlwaysVisible = graph->CompSliderMinNumEdgesAlwaysVisible;
  CompSliderProportionOfMainPath = graph->CompSliderProportionOfMainPath;
  CompSliderMaxNumEdgeInitiallyVisible = graph->CompSliderMaxNumEdgeInitiallyVisible;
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
  ExtraDotOptions = graph->ExtraDotOptions;
  ShowComplexitySlider = graph->ShowComplexitySlider;
  DefaultComplexitySliderPercentage = graph->DefaultComplexitySliderPercentage;
  DefaultComplexitySliderMode = graph->DefaultComplexitySliderMode;
  IsForPGFilter = graph->IsForPGFilter;
}

// Copies by saving to an XML document in memory and loading that into a fresh object, so the clone
// holds what tofromXML carries and constructor values for the rest. As with any XML load, the
// slider state's edge metric and auto flag come from the designer's defaults, not from this
// object's current state.
std::unique_ptr<TProcessGraphSettings> TProcessGraphSettings::Clone() const {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  // Saving reads the members only, but tofromXML serves both directions.
  TProcessGraphSettings source(*this);
  // Writing the version information first lets the loading side find the version the keys were
  // written in; the conversions for older documents then have no reason to run on the copy.
  source.tofromXML(WriteVersionInfo(*document, lseSaveXML), root);
  // Starts with empty version sets, which the next line fills from the document just written.
  // Without that step the load would not know which version it is reading.
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  load.FromVersionInfo(*document);
  auto clone = std::make_unique<TProcessGraphSettings>();
  clone->tofromXML(load, root);
  return clone;
}

namespace {

// Streamed forms before this one carried members that no longer exist; they are read and dropped.
constexpr int32_t MajorProcessGraphSettingsWithoutLegacyMembers = 155;
constexpr int32_t MajorProcessGraphSettingsWithoutLegacyFlag = 180;

// Goes through a separate byte because a flag takes exactly one byte in the stream. Saving writes
// 0 or 1, and loading takes any other non-zero byte as true too.
void tofromByte(const TLoadSave& ToFrom, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ToFrom.tofromBinary8(stream, byte);
  value = byte != 0;
}

void tofromBoundedInt(const TLoadSave& ToFrom, TStream& stream, int32_t& value, int32_t count) {
  value = ToFrom.tofromBinaryEnumNumber(stream, value, count);
}

// Equal colours: type, reference and value; the reference's name does not count.
bool SameColor(const TLUColor& a, const TLUColor& b) {
  return a.Type == b.Type && a.UID == b.UID && a.Color == b.Color;
}

// Compares exactly, without a tolerance: 7.0 and 7.0000001 count as different. A NaN differs from
// everything, itself included, so such a setting would be reported as changed on each comparison.
bool DoublesDiffer(double a, double b) { return !(a == b); }

// GetDifferences asks this wherever a newly chosen metric may need values that were not computed
// before; switching to a metric outside these two does not raise diMetrics there.
bool IsMedianMetric(TEdgeMetric metric) { return metric == emMedianCustom || metric == emMedianWT; }

}  // namespace

// The stream has no field names, so the order and width of the calls are the format. Inserting,
// removing or reordering one shifts everything after it, and streams already written become
// unreadable; such a change needs a version test like the two used here.
void TProcessGraphSettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TDashboardItemSettings::tofromStream(ToFrom, stream);
  // Unlike OlderThan, this test does not ask for the direction. A save whose versions exclude 155
  // takes the same branches and writes zeros in the places of the dropped members, which keeps
  // both directions aligned.
  const bool legacy = ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyMembers);
  tofromByte(ToFrom, stream, ReservedFlag1);
  if (legacy) {
    for (int32_t i = 0; i < 4; ++i) {
      // A fresh variable for every value, so nothing read from an old stream is carried into the
      // next one or into a member.
      int32_t dropped = 0;
      ToFrom.tofromBinary32(stream, dropped);
    }
  }
  tofromByte(ToFrom, stream, ConstrainEdges);
  if (legacy) {
    for (int32_t i = 0; i < 4; ++i) {
      bool dropped = false;
      tofromByte(ToFrom, stream, dropped);
    }
  }
  ToFrom.tofromBinaryEnum(stream, ShowEdgeLabels);
  ToFrom.tofromBinaryEnum(stream, ShowStartEnd);
  if (legacy) {
    int32_t mustBeZero = 0;
    // With a count of 1, the only number in range is 0.
    tofromBoundedInt(ToFrom, stream, mustBeZero, 1);
  }
  tofromByte(ToFrom, stream, ReservedFlag2);
  tofromByte(ToFrom, stream, ShowNodeBar);
  tofromByte(ToFrom, stream, ShowActivityPercentageSlider);
  tofromByte(ToFrom, stream, ShowEdgePercentageSlider);
  ToFrom.tofromBinary32(stream, DefaultEdgeSliderPercentage);
  ToFrom.tofromBinary32(stream, DefaultActivitySliderPercentage);
  tofromByte(ToFrom, stream, TimeInWorkingdays);
  tofromByte(ToFrom, stream, ShowAnimationButton);
  tofromByte(ToFrom, stream, ShowLegend);
  tofromByte(ToFrom, stream, ShowMetricsButton);
  // Only the text of an expression is streamed. Its evaluation settings are those the receiving
  // object already has from its constructor. The other expressions in this routine work the same
  // way.
  ToFrom.tofromBinaryString(stream, EllipseHint.Text());
  tofromBoundedInt(ToFrom, stream, GraphLayout, 3);
  tofromByte(ToFrom, stream, ReservedFlag3);
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor})
    ToFrom.tofromBinaryColor(stream, *color);
  ToFrom.tofromBinaryString(stream, ExtraDotOptions);
  // References travel as UIDs alone, so after loading, their names are not those of the writer.
  // Comparisons in this class therefore go by UID. The order of this list is part of the format,
  // just like the order of the calls.
  for (TTableItemRef* ref : {&EventLogSettings.CaseId, &EventLogSettings.Timestamp, &EventLogSettings.TimestampStart,
                             &EventLogSettings.Activity, &EventLogSettings.Size, &EventLogSettings.EventOrder,
                             &CaseColorAttributeName, &ActivityColorAttributeName})
    ToFrom.tofromBinaryUID(stream, ref->UID);
  ToFrom.tofromBinaryEnum(stream, EdgeHintType);
  ToFrom.tofromBinaryEnum(stream, NodeHintType);
  ToFrom.tofromBinaryString(stream, NodeHint.Text());
  tofromByte(ToFrom, stream, AllowSelections);
  ToFrom.tofromBinaryEnum(stream, GraphColorMode);
  ToFrom.tofromBinaryString(stream, HighlightRefExp.Text());
  ToFrom.tofromBinaryString(stream, ProcessAExpr.Text());
  ToFrom.tofromBinaryString(stream, ProcessBExpr.Text());
  ToFrom.tofromBinaryEnum(stream, ShowAB);
  ToFrom.tofromBinaryUID(stream, OnClickEllipseAction.UID);
  ToFrom.tofromBinaryUID(stream, OnClickNodeAction.UID);
  ToFrom.tofromBinaryEnum(stream, DefaultEdgeMetricType);
  ToFrom.tofromBinaryEnum(stream, SelectedMetric);
  ToFrom.tofromBinaryEnum(stream, WidthMetricType);
  ToFrom.tofromBinaryEnum(stream, NodeBarMetricType);
  ToFrom.tofromBinaryString(stream, NoCasesMessage);
  // The end user's state is streamed along with the designer's settings, in the middle of the
  // record; in XML it has its own routine, tofromXMLDefaults.
  ToFrom.tofromBinary32(stream, SliderState.ActivityFreqPercentage);
  ToFrom.tofromBinary32(stream, SliderState.EdgeFreqPercentage);
  tofromByte(ToFrom, stream, SliderState.AnimationsStartAtSameTime);
  ToFrom.tofromBinaryEnum(stream, SliderState.EdgeMetricType);
  ToFrom.tofromBinary64(stream, SliderState.AnimationDuration);
  ToFrom.tofromBinary64(stream, SliderState.ComplexitySliderPercentage);
  tofromByte(ToFrom, stream, SliderState.ComplexitySliderAuto);
  ToFrom.tofromBinaryString(stream, WeightThreshold.Text());
  tofromByte(ToFrom, stream, ShowEdgesBelowThreshold);
  // This byte was dropped later than the other old members, at version 180. A stream of version
  // 160 thus lacks those but still has this one.
  if (ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyFlag)) {
    bool dropped = false;
    tofromByte(ToFrom, stream, dropped);
  }
  tofromByte(ToFrom, stream, ShowComplexitySlider);
  ToFrom.tofromBinary64(stream, DefaultComplexitySliderPercentage);
  ToFrom.tofromBinaryEnum(stream, DefaultComplexitySliderMode);
  ToFrom.tofromBinary32(stream, CompSliderMinNumEdgesAlwaysVisible);
  ToFrom.tofromBinary64(stream, CompSliderProportionOfMainPath);
  ToFrom.tofromBinary32(stream, CompSliderMaxNumEdgeInitiallyVisible);
}

// Answers which parts of a computed graph are out of date when the settings change from other to
// this. Kinds only accumulate, so the order of the tests does not matter. The direction does:
// several tests look at this object's value alone, for example whether a median is shown now.
TDashboardItemDifferencesSet TProcessGraphSettings::GetDifferences(const TDashboardItemSettings& otherSettings) const {
  TDashboardItemDifferencesSet diff = TDashboardItemSettings::GetDifferences(otherSettings);
  // The process graph's tree is built from the records, so a change the base reports for the
  // records reaches the tree as well.
  if (diff.Contains(diRecords)) diff.Include(diTree);
  // Every base difference changes the records, so a set without them is a base member this routine
  // does not know yet.
  LU_ASSERT_REPORT(diff.Empty() || diff.Contains(diRecords), "Diff.empty()", __LINE__, "Unhandled diff");
  const auto* otherGraph = dynamic_cast<const TProcessGraphSettings*>(&otherSettings);
  // With settings of another item type there is nothing to compare member by member, so the
  // records and the layout constraints both count as changed, which is the widest answer given
  // here.
  if (!otherGraph) {
    diff.Include(diRecords);
    diff.Include(diOverallGraphConstraints);
    return diff;
  }
  const TProcessGraphSettings& other = *otherGraph;
  // Adds all the given kinds if the condition holds and never removes one, so a kind raised by
  // several differences is simply included again.
  const auto raise = [&](bool differs, std::initializer_list<TDashboardItemDifferences> kinds) {
    if (!differs) return;
    for (TDashboardItemDifferences kind : kinds) diff.Include(kind);
  };
  const TEventLogSettings& mine = EventLogSettings;
  const TEventLogSettings& theirs = other.EventLogSettings;
  // These attributes decide which events form a case and in what order. The constraints of the
  // stable layout are computed from the whole log over them, so they are raised along with the
  // records.
  raise(mine.CaseId.UID != theirs.CaseId.UID || mine.Timestamp.UID != theirs.Timestamp.UID ||
            mine.TimestampStart.UID != theirs.TimestampStart.UID || mine.Activity.UID != theirs.Activity.UID ||
            mine.EventOrder.UID != theirs.EventOrder.UID,
        {diRecords, diOverallGraphConstraints});
  // A different size attribute changes values of the records but not the sequence of activities,
  // so the layout constraints can stay.
  raise(mine.Size.UID != theirs.Size.UID, {diRecords});
  raise(HighlightRefExp.Text() != other.HighlightRefExp.Text() || ProcessAExpr.Text() != other.ProcessAExpr.Text() ||
            ProcessBExpr.Text() != other.ProcessBExpr.Text() || GraphColorMode != other.GraphColorMode,
        {diRecords});
  raise(CompSliderMinNumEdgesAlwaysVisible != other.CompSliderMinNumEdgesAlwaysVisible ||
            DoublesDiffer(CompSliderProportionOfMainPath, other.CompSliderProportionOfMainPath) ||
            CompSliderMaxNumEdgeInitiallyVisible != other.CompSliderMaxNumEdgeInitiallyVisible,
        {diRecords});
  raise(ShowEdgeLabels != other.ShowEdgeLabels || ExtraDotOptions != other.ExtraDotOptions ||
            ConstrainEdges != other.ConstrainEdges,
        {diLayout});
  // Another layout needs another engine run, and the stable constraints are raised too, while the
  // records and metrics remain usable.
  raise(GraphLayout != other.GraphLayout, {diLayoutEngine, diOverallGraphConstraints});
  raise(ShowAB != other.ShowAB, {diLayout, diEdgeFreqPercentage, diComplexitySliderPercentage});
  // Turning the bar on or off always changes the layout. Metrics are raised only when it is on now
  // and shows a median: going from off to on with emMedianWT gives diLayout and diMetrics, the way
  // back only diLayout.
  if (ShowNodeBar != other.ShowNodeBar) {
    diff.Include(diLayout);
    if (ShowNodeBar && IsMedianMetric(NodeBarMetricType)) diff.Include(diMetrics);
  }
  // The same reasoning as for the node bar, except that the width metric is always in use, so no
  // flag is asked.
  if (WidthMetricType != other.WidthMetricType) {
    diff.Include(diLayout);
    if (IsMedianMetric(WidthMetricType)) diff.Include(diMetrics);
  }
  raise(ShowEdgesBelowThreshold != other.ShowEdgesBelowThreshold ||
            WeightThreshold.Text() != other.WeightThreshold.Text(),
        {diEdgeWeightThreshold});
  raise(TimeInWorkingdays != other.TimeInWorkingdays ||
            SelectedMetricExpression.Text() != other.SelectedMetricExpression.Text(),
        {diMetrics});
  // A moved slider raises only its own kind. Showing or hiding a slider, below, also raises
  // diEndUserSettings, because the controls offered to the user change with it.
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
  // Switching between icons and nothing is a matter of layout. Once start and end nodes come in or
  // go away, the graph itself has other nodes, so diAlgorithmSettings is raised whichever side has
  // them.
  if (ShowStartEnd != other.ShowStartEnd) {
    diff.Include(diLayout);
    if (ShowStartEnd == pgseNodes || other.ShowStartEnd == pgseNodes) diff.Include(diAlgorithmSettings);
  }
  // Colours and label expressions ask for new output only, with neither a new layout nor new
  // records. SameColor ignores the name of a colour reference, so a renamed colour does not
  // trigger this.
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
  // Changing to the extensive or the custom type may show metrics that the simple hint did not
  // need. Going back to the simple type raises diHints alone.
  if (NodeHintType != other.NodeHintType) {
    diff.Include(diHints);
    if (NodeHintType == pgnhExtensive || NodeHintType == pgnhCustom) diff.Include(diMetrics);
  }
  // Exactly one kind is raised: metrics when the extensive hints are chosen now, otherwise just
  // the end-user settings.
  if (EdgeHintType != other.EdgeHintType) diff.Include(EdgeHintType == pgehExtensive ? diMetrics : diEndUserSettings);
  raise(EllipseHint.Text() != other.EllipseHint.Text(), {diEllipseHint});
  // The metric on the edges always touches the size, and then exactly one further kind according
  // to how far it reaches: the layout if the edge widths follow it through emAuto, the JSON if it
  // decides which labels are most important, and otherwise the end-user settings.
  if (SliderState.EdgeMetricType != other.SliderState.EdgeMetricType) {
    diff.Include(diSize);
    if (WidthMetricType == emAuto)
      diff.Include(diLayout);
    else if (ShowEdgeLabels == pgldMostImportant)
      diff.Include(diJSON);
    else
      diff.Include(diEndUserSettings);
    // Comes in addition to the choice above: a change from emFreq to emMedianWT with emAuto widths
    // gives diSize, diLayout and diMetrics.
    if (IsMedianMetric(SliderState.EdgeMetricType)) diff.Include(diMetrics);
  }
  // A hidden bar needs no metric, so its type matters to the metrics only while ShowNodeBar is
  // set.
  if (NodeBarMetricType != other.NodeBarMetricType) {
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

// Not the same question as whether GetDifferences is empty. A different DefaultEdgeMetricType
// makes two settings unequal here but raises no kind there, while a moved slider in SliderState
// raises a kind there and is not looked at here. Choose the one that fits the purpose.
bool TProcessGraphSettings::operator==(const TProcessGraphSettings& other) const {
  // The base members compared here are exactly those whose difference the base reports.
  if (!TDashboardItemSettings::GetDifferences(other).Empty()) return false;
  // Compares references by UID only, so renaming an attribute does not make settings unequal.
  const auto sameRefs = [](const TEventLogSettings& a, const TEventLogSettings& b) {
    return a.CaseId.UID == b.CaseId.UID && a.Timestamp.UID == b.Timestamp.UID &&
           a.TimestampStart.UID == b.TimestampStart.UID && a.Activity.UID == b.Activity.UID &&
           a.Size.UID == b.Size.UID && a.EventOrder.UID == b.EventOrder.UID;
  };
  // Stricter than GetDifferences, which looks at the text alone: the same text with other scopes
  // or another HTML mode counts as a different expression here.
  const auto sameExpr = [](const TExpressionString& a, const TExpressionString& b) {
    return a.Settings() == b.Settings() && a.Text() == b.Text();
  };
  return sameRefs(EventLogSettings, other.EventLogSettings) && sameExpr(WeightThreshold, other.WeightThreshold) &&
         ShowStartEnd == other.ShowStartEnd && WidthMetricType == other.WidthMetricType &&
         NodeBarMetricType == other.NodeBarMetricType && ShowNodeBar == other.ShowNodeBar &&
         TimeInWorkingdays == other.TimeInWorkingdays && ShowMetricsButton == other.ShowMetricsButton &&
         GraphColorMode == other.GraphColorMode && ShowAB == other.ShowAB && GraphLayout == other.GraphLayout &&
         SelectedMetric == other.SelectedMetric && DefaultEdgeMetricType == other.DefaultEdgeMetricType &&
         DefaultComplexitySliderMode == other.DefaultComplexitySliderMode &&
         sameExpr(SelectedMetricExpression, other.SelectedMetricExpression) &&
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

// Picks out the settings the metrics depend on as a separate value, so a later change to this
// object does not reach it. A setting the metrics should newly follow has to be copied here too.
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
