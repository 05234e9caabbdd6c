#include "dataserver/UDataServerFunctions.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

void WriteUIDDisplayString(TStream&, const TUID&, const std::string&) {
  throw lu::exception("WriteUIDDisplayString: not built");
}

void TDataServer::GenerateDebugVisualizer(const lu::CommandLineParams&) {
  throw lu::exception("GenerateDebugVisualizer: not built");
}

void DataServerGenerateDebugVisualizer(TDataServerCall& call) { call.Server.GenerateDebugVisualizer(call.Arguments); }

}  // namespace DudizezAzevoz
