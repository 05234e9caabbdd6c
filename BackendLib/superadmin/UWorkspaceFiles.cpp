// The console's two file browsers: their pages, the server-data tree and the dispatch of file tasks.

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UServerFileEdit.h"

#include <string>
#include <vector>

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

// A file task of either browser on one request.
struct TFilesTasks {
  TSuperAdmin& Admin;
  const std::string Folder;
  const TStringMap& Params;
  const TFilesRootKind Kind;
  const std::string& Task;

  TStringMap Item(const char* name) const { return ParseJSONToStringMap(RequestParameter(Params, name)); }
  std::vector<TStringMap> Items() const { return ParseJSONArrayOfStringMaps(RequestParameter(Params, "items")); }

  TWebResponse Delete() { return Admin.DeleteFiles(Folder, Items(), Kind); }
  TWebResponse Rename() { return Admin.RenameFile(Folder, Item("item"), RequestParameter(Params, "newname"), Kind); }
  TWebResponse Duplicate() {
    const std::vector<TStringMap> chosen = Items();
    if (chosen.empty()) throw lu::exception("No item to duplicate.");
    return Admin.DuplicateFile(Folder, chosen.front(), Kind);
  }
  TWebResponse Upload() {
    const TStringMap target = Item("item");
    const std::string files = RequestParameter(Params, "files");
    return Admin.UploadFiles(Folder, target, files.empty() ? std::vector<std::string>() : ParseJSONStringArray(files),
                             RequestParameter(Params, "overwrite"), Kind);
  }
  TWebResponse Download() { return Admin.DownloadFile(Folder, Item("item")); }
  TWebResponse Unzip() { return Admin.UnzipFile(Folder, Item("item")); }
  TWebResponse NewFolder() { return Admin.CreateFolder(Folder, Item("item"), RequestParameter(Params, "foldername")); }
  TWebResponse Drag() {
    const std::vector<TStringMap> moved = Items();
    const TStringMap target = Item("target");
    const std::string overwrite = RequestParameter(Params, "overwrite");
    return Admin.DragFiles(Folder, moved, target, Task, overwrite.empty() || StrToBool(overwrite));
  }
};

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
  struct TTask {
    const char* Name;
    TWebResponse (TFilesTasks::*Member)();
  };
  static const TTask tasks[] = {
#define FILES_TASK(name, member, parameters) {name, &TFilesTasks::member},
#include "superadmin/UFilesTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) throw lu::exception("Unknown files task: " + task);
  TFilesTasks request{*this, IncludeTrailingPathDelimiter(root), params, kind, task};
  return (request.*found->Member)();
}

}  // namespace DudizezAzevoz
