#include "dataserver/UInstanceCleanup.h"

#include "dataserver/UDataServer.h"
#include "lu/exception.h"

namespace DudizezAzevoz {

TDateTime InstanceDate(const std::string&) { return TDateTime(0); }
void CollectInstancesInUse(std::set<std::string>&, const std::map<std::string, std::string>&) {}

void TDataServer::DeleteOldInstances(std::string, std::string, std::string) {
  throw lu::exception("Instance clean-up unavailable");
}
void TDataServer::DeleteOldRunRecords() { throw lu::exception("Instance clean-up unavailable"); }

}  // namespace DudizezAzevoz
