/*
 * Checks the HTML that FeedbackMailBody builds, compared character by character, and the path that
 * FeedbackDisplayPath gives for the active dashboard view. The path cases run in one test on one
 * application: each clears the navigation, lets Show build a menu with a board and its items, and
 * then compares the path.
 */
#include "application/requests/UFeedback.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/tables/TableTesting.h"
#include "views/UView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;

TEST(FeedbackMail, RowsAndBody) {
  EXPECT_EQ(FeedbackTableRow("User", "Ann"), R"(<tr><td valign ="top">User:</td><td>Ann</td></tr>)");
  // User text is escaped before its line feeds become breaks, so that it cannot add markup.
  EXPECT_EQ(FeedbackMailBody("<script>x</script>\nsecond", {{"User", "A & B"}, {"User Agent", "Moz\"illa"}}),
            R"(<div><table border="0">)"
            R"(<tr><td valign ="top">Feedback:</td><td>&lt;script&gt;x&lt;/script&gt;<br>second<br><br></td></tr>)"
            R"(<tr><td valign ="top">User:</td><td>A &amp; B</td></tr>)"
            R"(<tr><td valign ="top">User Agent:</td><td>Moz&quot;illa</td></tr>)"
            R"(</table></div>)");
}

// A dashboard in the menu "Sales" with its chart items; the first named item is the active one.
class FeedbackDisplayPathTest : public TableSetFixture {
 protected:
  void Show(const std::vector<std::string>& items) {
    TNavInfo& navigation = App.NavInfo();
    const TNavInfoGroup* menu = navigation.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
    // The board hangs under the tree node of the menu, which is looked up by the menu's FUID.
    TDashboard* board =
        navigation.AddDashboard("Board", "", navigation.FTree.FindNode(menu->FUID)->NodeId, TUID(0xB0A4D, 1));
    navigation.FDashboards.SetActiveDashboard(board);
    for (const std::string& name : items)
      board->AddDashboardItem(std::make_unique<TDashboardItemView>(board, name, dtCenterPane), TUID::TreeRootId());
    // With no items there is no front element to take, and no item becomes active, which the case
    // "no view" needs.
    if (!items.empty()) navigation.SetActiveDashboardItem(board->GetDashboardItems().front()->UID());
  }
};

TEST_F(FeedbackDisplayPathTest, TheNavigationDownToTheActiveView) {
  struct Case {
    const char* Name;
    std::vector<std::string> Items;
    std::string Path;
  };
  // The item's name follows the menu only if the board has several items and the name differs from
  // the menu's. The name "Board" is in no expected path.
  const std::vector<Case> cases = {
      {"no view", {}, "N/A"},
      {"the only item", {"Chart"}, "Sales"},
      {"one of two items", {"Chart", "Table"}, "Sales/Chart"},
      {"an item named as its menu", {"Sales", "Table"}, "Sales"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Show adds a menu "Sales" and a board with the same TUID every time, so the previous case
    // must be gone first.
    App.NavInfo().Clear();
    Show(c.Items);
    EXPECT_EQ(FeedbackDisplayPath(App), c.Path);
  }
}

}  // namespace
}  // namespace lu_test
