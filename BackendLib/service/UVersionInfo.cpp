/*
 * Derives the program's version text and generation number from the build constants. The overloads
 * with parameters do the work, and those without pass in the constants built into the program.
 * GetVersionText combines the result of VersionFromBranch with the suffixes; VersionFromBranch
 * calls the supplied generation number function only for branches that are not version branches.
 * In the running program that function leads to GenerationNumber, which computes the number under
 * a lock and keeps it for the life of the process.
 */
#include "service/UVersionInfo.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "service/UGit.h"

#include <boost/regex.hpp>
#include <git2/oid.h>

#include <mutex>
#include <optional>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr std::string_view VersionBranchPrefix = "/version/";
constexpr std::string_view DevBranchPrefix = "/branch/";

std::string ReadWholeFile(const std::string& path) {
  TFileStream stream(path, fmOpenRead);
  return StreamToString(stream);
}

// The result has at least one element, and a final line feed adds an empty one: two lines that
// both end in a line feed give three elements.
std::vector<std::string> SplitAtLineFeeds(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  lines.push_back(text.substr(start));
  return lines;
}

}  // namespace

std::string BuildBranchRef() { return BuiltInBuildConstants().BuildBranchRef; }
std::string BuildCommitHash() { return BuiltInBuildConstants().BuildCommitHash; }
std::string BuildCommitId() { return BuildCommitHash(); }
std::string BuildCommitDate() { return BuiltInBuildConstants().BuildCommitDate; }

// Exactly one path segment is skipped as the remote: "refs/remotes/origin/version/21.10" gives
// "/version/21.10". "Unknown" has no leading slash, so it matches none of the branch prefixes
// tested later.
std::string BuildBranch(std::string_view branchRef) {
  static const boost::regex pattern("^refs/remotes/[^/]+(/.*)$", boost::regex::ECMAScript);
  boost::match_results<std::string_view::const_iterator> match;
  if (!boost::regex_match(branchRef.begin(), branchRef.end(), match, pattern)) return "Unknown";
  return match[1].str();
}

std::string BuildBranch() { return BuildBranch(BuildBranchRef()); }

std::string PlatformSuffix(const TBuildConstants& constants) {
  return constants.PlatformName == "windows" ? std::string() : "-" + constants.PlatformName;
}

std::string PlatformSuffix() { return PlatformSuffix(BuiltInBuildConstants()); }

std::string VersionFromBranch(const TBuildConstants& constants, const std::function<std::string()>& generationNumber) {
  static const boost::regex devBranch("^/(users|research|feature|bug)/.*$", boost::regex::ECMAScript);
  const std::string branch = BuildBranch(constants.BuildBranchRef);
  if (branch.starts_with(VersionBranchPrefix)) {
    const std::string& type = constants.ReleaseType;
    if (type.empty()) throw BuildVersionError("Release type cannot be empty for version branch.");
    if (type != "Preview" && type != "FTS" && type != "LTS" && type != "LA")
      throw BuildVersionError("Invalid release type '" + type + "' for version branch.");
    // A missing stage shows up in the version instead of passing as a final release. For
    // "/version/21.10" with patch ".4", an empty stage gives "21.10.internal.4" and "stable" gives
    // "21.10.4".
    const std::string stage = constants.ReleaseStage.empty() ? "internal" : constants.ReleaseStage;
    const std::string stagePart = stage == "stable" ? std::string() : "." + stage;
    return branch.substr(VersionBranchPrefix.size()) + stagePart + constants.ReleasePatch;
  }
  // Stage and patch have a place only in the version of a version branch, so elsewhere they are
  // rejected rather than silently dropped.
  if (!constants.ReleaseStage.empty())
    throw BuildVersionError("Invalid stage '" + constants.ReleaseStage + "' for non-version branch.");
  if (!constants.ReleasePatch.empty())
    throw BuildVersionError("Invalid patch '" + constants.ReleasePatch + "' for non-version branch.");
  if (branch == "/dev") return "dev." + generationNumber();
  // "/branch/fix-x" loses its whole prefix, while the listed folders keep their name:
  // "/feature/a/b" becomes "dev.feature.a.b". Other branches, including "Unknown", remain
  // "unknown".
  std::string name = "unknown";
  if (branch.starts_with(DevBranchPrefix))
    name = "dev." + branch.substr(DevBranchPrefix.size());
  else if (boost::regex_match(branch, devBranch))
    name = "dev." + branch.substr(1);
  for (char& c : name)
    if (c == '/') c = '.';
  return name + "." + generationNumber();
}

std::string VersionFromBranch() { return VersionFromBranch(BuiltInBuildConstants(), [] { return GenerationNumber(); }); }

std::string GetVersionText(const TBuildConstants& constants, const std::function<std::string()>& generationNumber) {
  // For "/version/22.4" with stage "beta", patch ".1", platform "linux" and type "Preview" this
  // gives "22.4.beta.1-linux-preview".
  return VersionFromBranch(constants, generationNumber) + PlatformSuffix(constants) +
         (IsPreviewRelease(constants) ? "-preview" : "");
}

std::string GetVersionText() { return GetVersionText(BuiltInBuildConstants(), [] { return GenerationNumber(); }); }

bool IsPreviewRelease(const TBuildConstants& constants) { return constants.ReleaseType == "Preview"; }
bool IsPreviewRelease() { return IsPreviewRelease(BuiltInBuildConstants()); }

// A branch reference that cannot be parsed yields "Unknown" and so counts as a test build.
bool IsTestBuild(const TBuildConstants& constants) {
  return !BuildBranch(constants.BuildBranchRef).starts_with(VersionBranchPrefix);
}
bool IsTestBuild() { return IsTestBuild(BuiltInBuildConstants()); }

std::string ComputeGenerationNumber(const TInstallLayout& layout, const std::string& buildFolder,
                                    const std::string& commitHash) {
  // An installed build takes precedence over a source checkout. The file name is appended
  // directly, so the folder must end with a path delimiter.
  if (!buildFolder.empty()) {
    const std::vector<std::string> lines = SplitAtLineFeeds(ReadWholeFile(buildFolder + "version.txt"));
    // The third element is also empty when the file has just two lines and a final line feed,
    // hence the second test.
    return lines.size() >= 3 && !lines[2].empty() ? lines[2] : "Unknown";
  }
  if (layout.FSourceRoot.empty()) return "Unknown";
  GitRepository repository;
  repository.open(layout.FSourceRoot);
  const std::string cacheFile = layout.FSourceBackendDir + "generationNumber.txt";
  // The cache holds one entry, the commit hash, a colon and the number. After a change of commit
  // the prefix no longer matches, so the number is computed anew and the entry replaced.
  const std::string key = commitHash + ":";
  if (FileExists(cacheFile)) {
    const std::string cached = ReadWholeFile(cacheFile);
    if (cached.starts_with(key)) return cached.substr(key.size());
  }
  const std::string number = std::to_string(GenerationNumber(repository, ParseGitOid(commitHash), GitUseSvnRevisions));
  TSaveFileStream save(cacheFile);
  save.WriteString(key + number);
  save.Commit();
  return number;
}

std::string GenerationNumber() {
  // A plain mutex, not lu::lock_guard: the computation reads the layout under its own guard.
  static std::mutex mutex;
  static std::optional<std::string> number;
  // Held during the whole computation: threads that arrive meanwhile wait and then find the number
  // instead of reading the history and writing the cache file in parallel.
  std::lock_guard lock(mutex);
  if (!number) number = ComputeGenerationNumber(GetInstallLayout(), BuildFolder(), BuildCommitHash());
  return *number;
}

}  // namespace DudizezAzevoz
