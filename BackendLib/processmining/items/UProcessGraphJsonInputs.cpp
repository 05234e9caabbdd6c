/*
 * Turns the graph settings and the mining and layout outputs into the input structs behind the
 * graph's JSON: one for the settings object, one for the legend labels and one for the animation.
 * Mining and layout must have run before, because their results are read here and not computed.
 * The settings input is filled with finished values and display texts. The animation input instead
 * holds addresses and small reader lambdas, so records are looked up and formatted when a reader
 * is called. Fields that these functions cannot derive from their arguments stay at their
 * defaults.
 */
#include "processmining/items/UProcessGraphJsonInputs.h"

#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UModelSettings.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

TGraphSettingsJsonInput GraphSettingsJsonInputOf(const TProcessGraphSettings& settings,
                                                 const TTableItemGraphLayout::TOutput& layout,
                                                 const TDisplaySettings& applicationDisplay,
                                                 TPGraphSliderTypes sliderType, const IModelSettings* colors) {
  TGraphSettingsJsonInput in;
  // One lambda serves the five colours, so the choice between catalogue and stored value is made
  // in one place and a null colors is never dereferenced.
  const auto resolve = [colors](const TLUColor& color) { return colors ? colors->ResolveColor(color) : color.Color; };
  in.MetricColor = resolve(settings.MetricColor);
  in.ProcessAColor = resolve(settings.ProcessAColor);
  in.ProcessBColor = resolve(settings.ProcessBColor);
  in.CompliantColor = resolve(settings.CompliantColor);
  in.AdditionalColor = resolve(settings.AdditionalColor);
  // The input carries no reference to the action, just whether one is set: an empty UID means
  // none. AlwaysShowComplete below is reduced to a flag in the same way.
  in.HasEllipseAction = !settings.OnClickEllipseAction.UID.empty();
  in.HasNodeAction = !settings.OnClickNodeAction.UID.empty();
  in.ShowAnimationButton = settings.ShowAnimationButton;
  in.ShowLegend = settings.ShowLegend;
  in.NodeHintType = settings.NodeHintType.ToInt();
  in.EdgeHintType = settings.EdgeHintType.ToInt();
  in.AlwaysShowComplete = !settings.AlwaysShowComplete.UID.empty();
  in.ShowEdgeLabels = settings.ShowEdgeLabels;
  in.ShowStartEnd = settings.ShowStartEnd;
  in.WidthMetricType = settings.WidthMetricType;
  in.NodeBarMetricType = settings.NodeBarMetricType;
  in.ShowNodeBar = settings.ShowNodeBar;
  in.TimeInWorkingdays = settings.TimeInWorkingdays;
  in.ShowMetricsButton = settings.ShowMetricsButton;
  in.GraphColorMode = settings.GraphColorMode;
  in.ShowAB = settings.ShowAB;
  in.GraphLayout = settings.GraphLayout;
  in.SliderType = sliderType;
  in.ShowActivityPercentageSlider = settings.ShowActivityPercentageSlider;
  in.ShowEdgePercentageSlider = settings.ShowEdgePercentageSlider;
  in.ShowComplexitySlider = settings.ShowComplexitySlider;
  in.DefaultEdgeSliderPercentage = settings.DefaultEdgeSliderPercentage;
  in.DefaultActivitySliderPercentage = settings.DefaultActivitySliderPercentage;
  in.DefaultComplexitySliderPercentage = settings.DefaultComplexitySliderPercentage;
  // The current slider positions are passed on beside the Default percentages above, without
  // merging the two. A state of -1 next to a default of 100 leaves here as both numbers.
  const TProcessGraphEndUserSettings& state = settings.SliderState;
  in.ComplexitySliderAuto = state.ComplexitySliderAuto;
  in.AnimationsStartAtSameTime = state.AnimationsStartAtSameTime;
  in.AnimationDuration = state.AnimationDuration;
  in.EdgeFreqPercentage = state.EdgeFreqPercentage;
  in.ActivityFreqPercentage = state.ActivityFreqPercentage;
  in.ComplexitySliderPercentage = state.ComplexitySliderPercentage;
  // These come from the layout output and not from the settings, so layout must belong to the same
  // settings, or the flags and slider steps describe another graph.
  in.UsedEdgeMetric = layout.EdgeMetricType;
  in.HasValidSizeAttr = layout.HasValidSizeAttribute;
  in.IsCompare = layout.IsCompare;
  in.IsCompareRef = layout.IsCompareRef;
  in.ActivitySliderSteps = layout.ActivitySliderSteps;
  // The two ends of the percentage range, 0 and 100, are formatted here with the application's
  // display settings, so the input carries ready text.
  in.PercentageRangeDisplay = {FormatPercentageForDisplay(0, applicationDisplay),
                               FormatPercentageForDisplay(100, applicationDisplay)};
  in.FreqMinDisplay = FormatIntegerForDisplay(0, applicationDisplay);
  return in;
}

// Hands over the source text of the expressions; nothing is evaluated here.
TLegendLabelExpressions LegendLabelExpressionsOf(const TProcessGraphSettings& settings) {
  // An expression of blanks and comments only counts as none: its label is left out, not written empty.
  const auto text = [](const TExpressionString& expression) {
    return expression.IsEmpty() ? std::string() : expression.Text();
  };
  TLegendLabelExpressions labels;
  labels.ProcessA = text(settings.LabelExpressionProcessA);
  labels.ProcessB = text(settings.LabelExpressionProcessB);
  labels.ProcessBoth = text(settings.LabelExpressionProcessBoth);
  labels.Conforming = text(settings.LabelExpressionConforming);
  labels.Additional = text(settings.LabelExpressionAdditional);
  labels.Missing = text(settings.LabelExpressionMissing);
  return labels;
}

TAnimationJsonInput AnimationJsonInputOf(const TTableItemMineProcess::TOutput& mined,
                                         const TTableItemGraphLayout::TOutput& layout,
                                         const TProcessGraphSettings& settings,
                                         const TAnimationAttributes& attributes) {
  TAnimationJsonInput in;
  // Addresses, not copies: passing a temporary for mined or layout would leave these pointers
  // dangling once the call is over.
  in.EventLog = &mined.Result;
  in.Graph = &mined.Graph;
  in.HasColorModeCompare = layout.IsCompare;
  in.HasColorModeReference = layout.IsCompareRef;
  in.HasColorModeHighlight = layout.IsHighlight;
  in.HasValidSizeAttr = layout.HasValidSizeAttribute;
  in.HasValidTimestampStart = mined.Result.MinedCasesHasValidTimestampStart;
  in.NumberOfCasesInFilter = mined.Result.NumberOfCasesInFilter;
  in.ShownVariations = &layout.SelectedVariations;
  in.EllipseSizes = &layout.EllipseSizes;
  in.GraphColorMode = settings.GraphColorMode;
  in.AnimationsStartAtSameTime = settings.SliderState.AnimationsStartAtSameTime;
  // The item pointers are taken out of attributes first, so the lambdas capture the pointers by
  // value. The attributes struct itself may go away after the call; the items may not.
  const TTableItem* activity = attributes.Activity;
  const TTableItem* timestamp = attributes.Timestamp;
  const TTableItem* caseId = attributes.CaseId;
  // Both readers take a record number, but this one gives the index of the activity's value, while
  // TimeOfRecord gives the numeric value itself.
  in.ActivityOfRecord = [activity](int32_t record) { return activity->ValueIndexOfRecord(record); };
  in.TimeOfRecord = [timestamp](int32_t record) { return timestamp->NumericValueOfRecord(record); };
  // The two start readers form a pair: the first leads from a record to a value index, the second
  // from that index to the number. Without a start attribute both stay unset, so test before
  // calling them.
  if (const TTableItem* start = attributes.TimestampStart) {
    in.StartValueIndexOfRecord = [start](int32_t record) { return start->ValueIndexOfRecord(record); };
    in.StartValue = [start](int32_t valueIndex) { return start->NumericValue(valueIndex); };
  }
  // Takes a value of the case id item, not a record number like the readers above, and formats it
  // with that item's own display settings.
  in.CaseText = [caseId](int32_t value) { return caseId->ValueToDisplayString(value, caseId->DisplaySettings()); };
  if (const TTableItem* size = attributes.Size) {
    in.FormattedSize = [size](int32_t record) {
      return FormatDoubleForDataType(size, size->NumericValueOfRecord(record), size->DisplaySettings());
    };
  }
  return in;
}

}  // namespace DudizezAzevoz
