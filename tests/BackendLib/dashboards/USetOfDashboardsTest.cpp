/*
 * Tests a set of dashboards on its own, inside an application's navigation, and through three-way
 * merges of both. The plain tests build a set and check naming, lookup, order and loading, while
 * SwitchWorld adds a core of a chosen kind, because who may see a dashboard depends on it. The two
 * merge fixtures load base, mine and theirs from one stored document, change the objects, write or
 * merge them, and then inspect the merged result and the tree of conflicts. Dashboards draw UIDs
 * when they are made, so a seeded UID source has to be alive before the first one is created.
 */
#include "dashboards/USetOfDashboards.h"

#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/DesignerCore.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "views/UView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoadSave;
using lu_test::ErrorText;

// A dashboard item that is no view; armed, reading its settings fails, as a broken item would.
class TFailingItem : public TDashboardItem {
 public:
  using TDashboardItem::TDashboardItem;
  // Starts off so that the item can be added to a dashboard without failing; the test arms it just
  // for the switch that is meant to break.
  bool Armed = false;
  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
  TDashboardItemSettings* GetSettings() override {
    if (Armed) throw lu::exception("broken item");
    return nullptr;
  }
};

// The UID argument works both ways: an empty one is filled with a fresh UID, a given one is kept
// and handed back unchanged. Display names may repeat, but the internal name is made an identifier
// and unique, so the second "Sales report" becomes "Sales_report2".
TEST(SetOfDashboards, AddingGivesAFreshUIDAndAUniqueIdentifierName) {
  lu_test::SeededUIDs seeded;
  TSetOfDashboards set;
  TUID first;
  TDashboard* sales = set.AddDashboard("Sales report", "", first);
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(sales->FUID, first);
  EXPECT_EQ(sales->DisplayName, "Sales report");
  EXPECT_EQ(sales->InternalName, "Sales_report");
  TUID second;
  TDashboard* again = set.AddDashboard("Sales report", "", second);
  EXPECT_NE(second, first);
  EXPECT_EQ(again->InternalName, "Sales_report2");
  TUID given(0x10, 0x20);
  // A second argument that is not empty supplies the internal name in place of the display name,
  // and it goes through the same clean-up: "Cost__centre" ends as "Cost_centre", while "Costs"
  // stays the display name.
  EXPECT_EQ(set.AddDashboard("Costs", "Cost__centre", given)->InternalName, "Cost_centre") << "runs of _ collapse";
  EXPECT_EQ(given, TUID(0x10, 0x20));
  ASSERT_EQ(set.size(), 3u);
  EXPECT_EQ(set[2]->DisplayName, "Costs");
  EXPECT_EQ(set.Dashboards.Find(given), set[2].get());
  // Adding under a UID the set already holds is answered with an assertion, and the size checked
  // afterwards shows that the refused dashboard did not stay in the list.
  EXPECT_NE(lu_test::AssertionReport([&] { set.AddDashboard("Other", "", given); }).find("Duplicate uids"),
            std::string::npos);
  EXPECT_EQ(set.size(), 3u);
}

TEST(SetOfDashboards, NamesAreFoundAndMadeUniqueWithoutRegardToCase) {
  const lu_test::SeededUIDs seeded;  // dashboards draw UIDs
  TSetOfDashboards set;
  for (const char* name : {"Sales", "Sales1", "Plan"}) {
    TUID uid;
    set.AddDashboard(name, name, uid);
  }
  // Each asked name goes to both functions. A taken name loses its trailing digits and gets the
  // first free number from 2 on: "Sales1" is taken, so "Sales" is tried with 2 and gives "Sales2",
  // not "Sales12". The spelling asked for is kept, hence "SALES2". A null in found means that the
  // lookup must come back empty.
  const struct {
    const char* name;
    std::string asked;
    std::string unique;
    const char* found;
  } rows[] = {
      {"SameCase", "Sales", "Sales2", "Sales"},
      {"OtherCase", "SALES", "SALES2", "Sales"},
      {"TakenWithDigitsTakesTheFirstFreeNumber", "Sales1", "Sales2", "Sales1"},
      {"Free", "Margin", "Margin", nullptr},
      {"Empty", "", "", nullptr},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(set.MakeUniqueDashboardName(row.asked, nullptr, true), row.unique) << row.name;
    const TDashboard* found = set.FindDashboardByName(row.asked);
    if (row.found) {
      ASSERT_NE(found, nullptr) << row.name;
      EXPECT_EQ(found->InternalName, row.found) << row.name;
    } else {
      EXPECT_EQ(found, nullptr) << row.name;
    }
  }
  // The second argument is a dashboard to ignore. Without it "sales" would clash with the first
  // dashboard's own "Sales" and get a number, so a dashboard could not change merely the case of
  // its name.
  EXPECT_EQ(set.MakeUniqueDashboardName("sales", set[0].get(), true), "sales") << "left out of the comparison";
  // Writing the field directly goes past the uniqueness that AddDashboard gives, so "Plan" now
  // clashes with "Sales" apart from case. The lookup has to report this instead of quietly
  // returning one of the two.
  set[2]->InternalName = "SALES";
  const std::string report = lu_test::AssertionReport([&] { set.FindDashboardByName("sales"); });
  EXPECT_NE(report.find("uplicate dashboard name"), std::string::npos) << report;
}

TEST(SetOfDashboards, AJSONLoadKeepsRunsOfUnderscoresWhileAddingCollapsesThem) {
  lu_test::TSystemItemWorld world;
  TSetOfDashboards& set = world.App.NavInfo().FDashboards;
  TUID uid;
  // This dashboard is also what the second row runs into: "a_b" equals its collapsed name "A_B"
  // when case is ignored, so the loaded name becomes "a_b2".
  EXPECT_EQ(set.AddDashboard("A__B", "", uid)->InternalName, "A_B");
  const struct {
    const char* name;
    std::string stored;
    std::string loaded;
  } rows[] = {
      {"FreeNameKeepsItsUnderscores", "Cost__Centre", "Cost__Centre"},
      {"ClashGetsANumber", "a_b", "a_b2"},
  };
  for (const auto& row : rows) {
    // Belongs to the application, so its name is compared with those in the application's set, but
    // it is never added to that set. The rows therefore do not influence each other.
    TDashboard loaded(&world.App);
    const TBXMLNodePtr node = MakeBXMLNode("dashboard");
    node->FType = lutKeyValueList;
    TDashboard source(nullptr);
    source.FUID = TUID(0x51, 0x51);
    // Assigned directly, so the double underscore reaches the stored node unchanged; AddDashboard
    // would already have collapsed it.
    source.InternalName = row.stored;
    source.tofromXML(CurrentLoadSave(lseSaveJson), node);
    loaded.tofromXML(CurrentLoadSave(lseLoadJson), node);
    EXPECT_EQ(loaded.InternalName, row.loaded) << row.name;
  }
}

TEST(SetOfDashboards, TheActiveIndexAndTheDashboardOfAnItemFollowTheSetOrder) {
  lu_test::TSystemItemWorld world;
  TSetOfDashboards& set = world.App.NavInfo().FDashboards;
  TUID a, b;
  TDashboard* first = set.AddDashboard("A", "", a);
  TDashboard* second = set.AddDashboard("B", "", b);
  TDashboardItem* item = second->AddDashboardItem(std::make_unique<TDashboardItemView>(second), TUID::TreeRootId());
  EXPECT_EQ(set.GetActiveDashboardIndex(), -1);
  // Setting the pointer by hand skips everything SetActiveDashboard does, such as testing
  // visibility, so this checks just the translation from pointer to position. With no active
  // dashboard the index is -1, not 0.
  set.ActiveDashboard = second;
  EXPECT_EQ(set.GetActiveDashboardIndex(), 1);
  set.ActiveDashboard = first;
  EXPECT_EQ(set.GetActiveDashboardIndex(), 0);
  EXPECT_EQ(set.FindDashboardOfItem(item->UID()), second);
  EXPECT_EQ(set.FindDashboardOfItem(TUID(0x99, 0x99)), nullptr);
  ASSERT_EQ(set.GetAllViewItems().size(), 1u);
  // The list holds the views inside the items, not the items themselves, so the comparison is with
  // FView.
  EXPECT_EQ(set.GetAllViewItems()[0], static_cast<TDashboardItemView*>(item)->FView.get());
}

// Three dashboards A, B and C, each under a menu and tab of its own in that order, each with a view;
// the application has the core the test asks for.
class SwitchWorld : public lu_test::SeededUIDs {
 public:
  // The kind decides whether an invisible dashboard can be shown: the end user's core respects
  // visibility, while the developer's core, the data server's and no core at all show it
  // regardless.
  enum TCoreKind { ckNone, ckEndUser, ckDeveloper, ckDataServer };

  explicit SwitchWorld(TCoreKind kind) : Core(MakeCore(kind)), App(Core.get()), Set(App.NavInfo().FDashboards) {
    App.Opened = true;
    for (const char* name : {"A", "B", "C"}) {
      TDashboard* dashboard = App.NavInfo().AddDashboard(name, "", TUID::TreeRootId(), TUID());
      Views[name] = dashboard->AddDashboardItem(std::make_unique<TDashboardItemView>(dashboard), TUID::TreeRootId());
      Dashboards[name] = dashboard;
    }
    App.NavInfo().FixTree(TUID::TreeRootId());
  }

  static std::unique_ptr<TCore> MakeCore(TCoreKind kind) {
    switch (kind) {
      case ckEndUser:
        return std::make_unique<TCore>(atWebLive);
      case ckDeveloper:
        return lu_test::DesignerCore();
      case ckDataServer:
        return std::make_unique<TCore>(atDataServer);
      case ckNone:
        break;
    }
    return nullptr;
  }

  // Each character is the name of one dashboard, so "AB" hides A and B and an empty string hides
  // nothing. A letter without a dashboard makes at() throw.
  void Hide(const std::string& names) {
    for (const char name : names) Dashboards.at(std::string(1, name))->VisibilityExpression.SetText("false");
  }
  // A null name gives a null dashboard, which lets a table row say "none" for the state before or
  // for the request.
  TDashboard* Named(const char* name) const { return name ? Dashboards.at(name) : nullptr; }
  std::string ActiveName() const { return Set.ActiveDashboard ? Set.ActiveDashboard->DisplayName : "(none)"; }
  // The active item is not kept in the set. It is the output of a system table item of the
  // application, so reading it here shows whether a switch carried through to the application.
  TUID ActiveItem() {
    return App.GetTableItemActiveDashboardItem(NoDependencyTracking)->TypedInitializedOutput()->ItemId;
  }

  // The order of these three members matters: App is built with a plain pointer to the core and
  // Set refers into App. Core must be constructed first and destroyed last.
  std::unique_ptr<TCore> Core;
  TApplication App;
  TSetOfDashboards& Set;
  // Plain pointers to objects owned elsewhere. Removing a dashboard from the set does not take its
  // entry out of these maps, so a test must not look up a name after removing it.
  std::map<std::string, TDashboard*> Dashboards;
  std::map<std::string, TDashboardItem*> Views;
};

TEST(SetOfDashboards, SwitchingShowsWhatTheUserMaySee) {
  // The before column is the active dashboard at the start, asked the one requested. With "AB"
  // hidden and B requested, B is refused, the tree is searched from its start, A is skipped and C
  // becomes active. A null request depends on the state: it clears an active dashboard, but with
  // none active it takes the first visible one.
  const struct {
    const char* name;
    SwitchWorld::TCoreKind core;
    std::string hidden;
    const char* before;
    const char* asked;
    std::string expected;
  } rows[] = {
      {"Visible", SwitchWorld::ckEndUser, "", nullptr, "B", "B"},
      {"InvisibleGivesTheFirstVisibleOfTheTree", SwitchWorld::ckEndUser, "B", nullptr, "B", "A"},
      {"InvisibleSkipsInvisibleOnesOfTheTree", SwitchWorld::ckEndUser, "AB", nullptr, "B", "C"},
      {"NoneVisible", SwitchWorld::ckEndUser, "ABC", nullptr, "B", "(none)"},
      {"NoneVisibleLeavesTheActiveOne", SwitchWorld::ckEndUser, "ABC", "A", "B", "(none)"},
      {"DeveloperCoreShowsInvisible", SwitchWorld::ckDeveloper, "B", nullptr, "B", "B"},
      {"DataServerShowsInvisible", SwitchWorld::ckDataServer, "B", nullptr, "B", "B"},
      {"NoCoreShowsInvisible", SwitchWorld::ckNone, "B", nullptr, "B", "B"},
      {"AlreadyActive", SwitchWorld::ckEndUser, "", "B", "B", "B"},
      {"NullWhileOneIsActiveLeavesNone", SwitchWorld::ckEndUser, "", "B", nullptr, "(none)"},
      {"NullWhileNoneIsActiveTakesTheFirst", SwitchWorld::ckEndUser, "", nullptr, nullptr, "A"},
      {"NullWhileNoneIsActiveTestsTheFirst", SwitchWorld::ckEndUser, "A", nullptr, nullptr, "B"},
      {"NullWhileNoneIsActiveAndNoneVisible", SwitchWorld::ckEndUser, "ABC", nullptr, nullptr, "(none)"},
  };
  for (const auto& row : rows) {
    SwitchWorld world(row.core);
    world.Hide(row.hidden);
    // Set by pointer because a switch would refuse a hidden dashboard: one row starts with A
    // active although A, B and C are all hidden, and expects that the switch leaves none active.
    world.Set.ActiveDashboard = world.Named(row.before);
    world.Set.SetActiveDashboard(world.Named(row.asked));
    EXPECT_EQ(world.ActiveName(), row.expected) << row.name;
    // The flag has to be down again on each path, also when no dashboard could be shown or the
    // requested one was already active.
    EXPECT_FALSE(world.Set.Switching) << row.name;
  }
}

TEST(SetOfDashboards, ASwitchPicksTheNewDashboardsItemAndClearsTheUserFilters) {
  SwitchWorld world(SwitchWorld::ckEndUser);
  world.Set.SetActiveDashboard(world.Named("A"));
  EXPECT_EQ(world.ActiveItem(), world.Views.at("A")->UID()) << "none was active: the default item";
  auto control = std::make_unique<lu_test::TTestControl>(nullptr);
  control->SetUID(TUID(0xC0, 0xC0));
  control->SetName("Filter");
  TTableItemControl* filter =
      static_cast<TTableItemControl*>(world.App.MultiDataSet().GetGlobalTable()->AddAttribute(std::move(control), false, false));
  // The kind is set before the filter is handed to the application, which then lists it among the
  // selection filters.
  filter->FUserFilterKind = ufSelection;
  world.App.AddUserFilter(*filter);
  // Proves that the filter really arrived. Without this, the empty list expected after the switch
  // would also be found if nothing had ever been added.
  ASSERT_EQ(world.App.GetTableItemSelectionFilters(NoDependencyTracking)->FInput.size(), 1u);
  world.Set.SetActiveDashboard(world.Named("B"));
  EXPECT_EQ(world.ActiveName(), "B");
  EXPECT_EQ(world.ActiveItem(), world.Views.at("B")->UID()) << "A's item is no item of B";
  EXPECT_TRUE(world.App.GetTableItemSelectionFilters(NoDependencyTracking)->FInput.empty());
}

TEST(SetOfDashboards, AFailedSwitchDoesNotBlockTheNextOne) {
  SwitchWorld world(SwitchWorld::ckEndUser);
  world.Set.SetActiveDashboard(world.Named("A"));
  TDashboard* broken = world.Named("B");
  // Added while still unarmed, then armed, so that the failure comes from inside the switch and
  // not from building the dashboard.
  auto* failing = static_cast<TFailingItem*>(
      broken->AddDashboardItem(std::make_unique<TFailingItem>(broken, "Broken", dtCenterPane), TUID::TreeRootId()));
  failing->Armed = true;
  // The exception must come out of the switch unchanged, and the flag must be cleared on the way.
  // A flag left standing would make later switches look as if they were nested in this one.
  EXPECT_EQ(ErrorText<lu::exception>([&] { world.Set.SetActiveDashboard(broken); }), "broken item");
  EXPECT_FALSE(world.Set.Switching);
  failing->Armed = false;
  world.Set.SetActiveDashboard(world.Named("C"));
  EXPECT_EQ(world.ActiveName(), "C");
}

// Two removals are compared: taking out the active B must clear the active pointer, and taking out
// the inactive A must not activate anything. The dashboards that stay keep their order.
TEST(SetOfDashboards, RemovingTheActiveDashboardLeavesNoneActiveAndTheOthersInOrder) {
  SwitchWorld world(SwitchWorld::ckEndUser);
  world.Set.SetActiveDashboard(world.Named("B"));
  world.Set.RemoveDashboard(world.Named("B")->FUID);
  EXPECT_EQ(world.ActiveName(), "(none)");
  ASSERT_EQ(world.Set.size(), 2u);
  EXPECT_EQ(world.Set[0]->DisplayName, "A");
  EXPECT_EQ(world.Set[1]->DisplayName, "C");
  world.Set.RemoveDashboard(world.Named("A")->FUID);
  EXPECT_EQ(world.ActiveName(), "(none)") << "an inactive one goes without a switch";
  // With none active, a null request takes the first visible dashboard, which is C once A and B
  // are gone.
  world.Set.SetActiveDashboard(nullptr);
  EXPECT_EQ(world.ActiveName(), "C");
  // Raised by hand to imitate a removal in the middle of a switch. The active pointer must be
  // cleared even then, or it would keep pointing at a dashboard the set no longer holds.
  world.Set.Switching = true;
  world.Set.RemoveDashboard(world.Named("C")->FUID);
  EXPECT_EQ(world.Set.ActiveDashboard, nullptr) << "removed while a switch is under way";
}

TEST(SetOfDashboards, TheDocumentFormKeepsTheOrderAndGivesEveryDashboardTheApplication) {
  SwitchWorld world(SwitchWorld::ckNone);
  world.Set.SetActiveDashboard(world.Named("B"));
  const TBXMLNodePtr node = MakeBXMLNode("Dashboards");
  node->FType = lutArray;
  world.Set.tofromXML(CurrentLoadSave(lseSaveXML), node);
  ASSERT_EQ(node->FChildNodes.size(), 3u);

  lu_test::TSystemItemWorld other;
  TSetOfDashboards& loaded = other.App.NavInfo().FDashboards;
  TUID stale(0x5, 0x5);
  // The target starts with a dashboard of its own that is also active, so the load must replace
  // the old content and not add to it.
  loaded.AddDashboard("Stale", "", stale);
  loaded.ActiveDashboard = loaded[0].get();
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  // The old active dashboard went with the old content, so the pointer must be null. The choice of
  // B in the saved set does not come back either.
  EXPECT_EQ(loaded.ActiveDashboard, nullptr);
  ASSERT_EQ(loaded.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded[i]->DisplayName, world.Set[i]->DisplayName);
    EXPECT_EQ(loaded[i]->FUID, world.Set[i]->FUID);
    // Dashboards, and the views inside them, must refer to the application that loads them, not to
    // the one they were saved from.
    EXPECT_EQ(loaded[i]->ModelReader(), &other.App);
  }
  EXPECT_EQ(loaded.Dashboards.Find(stale), nullptr);
  ASSERT_EQ(loaded.GetAllViewItems().size(), 3u);
  for (const TView* view : loaded.GetAllViewItems()) EXPECT_EQ(view->ModelReader(), &other.App);
}

// The three versions of a set of dashboards D1 (with the view "Chart") and D2 as the merge compares them.
class DashboardSetMerge : public lu_test::SeededUIDs, public testing::Test {
 protected:
  static constexpr TUID D1{0xD1, 0xD1};
  static constexpr TUID D2{0xD2, 0xD2};
  static constexpr TUID Chart{0xC1, 0xC1};

  // One stored set that every version reads, so that all three share every UID.
  static TBXMLNodePtr Stored() {
    TApplication source(nullptr);
    TSetOfDashboards& set = source.NavInfo().FDashboards;
    for (const TUID& fixed : {D1, D2}) {
      // AddDashboard takes the UID by reference and may fill it in, so a constant cannot be passed
      // and a copy is needed.
      TUID uid = fixed;
      set.AddDashboard(fixed == D1 ? "Sales" : "Costs", "", uid);
    }
    TDashboard* sales = set.Dashboards.Find(D1);
    auto chart = std::make_unique<TDashboardItemView>(sales);
    // Given before the item is added, so that the tests can find it under this UID in each of the
    // three versions.
    chart->FUID = Chart;
    chart->Name = "Chart";
    sales->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    const TBXMLNodePtr node = MakeBXMLNode("Dashboards");
    node->FType = lutArray;
    set.tofromXML(CurrentLoadSave(lseSaveXML), node);
    return node;
  }

  // Set refers into App and therefore has to be declared after it. The constructor reads the
  // shared stored node, so a version starts out equal to the others until a test changes it.
  struct TVersion {
    TApplication App{nullptr};
    TSetOfDashboards& Set = App.NavInfo().FDashboards;
    TBXMLNodePtr Node;

    explicit TVersion(const TBXMLNodePtr& stored) { Set.tofromXML(CurrentLoadSave(lseLoadXML), stored); }
    TDashboard& Sales() const { return *Set.Dashboards.Find(D1); }
    // The version's navigation element holding its "Dashboards".
    TBXMLNodePtr Write() {
      // Writes the objects as they are now, so changes must be made before this call to reach the
      // merge. The node is also kept in Node, and whoever edits it must do so after writing and
      // before merging.
      TLoadSaveContext context;
      context.WriteTypeInfo = true;
      Node = MakeBXMLNode("NavInfo");
      Node->FType = lutKeyValueList;
      const TBXMLNodePtr dashboards = Node->AddChild("Dashboards", lutArray);
      Set.tofromXML(CurrentLoadSave(lseSaveXML, &context), dashboards);
      return Node;
    }
  };

  // Member order counts: Source is built before the three versions that read it, and the base
  // class that seeds the UIDs is constructed before any member.
  TBXMLNodePtr Source = Stored();
  TVersion Base{Source}, Mine{Source}, Thrs{Source};
  TApplicationMergeConflict Root;
  TBXMLNodePtr Result = MakeBXMLNode("NavInfo");

  // The merge gets each version twice, as a set of objects and as a written node, so both must
  // describe the same state. The load and save settings are passed by address and have to live
  // until the merge returns.
  void Merge() {
    const TLoadSave save = CurrentLoadSave(lseSaveXML);
    const TLoadSave load = CurrentLoadSave(lseLoadXML);
    Nodes nodes(cpMerge, &load, &save, Base.Write(), Mine.Write(), Thrs.Write(), Result);
    TSetOfDashboards::ThreewayMerge({&Base.Set, &Mine.Set, &Thrs.Set}, nodes, Root);
  }
  // The display names of the dashboards of the merged element, in order.
  std::vector<std::string> MergedNames() const {
    std::vector<std::string> names;
    const TBXMLNodePtr dashboards = Result->FindChild("Dashboards");
    if (!dashboards) return names;
    TApplication merged(nullptr);
    TSetOfDashboards& set = merged.NavInfo().FDashboards;
    const TBXMLNodePtr kept = MakeBXMLNode("Dashboards");
    kept->FType = lutArray;
    // A deleted dashboard can remain in the merged element as a node marked as deleted. These are
    // left out first, since the set would otherwise be given them to load as dashboards.
    for (const TBXMLNodePtr& child : dashboards->FChildNodes)
      if (child->FType != lutDeleted) kept->FChildNodes.push_back(child);
    set.tofromXML(CurrentLoadSave(lseLoadXML), kept);
    for (const std::unique_ptr<TDashboard>& dashboard : set) names.push_back(dashboard->DisplayName);
    return names;
  }
  // Each conflict of the tree as its kind and message, one per line, children indented.
  static std::string Describe(const TMergeConflict& conflict, const std::string& indent = "") {
    std::string text;
    for (const auto& child : conflict.ChildConflicts)
      text += indent + MergeConflictRegistry().TypeNameOf(child.get()) + " " + child->FMessage + "\n" +
              Describe(*child, indent + "  ");
    return text;
  }
  // Mine and theirs give D1 and its chart names of their own.
  void MergeBothSidesRenamingTheDashboardAndItsChart() {
    Mine.Sales().DisplayName = "Mine";
    Thrs.Sales().DisplayName = "Theirs";
    Mine.Sales().FindDashboardItem(Chart)->Name = "Mine's chart";
    Thrs.Sales().FindDashboardItem(Chart)->Name = "Theirs' chart";
    Merge();
  }
  // Uses EXPECT because ASSERT works only in functions returning void; at() throws when there is
  // no conflict at all. The reference returned is into Root and lives as long as the fixture.
  const TWholeDashboardMergeConflict& OnlyConflict() const {
    EXPECT_EQ(Root.ChildConflicts.size(), 1u);
    const auto* conflict = dynamic_cast<const TWholeDashboardMergeConflict*>(Root.ChildConflicts.at(0).get());
    EXPECT_NE(conflict, nullptr);
    return *conflict;
  }
};

// Mine renames and theirs adds, so no value is changed twice. The added dashboard comes after
// those of base.
TEST_F(DashboardSetMerge, OneSidedChangesMergeWithoutConflict) {
  Mine.Sales().DisplayName = "Sales 2027";
  TUID added(0xD3, 0xD3);
  Thrs.Set.AddDashboard("Plan", "", added);
  Merge();
  EXPECT_TRUE(Root.ChildConflicts.empty()) << Describe(Root);
  EXPECT_EQ(MergedNames(), (std::vector<std::string>{"Sales 2027", "Costs", "Plan"}));
}

TEST_F(DashboardSetMerge, ADashboardBothSidesChangeIsOneConflictOverItsParts) {
  MergeBothSidesRenamingTheDashboardAndItsChart();
  const TWholeDashboardMergeConflict& conflict = OnlyConflict();
  EXPECT_EQ(conflict.DashboardUID, D1);
  EXPECT_EQ(conflict.ItemUID(), D1);
  EXPECT_EQ(MergeConflictRegistry().TypeNameOf(&conflict), "MergeDashboard");
  EXPECT_EQ(conflict.ItemTypeName(Mine.Sales()), "<notype>");
  bool itemConflict = false, propertyConflict = false;
  // Sorts the children by type without relying on their order, which the next test checks on its
  // own.
  for (const auto& child : conflict.ChildConflicts) {
    if (const auto* item = dynamic_cast<const TDashboardItemConflict*>(child.get())) {
      itemConflict = true;
      EXPECT_EQ(item->ItemUID(), Chart);
    } else {
      propertyConflict = true;
    }
  }
  EXPECT_TRUE(itemConflict) << "the chart's name";
  EXPECT_TRUE(propertyConflict) << "the display name";
}

TEST_F(DashboardSetMerge, TheDashboardsOwnPropertiesAreListedBeforeItsItems) {
  MergeBothSidesRenamingTheDashboardAndItsChart();
  const TWholeDashboardMergeConflict& conflict = OnlyConflict();
  ASSERT_EQ(conflict.ChildConflicts.size(), 2u) << Describe(conflict);
  EXPECT_EQ(dynamic_cast<const TDashboardItemConflict*>(conflict.ChildConflicts[0].get()), nullptr)
      << Describe(conflict);
  EXPECT_NE(dynamic_cast<const TDashboardItemConflict*>(conflict.ChildConflicts[1].get()), nullptr)
      << Describe(conflict);
}

// Mine changes the dashboard and theirs removes it, so the choice is about the whole dashboard.
// Until it is made, the merged set holds the changed one in its old place before "Costs".
TEST_F(DashboardSetMerge, AChangeAgainstADeletionIsOneConflictKeepingTheChange) {
  Mine.Sales().VisibilityExpression.SetText("true");
  Thrs.Set.RemoveDashboard(D1);
  Merge();
  const TWholeDashboardMergeConflict& conflict = OnlyConflict();
  EXPECT_EQ(conflict.DashboardUID, D1);
  EXPECT_TRUE(conflict.ChildConflicts.empty()) << "no conflict for the changed property";
  EXPECT_EQ(MergedNames(), (std::vector<std::string>{"Sales", "Costs"}));
}

// An item conflict merges the item's own properties only when mine and theirs both have it.
TEST_F(DashboardSetMerge, AnItemConflictNeedsMineAndTheirs) {
  TDashboardItem* chart = Mine.Sales().FindDashboardItem(Chart);
  TDashboardItemConflict conflict(&Root);
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  const TBXMLNodePtr node = MakeBXMLNode("Item");
  // The same empty node stands for base, mine and theirs, because the case turns on the objects
  // passed below: theirs is null, and the merge answers that with an assertion.
  Nodes nodes(cpMerge, &load, &save, node, node, node, MakeBXMLNode("Item"));
  EXPECT_THAT(
      lu_test::AssertionReport([&] { conflict.doRecursiveMerge(nodes, mrModifyDelete, chart, chart, nullptr); }),
      testing::HasSubstr("Assertion failed: false."));
}

// Both sides add the same entry to the top filter bar, mine with something more: the merge cannot take
// either, so it ends rather than leave an empty entry in the merged bar.
TEST_F(DashboardSetMerge, AFilterEntryBothSidesAddWithOtherContentsEndsTheMerge) {
  TControlRef filter;
  filter.UID = TUID(0xF1, 0xF1);
  for (TVersion* version : {&Mine, &Thrs}) version->Sales().FiltersTop.FiltersList.push_back(filter);
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  // Done step by step instead of through Merge(), because mine's written node has to be altered
  // between writing and merging.
  Nodes nodes(cpMerge, &load, &save, Base.Write(), Mine.Write(), Thrs.Write(), Result);
  // A std::function so that the lambda can call itself. It searches depth first and passes over
  // empty lists, so the hit is the list that received the entry above.
  std::function<TBXMLNodePtr(const TBXMLNodePtr&)> filtersList = [&](const TBXMLNodePtr& node) -> TBXMLNodePtr {
    if (node->FName == "FiltersList" && !node->FChildNodes.empty()) return node;
    for (const TBXMLNodePtr& child : node->FChildNodes)
      if (TBXMLNodePtr found = filtersList(child)) return found;
    return nullptr;
  };
  const TBXMLNodePtr minesList = filtersList(Mine.Node);
  ASSERT_NE(minesList, nullptr);
  // The extra element exists in the document alone, not in any object. It makes mine's entry
  // differ from theirs under the same UID, while base has no entry to decide between them.
  minesList->FChildNodes.at(0)->AddChild("Extra")->SetValue("1");
  EXPECT_EQ(ErrorText([&] {
              TSetOfDashboards::ThreewayMerge({&Base.Set, &Mine.Set, &Thrs.Set}, nodes, Root);
            }),
            "Error while merging.");
}

// Both sides move the chart out of "Box", mine to the top: the top has no name, and the merge goes on
// with mine's place and the move warning.
TEST_F(DashboardSetMerge, BothSidesMovingAnItemMineToTheTopGiveTheMoveWarning) {
  const TUID Box{0xB0, 1}, Box2{0xB0, 2};
  // Base gets the boxes and the chart's place too; otherwise the boxes would count as additions
  // and the chart would have no common starting point to move from.
  for (TVersion* version : {&Base, &Mine, &Thrs}) {
    TDashboard& sales = version->Sales();
    for (const TUID& uid : {Box, Box2}) {
      auto box = std::make_unique<TDashboardItemView>(&sales);
      box->FUID = uid;
      box->Name = uid == Box ? "Box" : "Box2";
      sales.AddDashboardItem(std::move(box), TUID::TreeRootId());
      // The same node in every version.
      sales.DashelTree.ChangeNodeId(sales.DashelTree.FindNode(uid)->NodeId, TUID(0xB1, uid.p2));
    }
    // The node ids are forced to be equal because the merge must see one node moved on both sides.
    // The boxes take the second part of their own UID, 1 and 2, so the chart's 9 does not collide.
    sales.DashelTree.ChangeNodeId(sales.DashelTree.FindNode(Chart)->NodeId, TUID(0xB1, 9));
    sales.DashelTree.MoveNode(TUID(0xB1, 9), sales.DashelTree.FindNode(Box)->NodeId);
  }
  Mine.Sales().DashelTree.MoveNode(TUID(0xB1, 9), TUID::TreeRootId());
  Thrs.Sales().DashelTree.MoveNode(TUID(0xB1, 9), Thrs.Sales().DashelTree.FindNode(Box2)->NodeId);
  Merge();
  const TWholeDashboardMergeConflict& conflict = OnlyConflict();
  std::vector<std::string> warnings;
  for (const auto& child : conflict.ChildConflicts)
    if (dynamic_cast<const TMergeWarning*>(child.get())) warnings.push_back(child->FMessage);
  // Mine's new parent is the root, which has no name, hence the empty quotes; theirs is named by
  // its box. Other kinds of conflict are left out of this comparison.
  EXPECT_EQ(warnings, std::vector<std::string>{"Moved 'Chart' to ''. In theirs, 'Box2' was used. "});
}

TEST_F(DashboardSetMerge, ADashboardDecidedByTheNodeMergeHasNothingToMergeItself) {
  TWholeDashboardMergeConflict conflict(&Root);
  const TLoadSave save = CurrentLoadSave(lseSaveXML);
  const TLoadSave load = CurrentLoadSave(lseLoadXML);
  Nodes nodes(cpMerge, &load, &save, Base.Write(), Mine.Write(), Thrs.Write(), Result);
  // The result passed in says that merging the nodes already succeeded, so the call returns false
  // and adds no child conflicts, even though all three dashboards are present.
  EXPECT_FALSE(conflict.doRecursiveMerge_impl(nodes, mrSucces, {&Base.Sales(), &Mine.Sales(), &Thrs.Sales()}));
  EXPECT_TRUE(conflict.ChildConflicts.empty());
}

// A deletion does not win over an untouched dashboard: "Costs" stays in the merged set without a
// conflict. Its UID is recorded in KeptOnDelete, so the deletion is not lost without trace.
TEST_F(DashboardSetMerge, ADeletionTheOtherSideLeftAloneKeepsTheDashboard) {
  Thrs.Set.RemoveDashboard(D2);
  Merge();
  EXPECT_TRUE(Root.ChildConflicts.empty()) << Describe(Root);
  EXPECT_EQ(MergedNames(), (std::vector<std::string>{"Sales", "Costs"}));
  EXPECT_TRUE(Root.KeptOnDelete.contains(D2));
}

// Three versions of one application with the dashboard "Plan" besides the new application's own, mine
// and theirs read from base's document; merged through the application merge.
class DashboardApplicationMerge : public lu_test::SeededUIDs, public testing::Test {
 protected:
  static constexpr TUID Plan{0xD7, 0xD7};
  TApplication Base{nullptr}, Mine{nullptr}, Thrs{nullptr};

  // The document is written after "Plan" has been placed and the tree fixed, so mine and theirs
  // begin with the same navigation and the same UIDs as base. "Plan" goes under the first node
  // below the root.
  void SetUp() override {
    Base.InitNewApplication();
    TNavInfo& navigation = Base.NavInfo();
    navigation.AddDashboard("Plan", "", navigation.FTree.Children(TUID::TreeRootId()).front()->NodeId, Plan);
    navigation.FixTree(TUID::TreeRootId());
    const TBXMLNodePtr stored = MakeBXMLNode("LumoraProjectFile");
    Base.tofromXML(CurrentLoadSave(lseSaveXML), stored);
    Mine.tofromXML(CurrentLoadSave(lseLoadXML), stored);
    Thrs.tofromXML(CurrentLoadSave(lseLoadXML), stored);
  }
  // Searches the whole tree, because in an application merge the dashboard conflicts may lie below
  // other conflicts, whereas the set merge puts them directly under its root.
  static std::vector<const TWholeDashboardMergeConflict*> DashboardConflicts(const TMergeConflict& conflict) {
    std::vector<const TWholeDashboardMergeConflict*> found;
    for (const auto& child : conflict.ChildConflicts) {
      if (const auto* dashboard = dynamic_cast<const TWholeDashboardMergeConflict*>(child.get()))
        found.push_back(dashboard);
      for (const TWholeDashboardMergeConflict* below : DashboardConflicts(*child)) found.push_back(below);
    }
    return found;
  }
  // Mine changes "Plan", theirs deletes it.
  std::unique_ptr<TApplication> MergeChangeAgainstDeletion() {
    Mine.NavInfo().FindDashboard(Plan)->VisibilityExpression.SetText("true");
    // Deleted through the navigation and not just from the set, because here the dashboard also
    // has a node in the navigation tree.
    EXPECT_TRUE(Thrs.NavInfo().DeleteItem(Plan));
    std::unique_ptr<TApplication> merged = MergeApplications({&Base, &Mine, &Thrs});
    EXPECT_TRUE(merged->MergeConflict);
    return merged;
  }
};

TEST_F(DashboardApplicationMerge, AChangeAgainstADeletionKeepsTheChangedDashboardAsOneConflict) {
  // Counts "Plan" as well, so an equal size after the merge means it was neither dropped nor
  // doubled.
  const size_t before = Base.NavInfo().FDashboards.size();
  const std::unique_ptr<TApplication> merged = MergeChangeAgainstDeletion();
  ASSERT_TRUE(merged->MergeConflict);
  const std::vector<const TWholeDashboardMergeConflict*> conflicts = DashboardConflicts(*merged->MergeConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0]->DashboardUID, Plan);
  EXPECT_TRUE(conflicts[0]->ChildConflicts.empty()) << "none for the changed property";
  EXPECT_EQ(merged->NavInfo().FDashboards.size(), before);
  const TDashboard* plan = merged->NavInfo().FDashboards.Dashboards.Find(Plan);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->VisibilityExpression.Text(), "true");
  EXPECT_EQ(plan->ModelReader(), merged.get());
}

TEST_F(DashboardApplicationMerge, ADashboardOnlyOneSideChangedMergesWithoutConflict) {
  Mine.NavInfo().FindDashboard(Plan)->DisplayName = "Plan 2027";
  const std::unique_ptr<TApplication> merged = MergeApplications({&Base, &Mine, &Thrs});
  // Conflicts of other kinds are allowed here; the test fails only if one of them concerns a
  // dashboard.
  if (merged->MergeConflict) {
    EXPECT_TRUE(DashboardConflicts(*merged->MergeConflict).empty());
  }
  ASSERT_NE(merged->NavInfo().FindDashboard(Plan), nullptr);
  EXPECT_EQ(merged->NavInfo().FindDashboard(Plan)->DisplayName, "Plan 2027");
}

// Mine changed "Plan", theirs deleted it: theirs' choice deletes it with its navigation node, and
// mine's then makes it again under a new menu and tab, since it has no place left.
TEST_F(DashboardApplicationMerge, ResolvingDeletesTheDashboardOrMakesItAgainUnderANewMenuAndTab) {
  const std::unique_ptr<TApplication> merged = MergeChangeAgainstDeletion();
  ASSERT_TRUE(merged->MergeConflict);
  const std::vector<const TWholeDashboardMergeConflict*> conflicts = DashboardConflicts(*merged->MergeConflict);
  ASSERT_EQ(conflicts.size(), 1u);
  // The search returns pointers to const, but resolving changes the conflict. The object itself
  // belongs to the merged application and is not const, so the cast is allowed.
  auto& conflict = const_cast<TWholeDashboardMergeConflict&>(*conflicts[0]);
  TJSONObject item;
  conflict.WriteItemJSON(item);
  EXPECT_EQ(item.GetJSON(), "{\"itemid\":\"" + Plan.ToString() + "\",\"dashboardid\":\"" + Plan.ToString() +
                                 "\",\"type\":\"dashboard\"}");
  // Joins the parts of the path to "Plan" with " / " between them, for whichever application is
  // passed, so that the conflict's name can be compared with the merged application first and with
  // base later.
  const auto path = [](const TApplication& application) {
    std::string text;
    for (const std::string& part : application.NavInfo().GetItemPathParts(Plan)) text += (text.empty() ? "" : " / ") + part;
    return text;
  };
  EXPECT_EQ(conflict.DisplayName(), path(*merged));
  EXPECT_NE(conflict.GetParentXml()->FindChild("UID"), nullptr);

  TNavInfo& navigation = merged->NavInfo();
  // Both choices are made in turn on the same conflict, so this also shows that a decision can be
  // reversed: theirs removes the dashboard and its node, and mine has to bring it back afterwards.
  conflict.Resolve(mroTheirs);
  EXPECT_EQ(navigation.FindDashboard(Plan), nullptr);
  EXPECT_EQ(navigation.FTree.FindNode(Plan), nullptr);
  // Named as base has it.
  EXPECT_EQ(conflict.DisplayName(), path(Base));
  EXPECT_EQ(lu_test::ErrorText([&] { conflict.GetParentXml(); }),
            "Unable to merge dashboard, that dashboard has been removed.");

  conflict.Resolve(mroMine);
  const TDashboard* plan = merged->NavInfo().FindDashboard(Plan);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(plan->VisibilityExpression.Text(), "true");
  EXPECT_EQ(plan->DisplayName, "Plan");
  const TSmallGroupedListItem* node = merged->NavInfo().FTree.FindNode(Plan);
  ASSERT_NE(node, nullptr);
  std::vector<std::string> above;
  // Climbs from the parent of the node for "Plan" until no parent is found, so the names are
  // collected from the inside out: the tab first, then the menu above it.
  for (const TSmallGroupedListItem* at = merged->NavInfo().FTree.Find(node->Parent.UID); at != nullptr;
       at = merged->NavInfo().FTree.Find(at->Parent.UID))
    above.push_back(merged->NavInfo().FGroups.Find(at->Item.UID)->Name);
  EXPECT_EQ(above, (std::vector<std::string>{"New tab", "New menu"}));
}

// A conflict made without a parent is saved and read into a second one; the UID of the dashboard
// must survive under the element name "DashboardID". Its two halves differ, so swapping them would
// be noticed.
TEST(WholeDashboardMergeConflict, TheDocumentFormNamesItsDashboard) {
  const lu_test::SeededUIDs seeded;  // dashboards draw UIDs
  TWholeDashboardMergeConflict saved;
  saved.DashboardUID = TUID(0xD1, 0xD2);
  const TBXMLNodePtr node = MakeBXMLNode("conflict");
  node->FType = lutKeyValueList;
  saved.tofromXML(CurrentLoadSave(lseSaveXML), node);
  ASSERT_NE(node->FindChild("DashboardID"), nullptr);
  TWholeDashboardMergeConflict loaded;
  loaded.tofromXML(CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.DashboardUID, TUID(0xD1, 0xD2));
}

}  // namespace
}  // namespace DudizezAzevoz
