// The merge an update runs, beside git in the same run: two commits of F files, each changing 50
// files of its own and the same 3 text files in the same line, merged by MergeWorkspaceCommits and
// by `git merge-tree --write-tree`. Every merged file but the 3 is checked against git's tree, the 3
// against `git merge-file -p -L Mine -L Base -L Theirs`. Prints each round, the medians and the ratio.
//   build/bench/workspace_merge_bench [--files N] [--rounds N]

#include "BackendLib/superadmin/WorkspaceBenchFiles.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/UWorkspaceMerge.h"
#include "text/UStringRoutines.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <git2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
namespace fs = std::filesystem;

using lu_bench::Fail;
using lu_bench::Median;
using workspace_bench::FileName;
using workspace_bench::Shell;
using workspace_bench::TimeSeconds;
using workspace_bench::WriteFile;

namespace {

// Three lines, of which only the first depends on the side. Two sides with different labels
// therefore conflict in line one, while the body, which carries the file's number, keeps files
// distinct.
std::string Text(int i, const std::string& first) { return first + "\n" + workspace_bench::FileBody(i) + "\nend\n"; }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 5000, rounds = 5;
  // Options come in pairs; a last option without its value is ignored, as is an unknown name
  // together with its value.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  // Declared before the core, so the folder is deleted only after the core is gone.
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  lu_test::TCoreOnRoot core(root, atWebLive, R"({"DefaultEnvironment": "_legacy"})");
  core->UserSession.SuperAdminUserName = "root";
  core->SetWorkspace("_none", "", "");

  const std::string workspace = "root/ws1";
  const std::string folder = root + "workspaces/" + workspace + "/";
  const std::string repository = root + "repo.git";
  // The index file lies outside the workspace folder, so "add -A" does not commit it.
  const workspace_bench::TBareRepository bareRepository(repository, root + "bench-index");
  const std::string& git = bareRepository.Git;
  const auto commitFolder = [&](const std::string& parent) { return bareRepository.CommitFolder(folder, parent, "c"); };
  for (int i = 0; i < files; ++i) WriteFile(folder + FileName(i), Text(i, "base"));
  const std::string base = commitFolder("");
  // Builds one side's commit on the base, which makes the base the merge base of both.
  const auto side = [&](const std::string& label, int offset) {
    // Puts every file back to the base text first; otherwise the second side would also carry the
    // first side's changes.
    for (int i = 0; i < files; ++i) WriteFile(folder + FileName(i), Text(i, "base"));
    for (int i = 0; i < 3; ++i) WriteFile(folder + FileName(i), Text(i, label));
    // Mine changes files 100 to 149 and theirs 200 to 249, so these merge without conflict. They
    // lie within the base from 250 files on.
    for (int i = 0; i < 50; ++i) WriteFile(folder + FileName(offset + i), Text(offset + i, label));
    return commitFolder(base);
  };
  const std::string ours = side("mine", 100), theirs = side("theirs", 200);
  Shell(git + " update-ref refs/heads/" + workspace + " " + ours);

  // What git merges: its tree, and its text merges of the 3 files.
  std::map<std::string, std::string> expected;
  // RunShell and not Shell, because merge-tree exits with 1 on conflicts, which are wanted here.
  // The tree's id is the first line of the output, 40 characters, with the report on conflicts
  // after it.
  const std::string gitTree =
      lu_test::TrimmedLine(lu_test::RunShell(git + " merge-tree --write-tree " + ours + " " + theirs)).substr(0, 40);
  for (const std::string& line : SplitString(Shell(git + " ls-tree -r " + gitTree), "\n"))
    expected[line.substr(line.find('\t') + 1)] = line.substr(12, 40);
  // The tree of merge-tree holds these files with conflict markers labelled by the commit ids, so
  // their entries are replaced by merges under the labels Mine, Base and Theirs.
  for (int i = 0; i < 3; ++i) {
    WriteFile(root + "mf/m", Text(i, "mine"));
    WriteFile(root + "mf/b", Text(i, "base"));
    WriteFile(root + "mf/t", Text(i, "theirs"));
    // merge-file returns the number of conflicts as its exit status, so this too must not go
    // through Shell.
    WriteFile(root + "mf/r", lu_test::RunShell("git merge-file -p -L Mine -L Base -L Theirs " + root + "mf/m " + root +
                                               "mf/b " + root + "mf/t"));
    // Without -w this only computes the blob's id, which is all the comparison needs.
    expected[FileName(i)] = lu_test::TrimmedLine(Shell(git + " hash-object " + root + "mf/r"));
  }

  std::vector<double> ourTimes, gitTimes;
  // Opening the repository and looking up the commits happens anew each round, outside the timed
  // part.
  for (int round = 0; round < rounds; ++round) {
    GitRepository repo;
    OpenWorkspaceRepository(core->CoreGit(), repo, workspace, 1);
    GitCommit mine, other;
    { GitResult found = mine.lookup(repo, ParseGitOid(ours)); }
    { GitResult found = other.lookup(repo, ParseGitOid(theirs)); }
    std::map<std::string, std::string> merged;
    // Lives outside the timed lambda, so that reading its entries is not measured.
    GitIndex result;
    ourTimes.push_back(
        TimeSeconds([&] { result = MergeWorkspaceCommits(*core, repo, mine, other, DefaultMergeOptions()); }));
    // Path and blob id decide, so a file in conflict has to be in the index with its marked text
    // as the blob, not as separate versions of the sides.
    for (const git_index_entry* entry : result.entries()) merged[entry->path] = GitOidToString(entry->id);
    TakeCollectedLogMessages();
    // Git's time includes starting the process, ours is a call within this one.
    gitTimes.push_back(
        TimeSeconds([&] { lu_test::RunShell(git + " merge-tree --write-tree " + ours + " " + theirs); }));
    // Comparing whole maps catches a missing or surplus file as well as a differing one.
    if (merged != expected) Fail("the merged files differ from git's");
    std::printf("round %d: MergeWorkspaceCommits %.3f s, git merge-tree %.3f s\n", round + 1, ourTimes.back(),
                gitTimes.back());
  }
  // The trailing underscores keep these apart from the commit id and the command string of the
  // same names.
  const double ours_ = Median(ourTimes), git_ = Median(gitTimes);
  std::printf("files %d: MergeWorkspaceCommits median %.3f s, git merge-tree --write-tree median %.3f s, ratio %.2f\n",
              files, ours_, git_, ours_ / git_);
  return 0;
}
