/*
 * Checks the dashboard item that can hold other items: its defaults, its tab flag in the document
 * form, in JSON and in Assign, and the way its children are found. Items built on the stack serve
 * for the form tests. The child tests put items into the dashboard through the fixture's Add,
 * because GetChildren follows the dashboard's element tree. That tree has node ids of its own, so
 * an item's UID is first turned into a node id with FindNode.
 */
#include "dashboards/UDashboardItemContainer.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/dashboards/DashboardItemTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "json/UJSONBuilder.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::JSONOf;
using lu_test::BaseJSONOpen;

// App is declared before Dashboard because Dashboard is built with its address; destruction runs
// the other way, so App outlives the dashboard.
class DashboardItemContainer : protected lu_test::SeededUIDs, public testing::Test {
 protected:
  TApplication App{nullptr};
  TDashboard Dashboard{&App};

  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // Returns a plain pointer to an item that has been handed over to the dashboard. An empty
  // parentItem places it at the root. Otherwise parentItem is the UID of an item that was added
  // earlier, since the node found for it is dereferenced without a check.
  template <class T>
  T* Add(const std::string& name, const TUID& parentItem) {
    TUID parentNode = TUID::TreeRootId();
    if (!parentItem.empty()) parentNode = Dashboard.DashelTree.FindNode(parentItem)->NodeId;
    return static_cast<T*>(Dashboard.AddDashboardItem(std::make_unique<T>(&Dashboard, name, dtTab), parentNode));
  }
};

TEST_F(DashboardItemContainer, ConstructedAndLoadedFromAnEmptyElementAlike) {
  const lu::owning_ptr<TDashboardItem> created = CreateDashboardItem("DashelContainer", &Dashboard);
  auto* container = dynamic_cast<TDashboardItemContainer*>(created.get());
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->Name, "");
  EXPECT_EQ(container->Position, dtBottomPane);
  EXPECT_FALSE(container->isTabContainer);
  EXPECT_TRUE(container->IsContainer());
  EXPECT_EQ(container->GetSettings(), nullptr);
  EXPECT_EQ(container->GetSettingsTagName(), "");
  EXPECT_TRUE(container->GetActiveFilterUIDs().empty());

  TDashboardItemContainer loaded(&Dashboard, "Tabs", dtTab);
  // Set against the default, so the load has to turn it back: an element without the flag reads as
  // false and does not leave the old value.
  loaded.isTabContainer = true;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), MakeBXMLNode("Item"));
  EXPECT_FALSE(loaded.isTabContainer);
}

TEST_F(DashboardItemContainer, TheTabFlagIsStoredAndRead) {
  TDashboardItemContainer tabs(&Dashboard, "Tabs", dtCenterPane);
  tabs.isTabContainer = true;
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  tabs.tofromXML(CurrentLoadSave(lseSaveXML), node);
  ASSERT_NE(node->FindChild("isTabContainer"), nullptr);
  EXPECT_EQ(node->FindChild("isTabContainer")->Value(), "True");
  EXPECT_EQ(node->FindChild("$type")->Value(), "DashelContainer");

  TDashboardItemContainer read(&Dashboard, "", dtTab);
  read.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_TRUE(read.isTabContainer);
  EXPECT_EQ(read.UID(), tabs.UID());
  EXPECT_EQ(read.Position, dtCenterPane);
}

TEST_F(DashboardItemContainer, JSONAddsTheTabFlagOnlyToTheFullForm) {
  TDashboardItemContainer tabs(&Dashboard, "Tabs", dtCenterPane);
  tabs.isTabContainer = true;
  // The short form stops after type and subtype. The full form is the base item's text, still open
  // at its end, with the flag as the last member.
  EXPECT_EQ(JSONOf(tabs, true), "{\"type\":\"dashel\",\"subtype\":\"DashelContainer\"}");
  EXPECT_EQ(JSONOf(tabs, false), BaseJSONOpen(tabs) + ",\"istabcontainer\":true}");
  tabs.isTabContainer = false;
  EXPECT_EQ(JSONOf(tabs, false), BaseJSONOpen(tabs) + ",\"istabcontainer\":false}");
}

TEST_F(DashboardItemContainer, AssignTakesTheTabFlagFromAContainerOnly) {
  TDashboardItemContainer source(&Dashboard, "Source", dtLeftPane);
  source.isTabContainer = true;
  for (const bool keepUID : {false, true}) {
    TDashboardItemContainer copy(&Dashboard, "", dtTab);
    copy.Assign(source, keepUID);
    EXPECT_TRUE(copy.isTabContainer);
    EXPECT_EQ(copy.Name, "Source");
    EXPECT_EQ(copy.Position, dtLeftPane);
    EXPECT_EQ(copy.UID() == source.UID(), keepUID);
  }
  // An HTML item has no tab flag to give. The copy starts with true, so a reset to the default
  // would show, while the name is still taken over.
  TDashboardItemHTMLExpression other(&Dashboard, "Other", dtTopPane);
  TDashboardItemContainer copy(&Dashboard, "", dtTab);
  copy.isTabContainer = true;
  copy.Assign(other, false);
  EXPECT_TRUE(copy.isTabContainer);
  EXPECT_EQ(copy.Name, "Other");
}

TEST_F(DashboardItemContainer, ChildrenFollowTheElementTree) {
  auto* outer = Add<TDashboardItemContainer>("Outer", TUID());
  auto* first = Add<TDashboardItemHTMLExpression>("First", outer->UID());
  auto* inner = Add<TDashboardItemContainer>("Inner", outer->UID());
  auto* deep = Add<TDashboardItemHTMLExpression>("Deep", inner->UID());
  auto* second = Add<TDashboardItemHTMLExpression>("Second", outer->UID());
  Add<TDashboardItemHTMLExpression>("Beside", TUID());
  // Only direct children are listed: Deep belongs to Inner and Beside stands at the root, so
  // neither appears under Outer.
  EXPECT_EQ(outer->GetChildren(), (std::vector<TDashboardItem*>{first, inner, second}));
  EXPECT_EQ(inner->GetChildren(), (std::vector<TDashboardItem*>{deep}));

  // The element order decides, not the order the items were added in.
  ASSERT_TRUE(Dashboard.DashelTree.DragNode(Dashboard.DashelTree.FindNode(second->UID())->NodeId,
                                            Dashboard.DashelTree.FindNode(first->UID())->NodeId, "DragBefore"));
  EXPECT_EQ(outer->GetChildren(), (std::vector<TDashboardItem*>{second, first, inner}));

  // An element whose item is gone stays a place, without an item.
  TSmallGroupedListItem* stray = Dashboard.DashelTree.AddNode(TUID(0x5, 0x5));
  // The parent is given as a node id, while Item.UID names an item that was never added. The
  // element keeps its place as a null entry, so a caller of GetChildren has to check the pointers.
  stray->Parent.UID = Dashboard.DashelTree.FindNode(inner->UID())->NodeId;
  stray->Item.UID = TUID(0x404, 0x404);
  EXPECT_EQ(inner->GetChildren(), (std::vector<TDashboardItem*>{deep, nullptr}));
}

TEST_F(DashboardItemContainer, ChildrenNeedTheDashboardAndAnElement) {
  TDashboardItemContainer orphan(nullptr, "Orphan", dtTab);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { orphan.GetChildren(); }), "Object is nullptr");
  // Never added to the dashboard, so no element stands for it: that gives an empty list, while a
  // missing dashboard throws.
  TDashboardItemContainer unplaced(&Dashboard, "Unplaced", dtTab);
  EXPECT_TRUE(unplaced.GetChildren().empty());
}

}  // namespace
}  // namespace DudizezAzevoz
