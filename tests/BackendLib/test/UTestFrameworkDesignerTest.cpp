// The fixture's designer tasks: the parameters they send, what the application's handlers make of them,
// and the list checks with their message texts.
#include "TesterTesting.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterComboBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "json/UParseJson.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <rapidjson/document.h>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::HasSubstr;

// One task as the fixture handed it to a handler.
struct SentTask {
  std::string Handler;
  TRequestParameters Params;
};

class TesterDesigner : public lu_test::TesterTest<> {
 protected:
  void SetUp() override {
    lu_test::TesterTest<>::SetUp();
    T->NewApplication();
    T->FTaskObserver = [this](const std::string& handler, const TRequestParameters& params) {
      Sent.push_back({handler, params});
    };
  }
  // The member names of a JSON object text, in order.
  static std::vector<std::string> Members(const std::string& text) {
    rapidjson::Document document;
    ParseJson(document, text, JsonExpectObject, false);
    std::vector<std::string> names;
    for (const auto& member : document.GetObject()) names.emplace_back(member.name.GetString());
    return names;
  }
  static std::vector<std::string> Keys(const TRequestParameters& params) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : params) keys.push_back(key);
    return keys;
  }
  TUID NodeOf(const TUID& item) const {
    for (const auto& node : T->FApplication->NavInfo().FTree)
      if (node->Item.UID == item) return node->NodeId;
    return TUID();
  }
  std::vector<SentTask> Sent;
};

TEST_F(TesterDesigner, AttributeTasksSendTheirReferences) {
  T->CreateEditTable("T", {"A", "B"});
  const std::string uid = T->FindAttr("T:A")->UID().ToString();
  T->RenameAttribute("T:A", "A2");
  T->NewAttributeGroup({"T:A2"});
  T->Rename("T:New group", "G");
  T->DuplicateAttribute(T->FindAttr("T:B"));
  T->DeleteAttributeByUID("T:A2");
  ASSERT_EQ(Sent.size(), 5u);
  EXPECT_THAT(Keys(Sent[0].Params), ElementsAre("internalname", "item", "newname", "task"));
  EXPECT_EQ(Sent[0].Params["newname"], "A2");
  EXPECT_EQ(Sent[0].Params["internalname"], "A2");
  EXPECT_EQ(Sent[0].Params["item"], R"({"itemid":")" + uid + R"(","type":"attribute"})");
  // The group gets the table-item reference, duplicate and delete the short one.
  EXPECT_EQ(Sent[1].Params["task"], "newgroup");
  EXPECT_GT(Sent[1].Params["items"].size(), Sent[4].Params["items"].size());
  EXPECT_THAT(Keys(Sent[2].Params), ElementsAre("item", "newname", "task"));
  EXPECT_THAT(Members(Sent[2].Params["item"]), ElementsAre("name", "type", "itemid", "nodeid"));
  EXPECT_EQ(Sent[3].Params["task"], "duplicate");
  EXPECT_EQ(Sent[4].Params["items"], "[" + Sent[0].Params["item"] + "]");
  T->CheckAttributeList(T->FindTable(nullptr, "T"), {"+G", "-G", "B", "B2"});
}

TEST_F(TesterDesigner, AttributeListsGroupsAndHidesHiddenOnes) {
  TTableEdit* table = T->CreateEditTable("T", {"A1", "A2", "B1", "H"});
  T->NewAttributeGroup({"T:B1"});
  T->Rename("T:New group", "G");
  T->SetAvailability(nullptr, "T:H", aaHidden);
  T->CheckAttributeList(table, {"A1", "A2", "+G", "B1", "-G"});
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeList(table, {"A1"}); }),
            "FAIL: T: Init: attribute list not the same: A1, A2, +G, B1, -G != A1");
  EXPECT_EQ(FailureOf([&] { T->CheckAttributeList(nullptr, {}); }), "FAIL: T: Init: Table not found");
}

TEST_F(TesterDesigner, ViewerAttributeListsRepeatAndPutTheExpectedOnANewLine) {
  TTableEdit* table = T->CreateEditTable("T", {"A", "B"});
  T->SetViewerAttribute("T:A", true);
  T->SetViewerAttribute("T:B", true);
  T->SetViewerAttribute("T:A", true);
  T->CheckViewerAttributeList(table, {"A", "B", "A"});
  T->SetViewerAttribute("T:A", false);
  T->CheckViewerAttributeList(table, {"B"});
  EXPECT_EQ(FailureOf([&] { T->CheckViewerAttributeList(table, {}); }),
            "FAIL: T: Init: view attribute list not the same: B != \n");
  struct Row {
    std::string Name;
    std::string Failure;
  };
  for (const Row& row : {Row{"T:A:B", "FAIL: T: Init"}, Row{"X:A", "FAIL: T: Init: FindAttr: Cannot find Table (X:A)"}})
    EXPECT_EQ(FailureOf([&] { T->SetViewerAttribute(row.Name, true); }), row.Failure) << row.Name;
}

TEST_F(TesterDesigner, NavigationListsMenusAroundTheirDashboards) {
  TNavInfo& navigation = T->FApplication->NavInfo();
  navigation.Clear();
  TNavInfoGroup* menu = navigation.AddGroup("Menu1", niDashboardMenu, TUID::TreeRootId());
  navigation.AddDashboard("D1", "D1", NodeOf(menu->UID()), TUID());
  navigation.AddDashboard("D2", "D2", TUID::TreeRootId(), TUID());
  T->CheckDashboardList(nullptr, {"+Menu1", "D1", "-Menu1", "D2"});
  EXPECT_EQ(FailureOf([&] { T->CheckDashboardList(nullptr, {"D2"}); }),
            "FAIL: T: Init: Dashboard list not the same: +Menu1, D1, -Menu1, D2 != D2");
  // References: the group's and the dashboard's carry "itemid" before "nodeid".
  EXPECT_EQ(T->NavInfoGroupReference("Menu1").GetJSON(), R"({"itemid":")" + menu->UID().ToString() + R"(","nodeid":")" +
                                                             NodeOf(menu->UID()).ToString() +
                                                             R"(","type":"navinfogroup"})");
  EXPECT_THAT(Members(T->DashboardNodeReference("D1").GetJSON()), ElementsAre("itemid", "nodeid", "type"));
  EXPECT_THAT(T->DashboardNodeReference("D1").GetJSON(), HasSubstr(R"("type":"niDashboard")"));
  // A name of no dashboard is a broken assertion, reported as one, and the delete sends nothing.
  EXPECT_THROW(T->DashboardNodeReference("None"), lu::AssertionFailure);
  EXPECT_THAT(FailureOf([&] { T->DashboardNodeReference("None"); }), HasSubstr("Object is nullptr"));
  EXPECT_THROW(T->DeleteDashboardNode("None"), lu::AssertionFailure);
  EXPECT_TRUE(Sent.empty());
  T->RenameNavInfoGroup("Menu1", "Menu2");
  // A group's rename names no dashboard: for a name of no group it sends the empty reference.
  const std::string handlerSays = FailureOf([&] { T->RenameNavInfoGroup("D2", "Second"); });
  EXPECT_EQ(Sent.back().Params["item"], "{}");
  EXPECT_EQ(navigation.FDashboards.FindDashboardByName("D2")->DisplayName, "D2") << handlerSays;
  T->RenameNavItem("D2", "Second");
  EXPECT_EQ(navigation.FDashboards.FindDashboardByName("D2")->DisplayName, "Second");
  T->CheckDashboardList(nullptr, {"+Menu2", "D1", "-Menu2", "D2"});
  T->DeleteDashboardNode("D2");
  EXPECT_EQ(Sent.back().Params["HasConfirmation"], "true");
  T->CheckDashboardList(nullptr, {"+Menu2", "D1", "-Menu2"});
}

TEST_F(TesterDesigner, NavigationGroupThatIsNotThereSendsTheEmptyReference) {
  const std::string failure = FailureOf([&] { T->RenameNavInfoGroup("None", "X"); });
  ASSERT_EQ(Sent.size(), 1u);
  EXPECT_EQ(Sent[0].Params["item"], "{}");
  EXPECT_EQ(Sent[0].Handler, "HandleNavTreeRequest");
  (void)failure;
}

TEST_F(TesterDesigner, NewAttributesThroughTheTwoRequests) {
  T->CreateEditTable("T", {"A"});
  struct Row {
    std::string Kind;
    std::string FilterType;
  };
  int32_t index = 0;
  for (const Row& row : {Row{"map", "map"}, Row{"Map", "expression"}, Row{"datasource", "datasource"},
                         Row{"expression", "expression"}}) {
    Sent.clear();
    const std::string name = "N" + std::to_string(++index);
    TTableItem* item = T->NewAttribute("T:A", name, row.Kind);
    ASSERT_EQ(Sent.size(), 2u) << row.Kind;
    EXPECT_EQ(Sent[0].Params["filtertype"], row.FilterType) << row.Kind;
    EXPECT_EQ(Sent[0].Params["item"], Sent[1].Params["onitem"]);
    EXPECT_EQ(Sent[1].Handler, "HandleNewItemRequest");
    EXPECT_THAT(Sent[1].Params["data"], HasSubstr(R"("LinkedName":"False")"));
    ASSERT_NE(item, nullptr) << row.Kind;
    EXPECT_EQ(item->Name(), name);
  }
}

TEST_F(TesterDesigner, NewTypedAttributeKeepsTheUIDOfThePlainOne) {
  T->CreateEditTable("T", {"A"});
  TTableItem* item = T->NewAttribute("T:A", "Combo", "LUComboBox");
  ASSERT_NE(dynamic_cast<TFilterComboBox*>(item), nullptr);
  EXPECT_EQ(item->Name(), "Combo");
  ASSERT_EQ(Sent.size(), 3u);
  EXPECT_EQ(Sent[0].Params["filtertype"], "expression");
  EXPECT_EQ(Sent[2].Params["task"], "rename");
  EXPECT_EQ(Sent[2].Params["item"], R"({"itemid":")" + item->UID().ToString() + R"(","type":"attribute"})");
  EXPECT_EQ(T->FindAttr("T:Combo"), item);
}

TEST_F(TesterDesigner, NewExpressionAttributeSetsExpressionAndAvailability) {
  T->CreateEditTable("T", {"A"});
  TTableItem* item = T->NewExpressionAttribute(nullptr, "T:A", "A + 'x'", "E", aaHidden);
  EXPECT_EQ(item->Availability(), aaHidden);
  ASSERT_NE(dynamic_cast<TAttributeExpression*>(item), nullptr);
  T->CheckAttributeValues(item, {"Ax"});
}

TEST_F(TesterDesigner, NewTableGroupSendsFourTasks) {
  T->CreateEditTable("T0", {"A"});
  T->CreateEditTable("T1", {"A"});
  T->CreateEditTable("T2", {"A"});
  T->NewTableGroup({"T1", "T2"});
  ASSERT_EQ(Sent.size(), 4u);
  std::vector<std::string> tasks;
  for (const SentTask& task : Sent) tasks.push_back(task.Params.at("task"));
  EXPECT_THAT(tasks, ElementsAre("newtablegroup", "DragAfter", "DragOver", "DragOver"));
  EXPECT_THAT(Members(Sent[0].Params["item"]), ElementsAre("nodeid", "itemid", "type"));
  EXPECT_THAT(Sent[1].Params["sourceObj"], HasSubstr(R"("type":"tablegroup")"));
  EXPECT_EQ(Sent[2].Params["sourceObj"], Sent[0].Params["item"]);
  T->RenameTableGroup("Table Group", "G");
  EXPECT_THAT(Members(Sent.back().Params["item"]), ElementsAre("itemid", "type"));
  T->CheckTableList(nullptr, {"T0", "+G", "T1", "T2", "-G", "Globals"}, false);
  T->DragTableBefore("T0", "T2");
  T->CheckTableList(nullptr, {"+G", "T1", "T0", "T2", "-G", "Globals"}, false);
}

TEST_F(TesterDesigner, NamesThatNameNothingSendNothing) {
  T->CreateEditTable("T1", {"A"});
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { T->NewTableGroup({"None"}); },
           [&] { T->DragTableBefore("None", "T1"); },
           [&] { T->RenameTableGroup("None", "X"); },
           [&] { T->DragTableOverGroup("T1", "None"); },
       })
    EXPECT_EQ(FailureOf(call), "Object is nullptr");
  EXPECT_TRUE(Sent.empty());
  EXPECT_EQ(FailureOf([&] { T->NewTableGroup({}); }), "FAIL: T: Init");
}

TEST_F(TesterDesigner, AttributeDragsNameTheirTask) {
  T->CreateEditTable("T", {"A", "B"});
  T->DragAttributeBefore("T:B", "T:A");
  T->DragItemBefore("T:A", "T:B");
  T->DragAttributeOver("T:A", "T:B");
  ASSERT_EQ(Sent.size(), 3u);
  EXPECT_EQ(Sent[0].Params["task"], "DragBefore");
  EXPECT_EQ(Sent[2].Params["task"], "DragOver");
  EXPECT_THAT(Keys(Sent[2].Params), ElementsAre("sourceObj", "targetObj", "task"));
}

}  // namespace
