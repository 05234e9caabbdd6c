// Workspaces made from remote branches, new branches, applications from local releases, forks, and
// the workspace page's tasks, judged by Debian's git on the shared repository and the remotes.

#include "superadmin/UWorkspaceCreation.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/GitRemotes.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "fixtures/superadmin/WorkspaceConsole.h"
#include "core/UCoreGit.h"
#include "log/ULogging.h"
#include "service/UGit.h"
#include "service/UGitPush.h"
#include "superadmin/USuperAdmin.h"

#include <git2.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using testing::HasSubstr;

// Fixture for creating workspaces, branches, forks and applications. The console object reports
// what it did, but the tests check its effects with git itself, on the shared repository at
// RepoGit() and on the bare remote at Remote. In the shared repository each workspace is a branch
// named refs/heads/<User>/<workspace>.
class WorkspaceCreation : public lu_test::WorkspaceConsoleTest {
 protected:
  // The id the shared repository's branch of the workspace points at, or "" without one.
  std::string LocalBranch(const std::string& name) const {
    // Without this early return, git would be run on a directory that does not exist; a missing
    // repository counts as a missing branch.
    if (!fs::exists(RepoGit())) return "";
    const std::string reference = "refs/heads/" + User + "/" + name;
    const std::string lines =
        lu_test::Git({"--git-dir", RepoGit(), "for-each-ref", "--format=%(refname) %(objectname)", reference});
    // for-each-ref also matches references below the given name. With only
    // refs/heads/<User>/ws/block present, asking for ws prints that deeper line; the trailing
    // space in the search makes it miss, so the answer is "" as it should be.
    const size_t at = lines.find(reference + " ");
    // Takes 41 characters: the 40 hex digits of the id and the newline after them. That is why
    // callers compare with id + "\n", or with the unshortened output of rev-parse.
    return at == std::string::npos ? "" : lines.substr(at + reference.size() + 1, 41);
  }
  std::string Reply(const TWebResponse& response) const { return response.Text(); }
  // Names directly inside the folder, hidden ones included, so an empty result also rules out a
  // .git folder. Directory iteration has no fixed order, hence the sort; a folder that does not
  // exist gives an empty list.
  static std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Covers both ways to make a workspace, then the names and remotes that are refused. The steps
// build on each other: the workspaces "scratch" and "dev" made at the start are what the later
// collisions run into.
TEST_F(WorkspaceCreation, CreatesWorkspacesFromRemoteBranchesAndFromNothing) {
  const std::string dev = lu_test::PushBranch(Remote, "dev", {{"app.lup", "BPLN"}, {"resources/a.json", "{}"}});

  // No remote: an empty folder on the empty commit.
  EXPECT_EQ(Reply(FConsole->CreateWorkspace("scratch", NoRemote, "")), R"({"success":true})");
  EXPECT_TRUE(Entries(Folder("scratch")).empty());
  // The branch exists although its tree has no entries, because a workspace without a remote still
  // gets a commit to start from.
  EXPECT_EQ(lu_test::Tree(RepoGit(), "refs/heads/" + User + "/scratch"), "");
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "log", "--format=%an|%s", "refs/heads/" + User + "/scratch"}),
            "*lu|empty diff commit\n");
  // The branch name reported here is the remote's, so a workspace without a remote answers with an
  // empty value, not with its own name.
  EXPECT_EQ(Task("getBranchName", {{"name", User + "/scratch"}}), R"({"value":""})");

  // An empty name takes the branch's.
  EXPECT_EQ(Reply(FConsole->CreateWorkspace("", RemoteUrl, "dev")), R"({"success":true})");
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "app.lup"), "BPLN");
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "resources/a.json"), "{}");
  // The remote is remembered inside the workspace as "<branch>|<url>", separate from the files of
  // the branch.
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + ".git/lu/remote.txt"), "dev|" + RemoteUrl);
  // The local branch points at the very commit that was pushed to the remote; no commit is added
  // when a workspace is created from a branch.
  EXPECT_EQ(LocalBranch("dev"), dev + "\n");
  EXPECT_EQ(Task("getBranchName", {{"name", User + "/dev"}}), R"({"value":"dev"})");
  lu_test::Git({"--git-dir", RepoGit(), "fsck", "--strict"});

  struct TRow {
    const char* Name;
    std::string RemoteName;
    const char* Branch;
    const char* Error;
  };
  // The first row passes an empty name, which becomes "dev" and so collides with the workspace
  // made above. The rows named "other" have a valid name and fail on the branch or the remote. The
  // remaining rows break the naming rule: first character "-", "_" or ".", or a slash or a space
  // inside.
  const TRow rows[] = {
      {"", RemoteUrl, "dev", "Workspace dev already exists."},
      {"other", RemoteUrl, "missing", "Error: Git: "},
      {"other", "https://unknown.example/x.git", "dev", "Repository not found."},
      {"-a", RemoteUrl, "dev", "Workspace names can only contain alphanumeric characters (spaces are not allowed)."},
      {"_a", NoRemote, "", "Workspace names can only contain alphanumeric"},
      {".a", NoRemote, "", "Workspace names can only contain alphanumeric"},
      {"a/b", NoRemote, "", "Workspace names can only contain alphanumeric"},
      {"a b", NoRemote, "", "Workspace names can only contain alphanumeric"},
  };
  // Compared as a substring because some rows hold just the start of the message, such as "Error:
  // Git: ", which is followed by the library's own text.
  for (const TRow& row : rows) {
    EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->CreateWorkspace(row.Name, row.RemoteName, row.Branch); }),
                HasSubstr(row.Error))
        << row.Name << " " << row.Branch;
  }
  // "other" failed twice, once for a missing branch and once for an unknown remote. Neither
  // attempt may leave a folder or a reference, or the name would be blocked for a later try.
  EXPECT_FALSE(fs::exists(Folder("other")));
  EXPECT_EQ(LocalBranch("other"), "");
  // The accepted side of the naming rule: one character is enough, a digit may come first, and
  // ".", "-" and "_" are fine after the first character.
  for (const char* name : {"a", "A.b-c_1", "9"}) EXPECT_NO_THROW(FConsole->CreateWorkspace(name, NoRemote, "")) << name;

  // A folder deleted by hand leaves its reference, which blocks the name.
  fs::remove_all(Folder("scratch"));
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->CreateWorkspace("scratch", NoRemote, ""); }),
            "Workspace git reference already exists.");
}

// Creation is all or nothing. The failure is provoked in the last step, when the files are already
// checked out, so the folder has to be removed again.
TEST_F(WorkspaceCreation, AFailedStepTakesTheFolderAwayAndLeavesNoReference) {
  const std::string good = lu_test::PushBranch(Remote, "good", {{"a.txt", "a"}});
  // This first workspace brings the commit into the shared repository. The update-ref below needs
  // it there, since git refuses to point a branch at an object the repository does not have.
  FConsole->CreateWorkspace("first", RemoteUrl, "good");
  // A reference below the workspace's name stops the last step, after the checkout.
  lu_test::Git({"--git-dir", RepoGit(), "update-ref", "refs/heads/" + User + "/ws/block", good});

  EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->CreateWorkspace("ws", RemoteUrl, "good"); }),
              HasSubstr("Error: Git: "));
  // Git cannot hold both refs/heads/<User>/ws and refs/heads/<User>/ws/block, so writing the
  // workspace's reference fails. The folder must be gone, and LocalBranch answers "" although the
  // blocking reference is still there.
  EXPECT_FALSE(fs::exists(Folder("ws")));
  EXPECT_EQ(LocalBranch("ws"), "");
  // The error reaches the caller as an exception, and the clean-up adds no log message of its own.
  EXPECT_EQ(TakeCollectedLogMessages(), std::vector<std::string>());

  // With the blocking reference gone, the same call succeeds. This shows that the failed attempt
  // left nothing behind that would make the name count as taken.
  lu_test::Git({"--git-dir", RepoGit(), "update-ref", "-d", "refs/heads/" + User + "/ws/block"});
  EXPECT_EQ(Reply(FConsole->CreateWorkspace("ws", RemoteUrl, "good")), R"({"success":true})");
  EXPECT_EQ(lu_test::ReadText(Folder("ws") + "a.txt"), "a");
  EXPECT_EQ(LocalBranch("ws"), good + "\n");
}

TEST_F(WorkspaceCreation, ABranchThatCannotBeCheckedOutCreatesNothing) {
  // A tree that holds ".git/config" is refused before any folder is made.
  const std::string git = "git --git-dir=" + lu_test::core::Quoted(Remote);
  // The commit is put together with git's plumbing commands, because ordinary ones such as "git
  // add" refuse a path inside .git. Each command prints an id and a newline; the first 40
  // characters are the id alone.
  const std::string blob = lu_test::Shell("printf x | " + git + " hash-object -w --stdin").substr(0, 40);
  // The doubled backslashes leave \t and \n for the shell's printf to expand. mktree expects lines
  // of the form "mode type id<TAB>name".
  const std::string inner = lu_test::Shell("printf '100644 blob " + blob + "\\tconfig\\n' | " + git + " mktree").substr(0, 40);
  // Wraps the first tree in a second one under the name .git, which gives the path ".git/config".
  const std::string tree =
      lu_test::Shell("printf '040000 tree " + inner + "\\t.git\\n' | " + git + " mktree").substr(0, 40);
  const std::string commit =
      lu_test::Shell("git -c user.name=t -c user.email=t --git-dir=" + lu_test::core::Quoted(Remote) + " commit-tree " + tree +
                     " -m bad")
          .substr(0, 40);
  // commit-tree writes a commit that no branch refers to; this makes it the remote branch "bad",
  // so that it can be asked for by name.
  lu_test::Git({"--git-dir", Remote, "update-ref", "refs/heads/bad", commit});
  EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->CreateWorkspace("ws", RemoteUrl, "bad"); }),
              HasSubstr("invalid path: '.git/config'"));
  EXPECT_FALSE(fs::exists(Folder("ws")));
  EXPECT_EQ(LocalBranch("ws"), "");
}

// A symbolic link from a remote could point outside the workspace, here at "/". In the folder it
// is a plain file whose text is the link's target, and the commit has to turn it back into a link
// as long as nobody edited it.
TEST_F(WorkspaceCreation, ALinkOfTheBranchBecomesAFileThatStaysALinkWhenCommitted) {
  lu_test::PushBranch(Remote, "links", {{"data", "->/"}, {"a.txt", "a"}});
  FConsole->CreateWorkspace("ws", RemoteUrl, "links");
  EXPECT_FALSE(fs::is_symlink(Folder("ws") + "data"));
  EXPECT_EQ(lu_test::ReadText(Folder("ws") + "data"), "/");

  // Commits the current folder on top of the workspace's head and pushes the result to the given
  // branch of the remote. Each call uses its own branch name, so the two results can be looked at
  // separately.
  const auto commitAndPush = [&](const std::string& branch) {
    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, User + "/ws", 1);
    GitSignature signature;
    signature.now("t", "t");
    GitCommit commit;
    commit.create_from_workdir(repository, WorkspaceHeadId(repository, User + "/ws"), signature, "next",
                               [](std::string_view, std::string_view, std::string_view, int64_t) { return 0; });
    GitRemote remote(repository, {{"url", RemoteUrl}});
    GitResult pushed =
        remote.push_commit(repository, *git_commit_id(commit.ptr()), "refs/heads/" + branch, GitPushOptions());
  };
  // 120000 is git's mode for a symbolic link. The file still holds "/", so the pushed tree must
  // carry the link and not a regular file with that text.
  commitAndPush("unchanged");
  EXPECT_THAT(lu_test::Tree(Remote, "unchanged"), HasSubstr("120000 blob"));
  // Once the content differs from the link's target, the entry has to become a regular file;
  // otherwise the new text would be committed as the target of a link.
  lu_test::WriteText(Folder("ws") + "data", "now a file");
  commitAndPush("changed");
  EXPECT_THAT(lu_test::Tree(Remote, "changed"), testing::Not(HasSubstr("120000")));
  lu_test::Git({"--git-dir", Remote, "fsck", "--strict"});
}

// Names are resolved in two ways: a URL has to be listed in databases/remotes.json, while
// "lulocal:<path>" stands for a repository below the root folder. A name that fits neither gives
// empty settings.
TEST_F(WorkspaceCreation, RemoteSettingsOfLocalNamesAndOfTheRemotesFile) {
  WriteRootFile("databases/remotes.json",
                "// the remotes\n"
                "[\"ssh://a/x.git\", {\"url\": \"ssh://a/x.git\", \"user\": \"u\"},\n"
                " {\"url\": \"ssh://b/y.git\", \"user\": \"v\", \"privkey_file\": \"keys/id\", \"pubkey_file\": \"/k.pub\"}]");
  struct TRow {
    const char* Name;
    TStringMap Expected;
  };
  // For the URL listed twice the first entry counts, so the user "u" is missing from the result. A
  // relative key file is taken from the databases folder ("keys/id" becomes
  // <root>databases/keys/id), an absolute one stays as it is. Local paths that are empty, absolute
  // or lead out of the root give nothing, also when the way out is hidden, as in
  // a/../../ws-escape-test.
  const TRow rows[] = {
      {"ssh://a/x.git", {{"url", "ssh://a/x.git"}}},
      {"ssh://b/y.git",
       {{"url", "ssh://b/y.git"}, {"user", "v"}, {"privkey_file", Root() + "databases/keys/id"}, {"pubkey_file", "/k.pub"}}},
      {"ssh://c/z.git", {}},
      {"", {}},
      {"lulocal:", {}},
      {"lulocal:/abs", {}},
      {"lulocal:../ws-escape-test", {}},
      {"lulocal:a/../../ws-escape-test", {}},
      {"lulocal:repos/r", {{"url", "file://" + Root() + "repos/r/"}}},
  };
  for (const TRow& row : rows) EXPECT_EQ(FConsole->GetRemoteSettings(row.Name), row.Expected) << row.Name;
  // Asking for the settings of a local name creates the repository: its HEAD file exists now. The
  // refused names must therefore not have created anything, which the next two checks look at.
  EXPECT_TRUE(fs::exists(Root() + "repos/r/HEAD"));
  EXPECT_FALSE(fs::exists(Root() + "../ws-escape-test"));
  EXPECT_FALSE(fs::exists("/abs"));
}

// Calls the push callback directly with hand-made updates. It has to stop a push that would change
// a branch that exists on the remote, even if the branch appeared after an earlier check.
TEST_F(WorkspaceCreation, TheNegotiationLetsOnlyOneNewReferenceThrough) {
  // In a push update, src is the id the remote's reference has now. All zeros, as
  // value-initialised here, means that the remote does not have the reference yet.
  git_push_update fresh{};
  // The structure's name fields are plain char*, so the literals need a cast.
  fresh.src_refname = const_cast<char*>("refs/heads/a");
  fresh.dst_refname = const_cast<char*>("refs/heads/a");
  git_push_update existing = fresh;
  // Any id other than zero stands for an existing branch; the value itself does not matter.
  std::memset(existing.src.id, 1, sizeof existing.src.id);
  struct TRow {
    std::vector<const git_push_update*> Updates;
    int Expected;
  };
  // 0 lets the push go on and -7 is libgit2's GIT_EUSER, which aborts it. Two updates are refused
  // even though both are new, because creating a branch sends exactly one.
  const TRow rows[] = {{{&fresh}, 0}, {{&existing}, -7}, {{&fresh, &fresh}, -7}};
  for (const TRow& row : rows) {
    // The callback takes a pointer to non-const elements, and the row is const, so the list is
    // copied first.
    std::vector<const git_push_update*> updates = row.Updates;
    EXPECT_EQ(NewBranchPushNegotiation(updates.data(), updates.size(), nullptr), row.Expected) << updates.size();
  }
}

// Creating a branch on the remote needs no workspace. The second attempt must fail without
// touching the branch.
TEST_F(WorkspaceCreation, ABranchIsCreatedOnceAndNeverMoved) {
  EXPECT_EQ(Reply(FConsole->CreateBranch("feature", RemoteUrl)), R"({"success":true})");
  const std::string first = lu_test::Git({"--git-dir", Remote, "log", "--format=%s|%an|%ae", "feature"});
  // A single line means a single commit: the new branch starts from its own commit with an empty
  // tree and has no history of another branch.
  EXPECT_EQ(first, "Created new branch: feature|root|root\n");
  EXPECT_EQ(lu_test::Tree(Remote, "feature"), "");
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->CreateBranch("feature", RemoteUrl); }),
            "Branch already exists in repository. Please choose another name.");
  // The same one-line log as before shows that the refused attempt added no commit.
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "log", "--format=%s|%an|%ae", "feature"}), first);
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->CreateBranch("x", NoRemote); }), "Repository not found.");
  EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->CreateBranch("-x", RemoteUrl); }),
              HasSubstr("Branch names must start with an alphanumeric character"));
  // No temporary reference stays behind.
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "for-each-ref", "refs/lumora/"}), "");
}

// Opening a branch uses the branch's name for the workspace and, if that is taken, tries app-1,
// app-2 and so on.
TEST_F(WorkspaceCreation, OpeningABranchAgainTakesTheFirstFreeSuffix) {
  lu_test::PushBranch(Remote, "app", {{"a.txt", "a"}});
  // Occupies app-1 in advance. The first OpenApp then gets "app"; the second finds app and app-1
  // taken and ends up with app-2, so a gap in the numbers is used and a taken number is skipped.
  FConsole->CreateWorkspace("app-1", RemoteUrl, "app");
  EXPECT_EQ(Reply(FConsole->OpenApp(RemoteUrl, "app")), R"({"success":true,"workspaceName":"app"})");
  EXPECT_EQ(Reply(FConsole->OpenApp(RemoteUrl, "app")),
            R"({"success":true,"workspaceName":"app-2","message":"App with this name already exists. \n Created \"app-2\" instead"})");
  // The suffix belongs to the workspace name. The branch recorded for app-2 is still "app", so
  // both workspaces work on the same remote branch.
  EXPECT_EQ(lu_test::ReadText(Folder("app-2") + ".git/lu/remote.txt"), "app|" + RemoteUrl);
  EXPECT_EQ(FConsole->ListUserWorkspaces(), (std::vector<std::string>{User + "/app", User + "/app-1", User + "/app-2"}));
}

// A fork is a new branch on the remote that points at the commit of the source workspace. The last
// argument says whether a workspace is opened for it as well.
TEST_F(WorkspaceCreation, AForkCopiesTheLastCommitOnly) {
  const std::string head = lu_test::PushBranch(Remote, "app", {{"a.txt", "a"}});
  FConsole->CreateWorkspace("app", RemoteUrl, "app");
  lu_test::WriteText(Folder("app") + "a.txt", "changed, not committed");
  EXPECT_EQ(Reply(FConsole->ForkApp("copy", User + "/app", true)), R"({"success":true,"workspaceName":"copy"})");
  // The ids are equal, so the fork shares the commit instead of making a new one; the edit in the
  // source folder is not part of it.
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "rev-parse", "copy"}).substr(0, 40), head);
  EXPECT_EQ(lu_test::ReadText(Folder("copy") + "a.txt"), "a");

  // The name is checked on the remote, so it is refused without asking for a workspace, too, and
  // the existing branch stays where it was.
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->ForkApp("copy", User + "/app", false); }),
            "App already exists in repository. Please choose another name.");
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "rev-parse", "copy"}).substr(0, 40), head);
  // A workspace without a remote has no place for the new branch, so it cannot be forked.
  FConsole->CreateWorkspace("empty", NoRemote, "");
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->ForkApp("other", User + "/empty", false); }),
            "Repository or app not found.");
  EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->ForkApp("a b", User + "/app", false); }),
              HasSubstr("App names must start with an alphanumeric character"));
  // None of the three refused forks left a branch behind.
  EXPECT_EQ(lu_test::Branches(Remote), "app\ncopy\n");
}

// Creates a branch, a workspace for it and a first commit with the release's files. The failures
// come first and leave "lost" behind, which is why the later branch lists contain it.
TEST_F(WorkspaceCreation, AnApplicationFromALocalRelease) {
  const std::string application = lu_test::NewApplicationBytes();
  const lu_test::TLocalRelease release =
      lu_test::WriteLocalRelease(Root(), {{"app.lup", application}, {"resources/s.json", "{}"}}, "main", "r1");
  const std::string tag = "lulocal/" + release.Id;
  lu_test::PushBranch(Remote, "taken", {{"a.txt", "a"}});

  // A release that cannot be read fails after the branch and the workspace are made, and both stay.
  EXPECT_THAT(ErrorText<std::exception>([&] { FConsole->CreateAppWithRelease("lost", RemoteUrl, "lulocal/missing"); }),
              HasSubstr("Error: Git: "));
  EXPECT_EQ(lu_test::Branches(Remote), "lost\ntaken\n");
  EXPECT_TRUE(fs::is_directory(Folder("lost")));
  // Nothing is created for a name the remote has.
  const std::vector<std::string> before = Entries(Root() + "workspaces/" + User);
  // The name is refused before any step is taken, so both the remote's branches and the user's
  // workspace folders must be the same as before.
  EXPECT_EQ(ErrorText<std::exception>([&] { FConsole->CreateAppWithRelease("taken", RemoteUrl, tag); }),
            "An app with this name already exists in the repository. Please choose another name");
  EXPECT_EQ(lu_test::Branches(Remote), "lost\ntaken\n");
  EXPECT_EQ(Entries(Root() + "workspaces/" + User), before);

  EXPECT_EQ(Reply(FConsole->CreateAppWithRelease("app", RemoteUrl, tag)), R"({"success":true,"workspaceName":"app"})");
  // The base of the application is recorded as "<branch>/<release name>:<tag>", here main/r1
  // followed by the tag that was passed in.
  EXPECT_EQ(lu_test::ReadText(Folder("app") + ".lu/baseapp.txt"), "main/r1:" + tag);
  EXPECT_EQ(lu_test::ReadText(Folder("app") + "app.lup"), application);
  // Newest first: the branch starts with its empty commit, and the release's files are a second
  // commit on top of it.
  EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "log", "--format=%s", "app"}),
            "Added files from release 'main/r1'\nCreated new branch: app\n");
  EXPECT_THAT(lu_test::Tree(Remote, "app"), HasSubstr("\t.lu/baseapp.txt\n"));
  // The commit was pushed, and the workspace's branch moved with it. Both sides end in a newline,
  // so they compare directly.
  EXPECT_EQ(LocalBranch("app"), lu_test::Git({"--git-dir", Remote, "rev-parse", "app"}));

  // Without remote and release: an empty workspace only.
  EXPECT_EQ(Reply(FConsole->CreateAppWithRelease("plain", NoRemote, NoRemote)),
            R"({"success":true,"workspaceName":"plain"})");
  EXPECT_TRUE(Entries(Folder("plain")).empty());
  lu_test::Git({"--git-dir", RepoGit(), "fsck", "--strict"});
}

// The release's files are committed as any workspace commit is: a release without a build is
// reported, and the workspace's branch moves with the reflog message "commit".
TEST_F(WorkspaceCreation, TheFirstCommitOfAReleaseIsAWorkspaceCommit) {
  // An empty .lu/buildver.txt makes this a release without a build.
  const lu_test::TLocalRelease release = lu_test::WriteLocalRelease(
      Root(), {{"app.lup", lu_test::NewApplicationBytes()}, {".lu/buildver.txt", ""}}, "main", "nobuild");
  // Empties the collected messages, so that the check below sees just what the creation logs.
  TakeCollectedLogMessages();
  FConsole->CreateAppWithRelease("app", RemoteUrl, "lulocal/" + release.Id);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Contains("Warning: No build selected."));
  EXPECT_EQ(lu_test::Git({"--git-dir", RepoGit(), "reflog", "show", "--format=%gs", "-1", "refs/heads/" + User + "/app"}),
            "commit\n");
  EXPECT_EQ(LocalBranch("app"), lu_test::Git({"--git-dir", Remote, "rev-parse", "app"}));
}

// Each row makes its own release, branch and workspace, all named after the row, so a failed row
// does not disturb the next one.
TEST_F(WorkspaceCreation, TheFirstCommitOfAReleaseTakesOnlyApplicationsFitToCommit) {
  // An encrypted application file cannot be committed; a file left out by every commit stays in the folder.
  const std::string encrypted = lu_test::ChangedApplicationBytes(lu_test::NewApplicationBytes(), [](TApplication&) {}, "BXML");
  struct TRow {
    const char* Name;
    lu_test::TReleaseFiles Files;
    const char* Error;  // empty: committed
  };
  // Thumbs.db is left out of the commit without an error. 10485761 bytes is 10 * 1024 * 1024 + 1,
  // one byte more than 10 MiB, and is refused.
  const TRow rows[] = {
      {"plain", {{"app.lup", lu_test::NewApplicationBytes()}, {"Thumbs.db", "t"}}, ""},
      {"encrypted", {{"app.lup", encrypted}}, "Operation aborted, compressed application in app.lup. Please save your application again."},
      {"large", {{"big.csv", std::string(10485761, 'x')}}, "Operation aborted, file too large: big.csv"},
  };
  for (const TRow& row : rows) {
    const lu_test::TLocalRelease release = lu_test::WriteLocalRelease(Root(), row.Files, "main", row.Name);
    const auto create = [&] { FConsole->CreateAppWithRelease(row.Name, RemoteUrl, "lulocal/" + release.Id); };
    if (std::string(row.Error).empty()) {
      EXPECT_NO_THROW(create()) << row.Name;
      EXPECT_THAT(lu_test::Tree(Remote, row.Name), HasSubstr("\tapp.lup\n"));
      EXPECT_THAT(lu_test::Tree(Remote, row.Name), testing::Not(HasSubstr("Thumbs.db")));
      EXPECT_EQ(lu_test::ReadText(Folder(row.Name) + "Thumbs.db"), "t");
    } else {
      EXPECT_EQ(ErrorText<std::exception>(create), row.Error) << row.Name;
      // The branch and the workspace stay; nothing of the files reached the remote.
      EXPECT_EQ(lu_test::Git({"--git-dir", Remote, "log", "--format=%s", row.Name}),
                std::string("Created new branch: ") + row.Name + "\n");
      // The release's files were already written to the workspace when the commit was refused, so
      // the user finds them there.
      EXPECT_TRUE(fs::exists(Folder(row.Name) + ".lu/baseapp.txt")) << row.Name;
    }
  }
  lu_test::Git({"--git-dir", Remote, "fsck", "--strict"});
}

// The workspace page's own tasks on a workspace of the branch "dev".
class WorkspacePage : public WorkspaceCreation {
 protected:
  // The base class has to be set up first, since the remote and the console are used right away.
  // The branch carries a committed build and committed settings, which tests compare with later
  // changes in the folder.
  void SetUp() override {
    WorkspaceCreation::SetUp();
    lu_test::PushBranch(Remote, "dev",
                        {{".lu/buildver.txt", "committed"}, {"resources/ApplicationSettings.json", R"({"a":1})"}});
    FConsole->CreateWorkspace("dev", RemoteUrl, "dev");
    Workspace = User + "/dev";
  }
  // The full name "<User>/dev" that the tasks expect; Folder() takes the short name instead.
  std::string Workspace;
};

// The file, the base path and the code are each checked, and a refused request leaves no file
// behind.
TEST_F(WorkspacePage, NewApplicationFilesAreCheckedBeforeAnythingIsWritten) {
  struct TRow {
    const char* File;
    const char* BasePath;
    const char* Code;
    const char* Expected;  // the new file below the workspace, or the error
  };
  // The order of the rows matters. "sub/app" is refused with the unused code C4 because the second
  // row made that file, and "new" is refused with C0 because the first row took that code. C4 is
  // not used by a row that succeeds, so those refusals are about the path. The base paths "x" and
  // "y/" show that a final slash is optional.
  const TRow rows[] = {
      {"top", "", "C0", "top.lup"},
      {"sub/app", "", "C1", "sub/app.lup"},
      {"app", "x", "C2", "x/app.lup"},
      {"app2", "y/", "C3", "y/app2.lup"},
      {"../app", "", "C4", "invalid file for workspace query"},
      {"", "", "C4", "invalid file for workspace query"},
      {"app", "../x", "C4", "invalid base path for workspace query"},
      {"sub/app", "", "C4", "The application file already exists."},
      {"new", "", "C0", "The code already exists."},
      {"new", "", "../x", "Invalid application code."},
      {"new", "", "a/b", "Invalid application code."},
      {"new", "", "", "Invalid application code."},
      {"new", "", "..", "Invalid application code."},
      {"new", "", "a\\b", "Invalid application code."},
      {"spaced", "", "my app", "spaced.lup"},
      {"dotted", "", ".x", "dotted.lup"},
      {"accented", "", "\xC3\xA9-a", "accented.lup"},
  };
  for (const TRow& row : rows) {
    const std::string item = std::string(R"({"basepath":")") + row.BasePath + R"("})";
    const TStringMap params = {{"wsname", Workspace}, {"item", item}, {"file", row.File}, {"code", row.Code}, {"name", "N"}};
    // The expectation decides the kind of row: a text ending in .lup is the path of the new file,
    // anything else is the exact error.
    if (std::string(row.Expected).ends_with(".lup")) {
      EXPECT_EQ(Task("newProject", params), R"({"success":true})") << row.File;
      EXPECT_EQ(lu_test::ReadText(Folder("dev") + row.Expected).substr(0, 4), "BPLN") << row.Expected;
    } else {
      EXPECT_EQ(ErrorText<std::exception>([&] { Task("newProject", params); }), row.Expected) << row.File << row.Code;
    }
  }
  // Six rows tried to make "new" and were refused for their code, so the file must not exist. The
  // next check looks at the place "../app" would have led to.
  EXPECT_FALSE(fs::exists(Folder("dev") + "new.lup"));
  EXPECT_FALSE(fs::exists(Root() + "workspaces/" + User + "/app.lup"));
  // The new files are applications of their codes.
  const TScannedModules modules = FCore->ScanApplications(Folder("dev"));
  // Must hold before going on, because the at() below throws if the code is missing.
  ASSERT_TRUE(modules.contains("C0"));
  EXPECT_TRUE(modules.contains("my app"));
  EXPECT_EQ(modules.at("C0").Module.Name, "N");
}

// Goes through the page's smaller tasks on one workspace. The parts depend on the state left by
// the previous ones, above all the build chosen last.
TEST_F(WorkspacePage, SettingsBuildsBranchesAndReleases) {
  // The settings file is made once and then left alone.
  fs::remove(Folder("dev") + "resources/ApplicationSettings.json");
  // The reply names the workspace whose files changed; its JSON writes the slash in the name as
  // "\/".
  EXPECT_THAT(Task("newapplicationsettings", {{"wsname", Workspace}}), HasSubstr(R"("workspaces":[")" + User + R"(\/dev")"));
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "resources/ApplicationSettings.json"), "{}");
  // Puts the user's own text in the file, so that the second call would be noticed if it wrote
  // "{}" again.
  lu_test::WriteText(Folder("dev") + "resources/ApplicationSettings.json", R"({"mine":1})");
  Task("newapplicationsettings", {{"wsname", Workspace}});
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "resources/ApplicationSettings.json"), R"({"mine":1})");

  // Builds: the text is stored as given, installed or not; the committed one is reported beside it.
  for (const std::string& build :
       {"../../workspaces/" + User + "/dev/fake", std::string("b1/../b2"), std::string("/abs"), std::string("_hidden"),
        std::string("temp"), std::string("notinstalled"), std::string("b2"), std::string("")}) {
    // Resets the file before each build, so that a value that was not written shows up, the empty
    // one included.
    lu_test::WriteText(Folder("dev") + ".lu/buildver.txt", "before");
    const TStringMap params = {{"wsname", Workspace}, {"build", build}};
    std::string written;  // the reply's JSON writes "/" as "\/"
    for (const char c : build) written += c == '/' ? std::string("\\/") : std::string(1, c);
    EXPECT_EQ(Task("setBuild", params), R"({"success":true,"build":")" + written + R"(","buildrepo":"committed"})");
    // The folder's file holds the given text unchanged, while the reply's "buildrepo" stays
    // "committed", since choosing a build does not commit it.
    EXPECT_EQ(lu_test::ReadText(Folder("dev") + ".lu/buildver.txt"), build);
  }

  // The prefix comes from the committed settings, and needs a build.
  EXPECT_EQ(ErrorText<std::exception>([&] { Task("getBranchOverridePrefix", {{"name", Workspace}}); }),
            "You need to choose a build in order to create a release.");
  Task("setBuild", {{"wsname", Workspace}, {"build", "b1"}});
  // The committed settings are {"a":1} and have no prefix, which is an empty value and not an
  // error.
  EXPECT_EQ(Task("getBranchOverridePrefix", {{"name", Workspace}}), R"({"value":""})");
  lu_test::PushBranch(Remote, "prefixed",
                      {{"resources/ApplicationSettings.json", R"({"BranchOverridePrefix":"pre-"})"}});
  FConsole->CreateWorkspace("prefixed", RemoteUrl, "prefixed");
  Task("setBuild", {{"wsname", User + "/prefixed"}, {"build", "b1"}});
  EXPECT_EQ(Task("getBranchOverridePrefix", {{"name", User + "/prefixed"}}), R"({"value":"pre-"})");

  // The newest local release of the branch; a workspace without remote matches releases without.
  const auto release = [&](const std::string& remote, const std::string& branch, const std::string& name,
                           const std::string& time) {
    lu_test::WriteLocalRelease(Root(), {{name, name}}, branch, name, true,
                               R"({"remote":")" + remote + R"(","branch":")" + branch + R"(","tag_name":")" + name +
                                   R"(","tag_time":")" + time + R"("})");
  };
  release(RemoteUrl, "dev", "r1", "2024-01-02 10:00:00");
  release(RemoteUrl, "dev", "r2", "2024-03-01 10:00:00");
  release(RemoteUrl, "other", "r3", "2025-01-01 10:00:00");
  release("", "", "r4", "2023-01-01 10:00:00");
  // r2 is later than r1 on the same branch. r3 is later still, but belongs to another branch and
  // must not be picked.
  EXPECT_EQ(Task("getPreviousApplicationReleaseName", {{"name", Workspace}}), R"({"value":"r2"})");
  FConsole->CreateWorkspace("bare", NoRemote, "");
  // r4 is the oldest of all, yet the only one with neither remote nor branch, so it is the match
  // for a workspace without a remote.
  EXPECT_EQ(Task("getPreviousApplicationReleaseName", {{"name", User + "/bare"}}), R"({"value":"r4"})");
}

// The summary's members in their order, each "key=value"; the file tree as "nodeid type status"
// lines, sorted.
struct TSummary {
  // Keeps the reply's order, because the tests also check the order of the members.
  std::vector<std::string> Members;
  std::vector<std::string> Files;
};

// Turns the JSON reply into plain strings, so that a failed comparison prints something readable.
TSummary ReadSummary(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str(), text.size());
  TSummary summary;
  // A reply that is not an object becomes a single member holding the raw text, which then appears
  // in the failure message.
  if (!document.IsObject()) return {{"<no object> " + text}, {}};
  for (const auto& member : document.GetObject()) {
    const std::string key = member.name.GetString();
    const rapidjson::Value& value = member.value;
    // An array is noted as "key=[]" whatever it holds; its nodes go to the separate file list. A
    // node without a status, such as a folder, gets "-".
    if (value.IsArray()) {
      summary.Members.push_back(key + "=[]");
      for (const auto& node : value.GetArray()) {
        const std::string status = node.HasMember("status") ? node["status"].GetString() : "-";
        summary.Files.push_back(std::string(node["nodeid"].GetString()) + " " + node["type"].GetString() + " " + status);
      }
    } else if (value.IsString()) {
      summary.Members.push_back(key + "=" + value.GetString());
    } else if (value.IsBool()) {
      summary.Members.push_back(key + "=" + (value.GetBool() ? "true" : "false"));
    } else {
      // Whatever is left must be an integer; GetInt64 asserts on other kinds of value, null
      // included.
      summary.Members.push_back(key + "=" + std::to_string(value.GetInt64()));
    }
  }
  std::sort(summary.Files.begin(), summary.Files.end());
  return summary;
}

TEST_F(WorkspacePage, TheSummaryOfAWorkspaceThroughTheFileBrowser) {
  // Calls the file browser's handler directly instead of Task(), since getInfo is one of its
  // queries.
  const auto info = [&](const std::string& name) {
    TRequestUpdateSet updates;
    return FConsole->HandleWorkspaceFilesQuery({{"task", "getInfo"}, {"name", name}}, &updates).Text();
  };
  EXPECT_EQ(info(""), "{}");

  // Changes in the folder, a build chosen but not committed.
  lu_test::WriteText(Folder("dev") + "new.txt", "new");
  lu_test::WriteText(Folder("dev") + "resources/ApplicationSettings.json", R"({"a":2})");
  fs::create_directories(Folder("dev") + "empty");
  Task("setBuild", {{"wsname", Workspace}, {"build", "b1"}});
  const TSummary dev = ReadSummary(info(Workspace));
  // "build" comes from the folder and "buildrepo" from the last commit, so they differ after
  // setBuild. The branch has one commit, hence revision 1.
  EXPECT_EQ(dev.Members, (std::vector<std::string>{"workspacefiles=[]", "recoveryneeded=false", "repository=" + RemoteUrl,
                                                   "branch=dev", "revision=1", "build=b1", "buildrepo=committed"}));
  // Status is relative to the commit: new.txt is Added, the edited settings file is Changed. The
  // .lu folder is not listed, although its build file was changed as well.
  EXPECT_EQ(dev.Files, (std::vector<std::string>{"./empty/ dir -", "./new.txt file Added", "./resources/ dir -",
                                                 "./resources/ApplicationSettings.json file Changed"}));

  // A workspace left needing a recovery is still summed up, and says so.
  lu_test::WriteText(Folder("dev") + ".git/lu/index-recovery", "");
  EXPECT_THAT(ReadSummary(info(Workspace)).Members, testing::Contains("recoveryneeded=true"));
  // Reading is still allowed in this state, but a task that changes the workspace is refused. The
  // marker file stays, so the rest of the test uses other workspaces.
  EXPECT_THAT(ErrorText<std::exception>([&] { Task("setBuild", {{"wsname", Workspace}, {"build", "b2"}}); }),
              HasSubstr("Workspace has a recovery index"));

  // Revisions count the branch's commits, or take the number a Subversion import carries.
  const lu_test::TLocalRelease release = lu_test::WriteLocalRelease(Root(), {{"r.txt", "r"}}, "main", "r1");
  FConsole->CreateAppWithRelease("app", RemoteUrl, "lulocal/" + release.Id);
  // The last argument is the commit message. Its git-svn-id line ends the URL with "@41", and that
  // number is reported as the revision although the branch has just one commit.
  lu_test::PushBranch(Remote, "svn", {{"a.txt", "a"}}, "imported\n\ngit-svn-id: svn://host/repo/trunk@41 uuid");
  FConsole->CreateWorkspace("svn", RemoteUrl, "svn");
  FConsole->CreateWorkspace("bare", NoRemote, "");
  struct TRow {
    const char* Name;
    std::vector<std::string> Members;
  };
  // "app" has revision 2: the commit that made the branch and the one with the release's files.
  // "bare" has 1 for the empty commit each workspace without a remote starts from.
  const TRow rows[] = {
      {"app", {"workspacefiles=[]", "recoveryneeded=false", "repository=" + RemoteUrl, "branch=app", "revision=2", "build=", "buildrepo="}},
      {"svn", {"workspacefiles=[]", "recoveryneeded=false", "repository=" + RemoteUrl, "branch=svn", "revision=41", "build=", "buildrepo="}},
      {"bare", {"workspacefiles=[]", "recoveryneeded=false", "repository=", "branch=", "revision=1", "build=", "buildrepo="}},
  };
  for (const TRow& row : rows) EXPECT_EQ(ReadSummary(info(User + "/" + row.Name)).Members, row.Members) << row.Name;
  // The exact text also fixes the types, which ReadSummary flattens: the flag and the revision are
  // a JSON boolean and a number, not strings.
  EXPECT_EQ(info(User + "/bare"), R"({"workspacefiles":[],"recoveryneeded":false,"repository":"","branch":"","revision":1,"build":"","buildrepo":""})");
  EXPECT_THAT(ReadSummary(info(User + "/app")).Files, testing::Contains("./r.txt file Unchanged"));
  EXPECT_THAT(ErrorText<std::exception>([&] { info(User + "/none"); }), HasSubstr("Workspace doesn't exist: "));
}

// File tasks sent to the page are passed on to the file browser and act in the workspace named by
// "wsname".
TEST_F(WorkspacePage, ThePagesFileTasksActInTheWorkspace) {
  lu_test::WriteText(Folder("dev") + "a.txt", "a");
  fs::create_directories(Folder("dev") + "into");
  const std::string moved = R"([{"basepath":"","name":"a.txt","type":"file"}])";
  const std::string into = R"({"basepath":"","name":"into","type":"dir"})";
  // Every task starting with "Drag" is the browser's, whatever follows: "DragOver" drops into a folder,
  // the others beside the target.
  EXPECT_EQ(Task("DragOver", {{"wsname", Workspace}, {"items", moved}, {"target", into}}), R"({"success":true})");
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "into/a.txt"), "a");
  // The target is the same folder as before, but this drop lands beside it. The target's base path
  // is "", so a.txt returns to the workspace's top folder.
  EXPECT_EQ(Task("DragAnything", {{"wsname", Workspace},
                                  {"items", R"([{"basepath":"into/","name":"a.txt","type":"file"}])"},
                                  {"target", R"({"basepath":"","name":"into","type":"dir"})"}}),
            R"({"success":true})");
  EXPECT_EQ(lu_test::ReadText(Folder("dev") + "a.txt"), "a");
  EXPECT_FALSE(fs::exists(Folder("dev") + "into/a.txt"));
  EXPECT_EQ(Task("newfolder", {{"wsname", Workspace}, {"item", into}, {"foldername", "made"}}), R"({"success":true})");
  EXPECT_TRUE(fs::is_directory(Folder("dev") + "into/made"));
  // This call has no "wsname". The wording "workspace files task" shows that the file browser
  // answered, not the page.
  EXPECT_EQ(ErrorText<std::exception>([&] { Task("Drag", {{"items", moved}, {"target", into}}); }),
            "Unknown workspace files task: Drag");
}

TEST_F(WorkspacePage, TasksRefuseBadParametersBeforeTheyAct) {
  struct TRow {
    const char* Task;
    TStringMap Params;
    const char* Error;
  };
  // Task names are case sensitive, so "drag" and "setbuild" are unknown. For forkApp the flag is
  // converted before the workspace is looked at: a missing flag and "maybe" fail on the
  // conversion, while "1" passes it and the name "x" is refused next.
  const TRow rows[] = {
      {"drag", {}, "Unknown workspace task: drag"},
      {"setbuild", {}, "Unknown workspace task: setbuild"},
      {"forkApp", {{"appName", "copy"}, {"workspace", "x"}}, "Cannot convert '' to bool"},
      {"forkApp", {{"appName", "copy"}, {"workspace", "x"}, {"createNewWorkspace", "maybe"}}, "Cannot convert 'maybe' to bool"},
      {"forkApp", {{"appName", "copy"}, {"workspace", "x"}, {"createNewWorkspace", "1"}}, "Not a valid workspace name."},
      {"getBranchName", {{"name", User + "/none"}}, "Workspace doesn't exist: "},
      {"createApp", {{"appName", "-x"}, {"remote", NoRemote}, {"templateName", NoRemote}}, "App names must start"},
      {"openApp", {{"remote", "https://unknown.example/"}, {"branchName", "b"}}, "Repository not found."},
  };
  for (const TRow& row : rows)
    EXPECT_THAT(ErrorText<std::exception>([&] { Task(row.Task, row.Params); }), HasSubstr(row.Error)) << row.Task;
  // The branch "dev" comes from SetUp; no refused task may have added another one.
  EXPECT_EQ(lu_test::Branches(Remote), "dev\n");
}

}  // namespace
}  // namespace DudizezAzevoz
