#pragma once

#include "controls/UTableItemControl.h"

#include <cstdint>

namespace DudizezAzevoz {

class TTable;

// The period filter: the end user picks a period of a date attribute, and charts compare with the
// periods before it. Its periods and selection are not built yet: it selects nothing, and a document
// that names one is refused.
class TFilterPeriod : public TTableItemControl {
 public:
  // As the class registry makes one for a document: refused with TableItemLoadError
  // "The table item class TFilterPeriod is not available.".
  explicit TFilterPeriod(TTable* table);

  int32_t UniqueValueCount() const override { return 0; }
  int32_t ValueIndexOfRecord(int32_t) const override { return 0; }
  void OverrideInitialized(int32_t) override { CheckOverrideInitialized(); }

 protected:
  // For kinds made in code, which are not refused.
  struct TMadeInCode {};
  TFilterPeriod(TTable* table, TMadeInCode);

  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
