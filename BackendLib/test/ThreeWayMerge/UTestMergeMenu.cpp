// Merges of the navigation tree: dashboards added on one side or both, menus and tabs renamed alike
// and differently, a rename against a dashboard added inside, and a whole menu deleted against a
// dashboard added into it or dashboards dragged between tabs.
#include "application/document/UApplication.h"
#include "merge/UMergeConflict.h"
#include "test/UTest.h"
#include "test/UTestMergeApplicationBase.h"

#include <optional>
#include <string>
#include <typeindex>
#include <vector>

namespace DudizezAzevoz::UTestMergeMenu {

void RunTests(TTestRunner& runner);

namespace {

using TNames = std::vector<std::string>;
using TKinds = std::vector<std::type_index>;

class MyTester;
using TNavEdit = void (*)(MyTester&);

// The listing of the base: one menu with one tab with one dashboard.
const TNames Start = {"+Menu1", "+Tab1", "DStart", "-Tab1", "-Menu1"};

// The listing of a dashboard made without a parent: a new menu and tab of its own.
TNames NewMenu(const std::string& dashboard) { return {"+New menu", "+New tab", dashboard, "-New tab", "-New menu"}; }

TNames Concat(std::initializer_list<TNames> parts) {
  TNames all;
  for (const TNames& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// One sub-test: the two edits run on their side (null: none), the listings of mine, theirs and
// merged (none: not looked at), the conflicts (none: not looked at).
struct TMenuCase {
  const char* Name;
  TNavEdit Mine;
  TNavEdit Thrs;
  TNames MineList;
  TNames ThrsList;
  std::optional<TNames> MergedList;
  std::optional<TKinds> Conflicts;
};

class MyTester : public MergeTester {
 public:
  void AddDashboard(const std::string& name, const std::string& parent) {
    CreateDashboardWithView(FApplication, name, parent, TUID());
  }
  void RenameBoth(const std::string& menu, const std::string& tab) {
    RenameNavItem("Menu1", menu);
    RenameNavItem("Tab1", tab);
  }
  // Mine's deletion of the whole start menu, after a dashboard of its own elsewhere.
  static void DeleteStart(MyTester& t) {
    t.AddDashboard("DX", "");
    t.DeleteNavDashboard("DStart");
    t.DeleteNavItem("Tab1");
    t.DeleteNavItem("Menu1");
  }
  // Theirs' own menu and tab "MenuY", "TabY" around a new dashboard.
  static void OwnMenu(MyTester& t) {
    t.AddDashboard("DY", "");
    t.RenameNavItem("New menu", "MenuY");
    t.RenameNavItem("New tab", "TabY");
  }

  void Edit(TApplication* application, TNavEdit edit) {
    if (edit) RunWithApplication(application, [this, edit](TApplication*) { edit(*this); });
  }

  void RunMenuCase(const TMenuCase& c) {
    StartSubTest(c.Name);
    SetupBaseMineTheirs({}, {"DStart"});
    Edit(PMine.get(), c.Mine);
    Edit(PThrs.get(), c.Thrs);
    CheckDashboardList(PBase.get(), Start);
    CheckDashboardList(PMine.get(), c.MineList);
    CheckDashboardList(PThrs.get(), c.ThrsList);
    Merge();
    if (c.MergedList) CheckDashboardList(PMerged.get(), *c.MergedList);
    if (c.Conflicts) CheckConflicts(PMerged.get(), *c.Conflicts);
  }

  void TestMenu();
};

void MyTester::TestMenu() {
  Mode = ttT1;
  NewApplication();
  StartTest("Merge menu/tab/toggle/dashboard structure");
  const TKinds none = {};
  const TNames renamedX = {"+MenuX", "+TabX", "DStart", "-TabX", "-MenuX"};
  const TNames renamedY = {"+MenuY", "+TabY", "DStart", "-TabY", "-MenuY"};
  const TNames menuX = {"+MenuX", "+Tab1", "DStart", "-Tab1", "-MenuX"};

  const std::vector<TMenuCase> before = {
      {"Add Mine dashboard", [](MyTester& t) { t.AddDashboard("DMine", ""); }, nullptr,
       Concat({Start, NewMenu("DMine")}), Start, Concat({Start, NewMenu("DMine")}), none},
      {"Add Mine/Theirs dashboard", [](MyTester& t) { t.AddDashboard("DMine", ""); },
       [](MyTester& t) { t.AddDashboard("DTheirs", ""); }, Concat({Start, NewMenu("DMine")}),
       Concat({Start, NewMenu("DTheirs")}), Concat({Start, NewMenu("DMine"), NewMenu("DTheirs")}), none},
      {"Add Mine/Theirs dashboard with the same name", [](MyTester& t) { t.AddDashboard("X", ""); },
       [](MyTester& t) { t.AddDashboard("X", ""); }, Concat({Start, NewMenu("X")}), Concat({Start, NewMenu("X")}),
       std::nullopt, TKinds{typeid(TMergeWarning)}},
      {"Rename menu (non conflicting)",
       [](MyTester& t) { t.RenameNavItem("Menu1", "MenuX"); },
       [](MyTester& t) { t.RenameNavItem("Tab1", "TabY"); },
       menuX,
       {"+Menu1", "+TabY", "DStart", "-TabY", "-Menu1"},
       TNames{"+MenuX", "+TabY", "DStart", "-TabY", "-MenuX"},
       none},
      {"Rename menu (non conflicting)", [](MyTester& t) { t.RenameNavItem("Menu1", "MenuX"); },
       [](MyTester& t) { t.RenameNavItem("Menu1", "MenuX"); }, menuX, menuX, menuX, std::nullopt},
  };
  for (const TMenuCase& c : before) RunMenuCase(c);

  // Different names for one menu and one tab: the conflicts are looked at before the listing.
  StartSubTest("Rename menu (conflicting)");
  SetupBaseMineTheirs({}, {"DStart"});
  RunWithApplication(PMine.get(), [this](TApplication*) { RenameBoth("MenuX", "TabX"); });
  RunWithApplication(PThrs.get(), [this](TApplication*) { RenameBoth("MenuY", "TabY"); });
  CheckDashboardList(PBase.get(), Start);
  CheckDashboardList(PMine.get(), renamedX);
  CheckDashboardList(PThrs.get(), renamedY);
  Merge();
  CheckConflicts(PMerged.get(), {typeid(TBasicXMLMergeConflict), typeid(TBasicXMLMergeConflict)});
  CheckDashboardList(PMerged.get(), renamedX);
  CheckResolveAll(0, [&] { CheckDashboardList(PMerged.get(), renamedX); });
  CheckResolveAll(1, [&] { CheckDashboardList(PMerged.get(), renamedY); });

  const TNames deleted = NewMenu("DX");
  const std::vector<TMenuCase> after = {
      {"Rename menu/tab vs create new dashboard",
       [](MyTester& t) { t.AddDashboard("DX", "Tab1"); },
       [](MyTester& t) { t.RenameBoth("MenuY", "TabY"); },
       {"+Menu1", "+Tab1", "DStart", "DX", "-Tab1", "-Menu1"},
       renamedY,
       TNames{"+MenuY", "+TabY", "DStart", "DX", "-TabY", "-MenuY"},
       none},
      {"Delete menu/tab/dashboard", DeleteStart, nullptr, deleted, Start, deleted, none},
      {"Delete menu/tab/dashboard vs create dashboard",
       DeleteStart,
       [](MyTester& t) { t.AddDashboard("DY", "Tab1"); },
       deleted,
       {"+Menu1", "+Tab1", "DStart", "DY", "-Tab1", "-Menu1"},
       Concat({deleted, {"+Menu1", "+Tab1", "DY", "-Tab1", "-Menu1"}}),
       none},
      {"Delete menu/tab/dashboard vs drag dashboard",
       DeleteStart,
       [](MyTester& t) {
         OwnMenu(t);
         t.DragDashboardOver("DStart", "TabY");
       },
       deleted,
       {"+Menu1", "+Tab1", "-Tab1", "-Menu1", "+MenuY", "+TabY", "DStart", "DY", "-TabY", "-MenuY"},
       Concat({deleted, {"+MenuY", "+TabY", "DY", "-TabY", "-MenuY"}}),
       none},
      {"Delete menu/tab/dashboard vs drag dashboard (2)",
       DeleteStart,
       [](MyTester& t) {
         OwnMenu(t);
         t.DragDashboardOver("DY", "Tab1");
       },
       deleted,
       {"+Menu1", "+Tab1", "DStart", "DY", "-Tab1", "-Menu1", "+MenuY", "+TabY", "-TabY", "-MenuY"},
       Concat({deleted, {"+Menu1", "+Tab1", "DY", "-Tab1", "-Menu1", "+MenuY", "+TabY", "-TabY", "-MenuY"}}),
       none},
  };
  for (const TMenuCase& c : after) RunMenuCase(c);
}

}  // namespace

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper({&MyTester::TestMenu});
}

}  // namespace DudizezAzevoz::UTestMergeMenu
