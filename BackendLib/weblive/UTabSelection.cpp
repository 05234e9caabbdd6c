#include "weblive/UTabSelection.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "lu/exception.h"

namespace DudizezAzevoz {

namespace {

std::string ValueOf(const TStringMap& tab, const char* key) {
  const auto it = tab.find(key);
  return it == tab.end() ? std::string() : it->second;
}

}  // namespace

void SelectTabConfiguration(TCore& core, const TStringMap& tab, bool superAdminPage) {
  const std::string workspace = ValueOf(tab, "workspace");
  const std::string environment = ValueOf(tab, "environment");
  const std::string instance = ValueOf(tab, "instance");
  if (superAdminPage) {
    core.SetEnvironment("_legacy", "");
  } else if (!workspace.empty() && !environment.empty()) {
    throw lu::exception("Need exactly 1 of workspace,environment");
  } else if (!instance.empty()) {
    // The core takes the instance as a folder name ending in "/".
    const std::string name = instance.back() == '/' ? instance.substr(0, instance.size() - 1) : instance;
    if (!IsValidPlainName(name)) throw lu::exception("Invalid instance: " + instance);
    core.SetInstance(environment, ValueOf(tab, "orgcode"), name + "/");
  } else if (!environment.empty()) {
    core.SetEnvironment(environment, ValueOf(tab, "envtagid"));
  } else if (!workspace.empty()) {
    // The applications root is read past the accessor that checks the session, so the check comes
    // before the selection.
    if (workspace != "_none" && !core.UserIsSuperAdmin())
      throw lu::exception("Only superadmins may open workspaces.");
    core.SetWorkspace(workspace, ValueOf(tab, "dataset"), ValueOf(tab, "orgcode"));
  } else {
    core.SetWorkspace("_none", "", "");
  }
  LU_ASSERT_MSG(core.ApplicationSettingsLoaded, "Core.ApplicationSettingsLoaded");
}

}  // namespace DudizezAzevoz
