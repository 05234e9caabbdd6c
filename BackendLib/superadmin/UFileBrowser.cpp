#include "superadmin/UFileBrowser.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "core/UServerSettings.h"
#include "database/UServerDataPaths.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <time.h>

namespace DudizezAzevoz {
namespace {

std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real ? std::string(real.get()) : std::string();
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TDateTime LocalTime(const struct timespec& time) {
  struct tm local {};
  const time_t seconds = time.tv_sec;
  localtime_r(&seconds, &local);
  const int64_t milliseconds = (static_cast<int64_t>(seconds) + local.tm_gmtoff) * 1000 + time.tv_nsec / 1000000;
  return TDateTime(static_cast<double>(UnixDateDelta) +
                   static_cast<double>(milliseconds) / static_cast<double>(MSecsPerDay));
}

[[noreturn]] void ThrowUnreadable(const std::string& folder) { throw lu::exception("Cannot read the folder: " + folder); }

// The walk below the open folder, whose descriptor is closed here; prefix is its relative path with "/".
void WalkBelow(int folder, const std::string& path, const std::string& prefix,
               const std::function<void(const TFileTreeEntry&)>& visit) {
  DIR* listing = fdopendir(folder);
  if (listing == nullptr) {
    close(folder);
    ThrowUnreadable(path);
  }
  const lu::on_leave closing([listing] { closedir(listing); });
  TFileTreeEntry entry;
  for (;;) {
    errno = 0;
    const dirent* found = readdir(listing);
    if (found == nullptr) {
      if (errno != 0) ThrowUnreadable(path);
      return;
    }
    const char* name = found->d_name;
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
    entry.Path = prefix + name;
    entry.Folder = found->d_type == DT_DIR;
    entry.Link = found->d_type == DT_LNK;
    entry.Size = 0;
    entry.Modified = TDateTime();
    if (!entry.Folder) {
      struct stat info {};
      if (fstatat(dirfd(listing), name, &info, AT_SYMLINK_NOFOLLOW) != 0) ThrowUnreadable(path + name);
      entry.Folder = S_ISDIR(info.st_mode);
      entry.Link = S_ISLNK(info.st_mode);
      if (!entry.Folder) {
        entry.Size = info.st_size;
        entry.Modified = LocalTime(info.st_mtim);
      }
    }
    visit(entry);
    if (entry.Folder) {
      const int child = openat(dirfd(listing), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (child < 0) ThrowUnreadable(path + name);
      WalkBelow(child, path + name + "/", entry.Path + "/", visit);
    }
  }
}

}  // namespace

const std::string& RequiredMember(const TStringMap& item, const std::string& name) {
  const auto found = item.find(name);
  if (found == item.end()) throw std::out_of_range("invalid map<K, T> key");
  return found->second;
}

void RequireValidPath(const std::string& path, const std::string& message) {
  if (!IsValidServerDataPath(path)) throw lu::exception(message);
}

void RequireBelowRoot(const std::string& root, const std::string& path, const std::string& message) {
  if (!ResolvesBelowRoot(root, path)) throw lu::exception(message);
}

TItemPath RequiredItemPath(const std::string& root, const TStringMap& item, const std::string& basepathMessage,
                           const std::string& nameMessage) {
  const std::string& basepath = RequiredMember(item, "basepath");
  if (!basepath.empty()) RequireValidPath(basepath, basepathMessage);
  const std::string& name = RequiredMember(item, "name");
  RequireValidPath(name, nameMessage);
  TItemPath path{IncludeTrailingPathDelimiter(root + basepath), ""};
  path.Path = path.Folder + name;
  RequireBelowRoot(root, path.Folder, basepathMessage);
  RequireBelowRoot(root, path.Path, nameMessage);
  return path;
}

TJSONObject DataAccessAuditEntry(const std::string& task) {
  TJSONObject entry;
  entry.Add("category", "Data access");
  entry.Add("task", task);
  return entry;
}

TWebResponse SuccessReply() {
  TJSONObject reply;
  reply.Add("success", true);
  return TWebResponse(std::move(reply));
}

void LogFailedPaths(const std::string& operation, const std::vector<std::string>& paths) {
  if (paths.empty()) return;
  Log("Error: " + operation + " failed for: " + JoinStrings(paths, ", ") + ".");
}

bool ResolvesBelowRoot(const std::string& root, const std::string& path) {
  const std::string rootReal = RealPath(root);
  if (rootReal.empty()) return false;
  const std::string below = rootReal == "/" ? rootReal : rootReal + "/";
  std::string part = path;
  while (part.size() > 1 && part.back() == '/') part.pop_back();
  for (;;) {
    struct stat info {};
    if (lstat(part.c_str(), &info) == 0) {
      const std::string real = RealPath(part);
      return !real.empty() && (real == rootReal || real.starts_with(below));
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const size_t slash = part.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return false;
    part.resize(slash);
  }
}

void CheckDisallowedExtensions(const TServerSettings& settings, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::string dotted = ExtractFileExt(name);
    const std::string extension = Lower(dotted.empty() ? dotted : dotted.substr(1));
    for (const std::string& denied : settings.DisallowedExtensions)
      if (Lower(denied) == extension) throw lu::exception("denied extension: '" + extension + "' in '" + name + "'");
  }
}

void WalkFileTree(const std::string& folder, const std::function<void(const TFileTreeEntry&)>& visit) {
  const std::string path = IncludeTrailingPathDelimiter(folder);
  const int opened = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (opened < 0) ThrowUnreadable(path);
  WalkBelow(opened, path, "", visit);
}

}  // namespace DudizezAzevoz
