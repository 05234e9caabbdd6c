/*
 * Composes the one-line description of the open application state and reads the branch and remote
 * recorded for a workspace. The configuration mode decides the source: a workspace joins its
 * remote file with the generation number of its head, while an environment takes its values from
 * the JSON message of its tag.
 */
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/streams/UFileToString.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <git2.h>

#include <string>

namespace DudizezAzevoz {

WorkspaceRemote ReadWorkspaceRemote(const TCoreGit& git, const std::string& name) {
  const std::string file = GetWorkspaceDirectory(git, name, 0) + ".git/lu/remote.txt";
  WorkspaceRemote result;
  if (!FileExists(file)) return result;
  // Through the stream: a remote file that is there but cannot be read fails instead of naming no remote.
  const std::string text = Trim(FileToBytes(file));
  // Splits at the first bar: "main|origin" gives branch "main" and remote "origin", and a later
  // bar stays in the remote. Text without a bar counts as no remote.
  const size_t bar = text.find('|');
  if (bar == std::string::npos) return result;
  result.branch = text.substr(0, bar);
  result.remote = text.substr(bar + 1);
  return result;
}

namespace {

// A missing key reads as empty, so an incomplete tag message leaves a gap in the description
// instead of failing.
std::string ValueOr(const TStringMap& map, const std::string& key) {
  const auto found = map.find(key);
  return found == map.end() ? std::string() : found->second;
}

}  // namespace

std::string DescribeApplicationVersion(const TCoreGit& git) {
  const TCore& core = git.Core();
  switch (core.ConfigurationMode()) {
    case cmLegacy:
      return "legacy";
    case cmWorkspace: {
      const std::string workspace = core.Workspace();
      const WorkspaceRemote remote = ReadWorkspaceRemote(git, workspace);
      GitRepository repository;
      OpenWorkspaceRepository(git, repository, "", 1);
      const uint64_t number = GenerationNumber(repository, WorkspaceHeadId(repository, workspace), 0);
      // Workspace "a%2Fb" at generation 12 with remote text "main|origin" reads "a/b, r12 @ main
      // (origin)".
      return URLDecode(workspace) + ", r" + UIntToStrOptSep(number, "") + " @ " + remote.branch + " (" +
             remote.remote + ")";
    }
    case cmEnvironment: {
      GitRepository repository;
      OpenWorkspaceRepository(git, repository, "", 1);
      const GitTag tag = GitTag::lookup(repository, ParseGitOid(core.EnvTagID()));
      const TStringMap values = ParseJSONToStringMap(tag.message());
      return ValueOr(values, "tag_name") + ", r" + ValueOr(values, "commit_revision") + " @ " +
             ValueOr(values, "branch") + " (" + ValueOr(values, "remote") + ")";
    }
    case cmInstance:
      return "TODO-instance";
  }
  throw lu::exception("unknown configuration.");
}

}  // namespace DudizezAzevoz
