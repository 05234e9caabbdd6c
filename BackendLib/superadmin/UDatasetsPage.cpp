// The data-sets page: the folders below the data-set root listed, renamed, downloaded, uploaded and
// deleted, each change audited.

#include "superadmin/UDatasetsPage.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "database/UServerDataPaths.h"
#include "dataserver/UBuildTransfer.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UPullStream.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"

#include <algorithm>
#include <string>
#include <vector>

namespace DudizezAzevoz {

void WriteFolderAsZip(const std::string& folder, TStream* output) { WriteFolderZip(folder, output, false); }

namespace {

// Walks the whole tree below the data set for its total size and the time of its newest file;
// without plain files both stay at zero.
TJSONObject DatasetInfo(const std::string& root, const std::string& name) {
  int64_t size = 0;
  TDateTime newest = 0;
  WalkFileTree(root + name + "/", [&](const TFileTreeEntry& entry) {
    // A link may lead out of the data set to any file of the server (and a folder link may loop):
    // the sums take only the files that lie in the folder.
    if (entry.Folder || entry.Link) return;
    size += entry.Size;
    newest = std::max(newest, entry.Modified);
  });
  TJSONObject info;
  info.Add("nodeid", name);
  info.Add("name", name);
  // As text, a size above 2^53 keeps all its digits, which a JavaScript number would not.
  info.Add("size", std::to_string(size));
  info.Add("modified", DateTimeToStr(newest, StandardFormatSettings));
  return info;
}

TJSONObject DatasetAuditEntry(const std::string& task, const std::string& dataset) {
  TJSONObject entry = DataAccessAuditEntry(task);
  entry.Add("dataset", dataset);
  return entry;
}

// The data-sets page's tasks on one request: the root exists and "dataset" is checked.
struct TDatasetsTasks {
  // Core and Params are references and Uploads is a plain pointer, so the object must not outlive
  // the request; what runs later has to copy what it needs, as Download does.
  TCore& Core;
  IUploadedFileSource* Uploads;
  const TStringMap& Params;
  const std::string Root;
  const std::string Dataset;

  TWebResponse GetInfo();
  TWebResponse Rename();
  TWebResponse Download();
  TWebResponse Upload();
  TWebResponse Delete();
};

TWebResponse TDatasetsTasks::GetInfo() {
  TJSONArray datasets;
  // Each listing walks all data sets in full, so its time grows with the number of files in them.
  for (const std::string& name : FindFiles(Root, TFindKind::Folders, false)) datasets.AddObject(DatasetInfo(Root, name));
  TJSONObject reply;
  reply.AddArray("datasets", datasets);
  return TWebResponse(std::move(reply));
}

TWebResponse TDatasetsTasks::Rename() {
  const std::string oldName = RequestParameter(ParseJSONToStringMap(RequestParameter(Params, "item")), "name");
  const std::string newName = RequestParameter(Params, "newname");
  // The new name may also hold no separator: "a/b" would move the folder into another one instead
  // of renaming it below the root.
  if (!IsValidServerDataPath(oldName) || !IsValidServerDataPath(newName) ||
      newName.find_first_of("\\/") != std::string::npos)
    throw lu::exception("Invalid name.");
  if (!RenameFileWithRetries(Root + oldName, Root + newName)) throw lu::exception("Rename failed.");
  // Reached only after the rename has succeeded; a failed one leaves no entry.
  Core.WriteAuditLogEntry(std::move(DataAccessAuditEntry("Rename dataset").Add("old", oldName).Add("new", newName)));
  return SuccessReply();
}

TWebResponse TDatasetsTasks::Download() {
  // HandleDatasetsQuery lets an empty name through, so the name is checked again here: the root
  // alone would pass the folder test.
  if (!IsValidDatasetName(Dataset) || !DirectoryExists(Root + Dataset))
    throw lu::exception("Invalid dataset for download.");
  const std::string folder = IncludeTrailingPathDelimiter(Root + Dataset);
  Core.WriteAuditLogEntry(DatasetAuditEntry("Download dataset", Dataset));
  // The path is captured by value because the producer runs on the pull stream's thread and may
  // still be running when this method and its object are gone.
  TWebResponse reply(MakePullStream([folder](TStream* stream) { WriteFolderAsZip(folder, stream); }));
  reply.Headers["Content-Type"] = "application/octet-stream";
  return reply;
}

// Serves two kinds of request. With overwrite "check" only a file name arrives, and the reply
// tells whether its data set exists; otherwise the file itself is taken, unpacked and moved into
// place. Both go through the same name checks.
TWebResponse TDatasetsTasks::Upload() {
  const std::string overwrite = RequestParameter(Params, "overwrite");
  std::string fileName;
  std::optional<TUploadedFile> upload;
  if (overwrite == "check") {
    const std::vector<std::string> files = ParseJSONStringArray(RequestParameter(Params, "files"));
    if (files.size() != 1) throw lu::exception("Invalid upload");
    fileName = files[0];
  } else {
    if (Uploads != nullptr) upload = Uploads->TakeUploadedFile();
    if (!upload) throw lu::exception("Upload failed");
    // Only the last part of the sent name counts, so a path in it does not choose a folder.
    fileName = ExtractFileName(upload->FileName);
  }
  if (!IsValidDatasetName(fileName) || !IsValidServerDataPath(fileName)) throw lu::exception("Invalid dataset");
  // The length is tested first: for a shorter name size() - 4 would wrap around and substr would
  // throw its own error.
  if (fileName.size() < 4 || !SameText(fileName.substr(fileName.size() - 4), ".zip"))
    throw lu::exception("Not a zip file");
  const std::string name = fileName.substr(0, fileName.size() - 4);
  // "sales.zip" leaves "sales". The rest is checked again because it, and not the file name,
  // becomes the folder; ".zip" leaves an empty name.
  if (!IsValidServerDataPath(name)) throw lu::exception("invalid dataset name for upload");
  if (overwrite == "check") {
    std::vector<std::string> exists;
    if (DirectoryExists(Root + name)) exists.push_back(name);
    TJSONObject reply;
    reply.Add("exists", exists);
    return TWebResponse(std::move(reply));
  }
  // Unpacking goes to a staging folder first, so an archive that fails halfway ends the request
  // before anything below the root is changed.
  TTempDir staging("dataset-upload");
  ExtractZip(*upload->Stream, staging.CreatePath());
  // Replacing an existing data set takes the explicit "confirm"; other values take the plain move.
  if (overwrite == "confirm")
    staging.ReplaceFinalLocation(Root + name);
  else
    staging.MoveToFinalLocation(Root + name);
  Core.WriteAuditLogEntry(DatasetAuditEntry("Upload dataset", fileName));
  return SuccessReply();
}

TWebResponse TDatasetsTasks::Delete() {
  TTempDir deletion("dataset-delete");
  const std::vector<std::string> names = ParseJSONStringArray(RequestParameter(Params, "datasets"));
  // Name by name: a refused name ends the request, and the names before it are already deleted.
  for (const std::string& name : names) {
    // A name listed twice fails here the second time, once its folder has been moved away.
    if (!IsValidDatasetName(name) || !IsValidServerDataPath(name) || !DirectoryExists(Root + name))
      throw lu::exception("Invalid dataset for delete.");
    // A folder that cannot be moved is logged and does not keep the names after it from their
    // turn.
    if (!deletion.MoveIntoForDeletion(Root + name))
      Log("Error: Failed to delete dataset: " + name + ". It may be in use?");
    Core.WriteAuditLogEntry(DatasetAuditEntry("Delete dataset", name));
  }
  return SuccessReply();
}

}  // namespace

// Sets up what the tasks rely on, an existing root and a checked data set, then finds the task by
// name and calls its member on an object made for this request.
TWebResponse TSuperAdmin::HandleDatasetsQuery(const TStringMap& params, TRequestUpdateSet*) {
  // The core's data-set folder, which the "DevDatasetPath" setting moves, as the listings and the
  // export of instances into development data sets take it.
  const std::string root = FCore->DatasetsPath();
  if (!DirectoryExists(root)) CreateDir(root);
  const std::string dataset = RequestParameter(params, "dataset");
  // An empty name is allowed because, of the tasks, only Download reads this parameter, and it
  // makes its own check.
  if (!dataset.empty() && !IsValidDatasetName(dataset)) throw lu::exception("Invalid dataset for datasets query");
  struct TTask {
    const char* Name;
    TWebResponse (TDatasetsTasks::*Member)();
  };
  // The rows come from the included list, of which this table takes the name and the member. A new
  // task needs a row there and a TDatasetsTasks member without parameters that returns a
  // TWebResponse.
  static const TTask tasks[] = {
#define DATASETS_TASK(name, member, parameters) {name, &TDatasetsTasks::member},
#include "superadmin/UDatasetsTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Unknown datasets task: " + task);
  // The values are matched to the fields by position, so their order must follow the declaration
  // of TDatasetsTasks.
  TDatasetsTasks request{*FCore, FUploads, params, root, dataset};
  return (request.*found->Member)();
}

}  // namespace DudizezAzevoz
