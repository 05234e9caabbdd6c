#pragma once

// The clean-up of local releases that nothing uses any more.

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class GitRepository;

// The release ids of the environments' "refs/tags/luenv/<name>" references; a missing one is skipped.
void AddEnvironmentReleaseIds(const GitRepository& repository, const std::vector<std::string>& environments,
                              std::set<std::string>& ids);
// The release id of every "workspaces/<user>/<workspace>/.lu/baseapp.txt": the text after its last
// ":" without "lulocal/". A file of another form throws "Base app should consist of name and
// reference to release".
void AddWorkspaceBaseReleaseIds(const std::string& configRoot, std::set<std::string>& ids);
// The whole text of every "envtagid.txt" below "datax/_instances/".
void AddInstanceEnvTagIds(const std::string& configRoot, std::set<std::string>& ids);

// Deletes every "refs/tags/lulocal/<id>" whose id is not used, calling deleted after each deletion,
// and makes the missing references of the used ids. A used reference is never touched, so a failure
// half-way leaves every used release reachable. An id that is no object id throws before anything
// is changed.
void DeleteUnusedReleaseReferences(const GitRepository& repository, const std::set<std::string>& used,
                                   const std::function<void(const std::string& id)>& deleted);

}  // namespace DudizezAzevoz
