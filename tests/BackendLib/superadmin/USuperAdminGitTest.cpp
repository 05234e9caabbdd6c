/*
 * Checks the git side of the console on workspaces built anew for each test: references, history,
 * text differences, status trees and the reverting of application differences. A test writes and
 * commits files through the repository helper, asks the console by a request or a direct call, and
 * reads back the JSON, the files or git's own answer. A console keeps parsed base versions and its
 * last comparison, so the order of listings matters, and a second console on the same core stands
 * for one that has kept nothing. Fresh ids come from one shared generator, so tests that compare
 * them reset its seed first.
 */
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/superadmin/WorkspaceRepository.h"
#include "log/ULogging.h"
#include "service/UGitWorkdirWalk.h"
#include "superadmin/USuperAdmin.h"
#include "superadmin/UWorkspaceGit.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <git2.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;
using lu_test::ErrorText;
using lu_test::Quoted;
using lu_test::RunShell;
using testing::HasSubstr;
using testing::StartsWith;

// The text of an object id with all 40 digits zero, which git uses for "no object". The console
// resolves it like "EMPTY:" and gives it as the base of a commit that has no parent.
constexpr const char* Zeros = "0000000000000000000000000000000000000000";

// Gives each test a repository helper, a core and a console that share one root folder. What the
// console keeps between listings lives as long as FConsole, so every listing in a test can depend
// on the ones before it.
class ConsoleGitTest : public lu_test::ConfigRootTest {
 protected:
  // The seed is fixed before anything can draw an id, and the settings file is written before the
  // core is made, so that the core finds it. Messages collected on the way are dropped at the end,
  // because they would otherwise be added to the first error text.
  void SetUp() override {
    ConfigRootTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    WriteServerSettings(R"({"DefaultEnvironment": "_legacy"})");
    FRepo = std::make_unique<lu_test::TWorkspaceRepository>(Root());
    FCore = std::make_unique<TCore>(atWebLive);
    FCore->UserSession.SuperAdminUserName = "root";
    FCore->SetWorkspace("_none", "", "");
    FConsole = std::make_unique<TSuperAdmin>(FCore.get());
    TakeCollectedLogMessages();
  }
  // The updates of all requests of a test gather in FUpdates. A test that wants to know what a
  // single request asked for has to assign an empty set just before it.
  std::string Query(const TStringMap& params) { return FConsole->HandleQuery(params, &FUpdates).Text(); }
  // A parse error is recorded as a failure but does not end the test, so the caller still receives
  // the document. The json text itself is shown with the failure.
  static rapidjson::Document Parsed(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str(), json.size());
    EXPECT_FALSE(document.HasParseError()) << json;
    return document;
  }
  // The verbose count covers loose and packed objects and their sizes, so comparing two of these
  // texts shows whether anything was stored in between.
  std::string ObjectCount() const { return FRepo->Git("count-objects -v"); }
  // The workspace's listing against its head, as a console gives it.
  static std::string WorkspaceListing(TSuperAdmin& console) {
    return console.GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON();
  }
  // The listing and the next id drawn after it, from the same state of the generator.
  static std::string SeededListing(TSuperAdmin& console) {
    SetUUIDSeed(FixedUUIDSeed());
    const std::string json = WorkspaceListing(console);
    // The extra id shows where the generator stands afterwards. Two listings can print the same
    // ids and still have drawn a different number of them; then this last line differs.
    return json + "\n" + TUID::CreateUnique().ToString();
  }

  // The console points to the core, so it is declared after it and destroyed before it.
  std::unique_ptr<lu_test::TWorkspaceRepository> FRepo;
  std::unique_ptr<TCore> FCore;
  std::unique_ptr<TSuperAdmin> FConsole;
  TRequestUpdateSet FUpdates;
};

// --- References ---

TEST_F(ConsoleGitTest, ReferenceTextsNameCommits) {
  FRepo->Write("root/ws1", "a.txt", "a\n");
  const std::string head = FRepo->CommitAll("root/ws1", "first");
  // This workspace is a bare folder without a commit, which the refusals below need: it exists,
  // but has no head to name.
  fs::create_directories(FRepo->Folder("root/ws2"));
  FRepo->Write("root/ws1", "a.txt", "changed\n");
  FRepo->Write("root/ws1", "data.csv", "");
  // Setting the size gives a file of 20 MiB (20 * 1048576 = 20971520 bytes) without writing that
  // much content.
  fs::resize_file(FRepo->Folder("root/ws1") + "data.csv", 20 << 20);

  EXPECT_EQ(FConsole->ResolveCommitId("HEAD:root/ws1"), head);
  EXPECT_EQ(FConsole->ResolveCommitId(head), head);
  // Both texts stand for "nothing to compare with" and resolve to a real commit without a parent.
  // Its tree id is the one git gives to every empty tree, so a comparison against it shows each
  // file as added.
  for (const std::string& text : {std::string(Zeros), std::string("EMPTY:")}) {
    const std::string id = FConsole->ResolveCommitId(text);
    EXPECT_NE(id, Zeros) << text;
    // The sed script keeps the first line and everything from the blank line on. That leaves out
    // the author and committer lines, whose times change from run to run; the author is checked on
    // its own below.
    EXPECT_EQ(FRepo->Git("cat-file -p " + id + " | sed -n '1p;/^$/,$p' | tr '\\n' '|'"),
              "tree 4b825dc642cb6eb9a060e54bf8d69288fbee4904||empty diff commit")
        << text;
    EXPECT_THAT(FRepo->Git("cat-file -p " + id), HasSubstr("author *lu <*lu>")) << text;
  }
  // The state of the working folder is made into a commit on top of the head. The file that is too
  // large appears in it as "data.csv:2" with no content, so its 20 MiB never become an object.
  const std::string now = FConsole->ResolveCommitId("WORKSPACE:root/ws1");
  EXPECT_EQ(FRepo->Git("rev-parse " + now + "^"), head);
  EXPECT_EQ(FRepo->Git("ls-tree --name-only " + now + " | tr '\\n' ' '"), "a.txt data.csv:2 ");
  EXPECT_EQ(FRepo->Git("show " + now + ":data.csv:2 | wc -c"), "0");
  EXPECT_EQ(FRepo->Git("log -1 --format=%B " + now), "temp commit");
  EXPECT_EQ(FRepo->Git("rev-parse refs/heads/root/ws1"), head) << "no reference moves";

  // The first five texts are refused by the console with its own messages. "EMPTY:x" and "xyz"
  // match none of its forms and end in git's error, whose wording after the prefix is left open.
  const struct {
    const char* text;
    std::string error;
  } refused[] = {
      {"HEAD:root/ws2", "No local reference for workspace."},
      {"HEAD:", "No local reference for workspace."},
      {"WORKSPACE:", "No local reference for workspace."},
      {"WORKSPACE:../x", "Invalid workspace: ../x"},
      {"HEAD:root/missing", "Workspace doesn't exist: root/missing"},
      {"EMPTY:x", "Error: Git: "},
      {"xyz", "Error: Git: "},
  };
  for (const auto& row : refused) {
    EXPECT_THAT(ErrorText([&] { FConsole->ResolveCommitId(row.text); }), StartsWith(row.error)) << row.text;
  }
  // The same refusal made through a request arrives with a newline at its end.
  EXPECT_EQ(ErrorText([&] {
              Query({{"task", "getCommitDifferences"}, {"base", "HEAD:"}, {"curr", head}});
            }),
            "No local reference for workspace.\n");
  // An id is taken as it is; the listing's lookup refuses one the repository does not have.
  EXPECT_EQ(FConsole->ResolveCommitId("0123456789012345678901234567890123456789"),
            "0123456789012345678901234567890123456789");
  // Resolving a text of 40 digits does not look the object up, so a wrong id is noticed only when
  // something reads the commit, as the listing does here.
  EXPECT_THAT(ErrorText([&] { FConsole->GetCommitDifferences("0123456789012345678901234567890123456789", head, 0); }),
              StartsWith("Error: Git: "));
}

TEST_F(ConsoleGitTest, TheAuthorIsTheSignedInSuperAdministrator) {
  // The display name becomes the author's name and the login takes the place of the mail address.
  // With an empty display name the login serves as both.
  FCore->UserSession.SuperAdminDisplayName = "Ada Admin";
  GitSignature named = FConsole->CommitAuthorSignature();
  EXPECT_STREQ(named.ptr()->name, "Ada Admin");
  EXPECT_STREQ(named.ptr()->email, "root");
  FCore->UserSession.SuperAdminDisplayName.clear();
  GitSignature plain = FConsole->CommitAuthorSignature();
  EXPECT_STREQ(plain.ptr()->name, "root");
}

// --- History ---

std::string DateOf(const std::string& seconds) {
  // LC_ALL=C keeps day and month names English whatever the machine's language. The date tool
  // works in local time, so the console has to format its dates in local time too; the pattern
  // gives, for example, "Thu 31 Dec 2026, 18:32".
  return lu_test::TrimmedLine(RunShell("LC_ALL=C date -d @" + seconds + " '+%a %d %b %Y, %H:%M'"));
}

TEST_F(ConsoleGitTest, AHistoryOfOneCommit) {
  FRepo->Write("root/ws1", "a.txt", "a\n");
  const std::string head = FRepo->CommitAll("root/ws1", "first line\n\nbody", "same@example.com", "same@example.com");
  const std::string reply = Query({{"task", "getCommitHistory"}, {"workspace", "root/ws1"}});
  const rapidjson::Document document = Parsed(reply);
  // The entry for local modifications carries a time that cannot be known beforehand. It is taken
  // from the reply itself to build the expected text, and only its length is checked.
  const std::string now = document["commits"][0]["datetime"].GetString();
  EXPECT_EQ(now.size(), std::string("Thu 31 Dec 2026, 18:32").size()) << now;
  const std::string time = FRepo->Git("log -1 --format=%ct " + head);
  // The local modifications come first with the head as their base. The commit below has no
  // parent, so its base is the all-zero id. Its time is git's committer time (%ct), and its
  // message keeps the newline that git puts at the end. Slashes are written as "\/" in the
  // replies.
  EXPECT_EQ(reply,
            R"({"commits":[{"nodeid":"WORKSPACE:root\/ws1","baseid":")" + head + R"(","datetime":")" + now +
                R"(","author":"","message":"<local modifications>","localmodifications":true,"parentid":"-1"},)" +
                R"({"nodeid":")" + head + R"(","baseid":")" + Zeros + R"(","datetime":")" + DateOf(time) +
                R"(","author":"same@example.com","message":"first line\n\nbody\n","parentid":"-1",)" +
                R"("localmodifications":false,"revision":1}]})");
  EXPECT_TRUE(FUpdates.Contains(ruLogMessages));
}

// The history is one line of commits: a merge on it is refused, whether it is the head or further down.
TEST_F(ConsoleGitTest, AHistoryWithAMergeIsRefused) {
  FRepo->Write("root/ws1", "a.txt", "a\n");
  const std::string root = FRepo->CommitAll("root/ws1", "root");
  FRepo->Write("root/ws1", "a.txt", "main\n");
  const std::string main = FRepo->CommitAll("root/ws1", "main");
  FRepo->Write("root/ws1", "b.txt", "side\n");
  // The extra argument names the parents of the new commit. Giving the root makes this commit a
  // sibling of "main", and the next one joins the two, so the history really forks and meets
  // again.
  const std::string side = FRepo->CommitAll("root/ws1", "side", "Ann Author", "ann@example.com", " -p " + root);
  FRepo->CommitAll("root/ws1", "merge", "Ann Author", "ann@example.com", " -p " + main + " -p " + side);
  for (const char* task : {"getCommitHistory", "getPreCommitInfo"})
    EXPECT_EQ(ErrorText([&] { Query({{"task", task}, {"workspace", "root/ws1"}}); }), "TODO: handle merges.\n") << task;
  // One more commit puts the merge below the head. The history walks down from there and has to
  // refuse when it reaches the merge, not just look at the commit it starts from.
  FRepo->Write("root/ws1", "a.txt", "after\n");
  FRepo->CommitAll("root/ws1", "after");
  EXPECT_EQ(ErrorText([&] {
              Query({{"task", "getCommitHistory"}, {"workspace", "root/ws1"}});
            }),
            "TODO: handle merges.\n");
}

TEST_F(ConsoleGitTest, HistoryRefusals) {
  fs::create_directories(FRepo->Folder("root/ws1"));
  // A folder without a commit and an empty name get the same answer, while a name that leads out
  // of the workspaces is refused as a name. Both tasks must agree in all three cases.
  const struct {
    const char* workspace;
    std::string error;
  } rows[] = {
      {"root/ws1", "No local reference for workspace.\n"},
      {"../x", "Not a valid workspace name.\n"},
      {"", "No local reference for workspace.\n"},
  };
  for (const auto& row : rows) {
    for (const char* task : {"getCommitHistory", "getPreCommitInfo"})
      EXPECT_EQ(ErrorText([&] { Query({{"task", task}, {"workspace", row.workspace}}); }), row.error) << task;
  }
}

// --- Unified differences through the console ---

TEST_F(ConsoleGitTest, UnifiedDifferencesOfTheTexts) {
  // The texts may come as a JSON object or as an encoded form, and the two sides need not match:
  // "a=x%0Az%0A" is "x\nz\n". The keys of the base decide what is compared. "b" is missing on the
  // other side and is compared with empty text, and "c", known only there, is left out. Context 0
  // leaves just the changed lines in a hunk, hence "@@ -2 +2 @@" for the second line of "a".
  const std::string reply = Query({{"task", "getUnifiedDiffs"},
                                   {"basetexts", R"({"b":"one\n","a":"x\ny\n"})"},
                                   {"minetexts", "a=x%0Az%0A&c=new"},
                                   {"context", "0"}});
  EXPECT_EQ(reply, R"({"difftexts":{"a":"diff --git a\/buf1 b\/buf2\nindex b77b4eb..206b378 100644\n--- a\/buf1\n)"
                   R"(+++ b\/buf2\n@@ -2 +2 @@ x\n-y\n+z\n","b":"diff --git a\/buf1 b\/buf2\nindex 5626abf..e69de29 )"
                   R"(100644\n--- a\/buf1\n+++ b\/buf2\n@@ -1 +0,0 @@\n-one\n"}})");
  // A key given twice in the encoded form is an error rather than the last value winning, and the
  // context must read as a whole number.
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } refused[] = {
      {"repeated key", {{"basetexts", "k=1&k=2"}}, "Duplicate parameter: k\n"},
      {"context no integer", {{"basetexts", "k=1"}, {"context", "x"}}, "Cannot convert 'x' to int32\n"},
  };
  for (const auto& row : refused) {
    TStringMap params = row.params;
    params["task"] = "getUnifiedDiffs";
    EXPECT_EQ(ErrorText([&] { Query(params); }), row.error) << row.name;
  }
}

// --- Status tree ---

class ConsoleStatusTreeTest : public ConsoleGitTest {
 protected:
  // Commits eight files and then leaves the folder in a state with one example of each kind of
  // change. The trees expected below list exactly these files, so adding one here alters several
  // tests.
  void SetUp() override {
    ConsoleGitTest::SetUp();
    FBaseApplication = lu_test::NewApplicationBytes();
    for (const auto& [path, content] :
         std::vector<std::pair<std::string, std::string>>{{"a/b/c.txt", "c\n"},
                                                          {"a/d.txt", "d\n"},
                                                          {".lu/buildver.txt", "b1"},
                                                          {"REPORT.LUP", FBaseApplication},
                                                          {"gone.lup", FBaseApplication},
                                                          {"big.txt", std::string(300000, 'x')},
                                                          {"README", "read me\n"},
                                                          {"keep.txt", "keep\n"}})
      FRepo->Write("root/ws1", path, content);
    // The head must be committed before the changes that follow, which stay uncommitted on
    // purpose: they are the difference between "HEAD:" and "WORKSPACE:".
    FHead = FRepo->CommitAll("root/ws1", "head");
    FRepo->Write("root/ws1", "a/b/c.txt", "c changed\n");
    FRepo->Write("root/ws1", ".lu/buildver.txt", "b2");
    // The new content has the old length of 300000 bytes, so the change can be seen from the
    // content but not from the size.
    FRepo->Write("root/ws1", "big.txt", std::string(300000, 'y'));
    FRepo->Write("root/ws1", "README", "read me again\n");
    // Clearing the navigation removes the dashboards from the current version. This is the
    // difference that the test of ResolveBase finds and reverts.
    FRepo->Write("root/ws1", "REPORT.LUP",
                 lu_test::ChangedApplicationBytes(FBaseApplication, [](TApplication& app) { app.NavInfo().Clear(); }));
    fs::remove(FRepo->Folder("root/ws1") + "gone.lup");
    FRepo->Write("root/ws1", "data.csv", "");
    fs::resize_file(FRepo->Folder("root/ws1") + "data.csv", 20 << 20);
    // Neither of these can be seen as a file in the trees: Thumbs.db is not listed although its
    // folder is, and "e/f" is empty, which git does not record. They show that folders come from
    // the disk too.
    FRepo->Write("root/ws1", "sub/Thumbs.db", "t");
    fs::create_directories(FRepo->Folder("root/ws1") + "e/f");
  }
  // "nodeid status type" of every node, in order.
  static std::vector<std::string> Nodes(const rapidjson::Value& array, bool withConflicts = false) {
    std::vector<std::string> nodes;
    for (const rapidjson::Value& node : array.GetArray()) {
      const std::string type = node["type"].GetString();
      // Differences inside applications are nodes as well. They have fresh ids and would swamp the
      // list, so they are left out unless asked for.
      if (type == "mergeconflict" && !withConflicts) continue;
      // A node without a status leaves its place empty, which gives two spaces in a row: the
      // folder "./a/" reads "./a/  dir".
      nodes.push_back(std::string(node["nodeid"].GetString()) + " " +
                      (node.HasMember("status") ? node["status"].GetString() : "") + " " + type);
    }
    return nodes;
  }
  static const rapidjson::Value& Node(const rapidjson::Value& array, const std::string& id) {
    for (const rapidjson::Value& node : array.GetArray())
      if (node["nodeid"].GetString() == id) return node;
    // The function returns a reference, so a node that is not found needs something that outlives
    // the call. The value is null, and RapidJSON does not allow looking up a key in it; callers
    // that go on after the failure must check IsObject first.
    static const rapidjson::Value none;
    ADD_FAILURE() << "no node " << id;
    return none;
  }

  std::string FBaseApplication;
  std::string FHead;
};

TEST_F(ConsoleStatusTreeTest, ThePlainTreeListsFilesThenTheirFoldersThenTheFoldersOnDisk) {
  FCore->SetWorkspaceStorageValue("collapsedstate", "root/ws1./a/", "Open", false);
  TJSONArray array;
  FConsole->WriteWorkspaceFileTree(array, "root/ws1");
  const std::string json = array.GetJSON();
  const rapidjson::Document tree = Parsed(json);
  // Paths are in byte order, with capitals before small letters. A folder follows the first file
  // that lies in it, the inner one before the outer one, so "./a/" stands before "./a/d.txt".
  // Folders known only from the disk come last, outer ones first. The files under ".lu" are not
  // part of this tree.
  EXPECT_THAT(Nodes(tree),
              testing::ElementsAre("./README Changed file", "./REPORT.LUP Changed project", "./a/b/c.txt Changed file",
                                   "./a/b/  dir", "./a/  dir", "./a/d.txt Unchanged file", "./big.txt Changed file",
                                   "./data.csv  file", "./gone.lup Deleted file", "./keep.txt Unchanged file",
                                   "./e/  dir", "./e/f/  dir", "./sub/  dir"));
  // A file without an extension is given ".", and REPORT.LUP gets its extension in small letters.
  // Paths at the top have "-1" as parent. The oversized data.csv carries an error in its node
  // instead of making the whole tree fail.
  const struct {
    const char* node;
    const char* key;
    std::string value;
  } rows[] = {
      {"./README", "ext", "\".\""},
      {"./README", "parentid", "\"-1\""},
      {"./REPORT.LUP", "ext", "\".lup\""},
      {"./REPORT.LUP", "hasconflict", "false"},
      {"./a/b/c.txt", "parentid", "\"./a/b/\""},
      {"./a/b/c.txt", "basepath", "\"a/b/\""},
      {"./a/b/", "opened", "false"},
      {"./a/b/", "parentid", "\"./a/\""},
      {"./a/", "opened", "true"},
      {"./a/", "basepath", "\"\""},
      {"./big.txt", "details", R"({"customname":"big.txt","filesize":300000,"filetoolarge":true,"editablefile":true})"},
      {"./data.csv", "error", "\"File too large\""},
      {"./data.csv", "hasconflict", "true"},
      {"./gone.lup", "details", R"({"customname":"gone.lup","filesize":0,"filetoolarge":false,"editablefile":false})"},
      {"./e/f/", "opened", "true"},
      {"./e/f/", "parentid", "\"./e/\""},
  };
  for (const auto& row : rows) {
    const rapidjson::Value& node = Node(tree, row.node);
    ASSERT_TRUE(node.IsObject() && node.HasMember(row.key)) << row.node << " " << row.key;
    EXPECT_EQ(JSONToString(node[row.key]), row.value) << row.node << " " << row.key;
  }
  EXPECT_THAT(Node(tree, "./a/b/c.txt")["statusdate"].GetString(), StartsWith("Changed: "));
  // Joining the key names checks their order and that there are no others. An unchanged plain
  // file, for one, has neither "hasconflict" nor "error".
  std::string keys;
  for (const auto& member : Node(tree, "./a/d.txt").GetObject()) keys += std::string(member.name.GetString()) + " ";
  EXPECT_EQ(keys, "nodeid parentid name status statusdate basepath ext type details ");
  keys.clear();
  for (const auto& member : Node(tree, "./a/").GetObject()) keys += std::string(member.name.GetString()) + " ";
  EXPECT_EQ(keys, "nodeid name opened basepath parentid type ");
}

// The folders on disk that the file tree lists come from its commit's walk of the working folder
// wherever that walk saw every folder a walk following links sees: the tree is the one of a walk
// of the disk of its own, byte for byte.
TEST_F(ConsoleStatusTreeTest, TheFoldersOfTheCommitsWalkAreThoseOfAWalkOfTheDisk) {
  const std::string folder = FRepo->Folder("root/ws1");
  // "walked" tells whether the commit's own walk may supply the folders; where it is false the
  // tree must fall back to a walk of the disk. An empty "folders" means that only the equality of
  // the two trees is checked for that row.
  const struct {
    const char* name;
    std::function<void()> make;
    bool walked;
    std::vector<std::string> folders;
  } rows[] = {
      {"folders of \".lu\" at the top and one named so below",
       [&] { fs::create_directories(folder + ".lu/x/y"), fs::create_directories(folder + "a/.lu/z"); }, true,
       {"./a/b/  dir", "./a/  dir", "./a/.lu/  dir", "./a/.lu/z/  dir", "./e/  dir", "./e/f/  dir", "./sub/  dir"}},
      {"a link to a folder outside",
       [&] {
         // The walk for the commit does not go through links, while a walk of the disk that
         // follows them would also find "in" behind this one. The two would differ, so the
         // commit's walk is not accepted.
         fs::create_directories(Root() + "outside/in");
         fs::create_directory_symlink(Root() + "outside", folder + "e/out");
       },
       false, {}},
      {"a link to a folder inside", [&] { fs::create_directory_symlink("../../a/b", folder + "e/f/ab"); }, false, {}},
      {"a top folder that is \".git\" in other letters", [&] { fs::create_directories(folder + ".GIT/x"); }, false,
       {"./a/b/  dir", "./a/  dir", "./.GIT/  dir", "./.GIT/x/  dir", "./e/  dir", "./e/f/  dir", "./sub/  dir"}},
      {"an earlier call's walk, and libgit2 walking for this one (an ignore file)",
       [&] {
         // This walk belongs to an earlier call and is out of date as soon as "late/x" is made
         // below. Were it taken for the listing, "./late/" and "./late/x/" would be missing.
         GitRepository earlier;
         OpenWorkspaceRepository(FCore->CoreGit(), earlier, "root/ws1", 0);
         KeepNewObjectsInMemory(earlier);
         (void)FConsole->ResolveCommitSpec(earlier, "WORKSPACE:root/ws1");
         fs::create_directories(folder + "late/x");
         FRepo->Write("root/ws1", ".gitignore", "");
       },
       false,
       {"./a/b/  dir", "./a/  dir", "./e/  dir", "./e/f/  dir", "./late/  dir", "./late/x/  dir", "./sub/  dir"}},
      {"\".git\" a link to a folder outside",
       [&] {
         fs::create_directories(Root() + "git-elsewhere");
         // The workspace's ".git" is deleted for good: the cleanup at the end of the loop removes
         // only the link. A row added after this one would start without it.
         fs::remove_all(folder + ".git");
         fs::create_directory_symlink(Root() + "git-elsewhere", folder + ".git");
       },
       false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    row.make();
    TJSONArray shared;
    FConsole->WriteWorkspaceFileTree(shared, "root/ws1");
    GitRepository repository;
    OpenWorkspaceRepository(FCore->CoreGit(), repository, "root/ws1", 0);
    KeepNewObjectsInMemory(repository);
    const std::string head = GitOidToString(*git_commit_id(FConsole->ResolveCommitSpec(repository, "HEAD:root/ws1").ptr()));
    // The counter is read before the workspace is resolved, and TakeWalkedFolders gets that value,
    // so that only a walk made since then can answer for this call.
    const uint64_t walks = WorkdirWalks();
    const std::string now =
        GitOidToString(*git_commit_id(FConsole->ResolveCommitSpec(repository, "WORKSPACE:root/ws1").ptr()));
    std::vector<std::string> walked;
    EXPECT_EQ(TakeWalkedFolders(repository.workdir(), walks, walked), row.walked);
    TJSONArray onDisk;
    // The second tree is built from the same two commits but with the folder to walk, so the
    // source of the folders is the one thing in which it can differ from the first.
    FConsole->WriteWorkspaceStatusTree(repository, onDisk, "root/ws1", head, now, 1, repository.workdir());
    EXPECT_EQ(shared.GetJSON(), onDisk.GetJSON());
    if (!row.folders.empty()) {
      std::vector<std::string> folders;
      // Only folder nodes are kept, by their last four characters " dir"; the files are already
      // covered by comparing the two trees.
      for (const std::string& node : Nodes(Parsed(shared.GetJSON())))
        if (node.size() > 4 && node.compare(node.size() - 4, 4, " dir") == 0) folders.push_back(node);
      EXPECT_EQ(folders, row.folders);
    }
    // Each row starts from the folder as SetUp left it. Removing a path that does not exist is no
    // error, so the list can cover all rows, and for a link remove_all deletes the link and not
    // the folder it points to.
    for (const char* made : {".lu/x", "a/.lu", "e/out", "e/f/ab", ".GIT", "late", ".gitignore"}) fs::remove_all(folder + made);
    if (fs::is_symlink(folder + ".git")) fs::remove(folder + ".git");
  }
}

TEST_F(ConsoleStatusTreeTest, TheDifferenceTreeUnfoldsApplicationsAndKeepsTheirDifferences) {
  const std::string reply =
      Query({{"task", "getCommitDifferences"}, {"base", "HEAD:root/ws1"}, {"curr", "WORKSPACE:root/ws1"}});
  const rapidjson::Document document = Parsed(reply);
  const rapidjson::Value& tree = document["differences"];
  // This tree holds differences only: unchanged files are missing, and so are the folders that
  // exist just on the disk. The file under ".lu" does appear here, but without a node for its
  // folder, so its parent is the top.
  EXPECT_THAT(Nodes(tree), testing::ElementsAre("./.lu/buildver.txt Changed file", "./README Changed file",
                                                "./REPORT.LUP Changed project", "./a/b/c.txt Changed file",
                                                "./a/b/  dir", "./a/  dir", "./big.txt Changed file",
                                                "./data.csv  file", "./gone.lup Deleted file"));
  EXPECT_EQ(JSONToString(Node(tree, "./.lu/buildver.txt")["parentid"]), "\"-1\"");
  // Where the content is not shown, the details give the object's id and size instead, so that two
  // versions can still be told apart. The large file and README are described this way, while
  // a/b/c.txt has both its texts in the reply.
  const std::string bigBase = FRepo->Git("rev-parse " + FHead + ":big.txt") + ": 300000 bytes";
  EXPECT_EQ(Node(tree, "./big.txt")["details"]["base"].GetString(), bigBase);
  EXPECT_EQ(JSONToString(Node(tree, "./README")["details"]),
            R"({"customname":"README","filesize":14,"filetoolarge":false,"editablefile":false,"base":")" +
                FRepo->Git("rev-parse " + FHead + ":README") + R"(: 8 bytes","mine":")" +
                FRepo->Git("hash-object " + Quoted(FRepo->Folder("root/ws1") + "README")) +
                R"(: 14 bytes","textbaseddiff":true})");
  EXPECT_EQ(JSONToString(Node(tree, "./a/b/c.txt")["details"]),
            R"({"customname":"a/b/c.txt","filesize":10,"filetoolarge":false,"editablefile":true,)"
            R"("base":"c\n","mine":"c changed\n","textbaseddiff":true})");
  EXPECT_EQ(std::string(Node(tree, "./gone.lup")["details"]["mine"].GetString()), "");
  EXPECT_THAT(Node(tree, "./gone.lup")["details"]["base"].GetString(), testing::EndsWith(" bytes"));

  // The application's differences come before its node, under it.
  size_t differences = 0, position = 0, application = 0;
  // Counts the differences that stand before the first application and notes where that
  // application is. The stored position starts at 1, so 0 means that none has been met yet.
  for (const rapidjson::Value& node : tree.GetArray()) {
    ++position;
    if (std::string(node["type"].GetString()) == "project") application = position;
    if (std::string(node["type"].GetString()) == "mergeconflict" && application == 0) ++differences;
  }
  EXPECT_GT(differences, 0u);
  // Two file nodes come first, then the differences, then their application: with 3 differences
  // REPORT.LUP would be at index 2 + 3 = 5. A reader of the list therefore meets children before
  // their parent.
  EXPECT_EQ(std::string(tree[2 + static_cast<rapidjson::SizeType>(differences)]["nodeid"].GetString()), "./REPORT.LUP");
  EXPECT_FALSE(Node(tree, "./REPORT.LUP")["hasconflict"].GetBool());
}

// What a tree tells of a file follows the file's content from one tree to the next.
TEST_F(ConsoleStatusTreeTest, ARepeatedTreeFollowsTheFilesChangedSinceTheLast) {
  // Builds the tree anew on the same console each time, so anything it keeps about a file from the
  // first tree could show up in the second.
  const auto tree = [&] {
    TJSONArray array;
    FConsole->WriteWorkspaceFileTree(array, "root/ws1");
    return Parsed(array.GetJSON());
  };
  const rapidjson::Document first = tree();
  EXPECT_FALSE(Node(first, "./REPORT.LUP").HasMember("error"));
  EXPECT_EQ(Node(first, "./keep.txt")["details"]["filesize"].GetInt(), 5);
  // Bytes that are no application must lead to an error in that file's node, with the rest of the
  // tree still listed. The other file grows from 5 bytes to 12, newline included, so a size kept
  // from before would be noticed.
  FRepo->Write("root/ws1", "REPORT.LUP", "no application");
  FRepo->Write("root/ws1", "keep.txt", "kept longer\n");
  const rapidjson::Document second = tree();
  EXPECT_TRUE(Node(second, "./REPORT.LUP")["hasconflict"].GetBool());
  EXPECT_THAT(Node(second, "./REPORT.LUP")["error"].GetString(), StartsWith("Invalid application: "));
  EXPECT_EQ(JSONToString(Node(second, "./keep.txt")["status"]), "\"Changed\"");
  EXPECT_EQ(Node(second, "./keep.txt")["details"]["filesize"].GetInt(), 12);
}

// Listings keep the working folder's commit in memory: the repository does not grow.
TEST_F(ConsoleStatusTreeTest, ListingsWriteNothingIntoTheRepository) {
  // A file of 50 MiB makes a stored copy easy to notice, and ten trees in a row would add up. The
  // count is taken after the file is written, so any object that shows up later comes from a
  // listing.
  FRepo->Write("root/ws1", "large.lup", std::string(50 << 20, 'L'));
  const std::string before = ObjectCount();
  for (int i = 0; i < 10; ++i) {
    TJSONArray array;
    FConsole->WriteWorkspaceFileTree(array, "root/ws1");
    EXPECT_THAT(array.GetJSON(), HasSubstr(R"("nodeid":".\/large.lup")"));
  }
  fs::remove(FRepo->Folder("root/ws1") + "large.lup");
  Query({{"task", "getCommitDifferences"}, {"base", "HEAD:root/ws1"}, {"curr", "WORKSPACE:root/ws1"}});
  // Both kinds of listing have run by now, each of which had to turn the working folder into a
  // commit. An equal count means that none of those commits, trees or file contents reached the
  // repository.
  EXPECT_EQ(ObjectCount(), before);
}

// A difference tree of 10,000 conflicts or more is not sent; the file says so instead.
TEST_F(ConsoleGitTest, TooManyDifferencesAreNotListed) {
  const std::string many = lu_test::ApplicationWithAttributes(5000);
  FRepo->Write("root/ws1", "many.lup", many);
  FRepo->Write("root/ws1", "few.lup", many);
  FRepo->CommitAll("root/ws1", "head");
  // The last argument is the step between renamed attributes: 1 renames all 5000 of many.lup, and
  // 1000 renames 5000 / 1000 = 5 of few.lup. The limit applies to each file, so the small one must
  // still be listed in full beside the large one.
  FRepo->Write("root/ws1", "many.lup", lu_test::WithRenamedAttributes(many, 1));
  FRepo->Write("root/ws1", "few.lup", lu_test::WithRenamedAttributes(many, 1000));
  const std::string reply =
      Query({{"task", "getCommitDifferences"}, {"base", "HEAD:root/ws1"}, {"curr", "WORKSPACE:root/ws1"}});
  const rapidjson::Document document = Parsed(reply);
  // Differences are counted by the file they hang under. Finding some for few.lup shows that
  // listing works at all, without which the zero for many.lup would prove nothing.
  size_t few = 0, manyListed = 0;
  for (const rapidjson::Value& node : document["differences"].GetArray()) {
    const std::string parent = node["parentid"].GetString();
    if (std::string(node["type"].GetString()) != "mergeconflict") continue;
    few += parent == "./few.lup";
    manyListed += parent == "./many.lup";
  }
  EXPECT_GT(few, 0u);
  EXPECT_EQ(manyListed, 0u);
  const rapidjson::Value* node = nullptr;
  for (const rapidjson::Value& entry : document["differences"].GetArray())
    if (std::string(entry["nodeid"].GetString()) == "./many.lup") node = &entry;
  ASSERT_NE(node, nullptr);
  // The message takes the place of the base text in the details, so it shows up where a reader
  // looks for the difference. The node keeps its "itemid" although nothing hangs under it.
  EXPECT_EQ(
      JSONToString((*node)["details"]),
      R"({"base":"There are too many differences to display.","mine":"","textbaseddiff":true,"customname":"many.lup"})");
  EXPECT_TRUE(node->HasMember("itemid"));
}

// A difference listing with the fresh ids of its differences (and of each application's root of them)
// replaced by their places in the listing.
std::string WithoutFreshIds(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  std::map<std::string, std::string> places;
  // The ids are collected in a first pass because a difference comes before the application it
  // belongs to; replacing them in the same pass would meet parents that are not known yet. A
  // difference at index 2 becomes "#2", both in its own node and as the parent of others.
  for (rapidjson::SizeType i = 0; i < document.Size(); ++i) {
    const std::string type = document[i]["type"].GetString();
    if (type == "mergeconflict") places[document[i]["nodeid"].GetString()] = "#" + std::to_string(i);
    if (type == "project" && document[i].HasMember("itemid"))
      places[document[i]["itemid"].GetString()] = "#" + std::to_string(i);
  }
  std::string shape;
  for (rapidjson::Value& node : document.GetArray()) {
    for (const char* key : {"itemid", "nodeid", "parentid"}) {
      if (!node.HasMember(key)) continue;
      const auto place = places.find(node[key].GetString());
      // This form of SetString copies the text into the document. Ids that are not fresh, such as
      // the path of a file, are not in the map and stay as they are.
      if (place != places.end()) node[key].SetString(place->second.c_str(), document.GetAllocator());
    }
    // One node per line makes a failed comparison point at the node that differs.
    shape += JSONToString(node) + "\n";
  }
  return shape;
}

// Listings keep the parsed base versions of their applications by blob id: what a later listing
// shows is what a console that never listed shows.
TEST_F(ConsoleGitTest, AKeptBaseVersionAnswersOnlyForItsOwnBlob) {
  const std::string first = lu_test::ApplicationWithAttributes(20);
  FRepo->Write("root/ws1", "app.lup", first);
  // Both files have the same bytes and therefore the same blob id, so one kept base version serves
  // two files.
  FRepo->Write("root/ws1", "other.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  const auto listing = [&](TSuperAdmin& console) {
    return WithoutFreshIds(console.GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON());
  };
  // The new console has no kept versions, so its listing is the measure for the one that has. It
  // shares the core, and the fresh ids it draws are taken out before comparing.
  const auto asNeverListed = [&] {
    TSuperAdmin fresh(FCore.get());
    return listing(fresh);
  };
  // The steps build on each other. After the commit the base of app.lup is the version with step
  // 2, while other.lup still has the first bytes as its base, so base versions of both kinds are
  // needed side by side.
  const struct {
    const char* name;
    std::function<void()> change;
  } steps[] = {
      {"renamed", [&] { FRepo->Write("root/ws1", "app.lup", lu_test::WithRenamedAttributes(first, 2)); }},
      // The head moves on: the same file now has another base.
      {"committed and renamed again",
       [&] {
         FRepo->CommitAll("root/ws1", "next");
         FRepo->Write("root/ws1", "app.lup", lu_test::WithRenamedAttributes(first, 3));
       }},
      // The other file takes the first head's bytes as its base again.
      {"the other file changed", [&] { FRepo->Write("root/ws1", "other.lup", lu_test::WithRenamedAttributes(first, 5)); }},
      {"changed back", [&] { FRepo->Write("root/ws1", "other.lup", first); }},
  };
  std::string before = listing(*FConsole);
  for (const auto& step : steps) {
    step.change();
    const std::string now = listing(*FConsole);
    EXPECT_EQ(now, asNeverListed()) << step.name;
    // A step that changed nothing visible would make the comparison above pass even for a console
    // that repeated its old answer.
    EXPECT_NE(now, before) << step.name;
    before = now;
  }
}

// Neither a listing nor the revert of one of its differences changes the base version kept for the next.
TEST_F(ConsoleGitTest, ARevertedDifferenceLeavesTheKeptBaseVersionAsItWas) {
  const std::string first = lu_test::ApplicationWithAttributes(20);
  FRepo->Write("root/ws1", "app.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  FRepo->Write("root/ws1", "app.lup", lu_test::WithRenamedAttributes(first, 2));
  const rapidjson::Document listed = Parsed(
      Query({{"task", "getCommitDifferences"}, {"base", "HEAD:root/ws1"}, {"curr", "WORKSPACE:root/ws1"}}));
  // Takes the first difference that concerns an attribute. Each renamed attribute can be reverted
  // on its own, so the file still differs from its base afterwards.
  std::string uid;
  for (const rapidjson::Value& node : listed["differences"].GetArray())
    if (uid.empty() && std::string(node["type"].GetString()) == "mergeconflict" &&
        std::string(node["subtype"].GetString()) == "MergeAttribute")
      uid = node["itemid"].GetString();
  ASSERT_FALSE(uid.empty());
  // Reverting takes content from the base version and writes the file. If it moved parts out of
  // the kept base or altered them, the next listing would compare against a damaged base.
  Query({{"task", "ResolveBase"},
         {"workspace", "root/ws1"},
         {"items", R"([{"type":"mergeconflict","itemid":")" + uid + R"("}])"}});
  const std::string again =
      WithoutFreshIds(FConsole->GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON());
  TSuperAdmin fresh(FCore.get());
  EXPECT_EQ(again, WithoutFreshIds(fresh.GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON()));
  // The listing must also have changed, which shows that the revert did something and that the
  // equality above is not between two untouched listings.
  EXPECT_NE(again, WithoutFreshIds(JSONToString(listed["differences"])));
}

// A difference's path ("nodename") starts at the document element, whether the base or the current
// version gives it, in the first listing and in one that takes the kept base version.
TEST_F(ConsoleGitTest, AKeptBaseVersionGivesThePathsOfAFreshOne) {
  const std::string first = lu_test::ApplicationWithAttributes(3);
  FRepo->Write("root/ws1", "app.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  // The attribute removed here exists in the base alone, so its path has to be worked out from the
  // base version. That is the case where a kept version could give another path than one just
  // read.
  FRepo->Write("root/ws1", "app.lup", lu_test::ChangedApplicationBytes(first, [](TApplication& application) {
    for (TTable* table : application.MultiDataSet().GetTables())
      if (table->Name() == "Data") table->RemoveAttributeNoGhost(table->GetAttributes()[1]->UID());
  }));
  // The first round reads the base version and keeps it, the second uses the kept one. Both have
  // to give paths from the same starting element.
  for (const char* listing : {"first", "second"}) {
    const rapidjson::Document listed =
        Parsed(FConsole->GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON());
    int paths = 0;
    for (const rapidjson::Value& node : listed.GetArray()) {
      if (!node.HasMember("details") || !node["details"].HasMember("nodename")) continue;
      ++paths;
      EXPECT_THAT(node["details"]["nodename"].GetString(), testing::StartsWith("<root>.LumoraProjectFile."))
          << listing;
    }
    // Nodes without a path are skipped in the loop, so without this check a listing that gave no
    // paths at all would pass.
    EXPECT_GT(paths, 0) << listing;
  }
}

// The fresh ids of a listing: its differences' and each application's root of them.
std::set<std::string> FreshIds(const std::string& json) {
  rapidjson::Document document;
  document.Parse(json.c_str(), json.size());
  std::set<std::string> ids;
  for (const rapidjson::Value& node : document.GetArray()) {
    const std::string type = node["type"].GetString();
    // An application without differences has no "itemid", so the key is checked before it is read.
    // The ids go into a set, which leaves them sorted for the comparison in the next test.
    if (type == "mergeconflict" || (type == "project" && node.HasMember("itemid")))
      ids.insert(node["itemid"].GetString());
  }
  return ids;
}

// A listing repeated without a change hands out the last listing's comparison with fresh ids, the ids
// a new comparison would take, and leaves the generator where a new comparison would: beside a console
// whose last listing compared other versions of the same files (its base version is kept as well).
TEST_F(ConsoleGitTest, ARepeatedListingDrawsTheIdsOfANewComparison) {
  const std::string first = lu_test::ApplicationWithAttributes(20);
  const std::string renamed = lu_test::WithRenamedAttributes(first, 2);
  const std::string other = lu_test::WithRenamedAttributes(first, 3);
  // Without navigation: a listing cannot name the dashboards of a file the base lacks.
  const std::string added = lu_test::ChangedApplicationBytes(
      lu_test::ApplicationWithAttributes(3), [](TApplication& application) { application.NavInfo().Clear(); });
  const std::string addedOther = lu_test::WithRenamedAttributes(added, 2);
  FRepo->Write("root/ws1", "app.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  // Writes both files in one step, so that switching between the two states of the folder never
  // leaves a mixture to be listed.
  const auto write = [&](const std::string& app, const std::string& newFile) {
    FRepo->Write("root/ws1", "app.lup", app);
    // A file the base lacks: compared against a new empty application every time.
    FRepo->Write("root/ws1", "new.lup", newFile);
  };
  write(renamed, added);

  const std::string firstListing = WorkspaceListing(*FConsole);
  const std::string repeated = WorkspaceListing(*FConsole);
  const std::set<std::string> firstIds = FreshIds(firstListing), repeatedIds = FreshIds(repeated);
  // The two applications account for one root id each, so more than 2 means that at least one
  // difference is there as well.
  EXPECT_GT(repeatedIds.size(), 2u);
  std::vector<std::string> common;
  // The intersection needs sorted input, which the sets provide. It must be empty: an id handed
  // out by the earlier listing may not come back for a later one.
  std::set_intersection(firstIds.begin(), firstIds.end(), repeatedIds.begin(), repeatedIds.end(),
                        std::back_inserter(common));
  EXPECT_THAT(common, testing::IsEmpty());
  // The console has listed this same state twice already, so this listing is a repeated one.
  // Seeding first makes its ids comparable with those of another console.
  const std::string kept = SeededListing(*FConsole);

  TSuperAdmin fresh(FCore.get());
  // The other console lists a different state first and then returns to this one. Its last
  // comparison does not fit any more, so it has to compare anew, while its base version of app.lup
  // is kept just as in the first console.
  write(other, addedOther);
  WorkspaceListing(fresh);
  write(renamed, added);
  EXPECT_EQ(kept, SeededListing(fresh));
}

// A listing repeated without a change of a file whose differences are deleted attributes (their paths
// come from the base version, and writing them draws identifiers) gives, from the same state of the
// generator, the reply and the next id that a console whose last listing compared another version of
// the file gives.
TEST_F(ConsoleGitTest, ARepeatedListingOfDeletedAttributesGivesWhatANewComparisonGives) {
  const std::string first = lu_test::ApplicationWithAttributes(6);
  // Keeps the first "from" attributes of the table "Data" and removes the others: of 6 attributes,
  // 3 leaves indexes 0 to 2 and removes 3, 4 and 5.
  const auto withoutAttributes = [&](size_t from) {
    return lu_test::ChangedApplicationBytes(first, [from](TApplication& application) {
      for (TTable* table : application.MultiDataSet().GetTables()) {
        if (table->Name() != "Data") continue;
        // The ids are gathered before anything is removed, because each removal shortens the list
        // that the loop runs over and would shift the remaining indexes.
        std::vector<TUID> removed;
        for (size_t i = from; i < table->GetAttributes().size(); ++i)
          removed.push_back(table->GetAttributes()[i]->UID());
        for (const TUID& uid : removed) table->RemoveAttributeNoGhost(uid);
      }
    });
  };
  FRepo->Write("root/ws1", "app.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  FRepo->Write("root/ws1", "app.lup", withoutAttributes(3));
  // The first listing compares and the second repeats it, so the seeded one that follows is a
  // repeat of a repeat. A trace left by writing out the earlier reply would show up there.
  WorkspaceListing(*FConsole);
  WorkspaceListing(*FConsole);
  const std::string repeated = SeededListing(*FConsole);
  // Makes sure that the listing really contains deleted attributes, the case whose paths come from
  // the base version.
  EXPECT_THAT(repeated, testing::HasSubstr(R"("status":"Deleted")"));
  TSuperAdmin fresh(FCore.get());
  // Listing a version with one more attribute replaces this console's last comparison, so that the
  // final listing cannot be answered from it.
  FRepo->Write("root/ws1", "app.lup", withoutAttributes(4));
  WorkspaceListing(fresh);
  FRepo->Write("root/ws1", "app.lup", withoutAttributes(3));
  EXPECT_EQ(repeated, SeededListing(fresh));
}

// A listing after a change of either version of a file compares again: it shows what a console that never listed shows,
// and no longer what the last listing showed.
TEST_F(ConsoleGitTest, AListingAfterAChangeInEitherVersionComparesAgain) {
  const std::string first = lu_test::ApplicationWithAttributes(20);
  const auto renamed = [&](int step) { return lu_test::WithRenamedAttributes(first, step); };
  FRepo->Write("root/ws1", "app.lup", first);
  // Its base is kept by every listing until the base version of app.lup becomes the same bytes.
  FRepo->Write("root/ws1", "other.lup", renamed(7));
  // The base of app.lup is now "first" and that of other.lup the version with step 7. The second
  // step below turns the base of app.lup into those same step 7 bytes.
  FRepo->CommitAll("root/ws1", "head");
  FRepo->Write("root/ws1", "app.lup", renamed(2));
  FRepo->Write("root/ws1", "other.lup", renamed(8));
  const auto listing = [&](TSuperAdmin& console, int32_t flags) {
    return WithoutFreshIds(console.GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", flags).GetJSON());
  };
  // Between them the steps change the current version, the base, and both. A comparison may be
  // reused only if both versions are the same as before, so each step on its own has to lead to a
  // new one.
  const struct {
    const char* name;
    std::function<void()> change;
    int32_t flags;
  } steps[] = {
      {"the current version changed", [&] { FRepo->Write("root/ws1", "app.lup", renamed(3)); }, 0},
      {"the base version changed to one the last listing kept",
       [&] {
         // The bytes committed here have the blob id of other.lup's kept base, so this base is
         // already known although app.lup never had it. The current version then goes back to step
         // 3, which leaves the base as the only change for app.lup. The commit also takes in
         // other.lup, which has no difference from here on.
         FRepo->Write("root/ws1", "app.lup", renamed(7));
         FRepo->CommitAll("root/ws1", "base renamed");
         FRepo->Write("root/ws1", "app.lup", renamed(3));
       },
       0},
      {"both changed",
       [&] {
         // Base and current version both move, to steps 4 and 2. The last step then returns to a
         // current version that was listed before against other bases, so recognising the current
         // bytes alone would give a wrong answer.
         FRepo->Write("root/ws1", "app.lup", renamed(4));
         FRepo->CommitAll("root/ws1", "both renamed");
         FRepo->Write("root/ws1", "app.lup", renamed(2));
       },
       0},
      {"the current version back at the bytes of an earlier one",
       [&] { FRepo->Write("root/ws1", "app.lup", renamed(3)); }, 0},
  };
  std::string before = listing(*FConsole, 0);
  for (const auto& step : steps) {
    step.change();
    const std::string now = listing(*FConsole, step.flags);
    // A new console for each step has no earlier listing to fall back on. It is given the same
    // flags, since these are part of what is asked for.
    TSuperAdmin fresh(FCore.get());
    EXPECT_EQ(now, listing(fresh, step.flags)) << step.name;
    EXPECT_NE(now, before) << step.name;
    before = now;
  }
}

// The dashboard items an application file adds are listed by the names the file stores: the version
// read for the listing is opened by no session and has no language to translate them into.
TEST_F(ConsoleGitTest, AddedDashboardItemsAreNamedByTheirStoredNames) {
  const std::string plain = lu_test::NewApplicationBytes();
  const std::string twoCharts = lu_test::ChangedApplicationBytes(plain, [](TApplication& application) {
    // The chart is added to the dashboard that a new application already has, so the file gains an
    // item without gaining a dashboard.
    TDashboard* dashboard = application.NavInfo().FDashboards.front().get();
    dashboard->AddDashboardItem(
        std::make_unique<TDashboardItemNativeChart>(dashboard, "Second chart", dtBottomPane,
                                                    application.MultiDataSet().GetGlobalTable()->UID()),
        TUID::TreeRootId());
  });
  // The first commit holds no application, which makes the file of the first row an added one.
  // That row expects the chart which every new application brings along.
  FRepo->Write("root/ws1", "keep.txt", "keep\n");
  FRepo->CommitAll("root/ws1", "head");
  const struct {
    const char* name;
    std::string file;
    bool committedPlain;
    std::string bytes;
    std::vector<std::string> items;
  } rows[] = {
      {"an added file", "added.lup", false, plain, {"Added New menu/New tab/New chart"}},
      {"a file with an added item", "changed.lup", true, twoCharts, {"Added New menu/New tab/Second chart"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    if (row.committedPlain) {
      FRepo->Write("root/ws1", row.file, plain);
      // The commit takes in everything in the folder, including the file that the first row left
      // there. That file is then unchanged, and its chart does not turn up among the items of this
      // row.
      FRepo->CommitAll("root/ws1", row.name);
    }
    FRepo->Write("root/ws1", row.file, row.bytes);
    const rapidjson::Document listed =
        Parsed(FConsole->GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 0).GetJSON());
    std::vector<std::string> items;
    // Only dashboard items are compared, by status and name. File nodes and differences of other
    // kinds may lack a "subtype", so the key is checked first.
    for (const rapidjson::Value& node : listed.GetArray())
      if (node.HasMember("subtype") && std::string(node["subtype"].GetString()) == "MergeDashel")
        items.push_back(std::string(node["status"].GetString()) + " " + node["name"].GetString());
    EXPECT_EQ(items, row.items);
  }
}

// The internal difference mode compares an added item with no base at all, and an item that a changed
// or added application file adds is listed as added, its colour references among its properties.
TEST_F(ConsoleGitTest, TheInternalModeListsTheItemsThatAFileAdds) {
  const std::string first = lu_test::ApplicationWithAttributes(2);
  const std::string withAttribute = lu_test::ChangedApplicationBytes(first, [](TApplication& application) {
    TTable* table = application.MultiDataSet().GetTables().back();
    auto attribute = std::make_unique<TAttributeDatasource>(table);
    // The attribute gets its own id before the table takes it over, since add and remove calls
    // refer to attributes by id. The table owns the attribute after the move below.
    attribute->SetUID(TUID::CreateUnique());
    attribute->FInputDataAttribute = "Added";
    attribute->SetName("Added");
    attribute->FDisplayName = "Added";
    attribute->SetDataType(DataTypeOfInputDataType(idtString));
    table->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
  });
  FRepo->Write("root/ws1", "app.lup", first);
  FRepo->CommitAll("root/ws1", "head");
  // A changed item has no status, so the renamed attribute is expected as " A0" with a leading
  // space. With 2 attributes and a step of 2, A0 is the only one renamed.
  const struct {
    const char* name;
    std::string file;
    std::string bytes;
    std::string fileNode;
    std::vector<std::string> differences;
  } rows[] = {
      {"renamed attributes", "app.lup", lu_test::WithRenamedAttributes(first, 2), "./app.lup Changed project", {" A0"}},
      {"an added attribute", "app.lup", withAttribute, "./app.lup Changed project",
       {"Added Added", "Added colour reference"}},
      {"an added file", "new.lup", first, "./new.lup Added project",
       {"Added A0", "Added A1", "Added New menu/New tab/New chart", "Added colour reference"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FRepo->Write("root/ws1", row.file, row.bytes);
    // The last argument, 8, asks for the internal difference mode; the other tests that list the
    // working folder pass 0.
    const rapidjson::Document listed =
        Parsed(FConsole->GetCommitDifferences("HEAD:root/ws1", "WORKSPACE:root/ws1", 8).GetJSON());
    std::vector<std::string> nodes, differences;
    for (const rapidjson::Value& node : listed.GetArray()) {
      const std::string type = node["type"].GetString();
      const std::string status = node.HasMember("status") ? node["status"].GetString() : "";
      // Nodes are sorted into files, differences with a name, and colour references, which have
      // none and are recognised by their subtype. Other differences without a name are passed
      // over.
      if (type != "mergeconflict")
        nodes.push_back(std::string(node["nodeid"].GetString()) + " " + status + " " + type);
      else if (node.HasMember("name") && node["name"].GetStringLength() > 0)
        differences.push_back(status + " " + node["name"].GetString());
      else if (std::string(node["subtype"].GetString()) == "ColorRefConflict")
        differences.push_back(status + " colour reference");
    }
    EXPECT_THAT(nodes, testing::Contains(row.fileNode));
    // The expected differences only have to be among those listed, so the order and any further
    // ones do not matter here.
    EXPECT_THAT(differences, testing::IsSupersetOf(row.differences));
    // Puts back the committed state, so that the next row shows its own change and nothing of this
    // one.
    FRepo->Write("root/ws1", "app.lup", first);
    fs::remove(FRepo->Folder("root/ws1") + "new.lup");
  }
}

// --- Reverting application differences ---

TEST_F(ConsoleStatusTreeTest, ResolveBaseRevertsOneApplicationDifference) {
  const auto listing = [&](const std::string& base, const std::string& current) {
    return Parsed(Query({{"task", "getCommitDifferences"}, {"base", base}, {"curr", current}}));
  };
  // The removed dashboard's difference.
  const auto firstDifference = [](const rapidjson::Value& tree) {
    // Looks for a dashboard difference directly under REPORT.LUP and gives its id, or an empty
    // string if there is none. The empty result is used at the end to show that the difference is
    // gone.
    for (const rapidjson::Value& node : tree.GetArray())
      if (std::string(node["type"].GetString()) == "mergeconflict" &&
          std::string(node["subtype"].GetString()) == "MergeDashboard" &&
          std::string(node["parentid"].GetString()) == "./REPORT.LUP")
        return std::string(node["itemid"].GetString());
    return std::string();
  };
  const std::string file = FRepo->Folder("root/ws1") + "REPORT.LUP";
  // The bytes before any revert. Every refusal below is followed by a check that the file still
  // holds exactly these.
  const std::string changed = FRepo->Read("root/ws1", "REPORT.LUP");

  // Differences kept for other references or another workspace are not this folder's.
  fs::create_directories(FRepo->Folder("root/ws2"));
  FRepo->Write("root/ws2", "REPORT.LUP", changed);
  FRepo->CommitAll("root/ws2", "other");
  const std::string now = FConsole->ResolveCommitId("WORKSPACE:root/ws1");
  // The first two pairs name the same commits as the workspace's own listing, but at least partly
  // by id. The differences are kept under the texts that were asked for, so a listing counts as
  // this folder's only when it was made with "HEAD:" and "WORKSPACE:" of the workspace.
  for (const auto& [base, current] : std::vector<std::pair<std::string, std::string>>{
           {FHead, now}, {"HEAD:root/ws1", now}, {"EMPTY:", "HEAD:root/ws2"}}) {
    const rapidjson::Document document = listing(base, current);
    const std::string uid = firstDifference(document["differences"]);
    // A pair whose listing has no removed dashboard offers no id to try.
    if (uid.empty()) continue;
    const std::string items = R"([{"type":"mergeconflict","itemid":")" + uid + R"("}])";
    EXPECT_EQ(ErrorText([&] {
                Query({{"task", "ResolveBase"}, {"workspace", "root/ws1"}, {"items", items}});
              }),
              "Difference not found.\n")
        << base << " " << current;
    EXPECT_EQ(FRepo->Read("root/ws1", "REPORT.LUP"), changed);
  }

  // This listing is asked for with the right references, so its ids are the ones a revert accepts.
  // The refusals below use them to show that it is something else that is wrong.
  rapidjson::Document document = listing("HEAD:root/ws1", "WORKSPACE:root/ws1");
  const std::string uid = firstDifference(document["differences"]);
  ASSERT_FALSE(uid.empty());
  const std::string items = R"([{"type":"mergeconflict","itemid":")" + uid + R"("}])";
  // "12" is not accepted as an id at all, while "-5" is one that no difference has, hence the two
  // messages. For a file, the leading "./" of the node id is dropped before it is looked up. An
  // empty error text means that any error will do.
  const struct {
    const char* name;
    TStringMap params;
    std::string error;
  } refused[] = {
      {"invalid workspace", {{"workspace", "../x"}, {"items", items}}, "Not a valid workspace name.\n"},
      {"items no array", {{"workspace", "root/ws1"}, {"items", "{}"}}, ""},
      {"no UID", {{"workspace", "root/ws1"}, {"items", R"([{"type":"x","itemid":"12"}])"}}, "Invalid UID.\n"},
      {"unknown UID", {{"workspace", "root/ws1"}, {"items", R"([{"itemid":"-5"}])"}}, "Difference not found.\n"},
      {"file in neither tree",
       {{"workspace", "root/ws1"}, {"items", R"([{"type":"file","nodeid":"./NOSUCH"}])"}},
       "Invalid entry: NOSUCH\n"},
  };
  for (const auto& row : refused) {
    TStringMap params = row.params;
    params["task"] = "ResolveBase";
    const std::string error = ErrorText([&] { Query(params); });
    if (row.error.empty())
      EXPECT_FALSE(error.empty()) << row.name;
    else
      EXPECT_EQ(error, row.error) << row.name;
    EXPECT_EQ(FRepo->Read("root/ws1", "REPORT.LUP"), changed) << row.name;
  }
  // A file changed since the listing is not overwritten.
  FRepo->Write("root/ws1", "REPORT.LUP", changed + " ");
  // A single added space is enough. The difference was found for other bytes, and applying it now
  // would throw away what was written since.
  EXPECT_EQ(ErrorText([&] {
              Query({{"task", "ResolveBase"}, {"workspace", "root/ws1"}, {"items", items}});
            }),
            "Difference not found.\n");
  // With the old bytes back the id would be accepted again, so the next refusal can only come from
  // the recovery file.
  FRepo->Write("root/ws1", "REPORT.LUP", changed);
  // A workspace needing recovery is refused before anything is written.
  FRepo->Write("root/ws1", ".git/lu/index-recovery", "x");
  EXPECT_EQ(ErrorText([&] {
              Query({{"task", "ResolveBase"}, {"workspace", "root/ws1"}, {"items", items}});
            }),
            "Workspace has a recovery index due to an earlier failed operation.\n");
  fs::remove(FRepo->Folder("root/ws1") + ".git/lu/index-recovery");

  // Lists again to get a valid id after the refusals, and uses that one for the revert.
  document = listing("HEAD:root/ws1", "WORKSPACE:root/ws1");
  const std::string again = firstDifference(document["differences"]);
  // Earlier requests have left their updates in the set; emptied here, it shows what the revert
  // alone asks for.
  FUpdates = TRequestUpdateSet();
  // The item has only an id this time: no "type" is needed to revert a difference.
  const std::string reply =
      Query({{"task", "ResolveBase"}, {"workspace", "root/ws1"}, {"items", R"([{"itemid":")" + again + R"("}])"}});
  EXPECT_TRUE(FUpdates.Contains(ruSettings));
  EXPECT_TRUE(FUpdates.Contains(ruReloadApplication));
  EXPECT_NE(FRepo->Read("root/ws1", "REPORT.LUP"), changed);
  // The reply already holds the new tree, so a client does not have to list again. The reverted
  // dashboard must be missing from it.
  const rapidjson::Document after = Parsed(reply);
  EXPECT_EQ(firstDifference(after["differences"]), "") << reply;
  // The file read back equals the head's version in what the difference was about.
  TApplication head(nullptr), reverted(nullptr);
  // Both versions are read as applications and compared by their number of dashboards. The file is
  // written anew by the revert, so its bytes need not equal those of the head. The current version
  // had no dashboards, which means an equal count can only come from the revert.
  TStringStream headStream(FBaseApplication), revertedStream(FRepo->Read("root/ws1", "REPORT.LUP"));
  head.ReadFromStream(headStream);
  reverted.ReadFromStream(revertedStream);
  EXPECT_EQ(reverted.NavInfo().FDashboards.size(), head.NavInfo().FDashboards.size());
}

}  // namespace
}  // namespace DudizezAzevoz
