/*
 * Computes the numeric range over which the bins of a GUI attribute are laid. InitializeImpl
 * starts with the attribute's extremes, narrows them to the visible records and then lets the
 * selected range of a filter on the same attribute replace them. ComputeBinRange turns these
 * inputs into the final bounds and, where allowed, has CutOutliers drop sparse ends. The visible
 * values come through a callback, so they are gathered just when outliers are searched. The result
 * is copied into the output, which has its own binary form.
 */
#include "controls/UTableItemBinInfo.h"

#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewSettings.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// A flag as one byte, 0 or 1; any other stored byte reads as set.
void tofromFlag(const TLoadSave& ls, TStream& stream, bool& flag) {
  uint8_t byte = flag ? 1 : 0;
  ls.tofromBinary8(stream, byte);
  if (ls.isLoading()) flag = byte != 0;
}

// The first and the last value of the item: an attribute knows them, any other item gives the
// numbers of its first and last value index.
double ItemMinValue(const TTableItem& item) {
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&item)) return attribute->MinValue();
  // An item without values answers 0 here and in ItemMaxValue, which makes both bounds equal and
  // so skips the analysis in ComputeBinRange.
  return item.UniqueValueCount() > 0 ? item.NumericValue(0) : 0.0;
}

double ItemMaxValue(const TTableItem& item) {
  if (const auto* attribute = dynamic_cast<const TAttribute*>(&item)) return attribute->MaxValue();
  const int32_t count = item.UniqueValueCount();
  return count > 0 ? item.NumericValue(count - 1) : 0.0;
}

// Walks outwards from the 10 % and 90 % positions and cuts what lies beyond the outermost position
// whose share of records still grows faster than 0.3 times its distance on the inner scale.
void CutOutliers(const TBinRangeInput& input, const std::vector<double>& v, double& lo, double& hi,
                 TBinRange& range) {
  const int64_t n = static_cast<int64_t>(v.size());
  if (n == 0) return;
  // Replaces the attribute's extremes with those of the visible values. This relies on v being in
  // ascending order.
  range.MinValue = v.front();
  range.MaxValue = v.back();
  // With 101 values f is 10, h is 90 and spread is 80. For the values 0 to 99 and a last one of
  // 1000, position 99 has the ratio 1 and the last one about 0.011, so cut becomes 100 and hi
  // becomes 99. Fewer than ten values give f = 0, and then nothing is cut.
  const int64_t f = static_cast<int64_t>(static_cast<double>(n) * 0.1);
  const int64_t h = n - 1 - f;
  const double g = v[static_cast<size_t>(f)];
  const double i = v[static_cast<size_t>(h)];
  const double spread = static_cast<double>(h - f);
  // Equal inner positions would make scale zero and the divisions below meaningless. Past this
  // check h is greater than f, so spread is positive too.
  if (g == i) return;
  const double scale = i - g;
  // An end that the selection fixes stays where it is. A selection bounded only from below still
  // allows a cut above.
  if (!(input.Restricted && !input.UpperFree)) {
    int64_t cut = h;
    for (int64_t k = 0; k <= f; ++k) {
      const double x = (v[static_cast<size_t>(h + k)] - i) / scale;
      // The test for zero comes first because it guards the division. It holds at k = 0, so cut
      // ends up beyond h and the inner part is never cut. The loop runs on after a failed
      // position, so a dense group behind a gap is kept.
      if (x == 0 || (static_cast<double>(k) / spread) / x > 0.3) cut = h + 1 + k;
    }
    if (cut < n) {
      range.HasValuesAbove = true;
      hi = v[static_cast<size_t>(cut - 1)];
      // The new end is the value of a kept record, so it belongs to the range even if the
      // selection excluded its own end.
      range.HighInclusive = true;
    }
  }
  if (!(input.Restricted && !input.LowerFree)) {
    int64_t cut = f;
    for (int64_t j = f; j >= 0; --j) {
      const double x = (g - v[static_cast<size_t>(j)]) / scale;
      // Mirrors the upper side: cut is the last index dropped, so the first kept value is at cut +
      // 1, and -1 means that nothing lies below.
      if (x == 0 || (static_cast<double>(f - j) / spread) / x > 0.3) cut = j - 1;
    }
    if (cut >= 0) {
      range.HasValuesBelow = true;
      lo = v[static_cast<size_t>(cut + 1)];
    }
  }
}

}  // namespace

TBinRange ComputeBinRange(const TBinRangeInput& input, const std::function<std::vector<double>()>& visibleValues) {
  TBinRange range;
  double lo = input.Low;
  double hi = input.High;
  // Saved before lo and hi are adjusted. A selection that ends before 10 keeps 10 as RangeHigh,
  // while High becomes the largest double below it.
  range.RangeLow = lo;
  range.RangeHigh = hi;
  range.HighInclusive = input.Restricted ? input.HighInclusive : true;
  // An excluded end becomes the number just below it, so that bins can compare inclusively.
  if (input.Restricted && !range.HighInclusive) hi = std::nextafter(hi, -std::numeric_limits<double>::infinity());
  range.MinValue = input.AttributeMin;
  range.MaxValue = input.AttributeMax;
  // Texts, a single value and a range without analysis keep their bounds. For an unrestricted
  // numeric range of 5 to 100 a tenth of the width is 9.5, more than 5, so it starts at 0; for 20
  // to 100 it is 8, so 20 stays.
  if (input.DataType != adtString && hi != lo && input.Analyse) {
    // A small positive start of a numeric range is shown from zero; dates keep their start.
    if (!input.Restricted && input.DataType != adtDateTime && input.DataType != adtDate && lo > 0 &&
        (hi - lo) / 10 > lo)
      lo = 0;
    const bool bothEndsFixed = input.Restricted && !input.LowerFree && !input.UpperFree;
    if (!bothEndsFixed && input.SearchOutliers) CutOutliers(input, visibleValues(), lo, hi, range);
  }
  range.Low = lo;
  range.High = hi;
  range.RestrictedBySelection = input.Restricted;
  return range;
}

// The order of these calls is the layout for both directions: six 8-byte numbers and four flag
// bytes, 52 bytes in all. Moving a field makes output stored earlier read wrongly.
void TTableItemBinInfo::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary64(stream, FLow);
  ls.tofromBinary64(stream, FHigh);
  tofromFlag(ls, stream, FHasValuesBelow);
  tofromFlag(ls, stream, FHasValuesAbove);
  ls.tofromBinary64(stream, FMinValue);
  ls.tofromBinary64(stream, FMaxValue);
  tofromFlag(ls, stream, FRestrictedBySelection);
  ls.tofromBinary64(stream, FRangeLow);
  ls.tofromBinary64(stream, FRangeHigh);
  tofromFlag(ls, stream, FHighInclusive);
}

TTableItemBinInfo::TTableItemBinInfo(TTable* table)
    : TWithOutput(table), FViewSettings(std::make_unique<TViewSettings>(nullptr)) {}

TTableItemBinInfo::~TTableItemBinInfo() = default;

TTableItemBinInfo* TTableItemBinInfo::Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                             AttributeAvailability availability, bool isActiveDashboardItem,
                                             bool setMapAttributeTypeAutomatically, bool showRestOnTopXBinning,
                                             TFilterBySelectionFilters filterBySelectionFilters,
                                             const TTableItemRef& filterData, const TTableItemRef& guiAttribute,
                                             TMapAttributeType mapAttributeType,
                                             TMapAttributeType preferredMapAttributeType,
                                             const TViewSettings& viewSettings) {
  auto item = std::make_unique<TTableItemBinInfo>(&table);
  item->FIsActiveDashboardItem = isActiveDashboardItem;
  item->FSetMapAttributeTypeAutomatically = setMapAttributeTypeAutomatically;
  item->FShowRestOnTopXBinning = showRestOnTopXBinning;
  item->FFilterBySelectionFilters = filterBySelectionFilters;
  item->FFilterData = filterData;
  item->FGUIAttribute = guiAttribute;
  item->FMapAttributeType = mapAttributeType;
  item->FPreferredMapAttributeType = preferredMapAttributeType;
  item->FViewSettings = viewSettings.Clone();
  // The document form leaves out the end user's filters of the view, which restrict the bins too.
  item->FViewSettings->UserFiltersList = viewSettings.UserFiltersList;
  // The item must be complete before this call, which takes it over. Callers get the pointer
  // returned here, as item is empty afterwards.
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

void TTableItemBinInfo::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TWithOutput::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, FIsActiveDashboardItem, "IsActiveDashboardItem", true);
  ToFrom.tofromBool(node, FSetMapAttributeTypeAutomatically, "SetMapAttributeTypeAutomatically", true);
  ToFrom.tofromBool(node, FShowRestOnTopXBinning, "ShowRestOnTopXBinning", true);
  ToFrom.tofromEnum(node, FFilterBySelectionFilters, "FilterBySelectionFilters",
                    TFilterBySelectionFilters(fsfFilteredBySelectionFilters));
  ToFrom.tofromAttributeRefNode(node, FFilterData, "FilterData");
  ToFrom.tofromAttributeRefNode(node, FGUIAttribute, "GUIAttribute");
  ToFrom.tofromEnum(node, FMapAttributeType, "MapAttributeType", TMapAttributeType(maAll));
  ToFrom.tofromEnum(node, FPreferredMapAttributeType, "PreferredMapAttributeType", TMapAttributeType(maAll));
  if (!FViewSettings) FViewSettings = std::make_unique<TViewSettings>(nullptr);
  FViewSettings->tofromXML(ToFrom, node->GetOrAddChild("ViewSettings"));
}

void TTableItemBinInfo::InitializeImpl() {
  TProfileTiming profile("TTableItemBinInfo", "InitializeImpl", ptcTTableBinInfoInitializeImpl, UID(),
                         TProfileProperties());
  const TDependencyCallback callback = RegisterDependencyCallback();
  TTable* table = Table();
  LU_ASSERT(table);
  TTableItem* gui = GetDependencyItem(FGUIAttribute.UID, loSearchCurrentTableAndGlobals);
  if (gui == nullptr) throw std::runtime_error("bin-info table item requires GUI attribute");
  // The bounds, value indexes and data type are read from this item below, so it has to be
  // computed first.
  gui->EnsureInitialized();

  // Reported before the lookup and its exceptions, so that the dependency is known even when the
  // initialization fails.
  callback(FFilterData.UID);
  TTableItemPropagatedSelectedRecords* filterData = nullptr;
  // An empty UID means no filter data: the attribute's extremes stand and no outliers are
  // searched. A UID that is set must lead to propagated selected records of this table or the
  // global one, else the initialization fails.
  if (!FFilterData.UID.empty()) {
    TTableItem* found = table->MultiDataSet ? table->MultiDataSet->GetAttributeByUID(FFilterData.UID) : nullptr;
    const bool ownTable = found != nullptr && (found->Table() == table ||
                                               found->Table() == table->MultiDataSet->GetGlobalTable() ||
                                               FFilterData.UID == TUID::BrokenReference());
    if (!ownTable) throw std::runtime_error("Object is nullptr");
    filterData = dynamic_cast<TTableItemPropagatedSelectedRecords*>(found);
    if (filterData == nullptr) throw std::runtime_error("Cast failed");
  }

  const int32_t records = table->DataCount();
  TBinRangeInput input;
  input.Low = ItemMinValue(*gui);
  input.High = ItemMaxValue(*gui);
  if (filterData != nullptr && (FMapAttributeType != maAll || FPreferredMapAttributeType != maAll)) {
    filterData->EnsureInitialized();
    if (!filterData->FFatalErrors.empty()) throw InitializeError(filterData->FFatalErrors);
    // The marks of the filter data cover at most the table's records; records beyond them are visible,
    // so marks shorter than the table are sound and only longer ones break the invariant.
    const TVisibilityScan scan = filterData->VisibilityScan();
    LU_ASSERT_REPORT(scan.MarkedRecords() <= static_cast<size_t>(records),
                     "filterData->FilteredByRoot().size() == table->DataCount()", __LINE__, "");
    // Through the table's records, so that an attribute of the global table answers for them too.
    const std::vector<TValueIndex> indexes = gui->ValueIndexesForTable(*table);
    // Compares value indexes, which follow the value order, and reads just two numbers at the end.
    // Visible records with the indexes 4, -1 and 2 give smallest 2 and largest 4; a negative index
    // is a record without a value.
    TValueIndex smallest = -1, largest = -1;
    scan.ForEachVisible(records, [&](int32_t r) {
      if (static_cast<size_t>(r) >= indexes.size()) return;
      const TValueIndex v = indexes[static_cast<size_t>(r)];
      if (v < 0) return;
      if (smallest < 0 || v < smallest) smallest = v;
      if (v > largest) largest = v;
    });
    // When no visible record has a value, the attribute's own extremes stay.
    if (smallest >= 0) {
      input.Low = gui->NumericValue(smallest);
      input.High = gui->NumericValue(largest);
    }
  }

  IModelSession* application = table->ModelSession();
  IModelReader* reader = table->ModelReader();
  LU_ASSERT(application && reader);
  // Every listed filter is a dependency, found or not, so that one made later recomputes the range.
  for (const TControlRef& ref : FViewSettings->GetActiveFilters(fsfNotFilteredBySelectionFilters, {}))
    (void)GetDependencyItem(ref.UID, loSearchAllTables);
  // The controls of the whole data set: a filter of a joined table on the join attribute of the GUI
  // attribute narrows it too. A chart that is not the active dashboard item sees the application's
  // selection filters, which stand for its own equal filters.
  TTableItem* guiResolved = gui->ResolveForTable(0, nullptr);
  for (TTableItem* item : FViewSettings->GetActiveFilters(*reader, *application, FFilterBySelectionFilters,
                                                          FIsActiveDashboardItem, callback)) {
    callback(item->UID());
    auto* control = dynamic_cast<TTableItemControl*>(item->ResolveForTable(0, nullptr));
    if (control == nullptr) continue;
    TTableItem* filterAttribute = control->FindFilterAttribute();
    // Compares resolved items, since the filter and the chart may reach the same attribute through
    // different ones. Filters on other attributes leave the range alone.
    if (filterAttribute == nullptr || filterAttribute->ResolveForTable(boResolveBinning, nullptr) != guiResolved)
      continue;
    const TSelectedRange selected = control->GetSelectedRange(callback);
    if (!selected.Valid) continue;
    input.Low = selected.Minimum;
    input.High = selected.Maximum;
    // An end is free when the selection reaches the attribute's own extreme there. For an
    // attribute from 0 to 100, a selection of 20 to 100 fixes the lower end only, and one of 0 to
    // 100 does not count as a restriction.
    const bool upperFree = selected.Maximum >= ItemMaxValue(*filterAttribute);
    const bool lowerFree = ItemMinValue(*filterAttribute) >= selected.Minimum;
    if (upperFree && lowerFree) continue;
    input.Restricted = true;
    input.UpperFree = upperFree;
    input.LowerFree = lowerFree;
    input.HighInclusive = control->SelectedRangeIncludesEnd();
  }

  input.DataType = gui->DataType();
  input.Analyse = FSetMapAttributeTypeAutomatically || FMapAttributeType != maAll;
  // The check for filter data also protects visibleValues, which uses the pointer without testing
  // it.
  input.SearchOutliers = FShowRestOnTopXBinning && filterData != nullptr;
  // Taken from the whole attribute, not from the narrowed bounds. These become MinValue and
  // MaxValue unless CutOutliers puts the visible extremes in their place.
  input.AttributeMin = ItemMinValue(*gui);
  input.AttributeMax = ItemMaxValue(*gui);
  const auto visibleValues = [&]() {
    // The records in value order from the value groups, no comparison sort.
    const std::vector<int32_t> ordered = gui->RecordsOrderedByValue(false);
    const std::vector<TValueIndex> indexes = gui->ValueIndexesForTable(*table);
    std::vector<double> values;
    values.reserve(ordered.size());
    for (const int32_t r : ordered) {
      if (r < 0 || static_cast<size_t>(r) >= indexes.size()) continue;
      const TValueIndex v = indexes[static_cast<size_t>(r)];
      // Adds one number for each visible record that has a value, duplicates included, because
      // CutOutliers measures shares of records and not of distinct values.
      if (v >= 0 && filterData->IsRecordVisible(r)) values.push_back(gui->NumericValue(v));
    }
    return values;
  };
  const TBinRange range = ComputeBinRange(input, visibleValues);

  TOutput& output = *TypedEditableOutput();
  output.FLow = range.Low;
  output.FHigh = range.High;
  output.FHasValuesBelow = range.HasValuesBelow;
  output.FHasValuesAbove = range.HasValuesAbove;
  output.FMinValue = range.MinValue;
  output.FMaxValue = range.MaxValue;
  output.FRestrictedBySelection = range.RestrictedBySelection;
  output.FRangeLow = range.RangeLow;
  output.FRangeHigh = range.RangeHigh;
  output.FHighInclusive = range.HighInclusive;
  LU_ASSERT_REPORT(Table() && Table()->ModelSettings(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
