// Cut, copy and paste: objects copied from one application and pasted through the paste-special
// form the way the designer's editor does it, checking which dependencies are pasted, reused or
// made ghosts, how the pasted objects are named and that their references point at the right
// objects afterwards.
#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "application/requests/UCopyBuffer.h"
#include "application/requests/UTableTreeJson.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestCutCopyPaste {

// The fixture's join edits give the join tables their expressions.
struct MyTester : TTester {
  // Non-owning pointers into the current application.
  TTable* T1 = nullptr;
  TTable* Globals = nullptr;
  TDashboardItemView* ViewItem = nullptr;
  TDashboardItemView* SecondViewItem = nullptr;
  TTableItem* A = nullptr;
  // The buffer is a text of its own, not tied to the application it came from, so a test can copy,
  // replace the application and paste afterwards.
  std::string PasteBuffer;
  std::unique_ptr<TFormPasteSpecial> PasteForm;

  ~MyTester() override { PasteForm.reset(); }

  // A dashboard "D" with the view "view1" on T1 whose view has the levels "root" and "records".
  TDashboardItemView* CreateViewDashboard() {
    const auto [item, view] = CreateDashboardWithView(FApplication, "D", T1->UID());
    // The temporary view lends its default levels to the dashboard's view and is destroyed on
    // return. The level names are given after Assign, on the copied levels, and the count is
    // checked first because indexes 0 and 1 are used below.
    const std::unique_ptr<TView> fresh = TView::TViewWithDefaultLevel(item, FApplication);
    view->Assign(*fresh, lamCopy);
    Check(view->LevelCount() == 2);
    view->Settings.TableName = {{T1->UID(), ""}};
    view->GetLevel(0)->GUIUpdatesAttributeName = "root";
    view->GetLevel(1)->GUIUpdatesAttributeName = "records";
    return item;
  }

  // Replaces the fixture's own application by a new one; builds into another current one.
  void CreateApplication() {
    // NewApplication is left out when RunWithApplication has made a different application current;
    // T1, A and the dashboard are then added to that one, and the fixture's own application stays
    // alive.
    if (FApplication == nullptr || FApplication == FOwnedApplication.get()) NewApplication();
    // The members are pointed at the new objects. Pointers that a test kept to tables or items of
    // a replaced application must not be used after this.
    T1 = CreateEditTable("T1", {});
    A = AddDataAttribute(T1, "A", {"1"}, adtInteger);
    Globals = FApplication->MultiDataSet().GetGlobalTable();
    ViewItem = CreateViewDashboard();
  }

  void CreateSecondDashboard() { SecondViewItem = CreateViewDashboard(); }

  void Copy(const std::vector<TUID>& uids, TApplication* application = nullptr) {
    PasteBuffer = BuildCopyBuffer(uids, application ? *application : *FApplication);
  }
  void Copy(TApplication* application, const std::vector<std::string>& names) {
    std::vector<TUID> uids;
    for (const std::string& name : names) uids.push_back(FindAttr(application, name)->UID());
    Copy(uids, application);
  }
  void Copy(TApplication* application, const std::string& name) { Copy(application, std::vector{name}); }

  void StartPasteSpecial(TTable* table, const TUID& target) {
    if (!table) throw std::runtime_error("Object is nullptr");
    // Assigning the new form alone would build it while the old one still exists, as the old one
    // is destroyed last. The reset makes sure that there is one form at a time.
    PasteForm.reset();
    PasteForm = std::make_unique<TFormPasteSpecial>(*FApplication, PasteBuffer, table, target);
  }

  // Changes the open form by a request with the object's UID and the new value. The subtask tells
  // the choice of an existing object from the choice of a paste state.
  void SendComboBoxChange(const TUID& object, const std::string& value, const std::string& subtask = "") {
    TRequestParameters params{{"task", "comboboxchange"}, {"ObjectID", object.ToString()}, {"value", value}};
    if (!subtask.empty()) params["subtask"] = subtask;
    bool pasted = false;
    PasteForm->HandleRequest(params, pasted);
  }
  void SetPasteState(const TUID& object, TPasteState state) {
    SendComboBoxChange(object, std::to_string(static_cast<int32_t>(state)));
  }
  // Sends two requests: first the state, as the number of the enum value, then the UID of the
  // object to use in place of the copied one. The first argument is a UID from the copied project,
  // the second one from the current application.
  void UseExisting(const TUID& object, const TUID& existing) {
    SetPasteState(object, psUseExisting);
    SendComboBoxChange(object, existing.ToString(), "existingid");
  }

  // Listing the table tree runs its consistency checks: a temporary table left behind is logged.
  void DoPaste() {
    PasteForm->Paste();
    FApplication->MultiDataSet().TableTreeJson(true);
  }

  // Pastes the buffer into the table at the tree root after the state changes.
  template <class F>
  void PasteInto(TTable* table, F&& changes) {
    // The changes run between opening the form and pasting: before that there is no form to
    // receive them, and afterwards the choice has already been used.
    StartPasteSpecial(table, TUID::TreeRootId());
    changes();
    DoPaste();
  }
  void PasteInto(TTable* table) {
    PasteInto(table, [] {});
  }

  // Collects the UIDs that the item's references point to. The set drops repeated references, and
  // empty UIDs are skipped.
  std::set<TUID> ListUsed(TTableItem* item) {
    std::set<TUID> used;
    FApplication->ScanItemUses(*lu::assert_not_null(item), TReplaceOptions(),
                               [&](const TUID& uid, std::string&, TListUsedType, const std::string&,
                                   TLoadSaveContext*) {
                                 if (!uid.empty()) used.insert(uid);
                               });
    return used;
  }
  // Compares the whole set, so a pasted expression that refers to the source's attribute as well
  // as to the pasted one fails too.
  void CheckUses(const std::string& user, const std::string& used) {
    Check(ListUsed(FindAttr(user)) == std::set<TUID>{FindAttr(used)->UID()},
          "Pasted expression should use pasted attribute");
  }

  TTable* T2Table() { return FindTable(nullptr, "T2"); }
  void AddE() { AddExpressionAttribute(T1, "E", "A"); }
  // Destroys A at once and leaves no ghost in its place. The member A dangles from here until the
  // next CreateApplication.
  void RemoveA() { T1->RemoveAttributeNoGhost(A->UID()).reset(); }

  void TestAttributes() {
    StartTest("Test copy paste attributes");

    StartSubTest("Copy an attribute to the same table.");
    CreateApplication();
    Copy({A->UID()});
    PasteInto(T1);
    CheckAttributeList(T1, {"A", "A2"});

    StartSubTest("Copy an attribute to another table.");
    CreateApplication();
    TTable* t2 = CreateEditTable("T2", {});
    Copy({A->UID()});
    PasteInto(t2);
    CheckAttributeList(T1, {"A"});
    CheckAttributeList(t2, {"A"});

    StartSubTest("Copy an attribute and to same table, re-use dependencies (default behavior)");
    CreateApplication();
    AddE();
    Copy({FindAttr("T1:E")->UID()});
    // Without a choice, A is found in T1 and reused, so E2 is the one addition.
    PasteInto(T1);
    CheckAttributeList(T1, {"A", "E", "E2"});

    for (const TPasteState state : {psPaste, psMakeGhost}) {
      StartSubTest(state == psPaste ? "Copy an attribute and to same table, paste dependencies"
                                    : "Copy an attribute and to same table, ghost dependencies");
      CreateApplication();
      AddE();
      Copy({FindAttr("T1:E")->UID()});
      // The state is set for A, which was not selected itself but comes along as a dependency of
      // E. Overruling the default reuse gives a second attribute A2, a data column for psPaste and
      // a ghost for psMakeGhost, and E2 must refer to that one.
      PasteInto(T1, [&] { SetPasteState(A->UID(), state); });
      CheckAttributeList(T1, {"A", "E", "A2", "E2"});
      if (state == psPaste)
        Check(dynamic_cast<TAttributeDatasource*>(FindAttr("T1:A2")) != nullptr, "unexpected nullptr");
      else
        CheckGhost("T1:A2");
      CheckUses("T1:E2", "T1:A2");
    }

    StartSubTest("Copy an attribute and dependencies to another table");
    CreateApplication();
    AddE();
    t2 = CreateEditTable("T2", {});
    Copy({FindAttr("T1:E")->UID(), A->UID()});
    PasteInto(t2);
    CheckAttributeList(T1, {"A", "E"});
    CheckAttributeList(t2, {"A", "E"});
    // E must follow A to T2; a reference left on T1:A would still give the right attribute lists.
    CheckUses("T2:E", "T2:A");

    // By default a dependency that the target table lacks is pasted along.
    for (const bool ghost : {false, true}) {
      StartSubTest(ghost ? "Copy an attribute to another table, ghost dependencies."
                         : "Copy an attribute to another table, paste dependencies.");
      CreateApplication();
      AddE();
      t2 = CreateEditTable("T2", {});
      Copy({FindAttr("T1:E")->UID()});
      PasteInto(t2, [&] {
        if (ghost) SetPasteState(A->UID(), psMakeGhost);
      });
      CheckAttributeList(T1, {"A", "E"});
      CheckAttributeList(t2, {"A", "E"});
      if (ghost) CheckGhost("T2:A");
      CheckUses("T2:E", "T2:A");
    }

    // The other project keeps the UIDs of T1, A and E; each sub-test below copies from it into a
    // fresh application whose T1 and A have UIDs of their own.
    CreateApplication();
    AddE();
    const std::unique_ptr<TApplication> other = FApplication->Clone();
    // The form knows the dependency by its UID in the copied project, so SetPasteState needs this
    // one below and not the UID of A in the new application.
    const TUID otherA = FindAttr(other.get(), "T1:A")->UID();

    StartSubTest("Copy an attribute to another project, re-use dependencies, auto detect by name.");
    CreateApplication();
    Copy(other.get(), "T1:E");
    // T1 and A differ in UID between the two projects, so the dependency of E can be matched by
    // name alone.
    PasteInto(T1);
    CheckAttributeList(T1, {"A", "E"});
    CheckUses("T1:E", "T1:A");

    StartSubTest("Copy an attribute to another project, paste dependencies.");
    CreateApplication();
    Copy(other.get(), "T1:E");
    PasteInto(T1, [&] { SetPasteState(otherA, psPaste); });
    CheckAttributeList(T1, {"A", "A2", "E"});
    CheckUses("T1:E", "T1:A2");

    for (const bool ghost : {false, true}) {
      StartSubTest(ghost ? "Copy an attribute to another project, ghost dependencies."
                         : "Copy an attribute and dependencies to another project");
      CreateApplication();
      // With A gone from T1 there is nothing to match by name, so the default becomes pasting it;
      // the ghost round overrules that.
      RemoveA();
      Copy(other.get(), "T1:E");
      PasteInto(T1, [&] {
        if (ghost) SetPasteState(otherA, psMakeGhost);
      });
      CheckAttributeList(T1, {"A", "E"});
      if (ghost) CheckGhost("T1:A");
      CheckUses("T1:E", "T1:A");
    }

    StartSubTest("First copy attribute, next copy dependent attribute, auto match on UID.");
    CreateApplication();
    RemoveA();
    Copy(other.get(), "T1:A");
    PasteInto(T1);
    CheckAttributeList(T1, {"A"});
    // The new name rules out a match by name. E has to find B through the UID of the copied
    // attribute, or a second A would appear.
    FindAttr("T1:A")->SetName("B");
    CheckAttributeList(T1, {"B"});
    Copy(other.get(), "T1:E");
    PasteInto(T1);
    CheckAttributeList(T1, {"B", "E"});
    CheckUses("T1:E", "T1:B");

    CreateJoinTable("J1", other.get());
    TTableItem* joinE = nullptr;
    // The other project is made current for these edits, because EditJoin and
    // AddExpressionAttribute are given no application to work on.
    RunWithApplication(other.get(), [&](TApplication*) {
      EditJoin("J1", "T1 where true");
      joinE = AddExpressionAttribute("J1", "E", "A");
    });

    StartSubTest("Join attribute cannot be pasted.");
    CreateApplication();
    RemoveA();
    // This E depends on J1:A, an attribute of a join. Though no state is set, the paste puts a
    // ghost named A into T1 instead of a data column, and E refers to that ghost.
    Copy({joinE->UID()}, other.get());
    PasteInto(T1);
    CheckAttributeList(T1, {"A", "E"});
    CheckGhost("T1:A");
    CheckUses("T1:E", "T1:A");
    PasteForm.reset();
  }

  void TestTables() {
    StartTest("Test copy paste tables");
    const auto addGlobalsE = [this] {
      AddExpressionAttribute(Globals, "GE", "1");
      AddExpressionAttribute(T1, "E", "Globals.GE");
    };
    const auto checkTables = [this] { CheckTableList(FApplication, {"T1", "T2", "Globals"}, true); };

    StartSubTest("Copy a table in the same project, no dependencies.");
    CreateApplication();
    Copy({T1->UID()});
    PasteInto(T1);
    checkTables();

    StartSubTest("Copy a table in the same project, dependencies within table.");
    CreateApplication();
    AddE();
    Copy({T1->UID()});
    PasteInto(T1);
    checkTables();
    CheckUses("T2:E", "T2:A");

    StartSubTest("Copy a table in the same project, re-use dependencies to other table.");
    CreateApplication();
    addGlobalsE();
    Copy({T1->UID()});
    PasteInto(T1);
    checkTables();
    CheckAttributeList(Globals, {"GE"});
    CheckUses("T2:E", "Globals:GE");

    StartSubTest("Copy a table in the same project, Paste dependencies in other table.");
    CreateApplication();
    addGlobalsE();
    Copy({T1->UID()});
    // The new application has T1 and Globals but no GE, so the buffer has to supply it. The copied
    // T1 is still pasted as a new table and named T2.
    CreateApplication();
    PasteInto(T1);
    checkTables();
    CheckUses("T2:E", "Globals:GE");

    StartSubTest("Copy a table in the same project, Paste dependencies in other table, even if they already exist.");
    CreateApplication();
    addGlobalsE();
    Copy({T1->UID()});
    // GE exists under the same UID and would be reused; asking for a paste adds GE2, and the copy
    // of E must refer to it.
    PasteInto(T1, [&] { SetPasteState(FindAttr("Globals:GE")->UID(), psPaste); });
    checkTables();
    CheckAttributeList(Globals, {"GE", "GE2"});
    CheckUses("T2:E", "Globals:GE2");

    StartSubTest(
        "Copy a table in the same project, Re-use dependencies in other table, with a different name, even if the "
        "original UID exists.");
    CreateApplication();
    addGlobalsE();
    Copy({T1->UID()});
    // Added after Copy, so the buffer does not hold GEE. It must be used even though GE is present
    // with the copied UID: an explicit choice goes before the match on UID.
    TTableItem* gee = AddExpressionAttribute(Globals, "GEE", "GE");
    PasteInto(T1, [&] { UseExisting(FindAttr("Globals:GE")->UID(), gee->UID()); });
    checkTables();
    CheckAttributeList(Globals, {"GE", "GEE"});
    CheckUses("T2:E", "Globals:GEE");
    PasteForm.reset();
  }

  TView* ViewOf(TDashboardItemView* item) { return lu::assert_not_null(item)->FView.get(); }
  // Relies on a pasted dashboard being added at the end of the list; with a single dashboard it
  // gives D.
  TDashboard* LastDashboard() { return FApplication->NavInfo().FDashboards.back().get(); }
  TDashboard* D() { return ViewItem->GetDashboard(); }

  // Pastes the buffer into T1 at the target after the state changes.
  template <class F>
  void PasteAt(const TUID& target, F&& changes) {
    StartPasteSpecial(T1, target);
    changes();
    DoPaste();
  }
  void PasteAt(const TUID& target) {
    PasteAt(target, [] {});
  }
  // Into a new application, at its dashboard D.
  void PasteElsewhere() {
    // Must come before the call to D(): it replaces ViewItem, through which D() finds the
    // dashboard of the new application.
    CreateApplication();
    PasteAt(D()->UID());
  }

  template <class T>
  T* MakeItem(const std::string& kind, const std::string& name) {
    NewItem(kind, name, "");
    ChangePosition(name, "left");
    return lu::assert_cast<T>(FindDashboardItem(name));
  }
  TDashboardItemProcessGraph* MakeProcessGraph(const std::string& name, TTable* table) {
    auto* graph = MakeItem<TDashboardItemProcessGraph>("processgraph", name);
    graph->GetSettings()->TableName = {{table->UID(), ""}};
    return graph;
  }

  void TestDashboards() {
    StartTest("Test copy paste dashboards");
    // A plus and a minus sign mark the start and end of a menu or tab. The pasted dashboard
    // follows D in the same tab and is listed with an empty name.
    const std::vector<std::string> twoDashboards{"+New menu", "+New tab", "D", "", "-New tab", "-New menu"};

    StartSubTest("Copy dashboard, re-use table and its attribute.");
    CreateApplication();
    // Makes the view depend on A. Within the same application the pasted view must keep the UID of
    // A and not refer to a copy.
    ViewOf(ViewItem)->Settings.ColorAttribute = {{A->UID(), ""}};
    Copy({D()->UID()});
    PasteAt(TUID::TreeRootId());
    CheckDashboardList(FApplication, twoDashboards);
    Check(LastDashboard()->Dashels.size() == 1);
    Check(LastDashboard()->GetViewItems().front()->Settings.ColorAttribute.UID == A->UID());

    StartSubTest("Copy dashboard, Paste table and its attribute.");
    CreateApplication();
    TTable* t2 = CreateEditTable("T2", {});
    TTableItem* a2 = AddDataAttribute(t2, "A2", {"2"}, adtInteger);
    ViewOf(ViewItem)->Settings.TableName = {{t2->UID(), ""}};
    ViewOf(ViewItem)->Settings.ColorAttribute = {{a2->UID(), ""}};
    Copy({D()->UID()});
    // The new application has no T2, so the table and its attribute must be pasted with the
    // dashboard. The pointers t2 and a2 belong to the replaced application; the pasted objects are
    // therefore looked up by UID and name.
    CreateApplication();
    PasteAt(TUID::TreeRootId());
    CheckDashboardList(FApplication, twoDashboards);
    Check(LastDashboard()->Dashels.size() == 1);
    TView* pasted = LastDashboard()->GetViewItems().front();
    TTable* table = FApplication->MultiDataSet().GetTableByUID(pasted->Settings.TableName.UID);
    if (!table) throw std::runtime_error("Object is nullptr");
    Check(table->Name() == "T2");
    Check(pasted->Settings.ColorAttribute.UID == FindAttr("T2:A2")->UID());
  }

  // Moves the item into the container in the item tree of the last dashboard.
  void MoveIntoContainer(const TUID& item, const TUID& container) {
    TNodeTree& tree = LastDashboard()->DashelTree;
    TSmallGroupedListItem* node = lu::assert_not_null(tree.FindNode(item));
    // A parent is given by the node ID of the container, not by the UID of its dashboard item,
    // hence the second lookup. Both items must be on the last dashboard, as its tree is the one
    // searched.
    node->Parent.UID = lu::assert_not_null(tree.FindNode(container))->NodeId;
    node->Item.Name.clear();
  }

  void TestDashboardItems() {
    StartTest("Test copy paste dashboard items");
    const auto checkTables = [this](const std::vector<std::string>& tables) {
      CheckTableList(FApplication, tables, true);
    };

    StartSubTest("Copy Viewport, re-use table and its attribute.");
    CreateApplication();
    ViewOf(ViewItem)->Settings.ColorAttribute = {{A->UID(), ""}};
    Copy({ViewItem->UID()});
    // The target is the copied item itself. The copy lands on the same dashboard, keeps the name
    // "view1" and is placed at the bottom.
    PasteAt(ViewItem->UID());
    CheckDashboardItemList(D(), {"view1:center", "view1:bottom"});

    StartSubTest("Copy process graph dashboard item, Paste table.");
    CreateApplication();
    TTable* t2 = CreateEditTable("T2", {});
    Copy({MakeProcessGraph("processgraph", t2)->UID()});
    PasteElsewhere();
    checkTables({"T1", "T2", "Globals"});
    CheckDashboardItemList(D(), {"view1:center", "processgraph:left"});

    StartSubTest("Copy process graph dashboard item, Paste in other dashboard.");
    CreateApplication();
    Copy({MakeProcessGraph("processgraph", T1)->UID()});
    CheckDashboardItemList(D(), {"view1:center", "processgraph:left"});
    CreateApplication();
    // The second dashboard tells pasting at the target from pasting at the first one: D must stay
    // as it was. T1 is matched, so no table is added.
    CreateSecondDashboard();
    PasteAt(SecondViewItem->GetDashboard()->UID());
    checkTables({"T1", "Globals"});
    CheckDashboardItemList(D(), {"view1:center"});
    CheckDashboardItemList(SecondViewItem->GetDashboard(), {"view1:center", "processgraph:left"});

    StartSubTest("Copy dashboard item container without contents.");
    CreateApplication();
    Copy({MakeItem<TDashboardItemContainer>("container", "container")->UID()});
    PasteElsewhere();
    CheckDashboardItemList(D(), {"view1:center", "+container:left", "-container:left"});

    StartSubTest("Copy dashboard item container with contents.");
    CreateApplication();
    t2 = CreateEditTable("T2", {});
    TDashboardItem* container = MakeItem<TDashboardItemContainer>("container", "container");
    TDashboardItem* graph = MakeProcessGraph("processgraph", t2);
    MoveIntoContainer(graph->UID(), container->UID());
    Copy({container->UID(), graph->UID()});
    PasteElsewhere();
    CheckDashboardItemList(D(), {"view1:center", "+container:left", "processgraph:left", "-container:left"});
    checkTables({"T1", "T2", "Globals"});

    StartSubTest("Copy dashboard item container with nested contents.");
    CreateApplication();
    t2 = CreateEditTable("T2", {});
    container = MakeItem<TDashboardItemContainer>("container", "container");
    graph = MakeProcessGraph("processgraph", t2);
    MoveIntoContainer(graph->UID(), container->UID());
    TDashboardItem* container2 = MakeItem<TDashboardItemContainer>("container", "container2");
    MoveIntoContainer(container2->UID(), container->UID());
    TDashboardItem* graph2 = MakeProcessGraph("processgraph2", t2);
    MoveIntoContainer(graph2->UID(), container2->UID());
    // The inner container and both graphs are selected along with the outer container. The nesting
    // must survive the paste: the second graph inside container2, and container2 after the first
    // graph inside the outer container.
    Copy({container->UID(), graph->UID(), container2->UID(), graph2->UID()});
    PasteElsewhere();
    CheckDashboardItemList(D(), {"view1:center", "+container:left", "processgraph:left", "+container2:left",
                                 "processgraph2:left", "-container2:left", "-container:left"});
    checkTables({"T1", "T2", "Globals"});

    StartSubTest("Duplicating dashboard item container with contents.");
    CreateApplication();
    t2 = CreateEditTable("T2", {});
    container = MakeItem<TDashboardItemContainer>("container", "container");
    graph = MakeProcessGraph("processgraph", t2);
    MoveIntoContainer(graph->UID(), container->UID());
    // Names the container alone; its process graph must be duplicated with it, the names stay the
    // same, and T2 is shared rather than copied.
    DuplicateItem("container");
    CheckDashboardItemList(D(), {"view1:center", "+container:left", "processgraph:left", "-container:left",
                                 "+container:left", "processgraph:left", "-container:left"});
    checkTables({"T1", "T2", "Globals"});
  }

  void TestOverlays() {
    StartTest("Test copy paste overlays");
    StartSubTest("Copy overlay, re-use table and its attribute.");
    CreateApplication();
    TView* view = ViewOf(ViewItem);
    TViewLevel* root = view->GetLevel(0);
    AddOverlay(root, TOverlayKind("OverlayLabel"), "OL1");
    CheckOverlayList(view, {"root", "OL1", "records"});
    // The overlay just added is the last one of the root level. It is both the copied object and
    // the paste target, so the copy follows it within the same level and keeps its name.
    const TUID overlay = (*(root->Overlays.end() - 1))->UID();
    Copy({overlay});
    PasteAt(overlay);
    CheckOverlayList(view, {"root", "OL1", "OL1", "records"});
  }

  // Every attribute of every table in the data set's order, temporary ones left out.
  static std::vector<TTableItem*> ListAttributes(TApplication& application) {
    // Holds pointers rather than names, so the comparison after a paste also shows that the
    // attributes present before are still the same objects.
    std::vector<TTableItem*> attributes;
    for (const auto& table : application.MultiDataSet().Tables)
      for (TTableItem* item : table->GetAttributes())
        if (item->TempAttributeFor == taNone) attributes.push_back(item);
    return attributes;
  }

  void TestJoinAttributeAlreadyPasted() {
    StartTest("Join Attribute already pasted");
    NewApplication();
    // Cloned before T1 and A are made, so that each target can be given a T1 and A of its own,
    // with UIDs that differ from those of the source.
    const std::unique_ptr<TApplication> empty = FApplication->Clone();
    CreateApplication();
    // Stays valid through both rounds, as CreateApplication inside a target builds into that
    // target and does not replace this application.
    TApplication* source = FApplication;
    CreateJoinTable("J1", source);
    EditJoin("J1", "T1 where true");
    AddExpressionAttribute("J1", "AJ2", "A");
    const TUID sourceJ1 = FindTable(source, "J1")->UID();
    const TUID sourceT1 = FindTable(source, "T1")->UID();
    const TUID sourceA = FindAttr(source, "T1:A")->UID();

    for (const bool reuse : {true, false}) {
      StartSubTest(reuse ? "T1 is reused and A is reused." : "T1 is pasted (and A is pasted).");
      const std::unique_ptr<TApplication> target = empty->Clone();
      std::vector<TTableItem*> before;
      TTable* targetT1 = nullptr;
      TTableItem* targetA = nullptr;
      RunWithApplication(target.get(), [&](TApplication*) {
        CreateApplication();
        before = ListAttributes(*target);
        targetT1 = FindTable(target.get(), "T1");
        targetA = FindAttr(target.get(), "T1:A");
        Check(targetT1 != nullptr && targetA != nullptr, "unexpected nullptr");
      });
      Copy({sourceJ1}, source);
      RunWithApplication(target.get(), [&](TApplication*) {
        StartPasteSpecial(FindTable(target.get(), "T1"), TUID::TreeRootId());
        if (reuse) {
          // Both the table and the attribute are mapped by hand to objects of the target. In the
          // other round choosing to paste T1 is enough, and A comes with it as part of the table.
          UseExisting(sourceT1, targetT1->UID());
          UseExisting(sourceA, targetA->UID());
        } else {
          SetPasteState(sourceT1, psPaste);
        }
        DoPaste();
        // The form refers to the target, which is destroyed at the end of the round, whereas the
        // member PasteForm lives on.
        PasteForm.reset();
        TTable* sourceTable = targetT1;
        TTableItem* sourceAttribute = targetA;
        if (!reuse) {
          sourceTable = FindTable(target.get(), "T2");
          sourceAttribute = FindAttr(target.get(), "T2:A");
          Check(sourceTable != nullptr && sourceAttribute != nullptr, "unexpected nullptr");
        }
        auto* join = dynamic_cast<TTableJoin*>(FindTable(target.get(), "J1"));
        auto* joinA = dynamic_cast<TTableItemJoin*>(FindAttr(target.get(), "J1:A"));
        TTableItem* joinAJ2 = FindAttr(target.get(), "J1:AJ2");
        Check(join != nullptr && joinA != nullptr && joinAJ2 != nullptr, "unexpected nullptr");
        Check(!join->isUnion());
        CheckTableList(target.get(),
                       reuse ? std::vector<std::string>{"T1", "J1", "Globals"}
                             : std::vector<std::string>{"T1", "T2", "J1", "Globals"},
                       true);
        Check(join->SourceTables() == std::vector<TTable*>{sourceTable});
        // Checks the stored UID and then the object it resolves to, so a reference with the right
        // UID that leads to another object fails too.
        Check(joinA->OriginalAttribute.Attribute.UID == sourceAttribute->UID());
        Check(joinA->GetOriginalAttribute() == sourceAttribute);
        std::vector<TTableItem*> expected = before;
        // The pasted attribute stands before those of the join because the list follows the order
        // of the tables, T2 before J1. In the reuse round nothing but the two join attributes is
        // new.
        if (!reuse) expected.push_back(sourceAttribute);
        expected.push_back(joinA);
        expected.push_back(joinAJ2);
        Check(ListAttributes(*target) == expected);
      });
    }
  }
};

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  helper([](MyTester& tester) {
    tester.TestAttributes();
    tester.TestTables();
    tester.TestDashboards();
    tester.TestDashboardItems();
    tester.TestOverlays();
    tester.TestJoinAttributeAlreadyPasted();
  });
}

}  // namespace DudizezAzevoz::UTestCutCopyPaste
