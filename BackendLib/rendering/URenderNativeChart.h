#pragma once

#include "dashboards/UNativeChartSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TDashboardItemNativeChart;
class TTableItemNativeChartValues;
class TTelemetry;

// The render object of a native chart: the browser draws the chart itself, so a render answers the
// chart's metadata from its values item, and the chart's requests page through its rows, sort, select
// and drill down.
class TRenderNativeChartDashboardItem : public TRenderDashboardItem {
 public:
  TRenderNativeChartDashboardItem(TDashboardItemNativeChart& item, IModelReader* reader);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderNativeChartDashboardItem(TTable* table);
  ~TRenderNativeChartDashboardItem() override;

  TDashboardItemNativeChart* ForDashboardItem() const { return FForDashboardItem; }

  // Saving writes nothing; loading throws TLoadAttrCacheException, so the renderer is always made anew.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

  // The chart's values item, initialized; its errors (or those of the chart's data item) are thrown
  // as InitializeError.
  TTableItemNativeChartValues* GetChartValues();
  // The same for a reader outside a render (an export), what it reads registered through the callback.
  TTableItemNativeChartValues* GetChartValues(const TDependencyCallback& callback);

  // The chart's metadata and first rows into json. Nothing escapes: a failure replaces all that the
  // render wrote with "outputHash" (a hash of the error texts as a UID text) and "errors".
  void Render(TJSONObject& json, TDashboardItem* item) override;

  // The browser's chart requests, by the parameter "task". Value indexes from the client are checked
  // against the attribute before anything changes: "Invalid value index: " and the index otherwise.
  // The telemetry is the request's collector, needed by "drilldown" only.
  TWebResponse HandleRequest(const TRequestParameters& params, TRequestUpdateSet& updates, TTelemetry* telemetry);

  // The selector shows the attribute's drill-down attribute instead of the attribute, and the clicked
  // value of the attribute becomes a user filter.
  void DrilldownWithSelector(const TUID& uid, const TUID& selector, int64_t valueIndex, TTelemetry* telemetry);

 protected:
  void InitializeImpl() override;

 private:
  // The item of the UID in the chart's table, a global table, or the broken reference; else none.
  TTableItem* FindChartItem(const TUID& uid) const;
  TTableItem* FindAttributeOfRequest(const TRequestParameters& params) const;
  void WriteChart(TJSONObject& json, TTableItemNativeChartValues& values);
#define NATIVE_CHART_TASK(task, member, activates, parameters) \
  TWebResponse member(const TRequestParameters& params, TRequestUpdateSet& updates, TTelemetry* telemetry);
#include "rendering/URenderNativeChartTasks.def"

  TDashboardItemNativeChart* FForDashboardItem = nullptr;
};

// The enumerator's name; a value outside the enumeration is the assertion "is_valid()".
std::string NativeChartTypeName(TNativeChartType type);

// Refuses an index that does not name a value of the item: below -4, not below its unique value count,
// other than the rest value, with "Invalid value index: " and the index.
void CheckClientValueIndex(const TTableItem& item, int64_t valueIndex);

}  // namespace DudizezAzevoz
