/*
 * Computes the rows, column headers and sorting of a native chart. InitializeImpl drives it: it
 * checks the settings, makes a TLevel per chart level and chains them, so that a lower level's
 * combined attribute holds pairs of an upper value and an own value. It then counts shown records,
 * gives each level a small tree to evaluate expressions in, and builds rows, headers and sort
 * order in that sequence. Value indexes start at -4, so arrays kept per value have four extra
 * entries and are read through Slot. TRowContext carries the state that the row and header
 * builders share.
 */
#include "tableitems/charts/UTableItemNativeChartValues.h"

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeBin.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UPreviousPeriods.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelRoles.h"
#include "processmining/UMineProcessTypes.h"
#include "service/UProfileTiming.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The same kind of expression as GetNumPeriodPreviousExpression of the chart settings returns, so
// the text of that one can be put in here unchanged.
TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genHTML};
}

}  // namespace

TDashboardItemExpressionSettings::TDashboardItemExpressionSettings()
    : NumPeriodPrevious(NumPeriodPreviousSettings(), "") {}

void TDashboardItemExpressionSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDNameList(node, ActiveFilterList, "ActiveFilterList");
  ToFrom.tofromUIDNameList(node, UserFiltersList, "UserFiltersList");
  ToFrom.tofromEnum(node, PeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, NumPeriodPrevious, "NumPeriodPrevious", "");
}

void TTableItemNativeChartValues::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromAttributeRefNode(node, VisibleData, "VisibleData");
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("ChartUid", lutKeyValueList), ChartUid, "ChartUid");
  ChartSettings.tofromXML(ToFrom, node->GetOrAddChild("ChartSettings"));
  DashboardItemExpressionSettings.tofromXML(ToFrom, node->GetOrAddChild("DashboardItemExpressionSettings"));
}

// The settings are filled with copies, and of the visible data only the UID is kept. The item can
// thus be stored in the table and compared with others without holding on to the caller's objects.
TTableItemNativeChartValues* CreateChartValuesItem(TTable& table, const TDashboardItemRef& chartReference,
                                                   const TTableItem& visibleData,
                                                   const TNativeChartRenderSettings& renderSettings,
                                                   const TDashboardItemExpressionSettings& expressionSettings) {
  auto settings = std::make_unique<TTableItemNativeChartValues::TSettings>();
  settings->VisibleData.UID = visibleData.UID();
  settings->ChartUid = chartReference;
  settings->ChartSettings = renderSettings;
  settings->DashboardItemExpressionSettings = expressionSettings;
  return AddCacheableTemporaryItem<TTableItemNativeChartValues>(table, "chart values", taNativeChartValues, aaPrivate,
                                                                std::move(settings));
}

// These members are defined here, after the includes that make TTree and TView complete types,
// because destroying or moving a level has to deal with the tree it owns. With only moves
// declared, a level cannot be copied.
TTableItemNativeChartValues::TLevel::TLevel() = default;
TTableItemNativeChartValues::TLevel::TLevel(TLevel&&) noexcept = default;
TTableItemNativeChartValues::TLevel& TTableItemNativeChartValues::TLevel::operator=(TLevel&&) noexcept = default;
TTableItemNativeChartValues::TLevel::~TLevel() = default;

namespace {

using TLevel = TTableItemNativeChartValues::TLevel;
using TExpressionCache = TNativeChartExpressionCache<TLevel, TKiv>;

// Maps a value index to its array position: -4 gives 0, -1 gives 3 and 0 gives 4. An index below
// -4 wraps round to a huge number, so a plain test against the array size also catches it.
size_t Slot(int64_t valueIndex) { return static_cast<size_t>(valueIndex + 4); }

// Display names by TAttributeDataType value; the deprecated and internal kinds have none.
std::string DataTypeDisplayName(TAttributeDataType type) {
  // The position in the array is the enumeration's number, so order matters, and the 14 entries
  // must agree with the upper bound of 13 below. A new data type needs both changed.
  static const char* const names[] = {
      "Text",       "Integer", "Double", "Date + Time", "Date",    "Time", "Duration", "Currency",
      "Percentage", "",        "",       "NULL",        "Boolean", ""};
  const int32_t number = type.ToInt();
  if (number < 0 || number > 13) throw std::runtime_error("Invalid enum value.");
  return names[number];
}

// Translates the type of an expression's result for the column headers; a result type without a
// case of its own becomes adtUnknown.
TAttributeDataType DataTypeOfResult(TKivVarType type) {
  switch (type) {
    case varBool:
      return adtBoolean;
    case varDouble:
      return adtDouble;
    case varString:
      return adtString;
    case varInt:
      return adtInteger;
    case varSpecialValue:
      return adtSpecialValue;
    case varDate:
      return adtDate;
    case varDateTime:
      return adtDateTime;
    case varDuration:
      return adtDuration;
    case varTime:
      return adtTime;
    case varCurrency:
      return adtCurrency;
    case varPercentage:
      return adtPercentage;
    default:
      return adtUnknown;
  }
}

// Only these mappings make BinLevel replace an attribute by bins; with another one the level keeps
// its single values.
bool IsBinningPreset(TMapAttributeType type) {
  return type == ma10 || type == ma20 || type == ma50 || type == ma100 || type == ma500 || type == maAutoBins;
}

bool IsEmptyLevelAttribute(const TTableItem* item) {
  return item != nullptr && item->TempAttributeFor == taEmptyLevelAttribute;
}

// An ARGB colour as the browser reads it: red, green, blue, alpha in upper-case hexadecimal.
std::string ColorText(uint32_t argb) {
  // The alpha byte moves from the front to the back: 0xFF112233 becomes 0x112233FF and so the text
  // "112233FF". The buffer holds these eight digits and the closing zero.
  const uint32_t rgba = (argb << 8) | (argb >> 24);
  char text[9];
  std::snprintf(text, sizeof text, "%08X", rgba);
  return text;
}

// What the rows are built from: the item and its output, the callback and the compiled expressions.
struct TRowContext {
  // The members are references to locals of InitializeImpl and to the item, so a context must not
  // outlive that call. It is filled by position there, so the order of the members matters.
  TTableItemNativeChartValues& Item;
  TTableItemNativeChartValues::TOutput& Output;
  const TDependencyCallback& Callback;
  TExpressionCache& Cache;
  const TExpressionCache::TCompile& Compile;
  std::unordered_map<const TTableItem*, TTableItemSortOrder*> SortOrders;
  std::unordered_map<const TTableItem*, TTableItemUniqueValueColors*> Colors;

  // The item is looked up on first use and remembered per attribute, since this is asked again for
  // each value of a level. A new map entry starts as a null pointer, which marks it as not looked
  // up yet. ColorsOf works the same way.
  TTableItemSortOrder& SortOrderOf(TTableItem& attribute) {
    TTableItemSortOrder*& order = SortOrders[&attribute];
    if (order == nullptr) order = lu::assert_not_null(attribute.GetSortOrderItem(Callback));
    return *order;
  }
  TTableItemUniqueValueColors& ColorsOf(TTableItem& attribute) {
    TTableItemUniqueValueColors*& colors = Colors[&attribute];
    if (colors == nullptr) colors = lu::assert_not_null(attribute.GetUniqueValueColorsItem(Callback));
    return *colors;
  }
};

// Size is the sum of the sizes computed for a value; AnyRecord is one shown record having that
// value, from which the builders tell that there is something to draw.
struct TSizeAndRecord {
  double Size = 0;
  int32_t AnyRecord = -1;
};

struct TLevelValueAndSize {
  TChartRow Values;
  TSizeAndRecord SizeAndRecord;
};

// Null for the first level, whose combined attribute is its own attribute. The levels below it get
// a pair attribute in InitializeImpl.
TAttributeCombinedValueIndexes* CombinedOf(const TLevel& level) {
  return dynamic_cast<TAttributeCombinedValueIndexes*>(level.CombinedAttribute);
}

// Level 0 of the tree is the root and level 2 the empty records level; the nodes per value lie
// between them.
TTreeLevel& ValueLevelOf(const TLevel& level) { return *level.Tree->TreeLevels[1]; }

// Evaluates the level's column expressions for one value. Here v counts in the combined attribute,
// while own is the matching index in the level's own attribute. With single, the fields of all
// columns share one cell, which is made up front because the loop writes to the last cell; without
// it each column gets a cell. As a side effect the chart-wide MaxSize and MinSize in the output
// are widened.
TLevelValueAndSize LevelValueCells(TRowContext& context, const TLevel& level, TValueIndex v, bool single) {
  TValueIndex own = v;
  if (TAttributeCombinedValueIndexes* combined = CombinedOf(level)) own = combined->OriginalValueIndex1(v);
  TLevelValueAndSize result;
  if (single) result.Values.emplace_back();
  LU_ASSERT_MSG(v < level.CombinedAttribute->UniqueValueCount(),
                "v.Index < level->CombinedAttribute->UniqueValueCount()");
  const int32_t anyRecord = level.AnyRecords[Slot(v)];
  double size = 0;
  for (const TNativeChartColumn& column : level.Columns) {
    if (!single) result.Values.emplace_back();
    TCellValue& cell = result.Values.back();
    if (IsEmptyLevelAttribute(level.OriginalAttribute)) cell["isEmptylevel"] = TCellValueEntry::OfInteger(1);
    // Colours belong to the last level only, the one without a Down. Its AnyRecords were filled by
    // the record scan, and the colour is that of the value which this one record has in the colour
    // attribute. Without a record it stays opaque white, "FFFFFFFF".
    if ((column.ColumnType == cctBar || column.ColumnType == cctCompareBar) && level.ColorAttribute != nullptr &&
        level.Down == nullptr) {
      uint32_t color = 0xFFFFFFFFu;
      if (anyRecord != NODataRecord) {
        color = context.ColorsOf(*level.ColorAttribute).ValueColor(level.ColorAttribute->ValueIndexOfRecord(anyRecord));
      }
      cell["color"] = TCellValueEntry::OfText(ColorText(color));
    }
    if (column.SendSelectionIndex) {
      // Both numbers use own and not v, because selecting and sorting refer to the level's own
      // attribute, which knows nothing of the pairs.
      cell["vi"] = TCellValueEntry::OfInteger(own);
      cell["sortedIndex"] = TCellValueEntry::OfInteger(context.SortOrderOf(*level.OriginalAttribute).SortPosition(own));
    }
    for (const TNativeChartColumnExpression& expression : column.Expressions) {
      // The cache is asked by level and expression text, so a compiled expression serves the many
      // values of its level instead of being compiled for each.
      TKiv& kiv = context.Cache.Get(&level, expression.Expression.Text(), context.Compile);
      // The tree has a node for each index from -4 on, so value 0 is node 4. An expression that
      // already carries errors is not evaluated again, and its remaining values get the error text
      // as well.
      if (kiv.Errors.empty()) kiv.EvaluateAtNode(ValueLevelOf(level).Node(int32_t{v} + 4), false, &context.Callback);
      if (!kiv.Errors.empty() || !kiv.FEvalOut) {
        // The message takes the place of the value in the field. No "Dbl" field is written and the
        // size is left alone, so a failed expression does not distort the totals or the range.
        cell[expression.OutputFieldName] = TCellValueEntry::OfText("Error in expression: " + JoinTexts(kiv.Errors, "\r\n"));
        continue;
      }
      const TKivVar& value = *kiv.FEvalOut;
      const std::string text = value.ToText(expression.DisplaySettings);
      const bool isText = value.Type == varString;
      // Several expressions may name the same vector and are appended to it in column order. The
      // first one finds a new entry of type cvtNone and turns it into a metrics list. A text
      // result has no number and is stored with 0.
      if (!expression.OutputVectorName.empty()) {
        TCellValueEntry& metrics = cell[expression.OutputVectorName];
        LU_ASSERT_MSG(metrics.Type == cvtMetrics || metrics.Type == cvtNone,
                      "result->Values[expr.OutputVectorName].Type & (cvtMetrics | cvtNone)");
        metrics.Type = cvtMetrics;
        metrics.Metrics.push_back({text, expression.Label, isText ? 0.0 : value.AsDouble(&kiv)});
      }
      // An expression may feed a vector only; it then has no field of its own and does not count
      // towards the size.
      if (expression.OutputFieldName.empty()) continue;
      cell[expression.OutputFieldName] = TCellValueEntry::OfText(text);
      if (isText) continue;
      const double number = value.AsDouble(&kiv);
      // Only these two fields count for the size and the chart's range: with size 5 and
      // compareSize 3 the value's size is 8, while the range is stretched to include 3 and 5.
      if (expression.OutputFieldName == "size" || expression.OutputFieldName == "compareSize") {
        context.Output.MaxSize = std::max(context.Output.MaxSize, number);
        context.Output.MinSize = std::min(context.Output.MinSize, number);
        size += number;
      }
      // The number is kept beside the formatted text under a derived name, "size" giving
      // "sizeDbl"; the display text alone would not do for calculating.
      cell[expression.OutputFieldName + "Dbl"] = TCellValueEntry::OfDouble(number);
    }
  }
  result.SizeAndRecord = {size, anyRecord};
  return result;
}

// Appends the cells of the level and of all levels above it. The call for the upper level comes
// first, so a row reads from the top level down: with three levels the cells of the first, then
// the second, then the third. The returned size is the sum over these levels, while the record is
// that of the level asked for.
TSizeAndRecord AppendRowCells(TRowContext& context, const TLevel& level, TChartRow& row, TValueIndex v) {
  double upper = 0;
  TAttributeCombinedValueIndexes* mappingattr = CombinedOf(level);
  // A level has a pair attribute exactly when there is a level above it, and the next check makes
  // sure that the pairs were built on that very level's combined attribute. Otherwise the upper
  // index taken from the pair would point into the wrong values.
  LU_ASSERT_REPORT((mappingattr != nullptr) == (level.Up != nullptr), "(mappingattr != nullptr) == (level->Up != nullptr)",
                   __LINE__, "");
  if (level.Up != nullptr) {
    const TTableItem* levelUpAttr = level.Up->CombinedAttribute;
    LU_ASSERT_REPORT(mappingattr->TypedSettings().Attribute0.UID == levelUpAttr->UID(),
                     "mappingattr->Output().Attribute0 == levelUpAttr->UID()", __LINE__, "");
    // The first half of a pair is an index of the upper level's combined attribute, so the call
    // above can take it apart again.
    const TValueIndex upV = mappingattr->OriginalValueIndex0(v);
    LU_ASSERT_REPORT(upV < levelUpAttr->UniqueValueCount(), "upV.Index <levelUpAttr->UniqueValueCount()", __LINE__, "");
    upper = AppendRowCells(context, *level.Up, row, upV).Size;
  }
  TLevelValueAndSize cells = LevelValueCells(context, level, v, false);
  for (TCellValue& cell : cells.Values) row.push_back(std::move(cell));
  return {cells.SizeAndRecord.Size + upper, cells.SizeAndRecord.AnyRecord};
}

// True for the values -4 to -1 of a bin attribute, which have no place on a binned axis; other
// attributes keep theirs. The output remembers that something was left out, and as the messages
// form a set, the text appears once however many values are skipped.
bool SkipSpecialBinValue(TRowContext& context, TValueIndex own, const TTableItem* attribute) {
  LU_ASSERT_REPORT(context.Item.Initializing(), "Initializing()", __LINE__, "");
  if (own >= 0 || own < -4 || dynamic_cast<const TAttributeBin*>(attribute) == nullptr) return false;
  context.Output.Messages.insert("Some Null or Error values are not displayed on this chart.");
  return true;
}

// The values -1 and -4 are never drawn; -2 and -3 are, if a shown record has them. AnyRecords is
// filled by the scan for the last level only, so this must not be asked about an upper level.
bool Usable(const TLevel& level, TValueIndex v) {
  return v != -1 && v != -4 && level.AnyRecords[Slot(v)] != NODataRecord;
}

THeaderSortDirection StackDirection(TNativeChartColumnSortDirection direction) {
  return direction == nccsdAscending ? hsdAscending : hsdDescending;
}

// The values of the last level inside the stacks of a stacked upper level.
void BuildStackedUpperRows(TRowContext& context, TLevel& level, const TNativeChartRenderSettings& chart,
                           std::vector<TChartRow>& rows) {
  // Works in two passes. The first puts each value of the last level into a group, by the level
  // above the stacked one, and within it under its value of the stacked level. The second turns
  // each such entry into a stack, and the groups into rows.
  LU_ASSERT_REPORT(!level.Down, "!level->Down", __LINE__, "");
  TAttributeCombinedValueIndexes* mappingattr = CombinedOf(level);
  LU_ASSERT(mappingattr);
  TLevel& up = *level.Up;
  // An index is taken apart twice when there are three levels: v gives upIndex and own, and
  // upIndex gives the group g and upOwn. With two levels there is one group, g is 0 and upOwn
  // equals upIndex. The groups array then has 5 places, of which only place 4 is used.
  TAttributeCombinedValueIndexes* upCombined = up.Up != nullptr ? CombinedOf(up) : nullptr;
  const int32_t groupCount = upCombined != nullptr ? up.Up->CombinedAttribute->UniqueValueCount() : 1;
  // Each value of the lower level is a stack of its own inside the upper level's stack.
  struct TEntry {
    double Size = 0;
    std::vector<TChartRow> Cells;
  };
  struct TGroup {
    // Ordered by the stacked level's index. When there is a level above the stacked one, this is
    // the order in which its stacks reach the row, since they are not sorted afterwards.
    std::map<TValueIndex, TEntry> Entries;
    double Total = 0;
    int32_t AnyRecord = NODataRecord;
  };
  std::vector<TGroup> groups(static_cast<size_t>(groupCount) + 4);
  const int32_t count = level.CombinedAttribute->UniqueValueCount();
  for (TValueIndex v = -4; v < count; ++v) {
    if (!Usable(level, v)) continue;
    const TValueIndex own = mappingattr->OriginalValueIndex1(v);
    const TValueIndex upIndex = mappingattr->OriginalValueIndex0(v);
    TValueIndex g = 0, upOwn = upIndex;
    if (upCombined != nullptr) {
      g = upCombined->OriginalValueIndex0(upIndex);
      upOwn = upCombined->OriginalValueIndex1(upIndex);
    }
    if (SkipSpecialBinValue(context, own, level.OriginalAttribute)) continue;
    TLevelValueAndSize r = LevelValueCells(context, level, v, true);
    LU_ASSERT_REPORT(r.SizeAndRecord.AnyRecord != NODataRecord,
                     "levelValueAndSize.SizeAndRecord.AnyRecord != NODataRecord", __LINE__,
                     "We should have early aborted because we don't send data points that have been filtered out.");
    TGroup& group = groups[Slot(g)];
    TEntry& entry = group.Entries[upIndex];
    entry.Cells.push_back(std::move(r.Values));
    entry.Size += r.SizeAndRecord.Size;
    group.Total += r.SizeAndRecord.Size;
    group.AnyRecord = r.SizeAndRecord.AnyRecord;
    LU_ASSERT_REPORT(up.FirstStack, "level->Up->FirstStack", __LINE__, "");
    LU_ASSERT_REPORT(upOwn < up.OriginalAttribute->UniqueValueCount(),
                     "UpCategoryIndex.Index < level->Up->OriginalAttribute->UniqueValueCount()", __LINE__, "");
    // The totals are kept by the value's own index and so add up over the groups.
    // AppendColumnHeaders needs them later to leave out values without records and to sort the
    // columns.
    up.StackSizes[Slot(upOwn)] += r.SizeAndRecord.Size;
    up.StackAnyRecords[Slot(upOwn)] = r.SizeAndRecord.AnyRecord;
  }
  // Makes the stack for one value of the upper level and hangs the collected cells into its last
  // cell, so that level needs at least one column. The "sizeDbl" computed by the upper level's
  // expression is replaced by the sum of its parts. The cells are moved out of the entry, so this
  // may be called once per entry.
  const auto stackOf = [&](TValueIndex upIndex, TEntry& entry) {
    TLevelValueAndSize s = LevelValueCells(context, up, upIndex, false);
    s.Values.back()["substacks"] = TCellValueEntry::OfStacks(std::move(entry.Cells));
    s.Values.back()["sizeDbl"] = TCellValueEntry::OfDouble(entry.Size);
    return std::move(s.Values);
  };
  if (up.Up == nullptr) {
    std::vector<TChartRow> stacks;
    for (auto& [upIndex, entry] : groups[Slot(0)].Entries) {
      const TValueIndex upOwn = upCombined != nullptr ? upCombined->OriginalValueIndex1(upIndex) : upIndex;
      if (up.StackAnyRecords[Slot(upOwn)] == NODataRecord) continue;
      stacks.push_back(stackOf(upIndex, entry));
    }
    // The stacks are put in the chart's order first, so LimitStacks gets them sorted and not by
    // value index.
    std::sort(stacks.begin(), stacks.end(), [&](const TChartRow& a, const TChartRow& b) {
      return CompareStacks(a, b, chart.ColumnSorting, StackDirection(chart.ColumnSortDirection));
    });
    LimitStacks(stacks, context.Output.Messages);
    // Without a level above there is nothing to tell rows apart: the chart is one row with one
    // cell holding all the stacks.
    TChartRow& row = rows.emplace_back(1);
    row.front()["stacks"] = TCellValueEntry::OfStacks(std::move(stacks));
    return;
  }
  for (TValueIndex g = -4; g < groupCount; ++g) {
    TGroup& group = groups[Slot(g)];
    // A group that no usable value fell into gets no row. For the others the cells of the levels
    // above come first and the stacks follow in one more cell.
    if (group.AnyRecord == NODataRecord) continue;
    TChartRow& row = rows.emplace_back();
    AppendRowCells(context, *up.Up, row, g);
    std::vector<TChartRow> stacks;
    for (auto& [upIndex, entry] : group.Entries) stacks.push_back(stackOf(upIndex, entry));
    row.emplace_back()["stacks"] = TCellValueEntry::OfStacks(std::move(stacks));
  }
}

// A stacked last level: its values become the stacks of the rows of the level above.
void BuildStackedLastRows(TRowContext& context, TLevel& level, std::vector<TChartRow>& rows) {
  TAttributeCombinedValueIndexes* combined = level.Up != nullptr ? CombinedOf(level) : nullptr;
  // Without a level above, all values fall into group 0. The four extra places are for the special
  // indexes of the upper level, as elsewhere.
  const int32_t groupCount = combined != nullptr ? level.Up->CombinedAttribute->UniqueValueCount() : 1;
  struct TGroup {
    std::vector<TChartRow> Cells;
    double Total = 0;
    int32_t AnyRecord = NODataRecord;
  };
  std::vector<TGroup> groups(static_cast<size_t>(groupCount) + 4);
  const int32_t count = level.CombinedAttribute->UniqueValueCount();
  for (TValueIndex v = -4; v < count; ++v) {
    if (!Usable(level, v)) continue;
    TValueIndex up = 0, own = v;
    if (combined != nullptr) {
      up = combined->OriginalValueIndex0(v);
      own = combined->OriginalValueIndex1(v);
    }
    if (SkipSpecialBinValue(context, own, level.OriginalAttribute)) continue;
    // With single set, each value becomes a stack of exactly one cell, with the fields of its
    // columns side by side.
    TLevelValueAndSize r = LevelValueCells(context, level, v, true);
    LU_ASSERT_REPORT(r.SizeAndRecord.AnyRecord != NODataRecord, "levelValues.SizeAndRecord.AnyRecord != NODataRecord",
                     __LINE__, "We should have early aborted because we don't send data points that have been filtered out.");
    TGroup& group = groups[Slot(up)];
    group.Cells.push_back(std::move(r.Values));
    group.Total += r.SizeAndRecord.Size;
    group.AnyRecord = r.SizeAndRecord.AnyRecord;
    // InitializeImpl sizes these arrays for the first stacked level only; on another one they are
    // empty and must not be written to.
    if (!level.StackAnyRecords.empty()) {
      level.StackAnyRecords[Slot(own)] = r.SizeAndRecord.AnyRecord;
      level.StackSizes[Slot(own)] += r.SizeAndRecord.Size;
    }
  }
  if (level.Up == nullptr) {
    TChartRow& row = rows.emplace_back(1);
    row.front()["stacks"] = TCellValueEntry::OfStacks(std::move(groups[Slot(0)].Cells));
    return;
  }
  for (TValueIndex g = -4; g < groupCount; ++g) {
    TGroup& group = groups[Slot(g)];
    // Rows for the upper values -1 and -4 are left out, as Usable does for the last level, and so
    // are upper values without a shown value below them.
    if (g == -1 || g == -4 || group.AnyRecord == NODataRecord) continue;
    TChartRow& row = rows.emplace_back();
    AppendRowCells(context, *level.Up, row, g);
    row.emplace_back()["stacks"] = TCellValueEntry::OfStacks(std::move(group.Cells));
  }
}

// Picks the shape of the rows from the stacked flags; level must be the last one. The level above
// is tested first, so if both are stacked the values end up as substacks. If neither is, each
// usable value makes a row of its own.
std::vector<TChartRow> BuildRows(TRowContext& context, TLevel& level, const TNativeChartRenderSettings& chart) {
  std::vector<TChartRow> rows;
  if (level.Up != nullptr && level.Up->StackedLevel) {
    BuildStackedUpperRows(context, level, chart, rows);
  } else if (level.StackedLevel) {
    BuildStackedLastRows(context, level, rows);
  } else {
    const int32_t count = level.CombinedAttribute->UniqueValueCount();
    const bool bar = chart.ChartType == nctBarChart;
    for (TValueIndex v = -4; v < count; ++v) {
      if (!Usable(level, v)) continue;
      // No chart kind builds this shape for history or distribution charts; it keeps what the
      // bar shape keeps, without the special values and the values of records shown.
      if (!bar && (v < 0 || (Slot(v) < level.HasShownRecord.size() && level.HasShownRecord[Slot(v)]))) continue;
      AppendRowCells(context, level, rows.emplace_back(), v);
    }
  }
  return rows;
}

// The column the rows are sorted on: among the columns of the levels above the first stacked one,
// the last labelled by the sort item; in a grid, the stacks of the first stacked level when it is
// the sort item.
TChartSortColumn FindSortColumn(const TEndUserChartSorting::TChartSortState& sorting, const std::vector<TLevel>& levels,
                                TNativeChartMultiplicity multiplicity) {
  // The result is a cell position within a row, as rows have one cell per column of the levels
  // above the stacks. With 2 columns on the first level, 1 on the second and then the stacked
  // level, sorting by the second column gives position 1, and by the stacks in a grid position 3.
  // Without a match the position is -1.
  int32_t counted = 0, found = -1;
  for (const TLevel& level : levels) {
    if (level.StackedLevel) {
      if (multiplicity == ncmGrid && level.OriginalAttribute != nullptr &&
          level.OriginalAttribute->UID() == sorting.SortItem)
        return {counted, true};
      break;
    }
    for (const TNativeChartColumn& column : level.Columns) {
      if (column.ColumnLabel == sorting.SortItem) found = counted;
      ++counted;
    }
  }
  return {found, false};
}

// The tree a level's expressions run in: one node per value index of the attribute below the root,
// owning no records, so that each expression runs once per value.
void MakeFastChartTree(TTree& tree, const TTableItem& attribute, std::vector<int32_t> shownCounts) {
  // An attribute with 3 values gives 7 nodes, and node k stands for value index k - 4. The counts
  // must have been made with the same offset, which the assertion checks by size.
  const int32_t n = attribute.UniqueValueCount() + 4;
  LU_ASSERT(shownCounts.size() == static_cast<size_t>(n));
  // The total for the root has to be summed here, before shownCounts is moved into the values
  // level.
  int32_t total = 0;
  for (const int32_t count : shownCounts) total += count;
  TTreeLevel& root = *tree.TreeLevels[0];
  TTreeLevel& values = *tree.TreeLevels[1];
  TTreeLevel& records = *tree.TreeLevels[2];
  root.LevelNodesCount = 1;
  root.NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{-1});
  root.NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{n});
  root.NFirstChild = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{0});
  root.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::vector<TValueIndex>{0});
  // The record -1 says that the node stands for no particular record; the value nodes below get
  // the same.
  root.NRecord = TMemoryMappedFileArray<TDataRecord>(std::vector<TDataRecord>{TDataRecord(-1)});
  // Counts of shown records, which record counts read without a records level.
  root.NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{total});
  values.NLeafCount = TMemoryMappedFileArray<int32_t>(std::move(shownCounts));
  std::vector<TValueIndex> valueIndexes(static_cast<size_t>(n));
  for (int32_t k = 0; k < n; ++k) valueIndexes[static_cast<size_t>(k)] = k - 4;
  values.LevelNodesCount = n;
  values.NParent = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(n), 0));
  // The value nodes have no children, which fits the empty records level, so evaluating at a node
  // does not walk over records.
  values.NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(n), 0));
  values.NFirstChild = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(n), 0));
  values.NValueIndex = TMemoryMappedFileArray<TValueIndex>(std::move(valueIndexes));
  values.NRecord =
      TMemoryMappedFileArray<TDataRecord>(std::vector<TDataRecord>(static_cast<size_t>(n), TDataRecord(-1)));
  values.DivisionAttribute = const_cast<TTableItem*>(&attribute);
  records.LevelNodesCount = 0;
  LU_ASSERT_REPORT(!tree.FIsFastChartTree, "!FIsFastChartTree", __LINE__, "should only be set once");
  tree.MarkFastChartTree();
}

// One pass over the shown records of the last level: the number per value index + 4 of its combined
// attribute (returned) and the highest shown record of each such value; then the values of its own
// attribute that a shown record has, from the pairs. A flat array of the value indexes is read, no
// virtual call per record.
std::vector<int32_t> ScanShownRecords(TTable& table, const TTableItemPropagatedSelectedRecords& visible,
                                      TLevel& level) {
  std::vector<int32_t> counts(static_cast<size_t>(level.CombinedAttribute->UniqueValueCount()) + 4, 0);
  const TMemoryMappedFileArray<int32_t>& combined =
      lu::assert_not_null(GetInstantiatedValueIndexesItem(table, level.CombinedAttribute))->FRecordValueIndexes;
  // The loop runs no further than the shorter of the table's record count and the index array,
  // with a negative record count taken as 0, so reading combinedData stays within the array.
  const int32_t records =
      static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(table.DataCount(), 0)), combined.size()));
  const int32_t* combinedData = combined.data();
  int32_t* countData = counts.data();
  const size_t countSize = counts.size();
  const TVisibilityScan scan = visible.VisibilityScan();
  level.AnyRecords.assign(countSize, NODataRecord);
  int32_t* anyRecords = level.AnyRecords.data();
  scan.ForEachVisible(records, [&](int32_t record) {
    const size_t slot = Slot(combinedData[record]);
    // An index outside the attribute's values is left out of the count; one below -4 has become a
    // huge slot and fails the same test.
    if (slot < countSize) {
      ++countData[slot];
      anyRecords[slot] = record;
    }
  });
  // A value of the level's own attribute is shown when a shown combined value holds it.
  level.HasShownRecord.assign(static_cast<size_t>(level.OriginalAttribute->UniqueValueCount()) + 4, false);
  auto* pairs = dynamic_cast<TAttributeCombinedValueIndexes*>(level.CombinedAttribute);
  for (TValueIndex v = -4; v + 4 < static_cast<TValueIndex>(countSize); ++v) {
    if (anyRecords[Slot(v)] == NODataRecord) continue;
    // On a single level there are no pairs and the value index is already the level's own. With
    // pairs, several of them can mark the same own value.
    const size_t own = Slot(pairs != nullptr ? pairs->OriginalValueIndex1(v) : v);
    if (own < level.HasShownRecord.size()) level.HasShownRecord[own] = true;
  }
  return counts;
}

TJSONObject BinInfoOf(TAttributeBin& bin) {
  // The bin size, the binning and the bins read below are results of the bin attribute's
  // computation, so it has to have run.
  bin.EnsureInitialized();
  TJSONObject info;
  info.Add("binSize", bin.BinSize());
  const TDateBinning binning = bin.CalculatedBinning;
  LU_ASSERT_REPORT(binning.IsValid(), "is_valid()", __LINE__, "");
  info.Add("type", EnumName(binning));
  const int32_t count = bin.UniqueValueCount();
  const double end = bin.LastBinEnd;
  // Without any bins there is no first start, so start is set equal to end and the range is empty.
  info.Add("start", count > 0 ? bin.NumericValue(0) : end);
  info.Add("end", end);
  info.Add("uid", bin.UID());
  info.Add("attributeType", DataTypeDisplayName(bin.DataType()));
  info.AddObject("displaySettings", bin.ComputedDisplaySettings().ToJSON());
  TJSONArray values;
  // Only the real bins from index 0 on are listed; the special values below 0 are not part of the
  // axis.
  for (int32_t i = 0; i < count; ++i) {
    TJSONObject value;
    value.Add("index", i);
    value.Add("start", bin.NumericValue(i));
    value.Add("display", bin.BinDisplayText(i));
    values.AddObject(value);
  }
  info.AddArray("values", values);
  return info;
}

TJSONObject MetricInfoOf(TTableItemMetric& metric) {
  TJSONObject info;
  info.Add("attributeType", DataTypeDisplayName(metric.DataType()));
  info.AddObject("displaySettings", metric.ComputedDisplaySettings().ToJSON());
  TJSONArray labels;
  // The metric's own name comes first, followed by those of its context metrics in the order they
  // are created.
  labels.AddObject(ApplicationStringToJSON(metric.DisplayName()));
  for (TTableItemMetric* context : metric.CreateContextMetrics())
    labels.AddObject(ApplicationStringToJSON(context->DisplayName()));
  info.AddArray("labels", labels);
  return info;
}

// Tells whether the sort item still names a column of this chart. The search ends at the first
// stacked level, which counts only in a grid and only by its own attribute. The rules are those of
// FindSortColumn, so a state accepted here is also found there; change both together.
bool SortStateValid(const TEndUserChartSorting::TChartSortState& sorting, const std::vector<TLevel>& levels,
                    TNativeChartMultiplicity multiplicity) {
  for (const TLevel& level : levels) {
    if (level.StackedLevel)
      return multiplicity == ncmGrid && level.OriginalAttribute != nullptr &&
             level.OriginalAttribute->UID() == sorting.SortItem;
    for (const TNativeChartColumn& column : level.Columns)
      if (column.ColumnLabel == sorting.SortItem) return true;
  }
  return false;
}

// The sorting without an end user's choice: on the last default column, texts ascending, the rest
// descending.
TEndUserChartSorting::TChartSortState DefaultSortState(const std::vector<TLevel>& levels, TTable& table) {
  // The loops do not stop at a hit, so each further default column overwrites the sort item of the
  // one before.
  TEndUserChartSorting::TChartSortState sorting;
  for (const TLevel& level : levels) {
    for (const TNativeChartColumn& column : level.Columns) {
      if (!column.IsDefaultColumn) continue;
      sorting.SortItem = column.ColumnLabel;
      TTableItem* item =
          table.MultiDataSet != nullptr ? table.MultiDataSet->GetAttributeByUIDNoCreate(column.ColumnLabel) : nullptr;
      // The direction is set only for an item of this table or for the one fixed UID; for other
      // labels it stays as it was.
      if (item != nullptr && (item->Table() == &table || column.ColumnLabel == TUID(1, 1)))
        sorting.Direction = item->DataType() == adtString ? usdAscending : usdDescending;
    }
  }
  return sorting;
}

TNativeChartHeaderSortDirection HeaderDirection(TUserSortDirection direction) {
  return direction == usdAscending ? hsdAscending : hsdDescending;
}

// Levels before the first stacked one get a header per column; the stacked level of a grid gets
// one per shown value, and nothing after it is looked at. The rows must have been built before,
// because the stack totals read here come from them. The sorting may be changed on the way, so the
// caller should use it only after this call.
void AppendColumnHeaders(TRowContext& context, std::vector<TLevel>& levels, const TNativeChartRenderSettings& chart,
                         TTableItemMetric& metric, TEndUserChartSorting::TChartSortState& sorting) {
  TTableItemNativeChartValues::TOutput& output = context.Output;
  for (TLevel& level : levels) {
    if (!level.StackedLevel) {
      for (const TNativeChartColumn& column : level.Columns) {
        // The header is added before the checks, so a column without expressions or with a failing
        // one still has an empty header. Otherwise the headers behind it would no longer stand
        // over their cells in the rows.
        TNativeChartColumnInfo& info = output.Columns.emplace_back();
        if (column.Expressions.empty()) continue;
        TKiv& kiv = context.Cache.Get(&level, column.Expressions.front().Expression.Text(), context.Compile);
        if (!kiv.Errors.empty()) continue;
        info.ColumnType = column.ColumnType;
        if (TTableItem* label =
                GetOptionalDependency(context.Item, column.ColumnLabel, loSearchCurrentTableAndGlobals)) {
          info.TrName = label->DisplayName();
          info.DisplaySettings = label->ComputedDisplaySettings();
          info.ColumnWidth = label->ColumnWidth();
          // The drill-down goes through the level's selector when it can select the attribute.
          const TTableItem* drilldown = label->DrilldownAttribute();
          const auto* selector = level.OriginalSelector != nullptr
                                     ? dynamic_cast<const TControlSelector*>(level.OriginalSelector->ResolvedItem())
                                     : nullptr;
          if (drilldown != nullptr && selector != nullptr && selector->IsAttributeSelectable(drilldown->UID()))
            info.DrilldownSelector = {level.OriginalSelector->UID(), ""};
        }
        // The column's data type is read from the first expression's result. InitializeImpl
        // determines the types and builds the rows before it comes here, and the result is
        // expected to exist by then.
        LU_ASSERT_MSG(kiv.FEvalOut != nullptr, "Object is nullptr");
        info.DataType = DataTypeDisplayName(DataTypeOfResult(kiv.FEvalOut->Type));
        info.IsCellSelectable = column.IsCellSelectable;
        info.UID = column.ColumnLabel;
        if (sorting.SortItem == info.UID) info.SortDirection = HeaderDirection(sorting.Direction);
      }
      continue;
    }
    if (chart.ChartMultiplicity != ncmGrid) break;
    TChartColumnType type = cctBar;
    if (chart.ChartType == nctBarChart) type = chart.ShowCompareBar ? cctCompareBar : cctBar;
    if (chart.ChartType == nctHistoryChart) type = cctHistory;
    if (chart.ChartType == nctDistributionChart) type = cctDistribution;
    TTableItem& attribute = *level.OriginalAttribute;
    output.StackedAttribute = {attribute.UID(), ""};
    // A placeholder attribute has no values worth naming, so the grid gets one column that bears
    // the metric's name.
    if (IsEmptyLevelAttribute(&attribute)) {
      TNativeChartColumnInfo& info = output.Columns.emplace_back();
      info.TrName = metric.DisplayName();
      info.ValueIndex = 0;
      info.UID = attribute.UID();
      info.ColumnType = type;
      info.ExportDisplay = ncedIgnore;
      info.ColumnWidth = attribute.ColumnWidth();
      if (sorting.SortItem == info.UID) info.SortDirection = HeaderDirection(sorting.Direction);
      break;
    }
    std::vector<TValueIndex> values;
    const int32_t count = attribute.UniqueValueCount();
    // StackAnyRecords was filled while the rows were built, so columns appear only for values that
    // reached a row's stacks.
    for (TValueIndex v = -4; v < count; ++v)
      if (level.StackAnyRecords[Slot(v)] != NODataRecord) values.push_back(v);
    TTableItemSortOrder& order = context.SortOrderOf(attribute);
    const std::function<int32_t(TValueIndex)> position = [&](TValueIndex v) { return order.SortPosition(v); };
    // Sorting uses the totals per value as well as the attribute's sort order, and it comes before
    // the limit, so LimitColumnValues sees the columns in the order they will be shown.
    std::sort(values.begin(), values.end(), [&](TValueIndex a, TValueIndex b) {
      return ChartColumnLess(a, b, chart.ColumnSorting, StackDirection(chart.ColumnSortDirection), position,
                             level.StackSizes);
    });
    LimitColumnValues(values, output.Messages);
    const bool sortedHere = sorting.SortItem == attribute.UID();
    if (sortedHere) {
      if (values.empty()) break;
      // The chosen value may have been filtered out or limited away. The first column then takes
      // its place: with a sort on value 7 and the columns 2, 5 and 3, the sort moves to 2. The
      // caller sorts the rows by this corrected index.
      if (std::find(values.begin(), values.end(), sorting.ValueIndex) == values.end())
        sorting.ValueIndex = values.front();
    }
    for (const TValueIndex v : values) {
      TNativeChartColumnInfo& info = output.Columns.emplace_back();
      info.IsColumnSelectable = true;
      info.Name = attribute.FormatValueForDisplay(v);
      info.ValueIndex = v;
      info.UID = attribute.UID();
      info.ColumnWidth = attribute.ColumnWidth();
      if (chart.ChartType == nctBarChart && (type == cctBar || type == cctCompareBar))
        info.ExportDisplay = chart.ShowCompareBar ? ncedRaiseUp : ncedNoCompare;
      else
        info.ExportDisplay = ncedCollapse;
      if (sortedHere && sorting.ValueIndex == v) info.SortDirection = HeaderDirection(sorting.Direction);
      info.ColumnType = type;
    }
    break;
  }
}

}  // namespace

std::vector<TLevel> TTableItemNativeChartValues::CreateLevelsFromSettings(const TNativeChartRenderSettings& chart,
                                                                          const TDependencyCallback& callback) {
  std::vector<TLevel> levels;
  TTable& table = *lu::assert_not_null(Table());
  const TDashboardItemExpressionSettings& context = TypedSettings().DashboardItemExpressionSettings;
  // Filled when the first level with a period filter comes up and used again for further ones, so
  // the period is resolved at most once.
  std::optional<TPreviousPeriodInfo> periods;
  // Adds the level for one attribute. For a period filter it makes a date bin attribute and calls
  // itself with that UID, keeping the same description, so the level is built on the bins. It is a
  // std::function because a plain lambda could not call itself by name.
  const std::function<void(const TNativeChartLevel&, const TUID&)> step = [&](const TNativeChartLevel& description,
                                                                              const TUID& uid) {
    // A level without an attribute is reported and left out, while a UID that leads to no item
    // ends the computation with an exception.
    if (uid.empty()) {
      AddFatalError("Level attribute (" + description.LevelAttribute.UID.ToString() + ") not found.");
      return;
    }
    TTableItem* item = GetDependencyItem(uid, loSearchCurrentTableAndGlobals);
    if (item == nullptr) throw std::runtime_error("optional dependency not found");
    if (dynamic_cast<TFilterPeriod*>(item->ResolveForTable(0, nullptr)) != nullptr) {
      if (!periods) {
        periods = TDashboardItemSettings::ResolveComparePeriod(*lu::assert_not_null(table.ModelReader()),
                                                               *lu::assert_not_null(table.ModelSession()), false,
                                                               true, callback,
                                                               context.ActiveFilterList, context.PeriodPreviousType,
                                                               context.NumPeriodPrevious, &table);
      }
      // When no bin attribute comes back, the filter item itself becomes the level's attribute.
      if (TAttributeBin* bin = CreatePeriodDateBin(*item, *periods, callback)) {
        callback(bin->UID());
        step(description, bin->UID());
        return;
      }
    }
    // The reference is used only up to the end of this step. The nested call above returns before
    // a level is added here, so the vector cannot grow while the reference is in use.
    TLevel& level = levels.emplace_back();
    level.OriginalAttribute = item;
    level.ColorAttribute = GetOptionalDependency(*this, chart.ColorAttribute.UID, loSearchCurrentTableAndGlobals);
    level.OriginalSelector =
        GetOptionalDependency(*this, description.OriginalSelector.UID, loSearchCurrentTableAndGlobals);
    level.StackedLevel = description.StackedLevel;
    level.Binning = description.Binning;
    level.Columns = description.Columns;
  };
  for (const TNativeChartLevel& description : chart.NativeChartLevels)
    step(description, description.LevelAttribute.UID);
  return levels;
}

// Adds a message when the attribute turns out to be a metric or an action. An empty UID and an
// item that is not found pass without one, and an item that does not resolve is judged as it
// stands.
void CheckAttributeRole(std::vector<std::string>& messages, const TChartItemLookup& lookup, const TUID& uid,
                        const std::string& role) {
  if (uid.empty()) return;
  TTableItem* item = lookup(uid, loSearchCurrentTableAndGlobals);
  if (item == nullptr) return;
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  if (resolved == nullptr) resolved = item;
  const char* kind = nullptr;
  if (dynamic_cast<const TTableItemMetric*>(resolved) != nullptr) kind = "Metric (";
  if (dynamic_cast<const TTableItemAction*>(resolved) != nullptr) kind = "Action (";
  if (kind != nullptr)
    messages.push_back(kind + std::string(resolved->ShortName()) + ") cannot be used as " + role + " attribute.");
}

// Collects the messages instead of stopping at the first, so that several mistakes can be reported
// together. The items come from the lookup passed in, and an empty result means that the settings
// can be used.
std::vector<std::string> ValidateChartSettings(const TTableItemNativeChartValues::TSettings& settings,
                                               const TChartItemLookup& lookup) {
  std::vector<std::string> messages;
  const TNativeChartRenderSettings& chart = settings.ChartSettings;
  bool periodFilter = false;
  for (const TControlRef& ref : settings.DashboardItemExpressionSettings.ActiveFilterList) {
    TTableItem* item = lookup(ref.UID, loSearchAllTables);
    if (item != nullptr && dynamic_cast<const TFilterPeriod*>(item->ResolveForTable(0, nullptr)) != nullptr)
      periodFilter = true;
  }
  if (chart.ShowCompareBar && !periodFilter)
    messages.emplace_back("Cannot show compare bars without an active period filter.");
  for (const TNativeChartLevel& level : chart.NativeChartLevels) {
    TTableItem* item = lookup(level.LevelAttribute.UID, loSearchCurrentTableAndGlobals);
    // A missing attribute is no matter for the type check; CreateLevelsFromSettings deals with it.
    if (item == nullptr) continue;
    TAttributeDataType type = item->DataType();
    // A period filter is judged by the attribute it filters, because its level will show bins of
    // that attribute.
    if (const auto* period = dynamic_cast<const TFilterPeriod*>(item->ResolveForTable(0, nullptr)))
      if (const TTableItem* attribute = period->FindFilterAttribute()) type = attribute->DataType();
    const std::string typeName = DataTypeDisplayName(type);
    // Bit n stands for the data type with number n: a mask of 3 accepts types 0 and 1 and gives
    // the list "Text, Integer" in the message below. The special value type may be accepted, but
    // it is not named in that list.
    if (((level.AcceptsDataTypes >> type.ToInt()) & 1u) != 0) continue;
    std::string valid;
    bool first = true;
    for (int32_t bit = 0; bit < TAttributeDataType::Count; ++bit) {
      if (((level.AcceptsDataTypes >> bit) & 1u) == 0 || bit == adtSpecialValue) continue;
      // A member without a display name is listed too, as an empty entry.
      if (!first) valid += ", ";
      valid += DataTypeDisplayName(static_cast<TAttributeDataTypeDef>(bit));
      first = false;
    }
    messages.push_back(item->ListName() + " is of type " + typeName + ", which is not valid for its level. " +
                       "Valid types are: " + valid + ".");
  }
  CheckAttributeRole(messages, lookup, chart.ColorAttribute.UID, "color");
  return messages;
}

// Replaces the level's attribute by a bin attribute when a preset is set. Texts, special values
// and booleans cannot be divided into ranges, and an attribute that is already binned is not
// binned twice; in these cases the level stays as it is.
void TTableItemNativeChartValues::BinLevel(TLevel& level, TViewLevel& viewLevel, TTable& table, TView& view,
                                           TTableItemPropagatedSelectedRecords* visible, TNativeChartType chartType,
                                           const TDependencyCallback& callback) {
  TTableItem* resolved = level.OriginalAttribute->ResolveForTable(0, &table);
  const TAttributeDataType type = level.OriginalAttribute->DataType();
  if (!IsBinningPreset(level.Binning) || type == adtString || type == adtSpecialValue || type == adtBoolean ||
      dynamic_cast<TAttributeBin*>(resolved != nullptr ? resolved : level.OriginalAttribute) != nullptr)
    return;
  // The view level has to know the preset, the kind of chart and the attribute before it is asked
  // for the bin attribute.
  viewLevel.MapAttributeType = level.Binning;
  viewLevel.IsDistribution = chartType == nctDistributionChart;
  viewLevel.SetGUIAttribute({level.OriginalAttribute->UID(), ""});
  TTableItem* bin = viewLevel.CreateBinAttribute(table, view, visible, false, callback);
  // From here on the level works with the bins. The pair attributes and the headers are made from
  // this attribute, so binning has to come before them.
  level.OriginalAttribute = lu::assert_not_null(bin);
  callback(bin->UID());
}

void TTableItemNativeChartValues::InitializeImpl() {
  SetComputedDisplaySettings(TDisplaySettings());
  const TDependencyCallback callback = RegisterDependencyCallback();
  TProfileTiming profile("Setup", "chart values", ptcDetailFilterData, UID());
  const TSettings& settings = TypedSettings();
  const TNativeChartRenderSettings& chart = settings.ChartSettings;
  const TChartItemLookup lookup = [this](const TUID& uid, TLookupOption option) {
    return GetOptionalDependency(*this, uid, option);
  };
  // Each message becomes a fatal error, and the computation ends below before the output is
  // touched.
  for (const std::string& message : ValidateChartSettings(settings, lookup)) AddFatalError(message);
  LU_ASSERT(Initializing());
  if (!FFatalErrors.empty()) return;

  TOutput& output = *TypedEditableOutput();
  // Starts from an empty output, so that rows, messages and the size range of an earlier
  // computation do not mix with the new ones.
  output = TOutput();
  output.VisibleData = settings.VisibleData;
  output.ChartType = chart.ChartType;
  output.SingleColor = chart.SingleColor;

  auto* visible = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
      GetDependencyItem(settings.VisibleData.UID, loSearchCurrentTableOnly));
  if (visible == nullptr) throw std::runtime_error("native chart values require visible data");
  // A computation that was de-initialized while it ran gets one more try.
  visible->EnsureInitialized();
  if (!visible->Initialized()) visible->EnsureInitialized();
  // Without visible data nothing can be counted, so its errors are passed on as the errors of this
  // item.
  if (!visible->FFatalErrors.empty()) throw InitializeError(visible->FFatalErrors);

  std::vector<TLevel> levels = CreateLevelsFromSettings(chart, callback);
  TTable& table = *lu::assert_not_null(Table());

  // The temporary chart owns the views; the expressions compile in its context, with the previous-period
  // settings of the expression settings, which the chart's own settings have no place for.
  auto chartItem = std::make_unique<TDashboardItemNativeChart>(nullptr, "", dtCenterPane);
  const TDashboardItemExpressionSettings& given = settings.DashboardItemExpressionSettings;
  chartItem->Settings.ActiveFiltersList = given.ActiveFilterList;
  TDashboardItemOrSettings chartContext = TDashboardItemOrSettings::ForItem(chartItem.get());
  // The filters are rebuilt to bring in the previous-period settings; the active and user filter
  // lists are taken over from the context as they were.
  chartContext.Filters = TDashboardItemFilters(chartContext.Filters.ActiveFilterList, given.PeriodPreviousType,
                                               given.NumPeriodPrevious, chartContext.Filters.UserFiltersList);
  chartContext.PreviousPeriodsGiven = true;
  std::vector<TTable*> tables{&table};
  TExpressionCache cache;
  const TExpressionStringSettings expressionSettings =
      ChartExpressionSettings(TNativeChartColumnExpression().Expression.Settings());
  // Called by the cache for a text it does not hold yet. It refers to the locals above by
  // reference, so the compiled expressions are meant for use within this call only.
  const TExpressionCache::TCompile compile = [&](const std::string& text) {
    return std::make_unique<TKiv>(TExpressionString(expressionSettings, text),
                                  chartContext, &StandardFormatSettings,
                                  table.MultiDataSet, &tables, nullptr, TExprOptions(), DefaultLoadSave());
  };

  TTableItem* previous = nullptr;
  for (TLevel& level : levels) {
    level.View = TView::TViewWithDefaultLevel(chartItem.get(), table.ModelReader(), table.ModelEditor(),
                                              table.ModelSession(), table.ModelSettings());
    level.View->FUID = UID();
    TViewLevel* viewLevel = level.View->InsertLevel(std::make_unique<TViewLevel>(level.View.get()), 1);
    BinLevel(level, *viewLevel, table, *level.View, visible, chart.ChartType, callback);
    // Chains the levels: for attributes A, B and C the combined ones are A, then the pairs of A
    // and B, then the pairs of those pairs and C. An index of the last level thus leads back to
    // one value on each level above, which is what AppendRowCells follows.
    if (previous == nullptr) {
      level.CombinedAttribute = level.OriginalAttribute;
    } else {
      TAttributeCombinedValueIndexes* combined = TAttributeCombinedValueIndexes::Create(
          table, "AttributeMappingAttribute", taAttributeMappingAttribute, aaPrivate, {previous->UID(), ""},
          {level.OriginalAttribute->UID(), ""});
      callback(combined->UID());
      level.CombinedAttribute = combined;
    }
    // The number of values is needed further down to size the arrays, so the attribute has to be
    // computed now.
    level.CombinedAttribute->EnsureInitialized();
    // BinLevel may have left its preset and the unbinned attribute in the view level; both are
    // replaced, since the tree is to run over the values of the combined attribute.
    viewLevel->MapAttributeType = maAll;
    viewLevel->SetGUIAttribute({level.CombinedAttribute->UID(), ""});
    previous = level.CombinedAttribute;
  }
  // The shown records per value: the last level's from one pass over the records, each upper level's
  // summed from the level below through the pairs of its combined attribute.
  std::vector<std::vector<int32_t>> shownCounts(levels.size());
  if (!levels.empty()) shownCounts.back() = ScanShownRecords(table, *visible, levels.back());
  // Runs from the last level up to the second: with three levels k is 2 and then 1, so the counts
  // of a level are complete before they are passed up. With one level or none the loop does
  // nothing.
  for (size_t k = levels.size(); k-- > 1;) {
    auto* combined = lu::assert_not_null(dynamic_cast<TAttributeCombinedValueIndexes*>(levels[k].CombinedAttribute));
    std::vector<int32_t>& upper = shownCounts[k - 1];
    upper.assign(static_cast<size_t>(levels[k - 1].CombinedAttribute->UniqueValueCount()) + 4, 0);
    const std::vector<int32_t>& lower = shownCounts[k];
    for (TValueIndex v = 0; v + 4 < static_cast<TValueIndex>(lower.size()); ++v) {
      // If the pairs of A1 with B1 and B2 have 4 and 3 shown records, A1 gets 7. Only pairs from
      // index 0 on are added.
      const size_t slot = Slot(combined->OriginalValueIndex0(v));
      if (slot < upper.size()) upper[slot] += lower[Slot(v)];
    }
  }
  for (size_t k = 0; k < levels.size(); ++k) {
    TLevel& level = levels[k];
    level.Tree = std::make_unique<TTree>(level.View->GetLevel(0), &level.View->Settings, &table, visible, false);
    LU_ASSERT(level.Tree->LevelCount() == 3);
    // The counts are moved into the tree here, which is why the summing above has to be finished
    // for all levels first.
    MakeFastChartTree(*level.Tree, *level.CombinedAttribute, std::move(shownCounts[k]));
    for (const TNativeChartColumn& column : level.Columns) {
      for (const TNativeChartColumnExpression& expression : column.Expressions) {
        TKiv& kiv = cache.Get(&level, expression.Expression.Text(), compile);
        // Columns of a level may share an expression text and then share the compiled expression,
        // so its types are determined only once.
        if (!kiv.Errors.empty() || kiv.FTypesDetermined) continue;
        kiv.DetermineTypes(&ValueLevelOf(level));
        if (!kiv.Errors.empty()) AddFatalError("Invalid expression: " + JoinTexts(kiv.Errors, "\r\n"));
      }
    }
  }
  for (size_t k = 0; k < levels.size(); ++k) {
    // The neighbours are pointers into the vector, so they are set once it has its final size.
    // Adding or moving a level after this would leave them dangling.
    levels[k].Index = static_cast<int32_t>(k);
    levels[k].Up = k > 0 ? &levels[k - 1] : nullptr;
    levels[k].Down = k + 1 < levels.size() ? &levels[k + 1] : nullptr;
  }
  if (levels.empty()) return;

  for (TLevel& level : levels) {
    // With several binned levels the last one wins, since the output has room for one bin
    // attribute.
    if (auto* bin = dynamic_cast<TAttributeBin*>(level.OriginalAttribute)) {
      output.BinAttribute = {bin->UID(), ""};
      output.BinInfo = BinInfoOf(*bin);
    }
    // The last level's were filled by its records pass.
    if (&level != &levels.back())
      level.AnyRecords.assign(static_cast<size_t>(level.CombinedAttribute->UniqueValueCount()) + 4, NODataRecord);
  }

  output.SizeMetric = chart.SizeMetric;
  auto* metric =
      dynamic_cast<TTableItemMetric*>(GetDependencyItem(chart.SizeMetric.UID, loSearchCurrentTableAndGlobals));
  if (metric == nullptr) throw std::runtime_error("size metric is not optional for native chart values");
  output.MetricInfo = MetricInfoOf(*metric);

  TLevel& last = levels.back();
  // Only the first stacked level gets arrays for totals. The row builders add to them and
  // AppendColumnHeaders reads them, so they must be sized before the rows are built.
  for (TLevel& level : levels) {
    if (!level.StackedLevel) continue;
    level.FirstStack = true;
    const size_t slots = static_cast<size_t>(level.OriginalAttribute->UniqueValueCount()) + 4;
    level.StackSizes.assign(slots, 0.0);
    level.StackAnyRecords.assign(slots, NODataRecord);
    break;
  }

  TRowContext context{*this, output, callback, cache, compile, {}, {}};
  // Has to run before the headers: it fills the stack totals by which they are chosen and sorted,
  // and widens the size range in the output.
  output.Rows = BuildRows(context, last, chart);

  // A copy of the end user's choice, so the corrections made below stay within this chart's output
  // and do not change the stored choice.
  TEndUserChartSorting::TChartSortState sorting =
      lu::assert_not_null(
          GetEndUserChartSorting(settings.ChartUid, *lu::assert_not_null(table.ModelReader()), callback))
          ->TypedInitializedOutput()
          ->State;
  // The choice may name a column that the chart no longer has; the default sorting then takes
  // over.
  if (!SortStateValid(sorting, levels, chart.ChartMultiplicity)) sorting = DefaultSortState(levels, table);
  AppendColumnHeaders(context, levels, chart, *metric, sorting);
  // Stored after the headers are made, because they may have moved the sort to another value. The
  // rows are sorted last, with that same value index, so the marked header and the order of the
  // rows agree.
  output.Sorting = sorting;
  SortRows(output.Rows, FindSortColumn(sorting, levels, chart.ChartMultiplicity), sorting.ValueIndex,
           sorting.Direction == usdDescending);
}
}  // namespace DudizezAzevoz
