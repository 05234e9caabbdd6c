#include "superadmin/UServerFileEdit.h"

#include "SysUtils.h"
#include "UBase64.h"
#include "UExceptions.h"
#include "UFileStreams.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UServerSettings.h"
#include "core/UServerSettingsChange.h"
#include "database/USQLiteDatabase.h"
#include "database/UServerDataPaths.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "storage/streams/UFileToString.h"
#include "superadmin/UFileBrowser.h"
#include "superadmin/USuperAdmin.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <exception>
#include <set>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr std::array<std::string_view, 11> TextFileExtensions = {".txt", ".json", ".html", ".css", ".csv", ".tsv",
                                                                 ".js",  ".sql",  ".bat",  ".r",   ".py"};

constexpr std::string_view Mask = "**********";
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

constexpr const char* InvalidFile = "invalid file for edit file";
constexpr const char* OnlyUtf8 = "Cannot edit file: Only utf8 (without BOM) supported.";
constexpr const char* ServerDataWorkspace = "*:serverdata";
constexpr const char* SettingsFileName = "ServerSettings.json";
constexpr const char* RemotesFileName = "remotes.json";

bool NameHoldsSecret(std::string_view name) {
  for (const std::string_view word : {"pass", "secret", "token", "key", "pwd", "credential"})
    if (ContainsText(name, word)) return true;
  return false;
}

// "scheme://user:password@host/..." with the password masked; any other text unchanged.
std::string WithoutAddressPassword(const std::string& text) {
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return text;
  const size_t authority = scheme + 3;
  const size_t end = std::min(text.find('/', authority), text.size());
  const size_t at = text.rfind('@', end);
  if (at == std::string::npos || at < authority) return text;
  const size_t colon = text.find(':', authority);
  if (colon == std::string::npos || colon > at) return text;
  return text.substr(0, colon + 1) + std::string(Mask) + text.substr(at);
}

void MaskSecrets(rapidjson::Value& value, TJSONAllocator& allocator) {
  const auto mask = [](rapidjson::Value& v) { v.SetString(rapidjson::StringRef(Mask.data(), Mask.size())); };
  if (value.IsObject()) {
    // A credential reference names a key of the store, which says where the secret lies.
    if (value.HasMember("credential")) return mask(value);
    for (auto& member : value.GetObject()) {
      if (NameHoldsSecret(std::string_view(member.name.GetString(), member.name.GetStringLength())))
        mask(member.value);
      else
        MaskSecrets(member.value, allocator);
    }
  } else if (value.IsArray()) {
    for (rapidjson::Value& element : value.GetArray()) MaskSecrets(element, allocator);
  } else if (value.IsString()) {
    const std::string text(value.GetString(), value.GetStringLength());
    const std::string masked = WithoutAddressPassword(text);
    if (masked != text) value.SetString(masked.data(), static_cast<rapidjson::SizeType>(masked.size()), allocator);
  }
}

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

enum TEditRoot : int32_t { erDatabases, erServerData, erWorkspace };

struct TEditedFile {
  TEditRoot Root = erDatabases;
  // Cleaned, so that it compares with the names of the files it may be.
  std::string Path;
  // The "file" parameter cleaned the same way.
  std::string RelativePath;
  std::string Extension;
  bool Image = false;
};

// The SSH key files that the remotes name; none when the remotes file does not read, whose own
// readers report it.
std::set<std::string> RemoteKeyFiles(const std::string& databases) {
  std::set<std::string> files;
  const std::string remotes = databases + RemotesFileName;
  if (!FileExists(remotes)) return files;
  try {
    rapidjson::Document document;
    ParseJson(document, StripJsonComments(FileToBytes(remotes)), JsonExpectArray, true);
    for (const rapidjson::Value& remote : document.GetArray())
      for (const char* member : {"pubkey_file", "privkey_file"}) {
        const rapidjson::Value* value = JSONFindMember(remote, member);
        if (value == nullptr || !value->IsString()) continue;
        const std::string path(value->GetString(), value->GetStringLength());
        files.insert(NormalizePath(IsRelativePath(path) ? databases + path : path));
      }
  } catch (const std::exception&) {
    return {};
  }
  return files;
}

// The databases folder also holds the secrets and the databases themselves, which no text
// editor may show or overwrite.
bool IsGuardedDatabasesFile(const std::string& databases, const std::string& path) {
  for (const char* store : {"credential_store.json", "credential_store.enc"})
    if (path == NormalizePath(databases + store)) return true;
  const std::string name = ExtractFileName(path);
  for (const std::string_view ending : {".db", ".db-wal", ".db-shm", ".db-journal"})
    if (EndsWithText(name, ending)) return true;
  return RemoteKeyFiles(databases).contains(path);
}

TEditedFile LocateEditedFile(const TCore& core, const TStringMap& params) {
  const std::string file = RequestParameter(params, "file");
  if (!IsValidServerDataPath(file)) throw lu::exception(InvalidFile);
  TEditedFile edited;
  edited.RelativePath = NormalizePath(file);
  edited.Image = RequestParameter(params, "fileType") == "image";
  const std::string workspace = RequestParameter(params, "workspace");
  if (workspace.empty()) {
    const std::string databases = core.DatabasesPath();
    edited.Path = NormalizePath(databases + file);
    if (IsGuardedDatabasesFile(databases, edited.Path)) throw lu::exception(InvalidFile);
  } else {
    const std::string detailsText = RequestParameter(ParseJSONToStringMap(RequestParameter(params, "item")), "details");
    const TStringMap details = detailsText.empty() ? TStringMap() : ParseJSONToStringMap(detailsText);
    const std::string basepath = RequestParameter(details, "basepath");
    const std::string name = RequestParameter(details, "name");
    if (!basepath.empty() && !IsValidServerDataPath(basepath)) throw lu::exception("invalid basepath for edit file");
    if (!IsValidServerDataPath(name)) throw lu::exception("invalid name for edit file");
    edited.Root = workspace == ServerDataWorkspace ? erServerData : erWorkspace;
    const std::string root =
        edited.Root == erServerData ? core.ServerDataPath() : core.GetWorkspaceDirectory(workspace, 1);
    // The browsers' rule: a link on the way must not lead out of the root.
    const std::string folder = IncludeTrailingPathDelimiter(root + basepath);
    RequireBelowRoot(root, folder, "invalid basepath for edit file");
    RequireBelowRoot(root, folder + name, "invalid name for edit file");
    edited.Path = NormalizePath(folder + name);
    if (FileSize(edited.Path) >= EditFileSizeLimit && !edited.Image)
      throw lu::exception("The file you're trying to edit is too large (" + edited.Path + ").");
  }
  edited.Extension = ExtractFileExt(edited.Path);
  return edited;
}

// Anything at the path, a link that leads nowhere included.
bool EntryExists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::string LockNameTaken(const std::string& lock) {
  return "Cannot save: the file " + lock + " exists (a save under way or a file of that name); nothing was written.";
}

// Compared with case: here another spelling names another file, which the server never reads as
// its settings or its remotes, so it is checked and audited as any other file of the folder.
bool IsDatabasesFile(const TEditedFile& edited, const char* name) {
  return edited.Root == erDatabases && edited.RelativePath == name;
}

TWebResponse ReadEditedFile(const TEditedFile& edited) {
  std::string content = FileExists(edited.Path) ? FileToBytes(edited.Path) : std::string();
  if (edited.Image)
    content = Base64Encode(content, 0);
  else if (!IsValidUtf8Text(content))
    throw lu::exception(OnlyUtf8);
  TJSONObject reply;
  reply.Add("data", content).Add("success", true);
  return TWebResponse(std::move(reply));
}

TWebResponse Desync(const std::string& current) {
  TJSONObject reply;
  reply.Add("data", current).Add("message", "desync");
  return TWebResponse(std::move(reply));
}

void CheckJsonText(const TEditedFile& edited, const std::string& text) {
  std::string stripped = StripJsonComments(text);
  if (IsBlank(stripped)) stripped = "{}";
  rapidjson::Document document;
  ParseJson(document, stripped, edited.RelativePath == RemotesFileName ? JsonExpectArray : JsonExpectObject, true);
}

TJSONObject SettingsAuditEntry(const char* task, const std::string& oldText, const std::string& newText) {
  TJSONObject entry;
  entry.Add("category", "Settings").Add("task", task);
  entry.Add("old", MaskedSecretsText(oldText)).Add("new", MaskedSecretsText(newText));
  return entry;
}

}  // namespace

bool IsTextFileExtension(const std::string& extension) {
  return std::find(TextFileExtensions.begin(), TextFileExtensions.end(), extension) != TextFileExtensions.end();
}

bool IsValidUtf8Text(std::string_view text) { return !text.starts_with(ByteOrderMark) && IsValidUTF8(text); }

std::string MaskedSecretsText(std::string_view json) {
  const std::string stripped = StripJsonComments(json);
  if (IsBlank(stripped)) return std::string();
  rapidjson::Document document;
  try {
    ParseJson(document, stripped, JsonExpectAny, false);
  } catch (const std::exception&) {
    return std::string(Mask);
  }
  MaskSecrets(document, document.GetAllocator());
  return JSONToString(document);
}

TWebResponse TSuperAdmin::HandleSimpleSettingsQuery(const TStringMap& params, TRequestUpdateSet* updates) {
  if (!RequestParameter(params, "file").ends_with(".json")) throw lu::exception("invalid file");
  return HandleEditFileQuery(params, updates);
}

TWebResponse TSuperAdmin::HandleEditFileQuery(const TStringMap& params, TRequestUpdateSet*) {
  const TEditedFile edited = LocateEditedFile(*FCore, params);
  const std::string task = RequestParameter(params, "task");
  if (task == "get") return ReadEditedFile(edited);
  if (task != "set") throw lu::exception("Unknown file edit task: " + task);

  const std::string oldText = RequestParameter(params, "old");
  const std::string newText = RequestParameter(params, "new");
  if (!IsValidUtf8Text(newText)) throw lu::exception(OnlyUtf8);
  // A stored file that other readers refuse: the JSON check reads a text only up to a zero byte, but
  // the whole text would be saved. Refused before a missing file is created, so nothing is written.
  if (edited.Extension == ".json" && newText.find('\0') != std::string::npos)
    throw lu::exception("Cannot save: the JSON text holds a zero byte.");
  // The marker takes a name that may be a user's own file or another save's marker: the save only
  // starts while the name is free, before anything is written.
  const std::string lock = edited.Path + ".lock";
  if (EntryExists(lock)) throw lu::exception(LockNameTaken(lock));
  if (!FileExists(edited.Path)) {
    TFileStream created(edited.Path, fmCreate);
  }
  if (const std::string current = FileToBytes(edited.Path); current != oldText) return Desync(current);
  if (edited.Extension == ".json") CheckJsonText(edited, newText);
  const bool settings = IsDatabasesFile(edited, SettingsFileName);
  if (settings) {
    const std::vector<std::string> messages =
        ValidateServerSettingsChange(*FCore, ComparableSettingsText(oldText), ComparableSettingsText(newText));
    if (!messages.empty()) throw lu::exception(JoinStrings(messages, "\n"));
  }
  {
    // Tells other writers that a save is under way; the second comparison catches what they did before.
    // Made exclusively, so that a file that appeared since the check is never emptied.
    try {
      const TFileStream marker(lock, fmCreateExclusive);
    } catch (const FileError&) {
      if (EntryExists(lock)) throw lu::exception(LockNameTaken(lock));
      throw;
    }
    const lu::on_leave unlock([&lock] { DeleteFile(lock); });
    if (const std::string current = FileToBytes(edited.Path); current != oldText) return Desync(current);
    TSaveFileStream save(edited.Path);
    save.WriteString(newText);
    save.Commit();
  }
  if (settings) {
    // The entry records the saved change also when a consequence fails.
    const lu::on_leave audit([&] {
      FCore->WriteAuditLogEntry(SettingsAuditEntry("Change server settings", oldText, newText));
    });
    ApplyServerSettingsChange(oldText, newText);
  } else if (IsDatabasesFile(edited, RemotesFileName)) {
    FCore->WriteAuditLogEntry(SettingsAuditEntry("Change remotes", oldText, newText));
  } else if (edited.Root == erServerData) {
    FCore->WriteAuditLogEntry(
        std::move(DataAccessAuditEntry("Edit server data").Add("file", RequestParameter(params, "file"))));
  }
  TJSONObject reply;
  reply.Add("data", FileToBytes(edited.Path));
  return TWebResponse(std::move(reply));
}

void TSuperAdmin::ApplyServerSettingsChange(const std::string& oldText, const std::string& newText) {
  const std::string before = ComparableSettingsText(oldText);
  const std::string after = ComparableSettingsText(newText);
  TServerSettings settings;
  settings.Load(after, false);
  // The logging threads read the switch; the rest of the settings take effect at the next load.
  SetEnableAttrLogServerSetting(EnableAttrLogServerSettingOf(settings.EnableAttrLog));
  if (settings.SuperAdminTotpEnabled && SettingChanged("SuperAdminTotpEnabled", before, after))
    StartTotpGracePeriod();
  // A console that never set up its tab has no session to name in the event; the save stands.
  if (SettingChanged("SendTelemetryData", before, after) && FCore->Telemetry.HasSession()) {
    if (settings.SendTelemetryData)
      FCore->Telemetry.TelemetryOn();
    else
      FCore->Telemetry.TelemetryOff();
  }
}

void TSuperAdmin::StartTotpGracePeriod() {
  // The settings are saved already: a failure here only leaves the accounts as they were.
  try {
    TSQLiteTransaction transaction =
        FCore->SuperadminDatabase.BeginTransaction("Updating TOTP verification", dbModeReadWrite);
    try {
      transaction.Query(
          "update superadmin set verificationMethod = 'grace-init:' || date('now') "
          "where (verificationMethod like 'grace%' or verificationMethod = '') and isADGroup = 0");
      transaction.Commit();
    } catch (...) {
      transaction.Rollback();
      throw;
    }
  } catch (const std::exception& error) {
    Log(std::string("Error: failed to update TOTP verification: ") + error.what());
  }
}

}  // namespace DudizezAzevoz
