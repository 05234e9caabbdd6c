/*
 * Keeps how the end user has sorted a native chart: the clicked item, a value index and a
 * direction. GetEndUserChartSorting supplies the item for a dashboard item, setEndUserState turns
 * a click into the next state and de-initializes the item, and InitializeImpl publishes the state,
 * or a default one while none is set. The hash covers the state and also the chart's own attribute
 * references, so a chart set up differently gives a different hash.
 */
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"

#include "StringConvert.h"
#include "lu/exception.h"
#include "model/UDashboardItemEntry.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UNativeChartAxes.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {

namespace {

luhash_t HashOfUID(const TUID& uid) { return HashList({luhash_t{uid.p1, uid.p2}}); }

// A scalar of the fixed layout: widened to 64 bits and followed by the 64-bit value 1.
luhash_t Scalar(uint64_t value) { return luhash_t{value, 1}; }

}  // namespace

void TEndUserChartSorting::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  // In an element of its own: the reference's keys would otherwise take the place of the item's.
  ls.tofromDashboardItemRef(node->GetOrAddChild("ForDashboardItem", lutKeyValueList), ForDashboardItem,
                            "ForDashboardItem");
}

void TEndUserChartSorting::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  int32_t direction = State.Direction;
  ls.tofromBinary32(stream, direction);
  // The check applies to saving as well as loading, and comes before the number is turned into a
  // direction.
  if (direction < usdDescending || direction > usdAscending)
    throw lu::exception("Invalid enum value: " + std::to_string(direction));
  State.Direction = TUserSortDirection::FromInt(direction);
  ls.tofromBinary32(stream, State.ValueIndex);
  ls.tofromBinaryUID(stream, State.SortItem);
}

// Null when there is no table, no model reader or no such dashboard item, or when the item is not
// a native chart. setEndUserState refuses that case, while CalcInputHash goes on with empty
// references.
const INativeChartAxes* TEndUserChartSorting::FindNativeChart() const {
  const IModelReader* applicationReader = Table() ? Table()->ModelReader() : nullptr;
  if (!applicationReader) return nullptr;
  const std::optional<TDashboardItemEntry> item =
      applicationReader->FindDashboardItemEntry(TypedSettings().ForDashboardItem.UID);
  // Only a native chart item has chart axes.
  return item ? item->NativeChart : nullptr;
}

// Only items of the sorting's own table are looked at, so an item of the chart's data table starts
// descending.
TUserSortDirection TEndUserChartSorting::FirstClickDirection(const INativeChartAxes& chart,
                                                             const TUID& clicked) const {
  // The chart's column and row attributes start descending whatever their data type, so they are
  // tested before the item is looked up.
  if (clicked == chart.ColumnAttributeUID() || clicked == chart.RowAttributeUID()) return usdDescending;
  const TTableItem* item = Table()->MultiDataSet->GetAttributeByUID(clicked);
  const bool ownTable = item && (item->Table() == Table() || clicked == TUID::BrokenReference());
  // Text starts ascending and other types descending. An unknown UID makes ownTable false, so the
  // data type is never read through a null item.
  return ownTable && item->DataType() == adtString ? usdAscending : usdDescending;
}

// Works out the next state from the state the caller passes as current, not from FInput. A
// dashboard item without a native chart is an error.
void TEndUserChartSorting::setEndUserState(const TChartSortState& current, const TUID& clicked,
                                           const std::string& valueIndexText) {
  const INativeChartAxes* chart = FindNativeChart();
  if (!chart) throw lu::exception("Cast failed");
  TChartSortState next;
  next.SortItem = clicked;
  // An empty text means no particular value index, stored as -1.
  next.ValueIndex = valueIndexText.empty() ? -1 : static_cast<int32_t>(StrToInt64(valueIndexText));
  // Suppose item A is sorted descending at value index 3. Clicking A at 3 flips it to ascending,
  // and clicking A at 4 starts afresh with the first-click direction. If the current value index
  // is -1, a click on A flips the direction whatever index it brings.
  if (clicked == current.SortItem && (next.ValueIndex == current.ValueIndex || current.ValueIndex == -1)) {
    next.Direction = current.Direction == usdDescending ? usdAscending : usdDescending;
  } else {
    next.Direction = FirstClickDirection(*chart, clicked);
  }
  // An unchanged state returns early, which spares a needless de-initialization. While no state is
  // set, the new one is stored even if it equals the default.
  if (FInput && *FInput == next) return;
  DeInitialize("setEndUserState()");
  FInput = next;
}

void TEndUserChartSorting::RevalidateState() {
  // Takes the state back from the initialized output, but only if one was set; otherwise the
  // default state from InitializeImpl would become an input and change the hash.
  if (FInput) FInput = TypedInitializedOutput()->State;
}

void TEndUserChartSorting::InitializeImpl() {
  TypedEditableOutput()->State = FInput.value_or(TChartSortState());
  SetComputedDisplaySettings(TDisplaySettings());
}

luhash_t TEndUserChartSorting::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  if (HashIsEmpty(base)) return base;
  // Without a state the value index counts as -2, which no state holds.
  const TChartSortState state = FInput.value_or(TChartSortState{usdDescending, TUID(), -2});
  const INativeChartAxes* chart = FindNativeChart();
  // Without a chart the references are empty.
  const TUID column = chart ? chart->ColumnAttributeUID() : TUID();
  const TUID yAxis = chart ? chart->YAxisAttributeUID() : TUID();
  const TUID row = chart ? chart->RowAttributeUID() : TUID();
  // The order of the parts is fixed, as a different order would give different hashes. The cast
  // through uint32_t keeps a negative index from being sign-extended: -1 enters as 4294967295, and
  // the -2 for no state as 4294967294.
  return HashList({base, HashOfUID(state.SortItem), Scalar(static_cast<uint32_t>(state.ValueIndex)),
                   Scalar(static_cast<uint32_t>(state.Direction)), HashOfUID(column), HashOfUID(yAxis),
                   HashOfUID(row)});
}

// The item lives in the global table, and its UID is reported to the callback on every call, so
// each caller depends on it even before a state is set.
TEndUserChartSorting* GetEndUserChartSorting(const TDashboardItemRef& dashboardItem, IModelReader& application,
                                             const TDependencyCallback& callback) {
  auto settings = std::make_unique<TEndUserChartSorting::TSettings>();
  settings->ForDashboardItem = dashboardItem;
  TEndUserChartSorting* item = AddCacheableTemporaryItem<TEndUserChartSorting>(
      *application.MultiDataSet().GetGlobalTable(), "EndUserStateChartSorting", taEndUserStateChartSorting, aaPrivate,
      std::move(settings));
  callback(item->UID());
  return item;
}

}  // namespace DudizezAzevoz
