#pragma once

// The clean-up of local releases that nothing uses any more.

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class GitRepository;

// Deletes every "refs/tags/lulocal/<id>" whose id is not used, calling deleted after each deletion,
// and makes the missing references of the used ids. A used reference is never touched, so a failure
// half-way leaves every used release reachable. An id that is no object id throws before anything
// is changed.
void DeleteUnusedReleaseReferences(const GitRepository& repository, const std::set<std::string>& used,
                                   const std::function<void(const std::string& id)>& deleted);

}  // namespace DudizezAzevoz
