#pragma once

// The three-way merge of two commits of a workspace: application files merged by a child data
// server, text files line by line, the build file by its own rules; every other conflict fails.

#include "service/UGit.h"

#include <git2/merge.h>

namespace DudizezAzevoz {

class TCore;

// libgit2's merge options and file-merge options as libgit2 initialises them.
git_merge_options DefaultMergeOptions();
git_merge_file_options DefaultMergeFileOptions();

// The merged index of ours and theirs, also made the repository's index. The working folder is not
// written, except its ".lu/buildver.txt" when the merged build file names an installed build.
GitIndex MergeWorkspaceCommits(TCore& core, const GitRepository& repository, const GitCommit& ours,
                               const GitCommit& theirs, const git_merge_options& options);

// The program file of the installed build the text names. The text comes from a branch, so it must
// name one installed build folder: else "Build version changed, but the new version is not
// installed: " + text.
std::string InstalledBuildExecutable(TCore& core, const std::string& build);

}  // namespace DudizezAzevoz
