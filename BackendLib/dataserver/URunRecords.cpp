#include "dataserver/URunRecords.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

void WriteRunRecord(TCore&, const std::string&) { throw lu::exception("Run records unavailable"); }
std::string AllocateRunId(TCore&) { throw lu::exception("Run records unavailable"); }
void OpenOrganizationLoop(TCore&, const std::string&, const std::vector<std::string>&) {
  throw lu::exception("Run records unavailable");
}
void TakeOverOrganizationLoop(TCore&, const std::string&, const std::string&, lu::NamedCommandlineParams&) {
  throw lu::exception("Run records unavailable");
}
void CloseOrganizationLoopAfterChild(TCore&, const std::string&) { throw lu::exception("Run records unavailable"); }

}  // namespace DudizezAzevoz
