#pragma once

// The SAP bridge library's connection record and export, as the SAP source uses them.

// Reached by its path, not an include folder: one folder more on every compile line would rebuild
// the whole library for one header.
#include "../../Ostrel/UR3ConnectionConfig.h"

namespace DudizezAzevoz {

using UOstrel::TExecuteQueryOnR3;
using UOstrel::TR3RowCallback;

}  // namespace DudizezAzevoz
