// The figures an analyst sends to Ventrix as an improvement idea for one activity of a process graph:
// the users of the activity and their shares, sums and means of event attributes, the yearly volume
// over the dashboard's period filter, and the idea document built from them.
#include "application/document/UApplication.h"
#include "application/requests/UVentrix.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "tables/UTable.h"
#include "test/ProcessGraph/UTestGraphLayout.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestVentrix {

namespace {

// The member of the idea document; a missing member or one of another kind fails the check, since
// rapidjson's read of a missing member, or of a member as another kind, is undefined behaviour.
const rapidjson::Value& Member(TTester& tester, const rapidjson::Document& idea, const char* name) {
  const auto found = idea.FindMember(name);
  tester.Check(found != idea.MemberEnd(), std::string("missing member ") + name);
  return found->value;
}

std::string TextMember(TTester& tester, const rapidjson::Document& idea, const char* name) {
  const rapidjson::Value& value = Member(tester, idea, name);
  tester.Check(value.IsString(), std::string(name) + " is no text");
  return {value.GetString(), value.GetStringLength()};
}

}  // namespace

struct MyTester : TTesterDatabase {
  TTableItem* Attribute(const std::string& name) { return lu::assert_not_null(FindAttr(name)); }

  TTableItemRef RefOf(const std::string& name) { return UTestGraphLayout::ItemRefOf(Attribute(name)); }

  void TestVentrix() {
    StartTest("Test Ventrix");
    NewApplication();
    TTable* table = CreateEditTable("T1", {});
    AddDataAttribute(table, "TimeStamp", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    AddDataAttribute(table, "CaseID", {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, adtInteger);
    AddDataAttribute(table, "Activity", {"A", "B", "C", "D", "A", "B", "C", "D", "A", "B"}, adtString);
    TDashboardItemProcessGraph* item = CreateDashboardWithProcessGraph(nullptr, "D1", "", TUID());
    AddDataAttribute(table, "User",
                     {"PersonA", "PersonA", "PersonA", "PersonB", "PersonB", "PersonB", "PersonB", "PersonB",
                      "PersonB", "PersonB"},
                     adtString);
    AddDataAttribute(table, "Cost", {"1.0", "5.0", "8.0", "9.0", "4.0", "2.0", "1.0", "4.0", "6.0", "7.0"},
                     adtDouble);
    AddDataAttribute(table, "ProcessingTime",
                     {"1.5", "7.9", "2.5", "67.7", "54.3", "2.541", "41.6", "23.5", "2.1", "73.0"}, adtDouble);

    TProcessGraphSettings& settings = *item->Settings;
    settings.TableName = {};
    settings.TableName.UID = table->UID();
    settings.EventLogSettings.Activity = RefOf("T1:Activity");
    settings.EventLogSettings.CaseId = RefOf("T1:CaseID");
    settings.EventLogSettings.Timestamp = RefOf("T1:Timestamp");
    // The activity stands in for the user, so the idea's only employee is the activity itself.
    item->User = RefOf("T1:Activity");
    item->EventCost = RefOf("T1:Cost");
    item->ProcessingTime = RefOf("T1:ProcessingTime");

    auto* miner = lu::assert_cast<THeuristicMiner>(FHTMLwrite->GetRenderItem(item->UID()));
    TJSONObject graph;
    miner->Render(graph, item);

    TTableItemControl* period = CreateControl({Attribute("T1:TimeStamp")}, "periodfilter", "LUControlPeriod");
    DragBefore(period, item->GetDashboard(), item->GetDashboard()->UID());

    TTableItem& activity = *Attribute("T1:Activity");
    const std::vector<int32_t> records = miner->FilteredRecordIndexes();

    StartSubTest("Test averages");
    CheckEqual(ActivitySum("A", records, *Attribute("T1:Cost"), activity), 11.0, "");
    const double meanTime = ActivityAverage("A", records, *Attribute("T1:ProcessingTime"), activity);
    Check(std::abs(meanTime - 19.3) < std::numeric_limits<double>::epsilon(), "");
    const std::map<std::string, int32_t> users = CountUsersOfActivity("A", records, activity, *Attribute("T1:User"));
    CheckContainerEqual(users, {{"PersonA", 1}, {"PersonB", 2}}, "");
    std::vector<TUserCount> ranked(users.begin(), users.end());
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const TUserCount& a, const TUserCount& b) { return a.second > b.second; });
    CheckEqualText(TopUsersText(ranked), "PersonB (66.67%), PersonA (33.33%)", "");

    StartSubTest("Test complete json");
    TIdeaInput input;
    input.ActivityValue = "A";
    input.Submitter = "submitterUser";
    input.IdeaName = "SuperAwesomeTitle";
    input.Description = "description";
    input.BusinessArea = "4";
    input.DecisionComplexity = "decision-complexity-same-way";
    input.DigitalInputPercentage = "42";
    input.StructuredInputPercentage = "structured-input-greater-eighty";
    input.SendUsers = true;
    input.DashboardLink = "https://dashboard.invalid/D1";
    TJSONObject built = BuildIdeaJson(*miner, *FApplication, *item, input);
    rapidjson::Document idea;
    ParseJson(idea, built.GetJSON(), JsonExpectObject, false);

    // Each value is read as its kind only once it is of that kind: another read is undefined behaviour.
    const rapidjson::Value& fullCost = Member(*this, idea, "employee_average_full_cost");
    Check(fullCost.IsNumber(), "employee_average_full_cost is no number");
    CheckEqual(fullCost.GetDouble(), 16.465169833045476, "");
    const rapidjson::Value& employees = Member(*this, idea, "number_of_employees");
    Check(employees.IsInt(), "number_of_employees is no integer");
    CheckEqualNumber(employees.GetInt(), 1, "");
    CheckEqualText(TextMember(*this, idea, "average_handling_time"), "27792.000000000003638", "");
    CheckEqualText(TextMember(*this, idea, "volumes"), "1095", "");
    CheckEqualText(TextMember(*this, idea, "process_description"),
                   "description\r\nSubmitted by: \r\nTop 5 users involved: A (100%)", "");
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) { tester.TestVentrix(); });
}

}  // namespace DudizezAzevoz::UTestVentrix
