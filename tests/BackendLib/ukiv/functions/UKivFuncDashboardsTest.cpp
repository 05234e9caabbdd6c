/*
 * Checks the expression functions that refer to dashboards, dashboard items, tables and
 * navigation. A fixture builds a small navigation tree. Most tests pass an expression text to Run,
 * which compiles it against the Orders table, evaluates it and returns the value together with the
 * messages. References come back as marked UIDs, so expected values are built from the UIDs of the
 * live objects rather than written out. The last tests leave evaluation aside and convert
 * expression text between its internal and display forms while objects are renamed or missing.
 */
#include "ukiv/functions/UKivFuncDashboards.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivTokensText.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::Contains;
using testing::ElementsAre;

namespace {

// Supplies the one override these tests need to create an item, an empty filter list. The
// inherited constructors let make_unique pass the dashboard, name and pane straight through.
class TPlainItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

// Puts the same two-character marker, escape plus kind, on both sides of the UID text. For kind
// 'D' and a UID printed as X the result is ESC D X ESC D.
std::string Marked(char kind, const TUID& uid) {
  // The braces matter: they make a string of these two characters, while parentheses would read
  // the escape as a count and give 27 copies of kind.
  const std::string marker{'\x1b', kind};
  return marker + uid.ToString() + marker;
}

// A menu "Sales" with a tab "Detail" that holds the dashboard "Lines" (internal name "lines") with the
// items "Chart" and "Notes", the table "Orders".
class KivDashboardFunctions : protected lu_test::SeededUIDs, public lu_test::KivTableFixture {
 protected:
  // These pointers do not own anything. SetUp fills them anew for each test, and the item "Notes"
  // gets none because no test addresses it directly.
  TTable* Orders = nullptr;
  TDashboard* Lines = nullptr;
  TDashboardItem* Chart = nullptr;

  void SetUp() override {
    KivTableFixture::SetUp();
    Orders = AddKivTable("Orders", {{"Amount", adtInteger, {"1", "2"}}});
    TNavInfo& nav = App.NavInfo();
    TNavInfoGroup* menu = nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    // AddGroup wants the parent's tree node id, not its UID, so the menu's node is looked up
    // first. The dashboard is hung below the tab in the same way.
    TNavInfoGroup* tab = nav.AddGroup("Detail", niDashboardTab, nav.FTree.FindNode(menu->FUID)->NodeId);
    Lines = nav.AddDashboard("Lines", "lines", nav.FTree.FindNode(tab->FUID)->NodeId, TUID());
    // Ownership of the item moves into the dashboard, and the returned pointer is kept for later
    // access.
    Chart = Lines->AddDashboardItem(std::make_unique<TPlainItem>(Lines, "Chart", dtCenterPane), TUID::TreeRootId());
    // Item references are resolved by this ID, not by the name given at construction: a later test
    // makes "Chart" ambiguous through SetID alone.
    Chart->SetID("Chart");
    Lines->AddDashboardItem(std::make_unique<TPlainItem>(Lines, "Notes", dtCenterPane), TUID::TreeRootId());
    // currentdashboard and visibledashboarditems are answered from the active dashboard, so it has
    // to be set before they are evaluated.
    nav.FDashboards.SetActiveDashboard(Lines);
  }

  // Compiles afresh on each call. Passing false for viewScope leaves the set of available scopes
  // empty, which makes the scope-bound functions report that they are not allowed.
  TKivEvaluation Run(const std::string& text, bool viewScope = true) {
    lu_test::KivOptions options;
    // The set is a bit mask indexed by scope number: a scope numbered 3 would give 1 << 3 = 8.
    const uint32_t view = 1u << TKivAvailableScopes(ssViewExpressions).ToInt();
    options.Settings = TExpressionStringSettings(eslBoth, ertAny,
                                                 TKivAvailableScopesSet::FromBits(viewScope ? view : 0), genNoHTML);
    auto kiv = Compile(text, {Orders}, options);
    return EvaluateKiv(*kiv);
  }
};

TEST_F(KivDashboardFunctions, NameDashboardsItemsAndTablesByMarkedUIDs) {
  EXPECT_EQ(Run("dashboard(Lines)").Value, Marked('D', Lines->UID()));
  EXPECT_EQ(Run("dashboarditem(Chart)").Value, Marked('S', Chart->UID()));
  EXPECT_EQ(Run("dashboarditem(lines.Chart)").Value, Marked('S', Chart->UID()));
  EXPECT_EQ(Run("tableuid(Orders)").Value, Marked('T', Orders->UID()));
  EXPECT_EQ(Run("currentdashboard").Value, Marked('D', Lines->UID()));
  // Position 0 means the joined list starts with the chart. What follows is left open, since
  // "Notes" is on the dashboard too.
  EXPECT_EQ(Run("jointext(visibledashboarditems)").Value.find(Marked('S', Chart->UID())), 0u);
  // A marked text names the dashboard after it is renamed.
  const std::string stored = Run("dashboard(Lines)").Value;
  // The stored mark carries the UID, which a rename leaves alone, so the lookup gives the same
  // mark again.
  App.NavInfo().RenameItem(Lines->UID(), "Renamed");
  EXPECT_EQ(Run("dashboard(" + stored + ")").Value, stored);
}

TEST_F(KivDashboardFunctions, ReportsWhatIsNotFound) {
  EXPECT_THAT(Run("dashboard(Nowhere)").Messages, Contains("Dashboard not found."));
  EXPECT_THAT(Run("dashboarditem(Nothing)").Messages, Contains("Dashboard item not found or not unique."));
  EXPECT_THAT(Run("tableuid(NoTable)").Messages, Contains("Table not found."));
  EXPECT_THAT(Run("dashboard(1 + 1)").Messages, Contains("argument not valid."));
  EXPECT_THAT(Run("currentdashboard", false).Messages, Contains("Use of \"currentdashboard\" function not allowed here."));
  EXPECT_THAT(Run("count(visibledashboarditems)", false).Messages,
              Contains("Use of \"visibledashboarditems\" function not allowed here."));
  // Wrapping the call in nooptimize must not hide the message.
  for (const char* text : {"baseuid('x')", "nooptimize(baseuid('x'))"})
    EXPECT_THAT(Run(text).Messages, Contains("cannot find attribute.")) << text;
  // Two parameters are a first text and half a pair. The next case has three, so its count is
  // right and the non-constant second parameter is what gets reported.
  EXPECT_THAT(Run("tr('a', 'b')").Messages, Contains("Invalid number of parameters, expected an odd amount."));
  EXPECT_THAT(Run("tr('a', 'b' + 'c', 'd')").Messages, Contains("translate even parameter should be constant strings."));
  EXPECT_THAT(Run("uid(1)").Messages, Contains("Argument should be an attribute."));
}

// The path runs from the outermost group inwards and ends with the internal name "lines", even
// when the dashboard was looked up as "Lines". A string argument still works but adds the
// deprecation message.
TEST_F(KivDashboardFunctions, DashboardPathListsTheGroupsThenTheInternalName) {
  EXPECT_EQ(Run("jointext(dashboardpath(dashboard(Lines)))").Value, "Sales, Detail, lines");
  const TKivEvaluation byName = Run("jointext(dashboardpath('Lines'))");
  EXPECT_EQ(byName.Value, "Sales, Detail, lines");
  EXPECT_THAT(byName.Messages,
              Contains("'dashboardpath' with string argument is deprecated. Use a dashboard UID (see 'dashboard') "
                       "instead."));
  EXPECT_THAT(Run("count(dashboardpath('Nowhere'))").Messages, Contains("Dashboard not found: Nowhere."));
}

// Each failed lookup adds its message; a second one of the same node is no broken invariant.
TEST_F(KivDashboardFunctions, DashboardPathNotFoundAgain) {
  lu_test::KivOptions options;
  options.Settings = TExpressionStringSettings(
      eslBoth, ertAny, TKivAvailableScopesSet::FromBits(1u << TKivAvailableScopes(ssViewExpressions).ToInt()),
      genNoHTML);
  // Compiled once outside the loop so that both passes evaluate the same nodes; Run would build
  // new ones each time.
  auto kiv = Compile("count(dashboardpath('Nowhere'))", {Orders}, options);
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    const TKivEvaluation result = EvaluateKiv(*kiv);
    // A failed lookup yields an empty list, so the count is 0 and evaluation still completes.
    EXPECT_EQ(result.Value, "0");
    EXPECT_THAT(result.Messages, Contains("Dashboard not found: Nowhere."));
  }
}

// An even count is reported, and the other parameters are still checked.
TEST_F(KivDashboardFunctions, TranslateChecksEveryParameter) {
  // Two parameters give the even count, and 'a' + 'b' is not a constant string. Both messages must
  // come from this one run.
  const TKivEvaluation result = Run("tr('a' + 'b', 'c')");
  EXPECT_THAT(result.Messages, Contains("Invalid number of parameters, expected an odd amount."));
  EXPECT_THAT(result.Messages, Contains("translate only works on constant strings."));
}

// A first parameter that is no text names its own kind first, then "string"; a special value is no text.
TEST_F(KivDashboardFunctions, TranslateNamesTheKindsOfAFirstParameterThatIsNoText) {
  // Each also accepts an empty list, so the Contains check on the next line is what proves that a
  // message was given.
  EXPECT_THAT(Run("tr(5)").Messages, testing::Each(testing::EndsWith("Incompatible types: \"integer\" and \"string\".")));
  EXPECT_THAT(Run("tr(5)").Messages, Contains("<5> Incompatible types: \"integer\" and \"string\"."));
  EXPECT_THAT(Run("tr(NULL)").Messages, Contains(testing::EndsWith("Incompatible types: \"SpecialValue\" and \"string\".")));
}

TEST_F(KivDashboardFunctions, ContextValuesOutsideTheirContext) {
  EXPECT_EQ(Run("currentdashboarditem").Value, "scope not part of a dashboard item.");
  EXPECT_EQ(Run("dashboarditemname").Value, "scope not part of a dashboard item.");
  EXPECT_EQ(Run("overlayname").Value, "<none>");
  EXPECT_EQ(Run("overlayuid").Value, "<none>");
  EXPECT_EQ(Run("tr('Hello')").Value, "Hello");
  const std::string amount = Marked('A', AttributeOf(Orders, "Amount")->UID());
  // For an attribute of this plain table the base is the attribute itself, so its own mark comes
  // back.
  EXPECT_EQ(Run("baseuid(uid(Amount))").Value, amount);
}

}  // namespace

namespace {

// A name with more around it is no bare reference: refused at type determination, with no part of
// it typed as a value it does not have.
TEST_F(KivDashboardFunctions, RefuseAReferenceInsideAnExpression) {
  // The first two texts also put operators around the call, so the refusal has to surface from
  // inside a larger expression.
  for (const char* text : {"(NULL + dashboarditem(NULL + Chart) in visibledashboarditems)",
                           "(dashboarditem(Chart + NULL) in visibledashboarditems + NULL)", "dashboard(Lines + 'x')",
                           "tableuid(Orders + NULL)"})
    EXPECT_THAT(Run(text).Messages, Contains("argument not valid.")) << text;
}

TEST_F(KivDashboardFunctions, ThePathAndTheVisibleItemsOfTheNavigation) {
  // A marked UID written as a string literal is accepted as well as the result of dashboard().
  EXPECT_EQ(Run("jointext(dashboardpath('" + Marked('D', Lines->UID()) + "'), '-') = 'Sales-Detail-lines'").Value,
            "True");
  EXPECT_EQ(Run("(dashboarditem(Chart) in visibledashboarditems)").Value, "True");
  // An unknown item gives the message instead of merely testing as not in the list.
  EXPECT_THAT(Run("(dashboarditem(InexistentDashboard) in visibledashboarditems)").Messages,
              Contains("Dashboard item not found or not unique."));
}

// The display text of an item reference is qualified by the dashboard while another item has its name.
TEST_F(KivDashboardFunctions, ItemReferencesFollowRenames) {
  // The internal form puts the marked UID before the name and keeps the name behind it.
  const std::string internal = FormatForInternal("dashboarditem(Chart)", &DataSet, {}, 0, DefaultLoadSave(), nullptr);
  EXPECT_EQ(internal, "dashboarditem(" + Marked('S', Chart->UID()) + "Chart)");
  // 63 is binary 111111, which switches on the six lowest scope bits.
  const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genNoHTML);
  // Formats again at each call, so the checks below see the names as they are at that moment.
  const auto display = [&] { return FormatForDisplay(TExpressionString(settings, internal), &DataSet, {}, nullptr); };
  EXPECT_EQ(display(), "dashboarditem(Chart)");
  TDashboard* other = App.NavInfo().AddDashboard("Other", "other", TUID::TreeRootId(), TUID());
  TDashboardItem* twin =
      other->AddDashboardItem(std::make_unique<TPlainItem>(other, "Twin", dtCenterPane), TUID::TreeRootId());
  // Two items now share the ID, so the display text needs the prefix "lines."; the next SetID
  // removes the clash and the prefix with it.
  twin->SetID("Chart");
  EXPECT_EQ(display(), "dashboarditem(lines.Chart)");
  twin->SetID("New");
  EXPECT_EQ(display(), "dashboarditem(Chart)");
}

// A dashboard reference shows the dashboard's current internal name; one whose dashboard or item is
// gone shows a call that fails, and the log names it.
TEST_F(KivDashboardFunctions, DashboardReferencesFollowRenames) {
  const std::string internal = FormatForInternal("dashboard(lines)", &DataSet, {}, 0, DefaultLoadSave(), nullptr);
  EXPECT_EQ(internal, "dashboard(" + Marked('D', Lines->UID()) + "lines)");
  const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genNoHTML);
  const auto display = [&](const std::string& text) {
    return FormatForDisplay(TExpressionString(settings, text), &DataSet, {}, nullptr);
  };
  EXPECT_EQ(display(internal), "dashboard(lines)");
  // The stored text still says "lines", but the UID decides, so the display shows the new internal
  // name.
  Lines->InternalName = "overview";
  EXPECT_EQ(display(internal), "dashboard(overview)");
  // The broken-reference UID has its own, shorter message; a UID that simply matches no dashboard
  // gets the longer one and a log line.
  EXPECT_EQ(display("dashboard(" + Marked('D', TUID::BrokenReference()) + "lines)"),
            "dashboard(fatalerror('Dashboard was deleted'))");
  std::string shown;
  // CapturedStderr returns the log, so the display text leaves the lambda through the captured
  // variable.
  const std::string log = lu_test::CapturedStderr(
      [&] { shown = display("dashboard(" + Marked('D', TUID(0x99, 9)) + "lines)"); });
  EXPECT_EQ(shown, "dashboard(fatalerror('Dashboard was deleted, no mapping was applied'))");
  EXPECT_THAT(log, testing::HasSubstr("Error: Dashboard not found: "));
  // So does a reference to a dashboard item that is gone.
  const std::string itemLog = lu_test::CapturedStderr(
      [&] { shown = display("dashboarditem(" + Marked('S', TUID(0x99, 8)) + "Chart)"); });
  EXPECT_EQ(shown, "dashboarditem(fatalerror('Dashboard item was deleted, no mapping was applied'))");
  EXPECT_THAT(itemLog, testing::HasSubstr("Error: Dashboard item not found: "));
}

}  // namespace
