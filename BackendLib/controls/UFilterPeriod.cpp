#include "controls/UFilterPeriod.h"

#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

TFilterPeriod::TFilterPeriod(TTable* table) : TTableItemControl(RefuseControlFromDocument("TFilterPeriod")) {
  static_cast<void>(table);
}

TFilterPeriod::TFilterPeriod(TTable* table, TMadeInCode) : TTableItemControl(table) {}

void TFilterPeriod::InitializeImpl() { SetComputedDisplaySettings(TDisplaySettings()); }

}  // namespace DudizezAzevoz
