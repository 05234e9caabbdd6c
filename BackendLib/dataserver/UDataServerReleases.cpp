#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/export/UApplicationStructureExport.h"
#include "application/merge/UApplicationMerge.h"
#include "core/UCore.h"
#include "dataserver/UDataServerFunctions.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "dataserver/UReleaseConsole.h"
#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "lu/exception.h"

#include <atomic>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

std::atomic<TReleaseConsoleMaker> ReleaseConsoleMaker{nullptr};

// The tag name of the local release with the display name; the name + " not found." when there is none.
std::string RequireRelease(const IReleaseConsole& console, const std::string& name) {
  const TStringMap releases = console.LocalReleaseNames();
  const auto found = releases.find(name);
  if (found == releases.end()) throw lu::exception(name + " not found.");
  return found->second;
}

void LoadMergeVersion(lu::NamedCommandlineParams& named, const char* name, TApplication& application) {
  const std::string path = named.TakeParam({name});
  if (path.empty()) return;
  TDateTime overrideNow(0);
  application.OpenApplicationFromPath(path, ldDoNotLoadData, 0, overrideNow);
}

}  // namespace

void SetReleaseConsoleMaker(TReleaseConsoleMaker maker) { ReleaseConsoleMaker = maker; }

std::unique_ptr<IReleaseConsole> MakeReleaseConsole(TCore& core) {
  const TReleaseConsoleMaker maker = ReleaseConsoleMaker;
  LU_ASSERT_MSG(maker != nullptr, "No release console is registered for the data server.");
  return maker(core);
}

void TDataServer::ImportRelease(const lu::CommandLineParams& arguments) {
  if (arguments.empty()) throw lu::exception("Expected 1 or 2 parameters for release importing.");
  if (FileExists(arguments[0])) {
    if (arguments.size() != 1) throw lu::exception("Expected 1 parameter for importing a release from file.");
    TFileStream file(arguments[0], fmOpenRead);
    MakeReleaseConsole(Core)->ImportReleaseFromDisk(file);
    return;
  }
  if (arguments.size() != 2) throw lu::exception("Expected 2 parameters for importing a release from repository.");
  MakeReleaseConsole(Core)->ImportReleaseFromRemote(arguments[0], arguments[1]);
}

void TDataServer::CreateApp(const lu::CommandLineParams& arguments) {
  if (arguments.size() != 4 && arguments.size() != 5)
    throw lu::exception("Expected 4 or 5 parameters for creating an app from the commandline.");
  // The new application's workspace belongs to that super administrator.
  Core.UserSession.SuperAdminUserName = arguments[0];
  const std::unique_ptr<IReleaseConsole> console = MakeReleaseConsole(Core);
  const std::string release = RequireRelease(*console, arguments[3]);
  console->CreateAppWithRelease(arguments[1], arguments[2], release);
  if (arguments.size() == 5) console->SetUserWorkspaceBuild(arguments[1], arguments[4]);
}

void TDataServer::ActivateRelease(const lu::CommandLineParams& arguments) {
  if (arguments.size() != 2) throw lu::exception("Expected 2 parameters for release activation.");
  const std::unique_ptr<IReleaseConsole> console = MakeReleaseConsole(Core);
  const std::string tagId = RequireRelease(*console, arguments[1]);
  console->ActivateRelease(arguments[0], arguments[1], tagId);
}

void TDataServer::MergeApplications(const lu::CommandLineParams& arguments) {
  // Declared first so that it goes last and reports what nobody read.
  lu::NamedCommandlineParams named(arguments);
  TApplication base(&Core), mine(&Core), theirs(&Core);
  LoadMergeVersion(named, "base", base);
  LoadMergeVersion(named, "mine", mine);
  LoadMergeVersion(named, "theirs", theirs);
  const std::unique_ptr<TApplication> merged = DudizezAzevoz::MergeApplications({&base, &mine, &theirs});
  TSaveFileStream result(named.TakeParam({"result"}));
  merged->WriteProjectDocument(result, "BXML", "", {});
  result.Commit();
}

void TDataServer::ExportApplicationStructure(const lu::CommandLineParams& arguments) {
  const TConsoleTimingScope timing("Exporting application structure");
  lu::NamedCommandlineParams named(arguments);
  const std::string out = named.TakeParam({"out"});
  if (out.empty()) throw lu::exception("The -ExportApplicationStructure function requires an 'out' parameter.");
  if (Core.ConfigurationMode() == cmWorkspace)
    throw lu::exception(
        "The -ExportApplicationStructure is only supported for the current active release. Use this function "
        "without -workspace");
  // One code per application file, the first the list of active applications names; the files in the
  // order of their names.
  std::map<std::string, std::string> codeByFile;
  for (const TProjectInfo& project : Core.GetProjectList(0))
    codeByFile.emplace(project.Config, project.Code);
  TLibXLBook book;
  for (const auto& [file, code] : codeByFile) {
    TApplication application(&Core);
    named.SetParam("app", code);
    // The opening takes the parameters it knows: those beside "app" reach the first application only.
    OpenOrganizationApplication(application, Core, named, ldDoNotLoadData, ProjectListWithInactive);
    ExportApplicationStructureWorkbook(application, book);
  }
  const std::string bytes = book.Book().SaveToMemory();
  std::ofstream file(out, std::ios::binary | std::ios::trunc);
  if (!file) throw lu::exception("Failed to open '" + out + "' for writing.");
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A write that failed (a full disk) must not end the export as a success.
  if (!file.flush()) throw lu::exception("Failed to write '" + out + "'.");
}

void DataServerImportRelease(TDataServerCall& call) { call.Server.ImportRelease(call.Arguments); }
void DataServerCreateApp(TDataServerCall& call) { call.Server.CreateApp(call.Arguments); }
void DataServerActivateRelease(TDataServerCall& call) { call.Server.ActivateRelease(call.Arguments); }
void DataServerMergeApplications(TDataServerCall& call) { call.Server.MergeApplications(call.Arguments); }
void DataServerExportApplicationStructure(TDataServerCall& call) {
  call.Server.ExportApplicationStructure(call.Arguments);
}

}  // namespace DudizezAzevoz
