#pragma once

// What the console's file browsers share: items taken from requests, paths kept below the browser's
// root folder, the walk of a folder tree and the refusal of uploads by extension.

#include "UDateTime.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "service/UWebResponse.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TServerSettings;

// A member an operation needs; a missing one fails with "invalid map<K, T> key".
const std::string& RequiredMember(const TStringMap& item, const std::string& name);

// Refuses with the message a path from a request that could leave its root folder (empty included).
void RequireValidPath(const std::string& path, const std::string& message);
// Refuses with the message a path that leads out of the root folder (ResolvesBelowRoot).
void RequireBelowRoot(const std::string& root, const std::string& path, const std::string& message);
// The folder (root + basepath, "/" appended) and path (folder + name) of an item that must carry
// both members; a basepath that is not empty and a name must pass the path check and stay below the
// root, else the request fails with the message for the one that does not.
struct TItemPath {
  std::string Folder;
  std::string Path;
};
TItemPath RequiredItemPath(const std::string& root, const TStringMap& item, const std::string& basepathMessage,
                           const std::string& nameMessage);
// The start of a file browser's audit entry: "category" "Data access" and the task.
TJSONObject DataAccessAuditEntry(const std::string& task);

// {"success":true}.
TWebResponse SuccessReply();
// Logs "Error: <operation> failed for: " with the paths joined by ", " and "."; nothing for none.
void LogFailedPaths(const std::string& operation, const std::vector<std::string>& paths);

// Whether the path, every link on the way followed, is the root or lies below it. A path that does not
// exist yet is judged by its deepest existing part; a link that leads nowhere fails. Workspaces are
// checkouts anybody with push rights fills, so a link in one must not lead a task out of it.
bool ResolvesBelowRoot(const std::string& root, const std::string& path);

// Throws "denied extension: '<extension>' in '<name>'" for the first name whose extension, without its
// dot and lower-cased, the setting "DisallowedExtensions" lists.
void CheckDisallowedExtensions(const TServerSettings& settings, const std::vector<std::string>& names);

// One entry of a folder tree.
struct TFileTreeEntry {
  // Relative to the walked folder, "/" between names, no trailing "/".
  std::string Path;
  bool Folder = false;
  // A link is never entered; its size and time are the link's own.
  bool Link = false;
  int64_t Size = 0;
  // Local wall-clock time of the last change; 0 for a folder.
  TDateTime Modified;
};

// Every entry below the folder, depth-first, each folder before its contents, siblings in the file
// system's order. A folder that cannot be read throws "Cannot read the folder: " and its path.
void WalkFileTree(const std::string& folder, const std::function<void(const TFileTreeEntry&)>& visit);

}  // namespace DudizezAzevoz
