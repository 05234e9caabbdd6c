#pragma once

#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUID.h"

#include <cstdint>

namespace DudizezAzevoz {

class TTableItemControl;

// The whole range that a range filter spans (its slider's ends), the slider's number of steps, and
// whether the values data type allows a range at all; the filter's companion "AvailableValuesRange".
class TAvailableValuesRange
    : public TWithOutput<TAvailableValuesRange, TWithSettings<TAvailableValuesRange, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    // The range filter; empty in files written before identifiers were kept.
    TUID Control;
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    double Min = 0;
    double Max = 1.0;
    int32_t DiscreteValues = 1;
    bool ErrorRange = false;
    // Min and Max as 8 bytes each, DiscreteValues as 4, ErrorRange as 1.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The filter's table's companion, new or the equal one it holds already; not initialized.
  static TAvailableValuesRange* Create(TTable& table, const TTableItemControl& filter);

 protected:
  // A missing control is the error "Cannot compute the available values for a missing range
  // filter."; a values expression that gives no list of two numbers is logged and keeps 0 to 1.
  void InitializeImpl() override;
};

// A slider's step count from its exact count: NaN and counts below 1 are 1, counts beyond int32
// are 2147483647; anything else is truncated toward zero.
int32_t SliderStepCount(double steps);

}  // namespace DudizezAzevoz
