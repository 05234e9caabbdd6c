// Expressions over application state, first part: the namespace's one test case, the maps, the date
// of a table's data source, and the dashboard functions with the display of dashboard-item references.
#include "test/UTestExpressionsWithState.h"

#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeMap.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <stdexcept>

namespace DudizezAzevoz::UTestExpressionsWithState {

namespace {

// How internal text marks a reference: the escape character and the kind's letter.
std::string Marked(char kind, const TUID& uid) {
  const std::string mark = std::string("\033") + kind;
  return mark + uid.ToString() + mark;
}

}  // namespace

MyTester::~MyTester() = default;

TExpressionStringSettings MyTester::AllScopesSettings() {
  TKivAvailableScopesSet scopes;
  for (TKivAvailableScopes scope : {ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize})
    scopes.Include(scope);
  return TExpressionStringSettings(eslScalar, ertAny, scopes, genNoHTML);
}

void MyTester::SetupTableT1() {
  NewApplication();
  // Set again after NewApplication, so that T1 points to the table of the current application and
  // not to one from an earlier case function.
  T1 = CreateEditTable("T1", {"A1"});
}

// Needs T1 with A1, so SetupTableT1 comes first. The order in which clusters are added matters,
// since some overlap on purpose and TestMaps expects the earlier one to win.
void MyTester::SetupMaps() {
  NewAttribute("T1:A1", "A1_map", "map");
  // Leaves the map with just the clusters added below, whatever a new map starts with.
  ClearMapClusters("T1:A1_map");
  AddMapCluster("T1:A1_map", "Cat1");
  AddClusterStrings("T1:A1_map", "Cat1", "c1s1");
  AddClusterStrings("T1:A1_map", "Cat1", "c1s2");
  AddMapCluster("T1:A1_map", "Cat2");
  AddClusterStrings("T1:A1_map", "Cat2", "c2s1");
  AddRangeCluster("T1:A1_map", "Range1");
  // The range 1 to 3 also covers the "3" of Cat3, which is added later, so '3' must map to Range1.
  // '4' lies outside it and reaches Cat4.
  SetRangeBounds("T1:A1_map", "Range1", int64_t{1}, int64_t{3});
  AddMapCluster("T1:A1_map", "Cat3");
  AddClusterStrings("T1:A1_map", "Cat3", "3");
  AddMapCluster("T1:A1_map", "Cat4");
  AddClusterStrings("T1:A1_map", "Cat4", "4");

  NewAttribute("T1:A1", "A1_map2", "map");
  ClearMapClusters("T1:A1_map2");
  AddMapCluster("T1:A1_map2", "map2Cat1");
  AddClusterStrings("T1:A1_map2", "map2Cat1", "c1s1");
  AddClusterStrings("T1:A1_map2", "map2Cat1", "c1s2");
  AddMapCluster("T1:A1_map2", "map2Cat2");
  AddClusterStrings("T1:A1_map2", "map2Cat2", "c2s1");

  // Kept in a field because TestMaps switches its case sensitivity between checks.
  A1_mapCase = lu::assert_cast<TAttributeMap>(NewAttribute("T1:A1", "A1_mapCase", "map"));
  ClearMapClusters("T1:A1_mapCase");
  // Range1 and Range2 overlap only when case is ignored: 'b' then lies in both B to D and a to c.
  // With case respected it lies in a to c alone.
  for (const auto& [name, minimum, maximum] :
       {std::tuple{"Range1", "B", "D"}, std::tuple{"Range2", "a", "c"}, std::tuple{"Range3", "E", "J"}}) {
    AddRangeCluster("T1:A1_mapCase", name);
    SetRangeBounds("T1:A1_mapCase", name, std::string(minimum), std::string(maximum));
  }
}

void MyTester::TestMaps() {
  SetupTableT1();
  SetupMaps();
  StartTest("Test maps");
  StartSubTest("Test applymap");
  for (const char* text :
       {"applymap(uid(A1_map), 'c1s1') = 'Cat1'", "applymap(uid(A1_map), 'c1s2') = 'Cat1'",
        "applymap(uid(A1_map), 'c2s1') = 'Cat2'", "applymap(uid(A1_map), 'c2s1') <> 'Cat1'",
        "applymap(uid(A1_map), 'doesnotexist') <> 'Cat1'", "applymap(uid(A1_map), '1') = 'Range1'",
        "applymap(uid(A1_map), '3') <> 'Cat3'", "applymap(uid(A1_map), '3') = 'Range1'",
        "applymap(uid(A1_map), '4') = 'Cat4'", "applymap(uid(A1_map2), 'c1s1') = 'map2Cat1'",
        "applymap(uid(A1_map2), 'c1s2') = 'map2Cat1'", "applymap(uid(A1_map2), 'c2s1') = 'map2Cat2'"})
    ExpectTrue(text);
  // Without case, 'b' fits Range1 and Range2 and the first one wins; 'e' falls within E to J.
  A1_mapCase->SetCaseSensitive(false);
  for (const char* text : {"applymap(uid(A1_mapCase), 'b') = 'Range1'", "applymap(uid(A1_mapCase), 'B') = 'Range1'",
                           "applymap(uid(A1_mapCase), 'e') = 'Range3'"})
    ExpectTrue(text);
  // The same map gives other results now: 'b' moves to Range2, and 'e' fits no range, for which
  // applymap gives an empty text.
  A1_mapCase->SetCaseSensitive(true);
  for (const char* text : {"applymap(uid(A1_mapCase), 'b') = 'Range2'", "applymap(uid(A1_mapCase), 'B') = 'Range1'",
                           "applymap(uid(A1_mapCase), 'e') = ''"})
    ExpectTrue(text);
  StartSubTest("Test inversemap");
  ExpectTrue("listequal(inversemap(uid(A1_map), 'Cat1'), ['c1s1', 'c1s2'])");
  ExpectTrue("listequal(inversemap(uid(A1_map), 'Cat2'), ['c2s1'])");
}

void MyTester::TestDateTimeActiveDatasource() {
  NewApplication();
  T1 = CreateEditTable("T1", {"A1"});
  ExpectTrue("applicationname = ''");
  // The state before a stamp is set; the check after SetCreationStamp shows that the value follows
  // the table.
  ExpectTrue("datetimeactivedatasource = 0");
  TDateTime date = 0;
  // Throws on a failed encoding, so the check below can't go on with the initial date of 0.
  if (!TryEncodeDate(2016, 1, 3, date)) throw lu::parse_error("invalid EncodeDate");
  T1->SetCreationStamp(date);
  ExpectTrue("datetimeactivedatasource = date( 2016, 1, 3 )");
}

void MyTester::TestDashboardFunctions() {
  SetupTableT1();
  TNavInfo& nav = FApplication->NavInfo();
  TNavInfoGroup* menu = nav.AddGroup("New menu", niDashboardMenu, TUID::TreeRootId());
  const TSmallGroupedListItem* rootNode = nav.FTree.FindNode(TUID::TreeRootId());
  // Moves the menu group behind the root node, and only if the root is itself a group; otherwise
  // the tree stays as AddGroup left it.
  if (rootNode && rootNode->Type == glNavinfoGroup)
    nav.FTree.DragNode(nav.FTree.FindNode(menu->FUID)->NodeId, rootNode->NodeId, "DragAfter");
  nav.AddGroup("New tab", niDashboardTab, TUID::TreeRootId());
  TDashboard* dashboard = nav.AddDashboard("", "New dashboard", TUID::TreeRootId(), TUID());
  auto item = std::make_unique<TDashboardItemView>(dashboard, "", dtCenterPane);
  item->Name = "New chart";
  // Must come before the item is moved into the dashboard, because the local pointer is null
  // afterwards.
  FApplication->CreateViewForNewItem(*item->FView, TUID());
  dashboard->AddDashboardItem(std::move(item), TUID::TreeRootId());
  nav.FDashboards.SetActiveDashboard(dashboard);

  StartTest("Test Dashboard functions");
  CreateDashboardWithView(nullptr, "", TUID()).first->SetID("DashboardItem0");
  // The dashboard is passed as a marked reference with its UID. The expected path runs from the
  // menu through the tab to the dashboard, whose name "New dashboard" appears as New_dashboard.
  ExpectTrue("jointext(dashboardpath('" + Marked('D', dashboard->UID()) +
                  "'), '-') = 'New menu-New tab-New_dashboard'");
  ExpectTrue("(dashboarditem(DashboardItem0) in visibledashboarditems)", true, {ssViewExpressions});
  // The expected text starts with the failing expression itself, so the two must be changed
  // together.
  ExpectFailure(
      "(dashboarditem(InexistentDashboard) in visibledashboarditems): Error in DetermineTypes expression: Dashboard "
      "item not found or not unique.",
      [this] {
        ExpectTrue("(dashboarditem(InexistentDashboard) in visibledashboarditems)", true, {ssViewExpressions});
      });
}

void MyTester::TestDashboardItemRename() {
  // A new application, so that the DashboardItem0 of TestDashboardFunctions can't make the ID
  // ambiguous here.
  NewApplication();
  StartTest("Test DashboardItem rename");
  TDashboardItemView* first = CreateDashboardWithView(nullptr, "", TUID()).first;
  first->SetID("DashboardItem0");
  TDashboardItemView* second = CreateDashboardWithView(nullptr, "", TUID()).first;
  second->SetID("DashboardItem1");
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  // Converted once, while the ID is still unique. Each later call of display formats this same
  // internal text, so a change in the result comes from the renames alone.
  const std::string internal = ToInternal(nullptr, "dashboarditem(DashboardItem0)", {});
  const auto display = [&] {
    return FormatForDisplay(TExpressionString(AllScopesSettings(), internal), &dataSet, {}, nullptr);
  };
  CheckEqualText(display(), "dashboarditem(DashboardItem0)", "");
  // Both items now share one ID, so the display has to put the dashboard's name in front to tell
  // them apart.
  second->SetID("DashboardItem0");
  const std::string qualified = display();
  CheckEqualText(qualified, "dashboarditem(New_dashboard.DashboardItem0)", qualified);
  // The result is dropped: the point is that the qualified form can be converted back while the
  // IDs still clash.
  ToInternal(nullptr, qualified, {});
  // Makes the first item's ID unique again, and the display must return to the short form.
  second->SetID("New");
  const std::string plain = display();
  CheckEqualText(plain, "dashboarditem(DashboardItem0)", plain);
}

// The case functions share one fixture, so members such as T1 carry over; the five defined here
// start with an application of their own, directly or through SetupTableT1. Keep that in a new
// one, or its result depends on its place in this list.
void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestMaps();
    tester.TestFilterExpressions();
    tester.TestDateTimeActiveDatasource();
    tester.TestDashboardFunctions();
    tester.TestDashboardItemRename();
    tester.TestScopes();
    tester.TestMultipleWarnings();
    tester.TestControlSelectors();
    tester.TestDisplayTextEscaping();
    tester.TestTokenErrorPositions();
    tester.TestOptimizer();
    tester.TestAttributeActions("expression");
  });
}

}  // namespace DudizezAzevoz::UTestExpressionsWithState
