#pragma once

#include "lu/enums.h"

namespace DudizezAzevoz {

// What a whole-application pass over the persistent objects does; rtNone is plain serialisation.
// Kept in storage so that TLoadSave reports it without knowing the application's context.
LU_ENUM(TRenameState, rtProcessColors, rtListUsed, rtApplyUIDMapping, rtConvertFromOldNames, rtApplyOldNameMapping,
        rtApplyFunctionMapping, rtFixAttributeNames, rtNone)

}  // namespace DudizezAzevoz
