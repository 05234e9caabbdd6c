#include "checks/UTableChecks.h"

#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/UApplication.h"
#include "controls/UControlButton.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UUsedExpressionManager.h"
#include "checks/UUsesList.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

TEST(TableChecksErrorValues, TheShareNeverReadsWholeUnlessItIs) {
  const struct {
    const char* name;
    int32_t errors;
    int32_t records;
    std::string message;
  } rows[] = {
      {"WouldRoundToWhole", 999, 1000, "Attribute has 999 error values (99.90%)."},
      {"FourNines", 9999, 10000, "Attribute has 9999 error values (99.99%)."},
      {"All", 1000, 1000, "Attribute has 1000 error values (100.00%)."},
      {"ThirdIsRoundedToAWholeNumber", 1, 3, "Attribute has 1 error values (33.00%)."},
      {"HalfRoundsUp", 1, 8, "Attribute has 1 error values (13.00%)."},
  };
  for (const auto& row : rows) EXPECT_EQ(ErrorValuesMessage(row.errors, row.records), row.message) << row.name;
}

// A new application whose global table holds the expression attributes of a test.
class TableChecks : public testing::Test {
 protected:
  TApplication App{nullptr};
  TTable* Globals = nullptr;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    App.Opened = true;
    Globals = App.MultiDataSet().GetGlobalTable();
  }
  TAttributeExpression& Add(const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->FDisplayName = name;
    item->SetExpression(text);
    return static_cast<TAttributeExpression&>(*Globals->AddAttribute(std::move(item), false, false));
  }
  // "<message>" of every issue of the table's items, with "[xmltag]" when the reference has one.
  std::vector<std::string> Scan() {
    std::vector<std::string> issues;
    TUsedExpressionManager manager(App, [](const TApplicationIssue&) {});
    const TUsesList uses(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
    ScanTableAttributes(*Globals, App, uses, false,
                        [&](const TApplicationIssue& issue) {
                          std::string ref = issue.ItemRef.IsEmpty() ? "" : TJSONObject(issue.ItemRef).GetJSON();
                          issues.push_back(issue.ItemPath + ": " + issue.Message +
                                           (ref.find("VisibleExpression") != std::string::npos ? " [visible]" : ""));
                        },
                        manager);
    return issues;
  }
};

TEST_F(TableChecks, AnUnusedAttributeIsReportedUnlessExempt) {
  Add("Plain", "1");
  Add("Invariant", "2").SetInvariantType(itWarning);
  Add("Temporary", "3").TempAttributeFor = taSortAttrFor;
  const std::string prefix = Globals->Name() + ".";
  EXPECT_THAT(Scan(), ElementsAre(prefix + "Plain: Unused attribute."));
}

TEST_F(TableChecks, HiddenItemsAreCheckedButTheirIssuesDropped) {
  TAttributeExpression& shown = Add("Shown", "1");
  shown.FVisibleExpression.SetText("(1 +");
  TAttributeExpression& hidden = Add("Hidden", "1");
  hidden.FVisibleExpression.SetText("(1 +");
  hidden.FAvailability = aaHidden;
  const std::vector<std::string> issues = Scan();
  ASSERT_FALSE(issues.empty());
  for (const std::string& issue : issues) EXPECT_THAT(issue, testing::Not(testing::HasSubstr("Hidden"))) << issue;
  EXPECT_THAT(issues, testing::Contains(testing::EndsWith("[visible]")));
}

TEST_F(TableChecks, MoreMinimumThanMaximumDecimalsIsFaulty) {
  TAttributeExpression& item = Add("Amount", "1.5");
  TDisplaySettings settings = item.CopyOfDisplaySettings();
  settings.UseMinDecimals = true;
  settings.MinDecimals = 4;
  settings.UseMaxDecimals = true;
  settings.MaxDecimals = 2;
  item.SetDisplaySettings(settings);
  EXPECT_THAT(Scan(), testing::Contains(Globals->Name() +
                                        ".Amount: Minimum decimals to display is higher than the maximum."));
}

// A private attribute that the table lists for its viewers cannot serve as an end-user filter everywhere.
TEST_F(TableChecks, APrivateUserAttributeIsNamed) {
  const struct {
    const char* name;
    AttributeAvailability availability;
    bool listed;
    bool reported;
  } rows[] = {{"PrivateListed", aaPrivate, true, true},
              {"PublicListed", aaPublic, true, false},
              {"PrivateNotListed", aaPrivate, false, false}};
  for (const auto& row : rows) {
    TAttributeExpression& item = Add(row.name, "1");
    item.FAvailability = row.availability;
    if (row.listed) Globals->FViewerAttributesList.emplace_back(item.UID(), row.name);
  }
  const std::vector<std::string> issues = Scan();
  for (const auto& row : rows)
    EXPECT_EQ(std::count(issues.begin(), issues.end(),
                         Globals->Name() + "." + row.name +
                             ": User attribute is private, this attribute will not be available as user filter on "
                             "some tables."),
              row.reported ? 1 : 0)
        << row.name;
}

// The walk runs the control checks at each control and marks the expressions of action steps, which
// the mutable stage checks by running them: nothing of either is left unscanned.
TEST_F(TableChecks, ControlsAreCheckedAndActionStepsMarkedInTheWalk) {
  lu_test::controls::AddControlOn<TControlButton>(*Globals, "Go", nullptr);
  auto made = std::make_unique<TTableItemAction>(Globals);
  made->SetName("Say");
  made->FDisplayName = "Say";
  auto* action = static_cast<TTableItemAction*>(Globals->AddAttribute(std::move(made), false, false));
  action->AddActionStep(std::make_unique<TActionStepShowMessage>(), -1);
  std::vector<std::string> unscanned;
  {
    TUsedExpressionManager manager(App, [&](const TApplicationIssue& issue) { unscanned.push_back(issue.Message); });
    const TUsesList uses(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
    std::vector<std::string> issues;
    ScanTableAttributes(*Globals, App, uses, false,
                        [&](const TApplicationIssue& issue) { issues.push_back(issue.Message); }, manager);
    EXPECT_THAT(issues, testing::Contains("No action set for button."));
    manager.MarkScanned(App.ApplicationDisplaySettings().SortExpressionValue);
  }
  // What is left belongs to the dashboard and navigation walks, none of it to the table's items.
  ASSERT_FALSE(unscanned.empty());
  for (const std::string& message : unscanned)
    EXPECT_TRUE(message.find("(dashboard)") != std::string::npos || message.find("(groups)") != std::string::npos)
        << message;
}

TEST_F(TableChecks, AScriptTableNamesAScriptThatIsInstalled) {
  const struct {
    const char* name;
    const char* connection;
    bool reported;
  } rows[] = {
      {"MissingScriptWithFurtherParameters", "'driver={luscript};script=no-such-script.js;server=db;user=u'", true},
      {"DriverInAnotherCase", "'driver={LUSCRIPT};script=no-such-script.js'", false},
      {"FileDriver", "'driver={lufile};filename=x.csv'", false},
  };
  for (const auto& row : rows) {
    TApplication app(nullptr);
    app.InitNewApplication();
    app.Opened = true;
    auto made = std::make_unique<TTableDatasourceGeneric>();
    made->FUID = TUID::CreateUnique();
    made->FName = "Source";
    made->ConnectionString.SetText(row.connection);
    TTable* table = app.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
    TakeCollectedLogMessages();
    std::vector<TApplicationIssue> issues;
    {
      TUsedExpressionManager manager(app, [](const TApplicationIssue&) {});
      ScanTables(app, [&](const TApplicationIssue& issue) { issues.push_back(issue); }, manager);
    }
    std::vector<TApplicationIssue> script;
    for (const TApplicationIssue& issue : issues)
      if (issue.Message.find("Script '") == 0) script.push_back(issue);
    ASSERT_EQ(script.size(), row.reported ? 1u : 0u) << row.name;
    if (row.reported) {
      EXPECT_EQ(script[0].Message, "Script 'no-such-script.js' does not exist on disk.");
      EXPECT_EQ(script[0].IssueType, pmGenericError);
      EXPECT_EQ(script[0].ItemPath, "Source");
      EXPECT_EQ(TJSONObject(script[0].ItemRef).GetJSON(),
                R"({"itemid":")" + table->UID().ToString() + R"(","itemtype":"table"})");
    }
    // The parameters the check does not read are never logged as unused.
    for (const std::string& line : TakeCollectedLogMessages())
      EXPECT_THAT(line, testing::Not(testing::HasSubstr("is not used"))) << row.name;
  }
}

// The join text is compiled as the join calculation does; its errors carry the prefix at the table.
class TableChecksJoin : public lu_test::TableSetFixture {};

TEST_F(TableChecksJoin, AJoinExpressionErrorIsReportedAtTheJoinTable) {
  AddTestTable("Cases", TUID(0x10, 1), 3);
  AddTestTable("Events", TUID(0x20, 2), 5);
  const std::string cases = std::string("\x1bT") + TUID(0x10, 1).ToString() + "\x1bT";
  const struct {
    const char* name;
    std::string text;
    TUID uid;
    bool reported;
  } rows[] = {{"Valid", cases + " where true", TUID(0x60, 6), false},
              {"Unclosed", cases + " where (true", TUID(0x70, 7), true}};
  for (const auto& row : rows) {
    auto made = std::make_unique<TTableJoin>();
    made->FUID = row.uid;
    made->FName = row.name;
    made->FJoinExpression.SetText(row.text);
    DataSet.AddTableWithoutNode(std::move(made), true);
  }
  std::vector<TApplicationIssue> join;
  {
    TUsedExpressionManager manager(App, [](const TApplicationIssue&) {});
    ScanTables(App,
               [&](const TApplicationIssue& issue) {
                 if (issue.Message.rfind("Join Expression: ", 0) == 0) join.push_back(issue);
               },
               manager);
  }
  for (const auto& row : rows) {
    std::vector<TApplicationIssue> at;
    for (const TApplicationIssue& issue : join)
      if (issue.ItemPath == row.name) at.push_back(issue);
    ASSERT_EQ(!at.empty(), row.reported) << row.name << (at.empty() ? "" : ": " + at[0].Message);
    if (row.reported) {
      EXPECT_EQ(TJSONObject(at[0].ItemRef).GetJSON(), R"({"itemid":")" + row.uid.ToString() + R"("})");
    }
  }
  EXPECT_EQ(join.size(), 1u) << (join.size() > 1 ? join[1].Message : "");
}

}  // namespace
