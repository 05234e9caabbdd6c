#include "dataserver/UDataServer.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

void TDataServer::RunInstanceProcess(std::string, std::string, std::string, lu::NamedCommandlineParams&) {
  throw lu::exception("Instance process unavailable");
}

}  // namespace DudizezAzevoz
