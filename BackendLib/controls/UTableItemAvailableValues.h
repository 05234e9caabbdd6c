#pragma once

#include "UEnumerations.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"
#include "ukiv/values/UKivVarList.h"

#include <cstdint>

namespace DudizezAzevoz {

class TTableItemControl;

// The values a control offers to the viewer, kept as the control's companion "AvailableValues":
// the results of its values expression, or only the count of its filter attribute's unique values.
class TTableItemAvailableValues
    : public TWithOutput<TTableItemAvailableValues,
                         TWithBasedOnTableItem<TTableItemAvailableValues, TTableItemDummy, TTableItemControl,
                                               TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    // The values expression's results in evaluation order; empty when the values are the attribute's.
    TKivVarList Values;
    int32_t Count = 0;
    // adtUnknown for the attribute's values; adtString for a values expression with errors.
    TAttributeDataType DataType = adtUnknown;

    // Count and DataType as 4 bytes each, then the values' stream form; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TTableItemAvailableValues(TTable* table = nullptr);

  // The table's companion of the control, new or the equal one it holds already; not initialized.
  static TTableItemAvailableValues* Create(TTable& table, const TTableItemControl& control);

 protected:
  // A missing control, or an item of another class, is the error "based-on table item not found or
  // of wrong type". A values expression with errors gives no values of type adtString; it raises
  // nothing.
  void InitializeImpl() override;

 private:
  void ComputeFromExpression(TTableItemControl& control, TOutput& output, const TDependencyCallback& deps);
};

}  // namespace DudizezAzevoz
