// The "Advanced" requests: the designer's favourite mapping, with the file a "Paste" uploads, the
// super administrator's deactivation of stale external users, and the downloads of this process's
// audit log and kept telemetry events.

#include "weblive/UWebLive.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "log/ULogging.h"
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
  FCore->DeactivateStaleUsers();
  return TWebResponse(std::string("\"Consider it done.\""));
}

// The file is read whole before the reply leaves: the log writer goes on appending to it.
TWebResponse TWebLive::AdvancedDownloadSessionAuditLog(TWebRequest& request) {
  const std::string path = AuditLogFileName();
  WaitForQueuedLogEntries();
  if (path.empty() || !FileExists(path)) throw lu::exception("This process writes no audit log.");
  TFileStream file(path, fmOpenRead);
  auto copy = std::make_unique<TStringStream>();
  copy->CopyFrom(file);
  copy->SetPosition(0);
  TWebResponse reply(std::move(copy));
  reply.Headers["Content-Type"] = "application/octet-stream";
  request.Raw = true;
  return reply;
}

TWebResponse TWebLive::AdvancedDownloadTelemetryLog(TWebRequest& request) {
  request.Raw = true;
  return TWebResponse(FCore->Telemetry.InMemoryEventsJSON());
}

}  // namespace DudizezAzevoz
