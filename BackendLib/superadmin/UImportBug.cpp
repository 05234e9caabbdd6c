// A reported bug imported as a workspace of the super administrator, with a data set of its own.

#include "superadmin/USuperAdmin.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UWorkspaceCreation.h"
#include "text/UStringRoutines.h"

#include <boost/regex.hpp>
#include <git2.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

namespace fs = std::filesystem;

bool IsPlainEntry(const fs::path& path, fs::file_type type) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == type;
}

// The entries of the folder of that kind, in listing order; links are never entries.
std::vector<std::string> Entries(const std::string& folder, fs::file_type type) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (IsPlainEntry(it->path(), type)) names.push_back(it->path().filename().string());
  return names;
}

// The entry of that name regardless of letter case; empty when there is none.
std::string FindEntry(const std::vector<std::string>& entries, const std::string& name) {
  for (const std::string& entry : entries)
    if (SameText(entry, name)) return entry;
  return {};
}

// Copies the files and folders that are not in the target yet, stopping at the first that cannot be
// copied; links are left out.
bool CopyFolder(const fs::path& source, const fs::path& target) {
  std::error_code error;
  if (!fs::exists(target, error) && !fs::create_directories(target, error)) return false;
  for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
    const fs::path to = target / it->path().filename();
    if (IsPlainEntry(it->path(), fs::file_type::directory)) {
      if (!CopyFolder(it->path(), to)) return false;
    } else if (IsPlainEntry(it->path(), fs::file_type::regular)) {
      if (!fs::copy_file(it->path(), to, fs::copy_options::none, error)) return false;
    }
  }
  return !error;
}

bool CopyPlainFile(const std::string& source, const std::string& target) {
  return IsPlainEntry(source, fs::file_type::regular) && CopyFile(source, target);
}

// The first group of the pattern's first match, percent-decoded; none without a match or when the
// text is beyond what the matcher takes on.
std::optional<std::string> FirstGroup(const std::string& text, const char* pattern) {
  static const auto flags = boost::regex::ECMAScript | boost::regex::no_mod_s;
  try {
    boost::smatch match;
    if (boost::regex_search(text, match, boost::regex(pattern, flags))) return URLDecode(match[1].str());
  } catch (const std::runtime_error&) {
  }
  return std::nullopt;
}

void WriteEmptyFile(const std::string& path) { std::ofstream(path, std::ios::binary | std::ios::trunc); }

}  // namespace

TWebResponse TSuperAdmin::TaskImportBug(const TStringMap& params, TRequestUpdateSet*) {
  return ImportBug(Trim(RequestParameter(params, "bug")));
}

TWebResponse TSuperAdmin::ImportBug(const std::string& bug) {
  TCore& core = *FCore;
  std::string folder;
  if (IsRelativePath(bug)) {
    // Only one folder of the share: a relative path may not reach elsewhere.
    const std::string share = core.ReportBugPath();
    if (share.empty() || !IsPlainFileName(bug) || !IsPlainEntry(share + bug, fs::file_type::directory))
      throw lu::exception("bug not found");
    folder = share + bug;
  } else {
    if (!DirectoryExists(bug)) throw lu::exception("path not found");
    folder = bug;
  }
  folder = IncludeTrailingPathDelimiter(folder);

  std::string name = ExtractFileName(folder.substr(0, folder.size() - 1));
  if (!name.starts_with("SW-") && !name.starts_with("PM-")) name = "Bug" + name;
  const std::string user = WorkspaceUserFolder(core);
  const std::string workspace = user + "/" + name;
  if (DirectoryExists(core.WorkspacePath(workspace))) CloseWorkspace(workspace);
  (void)CreateWorkspace(name, NoRemote, "");
  const std::string workdir = IncludeTrailingPathDelimiter(core.GetWorkspaceDirectory(workspace, 1));

  // The organisation and application become folder names: only plain names count.
  // The bug folder is only read from: it is listed once.
  const std::vector<std::string> files = Entries(folder, fs::file_type::regular);
  const std::vector<std::string> folders = Entries(folder, fs::file_type::directory);
  std::string organization;
  std::string application;
  const std::string sessionLog = FindEntry(files, "SessionLog.txt");
  if (!sessionLog.empty()) {
    const std::string text = FileToBytes(folder + sessionLog);
    organization = FirstGroup(text, "Info: GetSessionInfo: .*&org=([^&]*)&").value_or("");
    application = FirstGroup(text, "Query: &type=.configure&module=([^&]*)&").value_or("");
    // A logged "app", an empty one too, names the application instead of the module.
    if (const auto app = FirstGroup(text, "Query: &type=.configure&app=([^&]*)&")) application = *app;
  } else {
    Log("Error: No 'SessionLog.txt' file found.");
  }
  if (!IsPlainFileName(organization)) organization = "_org";
  if (!IsPlainFileName(application)) application = "_error";

  // Under the data-set root that the workspace's opening reads and the daily clean-up walks, moved by
  // "DevDatasetPath".
  const std::string dataset = core.DatasetsPath() + name + "/";
  const std::string organizationFolder = dataset + organization + "/";
  const std::string nativeData = organizationFolder + "LUNCache/";
  const std::string designerCache = core.ConfigRoot() + "datax/" + organization + "/_designer/" + user + "/" + name +
                                    "/" + application + "/" + name + "/";
  ForceDirectories(designerCache);
  ForceDirectories(nativeData);

  if (const std::string entry = FindEntry(folders, "workspace"); !entry.empty())
    (void)CopyFolder(folder + entry, workdir);
  DeleteFile(workdir + ".git/lu/remote.txt");
  if (const std::string entry = FindEntry(folders, "LUNCache"); !entry.empty())
    (void)CopyFolder(folder + entry, nativeData);
  if (const std::string entry = FindEntry(files, "authentication.db"); !entry.empty())
    (void)CopyPlainFile(folder + entry, organizationFolder + "authentication.db");

  for (const std::string& entry : files) {
    if (!SameText(ExtractFileExt(entry), ".lup")) continue;
    DeleteFile(workdir + entry);
    if (!CopyPlainFile(folder + entry, workdir + entry)) Log("Error: Copying of application file failed.");
    const std::string cache = FindEntry(files, entry + ".cache");
    if (cache.empty() || !CopyPlainFile(folder + cache, designerCache + entry + ".cache"))
      Log("Error: Copying of cache file failed.");
    break;
  }

  const std::string bugInfo = workdir + "buginfo/";
  if (DirectoryExists(bugInfo)) RemoveDirRecursive(bugInfo);
  CreateDir(bugInfo);
  const std::pair<const char*, const char*> infoFiles[] = {
      {"screenshot.png", "Error: Copying of bug screenshot failed."},
      {"reportbuginfo.txt", "Error: Copying of bug info txt failed."},
      {"bugreport.snapshot", "Error: Copying of bug favorite failed."},
  };
  for (const auto& [file, message] : infoFiles) {
    const std::string entry = FindEntry(files, file);
    if (!entry.empty() && !CopyPlainFile(folder + entry, bugInfo + file)) Log(message);
  }

  // Without a selection (a console session) the key is the plain one, as outside a workspace.
  core.SetWorkspaceStorageValue("workspace-dataset", workspace, name, !core.HasSelection());
  {
    GitRepository repository;
    OpenWorkspaceRepository(core.CoreGit(), repository, workspace, 1);
    const GitCommit commit = ResolveCommitSpec(repository, "WORKSPACE:" + workspace);
    GitReference reference;
    GitResult moved =
        reference.create(repository, "refs/heads/" + workspace, *git_commit_id(commit.ptr()), true, "import bug");
  }

  if (!DirectoryExists(workdir + ".git/lu")) ForceDirectories(workdir + ".git/lu");
  WriteEmptyFile(workdir + ".git/lu/importedbug.marker");
  WriteEmptyFile(dataset + "importedbug.marker");
  TJSONObject reply;
  reply.Add("workspace", name);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
