#include "controls/USelectedValueIndexesPeriod.h"

#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The first value index whose value is at or above the moment; the value count when none is.
TValueIndex FirstAtOrAbove(const TTableItem& attribute, double moment) {
  if (const auto* plain = dynamic_cast<const TAttribute*>(&attribute))
    return plain->DoubleToValueIndex(moment, luFirstViAboveUnclamped);
  return attribute.DoubleToValueIndex(moment, luFirstViAboveUnclamped);
}

}  // namespace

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
  output.HasDateAttribute =
      attribute != nullptr && (attribute->DataType() == adtDateTime || attribute->DataType() == adtDate);
  output.AnySelected = filter->HasAnySelectedValue(deps);
  if (output.HasDateAttribute) {
    if (!output.AnySelected) {
      output.FirstValueIndex = 0;
      output.EndValueIndex = filter->FCutOffAfterNow ? FirstAtOrAbove(*attribute, arithmetic.Today())
                                                     : attribute->UniqueValueCount();
    } else {
      output.FirstValueIndex = FirstAtOrAbove(*attribute, output.SelectedBegin);
      output.EndValueIndex = FirstAtOrAbove(*attribute, TPeriodArithmetic::ExclusiveEnd(state, output.SelectedEnd));
    }
  }
  LU_ASSERT_REPORT(Table() && Table()->ModelContext(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelContext()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
