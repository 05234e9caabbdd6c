#pragma once

#include "UEnumerations.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <string_view>

namespace DudizezAzevoz {

class TFilterRange;

// The value indexes of a range filter's attribute that lie in the end user's range: one run of
// sorted values, LowIndex up to (not including) HighIndex; the filter's companion
// "ControlSelectedValuesRange".
class TSelectedValueIndexesRange : public TWithOutput<TSelectedValueIndexesRange, TTableItemSelectedValueIndexes> {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    TAttributeDataType DataType = adtString;
    // Every value passes: the data type allows no range.
    bool AllSelected = false;
    int32_t LowIndex = 0;
    int32_t HighIndex = 0;

    // DataType as 4 bytes (a number outside the types is refused: "Invalid enum value: N"),
    // AllSelected as 1, the indexes as 4 each.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
    // Special (negative) value indexes only when AllSelected; texts never; the retired types and
    // special values always.
    bool IsSelected(TValueIndex valueIndex) const override;
  };

  using TWithOutput::TWithOutput;

  // The filter's table's companion, new or the equal one it holds already; not initialized.
  static TSelectedValueIndexesRange* Create(TTable& table, const TFilterRange& filter);

  // Also tells the filter that its selection changed.
  void DeInitialize(std::string_view reason) override;

 protected:
  // A based-on control of another kind is the error "Cast failed".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
