/*
 * Checks which texts ListApplicationStrings collects from an application: captions of attributes
 * that something displays, literals passed to translate or tr, and names of dashboard items,
 * menus, tabs and viewer groups. TStringsModel supplies a small application that the table of
 * rules rebuilds for each row and that the ApplicationStrings fixture inherits. The remaining
 * fixture uses joined tables to cover the groups offered to viewers. Beyond the contents, the
 * tests fix the order, the absence of duplicates, the logging of dangling references and the
 * restoring of the Opened flag.
 */
#include "application/document/UApplicationStrings.h"

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TTestTable;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;

// An application with a table "Orders" and a dashboard "Sales board".
struct TStringsModel {
  TStringsModel() {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    Orders = App.MultiDataSet().AddTable(std::make_unique<TTestTable>("Orders", TUID(0x10, 1), 1), TUID::TreeRootId(), 0);
    Board = App.NavInfo().AddDashboard("Sales board", "", TUID::TreeRootId(), TUID());
  }
  TApplication App{nullptr};
  // Borrowed pointer: the table is handed over to App as a unique_ptr, so it is valid only as long
  // as App keeps the table.
  TTable* Orders = nullptr;
  TDashboard* Board = nullptr;

  // Name and display name differ on purpose: finding "apple" in the list shows that the caption
  // was taken, not "apple_name". The new attribute is not displayed anywhere yet; a test has to
  // reference its UID for the caption to be listed.
  TAttributeExpression& AddExpression(const std::string& displayName, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(displayName + "_name");
    item->FDisplayName = displayName;
    item->SetExpression(text);
    return static_cast<TAttributeExpression&>(*Orders->AddAttribute(std::move(item), false, false));
  }
  TDashboardItemView& AddChart(const std::string& name) {
    auto item = std::make_unique<TDashboardItemView>(Board, name, dtCenterPane);
    return static_cast<TDashboardItemView&>(*Board->AddDashboardItem(std::move(item), TUID::TreeRootId()));
  }
};

class ApplicationStrings : public testing::Test, protected TStringsModel {};

std::vector<std::string> Sorted(std::vector<std::string> texts) {
  std::sort(texts.begin(), texts.end());
  return texts;
}

// Each row builds on a fresh model.
TEST(ApplicationStringsRules, ListingRules) {
  // Listed and NotListed are partial: other texts of the application may appear without failing
  // the row.
  struct Row {
    const char* Name;
    std::function<void(TStringsModel&)> Build;
    std::vector<std::string> Listed;
    std::vector<std::string> NotListed;
  };
  const std::vector<Row> rows = {
      {"UnshownAttributeKeepsItsTranslateTexts",
       [](TStringsModel& f) {
         // The caption stays out because nothing displays the attribute, yet its expression is
         // still searched. The four spaces are a plain literal outside translate, so they are left
         // out too.
         f.AddExpression("Unshown", "translate('expression text1') + '    ' + translate('expression text2')");
       },
       {"expression text1", "expression text2"},
       {"Unshown", "    "}},
      {"TrLiteral", [](TStringsModel& f) { f.AddExpression("Unshown", "tr('Short form')"); }, {"Short form"}, {}},
      {"ShownByAViewLevel",
       [](TStringsModel& f) {
         // The expression "1" holds no text to translate, so the caption can reach the list only
         // through the level's reference to the UID.
         const TUID uid = f.AddExpression("Level attribute", "1").UID();
         f.AddChart("Chart").FView->GetLevels().front()->InternalAttribute.UID = uid;
       },
       {"Level attribute", "Chart"},
       {}},
      {"ShownByTheViewerList",
       [](TStringsModel& f) {
         f.Orders->FViewerAttributesList.emplace_back(f.AddExpression("In the viewer", "1").UID(), "");
       },
       {"In the viewer"},
       {}},
      {"ShownByTheFilterBars",
       [](TStringsModel& f) {
         f.Board->FiltersTop.FiltersList.push_back({{f.AddExpression("Top filter", "1").UID(), ""}});
         f.Board->FiltersRight.FiltersList.push_back({{f.AddExpression("Right filter", "1").UID(), ""}});
         f.AddChart("Chart").FiltersHeader.FiltersList.push_back({{f.AddExpression("Header filter", "1").UID(), ""}});
       },
       {"Top filter", "Right filter", "Header filter"},
       {}},
      {"ShownAsAProcessGraphsCaseAttribute",
       [](TStringsModel& f) {
         auto graph = std::make_unique<TDashboardItemProcessGraph>(f.Board, "Graph", dtCenterPane, f.Orders->UID());
         // The case attribute is set before the graph is moved into the dashboard, since the local
         // pointer is null afterwards.
         graph->Settings->EventLogSettings.CaseId = {f.AddExpression("Case attribute", "1").UID(), ""};
         f.Board->AddDashboardItem(std::move(graph), TUID::TreeRootId());
       },
       {"Case attribute", "Graph"},
       {}},
      {"AShownSwitchIsNotListed",
       [](TStringsModel& f) {
         // The switch is referenced from the viewer list exactly like the attribute in the row
         // above that is listed. Being displayed is therefore not enough; the kind of item counts
         // as well.
         auto item = std::make_unique<TTableItemSwitch>(nullptr);
         item->SetName("switch");
         item->FDisplayName = "Shown switch";
         const TUID uid = f.Orders->AddAttribute(std::move(item), false, false)->UID();
         f.Orders->FViewerAttributesList.emplace_back(uid, "");
       },
       {},
       {"Shown switch"}},
      {"HeaderlessElementHasNoName",
       [](TStringsModel& f) {
         f.AddChart("With header");
         f.AddChart("Without header").showheader = false;
       },
       {"With header"},
       {"Without header"}},
      {"MenusAndTabs",
       [](TStringsModel& f) {
         f.App.NavInfo().AddGroup("Reports menu", niDashboardMenu, TUID::TreeRootId());
         f.App.NavInfo().AddGroup("Overview tab", niDashboardTab, TUID::TreeRootId());
       },
       {"Reports menu", "Overview tab", "New menu", "New tab"},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TStringsModel model;
    row.Build(model);
    const std::vector<std::string> texts = ListApplicationStrings(model.App);
    for (const std::string& text : row.Listed) EXPECT_THAT(texts, Contains(text));
    for (const std::string& text : row.NotListed) EXPECT_THAT(texts, Not(Contains(text)));
    // These three checks hold for every row. adjacent_find sees only neighbouring duplicates, so
    // it proves uniqueness only together with the sorted order checked here.
    EXPECT_EQ(texts, Sorted(texts));
    EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()), texts.end());
    EXPECT_THAT(texts, Not(Contains("")));
  }
}

TEST_F(ApplicationStrings, SortedByBytesOnceEach) {
  Orders->FViewerAttributesList.emplace_back(AddExpression("apple", "1").UID(), "");
  Orders->FViewerAttributesList.emplace_back(AddExpression("Zebra", "1").UID(), "");
  // "apple" now has two sources, a displayed caption and a translate literal, and must still be
  // listed once.
  AddExpression("", "translate('apple') + translate('')");
  const std::vector<std::string> texts = ListApplicationStrings(App);
  const auto zebra = std::find(texts.begin(), texts.end(), "Zebra");
  const auto apple = std::find(texts.begin(), texts.end(), "apple");
  ASSERT_NE(zebra, texts.end());
  ASSERT_NE(apple, texts.end());
  // Bytes are compared, not letters: 'Z' is 0x5A and 'a' is 0x61, so "Zebra" comes before "apple".
  EXPECT_LT(zebra, apple);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "apple"), 1);
}

TEST_F(ApplicationStrings, ADanglingReferenceIsLoggedOnce) {
  const TUID missing(0x77, 0x88);
  Board->FiltersTop.FiltersList.push_back({{missing, ""}});
  AddChart("Chart").FiltersHeader.FiltersList.push_back({{missing, ""}});
  std::vector<std::string> texts;
  const std::string log = lu_test::CapturedStderr([&] { texts = ListApplicationStrings(App); });
  const std::string line = "Error: table item reference not found: " + missing.ToString();
  EXPECT_THAT(log, HasSubstr(line));
  // Equal first and last positions mean one occurrence, although two filter lists refer to the
  // missing UID. The HasSubstr check is needed beside it, because both searches would also agree,
  // on npos, if the line were absent.
  EXPECT_EQ(log.find(line), log.rfind(line));
  EXPECT_THAT(texts, Contains("Chart"));
}

// An item whose serialisation fails, to see the flag restored on the way out.
struct TFailingItem : lu_test::TTestItem {
  using TTestItem::TTestItem;
  void tofromXML(const TLoadSave&, const TBXMLNodePtr&) override { throw std::runtime_error("scan failed"); }
};

TEST_F(ApplicationStrings, TheOpenedFlagIsRestored) {
  // Both values are tried, since a scan that simply left the flag at a fixed value would pass with
  // one of them.
  for (const bool opened : {true, false}) {
    App.Opened = opened;
    ListApplicationStrings(App);
    EXPECT_EQ(App.Opened, opened);
  }
  // The exception leaves the scan midway, so a reset placed only at its normal end would be
  // skipped. The flag has to be restored during unwinding as well.
  Orders->AddAttribute(std::make_unique<TFailingItem>("failing"), false, false);
  App.Opened = true;
  EXPECT_THROW(ListApplicationStrings(App), std::runtime_error);
  EXPECT_TRUE(App.Opened);
}

// Two joined tables whose attributes are offered to end users on a dashboard's item.
class ApplicationStringsOfFilterGroups : protected lu_test::SeededUIDs,
                                         protected lu_test::ScratchCoreBase,
                                         public lu_test::JoinFixture {
 protected:
  // Relies on the order of the base classes: ScratchCoreBase is constructed before JoinFixture, so
  // ScratchCore already exists when its pointer is passed on.
  ApplicationStringsOfFilterGroups() : JoinFixture(ScratchCore.get()) {}
  void SetUp() override {
    JoinFixture::SetUp();
    for (TTableItem* item : std::vector<TTableItem*>{Color, Amount, Activity}) {
      item->SetDisplayName(item->Name());
      DataSet.AddToAttributeUIDCache(item);
      item->EnsureInitialized();
      // Puts the attribute on its own table's viewer list, which is what makes its caption a
      // candidate for the list.
      item->Table()->FViewerAttributesList.emplace_back(item->UID(), item->Name());
    }
    TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    board->AddDashboardItem(std::make_unique<TDashboardItemHTMLExpression>(board, "Item", dtCenterPane, Cases->UID()),
                            TUID::TreeRootId());
  }
};

TEST_F(ApplicationStringsOfFilterGroups, TheViewersGroupCaptionsAreListed) {
  auto group = std::make_unique<TAttributeGroup>();
  group->FUID = TUID(0x6A, 1);
  group->Name = "Money matters";
  group->DisplayInViewer = true;
  Cases->FAttributeGroups.Add(std::move(group));
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 1), glAttributeGroup, TUID(0x6A, 1));
  // The last argument is the UID of the parent tree node (0x6B, 1), not that of the group (0x6A,
  // 1) which the node stands for. This places Amount inside the viewer group.
  lu_test::AddTreeNode(*Cases, TUID(0x6B, 3), glAttribute, Amount->UID(), TUID(0x6B, 1));
  const std::vector<std::string> texts = ListApplicationStrings(App);
  EXPECT_THAT(texts, Contains("Money matters"));
  EXPECT_THAT(texts, Contains("Amount"));
}

// An attribute outside a viewer group is captioned by its table in the panel; table names are no
// translatable texts of the application.
TEST_F(ApplicationStringsOfFilterGroups, TheTableCaptionOfUngroupedAttributesIsNotListed) {
  const std::vector<std::string> texts = ListApplicationStrings(App);
  // Finding "Amount" shows that the attributes were reached, so the missing table names below are
  // not just the result of an empty scan.
  EXPECT_THAT(texts, Contains("Amount"));
  EXPECT_THAT(texts, Not(Contains("Cases")));
  EXPECT_THAT(texts, Not(Contains("Events")));
}

}  // namespace
