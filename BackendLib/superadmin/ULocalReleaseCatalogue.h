#pragma once

// The local releases a server holds, as the console and the command line read them: display names
// to tag names, a release in the form of a commit, and the listing with the environments that run
// each release.

#include "json/UJSONRoutines.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class GitCommit;
class GitRepository;
class GitTag;

// The tag pattern of local releases.
inline constexpr const char* LocalReleasePattern = "lulocal/*";

// The annotated tag that "refs/tags/<tag name>" points at; throws GitError for a missing reference
// or a target that is no tag object.
GitTag LocalReleaseTag(const GitRepository& repository, const std::string& tagName);

// The build the tree of the release (its tag object's id) names in ".lu/buildver.txt"; "<None>" when
// that cannot be read, so that a release whose tag was removed does not hide a whole listing.
std::string LocalReleaseBuild(const std::string& releaseId);

// A new commit of the tree the local release's tag ("lulocal/<id>") points at, with the parents in
// order, "*lu" as author and committer, an empty message and no reference moved. A tag whose
// target is no tree throws GitError.
GitCommit CreateReleaseCommit(const GitRepository& repository, const std::string& tagName,
                              const std::vector<const GitCommit*>& parents);

}  // namespace DudizezAzevoz
