// Copy and paste special of designer attributes and dashboards through the program's pipe.

#include "dashboards/UDashboardItemView.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_test::CheckFrame;
using lu_test::Escaped;
using lu_test::ReplyFrame;
using lu_test::WebLiveStdioDesigner;
using testing::HasSubstr;

TEST_F(WebLiveStdioDesigner, CopyAndPasteSpecialThroughThePipe) {
  auto client = StartDesignerSession();
  const std::string table = ListItem(DataTable.ToString(), "table");
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = client->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply;
  };
  const auto expressions = [&] {
    const ReplyFrame listed = request("the tree", "&type=groupedstore&storeid=attrlist&task=getAllList&");
    const std::vector<std::string> lines = TreeLines(listed.body);
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.find("AttributeExpression") != std::string::npos; });
  };
  const auto before = expressions();

  const ReplyFrame copied =
      request("a copy", "&type=groupedstore&storeid=attrlist&task=copy&copypaste=copy&items=%5B" +
                            ListItem(AttributeC.ToString(), "attribute") + "%5D&");
  ASSERT_TRUE(copied.body.starts_with("BXML"));

  // Everything C uses exists under its own UID here: the paste runs at once.
  const ReplyFrame pasted =
      request("a paste special", "&type=groupedstore&storeid=attrlist&task=pastespecial&copypaste=paste&item=" + table +
                                     "&copypastebuffer=" + Escaped(copied.body) + "&");
  EXPECT_EQ(JsonRaw(pasted.body, {"data"}), "[]") << pasted.body;
  // The copy takes a name of its own; the stores come back refreshed.
  EXPECT_THAT(pasted.body, HasSubstr(R"("name":"C2")"));
  EXPECT_EQ(expressions(), before + 1);

  // Without a pending form the form's requests answer nothing.
  const ReplyFrame idle = client->Request("&type=PasteSpecial&task=DoPaste&");
  EXPECT_EQ(idle.body, R"({"data":null})");

  // A damaged buffer changes nothing.
  const ReplyFrame damaged =
      client->Request("&type=groupedstore&storeid=attrlist&task=paste&copypaste=paste&item=" + table +
                      "&copypastebuffer=" + Escaped(copied.body.substr(0, copied.body.size() / 2)) + "&");
  EXPECT_THAT(damaged.body, HasSubstr("Could not paste the copied data."));
  EXPECT_EQ(expressions(), before + 1);
  EndSession(*client);
}

// The designer fixture's global table gets the attribute group "Box".
class WebLiveStdioPasteIntoGroup : public WebLiveStdioDesigner {
 protected:
  const DudizezAzevoz::TUID Box{0xB0, 1};
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    auto group = std::make_unique<TAttributeGroup>();
    group->FUID = Box;
    group->Name = "Box";
    application.MultiDataSet().GetGlobalTable()->AddAttributeGroup(std::move(group), TUID::TreeRootId(), 0);
  }
};

// A group item names no table: an attribute of "Data" pasted on it goes to the table that holds the
// group, inside it.
TEST_F(WebLiveStdioPasteIntoGroup, AnAttributePastedOnAGroupLandsInItsTable) {
  auto client = StartDesignerSession();
  const ReplyFrame copied = client->Request("&type=groupedstore&storeid=attrlist&task=copy&copypaste=copy&items=%5B" +
                                            ListItem(AttributeC.ToString(), "attribute") + "%5D&");
  ASSERT_TRUE(copied.body.starts_with("BXML")) << copied.body;
  const ReplyFrame pasted =
      client->Request("&type=groupedstore&storeid=attrlist&task=paste&copypaste=paste&item=" +
                      ListItem(Box.ToString(), "attributegroup") + "&copypastebuffer=" + Escaped(copied.body) + "&");
  EXPECT_EQ(JsonRaw(pasted.body, {"data"}), "[]") << pasted.body;
  const ReplyFrame listed = client->Request("&type=groupedstore&storeid=attrlist&task=getAllList&");
  // The copy, "C" in its new table, hangs under the group's node.
  rapidjson::Document tree;
  tree.Parse(listed.body.c_str(), listed.body.size());
  ASSERT_TRUE(tree.IsObject() && tree.HasMember("data") && tree["data"].IsArray()) << listed.body;
  std::string groupNode = "<none>";
  std::vector<std::string> parentsOfC;
  for (const rapidjson::Value& entry : tree["data"].GetArray()) {
    const auto text = [&](const char* name) {
      return entry.HasMember(name) && entry[name].IsString() ? std::string(entry[name].GetString()) : std::string();
    };
    if (text("itemid") == Box.ToString()) groupNode = text("nodeid");
    if (text("shortname") == "C") parentsOfC.push_back(text("parentid"));
  }
  EXPECT_THAT(parentsOfC, testing::Contains(groupNode)) << listed.body;
  EndSession(*client);
}

// The designer fixture's application gets the dashboard "Sales board" with a chart on its table
// "Data"; a second workspace holds another application, whose only table is "Facts".
class WebLiveStdioPasteBetweenApplications : public WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const std::filesystem::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TNavInfo& navigation = application.NavInfo();
    const TUID tab = navigation.FTree.FindNode(navigation.FDashboards.front()->UID())->Parent.UID;
    TDashboard* board = navigation.AddDashboard("Sales board", "", tab, SalesBoard);
    auto chart = std::make_unique<TDashboardItemView>(board, "Sales chart", dtBottomPane);
    chart->FView->Settings.TableName.UID = DataTable;
    chart->FView->Settings.TableName.Name = "Data";
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  }
  void SetUp() override {
    WebLiveStdioDesigner::SetUp();
    using namespace DudizezAzevoz;
    const std::filesystem::path workspace = Root / "workspaces" / "alice" / "ws2";
    std::filesystem::create_directories(workspace / "resources");
    std::ofstream(workspace / "resources" / "ApplicationSettings.json") << "{}";
    std::ofstream(workspace / "facts.csv") << "A\nx\n";
    TApplication target(nullptr);
    target.InitNewApplication();
    target.Modules.Modules.push_back(TModuleSettings{TUID::CreateUnique(), "hr", "People", "", "", ""});
    auto facts = std::make_unique<TTableDatasourceOld>();
    facts->FUID = FactsTable;
    facts->FLiveData = true;
    facts->TableScope = dsWorkspace;
    facts->DataSource->ChosenType = dsText;
    facts->DataSource->TextSource->SetFilename("facts.csv");
    facts->SetName("Facts");
    target.MultiDataSet().AddTable(std::move(facts), TUID::TreeRootId(), 0);
    TargetBoard = target.NavInfo().FDashboards.front()->UID();
    TFileStream file((workspace / "apps.lup").string(), fmCreate);
    target.WriteProjectDocument(file, "BPLN", "", nullptr);
  }
  std::unique_ptr<lu_test::PipeClient> StartTargetSession() {
    auto client = Start();
    const lu_test::TExchange steps[] = {
        SuperAdminLogin(),
        {"the other workspace", "&type=.init&workspace=alice/ws2&designer=true&tag=e2e&",
         R"({"data":{"success":true}})", ""},
        {"its application", "&type=.configure&app=hr&",
         R"({"data":{"code":"hr","name":"People","AllowSaving":true}})", ""},
    };
    for (const lu_test::TExchange& step : steps) Exchange(*client, step);
    return client;
  }
  // The used table's choice in the form of a reply: its state and existing table, "<none>" without it.
  std::string DataChoice(const std::string& reply) const {
    rapidjson::Document document;
    document.Parse(reply.c_str(), reply.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("data")) return "<not a form>";
    const rapidjson::Value& data = document["data"];
    if (!data.IsObject() || !data.HasMember("Tree")) return "<not a form>";
    for (const rapidjson::Value& group : data["Tree"]["children"].GetArray())
      for (const rapidjson::Value& node : group["children"].GetArray())
        if (node["ObjectID"].GetString() == DataTable.ToString())
          return std::string(node["PasteState"].IsString() ? node["PasteState"].GetString() : "<not a text>") + " " +
                 node["ExistingID"].GetString();
    return "<none>";
  }
  // The navigation list of a session, one "type name" per entry.
  static std::vector<std::string> Navigation(lu_test::PipeClient& client) {
    const ReplyFrame reply = AskJson(client, "the navigation", "&type=groupedstore&storeid=navlist&task=getAllList&");
    rapidjson::Document document;
    document.Parse(reply.body.c_str(), reply.body.size());
    std::vector<std::string> lines;
    if (document.HasParseError() || !document["data"].IsArray()) return {"<no list>"};
    for (const rapidjson::Value& entry : document["data"].GetArray()) {
      const rapidjson::Value& name = entry["name"];
      const bool keyed = name.IsObject() && name.HasMember("key");
      lines.push_back(std::string(entry["type"].GetString()) + " " +
                      (name.IsString() ? name.GetString() : keyed ? name["key"].GetString() : ""));
    }
    return lines;
  }

  const DudizezAzevoz::TUID SalesBoard{0x5A1E, 1};
  const DudizezAzevoz::TUID FactsTable{0xFAC7, 1};
  DudizezAzevoz::TUID TargetBoard;
};

TEST_F(WebLiveStdioPasteBetweenApplications, ADashboardCopiedInOneApplicationIsPastedIntoAnother) {
  auto source = StartDesignerSession();
  ReplyFrame copied = source->Request("&type=groupedstore&storeid=navlist&task=copy&copypaste=copy&items=%5B" +
                                      ListItem(SalesBoard.ToString(), "niDashboard") + "%5D&");
  CheckFrame(copied, "the copy", "application/json", "");
  ASSERT_TRUE(copied.body.starts_with("BXML"));
  EndSession(*source);

  auto target = StartTargetSession();
  const auto request = [&](const std::string& name, const std::string& line) {
    ReplyFrame reply = target->Request(line);
    CheckFrame(reply, name, "application/json", "");
    return reply.body;
  };
  // The chart's table is unknown here: the form asks.
  const std::string form =
      request("the paste special", "&type=groupedstore&storeid=navlist&task=pastespecial&copypaste=paste&item=" +
                                       ListItem(TargetBoard.ToString(), "niDashboard") +
                                       "&copypastebuffer=" + Escaped(copied.body) + "&");
  EXPECT_EQ(DataChoice(form), "0 " + DudizezAzevoz::TUID().ToString()) << form;
  // The tree goes out in the document's JSON form: every value is a text, the state's type described.
  EXPECT_THAT(form, HasSubstr(R"("PasteState":"0","PasteState-$type":{"type":"EnumValue","size":"3",)"
                              R"("name":"TPasteState"},"TypeName":"ltTable","AllowPaste":"True","OnlyPaste":"False",)"));
  const std::string choice = "&type=PasteSpecial&task=comboboxchange&ObjectID=" + DataTable.ToString();
  const std::string existing =
      request("the existing table", choice + "&subtask=existingid&value=" + FactsTable.ToString() + "&");
  EXPECT_EQ(DataChoice(existing), "0 " + FactsTable.ToString()) << existing;
  // Any integer is the state; a state outside the three choices pastes nothing of the table.
  const std::string other = request("a state out of range", choice + "&value=7&");
  EXPECT_EQ(DataChoice(other), "7 " + FactsTable.ToString()) << other;
  const std::string mapped = request("the use of it", choice + "&value=2&");
  EXPECT_EQ(DataChoice(mapped), "2 " + FactsTable.ToString()) << mapped;
  const std::string pasted = request("the paste", "&type=PasteSpecial&task=DoPaste&");
  EXPECT_EQ(JsonRaw(pasted, {"data"}), R"({"success":true})") << pasted;
  EXPECT_THAT(request("a second paste", "&type=PasteSpecial&task=DoPaste&"), HasSubstr("This paste has been done"));
  // The copied application now names the target's table: a choice made after the paste is refused.
  EXPECT_THAT(request("a choice after the paste", choice + "&value=0&"), HasSubstr("This paste has been done"));
  const std::vector<std::string> shown = Navigation(*target);
  EXPECT_THAT(shown, testing::Contains("niDashboard Sales board"));
  // The workspace has no remote: the save is all there is to do.
  EXPECT_EQ(request("the save", "&type=UpdateProject&"), R"({"data":{"success":true,"numcommits":0}})");
  EndSession(*target);

  // Reopened, the application shows what it showed before the save.
  auto reopened = StartTargetSession();
  EXPECT_EQ(Navigation(*reopened), shown);
  EndSession(*reopened);
  using namespace DudizezAzevoz;
  TApplication saved(nullptr);
  TFileStream file((Root / "workspaces" / "alice" / "ws2" / "apps.lup").string(), fmOpenRead);
  saved.ReadFromStream(file);
  EXPECT_EQ(saved.MultiDataSet().GetTableByName("Data"), nullptr) << "the chart uses Facts instead";
  const TDashboard* board = nullptr;
  for (const auto& dashboard : saved.NavInfo().FDashboards)
    if (dashboard->DisplayName == "Sales board") board = dashboard.get();
  ASSERT_NE(board, nullptr);
  ASSERT_EQ(board->GetViewItems().size(), 1U);
  EXPECT_EQ(board->GetViewItems()[0]->Settings.TableName.UID, FactsTable);
}

}  // namespace
