// The designer's undo and redo through the program's pipe: two edits of a table's object, a step back
// and forward, and the autosave copy in the workspace following the current state.

#include "UFileStreams.h"
#include "application/UApplication.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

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
  // The display name of the table in the workspace's application file.
  std::string SavedDisplayName() const {
    using namespace DudizezAzevoz;
    TApplication saved(nullptr);
    TFileStream file((Root / "workspaces" / "alice" / "ws1" / "apps.lup").string(), fmOpenRead);
    saved.ReadFromStream(file);
    return saved.MultiDataSet().GetTableByUID(DataTable)->FDisplayName;
  }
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

TEST_F(WebLiveStdioUndoRedo, SavingTheProjectStartsTheHistoryAgain) {
  auto client = StartDesignerSession();
  const std::string item = ListItem(DataTable.ToString(), "table");
  Rename(*client, item, "", "Saved");
  Exchange(*client, {"the save", "&type=UpdateProject&", R"({"data":null})", ""});
  EXPECT_EQ(SavedDisplayName(), "Saved");
  client->Request("&type=UndoRedo&task=Undo&");
  EXPECT_EQ(DisplayName(*client, item), "Saved") << "no step behind the save";
  EndSession(*client);
}

}  // namespace
