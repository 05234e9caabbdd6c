#pragma once

#include "dashboards/UDashboardItemNative.h"
#include "dashboards/UNativeChartSettings.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "model/UNativeChartAxes.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TTable;
struct TDependencyCallback;

// The dashboard-item settings of a native chart: its table and filters, and the settings of its one
// chart kind, which it owns and which is never null.
class TNativeChartSettings : public TDashboardItemSettings, public INativeChartAxes {
 public:
  // A bar chart with the defaults.
  TNativeChartSettings();
  // The chart settings are copied into a new object of their kind.
  TNativeChartSettings(const TNativeChartSettings& other);
  ~TNativeChartSettings() override;

  TNativeChartSettingsBase& ChartSettings() { return *FChartSettings; }
  const TNativeChartSettingsBase& ChartSettings() const { return *FChartSettings; }
  // Replaces the chart kind; null is a broken invariant.
  void SetChartSettings(lu::owning_ptr<TNativeChartSettingsBase> chart);

  // The constant integer expression "15".
  TExpressionString GetNumPeriodPreviousExpression() const override;
  // pfpXPrevious when the X axis is a period filter (the callback also hears the filter), pfpCompare
  // for a bar chart with compare bar, else pfpNone. The callback hears the X axis reference.
  TPeriodFilterPrevious GetPeriodPreviousType(const TTable& table, const TDependencyCallback& callback) const override;
  using TDashboardItemSettings::GetPeriodPreviousType;
  // The dashboard-item settings, then the chart kind in the child "Settings" under its "$type". Loading
  // an unknown or empty "$type" fails with "Unknown TypeName: <name>, application too new/old?" and
  // leaves these settings as they were. The stream form stays the base's: no chart settings.
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // The dashboard-item settings of any source; a native chart's source also gives a copy of its kind.
  void Assign(const TDashboardItemSettings& source) override;
  // A copy made through the document form, kind included.
  std::unique_ptr<TNativeChartSettings> Clone();

  TUID ColumnAttributeUID() const override;
  TUID RowAttributeUID() const override;
  TUID YAxisAttributeUID() const override;
  std::optional<TDuplicableAxis> DuplicableAxis(TMultiDataSet& dataSet,
                                                const TDependencyCallback& callback) const override;

 private:
  lu::owning_ptr<TNativeChartSettingsBase> FChartSettings;
};

// The dashboard item of a native chart: a bar, history or distribution chart of the table its settings
// name.
class TDashboardItemNativeChart : public TDashboardItemNative {
 public:
  TNativeChartSettings Settings;

  // A default bar chart; tableUID becomes the settings' table, without a name.
  TDashboardItemNativeChart(TDashboard* owner, std::string name, TDashboardItemType position,
                            const TUID& tableUID = TUID());
  // As the registry makes it: no name, placed at dtBottomPane, no table.
  explicit TDashboardItemNativeChart(TDashboard* owner);
  ~TDashboardItemNativeChart() override;

  // The base members, then "chartType" (in the short form too).
  void WriteJSON(TJSONObject& json, bool shortForm) const override;
  // The base members, then the settings in the item's own element. A loaded chart never keeps an
  // "always show complete" attribute.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The base copy, then the settings when the source is a native chart.
  void Assign(const TDashboardItem& source, bool keepUID) override;
  TDashboardItemSettings* GetSettings() override { return &Settings; }
  const TDashboardItemSettings* GetSettingsConst() const override { return &Settings; }
};

}  // namespace DudizezAzevoz
