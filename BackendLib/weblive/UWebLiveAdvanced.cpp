// The designer's "Advanced" requests: the favourite mapping, with the file a "Paste" uploads.

#include "weblive/UWebLive.h"

#include "application/UApplication.h"
#include "lu/exception.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleAdvanced(TWebRequest& request) {
  const std::string task = RequestParameter(request.Params, "task");
  if (task != "FixUserFavorites") throw lu::exception("Invalid URL parameters: Advanced: " + task);
  TApplication& application = OpenedApplication();
  std::unique_ptr<TStream> file;
  if (MultiPartParser != nullptr && MultiPartParser->PartOpen() && !MultiPartParser->Filename().empty())
    file = std::make_unique<TUploadedFileStream>(*MultiPartParser);
  return application.HandleFavoritesMapping(request.Params, request.Updates, std::move(file));
}

}  // namespace DudizezAzevoz
