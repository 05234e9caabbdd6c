/*
 * Pins down which issues the table scan and the table item scan report, with which type, path and
 * reference. The last argument of both scans picks the mode: false looks only at what is already
 * initialized, true initializes first and then reports. The fixture supplies the application and a
 * callback that gathers issues, and its helper adds expressions to a test table. A test sets up
 * tables and items, runs a scan, and then checks the issues together with the Initialized state
 * the scan left behind.
 */
#include "checks/UInitializationChecks.h"

#include "attributes/UAttributeExpression.h"
#include "fixtures/tables/TableTesting.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItemGhost.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TableSetFixture;
using lu_test::TTestTable;

class InitializationChecks : public TableSetFixture {
 protected:
  std::vector<TApplicationIssue> Issues;
  // Appends to Issues and never empties it, so the results of successive scans pile up until a
  // test clears them.
  TApplicationIssueCallback Report = [this](const TApplicationIssue& issue) { Issues.push_back(issue); };

  // Adds an expression that is not yet initialized. The table takes ownership, so the returned
  // reference lasts only as long as the table keeps the item. The cast relies on AddAttribute
  // handing back the item it was given.
  TAttributeExpression& AddExpression(TTable& table, const std::string& name, const std::string& text,
                                      TInvariantType invariant = itNone) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->FDisplayName = name;
    item->SetExpression(text);
    item->SetInvariantType(invariant);
    return static_cast<TAttributeExpression&>(*table.AddAttribute(std::move(item), false, false));
  }
  // (message, type) of every issue about the item.
  std::vector<std::pair<std::string, TApplicationIssueType>> IssuesOf(const TUID& uid) const {
    std::vector<std::pair<std::string, TApplicationIssueType>> found;
    // The UID is searched for as text in the whole JSON of the reference, so it matches under
    // whatever key it stands.
    for (const TApplicationIssue& issue : Issues)
      if (TJSONObject(issue.ItemRef).GetJSON().find(uid.ToString()) != std::string::npos)
        found.emplace_back(issue.Message, issue.Type);
    return found;
  }
};

TEST_F(InitializationChecks, TheOpportunisticFormLooksOnlyAtInitializedTablesTheFullFormInitializesFirst) {
  TTestTable* loaded = AddTestTable("Loaded", lu_test::uids::T1);
  TTestTable* pending = AddTestTable("Pending", lu_test::uids::T2);
  loaded->Initialize();
  // The messages are given in reverse, while the scan must report "a first" before "b second".
  loaded->FInitMessages = {"b second", "a first"};
  // Fill inserts the message only when it is called, so the message can appear only after the
  // table has been loaded.
  pending->Fill = [](TTestTable& table, TReloadOption) { table.FInitMessages.insert("while loading"); };
  ScanTableInitializationErrors(App, Report, false);
  ASSERT_EQ(Issues.size(), 2u);
  EXPECT_EQ(Issues[0].Message, "a first");
  EXPECT_EQ(Issues[1].Message, "b second");
  EXPECT_EQ(Issues[0].Type, pmGenericError);
  EXPECT_EQ(Issues[0].ItemPath, "Loaded");
  EXPECT_EQ(TJSONObject(Issues[0].ItemRef).GetJSON(),
            R"({"itemid":")" + lu_test::uids::T1.ToString() + R"(","itemtype":"table"})");
  EXPECT_FALSE(pending->Initialized());
  // Without this the full scan would add its three issues to the two already there and the count
  // below would be five.
  Issues.clear();
  ScanTableInitializationErrors(App, Report, true);
  EXPECT_TRUE(pending->Initialized());
  // Two messages come again from "Loaded" and one from "Pending", which was added second and
  // therefore stands at index 2.
  ASSERT_EQ(Issues.size(), 3u);
  EXPECT_EQ(Issues[2].Message, "while loading");
  EXPECT_EQ(Issues[2].ItemPath, "Pending");
}

TEST_F(InitializationChecks, ItemsReportTheirInvariantsMessagesAndErrorsUnlessHiddenOrTemporary) {
  TTestTable* table = AddTestTable("Orders", lu_test::uids::T1, 3);
  table->Initialize();
  // The same failing text "1 = 2" runs through all rows but the first, so the other columns decide
  // the outcome. The invariant type selects warning or error, and a private item is reported like
  // a public one. A hidden or temporary item, or one with itNone, yields nothing.
  const struct {
    const char* name;
    std::string text;
    TInvariantType invariant;
    AttributeAvailability availability;
    bool temporary;
    std::vector<std::pair<std::string, TApplicationIssueType>> expected;
  } rows[] = {
      {"HoldsEverywhere", "1 = 1", itWarning, aaPublic, false, {}},
      {"FailsAsWarning", "1 = 2", itWarning, aaPublic, false, {{"Invariant failed.", pmInvariantWarning}}},
      {"FailsAsError", "1 = 2", itError, aaPublic, false, {{"Invariant failed.", pmInvariantError}}},
      {"PrivateIsChecked", "1 = 2", itError, aaPrivate, false, {{"Invariant failed.", pmInvariantError}}},
      {"HiddenIsNot", "1 = 2", itError, aaHidden, false, {}},
      {"TemporaryIsNot", "1 = 2", itError, aaPublic, true, {}},
      {"NoInvariant", "1 = 2", itNone, aaPublic, false, {}},
  };
  std::vector<TUID> uids;
  for (const auto& row : rows) {
    TAttributeExpression& item = AddExpression(*table, row.name, row.text, row.invariant);
    item.FAvailability = row.availability;
    if (row.temporary) item.TempAttributeFor = taSortAttrFor;
    // Kept in row order, so that uids[i] belongs to rows[i] in the loop after the scan.
    uids.push_back(item.UID());
  }
  // One scan covers the items of all rows, which is why the issues are sorted out by UID
  // afterwards.
  ScanTableItemInitializationErrors(App, Report, true);
  for (size_t i = 0; i < std::size(rows); ++i) {
    EXPECT_EQ(IssuesOf(uids[i]), rows[i].expected) << rows[i].name;
    // A row that expects no issue has nothing to find, and find_if would return the end iterator
    // for it.
    if (rows[i].expected.empty()) continue;
    const auto it = std::find_if(Issues.begin(), Issues.end(), [&](const TApplicationIssue& issue) {
      return TJSONObject(issue.ItemRef).GetJSON().find(uids[i].ToString()) != std::string::npos;
    });
    EXPECT_EQ(it->ItemPath, std::string("Orders.") + rows[i].name) << rows[i].name;
    EXPECT_THAT(TJSONObject(it->ItemRef).GetJSON(), testing::HasSubstr(R"("itemtype":"attribute")"));
  }
}

TEST_F(InitializationChecks, TheOpportunisticFormSkipsItemsNotYetInitializedTheFullFormReportsTheirErrors) {
  TTestTable* table = AddTestTable("Orders", lu_test::uids::T1, 2);
  table->Initialize();
  // The incomplete expression fails only when the item is initialized. It is added after the table
  // was initialized, so it is still pending at the first scan.
  TAttributeExpression& broken = AddExpression(*table, "Broken", "(1 +");
  ScanTableItemInitializationErrors(App, Report, false);
  EXPECT_TRUE(IssuesOf(broken.UID()).empty());
  // The opportunistic scan must also have no side effect on the item it skips.
  EXPECT_FALSE(broken.Initialized());
  ScanTableItemInitializationErrors(App, Report, true);
  const auto issues = IssuesOf(broken.UID());
  // Stops here when nothing was reported, since the loop below would otherwise pass without
  // checking a message.
  ASSERT_FALSE(issues.empty());
  for (const auto& [message, type] : issues) {
    EXPECT_EQ(type, pmExpressionError) << message;
    EXPECT_TRUE(broken.FFatalErrors.contains(message)) << message;
  }
}

TEST_F(InitializationChecks, AGhostIsNeverInitializedNorReported) {
  TTestTable* table = AddTestTable("Orders", lu_test::uids::T1, 2);
  table->Initialize();
  auto ghost = std::make_unique<TTableItemGhost>(table);
  ghost->FName = "Lost";
  ghost->FUID = lu_test::uids::A;
  TTableItem* item = table->AddAttribute(std::move(ghost), false, false);
  // The error is put in by hand, so an empty result shows that the scan passes over the ghost, not
  // that there was nothing to report.
  item->FFatalErrors.insert("ghost error");
  ScanTableItemInitializationErrors(App, Report, true);
  EXPECT_TRUE(IssuesOf(lu_test::uids::A).empty());
  EXPECT_FALSE(item->Initialized());
}

TEST_F(InitializationChecks, ACancelEndsBothChecks) {
  TTestTable* table = AddTestTable("Orders", lu_test::uids::T1, 2);
  table->Initialize();
  AddExpression(*table, "Item", "1");
  ProgressManager().CancelFlag = true;
  TickCounter.fetch_add(1);
  // The flag outlives this test, so it is lowered on leaving the scope, even by an exception.
  // Otherwise later tests would run with a cancel pending.
  const lu::on_leave reset([] {
    ProgressManager().CancelFlag = false;
    TickCounter.fetch_add(1);
  });
  // The cancel must reach the caller as an exception and not end up as an issue or as a normal
  // return.
  EXPECT_THROW(ScanTableInitializationErrors(App, Report, false), QueryCanceledException);
  EXPECT_THROW(ScanTableItemInitializationErrors(App, Report, false), QueryCanceledException);
}

}  // namespace
