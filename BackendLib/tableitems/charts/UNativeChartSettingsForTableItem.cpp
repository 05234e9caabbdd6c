/*
 * Saves and loads a native chart's attribute choices and turns them into the render request that
 * the chart's values are computed from. The attributes sit together in Chart: tofromXML moves them
 * to or from the document, Assign copies them between settings, and CreateRenderSettings picks
 * from them. Along the way attribute UIDs are handed to a dependency callback, so the caller
 * learns which attributes its result rests on.
 */
#include "tableitems/charts/UNativeChartSettingsForTableItem.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TNativeChartRenderSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromEnum(node, ChartType, "ChartType", TNativeChartType(nctBarChart));
  ToFrom.tofromAttributeRefNode(node, ColorAttribute, "ColorAttribute");
  ToFrom.tofromBool(node, ShowCompareBar, "ShowCompareBar", false);
  ToFrom.tofromEnum(node, ChartMultiplicity, "ChartMultiplicity", TNativeChartMultiplicity(ncmSingle));
  ToFrom.tofromAttributeRefNode(node, SizeMetric, "SizeMetric");
}

// The count does not depend on the chart: it is the constant text "15", as a scalar integer
// expression over all records.
TExpressionString TNativeChartSettingsForTableItem::GetNumPeriodPreviousExpression() const {
  return TExpressionString({eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML}, "15");
}

// The type is pfpNone for any chart, yet the X axis attribute is still reported to the callback,
// even when its UID is empty.
TPeriodFilterPrevious TNativeChartSettingsForTableItem::GetPeriodPreviousType(const TTable& /*table*/,
                                                                              const TDependencyCallback& callback) const {
  callback(Chart.XAxisAttribute.UID);
  return pfpNone;
}

void TNativeChartSettingsForTableItem::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  // The base class uses the node itself and the chart's attributes go one level down. The child is
  // created when missing, so the calls below have a node to work on in both directions.
  const TBXMLNodePtr settings = node->GetOrAddChild("Settings");
  ToFrom.tofromAttributeRefNode(settings, Chart.XAxisAttribute, "XAxisAttribute");
  ToFrom.tofromAttributeRefNode(settings, Chart.YAxisAttribute, "YAxisAttribute");
  ToFrom.tofromAttributeRefNode(settings, Chart.ColorAttribute, "ColorAttribute");
  ToFrom.tofromAttributeRefNode(settings, Chart.ColumnAttribute, "ColumnAttribute");
  ToFrom.tofromAttributeRefNode(settings, Chart.RowAttribute, "RowAttribute");
}

// The base part is copied from any kind of source. Chart is copied only when the source is of this
// class too; otherwise it keeps the value it had.
void TNativeChartSettingsForTableItem::Assign(const TDashboardItemSettings& source) {
  if (&source == this) return;
  TDashboardItemSettings::Assign(source);
  if (const auto* chart = dynamic_cast<const TNativeChartSettingsForTableItem*>(&source)) Chart = chart->Chart;
}

TNativeChartRenderSettings TNativeChartSettingsForTableItem::CreateRenderSettings(
    const TTable& /*table*/, const TDependencyCallback& callback) const {
  callback(Chart.ColumnAttribute.UID);
  callback(Chart.RowAttribute.UID);
  callback(Chart.ColorAttribute.UID);
  callback(Chart.YAxisAttribute.UID);
  TNativeChartRenderSettings request;
  request.ChartType = nctBarChart;
  // The column attribute alone decides between grid and single chart: an empty UID gives
  // ncmSingle, whatever the row attribute is.
  request.ChartMultiplicity = Chart.ColumnAttribute.UID.empty() ? ncmSingle : ncmGrid;
  request.ColorAttribute = Chart.ColorAttribute;
  // Only the UID is taken over here, while the colour attribute above is copied whole, with its
  // name.
  request.SizeMetric.UID = Chart.YAxisAttribute.UID;
  return request;
}

}  // namespace DudizezAzevoz
