#include "service/UGitWorkdirWalk.h"

#include "SysUtils.h"

#include <git2.h>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <string_view>

namespace DudizezAzevoz {

namespace {

bool SameNameIgnoringCase(std::string_view name, std::string_view lower) {
  return name.size() == lower.size() && std::equal(name.begin(), name.end(), lower.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The ignore files libgit2 reads besides the folders' own: the repository's info/exclude and the
// configured excludes file, else the user's (XDG) one.
bool NoIgnoreFileOutsideTheFolder(git_repository* repository, git_config* config) {
  std::vector<std::string> files = {std::string(git_repository_path(repository)) + "info/exclude",
                                    std::string(git_repository_commondir(repository)) + "info/exclude"};
  git_buf configured = GIT_BUF_INIT;
  const int own = git_config_get_path(&configured, config, "core.excludesfile");
  if (own == 0) {
    files.emplace_back(configured.ptr ? configured.ptr : "");
    git_buf_dispose(&configured);
  } else if (own == GIT_ENOTFOUND) {
    for (const std::string& folder : GitSearchPath(GIT_CONFIG_LEVEL_XDG))
      files.push_back(folder.empty() ? folder : folder + "ignore");
  } else {
    git_error_clear();
    return false;
  }
  git_error_clear();
  return std::all_of(files.begin(), files.end(),
                     [](const std::string& file) { return !file.empty() && HoldsNoIgnoreRule(file); });
}

// libgit2 leaves a setting it cannot read at its default; a set one that changes names sends the walk
// to libgit2.
bool SettingOff(git_config* config, const char* name) {
  int value = 0;
  const int code = git_config_get_bool(&value, config, name);
  git_error_clear();
  return code == GIT_ENOTFOUND || (code == 0 && value == 0);
}

class TFolderWalk {
 public:
  TFolderWalk(int workdirHandle, std::vector<TWorkdirFile>& files) : FWorkdir(workdirHandle), FFiles(files) {}

  // Every folder found, "/" after each, in no order.
  std::vector<std::string> Folders;
  // Whether a name at the top that is left out as ".git" is one a listing of folders names: ".git"
  // in other letters, or a link (one to a folder is named by where it leads).
  bool GitNameListed = false;

  // The working folder: its folders are shared with a second thread, as git stats the files of its
  // index on several.
  bool WalkAll() {
    std::vector<std::string> folders;
    if (!WalkOne("", folders)) return false;
    std::vector<std::string> theirs;
    for (size_t i = 1; i < folders.size(); i += 2) theirs.push_back(std::move(folders[i]));
    std::vector<TWorkdirFile> found;
    std::vector<std::string> foundFolders;
    std::future<bool> other;
    if (!theirs.empty()) {
      other = std::async(std::launch::async, [&] {
        TFolderWalk helper(FWorkdir, found);
        const bool walked = helper.WalkBelow(theirs);
        foundFolders = std::move(helper.Folders);
        return walked;
      });
    }
    bool walked = true;
    for (size_t i = 0; i < folders.size() && walked; i += 2) walked = Walk(folders[i]);
    const bool helped = !other.valid() || other.get();
    if (!walked || !helped) return false;
    FFiles.insert(FFiles.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    Folders.insert(Folders.end(), std::make_move_iterator(foundFolders.begin()),
                   std::make_move_iterator(foundFolders.end()));
    return true;
  }

 private:
  bool WalkBelow(const std::vector<std::string>& folders) {
    return std::all_of(folders.begin(), folders.end(), [this](const std::string& folder) { return Walk(folder); });
  }

  // The folder (ending in "/") and all below it.
  bool Walk(const std::string& folder) {
    std::vector<std::string> folders;
    return WalkOne(folder, folders) && WalkBelow(folders);
  }

  // The folder's files; its folders go to folders.
  bool WalkOne(const std::string& folder, std::vector<std::string>& folders) {
    const int handle = ::openat(FWorkdir, folder.empty() ? "." : folder.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (handle < 0) return false;
    const std::unique_ptr<DIR, int (*)(DIR*)> entries(::fdopendir(handle), ::closedir);
    if (!entries) {
      ::close(handle);
      return false;
    }
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(entries.get());
      if (entry == nullptr) {
        if (errno != 0) return false;
        break;
      }
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      // libgit2 leaves ".git" out in any spelling of its case; below the top it marks a repository of
      // its own, which libgit2 treats its way.
      if (SameNameIgnoringCase(name, ".git")) {
        if (!folder.empty()) return false;
        struct stat own {};
        if (name != ".git" || ::fstatat(handle, entry->d_name, &own, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(own.st_mode))
          GitNameListed = true;
        continue;
      }
      if (SameNameIgnoringCase(name, ".gitignore")) return false;
      TWorkdirFile file;
      if (::fstatat(handle, entry->d_name, &file.Info, AT_SYMLINK_NOFOLLOW) != 0) {
        // Gone since the folder was read: libgit2 passes it over too.
        if (errno == ENOENT) continue;
        return false;
      }
      file.Path = folder;
      file.Path += name;
      if (S_ISDIR(file.Info.st_mode)) {
        folders.push_back(file.Path + "/");
        Folders.push_back(folders.back());
      } else if (S_ISREG(file.Info.st_mode) || S_ISLNK(file.Info.st_mode)) {
        FFiles.push_back(std::move(file));
      } else {
        return false;
      }
    }
    return true;
  }

  const int FWorkdir;
  std::vector<TWorkdirFile>& FFiles;
};

// The last walk on this thread that found every folder, and the count of walks begun on it.
struct TWalkRecord {
  uint64_t Walks = 0;
  uint64_t Walk = 0;
  std::string Workdir;
  std::vector<std::string> Folders;
};

TWalkRecord& ThreadWalks() {
  thread_local TWalkRecord record;
  return record;
}

// Whether one of the links leads to a folder: a listing of folders that follows links names it.
bool LinksToAFolder(int workdirHandle, const std::vector<TWorkdirFile>& files) {
  return std::any_of(files.begin(), files.end(), [workdirHandle](const TWorkdirFile& file) {
    struct stat target {};
    return S_ISLNK(file.Info.st_mode) && ::fstatat(workdirHandle, file.Path.c_str(), &target, 0) == 0 &&
           S_ISDIR(target.st_mode);
  });
}

}  // namespace

std::vector<std::string> GitSearchPath(int level) {
  git_buf buffer = GIT_BUF_INIT;
  std::vector<std::string> folders;
  if (git_libgit2_opts(GIT_OPT_GET_SEARCH_PATH, static_cast<git_config_level_t>(level), &buffer) < 0) {
    git_error_clear();
    return {std::string()};
  }
  const std::string list(buffer.ptr ? buffer.ptr : "", buffer.size);
  git_buf_dispose(&buffer);
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(GIT_PATH_LIST_SEPARATOR, start), list.size());
    if (end > start) folders.push_back(IncludeTrailingPathDelimiter(list.substr(start, end - start)));
    start = end + 1;
  }
  return folders;
}

bool HoldsNoIgnoreRule(const std::string& path) {
  const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return errno == ENOENT || errno == ENOTDIR;
  std::string text;
  char block[4096];
  ssize_t got = 0;
  while ((got = ::read(file, block, sizeof block)) != 0) {
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) break;
    text.append(block, static_cast<size_t>(got));
  }
  ::close(file);
  if (got < 0) return false;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = std::string_view(text).substr(start, end - start);
    // Only spaces and carriage returns make a line blank here: other white space may be a pattern.
    if (!line.empty() && line[0] != '#' && line.find_first_not_of(" \r") != std::string_view::npos) return false;
    start = end + 1;
  }
  return true;
}

bool ListWorkdirFiles(git_repository* repository, git_index* index, int workdirHandle,
                      std::vector<TWorkdirFile>& files) {
  files.clear();
  TWalkRecord& record = ThreadWalks();
  const uint64_t walk = ++record.Walks;
  if (workdirHandle < 0 || git_index_caps(index) != 0) return false;
  git_config* snapshot = nullptr;
  if (git_repository_config_snapshot(&snapshot, repository) < 0) {
    git_error_clear();
    return false;
  }
  const std::unique_ptr<git_config, void (*)(git_config*)> config(snapshot, git_config_free);
  if (!SettingOff(config.get(), "core.ignorecase") || !SettingOff(config.get(), "core.precomposeunicode") ||
      !NoIgnoreFileOutsideTheFolder(repository, config.get()))
    return false;
  TFolderWalk walker(workdirHandle, files);
  if (!walker.WalkAll()) return false;
  std::sort(files.begin(), files.end(),
            [](const TWorkdirFile& a, const TWorkdirFile& b) { return std::strcmp(a.Path.c_str(), b.Path.c_str()) < 0; });
  const char* workdir = git_repository_workdir(repository);
  if (workdir != nullptr && !walker.GitNameListed && !LinksToAFolder(workdirHandle, files)) {
    record.Walk = walk;
    record.Workdir = IncludeTrailingPathDelimiter(workdir);
    record.Folders = std::move(walker.Folders);
  }
  return true;
}

uint64_t WorkdirWalks() { return ThreadWalks().Walks; }

bool TakeWalkedFolders(const std::string& workdir, uint64_t walks, std::vector<std::string>& folders) {
  TWalkRecord& record = ThreadWalks();
  if (record.Walk <= walks || record.Workdir != IncludeTrailingPathDelimiter(workdir)) return false;
  folders = std::move(record.Folders);
  record.Walk = 0;
  record.Workdir.clear();
  record.Folders.clear();
  return true;
}

}  // namespace DudizezAzevoz
