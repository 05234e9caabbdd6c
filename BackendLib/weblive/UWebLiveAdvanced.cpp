// The "Advanced" requests: the designer's favourite mapping, with the file a "Paste" uploads, and
// the super administrator's deactivation of stale external users.

#include "weblive/UWebLive.h"

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "core/UDailyCleanup.h"
#include "lu/exception.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleAdvanced(TWebRequest& request) {
  const std::string task = RequestParameter(request.Params, "task");
#define WEBLIVE_ADVANCED_TASK(name, access, handler) \
  if (task == name) {                                \
    CheckAccess(access);                             \
    return handler(request);                         \
  }
#include "weblive/UWebLiveAdvancedTasks.def"
  throw lu::exception("Invalid URL parameters: Advanced: " + task);
}

TWebResponse TWebLive::AdvancedFixUserFavorites(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  std::unique_ptr<TStream> file;
  TMultiPartParser* upload = request.Upload;
  if (upload != nullptr && upload->PartOpen() && !upload->Filename().empty())
    file = std::make_unique<TUploadedFileStream>(*upload);
  return application.HandleFavoritesMapping(request.Params, request.Updates, std::move(file));
}

TWebResponse TWebLive::AdvancedDeactivateStaleUsers(TWebRequest&) {
  DeactivateStaleUsers(*FCore);
  return TWebResponse(std::string("\"Consider it done.\""));
}

}  // namespace DudizezAzevoz
