/*
 * Keeps the range an end user chose on a range filter and publishes either that range or one
 * derived from the filter's default value. The derivation reads the filter, its available values
 * and its data type, and registers what it reads through the dependency callback. Changes
 * de-initialize the item, which notifies the filter, before the stored range is touched.
 */
#include "controls/UEndUserStateRange.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UAvailableValuesRange.h"
#include "controls/UFilterRange.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <array>

namespace DudizezAzevoz {

namespace {

// The seed of a range read from value texts: the whole default, the upper bound included.
constexpr TRangeState DefaultSeed{0, 1, true, false, false};

}  // namespace

TEndUserStateRange* TEndUserStateRange::Create(TTable& globalTable, const TFilterRange& filter) {
  return AddCacheableTemporaryBasedOnItem<TEndUserStateRange>(globalTable, "ControlEndUserStateRange", taEndUserState,
                                                              aaPrivate, filter);
}

void TEndUserStateRange::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // A stored range skips GetDefaultState, so the dependencies which that method registers are
  // added only while the default is in use.
  const TRangeState state = FHasState ? FState : GetDefaultState(deps);
  TypedEditableOutput()->State = state;
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

luhash_t TEndUserStateRange::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  // An empty base hash is handed on unchanged; hashing it together with the state would hide that
  // it was empty.
  if (HashIsEmpty(base)) return base;
  THashStream stateStream;
  if (FHasState) {
    const TLoadSave ls(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
    TRangeState state = FState;
    state.tofromStream(ls, stateStream);
  }
  const std::array<luhash_t, 2> parts{base, stateStream.Finalize()};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

void TEndUserStateRange::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  if (TFilterRange* filter = CachedBasedOnTableItem()) filter->NoteSelectionChanged();
}

void TEndUserStateRange::SetSelectionToDefault() {
  if (!FHasState) return;
  DeInitialize("TEndUserStateRange::SetSelectionToDefault()");
  // FState keeps its old numbers; FHasState alone decides whether they count, so test the flag
  // before reading them.
  FHasState = false;
}

bool TEndUserStateRange::IsAtDefault(const TDependencyCallback& deps) {
  deps(UID());
  return !FHasState || FState == GetDefaultState(deps);
}

bool TEndUserStateRange::IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) {
  TFilterRange* filter = GetRangeFilter(deps);
  // Seed, format settings, available values and data type are the same as for a textual default in
  // GetDefaultState, so equal texts give equal ranges and the comparison is meaningful.
  const TRangeState state = RangeStateFromTexts(texts, StandardFormatSettings, DefaultSeed,
                                                *filter->GetAvailableValues(deps), filter->GetValuesDataType(deps));
  return state == GetDefaultState(deps);
}

void TEndUserStateRange::setEndUserState(const TRangeState& state) {
  if (FHasState && state == FState) return;
  // The state may be this item's own output, which the de-initialization frees.
  const TRangeState next = state;
  DeInitialize("TEndUserStateRange::setEndUserState()");
  FState = next;
  FHasState = true;
}

TRangeState TEndUserStateRange::GetDefaultState(const TDependencyCallback& deps) {
  TFilterRange* filter = GetRangeFilter(deps);
  filter->OutputHash();
  TAvailableValuesRange* available = filter->GetAvailableValues(deps);
  const TDefaultValues defaults = filter->GetDefaultValues(filter->TypeName(), deps);
  if (!defaults.Errors.empty()) return DefaultSeed;
  if (defaults.Texts.empty()) {
    // Without default texts the bounds come from the data, so the attribute, if there is one,
    // becomes a dependency too. Available values from 5 to 20 give the range 5 to 20 with 20
    // included, which keeps the largest value selected.
    if (const TTableItem* attribute = filter->FindFilterAttribute()) deps(attribute->UID());
    const TAvailableValuesRange::TOutput& range = *available->TypedInitializedOutput();
    return TRangeState{range.Min, range.Max, true, false, false};
  }
  return RangeStateFromTexts(defaults.Texts, StandardFormatSettings, DefaultSeed, *available,
                             filter->GetValuesDataType(deps));
}

bool TEndUserStateRange::Contains(double x) {
  const TRangeState& state = TypedInitializedOutput()->State;
  // The lower bound always belongs to the range, the upper one only with IncludeEnd: for 0 to 10,
  // x = 0 and x = 9.5 lie inside, while x = 10 depends on the flag. With equal bounds and no
  // IncludeEnd nothing is inside, and NaN fails the first comparison.
  return x >= state.Min && (x < state.Max || (x == state.Max && state.IncludeEnd));
}

MODEL_TABLE_ITEM_ENTRY(TEndUserStateRange)

}  // namespace DudizezAzevoz
