#include "dataserver/UDataServerFunctions.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

void TDataServer::SendMailCommand(const lu::CommandLineParams&) { throw lu::exception("SendMailCommand: not built"); }

void DataServerSendMail(TDataServerCall& call) { call.Server.SendMailCommand(call.Arguments); }

}  // namespace DudizezAzevoz
