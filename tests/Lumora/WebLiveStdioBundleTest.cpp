// Request bundles through "Lumora -weblive stdio": each request of a bundle writes the users' database as
// it would alone, so a request that fails half way leaves it as it found it, and the other requests of
// the bundle keep what they wrote.

#include "actions/UActionStepData.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "controls/UControlButton.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "fixtures/database/DatabaseTesting.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "json/UJSONBuilder.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;

// The designer's application with the server-wide persistent table "Notes" and the global one
// "Settings", and two buttons: "Add" adds a row to Notes; "Broken" adds a row to Notes and then one to
// Settings, which a global table refuses, so that its request fails after its first write.
class WebLiveStdioBundle : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    AddPersistentTable(application, NotesTable, "Notes", false);
    AddPersistentTable(application, SettingsTable, "Settings", true);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    for (const auto& [button, action, name, tables] :
         {std::tuple{AddButton, AddAction, "Add", std::vector<TUID>{NotesTable}},
          std::tuple{BrokenButton, BrokenAction, "Broken", std::vector<TUID>{NotesTable, SettingsTable}}}) {
      TTable* global = application.MultiDataSet().GetGlobalTable();
      auto owned = std::make_unique<TTableItemAction>(global);
      owned->SetUID(action);
      owned->SetName(name);
      owned->FDisplayName = name;
      for (const TUID& table : tables) {
        auto step = std::make_unique<TActionStepDBAddTableRow>();
        step->SetReference(asrTable, table);
        owned->AddActionStep(std::move(step), -1);
      }
      global->AddAttributeWithNode(std::move(owned), true, true, TUID::TreeRootId(), 0);
      AddControl<TControlButton>(data, button, std::string(name) + "Button", name, TTableItemRef{},
                                 [action](TControlButton& control) { control.FExecuteAction.UID = action; });
    }
  }
  static void AddPersistentTable(DudizezAzevoz::TApplication& application, const DudizezAzevoz::TUID& uid,
                                 const std::string& name, bool global) {
    using namespace DudizezAzevoz;
    auto table = std::make_unique<TTablePersistent>();
    table->FUID = uid;
    table->SetName(name);
    table->FTableScope = ptsServer;
    table->FMayBeGlobal = global;
    table->FLiveData = true;
    TTable* added = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    auto item = std::make_unique<TAttributeDatasource>(added);
    item->SetName("Item");
    item->FDisplayName = "Item";
    item->FInputDataAttribute = "Item";
    added->AddAttributeWithNode(std::move(item), true, true, TUID::TreeRootId(), 0);
  }

  static std::string Click(const DudizezAzevoz::TUID& button) {
    return "type=dofilter&dofilter=" + button.ToString() + "&value=1";
  }
  // The rows of Notes in the users' database, as sqlite3 reads the file.
  std::string NotesRows() const {
    return lu_test::Sqlite3((Root / "databases" / "authentication.db").string(),
                            "select count(*) from persistent_table_server where tableName = 'Notes';");
  }

  const DudizezAzevoz::TUID NotesTable{0xB0D1, 1};
  const DudizezAzevoz::TUID SettingsTable{0xB0D1, 2};
  const DudizezAzevoz::TUID AddAction{0xB0D1, 0xA1};
  const DudizezAzevoz::TUID BrokenAction{0xB0D1, 0xA2};
  const DudizezAzevoz::TUID AddButton{0xB0D1, 0xB1};
  const DudizezAzevoz::TUID BrokenButton{0xB0D1, 0xB2};
};

TEST_F(WebLiveStdioBundle, ARequestThatFailsInABundleLeavesOnlyItsOwnWritesOut) {
  auto client = StartDesignerSession();
  const std::string refused = R"({"error":"Adding records not allowed for global persistent tables."})";
  // Alone, the failing click writes nothing; the other one its row.
  Exchange(*client, {"the broken click alone", "&" + Click(BrokenButton) + "&", refused, ""});
  ASSERT_EQ(NotesRows(), "0\n");
  const ReplyFrame added = client->Request("&" + Click(AddButton) + "&");
  CheckFrame(added, "the click that adds", "application/json", "");
  ASSERT_EQ(NotesRows(), "1\n") << added.body;

  const struct {
    const char* name;
    std::vector<DudizezAzevoz::TUID> buttons;
  } rows[] = {
      {"a failing request first", {BrokenButton, AddButton, AddButton}},
      {"a failing request in the middle", {AddButton, BrokenButton, AddButton}},
      {"a failing request last", {AddButton, AddButton, BrokenButton}},
  };
  int expected = 1;
  for (const auto& row : rows) {
    DudizezAzevoz::TJSONArray queries;
    for (const DudizezAzevoz::TUID& button : row.buttons) queries.Add(Click(button));
    const ReplyFrame reply = client->Request("&type=json-bundle&params=" + Escaped(queries.GetJSON()) + "&");
    CheckFrame(reply, row.name, "application/json", "");
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    ASSERT_TRUE(document.IsObject() && document.HasMember("data") && document["data"].IsArray()) << reply.body;
    const auto& answers = document["data"].GetArray();
    ASSERT_EQ(answers.Size(), row.buttons.size()) << row.name << ": " << reply.body;
    for (rapidjson::SizeType i = 0; i < answers.Size(); ++i) {
      const bool broken = row.buttons[i] == BrokenButton;
      ASSERT_TRUE(answers[i].IsObject()) << row.name << ": " << reply.body;
      EXPECT_EQ(answers[i].HasMember("error"), broken) << row.name << " " << i << ": " << reply.body;
      if (broken) {
        EXPECT_STREQ(answers[i]["error"].GetString(), "Adding records not allowed for global persistent tables.");
      }
    }
    expected += 2;
    EXPECT_EQ(NotesRows(), std::to_string(expected) + "\n") << row.name;
  }
  EndSession(*client);
  EXPECT_EQ(NotesRows(), "7\n");
  EXPECT_EQ(lu_test::Sqlite3((Root / "databases" / "authentication.db").string(),
                             "select group_concat(recordID) from (select recordID from persistent_table_server where "
                             "tableName = 'Notes' order by recordID);"),
            "0,1,2,3,4,5,6\n");
}

// The designer's editor of a persistent table: a "set" that sends no rows is refused, and the stored
// rows stay.
TEST_F(WebLiveStdioBundle, TheEditorsSetWithoutRowsLeavesTheTableAsItWas) {
  auto client = StartDesignerSession();
  const ReplyFrame added = client->Request("&" + Click(AddButton) + "&");
  CheckFrame(added, "the click that adds", "application/json", "");
  ASSERT_EQ(NotesRows(), "1\n") << added.body;
  Exchange(*client, {"set without a value", "&type=editpersistenttable&table=" + NotesTable.ToString() + "&task=set&",
                     R"({"error":"JSON parsing failed at position 0: The document is empty."})", ""});
  EndSession(*client);
  EXPECT_EQ(NotesRows(), "1\n");
}

// A new persistent table loads its rows before the reply, and its column "RowID" is at once an
// attribute of it in the designer's tree.
TEST_F(WebLiveStdioBundle, ANewPersistentTableShowsItsRowIdColumnAsAnAttribute) {
  auto client = StartDesignerSession();
  const ReplyFrame added = client->Request("&type=groupedstore&storeid=attrlist&task=newtable&newtype=persistent&");
  CheckFrame(added, "a new persistent table", "application/json", "");
  EXPECT_EQ(JsonText(added.body, {"data", "subtype"}), "XMLTablePersistent") << added.body;
  const ReplyFrame listed = client->Request("&type=groupedstore&storeid=attrlist&task=getAllList&");
  CheckFrame(listed, "the tree", "application/json", "");
  EXPECT_THAT(TreeLines(listed.body), testing::Contains("New_table/attribute AttributeDataStore RowID")) << listed.body;
  EndSession(*client);
}

}  // namespace
