#include "weblive/UTabSelection.h"

#include "UAssert.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"
#include "text/UStringRoutines.h"

#include <string_view>

namespace DudizezAzevoz {

namespace {

std::string ValueOf(const TStringMap& tab, const char* key) {
  const auto it = tab.find(key);
  return it == tab.end() ? std::string() : it->second;
}

// One step of an instance id: a plain name, or the percent-encoded module name that the data server
// gives an instance folder.
bool IsInstanceStep(const std::string& step) {
  static constexpr std::string_view Letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789%";
  return !step.empty() && Letters.find(step.front()) != std::string_view::npos &&
         step.find_first_not_of(std::string(Letters) + "_.-") == std::string::npos && IsValidServerDataPath(step);
}

// The instance id the core takes: steps below the organisation folder, each followed by "/", or "./" for the
// organisation folder itself. A single step may come without its "/", as tabs name instances of one step.
// Anything else, which could reach outside the organisation folder, is refused.
std::string InstanceIdOfTab(const std::string& instance) {
  if (instance == "./") return instance;
  if (IsInstanceStep(instance)) return instance + "/";
  if (!instance.ends_with('/')) throw lu::exception("Invalid instance: " + instance);
  for (const std::string& step : SplitString(instance.substr(0, instance.size() - 1), "/"))
    if (!IsInstanceStep(step)) throw lu::exception("Invalid instance: " + instance);
  return instance;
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
  } else if (tab.contains("instance")) {
    core.SetInstance(environment, ValueOf(tab, "orgcode"), InstanceIdOfTab(instance));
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
