// Releases made from workspaces: the checks before anything is written, the release tag on the
// remote, the release metadata and the local release, judged by Debian's git.

#include "superadmin/UReleaseCreation.h"

#include "fixtures/superadmin/ReleaseConsole.h"
#include "service/UGit.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::Git;

// Adds what is needed to rebuild a local release's tag object by hand, so that its id can be
// compared with the one git works out for the same bytes.
class ReleaseCreation : public lu_test::ReleaseConsoleTest {
 protected:
  // The local release tag's text as git writes it, for the metadata and its time in seconds.
  static std::string LocalTagText(const std::string& tree, const std::string& seconds, const std::string& metadata) {
    // The layout is git's own for a tag object: header lines, an empty line, then the message,
    // which here is the metadata. The object is the tree and not a commit, and its id appears a
    // second time in the tag's name. No line end is added after the metadata, as each byte counts
    // for the id.
    return "object " + tree + "\ntype tree\ntag lulocal/tree/" + tree + "\ntagger *lu <*lu> " + seconds +
           " +0000\n\n" + metadata;
  }
  std::string HashTag(const std::string& text) const {
    const std::string path = At("tag.txt");
    WriteFile(path, text);
    // Without "-w" git only computes the id and stores nothing, so the check can't create the
    // object it looks for. The cut to 40 characters drops the line end.
    return Git({"hash-object", "-t", "tag", path}).substr(0, 40);
  }
};

TEST_F(ReleaseCreation, AReleaseBecomesATagOnTheRemoteAndTheSameLocalReleaseGitWouldWrite) {
  const std::string workspace = MakeReleasableWorkspace("dev");
  // Shows that the workspace starts without local changes, which would otherwise be a reason to
  // refuse the release.
  EXPECT_EQ(Task("checkLocalModifications", {{"wsname", workspace}}), R"({"hasModifications":false})");
  EXPECT_EQ(Task("", {{"subtype", "workspace"}, {"task", "git-createNewApplicationRelease"}, {"name", workspace},
                      {"tagname", "v1"}}),
            "");

  const std::string head = Git({"--git-dir", Remote, "rev-parse", "refs/heads/dev"}).substr(0, 40);
  const std::string tree = Git({"--git-dir", Remote, "rev-parse", "refs/heads/dev^{tree}"}).substr(0, 40);
  const std::string remoteTag = Git({"--git-dir", Remote, "cat-file", "-p", "refs/tags/lu/dev/v1"});
  // The tagger's time varies from run to run, so only the text before it and the message after it
  // are compared.
  EXPECT_THAT(remoteTag, testing::StartsWith("object " + head + "\ntype commit\ntag lu/dev/v1\ntagger root <root> "));
  EXPECT_THAT(remoteTag, testing::EndsWith("\n\ncreate tag"));

  const std::vector<std::string> ids = LocalReleaseIds();
  ASSERT_EQ(ids.size(), 1u);
  const std::string local = Git({"--git-dir", RepoGit(), "cat-file", "-p", ids[0]});
  // The first empty line ends the tag's header, and the two skipped characters are its line ends.
  // What follows is the metadata's JSON.
  const std::string metadata = local.substr(local.find("\n\n") + 2);
  const TStringMap values = ParseJSONToStringMap(metadata);
  EXPECT_EQ(values.at("tree_oid"), tree);
  EXPECT_EQ(values.at("commit_oid"), head);
  EXPECT_EQ(values.at("remote"), RemoteUrl);
  EXPECT_EQ(values.at("tag_name"), "v1");
  EXPECT_EQ(values.at("tag_author"), "root");
  // The tagger time is the remote tag's, in whole seconds; the bytes are git's own.
  const std::string seconds = std::to_string(ReleaseTimeSeconds(values.at("tag_time")));
  // The id is a hash over the object's content, so equal ids mean equal bytes, including the time
  // and the metadata.
  EXPECT_EQ(ids[0], HashTag(LocalTagText(tree, seconds, metadata)));
  Git({"--git-dir", RepoGit(), "fsck", "--strict"});

  const std::vector<TStringMap> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0].at("entry.category"), "Release");
  EXPECT_EQ(audit[0].at("entry.task"), "Create application release");
  EXPECT_EQ(audit[0].at("entry.release.id"), ids[0]);
  EXPECT_EQ(audit[0].at("entry.release.name"), "dev/v1");
  EXPECT_EQ(audit[0].at("entry.source.branch"), "dev");
  EXPECT_EQ(audit[0].at("entry.source.revision"), "1");

  // The same name again is refused by the remote and leaves no second local release.
  EXPECT_EQ(ErrorText([&] { FConsole->CreateApplicationRelease(workspace, "v1"); }),
            "Release name already exists in repository. Please choose a new name.");
  // The remote is asked first, so its refusal comes before a second local release could be
  // written.
  EXPECT_EQ(LocalReleaseIds(), ids);
  // No temporary reference remains under this prefix, neither from the release that was made nor
  // from the refused one.
  EXPECT_EQ(Git({"--git-dir", RepoGit(), "for-each-ref", "refs/lumora/"}), "");
}

TEST_F(ReleaseCreation, EachCheckRefusesAloneAndNothingIsPushed) {
  // Every workspace fails in one respect only, so each message can be traced to its own check.
  // "ready" fails in none and serves the cases about names and the remote.
  const std::string ready = MakeReleasableWorkspace("ready");
  const std::string noBuild = MakeWorkspace("nobuild", {{"app.lup", ApplicationBytes({"a"})}});
  const std::string emptyBuild =
      MakeWorkspace("emptybuild", {{"app.lup", ApplicationBytes({"a"})}, {".lu/buildver.txt", ""}});
  const std::string changed = MakeReleasableWorkspace("changed");
  // A file that git does not track yet counts as a local change, just as the removed one in
  // "deleted" does.
  WriteFile(Folder("changed") + "new.txt", "x");
  const std::string deleted = MakeReleasableWorkspace("deleted");
  fs::remove(Folder("deleted") + "app.lup");
  const std::string noApps = MakeWorkspace("noapps", {{"readme.txt", "r"}, {".lu/buildver.txt", "b1"}});
  const std::string prefixed = MakeReleasableWorkspace("other-2.1", R"({"BranchOverridePrefix": "app"})");
  // The first row has two faults, an empty name and no build. Its message shows that the name is
  // checked before the build.
  const struct {
    std::string workspace;
    std::string name;
    std::string error;
  } rows[] = {
      {noBuild, "", "The empty string is not a valid release name."},
      {ready, "a b", "a b is not a valid release name."},
      {ready, "x:y", "x:y is not a valid release name."},
      {noBuild, "v1", "Need to choose a build in order to create a release."},
      {emptyBuild, "v1", "Need to choose a build in order to create a release."},
      {changed, "v1", "Can't create release because of uncommitted local changes."},
      {deleted, "v1", "Can't create release because of uncommitted local changes."},
      {noApps, "v1", "Cannot create release without any modules in it."},
      {prefixed, "v2.1", "Branch name doesn't start with 'BranchOverridePrefix' from 'ApplicationSettings.json'."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ErrorText([&] { FConsole->CreateApplicationRelease(row.workspace, row.name); }), row.error)
        << row.workspace << " " << row.name;
  // A remote that is no longer configured.
  WriteRootFile("databases/remotes.json", "[]");
  // The workspace "ready" passes all the local checks, so only the lookup of its remote is left to
  // fail.
  EXPECT_EQ(ErrorText([&] { FConsole->CreateApplicationRelease(ready, "v1"); }), "Repository or branch not found.");
  // Read once after all the attempts: none of them may have left a tag on the remote, a local
  // release or an audit record.
  EXPECT_EQ(References(Remote, "refs/tags/"), "");
  EXPECT_TRUE(LocalReleaseIds().empty());
  EXPECT_TRUE(AuditEntries().empty());
}

// The function is called directly, without workspace or remote, and answers with an empty text
// where the names fit.
TEST(ReleaseNaming, APrefixBindsBranchesAndReleaseNames) {
  const char* const postfix = "Branch postfix must start with '-' and release name must start with 'v'.";
  const char* const continues = "Release name must start with branch postfix.";
  // With the prefix "app", the branch "app-2.1" has the postfix "2.1", and the name without its
  // "v" must continue it. "v2.1.0" and "v2-1-hotfix" do, so "." and "-" count alike. "v2.10"
  // begins with the same characters, but its second number is 10 and not 1. "application-2.1"
  // starts with the prefix, yet goes on without "-". A branch that equals the prefix takes any
  // name.
  const struct {
    const char* prefix;
    const char* branch;
    const char* name;
    std::string error;
  } rows[] = {
      {"", "anything", "2.1", ""},
      {"app", "app", "whatever", ""},
      {"app", "app-2.1", "v2.1", ""},
      {"app", "app-2.1", "v2.1.0", ""},
      {"app", "app-2.1", "v2-1-hotfix", ""},
      {"app", "app-2.1", "v2.10", continues},
      {"app", "app-2.1", "v3.0", continues},
      {"app", "app-2.1", "2.1", postfix},
      {"app", "app2.1", "v2.1", postfix},
      {"app", "application-2.1", "v2.1", postfix},
      {"app", "other-2.1", "v2.1", "Branch name doesn't start with 'BranchOverridePrefix' from 'ApplicationSettings.json'."},
  };
  for (const auto& row : rows)
    EXPECT_EQ(ReleaseNamingError(row.prefix, row.branch, row.name), row.error) << row.branch << " " << row.name;
}

TEST_F(ReleaseCreation, ThePrefixRuleHoldsOnTheWayToTheRemote) {
  const std::string workspace = MakeReleasableWorkspace("app-2.1", R"({"BranchOverridePrefix": "app"})");
  EXPECT_EQ(ErrorText([&] { FConsole->CreateApplicationRelease(workspace, "v2.10"); }),
            "Release name must start with branch postfix.");
  // The same workspace is used again, so the refusal before must have left it ready for a release.
  FConsole->CreateApplicationRelease(workspace, "v2.1.0");
  // The tag on the remote keeps the full branch name "app-2.1", unlike the display name checked
  // next.
  EXPECT_THAT(References(Remote, "refs/tags/"), testing::StartsWith("refs/tags/lu/app-2.1/v2.1.0 "));
  // The display name is the prefix's.
  EXPECT_EQ(FConsole->LocalReleaseNames(), (TStringMap{{"app/v2.1.0", "lulocal/" + LocalReleaseIds()[0]}}));
}

}  // namespace
}  // namespace DudizezAzevoz
