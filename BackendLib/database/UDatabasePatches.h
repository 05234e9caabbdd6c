#pragma once

// The patch scripts that the end-user and super-admin databases are built from, as the program ships
// them (resources ":/<folder>/Patch-<n>.sql", folders in DatabasePatchFolders).

#include "UEnumTables.h"

#include <cstdint>
#include <map>
#include <string>

namespace DudizezAzevoz {

// Per database kind the number of scripts Patch-0.sql, Patch-1.sql, ... up to the first that is missing
// or a folder. A kind without Patch-0.sql is a broken build: assertion "num > 0".
std::map<int32_t, int64_t> CountPatchScripts();
// The same scan under another root than the resources (root + folder + "/Patch-<n>.sql").
std::map<int32_t, int64_t> CountPatchScriptsUnder(const std::string& root);

// CountPatchScripts, counted once on first use (the resources must be registered by then).
const EnumArray<int32_t, int64_t, DatabaseKindCount>& DatabasePatchCounts();

}  // namespace DudizezAzevoz
