#pragma once

// The build's identity: the constants the build writes into the program, the version text
// derived from them and the generation number that numbers builds along the history.

#include "lu/exception.h"

#include <functional>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

struct TInstallLayout;

// Constants of a build that do not fit together, such as a stage on a feature branch.
struct BuildVersionError : lu::exception {
  explicit BuildVersionError(const std::string& message) : lu::exception(message) {}
};

// What the build supplies; the program's own values come from BuiltInBuildConstants.
struct TBuildConstants {
  // "refs/remotes/" + remote + branch path, e.g. refs/remotes/origin/version/21.10.
  std::string BuildBranchRef;
  // 40 lower-case hexadecimal digits.
  std::string BuildCommitHash;
  // git's default date format, e.g. Thu Jun 20 14:29:04 2024 +0200.
  std::string BuildCommitDate;
  // "Preview", "FTS", "LTS", "LA" or empty.
  std::string ReleaseType;
  // "stable" for a final release.
  std::string ReleaseStage;
  // With its leading ".", e.g. ".4".
  std::string ReleasePatch;
  std::string PlatformName;
};

const TBuildConstants& BuiltInBuildConstants();

std::string BuildBranchRef();
std::string BuildCommitHash();
// The same text as BuildCommitHash.
std::string BuildCommitId();
std::string BuildCommitDate();

// The branch path without its remote ("/version/21.10"), or "Unknown".
std::string BuildBranch(std::string_view branchRef);
std::string BuildBranch();
// Empty on Windows, else "-" and the platform's name.
std::string PlatformSuffix(const TBuildConstants& constants);
std::string PlatformSuffix();
// A version branch gives its version with stage and patch ("21.10.4", "22.4.beta.1"); any
// other branch a name and the generation number ("dev.fix-x.4711"), which is asked for only
// then. Throws BuildVersionError for constants that contradict each other.
std::string VersionFromBranch(const TBuildConstants& constants, const std::function<std::string()>& generationNumber);
std::string VersionFromBranch();
std::string GetVersionText(const TBuildConstants& constants, const std::function<std::string()>& generationNumber);
std::string GetVersionText();
bool IsPreviewRelease(const TBuildConstants& constants);
bool IsPreviewRelease();
// Not built from a version branch.
bool IsTestBuild(const TBuildConstants& constants);
bool IsTestBuild();

// The generation number of an installed build (third line of its "version.txt"), of a source
// checkout (computed from its history, cached in "generationNumber.txt" beside its back end)
// or "Unknown". A missing "version.txt" throws FileError; git failures throw GitError.
std::string ComputeGenerationNumber(const TInstallLayout& layout, const std::string& buildFolder,
                                    const std::string& commitHash);
// ComputeGenerationNumber of the running program, once per process: after a failure the next
// call computes again.
std::string GenerationNumber();

}  // namespace DudizezAzevoz
