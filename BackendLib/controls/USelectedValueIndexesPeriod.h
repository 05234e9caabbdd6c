#pragma once

#include "UDateTime.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>

namespace DudizezAzevoz {

class TFilterPeriod;

// The dates of a period filter's current selection and the value indexes of its date attribute that
// lie in it: one run of sorted values, FirstValueIndex up to (not including) EndValueIndex; the
// filter's companion "ControlSelectedValuesPeriod".
class TSelectedValueIndexesPeriod : public TWithOutput<TSelectedValueIndexesPeriod, TTableItemSelectedValueIndexes> {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    TDateTime SelectedBegin = 0;
    // After the cut-off at today.
    TDateTime SelectedEnd = 0;
    TDateTime CompareRangeBegin = 0;
    TDateTime CompareRangeEnd = 0;
    bool HasDateAttribute = false;
    bool AnySelected = false;
    int32_t FirstValueIndex = 0;
    int32_t EndValueIndex = 0;

    // The four dates as 8 bytes each, the flags as 1, the indexes as 4.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
    // Never without a date attribute; the special (negative) value indexes exactly while nothing is
    // selected, so that records without a date pass only then.
    bool IsSelected(TValueIndex valueIndex) const override;
    // The selection is one run of sorted values: a record is kept by comparing its value index with
    // the run's ends, without a table over every value.
    void ApplyToRecordMask(TMemoryMappedFileArray<bool_t>& mask, TTableItemControl& control,
                           const TDependencyCallback& deps) const override;
  };

  using TWithOutput::TWithOutput;

 protected:
  // A based-on control of another kind is the error "Cast failed".
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
