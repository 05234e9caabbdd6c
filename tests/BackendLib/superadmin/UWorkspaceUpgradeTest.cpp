// Upgrading a workspace based on a local release to a newer one: the folder's changes merged with the
// new release as uncommitted changes, the base release file rewritten, the audit entry; and the
// refusals that leave the workspace as it was.

#include "fixtures/core/LocalReleases.h"
#include "fixtures/superadmin/ReleaseConsole.h"
#include "superadmin/USuperAdmin.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::Git;
using testing::HasSubstr;

class WorkspaceUpgrade : public lu_test::ReleaseConsoleTest {
 protected:
  void SetUp() override {
    ReleaseConsoleTest::SetUp();
    // The second release differs from the first in three ways: README.txt gains a fourth line,
    // keep.json has new content and new.txt is added. Each leads to a different case of the merge.
    First = lu_test::WriteLocalRelease(Root(), {{"README.txt", "one\ntwo\nthree\n"}, {"keep.json", "{}"}}, "main", "1");
    Second = lu_test::WriteLocalRelease(
        Root(), {{"README.txt", "one\ntwo\nthree\nfour\n"}, {"keep.json", "{\"v\":2}"}, {"new.txt", "n\n"}}, "main",
        "2");
  }
  // The release's tag without "refs/tags/", the form in which requests and the base file refer to
  // a release.
  static std::string Tag(const lu_test::TLocalRelease& release) { return "lulocal/" + release.Id; }
  // A workspace on the first release with a changed line, a file of its own and the base file committed.
  std::string MakeBasedWorkspace(const std::string& baseFile, const std::string& name = "dev") {
    lu_test::TRemoteFiles files = {{"README.txt", "one\nTWO\nthree\n"}, {"keep.json", "{}"}, {"mine.txt", "m\n"}};
    if (!baseFile.empty()) files[".lu/baseapp.txt"] = baseFile;
    return MakeWorkspace(name, files);
  }
  // Sends the upgrade as a console request and returns the response text. A refusal comes out as
  // an exception instead, so callers that expect one must catch it.
  std::string Upgrade(const std::string& workspace, const std::string& base, const std::string& release) {
    TRequestUpdateSet updates;
    return FConsole
        ->HandleWorkspaceQuery({{"task", "upgradeWorkspace"},
                                {"workspaceName", workspace},
                                {"baseRelease", base},
                                {"newRelease", release}},
                               &updates)
        .Text();
  }
  // The working folder's files outside ".git/", with their bytes.
  std::map<std::string, std::string> Files(const std::string& name) const {
    // Keyed by relative path, so comparing two of these maps finds added, removed and changed
    // files at once.
    std::map<std::string, std::string> files;
    const fs::path folder = Folder(name);
    for (const auto& item : fs::recursive_directory_iterator(folder)) {
      const std::string path = fs::relative(item.path(), folder).generic_string();
      // generic_string() gives forward slashes, which the prefix test relies on. The slash at its
      // end keeps files such as ".gitignore" in the result.
      if (item.is_regular_file() && !path.starts_with(".git/")) files[path] = lu_test::ReadText(item.path().string());
    }
    return files;
  }
  // The commit the branch points to, read from the repository rather than the working folder. The
  // same value before and after a call means that the call moved no branch.
  std::string Branch(const std::string& workspace) const {
    return Git({"--git-dir", RepoGit(), "rev-parse", "refs/heads/" + workspace});
  }

  lu_test::TLocalRelease First;
  lu_test::TLocalRelease Second;
};

TEST_F(WorkspaceUpgrade, TheNewReleaseArrivesAsUncommittedChangesBesideTheWorkspacesOwn) {
  // The base file holds the release's name and its tag with a colon between them, here
  // "main/1:lulocal/" and the id.
  const std::string workspace = MakeBasedWorkspace("main/1:" + Tag(First));
  const std::string branch = Branch(workspace);
  EXPECT_EQ(Upgrade(workspace, Tag(First), Tag(Second)), R"({"success":true})");

  // README.txt has both sides' changes: "TWO" from the workspace and "four" from the release. The
  // workspace left keep.json alone, so the release's content wins, and mine.txt, unknown to both
  // releases, stays.
  const std::map<std::string, std::string> expected = {{".lu/baseapp.txt", "main/2:" + Tag(Second)},
                                                       {"README.txt", "one\nTWO\nthree\nfour\n"},
                                                       {"keep.json", "{\"v\":2}"},
                                                       {"mine.txt", "m\n"},
                                                       {"new.txt", "n\n"}};
  EXPECT_EQ(Files("dev"), expected);
  // An unmoved branch together with local modifications shows that the merge result was left
  // uncommitted.
  EXPECT_EQ(Branch(workspace), branch);
  EXPECT_TRUE(FConsole->HasLocalModifications(workspace));
  EXPECT_FALSE(fs::exists(Folder("dev") + ".git/lu/index-recovery"));
  // Checks the objects in the shared repository, since the upgrade works on it as well as on the
  // folder.
  Git({"--git-dir", RepoGit(), "fsck", "--strict"});

  const std::vector<TStringMap> audit = AuditEntries();
  ASSERT_EQ(audit.size(), 1u);
  // Nested members of the entry are addressed by dotted paths. Only the keys listed here are
  // compared, so an entry may hold more.
  const TStringMap entry = {{"entry.category", "Release"},
                            {"entry.task", "Upgrade app to new application release"},
                            {"entry.old.id", Tag(First)},
                            {"entry.old.name", "main/1"},
                            {"entry.new.id", Tag(Second)},
                            {"entry.new.name", "main/2"},
                            {"entry.target.remote", RemoteUrl},
                            {"entry.target.branch", "dev"},
                            {"entry.target.author", "root"}};
  for (const auto& [key, value] : entry) EXPECT_EQ(audit[0].at(key), value) << key;
  // The order of the members can't be seen in the parsed entry, so it is checked by their
  // positions in the raw text.
  const std::string line = lu_test::ReadText(AuditLogFileName());
  EXPECT_LT(line.find("\"category\""), line.find("\"task\""));
  EXPECT_LT(line.find("\"task\""), line.find("\"old\""));
  EXPECT_LT(line.find("\"old\""), line.find("\"new\""));
  EXPECT_LT(line.find("\"new\""), line.find("\"target\""));

  // The folder now names the new release: upgrading from the old one again is refused.
  FConsole->CommitWorkspace(workspace, "upgraded");
  // The commit above is needed because uncommitted changes are a ground for refusal of their own
  // and could hide the base mismatch meant here.
  EXPECT_THAT(lu_test::AssertionReport([&] { Upgrade(workspace, Tag(First), Tag(Second)); }),
              HasSubstr("If a base release is configured, it always should be used as a base to upgrade from."));
}

// A missing base file and an empty one both count as no base configured, so the request's base
// release is taken without a comparison. Either way the file names the new release afterwards.
TEST_F(WorkspaceUpgrade, AWorkspaceWithoutABaseFileUpgradesFromAnyRelease) {
  // The loop variable is a std::string, so the comparison with "empty" below compares text and not
  // pointers.
  for (const std::string name : {"none", "empty"}) {
    SCOPED_TRACE(name);
    const std::string workspace = MakeBasedWorkspace("", name);
    // The empty file has to be committed, or the upgrade would meet an uncommitted change and be
    // refused.
    if (name == "empty") {
      WriteRootFile("workspaces/" + workspace + "/.lu/baseapp.txt", "");
      EXPECT_EQ(FConsole->CommitWorkspace(workspace, "empty base file").Text(), R"({"success":true})");
    }
    EXPECT_EQ(Upgrade(workspace, Tag(First), Tag(Second)), R"({"success":true})");
    EXPECT_EQ(lu_test::ReadText(Folder(name) + ".lu/baseapp.txt"), "main/2:" + Tag(Second));
    EXPECT_EQ(lu_test::ReadText(Folder(name) + "README.txt"), "one\nTWO\nthree\nfour\n");
  }
}

// Each row builds its own workspace, records its files and branch, sends a request that must fail
// and compares both again. The audit log must stay without entries too.
TEST_F(WorkspaceUpgrade, RefusalsLeaveTheWorkspaceAsItWas) {
  struct Row {
    const char* name;
    std::string baseFile;     // committed ".lu/baseapp.txt"; empty for none
    std::string folderEdit;   // an uncommitted change to README.txt; empty for none
    std::string base;
    std::string release;
    std::string error;        // a part of the request's error
  };
  // Each row breaks one condition. "main/1:lulocal:x" splits at its colons into three parts and
  // "main/1" gives just one, where two are required. The rows with a missing release have no base
  // file, so the comparison with a configured base can't refuse them first.
  const Row rows[] = {
      {"local changes", "", "edited\n", Tag(First), Tag(Second),
       "Can't upgrade to a release because of uncommitted local changes."},
      {"three parts", "main/1:lulocal:x", "", Tag(First), Tag(Second),
       "Base app should consist of name and reference to release."},
      {"name only", "main/1", "", Tag(First), Tag(Second), "Base app should consist of name and reference to release."},
      {"another base", "main/2:" + Tag(Second), "", Tag(First), Tag(Second),
       "If a base release is configured, it always should be used as a base to upgrade from."},
      {"missing base release", "", "", "lulocal/nosuch", Tag(Second), "refs/tags/lulocal/nosuch"},
      {"missing new release", "", "", Tag(First), "lulocal/nosuch", "refs/tags/lulocal/nosuch"},
  };
  int number = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rows share one root, so the workspaces are numbered, w0 to w5.
    const std::string name = "w" + std::to_string(number++);
    const std::string workspace = MakeBasedWorkspace(row.baseFile, name);
    if (!row.folderEdit.empty()) WriteRootFile("workspaces/" + workspace + "/README.txt", row.folderEdit);
    // Taken after the row's edit, so the uncommitted text itself has to survive the refusal.
    const std::map<std::string, std::string> before = Files(name);
    const std::string branch = Branch(workspace);
    std::string error;
    // The outer call keeps the expected error output away from the test's own; the error's text
    // leaves the lambda through the captured variable.
    lu_test::CapturedStderr([&] { error = lu_test::ErrorText<std::exception>([&] { Upgrade(workspace, row.base, row.release); }); });
    EXPECT_THAT(error, HasSubstr(row.error));
    EXPECT_EQ(Files(name), before);
    EXPECT_EQ(Branch(workspace), branch);
    // A missing log and an empty one are both accepted; the existence test comes first so that a
    // missing file isn't read. The log is common to the rows, so an entry written by one row fails
    // the later ones as well.
    EXPECT_FALSE(fs::exists(AuditLogFileName()) && !lu_test::ReadText(AuditLogFileName()).empty());
  }
}

}  // namespace
}  // namespace DudizezAzevoz
