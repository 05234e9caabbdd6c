#include "core/UDailyCleanup.h"

#include "DateUtils.h"
#include "UInstallLayout.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/UJsonMarkedFile.h"
#include "text/UStringRoutines.h"

#include <QDateTime>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

namespace DudizezAzevoz {

namespace {

std::atomic<TCleanupClock> CleanupClock{nullptr};

// The folders directly in the folder; links are none.
std::vector<std::string> Folders(const std::string& folder) { return FindFiles(folder, TFindKind::Folders, false); }

bool IsLink(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_symlink(std::filesystem::path(NormalizePath(path)), error);
}

// The regular files below the folder, relative to it; nothing when the folder itself is a link, which
// may lead out of the configuration root or back into it.
std::vector<std::string> FilesBelow(const std::string& folder) {
  if (IsLink(folder)) return {};
  return FindFiles(folder, TFindKind::Files, true);
}

// "_org" and the folders of "datax/" whose name does not begin with "_".
std::vector<std::string> OrganizationFolders(const std::string& root) {
  std::vector<std::string> organizations;
  for (const std::string& name : Folders(root + "datax/"))
    if (name == "_org" || (!name.empty() && name[0] != '_')) organizations.push_back(name);
  return organizations;
}

TTextSet AsTextSet(const std::vector<std::string>& names) { return TTextSet(names.begin(), names.end()); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The bytes of a text of hexadecimal digit pairs; none for any other text.
std::optional<std::string> HexReading(const std::string& text) {
  if (text.empty() || text.size() % 2 != 0) return std::nullopt;
  std::string bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = HexDigit(text[i]);
    const int low = HexDigit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes += static_cast<char>(high * 16 + low);
  }
  return bytes;
}

// Workspaces name their user folders by the owner's login in hexadecimal; older folders are
// percent-encoded. Either reading of a known user, or a name with "@", keeps the folder.
bool IsKnownUserFolder(const std::string& folder, const TTextSet& knownUsers) {
  const auto known = [&knownUsers](const std::string& name) {
    return knownUsers.count(name) != 0 || name.find('@') != std::string::npos;
  };
  const std::optional<std::string> hex = HexReading(folder);
  if (hex && known(*hex)) return true;
  try {
    return known(URLDecode(folder));
  } catch (const std::exception&) {
    // Not valid percent encoding: no user of that reading.
    return false;
  }
}

TTextSet KnownUsers(TCore& core) {
  TTextSet users;
  TSQLiteTransaction transaction = core.SuperadminDatabase.BeginTransaction("getInfo", dbModeReadOnly);
  SqlParams params;
  params.AddAnonymous("^[a-z]+group:\\{.*\\}$");
  const TSqlRows rows = transaction.Query(
      " select username from superadmin where true and not isADGroup and externalLogin regexp ? is not true", params);
  for (const TSqlRow& row : rows)
    if (!row.empty()) users.insert(row[0]);
  transaction.Commit();
  return users;
}

// Local wall-clock time of a POSIX time in nanoseconds.
TDateTime LocalTime(int64_t seconds, uint32_t nanoseconds) {
  return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(seconds * 1000 + nanoseconds / 1000000));
}

}  // namespace

void SetCleanupClock(TCleanupClock clock) { CleanupClock.store(clock); }

TDateTime CleanupNow() {
  const TCleanupClock clock = CleanupClock.load();
  return clock != nullptr ? clock() : Now();
}

void TCore::DeactivateStaleUsers() {
  SqlParams params;
  params.AddNamedText(":externalLogin", "^[a-z]+login:\\{.*\\}$");
  {
    TSQLiteTransaction transaction = SuperadminDatabase.BeginTransaction("DeactivateStaleUsers", dbModeReadWrite);
    transaction.Query(
        " update superadmin set active = false where true"
        "   and lastLogin < strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-7 day')"
        "   and externalLogin regexp :externalLogin"
        "   and not (isADGroup or externalLogin like 'adlogin:{%}')",
        params);
    transaction.Commit();
  }
  // A process without a selection has no path for the users' database yet: the installation's.
  TSQLiteDatabase fallback(dbtEndUserInfo, DatabasesPath() + "authentication.db");
  TSQLiteDatabase* users = SelectedAuthenticationDatabase();
  if (users == nullptr) users = &fallback;
  TSQLiteTransaction transaction = users->BeginTransaction("DeactivateStaleUsers", dbModeReadWrite);
  transaction.Query(
      " update user set active = false where true"
      "   and lastLogin < strftime('%Y-%m-%dT%H:%M:%SZ', 'now', '-7 day')"
      "   and externalLogin regexp :externalLogin"
      "   and externalLogin not like 'adlogin:{%}'"
      "   and extraCode is null",
      params);
  transaction.Commit();
}

void TCore::DailyCleanup() {
  CleanupTempFolders();
  CleanupDesignerFolders(*this);
  CleanupOldDeveloperCaches(ServerSettings.AutocleanWorkspaceCachesDays, ConfigRoot());
  CleanupImportedBugs(*this);
  if (ServerSettings.AutocleanStaleUsers) DeactivateStaleUsers();
}

void TCore::CleanupTempFolders() {
  const std::string temp = ConfigRoot() + "datax/_temp/";
  const double today = std::floor(CleanupNow());
  for (const std::string& name : Folders(temp)) {
    if (name.rfind("delme-", 0) != 0) continue;
    TDateTime date;
    if (!TryScanDateTime(std::string_view(name).substr(5, 12), date, "-yyyy-mm-dd-", "en")) continue;
    if (today > date + 7) (void)RemoveDirRecursive(temp + name);
  }
}

void CleanupDesignerFolders(TCore& core) {
  const std::string root = core.ConfigRoot();
  const TTextSet users = KnownUsers(core);
  const TTextSet datasets = ListDatasets(core, false);
  TPathSet candidates;
  for (const std::string& organization : OrganizationFolders(root)) {
    const std::string designer = root + "datax/" + organization + "/_designer/";
    for (const std::string& user : Folders(designer)) {
      if (!IsKnownUserFolder(user, users)) {
        candidates.insert(designer + user + "/");
        continue;
      }
      const TTextSet workspaces = AsTextSet(Folders(root + "workspaces/" + user));
      for (const std::string& workspace : Folders(designer + user)) {
        const std::string folder = designer + user + "/" + workspace + "/";
        if (workspaces.count(workspace) == 0) {
          candidates.insert(folder);
          continue;
        }
        for (const std::string& level3 : Folders(folder))
          for (const std::string& level4 : Folders(folder + level3))
            if (level4 != "LUNCache" && datasets.count(level4) == 0)
              candidates.insert(folder + level3 + "/" + level4 + "/");
      }
    }
  }
  DeleteDirsWithCutoff(candidates, CleanupNow() - 12.0 / 24.0);
}

void CleanupOldDeveloperCaches(int32_t days, const std::string& root) {
  if (days <= 0) return;
  const TDateTime cutoff = CleanupNow() - days;
  TTempDir temp("delete-old-caches");
  for (const std::string& organization : OrganizationFolders(root)) {
    const std::string designer = root + "datax/" + organization + "/_designer/";
    for (const std::string& relative : FilesBelow(designer)) {
      if (!EndsWith(relative, ".cache") && !EndsWith(relative, ".cache.saving")) continue;
      const std::string path = designer + relative;
      if (!FileExists(path)) continue;
      if (cutoff > FileAge(path)) (void)temp.MoveFileIntoForDeletion(path);
    }
  }
}

void CleanupImportedBugs(TCore& core) {
  const TDateTime cutoff = IncMonth(CleanupNow(), -1);
  TPathSet datasets;
  for (const std::string& path : ListDatasets(core, true))
    if (FileCreatedBefore(path + "/importedbug.marker", cutoff)) datasets.insert(path);
  DeleteDirs(datasets);
  TPathSet workspaces;
  for (const std::string& name : ListDesignerWorkspaces(core))
    if (FileCreatedBefore(core.ConfigRoot() + "workspaces/" + name + "/.git/lu/importedbug.marker", cutoff))
      workspaces.insert(name);
  core.DeleteWorkspaces(workspaces);
}

TTextSet ListDatasets(const TCore& core, bool fullPaths) {
  // The root that every reader and writer of a data set uses: a designer cache of a data set there
  // is no orphan, and an imported bug's data set is written there.
  const std::string folder = core.DatasetsPath();
  TTextSet datasets;
  for (const std::string& name : Folders(folder)) datasets.insert(fullPaths ? folder + name : name);
  return datasets;
}

TTextSet ListDesignerWorkspaces(const TCore& core) {
  const std::string root = core.ConfigRoot();
  TTextSet workspaces;
  for (const std::string& organization : OrganizationFolders(root))
    for (const std::string& user : Folders(root + "datax/" + organization + "/_designer/"))
      for (const std::string& workspace : Folders(core.WorkspacePath(user))) workspaces.insert(user + "/" + workspace);
  return workspaces;
}

bool NewestFileOlderThan(const std::string& folder, TDateTime cutoff) {
  const std::string base = IncludeTrailingPathDelimiter(folder);
  double newest = 0;
  for (const std::string& relative : FilesBelow(base)) newest = std::max(newest, FileAge(base + relative).Val());
  return newest < cutoff;
}

bool FileCreatedBefore(const std::string& path, TDateTime cutoff) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_TYPE | STATX_BTIME | STATX_MTIME, &info) != 0) return false;
  if ((info.stx_mask & STATX_TYPE) == 0 || !S_ISREG(info.stx_mode)) return false;
  // Not every Linux file system keeps a birth time; there the last change stands in for it.
  const statx_timestamp& born = (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime : info.stx_mtime;
  return LocalTime(born.tv_sec, born.tv_nsec) < cutoff;
}

void DeleteDirs(const TPathSet& folders) {
  TTempDir temp("delete-dirs");
  for (const std::string& folder : folders) (void)temp.MoveIntoForDeletion(folder);
}

void DeleteDirsWithCutoff(const TPathSet& folders, TDateTime cutoff) {
  TTempDir temp("delete-dirs-with-cutoff");
  for (const std::string& folder : folders)
    if (NewestFileOlderThan(folder, cutoff)) (void)temp.MoveIntoForDeletion(folder);
}

void TCore::DeleteWorkspaces(const TPathSet& workspaces) {
  for (const std::string& name : workspaces) DeleteWorkspace(CoreGit(), name);
}

void RunDailyCleanupOncePerDay(TCore& core) {
  try {
    const std::string installation = GetInstallDir();
    if (installation.empty()) return;
    const double today = std::floor(CleanupNow());
    const std::string temp = installation + "datax/_temp/";
    if (!ForceDirectories(temp)) throw lu::exception("Unable to create directory " + temp);
    const std::string version = GetJsonMarkedFileVersion(temp, "cleanup");
    TDateTime last;
    if (!version.empty() && TryStrToDate(version, last, StandardFormatSettings) && !(today > last)) return;
    // Another process that advanced the date first runs the clean-up instead.
    if (!MoveJsonMarker(temp, "cleanup", DateToStr(today, StandardFormatSettings), version)) return;
    core.DailyCleanup();
  } catch (const std::exception& e) {
    Log(std::string("Error: DailyCleanup: ") + e.what());
  }
}

}  // namespace DudizezAzevoz
