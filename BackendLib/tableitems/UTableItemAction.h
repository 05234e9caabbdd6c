#pragma once

#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

// A table item that runs an action of a dashboard.
class TTableItemAction : public TTableItem {};

}  // namespace DudizezAzevoz
