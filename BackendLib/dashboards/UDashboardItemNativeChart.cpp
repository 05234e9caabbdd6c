/*
 * Keeps the settings of a native chart and the dashboard item that carries them. The settings add
 * one owned, polymorphic chart object to the table and filter settings of their base; the registry
 * makes that object from a type name on loading and from an existing object on copying. A change
 * of chart kind replaces the object, so a reference from ChartSettings() must be fetched again
 * after a load, an Assign or SetChartSettings. The item loads, saves and copies its base members
 * first and then these settings, and its JSON names the current kind.
 */
#include "dashboards/UDashboardItemNativeChart.h"

#include "UAssert.h"
#include "controls/UFilterPeriod.h"
#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// The argument is known only by its base class, so the registry first makes an object of the same
// dynamic kind and Assign then fills it. A bar chart thus gives a second, independent bar chart,
// and source and copy share no chart object.
lu::owning_ptr<TNativeChartSettingsBase> CopyOfKind(const TNativeChartSettingsBase& chart) {
  lu::owning_ptr<TNativeChartSettingsBase> copy = NativeChartSettingsRegistry().CreateByType(&chart);
  copy->Assign(chart);
  return copy;
}

}  // namespace

TNativeChartSettings::TNativeChartSettings() : FChartSettings(std::make_unique<TBarChartSettings>()) {}

TNativeChartSettings::TNativeChartSettings(const TNativeChartSettings& other)
    : TDashboardItemSettings(other), FChartSettings(CopyOfKind(*other.FChartSettings)) {}

TNativeChartSettings::~TNativeChartSettings() = default;

// Takes ownership and destroys the former chart settings. The assertion keeps the pointer
// non-null, which ChartSettings() relies on when it dereferences without a check.
void TNativeChartSettings::SetChartSettings(lu::owning_ptr<TNativeChartSettingsBase> chart) {
  LU_ASSERT(chart);
  FChartSettings = std::move(chart);
}

TExpressionString TNativeChartSettings::GetNumPeriodPreviousExpression() const {
  return TExpressionString({eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML}, "15");
}

// The period test comes before the compare bar: a bar chart with CompareBar set and a period
// filter on its X axis gives pfpXPrevious, not pfpCompare. An X axis that is not found, or is no
// period filter, falls through to the bar test.
TPeriodFilterPrevious TNativeChartSettings::GetPeriodPreviousType(const TTable& table,
                                                                  const TDependencyCallback& callback) const {
  // Reported before the lookup, so the caller learns of the dependency even when the attribute is
  // not found in the table or the globals.
  const TUID& xAxis = FChartSettings->XAxisAttribute.UID;
  callback(xAxis);
  if (TTableItem* item = table.FindAttributeByUID(xAxis, loSearchCurrentTableAndGlobals)) {
    // The test is on the resolved item, so an axis that refers to a period filter through another
    // item counts too. The filter's own UID is then reported beside the axis's, because the answer
    // depends on both.
    if (TTableItem* period = dynamic_cast<TFilterPeriod*>(item->ResolvedItem())) {
      callback(period->UID());
      return pfpXPrevious;
    }
  }
  const auto* bar = dynamic_cast<const TBarChartSettings*>(FChartSettings.get());
  return bar != nullptr && bar->CompareBar ? pfpCompare : pfpNone;
}

void TNativeChartSettings::tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) {
  TDashboardItemSettings::tofromXML(ToFrom, node);
  const TBXMLNodePtr settings = MemberChild(ToFrom, node, "Settings");
  if (!ToFrom.isSaving()) {
    // An unknown kind fails here and leaves the chart settings as they were.
    const TBXMLNodePtr type = settings->FindChild("$type");
    FChartSettings = NativeChartSettingsRegistry().CreateByTypeName(type ? type->Value() : std::string());
  }
  // Serves both directions. On loading the object was made just above, so no value of the former
  // chart kind survives in it.
  FChartSettings->tofromXML(ToFrom, settings);
}

void TNativeChartSettings::Assign(const TDashboardItemSettings& source) {
  if (&source == this) return;
  TDashboardItemSettings::Assign(source);
  if (const auto* chart = dynamic_cast<const TNativeChartSettings*>(&source))
    FChartSettings = CopyOfKind(*chart->FChartSettings);
}

// Saves into a temporary document in memory and loads a new object from it, so the clone holds
// what the document form carries and defaults for the rest. The new object starts as a bar chart
// and takes its real kind from the load.
std::unique_ptr<TNativeChartSettings> TNativeChartSettings::Clone() {
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr root = document->DocumentElementByName("LumoraProjectFile");
  tofromXML(WriteVersionInfo(*document, lseSaveXML), root);
  TLoadSave load(lseLoadXML, TVersionSet(), TVersionSet());
  // The version info written by the save must be read back before loading, since the load starts
  // with empty version sets.
  load.FromVersionInfo(*document);
  auto clone = std::make_unique<TNativeChartSettings>();
  clone->tofromXML(load, root);
  return clone;
}

TUID TNativeChartSettings::ColumnAttributeUID() const { return ChartSettings().ColumnAttribute.UID; }

TUID TNativeChartSettings::RowAttributeUID() const { return ChartSettings().RowAttribute.UID; }

TUID TNativeChartSettings::YAxisAttributeUID() const { return ChartSettings().YAxisAttribute.UID; }

// A bar chart offers its X axis whatever its layout. A history or distribution chart offers its
// row attribute, but only when its multiplicity is a grid; otherwise there is no such axis and the
// result is empty.
std::optional<INativeChartAxes::TDuplicableAxis> TNativeChartSettings::DuplicableAxis(
    TMultiDataSet& dataSet, const TDependencyCallback& callback) const {
  TTable* table = GetTable(dataSet);
  const TNativeChartSettingsBase& chart = ChartSettings();
  switch (chart.ChartType()) {
    case nctBarChart:
      return TDuplicableAxis{table, chart.XAxisAttribute.UID};
    case nctHistoryChart:
    case nctDistributionChart:
      if (GetChartMultiplicity(chart, *table, callback) == ncmGrid) return TDuplicableAxis{table, chart.RowAttribute.UID};
      break;
  }
  return std::nullopt;
}

TDashboardItemNativeChart::TDashboardItemNativeChart(TDashboard* owner, std::string name, TDashboardItemType position,
                                                     const TUID& tableUID)
    : TDashboardItemNative(owner, false, std::move(name), position) {
  Settings.TableName.UID = tableUID;
  Settings.TableName.Name.clear();
}

TDashboardItemNativeChart::TDashboardItemNativeChart(TDashboard* owner)
    : TDashboardItemNativeChart(owner, std::string(), dtBottomPane) {}

TDashboardItemNativeChart::~TDashboardItemNativeChart() = default;

void TDashboardItemNativeChart::WriteJSON(TJSONObject& json, bool shortForm) const {
  TDashboardItem::WriteJSON(json, shortForm);
  json.Add("chartType", EnumName(Settings.ChartSettings().ChartType()));
}

void TDashboardItemNativeChart::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  Settings.tofromXML(ToFrom, node);
  // The chart draws every value it has; a stored attribute would only be carried along unused.
  if (ToFrom.isLoading()) Settings.AlwaysShowComplete = TTableItemRef();
}

// From an item of another kind only the base members are taken, and this chart keeps its settings.
void TDashboardItemNativeChart::Assign(const TDashboardItem& source, bool keepUID) {
  TDashboardItem::Assign(source, keepUID);
  if (const auto* chart = dynamic_cast<const TDashboardItemNativeChart*>(&source)) Settings.Assign(chart->Settings);
}

}  // namespace DudizezAzevoz
