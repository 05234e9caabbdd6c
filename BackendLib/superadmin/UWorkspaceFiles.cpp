// The console's two file browsers: their pages, the server-data tree and the dispatch of file tasks.

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UServerFileEdit.h"

#include <string>

namespace DudizezAzevoz {
namespace {

// The server-data tree as {"treedata":[node, ...]}, built whole before it is sent.
std::string ServerDataTree(TCore& core, const std::string& root) {
  std::string nodes;
  WalkFileTree(root, [&](const TFileTreeEntry& entry) {
    const size_t slash = entry.Path.find_last_of('/');
    const std::string name = slash == std::string::npos ? entry.Path : entry.Path.substr(slash + 1);
    const std::string basepath = slash == std::string::npos ? std::string() : entry.Path.substr(0, slash + 1);
    const std::string nodeId = "./" + entry.Path + (entry.Folder ? "/" : "");
    const size_t dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    TJSONObject details;
    // A link may lead anywhere: the editor is not offered one.
    details.Add("editablefile", !entry.Folder && !entry.Link && IsTextFileExtension(extension));
    details.Add("filetoolarge", !entry.Folder && entry.Size >= EditFileSizeLimit);
    TJSONObject node;
    node.Add("nodeid", nodeId);
    node.Add("parentid", basepath.empty() ? std::string("-1") : "./" + basepath);
    node.Add("name", name);
    node.Add("type", entry.Folder ? "dir" : "file");
    node.Add("modified", entry.Folder ? std::string() : DateTimeToStr(entry.Modified, StandardFormatSettings));
    node.Add("size", entry.Folder ? std::string() : std::to_string(entry.Size));
    node.Add("opened", core.GetWorkspaceStorageValue("collapsedstate-serverdata", nodeId, false) == "Open");
    node.AddObject("details", details);
    node.Add("basepath", basepath);
    if (!nodes.empty()) nodes += ',';
    nodes += node.GetJSON();
  });
  return "{\"treedata\":[" + nodes + "]}";
}

}  // namespace

TWebResponse TSuperAdmin::HandleWorkspaceFilesQuery(const TStringMap& params, TRequestUpdateSet*) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getInfo") return WorkspaceInfo(RequestParameter(params, "name"));
  if (task == "Open" || task == "Close") {
    FCore->SetWorkspaceStorageValue(
        "collapsedstate", RequestParameter(params, "workspace") + RequestParameter(params, "node"), task, false);
    return TWebResponse(std::string());
  }
  std::string workspace = RequestParameter(params, "workspace");
  if (workspace.empty()) workspace = RequestParameter(params, "wsname");
  if (workspace.empty()) throw lu::exception("Unknown workspace files task: " + task);
  return HandleFilesTask(FCore->GetWorkspaceDirectory(workspace, 1), params, frkWorkspace);
}

TWebResponse TSuperAdmin::HandleServerDataFilesQuery(const TStringMap& params, TRequestUpdateSet*) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getInfo") return TWebResponse(ServerDataTree(*FCore, IncludeTrailingPathDelimiter(FCore->ServerDataPath())));
  if (task == "Open" || task == "Close") {
    FCore->SetWorkspaceStorageValue("collapsedstate-serverdata", RequestParameter(params, "nodeid"), task, false);
    return TWebResponse(std::string());
  }
  return HandleFilesTask(FCore->ServerDataPath(), params, frkServerData);
}

TWebResponse TSuperAdmin::HandleFilesTask(const std::string& root, const TStringMap& params, TFilesRootKind kind) {
  const std::string folder = IncludeTrailingPathDelimiter(root);
  const std::string task = RequestParameter(params, "task");
  const auto item = [&](const char* name) { return ParseJSONToStringMap(RequestParameter(params, name)); };
  const auto items = [&] { return ParseJSONArrayOfStringMaps(RequestParameter(params, "items")); };
  if (task == "delete") return DeleteFiles(folder, items(), kind);
  if (task == "rename") return RenameFile(folder, item("item"), RequestParameter(params, "newname"), kind);
  if (task == "duplicate") {
    const std::vector<TStringMap> chosen = items();
    if (chosen.empty()) throw lu::exception("No item to duplicate.");
    return DuplicateFile(folder, chosen.front(), kind);
  }
  if (task == "uploadfile") {
    const TStringMap target = item("item");
    const std::string files = RequestParameter(params, "files");
    return UploadFiles(folder, target, files.empty() ? std::vector<std::string>() : ParseJSONStringArray(files),
                       RequestParameter(params, "overwrite"), kind);
  }
  if (task == "downloadfile") return DownloadFile(folder, item("item"));
  if (task == "unzipfile") return UnzipFile(folder, item("item"));
  if (task == "newfolder") return CreateFolder(folder, item("item"), RequestParameter(params, "foldername"));
  if (task.starts_with("Drag")) {
    const std::vector<TStringMap> moved = items();
    const TStringMap target = item("target");
    const std::string overwrite = RequestParameter(params, "overwrite");
    return DragFiles(folder, moved, target, task, overwrite.empty() || StrToBool(overwrite));
  }
  throw lu::exception("Unknown files task: " + task);
}

}  // namespace DudizezAzevoz
