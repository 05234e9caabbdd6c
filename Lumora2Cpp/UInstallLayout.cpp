/*
 * Derives the program's folders, helper programs and library paths from the path of the executable
 * and keeps one layout for the whole process behind a mutex. A layout is built either from a
 * ".conf" file named after the executable or, without one, from fixed places below the program's
 * root. The free functions work on a copy of the published layout, or on the Unpublished one until
 * SetInstallLayout is called, and take the build name, the log folder and similar values from it.
 */
#include "UInstallLayout.h"

#include "SysUtils.h"
#include "lu/lock_guarded.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <boost/regex.hpp>

#include <mutex>

namespace DudizezAzevoz {

namespace {

// Linux names of the programs and libraries the layout points at.
constexpr const char* ExeSuffix = "";
constexpr const char* ScriptSuffix = ".sh";
constexpr const char* SapBridgeLibraryName = "libOstrel.so";
// Separates the entries of NODE_PATH and PATH.
constexpr const char* PathListSeparator = ":";

// Guards Layout: SetInstallLayout and GetInstallLayout both hold it while they touch the pointer.
std::mutex LayoutMutex;
std::unique_ptr<TInstallLayout> Layout;

// Before main runs, so that a later change of the working directory does not move it.
const std::string StartDir = QDir::currentPath().toStdString() + "/";

// The text up to and including the last "/"; the path itself is not cleaned.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string ToolkitApplicationFilePath() {
  if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath().toStdString();
  // Without an application object Qt knows no path; the kernel does.
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toStdString();
}

// A folder path as an absolute, normalised folder ending in "/"; empty stays empty.
std::string AbsoluteFolder(const std::string& folder) {
  if (folder.empty()) return {};
  // A relative folder is resolved against the working directory at the time of the call, not
  // against StartDir.
  const std::string absolute = QFileInfo(QString::fromStdString(folder)).absoluteFilePath().toStdString();
  return IncludeTrailingPathDelimiter(NormalizePath(absolute));
}

}  // namespace

TInstallLayout::TInstallLayout() : TInstallLayout(ToolkitApplicationFilePath()) {}

TInstallLayout::TInstallLayout(const std::string& executable) : FExecutable(executable) {
  const std::string confPath = FExecutable + ".conf";
  // Where the data lives does not depend on the arrangement: beside "builds/" for an
  // installed build, else the root the program folder gives.
  std::string root = FolderOf(FExecutable);
  // "/opt/x/bin/Lumora" gives the root "/opt/x/bin/../". The paths built from root below keep that
  // "..", since only FInstallDir is normalised.
  if (EndsWith(root, "bin/")) root += "../";
  // For "/srv/builds/42/bin/Lumora" this is "/srv/", so the install folder is shared by the builds
  // while root stays inside build 42.
  const std::string buildsParent = ParseExecutablePath(FExecutable, 0);
  FInstallDir = AbsoluteFolder(buildsParent.empty() ? root : buildsParent);

  if (FileExists(confPath)) {
    const std::vector<std::string> lines = ReadConfLines(confPath);
    // ReadConfLines also returns no lines for a file that cannot be opened, so that case ends here
    // too.
    if (lines.empty()) throw InstallLayoutError("Invalid .conf file.");
    // The lines have no keys, only their position gives them meaning, and indexes up to 9 are read
    // below.
    if (lines.size() != 10) throw InstallLayoutError("Invalid config file.");
    FSourceBackendDir = lines[0] + "../";
    FSourceRoot = lines[1];
    FToolsRoot = lines[2];
    const std::string tools = FToolsRoot + "tools/";
    if (!lines[4].empty()) FSeleniumScript = tools + lines[4] + "/selenium" + ScriptSuffix;
    if (!lines[5].empty()) FTestToolsPathEntry = PathListSeparator + lines[2] + "tools/" + lines[5] + "/";
    if (!lines[6].empty()) FTestRunnerScript = tools + lines[6] + "/bin/intern-runner.js";
    FNodeExe = tools + lines[3] + "/node" + ExeSuffix;
    FDotExe = tools + lines[7] + "/dot" + ExeSuffix;
    FPhantomJsExe = tools + lines[8] + "/phantomjs";
    FNodeScriptsDir = FSourceBackendDir + "build-node/";
    FNodeBackendDir = FSourceBackendDir + "../typescript/backend-translations/webpack/";
    FDataScriptsDir = lines[1] + "datascripts/";
    FStylesDir = lines[1] + "typescript/www-rivevu/lu/styles/";
    FFontsDir = lines[2] + "www/fonts/";
    FNodePathEntry = PathListSeparator + lines[1] + "node_modules/";
    FSapBridgeLibrary = lines[9];
  } else {
    FNodeExe = root + "bin/node" + ExeSuffix;
    FDotExe = root + "bin/dot/dot" + ExeSuffix;
    FPhantomJsExe = root + "bin/phantomjs/phantomjs";
    FNodeScriptsDir = root + "nodejs/";
    FNodeBackendDir = root + "nodejs/backend/";
    FDataScriptsDir = root + "datascripts/";
    FNodePathEntry = PathListSeparator + root + "nodejs/node_modules/";
    FStylesDir = root + "www/lu/styles/";
    FFontsDir = root + "www/fonts/";
    // The root already ends in "/": the doubled separator is kept as it is.
    FSapBridgeLibrary = root + "/bin/" + SapBridgeLibraryName;
  }
  FPhantomJsExe += ExeSuffix;
}

TInstallLayout TInstallLayout::Unpublished() { return TInstallLayout(UnpublishedTag{}); }

void SetInstallLayout(std::unique_ptr<TInstallLayout> layout) {
  // Declared before the guard and so destroyed after it: the old layout is freed once the mutex is
  // released. A null layout returns readers to the Unpublished state.
  std::unique_ptr<TInstallLayout> previous;
  lu::lock_guard guard(LayoutMutex);
  previous = std::move(Layout);
  Layout = std::move(layout);
}

// Returns a copy, so a caller's layout stays valid when another thread replaces the published one.
// Two calls in a row may see different layouts.
TInstallLayout GetInstallLayout() {
  lu::lock_guard guard(LayoutMutex);
  return Layout ? *Layout : TInstallLayout::Unpublished();
}

std::string ApplicationFilePath() {
  std::string executable = GetInstallLayout().FExecutable;
  return executable.empty() ? ToolkitApplicationFilePath() : executable;
}

std::string ProgramFolder() {
  return QFileInfo(QString::fromStdString(ApplicationFilePath())).path().toStdString() + "/";
}

std::string StartDirectory() { return StartDir; }

std::string ParseExecutablePath(const std::string& executable, int part) {
  // The whole path must match, with a "/" before "builds/". Group 1 is greedy, so of several
  // matching "builds/" the last one counts.
  static const boost::regex pattern("^(.*/)builds/([^/]*)/bin/(Lumora|tarvex)(\\.exe)?$", boost::regex::ECMAScript);
  if (part != 0 && part != 1) return {};
  boost::smatch match;
  if (!boost::regex_match(executable, match, pattern)) return {};
  // Entry 0 of the match is the whole path, hence the shift: for "/srv/builds/42/bin/Lumora" part
  // 0 is "/srv/" and part 1 is "42".
  return match[part + 1].str();
}

std::string ParseExecutablePath(int part) { return ParseExecutablePath(ApplicationFilePath(), part); }

std::string BuildFolderName() { return ParseExecutablePath(1); }

std::string BuildFolder() {
  if (BuildFolderName().empty()) return {};
  // The first ".." takes away the file name and the second "bin", which leaves "/srv/builds/42/"
  // in the example of ParseExecutablePath.
  return IncludeTrailingPathDelimiter(NormalizePath(ApplicationFilePath() + "/../../"));
}

std::string GetInstallDir() {
  const std::string installDir = GetInstallLayout().FInstallDir;
  return installDir.empty() ? std::string() : IncludeTrailingPathDelimiter(NormalizePath(installDir));
}

std::string LogFolder() {
  const std::string programFolder = ProgramFolder();
  if (!BuildFolderName().empty()) {
    // Three levels up from "/srv/builds/42/bin/" is "/srv/", so builds side by side log into one
    // folder that outlives each of them.
    const std::string folder = programFolder + "../../../logs/";
    CreateDir(folder);
    return folder;
  }
  const std::string installDir = GetInstallLayout().FInstallDir;
  if (!installDir.empty()) {
    const std::string folder = installDir + "logs/";
    CreateDir(folder);
    return folder;
  }
  // Reached with neither a build path nor an install folder; the path is returned without creating
  // the folder.
  return programFolder + "../logs/";
}

std::string MachineName(const std::string& host, const std::string& domain) {
  if (!host.empty() && !domain.empty()) return host + "." + domain;
  // At least one part is empty here, so joining them gives the other without a stray dot.
  return host + domain;
}

std::string MachineName() {
  return MachineName(QHostInfo::localHostName().toStdString(), QHostInfo::localDomainName().toStdString());
}

std::vector<std::string> ReadConfLines(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray content = file.readAll();
  std::vector<std::string> lines;
  std::string line;
  for (int i = 0; i < content.size(); ++i) {
    const char c = content[i];
    // Drops the "\r" of a "\r\n" pair only; a lone "\r" stays part of the line.
    if (c == '\r' && i + 1 < content.size() && content[i + 1] == '\n') continue;
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += c;
    }
  }
  // Keeps a last line that has no newline. "a\nb" and "a\nb\n" both give two lines, while
  // "a\nb\n\n" gives a third, empty one, which counts towards the number the constructor checks.
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace DudizezAzevoz
