#include "superadmin/UWorkspaceMerge.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "application/document/UWorkspaceApplications.h"
#include "core/UCore.h"
#include "dataserver/UDataServer.h"
#include "dataserver/UInstalledBuilds.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProcess.h"
#include "service/UProgressIndicator.h"
#include "storage/UDirectory.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UServerFileEdit.h"
#include "superadmin/UWorkspaceGit.h"

#include <git2.h>
#include <git2/sys/repository.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

const char* const BuildFile = ".lu/buildver.txt";

void ThrowOnError(int code) { GitResult result(code); }

// An index entry with its own copy of the path, so that it outlives changes of the index.
struct TOwnedEntry {
  git_index_entry Entry{};
  std::string Path;

  explicit TOwnedEntry(const git_index_entry& entry) : Entry(entry), Path(entry.path) { Entry.path = nullptr; }
  git_index_entry Get() const {
    git_index_entry copy = Entry;
    copy.path = Path.c_str();
    return copy;
  }
};

struct TConflict {
  std::optional<TOwnedEntry> Ancestor, Ours, Theirs;
};

struct TPendingApplication {
  TOwnedEntry Ancestor;
  std::string Bytes;
};

class TMergeFileResult {
 public:
  TMergeFileResult() = default;
  ~TMergeFileResult() { git_merge_file_result_free(&FResult); }
  TMergeFileResult(const TMergeFileResult&) = delete;
  TMergeFileResult& operator=(const TMergeFileResult&) = delete;
  git_merge_file_result* ptr() { return &FResult; }
  const git_merge_file_result& get() const { return FResult; }

 private:
  git_merge_file_result FResult{};
};

void SaveBytes(const std::string& path, const std::string& bytes) {
  TSaveFileStream file(path);
  file.WriteBuffer(bytes.data(), bytes.size());
  file.Commit();
}

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos) return std::string();
  std::string extension = name.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::vector<TConflict> CollectConflicts(const GitIndex& index) {
  std::vector<TConflict> conflicts;
  GitIndexConflictIterator iterator;
  ThrowOnError(git_index_conflict_iterator_new(iterator.slot(), index.ptr()));
  const git_index_entry* ancestor = nullptr;
  const git_index_entry* ours = nullptr;
  const git_index_entry* theirs = nullptr;
  int code = 0;
  while ((code = git_index_conflict_next(&ancestor, &ours, &theirs, iterator.ptr())) == 0) {
    TConflict& conflict = conflicts.emplace_back();
    if (ancestor) conflict.Ancestor.emplace(*ancestor);
    if (ours) conflict.Ours.emplace(*ours);
    if (theirs) conflict.Theirs.emplace(*theirs);
  }
  if (code != GIT_ITEROVER) ThrowOnError(code);
  return conflicts;
}

void TakeUpstreamBuildFile(const GitRepository& repository, GitIndex& index) {
  const git_index_entry* theirs = git_index_get_bypath(index.ptr(), BuildFile, 3);
  if (!theirs) return;
  TOwnedEntry entry(*theirs);
  const std::string text = ReadBlobText(repository, entry.Entry.id);
  entry.Entry.flags &= 0xCFFF;
  index.add_frombuffer(entry.Get(), text);
  Log("Warning: Build version had a conflict, upstream one has been used.");
}

void ApplyMergedBuild(TCore& core, const GitRepository& repository, const GitIndex& index) {
  const git_index_entry* entry = git_index_get_bypath(index.ptr(), BuildFile, 0);
  if (!entry) return;
  const std::string build = ReadBlobText(repository, entry->id);
  if (build.empty()) return;
  const std::string running = ParseExecutablePath(1);
  if (running.empty()) {
    Log("Warning: ignoring updated build specification: " + build + ".");
    return;
  }
  InstalledBuildExecutable(core, build);
  SaveBytes(repository.workdir() + BuildFile, build);
  // A merge from the console runs before any tab chose a mode; only an open workspace is told to refresh.
  if (build != running && core.HasSelection() && core.ConfigurationMode() == cmWorkspace)
    Log("Warning: The merge updated the build. Please refresh to continue editing your application.");
}

// The program that merges applications: the working folder's build, else the running program.
std::string MergeProgram(TCore& core, const GitRepository& repository) {
  const std::string file = repository.workdir() + BuildFile;
  const std::string build = FileExists(file) ? FileToBytes(file) : std::string();
  if (build.empty()) return GetInstallLayout().FExecutable;
  return WorkspaceBuildProgram(core, build);
}

void LogChildMessages() {
  std::vector<TProcessOutputLine> messages;
  {
    TProgressManager& progress = ProgressManager();
    const lu::lock_guard lock = progress.Lock();
    messages = progress.TakeMessages(lock);
  }
  // As the child wrote them: their own prefixes give their kind.
  for (const TProcessOutputLine& message : messages) Log(message.Text);
}

// The merged application file's bytes; false when the ours side still holds unresolved conflicts.
bool MergeApplication(TCore& core, const GitRepository& repository, const TConflict& conflict, std::string& merged) {
  const std::string& path = conflict.Ours->Path;
  if (ApplicationHasConflicts(*ReadApplicationBytes(&core, ReadBlobText(repository, conflict.Ours->Entry.id)))) {
    Log("Error: Conflicts need to be resolved first: " + path + ".");
    return false;
  }
  const TTempDir temp("workspace-merge-applications");
  const std::string folder = temp.CreatePath();
  SaveBytes(folder + "base.lup", ReadBlobText(repository, conflict.Ancestor->Entry.id));
  SaveBytes(folder + "ours.lup", ReadBlobText(repository, conflict.Ours->Entry.id));
  SaveBytes(folder + "thrs.lup", ReadBlobText(repository, conflict.Theirs->Entry.id));
  const std::string program = MergeProgram(core, repository);
  TProcess process(QProcess::SeparateChannels);
  process.setProcessEnvironment(ChildProcessEnvironment());
  StartProcess(process, program,
               {"-dataserver", "-mergeapplications", "base=" + folder + "base.lup", "mine=" + folder + "ours.lup",
                "theirs=" + folder + "thrs.lup", "result=" + folder + "result.lup"});
  if (WaitForProcess(process) != 0) LogChildMessages();
  merged = FileToBytes(folder + "result.lup");
  // Read only to warn; the file goes into the index as the child wrote it. A compressed one is refused
  // by the next strict commit with a request to save the application again.
  if (ApplicationHasConflicts(*ReadApplicationBytes(&core, merged)))
    Log("Warning: There are unresolved conflicts in " + path + ".");
  return true;
}

void MergeText(const GitRepository& repository, GitIndex& index, const TConflict& conflict) {
  git_merge_file_options options = DefaultMergeFileOptions();
  options.ancestor_label = "Base";
  options.our_label = "Mine";
  options.their_label = "Theirs";
  TMergeFileResult result;
  const git_index_entry ancestor = conflict.Ancestor->Get();
  const git_index_entry ours = conflict.Ours->Get();
  const git_index_entry theirs = conflict.Theirs->Get();
  ThrowOnError(git_merge_file_from_index(result.ptr(), repository.ptr(), &ancestor, &ours, &theirs, &options));
  const std::string text(result.get().ptr ? result.get().ptr : "", result.get().len);
  index.add_file(conflict.Ours->Path, text);
  if (!result.get().automergeable) Log("Warning: There are unresolved conflicts in " + conflict.Ours->Path + ".");
}

}  // namespace

git_merge_options DefaultMergeOptions() {
  EnsureLibGit2();
  git_merge_options options;
  ThrowOnError(git_merge_options_init(&options, GIT_MERGE_OPTIONS_VERSION));
  return options;
}

git_merge_file_options DefaultMergeFileOptions() {
  EnsureLibGit2();
  git_merge_file_options options;
  ThrowOnError(git_merge_file_options_init(&options, GIT_MERGE_FILE_OPTIONS_VERSION));
  return options;
}

std::string InstalledBuildExecutable(TCore& core, const std::string& build) {
  // The name goes into a path below "builds/": one plain folder name.
  if (!IsBuildFolderName(build) || BuildVersion(core, build).empty())
    throw lu::exception("Build version changed, but the new version is not installed: " + build);
  return core.BuildExecutable(build);
}

GitIndex MergeWorkspaceCommits(TCore& core, const GitRepository& repository, const GitCommit& ours,
                               const GitCommit& theirs, const git_merge_options& options) {
  GitIndex index;
  ThrowOnError(git_merge_commits(index.slot(), repository.ptr(), ours.ptr(), theirs.ptr(), &options));
  ThrowOnError(git_repository_set_index(repository.ptr(), index.ptr()));
  TakeUpstreamBuildFile(repository, index);
  ApplyMergedBuild(core, repository, index);

  bool failed = false;
  std::vector<TPendingApplication> applications;
  for (const TConflict& conflict : CollectConflicts(index)) {
    if (!conflict.Ancestor || !conflict.Ours || !conflict.Theirs) {
      const TOwnedEntry& first = conflict.Ancestor ? *conflict.Ancestor : conflict.Ours ? *conflict.Ours : *conflict.Theirs;
      throw lu::exception("Add/add or delete/modify on file: " + first.Path);
    }
    const std::string& path = conflict.Ancestor->Path;
    if (conflict.Ours->Path != path || conflict.Theirs->Path != path)
      throw lu::exception("Rename and conflict on file: " + path);
    const std::string extension = LowerExtension(path);
    if (extension == ".lup") {
      std::string merged;
      if (MergeApplication(core, repository, conflict, merged))
        applications.push_back({*conflict.Ancestor, std::move(merged)});
      else
        failed = true;
    } else if (IsTextFileExtension(extension)) {
      MergeText(repository, index, conflict);
    } else {
      Log("Error: GitConflict: " + path + ".");
      failed = true;
    }
  }
  for (TPendingApplication& application : applications) {
    application.Ancestor.Entry.flags &= 0xCFFF;
    index.add_frombuffer(application.Ancestor.Get(), application.Bytes);
  }
  if (failed) throw lu::exception("Conflict in non application file.");
  if (index.has_conflicts()) throw lu::exception("Unhandled conflict.");
  return index;
}

}  // namespace DudizezAzevoz
