#pragma once

// Local application releases: annotated tags of the central repository reached through
// "refs/tags/lulocal/<release id>", their display names, and the applications an environment runs.

#include <rapidjson/fwd.h>

#include <set>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class GitRepository;
class TCore;

// The short form of a local release's reference before its release id: the requests' "tagid".
inline constexpr std::string_view LocalReleasePrefix = "lulocal/";

// "branch_display" when not empty, else "branch"; then "/" and "tag_name". Absent members read empty.
std::string ReleaseDisplayName(const rapidjson::Value& element);
// The display name of a tag message; a message that is no JSON object throws its JSON error.
std::string ReleaseDisplayNameFromMessage(const std::string& message);
// The display name of the release whose tag object has the id; throws GitError for a missing tag.
std::string ReleaseDisplayNameOfTag(const GitRepository& repository, const std::string& releaseId);

// The application codes of the release that "refs/tags/luenv/<environment>" points at, in
// ascending order; none when the environment has no such reference.
std::set<std::string> EnvironmentApplicationCodes(const TCore& core, const std::string& environment);

}  // namespace DudizezAzevoz
