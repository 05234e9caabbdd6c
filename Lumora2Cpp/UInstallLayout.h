#pragma once

#include "lu/exception.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// A development configuration file next to the executable that cannot be used.
struct InstallLayoutError : lu::exception {
  explicit InstallLayoutError(const char* message) : lu::exception(message) {}
};

// The paths of the running installation (UTF-8, "/" separators), published
// once at start-up by the program's entry. Paths are plain concatenations:
// nothing is cleaned, so they may hold "../" or a doubled "/".
struct TInstallLayout {
  // From the running executable. Throws InstallLayoutError for a bad ".conf" file.
  TInstallLayout();
  // From the given executable path, as if it were the running one.
  explicit TInstallLayout(const std::string& executable);
  // All paths empty: what readers get before a layout is published.
  static TInstallLayout Unpublished();

  // Full path of the running executable.
  std::string FExecutable;
  // Installation root (absolute, ending in "/"): the folder under which the
  // installation keeps its data ("datax/", "logs/", "auditlogs/").
  std::string FInstallDir;
  std::string FNodeExe;
  std::string FDotExe;
  std::string FPhantomJsExe;
  std::string FNodeScriptsDir;
  std::string FNodeBackendDir;
  std::string FDataScriptsDir;
  // Appended as it is to NODE_PATH, its list separator in front.
  std::string FNodePathEntry;
  std::string FStylesDir;
  std::string FFontsDir;
  std::string FSapBridgeLibrary;
  // The development arrangement only: empty for an installed program.
  std::string FSourceBackendDir;
  std::string FSourceRoot;
  std::string FToolsRoot;
  std::string FSeleniumScript;
  // Appended as it is to PATH, its list separator in front.
  std::string FTestToolsPathEntry;
  std::string FTestRunnerScript;

 private:
  struct UnpublishedTag {};
  explicit TInstallLayout(UnpublishedTag) {}
};

// Publishes the process-wide layout; a layout published earlier is destroyed.
void SetInstallLayout(std::unique_ptr<TInstallLayout> layout);
// A copy of the published layout (empty paths before publication), taken
// under the layout's lock: neither this nor any query below that uses it may
// be called while the thread holds another lu::lock_guard.
TInstallLayout GetInstallLayout();

// The executable's path: the published one, else the toolkit's.
std::string ApplicationFilePath();
// The executable's folder followed by "/".
std::string ProgramFolder();
// The current directory when the program's static data was initialised, followed by "/".
std::string StartDirectory();
// With part 0 the folder holding "builds/" (with its "/"), with part 1 the build
// folder's name, when the executable path is <root>builds/<name>/bin/Lumora
// or tarvex, with or without ".exe"; the empty text otherwise.
std::string ParseExecutablePath(const std::string& executable, int part);
std::string ParseExecutablePath(int part);
// The installed build's name; empty when not running from an installed build.
std::string BuildFolderName();
// The installed build's folder ("<root>builds/<name>/"); empty when not running from one.
std::string BuildFolder();
// The installation root, normalised, ending in "/" (empty before publication).
std::string GetInstallDir();
// The default log folder; created (one level, failure ignored) unless it is
// the fallback beside the program folder.
std::string LogFolder();
// Host and domain joined by "." when both are given, else whichever is given.
std::string MachineName(const std::string& host, const std::string& domain);
std::string MachineName();
// The lines of a text file, a carriage return and line feed pair counting as one
// line end; nothing is trimmed; no lines when it cannot be opened.
std::vector<std::string> ReadConfLines(const std::string& path);

}  // namespace DudizezAzevoz
