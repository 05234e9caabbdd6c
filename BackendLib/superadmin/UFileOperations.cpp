// The file browsers' operations that change files in place: delete, rename, duplicate, new folder.

#include "SysUtils.h"
#include "core/UCore.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"

#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// Whether a relative path names the root itself: nothing but "." steps.
bool NamesRoot(const std::string& path) {
  size_t start = 0;
  for (;;) {
    const size_t end = path.find_first_of("/\\", start);
    const std::string step = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!step.empty() && step != ".") return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// The first candidate, then candidate + " (1)", " (2)" ... up to the first that taken refuses.
std::string FirstFree(const std::string& candidate, const std::string& after,
                      const std::function<bool(const std::string&)>& taken) {
  std::string name = candidate + after;
  for (int n = 1; taken(name); ++n) name = candidate + " (" + std::to_string(n) + ")" + after;
  return name;
}

}  // namespace

TWebResponse TSuperAdmin::DeleteFiles(const std::string& root, const std::vector<TStringMap>& items,
                                      TFilesRootKind kind) {
  std::vector<std::string> paths;
  for (const TStringMap& item : items) {
    const std::string basepath = RequestParameter(item, "basepath");
    const std::string name = RequestParameter(item, "name");
    if (!basepath.empty()) RequireValidPath(basepath, "invalid basepath for delete");
    if (!name.empty()) RequireValidPath(name, "invalid name for delete");
    const std::string path = IncludeTrailingPathDelimiter(basepath) + name;
    if (NamesRoot(path)) throw lu::exception("invalid item for delete: the root folder cannot be deleted");
    RequireBelowRoot(root, root + basepath, "invalid basepath for delete");
    RequireBelowRoot(root, root + path, "invalid name for delete");
    paths.push_back(path);
  }
  // A folder's contents sort before the folder.
  std::sort(paths.begin(), paths.end(), std::greater<>());
  TTempDir deletion("delete-fs");
  std::vector<std::string> failed;
  for (const std::string& path : paths) {
    std::string full = root + path;
    while (full.size() > root.size() && full.back() == '/') full.pop_back();
    struct stat info {};
    bool moved = false;
    if (lstat(full.c_str(), &info) == 0)
      moved = S_ISDIR(info.st_mode) ? deletion.MoveIntoForDeletion(full) : deletion.MoveFileIntoForDeletion(full);
    if (!moved) failed.push_back(path);
    if (kind == frkServerData) FCore->WriteAuditLogEntry(std::move(DataAccessAuditEntry("Delete server data").Add("file", path)));
  }
  LogFailedPaths("Delete", failed);
  return SuccessReply();
}

TWebResponse TSuperAdmin::RenameFile(const std::string& root, const TStringMap& item, const std::string& newName,
                                     TFilesRootKind kind) {
  const std::string& name = RequiredMember(item, "name");
  if (name.starts_with("_")) throw lu::exception("You cannot rename internal files.");
  const std::string& basepath = RequiredMember(item, "basepath");
  if (!basepath.empty()) RequireValidPath(basepath, "invalid basepath for rename");
  RequireValidPath(name, "invalid name for rename");
  RequireValidPath(newName, "Please choose a valid name.");
  if (newName.starts_with("_"))
    throw lu::exception(
        "File names starting with an underscore are reserved for internal files. You cannot prefix '_' to a file.");
  const std::string folder = IncludeTrailingPathDelimiter(root + basepath);
  RequireBelowRoot(root, folder, "invalid basepath for rename");
  RequireBelowRoot(root, folder + name, "invalid name for rename");
  RequireBelowRoot(root, folder + newName, "Please choose a valid name.");
  if (FileExists(folder + newName)) throw lu::exception("There is already a file with the same name in this location.");
  // Never replaces: a folder of the new name stays as it is.
  if (!DudizezAzevoz::RenameFile(folder + name, folder + newName)) throw lu::exception("Please choose a valid name.");
  if (kind == frkServerData)
    FCore->WriteAuditLogEntry(std::move(DataAccessAuditEntry("Rename server data").Add("old", name).Add("new", newName)));
  return SuccessReply();
}

TWebResponse TSuperAdmin::DuplicateFile(const std::string& root, const TStringMap& item, TFilesRootKind kind) {
  const TItemPath checked = RequiredItemPath(root, item, "invalid basepath for duplicate", "invalid item.name");
  const std::string& name = item.at("name");
  if (NamesRoot(name)) throw lu::exception("invalid item.name");
  const std::string& folder = checked.Folder;
  const std::string& source = checked.Path;
  if (!FileExists(source) && !DirectoryExists(source)) throw lu::exception("File not found: " + source);
  const size_t dot = name.find_last_of('.');
  const std::string base = name.substr(0, dot);
  const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string copy;
  if (DirectoryExists(source)) {
    // A link inside the folder would bring what it leads to into the copy.
    WalkFileTree(source, [&](const TFileTreeEntry& entry) {
      if (entry.Link && !ResolvesBelowRoot(root, source + "/" + entry.Path))
        throw lu::exception("Unable to duplicate the folder.");
    });
    copy = FirstFree(folder + base + " - Copy", "", [](const std::string& path) { return DirectoryExists(path); });
    if (!CopyDirRecursive(source, copy)) throw lu::exception("Unable to duplicate the folder.");
  } else {
    copy = FirstFree(folder + base + " - Copy", "." + suffix, [](const std::string& path) { return FileExists(path); });
    if (!CopyFile(source, copy)) throw lu::exception("Unable to duplicate the file.");
  }
  if (kind == frkServerData)
    FCore->WriteAuditLogEntry(std::move(DataAccessAuditEntry("Duplicate server data").Add("old", source).Add("new", copy)));
  return SuccessReply();
}

TWebResponse TSuperAdmin::CreateFolder(const std::string& root, const TStringMap& item, const std::string& folderName) {
  const std::string basepath = RequestParameter(item, "basepath");
  if (!basepath.empty()) RequireValidPath(basepath, "invalid basepath for create folder");
  const std::string name = RequestParameter(item, "name");
  RequireValidPath(name, "invalid item.name for create folder");
  if (!folderName.empty()) RequireValidPath(folderName, "invalid name for create folder");
  std::string parent = IncludeTrailingPathDelimiter(root + basepath);
  RequireBelowRoot(root, parent, "invalid basepath for create folder");
  if (RequestParameter(item, "type") == "dir") parent = IncludeTrailingPathDelimiter(parent + name);
  RequireBelowRoot(root, parent, "invalid item.name for create folder");
  const std::string base = folderName.empty() ? std::string("New folder") : folderName;
  const std::string made = FirstFree(parent + base, "", [](const std::string& path) { return DirectoryExists(path); });
  RequireBelowRoot(root, made, "invalid name for create folder");
  if (!CreateDir(made)) throw lu::exception("Could not create a new folder. Please use a valid folder name.");
  return SuccessReply();
}

}  // namespace DudizezAzevoz
