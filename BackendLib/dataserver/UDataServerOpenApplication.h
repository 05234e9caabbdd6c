#pragma once

// Opening one application of one organisation for a data-server function.

#include "application/document/UApplication.h"
#include "service/UCommandLineParams.h"

#include <cstdint>

namespace DudizezAzevoz {

class TCore;

// Opens the organisation's application that the parameters name ("app"/"project"/"p",
// "o"/"organization", "overridenow", "userid", "instance"; each read is taken out), under the
// session of the user or of the organisation unless no data is loaded.
void OpenOrganizationApplication(TApplication& application, TCore& core, lu::NamedCommandlineParams& params,
                                 TLoadData loadData, int32_t openFlags);

}  // namespace DudizezAzevoz
