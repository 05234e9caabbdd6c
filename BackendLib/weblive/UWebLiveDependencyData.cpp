// The developer's dependency export ("DependencyData"): the viewer application and the description of
// the tables, written into the workspace "ExportDependencies".

#include "weblive/UWebLive.h"
#include "weblive/UDependencyData.h"

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "checks/UDependencyExport.h"
#include "core/UCore.h"
#include "superadmin/USuperAdmin.h"

#include <QDir>

#include <memory>
#include <mutex>
#include <string>

// Q_INIT_RESOURCE declares its function in the enclosing namespace: called from outside any.
static void InitDependencyViewerResources() { Q_INIT_RESOURCE(DependencyViewerResources); }

namespace DudizezAzevoz {

namespace {

const std::string ViewerFile = "DependencyViewer.lup";
const std::string ViewerResource = ":/DependencyViewer.lup";

}  // namespace

std::string ExportDependencies(TApplication& application, TSuperAdmin& superAdmin, const std::string& user) {
  // A refused workspace fails here, before anything is written.
  const std::string directory = superAdmin.GetDependencyExportDirectory();
  {
    auto viewer = std::make_unique<TApplication>(nullptr);
    viewer->FileName = ViewerFile;
    static std::once_flag registered;
    std::call_once(registered, InitDependencyViewerResources);
    TResourceStream resource(ViewerResource);
    viewer->ReadFromStream(resource);
    TSaveFileStream file(directory + "Application.lup");
    viewer->WriteProjectDocument(file, "BXML", "", nullptr);
    file.Commit();
  }
  WriteDependencyFiles(application, application.Name(), directory);
  return DependencyExportReply(directory, user);
}

TWebResponse TWebLive::HandleDependencyData(TWebRequest&) {
  return TWebResponse(ExportDependencies(OpenedApplication(), *FSuperAdmin, FCore->UserSession.SuperAdminUserName));
}

}  // namespace DudizezAzevoz
