// What a developer waits for when releasing: CreateApplicationRelease of a workspace holding an
// application file of about 100,000 document nodes and 1,000 other files to a file:// remote, beside
// git doing the same steps on a clone of the same branch in the same run: `git status` of the
// working folder against the head, `git tag -a`, `git push` of the tag to its own file:// remote and
// `git hash-object -t tag -w` of the local release's tag text. Both remotes hold the branch already,
// as after the workspace's last commit. The trees of both local releases are checked against
// `git rev-parse <commit>^{tree}`. Prints each round with our phases, the medians and the ratio.
//   build/bench/release_creation_bench [--files N] [--attributes N] [--rounds N]

#include "BackendLib/service/GitPeer.h"
#include "BackendLib/superadmin/WorkspaceBenchFiles.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <git2.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using namespace git_peer;
using lu_bench::Fail;
using workspace_bench::WriteFile;
namespace fs = std::filesystem;

namespace {

// The command's output line.
std::string Shell(const std::string& command) { return lu_test::TrimmedLine(workspace_bench::Shell(command)); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  int files = 1000, attributes = 1042, rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--files")) files = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--attributes")) attributes = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  SetUUIDSeed(FixedUUIDSeed());
  const std::string remote = root + "remote.git", peerRemote = root + "peer-remote.git";
  WriteFile(root + "databases/remotes.json", "[\"file://" + remote + "\"]");
  lu_test::TCoreOnRoot core(root, atWebLive, R"({"DefaultEnvironment": "_legacy"})");
  core->UserSession.SuperAdminUserName = "root";
  core->SetWorkspace("_none", "", "");
  TSuperAdmin console(core.get());

  const std::string workspace = "root/ws1";
  const std::string folder = root + "workspaces/" + workspace + "/";
  const std::string repository = root + "repo.git";
  const std::string clone = root + "clone/";
  // A release needs at least one module.
  const std::string application =
      lu_test::ChangedApplicationBytes(lu_test::ApplicationWithAttributes(attributes), [](TApplication& changed) {
        changed.Modules.Modules.push_back(TModuleSettings{TUID(0x40D, 1), "bench", "Bench", "", "", ""});
      });
  WriteFile(folder + "app.lup", application);
  WriteFile(folder + ".lu/buildver.txt", "b1");
  workspace_bench::WriteTextFiles(folder, files);
  fs::create_directories(folder + ".git/lu");
  const workspace_bench::TBareRepository bareRepository(repository, folder + ".git/bench-index");
  const std::string& git = bareRepository.Git;
  std::string tree;
  const std::string commit = bareRepository.CommitFolder(folder, "", "head", &tree);
  Shell(git + " update-ref refs/heads/" + workspace + " " + commit);
  fs::remove(folder + ".git/bench-index");
  WriteFile(folder + ".git/lu/remote.txt", "ws1|file://" + remote);
  for (const std::string& bare : {remote, peerRemote}) {
    Shell("git init -q --bare " + lu_test::Quoted(bare));
    Shell(git + " push -q " + lu_test::Quoted(bare) + " refs/heads/" + workspace + ":refs/heads/ws1");
  }
  Shell("git clone -q --branch " + workspace + " " + lu_test::Quoted(repository) + " " + lu_test::Quoted(clone));
  std::printf("%d files beside an application of %zu bytes (%d attributes)\n", files, application.size(), attributes);

  std::vector<double> ours, theirs;
  for (int round = 0; round < rounds; ++round) {
    const std::string name = "v" + std::to_string(round);
    // Our phases, timed apart on a release of their own, then the whole request.
    double modifications = 0, tagging = 0, pushing = 0, local = 0;
    {
      const std::string phaseName = "p" + std::to_string(round);
      auto start = std::chrono::steady_clock::now();
      if (console.HasLocalModifications(workspace)) Fail("the workspace has changes");
      modifications = Seconds(start);
      GitRepository repo;
      OpenWorkspaceRepository(core->CoreGit(), repo, workspace, 1);
      start = std::chrono::steady_clock::now();
      git_oid tag;
      GitTag::create_annotation(tag, repo, ParseGitOid(commit), "lu/ws1/" + phaseName, "create tag",
                                console.CommitAuthorSignature());
      tagging = Seconds(start);
      start = std::chrono::steady_clock::now();
      GitRemote gitRemote(repo, console.GetRemoteSettings("file://" + remote));
      GitPushOptions options;
      options.only_new_reference();
      { GitResult pushed = gitRemote.push_tag(repo, tag, "lu/ws1/" + phaseName, options); }
      pushing = Seconds(start);
      start = std::chrono::steady_clock::now();
      console.CreateLocalReleaseFromTag("file://" + remote, "ws1", GitOidToString(tag));
      local = Seconds(start);
    }
    auto start = std::chrono::steady_clock::now();
    console.CreateApplicationRelease(workspace, name);
    const double our = Seconds(start);

    WriteFile(root + "tag-text.txt", "object " + tree + "\ntype tree\ntag lulocal/tree/" + tree +
                                         "\ntagger *lu <*lu> 1715065230 +0000\n\n{\"version\":7,\"tag_name\":\"" +
                                         name + "\"}");
    start = std::chrono::steady_clock::now();
    if (!Git({"-C", clone, "status", "--porcelain"}, {}, root + "status.txt")) Fail("git status failed");
    if (!ReadWhole(root + "status.txt").empty()) Fail("git sees changes");
    if (!Git({"-C", clone, "-c", "user.name=root", "-c", "user.email=root", "tag", "-a", "-m", "create tag",
              "lu/ws1/" + name}))
      Fail("git tag failed");
    if (!Git({"-C", clone, "push", "-q", peerRemote, "refs/tags/lu/ws1/" + name})) Fail("git push failed");
    if (!Git({"-C", clone, "hash-object", "-t", "tag", "-w", "--stdin"}, root + "tag-text.txt", root + "tag.txt"))
      Fail("git hash-object failed");
    const double peer = Seconds(start);
    ours.push_back(our);
    theirs.push_back(peer);
    std::printf("round %d: ours %.3f s (modifications %.3f, tag %.4f, push %.3f, local release %.4f), git %.3f s\n",
                round, our, modifications, tagging, pushing, local, peer);
  }

  // Every local release names the branch's tree, as git reads it.
  const std::string gitTree = Shell(git + " rev-parse " + commit + "^{tree}");
  const std::string releases = Shell(git + " for-each-ref --format='%(objectname)' refs/tags/lulocal/");
  size_t count = 0;
  for (size_t at = 0; at + 40 <= releases.size(); at += 41, ++count)
    if (Shell(git + " rev-parse " + releases.substr(at, 40) + "^{tree}") != gitTree) Fail("a release's tree differs");
  if (count != static_cast<size_t>(2 * rounds)) Fail("not every release was made");
  if (Shell("git --git-dir=" + lu_test::Quoted(remote) + " for-each-ref refs/tags/ | wc -l") !=
      std::to_string(2 * rounds))
    Fail("not every tag reached the remote");
  const double ourMedian = Median(ours), peerMedian = Median(theirs);
  std::printf("median: ours %.3f s, git %.3f s, ratio %.2fx (target at most 2.0x)\n", ourMedian, peerMedian,
              ourMedian / peerMedian);
  return 0;
}
