#pragma once

// The SAP bridge library's connection record and export, as the SAP source uses them.

#include "UR3ConnectionConfig.h"

namespace DudizezAzevoz {

using UOstrel::TExecuteQueryOnR3;
using UOstrel::TR3RowCallback;

}  // namespace DudizezAzevoz
