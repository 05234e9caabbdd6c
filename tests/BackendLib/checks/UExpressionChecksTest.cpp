/*
 * Runs the expression checks on small applications and compares the issues that arrive through a
 * callback. Most tests store expressions as attributes of the global table, pass them to one of
 * the check functions and look at the text, type and place of each report. A
 * TUsedExpressionManager takes stock of the application's expressions when it is made, the checks
 * mark those they handle, and ReportUnchecked reports the rest; attributes must therefore exist
 * before the manager, and checks must run before the report. Later tests put the same cycle
 * through a real scan stage and check expressions on a rendered view.
 */
#include "checks/UExpressionChecks.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "checks/UApplicationIssueScan.h"
#include "checks/UApplicationIssueScanStages.h"
#include "checks/UUsedExpressionManager.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/rendering/RenderViewTesting.h"
#include "lu/on_leave.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelRoles.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UScopedTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::StartsWith;

// For expressions that a test builds directly from text and that belong to no attribute. They may
// give a result of any type, so a type complaint can only come from the check itself.
const TExpressionStringSettings ScalarAny(eslScalar, ertAny, {}, genNoHTML);

// A new application whose global table holds the expression attributes of a test.
class ExpressionChecks : public testing::Test {
 protected:
  TApplication App{nullptr};
  TTable* Globals = nullptr;
  std::vector<TApplicationIssue> Issues;
  // Appends to Issues, so the results of successive calls pile up until a test clears the vector.
  TApplicationIssueCallback Report = [this](const TApplicationIssue& issue) { Issues.push_back(issue); };

  void SetUp() override {
    // The seed is set before the application gets its content, so that generated UIDs repeat from
    // run to run.
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    Globals = App.MultiDataSet().GetGlobalTable();
  }

  // The global table takes over the item. Tests keep the returned reference while they add more
  // attributes, and so rely on the table not moving the object.
  TAttributeExpression& AddExpression(const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->FDisplayName = name;
    item->SetExpression(text);
    return static_cast<TAttributeExpression&>(*Globals->AddAttribute(std::move(item), false, false));
  }
  // Returns a reference to the stored expression, because the manager looks expressions up by the
  // object a check holds. A copy with the same text would be a different object to it.
  static const TExpressionString& ExpressionOf(const TAttributeExpression& item) {
    return item.TypedSettings().ExpressionString;
  }
  // The "not scanned" reports of the item's own expression (its visibility and sort expressions are
  // expressions of their own, which the tests leave alone).
  std::vector<std::string> UnscannedReportsOf(const TTableItem& item) const {
    const std::string member = item.UID().ToString() + "(attribute).ExpressionString. ";
    std::vector<std::string> found;
    // The type is tested as well as the path, so that an ordinary expression error does not count
    // as a report of the manager.
    for (const TApplicationIssue& issue : Issues)
      if (issue.Type == pmSoftwareBug && issue.Message.find(member) != std::string::npos)
        found.push_back(issue.Message);
    return found;
  }
  // Clears Issues first, so the returned copy holds what this one call reported. The same issues
  // also stay in the member, and a test that goes on to ReportUnchecked has to clear them again.
  // By default the expression is both checked and marked.
  std::vector<TApplicationIssue> CheckedIssues(const TExpressionString& expression, TUsedExpressionManager* manager,
                                               bool check = true, bool alreadyMarked = false) {
    Issues.clear();
    TJSONObject ref;
    // A single key is enough to show later that the reference reaches the issue unchanged.
    ref.Add("itemid", "x");
    CheckExpression(expression, nullptr, NullNode, Globals, &App.MultiDataSet(), TDashboardItemOrSettings(),
                    &StandardFormatSettings, "Filter expression. ", "Globals.Item", ref, NoDependencyTracking, Report,
                    manager, check, alreadyMarked);
    return Issues;
  }
};

// The errors a compilation of the text gives, in order.
std::vector<std::string> CompileErrors(const std::string& text) {
  // Declared before kiv, which receives its address, so that the list outlives it.
  const std::vector<TTable*> none;
  // Constructing the object compiles the text, and the errors can be read at once. Tests compare
  // with these messages instead of fixed wording, so a reworded compiler message does not break
  // them.
  TKiv kiv(TExpressionString(ScalarAny, text), TDashboardItemOrSettings(), &StandardFormatSettings, nullptr, &none,
           nullptr, {}, DefaultLoadSave());
  std::vector<std::string> texts;
  for (const TKivMessage& message : kiv.Errors) texts.push_back(message.Text);
  return texts;
}

TEST_F(ExpressionChecks, OneExpressionGivesItsErrorsOrElseItsOtherMessagesAndIsMarkedUnlessTold) {
  const std::string deprecation =
      "(Unavailable from TX 999.0) You should not use this function, it is only available for testing purposes.";
  // The two flags act independently. An expression is checked whenever check is true, and marked
  // whenever alreadyMarked is false. With false and true nothing happens at all, while with true
  // and true the deprecation is reported but the manager still regards the expression as
  // unscanned.
  const struct {
    const char* name;
    // The row whose text starts with an escape byte splits its literal in two: E is a hexadecimal
    // digit and would otherwise be read as part of the escape.
    std::string text;
    bool check;
    bool alreadyMarked;
    // Messages without the prefix, each with its type; errors are the compilation's own.
    std::vector<std::pair<std::string, TApplicationIssueType>> messages;
    bool errorsOfCompilation;
    bool marked;
  } rows[] = {
      {"Valid", "1 + 1", true, false, {}, false, true},
      {"EmptyText", "", true, false, {}, false, true},
      {"CommentOnly", "  // note\n/* and more */", true, false, {}, false, true},
      {"StoredWhileInError", "\x1b" "Error1 +", true, false, {}, false, true},
      {"SyntaxError", "(1 +", true, false, {}, true, true},
      {"DeprecationOnly", "deprecated_testforever()", true, false, {{deprecation, pmDeprecated}}, false, true},
      {"CheckOffOnlyMarks", "(1 +", false, false, {}, false, true},
      {"CheckOffAndAlreadyMarkedDoesNothing", "(1 +", false, true, {}, false, false},
      {"AlreadyMarkedStillChecks", "deprecated_testforever()", true, true, {{deprecation, pmDeprecated}}, false, false},
  };
  for (const auto& row : rows) {
    TAttributeExpression& item = AddExpression(row.name, row.text);
    // Made after the attribute is added, otherwise the expression would not be among those it
    // knows.
    TUsedExpressionManager manager(App, Report);
    const std::vector<TApplicationIssue> issues = CheckedIssues(ExpressionOf(item), &manager, row.check,
                                                                row.alreadyMarked);
    std::vector<std::pair<std::string, TApplicationIssueType>> expected = row.messages;
    if (row.errorsOfCompilation) {
      const std::vector<std::string> errors = CompileErrors(row.text);
      ASSERT_FALSE(errors.empty()) << row.name;
      for (const std::string& error : errors) expected.emplace_back(error, pmExpressionError);
    }
    // Stops the test on a different count, because the loop below reads both lists with the same
    // index.
    ASSERT_EQ(issues.size(), expected.size()) << row.name;
    for (size_t i = 0; i < issues.size(); ++i) {
      EXPECT_EQ(issues[i].Message, "Filter expression. " + expected[i].first) << row.name;
      EXPECT_EQ(issues[i].Type, expected[i].second) << row.name;
      EXPECT_EQ(issues[i].ItemPath, "Globals.Item") << row.name;
      EXPECT_EQ(TJSONObject(issues[i].ItemRef).GetJSON(), R"({"itemid":"x"})") << row.name;
      EXPECT_TRUE(issues[i].AlternateRef.IsEmpty()) << row.name;
    }
    // Removes the messages of the check, so that what follows comes from the manager alone.
    Issues.clear();
    manager.ReportUnchecked();
    // The attributes of earlier rows are still in the table and unmarked in this row's manager, so
    // they are reported too. Hence the test looks for reports about this row's item instead of
    // expecting an empty list.
    EXPECT_EQ(UnscannedReportsOf(item).empty(), row.marked) << row.name;
  }
}

TEST_F(ExpressionChecks, WithoutAManagerNothingIsMarkedAndTheCheckStillRuns) {
  // A null manager is allowed and switches off marking, not checking. The expression can be a
  // local one here, since nobody looks it up in the application.
  const TExpressionString expression(ScalarAny, "(1 +");
  EXPECT_FALSE(CheckedIssues(expression, nullptr).empty());
}

TEST_F(ExpressionChecks, AnErrorOfTheEvaluationIsReportedOnceWithoutTheMessagesAfterIt) {
  // Dividing text by a number compiles, and fails only when typed or evaluated.
  TAttributeExpression& item = AddExpression("Evaluated", "fatalerror('broken here')");
  const std::vector<TApplicationIssue> issues = CheckedIssues(ExpressionOf(item), nullptr);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_THAT(issues[0].Message, StartsWith("Filter expression. "));
  // Only the caller's prefix and the argument of fatalerror are compared; the wording between them
  // is left open.
  EXPECT_THAT(issues[0].Message, HasSubstr("broken here"));
  // A failure during evaluation has the same issue type as a compile error.
  EXPECT_EQ(issues[0].Type, pmExpressionError);
}

// The type rules of a table's expression: texts and special values always fit, numbers fit number
// kinds, date-times fit durations, and anything else must have the expected data type.
TEST_F(ExpressionChecks, AnExpressionOfATableMustDeliverTheExpectedType) {
  const std::string incompatible = "Incompatible types in \"Default value\" expression.";
  const struct {
    const char* name;
    std::string text;
    // The unknown type asks for nothing, so the result is not compared. Booleans and numbers do
    // not stand in for each other: 2 is refused where a boolean is expected, and 1 = 1 where an
    // integer is.
    TAttributeDataType expected;
    bool fits;
  } rows[] = {
      {"NoTypeAsked", "1", adtUnknown, true},
      {"TextForAnInteger", "'abc'", adtInteger, true},
      {"IntegerForAnInteger", "1", adtInteger, true},
      {"IntegerForADouble", "1", adtDouble, true},
      {"DoubleForACurrency", "1.5", adtCurrency, true},
      {"DoubleForAPercentage", "1.5", adtPercentage, true},
      {"NumberForADate", "1", adtDate, false},
      {"NumberForABoolean", "2", adtBoolean, false},
      {"BooleanForABoolean", "1 = 1", adtBoolean, true},
      {"BooleanForAnInteger", "1 = 1", adtInteger, false},
  };
  for (const auto& row : rows) {
    TAttributeExpression& item = AddExpression(row.name, row.text);
    // This test calls the table check directly, without CheckedIssues, and so has to empty the
    // list itself in each row.
    Issues.clear();
    TJSONObject ref;
    ref.Add("itemid", "x");
    CheckExpressionOnTable(App, ExpressionOf(item), Globals, TDashboardItemOrSettings(), -1, "Default value. ",
                           "Globals.Item", ref, Report, nullptr, false, row.expected);
    std::vector<std::string> messages;
    for (const TApplicationIssue& issue : Issues) messages.push_back(issue.Message);
    if (row.fits) {
      EXPECT_TRUE(messages.empty()) << row.name << ": " << testing::PrintToString(messages);
      continue;
    }
    // A mismatch gives exactly one issue; the assertion also guards the access to the first
    // element below.
    ASSERT_EQ(Issues.size(), 1u) << row.name << ": " << testing::PrintToString(messages);
    // The prefix of the caller is not part of the type message.
    EXPECT_EQ(Issues[0].Message, incompatible) << row.name;
    // A warning and not an expression error, because the expression itself compiles and evaluates.
    EXPECT_EQ(Issues[0].Type, pmGenericWarning) << row.name;
    EXPECT_EQ(Issues[0].ItemPath, "Globals.Item") << row.name;
  }
}

// A table of no records.
struct TEmptyTable : TTable {
  TEmptyTable() { FName = "Empty"; FUID = TUID(0xE, 0xE); }
  // The zero is what the test below depends on: it leaves the check no record to evaluate.
  int32_t DataCount() const override { return 0; }
  std::string TypeName() const override { return "EmptyTable"; }
};

TEST_F(ExpressionChecks, AnEmptyTableTypesTheExpressionButEvaluatesNothing) {
  // The application takes over the table; the pointer is kept to hand it to the check.
  TTable* empty = App.MultiDataSet().AddTableWithoutNode(std::make_unique<TEmptyTable>(), true);
  // The types are still determined (a constant fatal error fails there); the number would not fit a
  // date, but without a record nothing is evaluated, so its type is never known.
  const struct {
    const char* name;
    std::string text;
    bool issues;
  } rows[] = {{"FailsWhenTyped", "fatalerror('typed')", true},
              {"WrongTypeUnknownWithoutARecord", "1", false},
              {"CompileErrorStillReported", "(1 +", true}};
  for (const auto& row : rows) {
    Issues.clear();
    const TExpressionString expression(ScalarAny, row.text);
    // A date is expected in each row. On a table with records the text 1 would bring the type
    // warning, as the row NumberForADate above shows, so its silence here comes from the record
    // count.
    CheckExpressionOnTable(App, expression, empty, TDashboardItemOrSettings(), -1, "", "", TJSONObject(), Report,
                           nullptr, false, adtDate);
    EXPECT_EQ(!Issues.empty(), row.issues) << row.name;
  }
}

TEST_F(ExpressionChecks, TheTreeCheckMarksAlsoWhenItChecksNothing) {
  // Both texts are broken on purpose: had either been compiled, there would be an issue to see.
  TAttributeExpression& off = AddExpression("CheckOff", "(1 +");
  TAttributeExpression& noView = AddExpression("NoView", "(1 +");
  TUsedExpressionManager manager(App, Report);
  CheckExpressionOnTree(App, ExpressionOf(off), nullptr, 0, TDashboardItemOrSettings(), "", "", TJSONObject(), false,
                        Report, &manager, false);
  // Checking is switched on here, but there is no view to render, so the call ends after marking.
  CheckExpressionOnTree(App, ExpressionOf(noView), nullptr, 0, TDashboardItemOrSettings(), "", "", TJSONObject(),
                        true, Report, &manager, false);
  // Tested before ReportUnchecked, which can add reports about other expressions of the
  // application.
  EXPECT_TRUE(Issues.empty());
  manager.ReportUnchecked();
  EXPECT_TRUE(UnscannedReportsOf(off).empty());
  EXPECT_TRUE(UnscannedReportsOf(noView).empty());
}

TEST_F(ExpressionChecks, TheManagerReportsEachExpressionNoCheckMarkedWithWhereItLies) {
  TAttributeExpression& checked = AddExpression("Checked", "1");
  TAttributeExpression& twice = AddExpression("Twice", "2");
  TAttributeExpression& forgotten = AddExpression("Forgotten", "3");
  TUsedExpressionManager manager(App, Report);
  // The results are dropped because only the marks matter. Marking the same expression twice, as
  // below, is allowed.
  CheckedIssues(ExpressionOf(checked), &manager);
  CheckedIssues(ExpressionOf(twice), &manager);
  CheckedIssues(ExpressionOf(twice), &manager);
  Issues.clear();
  manager.ReportUnchecked();
  EXPECT_TRUE(UnscannedReportsOf(checked).empty());
  EXPECT_TRUE(UnscannedReportsOf(twice).empty());
  const std::vector<std::string> reports = UnscannedReportsOf(forgotten);
  ASSERT_EQ(reports.size(), 1u);
  // A whole message reads: the fixed opening, a location that starts with a full stop, the UID of
  // the item with its member name, and at the end the hint for bug reports.
  EXPECT_THAT(reports[0], StartsWith("Internal error: Expression not scanned: ."));
  EXPECT_THAT(reports[0], HasSubstr("." + forgotten.UID().ToString() + "(attribute)."));
  EXPECT_THAT(reports[0], testing::EndsWith(". " + lu::BugReportHint()));
  for (const TApplicationIssue& issue : Issues) {
    // The location is given in the message text alone, so the reference and the path stay empty.
    EXPECT_TRUE(issue.ItemRef.IsEmpty());
    EXPECT_TRUE(issue.ItemPath.empty());
  }
  // The report is made once: the destructor adds nothing.
  Issues.clear();
  manager.ReportUnchecked();
  EXPECT_TRUE(Issues.empty());
}

TEST_F(ExpressionChecks, TheManagerReportsNothingWhenCanceledOrUnwinding) {
  AddExpression("Forgotten", "3");
  {
    TUsedExpressionManager manager(App, Report);
    // Without a recorded expression the silence expected below would show nothing.
    ASSERT_GT(manager.ExpressionCount(), 0u);
    // The manager leaves its scope with the flag set, and its destructor must then report nothing:
    // a canceled scan has not reached all expressions, so an unmarked one is no sign of a
    // forgotten check.
    ProgressManager().CancelFlag = true;
    TickCounter.fetch_add(1);
  }
  // The flag lives outside the fixture. Left set, it would silence the next manager for the wrong
  // reason and carry over into other tests.
  ProgressManager().CancelFlag = false;
  TickCounter.fetch_add(1);
  EXPECT_TRUE(Issues.empty());
  try {
    TUsedExpressionManager manager(App, Report);
    // The manager is destroyed while this exception unwinds the block. The checks were cut short,
    // so the unmarked expression must not be reported.
    throw lu::exception("a check failed");
  } catch (const lu::exception&) {
  }
  EXPECT_TRUE(Issues.empty());
}

TEST_F(ExpressionChecks, MarkingAnExpressionTheApplicationDoesNotSaveIsABrokenInvariant) {
  TUsedExpressionManager manager(App, Report);
  // A local object, so a walk over the application's expressions cannot come across it.
  const TExpressionString stray(ScalarAny, "1");
  // The assertion writes its text to standard error besides throwing, and the text is compared as
  // well.
  testing::internal::CaptureStderr();
  EXPECT_THROW(manager.MarkScanned(stray), lu::AssertionFailure);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("Expression checked but not found using loop over project."));
  // Recorded before the assertion, so that a closing report reached after all names it once.
  Issues.clear();
  manager.ReportUnchecked();
  // Counts the stray expression separately, because the application's own expressions are unmarked
  // too and appear in the same report.
  size_t strayReports = 0;
  for (const TApplicationIssue& issue : Issues)
    if (issue.Message.find("Expression not scanned: not in project. ") != std::string::npos) ++strayReports;
  EXPECT_EQ(strayReports, 1u);
}

// Temporary items that checks add while the data-dependent stage runs make the tables grow; the
// recorded expressions must still be found by the objects the checks hold.
TEST_F(ExpressionChecks, TemporaryItemsAddedDuringTheStageCauseNoFalseReports) {
  // These pointers are used again after 200 further items were added, so each attribute must keep
  // its address while the table grows.
  std::vector<TAttributeExpression*> items;
  for (int i = 0; i < 20; ++i) items.push_back(&AddExpression("E" + std::to_string(i), std::to_string(i)));
  // Takes stock while the table holds the twenty attributes but none of the temporary items.
  TUsedExpressionManager manager(App, Report);
  std::vector<std::unique_ptr<ScopedTableItem>> temporaries;
  for (int i = 0; i < 200; ++i)
    temporaries.push_back(CreateTemporaryAggregate(*Globals, "Tmp" + std::to_string(i), taSortAttrFor,
                                                   NoDependencyTracking));
  EXPECT_EQ(temporaries.back()->get()->Availability(), aaPrivate);
  EXPECT_EQ(temporaries.back()->get()->TempAttributeFor, taSortAttrFor);
  // Marking happens only now, after the growth. Had the manager remembered places inside storage
  // that has since moved, these lookups would fail.
  for (TAttributeExpression* item : items) CheckedIssues(ExpressionOf(*item), &manager);
  temporaries.clear();
  Issues.clear();
  manager.ReportUnchecked();
  for (TAttributeExpression* item : items) EXPECT_TRUE(UnscannedReportsOf(*item).empty()) << item->Name();
}

// The data-dependent stage of a real scan records what the application saves and finds again what its
// checks mark, although the checks make every table grow first. The checks here check each attribute's
// own expression, mark every other one, and may leave one alone.
TEST_F(ExpressionChecks, TheStageFindsEveryExpressionItsChecksMarkAfterTheTablesGrew) {
  // The set of checks is shared by the whole program. The copy is put back on leaving the test,
  // also when an assertion returns early or an exception passes through, and it is declared first
  // because the guard refers to it.
  const TIssueScanChecks saved = IssueScanChecks();
  const lu::on_leave restore([&] { IssueScanChecks() = saved; });
  // Makes the stage end with the report of unmarked expressions, which the row OneLeftUnchecked
  // waits for.
  IssueScanChecks().ReportUnscannedExpressions = true;
  // The check below marks every expression itself; the dashboard walk would render the new
  // application's dashboard, which a closed application refuses.
  IssueScanChecks().Dashboards = [](const TModelRoles&, THTMLwrite*, const TApplicationIssueCallback&,
                                    TUsedExpressionManager&) {};
  const struct {
    const char* name;
    std::string brokenText;  // the text of "Second"; empty for a valid one
    bool leaveSecondAlone;
  } rows[] = {{"AllValid", "", false}, {"OneBroken", "(1 +", false}, {"OneLeftUnchecked", "", true}};
  for (const auto& row : rows) {
    // Each row gets a new application, otherwise the broken expression of the second row would be
    // reported again in the third.
    TApplication app(nullptr);
    app.InitNewApplication();
    TTable* globals = app.MultiDataSet().GetGlobalTable();
    const auto add = [&](const std::string& name, const std::string& text) -> TTableItem& {
      auto item = std::make_unique<TAttributeExpression>(nullptr);
      item->SetName(name);
      item->SetExpression(text);
      return *globals->AddAttribute(std::move(item), false, false);
    };
    add("First", "1 + 1");
    const TTableItem& second = add("Second", row.brokenText.empty() ? "2" : row.brokenText);
    // Ends without a full stop, because a location ends with the member name; in a message a full
    // stop and a space follow.
    const std::string secondOwn = second.UID().ToString() + "(attribute).ExpressionString";
    // Takes the place of the stage's table checks. It refers to locals of this row, so it is set
    // anew in each row before the scan runs.
    IssueScanChecks().Tables = [&](IModelReader& application, const TApplicationIssueCallback& report,
                                   TUsedExpressionManager& manager) {
      // The items are added before the visit and live until the function returns, so the lookups
      // below meet tables that have grown since the manager took stock.
      std::vector<std::unique_ptr<ScopedTableItem>> temporaries;
      for (int i = 0; i < 100; ++i)
        temporaries.push_back(
            CreateTemporaryAggregate(*globals, "Tmp" + std::to_string(i), taSortAttrFor, NoDependencyTracking));
      application.VisitApplicationExpressions([&](TExpressionString& expression, const std::string& location) {
        // The manager does not know the expressions of items added after it was made, and marking
        // one would trip the assertion tested above. They are recognized by the UID in their
        // location.
        for (const auto& temporary : temporaries)
          if (location.find(temporary->get()->UID().ToString()) != std::string::npos) return;
        const bool own = location.ends_with(secondOwn);
        // Leaving without a call to the check keeps the expression unmarked, and the closing
        // report has to find it.
        if (own && row.leaveSecondAlone) return;
        // The location is passed as the item path, so the test can tell from an issue which
        // expression it concerns. Expressions whose location has another ending are marked without
        // being checked.
        CheckExpression(expression, nullptr, NullNode, globals, &application.MultiDataSet(), TDashboardItemOrSettings(),
                        &StandardFormatSettings, "", location, TJSONObject(), NoDependencyTracking, report, &manager,
                        location.ends_with(".ExpressionString"), false);
      });
    };
    std::vector<TApplicationIssue> issues;
    // Runs this one stage. Its issues go to a list of the row, not to the fixture's.
    RunApplicationIssueScan(TIssueScanStages{issImmutableDataDependent}, app, nullptr, nullptr,
                            [&](const TApplicationIssue& issue) { issues.push_back(issue); });
    std::vector<std::string> messages;
    // Joined only to make a failed assertion readable.
    for (const TApplicationIssue& issue : issues) messages.push_back(issue.ItemPath + ": " + issue.Message);
    if (!row.brokenText.empty()) {
      // The count equals that of a plain compilation, so a broken expression is still marked and
      // brings no additional report of being unscanned.
      ASSERT_EQ(issues.size(), CompileErrors(row.brokenText).size()) << row.name << testing::PrintToString(messages);
      for (const TApplicationIssue& issue : issues) {
        EXPECT_EQ(issue.Type, pmExpressionError) << row.name;
        EXPECT_THAT(issue.ItemPath, testing::EndsWith(secondOwn)) << row.name;
      }
    } else if (row.leaveSecondAlone) {
      // Exactly one issue also means that all other expressions were found again and marked.
      ASSERT_EQ(issues.size(), 1u) << row.name << testing::PrintToString(messages);
      EXPECT_EQ(issues[0].Type, pmSoftwareBug);
      EXPECT_THAT(issues[0].Message, HasSubstr(secondOwn + ". "));
    } else {
      EXPECT_TRUE(issues.empty()) << row.name << testing::PrintToString(messages);
    }
  }
}

// The sales chart of the picture fixture: regions, products, then the records.
class ExpressionChecksOnTree : public lu_test::RenderViewFixture {
 protected:
  // The render's record filter is a shared cache item that expires by its own passes; what must
  // not stay is the temporary renderer.
  size_t LastingItems() const {
    size_t count = 0;
    // A cast that fails gives null and counts as one, a record filter counts as zero: of ten
    // attributes with one filter among them, nine are counted.
    for (TTableItem* item : Table->GetAttributes())
      count += dynamic_cast<TTableItemPropagatedSelectedRecords*>(item) == nullptr ? 1 : 0;
    return count;
  }
};

TEST_F(ExpressionChecksOnTree, TheExpressionIsCheckedOnARenderedCopyOfTheViewThatLeavesNothingBehind) {
  MakeSales();
  MakeView({Region, Product});
  // Level and item counts are taken before the first check and serve as the reference for each
  // row.
  const int32_t levels = View->LevelCount();
  const size_t items = LastingItems();
  const struct {
    const char* name;
    std::string text;
    // Level 1 holds the regions and level 2 the products. The records are the deepest level, which
    // is levels - 1 because counting starts at 0.
    int32_t level;
    bool errors;
  } rows[] = {{"ValidOnTheRegions", "1", 1, false},
              {"ValidOnTheRecords", "1", levels - 1, false},
              {"SyntaxErrorOnTheProducts", "(1 +", 2, true}};
  for (const auto& row : rows) {
    std::vector<TApplicationIssue> issues;
    const TExpressionString expression(ScalarAny, row.text);
    // The view is handed over as a template: the check renders a copy and works at the given level
    // of it. No manager is needed for an expression the application does not hold.
    CheckExpressionOnTree(App, expression, View.get(), row.level, TDashboardItemOrSettings(), "Sort expression. ",
                          "Sales.Chart", TJSONObject(), true,
                          [&](const TApplicationIssue& issue) { issues.push_back(issue); }, nullptr, false);
    // Valid texts give no issue; the broken one gives as many as its compilation, not one set for
    // each node of the level.
    EXPECT_EQ(issues.size(), row.errors ? CompileErrors(row.text).size() : 0u) << row.name;
    for (const TApplicationIssue& issue : issues) {
      EXPECT_THAT(issue.Message, StartsWith("Sort expression. ")) << row.name;
      EXPECT_EQ(issue.Type, pmExpressionError) << row.name;
      EXPECT_EQ(issue.ItemPath, "Sales.Chart") << row.name;
    }
    EXPECT_EQ(LastingItems(), items) << row.name << ": the renderer is gone";
    // The view passed in must keep its own levels.
    EXPECT_EQ(View->LevelCount(), levels) << row.name;
  }
  // A level the rendered tree does not have is a broken invariant; the renderer still goes.
  testing::internal::CaptureStderr();
  // The last level is levels - 1, so levels + 5 lies beyond the tree. The text itself is valid,
  // which leaves the level as the reason for the exception.
  EXPECT_THROW(CheckExpressionOnTree(App, TExpressionString(ScalarAny, "1"), View.get(), levels + 5,
                                     TDashboardItemOrSettings(), "", "", TJSONObject(), true,
                                     [](const TApplicationIssue&) {}, nullptr, false),
               lu::AssertionFailure);
  // Ends the capture; the text is not compared here.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(LastingItems(), items);
}

}  // namespace
