// The console's git tasks through the program's pipe: a superadministrator lists a workspace's history,
// the differences of its changed application, the unified differences of two texts, and reverts one
// application difference, each framed reply checked.

#include "application/document/UWorkspaceApplications.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/superadmin/WorkspaceRepository.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace {

using namespace lu_test;

// Every test starts from the same state: alice/ws1 has one commit made here, and on top of it an
// uncommitted apps.lup whose navigation info is cleared. HEAD and WORKSPACE therefore differ in
// that one file, and the tests read the disk through FRepo to check what the program wrote.
class WebLiveStdioWorkspaceGit : public WebLiveStdioDesigner {
 protected:
  // The order matters: the application is read after the commit and before the change is written,
  // so FHeadApplication keeps the committed bytes that a revert must bring back.
  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    FRepo = std::make_unique<TWorkspaceRepository>(Root.string() + "/");
    FHead = FRepo->CommitAll("alice/ws1", "first version");
    FHeadApplication = FRepo->Read("alice/ws1", "apps.lup");
    // Written but not committed, which is what makes the workspace differ from HEAD.
    FRepo->Write(
        "alice/ws1", "apps.lup",
        ChangedApplicationBytes(FHeadApplication, [](DudizezAzevoz::TApplication& app) { app.NavInfo().Clear(); }));
  }
  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value,
  // so a malformed reply is reported and still returned. The caller must keep the returned
  // document alive while it holds references into it, such as the tree of differences.
  static rapidjson::Document Data(const ReplyFrame& reply) {
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    EXPECT_TRUE(document.IsObject() && document.HasMember("data")) << reply.body;
    return document;
  }
  // The removed dashboard's difference in a listing; empty without one.
  static std::string DashboardDifference(const rapidjson::Value& tree) {
    // The list is flat: file nodes and "mergeconflict" nodes stand side by side, so both the type
    // and the subtype are compared. The first match wins, and its itemid is the UID that
    // ResolveBase takes.
    for (const rapidjson::Value& node : tree.GetArray())
      if (std::string(node["type"].GetString()) == "mergeconflict" &&
          std::string(node["subtype"].GetString()) == "MergeDashboard")
        return node["itemid"].GetString();
    // Tests use the empty text in two ways: as a failed precondition before a revert, and as the
    // expected result after it.
    return std::string();
  }
  // Reads the bytes back as an application and counts its dashboards, so a reverted file is
  // compared by content and need not equal the committed file byte for byte.
  static size_t Dashboards(const std::string& bytes) {
    return DudizezAzevoz::ReadApplicationBytes(nullptr, bytes)->NavInfo().FDashboards.size();
  }

  std::unique_ptr<TWorkspaceRepository> FRepo;
  // The id of the first commit, used both to recognise it in a history and as a parent for the
  // commits of the merge test.
  std::string FHead;
  std::string FHeadApplication;
};

// Each request feeds the next: the listing gives the UID, the revert uses it up, and the same UID
// is then refused.
TEST_F(WebLiveStdioWorkspaceGit, ASuperAdministratorListsAndRevertsADifference) {
  auto client = Start();
  LogIn(*client);

  const rapidjson::Document history =
      Data(AskJson(*client, "the history", "&type=superadmin&task=getCommitHistory&workspace=alice%2Fws1&"));
  // Asserted, since the lines below index into the array and rapidjson does not tolerate an index
  // out of range.
  ASSERT_TRUE(history["data"]["commits"].IsArray());
  // One commit was made, yet two entries are expected, and that commit is the second. The import
  // test below shows the same: the newest commit stands at index 1, with one entry ahead of it.
  ASSERT_EQ(history["data"]["commits"].Size(), 2u);
  EXPECT_EQ(std::string(history["data"]["commits"][1]["nodeid"].GetString()), FHead);
  // The message comes back with a closing newline that was not in the text given to CommitAll.
  EXPECT_EQ(std::string(history["data"]["commits"][1]["message"].GetString()), "first version\n");

  // Decoded, the two sides are "HEAD:alice/ws1" and "WORKSPACE:alice/ws1": the last commit against
  // the files on disk.
  const std::string listing =
      "&type=superadmin&task=getCommitDifferences&base=HEAD%3Aalice%2Fws1&curr=WORKSPACE%3Aalice%2Fws1&";
  const rapidjson::Document differences = Data(AskJson(*client, "the differences", listing));
  const rapidjson::Value& tree = differences["data"]["differences"];
  std::vector<std::string> files;
  // Leaves out the differences inside the application, so that what remains is one entry per
  // changed file.
  for (const rapidjson::Value& node : tree.GetArray())
    if (std::string(node["type"].GetString()) != "mergeconflict")
      files.push_back(std::string(node["nodeid"].GetString()) + " " + node["status"].GetString());
  EXPECT_EQ(files, std::vector<std::string>{"./apps.lup Changed"});
  const std::string uid = DashboardDifference(tree);
  // The UID is spliced into the JSON of the requests below, so an empty one would test something
  // else.
  ASSERT_FALSE(uid.empty());

  // The two maps pair their texts by key, here "k". The raw strings keep \n as a JSON escape, so
  // the program receives real line ends. One line of context is enough to show the unchanged "a"
  // before the changed line.
  const ReplyFrame diffs = AskJson(*client, "the unified differences",
                                   "&type=superadmin&task=getUnifiedDiffs&basetexts=" + Escaped(R"({"k":"a\nb\n"})") +
                                       "&minetexts=" + Escaped(R"({"k":"a\nc\n"})") + "&context=1&");
  // The body is compared as raw text, so the expected string must hold the reply's own escapes,
  // such as \/ for a slash.
  EXPECT_EQ(diffs.body, R"({"data":{"difftexts":{"k":"diff --git a\/buf1 b\/buf2\nindex 422c2b7..0f7bc76 100644\n)"
                        R"(--- a\/buf1\n+++ b\/buf2\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n"}}})");

  // The reply to a revert carries the new list of differences, so the dashboard's entry must be
  // gone from it without a second listing.
  const rapidjson::Document resolved =
      Data(AskJson(*client, "the revert",
                   "&type=superadmin&task=ResolveBase&workspace=alice%2Fws1&items=" +
                       Escaped(R"([{"type":"mergeconflict","itemid":")" + uid + R"("}])") + "&"));
  ASSERT_TRUE(resolved["data"]["differences"].IsArray());
  EXPECT_EQ(DashboardDifference(resolved["data"]["differences"]), "");
  // Checks that the revert reached the file on disk and not just the reply.
  EXPECT_EQ(Dashboards(FRepo->Read("alice/ws1", "apps.lup")), Dashboards(FHeadApplication));
  // Without this, a committed application with no dashboards would make the comparison above hold
  // as 0 == 0.
  EXPECT_GT(Dashboards(FHeadApplication), 0u);

  // The UID is well formed but was used up by the revert, so it gets "not found" and not the
  // "Invalid UID." of the next test. The item has no type here, and the lookup still gets as far
  // as the UID.
  Exchange(*client, {"a difference no longer there",
                     "&type=superadmin&task=ResolveBase&workspace=alice%2Fws1&items=" +
                         Escaped(R"([{"itemid":")" + uid + R"("}])") + "&",
                     R"({"error":"Difference not found.\n"})", ""});
}

// The items are taken in turn: a difference before an item that is refused has been written back.
TEST_F(WebLiveStdioWorkspaceGit, AnItemRefusedAfterADifferenceLeavesThatDifferenceWritten) {
  auto client = Start();
  LogIn(*client);
  const std::string listing =
      "&type=superadmin&task=getCommitDifferences&base=HEAD%3Aalice%2Fws1&curr=WORKSPACE%3Aalice%2Fws1&";
  const rapidjson::Document differences = Data(AskJson(*client, "the differences", listing));
  const std::string uid = DashboardDifference(differences["data"]["differences"]);
  ASSERT_FALSE(uid.empty());
  // The count starts at 0, so dashboards found after the request can only come from its first
  // item.
  ASSERT_EQ(Dashboards(FRepo->Read("alice/ws1", "apps.lup")), 0u);
  // The reply is a plain error with no hint that the first item was applied; a caller has to list
  // the differences again to learn the state.
  Exchange(*client, {"a difference, then no UID",
                     "&type=superadmin&task=ResolveBase&workspace=alice%2Fws1&items=" +
                         Escaped(R"([{"itemid":")" + uid + R"("},{"itemid":"zz"}])") + "&",
                     R"({"error":"Invalid UID.\n"})", ""});
  EXPECT_EQ(Dashboards(FRepo->Read("alice/ws1", "apps.lup")), Dashboards(FHeadApplication));
  EXPECT_GT(Dashboards(FHeadApplication), 0u);
}

// A history with a merge commit, and the head of the workspace without a name, are refused.
TEST_F(WebLiveStdioWorkspaceGit, AMergeInTheHistoryAndANamelessHeadAreRefused) {
  FRepo->Write("alice/ws1", "b.txt", "side\n");
  // The last argument sets the parents in git's "-p" form. Here "side" follows FHead, and the next
  // commit names both FHead and side, which makes it a merge.
  const std::string side = FRepo->CommitAll("alice/ws1", "side", "Ann Author", "ann@example.com", " -p " + FHead);
  FRepo->CommitAll("alice/ws1", "merge", "Ann Author", "ann@example.com", " -p " + FHead + " -p " + side);
  auto client = Start();
  LogIn(*client);
  // In the second step nothing follows the colon of "HEAD:", while curr is the id of a real
  // commit, so the refusal concerns the base.
  const TExchange steps[] = {
      {"a merge on the branch", "&type=superadmin&task=getCommitHistory&workspace=alice%2Fws1&",
       R"({"error":"TODO: handle merges.\n"})", ""},
      {"HEAD: alone", "&type=superadmin&task=getCommitDifferences&base=HEAD%3A&curr=" + FHead + "&",
       R"({"error":"No local reference for workspace.\n"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
}

// A workspace name not of the user-folder form is refused by the folder lookup's own text, and the
// empty one has no branch.
TEST_F(WebLiveStdioWorkspaceGit, AWorkspaceNameIsRefusedWithTheLookupsText) {
  auto client = Start();
  LogIn(*client);
  // "abc" lacks the slash of a name like "alice/ws1". Three different tasks must give the same
  // text for it, while the empty name gets as far as the search for a branch and fails there.
  const TExchange steps[] = {
      {"the history of abc", "&type=superadmin&task=getCommitHistory&workspace=abc&",
       R"({"error":"Not a valid workspace name.\n"})", ""},
      {"the history of no name", "&type=superadmin&task=getCommitHistory&workspace=&",
       R"({"error":"No local reference for workspace.\n"})", ""},
      {"the pre-commit information of abc", "&type=superadmin&task=getPreCommitInfo&workspace=abc&",
       R"({"error":"Not a valid workspace name.\n"})", ""},
      {"the summary of abc", "&type=superadmin&subtype=workspacefiles&task=getInfo&name=abc&",
       R"({"error":"Not a valid workspace name.\n"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);
}

// A commit imported from Subversion carries the revision its "git-svn-id" line names.
TEST_F(WebLiveStdioWorkspaceGit, AnImportedCommitCarriesItsSubversionRevision) {
  // The revision is the number between the @ and the blank, 123 here. The line stands in the
  // message body, apart from the subject.
  const std::string imported = FRepo->CommitAll("alice/ws1", "imported\n\ngit-svn-id: svn://h/r@123 x");
  auto client = Start();
  LogIn(*client);
  const rapidjson::Document history =
      Data(AskJson(*client, "the history", "&type=superadmin&task=getCommitHistory&workspace=alice%2Fws1&"));
  const rapidjson::Value& commits = history["data"]["commits"];
  ASSERT_EQ(commits.Size(), 3u);
  EXPECT_EQ(std::string(commits[1]["nodeid"].GetString()), imported);
  EXPECT_EQ(commits[1]["revision"].GetInt64(), 123);
  // The summary must report the same revision as the newest commit's entry in the history.
  const rapidjson::Document summary = Data(AskJson(
      *client, "the summary", "&type=superadmin&subtype=workspacefiles&task=getInfo&name=alice%2Fws1&"));
  EXPECT_EQ(summary["data"]["revision"].GetInt64(), 123);
}

}  // namespace
