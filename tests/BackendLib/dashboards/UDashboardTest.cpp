/*
 * Checks how a dashboard keeps its items, their element tree and their visibility consistent, and
 * how it is written to and read from documents. One fixture writes a full application document,
 * which the tests damage or load again; another works on the live dashboard of a new application
 * and adds, removes, replaces and shows items. An item lives in two places, the Dashels list and
 * the DashelTree, where an element with its own id refers to it by UID, so many checks look at
 * both. The last tests cover an empty dashboard's exact output and the timing event of rendering.
 */
#include "dashboards/UDashboard.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::ErrorText;
using lu_test::LoadContextOf;
using lu_test::NodeBytes;

// Records a failure with the missing name and returns null. A null node is accepted as input, so
// nested calls report each missing link instead of crashing inside this helper.
TBXMLNodePtr Child(const TBXMLNodePtr& node, const char* name) {
  const TBXMLNodePtr child = node ? node->FindChild(name) : nullptr;
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// A new application (its dashboard "New dashboard" holds the native chart "New chart") with the view item
// "Sales chart" of three levels added to that dashboard, written by the code.
class DashboardDocument : public testing::Test {
 protected:
  TApplication App{nullptr};
  // The helpers below look nodes up in this document at each call, so a test that replaces it gets
  // nodes of the new one.
  TBXMLDocumentPtr Document;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    TDashboard& dashboard = *App.NavInfo().FDashboards.front();
    auto item = std::make_unique<TDashboardItemView>(&dashboard, "Sales chart", dtLeftPane);
    TView& view = *item->FView;
    // A new view has one level already; the two inserted here make three.
    for (int32_t i = 1; i < 3; ++i) view.InsertLevel(std::make_unique<TViewLevel>(&view), i);
    // Ownership moves to the dashboard, and the root id places the item at the top level. This has
    // to come before the document is written, or the chart would be absent from it.
    dashboard.AddDashboardItem(std::move(item), TUID::TreeRootId());
    Document = App.WriteApplicationDocument(nullptr);
  }

  TBXMLNodePtr Dashboard() const {
    return Child(Child(Document->DocumentElement(), "NavInfo"), "Dashboards")->FChildNodes.front();
  }
  // Index 0 is the native chart of the new application and index 1 the added "Sales chart". A
  // wrong index throws, because at() checks the range.
  TBXMLNodePtr Item(size_t index) const { return Child(Dashboard(), "Dashels")->FChildNodes.at(index); }
  // Levels are looked up below item 1, the one with a view.
  TBXMLNodePtr Level(size_t index) const { return Child(Child(Item(1), "View"), "ViewLevel")->FChildNodes.at(index); }
};

// Each row damages the written document in one place (more where a row needs it); every damaged document
// is refused by each whole-application read, the plain load that reloads and merges use and the read of
// a stored container, with a message that names the dashboard or view.
TEST_F(DashboardDocument, DocumentsThatCouldNotBeSavedAgainAreRefusedOnReading) {
  // A missing child ends only this lambda, not the test; the comparison with the undamaged bytes
  // below guards against a row that changed nothing.
  const auto erase = [](const TBXMLNodePtr& node, const char* name) {
    const TBXMLNodePtr child = Child(node, name);
    ASSERT_NE(child, nullptr);
    node->RemoveChild(child);
  };
  const auto levelUID = [&](size_t index) { return Child(Level(index), "FUID")->Value(); };
  // Copied as text before any damage. It stays valid for the later copies of the document because
  // the application, and with it the level's UID, does not change.
  const std::string firstLevel = levelUID(0);
  // The damage functions find their nodes when they are called, not when the table is built, so
  // they act on the copy that is current for their row.
  const struct {
    const char* name;
    std::function<void()> damage;
    std::string message;
  } rows[] = {
      {"A1 item without FUID", [&] { erase(Item(0), "FUID"); },
       "Unable to load dashboard: New dashboard. Item New chart has no UID"},
      {"A2 item with an empty FUID", [&] { Child(Item(1), "FUID")->SetValue(""); },
       "Unable to load dashboard: New dashboard. Item Sales chart has no UID"},
      {"A3 unnamed item without FUID on a dashboard without display name",
       [&] {
         // With the names gone, the message falls back step by step: the dashboard is called by
         // its internal name "New_dashboard" and the item by its type name.
         erase(Item(0), "FUID");
         erase(Item(0), "Name");
         erase(Dashboard(), "DisplayName");
       },
       "Unable to load dashboard: New_dashboard. Item DashelNativeChart has no UID"},
      {"V1 second level takes the first level's UID", [&] { Child(Level(1), "FUID")->SetValue(firstLevel); },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
      {"V2 records level takes the first level's UID", [&] { Child(Level(2), "FUID")->SetValue(firstLevel); },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
      // Without the level tree the view would keep both levels and fail every later save.
      {"V3 second level takes the first level's UID where no level tree orders the levels",
       [&] {
         Child(Level(1), "FUID")->SetValue(firstLevel);
         erase(Child(Item(1), "View"), "LevelAndOverlayList");
       },
       "Unable to load view: Sales chart. Two levels have the UID " + firstLevel},
  };
  // Both ways start from the same damaged document, so they must give the same message.
  const struct {
    const char* name;
    std::function<void(TApplication&, const TBXMLDocumentPtr&)> read;
  } reads[] = {
      {"document",
       [](TApplication& app, const TBXMLDocumentPtr& document) {
         app.LoadFromDocument(LoadContextOf(*document), document->DocumentElement());
       }},
      {"container",
       [](TApplication& app, const TBXMLDocumentPtr& document) {
         // The container is first written from the damaged document, then its bytes move into a
         // second stream, where reading starts at the beginning.
         TStringStream stream;
         app.WriteProjectDocument(stream, "BXML", "", document);
         TStringStream input(stream.TakeData());
         app.ReadFromStream(input);
       }},
  };
  const std::string written = NodeBytes(Document->DocumentElement());
  for (const auto& row : rows) {
    // Each row damages a fresh copy, written again from the unchanged application.
    Document = App.WriteApplicationDocument(nullptr);
    row.damage();
    // A damage without effect would test the intact document. The check also relies on the
    // application writing the same bytes each time.
    ASSERT_NE(NodeBytes(Document->DocumentElement()), written) << row.name;
    for (const auto& read : reads) {
      // Each read gets a new application, so nothing from a refused load can affect the next one.
      TApplication loaded(nullptr);
      EXPECT_EQ(ErrorText([&] { read.read(loaded, Document); }), row.message) << row.name << " / " << read.name;
    }
  }
}

// The counterpart to the refusals: the undamaged document is accepted, which shows that the
// messages there come from the damage.
TEST_F(DashboardDocument, TheWrittenDocumentLoadsAndSavesAgainUnchanged) {
  TApplication loaded(nullptr);
  loaded.LoadFromDocument(LoadContextOf(*Document), Document->DocumentElement());
  const TDashboard& dashboard = *loaded.NavInfo().FDashboards.front();
  ASSERT_EQ(dashboard.Dashels.size(), 2u);
  const auto* view = dynamic_cast<const TDashboardItemView*>(dashboard.Dashels[1]);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->FView->LevelCount(), 3);
  const TBXMLDocumentPtr again = loaded.WriteApplicationDocument(nullptr);
  // The comparison covers the navigation part, which holds the dashboards, and not the rest of the
  // document.
  EXPECT_EQ(NodeBytes(Child(again->DocumentElement(), "NavInfo")),
            NodeBytes(Child(Document->DocumentElement(), "NavInfo")));
}

// The node id is passed in because it belongs to the dashboard's place in the navigation tree; it
// appears in the output as "nodeid".
std::string JSONOf(const TDashboard& dashboard, const TUID& nodeId) {
  TJSONArray json;
  dashboard.WriteJSON(json, nodeId);
  return json.GetJSON();
}

// Gives the saved state as bytes, to show that an operation left nothing behind.
std::string SavedBytes(TDashboard& dashboard) {
  const TBXMLNodePtr node = MakeBXMLNode("dashboard");
  dashboard.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  return NodeBytes(node);
}

// The new application's dashboard "New dashboard" (it holds the native chart "New chart"), shown, with
// helpers that add items and read the element tree.
class DashboardItems : public testing::Test {
 protected:
  TApplication App{nullptr};
  // Not owned: it points to the application's first dashboard, until a test directs it to one of
  // its own.
  TDashboard* Dash = nullptr;

  void SetUp() override {
    SetUUIDSeed(FixedUUIDSeed());
    App.InitNewApplication();
    Dash = App.NavInfo().FDashboards.front().get();
    App.NavInfo().FDashboards.ActiveDashboard = Dash;
  }

  // Creates an item and adds it at the top level or below a parent. The parent must already be on
  // the dashboard, because its element is looked up in the tree.
  template <class T>
  T* Add(const std::string& name, TDashboardItemType position, const TDashboardItem* parent = nullptr) {
    // AddDashboardItem expects the id of the parent's element, which is not the UID of the parent
    // item; FindNode leads from one to the other.
    const TUID parentNode = parent ? Dash->DashelTree.FindNode(parent->UID())->NodeId : TUID::TreeRootId();
    // The cast relies on AddDashboardItem returning the very item that was handed in.
    return static_cast<T*>(Dash->AddDashboardItem(std::make_unique<T>(Dash, name, position), parentNode));
  }
  TDashboardItemContainer* Tabs(const std::string& name, const TDashboardItem* parent = nullptr) {
    TDashboardItemContainer* tabs = Add<TDashboardItemContainer>(name, dtCenterPane, parent);
    tabs->isTabContainer = true;
    return tabs;
  }
  // Sorted by name, so the expected lists do not depend on the order in which the dashboard
  // returns the UIDs.
  std::vector<std::string> VisibleNames() {
    std::vector<std::string> names;
    for (const TUID& uid : Dash->GetVisibleItemUIDs()) names.push_back(Dash->FindDashboardItem(uid)->Name);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(DashboardItems, AFailedAddLeavesTheDashboardAsItWas) {
  TDashboardItemContainer* box = Add<TDashboardItemContainer>("Box", dtLeftPane);
  const std::string json = JSONOf(*Dash, TUID(7, 7));
  const std::string saved = SavedBytes(*Dash);
  auto twin = std::make_unique<TDashboardItemContainer>(Dash, "Twin", dtLeftPane);
  // The same UID as an item that is already there is what makes the add fail.
  twin->FUID = box->FUID;
  const std::string error =
      lu_test::ErrorText<lu::AbandonChangesError>([&] { Dash->AddDashboardItem(std::move(twin), TUID::TreeRootId()); });
  EXPECT_THAT(error, testing::StartsWith("Add dashboard item: "));
  // The two are the native chart and "Box". List and tree are counted separately, since an add
  // that stopped halfway could leave the twin in one of them.
  EXPECT_EQ(Dash->Dashels.size(), 2u);
  EXPECT_EQ(Dash->DashelTree.size(), 2u);
  EXPECT_EQ(JSONOf(*Dash, TUID(7, 7)), json);
  EXPECT_EQ(SavedBytes(*Dash), saved);
}

TEST_F(DashboardItems, ItemIDsAreUniqueIdentifiersWithoutRegardToCase) {
  Add<TDashboardItemContainer>("a", dtLeftPane)->SetID("Chart");
  Add<TDashboardItemContainer>("b", dtLeftPane)->SetID("Chart2");
  // "Chart" and "Chart2" are taken, so "Chart" becomes "Chart3", the first free number. "Chart2"
  // is cut to "Chart" before counting and gives "Chart3" as well, not "Chart22" or "Chart21". The
  // spelling asked for is kept: "chart" becomes "chart3".
  const struct {
    const char* name;
    std::string id, expected;
  } rows[] = {
      {"taken text gets the first free number", "Chart", "Chart3"},
      {"lower case counts as taken", "chart", "chart3"},
      {"taken number is cut before counting", "Chart2", "Chart3"},
      {"free text stays", "Table", "Table"},
      {"free number stays", "Chart7", "Chart7"},
      {"blanks become underscores", "Sales chart", "Sales_chart"},
      {"empty stays empty", "", ""},
  };
  for (const auto& row : rows) {
    auto item = std::make_unique<TDashboardItemContainer>(Dash, "new", dtLeftPane);
    // The ID is written straight into the member, past SetID, so it is the add that has to make it
    // valid and unique.
    item->ID = row.id;
    TDashboardItem* added = Dash->AddDashboardItem(std::move(item), TUID::TreeRootId());
    EXPECT_EQ(added->ID, row.expected) << row.name;
    // An item keeps its own ID when it is set again.
    added->SetID(added->ID);
    EXPECT_EQ(added->ID, row.expected) << row.name;
    // Needed for the next row: if "Chart3" stayed on the dashboard, the following rows would get a
    // higher number. The returned pointer is dropped, so the item is gone after this line.
    Dash->RemoveDashboardItem(added->UID());
  }
  ASSERT_NE(Dash->FindDashboardItemByID("CHART2"), nullptr);
  EXPECT_EQ(Dash->FindDashboardItemByID("CHART2")->Name, "b");
  EXPECT_EQ(Dash->FindDashboardItemByID(""), nullptr);
  // Several rows above were given this ID, but their items were removed, so it is no longer found.
  EXPECT_EQ(Dash->FindDashboardItemByID("Chart3"), nullptr);
}

TEST_F(DashboardItems, RemovingTheActiveFirstViewMakesTheSecondActive) {
  App.Opened = true;
  // The new application's native chart would be the default item before the views.
  Dash->RemoveDashboardItem(Dash->Dashels[0]->UID());
  TDashboardItem* first = Add<TDashboardItemView>("First", dtCenterPane);
  TDashboardItem* second = Add<TDashboardItemView>("Second", dtLeftPane);
  // An empty UID leaves the choice to the application, which takes the first view, as the next
  // check confirms.
  App.NavInfo().SetActiveDashboardItem(TUID());
  ASSERT_TRUE(App.IsActiveDashboardItem(first->UID(), NoDependencyTracking));
  // Removal hands the item back to the caller. Holding on to it keeps the pointer in first valid
  // for the comparison below.
  std::unique_ptr<TDashboardItem> removed = Dash->RemoveDashboardItem(first->UID());
  EXPECT_EQ(removed.get(), first);
  EXPECT_TRUE(App.IsActiveDashboardItem(second->UID(), NoDependencyTracking));
}

TEST_F(DashboardItems, RemovingAContainerTakesItsSubtreeAndHandsOnTheCentrePane) {
  TDashboardItemContainer* box = Add<TDashboardItemContainer>("Box", dtCenterPane);
  TDashboardItem* inner = Add<TDashboardItemContainer>("Inner", dtCenterPane, box);
  Add<TDashboardItemContainer>("Deep", dtLeftPane, inner);
  TDashboardItem* side = Add<TDashboardItemContainer>("Side", dtRightPane);
  // The chart of the new application sits in the bottom pane, before the others.
  Dash->RemoveDashboardItem(box->UID());
  // Five items were there. "Box" takes "Inner" and "Deep" with it, so the native chart and "Side"
  // remain, in the list as well as in the tree.
  ASSERT_EQ(Dash->Dashels.size(), 2u);
  EXPECT_EQ(Dash->DashelTree.size(), 2u);
  EXPECT_EQ(Dash->Dashels[0]->Name, "New chart");
  // The centre pane became free with "Box", and the first remaining item moves into it; "Side"
  // keeps its place.
  EXPECT_EQ(Dash->Dashels[0]->Position, dtCenterPane);
  EXPECT_EQ(side->Position, dtRightPane);
  EXPECT_EQ(JSONOf(*Dash, TUID(7, 7)).find("Deep"), std::string::npos);
}

TEST_F(DashboardItems, ReplacingAnItemKeepsItsElement) {
  TDashboardItem* old = Add<TDashboardItemContainer>("Old", dtLeftPane);
  // Both ids are copied as values before the replacement, because the old item cannot be asked
  // afterwards.
  const TUID element = Dash->DashelTree.FindNode(old->UID())->NodeId;
  const TUID oldUID = old->UID();
  auto item = std::make_unique<TDashboardItemContainer>(Dash, "New", dtLeftPane);
  // Read before the item is moved away, as the local pointer is null after that.
  const TUID newUID = item->UID();
  Dash->ReplaceDashboardItem(oldUID, std::move(item));
  EXPECT_EQ(Dash->FindDashboardItem(oldUID), nullptr);
  ASSERT_NE(Dash->DashelTree.FindNode(newUID), nullptr);
  EXPECT_EQ(Dash->DashelTree.FindNode(newUID)->NodeId, element);
  // "Old" was the last item and "New" is now the last one, so the list position is kept along with
  // the element.
  EXPECT_EQ(Dash->Dashels[Dash->Dashels.size() - 1]->Name, "New");
}

// A container between the two graphs shows that each getter filters by kind and keeps the order of
// the list.
TEST_F(DashboardItems, ItemsOfOneKindInTheStoredOrder) {
  const auto add = [&](auto item) { return Dash->AddDashboardItem(std::move(item), TUID::TreeRootId()); };
  add(std::make_unique<TDashboardItemProcessGraph>(Dash, "Graph A", dtLeftPane, TUID()));
  add(std::make_unique<TDashboardItemContainer>(Dash, "Box", dtLeftPane));
  add(std::make_unique<TDashboardItemProcessGraph>(Dash, "Graph B", dtLeftPane, TUID()));
  const auto names = [](const auto& items) {
    std::vector<std::string> result;
    for (const TDashboardItem* item : items) result.push_back(item->Name);
    return result;
  };
  EXPECT_THAT(names(Dash->GetProcessGraphItems()), testing::ElementsAre("Graph A", "Graph B"));
  EXPECT_THAT(names(Dash->GetNativeChartItems()), testing::ElementsAre("New chart"));
}

TEST_F(DashboardItems, ACopyHasTheSameShapeWithNewElementsItemsAndUIDs) {
  Dash->DisplayName = "Sales";
  Dash->VisibilityExpression.SetText("true");
  TControlRef filter;
  filter.UID = TUID(5, 5);
  Dash->FiltersTop.FiltersList = {filter};
  TDashboardItemContainer* tabs = Tabs("Tabs");
  // The ID is set so that the comparison of the IDs below has a value to look at.
  Add<TDashboardItemContainer>("Tab 1", dtCenterPane, tabs)->SetID("first");
  Add<TDashboardItemContainer>("Tab 2", dtLeftPane, tabs);

  TDashboard copy(&App);
  copy.Assign(*Dash);
  EXPECT_EQ(copy.DisplayName, "Sales");
  EXPECT_EQ(copy.VisibilityExpression.Text(), "true");
  // A bar's UID names one bar of the application.
  EXPECT_NE(copy.FiltersTop.UID, Dash->FiltersTop.UID);
  EXPECT_NE(copy.FiltersRight.UID, Dash->FiltersRight.UID);
  // The bar is new, but the filters in it are references, so they still name the same filter UID.
  ASSERT_EQ(copy.FiltersTop.FiltersList.size(), 1u);
  EXPECT_EQ(copy.FiltersTop.FiltersList[0].UID, filter.UID);
  ASSERT_EQ(copy.Dashels.size(), Dash->Dashels.size());
  // Items are matched by index, which requires the copy to keep the order of the list.
  for (size_t i = 0; i < copy.Dashels.size(); ++i) {
    const TDashboardItem* mine = copy.Dashels[i];
    const TDashboardItem* source = Dash->Dashels[i];
    EXPECT_EQ(mine->Name, source->Name);
    EXPECT_EQ(mine->ID, source->ID);
    EXPECT_NE(mine->UID(), source->UID());
    EXPECT_EQ(mine->GetDashboard(), &copy);
    const TSmallGroupedListItem* element = copy.DashelTree.FindNode(mine->UID());
    const TSmallGroupedListItem* sourceElement = Dash->DashelTree.FindNode(source->UID());
    ASSERT_NE(element, nullptr);
    EXPECT_NE(element->NodeId, sourceElement->NodeId);
    // The parent is the copy of the source's parent.
    const TSmallGroupedListItem* parent = copy.DashelTree.Find(element->Parent.UID);
    const TSmallGroupedListItem* sourceParent = Dash->DashelTree.Find(sourceElement->Parent.UID);
    ASSERT_EQ(parent == nullptr, sourceParent == nullptr) << mine->Name;
    // "Tabs" is the only item with children here, so a parent that exists must be its copy.
    if (parent) EXPECT_EQ(copy.FindDashboardItem(parent->Item.UID)->Name, "Tabs");
    else EXPECT_EQ(element->Parent.UID, TUID::TreeRootId());
  }
  // Index 1 is "Tabs", after the native chart. The flag belongs to the container class, so the
  // copy must cover more than the common item members.
  EXPECT_TRUE(dynamic_cast<const TDashboardItemContainer*>(copy.Dashels[1])->isTabContainer);
}

TEST_F(DashboardItems, ATabContainerShowsOneTabAndKeepsTheOneShown) {
  TDashboardItemContainer* tabs = Tabs("Tabs");
  TDashboardItem* tab1 = Add<TDashboardItemContainer>("Tab 1", dtCenterPane, tabs);
  Add<TDashboardItemContainer>("In 1", dtCenterPane, tab1);
  Add<TDashboardItemContainer>("Tab 2", dtLeftPane, tabs);
  TDashboardItem* tab3 = Add<TDashboardItemContainer>("Tab 3", dtLeftPane, tabs);
  Add<TDashboardItemContainer>("In 3", dtCenterPane, tab3);
  using V = std::vector<std::string>;
  // With no tab chosen yet the first one is shown. "Tab 2", "Tab 3" and what lies inside them are
  // left out.
  EXPECT_EQ(VisibleNames(), (V{"In 1", "New chart", "Tab 1", "Tabs"}));

  Dash->MakeItemVisible(*tab3);
  // Showing "Tab 3" hides "Tab 1" together with its content "In 1", since a tab container shows
  // one tab at a time.
  EXPECT_EQ(VisibleNames(), (V{"In 3", "New chart", "Tab 3", "Tabs"}));
  // Another change recomputes the set and keeps the tab that was shown.
  Add<TDashboardItemContainer>("Side", dtRightPane);
  EXPECT_EQ(VisibleNames(), (V{"In 3", "New chart", "Side", "Tab 3", "Tabs"}));
  // The argument limits the result to visible items: five of the eight on the dashboard.
  EXPECT_EQ(Dash->GetDashboardItems(true).size(), 5u);

  // A reloaded dashboard knows of no tab shown before: the first one is.
  const TBXMLNodePtr node = MakeBXMLNode("dashboard");
  Dash->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  TDashboard reloaded(&App);
  reloaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  // VisibleNames reads through this pointer, so it now reports on the reloaded dashboard, a local
  // object that ends with the test.
  Dash = &reloaded;
  EXPECT_EQ(VisibleNames(), (V{"In 1", "New chart", "Side", "Tab 1", "Tabs"}));
}

TEST_F(DashboardItems, ACollapsedTopPaneHidesItsSubtree) {
  TDashboardItemContainer* top = Add<TDashboardItemContainer>("Top", dtTopPane);
  TDashboardItem* inner = Add<TDashboardItemContainer>("Inner", dtCenterPane, top);
  Add<TDashboardItemContainer>("Deep", dtCenterPane, inner);
  using V = std::vector<std::string>;
  EXPECT_EQ(VisibleNames(), (V{"Deep", "Inner", "New chart", "Top"}));
  // Hides the pane itself and the two items nested below it, so the native chart alone is left.
  top->ToggleCollapsed();
  ASSERT_TRUE(top->IsCollapsed());
  EXPECT_EQ(VisibleNames(), (V{"New chart"}));
  // They stay shown in the set and come back when the pane opens.
  EXPECT_EQ(Dash->VisibleItems.size(), 4u);
  top->ToggleCollapsed();
  EXPECT_EQ(VisibleNames(), (V{"Deep", "Inner", "New chart", "Top"}));
}

TEST_F(DashboardItems, VisibilityOfADashboard) {
  TNavInfoGroup* menu = App.NavInfo().AddGroup("Menu", niDashboardMenu, TUID::TreeRootId());
  const TUID menuNode = App.NavInfo().FTree.FindNode(menu->UID())->NodeId;
  TDashboard* below = App.NavInfo().AddDashboard("Below", "", menuNode, TUID());
  // Has a UID but no node in the navigation tree, so no group can affect it.
  TDashboard loose(&App);
  loose.FUID = TUID::CreateUnique();
  // A dashboard is visible if the expression of its group and its own both allow it. An empty
  // expression allows, and one that does not compile hides, at either place. The group text counts
  // only for the dashboard below the menu.
  const struct {
    const char* name;
    TDashboard* dashboard;
    std::string group, own;
    bool visible;
  } rows[] = {
      {"no node, empty expression", &loose, "", "", true},
      {"no node, false expression", &loose, "", "false", false},
      {"no node, true expression", &loose, "", "1=1", true},
      {"no node, expression that does not compile", &loose, "", "nosuchfunction(", false},
      {"group false hides an empty expression", below, "false", "", false},
      {"group that does not compile hides", below, "nosuchfunction(", "", false},
      {"group true and own true", below, "true", "true", true},
      {"group true and own false", below, "true", "false", false},
      {"no group expression", below, "", "", true},
  };
  // Both expressions are set in each row, also when empty, so that no text is carried over from
  // the row before.
  for (const auto& row : rows) {
    menu->VisibilityExpression.SetText(row.group);
    row.dashboard->VisibilityExpression.SetText(row.own);
    EXPECT_EQ(row.dashboard->IsVisible(App.MultiDataSet()), row.visible) << row.name;
  }
}

TEST_F(DashboardItems, DocumentsOfOldAndDamagedDashboards) {
  Add<TDashboardItemContainer>("A", dtLeftPane);
  Add<TDashboardItemContainer>("B", dtLeftPane);
  const TBXMLNodePtr node = MakeBXMLNode("dashboard");
  Dash->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  const TBXMLNodePtr items = node->FindChild("Dashels");
  // Puts position 0 on every stored item. The same document is then read under different format
  // versions, which decide whether this value is converted.
  for (const TBXMLNodePtr& item : items->FChildNodes) item->FindChild("Position")->SetValue("0");
  // Describes each item as name, position number and parent, for example "A 2 New container", or
  // "top" where there is no parent container.
  const auto positions = [&] {
    std::vector<std::string> texts;
    for (const std::unique_ptr<TDashboardItem>& item : Dash->Dashels) {
      std::string parent = "top";
      if (const TDashboardItem* container = item->GetParentContainer()) parent = container->Name;
      texts.push_back(item->Name + " " + std::to_string(item->Position.ToInt()) + " " + parent);
    }
    return texts;
  };
  using V = std::vector<std::string>;

  // From this format version on, the positions are read as they stand and no container is added.
  Dash->tofromXML(lu_test::VersionLoadSave(lseLoadXML, MajorDashboardTabContainers, CurrentMinorFormatVersion), node);
  EXPECT_EQ(positions(), (V{"New chart 0 top", "A 0 top", "B 0 top"})) << "139";
  // An older major version that lists the tab container version among its extras counts as already
  // converted, so the result is the same as above.
  Dash->tofromXML(TLoadSave(lseLoadXML, TVersionSet(MajorDashboardTabContainers - 2, {MajorDashboardTabContainers}),
                            TVersionSet(CurrentMinorFormatVersion, {})),
                  node);
  EXPECT_EQ(positions(), (V{"New chart 0 top", "A 0 top", "B 0 top"})) << "137 with 139 among the extras";

  // Without that version, the items at position 0 become tabs of a new container: the first gets
  // position 1, the others 2, and the container itself sits at the top with position 1.
  Dash->tofromXML(lu_test::BeforeMajor(lseLoadXML, MajorDashboardTabContainers), node);
  EXPECT_EQ(positions(), (V{"New chart 1 New container", "A 2 New container", "B 2 New container",
                            "New container 1 top"}))
      << "138";
  // The container is appended after the three items it takes in, hence index 3.
  const auto* tabs = dynamic_cast<const TDashboardItemContainer*>(Dash->Dashels[3]);
  ASSERT_NE(tabs, nullptr);
  EXPECT_TRUE(tabs->isTabContainer);
  EXPECT_FALSE(tabs->showheader);

  // A position outside the known ones loads as the centre pane, and the JSON is written.
  items->FChildNodes.front()->FindChild("Position")->SetValue("7");
  // The nodes were changed in place below the same dashboard node, so reading that node again
  // picks up the damage.
  Dash->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(Dash->Dashels[0]->Position, dtCenterPane);
  EXPECT_NE(JSONOf(*Dash, TUID(7, 7)).find("\"position\":\"CenterPane\""), std::string::npos) << JSONOf(*Dash, TUID(7, 7));

  // An unknown kind refuses the dashboard.
  items->FChildNodes.back()->FindChild("$type")->SetValue("DashelNoSuchThing");
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { Dash->tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node); }),
            "Unknown TypeName: DashelNoSuchThing, application too new/old?");
}

TEST_F(DashboardItems, AnInternalNameReadFromJSONIsMadeUniqueAmongTheOtherDashboards) {
  const TBXMLNodePtr node = MakeBXMLNode("dashboard");
  Dash->tofromXML(lu_test::CurrentLoadSave(lseSaveJson), node);
  ASSERT_EQ(Dash->InternalName, "New_dashboard");
  // Not part of the application's navigation, yet its name is checked against the dashboards
  // there: "New_dashboard" is taken and becomes "New_dashboard2".
  TDashboard pasted(&App);
  pasted.tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(pasted.InternalName, "New_dashboard2");
  // The dashboard itself does not count, and runs of "_" stay.
  node->FindChild("InternalName")->SetValue("New__dashboard");
  Dash->tofromXML(lu_test::CurrentLoadSave(lseLoadJson), node);
  EXPECT_EQ(Dash->InternalName, "New__dashboard");
  // Outside the JSON modes the name is read as it is.
  node->FindChild("InternalName")->SetValue("New__dashboard");
  // The first dashboard bears this name by now, and the XML load still leaves it unchanged, so
  // uniqueness comes from the JSON load alone.
  pasted.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(pasted.InternalName, "New__dashboard");
}

TEST(Dashboard, AnEmptyDashboardInDocumentsAndJSON) {
  SetUUIDSeed(FixedUUIDSeed());
  // Built without an application, which shows that saving and writing JSON work for a dashboard
  // that belongs to none.
  TDashboard dashboard(nullptr);
  dashboard.FUID = TUID(1, 2);
  dashboard.DisplayName = "Sales";
  dashboard.InternalName = "sales";
  EXPECT_NE(dashboard.FiltersTop.UID, dashboard.FiltersRight.UID);
  // A new dashboard counts its visible set as out of date, so the set has to be computed before
  // its first use.
  EXPECT_TRUE(dashboard.VisibleItemsStale);
  TJSONObject nav;
  dashboard.WriteNavJSON(nav);
  // The keys common to both outputs are built once. The name goes through the application's own
  // JSON conversion instead of a literal, so the expectation follows that encoding.
  const std::string navKeys = "\"itemid\":\"" + TUID(1, 2).ToString() + "\",\"name\":" +
                              ApplicationStringToJSON("Sales").GetJSON() +
                              ",\"internalname\":\"sales\",\"type\":\"niDashboard\"";
  EXPECT_EQ(nav.GetJSON(), "{" + navKeys + "}");
  // The full form adds the place in the tree and the display flags to the common keys. With no
  // items, the array holds the dashboard's own entry and nothing else.
  EXPECT_EQ(JSONOf(dashboard, TUID(3, 4)), "[{" + navKeys + ",\"nodeid\":\"" + TUID(3, 4).ToString() +
                                               "\",\"parentid\":\"" + TUID::TreeRootId().ToString() +
                                               "\",\"opened\":true,\"showsplitters\":true,\"showheader\":false}]");

  const TBXMLNodePtr xml = MakeBXMLNode("dashboard");
  dashboard.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), xml);
  // In XML the list and the tree are written even when empty.
  ASSERT_NE(xml->FindChild("Dashels"), nullptr);
  EXPECT_TRUE(xml->FindChild("Dashels")->FChildNodes.empty());
  ASSERT_NE(xml->FindChild("DashelTree"), nullptr);
  EXPECT_TRUE(xml->FindChild("DashelTree")->FChildNodes.empty());

  const TBXMLNodePtr json = MakeBXMLNode("dashboard");
  dashboard.tofromXML(lu_test::CurrentLoadSave(lseSaveJson), json);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : json->FChildNodes) keys.push_back(child->Name());
  // The JSON form leaves out the empty list and tree, unlike XML. The full list of keys is
  // compared, so both a new child and a changed order would fail here.
  EXPECT_EQ(keys, (std::vector<std::string>{"UID", "DisplayName", "InternalName", "VisibilityExpression"}));
}

class DashboardTiming : public lu_test::TimingsFixture {};

TEST_F(DashboardTiming, RenderTimingNamesTheDashboardAndItsPath) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.InitNewApplication();
  TNavInfo& nav = app.NavInfo();
  TNavInfoGroup* menu = nav.AddGroup("Sales", niDashboardMenu, TUID::TreeRootId());
  TNavInfoGroup* tab = nav.AddGroup("Europe", niDashboardTab, nav.FTree.FindNode(menu->UID())->NodeId);
  const TUID tabNode = nav.FTree.FindNode(tab->UID())->NodeId;
  TDashboard* first = nav.AddDashboard("Orders", "orders", tabNode, TUID());
  // A second dashboard on the same tab, so that "Orders" shares it; the expected path then ends
  // with the dashboard's own name.
  nav.AddDashboard("Returns", "returns", tabNode, TUID());
  // Never added to the navigation and given no internal name, so both its path and its id are
  // expected to be empty.
  TDashboard loose(&app);
  loose.FUID = TUID::CreateUnique();
  loose.DisplayName = "Loose";
  const struct {
    const char* name;
    const TDashboard* dashboard;
    TProfileProperties properties;
  } rows[] = {
      {"sharing its tab", first, {{"id", "orders"}, {"name", "Orders"}, {"path", "Sales|Europe|Orders"}}},
      {"without navigation node", &loose, {{"id", ""}, {"name", "Loose"}, {"path", ""}}},
  };
  // Recording has to be switched on before the first timing starts.
  Timings().Start();
  for (const auto& row : rows) {
    // Empties the list for each row, so the event at index 0 belongs to the dashboard of this row.
    ProfileTimingEvents().clear();
    // Filled in by StartRenderTiming and kept until the end of the loop body, so the timing is
    // still there while its start event is checked.
    std::optional<TProfileTiming> timing;
    row.dashboard->StartRenderTiming(timing, app);
    ASSERT_EQ(ProfileTimingEvents().size(), 1u) << row.name;
    const TProfileTimingEvent& start = ProfileTimingEvents()[0];
    EXPECT_EQ(start.MainActivity, "Render dashboard") << row.name;
    EXPECT_EQ(start.SubActivity, "Determine color filters") << row.name;
    EXPECT_EQ(start.Category, ptcRenderDashboard) << row.name;
    EXPECT_EQ(start.UID, row.dashboard->FUID) << row.name;
    EXPECT_EQ(start.Properties, row.properties) << row.name;
  }
}

}  // namespace
