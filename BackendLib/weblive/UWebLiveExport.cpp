// The downloads of a dashboard item ("export"): the session's language, the audit log and the telemetry
// given to the export.

#include "application/document/UApplication.h"
#include "application/export/UExportTask.h"
#include "application/export/UInputDatasetExport.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "weblive/UWebLive.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

// Fails before any export work when no application is open. The session lends the export task
// three callbacks, so that it reaches translation, audit log and telemetry without being handed
// the core.
TWebResponse TWebLive::HandleExport(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  TCore& core = *FCore;
  TExportSession session;
  // The callbacks hold references to the application and the core, not copies, so they must not be
  // called once that application has been closed or replaced.
  session.Translate = [&application](const std::string& text) {
    return application.TranslateForEndUser(text, NoDependencyTracking);
  };
  session.WriteAudit = [&core](TJSONObject entry) { core.WriteAuditLogEntry(std::move(entry)); };
  session.ReportTelemetry = [&core](const std::string& itemType, const std::string& exportType,
                                    const std::string& itemPath, const std::string& itemUid) {
    core.Telemetry.ExportChart(itemType, exportType, itemPath, itemUid);
  };
  return HandleExportTask(request.Params, application, Writer(), session);
}

// Takes no session, so this path gets none of the callbacks above. The qualified call reaches the
// free function that this member's name hides.
TWebResponse TWebLive::HandleExportDataset(TWebRequest& request) {
  return DudizezAzevoz::HandleExportDataset(OpenedApplication(), request.Params);
}

}  // namespace DudizezAzevoz
