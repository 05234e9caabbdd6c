// The web client's style sheet in the colours of the application's "ColorTheme": compiled by the
// installation's node.js script "lutheme.js" into a folder named by its content, at most once a day
// per theme and build.

#include "core/UCore.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "core/UCoreResources.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "service/UProcess.h"
#include "storage/UDirectory.h"
#include "text/UStringRoutines.h"

#include <boost/regex.hpp>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Colour names, "#" codes and functional notations; quotes, semicolons and braces could end the
// less declaration they are written into.
bool IsValidThemeValue(const std::string& value) {
  static const boost::regex pattern("^[#a-zA-Z0-9 (),.]+$", boost::regex::ECMAScript);
  return boost::regex_match(value, pattern);
}

bool IsThemeKey(const std::string& key) {
  return std::any_of(ThemeLessVariables.begin(), ThemeLessVariables.end(),
                     [&key](const TThemeLessVariable& row) { return row.Key == key; });
}

// Drops, with a log line each, the entries that are no theme key or whose value is not valid.
void CleanTheme(std::map<std::string, std::string>& theme) {
  for (auto entry = theme.begin(); entry != theme.end();) {
    if (!IsThemeKey(entry->first)) {
      Log("Warning: Ignoring unknown setting 'ColorTheme." + entry->first + "'.");
      entry = theme.erase(entry);
    } else if (!IsValidThemeValue(entry->second)) {
      Log("Error: Invalid value in ApplicationSettings.json: 'ColorTheme." + entry->first + "': '" + entry->second +
          "'.");
      entry = theme.erase(entry);
    } else {
      ++entry;
    }
  }
}

// The "*.less" files of the style-sheet folder by name, so that the hash input does not depend on
// the order of the folder listing.
std::vector<std::filesystem::path> LessSources(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    if (entry->path().filename().string().ends_with(".less") && entry->is_regular_file(error))
      files.push_back(entry->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

std::string TCore::CompileThemeCss(std::map<std::string, std::string> theme) const {
  const bool development = IsDevBuild();
  if (FApplType != atWebLive || (theme.empty() && !development)) return {};
  CleanTheme(theme);
  if (theme.contains("PrimaryBackground") && !theme.contains("Secondary"))
    theme["Secondary"] = theme["PrimaryBackground"];

  const TInstallLayout layout = GetInstallLayout();
  const std::string fontPath = "'" + layout.FFontsDir + "'";
  TJSONObject variables;
  variables.Add("themeFontPath", fontPath);
  for (const TThemeLessVariable& row : ThemeLessVariables) {
    const auto value = theme.find(std::string(row.Key));
    if (value != theme.end()) variables.Add(row.LessVariable, value->second);
  }
  const std::string variablesText = variables.GetJSON();

  // A change of colours, of the build or, in a development run, of a less source gives a new folder.
  TJSONObject hashInput;
  hashInput.AddRaw("lessVariables", variablesText);
  if (development) {
    for (const std::filesystem::path& file : LessSources(layout.FStylesDir))
      hashInput.Add(file.filename().string(), static_cast<double>(FileAge(file.string())));
  }
  const std::string hash = SHA1Hex(hashInput.GetJSON() + BuildFolderName());
  const std::string name = "delme-" + FormatDateTime(Now(), "yyyy-mm-dd", "en") + "-theme-css-" + hash;
  const std::string folder = GetInstallDir() + "datax/_temp/" + name + "/";
  if (DirectoryExists(folder)) return name;

  TTempDir temp("temp");
  std::vector<std::string> arguments{layout.FNodeScriptsDir + "lutheme.js", "srcDir=" + layout.FStylesDir,
                                     "dstDir=" + temp.CreatePath(), "lessVariables=" + variablesText,
                                     std::string("isDevBuild=") + (development ? "True" : "False")};
  int32_t exitCode = RunNodeScript(arguments, temp.Path());
  if (exitCode != 0) {
    TJSONObject defaults;
    defaults.Add("themeFontPath", fontPath);
    arguments[3] = "lessVariables=" + defaults.GetJSON();
    exitCode = RunNodeScript(arguments, temp.Path());
    if (exitCode != 0) {
      Log("Error: Internal error: theme less compilation failed. Exit code: " + std::to_string(exitCode));
      return {};
    }
    Log("Error: Theme less compilation failed. Please check the ColorTheme application setting.");
  }
  try {
    temp.MoveToFinalLocation(folder);
  } catch (const TempDirError&) {
    // Another process of the installation got there first; its style sheet is the same.
  }
  return name;
}

}  // namespace DudizezAzevoz
