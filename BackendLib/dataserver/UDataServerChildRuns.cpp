#include "dataserver/UDataServer.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

std::future<int32_t> TDataServer::RunExeAsync(const std::string&, const std::vector<std::string>&,
                                              lu::NamedCommandlineParams&, std::function<void()>) {
  throw lu::exception("RunExeAsync: not built");
}

std::future<int32_t> TDataServer::RunExeAsync(const std::vector<std::string>&, lu::NamedCommandlineParams&,
                                              std::function<void()>) {
  throw lu::exception("RunExeAsync: not built");
}

bool TDataServer::SpawnWithMailReport(const lu::CommandLineParams&) { return false; }

void TDataServer::SendDataServerReport(const std::string&, int64_t, TDateTime, TDateTime, const lu::CommandLineParams&) {
  throw lu::exception("SendDataServerReport: not built");
}

}  // namespace DudizezAzevoz
