#include "database/UServerDataPaths.h"

#include "SysUtils.h"
#include "UTextHelpers.h"

#include <string_view>

namespace DudizezAzevoz {

using namespace std::string_view_literals;

namespace {

bool ValidBelowBase(std::string_view path) {
  if (path.empty() || !IsRelativePath(path)) return false;
  if (path.substr(0, 2) == "./" || path.substr(0, 2) == ".\\") return ValidBelowBase(path.substr(2));
  if (path.substr(0, 2) == "..") return false;
  if (path.back() == '/') return ValidBelowBase(path.substr(0, path.size() - 1));
  // Line breaks are refused beside the seven characters: the callers of this check count on a path
  // without them. A zero byte is refused too: the system's file calls end a path there, so the file
  // opened would be another than the one checked. Other control characters are a name's own business.
  if (path.find_first_of("\":*|<>?\r\n\0"sv) != std::string_view::npos) return false;
  // "." alone names the base folder itself: a task that removes or overwrites "the dataset ." would
  // act on every dataset at once. Every other step must already be clean.
  if (path == ".") return false;
  return NormalizePath(std::string(path)) == path;
}

}  // namespace

bool IsValidServerDataPath(const std::string& path) { return ValidBelowBase(path); }

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." || HasControlCharacter(name)) return false;
  return name.find_first_of("/\\:") == std::string::npos;
}

std::string ExtractRelativePath(const std::string& path, const std::string& baseFolder) {
  const std::string base = IncludeTrailingPathDelimiter(NormalizePath(baseFolder));
  const std::string normalised = NormalizePath(path);
  // Case-sensitive, a platform matter: on Linux two names that differ in case are two folders.
  if (normalised.size() >= base.size() && normalised.compare(0, base.size(), base) == 0) {
    return normalised.substr(base.size());
  }
  return normalised;
}

std::string ResolveRelativePath(const std::string& path, const std::string& baseFolder) {
  return IsRelativePath(path) ? baseFolder + path : path;
}

}  // namespace DudizezAzevoz
