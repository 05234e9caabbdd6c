#include "dataserver/UDataServerFunctions.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "lu/exception.h"

namespace DudizezAzevoz {

// The translations are read from a workspace's sources; the generation itself comes with the
// locale tools.
void DataServerGenerateLocales(TDataServerCall& call) {
  const TCore* core = &call.Server.Core;
  LU_ASSERT_MSG(core->ConfigurationMode() == cmWorkspace, "Loading translations should be done in workspace mode.");
  throw lu::exception("Locale generation unavailable: " + call.Name);
}

}  // namespace DudizezAzevoz
