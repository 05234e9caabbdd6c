#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/system/UNativeChartValueOrders.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttributeExpression;
class TLoadSave;
class TTable;
class TTableItemMetric;
struct TDependencyCallback;

LU_ENUM(TNativeChartType, nctBarChart, nctHistoryChart, nctDistributionChart)
LU_ENUM(TNativeChartMultiplicity, ncmSingle, ncmMultiLevel, ncmGrid)
LU_ENUM(TNativeChartColumnSortDirection, nccsdAscending, nccsdDescending)
LU_ENUM(TChartColumnType, cctText, cctBar, cctCompareBar, cctDistribution, cctHistory)

// The name and display name of a table's empty-level attribute.
inline constexpr const char* EmptyLevelAttributeName = "LU_Empty_Level";

// Every data type but the two deprecated ones: what a chart level accepts unless its kind narrows it.
inline constexpr uint32_t AnyLevelDataTypes = 0x39FF;
// adtDateTime, adtDate and adtTime.
inline constexpr uint32_t HistoryLevelDataTypes = 0x38;
// adtInteger, adtDouble, adtDuration, adtCurrency and adtPercentage.
inline constexpr uint32_t DistributionLevelDataTypes = 0x1C6;

// The colour of a chart without colour attribute, unless the analyst picks another.
inline constexpr uint32_t DefaultSingleColor = 0xFF0067DF;

// One value a chart column computes per chart node.
struct TNativeChartColumnExpression {
  TExpressionString Expression;
  std::string Label;
  // The value inside the group ("size", "compareSize", "context", "label").
  std::string OutputFieldName;
  // The group of values a row carries ("metric", "compareMetric"); empty for none.
  std::string OutputVectorName;
  TDisplaySettings DisplaySettings;

  // The text "value".
  TNativeChartColumnExpression();
  // "Expression", "OutputVectorName", "Label", "OutputFieldName", "DisplaySettings".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// One column a chart level shows for each of its values.
struct TNativeChartColumn {
  bool SendSelectionIndex = false;
  TChartColumnType ColumnType = cctText;
  bool IsDefaultColumn = false;
  // The attribute or metric whose name labels the column.
  TUID ColumnLabel;
  std::vector<TNativeChartColumnExpression> Expressions;
  bool IsCellSelectable = false;

  TNativeChartColumn() = default;
  // A column that reports the clicked value unless noSelection is set.
  TNativeChartColumn(TChartColumnType type, const TUID& label, bool noSelection);
  // "ColumnType", "Expressions", "ColumnLabel", "SendSelectionIndex", "IsDefaultColumn", "IsCellSelectable".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// One level of a chart, over one attribute.
struct TNativeChartLevel {
  bool StackedLevel = false;
  TMapAttributeType Binning = maAll;
  // One bit per TAttributeDataType.
  uint32_t AcceptsDataTypes = AnyLevelDataTypes;
  // The resolved attribute, without name.
  TTableItemRef LevelAttribute;
  // The configured reference the level came from.
  TTableItemRef OriginalSelector;
  std::vector<TNativeChartColumn> Columns;

  // "LevelAttribute", "OriginalSelector", "Binning", "StackedLevel", "AcceptsDataTypes", "Columns".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// What a chart asks its values item to compute on one table: the configured chart resolved against
// the table into levels, columns and their expressions.
struct TNativeChartRenderSettings {
  TNativeChartType ChartType = nctBarChart;
  TNativeChartMultiplicity ChartMultiplicity = ncmSingle;
  bool ShowCompareBar = false;
  TTableItemRef ColorAttribute;
  // The resolved size metric, without name.
  TTableItemRef SizeMetric;
  TLUColor SingleColor{TUID(), std::string(), 0xFF000000u, cmCustom};
  // Outermost level first.
  std::vector<TNativeChartLevel> NativeChartLevels;
  TNativeChartColumnSorting ColumnSorting = nccsValue;
  TNativeChartColumnSortDirection ColumnSortDirection = nccsdAscending;

  // "NativeChartLevels", "ChartType", "ColorAttribute", "ShowCompareBar", "SingleColor",
  // "ChartMultiplicity", "SizeMetric", "ColumnSorting", "ColumnSortDirection".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The settings of one kind of native chart; a chart item holds one and replaces it when its kind changes.
class TNativeChartSettingsBase {
 public:
  TTableItemRef XAxisAttribute;
  // The size metric; empty for the table's default count metric.
  TTableItemRef YAxisAttribute;
  TTableItemRef ColorAttribute;
  TLUColor SingleColor{TUID(), std::string(), DefaultSingleColor, cmCustom};
  TTableItemRef ColumnAttribute;
  TTableItemRef RowAttribute;
  TNativeChartColumnSorting ColumnSorting = nccsValue;
  TNativeChartColumnSortDirection ColumnSortDirection = nccsdAscending;

  TNativeChartSettingsBase() = default;
  TNativeChartSettingsBase(const TNativeChartSettingsBase&) = delete;
  TNativeChartSettingsBase& operator=(const TNativeChartSettingsBase&) = delete;
  virtual ~TNativeChartSettingsBase();

  virtual TNativeChartType ChartType() const = 0;
  // The chart resolved against the table; the callback hears every attribute, selector and metric
  // the result depends on. Nothing is caught: a failure leaves no result.
  virtual TNativeChartRenderSettings CreateRenderSettings(TTable& table, const TDependencyCallback& callback) const = 0;
  // The members in the element's children, the registered kind as "$type" first when saving. A key
  // missing on load gives its default.
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Every member of the base from another chart of any kind.
  virtual void Assign(const TNativeChartSettingsBase& other);

 protected:
  // ChartType, multiplicity, colour attribute, single colour and sorting; no levels.
  TNativeChartRenderSettings InitRenderSettings(TTable& table, const TDependencyCallback& callback) const;
};

// A bar chart: the X axis attributes side by side, a bar per value, optionally against the previous period.
class TBarChartSettings final : public TNativeChartSettingsBase {
 public:
  bool CompareBar = false;
  bool MetricsAsColumns = true;

  TNativeChartType ChartType() const override { return nctBarChart; }
  TNativeChartRenderSettings CreateRenderSettings(TTable& table, const TDependencyCallback& callback) const override;
  // Then "CompareBar" and "MetricsAsColumns"; a stored chart without them loads both false.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // Also the two bar options when the other is a bar chart; otherwise they stay.
  void Assign(const TNativeChartSettingsBase& other) override;
};

// The two charts over a binned axis: dates and times, or numbers.
class THistoryOrDistributionChartSettings : public TNativeChartSettingsBase {
 public:
  TNativeChartRenderSettings CreateRenderSettings(TTable& table, const TDependencyCallback& callback) const override;
  virtual TMapAttributeType DefaultXAxisBinning() const = 0;
};

class THistoryChartSettings final : public THistoryOrDistributionChartSettings {
 public:
  TNativeChartType ChartType() const override { return nctHistoryChart; }
  TMapAttributeType DefaultXAxisBinning() const override { return ma100; }
};

class TDistributionChartSettings final : public THistoryOrDistributionChartSettings {
 public:
  TNativeChartType ChartType() const override { return nctDistributionChart; }
  TMapAttributeType DefaultXAxisBinning() const override { return ma20; }
};

// The native chart kinds by registered name; the creators take nothing.
using TNativeChartSettingsTypeList = lu::TypeList<TNativeChartSettingsBase>;

// The program's native chart kinds, built and checked once at start-up from UNativeChartSettingsTypes.def.
const TNativeChartSettingsTypeList& NativeChartSettingsRegistry();

// Options of ResolveLevelAttributes.
enum TLevelResolveOption : uint32_t {
  // No attribute gives the table's empty-level attribute.
  lroEmptyLevelFallback = 1,
  // A selector gives every attribute it selects, not only the first.
  lroAllSelected = 2,
  // The reference is taken as it is: no lookup, no callback.
  lroSkipLookup = 4,
};

// The table's one attribute that stands for "no attribute" on a chart level, made on first use.
TAttributeExpression* EmptyLevelAttribute(TTable& table);

// Single, multi-level or grid, from the column and row attributes as they resolve on the table.
TNativeChartMultiplicity GetChartMultiplicity(const TNativeChartSettingsBase& chart, TTable& table,
                                              const TDependencyCallback& callback);

// The attributes a configured level reference stands for on the table, in selection order: a selector
// gives what it selects, a switch its target's counterpart in the table (the reference is updated to
// it). The callback hears the reference and what it stands for. Each one is checked: one of another non-global table fails with "Tableitem not found." and its
// UID, a metric with "Metric not allowed on this level", an action with "Actions not allowed on levels".
std::vector<TUID> ResolveLevelAttributes(TTable& table, TTableItemRef& reference, const TDependencyCallback& callback,
                                         uint32_t options);

// The metric the Y axis reference stands for on the table: the default count metric for none, through
// selectors and switches. A selector without selection, or met a second time on the way, fails with
// "selector <list name> has nothing selected."; something that is no metric, or a text metric, fails too
// (std::invalid_argument).
TTableItemMetric* ResolveSizeMetric(TTable& table, const TTableItemRef& reference, const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
