// The workspace page's tasks that create workspaces and applications, new application files and
// settings, the workspace's build, and the questions about its branch and releases.

#include "superadmin/USuperAdmin.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UServerDataPaths.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstalledBuilds.h"
#include "dataserver/UNewApplicationFile.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/UReleaseCreation.h"
#include "superadmin/UWorkspaceCreation.h"

#include <git2.h>

#include <string>

namespace DudizezAzevoz {

namespace {

TWebResponse ValueReply(const std::string& value) {
  TJSONObject reply;
  reply.Add("value", value);
  return TWebResponse(std::move(reply));
}

// Codes name instance, designer-cache and data-set folders: one that is no single folder name ("", "..",
// "a/b") would reach outside them. Any other code is the designer's choice.
bool IsValidApplicationCode(const std::string& code) { return IsPlainFileName(code); }

}  // namespace

void TSuperAdminBase::SetWorkspaceBuild(const std::string& workspace, const std::string& build) {
  const std::string folder = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 1);
  TSaveFileStream file(folder + ".lu/buildver.txt");
  file.WriteBuffer(build.data(), build.size());
  file.Commit();
}

TWebResponse TSuperAdmin::WorkspaceCreateWorkspace(const TStringMap& params, TRequestUpdateSet*) {
  return CreateWorkspace(RequestParameter(params, "name"), RequestParameter(params, "remote"),
                         RequestParameter(params, "branch"));
}

TWebResponse TSuperAdmin::WorkspaceCreateApp(const TStringMap& params, TRequestUpdateSet*) {
  return CreateAppWithRelease(RequestParameter(params, "appName"), RequestParameter(params, "remote"),
                              RequestParameter(params, "templateName"));
}

TWebResponse TSuperAdmin::WorkspaceOpenApp(const TStringMap& params, TRequestUpdateSet*) {
  return OpenApp(RequestParameter(params, "remote"), RequestParameter(params, "branchName"));
}

TWebResponse TSuperAdmin::WorkspaceForkApp(const TStringMap& params, TRequestUpdateSet*) {
  const bool createWorkspace = StrToBool(RequestParameter(params, "createNewWorkspace"));
  return ForkApp(RequestParameter(params, "appName"), RequestParameter(params, "workspace"), createWorkspace);
}

TWebResponse TSuperAdmin::WorkspaceNewProject(const TStringMap& params, TRequestUpdateSet*) {
  const std::string basePath = RequestParameter(ParseJSONToStringMap(RequestParameter(params, "item")), "basepath");
  const std::string file = RequestParameter(params, "file");
  const std::string code = RequestParameter(params, "code");
  const std::string workspace = RequestParameter(params, "wsname");
  if (!IsValidServerDataPath(file)) throw lu::exception("invalid file for workspace query");
  if (!basePath.empty() && !IsValidServerDataPath(basePath))
    throw lu::exception("invalid base path for workspace query");
  if (!IsValidApplicationCode(code)) throw lu::exception("Invalid application code.");
  const std::string folder = GetWorkspaceDirectory(FCore->CoreGit(), workspace, 1);
  std::string path = folder + basePath;
  if (!path.ends_with('/') && !path.ends_with('\\')) path += '/';
  path += file + ".lup";
  if (FileExists(path)) throw lu::exception("The application file already exists.");
  if (FCore->ScanApplications(folder).contains(code)) throw lu::exception("The code already exists.");
  // The save file is made beside the new file.
  const std::string parent = ExtractFilePath(path);
  if (!DirectoryExists(parent) && !ForceDirectories(parent))
    throw lu::exception("Unable to create directory.");
  WriteNewApplicationFile(*FCore, path, workspace, code, RequestParameter(params, "name"));
  return SuccessReply();
}

TWebResponse TSuperAdmin::WorkspaceNewApplicationSettings(const TStringMap& params, TRequestUpdateSet*) {
  const std::string folder =
      GetWorkspaceDirectory(FCore->CoreGit(), RequestParameter(params, "wsname"), 1) + "resources/";
  if (!DirectoryExists(folder) && !CreateDir(folder)) throw lu::exception("Could not create the resources folder.");
  const std::string file = folder + "ApplicationSettings.json";
  if (!FileExists(file)) {
    TSaveFileStream stream(file);
    stream.WriteBuffer("{}", 2);
    stream.Commit();
  }
  return TWebResponse(GetWorkspacesInfo());
}

TWebResponse TSuperAdmin::WorkspaceSetBuild(const TStringMap& params, TRequestUpdateSet*) {
  const std::string workspace = RequestParameter(params, "wsname");
  const std::string build = RequestParameter(params, "build");
  // Stored as given: every program that starts a workspace's build keeps the name one folder below
  // "builds/" (WorkspaceBuildProgram, the merge's build check, the release activation).
  SetWorkspaceBuild(workspace, build);
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  TJSONObject reply;
  reply.Add("success", true);
  reply.Add("build", build);
  reply.Add("buildrepo", CommittedBuild(repository, head));
  return TWebResponse(std::move(reply));
}

TWebResponse TSuperAdmin::WorkspacePreviousReleaseName(const TStringMap& params, TRequestUpdateSet*) {
  const WorkspaceRemote source = ReadWorkspaceRemote(FCore->CoreGit(), RequestParameter(params, "name"));
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  TDateTime best = 0;
  std::string result;
  for (const std::string& name : GitTag::list_match(repository, "lulocal/*")) {
    GitReference reference;
    { GitResult found = reference.lookup(repository, "refs/tags/" + name); }
    const GitTag tag = GitTag::lookup(repository, *git_reference_target(reference.ptr()));
    const TStringMap metadata = ParseJSONToStringMap(tag.message());
    const auto value = [&](const char* key) { return RequestParameter(metadata, key); };
    if (value("remote") != source.remote || value("branch") != source.branch) continue;
    const TDateTime time = StrToDateTime(value("tag_time"));
    if (time > best) {
      best = time;
      result = value("tag_name");
    }
  }
  return ValueReply(result);
}

TWebResponse TSuperAdmin::WorkspaceBranchName(const TStringMap& params, TRequestUpdateSet*) {
  return ValueReply(ReadWorkspaceRemote(FCore->CoreGit(), RequestParameter(params, "name")).branch);
}

TWebResponse TSuperAdmin::WorkspaceBranchOverridePrefix(const TStringMap& params, TRequestUpdateSet*) {
  const std::string workspace = RequestParameter(params, "name");
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 1);
  const std::string buildFile = repository.workdir() + ".lu/buildver.txt";
  if (!FileExists(buildFile) || FileToBytes(buildFile).empty())
    throw lu::exception("You need to choose a build in order to create a release.");
  const std::string commit = GitOidToString(*git_commit_id(ResolveCommitSpec(repository, "HEAD:" + workspace).ptr()));
  return ValueReply(BranchOverridePrefix(commit));
}

TWebResponse TSuperAdmin::WorkspaceInfo(const std::string& workspace) {
  if (workspace.empty()) return TWebResponse(TJSONObject());
  TJSONArray files;
  WriteWorkspaceFileTree(files, workspace);
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, workspace, 0);
  const std::string folder = repository.workdir();
  const GitCommit head = ResolveCommitSpec(repository, "HEAD:" + workspace);
  const WorkspaceRemote remote = ReadWorkspaceRemote(FCore->CoreGit(), workspace);
  const std::string buildFile = folder + ".lu/buildver.txt";
  TJSONObject reply;
  reply.AddArray("workspacefiles", files);
  reply.Add("recoveryneeded", FileExists(folder + ".git/lu/index-recovery"));
  reply.Add("repository", remote.remote);
  reply.Add("branch", remote.branch);
  reply.Add("revision",
            static_cast<int64_t>(GenerationNumber(repository, *git_commit_id(head.ptr()), GitUseSvnRevisions)));
  reply.Add("build", FileExists(buildFile) ? FileToBytes(buildFile) : std::string());
  reply.Add("buildrepo", CommittedBuild(repository, head));
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
