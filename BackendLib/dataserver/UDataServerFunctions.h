#pragma once

// The handlers of the function table, each defined in the unit of its family.

#include "dataserver/UDataServer.h"

namespace DudizezAzevoz {

#define DATASERVER_FUNCTION(name, where, handler) void handler(TDataServerCall& call);
#include "dataserver/UDataServerFunctions.def"

}  // namespace DudizezAzevoz
