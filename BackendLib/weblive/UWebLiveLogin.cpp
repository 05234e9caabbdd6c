#include "authentication/ULogin.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "weblive/UWebLive.h"

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleLogin(TWebRequest& request) {
  TCore& core = *FCore;
  // An end user logs in to the organisation of the tab's instance, when the tab selected one. A tab
  // that named none reads the instance of the session's own organisation (TCore::InstancePath).
  std::string instanceOrganization;
  if (FSetUpSelection && FSetUpSelection->contains("instance")) {
    const auto organization = FSetUpSelection->find("orgcode");
    instanceOrganization = organization != FSetUpSelection->end() ? organization->second : core.OrganizationCode();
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
