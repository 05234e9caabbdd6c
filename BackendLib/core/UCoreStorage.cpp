// The designer's per-user storage: small texts under composed keys in the superadmin's
// "store.json" in the user folder, cached in the core. It never fails its caller: errors are
// logged and the file stays as it was.

#include "core/UCore.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/streams/UFileToString.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <exception>

namespace DudizezAzevoz {

namespace {

// Whether a name below "workspaces/" can be a login's user folder: upper-case hexadecimal, two
// digits a byte.
bool IsUserFolderName(const std::string& name) {
  return !name.empty() && name.size() % 2 == 0 &&
         std::all_of(name.begin(), name.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

}  // namespace

// The store lies with the user's workspaces, in the user folder the git layer names; a store at the
// folder of the percent-encoded login, where it lay before, moves there on its first read. Every store
// written since lies here, and the percent-encoded folder can be another user's folder (the login
// "726F6F74" names root's), whose removal would take the store with it.
std::string TCore::WorkspaceStoragePath() const {
  if (!UserIsSuperAdmin()) return {};
  return WorkspacePath(WorkspaceUserFolderOfLogin(UserSession.SuperAdminUserName)) + "store.json";
}

std::string TCore::LegacyWorkspaceStoragePath(const std::string& login) const {
  const std::string folder = URLEncode(login);
  // A login of such digits and letters encodes to itself, and its folder is the user folder of the
  // login it decodes to ("726F6F74" is root's): the file there cannot be told apart from that
  // user's own store.
  if (IsUserFolderName(folder)) return {};
  return WorkspacePath(folder) + "store.json";
}

std::string TCore::WorkspaceStorageKey(const std::string& category, const std::string& key, bool global) const {
  const std::string plain = category + "::" + key;
  // A session that has chosen nothing yet (the console before ".init") is in no mode: it has no
  // workspace to put in front.
  if (global || !HasSelection() || ConfigurationMode() != cmWorkspace) return plain;
  return FWorkspace + "::" + plain;
}

void TCore::ReadWorkspaceStorageFile(TStringMap& map) const {
  const std::string path = WorkspaceStoragePath();
  if (!FileExists(path)) {
    // Never over a store the user folder holds already: the rename does not replace.
    const std::string legacy = LegacyWorkspaceStoragePath(UserSession.SuperAdminUserName);
    if (!legacy.empty() && FileExists(legacy)) {
      if (!ForceDirectories(ExtractFilePath(path)) || !RenameFile(legacy, path))
        throw lu::exception("Cannot move " + legacy + " to " + path + ".");
      // The legacy folder goes only when the store was all it held.
      (void)RemoveDir(ExtractFilePath(legacy));
    }
  }
  map = ParseJSONToStringMap(FileExists(path) ? FileToBytes(path) : std::string("{}"));
}

void TCore::WriteWorkspaceStorageFile(const TStringMap& map) const {
  const std::string path = WorkspaceStoragePath();
  // The user folder exists only once a workspace is made in it; the store may come first.
  if (!ForceDirectories(ExtractFilePath(path))) throw lu::exception("Cannot create the folder of " + path + ".");
  TSaveFileStream file(path);
  file.WriteString(StringMapToJSON(map));
  file.Commit();
}

void TCore::SetWorkspaceStorageValue(const std::string& category, const std::string& key, const std::string& value,
                                     bool global) {
  const std::string full = WorkspaceStorageKey(category, key, global);
  if (value.empty())
    FWorkspaceStorage.erase(full);
  else
    FWorkspaceStorage[full] = value;
  if (WorkspaceStoragePath().empty()) return;
  try {
    // Reread first, so that what another process of the user wrote since survives.
    TStringMap stored;
    ReadWorkspaceStorageFile(stored);
    if (value.empty())
      stored.erase(full);
    else
      stored[full] = value;
    WriteWorkspaceStorageFile(stored);
  } catch (const std::exception& e) {
    Log(std::string("Warning: Failed to update workspace storage: ") + e.what());
  }
}

std::string TCore::GetWorkspaceStorageValue(const std::string& category, const std::string& key, bool global) {
  const std::string full = WorkspaceStorageKey(category, key, global);
  if (FWorkspaceStorage.empty() && !WorkspaceStoragePath().empty()) {
    try {
      ReadWorkspaceStorageFile(FWorkspaceStorage);
    } catch (const std::exception& e) {
      FWorkspaceStorage.clear();
      Log(std::string("Warning: Failed to read workspace storage: ") + e.what());
    }
    // Marks the cache as filled: the file is read once per core.
    FWorkspaceStorage[""] = "";
  }
  const auto it = FWorkspaceStorage.find(full);
  return it == FWorkspaceStorage.end() ? std::string() : it->second;
}

void TCore::ClearWorkspaceStorage(const std::string& workspace) {
  if (WorkspaceStoragePath().empty()) return;
  try {
    TStringMap stored;
    ReadWorkspaceStorageFile(stored);
    std::erase_if(stored, [&](const auto& entry) {
      const std::string& key = entry.first;
      return key.starts_with(workspace + "::") || key.starts_with("collapsedstate::" + workspace) ||
             key.starts_with("workspace-dataset::" + workspace);
    });
    FWorkspaceStorage = stored;
    WriteWorkspaceStorageFile(stored);
  } catch (const std::exception& e) {
    Log(std::string("Warning: Failed to clear workspace storage: ") + e.what());
  }
}

}  // namespace DudizezAzevoz
