#include "datasources/UDatasource.h"

#include "SysUtils.h"
#include "database/UServerDataPaths.h"
#include "log/ULogging.h"

#include <climits>
#include <cstdlib>
#include <mutex>

namespace DudizezAzevoz {

namespace {

std::mutex SettingsMutex;
TDatasourceSettings& CurrentSettings() {
  static TDatasourceSettings settings;
  return settings;
}

// The path with every link followed, or empty when it does not exist.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!realpath(path.c_str(), buffer)) return {};
  return buffer;
}

bool LiesBelow(const std::string& path, const std::string& root) {
  if (root.empty()) return false;
  if (root == "/") return true;
  return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

// A link inside the data folder may only lead into the data folder or a configured root: a stored link
// must not let a table read files outside the folders it may read (path traversal). A file that does
// not exist yet passes: opening it fails on its own.
bool StaysInsideRoots(const std::string& path, const std::string& baseDir) {
  const std::string real = RealPath(path);
  if (real.empty()) return true;
  if (LiesBelow(real, RealPath(baseDir))) return true;
  for (const std::string& root : DatasourceSettings().AllowedRoots) {
    if (LiesBelow(real, RealPath(root))) return true;
  }
  return false;
}

}  // namespace

bool IsUrl(const std::string& name) { return name.starts_with("http://") || name.starts_with("https://"); }

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

TDatasourceSettings DatasourceSettings() {
  const std::lock_guard<std::mutex> lock(SettingsMutex);
  return CurrentSettings();
}

void SetDatasourceSettings(const TDatasourceSettings& settings) {
  const std::lock_guard<std::mutex> lock(SettingsMutex);
  CurrentSettings() = settings;
}

std::string TDatasource::ResolvePath(const std::string& baseDir) const {
  const std::string name = SourceName();
  if (name.empty() || IsUrl(name)) return {};
  if (baseDir.empty() || IsRelativePath(baseDir)) {
    Log("Warning: BaseDir not valid: " + baseDir + ".");
    return {};
  }
  if (!IsValidServerDataPath(name)) {
    Log("Warning: FileName not valid: " + name + ".");
    return {};
  }
  const char last = baseDir.back();
  std::string path = baseDir;
  if (last != '/' && last != '\\') path += '/';
  path += name.starts_with("./") ? name.substr(2) : name;
  if (!baseDir.starts_with("lu-git://") && !StaysInsideRoots(path, baseDir)) {
    Log("Warning: FileName leads outside the allowed folders: " + name + ".");
    return {};
  }
  return path;
}

}  // namespace DudizezAzevoz
