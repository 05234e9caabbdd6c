#pragma once

// What a release activation changes in the server's project table: the rows described as a
// modifications document (applications of the old release off, of the new one on, missing ones to
// be created), and such a document written back together with the move of the environment tag.

#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"

#include <git2.h>
#include <rapidjson/document.h>

#include <map>
#include <optional>
#include <string>

namespace DudizezAzevoz {

class GitRepository;

// The document (not finished: "}" not yet written) and the code of every current row by its id.
struct TProjectModifications {
  TJSONObject Document;
  std::map<std::string, std::string> IdToCode;
};

// Creation entries ("<create>:" + code, access for every organisation and user) for the new modules
// without a row, then one entry per row in the table's order with "active" as it is to become.
// Without modules the document describes the table as it stands.
TProjectModifications GetProjectModifications(TSQLiteTransaction& transaction, TScannedModules oldModules,
                                              TScannedModules newModules);

// Writes the entries of the document (an object) into the database file in one transaction and,
// before its commit, points "refs/tags/luenv/<environment>" at the release's target: moved only from
// the target it had when looked up, created only when it had none. An entry whose "id" is neither a
// creation nor a current row refuses the whole document ("Invalid project modification: " + id)
// before anything is written. When the commit fails, the tag goes back to where it was.
void ApplyProjectModifications(const rapidjson::Value& entries, const std::map<std::string, std::string>& idToCode,
                               const std::string& databasePath, const std::string& environment,
                               const GitRepository& repository, const git_oid& releaseTarget,
                               const std::optional<git_oid>& environmentTarget);

}  // namespace DudizezAzevoz
