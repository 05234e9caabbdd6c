// The folders and files of the configuration root by mode, the shared lock folder with the running
// lock, the executables of installed builds, the streams that open paths of the release repository
// and standard output, and the build version of the applications.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/streams/UFileToString.h"

#include <cstdio>
#include <exception>

namespace DudizezAzevoz {

namespace {

// A relative setting counts from the configuration root; a folder path ends in "/".
std::string FolderOfSetting(const std::string& setting, const std::string& root) {
  // The delimiter is added before the path is tested, so callers can append names directly: "data"
  // under root "/srv/" becomes "/srv/data/", while an absolute folder keeps its place.
  std::string path = IncludeTrailingPathDelimiter(setting);
  return IsRelativePath(path) ? root + path : path;
}

// Writes to the process's standard output; nothing to read or seek.
class TStandardOutputStream final : public TStream {
 public:
  // Flushes but does not close: standard output belongs to the process and may be written again
  // after this stream is gone.
  ~TStandardOutputStream() override { std::fflush(stdout); }
  int64_t Read(void*, uint64_t) override { throw lu::exception("Standard output cannot be read."); }
  // With an item size of 1, fwrite returns the number of bytes written; a failed write shows as a
  // smaller count, not as an exception.
  int64_t Write(const void* buffer, uint64_t count) override {
    return static_cast<int64_t>(std::fwrite(buffer, 1, count, stdout));
  }
};

// The build that the running executable belongs to; empty for a developer build.
std::string RunningBuild() { return BuildFolderName(); }

}  // namespace

std::string TCore::WorkspacePath(const std::string& name) const {
  // An empty name would otherwise give "workspaces//", the folder that holds all workspaces.
  LU_ASSERT_MSG(!name.empty(), "a user without a username cannot have a workspace");
  return FConfigRoot + "workspaces/" + name + "/";
}

std::string TCore::ApplicationsRoot() const {
  switch (ConfigurationMode()) {
    case cmLegacy:
      return FConfigRoot;
    case cmWorkspace:
      return WorkspacePath(FWorkspace);
    case cmEnvironment:
    case cmInstance:
      // Not a folder on disk but a path inside the release repository. Files below it must be
      // opened through OpenPathStream, which recognises the prefix; file system calls do not find
      // them.
      return std::string(GitPathPrefix) + "tag/" + FEnvTagID + "/";
  }
  throw lu::exception("unknown configuration.");
}

// Empty in legacy mode, which makes the resource reader go straight to the built-in files.
std::string TCore::ResourcesPath() const {
  return ConfigurationMode() == cmLegacy ? std::string() : ApplicationsRoot() + "resources/";
}

std::string TCore::InstancePath() const {
  LU_ASSERT_MSG(ConfigurationMode() == cmInstance, "ConfigurationMode() == cmInstance");
  // Unlike the other folders here, this path ends without "/", so a caller must add one before
  // appending a name.
  return FConfigRoot + "datax/_instances/" + Environment() + "/" + OrganizationCode() + "/" + FInstance;
}

std::string TCore::DatasetsPath() const {
  const std::string& setting = ServerSettings.DevDatasetPath;
  return FolderOfSetting(setting.empty() ? std::string("datax/_datasets/") : setting, FConfigRoot);
}

std::string TCore::ServerDataPath() const {
  if (ServerSettings.ServerScopePath.empty()) {
    const std::string path = FConfigRoot + "serverdata/";
    // Another process may make it at the same moment; only its existence counts.
    if (!DirectoryExists(path)) CreateDir(path);
    return path;
  }
  // A configured folder has to exist already. Only the default one is created above, so a mistyped
  // setting fails here instead of starting an empty folder.
  const std::string path = FolderOfSetting(ServerSettings.ServerScopePath, FConfigRoot);
  if (!DirectoryExists(path)) throw lu::exception("'ServerScopePath' directory doesn't exist.");
  return path;
}

std::string TCore::DataRoot(const std::string& shareName) const {
  // The name "*" passes in every mode, which lets SharedLockDir reach the shared root outside
  // environments too. Any other name, the empty one included, needs environment mode.
  if (shareName != "*" && ConfigurationMode() != cmEnvironment)
    throw lu::exception("Shared data root only supported for environments.");
  if (shareName.empty()) return FConfigRoot + "datax/";
  if (ServerSettings.SharedDataRoot.empty()) throw lu::exception("Invalid shared data root.");
  const std::string root = FolderOfSetting(ServerSettings.SharedDataRoot, FConfigRoot);
  if (!DirectoryExists(root)) throw lu::exception("Invalid shared data root, it doesn't exist.");
  return root;
}

std::string TCore::SharedLockDir(const std::string& sub) {
  // The root and its "_all/" folder must both exist beforehand; only the subfolder named by the
  // caller is created. Without a configured root the empty folder leads to the same error as a
  // missing "_all/".
  const std::string folder = ServerSettings.SharedDataRoot.empty() ? std::string() : DataRoot("*") + "_all/";
  if (folder.empty() || !DirectoryExists(folder)) throw lu::exception("no shared lockdir");
  if (sub.empty()) return folder;
  const std::string path = IncludeTrailingPathDelimiter(folder + sub);
  // Made by whichever process comes first; only its existence counts.
  if (!DirectoryExists(path)) CreateDir(path);
  return path;
}

// No shared root means an empty result here, where SharedLockDir would throw, so callers can ask
// for the folder without catching an error.
std::string TCore::LocksPath() { return ServerSettings.SharedDataRoot.empty() ? std::string() : SharedLockDir("locks"); }

std::string TCore::AcquireRunningLock() {
  // The lock is taken once and held by the core, so repeated calls return the same id. If taking
  // it throws, the member stays empty and the next call tries again.
  if (!FRunningLock) FRunningLock = std::make_unique<TProcessLock>(AcquireProcessLock(SharedLockDir("running")));
  return FRunningLock->ProcId;
}

std::string TCore::BuildExecutable(const std::string& build) const {
  // A developer build ignores the folder given here: the search then returns the running
  // executable, whatever build was asked for.
  return NormalizePath(FindProgramExecutable(FConfigRoot + "builds/" + build + "/"));
}

std::string TCore::GetWorkspaceDirectory(const std::string& name, int mode) const {
  return DudizezAzevoz::GetWorkspaceDirectory(CoreGit(), name, mode);
}

std::string TCore::DescribeApplicationVersion() const { return DudizezAzevoz::DescribeApplicationVersion(CoreGit()); }

int TCore::GitCheck(const std::string& optionsJson, const std::string& branch, const std::string& commit) const {
  return CheckRemoteBranchHead(CoreGit(), optionsJson, branch, commit);
}

bool IsDevBuild() { return RunningBuild().empty(); }

std::string FindProgramExecutable(const std::string& buildFolder) {
  if (IsDevBuild()) {
    Log("Warning: using dev version for dataserver.");
    return ApplicationFilePath();
  }
  // Both spellings of the first name are tried before the second name, so a folder that holds both
  // programs yields the first.
  for (const char* name : {"Lumora", "tarvex"}) {
    // Builds made on Linux carry their programs without the suffix.
    for (const char* extension : {".exe", ""}) {
      const std::string path = buildFolder + "bin/" + name + extension;
      if (FileExists(path)) return path;
    }
  }
  throw lu::exception("No valid executable is found.");
}

std::unique_ptr<TStream> OpenPathStream(const std::string& path, bool mustExist) {
  try {
    // The git layer takes the release path after the prefix.
    if (path.starts_with(GitPathPrefix)) return OpenGitPathStream(path.substr(GitPathPrefix.size()));
    return std::make_unique<TFileStream>(path, fmOpenRead);
  } catch (const std::exception&) {
    // An optional open turns every standard exception into a null stream, not just a missing file.
    // Callers that must tell a read error from absence have to pass mustExist.
    if (mustExist) throw;
    return nullptr;
  }
}

std::unique_ptr<TStream> OpenOutputStream(const std::string& path) {
  const std::string extension = ExtractFileExt(path);
  // A dash followed by nothing but an extension means standard output, and the extension can still
  // tell the format: "-.csv" goes there. A plain "-" has no extension and creates a file of that
  // name.
  if (!extension.empty() && path == "-" + extension) return std::make_unique<TStandardOutputStream>();
  return std::make_unique<TFileStream>(path, fmCreate);
}

std::string TCore::RequiredBuildVersion() const {
  // The path may lie on disk or in the release repository, hence the stream. A file that cannot be
  // opened counts as no requirement.
  const std::unique_ptr<TStream> stream = OpenPathStream(ApplicationsRoot() + ".lu/buildver.txt", false);
  return stream ? StreamToString(*stream) : std::string();
}

void TCore::CheckBuildVersion() const {
  const std::string needed = RequiredBuildVersion();
  if (needed.empty()) return;
  const std::string running = RunningBuild();
  if (running.empty()) {
    Log("Warning: ignoring buildver for dev: " + needed + ".");
    return;
  }
  // The versions must match exactly; a newer build is refused just like an older one.
  if (running != needed)
    throw lu::exception("Opening application with wrong build, need: " + needed + ", using: " + running);
}

void TCore::CheckWorkspaceBuild(const std::string& workspace) const {
  std::string name = workspace;
  // In workspace mode the argument may be left empty but may not name another workspace; the check
  // then runs for the open one. In other modes an empty name leaves nothing to check.
  if (ConfigurationMode() == cmWorkspace) {
    LU_ASSERT_MSG(workspace.empty() || workspace == FWorkspace, "workspace.empty() || workspace == Workspace()");
    name = Workspace();
  } else if (name.empty()) {
    return;
  }
  const std::string file = GetWorkspaceDirectory(name, 1) + ".lu/buildver.txt";
  const std::string configured = FileExists(file) ? FileToBytes(file) : std::string();
  if (configured.empty()) return;
  const std::string running = RunningBuild();
  // A developer build passes here without the log line that CheckBuildVersion writes, and so does
  // a workspace whose build equals the running one.
  if (running.empty() || running == configured) return;
  throw lu::exception("Unable to save: Build was changed, reload your developer UI.\n\nTrying to save using build '" +
                      running + "' while workspace is configured to use '" + configured + "'");
}

}  // namespace DudizezAzevoz
