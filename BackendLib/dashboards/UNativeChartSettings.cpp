/*
 * Turns the stored settings of native charts into render settings, the list of levels and columns
 * a chart is drawn from, and reads and writes both. Each CreateRenderSettings begins with
 * InitRenderSettings for the common part and then resolves the configured references:
 * ResolveLevelAttributes gives the attributes of the levels, ResolveSizeMetric the metric that
 * sizes the bars. References may point at selectors or switches, so the resolved UID can differ
 * from the configured one, and the dependency callback hears of the UIDs met on the way. Where a
 * level has no attribute, the temporary item of EmptyLevelAttribute can stand in. The registry at
 * the end ties chart classes to their stored type names.
 */
#include "dashboards/UNativeChartSettings.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlSelector.h"
#include "lu/assert_not_null.h"
#include "model/UActionItem.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings ChartColumnExpressionSettings() {
  return {eslScalar, ertAny,
          TKivAvailableScopesSet{ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize},
          genHTML};
}

// The records a metric expression of the given kind counts: inside the active period (0), outside it
// (1), all of them (2).
std::string RecordsScopeText(int kind) {
  switch (kind) {
    case 0:
      return "filter(records, activeperiodfilter)";
    case 1:
      return "filter(records, not activeperiodfilter)";
    case 2:
      return "records";
    default:
      return "";
  }
}

uint32_t LevelDataTypesOf(TNativeChartType type) {
  switch (type) {
    case nctHistoryChart:
      return HistoryLevelDataTypes;
    case nctDistributionChart:
      return DistributionLevelDataTypes;
    default:
      return AnyLevelDataTypes;
  }
}

// A list member: an array of elements, each read or written by tofrom; loading replaces the list.
template <class T>
void tofromList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<T>& list, const std::string& name) {
  // The elements are not const here because the same tofromXML serves both directions.
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (T& entry : list) entry.tofromXML(ToFrom, array->AddChild(""));
    return;
  }
  // Elements are read into a separate list first, so an exception in the middle leaves the old
  // list whole.
  std::vector<T> loaded;
  for (const TBXMLNodePtr& element : ChildNodesOf(node->FindChild(name))) loaded.emplace_back().tofromXML(ToFrom, element);
  list = std::move(loaded);
}

// An item the level may show: found in the table, or in a global one, and neither a metric nor an action.
void CheckLevelAttribute(TTable& table, const TUID& uid) {
  TTableItem* item = table.FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
  if (item == nullptr) throw std::domain_error("Tableitem not found." + uid.ToString());
  // The checks apply to what a switch stands for, so a switch that leads to a metric is refused
  // like the metric itself. If nothing is resolved, the item is checked as it is.
  TTableItem* resolved = item->ResolveForTable(boResolveSwitchAttributes, nullptr);
  if (resolved == nullptr) resolved = item;
  if (resolved->AsMetric() != nullptr) throw std::domain_error("Metric not allowed on this level");
  if (dynamic_cast<const IActionItem*>(resolved) != nullptr)
    throw std::domain_error("Actions not allowed on levels");
}

// The item of a reference as a level or metric lookup sees it: of this table, or the broken-reference ghost.
TTableItem* FindOwnItem(TTable& table, const TUID& uid) {
  return table.FindAttributeByUID(uid, loSearchCurrentTableOnly);
}

// The counterpart in the table of what a switch stands for; the item itself when it is none or has none.
TTableItem* SwitchedItemInTable(TTableItem& item) {
  TTableItem* switched = item.ResolveForTable(boResolveSwitchAttributes, nullptr);
  // Returning the very same item lets callers recognise by pointer that nothing was switched, as
  // ResolveLevelAttributes does.
  if (switched == nullptr || switched == &item) return &item;
  TTableItem* match = item.MatchItemInTable(switched, 0);
  return match != nullptr ? match : &item;
}

// Follows the reference until a metric is reached: an empty one means the table's record count, a
// selector is replaced by its first selected attribute and resolved again, and a switch by its
// counterpart in the table. The callback hears of each UID before it is looked up, so the
// dependency is known even if the lookup throws.
TTableItemMetric* ResolveSizeMetricThrough(TTable& table, const TTableItemRef& reference,
                                           const TDependencyCallback& callback,
                                           std::set<const TTableItem*>& selectorsMet) {
  if (reference.UID.empty()) return table.DefaultCountRecordsMetric();
  callback(reference.UID);
  TTableItem* item = lu::assert_not_null(FindOwnItem(table, reference.UID));
  if (const auto* selector = dynamic_cast<const TControlSelector*>(item->ResolvedItem())) {
    // The set lasts through the whole recursion: if A selects B and B selects A, then A and B are
    // inserted once each, the second insert of A fails, and the exception ends the loop.
    const std::vector<TUID> selected = selector->GetSelectedAttributeUIDsFor(*item);
    // Selectors that select each other would never reach a metric: the resolution would recurse without end.
    if (selected.empty() || !selectorsMet.insert(selector).second)
      throw std::invalid_argument("selector " + selector->ListName() + " has nothing selected.");
    TTableItemRef first;
    first.UID = selected.front();
    return ResolveSizeMetricThrough(table, first, callback, selectorsMet);
  }
  item = SwitchedItemInTable(*item);
  TTableItemMetric* metric = item->AsMetric();
  if (metric == nullptr) throw std::invalid_argument(item->LogName() + " is not a metric.");
  // Reported in addition to the reference, because after a switch the metric can have another UID.
  callback(metric->UID());
  if (metric->DataType() == adtString)
    throw std::invalid_argument("Cannot use '" + item->LogName() +
                                "' as size metric. String type metrics are not allowed.");
  return metric;
}

// Appends the metric's value over the records of the kind to the column. The expression stays appended
// when the metric turns out to be a text: the whole construction fails then.
void AddMetricExpression(TNativeChartColumn& column, TTableItemMetric& metric, int kind, const std::string& fieldName,
                         const std::string& vectorName) {
  // The reference points into the vector and holds only until the next expression is appended, so
  // one expression is filled completely before another is added.
  TNativeChartColumnExpression& expression = column.Expressions.emplace_back();
  expression.Label = metric.DisplayName();
  expression.OutputFieldName = fieldName;
  expression.OutputVectorName = vectorName;
  const std::string text = metric.TypedInitializedOutput()->ExpandedExpression.Text();
  // The same metric can appear twice in a column with different records: kind 0 gives its value
  // inside the active period, kind 1 the one outside it, as the compare bar needs.
  expression.Expression.SetText(SubstituteRecords(text, RecordsScopeText(kind)));
  expression.DisplaySettings = metric.DisplaySettings();
  if (metric.DataType() == adtString)
    throw std::invalid_argument("Cannot use '" + metric.DisplayName() +
                                "' as size metric. String type metrics are not allowed.");
}

// The context expressions carry no field name; they share the vector name with the main expression
// and follow it in the order the metric lists them.
void AddContextMetricExpressions(TNativeChartColumn& column, TTableItemMetric& metric, const std::string& vectorName,
                                 int kind) {
  for (TTableItemMetric* context : metric.CreateContextMetrics())
    AddMetricExpression(column, *context, kind, "", vectorName);
}

// Appends a column over the level's attribute that shows its value; the column is returned for more.
TNativeChartColumn& AddLevelColumn(TNativeChartLevel& level, TChartColumnType type, bool noSelection, TTable& table) {
  // The returned reference points into level.Columns and is void as soon as another column is
  // added to the level.
  TNativeChartColumn& column = level.Columns.emplace_back(type, level.LevelAttribute.UID, noSelection);
  // Global attributes pass the level check, so they are found here too: a lookup in the current table
  // alone would fail the assertion on them.
  TTableItem* attribute =
      lu::assert_not_null(table.FindAttributeByUID(level.LevelAttribute.UID, loSearchCurrentTableAndGlobals));
  // The display settings are copied below, so the attribute has to be initialized before that.
  attribute->EnsureInitialized();
  TNativeChartColumnExpression& label = column.Expressions.emplace_back();
  label.OutputFieldName = "label";
  label.DisplaySettings = attribute->DisplaySettings();
  // The cell of an empty level cannot be selected. The test compares pointers and so relies on
  // EmptyLevelAttribute giving the same object for the table on repeated calls.
  column.IsCellSelectable = attribute != EmptyLevelAttribute(table);
  return column;
}

// Keeps both sides: the attribute actually shown and the reference as configured, which may be a
// selector.
TNativeChartLevel LevelOver(const TUID& attribute, const TTableItemRef& configured) {
  TNativeChartLevel level;
  level.LevelAttribute.UID = attribute;
  level.OriginalSelector = configured;
  return level;
}

// The first attribute the reference resolves to, with the empty level for none.
TUID FirstLevelAttribute(TTable& table, const TTableItemRef& configured, const TDependencyCallback& callback) {
  // Works on a copy, since resolving may rewrite the reference. The fallback option guarantees at
  // least one entry, so front() is valid here; a caller that drops the option must test for an
  // empty list.
  TTableItemRef reference = configured;
  return ResolveLevelAttributes(table, reference, callback, lroEmptyLevelFallback).front();
}

}  // namespace

TNativeChartColumnExpression::TNativeChartColumnExpression() : Expression(ChartColumnExpressionSettings(), "value") {}

void TNativeChartColumnExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromExpressionString(node, Expression, "Expression", "value");
  ToFrom.tofromString(node, OutputVectorName, "OutputVectorName", "");
  // The label goes through the display text call, so that a pass listing used texts hears of it;
  // the field and vector names are plain strings.
  ToFrom.tofromDisplayText(node, Label, "Label", "");
  ToFrom.tofromString(node, OutputFieldName, "OutputFieldName", "");
  DisplaySettings.tofromXML(ToFrom, MemberChild(ToFrom, node, "DisplaySettings"));
}

// The parameter says the opposite of the field: true means that no selection index is sent.
TNativeChartColumn::TNativeChartColumn(TChartColumnType type, const TUID& label, bool noSelection)
    : SendSelectionIndex(!noSelection), ColumnType(type), ColumnLabel(label) {}

void TNativeChartColumn::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromEnum(node, ColumnType, "ColumnType", TChartColumnType(cctText));
  tofromList(ToFrom, node, Expressions, "Expressions");
  ToFrom.tofromUIDOrNull(node, ColumnLabel, "ColumnLabel");
  ToFrom.tofromBool(node, SendSelectionIndex, "SendSelectionIndex", false);
  ToFrom.tofromBool(node, IsDefaultColumn, "IsDefaultColumn", false);
  ToFrom.tofromBool(node, IsCellSelectable, "IsCellSelectable", false);
}

void TNativeChartLevel::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRefNode(node, LevelAttribute, "LevelAttribute");
  ToFrom.tofromAttributeRefNode(node, OriginalSelector, "OriginalSelector");
  ToFrom.tofromEnum(node, Binning, "Binning", TMapAttributeType(maAll));
  ToFrom.tofromBool(node, StackedLevel, "StackedLevel", false);
  // The field holds plain bits while storage works with the set type, so the value is converted on
  // the way in and taken back only on loading.
  TAttributeDataTypeSet accepted = TAttributeDataTypeSet::FromBits(AcceptsDataTypes);
  ToFrom.tofromDataTypeSet(node, accepted, "AcceptsDataTypes", TAttributeDataTypeSet::FromBits(AnyLevelDataTypes));
  if (ToFrom.isLoading()) AcceptsDataTypes = static_cast<uint32_t>(accepted.Bits());
  tofromList(ToFrom, node, Columns, "Columns");
}

void TNativeChartRenderSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  tofromList(ToFrom, node, NativeChartLevels, "NativeChartLevels");
  ToFrom.tofromEnum(node, ChartType, "ChartType", TNativeChartType(nctBarChart));
  ToFrom.tofromAttributeRefNode(node, ColorAttribute, "ColorAttribute");
  ToFrom.tofromBool(node, ShowCompareBar, "ShowCompareBar", false);
  ToFrom.tofromColor(node, SingleColor, "SingleColor", 0xFFFFFFFFu);
  ToFrom.tofromEnum(node, ChartMultiplicity, "ChartMultiplicity", TNativeChartMultiplicity(ncmSingle));
  ToFrom.tofromAttributeRefNode(node, SizeMetric, "SizeMetric");
  ToFrom.tofromEnum(node, ColumnSorting, "ColumnSorting", TNativeChartColumnSorting(nccsValue));
  ToFrom.tofromEnum(node, ColumnSortDirection, "ColumnSortDirection",
                    TNativeChartColumnSortDirection(nccsdAscending));
}

TNativeChartSettingsBase::~TNativeChartSettingsBase() = default;

void TNativeChartSettingsBase::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // A pass that hears the member names does not hear the type tag.
  const bool reportsMembers = ToFrom.Context() != nullptr && static_cast<bool>(ToFrom.Context()->OnMemberName);
  if (!reportsMembers) {
    // The name is looked up for the object behind this pointer, so this one method tags the
    // derived charts as well.
    const TNativeChartSettingsTypeList& registry = NativeChartSettingsRegistry();
    ToFrom.SaveTypeName(node, registry.TypeNameOf(this), registry);
  }
  ToFrom.tofromAttributeRefNode(node, XAxisAttribute, "XAxisAttribute");
  ToFrom.tofromAttributeRefNode(node, YAxisAttribute, "YAxisAttribute");
  ToFrom.tofromAttributeRefNode(node, ColorAttribute, "ColorAttribute");
  ToFrom.tofromAttributeRefNode(node, ColumnAttribute, "ColumnAttribute");
  ToFrom.tofromAttributeRefNode(node, RowAttribute, "RowAttribute");
  ToFrom.tofromColor(node, SingleColor, "SingleColor", DefaultSingleColor);
  ToFrom.tofromEnum(node, ColumnSorting, "ColumnSorting", TNativeChartColumnSorting(nccsValue));
  ToFrom.tofromEnum(node, ColumnSortDirection, "ColumnSortDirection",
                    TNativeChartColumnSortDirection(nccsdAscending));
}

// Copies only what all chart types share, which lets one chart type take over the settings of
// another; a derived class adds its own fields after calling this.
void TNativeChartSettingsBase::Assign(const TNativeChartSettingsBase& other) {
  if (&other == this) return;
  XAxisAttribute = other.XAxisAttribute;
  YAxisAttribute = other.YAxisAttribute;
  ColorAttribute = other.ColorAttribute;
  SingleColor = other.SingleColor;
  ColumnAttribute = other.ColumnAttribute;
  RowAttribute = other.RowAttribute;
  ColumnSorting = other.ColumnSorting;
  ColumnSortDirection = other.ColumnSortDirection;
}

// Fills in what does not depend on the chart's layout. The levels, the size metric and the compare
// bar flag are left for CreateRenderSettings of the derived class.
TNativeChartRenderSettings TNativeChartSettingsBase::InitRenderSettings(TTable& table,
                                                                        const TDependencyCallback& callback) const {
  TNativeChartRenderSettings result;
  result.ChartType = ChartType();
  result.ChartMultiplicity = GetChartMultiplicity(*this, table, callback);
  result.SingleColor = SingleColor;
  result.ColumnSorting = ColumnSorting;
  result.ColumnSortDirection = ColumnSortDirection;
  // The values item colours by it, so the request depends on it too.
  callback(ColorAttribute.UID);
  result.ColorAttribute = ColorAttribute;
  return result;
}

void TBarChartSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TNativeChartSettingsBase::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, CompareBar, "CompareBar", false);
  // Charts stored before the option existed showed no metric columns.
  ToFrom.tofromBool(node, MetricsAsColumns, "MetricsAsColumns", false);
}

void TBarChartSettings::Assign(const TNativeChartSettingsBase& other) {
  TNativeChartSettingsBase::Assign(other);
  // When the other chart is of another type, the bar options keep their present values.
  if (const auto* bar = dynamic_cast<const TBarChartSettings*>(&other)) {
    CompareBar = bar->CompareBar;
    MetricsAsColumns = bar->MetricsAsColumns;
  }
}

// Adds one level per X attribute, in a grid one more for the column attribute, and puts the bar on
// the last level. With two attributes selected for the X axis and a column attribute set, that
// makes three levels with the bar on the third.
TNativeChartRenderSettings TBarChartSettings::CreateRenderSettings(TTable& table,
                                                                   const TDependencyCallback& callback) const {
  TNativeChartRenderSettings result = InitRenderSettings(table, callback);
  result.ShowCompareBar = CompareBar;
  std::vector<TNativeChartLevel>& levels = result.NativeChartLevels;

  // A copy, because resolving may rewrite the reference while the settings stay const. The
  // fallback option ensures at least one level, which levels.back() further down relies on.
  TTableItemRef xAxis = XAxisAttribute;
  for (const TUID& uid : ResolveLevelAttributes(table, xAxis, callback, lroEmptyLevelFallback | lroAllSelected)) {
    levels.push_back(LevelOver(uid, XAxisAttribute));
    AddLevelColumn(levels.back(), cctText, false, table);
  }
  if (result.ChartMultiplicity == ncmGrid) {
    LU_ASSERT_REPORT(!ColumnAttribute.UID.empty() && !levels.empty(),
                     "!ColumnAttribute.empty() && result.FLevels.size() > 0", __LINE__, "");
    TNativeChartLevel& column = levels.emplace_back(
        LevelOver(FirstLevelAttribute(table, ColumnAttribute, callback), ColumnAttribute));
    column.StackedLevel = true;
    AddLevelColumn(column, cctText, false, table);
  }

  TTableItemMetric* metric = ResolveSizeMetric(table, YAxisAttribute, callback);
  // Taken only after all levels are in place: another level added later could move the vector's
  // elements and leave this reference dangling.
  TNativeChartLevel& last = levels.back();
  // This reference holds only until the next column is added to the level, so the bar gets all its
  // expressions, context metrics included, before the metric columns below are appended.
  TNativeChartColumn& bar = last.Columns.emplace_back(CompareBar ? cctCompareBar : cctBar, metric->UID(), true);
  bar.IsDefaultColumn = true;
  if (CompareBar) {
    // The two main values come first and the context metrics follow: size, compareSize, then the
    // contexts in "metric", then those in "compareMetric".
    AddMetricExpression(bar, *metric, 0, "size", "metric");
    AddMetricExpression(bar, *metric, 1, "compareSize", "compareMetric");
  } else {
    AddMetricExpression(bar, *metric, 2, "size", "metric");
  }
  result.SizeMetric.UID = metric->UID();
  if (CompareBar) {
    AddContextMetricExpressions(bar, *metric, "metric", 0);
    AddContextMetricExpressions(bar, *metric, "compareMetric", 1);
  } else {
    AddContextMetricExpressions(bar, *metric, "metric", 2);
  }
  if (MetricsAsColumns) {
    for (TTableItemMetric* context : metric->CreateContextMetrics()) {
      callback(context->UID());
      TNativeChartColumn& column = last.Columns.emplace_back(cctText, context->UID(), true);
      // In a compare chart these columns show the active period only, matching the bar's main
      // value; otherwise they cover all records.
      AddMetricExpression(column, *context, CompareBar ? 0 : 2, "context", "");
    }
  }
  return result;
}

// Builds the X axis level first and then puts the others in front of it. A grid with two row
// attributes ends up as first row, second row, column, X axis; with ncmMultiLevel only the column
// level precedes the axis.
TNativeChartRenderSettings THistoryOrDistributionChartSettings::CreateRenderSettings(
    TTable& table, const TDependencyCallback& callback) const {
  TNativeChartRenderSettings result = InitRenderSettings(table, callback);
  // Without an X axis the result has no levels at all, whereas a bar chart falls back to the empty
  // level.
  if (XAxisAttribute.UID.empty()) return result;
  std::vector<TNativeChartLevel>& levels = result.NativeChartLevels;

  // The reference is valid only until something is inserted into levels, so the axis level and its
  // bar are completed before the column level is put in front.
  TNativeChartLevel& xAxis =
      levels.emplace_back(LevelOver(FirstLevelAttribute(table, XAxisAttribute, callback), XAxisAttribute));
  xAxis.Binning = DefaultXAxisBinning();
  xAxis.AcceptsDataTypes = LevelDataTypesOf(ChartType());
  xAxis.StackedLevel = true;
  TNativeChartColumn& bar = AddLevelColumn(xAxis, cctBar, false, table);
  TTableItemMetric* metric = ResolveSizeMetric(table, YAxisAttribute, callback);
  AddMetricExpression(bar, *metric, 2, "size", "metric");
  result.SizeMetric.UID = metric->UID();
  AddContextMetricExpressions(bar, *metric, "metric", 2);

  if (result.ChartMultiplicity == ncmSingle) return result;
  // A local object rather than an element of levels, as it goes to the front once it is finished.
  // In a grid that has only rows, the column attribute resolves to the empty level.
  TNativeChartLevel column = LevelOver(FirstLevelAttribute(table, ColumnAttribute, callback), ColumnAttribute);
  column.StackedLevel = true;
  AddLevelColumn(column, cctText, false, table).IsDefaultColumn =
      column.LevelAttribute.UID != EmptyLevelAttribute(table)->UID();
  // Read before the level is moved away in the next step; the row levels still need it.
  const bool columnIsDefault = column.Columns.back().IsDefaultColumn;
  levels.insert(levels.begin(), std::move(column));

  if (result.ChartMultiplicity != ncmGrid) return result;
  TTableItemRef rowReference = RowAttribute;
  const std::vector<TUID> rows = ResolveLevelAttributes(table, rowReference, callback, lroAllSelected);
  std::vector<TNativeChartLevel> rowLevels;
  // With rows A and B and an empty column level, B becomes the default column; with a real column
  // attribute neither does.
  for (const TUID& uid : rows) {
    TNativeChartLevel& row = rowLevels.emplace_back(LevelOver(uid, RowAttribute));
    // The innermost row level sorts the chart unless the column level does.
    AddLevelColumn(row, cctText, false, table).IsDefaultColumn = uid == rows.back() && !columnIsDefault;
  }
  // The rows go in with a single insert, which keeps their order; inserting them at the front one
  // by one would reverse it.
  levels.insert(levels.begin(), std::make_move_iterator(rowLevels.begin()), std::make_move_iterator(rowLevels.end()));
  return result;
}

// The placeholders live in a namespace of their own, unnamed inside it: their names hide nothing that
// exists there, and no definition clashes with the class once it is built or with another unit's.
namespace unbuilt {
namespace {

// The base's constructor does nothing, so refusing after it leaves nothing behind.
#define MODEL_NATIVE_CHART_UNBUILT(Class)                                     \
  class Class final : public TNativeChartSettingsBase {                       \
   public:                                                                    \
    Class() { lu::RefuseUnavailable<void>("native chart settings", #Class); } \
  };
#include "dashboards/UNativeChartSettingsTypes.def"

// The list of types is included a second time, now expanded to pairs of stored name and class. The
// names are checked before the registry is handed out.
TNativeChartSettingsTypeList BuildNativeChartSettingsRegistry() {
  TNativeChartSettingsTypeList registry{
#define MODEL_NATIVE_CHART_TYPE(Class, name) lu::StringAndType<Class>(name),
#include "dashboards/UNativeChartSettingsTypes.def"
  };
  registry.CheckNames("NativeChartSettingsTypeList");
  return registry;
}

}  // namespace
}  // namespace unbuilt

const TNativeChartSettingsTypeList& NativeChartSettingsRegistry() {
  // Built on the first call, so code that runs during static initialization can use it whatever
  // the order of the units.
  static const TNativeChartSettingsTypeList registry = unbuilt::BuildNativeChartSettingsRegistry();
  return registry;
}

namespace {

// Built and checked at start-up, before anything reads it.
[[maybe_unused]] const bool NativeChartSettingsRegistryChecked = (NativeChartSettingsRegistry(), true);

}  // namespace

// Prepares a new expression on each call and hands it over to the table; callers use the pointer
// the table gives back, not the one created here. All fields are set beforehand because ownership
// passes with the move.
TAttributeExpression* EmptyLevelAttribute(TTable& table) {
  auto attribute = std::make_unique<TAttributeExpression>(&table);
  attribute->SetTable(&table);
  attribute->SetName(EmptyLevelAttributeName);
  attribute->FDisplayName = " ";
  attribute->SetUID(TUID::TempId());
  attribute->SetExpression("''");
  attribute->TempAttributeFor = taEmptyLevelAttribute;
  return table.AddCacheableTemporaryExpression(std::move(attribute));
}

// Resolves without the fallback, so an empty list really means that nothing is configured or
// selected. For a history or distribution chart, rows alone already give a grid and columns alone
// give ncmMultiLevel. A bar chart looks at columns only, though its row reference is still
// resolved and checked.
TNativeChartMultiplicity GetChartMultiplicity(const TNativeChartSettingsBase& chart, TTable& table,
                                              const TDependencyCallback& callback) {
  // Copies again, since resolving may rewrite a reference.
  TTableItemRef columnReference = chart.ColumnAttribute;
  TTableItemRef rowReference = chart.RowAttribute;
  const bool columns = !ResolveLevelAttributes(table, columnReference, callback, 0).empty();
  const bool rows = !ResolveLevelAttributes(table, rowReference, callback, 0).empty();
  if (chart.ChartType() == nctBarChart) return columns ? ncmGrid : ncmSingle;
  if (rows) return ncmGrid;
  return columns ? ncmMultiLevel : ncmSingle;
}

// Gives the attributes a reference stands for and may change the reference itself: a switch is
// replaced by its counterpart, while a selector stays in place and only its selection is returned.
// Each UID returned from a reference or selection has passed CheckLevelAttribute, which throws for
// metrics, actions and unknown items. Without the fallback option the list can be empty.
std::vector<TUID> ResolveLevelAttributes(TTable& table, TTableItemRef& reference, const TDependencyCallback& callback,
                                         uint32_t options) {
  if ((options & lroSkipLookup) == 0) {
    callback(reference.UID);
    // An item that is not found in this table is no error yet: the check further down searches the
    // global tables too and throws only if it is missing there as well.
    if (TTableItem* item = FindOwnItem(table, reference.UID)) {
      if (const auto* selector = dynamic_cast<const TControlSelector*>(item->ResolvedItem())) {
        std::vector<TUID> selected = selector->GetSelectedAttributeUIDsFor(*item);
        if (selected.empty() && (options & lroEmptyLevelFallback) != 0) return {EmptyLevelAttribute(table)->UID()};
        // Cut before the loop, so attributes that are not used are neither checked nor reported as
        // dependencies.
        if ((options & lroAllSelected) == 0 && selected.size() > 1) selected.resize(1);
        for (const TUID& uid : selected) {
          callback(uid);
          CheckLevelAttribute(table, uid);
        }
        return selected;
      }
      if (TTableItem* match = SwitchedItemInTable(*item); match != item) {
        callback(match->UID());
        reference.UID = match->UID();
        // The name belonged to the item that was replaced and would not fit the new UID.
        reference.Name.clear();
      }
    }
  }
  if (!reference.UID.empty()) {
    CheckLevelAttribute(table, reference.UID);
    return {reference.UID};
  }
  if ((options & lroEmptyLevelFallback) != 0) return {EmptyLevelAttribute(table)->UID()};
  return {};
}

TTableItemMetric* ResolveSizeMetric(TTable& table, const TTableItemRef& reference,
                                    const TDependencyCallback& callback) {
  // A new set for each resolution, so a selector met in one call does not count as a loop in the
  // next.
  std::set<const TTableItem*> selectorsMet;
  return ResolveSizeMetricThrough(table, reference, callback, selectorsMet);
}

}  // namespace DudizezAzevoz
