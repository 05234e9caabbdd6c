// The navigation's node list for the designer, deletion with its question, and the merge of the
// navigation section over three versions of an application.

#include "dashboards/UNavInfo.h"

#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::AssertionReport;
using testing::ElementsAre;
using testing::HasSubstr;

// Builds a reference as the expression texts in these tests hold it: an escape character and the
// kind letter on both sides of the UID. The tests use 'D' for a dashboard and 'S' for a dashboard
// item, and the deletion tests rely on the letter surviving when the UID is replaced.
std::string Marked(char kind, const TUID& uid) { return std::string("\x1b") + kind + uid.ToString() + "\x1b" + kind; }

// The tree as "name" lines in pre-order, two blanks per level; dashboards by display name.
std::vector<std::string> TreeLines(const TNavInfo& nav) {
  std::vector<std::string> lines;
  for (const auto& [node, depth] : nav.FTree.PreOrder()) {
    // Stays "?" when a node's item is neither a group nor a dashboard, so a stray node shows up in
    // a failed comparison instead of being dropped.
    std::string name = "?";
    if (const TNavInfoGroup* group = nav.FGroups.Find(node->Item.UID)) name = group->Name;
    if (const TDashboard* dashboard = nav.FindDashboard(node->Item.UID)) name = dashboard->DisplayName;
    // Depth counts from 0 for a menu, so a dashboard below menu and tab has depth 2 and gets four
    // blanks, as in "    Gamma".
    lines.push_back(std::string(2 * depth, ' ') + name);
  }
  return lines;
}

// The JSON writer's form of a text: "/" escaped.
std::string Escaped(const std::string& text) {
  std::string escaped;
  // Both branches must be std::string for the conditional to have one type; "a/b" becomes "a\/b".
  for (const char c : text) escaped += c == '/' ? std::string("\\/") : std::string(1, c);
  return escaped;
}

// Turns an item's UID into the id of the tree node that holds it. The two differ: parents are
// given by node id, selections by item UID. The result of FindNode is dereferenced unchecked, so
// the item must already be in the tree.
TUID NodeOf(const TNavInfo& nav, const TUID& item) { return nav.FTree.FindNode(item)->NodeId; }

class NavInfoRequests : public lu_test::SeededUIDs, public testing::Test {
 protected:
  NavInfoRequests() { App.Opened = true; }

  TApplication App{nullptr};
  // Refers into App and is initialised from it, so it has to stay declared after App.
  TNavInfo& Nav = App.NavInfo();

  TNavInfoGroup* Menu(const std::string& name) { return Nav.AddGroup(name, niDashboardMenu, TUID::TreeRootId()); }
  // Needs a menu that Menu() has already put in the tree, since its node id becomes the parent.
  // Dashboard() depends on the tab in the same way, so a test builds from the top down.
  TNavInfoGroup* Tab(const std::string& name, const TNavInfoGroup* menu) {
    return Nav.AddGroup(name, niDashboardTab, NodeOf(Nav, menu->FUID));
  }
  // Tests that depend on UID order pass a fixed uid; the others read the UID back from the
  // returned dashboard.
  TDashboard* Dashboard(const std::string& name, const TNavInfoGroup* tab, const TUID& uid = TUID()) {
    return Nav.AddDashboard(name, "", NodeOf(Nav, tab->FUID), uid);
  }
  // Adds a named expression to the global table, where the deletion looks for uses of a dashboard
  // or item. The table takes ownership, so the returned pointer is only for reading the text
  // later. The cast relies on AddAttribute returning the item it was given.
  TAttributeExpression* Expression(const std::string& name, const std::string& text) {
    auto item = std::make_unique<TAttributeExpression>(nullptr);
    item->SetName(name);
    item->SetExpression(text);
    return static_cast<TAttributeExpression*>(
        App.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(item), false, false));
  }
  static TSmallGroupedListItem Selected(const TUID& item, TGroupedListItemType type) {
    TSmallGroupedListItem selected;
    selected.Item.UID = item;
    selected.Type = type;
    return selected;
  }
};

TEST_F(NavInfoRequests, TheListOfOneMenuWithOneTabAndOneDashboardIsExact) {
  const TNavInfoGroup* menu = Menu("Sales");
  const TNavInfoGroup* tab = Tab("Regions", menu);
  const TDashboard* dashboard = Dashboard("North", tab);
  const std::string menuNode = NodeOf(Nav, menu->FUID).ToString();
  const std::string tabNode = NodeOf(Nav, tab->FUID).ToString();
  const std::string dashboardNode = NodeOf(Nav, dashboard->FUID).ToString();
  const std::string root = TUID::TreeRootId().ToString();
  const std::string expected =
      R"([{"nodeid":0,"parentid":")" + root + R"(","name":"<none>","type":"extranone"},)" +
      R"({"nodeid":")" + menuNode + R"(","parentid":")" + root + R"(","enabled":true,"opened":true,"itemid":")" +
      menu->FUID.ToString() +
      R"(","type":"niDashboardMenu","name":{"$type":"ApplicationString","key":"Sales"},"isvisible":true},)" +
      R"({"nodeid":")" + tabNode + R"(","parentid":")" + menuNode + R"(","enabled":true,"opened":true,"itemid":")" +
      tab->FUID.ToString() +
      R"(","type":"niDashboardTab","name":{"$type":"ApplicationString","key":"Regions"},"isvisible":true},)" +
      R"({"nodeid":")" + dashboardNode + R"(","parentid":")" + tabNode +
      R"(","enabled":true,"opened":true,"itemid":")" + dashboard->FUID.ToString() +
      R"(","name":{"$type":"ApplicationString","key":"North"},"internalname":"North","type":"niDashboard",)" +
      R"("isvisible":true}])";
  EXPECT_EQ(Nav.GetAllListJSON({{"task", "getAllList"}, {"type", "groupedstore"}}), expected);
}

TEST_F(NavInfoRequests, TheListRefusesAnotherTaskAndANodeOfAnotherKind) {
  const TNavInfoGroup* menu = Menu("Sales");
  Dashboard("North", Tab("Regions", menu));
  // The message gives the type first and the task second, the reverse of their order in the
  // parameters.
  EXPECT_EQ(lu_test::ErrorText([&] { Nav.GetAllListJSON({{"task", "rename"}, {"type", "groupedstore"}}); }),
            "Invalid URL parameters: groupedstore: rename");
  TSmallGroupedListItem* stray = Nav.FTree.AddNode(TUID::CreateUnique());
  stray->Parent.UID = TUID::TreeRootId();
  // A kind that is neither group nor dashboard, so the list has no form for the row and has to
  // report it.
  stray->Type = glAttribute;
  EXPECT_THAT(AssertionReport([&] { Nav.GetAllListJSON({{"task", "getAllList"}}); }),
              HasSubstr("NavInfo node type not implemented"));
}

// A menu with tab A (Alpha, which an expression names, and Delta, which nothing names) and a second
// menu with tab G (Gamma, whose item Chart an expression names). The UIDs put Chart before Alpha.
class NavInfoDeletion : public NavInfoRequests {
 protected:
  void SetUp() override {
    const TNavInfoGroup* menu = Menu("Menu");
    TabA = Tab("Tab A", menu);
    // Fixed UIDs make the order of the question predictable: Chart has 0xC, the dashboards have
    // 0xD with 2, 3 and 4.
    Alpha = Dashboard("Alpha", TabA, TUID(0xD, 2));
    Delta = Dashboard("Delta", TabA, TUID(0xD, 3));
    Gamma = Dashboard("Gamma", Tab("Tab G", Menu("Other")), TUID(0xD, 4));
    auto chart = std::make_unique<TDashboardItemView>(Gamma);
    chart->FUID = TUID(0xC, 1);
    chart->Name = "Chart";
    // Gamma takes ownership of the item; Chart is a plain pointer that dangles once a test has
    // deleted the item.
    Chart = Gamma->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    ShowsAlpha = Expression("ShowsAlpha", "activate(" + Marked('D', Alpha->FUID) + ")");
    ShowsChart = Expression("ShowsChart", "activate(" + Marked('S', Chart->UID()) + ")");
    // Alpha is active at the start, so each deletion test can tell whether the active dashboard
    // was kept or had to be replaced.
    Nav.FDashboards.ActiveDashboard = Alpha;
  }

  const TNavInfoGroup* TabA = nullptr;
  TDashboard* Alpha = nullptr;
  TDashboard* Delta = nullptr;
  TDashboard* Gamma = nullptr;
  TDashboardItem* Chart = nullptr;
  TAttributeExpression* ShowsAlpha = nullptr;
  TAttributeExpression* ShowsChart = nullptr;
};

TEST_F(NavInfoDeletion, WhatIsStillUsedIsAskedInUIDOrderAndReplacedOnceConfirmed) {
  // The tab comes first here but Chart comes first in the expected data, which shows that the
  // answer is sorted by UID and not by selection. Selecting the tab brings in Alpha and Delta
  // below it; Delta is not listed because no expression names it.
  const std::vector<TSmallGroupedListItem> selection{Selected(TabA->FUID, glNavinfoGroup),
                                                     Selected(Chart->UID(), glDashboardItem)};
  const std::vector<std::string> before = TreeLines(Nav);
  // Has to be read before the deletion, while Alpha still has a place in the tree. It goes through
  // Escaped() below because the JSON writer escapes any "/" in it.
  const std::string alphaPath = Nav.GetDashboardPath(Alpha->FUID);
  EXPECT_THAT(alphaPath, HasSubstr("Alpha (Alpha)"));
  const std::string question =
      R"({"AskConfirmation":true,"message":"!!CONFIRM_DB_DELETE:Are you sure you want to delete the following )"
      R"(dashboards and dashboard items? They are still used in expressions.<br>{{data}}",)"
      R"("title":"!!CONFIRM_DB_DELETE_TITLE:Delete confirmation","icon":"itQuestion","data":["Chart",")" +
      Escaped(alphaPath) + R"("]})";
  EXPECT_EQ(Nav.AskRemoveitems(selection, false), question);
  // Asking changes nothing.
  EXPECT_EQ(TreeLines(Nav), before);
  EXPECT_EQ(Nav.FDashboards.size(), 3u);
  EXPECT_EQ(Gamma->FindDashboardItem(TUID(0xC, 1)), Chart);
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, Alpha);

  // An empty answer means that there is nothing to ask; with the confirmation given, the same
  // selection is now deleted.
  EXPECT_EQ(Nav.AskRemoveitems(selection, true), "");
  // Only the tab was selected, yet its menu is gone as well, since it was left without children.
  // Gamma stays and loses just its item Chart.
  EXPECT_THAT(TreeLines(Nav), ElementsAre("Other", "  Tab G", "    Gamma"));
  EXPECT_EQ(Nav.FindDashboard(TUID(0xD, 2)), nullptr);
  EXPECT_EQ(Nav.FindDashboard(TUID(0xD, 3)), nullptr);
  EXPECT_EQ(Gamma->FindDashboardItem(TUID(0xC, 1)), nullptr);
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, Gamma);
  // The expression itself is kept. Only the UID between the markers is exchanged for the broken
  // reference, and the kind letter stays.
  EXPECT_EQ(ShowsAlpha->Expression(), "activate(" + Marked('D', TUID::BrokenReference()) + ")");
  EXPECT_EQ(ShowsChart->Expression(), "activate(" + Marked('S', TUID::BrokenReference()) + ")");
}

TEST_F(NavInfoDeletion, AnUnusedDashboardGoesWithoutAQuestion) {
  // Unconfirmed, but nothing names Delta, so the deletion happens in this first call. Tab A stays
  // because it still holds Alpha.
  EXPECT_EQ(Nav.AskRemoveitems({Selected(Delta->FUID, glDashboard)}, false), "");
  EXPECT_THAT(TreeLines(Nav), ElementsAre("Menu", "  Tab A", "    Alpha", "Other", "  Tab G", "    Gamma"));
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, Alpha);
  EXPECT_EQ(ShowsAlpha->Expression(), "activate(" + Marked('D', Alpha->FUID) + ")");
}

TEST_F(NavInfoDeletion, TheActiveDashboardGoneTheFirstVisibleOneTakesOver) {
  // Confirmed from the start, because ShowsAlpha names Alpha and the call would otherwise return
  // the question. In tree order the remaining dashboards are Delta and Gamma, so Delta becomes
  // active.
  EXPECT_EQ(Nav.AskRemoveitems({Selected(Alpha->FUID, glDashboard)}, true), "");
  EXPECT_EQ(Nav.FDashboards.ActiveDashboard, Delta);
}

TEST_F(NavInfoRequests, TheOnlyDashboardStaysAndTheDeletionStillAnswersDone) {
  TDashboard* only = Dashboard("Only", Tab("Tab", Menu("Menu")));
  Nav.FDashboards.ActiveDashboard = only;
  // The first pass must leave everything as it was, so the second starts from the same state. An
  // empty answer therefore does not prove that something was removed.
  for (const bool confirmed : {false, true}) {
    EXPECT_EQ(Nav.AskRemoveitems({Selected(only->FUID, glDashboard)}, confirmed), "") << confirmed;
    EXPECT_THAT(TreeLines(Nav), ElementsAre("Menu", "  Tab", "    Only")) << confirmed;
    EXPECT_EQ(Nav.FDashboards.ActiveDashboard, only) << confirmed;
  }
}

// --- The merge of the navigation section ---

TBXMLNodePtr Saved(TApplication& application) {
  // The same tofromXML serves saving and loading, with the direction set by the TLoadSave. Load()
  // passes the same version numbers, so it reads the format written here.
  const TBXMLNodePtr node = MakeBXMLNode("LumoraProjectFile");
  application.tofromXML(TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
  return node;
}

void Load(TApplication& application, const TBXMLNodePtr& node) {
  application.tofromXML(TLoadSave(lseLoadXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), node);
}

TNavInfoGroup* GroupNamed(TApplication& application, const std::string& name) {
  // Compares the current name, so a group that a test has renamed is found only under its new
  // name. Returns null when no group matches.
  for (const auto& group : application.NavInfo().FGroups)
    if (group->Name == name) return group.get();
  return nullptr;
}

// Three versions of an application with two menus, each with a tab and a dashboard; in the base tree
// the second menu's node lies before the first's. A note that an earlier section raised comes first.
class NavInfoMerge : public lu_test::SeededUIDs, public testing::Test {
 protected:
  void SetUp() override {
    TApplication first(nullptr);
    // Made before saving, so that the versions share it.
    first.MultiDataSet().GetGlobalTable();
    TNavInfo& nav = first.NavInfo();
    const TNavInfoGroup* north = nav.AddGroup("North", niDashboardMenu, TUID::TreeRootId());
    const TNavInfoGroup* northTab = nav.AddGroup("North tab", niDashboardTab, NodeOf(nav, north->FUID));
    nav.AddDashboard("Sales", "", NodeOf(nav, northTab->FUID), TUID());
    const TNavInfoGroup* south = nav.AddGroup("South", niDashboardMenu, TUID::TreeRootId());
    const TNavInfoGroup* southTab = nav.AddGroup("South tab", niDashboardTab, NodeOf(nav, south->FUID));
    nav.AddDashboard("Costs", "", NodeOf(nav, southTab->FUID), TUID());
    // Changes the tree order only: the tree now has South before North, while the groups are still
    // stored North first. This lets a test tell which of the two orders the merge follows.
    nav.FTree.DragNode(NodeOf(nav, south->FUID), NodeOf(nav, north->FUID), "DragBefore");
    Stored = Saved(first);
    // Loading all three from one saved node gives them the same UIDs, by which the merge can match
    // a group across the versions.
    for (TApplication* version : {&Base, &Mine, &Thrs}) Load(*version, Stored);
  }

  // The application's own merge of its sections, after a note that stands for an earlier section.
  std::unique_ptr<TApplication> Merge() {
    const TApplicationSectionsMerge sections = [](const Pointers<TApplication>& p, Nodes& nodes,
                                                  TApplicationMergeConflict& root) {
      // Added before the real sections run, so it is child 0 and conflicts from the navigation
      // must come after it. It also makes hasConflicts() true for a merge that is otherwise free
      // of conflicts.
      root.AddChildConflict(std::make_unique<TMergeWarning>(&root, "note", nullptr, nullptr, nullptr));
      TApplication::ThreewayMergeSections(p, nodes, root);
    };
    return MergeApplications({&Base, &Mine, &Thrs}, sections);
  }

  TBXMLNodePtr Stored;
  TApplication Base{nullptr}, Mine{nullptr}, Thrs{nullptr};
};

TEST_F(NavInfoMerge, GroupsChangedOnBothSidesConflictInTheOrderOfTheBaseTree) {
  // The groups are stored North first; the base tree has South first.
  GroupNamed(Mine, "North")->Name = "North (mine)";
  GroupNamed(Thrs, "North")->Name = "North (theirs)";
  GroupNamed(Mine, "South")->Name = "South (mine)";
  GroupNamed(Thrs, "South")->Name = "South (theirs)";
  const std::unique_ptr<TApplication> merged = Merge();
  ASSERT_TRUE(merged->hasConflicts());
  std::vector<std::string> messages;
  for (const auto& conflict : merged->MergeConflict->ChildConflicts)
    messages.push_back(conflict->FMessage);
  // The messages carry the name from Mine. South comes before North as in the base tree, and the
  // note keeps its place at the front, so ordering the group conflicts must not move entries from
  // earlier sections.
  EXPECT_THAT(messages, ElementsAre("note", "Dashboard group 'South (mine)'", "Dashboard group 'North (mine)'"));
  // Index 1 is the first conflict after the note. Base was not renamed, so its group is still
  // found as "South".
  EXPECT_EQ(merged->MergeConflict->ChildConflicts[1]->ItemUID(), GroupNamed(Base, "South")->FUID);
}

// A menu new in a difference run is compared with an empty group, so its kind and visibility are listed
// with its name.
TEST_F(NavInfoMerge, ANewMenuListsItsNameKindAndVisibility) {
  // Added to Mine alone, so Base has no group to compare it with.
  const TUID east = Mine.NavInfo().AddGroup("East", niDashboardMenu, TUID::TreeRootId())->FUID;
  for (TMergeCompareType mode : {cpDiff, cpDiffInternal}) {
    SCOPED_TRACE(mode == cpDiff ? "difference" : "internal");
    const std::unique_ptr<TApplicationMergeConflict> differences = DiffApplications(Base, Mine, mode);
    const TMergeConflict* group = differences->FindConflictByItemUID(east);
    ASSERT_NE(group, nullptr);
    std::string paths;
    // Joined into one text so that each key can be searched for without depending on the order or
    // number of the child conflicts.
    for (const auto& child : group->ChildConflicts) paths += child->NodePath() + " ";
    for (const char* key : {"Name", "Type", "VisibilityExpression"}) EXPECT_THAT(paths, HasSubstr(key));
  }
}

TEST_F(NavInfoMerge, AGroupChangedOnOneSideMergesWithoutAConflict) {
  // The two edits touch different groups, one in each version, so both can be taken over.
  GroupNamed(Thrs, "South")->Name = "Far south";
  GroupNamed(Mine, "North")->VisibilityExpression.SetText("false");
  const std::unique_ptr<TApplication> merged = Merge();
  // True only because of the note; the count of one child below is what shows that the groups
  // merged without a conflict.
  ASSERT_TRUE(merged->hasConflicts());
  ASSERT_EQ(merged->MergeConflict->ChildConflicts.size(), 1u);
  EXPECT_EQ(merged->MergeConflict->ChildConflicts[0]->FMessage, "note");
  // The result has to hold both edits: the name from Thrs and the visibility from Mine.
  EXPECT_NE(GroupNamed(*merged, "Far south"), nullptr);
  ASSERT_NE(GroupNamed(*merged, "North"), nullptr);
  EXPECT_EQ(GroupNamed(*merged, "North")->VisibilityExpression.Text(), "false");
}

}  // namespace
