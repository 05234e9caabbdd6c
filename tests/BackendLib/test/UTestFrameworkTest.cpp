// The fixture's test application, its central check and the scopes that invert expectations.
#include "DateUtils.h"
#include "TesterTesting.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableEdit.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UNodeTree.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using TesterCore = lu_test::TesterTest<>;

TEST_F(TesterCore, NewApplicationIsDeterministic) {
  T->NewApplication();
  // FApplication is a plain pointer to the application that FOwnedApplication owns.
  ASSERT_EQ(T->FApplication, T->FOwnedApplication.get());
  TApplication& app = *T->FApplication;
  EXPECT_EQ(app.DisplaySettings.Format.DateFormat, "yyyy-mm-dd");
  EXPECT_EQ(app.DisplaySettings.Format.TimeFormat, "hh:nn:ss[[.zzz]]");
  EXPECT_EQ(app.DisplaySettings.Format.ThousandSeparator, ",");
  EXPECT_TRUE(app.DisplaySettings.UseLocaleString);
  EXPECT_FALSE(app.DisplaySettings.UseCustomSort);
  ASSERT_TRUE(app.GetTableItemLocale(NoDependencyTracking)->Input());
  EXPECT_EQ(app.GetTableItemLocale(NoDependencyTracking)->Input()->Language, "en");
  // The clock is overridden with a fixed moment, so results that depend on the time are the same
  // on each run.
  EXPECT_EQ(FormatDateTime(app.GetOverrideDateTime(NoDependencyTracking), "yyyy-mm-dd hh:nn:ss.zzz", "en"),
            "2020-07-20 14:33:38.880");
  ASSERT_EQ(app.Modules.Modules.size(), 1u);
  EXPECT_EQ(app.Modules.Modules[0].Code, "UTestFramework");
  EXPECT_EQ(app.Modules.Modules[0].Name, "Tarvex Test Framework");
  EXPECT_TRUE(T->FCore->UserIsSuperAdmin());
  const std::string store = T->FCore->WorkspaceStoragePath();
  // The storage must lie below this test's own install folder; its parent folder has to exist
  // already.
  EXPECT_EQ(store.rfind(At("install/"), 0), 0u) << store;
  EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(store).parent_path()));
  EXPECT_TRUE(T->FCore->DesignerMode);
  // The fixture has format settings of its own beside the application's, and they differ: here the
  // seconds are optional, there they are not.
  EXPECT_EQ(T->FFormatSettings.ThousandSeparator, ",");
  EXPECT_EQ(T->FFormatSettings.TimeFormat, "hh:nn[:ss[[.zzz]]]");
}

TEST_F(TesterCore, FailureTextNamesTestAndSubTest) {
  // The text is built as "FAIL: test: subtest: message"; an empty message also drops its colon.
  EXPECT_EQ(FailureOf([&] { T->Check(false, ""); }), "FAIL: T: Init");
  EXPECT_EQ(FailureOf([&] { T->Check(false, "datacount mismatch"); }), "FAIL: T: Init: datacount mismatch");
  // The flag follows the latest check: a failed one sets it, and the next one that passes clears
  // it.
  EXPECT_TRUE(T->LastCheckFailed);
  T->Check(true);
  EXPECT_FALSE(T->LastCheckFailed);
  T->StartSubTest("x");
  EXPECT_EQ(FailureOf([&] { T->CheckFalse(true, "m"); }), "FAIL: T: x: m");
  // A new test starts at the subtest "Init" again, so "x" does not leak into its failure texts.
  T->StartTest("B");
  EXPECT_EQ(T->FSubTestName, "Init");
}

// The base fixture has no table-map dialog; the fixture of the tests has it.
TEST_F(TesterCore, OnlyTheBaseLeavesTheSimulationsUnimplemented) {
  // The qualified name switches off virtual dispatch, so the base's version runs although T's
  // class overrides it.
  EXPECT_EQ(FailureOf([&] { T->TTesterBase::SimulateJoinEdit(nullptr); }), "SimulateJoinEdit not implemented");
  EXPECT_EQ(FailureOf([&] { T->TTesterBase::SimulateViewTableSwitch(nullptr); }),
            "SimulateViewTableSwitch not implemented");
}

// A join edit of the plain fixture applies when its state ends, on the join as it is: nothing reloads,
// so the pointers taken before stay valid.
TEST_F(TesterCore, APlainFixtureEditsAJoinInPlace) {
  T->NewApplication();
  TTable* t1 = T->CreateEditTable("T1", {"A1"});
  TTableJoin* join = T->CreateJoinTable("J1");
  // The returned state is a temporary that ends with the statement, inside the lambda, so a
  // failure while applying the edit would be caught here too. An empty text means that nothing
  // failed.
  EXPECT_EQ(FailureOf([&] { T->EditJoin("J1", "T1 where true"); }), "");
  EXPECT_EQ(T->FindTable(nullptr, "J1"), join);
  EXPECT_EQ(T->FindTable(nullptr, "T1"), t1);
  EXPECT_NE(join->FindAttribute(afUser, "A1", loSearchCurrentTableOnly), nullptr);
  // T1 exists but is an edit table, so it is found and then refused as a join.
  EXPECT_EQ(FailureOf([&] { T->EditJoin("T1", "T1 where true"); }), "Cast failed");
  EXPECT_THAT(FailureOf([&] { T->EditJoinTable(join, "T1 where ("); }),
              testing::StartsWith("FAIL: T: Init: PARSE: Invalid join expression: "));
}

// An exchange validates the text before it looks the join up in the current application: a join of
// another application fails "Cast failed" for a valid text, and the text's failure for one that reads
// but is no join.
TEST_F(TesterCore, AJoinEditValidatesTheTextBeforeItFindsTheJoin) {
  T->NewApplication();
  T->CreateEditTable("T1", {"A1"});
  std::unique_ptr<TApplication> other = T->CloneApplication(T->FApplication);
  // The join is made in the clone, so a lookup in T's current application cannot find it.
  TTableJoin* foreign = T->CreateJoinTable("J1", other.get());
  EXPECT_EQ(FailureOf([&] { T->EditJoinTable(foreign, "T1 where true"); }), "Cast failed");
  EXPECT_THAT(FailureOf([&] { T->EditJoinTable(foreign, "1 + 1"); }),
              testing::StartsWith("FAIL: T: Init: PARSE: Invalid join expression: "));
}

TEST_F(TesterCore, ConsistencyPassRunsOncePerAttributeCount) {
  T->NewApplication();
  TTable* table = T->CreateEditTable("E", {});
  // This check settles the consistency pass for the present number of attributes. Without it the
  // next check could still be due a pass and would meet the broken node.
  T->Check(true);
  // A node without a parent fails the table-tree listing, but only once the count has changed.
  T->FApplication->MultiDataSet().TableTree.AddNode(TUID::CreateUnique());
  EXPECT_EQ(FailureOf([&] { T->Check(true); }), "");
  // The new attribute changes the count, so the next check runs the pass again and reaches the
  // node without a parent.
  T->AddExpressionAttribute(table, "A", "");
  EXPECT_THAT(FailureOf([&] { T->Check(true); }), HasSubstr("Assertion failed"));
}

// Expected is the text handed to ExpectFailure, and Failure is what ExpectFailure itself then
// reports; an empty Failure means it was satisfied.
struct ExpectFailureRow {
  const char* Name;
  std::string Expected;
  std::function<void(TTester&)> Body;
  std::string Failure;
};

TEST_F(TesterCore, ExpectFailureRows) {
  // In the row with the other failure, __LINE__ - 2 must give the line of its Check call, so the
  // two have to stay exactly two lines apart.
  const std::vector<ExpectFailureRow> rows = {
      {"prefix accepted at once", "size", [](TTester& t) { t.Check(false, "size mismatch"); }, ""},
      {"failure text containing it", "size", [](TTester& t) { t.Check(false, "wrong size"); }, ""},
      {"other failure reported", "size", [](TTester& t) { t.Check(false, "count"); },
       "FAIL: T: Init: unexpected failure: " +
           Placed("FAIL: T: Init: count", "tests/BackendLib/test/UTestFrameworkTest.cpp", __LINE__ - 2) +
           " (size) note"},
      {"success reported", "size", [](TTester&) {}, "FAIL: T: Init: unexpected success (size)"},
      {"empty expectation takes any failure", "", [](TTester&) { throw std::runtime_error("x"); }, ""},
      {"empty expectation still wants one", "", [](TTester&) {}, "FAIL: T: Init: unexpected success ()"},
      {"thrown error containing it", "size", [](TTester&) { throw std::runtime_error("bad size"); }, ""},
  };
  for (const ExpectFailureRow& row : rows) {
    SCOPED_TRACE(row.Name);
    // The row's failure is raised inside ExpectFailure, and the outer FailureOf catches only what
    // that lets through. The note shows up just in the text for an unexpected failure.
    EXPECT_EQ(FailureOf([&] {
                T->ExpectFailure(
                    row.Expected, [&] { row.Body(*T); }, "note");
              }),
              row.Failure);
    // The expectation must be gone after a failed row as well, or it would still apply to the next
    // one.
    EXPECT_TRUE(T->FExpectedFailure.empty());
  }
}

TEST_F(TesterCore, ExpectLogMessageSwallowsOnlyMatchingKind) {
  Log("Warning: before");
  T->ExpectLogMessage("Warning", "abc", [] {
    Log("Warning: abc found");
    Log("Error: abc too");
  });
  // A message is swallowed only if both kind and text match: "before" was logged ahead of the
  // scope, and the error contains "abc" but is of another kind. Taking the messages also empties
  // the collection, as the second take below shows.
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: before", "Error: abc too"}));
  // A message of the right kind with other text does not count, and it stays in the log although
  // the check fails.
  EXPECT_EQ(FailureOf([&] { T->ExpectLogMessage("Warning", "abc", [] { Log("Warning: other"); }); }),
            "FAIL: T: Init: Expected warning not found (abc)");
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: other"}));
}

TEST_F(TesterCore, TheOneToleratedMessage) {
  const std::string text = "Files in the audit-log folder are readable. Check the permissions on the audit-log folder.";
  // The whole text has to match, and a match returns that text; a single space at the end is
  // enough to be refused.
  EXPECT_EQ(IsToleratedLogMessage(text), text);
  EXPECT_FALSE(IsToleratedLogMessage(text + " "));
}

TEST_F(TesterCore, UndoBlockRestoresOrWarns) {
  T->NewApplication();
  {
    // Leaving the scope normally undoes the table, which also frees the name "E" for the second
    // half.
    const UndoBlock undo(T->FApplication);
    T->CreateEditTable("E", {});
  }
  EXPECT_EQ(T->FApplication->MultiDataSet().GetTableByName("E"), nullptr);
  // Leaving by an exception keeps the changes and logs a warning instead; the exception itself
  // goes on to the caller unchanged.
  EXPECT_THAT(FailureOf([&] {
                const UndoBlock undo(T->FApplication);
                T->CreateEditTable("E", {});
                throw std::runtime_error("stop");
              }),
              "stop");
  EXPECT_NE(T->FApplication->MultiDataSet().GetTableByName("E"), nullptr);
  EXPECT_EQ(TakeCollectedLogMessages(), (std::vector<std::string>{"Warning: UndoBlock not undone due to exception."}));
}

}  // namespace
