/*
 * Tests the sweeps that go through the expressions of an application and report broken references,
 * stored errors, deprecated functions and doubtful usage. CheckExpressionSimple is tried on bare
 * texts first. The fixture then builds an application with a global table and two others, puts
 * expressions into it and collects what the sweeps report through the callback in Issues. A sweep
 * covers the whole application, so tests that go through rows have to clear the issues and
 * neutralise the previous expression. The last test makes sure that a cancel ends both sweeps with
 * an exception.
 */
#include "checks/UReferenceSweeps.h"

#include "actions/UActionStepData.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableJoin.h"
#include "data/UTablePersistent.h"
#include "fixtures/tables/TableTesting.h"
#include "service/UProgressIndicator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTestTable;
using testing::ElementsAre;
using testing::StartsWith;

// Builds a reference as it is stored inside an expression text: escape character, kind letter and
// UID, then escape character, kind letter and name. The kinds used here are A for an attribute, T
// for a table, D for a dashboard and S for a dashboard item. The name may be empty and matters to
// the broken attribute reference, whose message quotes it.
std::string Marked(char kind, const TUID& uid, const std::string& name = "") {
  return std::string("\x1b") + kind + uid.ToString() + "\x1b" + kind + name;
}

TEST(ExpressionSimpleCheck, FindsCategoryscopeOutsideCategorycacheAndQuotedAllLiterals) {
  // The message spells the literal in capitals, but the check is case-sensitive and finds only
  // '<All>': the row with '<ALL>' expects no message.
  const std::string all = "Uses '<ALL>'. Use 'HasAnySelectedValue(control)' to check if something is selected instead.";
  const std::string scope = "Uses categoryscope without categorycache.";
  // The literal has to be the entire quoted text, so '<All> of them' passes, and so does a
  // comment. For categoryscope it counts whether it stands inside the call: a categorycache
  // elsewhere in the text does not cover it. The function names match in any case. A text with
  // both findings gives one message, the one about '<All>'.
  const struct {
    const char* name;
    std::string text;
    std::optional<std::string> message;
  } rows[] = {
      {"Plain", "1 + 1", std::nullopt},
      {"ScopeInsideCache", "Categorycache(count(categoryscope.records))", std::nullopt},
      {"ScopeInsideCacheOtherCase", "CATEGORYCACHE(count(CategoryScope.records))", std::nullopt},
      {"ScopeAlone", "count(categoryscope.records)", scope},
      {"ScopeBeforeCache", "count(categoryscope.records) + Categorycache(1)", scope},
      {"AllLiteral", "if(x = '<All>', 1, 2)", all},
      {"AllInDoubleQuotes", "x = \"<All>\"", all},
      {"AllInAComment", "1 // <All>\n", std::nullopt},
      {"AllOtherCase", "x = '<ALL>'", std::nullopt},
      {"AllInsideALongerText", "x = '<All> of them'", std::nullopt},
      {"FirstFindingWins", "x = '<All>' + count(categoryscope.records)", all},
  };
  for (const auto& row : rows) EXPECT_EQ(CheckExpressionSimple(row.text), row.message) << row.name;
}

class ReferenceSweeps : public testing::Test {
 protected:
  TApplication App{nullptr};
  std::vector<TApplicationIssue> Issues;
  // Captures the fixture and appends to Issues, so the results of several sweeps add up until a
  // test clears the list.
  TApplicationIssueCallback Report = [this](const TApplicationIssue& issue) { Issues.push_back(issue); };
  TTable* Globals = nullptr;
  TTable* Orders = nullptr;
  TTable* Lines = nullptr;

  // The seed is set before the application is initialised, so that UIDs generated from then on are
  // the same in every run.
  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    Globals = App.MultiDataSet().GetGlobalTable();
    Orders =
        App.MultiDataSet().AddTable(std::make_unique<TTestTable>("Orders", TUID(0x10, 1), 1), TUID::TreeRootId(), 0);
    Lines = App.MultiDataSet().AddTable(std::make_unique<TTestTable>("Lines", TUID(0x20, 2), 1), TUID::TreeRootId(), 0);
  }
  // The table takes over the attribute, and the reference stays usable for changing the expression
  // later. The text is set before the attribute belongs to a table.
  TAttributeExpression& AddExpression(TTable& table, const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->FDisplayName = name;
    item->SetExpression(text);
    return static_cast<TAttributeExpression&>(*table.AddAttribute(std::move(item), false, false));
  }
  // The messages of the issues, in order.
  std::vector<std::string> Messages(TApplicationIssueType type) const {
    std::vector<std::string> found;
    for (const TApplicationIssue& issue : Issues)
      if (issue.Type == type) found.push_back(issue.Message);
    return found;
  }
};

TEST_F(ReferenceSweeps, EachKindOfBrokenReferenceGivesItsMessage) {
  // One attribute in the table of the user, one in another table and one in the global table. Only
  // the one in the other table is out of reach for an expression of Orders.
  TAttributeExpression& own = AddExpression(*Orders, "Own", "1");
  TAttributeExpression& other = AddExpression(*Lines, "OtherTable", "2");
  TAttributeExpression& global = AddExpression(*Globals, "Shared", "3");
  TDashboard* dashboard = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  TDashboardItem* item =
      dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId());
  // The missing objects are given by UIDs that nothing in the application has. A broken reference
  // is a case of its own: its UID is the special broken one, and the stored name is all that is
  // left to show.
  const struct {
    const char* name;
    std::string text;
    std::string message;  // empty: no issue
  } rows[] = {
      {"OwnTable", Marked('A', own.UID()), ""},
      {"GlobalTable", Marked('A', global.UID()), ""},
      {"WrongTable", Marked('A', other.UID()),
       "Invalid attribute reference '" + other.ListName() + "'. The referenced attribute is in the wrong table."},
      {"Broken", Marked('A', TUID::BrokenReference(), "LostName"), "Attribute reference 'LostName' broken."},
      {"NotFound", Marked('A', TUID(0x77, 0x77)), "Attribute reference not found."},
      {"TableFound", Marked('T', Lines->UID()), ""},
      {"TableMissing", Marked('T', TUID(0x78, 0x78)), "Invalid table reference."},
      {"DashboardFound", Marked('D', dashboard->FUID), ""},
      {"DashboardMissing", Marked('D', TUID(0x79, 0x79)), "Invalid Dashboard reference."},
      {"DashboardItemFound", Marked('S', item->UID()), ""},
      {"DashboardItemMissing", Marked('S', TUID(0x7A, 0x7A)), "Invalid Dashboard Item reference."},
  };
  for (const auto& row : rows) {
    TAttributeExpression& user = AddExpression(*Orders, std::string("Uses") + row.name, "1");
    Issues.clear();
    user.SetExpression(row.text);
    ScanForBrokenReferences(App, App, Report);
    const std::vector<std::string> messages = Messages(pmReferenceError);
    if (row.message.empty()) {
      EXPECT_TRUE(messages.empty()) << row.name << ": " << testing::PrintToString(messages);
    } else {
      // Asserted, because the next line reads messages[0].
      ASSERT_EQ(messages.size(), 1u) << row.name << ": " << testing::PrintToString(messages);
      EXPECT_THAT(messages[0], StartsWith(row.message)) << row.name;
    }
    // Fails if the sweep reported anything besides reference errors.
    EXPECT_EQ(Issues.size(), messages.size()) << row.name;
    // The attribute stays in the table, and the next row sweeps it again. Without the harmless
    // text its broken reference would be reported in all later rows.
    user.SetExpression("1");
  }
}

// The condition of a step that selects rows of a persistent table names that table's attributes and
// those of the action's own table; an attribute of a third table is still in the wrong table.
TEST_F(ReferenceSweeps, AStepOnAPersistentTableMayNameItsTableAndTheActionsTable) {
  auto made = std::make_unique<TTablePersistent>();
  made->FName = "Notes";
  made->FUID = TUID(0x40, 4);
  TTable* notes = App.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0);
  TAttributeExpression& note = AddExpression(*notes, "Note", "1");
  TAttributeExpression& own = AddExpression(*Orders, "Own", "1");
  TAttributeExpression& other = AddExpression(*Lines, "OtherTable", "2");
  auto action = std::make_unique<TTableItemAction>(Orders);
  action->SetName("SelectNotes");
  auto* added = static_cast<TTableItemAction*>(Orders->AddAttribute(std::move(action), false, false));
  // The table owns the action and the action owns the step, so this reference is valid for the
  // rest of the test.
  auto& step = static_cast<TActionStepDBSelectTableRows&>(
      *added->AddActionStep(std::make_unique<TActionStepDBSelectTableRows>(), -1));
  step.SetReference(asrTable, notes->UID());
  // Names three attributes: note from the table of the step, own from the table of the action, and
  // other from Lines. Exactly one issue is expected, for the last of them.
  step.SetExpressionText(0,
                         Marked('A', note.UID()) + " = " + Marked('A', own.UID()) + " + " + Marked('A', other.UID()));

  ScanForBrokenReferences(App, App, Report);
  EXPECT_THAT(Messages(pmReferenceError),
              ElementsAre(StartsWith("Invalid attribute reference '" + other.ListName() + "'.")));
}

// A join text names its tables in plain words: they are no attribute names that went missing.
TEST_F(ReferenceSweeps, TheTableNamesOfAJoinTextAreNoBrokenReferences) {
  auto join = std::make_unique<TTableJoin>();
  join->FName = "OrdersJoin";
  join->FUID = TUID(0x30, 3);
  join->FJoinExpression.Text() = "Orders where true";
  App.MultiDataSet().AddTable(std::move(join), TUID::TreeRootId(), 0);
  // The counterpart to the join: a plain word that really is a missing attribute. Its one issue
  // shows that the sweep does look for such words, so the silence about "Orders" in the join text
  // means something.
  AddExpression(*Orders, "Plain", "Missing + 1");
  ScanForBrokenReferences(App, App, Report);
  EXPECT_THAT(Messages(pmReferenceError), ElementsAre(StartsWith("Attribute reference 'Missing' broken.")));
}

TEST_F(ReferenceSweeps, ExpressionsStoredWithErrorsAndDeprecatedFunctionsAreFound) {
  const struct {
    const char* name;
    // In the row with stored errors the literal is split after the escape character, because the E
    // that follows is a hexadecimal digit and would otherwise be read as part of the escape.
    std::string text;
    TApplicationIssueType type;
    std::string message;  // empty: no issue
  } rows[] = {
      {"Clean", "1 + 1", pmExpressionError, ""},
      {"StoredWithErrors",
       "\x1b"
       "Error(1 +",
       pmExpressionError, "Expression has errors while editing."},
      {"Deprecated", "deprecated_testforever()", pmDeprecated,
       "(Unavailable from TX 999.0) You should not use this function, it is only available for testing purposes."},
      {"AllLiteral", "x = '<All>'", pmExpressionUsageWarning, "Uses '<ALL>'."},
      {"ScopeWithoutCache", "count(categoryscope.records)", pmExpressionUsageWarning,
       "Uses categoryscope without categorycache."},
  };
  // Each row is swept for every type of issue, and the size check makes sure that its text gives
  // exactly the one named.
  for (const auto& row : rows) {
    TAttributeExpression& item = AddExpression(*Globals, row.name, row.text);
    Issues.clear();
    ScanAllExpressionsSimple(App, Report);
    if (row.message.empty()) {
      EXPECT_TRUE(Issues.empty()) << row.name;
    } else {
      const std::vector<std::string> messages = Messages(row.type);
      ASSERT_EQ(messages.size(), 1u) << row.name << ": " << testing::PrintToString(messages);
      EXPECT_THAT(messages[0], StartsWith(row.message)) << row.name;
      EXPECT_EQ(Issues.size(), 1u) << row.name;
    }
    // Neutralised for the same reason as in the test of the broken references: the attribute
    // remains in the global table for the sweeps of the later rows.
    item.SetExpression("1");
  }
}

TEST_F(ReferenceSweeps, ACancelEndsBothSweeps) {
  // Contains a reference to a table that does not exist, so without the cancel the reference sweep
  // would have something to report.
  AddExpression(*Globals, "Missing", "activate(" + Marked('T', TUID(0x78, 0x78)) + ")");
  ProgressManager().CancelFlag = true;
  TickCounter.fetch_add(1);
  // The cancel flag and the tick counter outlive this test. They are reset on leaving the scope,
  // however the test ends, because a flag left set would cancel the work of later tests in the
  // same process.
  const lu::on_leave reset([] {
    ProgressManager().CancelFlag = false;
    TickCounter.fetch_add(1);
  });
  // The cancel has to reach the caller as an exception and must not be turned into an issue of the
  // expression at hand.
  EXPECT_THROW(ScanForBrokenReferences(App, App, Report), QueryCanceledException);
  EXPECT_THROW(ScanAllExpressionsSimple(App, Report), QueryCanceledException);
}

}  // namespace
