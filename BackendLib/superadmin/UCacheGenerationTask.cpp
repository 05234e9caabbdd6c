/*
 * Runs a child data server that rebuilds one application's caches and waits for it to end.
 * GenerateCache checks the names in the request, chooses the program, starts it with the line from
 * CacheGenerationArguments and then writes the audit entry. The environment decides the mode: when
 * one is given, the workspace affects neither the command line nor the choice of program.
 */
#include "StringConvert.h"
#include "SysUtils.h"
#include "UInstallLayout.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dataserver/UDataServer.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProcess.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UCacheGenerationTask.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// Environment "prod", organisation "acme", module "sales", data set "d1" and a refresh give:
// -dataserver -skipmail -env prod -ccdb o=acme p=sales refreshluncaches=1 dataset=d1.
std::vector<std::string> CacheGenerationArguments(const TCacheGenerationRequest& request) {
  std::vector<std::string> arguments = {"-dataserver", "-skipmail"};
  if (!request.Environment.empty()) {
    arguments.insert(arguments.end(), {"-env", request.Environment});
  } else {
    arguments.insert(arguments.end(), {"-workspace", request.Workspace, request.Dataset});
  }
  arguments.insert(arguments.end(), {"-ccdb", "o=" + request.Organization, "p=" + request.Module});
  if (request.RefreshNativeCaches) arguments.emplace_back("refreshluncaches=1");
  // In workspace mode the data set already stands behind the workspace name, so it is named here
  // only for an environment.
  if (!request.Environment.empty() && !request.Dataset.empty()) arguments.push_back("dataset=" + request.Dataset);
  return arguments;
}

void TSuperAdmin::GenerateCache(const TStringMap& params) {
  TCacheGenerationRequest request;
  request.Environment = RequestParameter(params, "environment");
  request.Workspace = RequestParameter(params, "workspace");
  request.Dataset = RequestParameter(params, "dataset");
  request.Organization = RequestParameter(params, "o");
  request.Module = RequestParameter(params, "module");
  // The checks follow the mode: the environment's name when there is one, else the workspace's,
  // which also goes into a folder lookup below.
  if (!request.Environment.empty() && !IsValidPlainName(request.Environment))
    throw lu::exception("invalid env for create cache");
  if (request.Environment.empty() && !IsValidWorkspaceName(request.Workspace))
    throw lu::exception("invalid workspace for create cache");
  if (!request.Dataset.empty() && !IsValidDatasetName(request.Dataset))
    throw lu::exception("Invalid dataset for create cache");
  bool refresh = false;
  // A text that does not convert to a boolean counts as no refresh.
  request.RefreshNativeCaches = TryStrToBool(RequestParameter(params, "refreshluncaches"), refresh) && refresh;

  // The default program. In workspace mode a build named in the workspace's ".lu/buildver.txt"
  // replaces it; an absent or empty file keeps it.
  std::string program = GetInstallLayout().FExecutable;
  if (request.Environment.empty()) {
    const std::string folder = FCore->GetWorkspaceDirectory(request.Workspace, 1);
    // Through the stream: a build file that is there but cannot be read fails instead of choosing no build.
    const std::string build = FileExists(folder + ".lu/buildver.txt") ? FileToBytes(folder + ".lu/buildver.txt") : "";
    if (!build.empty()) program = WorkspaceBuildProgram(*FCore, build);
  }
  // A development run has no installed builds beside it: the running program builds the caches.
  if (BuildFolderName().empty()) program = ApplicationFilePath();

  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(ChildProcessEnvironment());
  StartProcess(process, program, CacheGenerationArguments(request));
  // The request waits here until the child has ended, so the audit entry below follows the run.
  const int32_t exitCode = WaitForProcess(process);

  TJSONObject entry;
  entry.Add("category", "Data access");
  entry.Add("task", "Generate cache");
  entry.Add("environment", request.Environment);
  entry.Add("application", request.Module);
  entry.Add("dataset", request.Dataset);
  entry.Add("workspace", request.Workspace);
  entry.Add("organization", request.Organization);
  entry.Add("loadData", request.RefreshNativeCaches);
  FCore->WriteAuditLogEntry(std::move(entry));

  // Exit code 99 stands for a run with warnings, any other code but 0 for errors. Both are only
  // logged, so the caller goes on as after a clean run.
  if (exitCode == 99)
    Log("Warning: Warnings during cache generation.");
  else if (exitCode != 0)
    Log("Error: Errors during cache generation.");
}

TWebResponse TSuperAdmin::TaskGenerateCache(const TStringMap& params, TRequestUpdateSet*) {
  GenerateCache(params);
  return SuccessReply();
}

}  // namespace DudizezAzevoz
