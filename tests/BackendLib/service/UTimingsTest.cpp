/*
 * Drives one timings log through nested items under a clock the tests set by hand, and compares
 * the tab-separated lines it writes. Opening an item pushes it on a stack and returns a guard;
 * resetting or destroying the guard writes the closing lines and pops the item. The duration of a
 * line runs from the line before it, so the order of clock steps and calls fixes the expected
 * numbers. Guards have to end innermost first, which local variables do by themselves because they
 * are destroyed in reverse order of declaration.
 */
#include "service/UTimings.h"

#include "fixtures/common/TextLines.h"
#include "fixtures/service/TimingsTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Expected in the id column of request lines, since StartRequest is given no object.
const std::string Empty = std::string(32, '0');
// Compared literally with the date column, so these tests depend on a fixed date and not on the
// real one.
const std::string Now = "2024-05-06 07:08:09";
const TUID D(0xD, 0xD00);
const TUID T(0x7, 0x700);

// The columns of a line, in order.
std::string Line(const std::vector<std::string>& columns) {
  // Tabs go between columns and not after the last, so an empty column still keeps its place:
  // {"a", "", "b"} gives "a\t\tb".
  std::string line;
  for (size_t i = 0; i < columns.size(); ++i) line += (i ? "\t" : "") + columns[i];
  return line;
}

// Undoes Line, so a test can check single columns by index. Empty columns have to survive the
// split, or the later indexes would shift.
std::vector<std::string> Columns(const std::string& line) { return lu_test::SplitAt(line, '\t'); }

class TimingsTest : public lu_test::TimingsFixture {
 protected:
  // A reference to the fixture's object, not a copy. The base class is constructed before this
  // member, so Timings() can be called here.
  TTimings& FTimings = Timings();
};

TEST_F(TimingsTest, OffWritesNothing) {
  // Without Start the calls return a null guard, so callers have to accept null and must not use
  // it unchecked.
  EXPECT_EQ(FTimings.StartRequest(), nullptr);
  EXPECT_EQ(FTimings.StartItem("x", tsTable, T, "table"), nullptr);
  FTimings.Lap("Other", "After request", "", "id");
  EXPECT_TRUE(FTimings.Lines.empty());
  EXPECT_TRUE(FTimings.ItemStack.empty());
}

// Walks through the whole life of three nested items. Opening writes one line; closing writes
// three: "stop" with the time since the previous line, "end" right after it with zero, and "Total"
// with the time of the item as a whole.
TEST_F(TimingsTest, NestedItemsWriteStartStopEndAndTotalLines) {
  const std::string D32 = D.ToString();
  const std::string T32 = T.ToString();
  FTimings.Start();
  AtMs(1);
  // The clock is at 1 ms here, yet the request's start line shows 0.000000: the request begins its
  // own measuring and does not count the time since Start.
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  AtMs(3);
  TTimingsItemGuardPtr dashboard = FTimings.StartItem("Sales", tsDashboard, D, "dashboard");
  AtMs(4);
  // The tab and the quote in the id come out as underscores, "id_x_"; a raw tab would split the
  // column in two. The line takes its indent and object id from the innermost open item, the
  // dashboard.
  FTimings.Lap("Other", "After step", "evt", "id\tx'");
  AtMs(6);
  TTimingsItemGuardPtr table = FTimings.StartItem("Orders", tsTable, T, "table");
  AtMs(10);
  // Closes the table at 10 ms after opening it at 6 ms, which gives 4 ms for both its stop line
  // and its total.
  table.reset();
  AtMs(15);
  dashboard.reset();
  AtMs(21);
  request.reset();
  const std::string n = "";
  // The duration is indented by two spaces per open item, and an item still counts itself while it
  // closes: two for the request, four for the dashboard, six for the table. Inner lines also
  // repeat the name and id of the dashboard around them.
  EXPECT_THAT(
      FTimings.Lines,
      ElementsAre(
          Line({n,           n, "Detail", n, n, Empty, Now, "  0.000000", "Request", n, "Request", "start", n, n,
                "[REQUEST]", n, n,        n, n, n,     n}),
          Line({n,       n, "Detail", n,   n, D32, Now, "    2.000000", "Dashboard", n, "Dashboard", "start", n, n,
                "Sales", n, "Sales",  D32, n, n,   n}),
          Line({n,       n, "Detail", n,   n, D32, Now, "    1.000000", "Dashboard", n, "Other", "After step", "evt", n,
                "id_x_", n, "Sales",  D32, n, n,   n}),
          Line({n,        n,        "Detail", n,   n, T32, Now, "      2.000000", "Table", n, "Table", "start", n, n,
                "Orders", "Orders", "Sales",  D32, n, T32, n}),
          Line({n,       n,   "Detail", n,       n,      T32, Now,      "      4.000000",
                "Table", n,   "Table",  "table", "stop", n,   "Orders", "Orders",
                "Sales", D32, n,        T32,     n}),
          Line({n,       n,   "Detail", n,       n,     T32, Now,      "      0.000000",
                "Table", n,   "Table",  "table", "end", n,   "Orders", "Orders",
                "Sales", D32, n,        T32,     n}),
          Line({n, n,        "Total", n,   n, T32, Now, "      4.000000", "Table", n, "Table", "table", n, "4.000000",
                n, "Orders", "Sales", D32, n, T32, n}),
          Line({n,           n,   "Detail",    n,           n,      D32, Now,     "    5.000000",
                "Dashboard", n,   "Dashboard", "dashboard", "stop", n,   "Sales", n,
                "Sales",     D32, n,           n,           n}),
          Line({n,           n,   "Detail",    n,           n,     D32, Now,     "    0.000000",
                "Dashboard", n,   "Dashboard", "dashboard", "end", n,   "Sales", n,
                "Sales",     D32, n,           n,           n}),
          // Exclusive 12 - 4 ms of the table inside it.
          Line({n,           n,   "Total",     n,           n, D32,         Now, "    8.000000",
                "Dashboard", n,   "Dashboard", "dashboard", n, "12.000000", n,   n,
                "Sales",     D32, n,           n,           n}),
          Line({n,           n, "Detail", n, n, Empty, Now, "  6.000000", "Request", n, "Request", "request", "stop", n,
                "[REQUEST]", n, n,        n, n, n,     n}),
          Line({n,           n, "Detail", n, n, Empty, Now, "  0.000000", "Request", n, "Request", "request", "end", n,
                "[REQUEST]", n, n,        n, n, n,     n}),
          // The request item never gets a child time.
          Line({n, n, "Total", n, n, Empty, Now, "  20.000000", "Request", n, "Request", "request", n, "20.000000",
                n, n, n,       n, n, n,     n})));
  EXPECT_TRUE(FTimings.ItemStack.empty());
}

// The dashboard is open from 0 to 10 ms. Its tables take 4 ms (1 to 5) and 3 ms (5 to 8), and its
// exclusive time comes out as 10 - 3 = 7 ms.
TEST_F(TimingsTest, TheLastChildSetsTheChildTimeOfItsParent) {
  FTimings.Start();
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  TTimingsItemGuardPtr dashboard = FTimings.StartItem("Sales", tsDashboard, D, "dashboard");
  AtMs(1);
  TTimingsItemGuardPtr first = FTimings.StartItem("First", tsTable, T, "table");
  AtMs(5);
  first.reset();
  TTimingsItemGuardPtr second = FTimings.StartItem("Second", tsTable, TUID(9, 9), "table");
  AtMs(8);
  second.reset();
  AtMs(10);
  dashboard.reset();
  // Replaced by the second table's 3 ms, not added to the first's 4 ms.
  const std::vector<std::string> total = Columns(FTimings.Lines.back());
  // Column 7 holds the exclusive time with its indent, column 13 the full time without one.
  EXPECT_EQ(total[7], "    7.000000");
  EXPECT_EQ(total[13], "10.000000");
}

TEST_F(TimingsTest, ItemsAndAttributesFillTheirColumns) {
  const TUID item(1, 0x11);
  const TUID attribute(2, 0x22);
  FTimings.Start();
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  TTimingsItemGuardPtr dashel = FTimings.StartItem("Chart 'A'", tsDashboardItem, item, "item");
  TTimingsItemGuardPtr attr = FTimings.StartItem("Amount", tsAttribute, attribute, "attribute");
  // The last line is the start of the attribute. It carries the chart's name and id as well,
  // because the columns are filled from the enclosing items and not just from the innermost one.
  const std::vector<std::string> c = Columns(FTimings.Lines.back());
  ASSERT_EQ(c.size(), 21u);
  EXPECT_EQ(c[3], "Amount");
  EXPECT_EQ(c[4], "Chart _A_");
  EXPECT_EQ(c[8], "Attribute");
  EXPECT_EQ(c[18], item.ToString());
  EXPECT_EQ(c[20], attribute.ToString());
}

// A call that names the object already on top of the stack returns null, writes no line and pushes
// nothing, so its time stays with the item that is open.
TEST_F(TimingsTest, AnItemForTheObjectOfTheInnermostItemIsNotOpened) {
  FTimings.Start();
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  // The request item has no object either.
  EXPECT_EQ(FTimings.StartItem("no object", tsOther, TUID(), "x"), nullptr);
  TTimingsItemGuardPtr table = FTimings.StartItem("Orders", tsTable, T, "table");
  const size_t lines = FTimings.Lines.size();
  EXPECT_EQ(FTimings.StartItem("Orders again", tsTable, T, "table"), nullptr);
  EXPECT_EQ(FTimings.Lines.size(), lines);
  // The request and the first table.
  EXPECT_EQ(FTimings.ItemStack.size(), 2u);
  // Not the innermost one: opened.
  TTimingsItemGuardPtr dashboard = FTimings.StartItem("Sales", tsDashboard, D, "dashboard");
  // T is open further down, but the dashboard is on top, so the item is opened. The returned guard
  // is a temporary and closes it again at the end of this statement.
  EXPECT_NE(FTimings.StartItem("Orders", tsTable, T, "table"), nullptr);
}

TEST_F(TimingsTest, AnItemWithoutNameIsNamedByItsKind) {
  FTimings.Start();
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  TTimingsItemGuardPtr table = FTimings.StartItem("", tsTable, T, "table");
  // The digits after the kind are left open, so the next check compares the column with the name
  // on the stack instead of a fixed text.
  EXPECT_THAT(FTimings.ItemStack.back().Name, testing::MatchesRegex("TableNoName[0-9]+"));
  EXPECT_EQ(Columns(FTimings.Lines.back())[14], FTimings.ItemStack.back().Name);
}

// A note takes the place of the id in the next line and is then used up. The id "TOTAL" turns the
// label into "Total" and leaves the id column empty, unless a note fills it.
TEST_F(TimingsTest, IdColumnTotalsAndNotes) {
  const struct {
    const char* name;
    std::string note;
    std::string id;
    const char* label;
    const char* idColumn;
  } cases[] = {
      {"plain", "", "abc", "Detail", "abc"},
      {"total", "", "TOTAL", "Total", ""},
      {"noteReplacesId", "my note", "abc", "Detail", "my note"},
      {"noteOnTotal", "my note", "TOTAL", "Total", "my note"},
      {"noteEqualToId", "abc", "abc", "Detail", "abc"},
      {"cleaned", "", "a\tb\"c'd\re\nf", "Detail", "a_b_c_d_e_f"},
  };
  for (const auto& c : cases) {
    // The cases share one object, so lines of the previous case have to go before the count of two
    // can hold.
    FTimings.Lines.clear();
    FTimings.Note = c.note;
    FTimings.AddLine(1.5, -1, "k", "n", "e", c.id);
    // Written without setting a note again: had the first note survived, it would show up here
    // instead of "next".
    FTimings.AddLine(1.5, -1, "k", "n", "e", "next");
    ASSERT_EQ(FTimings.Lines.size(), 2u) << c.name;
    const std::vector<std::string> first = Columns(FTimings.Lines[0]);
    EXPECT_EQ(first[2], c.label) << c.name;
    EXPECT_EQ(first[14], c.idColumn) << c.name;
    EXPECT_EQ(Columns(FTimings.Lines[1])[14], "next") << c.name;
    EXPECT_TRUE(FTimings.Note.empty()) << c.name;
  }
}

// AddLine writes even though Start was not called, and with an empty stack the duration has no
// indent and the object id is empty.
TEST_F(TimingsTest, RunColumnsAndNumbers) {
  FTimings.RunId = "run\t1";
  FTimings.RunName = "My 'app'";
  FTimings.Phase = "Open \"project\"";
  FTimings.AddLine(0.0001234, 0, "kind\t", "na'me", "ev\"ent", "id");
  FTimings.AddLine(2, 1234.5, "k", "n", "e", "id");
  const std::vector<std::string> first = Columns(FTimings.Lines[0]);
  ASSERT_EQ(first.size(), 21u);
  EXPECT_EQ(first[0], "run_1");
  // The run name is written as it is.
  EXPECT_EQ(first[1], "My 'app'");
  EXPECT_EQ(first[5], "");
  EXPECT_EQ(first[6], Now);
  // Six decimals: 0.0001234 is cut to 0.000123.
  EXPECT_EQ(first[7], "0.000123");
  EXPECT_EQ(first[9], "Open _project_");
  EXPECT_EQ(first[10], "kind_");
  EXPECT_EQ(first[11], "na_me");
  EXPECT_EQ(first[12], "ev_ent");
  // A total of zero is still a value and gets written.
  EXPECT_EQ(first[13], "0.000000");
  EXPECT_EQ(Columns(FTimings.Lines[1])[13], "1234.500000");
}

TEST_F(TimingsTest, ALineThatCannotBeBuiltIsWrittenAsError) {
  // Pushed straight onto the stack, with a cast to get 99 past the enum, so that AddLine meets a
  // kind it cannot turn into columns.
  FTimings.ItemStack.push_back({0, 0, "bad", TTimingsStackType(static_cast<TTimingsStackTypeDef>(99)), T});
  FTimings.Note = "note";
  FTimings.AddLine(1, -1, "k", "n", "e", "id");
  // The single word replaces the whole line, so a reader of the log cannot count on 21 columns in
  // each one.
  EXPECT_THAT(FTimings.Lines, ElementsAre("Error"));
}

TEST_F(TimingsTest, TheLineSinkCanBeRedirectedOrDropped) {
  std::vector<std::string> other;
  FTimings.LineSink = &other;
  FTimings.AddLine(1, -1, "k", "n", "e", "id");
  // With a null sink the line is dropped. It also ends the use of the local vector before that
  // goes out of scope, while the log object lives on in the fixture.
  FTimings.LineSink = nullptr;
  FTimings.AddLine(1, -1, "k", "n", "e", "id");
  EXPECT_EQ(other.size(), 1u);
  EXPECT_TRUE(FTimings.Lines.empty());
}

TEST_F(TimingsTest, StopWritesItsLineAndLeavesOpenItemsSilent) {
  FTimings.Start();
  AtMs(2);
  // Starting again keeps the mark.
  FTimings.Start();
  TTimingsItemGuardPtr request = FTimings.StartRequest();
  TTimingsItemGuardPtr table = FTimings.StartItem("Orders", tsTable, T, "table");
  AtMs(7);
  FTimings.Stop({}, nullptr, false);
  const std::vector<std::string> stop = Columns(FTimings.Lines.back());
  // From the table's start line at 2 ms to Stop at 7 ms. The four spaces show that both items
  // still count as open.
  EXPECT_EQ(stop[7], "    5.000000");
  EXPECT_EQ(stop[10], "Stop");
  EXPECT_EQ(stop[11], "Timings");
  EXPECT_EQ(stop[14], "");
  const size_t lines = FTimings.Lines.size();
  // Guards may outlive Stop: they then write nothing and leave their items on the stack.
  table.reset();
  request.reset();
  EXPECT_EQ(FTimings.Lines.size(), lines);
  EXPECT_EQ(FTimings.ItemStack.size(), 2u);
  FTimings.Start();
  TTimingsItemGuardPtr next = FTimings.StartRequest();
  // The two abandoned items are gone once the next run has opened its request.
  EXPECT_EQ(FTimings.ItemStack.size(), 1u);
}

// The guard is used up by the failed close, but the item stays. In the first case the dashboard is
// closed below the inner item; in the second a request is closed on top of the stack with two
// items beneath it.
TEST_F(TimingsTest, EndingAnItemOutOfOrderIsReportedAndKeepsTheStack) {
  const struct {
    const char* name;
    TTimingsStackType innerKind;
    const char* report;
  } cases[] = {
      {"outerBeforeInner", tsTable, "Assertion failed: ID == ItemStack.back().ItemId."},
      {"requestNotAlone", tsRequest, "Assertion failed: ItemStack.size() == 1."},
  };
  for (const auto& c : cases) {
    FTimings.Start();
    TTimingsItemGuardPtr request = FTimings.StartRequest();
    TTimingsItemGuardPtr dashboard = FTimings.StartItem("Sales", tsDashboard, D, "dashboard");
    TTimingsItemGuardPtr inner = FTimings.StartItem("Inner", c.innerKind, T, "inner");
    TTimingsItemGuardPtr& wrong = c.innerKind == tsRequest ? inner : dashboard;
    // The report goes to the error stream and the program runs on, so the text has to be captured
    // there.
    testing::internal::CaptureStderr();
    wrong.reset();
    EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr(c.report)) << c.name;
    EXPECT_EQ(FTimings.ItemStack.size(), 3u) << c.name;
    // Silences the guards that are still alive at the end of the loop body, and lets the next case
    // build its stack of three from empty.
    FTimings.Stop({}, nullptr, false);
  }
}

// The order in the braces does not matter: {diTree, diRecords} lists diRecords first. Each name is
// followed by a comma and a space, the last one too.
TEST(DashboardItemDifferencesText, NamesTheMembersInValueOrder) {
  EXPECT_EQ(DashboardItemDifferencesText({}), "");
  EXPECT_EQ(DashboardItemDifferencesText({diTree, diRecords}), "diRecords, diTree, ");
  EXPECT_EQ(DashboardItemDifferencesText({diReusedRenderer, diJSON}), "diJSON, diReusedRenderer, ");
}

}  // namespace
}  // namespace DudizezAzevoz
