#include "dataserver/UInstanceFolders.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

std::string InstancesEnvironmentFolder(const TCore&) { throw lu::exception("Instance folders unavailable"); }
bool IsPathComponent(const std::string&) { return false; }
std::string OrganizationFolderName(const std::string&) { throw lu::exception("Instance folders unavailable"); }
std::string ListedOrganizationFolderName(const std::string&) { throw lu::exception("Instance folders unavailable"); }
void CheckRunId(const std::string&) { throw lu::exception("Instance folders unavailable"); }
std::string CheckedInstanceId(const std::string&) { throw lu::exception("Instance folders unavailable"); }
TCreatedInstance CreateInstanceFolder(const std::string&, const std::string&, const std::string&, const std::string&,
                                      const std::string&) {
  throw lu::exception("Instance folders unavailable");
}

}  // namespace DudizezAzevoz
