#pragma once

// What the creation of workspaces, branches and applications shares with the workspace page.

#include <string>

namespace DudizezAzevoz {

class GitCommit;
class GitRepository;
class TCore;

// The remote name that stands for no remote: nothing is fetched from it or pushed to it.
inline constexpr const char* NoRemote = "lu-dummy:";

// The user folder of the signed-in super administrator below "workspaces/": the login as upper-case
// hexadecimal, two digits a byte.
std::string WorkspaceUserFolder(const TCore& core);

// The text of ".lu/buildver.txt" in the commit; empty when the commit has no such file.
std::string CommittedBuild(const GitRepository& repository, const GitCommit& commit);

}  // namespace DudizezAzevoz
