// Commits and updates of workspaces against file:// remotes, the merge of two commits, reverts and the
// recovery, judged by Debian's git on the shared repository and the remotes.

#include "superadmin/UWorkspaceMerge.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/GitRemotes.h"
#include "fixtures/dataserver/ApplicationVersions.h"
#include "fixtures/service/LocalSshServer.h"
#include "fixtures/service/ServiceTesting.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "fixtures/superadmin/WorkspaceConsole.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceCreation.h"

#include <git2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::HasSubstr;

using TFiles = std::map<std::string, std::string>;

std::string Quote(const std::string& text) { return lu_test::core::Quoted(text); }

// All workspaces of a test share one repository, `RepoGit()`, where each has the branch
// "user/name", and each has a working folder of its own. The helpers change files in the folder,
// run console tasks, and read the results back with the git program, so that the code under test
// does not judge itself.
class WorkspaceCommits : public lu_test::WorkspaceConsoleTest {
 protected:
  void SetUp() override {
    WorkspaceConsoleTest::SetUp();
    // README.txt has several lines so that two sides can edit it in different places. keep.json is
    // the second file, for changes and deletions that do not touch the first.
    lu_test::PushBranch(Remote, "dev", {{"README.txt", "one\ntwo\nthree\n"}, {"keep.json", "{}"}});
  }

  std::string Name(const std::string& name) const { return User + "/" + name; }
  void Open(const std::string& name) { FConsole->CreateWorkspace(name, RemoteUrl, "dev"); }
  void Write(const std::string& name, const std::string& path, const std::string& text) const {
    WriteRootFile("workspaces/" + Name(name) + "/" + path, text);
  }
  std::string Read(const std::string& name, const std::string& path) const {
    return lu_test::ReadText(Folder(name) + path);
  }
  std::string LocalBranch(const std::string& name) const {
    // The command prints the 40 digits of the commit id and a line break; the cut drops the break
    // so that ids can be compared and put into commands.
    return lu_test::Git({"--git-dir", RepoGit(), "rev-parse", "refs/heads/" + Name(name)}).substr(0, 40);
  }
  std::string RemoteBranch() const { return lu_test::Git({"--git-dir", Remote, "rev-parse", "refs/heads/dev"}).substr(0, 40); }
  // The folder's differences from the workspace's branch as git sees them: changed, deleted and
  // untracked files.
  std::string Status(const std::string& name) const {
    // An index file of its own keeps this check from touching the one the workspace works with.
    const std::string git = "GIT_INDEX_FILE=" + Quote(Folder(name) + ".git/status-index") +
                            " git --git-dir=" + Quote(RepoGit()) + " --work-tree=" +
                            Quote(Folder(name)) + " ";
    // `read-tree` fills the index without file times, so the refresh is needed or unchanged files
    // would be listed as modified. It is followed by ";" and not "&&" because it reports failure
    // whenever a file really differs.
    return lu_test::Shell(git + "read-tree refs/heads/" + Name(name) + " && " + git + "update-index -q --refresh; " +
                          git + "diff-files --name-status && " + git + "ls-files --others");
  }
  // Commits the files onto the remote branch by git in a clone of its own; the new head.
  std::string PushToRemote(const TFiles& files, const std::string& message = "remote change") {
    const std::string work = Root() + "remote-work";
    // Each call starts from a new clone of the remote's present head, so the push is a plain
    // fast-forward. The files are added or overwritten; none can be deleted this way. The clone
    // stays behind after the call, and the update test goes on working in it.
    fs::remove_all(work);
    lu_test::Git({"clone", "-q", "--branch", "dev", RemoteUrl, work});
    for (const auto& [path, text] : files) WriteRootFile("remote-work/" + path, text);
    lu_test::Git({"-C", work, "add", "-A"});
    lu_test::Git({"-C", work, "commit", "-q", "-m", message});
    lu_test::Git({"-C", work, "push", "-q", "origin", "HEAD:refs/heads/dev"});
    return RemoteBranch();
  }
  std::string Commit(const std::string& name, const std::string& message = "change") {
    return Task("git-commit", {{"name", Name(name)}, {"message", message}});
  }
  std::string Update(const std::string& name) { return Task("git-update", {{"name", Name(name)}}); }
  // Compares whole lines, so a line with a further prefix does not count as a match.
  static bool Logged(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

TEST_F(WorkspaceCommits, CommitPublishesFirstAndAStaleWorkspaceUpdatesBeforeItCommits) {
  Open("a");
  Open("b");
  Write("a", "README.txt", "one\nTWO\nthree\n");
  Write("a", "added.txt", "new\n");
  // The blanks around the text and the final line break must reach the commit unchanged. In the
  // log format the author follows the message directly and lands on a new line only thanks to that
  // break.
  const std::string message = "  edited README \n";
  EXPECT_EQ(Commit("a", message), R"({"success":true})");
  EXPECT_EQ(LocalBranch("a"), RemoteBranch());
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "log", "-1", "--format=%B%an <%ae>", "dev"}),
            message + "root <root>\n");

  // b lags behind: its push is refused, its branch stays, the commit of its folder waits for an update.
  const std::string before = LocalBranch("b");
  Write("b", "keep.json", "{\"b\":1}");
  // A stale workspace is an ordinary reply with "needsupdate", not an exception.
  EXPECT_EQ(Commit("b"), R"({"success":false,"needsupdate":true})");
  EXPECT_EQ(LocalBranch("b"), before);
  // The one commit is the one published from "a". It does not touch keep.json, so the uncommitted
  // edit in "b" survives the update and can be committed next.
  EXPECT_EQ(Update("b"), R"({"success":true,"numcommits":1})");
  EXPECT_EQ(Read("b", "README.txt"), "one\nTWO\nthree\n");
  EXPECT_EQ(Read("b", "added.txt"), "new\n");
  EXPECT_EQ(Read("b", "keep.json"), "{\"b\":1}");
  EXPECT_EQ(LocalBranch("b"), RemoteBranch());
  EXPECT_EQ(Commit("b"), R"({"success":true})");
  EXPECT_EQ(LocalBranch("b"), RemoteBranch());
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "show", "dev:keep.json"}), "{\"b\":1}");
  // The reflog lists the newest entry first, and "commit" with its line break is 7 characters
  // long.
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "reflog", "show", "--format=%gs", "refs/heads/" + Name("b")}).substr(0, 7),
            "commit\n");
  lu_test::Git({"--git-dir", RepoGit(), "fsck", "--strict"});
  lu_test::Git({"--git-dir", Remote, "fsck", "--strict"});
}

TEST_F(WorkspaceCommits, CommitRefusals) {
  Open("a");
  // An empty build file does not stop a commit; it only leads to a warning in the log.
  Write("a", ".lu/buildver.txt", "");
  Write("a", "x.txt", "x");
  EXPECT_EQ(Commit("a"), R"({"success":true})");
  EXPECT_TRUE(Logged(TakeCollectedLogMessages(), "Warning: No build selected."));
  const std::string head = LocalBranch("a");
  // Both rows must leave the branch where it is. The first message consists only of blanks, tabs
  // and line breaks; the second is valid, but the folder matches the last commit.
  struct {
    const char* name;
    std::string message;
    const char* error;
  } rows[] = {
      {"blanks and line breaks", " \r\n\t \n", "Please enter a commit message."},
      {"nothing changed", "again", "No modifications. Nothing to commit."},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(ErrorText<std::exception>([&] { Commit("a", row.message); }), row.error) << row.name;
    EXPECT_EQ(LocalBranch("a"), head) << row.name;
  }
  // The earlier warning was already taken out of the log, so this one was logged by a commit that
  // was then refused.
  EXPECT_TRUE(Logged(TakeCollectedLogMessages(), "Warning: No build selected."));

  // A real change, so that the refusals below cannot be explained by having nothing to commit.
  Write("a", "x.txt", "y");
  // The file is empty: its presence alone blocks the commit, and removing it clears the way to the
  // next check.
  Write("a", ".git/lu/index-recovery", "");
  EXPECT_EQ(ErrorText<std::exception>([&] { Commit("a"); }),
            "Workspace has a recovery index due to an earlier failed operation.");
  fs::remove(Folder("a") + ".git/lu/index-recovery");
  // The file holds the branch and the address, separated by "|". Commit and update report an
  // unreachable remote with the same message.
  Write("a", ".git/lu/remote.txt", "dev|file:///nowhere/unknown.git");
  EXPECT_EQ(ErrorText<std::exception>([&] { Commit("a"); }), "Repository or branch not found.");
  EXPECT_EQ(ErrorText<std::exception>([&] { Update("a"); }), "Repository or branch not found.");
  EXPECT_EQ(LocalBranch("a"), head);
}

// Another writer moves the local branch while the push is under way: the remote's post-receive hook
// does it, which needs a transport that runs hooks (Debian's sshd; libgit2's local one runs none).
// The commit fails with git's message, and the branch stays where the other writer put it.
TEST_F(WorkspaceCommits, ABranchMovedDuringThePushFailsTheCommitAndKeepsTheOtherWrite) {
  fs::create_directories(Root() + "sshd");
  fs::create_directories(Root() + "home/.ssh");
  lu_test::LocalSshServer server(Root() + "sshd");
  ASSERT_TRUE(server.Ready());
  // libgit2 reads known_hosts from the home folder: the test's own.
  lu_test::TScopedEnvironmentVariable home("HOME", Root() + "home");
  // The host key has to be in place before `CreateWorkspace`, the first step that connects to the
  // server.
  WriteRootFile("home/.ssh/known_hosts", server.KnownHostsLine());
  const std::string url = server.Url(Remote);
  // Ties the address to the key pair for logging in; the public key lies beside the private one,
  // with ".pub" added.
  WriteRootFile("databases/remotes.json", "[{\"url\": \"" + url + "\", \"pubkey_file\": \"" + server.ClientKey() +
                                              ".pub\", \"privkey_file\": \"" + server.ClientKey() + "\"}]");
  FConsole->CreateWorkspace("a", url, "dev");
  const std::string head = LocalBranch("a");
  // A commit with the same tree as the head and the head as its parent. It changes no file, so the
  // moved branch is the only thing that can make the commit fail.
  const std::string other =
      lu_test::Git({"--git-dir", RepoGit(), "commit-tree", head + "^{tree}", "-p", head, "-m", "other writer"}).substr(0, 40);
  const std::string hook = Remote + "/hooks/post-receive";
  // The hook runs inside the remote, where git sets `GIT_DIR`. It clears that and moves the branch
  // in the shared workspace repository, at a moment when the remote has taken the push and the
  // local branch is not yet updated.
  WriteRootFile("remotes/main.git/hooks/post-receive", "#!/bin/sh\nunset GIT_DIR\nexec git --git-dir=" + Quote(RepoGit()) +
                                                           " update-ref refs/heads/" + Name("a") + " " + other + "\n");
  // Git skips a hook that is not executable, and the test would then see an ordinary successful
  // commit.
  fs::permissions(hook, fs::perms::owner_all, fs::perm_options::add);

  Write("a", "README.txt", "pushed\n");
  const std::string error = ErrorText<std::exception>([&] { Commit("a"); });
  // The local branch is only replaced if it still has the value seen before the push, so the other
  // writer's commit is not overwritten.
  EXPECT_EQ(error, "Error: Git: -15/4: old reference value does not match");
  EXPECT_EQ(LocalBranch("a"), other);
  // The push is not taken back: after this failure the remote has the commit and the local branch
  // does not.
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "show", "dev:README.txt"}), "pushed\n") << "the remote took the push";
  lu_test::Git({"--git-dir", RepoGit(), "fsck", "--strict"});
}

TEST_F(WorkspaceCommits, UpdateCountsTheNewCommitsAndKeepsLocalChanges) {
  Open("a");
  Write("a", "local.txt", "mine\n");
  // With nothing new on the remote, the update succeeds with a count of 0 and leaves the untracked
  // file alone.
  EXPECT_EQ(Update("a"), R"({"success":true,"numcommits":0})");
  EXPECT_EQ(Read("a", "local.txt"), "mine\n");

  PushToRemote({{"r1.txt", "1"}});
  PushToRemote({{"r2.txt", "2"}});
  const std::string three = PushToRemote({{"README.txt", "one\ntwo\nthree\nfour\n"}});
  // The local edit adds a line at the top and the remote one adds a line at the bottom, so both
  // fit into one file without a conflict.
  Write("a", "README.txt", "zero\none\ntwo\nthree\n");
  // One for each of the three pushes above, although they arrive in a single update.
  EXPECT_EQ(Update("a"), R"({"success":true,"numcommits":3})");
  EXPECT_EQ(LocalBranch("a"), three);
  EXPECT_EQ(Read("a", "README.txt"), "zero\none\ntwo\nthree\nfour\n");
  EXPECT_EQ(Read("a", "local.txt"), "mine\n");
  EXPECT_EQ(Read("a", "r2.txt"), "2");
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "reflog", "show", "--format=%gs", "-1", "refs/heads/" + Name("a")}),
            "update\n");

  // A merge commit on the way.
  const std::string work = Root() + "remote-work";
  // Works in the clone left by the last push. "side" starts one commit before the head of "dev",
  // so merging it back needs a real merge commit.
  lu_test::Git({"-C", work, "checkout", "-q", "-b", "side", "HEAD~1"});
  WriteRootFile("remote-work/side.txt", "s");
  lu_test::Git({"-C", work, "add", "-A"});
  lu_test::Git({"-C", work, "commit", "-q", "-m", "side"});
  lu_test::Git({"-C", work, "checkout", "-q", "dev"});
  lu_test::Git({"-C", work, "merge", "-q", "--no-edit", "side"});
  lu_test::Git({"-C", work, "push", "-q", "origin", "HEAD:refs/heads/dev"});
  // With a merge on the way the update still goes through, but replies -1 in place of a count.
  EXPECT_EQ(Update("a"), R"({"success":true,"numcommits":-1})");
  EXPECT_EQ(Read("a", "side.txt"), "s");

  // The remote reset behind the local branch.
  lu_test::Git({"--git-dir", Remote, "update-ref", "refs/heads/dev", three + "~1"});
  const std::string head = LocalBranch("a");
  // The remote now points to a commit before the local head, so the branch could only follow it by
  // dropping a commit; the update refuses and leaves the branch alone.
  EXPECT_EQ(ErrorText<std::exception>([&] { Update("a"); }), "Your local commit is not an ancestor of the remote commit.");
  EXPECT_EQ(LocalBranch("a"), head);
}

// --- The merge of two commits ---

// A plain application file whose modules have these codes.
std::string ModulesApplication(const std::string& path, const std::vector<std::string>& codes) {
  // The callback changes nothing. The second step is there for the form of the bytes, which
  // differs from the one `WriteModulesApplication` leaves in the file.
  lu_test::WriteModulesApplication(path, codes);
  return lu_test::ChangedApplicationBytes(lu_test::ReadText(path), [](TApplication&) {}, "BPLN");
}

// Calls `MergeWorkspaceCommits` directly on commits that git has made in the shared repository,
// without a remote or an update task. The workspace "m" lends its folder: its build file decides
// which program merges applications, and an updated build text is written there.
class CommitMerge : public WorkspaceCommits {
 protected:
  void SetUp() override {
    WorkspaceCommits::SetUp();
    FConsole->CreateWorkspace("m", NoRemote, "");
  }
  // A commit of exactly these files on the parent, made by git.
  std::string MakeCommit(const TFiles& files, const std::string& parent) {
    const std::string work = Root() + "commit-work";
    // The folder is emptied here and the index is deleted below, so nothing from an earlier call
    // gets into the tree. An empty map gives a commit with an empty tree.
    fs::remove_all(work);
    fs::create_directories(work);
    for (const auto& [path, text] : files) WriteRootFile("commit-work/" + path, text);
    const std::string git = "GIT_INDEX_FILE=" + Quote(Root() + "commit-index") + " git --git-dir=" +
                            Quote(RepoGit()) + " --work-tree=" + Quote(work);
    lu_test::Shell("rm -f " + Quote(Root() + "commit-index") + " && " + git + " add -A");
    const std::string tree = lu_test::Shell(git + " write-tree").substr(0, 40);
    // The identity is set in the environment, so the commit does not depend on the git settings of
    // the machine. An empty parent makes a root commit. No branch is moved to the new commit.
    return lu_test::Shell("GIT_AUTHOR_NAME=t GIT_AUTHOR_EMAIL=t GIT_COMMITTER_NAME=t GIT_COMMITTER_EMAIL=t git --git-dir=" +
                          Quote(RepoGit()) + " commit-tree " + tree +
                          (parent.empty() ? "" : " -p " + parent) + " -m c")
        .substr(0, 40);
  }
  // The merge of the two sides made on a common base; the merged files by path.
  TFiles Merge(const TFiles& base, const TFiles& ours, const TFiles& theirs) {
    // Both sides get the same parent, which makes it their merge base.
    const std::string baseId = MakeCommit(base, "");
    const std::string oursId = MakeCommit(ours, baseId);
    const std::string theirsId = MakeCommit(theirs, baseId);
    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, Name("m"), 1);
    GitCommit mine, other;
    { GitResult found = mine.lookup(repository, ParseGitOid(oursId)); }
    { GitResult found = other.lookup(repository, ParseGitOid(theirsId)); }
    GitIndex index = MergeWorkspaceCommits(*FCore, repository, mine, other, DefaultMergeOptions());
    TFiles merged;
    // The merge result is an index and not a checkout, so the files are read back from the blobs
    // its entries name.
    for (const git_index_entry* entry : index.entries()) {
      GitBlob blob;
      blob.lookup(repository, entry->id);
      // The size is passed along, so content with zero bytes is not cut short.
      merged[entry->path] = std::string(static_cast<const char*>(git_blob_rawcontent(blob.ptr())),
                                        static_cast<size_t>(git_blob_rawsize(blob.ptr())));
    }
    // Kept so that a test can give the same two commits to git's own merge. They are set only
    // after a merge that did not throw.
    FLastOurs = oursId;
    FLastTheirs = theirsId;
    return merged;
  }
  std::string GitMergeFile(const std::string& base, const std::string& ours, const std::string& theirs) {
    WriteRootFile("mf/base", base);
    WriteRootFile("mf/ours", ours);
    WriteRootFile("mf/theirs", theirs);
    const std::string folder = Root() + "mf/";
    // `merge-file` exits with the number of conflicts, so "; true" keeps a file with conflicts
    // from looking like a failed command.
    return lu_test::Shell("git merge-file -p -L Mine -L Base -L Theirs " + Quote(folder + "ours") + " " +
                          Quote(folder + "base") + " " + Quote(folder + "theirs") + "; true");
  }
  // A build whose program copies "mine" to "result" after recording its arguments, or fails.
  void MakeMergingBuild(const std::string& name, int exitCode, bool writeResult) {
    // `MakeBuild` lays out an ordinary build first, and its program is then replaced by the
    // script.
    MakeBuild(name, "lu~" + name, {"", "Warning: child says no\n", exitCode});
    const std::string script = Builds() + name + "/bin/Lumora";
    // The script appends each argument as a line to "starts.txt" in the folder above its own, so
    // several starts add up and each copy of the script records in its own place. Then it prints
    // the prepared error text. The fourth argument is expected to be "mine=" and the sixth
    // "result=", with the prefixes stripped before copying.
    lu_test::WriteText(script, "#!/bin/sh\nd=\"$(dirname \"$0\")\"\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> "
                      "\"$d/../starts.txt\"\ncat \"$d/err.txt\" >&2\n" +
                          std::string(writeResult ? "cp \"${4#mine=}\" \"${6#result=}\"\n" : "") + "exit " +
                          std::to_string(exitCode) + "\n");
  }

  std::string FLastOurs, FLastTheirs;
};

TEST_F(CommitMerge, SettlesEachKindOfConflictByItsRules) {
  const std::string base = "a\nb\nc\nd\ne\n", ours = "a\nB1\nc\nd\ne\n", theirs = "a\nB2\nc\nd\nE\n";
  // No conflict: git's own merge gives the same tree, nothing is logged.
  {
    // Ours edits x.txt while theirs edits y.bin and adds z.json, so no path is changed on both
    // sides.
    const TFiles merged = Merge({{"x.txt", base}, {"y.bin", "1"}}, {{"x.txt", "0\n" + base}, {"y.bin", "1"}},
                                {{"x.txt", base}, {"y.bin", "2"}, {"z.json", "{}"}});
    EXPECT_EQ(merged, (TFiles{{"x.txt", "0\n" + base}, {"y.bin", "2"}, {"z.json", "{}"}}));
    EXPECT_TRUE(TakeCollectedLogMessages().empty());
    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
    const std::string gitTree = lu_test::Git({"--git-dir", RepoGit(), "merge-tree", "--write-tree", FLastOurs, FLastTheirs}).substr(0, 40);
    // Committing the merged files again turns them into a tree. Equal tree ids mean equal names,
    // modes and contents, so one comparison covers the whole result.
    const std::string ourTree = MakeCommit(merged, "");
    EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "rev-parse", ourTree + "^{tree}"}).substr(0, 40), gitTree);
  }
  // A text conflict, also in capitals: markers as git's merge-file writes them.
  {
    const TFiles merged = Merge({{"T.TXT", base}}, {{"T.TXT", ours}}, {{"T.TXT", theirs}});
    // The expected text comes from git itself, so the place and the labels of the markers are
    // compared along with the lines that merged cleanly.
    EXPECT_EQ(merged.at("T.TXT"), GitMergeFile(base, ours, theirs));
    EXPECT_THAT(merged.at("T.TXT"), HasSubstr("<<<<<<< Mine"));
    EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: There are unresolved conflicts in T.TXT."});
  }
  // The build file takes the upstream text; the program runs from no build, so nothing is written.
  {
    // A text that occurs on none of the three sides, so any write to the folder's file would show
    // below.
    Write("m", ".lu/buildver.txt", "old");
    const TFiles merged = Merge({{".lu/buildver.txt", "b0"}}, {{".lu/buildver.txt", "b1"}}, {{".lu/buildver.txt", "b2"}});
    EXPECT_EQ(merged.at(".lu/buildver.txt"), "b2");
    EXPECT_EQ(TakeCollectedLogMessages(),
              (std::vector<std::string>{"Warning: Build version had a conflict, upstream one has been used.",
                                        "Warning: ignoring updated build specification: b2."}));
    EXPECT_EQ(Read("m", ".lu/buildver.txt"), "old");
  }
  // Long enough for git's rename detection to pair the moved file with its old path.
  std::string lines;
  for (int i = 0; i < 40; ++i) lines += "line " + std::to_string(i) + "\n";
  struct {
    const char* name;
    TFiles base, ours, theirs;
    std::string error;
    // The whole log expected after the refusal, not just one line of it. Of these rows only the
    // image logs something before the merge fails.
    std::vector<std::string> log;
  } refused[] = {
      // libgit2's conflict iterator groups the stages by path, so the moved side comes as a path of
      // its own: the first in path order fails the merge.
      {"rename with conflict", {{"r.txt", lines + "end\n"}}, {{"moved.txt", lines + "mine\n"}},
       {{"r.txt", lines + "theirs\n"}}, "Add/add or delete/modify on file: moved.txt", {}},
      {"image", {{"i.png", "1"}}, {{"i.png", "2"}}, {{"i.png", "3"}}, "Conflict in non application file.",
       {"Error: GitConflict: i.png."}},
      {"add/add", {}, {{"n.txt", "1"}}, {{"n.txt", "2"}}, "Add/add or delete/modify on file: n.txt", {}},
      {"delete/modify", {{"d.txt", base}}, {}, {{"d.txt", ours}}, "Add/add or delete/modify on file: d.txt", {}},
  };
  // The log is taken in each round, so a line left by one row cannot count for the next.
  for (const auto& row : refused) {
    EXPECT_EQ(ErrorText<std::exception>([&] { Merge(row.base, row.ours, row.theirs); }), row.error) << row.name;
    EXPECT_EQ(TakeCollectedLogMessages(), row.log) << row.name;
  }
}

TEST_F(CommitMerge, AnUpdatedBuildMustBeInstalledAndTheFoldersBuildMerges) {
  MakeBuild("b1", "lu~b1");
  // The merging script is "b2", while the program runs from "b1", so the starts recorded in a
  // folder tell which of them was used.
  MakeMergingBuild("b2", 0, true);
  RunFromBuild("b1");
  Write("m", ".lu/buildver.txt", "b1");
  // Installed: written into the folder.
  EXPECT_EQ(Merge({{".lu/buildver.txt", "b1"}}, {{".lu/buildver.txt", "b1"}}, {{".lu/buildver.txt", "b2"}})
                .at(".lu/buildver.txt"),
            "b2");
  EXPECT_EQ(Read("m", ".lu/buildver.txt"), "b2");
  TakeCollectedLogMessages();
  // A text that names no installed build, or a program outside "builds/": refused, nothing started.
  for (const std::string& build : std::vector<std::string>{"missing", "../../workspaces/" + User + "/m/fake", "b1/../b2"}) {
    // A program planted in the workspace folder, where the second text leads when read as a path.
    // Had it run, it would have left a file "started", which the end of the test looks for.
    Write("m", "fake/bin/Lumora", "#!/bin/sh\ntouch started\n");
    // a.lup conflicts as well, so passing the build check would lead on to starting a merge
    // program. "b1/../b2" is refused although it resolves to an installed build: the text has to
    // be a folder name, not a path.
    EXPECT_EQ(ErrorText<std::exception>([&] {
                Merge({{".lu/buildver.txt", "b2"}, {"a.lup", "x"}}, {{".lu/buildver.txt", "b2"}, {"a.lup", "y"}},
                      {{".lu/buildver.txt", build}, {"a.lup", "z"}});
              }),
              "Build version changed, but the new version is not installed: " + build);
    EXPECT_EQ(Read("m", ".lu/buildver.txt"), "b2") << build;
  }
  // Any installed build folder will do, whatever its name.
  for (const std::string build : {"_x", "temp"}) {
    MakeBuild(build, "lu~" + build);
    EXPECT_EQ(Merge({{".lu/buildver.txt", "b2"}}, {{".lu/buildver.txt", "b2"}}, {{".lu/buildver.txt", build}})
                  .at(".lu/buildver.txt"),
              build);
    // The folder now names this build, the starting point for the next round.
    EXPECT_EQ(Read("m", ".lu/buildver.txt"), build);
  }
  lu_test::WriteModulesApplication(Root() + "app-base.lup", {"a"});
  lu_test::WriteModulesApplication(Root() + "app-mine.lup", {"a", "b"});
  lu_test::WriteModulesApplication(Root() + "app-thrs.lup", {"a", "c"});
  // Base, ours and theirs in this order. Each side adds a different module to the same
  // application, so it changes on both sides and needs a merge program.
  const TFiles apps[] = {{{"a.lup", lu_test::ReadText(Root() + "app-base.lup")}},
                         {{"a.lup", lu_test::ReadText(Root() + "app-mine.lup")}},
                         {{"a.lup", lu_test::ReadText(Root() + "app-thrs.lup")}}};
  // The script hands back its "mine" file, so a merged file equal to this one shows that the
  // child's result was taken over.
  const std::string mine = apps[1].at("a.lup");
  // The folder's build runs the merge when it has a program, whatever else the build folder lacks
  // and whatever its name.
  fs::create_directories(Builds() + "_bare/bin");
  fs::create_directories(Builds() + "empty");
  // Only the program is copied; the rest of an ordinary build is absent from this folder.
  fs::copy_file(Builds() + "b2/bin/Lumora", Builds() + "_bare/bin/Lumora");
  Write("m", ".lu/buildver.txt", "_bare");
  // None of the three commits contains a build file, so the choice rests on the text in the
  // workspace folder.
  EXPECT_EQ(Merge(apps[0], apps[1], apps[2]).at("a.lup"), mine);
  EXPECT_THAT(Starts("_bare"), HasSubstr("-mergeapplications"));
  Write("m", ".lu/buildver.txt", "empty");
  // A build folder without a program is an error; the merge does not fall back to the running
  // program.
  EXPECT_EQ(ErrorText<std::exception>([&] { Merge(apps[0], apps[1], apps[2]); }), "No valid executable is found.");
  // Not run from a build: the name becomes no path, the running program merges.
  const std::string dev = Root() + "dev/bin/Lumora";
  fs::create_directories(Root() + "dev/bin");
  fs::copy_file(Builds() + "b2/bin/Lumora", dev);
  // Destroys the old layout before `LayoutAt` is called for the new one. `emplace` alone would do
  // so only after its arguments were evaluated.
  FBuildLayout.reset();
  FBuildLayout.emplace(lu_test::service::LayoutAt(dev, Root()));
  TakeCollectedLogMessages();
  for (const std::string& build : {std::string("missing"), "../../workspaces/" + User + "/m/fake"}) {
    // Removes the record of the round before, so the check below can only be met by a start in
    // this one.
    fs::remove(Root() + "dev/starts.txt");
    Write("m", ".lu/buildver.txt", build);
    EXPECT_EQ(Merge(apps[0], apps[1], apps[2]).at("a.lup"), mine) << build;
    EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Warning: using dev version for dataserver."})
        << build;
    EXPECT_THAT(lu_test::ReadText(Root() + "dev/starts.txt"), HasSubstr("-mergeapplications")) << build;
  }
  EXPECT_FALSE(fs::exists(Folder("m") + "started"));
  // The copies of the script write beside themselves, so an empty record here means that "b2"
  // itself was never started, even while the folder named it.
  EXPECT_EQ(Starts("b2"), "");
}

TEST_F(CommitMerge, ApplicationsGoToOneChildEachInPathOrder) {
  MakeMergingBuild("b2", 0, true);
  RunFromBuild("b2");
  Write("m", ".lu/buildver.txt", "b2");
  for (const char* version : {"base", "mine", "thrs"})
    lu_test::WriteModulesApplication(Root() + "app-" + version + ".lup", {"a", version});
  const std::string base = lu_test::ReadText(Root() + "app-base.lup"), mine = lu_test::ReadText(Root() + "app-mine.lup"),
                    thrs = lu_test::ReadText(Root() + "app-thrs.lup");
  // "A.LUP" in capitals counts as an application too. The map sorts by path, so it comes before
  // "z/b.lup" whatever the order written here.
  const TFiles merged = Merge({{"z/b.lup", base}, {"A.LUP", base}}, {{"z/b.lup", mine}, {"A.LUP", mine}},
                              {{"z/b.lup", thrs}, {"A.LUP", thrs}});
  // The child's result byte for byte, in the form the child saved it.
  ASSERT_NE(mine, lu_test::ChangedApplicationBytes(mine, [](TApplication&) {}, "BPLN"));
  EXPECT_EQ(merged.at("A.LUP"), mine);
  EXPECT_EQ(merged.at("z/b.lup"), mine);
  // Six arguments each, the files of one temporary folder per child.
  const std::string starts = Starts("b2");
  std::vector<std::string> lines;
  // Splits the record at its line breaks. The last line also ends in one, so nothing is left over.
  for (size_t at = 0, end; (end = starts.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(starts.substr(at, end - at));
  // Two children with six arguments each.
  ASSERT_EQ(lines.size(), 12u) << starts;
  for (size_t child = 0; child < 2; ++child) {
    // The third argument reads "base=" + folder + "base.lup"; cutting 5 characters in front and 8
    // at the end leaves the temporary folder with its final slash.
    const std::string folder = lines[child * 6 + 2].substr(5, lines[child * 6 + 2].size() - 5 - 8);
    EXPECT_THAT(folder, HasSubstr("workspace-merge-applications"));
    EXPECT_EQ(std::vector<std::string>(lines.begin() + child * 6, lines.begin() + child * 6 + 6),
              (std::vector<std::string>{"-dataserver", "-mergeapplications", "base=" + folder + "base.lup",
                                        "mine=" + folder + "ours.lup", "theirs=" + folder + "thrs.lup",
                                        "result=" + folder + "result.lup"}));
  }
  EXPECT_NE(lines[2], lines[8]);

  // An ours application with pending conflicts goes to no child.
  lu_test::WriteConflictedApplication(Root() + "conflicted.lup");
  const std::string conflicted = lu_test::ReadText(Root() + "conflicted.lup");
  TakeCollectedLogMessages();
  // The refusal comes before any program is started: the record of starts is the same afterwards.
  EXPECT_EQ(ErrorText<std::exception>([&] {
              Merge({{"c.lup", base}}, {{"c.lup", conflicted}}, {{"c.lup", thrs}});
            }),
            "Conflict in non application file.");
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>{"Error: Conflicts need to be resolved first: c.lup."});
  EXPECT_EQ(Starts("b2"), starts);
}

TEST_F(CommitMerge, AChildWithoutResultFailsTheUpdateAndChangesNothing) {
  // This script exits with 2 and copies nothing, so the merge finds no result file.
  MakeMergingBuild("b3", 2, false);
  const std::string base = ModulesApplication(Root() + "app-base.lup", {"a"});
  const std::string mine = ModulesApplication(Root() + "app-mine.lup", {"a", "b"});
  const std::string thrs = ModulesApplication(Root() + "app-thrs.lup", {"a", "c"});
  RunFromBuild("b3");
  Open("u");
  Write("u", ".lu/buildver.txt", "b3");
  Write("u", "app.lup", base);
  ASSERT_EQ(Commit("u"), R"({"success":true})");
  PushToRemote({{"app.lup", thrs}});
  // Sets up an update that needs a merge: the base is committed, the remote has one change and the
  // folder holds another that is not committed.
  Write("u", "app.lup", mine);
  const std::string head = LocalBranch("u");
  TakeCollectedLogMessages();
  // The error names the result file that the child did not write.
  EXPECT_THAT(ErrorText<std::exception>([&] { Update("u"); }), HasSubstr("result.lup"));
  const std::vector<std::string> logged = TakeCollectedLogMessages();
  // The child's lines are logged as it wrote them.
  EXPECT_TRUE(Logged(logged, "Warning: child says no")) << testing::PrintToString(logged);
  // The line already carries its own level, so it must not be wrapped as an error.
  EXPECT_FALSE(Logged(logged, "Error: Warning: child says no")) << testing::PrintToString(logged);
  EXPECT_EQ(LocalBranch("u"), head);
  EXPECT_EQ(Read("u", "app.lup"), mine);
  // No recovery index is left behind, so the failure does not block later commits in this
  // workspace.
  EXPECT_FALSE(fs::exists(Folder("u") + ".git/lu/index-recovery"));
}

// --- Reverts and recovery ---

TEST_F(WorkspaceCommits, RevertPutsTheHeadBackOnlyWhenEveryItemIsValid) {
  Open("a");
  Write("a", "README.txt", "edited\n");
  Write("a", "new.txt", "new\n");
  // Gives the revert three kinds of change to undo: an edited file, an untracked one and a deleted
  // one.
  fs::remove(Folder("a") + "keep.json");
  // The first row has a valid item in front of the bad one. If items were reverted one by one,
  // README.txt would already be back when the bad one is found.
  struct {
    const char* name;
    std::vector<std::string> items;
    std::string error;
  } refused[] = {
      {"no ./", {"./README.txt", "new.txt"}, "Invalid item: new.txt"},
      {"in neither tree", {"./new.txt", "./gone.txt"}, "Invalid entry: gone.txt"},
  };
  for (const auto& row : refused) {
    EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->RevertWorkspaceItems(Name("a"), row.items); }), row.error)
        << row.name;
    EXPECT_EQ(Read("a", "README.txt"), "edited\n") << row.name;
    EXPECT_TRUE(fs::exists(Folder("a") + "new.txt")) << row.name;
  }
  // The edited file gets its old text, the new one is deleted and the deleted one returns.
  // "./sub/" names a folder that does not exist and is accepted, while a file found in neither
  // tree is refused above.
  EXPECT_EQ(Task("git-revert", {{"wsname", Name("a")}, {"items", R"(["./README.txt","./sub/","./new.txt","./keep.json"])"}}),
            "");
  EXPECT_EQ(Read("a", "README.txt"), "one\ntwo\nthree\n");
  EXPECT_FALSE(fs::exists(Folder("a") + "new.txt"));
  EXPECT_EQ(Read("a", "keep.json"), "{}");
  EXPECT_EQ(Status("a"), "");
}

TEST_F(WorkspaceCommits, RevertToMovesTheBranchBackAndRecoveryRestoresTheFolder) {
  Open("a");
  const std::string first = LocalBranch("a");
  Write("a", "x.txt", "x");
  ASSERT_EQ(Commit("a"), R"({"success":true})");
  // This text is in no commit. Going back to a commit without x.txt removes the file together with
  // the edit.
  Write("a", "x.txt", "uncommitted");
  // The task is sent without a "subtype" and is still carried out.
  TStringMap params = {{"task", "git-revertto"}, {"wsname", Name("a")}, {"commit", first}};
  TRequestUpdateSet updates;
  EXPECT_EQ(FConsole->HandleQuery(params, &updates).Text(), R"({"success":true})");
  EXPECT_EQ(LocalBranch("a"), first);
  EXPECT_FALSE(fs::exists(Folder("a") + "x.txt"));
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "reflog", "show", "--format=%gs", "-1", "refs/heads/" + Name("a")}),
            "revertto\n");
  // Not an ancestor: the remote's later commit.
  const std::string later = PushToRemote({{"r.txt", "r"}});
  // Brings the commit into the shared repository without moving the workspace's branch. It can be
  // found there, so the refusal is about its place in the history.
  lu_test::Git({"--git-dir", RepoGit(), "fetch", "-q", RemoteUrl, "dev"});
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->RevertWorkspaceTo(Name("a"), later); }),
            "Revert to target not ancestor of current head.");

  // Without a recovery index, recovery touches nothing.
  Write("a", "work.txt", "unsaved");
  Write("a", "README.txt", "changed");
  // Taken before the failed recovery and compared after it, so any changed, deleted or untracked
  // file that it touched would show.
  const std::string status = Status("a");
  EXPECT_EQ(ErrorText<std::exception>([&] { Task("git-recover", {{"name", Name("a")}}); }),
            "Failed to delete recovery index.");
  EXPECT_EQ(Status("a"), status);
  EXPECT_EQ(Read("a", "work.txt"), "unsaved");

  // With it, the folder becomes what the index describes and the workspace is usable again.
  lu_test::Shell("GIT_INDEX_FILE=" + Quote(Folder("a") + ".git/lu/index-recovery") + " git --git-dir=" +
                 Quote(RepoGit()) + " read-tree refs/heads/" + Name("a"));
  // The index was just filled from the branch, as if an operation had stopped halfway. Its
  // presence blocks the commit until the recovery has run.
  EXPECT_EQ(ErrorText<std::exception>([&] { Commit("a"); }),
            "Workspace has a recovery index due to an earlier failed operation.");
  EXPECT_EQ(Task("git-recover", {{"name", Name("a")}}), R"({"success":true})");
  EXPECT_FALSE(fs::exists(Folder("a") + ".git/lu/index-recovery"));
  // Recovery discards work: a file that the index does not list is deleted, and an edited one gets
  // the listed text back.
  EXPECT_FALSE(fs::exists(Folder("a") + "work.txt"));
  EXPECT_EQ(Read("a", "README.txt"), "one\ntwo\nthree\n");
  // Nothing differs because the index was read from the branch itself.
  EXPECT_EQ(Status("a"), "");
}

// The tasks that rewrite a working folder ask for the open application to be read again before they
// run, so also when they fail; a commit leaves the folder as it is and does not.
TEST_F(WorkspaceCommits, TasksThatRewriteTheFolderAskForAReloadFirst) {
  // The workspace in each row does not exist, so each task fails. A reload request found
  // afterwards must have been made before the workspace was looked up.
  const struct {
    const char* name;
    TStringMap params;
    bool reload;
  } cases[] = {
      {"git-update", {{"subtype", "workspace"}, {"task", "git-update"}, {"name", Name("none")}}, true},
      {"git-recover", {{"subtype", "workspace"}, {"task", "git-recover"}, {"name", Name("none")}}, true},
      {"git-revert",
       {{"subtype", "workspace"}, {"task", "git-revert"}, {"wsname", Name("none")}, {"items", "[]"}},
       true},
      {"git-revertto", {{"task", "git-revertto"}, {"wsname", Name("none")}, {"commit", "HEAD"}}, true},
      {"git-commit",
       {{"subtype", "workspace"}, {"task", "git-commit"}, {"name", Name("none")}, {"message", "m"}},
       false},
  };
  for (const auto& c : cases) {
    // A new set for each case, so a request from one task cannot pass for one from the next.
    TRequestUpdateSet updates;
    EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->HandleQuery(c.params, &updates); }),
              "Workspace doesn't exist: " + Name("none") + "\n")
        << c.name;
    EXPECT_EQ(updates.Contains(ruReloadApplication), c.reload) << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
