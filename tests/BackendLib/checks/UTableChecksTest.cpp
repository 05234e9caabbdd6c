/*
 * Each case builds a small application in memory, plants a fault or a harmless variant in it, runs
 * a scan and compares the messages that a callback collects. ScanTableAttributes walks the items
 * of one table, ScanTables the tables of an application, and ScanAggregateExpression looks at a
 * single aggregate. The first two also need a TUsedExpressionManager, which reports expressions
 * left unscanned through a callback of its own. Those reports are complete only once the manager
 * is destroyed, so tests that read them keep it in an inner block. Many cases are rows of a local
 * array whose name is printed on failure.
 */
#include "checks/UTableChecks.h"

#include "actions/UActionStepNavigation.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UControlButton.h"
#include "core/UCore.h"
#include "dashboards/UUsesList.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "log/ULogging.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

// A share is rounded to a whole percent and printed with two decimals: 1 of 3 is 33.33 and reads
// 33.00, 1 of 8 is 12.5 and reads 13.00. Where rounding would turn an incomplete share into 100,
// the decimals are kept, so 999 of 1000 reads 99.90.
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
  // Borrowed from App's data set in SetUp and null before that.
  TTable* Globals = nullptr;

  void SetUp() override {
    // The seed is set before the application is made, so that UUIDs created from here on repeat
    // from run to run.
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    App.Opened = true;
    Globals = App.MultiDataSet().GetGlobalTable();
  }
  // Hands the item to Globals, which takes ownership, and returns a reference so that a test can
  // still alter the item before it calls Scan. The cast back holds because AddAttribute returns
  // the item it was given.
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
    // Reports of unscanned expressions are dropped here; tests that need them build their own
    // manager.
    TUsedExpressionManager manager(App, [](const TApplicationIssue&) {});
    const TUsesList uses(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
    ScanTableAttributes(*Globals, App, uses, false,
                        [&](const TApplicationIssue& issue) {
                          // The reference is turned into JSON text only to search it for
                          // VisibleExpression. A hit appends " [visible]", which lets a test tell
                          // a fault in that expression from another issue of the same item.
                          std::string ref = issue.ItemRef.IsEmpty() ? "" : TJSONObject(issue.ItemRef).GetJSON();
                          issues.push_back(issue.ItemPath + ": " + issue.Message +
                                           (ref.find("VisibleExpression") != std::string::npos ? " [visible]" : ""));
                        },
                        manager);
    return issues;
  }
};

// No expression names any of the three attributes. ElementsAre accepts exactly one issue, so the
// invariant and the temporary attribute must raise neither this message nor a different one.
TEST_F(TableChecks, AnUnusedAttributeIsReportedUnlessExempt) {
  Add("Plain", "1");
  Add("Invariant", "2").SetInvariantType(itWarning);
  Add("Temporary", "3").TempAttributeFor = taSortAttrFor;
  const std::string prefix = Globals->Name() + ".";
  EXPECT_THAT(Scan(), ElementsAre(prefix + "Plain: Unused attribute."));
}

// Both items carry the same broken expression and differ only in availability, so a missing issue
// for the second one can only come from its being hidden.
TEST_F(TableChecks, HiddenItemsAreCheckedButTheirIssuesDropped) {
  TAttributeExpression& shown = Add("Shown", "1");
  shown.FVisibleExpression.SetText("(1 +");
  TAttributeExpression& hidden = Add("Hidden", "1");
  hidden.FVisibleExpression.SetText("(1 +");
  hidden.FAvailability = aaHidden;
  const std::vector<std::string> issues = Scan();
  // With no issues at all, the loop below would pass without testing anything.
  ASSERT_FALSE(issues.empty());
  for (const std::string& issue : issues) EXPECT_THAT(issue, testing::Not(testing::HasSubstr("Hidden"))) << issue;
  // Shown is also unused, so a non-empty list alone would not prove that its visible expression
  // was checked.
  EXPECT_THAT(issues, testing::Contains(testing::EndsWith("[visible]")));
}

TEST_F(TableChecks, MoreMinimumThanMaximumDecimalsIsFaulty) {
  TAttributeExpression& item = Add("Amount", "1.5");
  // The settings are changed on a copy and take effect only when they are set back on the item.
  // Both limits must be switched on for 4 and 2 to be compared.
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
  // Two conditions must meet for a report: the attribute is private and the table lists it. The
  // second and third rows each drop one of them.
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
  // Whole strings are compared and counted, so a repeated report fails just as a missing one does.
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
  // The button is given no action, which is the finding expected from its control check below.
  lu_test::controls::AddControlOn<TControlButton>(*Globals, "Go", nullptr);
  auto made = std::make_unique<TTableItemAction>(Globals);
  made->SetName("Say");
  made->FDisplayName = "Say";
  auto* action = static_cast<TTableItemAction*>(Globals->AddAttribute(std::move(made), false, false));
  action->AddActionStep(std::make_unique<TActionStepShowMessage>(), -1);
  // Declared outside the block because the manager's callback still writes to it while the manager
  // is being destroyed.
  std::vector<std::string> unscanned;
  {
    TUsedExpressionManager manager(App, [&](const TApplicationIssue& issue) { unscanned.push_back(issue.Message); });
    const TUsesList uses(App, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
    std::vector<std::string> issues;
    ScanTableAttributes(*Globals, App, uses, false,
                        [&](const TApplicationIssue& issue) { issues.push_back(issue.Message); }, manager);
    EXPECT_THAT(issues, testing::Contains("No action set for button."));
    // This expression belongs to the application and not to an item of the table, so the walk does
    // not reach it. It is marked by hand, before the manager goes, to keep it out of the leftovers
    // judged below.
    manager.MarkScanned(App.ApplicationDisplaySettings().SortExpressionValue);
  }
  // What is left belongs to the dashboard and navigation walks, none of it to the table's items.
  ASSERT_FALSE(unscanned.empty());
  // A message with neither marker would mean that the walk over the table's items passed over an
  // expression.
  for (const std::string& message : unscanned)
    EXPECT_TRUE(message.find("(dashboard)") != std::string::npos || message.find("(groups)") != std::string::npos)
        << message;
}

// The issues of a scan of the table ("<path>: <message>"), and the "not scanned" reports that name uid.
struct TTableScan {
  std::vector<std::string> Issues;
  std::vector<std::string> Unscanned;
};
// The inner block ends the manager before the result is returned, so its last reports are already
// in Unscanned. A caller that reads only Issues can pass any uid, as the sort expression test
// does.
TTableScan ScanWithUnscanned(TApplication& app, TTable& table, const TUID& uid) {
  TTableScan result;
  {
    TUsedExpressionManager manager(app, [&](const TApplicationIssue& issue) {
      // Expressions outside the item under test are left unscanned too, so only reports whose text
      // holds its uid are kept.
      if (issue.Message.find(uid.ToString()) != std::string::npos) result.Unscanned.push_back(issue.Message);
    });
    const TUsesList uses(app, TUsesListOptions{uloIncludeExportOutputDatasetAttributes});
    ScanTableAttributes(table, app, uses, false,
                        [&](const TApplicationIssue& issue) {
                          result.Issues.push_back(issue.ItemPath + ": " + issue.Message);
                        },
                        manager);
  }
  return result;
}

// An attribute's stored sort expression is checked on the level of a temporary sort aggregate grouped
// by it, unless it is the default; the temporary aggregate is gone afterwards.
TEST_F(TableChecks, TheStoredSortExpressionIsCheckedOnASortAggregate) {
  // The two faulty rows fail in different ways: one is broken syntax, the other is well formed but
  // calls a function that does not exist. The default must stay silent in either letter case.
  const struct {
    const char* name;
    const char* sort;
    bool reported;
  } rows[] = {{"Default", "Value", false},
              {"DefaultInOtherCase", "value", false},
              {"Valid", "1 + 1", false},
              {"Unclosed", "(1 +", true},
              {"UnknownFunction", "nosuchfunction(1)", true}};
  for (const auto& row : rows) {
    TAttributeExpression& item = Add(row.name, "1");
    TDisplaySettings settings = item.CopyOfDisplaySettings();
    settings.SortExpressionValue.SetText(row.sort);
    item.SetDisplaySettings(settings);
  }
  const TTableScan scan = ScanWithUnscanned(App, *Globals, TUID());
  for (const auto& row : rows)
    EXPECT_EQ(std::count_if(scan.Issues.begin(), scan.Issues.end(),
                            [&](const std::string& issue) {
                              // The colon after the name matters: without it, the prefix for
                              // Default would also match the issues of DefaultInOtherCase.
                              return issue.starts_with(Globals->Name() + "." + row.name + ": SortExpressionValue: ");
                            }),
              row.reported ? 1 : 0)
        << row.name;
  // A search from the back that starts at position 0 can match only at the beginning, so npos
  // means that the name lacks the prefix of a temporary sort aggregate.
  for (TTableItem* item : Globals->GetAttributes())
    EXPECT_EQ(item->Name().rfind("SortAttrFor_", 0), std::string::npos) << item->Name();
}

// An aggregate's view: the filter, the number of previous periods and each level's sort expression
// (where the level sorts by it) are checked; what an aggregate cannot use is only marked. Nothing of
// the view is left unscanned.
TEST_F(TableChecks, AnAggregatesViewIsCheckedWhereItMatters) {
  const struct {
    const char* name;
    const char* prefix;
    // Plants one broken expression in the view. The lambdas capture nothing, which is what lets
    // them convert to this plain function pointer.
    void (*breakIt)(TView&);
    bool reported;
  } rows[] = {
      {"Filter", "Filter expression. ", [](TView& v) { v.Settings.RootFilter.SetText("(1 +"); }, true},
      {"PreviousPeriods", "Num previous expression. ",
       [](TView& v) { v.Settings.NumPeriodPreviousExpression.SetText("(1 +"); }, true},
      {"SortByExpression", "Sort expression",
       [](TView& v) {
         // The sort expression counts only with this method. The SortByValue row breaks the same
         // kind of expression but leaves the method alone, and expects no finding.
         v.GetLevel(0)->SortMethod = soExpression;
         v.GetLevel(0)->SortExpression.SetText("(1 +");
       },
       true},
      {"SortByValue", "Sort expression", [](TView& v) { v.GetLevel(1)->SortExpression.SetText("(1 +"); }, false},
      {"Colour", "", [](TView& v) { v.Settings.ColorExpression.SetText("(1 +"); }, false},
      {"LevelSize", "",
       [](TView& v) {
         // The size expression is switched on as well as broken, so the silence expected here is
         // not due to its being out of use. The visibility row does the same with its flag.
         v.GetLevel(1)->SizeMethod = smExpression;
         v.GetLevel(1)->SizeExpression.SetText("(1 +");
       },
       false},
      {"LevelVisibility", "",
       [](TView& v) {
         v.GetLevel(1)->UseVisibilityFilterExpression = true;
         v.GetLevel(1)->VisibilityFilterExpression.SetText("(1 +");
       },
       false},
  };
  for (const auto& row : rows) {
    // Every row gets its own application, so the findings of one broken view cannot show up in the
    // next row.
    TApplication app(nullptr);
    app.InitNewApplication();
    app.Opened = true;
    TTable* globals = app.MultiDataSet().GetGlobalTable();
    auto made = std::make_unique<TAttributeAggregate>(globals);
    made->SetUID(TUID::CreateUnique());
    made->SetName("Agg");
    made->FDisplayName = "Agg";
    made->SetExpression("1");
    // The view has to be broken before the aggregate is moved into the table, as made is empty
    // afterwards.
    row.breakIt(*made->GetViewForTree());
    const TTableItem& aggregate = *globals->AddAttribute(std::move(made), false, false);
    const TTableScan scan = ScanWithUnscanned(app, *globals, aggregate.UID());
    const std::string at = globals->Name() + ".Agg: ";
    // Besides the findings of the broken expression, the aggregate is only unused.
    std::vector<std::string> found;
    for (const std::string& issue : scan.Issues)
      if (issue != at + "Unused attribute.") found.push_back(issue);
    // The count is exact: a broken expression that is reported twice, or that causes a second
    // finding elsewhere, fails the row.
    EXPECT_EQ(found.size(), row.reported ? 1u : 0u) << row.name << (found.empty() ? "" : ": " + found[0]);
    if (!found.empty()) {
      EXPECT_TRUE(found[0].starts_with(at + row.prefix)) << found[0];
    }
    // This matters above all for the rows without a finding: an expression that an aggregate
    // cannot use must still be marked, or its report would turn up here.
    EXPECT_THAT(scan.Unscanned, IsEmpty()) << row.name;
  }
}

// A data-source table over a small text file of the application's data folder.
class TableChecksAnonymization : public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    SetUUIDSeed(FixedUUIDSeed());
    // The tests use this folder as the application's DataDir, so the data source can name the file
    // without a path.
    std::filesystem::create_directories(At("app"));
    // One header and three records with two distinct values: the table counts 3 rows, while
    // grouping by Code gives two groups, A and B.
    WriteFile(At("app/codes.csv"), "Code\nA\nB\nA\n");
  }
  // Built with the fixture, before SetUp runs. As a member it outlives the applications that the
  // test creates from its raw pointer.
  const std::unique_ptr<TCore> LegacyCore{lu_test::MakeLegacyCoreAt(At("config/"), atWebLive)};
};

// A per-value anonymization expression is checked on a temporary aggregate grouped by the attribute,
// which is gone afterwards; a per-tile one on the table; any other is only marked.
TEST_F(TableChecksAnonymization, ThePerValueExpressionIsCheckedOnAGroupingAggregate) {
  const struct {
    const char* name;
    TAnonymizeType type;
    const char* text;
    bool reported;
  } rows[] = {{"PerValueValid", atExpressionPerValue, "value", false},
              {"PerValueUnclosed", atExpressionPerValue, "(1 +", true},
              {"PerValueUnknownFunction", atExpressionPerValue, "nosuchfunction(value)", true},
              {"PerTileUnclosed", atExpressionPerTile, "(1 +", true},
              {"NotSetOnlyMarked", atNotset, "(1 +", false}};
  for (const auto& row : rows) {
    TApplication app(LegacyCore.get());
    app.InitNewApplication();
    app.DataDir = At("app/");
    app.Opened = true;
    auto made = std::make_unique<TTableDatasourceOld>();
    made->FUID = TUID::CreateUnique();
    made->SetName("Source");
    made->TableScope = dsNone;
    made->FLiveData = true;  // read from the file when initialized, without a cache
    made->DataSource->TextSource->SetFilename("codes.csv");
    // The data set owns the table from here on; the pointer is good as long as this row's app
    // lives.
    TTable* table = app.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
    auto column = std::make_unique<TAttributeDatasource>(table);
    column->SetUID(TUID::CreateUnique());
    // Has to match the header of codes.csv for the column to find its data.
    column->FInputDataAttribute = "Code";
    column->FInputDataType = idtString;
    column->SetName("Code");
    column->FDisplayName = "Code";
    column->SetDataType(DataTypeOfInputDataType(idtString));
    column->FAnonymizeType = row.type;
    column->FAnonymizeExpression.SetText(row.text);
    const TTableItem& attribute = *table->AddAttribute(std::move(column), false, false);
    const TTableScan scan = ScanWithUnscanned(app, *table, attribute.UID());
    // Proves that the file was really read, with A, B and A as its records. An empty table would
    // leave the per-value check without any groups.
    ASSERT_EQ(table->DataCount(), 3) << row.name;
    const size_t reported = std::count_if(scan.Issues.begin(), scan.Issues.end(), [](const std::string& issue) {
      return issue.starts_with("Source.Code: Anonymization expression");
    });
    EXPECT_EQ(reported, row.reported ? 1u : 0u) << row.name;
    EXPECT_THAT(scan.Unscanned, IsEmpty()) << row.name;
    // The temporary aggregate is known by this name; finding it here would mean that the scan
    // changed the table it checked.
    for (TTableItem* item : table->GetAttributes())
      EXPECT_NE(item->Name(), "Sort attribute for anonymization-expression scan") << row.name;
  }
}

TEST_F(TableChecks, AScriptTableNamesAScriptThatIsInstalled) {
  const struct {
    const char* name;
    // The text is itself an expression, so the connection string stands in single quotes inside it
    // and is evaluated before its parameters are read.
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
    // Discards the lines collected so far, so that the check at the end of the row sees only what
    // the scan logged.
    TakeCollectedLogMessages();
    std::vector<TApplicationIssue> issues;
    {
      TUsedExpressionManager manager(app, [](const TApplicationIssue&) {});
      ScanTables(app, [&](const TApplicationIssue& issue) { issues.push_back(issue); }, manager);
    }
    std::vector<TApplicationIssue> script;
    for (const TApplicationIssue& issue : issues)
      if (issue.Message.find("Script '") == 0) script.push_back(issue);
    // This has to stop the test on a mismatch, because script[0] is read next.
    ASSERT_EQ(script.size(), row.reported ? 1u : 0u) << row.name;
    if (row.reported) {
      EXPECT_EQ(script[0].Message, "Script 'no-such-script.js' does not exist on disk.");
      EXPECT_EQ(script[0].Type, pmGenericError);
      EXPECT_EQ(script[0].ItemPath, "Source");
      EXPECT_EQ(TJSONObject(script[0].ItemRef).GetJSON(),
                R"({"itemid":")" + table->UID().ToString() + R"(","itemtype":"table"})");
    }
    // The parameters the check does not read are never logged as unused.
    for (const std::string& line : TakeCollectedLogMessages())
      EXPECT_THAT(line, testing::Not(testing::HasSubstr("is not used"))) << row.name;
  }
}

// A connection string that fails to evaluate ends the table checks; the scan reports what ended it.
TEST_F(TableChecks, AConnectionStringThatFailsToEvaluateEndsTheChecks) {
  TApplication app(nullptr);
  app.InitNewApplication();
  app.Opened = true;
  auto made = std::make_unique<TTableDatasourceGeneric>();
  made->FUID = TUID::CreateUnique();
  made->FName = "Source";
  // The plus has no right operand, so evaluation fails before there is a driver or a script name
  // to look at.
  made->ConnectionString.SetText("'driver={luscript};script=' +");
  app.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
  TakeCollectedLogMessages();
  bool ended = false;
  {
    TUsedExpressionManager manager(app, [](const TApplicationIssue&) {});
    // The exception is caught inside the manager's block, so the manager is destroyed in the
    // normal way and not while the stack unwinds.
    try {
      ScanTables(app, [](const TApplicationIssue&) {}, manager);
    } catch (const std::exception&) {
      ended = true;
    }
  }
  EXPECT_TRUE(ended);
  // Empties the collected log again, so that lines from the failed evaluation do not reach a later
  // test.
  TakeCollectedLogMessages();
}

// Every call of the function, in any letter case and with or without a blank before its bracket, gives the hint.
TEST_F(TableChecks, EveryCallOfTheEndUserFilterFunctionGivesTheHint) {
  // The first row has one call in lower case with a blank and one in mixed case without, hence 2.
  // The bare name without brackets counts as a call too, while the same text inside a string
  // literal does not.
  const struct {
    const char* text;
    size_t hints;
  } rows[] = {
      {"isfilteredbyenduserfilters () + IsFilteredByEndUserFilters()", 2},
      {"isfilteredbyenduserfilters", 1},
      {"'isfilteredbyenduserfilters()'", 0},
  };
  for (const auto& row : rows) {
    TApplication app(nullptr);
    app.InitNewApplication();
    TTable* globals = app.MultiDataSet().GetGlobalTable();
    auto made = std::make_unique<TAttributeAggregate>(globals);
    made->SetUID(TUID::CreateUnique());
    made->SetName("Agg");
    made->SetExpression(row.text);
    auto& aggregate = static_cast<TAttributeAggregate&>(*globals->AddAttribute(std::move(made), false, false));
    std::vector<std::string> hints;
    // Every issue is collected whatever its message, so an unrelated finding would also upset the
    // count.
    ScanAggregateExpression(aggregate, [&](const TApplicationIssue& issue) { hints.push_back(issue.Message); });
    EXPECT_EQ(hints.size(), row.hints) << row.text;
  }
}

// The join text is compiled as the join calculation does; its errors carry the prefix at the table.
class TableChecksJoin : public lu_test::TableSetFixture {};

TEST_F(TableChecksJoin, AJoinExpressionErrorIsReportedAtTheJoinTable) {
  AddTestTable("Cases", TUID(0x10, 1), 3);
  AddTestTable("Events", TUID(0x20, 2), 5);
  // A table is named in expression text by its uid between two markers, each an escape character
  // and a T. The uid must be the one given to the Cases table above, or the valid row would fail
  // as well.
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
    // Both joins are in the data set for a single scan, so the test also shows that the error
    // lands on the right one.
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
      // Unlike the reference of a script issue, this one has an itemid only and no itemtype.
      EXPECT_EQ(TJSONObject(at[0].ItemRef).GetJSON(), R"({"itemid":")" + row.uid.ToString() + R"("})");
    }
  }
  // Counts over all tables, which rules out a second report and one at a table that is not among
  // the rows.
  EXPECT_EQ(join.size(), 1u) << (join.size() > 1 ? join[1].Message : "");
}

// The join's text quotes the number as the application writes it.
TEST_F(TableChecksJoin, TheJoinExpressionIsCheckedWithTheApplicationsFormatSettings) {
  auto made = std::make_unique<TTableJoin>();
  made->FUID = TUID(0x60, 6);
  made->FName = "Joined";
  // The expression is meant to fail: format turns 1.5 into text with the current decimal
  // separator, parsedatetime cannot read that as a year, and its error quotes the text. The
  // message thus shows which separator was in force.
  made->FJoinExpression.SetText("parsedatetime(format('%.1f', 1.5), 'yyyy')");
  DataSet.AddTableWithoutNode(std::move(made), true);
  for (const char* separator : {",", "."}) {
    // The same join is scanned twice with only this setting changed, so the second pass fails if
    // the first separator was kept.
    App.DisplaySettings.Format.DecimalSeparator() = separator;
    std::vector<std::string> join;
    TUsedExpressionManager manager(App, [](const TApplicationIssue&) {});
    ScanTables(
        App,
        [&](const TApplicationIssue& issue) {
          if (issue.Message.rfind("Join Expression: ", 0) == 0) join.push_back(issue.Message);
        },
        manager);
    ASSERT_EQ(join.size(), 1u) << separator;
    EXPECT_THAT(join[0], testing::HasSubstr("\"1" + std::string(separator) + "5\" is not a valid")) << join[0];
  }
}

}  // namespace
