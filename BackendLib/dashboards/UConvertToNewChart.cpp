/*
 * Replaces a dashboard item that shows a view by a native chart with settings derived from that
 * view. The chart type is guessed first, from the view type or else from the levels, because it
 * decides which settings object is created and how the levels are spread over its axes. Colour and
 * metric are then filled in from the view's settings. Only when the chart is complete does it take
 * the item's place, after which references in the application and the session's active item move
 * to the new UID.
 */
#include "dashboards/UConvertToNewChart.h"

#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNativeChartSettings.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <memory>

namespace DudizezAzevoz {

namespace {

[[noreturn]] void ObjectIsNull() { throw lu::exception("Object is nullptr"); }

// An attribute of the view's table by UID; the broken reference stands for a deleted item of any table.
TTableItem* AttributeOfTable(IModelReader& application, const TTable* table, const TUID& uid) {
  TTableItem* item = application.MultiDataSet().GetAttributeByUIDNoCreate(uid);
  if (item == nullptr) return nullptr;
  // An attribute of another table counts as not found, so callers handle it like a missing one.
  // The broken reference is exempt from the table test.
  if (uid != TUID::BrokenReference() && item->Table() != table) return nullptr;
  return item;
}

// Accepts null, so the result of a failed lookup can be passed straight in. The test is made on
// the resolved item, not on the reference itself.
bool IsPeriodFilter(TTableItem* item) {
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
  return resolved != nullptr && dynamic_cast<TFilterPeriod*>(resolved->AsControl()) != nullptr;
}

// A level over dates with a norm band of two lines, or over a period filter, asks for a time axis.
bool AsksForHistory(const TViewLevel& level, TTableItem& attribute) {
  int32_t normLines = 0;
  for (const auto& overlay : level.Overlays)
    if (dynamic_cast<const TOverlayNormLine*>(overlay.get()) != nullptr) ++normLines;
  const TAttributeDataType type = attribute.DataType();
  const bool dates = type == adtDateTime || type == adtDate || type == adtTime;
  return normLines == 2 && (dates || IsPeriodFilter(&attribute));
}

// Explicit view types map directly or are refused with an exception. For the remaining types the
// levels decide, searched from last to first: one that asks for history is enough, and without one
// the result is a bar chart.
TNativeChartType GuessChartType(const TView& view, IModelReader& application, const TTable* table) {
  switch (view.QSViewType.ToInt()) {
    case qsScatterplot:
    case qsPie:
    case qsGannt:
    case qsTreemap:
    case qsList:
      throw lu::exception("Converting this type of chart to a new chart is not yet supported.");
    case qsHBar:
      return nctBarChart;
    case qsLine:
      return nctHistoryChart;
    case qsVBar:
    case qsDistribution:
      return nctDistributionChart;
    default:
      break;
  }
  const std::vector<TViewLevel*> levels = view.GetLevels();
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    const TUID uid = (*it)->GetAttributeRef().UID;
    if (uid.empty()) continue;
    TTableItem* attribute = AttributeOfTable(application, table, uid);
    // A level whose attribute is missing or belongs to another table stops the conversion, while a
    // level without an attribute is merely skipped.
    if (attribute == nullptr) ObjectIsNull();
    if (AsksForHistory(**it, *attribute)) return nctHistoryChart;
  }
  return nctBarChart;
}

lu::owning_ptr<TNativeChartSettingsBase> DefaultChartSettings(TNativeChartType type) {
  switch (type.ToInt()) {
    case nctHistoryChart:
      return std::make_unique<THistoryChartSettings>();
    case nctDistributionChart:
      return std::make_unique<TDistributionChartSettings>();
    // GuessChartType returns just three types, so this branch stands for the bar chart.
    default:
      return std::make_unique<TBarChartSettings>();
  }
}

// Walks the levels from last to first and gives each attribute to the first free role that fits; a
// filled role is not overwritten. Take drawn levels met in the order vertical A, horizontal B,
// vertical C. A bar chart puts A on the column and B on the X axis, and C finds no place. Other
// types put A on the X axis whatever its direction, then B on the row and C on the column.
void FillFromLevels(const TView& view, TNativeChartType type, TNativeChartSettingsBase& chart) {
  const TUID colorAttribute = view.GetColorAttribute();
  const std::vector<TViewLevel*> levels = view.GetLevels();
  for (auto it = levels.rbegin(); it != levels.rend(); ++it) {
    const TViewLevel& level = **it;
    const TUID uid = level.GetAttributeRef().UID;
    // Tested before the overlay check, so a level that draws nothing can still supply the bar
    // chart's colour. The level is then used up and takes no axis.
    if (type == nctBarChart && chart.ColorAttribute.UID.empty() && !colorAttribute.empty() && colorAttribute == uid) {
      chart.ColorAttribute = {uid, ""};
      continue;
    }
    // Only a level that draws something says where its attribute goes.
    if (uid.empty() || level.Overlays.size() == 0) continue;
    const TDirectionMethod direction = level.DirectionMethod;
    if (chart.XAxisAttribute.UID.empty() && (type != nctBarChart || direction == dirmHorizontal)) {
      chart.XAxisAttribute = {uid, ""};
    } else if (chart.ColumnAttribute.UID.empty() && direction == dirmVertical) {
      chart.ColumnAttribute = {uid, ""};
    } else if (type != nctBarChart && chart.RowAttribute.UID.empty() && direction == dirmHorizontal) {
      chart.RowAttribute = {uid, ""};
    }
  }
}

// The custom size expression as a record of its own, for the reference scan.
class TSerializeUserExpression : public ISerializeBase {
 public:
  // Held by value, so the scan works on this copy and not on the view's own expression.
  explicit TSerializeUserExpression(const TExpressionString& expression) : FExpression(expression) {}
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override {
    ToFrom.tofromExpressionString(node, FExpression, "expression", "");
  }

 private:
  TExpressionString FExpression;
};

}  // namespace

// Finds the metric, control selector or switch that the custom size expression refers to. Each
// match overwrites the previous one, so if the scan reports metric A, plain attribute B and switch
// C, the result is C. Without a match it is an empty UID.
TUID FindMetric(const TView& view, IModelReader& application) {
  TSerializeUserExpression record(view.Settings.UserSizeExpression);
  TMultiDataSet& dataSet = application.MultiDataSet();
  TUID result;
  application.ScanObjectUses(record, [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                                         TLoadSaveContext*) {
    if (kind != ltAttribute || uid.empty()) return;
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
    TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
    if (resolved == nullptr) return;
    if (dynamic_cast<TTableItemMetric*>(resolved) != nullptr || dynamic_cast<TControlSelector*>(resolved) != nullptr ||
        dynamic_cast<TTableItemSwitch*>(resolved) != nullptr)
      result = item->UID();
  });
  return result;
}

// The item must belong to a dashboard and hold a view with a model, else this throws. After a
// successful return the caller must no longer use the item.
void ConvertToNewChart(TDashboardItemView& item) {
  TView* view = item.FView.get();
  TDashboard* dashboard = item.GetDashboard();
  if (view == nullptr || dashboard == nullptr || !view->HasModel()) ObjectIsNull();
  // Copies: the view item that holds the roles is destroyed below.
  IModelReader& application = *view->ModelReader();
  IModelEditor* editor = view->ModelEditor();
  IModelSession* session = view->ModelSession();
  const TTable* itemTable = item.GetTable();
  auto chart = std::make_unique<TDashboardItemNativeChart>(dashboard, item.Name, item.Position,
                                                           itemTable != nullptr ? itemTable->UID() : TUID());
  chart->Assign(item, true);
  chart->Settings.Assign(view->Settings);
  // Cleared after the copy, so the view's value does not carry over to the chart.
  chart->Settings.AlwaysShowComplete = {};

  TTable* table = view->GetTable();
  // Throws for view types that cannot be converted; the old item is still in the dashboard at this
  // point.
  const TNativeChartType type = GuessChartType(*view, application, table);
  lu::owning_ptr<TNativeChartSettingsBase> settings = DefaultChartSettings(type);
  const TViewSettings& viewSettings = view->Settings;
  if (auto* bar = dynamic_cast<TBarChartSettings*>(settings.get()))
    bar->CompareBar = viewSettings.GetPeriodPreviousType(*table, NoDependencyTracking) == pfpCompare;
  if (type != nctHistoryChart && viewSettings.ColorMethod == cmSingle) settings->SingleColor = viewSettings.Color;
  // A bar chart gets its colour in FillFromLevels instead, and only if one of the levels uses that
  // attribute.
  if (type != nctBarChart) settings->ColorAttribute = {view->GetColorAttribute(), ""};
  FillFromLevels(*view, type, *settings);
  // Without a custom size expression there is nothing to search, and the Y axis attribute stays
  // empty.
  settings->YAxisAttribute = {viewSettings.UserSizeMethod == usersizeCustom ? FindMetric(*view, application) : TUID(),
                              ""};
  // Fallback for when neither the view's colour attribute nor a level has supplied one.
  if (settings->ColorAttribute.UID.empty() && !viewSettings.ColorAttribute.UID.empty())
    settings->ColorAttribute = {viewSettings.ColorAttribute.UID, ""};
  // Periods are the chart's own axis: a period filter does not colour it.
  if (!settings->ColorAttribute.UID.empty() &&
      IsPeriodFilter(AttributeOfTable(application, table, settings->ColorAttribute.UID)))
    settings->ColorAttribute = {};
  chart->Settings.SetChartSettings(std::move(settings));
  chart->FUID = TUID::CreateUnique();

  // Both UIDs are copied before the replacement, which destroys the item and leaves the chart
  // pointer moved from.
  const TUID oldUID = item.UID();
  const TUID newUID = chart->UID();
  // The view item is destroyed here.
  dashboard->ReplaceDashboardItem(oldUID, std::move(chart));
  // Runs once the chart is in the dashboard, so the redirected references and the active item name
  // an item that is already there.
  editor->ReplaceApplicationUIDs({{oldUID, newUID}}, TReplaceOptions());
  session->SetActiveDashboardItemRef(newUID, aiDashboardItem);
}

}  // namespace DudizezAzevoz
