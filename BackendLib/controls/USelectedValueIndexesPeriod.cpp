/*
 * Turns a period filter's selection into four dates and one half-open run of value indexes of its
 * date attribute, then tests records against that run. InitializeImpl computes the dates and the
 * run and leaves them in the output. IsSelected, ApplyToRecordMask and SelectedValueRange read the
 * run back and have to keep the same rule, whether a caller tests one value, a whole mask or just
 * the ends. The rule rests on the attribute's values being sorted, so that a span of time is a
 * span of indexes.
 */
#include "controls/USelectedValueIndexesPeriod.h"

#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The first value index whose value is at or above the moment; the value count when none is.
TValueIndex FirstAtOrAbove(const TTableItem& attribute, double moment) {
  if (const auto* plain = dynamic_cast<const TAttribute*>(&attribute))
    return plain->DoubleToValueIndex(moment, luFirstViAboveUnclamped);
  return attribute.DoubleToValueIndex(moment, luFirstViAboveUnclamped);
}

}  // namespace

// One routine serves both loading and saving, so the order of the calls is the stored layout. Each
// date passes through a local double, which is written on saving and assigned back on loading.
void TSelectedValueIndexesPeriod::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  for (TDateTime* date : {&SelectedBegin, &SelectedEnd, &CompareRangeBegin, &CompareRangeEnd}) {
    double value = *date;
    ToFrom.tofromBinary64(stream, value);
    *date = value;
  }
  ToFrom.tofromBinaryBool(stream, HasDateAttribute);
  ToFrom.tofromBinaryBool(stream, AnySelected);
  ToFrom.tofromBinary32(stream, FirstValueIndex);
  ToFrom.tofromBinary32(stream, EndValueIndex);
}

bool TSelectedValueIndexesPeriod::TOutput::IsSelected(TValueIndex valueIndex) const {
  if (!HasDateAttribute) return false;
  if (valueIndex < 0) return !AnySelected;
  return FirstValueIndex <= valueIndex && valueIndex < EndValueIndex;
}

void TSelectedValueIndexesPeriod::TOutput::ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask,
                                                             TTableItemControl& control,
                                                             const TDependencyCallback& deps) const {
  TTableItem* attribute = control.FindFilterAttribute();
  LU_ASSERT_MSG(attribute != nullptr, "The control has no filter attribute.");
  deps(attribute->UID());
  LU_ASSERT(control.Table() != nullptr);
  const TMemoryMappedFileArray<int32_t>& valueIndexes =
      GetInstantiatedValueIndexesItem(*control.Table(), attribute)->FRecordValueIndexes;
  // The two arrays are read in step by record number, so they must be equally long.
  LU_ASSERT(mask.size() == valueIndexes.size());
  const int32_t* values = valueIndexes.data();
  const int32_t first = HasDateAttribute ? FirstValueIndex : 0;
  // Ends that meet or cross give a span of 0, which no distance is below; then only the special
  // value indexes can pass.
  const auto span = static_cast<uint32_t>(HasDateAttribute ? std::max(EndValueIndex - first, 0) : 0);
  const bool_t specials = HasDateAttribute && !AnySelected ? 1 : 0;
  // A value index below the run wraps around to a large distance. Without branches: the dates of
  // the records are in no order, so a branch per record would be guessed wrong half of the time.
  const auto keeps = [&](uint64_t r) -> bool_t {
    const int32_t v = values[r];
    // For a run of 3 up to 7 the span is 4: value index 5 has distance 2 and passes, 7 has
    // distance 4 and fails, and 2 gives -1, read as 4294967295, and fails.
    return static_cast<bool_t>(static_cast<bool_t>(static_cast<uint32_t>(v - first) < span) |
                               static_cast<bool_t>(static_cast<bool_t>(v < 0) & specials));
  };
  NarrowMaskBy(mask, keeps);
}

bool TSelectedValueIndexesPeriod::TOutput::SelectedValueRange(TValueIndex& first, TValueIndex& end,
                                                              bool& negativeSelected) const {
  first = HasDateAttribute ? FirstValueIndex : 0;
  // An end below first is raised to it, so that 7 and 5 come out as the empty run 7 up to 7.
  end = HasDateAttribute ? std::max(EndValueIndex, first) : 0;
  negativeSelected = HasDateAttribute && !AnySelected;
  return true;
}

void TSelectedValueIndexesPeriod::InitializeImpl() {
  RecreateOutput();
  const TDependencyCallback deps = RegisterDependencyCallback();
  auto* filter = dynamic_cast<TFilterPeriod*>(Control(deps));
  if (filter == nullptr) throw std::runtime_error("Cast failed");
  const TTableItem* attribute = filter->FindFilterAttribute();
  if (attribute != nullptr) deps(attribute->UID());
  const TPeriodState state = filter->CurrentState(deps);
  const TPeriodArithmetic arithmetic = filter->Arithmetic(deps);
  TOutput& output = *TypedEditableOutput();
  output.SelectedBegin = arithmetic.PeriodBegin(state);
  output.SelectedEnd = arithmetic.PeriodEnd(state);
  output.CompareRangeBegin = arithmetic.CompareBegin(state);
  output.CompareRangeEnd = arithmetic.CompareEnd(state);
  // The dates above are filled in either way; without an attribute of a date type the run is not
  // computed and no value index passes.
  output.HasDateAttribute =
      attribute != nullptr && (attribute->DataType() == adtDateTime || attribute->DataType() == adtDate);
  output.AnySelected = filter->HasAnySelectedValue(deps);
  if (output.HasDateAttribute) {
    // With nothing selected the run takes in every value, or with the cut-off on those before
    // today's moment.
    if (!output.AnySelected) {
      output.FirstValueIndex = 0;
      output.EndValueIndex = filter->FCutOffAfterNow ? FirstAtOrAbove(*attribute, arithmetic.Today())
                                                     : attribute->UniqueValueCount();
    } else {
      output.FirstValueIndex = FirstAtOrAbove(*attribute, output.SelectedBegin);
      // Both ends use the same lookup, so a value equal to the exclusive end stays out. With
      // values 10, 20 and 30, a begin of 20 and an exclusive end of 30 give the run 1 up to 2; an
      // exclusive end of 31 gives 1 up to 3, the value count.
      output.EndValueIndex = FirstAtOrAbove(*attribute, TPeriodArithmetic::ExclusiveEnd(state, output.SelectedEnd));
    }
  }
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
