#pragma once

// Local application releases: annotated tags of the central repository reached through
// "refs/tags/lulocal/<release id>", their display names, and the applications an environment runs.

#include <rapidjson/fwd.h>

#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class GitIndex;
class GitRepository;
class TCore;
class TStream;
class TWebResponse;

// The short form of a local release's reference before its release id: the requests' "tagid".
inline constexpr std::string_view LocalReleasePrefix = "lulocal/";

// "branch_display" when not empty, else "branch"; then "/" and "tag_name". Absent members read empty.
std::string ReleaseDisplayName(const rapidjson::Value& element);
// The display name of a tag message; a message that is no JSON object throws its JSON error.
std::string ReleaseDisplayNameFromMessage(const std::string& message);
// The display name of the release whose tag object has the id; throws GitError for a missing tag.
std::string ReleaseDisplayNameOfTag(const GitRepository& repository, const std::string& releaseId);

// What the archive writer reads: the central repository, an index holding the release tree and the
// tag message; handed to the producer of the streamed reply.
struct ReleaseZipSource {
  std::shared_ptr<GitRepository> Repository;
  std::shared_ptr<GitIndex> Index;
  std::string Message;
};

// The local release of the tag id ("lulocal/<release id>") as a ZIP archive written while it is
// sent. Throws "Invalid tagid: <tag id>" without the prefix, GitError for a missing release.
TWebResponse CreateApplicationReleaseZipFromTagId(const std::string& tagId, TCore& core);
// Every file of the index in index order, then ".git/lu/tag-metadata.txt" with the tag message; one
// modification time (now, UTC), deflate at the maximum level, ZIP64 records, sizes after the data.
void WriteApplicationReleaseZip(const ReleaseZipSource& source, TStream* output);

}  // namespace DudizezAzevoz
