// The designer's undo and redo through the program's pipe: two edits of a table's object, a step back
// and forward, and the autosave copy in the workspace following the current state; the save of the
// project, which updates a workspace from its remote branch and starts the history again.

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/core/GitRemotes.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "fixtures/superadmin/WorkspaceApplicationFiles.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace lu_test;
using testing::StartsWith;

class WebLiveStdioUndoRedo : public WebLiveStdioDesigner {
 protected:
  // The table's display name as the designer reads it.
  static std::string DisplayName(PipeClient& client, const std::string& item) {
    const ReplyFrame read = client.Request("&type=GetSerializableInfo&item=" + item + "&");
    return JsonText(read.body, {"data", "DisplayName"});
  }
  // Writes the table's object back with the display name changed from before to after.
  static void Rename(PipeClient& client, const std::string& item, const std::string& before, const std::string& after) {
    const ReplyFrame read = client.Request("&type=GetSerializableInfo&item=" + item + "&");
    std::string object = read.body.substr(std::string(R"({"data":)").size());
    object.resize(object.rfind('}'));
    const std::string from = R"("DisplayName":")" + before + "\"";
    const size_t at = object.find(from);
    ASSERT_NE(at, std::string::npos) << object;
    object.replace(at, from.size(), R"("DisplayName":")" + after + "\"");
    const ReplyFrame write =
        client.Request("&type=SetSerializableInfo&item=" + item + "&data=" + DudizezAzevoz::URLEncode(object) + "&");
    CheckFrame(write, "the edit to " + after, "application/json", "");
    EXPECT_THAT(write.body, StartsWith(R"({"data":[],"stores":{)"));
  }
  // The display names of the table and of its attribute "A" in the application file.
  std::pair<std::string, std::string> DisplayNamesIn(const fs::path& file) const {
    using namespace DudizezAzevoz;
    TApplication saved(nullptr);
    TFileStream stream(file.string(), fmOpenRead);
    saved.ReadFromStream(stream);
    TTable* table = saved.MultiDataSet().GetTableByUID(DataTable);
    return {table->FDisplayName, table->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly)->FDisplayName};
  }
  // The display name of the table in the workspace's application file.
  std::string SavedDisplayName(const std::string& workspace = "alice/ws1") const {
    return DisplayNamesIn(Root / "workspaces" / workspace / "apps.lup").first;
  }

  // The fixture's workspace files on the branch "dev" of a bare remote, and workspaces of the names
  // made from it through the superadministrator's page of the client, which stays logged in; their
  // names ("<login in hexadecimal>/<name>").
  std::vector<std::string> RemoteWorkspaces(PipeClient& admin, std::initializer_list<const char*> names) {
    const fs::path source = Root / "workspaces" / "alice" / "ws1";
    lu_test::TRemoteFiles files;
    for (const auto& entry : fs::recursive_directory_iterator(source))
      if (entry.is_regular_file())
        files[fs::relative(entry.path(), source).generic_string()] = lu_test::FileText(entry.path().string());
    const std::string url = "file://" + Remote();
    lu_test::PushBranch(Remote(), "dev", files);
    std::ofstream(Root / "databases" / "remotes.json") << "[\"" + url + "\"]";
    LogIn(admin, "the administrator's login");
    for (const char* name : names)
      Exchange(admin, {"a workspace", std::string(Page) + "task=createWorkspace&name=" + name + "&remote=" +
                                          Escaped(url) + "&branch=dev&",
                       R"({"data":{"success":true}})", ""});
    std::vector<std::string> made;
    for (const char* name : names) {
      made.push_back(ConsoleUserFolder() + "/" + name);
      EXPECT_TRUE(fs::exists(Root / "workspaces" / made.back() / "apps.lup")) << made.back();
    }
    return made;
  }
  // The application of the workspace changed and committed to the remote branch by the console.
  void CommitToRemote(PipeClient& admin, const std::string& workspace,
                      const std::function<void(DudizezAzevoz::TApplication&)>& change) {
    const fs::path file = Root / "workspaces" / workspace / "apps.lup";
    const std::string changed = lu_test::ChangedApplicationBytes(lu_test::FileText(file.string()), change);
    std::ofstream(file, std::ios::binary) << changed;
    Exchange(admin, {"the other workspace's commit",
                     std::string(Page) + "task=git-commit&name=" + Escaped(workspace) + "&message=changed&",
                     R"({"data":{"success":true}})", ""});
  }
  // The change that renames the attribute A "A (second)".
  std::function<void(DudizezAzevoz::TApplication&)> AttributeRenamed() const {
    return [this](DudizezAzevoz::TApplication& application) {
      application.MultiDataSet()
          .GetTableByUID(DataTable)
          ->FindAttributeByUID(AttributeA, DudizezAzevoz::loSearchCurrentTableOnly)
          ->FDisplayName = "A (second)";
    };
  }
  std::string Remote() const { return (Root / "remotes" / "main.git").string(); }
  static constexpr const char* Page = "&type=superadmin&subtype=workspace&";
};

TEST_F(WebLiveStdioUndoRedo, UndoAfterTwoEditsGivesBackTheEarlierState) {
  auto client = StartDesignerSession();
  const std::string item = ListItem(DataTable.ToString(), "table");
  Rename(*client, item, "", "First");
  Rename(*client, item, "First", "Second");
  EXPECT_EQ(SavedDisplayName(), "Second") << "the autosave copy follows every edit";

  const ReplyFrame undo = client->Request("&type=UndoRedo&task=Undo&");
  CheckFrame(undo, "the undo", "application/json", "");
  EXPECT_EQ(JsonRaw(undo.body, {"data"}), "null") << undo.body;
  EXPECT_EQ(DisplayName(*client, item), "First");
  EXPECT_EQ(SavedDisplayName(), "First");

  const ReplyFrame redo = client->Request("&type=UndoRedo&task=Redo&");
  CheckFrame(redo, "the redo", "application/json", "");
  EXPECT_EQ(DisplayName(*client, item), "Second");
  EXPECT_EQ(JsonRaw(client->Request("&type=UndoRedo&task=Redo&").body, {"data"}), "null") << "nothing to redo";
  EXPECT_EQ(DisplayName(*client, item), "Second");

  const TExchange refusals[] = {
      {"a task in lower case", "&type=UndoRedo&task=undo&", R"({"error":"Invalid task for undoredo: undo"})", ""},
      {"no task", "&type=UndoRedo&", R"({"error":"Invalid task for undoredo: "})", ""},
  };
  for (const TExchange& step : refusals) Exchange(*client, step);
  EndSession(*client);
}

// A step with nothing behind or ahead of it is no error: the warning comes back with the reply, and
// only with the reply of the request that logged it.
TEST_F(WebLiveStdioUndoRedo, NothingToUndoOrRedoIsAWarningInTheReply) {
  auto client = StartDesignerSession();
  const TExchange steps[] = {
      {"an undo at the start", "&type=UndoRedo&task=Undo&",
       R"({"data":null,"stores":{"logmessages":["Warning: No action to undo."]}})", ""},
      {"a redo at the end", "&type=UndoRedo&task=Redo&",
       R"({"data":null,"stores":{"logmessages":["Warning: No action to redo."]}})", ""},
      {"a bundle of both, each warning in its order", "&type=json-bundle&params=" +
           Escaped(R"(["&type=UndoRedo&task=Redo&","&type=UndoRedo&task=Undo&"])") + "&",
       R"({"data":[null,null],"stores":{"logmessages":["Warning: No action to redo.","Warning: No action to undo."]}})",
       ""},
      {"a request that asks for no messages", "&type=projectinfo&", "", ""},
  };
  for (const TExchange& step : steps) {
    if (step.body.empty()) {
      const ReplyFrame reply = client->Request(step.line);
      EXPECT_EQ(JsonRaw(reply.body, {"stores", "logmessages"}), "<missing>") << reply.body;
      continue;
    }
    Exchange(*client, step);
  }
  EndSession(*client);
}

TEST_F(WebLiveStdioUndoRedo, SavingTheProjectStartsTheHistoryAgain) {
  auto admin = Start();
  const std::string workspace = RemoteWorkspaces(*admin, {"ws"}).front();
  auto client = StartDesignerSession(workspace);
  const std::string item = ListItem(DataTable.ToString(), "table");
  Rename(*client, item, "", "Saved");
  Exchange(*client, {"the save with nothing new on the remote", "&type=UpdateProject&",
                     R"({"data":{"success":true,"numcommits":0}})", ""});
  EXPECT_EQ(SavedDisplayName(workspace), "Saved");
  client->Request("&type=UndoRedo&task=Undo&");
  EXPECT_EQ(DisplayName(*client, item), "Saved") << "no step behind the save";
  EndSession(*client);
  EndSession(*admin);
}

TEST_F(WebLiveStdioUndoRedo, SavingTheProjectTakesInTheRemotesCommitsBesideTheDesignersEdit) {
  auto admin = Start();
  const std::vector<std::string> workspaces = RemoteWorkspaces(*admin, {"first", "second"});
  const fs::path first = Root / "workspaces" / workspaces[0];
  // The other workspace renames the attribute and commits it to the branch.
  CommitToRemote(*admin, workspaces[1], AttributeRenamed());

  auto client = StartDesignerSession(workspaces[0]);
  Rename(*client, ListItem(DataTable.ToString(), "table"), "", "Mine");
  // The application changed on both sides: a child data server of the program merges it.
  Exchange(*client, {"the save with a commit on the remote", "&type=UpdateProject&",
                     R"({"data":{"success":true,"numcommits":1}})", ""});
  EndSession(*client);
  EXPECT_EQ(DisplayNamesIn(first / "apps.lup"), (std::pair<std::string, std::string>{"Mine", "A (second)"}));
  const std::string repo = (Root / "repo.git").string();
  EXPECT_EQ(lu_test::Git({"--git-dir", repo, "rev-parse", "refs/heads/" + workspaces[0]}),
            lu_test::Git({"--git-dir", Remote(), "rev-parse", "refs/heads/dev"}));

  // The merged file is in the form the merging child saved it: it commits once it is saved again, and
  // the remote then holds both edits.
  const std::string commit = std::string(Page) + "task=git-commit&name=" + Escaped(workspaces[0]) + "&message=mine&";
  Exchange(*admin, {"a commit of the merged file", commit,
                    R"({"error":"Operation aborted, compressed application in apps.lup. Please save your application )"
                    R"(again.\n"})",
                    ""});
  const std::string saved = lu_test::ChangedApplicationBytes(lu_test::FileText((first / "apps.lup").string()), [](auto&) {});
  std::ofstream(first / "apps.lup", std::ios::binary | std::ios::trunc) << saved;
  Exchange(*admin, {"the designer's commit", commit, R"({"data":{"success":true}})", ""});
  EndSession(*admin);
  std::ofstream(Root / "pushed.lup", std::ios::binary) << lu_test::Git({"--git-dir", Remote(), "show", "dev:apps.lup"});
  EXPECT_EQ(DisplayNamesIn(Root / "pushed.lup"), (std::pair<std::string, std::string>{"Mine", "A (second)"}));
  lu_test::Git({"--git-dir", repo, "fsck", "--strict"});
  lu_test::Git({"--git-dir", Remote(), "fsck", "--strict"});
}

// The session reads the merged application again: the next edit's autosave writes it with the
// remote's change.
TEST_F(WebLiveStdioUndoRedo, AnEditAfterTheSaveKeepsWhatTheRemoteBrought) {
  auto admin = Start();
  const std::vector<std::string> workspaces = RemoteWorkspaces(*admin, {"first", "second"});
  CommitToRemote(*admin, workspaces[1], AttributeRenamed());
  auto client = StartDesignerSession(workspaces[0]);
  const std::string item = ListItem(DataTable.ToString(), "table");
  Rename(*client, item, "", "Mine");
  Exchange(*client, {"the save with a commit on the remote", "&type=UpdateProject&",
                     R"({"data":{"success":true,"numcommits":1}})", ""});
  Rename(*client, item, "Mine", "Mine again");
  const fs::path file = Root / "workspaces" / workspaces[0] / "apps.lup";
  EXPECT_EQ(DisplayNamesIn(file), (std::pair<std::string, std::string>{"Mine again", "A (second)"}));
  EndSession(*client);
  EndSession(*admin);
}

// The console's update of the open workspace reads the open application again as well.
TEST_F(WebLiveStdioUndoRedo, TheConsolesUpdateReloadsTheOpenApplication) {
  auto admin = Start();
  const std::vector<std::string> workspaces = RemoteWorkspaces(*admin, {"first", "second"});
  CommitToRemote(*admin, workspaces[1], AttributeRenamed());
  auto client = StartDesignerSession(workspaces[0]);
  Exchange(*client, {"the console's update", std::string(Page) + "task=git-update&name=" + Escaped(workspaces[0]) + "&",
                     R"({"data":{"success":true,"numcommits":1}})", ""});
  Rename(*client, ListItem(DataTable.ToString(), "table"), "", "Mine");
  EndSession(*client);
  EndSession(*admin);
  EXPECT_EQ(DisplayNamesIn(Root / "workspaces" / workspaces[0] / "apps.lup"),
            (std::pair<std::string, std::string>{"Mine", "A (second)"}));
}

// The remote renamed the open module's code: the merged application has no module of the session's
// code any more. The failed reload is the answer, and the session holds no application that could be
// saved over the merged file.
TEST_F(WebLiveStdioUndoRedo, AReloadThatFailsAfterTheMergeLeavesTheMergedFile) {
  auto admin = Start();
  const std::vector<std::string> workspaces = RemoteWorkspaces(*admin, {"first", "second"});
  CommitToRemote(*admin, workspaces[1], [](DudizezAzevoz::TApplication& application) {
    for (DudizezAzevoz::TModuleSettings& module : application.Modules.Modules)
      if (module.Code == "hr") module.Code = "hr2";
  });
  auto client = StartDesignerSession(workspaces[0]);
  Rename(*client, ListItem(DataTable.ToString(), "table"), "", "Mine");
  Exchange(*client, {"the save with a commit on the remote", "&type=UpdateProject&",
                     R"({"error":"Application not found."})", ""});
  const fs::path file = Root / "workspaces" / workspaces[0] / "apps.lup";
  const std::string merged = lu_test::FileText(file.string());
  Exchange(*client, {"another save", "&type=UpdateProject&", R"({"error":"No application is open."})", ""});
  EndSession(*client);
  EXPECT_EQ(lu_test::FileText(file.string()), merged);
  EXPECT_EQ(DisplayNamesIn(file).first, "Mine");
  DudizezAzevoz::TApplication read(nullptr);
  DudizezAzevoz::TFileStream stream(file.string(), DudizezAzevoz::fmOpenRead);
  read.ReadFromStream(stream);
  std::vector<std::string> codes;
  for (const DudizezAzevoz::TModuleSettings& module : read.Modules.Modules) codes.push_back(module.Code);
  EXPECT_THAT(codes, testing::ElementsAre("sales", "hr2"));
  EndSession(*admin);
}

}  // namespace
