#include "authentication/ULogin.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "weblive/UWebLive.h"

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleLogin(TWebRequest& request) {
  TCore& core = *FCore;
  // An end user logs in to the organisation of the tab's instance, when the tab selected one.
  std::string instanceOrganization;
  if (FSetUpSelection) {
    const auto instance = FSetUpSelection->find("instance");
    const auto organization = FSetUpSelection->find("orgcode");
    if (instance != FSetUpSelection->end() && !instance->second.empty() && organization != FSetUpSelection->end())
      instanceOrganization = organization->second;
  }
  TLoginContext context{core.UserSession,
                        core.SuperadminDatabase,
                        FSetUpSelection ? core.SelectedAuthenticationDatabase() : nullptr,
                        core.ServerSettings.SuperAdminTotpEnabled,
                        instanceOrganization,
                        [&core](TJSONObject entry) { core.WriteAuditLogEntry(std::move(entry)); }};
  return TWebResponse(HandleLoginRequest(request.Params, context));
}

}  // namespace DudizezAzevoz
