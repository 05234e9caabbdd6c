#pragma once

// The daily tidying of the configuration root: old temporary folders, designer folders of unknown
// users and of workspaces that are gone, old designer caches, the data sets and workspaces made
// from imported bug reports a month ago, and the deactivation of external users not seen for a
// week. Everything is moved into a temporary folder first and deleted in the background; only the
// old temporary folders themselves are removed in place. Links are never followed: a link is no
// folder to these walks and goes, if at all, as a link.

#include "SysUtils.h"
#include "UDateTime.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TCore;

// Names ordered without regard to the case of ASCII letters.
struct TCleanupNameLess {
  bool operator()(std::string_view a, std::string_view b) const { return CompareText(a, b) < 0; }
};
using TTextSet = std::set<std::string, TCleanupNameLess>;
// Ordered byte by byte.
using TPathSet = std::set<std::string>;

// The clock the clean-up reads its "now" from (local wall-clock time); the machine's clock unless a
// test put another in place. Null restores the machine's clock.
using TCleanupClock = TDateTime (*)();
void SetCleanupClock(TCleanupClock clock);
TDateTime CleanupNow();

// TCore::DeactivateStaleUsers, TCore::DailyCleanup, TCore::CleanupTempFolders and
// TCore::DeleteWorkspaces are the core's own and live in the same file.

// Moves away, once nothing in them changed for 12 hours, the designer folders of unknown users, of
// workspaces that are gone and of data sets that are gone.
void CleanupDesignerFolders(TCore& core);
// Moves away the designer caches ("*.cache", "*.cache.saving") below root + "datax/" not written for
// the given number of days; nothing for 0 days or less.
void CleanupOldDeveloperCaches(int32_t days, const std::string& root);
// Deletes the data sets and workspaces whose "importedbug.marker" was created more than a month ago.
void CleanupImportedBugs(TCore& core);

// The folder names of the data-set root (TCore::DatasetsPath), or their full paths.
TTextSet ListDatasets(const TCore& core, bool fullPaths);
// "<user folder>/<workspace folder>" for every workspace of every user folder that has a designer folder.
TTextSet ListDesignerWorkspaces(const TCore& core);
// No file below the folder was modified at or after the cut-off (true for a folder without files).
bool NewestFileOlderThan(const std::string& folder, TDateTime cutoff);
// The path is an existing regular file born before the cut-off (its modification time where the
// file system keeps no birth time).
bool FileCreatedBefore(const std::string& path, TDateTime cutoff);
// Moves every folder away for deletion; failed moves are ignored.
void DeleteDirs(const TPathSet& folders);
// The same for the folders that NewestFileOlderThan the cut-off.
void DeleteDirsWithCutoff(const TPathSet& folders, TDateTime cutoff);

// The clean-up at most once a calendar day for all processes of the installation: the date of the
// last run is the version of the marked file "cleanup" in "datax/_temp/"; only the process whose
// rename advances it runs TCore::DailyCleanup. Errors are logged ("Error: DailyCleanup: "), never thrown.
// Nothing happens without a published installation root.
void RunDailyCleanupOncePerDay(TCore& core);

}  // namespace DudizezAzevoz
