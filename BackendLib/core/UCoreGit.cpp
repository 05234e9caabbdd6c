#include "core/UCoreGit.h"

#include "SysUtils.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "lu/exception.h"

#include <boost/regex.hpp>
#include <git2.h>

namespace DudizezAzevoz {
namespace {

bool Matches(const std::string& text, const char* pattern) {
  const boost::regex expression(pattern, boost::regex::ECMAScript);
  return boost::regex_match(text, expression);
}

}  // namespace

bool IsValidPlainName(const std::string& name) {
  return IsValidServerDataPath(name) && Matches(name, "^[A-Za-z0-9][A-Za-z0-9_.-]*$");
}

bool IsValidWorkspaceName(const std::string& name) {
  const size_t slash = name.find('/');
  if (slash == std::string::npos) return false;
  return Matches(name.substr(0, slash), "^[A-Za-z0-9%]+$") && IsValidPlainName(name.substr(slash + 1));
}

bool IsValidReleaseTagName(const std::string& name) {
  if (!IsValidServerDataPath(name) || !Matches(name, "^[A-Za-z0-9.!@#$&(){}=_+-]+$")) return false;
  int valid = 0;
  return git_reference_name_is_valid(&valid, ("refs/" + name).c_str()) == 0 && valid != 0;
}

bool IsValidDatasetName(const std::string& name) {
  return IsValidServerDataPath(name) && name.find('\\') == std::string::npos && name.find('/') == std::string::npos &&
         CompareText(name, "LUNCache") != 0;
}

std::string GetWorkspaceDirectory(const TCoreGit& git, const std::string& name, int mode) {
  if (!IsValidWorkspaceName(name)) throw lu::exception("Not a valid workspace name.");
  const std::string folder = git.Core().WorkspacePath(name);
  if (name.empty() || !DirectoryExists(folder)) throw lu::exception("Workspace doesn't exist: " + name);
  if (mode == 1 && FileExists(folder + ".git/lu/index-recovery"))
    throw lu::exception("Workspace has a recovery index due to an earlier failed operation.");
  for (const char* sub : {".git/", ".git/lu/", ".git/lu/tmp/", ".lu/"}) {
    const std::string path = folder + sub;
    if (!DirectoryExists(path) && !CreateDir(path)) throw lu::exception("Unable to create directory.");
  }
  return folder;
}

}  // namespace DudizezAzevoz
