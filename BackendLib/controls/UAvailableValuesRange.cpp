/*
 * Computes the ends and the step count of a range filter's slider as a temporary companion item of
 * the filter's table. Create stores just the filter's UID in the settings, and InitializeImpl
 * finds the control again through that UID, so no pointer to the control is kept. The bounds come
 * from the filter attribute or from a values expression. The data type of the values then decides
 * the step count, and for some types it also replaces the bounds.
 */
#include "controls/UAvailableValuesRange.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "ukiv/values/UKivVarList.h"

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// The element as the range reads it: integers exactly, truth values as 0 and 1, anything else as
// a number.
double RangeElement(const TKivVarList& values, int32_t index) {
  // No index check is made here: the caller reads elements 0 and 1 after it has seen a size of 2.
  if (values.VarType() == varInt) return static_cast<double>(values.Integers[static_cast<size_t>(index)]);
  if (values.VarType() == varBool) return values.BooleanAt(index) ? 1 : 0;
  return values.NumberAt(index);
}

}  // namespace

void TAvailableValuesRange::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, Control, "Control");
}

void TAvailableValuesRange::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // The order of these calls is the stored layout, so changing it would make streams written
  // before read back wrongly.
  ToFrom.tofromBinary64(stream, Min);
  ToFrom.tofromBinary64(stream, Max);
  ToFrom.tofromBinary32(stream, DiscreteValues);
  ToFrom.tofromBinaryBool(stream, ErrorRange);
}

// A count below 1 (a reversed range) stays as computed. Only what no int32 holds is clamped: the
// conversion of NaN or of a value out of range is undefined.
int32_t SliderStepCount(double steps) {
  constexpr double most = std::numeric_limits<int32_t>::max();
  constexpr double least = std::numeric_limits<int32_t>::min();
  // NaN has to be caught first: it compares false with both limits and would otherwise reach the
  // cast. Infinite bounds can produce it, as infinity minus infinity is NaN.
  if (std::isnan(steps)) return 1;
  // A count of 3e9, for example, becomes 2147483647.
  if (steps >= most) return std::numeric_limits<int32_t>::max();
  if (steps <= least) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(steps);
}

TAvailableValuesRange* TAvailableValuesRange::Create(TTable& table, const TTableItemControl& filter) {
  auto settings = std::make_unique<TSettings>();
  settings->Control = filter.UID();
  return AddCacheableTemporaryItem<TAvailableValuesRange>(table, "AvailableValuesRange", taAvailableValues, aaPrivate,
                                                          std::move(settings));
}

void TAvailableValuesRange::InitializeImpl() {
  const TDependencyCallback deps = RegisterDependencyCallback();
  // An empty UID skips the lookup and ends in the same exception as an unknown UID or an item that
  // is no control.
  TTableItem* item = TypedSettings().Control.empty()
                         ? nullptr
                         : GetDependencyItem(TypedSettings().Control, loSearchCurrentTableAndGlobals);
  TTableItemControl* control = item != nullptr ? item->AsControl() : nullptr;
  if (control == nullptr) throw std::runtime_error("Cannot compute the available values for a missing range filter.");
  control->GetAvailableValuesItem(deps);
  TOutput& output = *TypedEditableOutput();
  // Set before the bounds are read, because a filter without an attribute and an expression of the
  // wrong size both leave these values in place.
  output.Min = 0;
  output.Max = 1.0;
  output.DiscreteValues = 1;
  output.ErrorRange = false;
  if (!control->InputIsExpression()) {
    if (const TTableItem* attribute = control->GetFilterAttribute(deps)) {
      output.Min = attribute->MinValue();
      output.Max = attribute->MaxValue();
    }
  } else {
    const TKivVarList values = control->GetValuesFromExpression(deps);
    // With any other size the initialization still goes on: an integer filter then gets 0 to 1 and
    // 2 steps.
    if (values.size() == 2) {
      output.Min = RangeElement(values, 0);
      output.Max = RangeElement(values, 1);
    } else {
      Log("Error: Expected a list of two numbers as the result of the values expression.");
    }
  }
  const TAttributeDataType type = control->GetValuesDataType(deps);
  switch (type.ToInt()) {
    case adtString:
    case adtDeprecated0:
    case adtDeprecated1:
    case adtSpecialValue:
      // Overwrites whatever bounds were read above, since these types span no range.
      output.Min = 0;
      output.Max = 1;
      output.DiscreteValues = 1;
      output.ErrorRange = true;
      break;
    case adtInteger:
      // In double arithmetic: the bounds of a wide or broken range are no int32 values.
      output.DiscreteValues = SliderStepCount(std::trunc(output.Max) - std::trunc(output.Min) + 1);
      break;
    case adtBoolean:
      output.Min = 0;
      output.Max = 1;
      output.DiscreteValues = 2;
      break;
    default: {
      const int32_t decimals = control->ComputedDisplaySettings().MaxDecimals;
      // One step per unit of the last decimal, both ends included: 0 to 1.5 with 2 decimals gives
      // 1.5 * 100 + 1 = 151.
      output.DiscreteValues = SliderStepCount(std::trunc((output.Max - output.Min) * std::pow(10.0, decimals)) + 1);
      break;
    }
  }
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
