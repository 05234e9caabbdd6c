/*
 * Stores, copies and compares the settings of a process graph. One pair of methods serves both
 * loading and saving: tofromXML goes by entry name with a default for each value, while
 * tofromStream goes purely by position and format version. Assign copies from another settings
 * object, GetDifferences translates changed members into the kinds of work they call for, and
 * operator== answers plain equality. The member lists are written out by hand in each of these, so
 * a new setting has to be added to every list it concerns. The slider state has its own XML method
 * but travels inside the settings' stream.
 */
#include "dashboards/UProcessGraphSettings.h"

#include "UAssert.h"
#include "UStreams.h"
#include "dashboards/UOverlay.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <cmath>

namespace DudizezAzevoz {

namespace {

// These expressions see only the all-records scope and produce no HTML; just the return type
// varies between them.
TExpressionStringSettings ScalarSettings(TExprReturnType type) {
  return {eslScalar, type, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

// The case-set expressions are evaluated per case node of a level tree: they take the tree scopes.
TExpressionStringSettings PlainSettings() {
  return {eslScalar, ertAny, TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions},
          genNoHTML};
}

// The typed default lets callers pass a bare enumerator such as emFreq, where the direct
// tofromEnum calls convert theirs first.
void tofromMetric(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TEdgeMetric& metric, const std::string& name,
                  TEdgeMetric def) {
  ToFrom.tofromEnum(node, metric, name, def);
}

}  // namespace

// Each expression gets its evaluation settings here, with an empty text. The stream carries only
// texts, so the settings chosen here stay in force for expressions loaded from it.
TProcessGraphSettings::TProcessGraphSettings()
    : WeightThreshold(ScalarSettings(ertInteger), ""),
      SelectedMetricExpression(ScalarSettings(ertString), ""),
      HighlightRefExp(PlainSettings(), ""),
      ProcessAExpr(PlainSettings(), ""),
      ProcessBExpr(PlainSettings(), ""),
      EllipseHint(ScalarSettings(ertString), ""),
      NodeHint(ScalarSettings(ertString), ""),
      LabelExpressionProcessA(ScalarSettings(ertAny), ""),
      LabelExpressionProcessB(ScalarSettings(ertAny), ""),
      LabelExpressionProcessBoth(ScalarSettings(ertAny), ""),
      LabelExpressionConforming(ScalarSettings(ertAny), ""),
      LabelExpressionAdditional(ScalarSettings(ertAny), ""),
      LabelExpressionMissing(ScalarSettings(ertAny), "") {
  // The five colours start as custom colours with all ARGB bits set, which is opaque white, until
  // a load or an assignment replaces them.
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor}) {
    color->Color = 0xFFFFFFFF;
    color->Type = cmCustom;
  }
}

// The quoted names are the stored format: renaming one cuts off the values saved under it. The
// defaults belong to the format too, since changing one can change how a stored document without
// that entry is read. The base part is handled first, on the same node.
void TProcessGraphSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  // The stored names end in AttributeName although the members are called CaseId, Activity and so
  // on. The stored spelling is the one that has to stay.
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.CaseId, "CaseIdAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Activity, "ActivityAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Timestamp, "TimestampAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.TimestampStart, "TimestampStartAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.Size, "SizeAttributeName");
  ToFrom.tofromAttributeRefNode(node, EventLogSettings.EventOrder, "EventOrderAttributeName");
  ToFrom.tofromAttributeRefNode(node, CaseColorAttributeName, "CaseColorAttributeName");
  ToFrom.tofromAttributeRefNode(node, ActivityColorAttributeName, "ActivityColorAttributeName");
  ToFrom.tofromExpressionString(node, NodeHint, "NodeHint", "");
  ToFrom.tofromBool(node, AllowSelections, "AllowSelections", true);
  ToFrom.tofromExpressionString(node, EllipseHint, "EllipseHint", "");
  ToFrom.tofromExpressionString(node, WeightThreshold, "WeightThreshold", "");
  ToFrom.tofromEnum(node, ShowStartEnd, "ShowStartEnd", TPGraphShowStartEnd(pgseIcons));
  tofromMetric(ToFrom, node, WidthMetricType, "WidthMetricType", emFreq);
  tofromMetric(ToFrom, node, NodeBarMetricType, "NodeBarMetricType", emFreq);
  ToFrom.tofromBool(node, ShowNodeBar, "ShowNodeBar", false);
  ToFrom.tofromBool(node, TimeInWorkingdays, "TimeInWorkingdays", false);
  ToFrom.tofromBool(node, ShowMetricsButton, "ShowMetricsButton", true);
  ToFrom.tofromEnum(node, GraphColorMode, "GraphColorMode", TPGraphColorMode(pgcmDefault));
  ToFrom.tofromEnum(node, ShowAB, "ShowAB", TPGraphShowAB(pgabShowBoth));
  // GraphLayout is held as an integer, not an enum, so it passes through XML as a plain number.
  // The stream form hands it on with a count of 3. ShowEdgeLabels is treated the same way in both.
  ToFrom.tofromInt(node, GraphLayout, "GraphLayout", pglVertical);
  tofromMetric(ToFrom, node, SelectedMetric, "SelectedMetric", emCaseFreq);
  ToFrom.tofromExpressionString(node, SelectedMetricExpression, "SelectedMetricExpression", "");
  ToFrom.tofromExpressionString(node, HighlightRefExp, "HighlightRefExp", "");
  ToFrom.tofromExpressionString(node, ProcessAExpr, "ProcessAExpr", "");
  ToFrom.tofromExpressionString(node, ProcessBExpr, "ProcessBExpr", "");
  ToFrom.tofromStringSetting(node, NoCasesMessage, "NoCasesMessage", "");
  ToFrom.tofromBool(node, ShowActivityPercentageSlider, "ShowActivityPercentageSlider", false);
  // The activity and edge percentages are whole numbers, the complexity percentage is a double.
  // The stream follows this with 32 bits for the first two and 64 for the last, so changing a
  // member's type also changes the stored form.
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
  // The defaults here are named colour constants, not the white set by the constructor, so
  // settings read from XML can differ from freshly constructed ones even when no colour was
  // stored.
  ToFrom.tofromColor(node, MetricColor, "MetricColor", ProcessGraphMetricColor);
  ToFrom.tofromColor(node, ProcessAColor, "ProcessAColor", ProcessGraphProcessAColor);
  ToFrom.tofromColor(node, ProcessBColor, "ProcessBColor", ProcessGraphProcessBColor);
  ToFrom.tofromColor(node, CompliantColor, "CompliantColor", ProcessGraphCompliantColor);
  ToFrom.tofromColor(node, AdditionalColor, "AdditionalColor", ProcessGraphAdditionalColor);
  ToFrom.tofromEnum(node, NodeHintType, "NodeHintType", TPGraphNodeHintType(pgnhSimple));
  ToFrom.tofromEnum(node, EdgeHintType, "EdgeHintType", TPGraphEdgeHintType(pgehSimple));
}

// The default of -1 lies outside the range of a percentage, so it can be told apart from every
// real slider position, 0 included. TProcessGraphSettings::tofromXML does not call this method, so
// the slider state has to be passed through XML separately.
void TProcessGraphSliderState::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromInt(node, ActivityFreqPercentage, "ActivityFreqPercentage", -1);
  ToFrom.tofromInt(node, EdgeFreqPercentage, "EdgeFreqPercentage", -1);
  ToFrom.tofromBool(node, AnimationsStartAtSameTime, "AnimationsStartAtSameTime", false);
  tofromMetric(ToFrom, node, EdgeMetricType, "EdgeMetricType", emCaseFreq);
  ToFrom.tofromDouble(node, AnimationDuration, "AnimationDuration", 20.0);
  ToFrom.tofromDouble(node, ComplexitySliderPercentage, "ComplexitySliderPercentage", -1);
  ToFrom.tofromBool(node, ComplexitySliderAuto, "ComplexitySliderAuto", false);
}

// The source may belong to another kind of dashboard item. Then only the base part is copied and
// the graph members here keep their values. SliderState is not copied from a graph source either,
// so the target keeps its own slider positions.
void TProcessGraphSettings::Assign(const TDashboardItemSettings& source) {
  TDashboardItemSettings::Assign(source);
  const auto* graph = dynamic_cast<const TProcessGraphSettings*>(&source);
  if (!graph) return;
  EventLogSettings = graph->EventLogSettings;
  // Expressions are assigned as whole objects rather than by text, which matters because
  // operator== compares their settings as well.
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
// This flag went later than the members above, so it needs its own limit. A form of version 160,
// for example, no longer has the earlier members but still holds this one byte.
constexpr int32_t MajorProcessGraphSettingsWithoutLegacyFlag = 180;

// A flag takes one byte. On reading, any non-zero byte becomes true; on writing, the value simply
// gets itself back.
void tofromByte(const TLoadSave& ToFrom, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ToFrom.tofromBinary8(stream, byte);
  value = byte != 0;
}

// The count is the number of valid values starting at 0, so 3 stands for 0 to 2, and 1 leaves only
// 0. The helper returns the number, which is why it is assigned back.
void tofromBoundedInt(const TLoadSave& ToFrom, TStream& stream, int32_t& value, int32_t count) {
  value = tofromStreamEnumNumber(ToFrom, stream, value, count);
}

// The reference's UID, the ARGB value and the colour type.
void tofromBinaryColor(const TLoadSave& ToFrom, TStream& stream, TLUColor& color) {
  // The stream call takes a signed number, so the colour goes through a signed copy with the same
  // bits: 0xFFFFFFFF travels as -1 and comes back as 0xFFFFFFFF.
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

// The comparison is exact, with no tolerance. NaN differs even from itself, so settings that hold
// one are unequal to their own copy.
bool DoublesDiffer(double a, double b) { return !(a == b); }

// GetDifferences adds diMetrics when one of these two is newly in use; a change to another metric
// brings only the display kinds.
bool IsMedianMetric(TEdgeMetric metric) { return metric == emMedianCustom || metric == emMedianWT; }

}  // namespace

// Nothing in the stream is named, so order and width are the format. Moving a line, or adding one
// without a version check, makes every later value of an existing stream be read from the wrong
// place. The same sequence serves both directions.
void TProcessGraphSettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  TDashboardItemSettings::tofromStream(ToFrom, stream);
  const bool legacy = ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyMembers);
  // Stands in for positions that no member uses. It stays false on writing, so those bytes are 0,
  // and whatever is read into it is ignored.
  bool reserved = false;
  tofromByte(ToFrom, stream, reserved);
  if (legacy) {
    // Four 32-bit values, 16 bytes in all, must be passed over here to reach ConstrainEdges in an
    // older form. The four single bytes after it are passed over in the same way.
    for (int32_t i = 0; i < 4; ++i) {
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
  tofromBoundedInt(ToFrom, stream, ShowEdgeLabels, 3);
  tofromStreamEnum(ToFrom, stream, ShowStartEnd);
  if (legacy) {
    // A count of 1 allows no value but 0 at this position.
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
  // The text is handed over by reference, so reading fills it in place and leaves the expression's
  // settings alone. The other expressions in the stream work the same way.
  ToFrom.tofromBinaryString(stream, EllipseHint.Text());
  tofromBoundedInt(ToFrom, stream, GraphLayout, 3);
  tofromByte(ToFrom, stream, reserved);
  // The colours follow each other in exactly this order, with reference, value and type for each,
  // so the list must not be rearranged.
  for (TLUColor* color : {&MetricColor, &ProcessAColor, &ProcessBColor, &CompliantColor, &AdditionalColor})
    tofromBinaryColor(ToFrom, stream, *color);
  ToFrom.tofromBinaryString(stream, ExtraDotOptions);
  // Only the UIDs travel, not the names. The order differs from the XML method, with the
  // timestamps ahead of the activity; that is harmless there, where entries have names, but fixed
  // here.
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
  // The stream has a place for this metric but the settings have no member for it: emCaseFreq is
  // written, and the value read is dropped.
  TEdgeMetric defaultEdgeMetricType = emCaseFreq;
  tofromStreamEnum(ToFrom, stream, defaultEdgeMetricType);
  tofromStreamEnum(ToFrom, stream, SelectedMetric);
  tofromStreamEnum(ToFrom, stream, WidthMetricType);
  tofromStreamEnum(ToFrom, stream, NodeBarMetricType);
  ToFrom.tofromBinaryString(stream, NoCasesMessage);
  // The slider state is written out member by member in the middle of the settings, so a change to
  // TProcessGraphSliderState that should be streamed has to be made here too.
  ToFrom.tofromBinary32(stream, SliderState.ActivityFreqPercentage);
  ToFrom.tofromBinary32(stream, SliderState.EdgeFreqPercentage);
  tofromByte(ToFrom, stream, SliderState.AnimationsStartAtSameTime);
  tofromStreamEnum(ToFrom, stream, SliderState.EdgeMetricType);
  ToFrom.tofromBinary64(stream, SliderState.AnimationDuration);
  ToFrom.tofromBinary64(stream, SliderState.ComplexitySliderPercentage);
  tofromByte(ToFrom, stream, SliderState.ComplexitySliderAuto);
  ToFrom.tofromBinaryString(stream, WeightThreshold.Text());
  tofromByte(ToFrom, stream, ShowEdgesBelowThreshold);
  // Passing over this byte at the wrong version would shift everything from ShowComplexitySlider
  // onwards by one byte.
  if (ToFrom.excludesMajor(MajorProcessGraphSettingsWithoutLegacyFlag)) {
    bool dropped = false;
    tofromByte(ToFrom, stream, dropped);
  }
  // Another position without a member: 0 is written, and the value read is bounded to two choices
  // and then dropped.
  int32_t defaultComplexitySliderMode = 0;
  tofromByte(ToFrom, stream, ShowComplexitySlider);
  ToFrom.tofromBinary64(stream, DefaultComplexitySliderPercentage);
  tofromBoundedInt(ToFrom, stream, defaultComplexitySliderMode, 2);
  ToFrom.tofromBinary32(stream, CompSliderMinNumEdgesAlwaysVisible);
  ToFrom.tofromBinary64(stream, CompSliderProportionOfMainPath);
  ToFrom.tofromBinary32(stream, CompSliderMaxNumEdgeInitiallyVisible);
}

// Treats this object as the new settings and the argument as the old ones. Several rules look only
// at the new value, so swapping the two can change the answer: going from a simple to an extensive
// node hint gives diHints and diMetrics, going back gives just diHints.
TDashboardItemDifferencesSet TProcessGraphSettings::GetDifferences(const TDashboardItemSettings& otherSettings) const {
  TDashboardItemDifferencesSet diff = TDashboardItemSettings::GetDifferences(otherSettings);
  // A change of records found by the base also affects the tree. The assertion then demands that
  // the base reports either nothing or a set with diRecords in it, so a new kind of base
  // difference must be handled here first. Both lines have to run before this method adds kinds of
  // its own.
  if (diff.Contains(diRecords)) diff.Include(diTree);
  LU_ASSERT_MSG(diff.Empty() || diff.Contains(diRecords), "Unhandled diff");
  const auto* otherGraph = dynamic_cast<const TProcessGraphSettings*>(&otherSettings);
  // Against another kind of item there are no graph members to compare, so the broad kinds are
  // raised and the method ends.
  if (!otherGraph) {
    diff.Include(diRecords);
    diff.Include(diOverallGraphConstraints);
    return diff;
  }
  const TProcessGraphSettings& other = *otherGraph;
  // Kinds gather in a set, so raising one twice does no harm and the rules below may stand in any
  // order.
  const auto raise = [&](bool differs, std::initializer_list<TDashboardItemDifferences> kinds) {
    if (!differs) return;
    for (TDashboardItemDifferences kind : kinds) diff.Include(kind);
  };
  const TEventLogSettings& mine = EventLogSettings;
  const TEventLogSettings& theirs = other.EventLogSettings;
  // These references decide which events form a case and how they are ordered, so a change reaches
  // the constraints on the whole graph as well as the records. References are compared by UID, so
  // a mere change of name raises nothing.
  raise(mine.CaseId.UID != theirs.CaseId.UID || mine.Timestamp.UID != theirs.Timestamp.UID ||
            mine.TimestampStart.UID != theirs.TimestampStart.UID || mine.Activity.UID != theirs.Activity.UID ||
            mine.EventOrder.UID != theirs.EventOrder.UID,
        {diRecords, diOverallGraphConstraints});
  // Kept apart from the references above because the size calls for new records but leaves the
  // overall constraints as they are.
  raise(mine.Size.UID != theirs.Size.UID, {diRecords});
  // Only the texts of expressions are compared in this method. A difference in an expression's
  // settings alone goes unreported here, though operator== sees it.
  raise(HighlightRefExp.Text() != other.HighlightRefExp.Text() || ProcessAExpr.Text() != other.ProcessAExpr.Text() ||
            ProcessBExpr.Text() != other.ProcessBExpr.Text() || GraphColorMode != other.GraphColorMode,
        {diRecords});
  raise(CompSliderMinNumEdgesAlwaysVisible != other.CompSliderMinNumEdgesAlwaysVisible ||
            DoublesDiffer(CompSliderProportionOfMainPath, other.CompSliderProportionOfMainPath) ||
            CompSliderMaxNumEdgeInitiallyVisible != other.CompSliderMaxNumEdgeInitiallyVisible,
        {diRecords});
  // These three shape the drawing but not its data, so a new layout is enough. A change of
  // GraphLayout goes further and raises the layout engine and the overall constraints.
  raise(ShowEdgeLabels != other.ShowEdgeLabels || ExtraDotOptions != other.ExtraDotOptions ||
            ConstrainEdges != other.ConstrainEdges,
        {diLayout});
  raise(GraphLayout != other.GraphLayout, {diLayoutEngine, diOverallGraphConstraints});
  // The choice of what to show of A and B also touches the edge and complexity sliders, but not
  // the activity slider.
  raise(ShowAB != other.ShowAB, {diLayout, diEdgeFreqPercentage, diComplexitySliderPercentage});
  if (ShowNodeBar != other.ShowNodeBar) {
    diff.Include(diLayout);
    // Median values are asked for only when the bar has just been switched on. Switching it off,
    // or showing it with another metric, needs no more than a layout.
    if (ShowNodeBar && IsMedianMetric(NodeBarMetricType)) diff.Include(diMetrics);
  }
  if (WidthMetricType != other.WidthMetricType) {
    diff.Include(diLayout);
    // The width has no flag that hides it, so the metric alone decides here.
    if (IsMedianMetric(WidthMetricType)) diff.Include(diMetrics);
  }
  raise(ShowEdgesBelowThreshold != other.ShowEdgesBelowThreshold ||
            WeightThreshold.Text() != other.WeightThreshold.Text(),
        {diEdgeWeightThreshold});
  raise(TimeInWorkingdays != other.TimeInWorkingdays ||
            SelectedMetricExpression.Text() != other.SelectedMetricExpression.Text(),
        {diMetrics});
  raise(SliderState.ActivityFreqPercentage != other.SliderState.ActivityFreqPercentage, {diActivityFreqPercentage});
  // Moving a slider raises just its percentage kind, while showing or hiding it raises
  // diEndUserSettings as well. The edge and complexity sliders below follow the same pattern.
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
  // Both sides are checked here, unlike in the median rules, because entering and leaving
  // pgseNodes both change the algorithm settings. A switch between two other modes needs only a
  // layout.
  if (ShowStartEnd != other.ShowStartEnd) {
    diff.Include(diLayout);
    if (ShowStartEnd == pgseNodes || other.ShowStartEnd == pgseNodes) diff.Include(diAlgorithmSettings);
  }
  // Colours and label expressions end up in the JSON alone, so a change to them raises neither
  // records nor layout.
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
  if (NodeHintType != other.NodeHintType) {
    diff.Include(diHints);
    // Only the new type counts: extensive and custom hints need metrics, while a return to a
    // simple hint just renews the hints.
    if (NodeHintType == pgnhExtensive || NodeHintType == pgnhCustom) diff.Include(diMetrics);
  }
  // Exactly one kind is raised: metrics when the new hint is extensive, otherwise the end-user
  // settings.
  if (EdgeHintType != other.EdgeHintType) diff.Include(EdgeHintType == pgehExtensive ? diMetrics : diEndUserSettings);
  raise(EllipseHint.Text() != other.EllipseHint.Text(), {diEllipseHint});
  // The size kind is raised in any case, then one of three follows, from the widest effect to the
  // smallest. An automatic width follows this metric and needs a layout, most-important edge
  // labels need new JSON, and otherwise the end-user settings suffice. With an automatic width and
  // a change to emMedianWT the result is diSize, diLayout and diMetrics.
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
  // While the bar is hidden its metric is only a stored choice, so even a median raises nothing
  // beyond the end-user settings.
  if (NodeBarMetricType != other.NodeBarMetricType) {
    diff.Include(diEndUserSettings);
    if (ShowNodeBar && IsMedianMetric(NodeBarMetricType)) diff.Include(diMetrics);
  }
  // These affect only what the end user sees or can click, so neither records, layout nor metrics
  // are raised for them.
  raise(ShowMetricsButton != other.ShowMetricsButton || NoCasesMessage != other.NoCasesMessage ||
            OnClickEllipseAction.UID != other.OnClickEllipseAction.UID ||
            OnClickNodeAction.UID != other.OnClickNodeAction.UID || ShowAnimationButton != other.ShowAnimationButton ||
            ShowLegend != other.ShowLegend,
        {diEndUserSettings});
  return diff;
}

// Not the same as an empty GetDifferences. Expression settings and the default slider percentages
// count here but raise no difference there, whereas SliderState is left out here and does raise
// differences. The base's GetDifferences is called by its qualified name, so the override above
// does not run.
bool TProcessGraphSettings::operator==(const TProcessGraphSettings& other) const {
  // The base members compared here are exactly those whose difference the base reports.
  if (!TDashboardItemSettings::GetDifferences(other).Empty()) return false;
  // References are equal when their UIDs are; their names play no part, as in GetDifferences.
  const auto sameRefs = [](const TEventLogSettings& a, const TEventLogSettings& b) {
    return a.CaseId.UID == b.CaseId.UID && a.Timestamp.UID == b.Timestamp.UID &&
           a.TimestampStart.UID == b.TimestampStart.UID && a.Activity.UID == b.Activity.UID &&
           a.Size.UID == b.Size.UID && a.EventOrder.UID == b.EventOrder.UID;
  };
  // Equal texts are not enough: the return type and scopes in the settings also decide what an
  // expression yields.
  const auto sameExpr = [](const TExpressionString& a, const TExpressionString& b) {
    return a.Settings() == b.Settings() && a.Text() == b.Text();
  };
  // The chain stops at the first mismatch. A member missing from it is simply not compared and
  // nothing reports that, so extend it along with the class.
  return sameRefs(EventLogSettings, other.EventLogSettings) && sameExpr(WeightThreshold, other.WeightThreshold) &&
         ShowStartEnd == other.ShowStartEnd && WidthMetricType == other.WidthMetricType &&
         NodeBarMetricType == other.NodeBarMetricType && ShowNodeBar == other.ShowNodeBar &&
         TimeInWorkingdays == other.TimeInWorkingdays && ShowMetricsButton == other.ShowMetricsButton &&
         GraphColorMode == other.GraphColorMode && ShowAB == other.ShowAB && GraphLayout == other.GraphLayout &&
         SelectedMetric == other.SelectedMetric &&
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
         ShowLegend == other.ShowLegend && NodeHintType == other.NodeHintType &&
         EdgeHintType == other.EdgeHintType && OnClickEllipseAction.UID == other.OnClickEllipseAction.UID &&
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

// Hands out a copy of the settings that bear on metrics, so later changes to this object do not
// reach a result already returned. Fields not set here keep the initial values of
// TGraphMetricSettings.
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
