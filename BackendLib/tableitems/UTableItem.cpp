#include "tableitems/UTableItem.h"

#include "UAssert.h"

namespace DudizezAzevoz {

TUID TTableItem::UID() const {
  LU_ASSERT(!FUID.empty() || !Table());
  return FUID;
}

}  // namespace DudizezAzevoz
