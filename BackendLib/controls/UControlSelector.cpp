#include "controls/UControlSelector.h"

#include "lu/assert_not_null.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

TControlSelector::TControlSelector(TTable* table) : TTableItemControl(RefuseControlFromDocument("TControlSelector")) {
  static_cast<void>(table);
}

TControlSelector::TControlSelector(TTable* table, TMadeInCode) : TTableItemControl(table) {}

std::vector<TUID> TControlSelector::GetSelectedAttributeUIDsFor(const TTableItem&) const { return {}; }

void TControlSelector::FixAllAttributes() {
  lu::assert_not_null(Table());
  DeInitialize("FixAllAttributes");
}

void TControlSelector::InitializeImpl() { SetComputedDisplaySettings(TDisplaySettings()); }

}  // namespace DudizezAzevoz
