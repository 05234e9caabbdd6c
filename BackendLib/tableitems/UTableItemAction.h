#pragma once

#include "tableitems/UTableItemDummy.h"

namespace DudizezAzevoz {

// A table item that runs an action of a dashboard.
class TTableItemAction : public TTableItemDummy {};

}  // namespace DudizezAzevoz
