#include "dataserver/UDataServerOpenApplication.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

void OpenOrganizationApplication(TApplication&, TCore&, lu::NamedCommandlineParams&, TLoadData, int32_t) {
  throw lu::exception("OpenOrganizationApplication: not built");
}

}  // namespace DudizezAzevoz
