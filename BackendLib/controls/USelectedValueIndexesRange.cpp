/*
 * Turns the minimum and maximum an end user chose in a range filter into a half-open run of value
 * indexes, so that testing a value is two integer comparisons. Initialization reads the filter's
 * attribute, state and available values and writes the result to the output. The selection test
 * and the streaming then work from that output alone, without going back to the filter.
 */
#include "controls/USelectedValueIndexesRange.h"

#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "controls/UAvailableValuesRange.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UFilterRange.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <memory>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// The value index of a bound among the attribute's sorted values, without clamping to the values:
// above the last value the count, below the first -1, so that a range beside the data is empty.
TValueIndex BoundIndex(const TTableItem& attribute, double bound, TUVMatch match) {
  // Name lookup starts in TAttribute here, so a DoubleToValueIndex declared there is used; the
  // line below looks the same but goes through TTableItem's declaration.
  if (const auto* plain = dynamic_cast<const TAttribute*>(&attribute)) return plain->DoubleToValueIndex(bound, match);
  return attribute.DoubleToValueIndex(bound, match);
}

}  // namespace

void TSelectedValueIndexesRange::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  int32_t type = DataType.ToInt();
  ToFrom.tofromBinary32(stream, type);
  // Checked before the conversion, so a bad number throws with DataType still unchanged.
  if (type < 0 || type >= TAttributeDataType::Count) throw lu::exception("Invalid enum value: " + std::to_string(type));
  DataType = TAttributeDataType::FromInt(type);
  ToFrom.tofromBinaryBool(stream, AllSelected);
  ToFrom.tofromBinary32(stream, LowIndex);
  ToFrom.tofromBinary32(stream, HighIndex);
}

bool TSelectedValueIndexesRange::TOutput::IsSelected(TValueIndex valueIndex) const {
  // Tested first because it overrides the rest: negative indexes and texts pass too.
  if (AllSelected) return true;
  if (valueIndex < 0) return false;
  switch (DataType.ToInt()) {
    case adtString:
      return false;
    case adtDeprecated0:
    case adtDeprecated1:
    case adtSpecialValue:
      return true;
    default:
      // With LowIndex 1 and HighIndex 3, indexes 1 and 2 pass; equal bounds select nothing.
      return LowIndex <= valueIndex && valueIndex < HighIndex;
  }
}

TSelectedValueIndexesRange* TSelectedValueIndexesRange::Create(TTable& table, const TFilterRange& filter) {
  return with_output_detail::RegisterCacheableTemporary(
      table, std::make_unique<TSelectedValueIndexesRange>(&table, filter), "ControlSelectedValuesRange",
      taSelectedValueIndexes, aaPrivate);
}

void TSelectedValueIndexesRange::DeInitialize(std::string_view reason) {
  TWithOutput::DeInitialize(reason);
  // A based-on item of another kind, or none, is passed over here, whereas initialization throws
  // for it.
  if (auto* filter = dynamic_cast<TFilterRange*>(CachedBasedOnTableItem())) filter->NoteSelectionChanged();
}

void TSelectedValueIndexesRange::InitializeImpl() {
  RecreateOutput();
  const TDependencyCallback deps = RegisterDependencyCallback();
  auto* filter = dynamic_cast<TFilterRange*>(Control(deps));
  if (filter == nullptr) throw std::runtime_error("Cast failed");
  TOutput& output = *TypedEditableOutput();
  if (const TTableItem* attribute = filter->FindFilterAttribute()) {
    deps(attribute->UID());
    output.DataType = filter->GetValuesDataType(deps);
    const TRangeState& state = filter->EndUserState(deps)->TypedInitializedOutput()->State;
    output.LowIndex = BoundIndex(*attribute, state.Min, luFirstViAboveUnclamped);
    // Both forms give an exclusive bound. For values 10, 20, 30 and Max 25, the last value below
    // is index 1, plus 1 is 2; the first above is 2 directly. With Max 5 the inclusive form gives
    // -1 + 1 = 0, an empty run.
    output.HighIndex = state.IncludeEnd ? BoundIndex(*attribute, state.Max, luFirstViBelowUnclamped) + 1
                                        : BoundIndex(*attribute, state.Max, luFirstViAboveUnclamped);
  } else {
    // Without an attribute there is nothing to compare, and this type lets every non-negative
    // index pass.
    output.DataType = adtSpecialValue;
  }
  // Set in both cases above; when true, the indexes just computed no longer matter.
  output.AllSelected = filter->GetAvailableValues(deps)->TypedInitializedOutput()->ErrorRange;
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
