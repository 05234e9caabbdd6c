#pragma once

// The console's cache generation: a child data server rebuilds one application's caches.

#include <string>
#include <vector>

namespace DudizezAzevoz {

struct TCacheGenerationRequest {
  std::string Environment;
  std::string Workspace;
  std::string Dataset;
  std::string Organization;
  std::string Module;
  bool RefreshNativeCaches = false;
};

// The child's command line: "-env" and the environment, or "-workspace", the workspace and the
// data set (its own argument, also when empty); then "-ccdb" with the organisation and the module.
std::vector<std::string> CacheGenerationArguments(const TCacheGenerationRequest& request);

}  // namespace DudizezAzevoz
