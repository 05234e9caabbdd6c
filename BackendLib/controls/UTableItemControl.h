#pragma once

#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

// A control (filter) of a table.
class TTableItemControl : public TTableItem {};

}  // namespace DudizezAzevoz
