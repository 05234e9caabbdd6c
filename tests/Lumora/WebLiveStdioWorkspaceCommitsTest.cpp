// Two workspaces of one file:// remote branch through the program's pipe: a commit, a stale commit
// that needs an update, the update merging a text and an application (the latter by a child data
// server of the program), the commit after it, a file revert and the upgrade to a newer local release;
// git judges the repositories.

#include "fixtures/program/WebLiveStdioFixture.h"

#include "application/document/UWorkspaceApplications.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/GitRemotes.h"
#include "fixtures/core/LocalReleases.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
namespace fs = std::filesystem;
using testing::HasSubstr;

class WebLiveStdioWorkspaceCommits : public WebLiveStdioDesigner {
 protected:
  // The application with the display name of its attribute at the index of table "Data" changed.
  static std::string Renamed(const std::string& bytes, size_t index, const std::string& name) {
    return lu_test::ChangedApplicationBytes(bytes, [&](DudizezAzevoz::TApplication& application) {
      for (DudizezAzevoz::TTable* table : application.MultiDataSet().GetTables())
        if (table->Name() == "Data") table->GetAttributes()[index]->FDisplayName = name;
    });
  }
  // The display names of table "Data"'s attributes, in order.
  static std::string DisplayNames(const std::string& bytes) {
    std::string names;
    const DudizezAzevoz::TOwnedApplication application = DudizezAzevoz::ReadApplicationBytes(nullptr, bytes);
    for (DudizezAzevoz::TTable* table : application->MultiDataSet().GetTables())
      if (table->Name() == "Data")
        for (DudizezAzevoz::TTableItem* attribute : table->GetAttributes()) names += attribute->FDisplayName + " ";
    return names;
  }
};

TEST_F(WebLiveStdioWorkspaceCommits, TwoWorkspacesOfOneBranchCommitUpdateAndRevert) {
  lu_test::SeededUIDs uids;
  const std::string root = Root.string() + "/";
  const std::string remote = root + "remotes/main.git";
  const std::string url = "file://" + remote;
  const std::string base = "one\ntwo\nthree\n";
  const std::string application = lu_test::ApplicationWithAttributes(3);
  lu_test::PushBranch(remote, "dev", {{"README.txt", base}, {"app.lup", application}, {"keep.txt", "keep"}});
  std::ofstream(Root / "databases" / "remotes.json") << "[\"" + url + "\"]";
  const lu_test::TLocalRelease release1 = lu_test::WriteLocalRelease(root, {{"keep.txt", "keep"}}, "main", "1");
  const lu_test::TLocalRelease release2 =
      lu_test::WriteLocalRelease(root, {{"keep.txt", "keep"}, {"notes.txt", "release two\n"}}, "main", "2");

  auto client = Start();
  LogIn(*client);
  const std::string page = "&type=superadmin&subtype=workspace&";
  for (const char* name : {"first", "second"})
    Exchange(*client, {"a workspace", page + "task=createWorkspace&name=" + name + "&remote=" + Escaped(url) + "&branch=dev&",
                       R"({"data":{"success":true}})", ""});
  const std::string user = ConsoleUserFolder();
  ASSERT_FALSE(user.empty());
  const fs::path first = Root / "workspaces" / user / "first", second = Root / "workspaces" / user / "second";

  const std::string theirs = "one\nTWO (second)\nthree\n", mine = "one\nTWO (first)\nthree\n";
  std::ofstream(second / "README.txt", std::ios::binary) << theirs;
  std::ofstream(second / "app.lup", std::ios::binary) << Renamed(application, 0, "second");
  std::ofstream(first / "README.txt", std::ios::binary) << mine;
  // An edit the model merges beside the second's.
  std::ofstream(first / "app.lup", std::ios::binary) << Renamed(application, 2, "first");
  const std::string firstName = user + "%2Ffirst";
  const TExchange steps[] = {
      {"the second commits", page + "task=git-commit&name=" + user + "%2Fsecond&message=second%20edits&",
       R"({"data":{"success":true}})", ""},
      {"the first is behind", page + "task=git-commit&name=" + firstName + "&message=first%20edits&",
       R"({"data":{"success":false,"needsupdate":true}})", ""},
      {"a blank message", page + "task=git-commit&name=" + firstName + "&message=%20%0A&",
       R"({"error":"Please enter a commit message.\n"})", ""},
      {"the update", page + "task=git-update&name=" + firstName + "&",
       R"({"data":{"success":true,"numcommits":1},)"
       R"("stores":{"logmessages":["Warning: There are unresolved conflicts in README.txt."]}})",
       ""},
      // The merged application is in the form the merging child saved it.
      {"a commit of the merged application", page + "task=git-commit&name=" + firstName + "&message=first%20edits&",
       R"({"error":"Operation aborted, compressed application in app.lup. Please save your application again.\n"})",
       ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
  // The designer saves it again.
  const std::string saved = lu_test::ChangedApplicationBytes(lu_test::ReadText(first / "app.lup"), [](auto&) {});
  std::ofstream(first / "app.lup", std::ios::binary | std::ios::trunc) << saved;
  Exchange(*client, {"the commit after it", page + "task=git-commit&name=" + firstName + "&message=first%20edits&",
                     R"({"data":{"success":true}})", ""});

  // The text carries git's own conflict markers, the application both sides' names.
  const std::string merged = lu_test::ReadText(first / "README.txt");
  std::ofstream(Root / "b.txt", std::ios::binary) << base;
  std::ofstream(Root / "m.txt", std::ios::binary) << mine;
  std::ofstream(Root / "t.txt", std::ios::binary) << theirs;
  EXPECT_EQ(merged, lu_test::Shell("git merge-file -p -L Mine -L Base -L Theirs " + lu_test::core::Quoted(root + "m.txt") + " " +
                                   lu_test::core::Quoted(root + "b.txt") + " " + lu_test::core::Quoted(root + "t.txt") + "; true"));
  EXPECT_EQ(DisplayNames(lu_test::ReadText(first / "app.lup")), "second A1 first ");
  const std::string repo = root + "repo.git";
  EXPECT_EQ(lu_test::Git({"--git-dir", repo, "rev-parse", "refs/heads/" + user + "/first"}),
            lu_test::Git({"--git-dir", remote, "rev-parse", "refs/heads/dev"}));
  EXPECT_EQ(lu_test::Git({"--git-dir", remote, "show", "dev:README.txt"}), merged);

  // A file revert puts the head's text back.
  std::ofstream(first / "keep.txt", std::ios::binary) << "changed";
  Exchange(*client, {"a file revert", page + "task=git-revert&wsname=" + firstName + "&items=" + Escaped(R"(["./keep.txt"])") + "&",
                     R"({"data":null})", ""});
  EXPECT_EQ(lu_test::ReadText(first / "keep.txt"), "keep");
  // The update's warnings, still collected, follow the refusal.
  const ReplyFrame refused =
      client->Request(page + "task=git-revert&wsname=" + firstName + "&items=" + Escaped(R"(["keep.txt"])") + "&");
  CheckFrame(refused, "an invalid item", "application/json", "");
  EXPECT_THAT(refused.body, testing::StartsWith(R"({"error":"Invalid item: keep.txt\n)"));

  // The upgrade brings the new release's file in beside the workspace's own, uncommitted.
  const std::string headBefore = lu_test::Git({"--git-dir", repo, "rev-parse", "refs/heads/" + user + "/first"});
  Exchange(*client, {"the upgrade",
                     page + "task=upgradeWorkspace&workspaceName=" + firstName + "&baseRelease=lulocal%2F" +
                         release1.Id + "&newRelease=lulocal%2F" + release2.Id + "&",
                     R"({"data":{"success":true}})", ""});
  EXPECT_EQ(lu_test::ReadText(first / "notes.txt"), "release two\n");
  EXPECT_EQ(lu_test::ReadText(first / "README.txt"), merged);
  EXPECT_EQ(lu_test::ReadText(first / ".lu" / "baseapp.txt"), "main/2:lulocal/" + release2.Id);
  EXPECT_EQ(lu_test::Git({"--git-dir", repo, "rev-parse", "refs/heads/" + user + "/first"}), headBefore);
  lu_test::Git({"--git-dir", repo, "fsck", "--strict"});
  lu_test::Git({"--git-dir", remote, "fsck", "--strict"});
}

}  // namespace
