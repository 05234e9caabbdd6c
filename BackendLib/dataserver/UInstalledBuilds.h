#pragma once

// The installed builds below "builds/" of the configuration root: what makes a folder a build, the
// uses the server's start scripts and marked files give each build, the listing of the super
// administrator's console, and the dispatch of its build tasks.

#include "json/UJSONRoutines.h"
#include "service/UWebResponse.h"

#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IUploadedFileSource;
class TCore;
class TJSONArray;

// BuildVersion, BuildActivations and InstalledBuildsJson keep the names the super-admin console gives
// them, which defines them. They are free functions over the core, not members of the console's
// TSuperAdminBase: the data server's build tasks in this folder call them, and the console lives in a
// higher folder that this one must not include.

// Labels of a build by its folder name, in the order they were given.
using TBuildActivations = std::map<std::string, std::vector<std::string>>;

// The build's software ID: the first match of "\blu~[^~/]*\b" in its "www/index.html". A relative
// path names a folder below "builds/". Empty when the folder has no program file ("bin/Lumora" or
// "bin/tarvex", with or without ".exe"), no "version.txt" or no "www/index.html" file, or when nothing
// matches: such a folder is no build.
std::string BuildVersion(const TCore& core, const std::string& path);

// The labels of the builds the console ("active" marked file), the data-server start scripts
// ("lumora.bat", "tarvex.bat") and the web server ("web.config") use. With the web server's build set,
// fails with the file error when either "nodejs/server-multi.js" to compare cannot be read; without an
// active build the first of them is the one directly under the builds folder.
TBuildActivations BuildActivations(const TCore& core);

// One object per build below "builds/" in listing order: "nodeid", "name", "date", "active". Folders
// whose name starts with "_" and folders that are no build are left out.
TJSONArray InstalledBuildsJson(const TCore& core);

// The text of the first capture group of the first match of the expression (ECMAScript grammar) in
// the file; empty when the file does not exist or nothing matches.
std::string FirstRegexGroupInFile(const std::string& path, const std::string& expression);

// A build task of the console by its "task", from dataserver/UBuildsTasks.def; any other or none fails
// with "Unknown builds task: " and the value.
TWebResponse HandleBuildsQuery(const TStringMap& params, TCore* core, IUploadedFileSource* uploads);

}  // namespace DudizezAzevoz
