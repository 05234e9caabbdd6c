#include "dataserver/UDataServerSelection.h"

#include "core/UCore.h"

namespace DudizezAzevoz {

size_t SelectDataServerConfiguration(TCore& core, const std::vector<std::string>& arguments, const TStringMap& named) {
  const std::string option = arguments.empty() ? std::string() : arguments[0];
  if (option == "-env" && arguments.size() >= 2) {
    core.SetEnvironment(arguments[1], "");
    return 2;
  }
  if (option == "-envtag" && arguments.size() >= 3) {
    core.SetEnvironment(arguments[1], arguments[2]);
    return 3;
  }
  if (option == "-workspace" && arguments.size() >= 3) {
    std::string organization = "_org";
    for (const char* name : {"o", "organization"}) {
      const auto it = named.find(name);
      if (it != named.end() && !it->second.empty()) organization = it->second;
    }
    core.SetWorkspace(arguments[1], arguments[2], organization);
    return 3;
  }
  core.SetWorkspace("_none", "", "");
  return 0;
}

}  // namespace DudizezAzevoz
