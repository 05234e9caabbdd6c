// The file browsers' operations that bring files in, send them out, unpack or move them: upload,
// download, unzip and drag.

#include "SysUtils.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "storage/UZipPocoDecompress.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
TWebResponse TSuperAdmin::UploadFiles(const std::string& root, const TStringMap& item,
                                      const std::vector<std::string>& names, const std::string& overwrite,
                                      TFilesRootKind kind) {
  const std::string basepath = RequestParameter(item, "basepath");
  const std::string name = RequestParameter(item, "name");
  if (!basepath.empty()) RequireValidPath(basepath, "invalid basepath for upload");
  if (!name.empty()) RequireValidPath(name, "invalid name for upload");
  CheckDisallowedExtensions(FCore->ServerSettings, names);
  for (const std::string& declared : names) RequireValidPath(declared, "invalid filename for upload");
  std::string folder = IncludeTrailingPathDelimiter(root + basepath);
  RequireBelowRoot(root, folder, "invalid basepath for upload");
  if (RequestParameter(item, "type") == "dir") folder = IncludeTrailingPathDelimiter(folder + name);
  RequireBelowRoot(root, folder, "invalid name for upload");
  for (const std::string& declared : names) RequireBelowRoot(root, folder + declared, "invalid filename for upload");
  if (overwrite == "check") {
    std::vector<std::string> existing;
    for (const std::string& declared : names)
      if (FileExists(folder + declared)) existing.push_back(declared);
    TJSONObject reply;
    reply.Add("exists", existing);
    return TWebResponse(std::move(reply));
  }
  const bool keep = overwrite != "confirm";
  while (FUploads != nullptr) {
    std::optional<TUploadedFile> part = FUploads->TakeUploadedFile();
    if (!part) break;
    const std::string used = IsValidServerDataPath(part->FileName) ? part->FileName : ExtractFileName(part->FileName);
    CheckDisallowedExtensions(FCore->ServerSettings, {used});
    RequireValidPath(used, "invalid filename for upload");
    std::string target = folder + used;
    RequireBelowRoot(root, target, "invalid filename for upload");
    if (DirectoryExists(folder)) {
      const std::string holder = ExtractFilePath(target);
      if (!DirectoryExists(holder)) ForceDirectories(holder);
    }
    if (keep && FileExists(target)) {
      target = CreateUniqueFile(target + ".XXXXXX");
      Log("Warning: File already existed even after checking so it was renamed: " + ExtractFileName(target) + ".");
    }
    if (kind == frkServerData) FCore->WriteAuditLogEntry(std::move(DataAccessAuditEntry("Upload server data").Add("file", used)));
    // Only a complete copy replaces the target; a failed one leaves nothing under its name.
    TSaveFileStream save(target);
    save.CopyFrom(*part->Stream);
    save.Commit();
  }
  return SuccessReply();
}

TWebResponse TSuperAdmin::DownloadFile(const std::string& root, const TStringMap& item) {
  const std::string path =
      RequiredItemPath(root, item, "invalid basepath for download", "invalid item.name for download").Path;
  FCore->WriteAuditLogEntry(std::move(DataAccessAuditEntry("Download file").Add("filename", path)));
  TWebResponse reply(std::make_unique<TFileStream>(path, fmOpenRead));
  reply.Headers["Content-Type"] = "application/octet-stream";
  return reply;
}

TWebResponse TSuperAdmin::UnzipFile(const std::string& root, const TStringMap& item) {
  // An empty name would name the folder, the root itself included: it is refused too.
  const TItemPath archive = RequiredItemPath(root, item, "invalid basepath for unzip", "invalid name for unzip");
  TFileStream stream(archive.Path, fmOpenRead);
  ExtractZip(stream, archive.Folder);
  return SuccessReply();
}

namespace {

// A rename cannot put a folder in a file's place: the file goes aside for deletion first, and comes
// back when the folder cannot be moved, so that a failed move still loses nothing.
void MoveFolderOntoFile(const std::string& source, const std::string& destination) {
  std::unique_ptr<TTempDir> aside;
  try {
    aside = std::make_unique<TTempDir>("drag-replace");
  } catch (const std::exception&) {
    // A failed move is silent: without a place for the file the folder stays where it was.
    return;
  }
  // The first file moved into the folder is "delete-0".
  if (!aside->MoveFileIntoForDeletion(destination)) return;
  if (RenameFile(source, destination)) return;
  // Kept on disk when it cannot go back either.
  if (!RenameFile(aside->Path() + "delete-0", destination)) aside->Release();
}

}  // namespace

TWebResponse TSuperAdmin::DragFiles(const std::string& root, const std::vector<TStringMap>& items,
                                    const TStringMap& target, const std::string& task, bool overwrite) {
  const std::string& targetBase = RequiredMember(target, "basepath");
  if (!targetBase.empty()) RequireValidPath(targetBase, "invalid target basepath for drag");
  const std::string& targetName = RequiredMember(target, "name");
  RequireValidPath(targetName, "invalid target name for drag");
  struct TSource {
    std::string relative;
    std::string name;
  };
  std::vector<TSource> sources;
  for (const TStringMap& item : items) {
    const std::string& basepath = RequiredMember(item, "basepath");
    if (!basepath.empty()) RequireValidPath(basepath, "invalid item basepath for drag");
    const std::string& name = RequiredMember(item, "name");
    RequireValidPath(name, "invalid item name for drag");
    sources.push_back({IncludeTrailingPathDelimiter(basepath) + name, name});
  }
  std::string folder = root + IncludeTrailingPathDelimiter(targetBase);
  RequireBelowRoot(root, folder, "invalid target basepath for drag");
  if (RequestParameter(target, "type") == "dir" && task == "DragOver") folder = IncludeTrailingPathDelimiter(folder + targetName);
  RequireBelowRoot(root, folder, "invalid target name for drag");
  if (!DirectoryExists(folder)) throw lu::exception("Could not find the target path: " + folder);
  struct TMove {
    std::string source;
    std::string destination;
    std::string relative;
  };
  std::vector<TMove> existing;
  std::vector<TMove> fresh;
  for (const TSource& item : sources) {
    const std::string source = root + item.relative;
    const std::string destination = folder + item.name;
    RequireBelowRoot(root, source, "invalid item name for drag");
    RequireBelowRoot(root, destination, "invalid item name for drag");
    if (source == destination || (!FileExists(source) && !DirectoryExists(source))) continue;
    (FileExists(destination) ? existing : fresh).push_back({source, destination, item.relative});
  }
  const auto bySource = [](const TMove& a, const TMove& b) { return a.source < b.source; };
  std::sort(existing.begin(), existing.end(), bySource);
  std::sort(fresh.begin(), fresh.end(), bySource);
  if (!existing.empty() && !overwrite) {
    std::vector<std::string> files;
    for (const TMove& move : existing) files.push_back(move.destination.substr(root.size()));
    TJSONObject reply;
    reply.Add("exists", true);
    reply.Add("files", files);
    return TWebResponse(std::move(reply));
  }
  // One rename replaces a file by a file: the old one is never removed first, so a failed move loses
  // nothing. An item that cannot be moved stays where it was, without a message.
  for (const TMove& move : existing) {
    if (DirectoryExists(move.source))
      MoveFolderOntoFile(move.source, move.destination);
    else
      std::rename(move.source.c_str(), move.destination.c_str());
  }
  // A folder dragged onto a folder of its name must not replace an empty one.
  for (const TMove& move : fresh) DudizezAzevoz::RenameFile(move.source, move.destination);
  return SuccessReply();
}

}  // namespace DudizezAzevoz
