#pragma once

// The "-runchecks" checks of the front end's source tree against the program: the expression
// editor's help against the function registry, the translation files against the supported
// locales. Warnings go to an output stream only; they change no exit code.

#include <iosfwd>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// Both checks on the source folder, warnings to standard output.
void RunChecks(const std::string& sourceFolder);
// Runs code built from the folder's help module with node.js: for a developer's own checkout only.
// Throws when the help file cannot be read or node.js writes no name list.
void CheckExpressionHelp(std::ostream& out, const std::string& sourceFolder);
void CheckOfficiallySupportedLocales(const std::string& sourceFolder, std::ostream& out);
void CheckOfficiallySupportedLocales(const std::string& sourceFolder);
// The officially supported locales followed by "internal".
std::vector<std::string> GetCheckedLocales();

}  // namespace DudizezAzevoz
