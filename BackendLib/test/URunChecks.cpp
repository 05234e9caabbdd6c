/*
 * Compares two parts of a source folder with the program's own lists and writes one warning line
 * per mismatch. For the expression help, node.js runs a script derived from the help module, which
 * leaves a JSON list of names in a temporary folder; that list is read back and compared in both
 * directions. For the translations, file names are struck off a list of expected locales, and what
 * is left over has no file. A mismatch never throws, but a failure to obtain the name list does,
 * and RunChecks then ends before the locale check.
 */
#include "test/URunChecks.h"

#include "UFileStreams.h"
#include "json/UJSONRoutines.h"
#include "service/UProcess.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/streams/UFileToString.h"
#include "translation/USoftwareLocales.h"
#include "ukiv/UKivRegistry.h"

#include <algorithm>
#include <iostream>

namespace DudizezAzevoz {

namespace {

constexpr std::string_view HelpFile = "typescript/www-rivevu/lu/widgets/expressionEditor/expressionHelp.ts";
// Starts with a slash, unlike HelpFile, because it is appended directly to the source folder.
constexpr std::string_view TranslationsFolder = "/typescript/common/translations/";
// Matched character for character; this statement is what gives way to the code that writes the
// list.
constexpr std::string_view ModuleExport = "export = data;";
// Writes every documented name (aliases first, then the name) of entries that are functions.
constexpr std::string_view NameListWriter =
    "require('fs').writeFileSync(process.argv[2], JSON.stringify(data.reduce((acc, val) => acc.concat(val.noFunction "
    "? [] : new Array().concat(val.alias || [], val.name)), [])));";

// "src" becomes "src/typescript/...", while "src/" and "src\" get no second separator. An empty
// folder gives a path relative to the current directory, not one starting at the root.
std::string HelpFilePath(const std::string& sourceFolder) {
  const bool separated = sourceFolder.empty() || sourceFolder.ends_with("/") || sourceFolder.ends_with("\\");
  return sourceFolder + (separated ? "" : "/") + std::string(HelpFile);
}

// The names that the help module documents, through node.js.
std::vector<std::string> DocumentedNames(const std::string& sourceFolder) {
  // Declared first so that the folder outlives the script run and the reading of the list.
  TTempDir temp("temp");
  // Both files through the stream: a help file that cannot be opened and a list the script did not
  // write fail the check instead of reading as empty.
  std::string script = FileToBytes(HelpFilePath(sourceFolder));
  // Without the export statement the script runs unchanged and writes no list, so the read at the
  // end fails.
  if (const size_t at = script.find(ModuleExport); at != std::string::npos)
    script.replace(at, ModuleExport.size(), NameListWriter);
  const std::string scriptPath = temp.CreatePath() + "temp.js";
  // Reaches the script as process.argv[2], after node.js itself and the script path.
  const std::string listPath = temp.CreatePath() + "temp.json";
  {
    // The enclosing block ends the stream's life before node.js opens the script.
    TSaveFileStream file(scriptPath);
    file.WriteString(script);
    file.Commit();
  }
  // A script that fails shows as the name list that is missing.
  RunNodeScript({scriptPath, listPath}, "");
  return ParseJSONStringArray(FileToBytes(listPath));
}

}  // namespace

std::vector<std::string> GetCheckedLocales() {
  std::vector<std::string> locales(OfficiallySupportedLocales.begin(), OfficiallySupportedLocales.end());
  // Makes a translation file named "internal" expected: its presence draws no warning, its absence
  // does.
  locales.emplace_back("internal");
  return locales;
}

void CheckExpressionHelp(std::ostream& out, const std::string& sourceFolder) {
  const std::vector<std::string> documented = DocumentedNames(sourceFolder);
  for (const std::string& name : GetUndocumentedFunctionNames(documented))
    out << "expressionHelp.ts: warning: function '" << name << "' missing documentation.\n";
  for (const std::string& name : GetUnknownFunctionNames(documented))
    out << "expressionHelp.ts: warning: function '" << name << "' has help entry but doesn't exist.\n";
  out << std::flush;
}

void CheckOfficiallySupportedLocales(const std::string& sourceFolder, std::ostream& out) {
  const std::string folder(TranslationsFolder);
  const std::vector<std::string> files = FindFiles(sourceFolder + folder, TFindKind::Files, false);
  const std::vector<std::string> checked = GetCheckedLocales();
  // Two lists are needed: names leave this one as files turn up, while checked stays whole. With
  // de.ts and de.js, the second file no longer finds "de" here but still counts as known.
  std::vector<std::string> remaining = checked;
  for (const std::string& file : files) {
    // Cuts at the last dot, so "a.b.ts" gives "a.b"; a name without a dot is used whole.
    const size_t dot = file.rfind('.');
    const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
    if (const auto found = std::find(remaining.begin(), remaining.end(), base); found != remaining.end())
      remaining.erase(found);
    if (std::find(checked.begin(), checked.end(), base) == checked.end())
      out << "CheckOfficiallySupportedLocales: warning: language file '" << folder << file
          << "' is not in the list of officially supported locales.\n";
  }
  for (const std::string& locale : remaining)
    out << "CheckOfficiallySupportedLocales: warning: language '" << locale
        << "' is officially supported, but does not have a translation file in '" << folder << "'.\n";
  out << std::flush;
}

void CheckOfficiallySupportedLocales(const std::string& sourceFolder) {
  CheckOfficiallySupportedLocales(sourceFolder, std::cout);
}

void RunChecks(const std::string& sourceFolder) {
  CheckExpressionHelp(std::cout, sourceFolder);
  CheckOfficiallySupportedLocales(sourceFolder);
}

}  // namespace DudizezAzevoz
