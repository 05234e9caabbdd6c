#include "controls/UTableItemPropagatedSelectedRecords.h"

#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UWithOutput.h"

#include <algorithm>
#include <atomic>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings NumPeriodPreviousSettings() {
  return {eslScalar, ertInteger, TKivAvailableScopesSet{ssAllRecords}, genNoHTML};
}

TExpressionStringSettings RootFilterSettings() {
  return {eslScalar, ertBoolean,
          TKivAvailableScopesSet{ssAllRecords, ssTreeComplete, ssScope, ssViewExpressions, ssIsFirstUnique}, genNoHTML};
}

template <typename T>
void SetMark(std::vector<T>& marks, int32_t record, T value) {
  if (record < 0) return;
  const auto r = static_cast<size_t>(record);
  if (r >= marks.size()) marks.resize(r + 1, T{0});
  marks[r] = value;
}

}  // namespace

TTableItemPropagatedSelectedRecords::TTableItemPropagatedSelectedRecords(TTable* table)
    : TTableItemDummy(table), FNumPeriodPrevious(NumPeriodPreviousSettings(), ""), FRootFilter(RootFilterSettings(), "") {}

TTableItemPropagatedSelectedRecords* TTableItemPropagatedSelectedRecords::Create(
    TTable& table, TFilterBySelectionFilters byNotSelectionFilters, const std::vector<TTableItem*>& controls,
    const TDashboardItemSettings& settings, const TDependencyCallback& /*callback*/) {
  auto item = std::make_unique<TTableItemPropagatedSelectedRecords>(&table);
  item->FIsFilteredBySelectionFilters = byNotSelectionFilters;
  for (const TTableItem* control : controls) {
    if (control == nullptr) continue;
    TControlRef ref;
    ref.UID = control->UID();
    item->FControls.push_back(ref);
  }
  std::sort(item->FControls.begin(), item->FControls.end(),
            [](const TControlRef& a, const TControlRef& b) { return a.UID < b.UID; });
  item->FControls.erase(std::unique(item->FControls.begin(), item->FControls.end(),
                                    [](const TControlRef& a, const TControlRef& b) { return a.UID == b.UID; }),
                        item->FControls.end());
  // The settings' own previous-period type reads no item, so nothing goes to the callback.
  item->FPeriodPreviousType = settings.GetPeriodPreviousType();
  item->FNumPeriodPrevious.SetText(settings.GetNumPeriodPreviousExpression().Text());
  item->FRootFilter.SetText(settings.RootFilter.Text());
  item->FAlwaysShowComplete = settings.AlwaysShowComplete;
  TTableItemPropagatedSelectedRecords* result = with_output_detail::RegisterCacheableTemporary(
      table, std::move(item), "PropagatedSelectedRecords", taPropagatedSelectedRecords, aaPrivate);
  result->EnsureInitialized();
  return result;
}

void TTableItemPropagatedSelectedRecords::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItemDummy::tofromXML(ToFrom, node);
  ToFrom.tofromEnum(node, FIsFilteredBySelectionFilters, "IsFilteredBySelectionFilters",
                    TFilterBySelectionFilters(fsfFilteredBySelectionFilters));
  ToFrom.tofromBool(node, FEmptyTree, "EmptyTree", false);
  ToFrom.tofromUIDNameList(node, FControls, "Controls");
  ToFrom.tofromEnum(node, FPeriodPreviousType, "PeriodPreviousType", TPeriodFilterPrevious(pfpNone));
  ToFrom.tofromExpressionString(node, FNumPeriodPrevious, "NumPeriodPrevious", "");
  ToFrom.tofromExpressionString(node, FRootFilter, "RootFilter", "");
  ToFrom.tofromAttributeRefNode(node, FAlwaysShowComplete, "AlwaysShowComplete");
}

void TTableItemPropagatedSelectedRecords::SetRootExclusion(int32_t record, uint16_t filters) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FRootExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetFilterExclusion(int32_t record, uint16_t filters) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FFilterExclusions, record, filters);
}

void TTableItemPropagatedSelectedRecords::SetShowComplete(int32_t record, bool complete) {
  FMarksGeneration = NewMarksGeneration();
  SetMark(FShowComplete, record, static_cast<uint8_t>(complete ? 1 : 0));
}

void TTableItemPropagatedSelectedRecords::InitializeImpl() {
  FMarksGeneration = NewMarksGeneration();
  SetComputedDisplaySettings(TDisplaySettings());
}

uint64_t TTableItemPropagatedSelectedRecords::NewMarksGeneration() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}

}  // namespace DudizezAzevoz
