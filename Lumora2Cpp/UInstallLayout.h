#pragma once

#include <memory>
#include <string>

namespace DudizezAzevoz {

// The paths of the running installation (UTF-8, "/" separators), published
// once at start-up by the program's entry.
struct TInstallLayout {
  // Full path of the running executable.
  std::string FExecutable;
  // Installation root: the folder under which the installation keeps its data.
  std::string FInstallDir;
};

// Publishes the process-wide layout; a layout published earlier is destroyed.
void SetInstallLayout(std::unique_ptr<TInstallLayout> layout);
// A copy of the published layout (empty paths before publication), taken
// under the layout's lock: do not call while holding another lu::lock_guard.
TInstallLayout GetInstallLayout();

}  // namespace DudizezAzevoz
