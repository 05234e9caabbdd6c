// The merge fixture: the standard base application, its copies, the merge, and the checks of conflicts
// and resolutions.
#include "test/UTestMergeApplicationBase.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/merge/UApplicationMerge.h"
#include "application/requests/UTableTreeJson.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_not_null.h"
#include "merge/UMergeConflict.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemLocale.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

namespace DudizezAzevoz {

namespace {

// 2020-07-20 14:33:38.880.
constexpr double MergeTestNow = 44032.6067;

// In the two EditT2 variants T2 gets these columns; once the other side joins T2 into J1,
// CheckMergedAttributeLists expects them at the end of J1's list.
const std::vector<std::string> T2EditAttributes = {"ttT1J1EditT2_B1", "ttT1J1EditT2_B2"};

// The cast gives null for a table of another class and passes a null lookup result on.
template <class T>
T* TableOf(TApplication* application, const std::string& name) {
  return dynamic_cast<T*>(application->MultiDataSet().GetTableByName(name));
}

// By path name; a hidden attribute counts as missing.
TTableItem* VisibleAttribute(TTable* table, const std::string& name) {
  return table->FindAttribute(afPath, name, loSearchCurrentTableOnly);
}

}  // namespace

MergeTester::MergeTester() = default;

// The body runs before members and base classes are destroyed, so FCore, which PBase was
// constructed with, still exists here. The explicit resets fix the order, merged result first and
// base last, whatever order the members are declared in.
MergeTester::~MergeTester() {
  PMerged.reset();
  PThrs.reset();
  PMine.reset();
  PBase.reset();
}

// Builds PBase in steps that rely on each other: application, dashboards, T1, then the tables of
// BaseVariant over T1, and last the two copies. BaseVariant has to be set before the call, because
// it decides where the attributes end up.
void MergeTester::SetupBaseMineTheirs(std::vector<std::string> attributes, std::vector<std::string> dashboards) {
  // The merge base is a plain new application, as the merge fixture defines it, not the tester's own: only
  // its locale and clock are fixed below, its format settings stay those of a new application.
  auto base = std::make_unique<TApplication>(FCore.get());
  base->InitNewApplication();
  base->Opened = true;
  TSetOfDashboards& set = base->NavInfo().FDashboards;
  if (!set.empty()) {
    set.SetActiveDashboard(set.front().get());
    const std::vector<TDashboardItem*> items = set.front()->GetDashboardItems();
    if (!items.empty()) base->NavInfo().SetActiveDashboardItem(items.front()->UID());
  }
  base->GetTableItemLocale(NoDependencyTracking)->SetLocale("en");
  base->SetOverrideDateTime(TDateTime(MergeTestNow));
  PBase = std::move(base);

  LU_ASSERT_REPORT(dashboards.size() != 0, "Dashboards.size() != 0", 26,
                   "An application always needs at least one dashboard.");
  // A single empty name keeps the dashboard that InitNewApplication made. {""} therefore skips the
  // build and the renaming, while {"D1"} replaces the default dashboard with one called D1.
  if (!(dashboards.size() == 1 && dashboards.front().empty())) {
    BuildBaseDashboards(dashboards);
    RunWithApplication(PBase.get(), [this](TApplication*) {
      RenameNavInfoGroup("New menu", "Menu1");
      RenameNavInfoGroup("New tab", "Tab1");
    });
  }

  // In this variant the attributes belong in J1, so T1 starts with the helper column X alone.
  // SetupTableStructure fills J1 and checks the list there, which is why the check below is left
  // out.
  const bool moved = BaseVariant == ttJ1J1EditT2;
  // The builders convert expressions against the current application.
  RunWithApplication(PBase.get(), [this, moved, &attributes](TApplication*) {
    TTableEdit* t1 = CreateEditTable("T1", moved ? std::vector<std::string>{"X"} : attributes);
    if (!moved) CheckAttributeList(t1, attributes);
  });
  // The qualified names follow the attributes: A1Name is "J1:A1" in the moved variant and "T1:A1"
  // otherwise. They are set even if the attribute list holds no such name.
  const std::string table = moved ? "J1" : "T1";
  A1Name = table + ":A1";
  A2Name = table + ":A2";
  B2Name = table + ":B2";
  T1Name = table;

  RunWithApplication(PBase.get(), [this, &attributes](TApplication*) { SetupTableStructure(attributes); });
  // Listing the tree runs its consistency checks; a temporary join left behind is logged there.
  PBase->MultiDataSet().TableTreeJson(false);
  // This has to come last, as the copies show only what PBase holds at this moment. A test that
  // edits PBase afterwards has to copy again, as MergeEditsOnD1 does.
  CopyBaseToMineTheirs();
}

void MergeTester::BuildBaseDashboards(const std::vector<std::string>& dashboards) {
  LU_ASSERT_REPORT(PBase->NavInfo().FDashboards.size() == 1, "PBase->NavInfo.Dashboards.size() == 1", 27,
                   "New application creates a single dashboard");
  // The default dashboard goes first, so that the application ends up with just the dashboards
  // named by the caller.
  PBase->NavInfo().Clear();
  for (size_t k = 0; k < dashboards.size(); ++k) {
    const auto [item, view] = CreateDashboardWithView(PBase.get(), dashboards[k], "", TUID());
    // Renaming the item gives it the ID "V1", "V2", ...: its name stays the "view1" that the new view
    // item of the dashboard tasks has, because the dashboard-item merge rows read "view1:center".
    item->ID = "V" + std::to_string(k + 1);
    // The view takes its content from a newly made default view, which lives only until the end of
    // this iteration. The check on two levels guards the fixed indexes 0 and 1 used below.
    const std::unique_ptr<TView> fresh = TView::TViewWithDefaultLevel(item, PBase.get());
    view->Assign(*fresh, lamCopy);
    Check(view->LevelCount() == 2);
    view->GetLevel(0)->GUIUpdatesAttributeName = "root";
    view->GetLevel(1)->GUIUpdatesAttributeName = "records";
    NameLevels(view);
  }
}

// Needs PBase as the current application, since the table lookups and join edits name no
// application. A variant without a case gets no table besides T1.
void MergeTester::SetupTableStructure(const std::vector<std::string>& attributes) {
  const auto join = [this](const std::string& name, const std::string& expression) {
    CreateJoinTable(name);
    EditJoin(name, expression);
  };
  switch (BaseVariant) {
    case ttT1J1:
    case ttT1J1Edit:
      join("J1", "T1 where true");
      break;
    case ttT1J1J2:
      join("J1", "T1 where true");
      // J2 reads from J1, so J1 has to exist and have its text first.
      join("J2", "J1 where true");
      break;
    case ttT1U1:
      join("U1", "T1 union T1");
      break;
    case ttT1T2U1:
      CreateEditTable("T2", attributes);
      join("U1", "T1 union T2");
      break;
    // T2 is created but not joined yet: J1 starts as plain T1, and Merge() brings T2 in on their
    // side only.
    case ttT1J1EditT2:
    case ttJ1J1EditT2:
      CreateEditTable("T2", T2EditAttributes);
      join("J1", "T1 where true");
      break;
    default:
      break;
  }
  if (BaseVariant != ttJ1J1EditT2) return;
  TTable* j1 = FindTable(nullptr, "J1");
  // Each attribute is made on T1 and then moved to J1. For "A1" this gives a private attribute A1
  // with the text literal 'A1' as its expression.
  for (const std::string& name : attributes) {
    NewExpressionAttribute(nullptr, "T1:X", "'" + name + "'", name, aaPrivate);
    ChangeAttributeTable(FindAttr("T1:" + name), j1);
  }
  // X is named in each creation above, so it can go only after the loop. T1 is then left without
  // attributes, which CheckMergedAttributeLists relies on.
  DeleteAttribute("T1:X");
  CheckAttributeList(FindTable(nullptr, "J1"), attributes);
}

// Replaces both copies, so edits made to the earlier ones are lost and pointers into them become
// invalid. LookupItems then points the fixture's fields at the new copies.
void MergeTester::CopyBaseToMineTheirs() {
  PMine = CloneApplication(PBase.get());
  PThrs = CloneApplication(PBase.get());
  LookupItems();
}

void MergeTester::EditJ1(TApplication* application, const std::string& expression) {
  RunWithApplication(application, [this, &expression](TApplication*) { EditJoin("J1", expression); });
}

// Applies the edits that belong to the variant, merges, and refreshes the looked-up pointers. A
// test makes its own edits on PMine and PThrs before calling this.
void MergeTester::Merge() {
  // Just one side changes the join text in each of these variants, so the text of J1 differs from
  // the base on that side alone.
  if (BaseVariant == ttT1J1Edit) EditJ1(PMine.get(), "T1 where false");
  if (BaseVariant == ttT1J1EditT2 || BaseVariant == ttJ1J1EditT2) EditJ1(PThrs.get(), "T1 left join T2 on true");
  // Frees the earlier result before the new one is built, so two merged applications never exist
  // side by side.
  PMerged.reset();
  PMerged = MergeApplications({PBase.get(), PMine.get(), PThrs.get()});
  // Only their failures matter: they fail the test.
  DiffApplications(*PBase, *PMine, cpDiff);
  DiffApplications(*PBase, *PThrs, cpDiff);
  DiffApplications(*PMine, *PThrs, cpDiff);
  PMerged->Opened = true;
  CopyLocaleAndNow(*PBase, *PMerged);
  PMerged->MultiDataSet().TableTreeJson(true);
  LookupItems();
}

void MergeTester::LookupVersion(TApplication* application, TTable*& t1, TTable*& t2, TTable*& t3, TTable*& t4,
                                TTable*& j1, TTable*& j2, TTable*& u1, TDashboard*& d1, TView*& v1) {
  // Without an application all outputs are cleared, so no pointer into an earlier version stays
  // behind. This is the case for the merged version before the first merge.
  if (application == nullptr) {
    t1 = t2 = t3 = t4 = j1 = j2 = u1 = nullptr;
    d1 = nullptr;
    v1 = nullptr;
    return;
  }
  t1 = TableOf<TTable>(application, "T1");
  t2 = TableOf<TTable>(application, "T2");
  t3 = TableOf<TTable>(application, "T3");
  t4 = TableOf<TTable>(application, "T4");
  j1 = TableOf<TTable>(application, "J1");
  j2 = TableOf<TTable>(application, "J2");
  u1 = TableOf<TTable>(application, "U1");
  d1 = application->NavInfo().FDashboards.FindDashboardByName("D1");
  v1 = FindView(d1);
}

// The fields are plain pointers into the four applications. They have to be looked up again
// whenever an application is replaced or its tables, attributes or dashboards may have been
// recreated.
void MergeTester::LookupItems() {
  LookupVersion(PBase.get(), T1.Base, T2.Base, T3.Base, T4.Base, J1.Base, J2.Base, U1.Base, D1.Base, V1.Base);
  LookupVersion(PMine.get(), T1.Mine, T2.Mine, T3.Mine, T4.Mine, J1.Mine, J2.Mine, U1.Mine, D1.Mine, V1.Mine);
  LookupVersion(PThrs.get(), T1.Thrs, T2.Thrs, T3.Thrs, T4.Thrs, J1.Thrs, J2.Thrs, U1.Thrs, D1.Thrs, V1.Thrs);
  LookupVersion(PMerged.get(), T1.Merged, T2.Merged, T3.Merged, T4.Merged, J1.Merged, J2.Merged, U1.Merged,
                D1.Merged, V1.Merged);
  // The standard attributes live in J1 there.
  if (BaseVariant == ttJ1J1EditT2) T1 = J1;
  // Reads through T1 after the redirection above, so in the moved variant A1, A2 and F1 come from
  // J1.
  const auto attributes = [](TTable* table, TTableItem*& a1, TTableItem*& a2, TTableItem*& f1) {
    a1 = table ? VisibleAttribute(table, "A1") : nullptr;
    a2 = table ? VisibleAttribute(table, "A2") : nullptr;
    f1 = table ? VisibleAttribute(table, "F1") : nullptr;
  };
  attributes(T1.Base, A1.Base, A2.Base, F1.Base);
  attributes(T1.Mine, A1.Mine, A2.Mine, F1.Mine);
  attributes(T1.Thrs, A1.Thrs, A2.Thrs, F1.Thrs);
  attributes(T1.Merged, A1.Merged, A2.Merged, F1.Merged);
}

// Searches by the ID "V1", which BuildBaseDashboards gives to the item of the first dashboard, not
// by the item's name. A missing dashboard, a missing item or an item of another class gives null.
TView* MergeTester::FindView(TDashboard* dashboard) {
  if (dashboard == nullptr) return nullptr;
  auto* item = dynamic_cast<TDashboardItemView*>(dashboard->FindDashboardItemByID("V1"));
  return item ? item->FView.get() : nullptr;
}

// Shortens a type to its last name part for messages: "DudizezAzevoz::TMergeConflict" becomes
// "TMergeConflict". If demangling fails, the raw type name is used.
std::string MergeTester::ConflictKindName(const std::type_index& kind) {
  int status = 0;
  char* demangled = abi::__cxa_demangle(kind.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && demangled ? demangled : kind.name();
  // __cxa_demangle allocates its result with malloc, so the caller has to free it; free accepts
  // the null pointer of a failed call.
  std::free(demangled);
  const size_t colons = name.rfind("::");
  return colons == std::string::npos ? name : name.substr(colons + 2);
}

std::vector<TMergeConflict*> MergeTester::LeafConflictsOf(TApplication* application) {
  std::vector<TMergeConflict*> leaves;
  if (application == nullptr || !application->MergeConflict) return leaves;
  // The root itself never counts, even when it has no children.
  for (const auto& child : application->MergeConflict->ChildConflicts) child->CollectConflicts(leaves);
  return leaves;
}

// Compares the kinds as a multiset: order is ignored, but the number of each kind counts. Expected
// [A, B] matches actual [B, A], while actual [A, A] fails against [A], because the first A has
// already used up the only entry.
void MergeTester::CheckConflicts(TApplication* application, const std::vector<std::type_index>& expected) {
  std::vector<std::type_index> actual;
  for (TMergeConflict* conflict : LeafConflictsOf(application)) actual.emplace_back(typeid(*conflict));
  std::vector<std::type_index> open = expected;
  bool same = true;
  for (const std::type_index& kind : actual) {
    const auto found = std::find(open.begin(), open.end(), kind);
    if (found == open.end()) {
      same = false;
      break;
    }
    open.erase(found);
  }
  // Whatever is left in the list was expected but did not occur.
  same = same && open.empty();
  const auto names = [](const std::vector<std::type_index>& kinds) {
    std::string text;
    for (const std::type_index& kind : kinds) text += (text.empty() ? "" : ",") + ConflictKindName(kind);
    return text;
  };
  Check(same, "Expected conflicts:[" + names(expected) + "] != [" + names(actual) + "]");
}

// Sends the resolve task to the conflict tree, runs the check on the resolved state, and leaves
// the block so that the resolution is undone. One merge can thus be tried with several resolutions
// in turn. Without a conflict tree no request is sent, but the check still runs.
void MergeTester::ResolveInUndoBlock(const std::string& task, const TUID& conflict,
                                     const std::function<void()>& check) {
  {
    UndoBlock block(PMerged.get());
    if (PMerged->MergeConflict) {
      TJSONObject item;
      // An empty UID addresses the root conflict, as CheckResolveAll does.
      item.Add("itemid", conflict.empty() ? PMerged->MergeConflict->UID() : conflict);
      TJSONArray items;
      items.AddObject(item);
      TRequestUpdateSet updates;
      PMerged->MergeConflict->GetReplyStore({{"task", task}, {"items", items.GetJSON()}}, updates);
    }
    // Resolving can replace objects in PMerged, so the check needs newly looked-up pointers.
    LookupItems();
    check();
  }
  // Has to stand outside the block: the undo happens when the block ends and can replace the
  // objects again.
  LookupItems();
}

void MergeTester::CheckResolveAll(int32_t resolution, const std::function<void()>& check) {
  LU_ASSERT_MSG(resolution == 0 || resolution == 1, "resolution 0 (mine) or 1 (theirs)");
  ResolveInUndoBlock(resolution == 1 ? "ResolveAllThrs" : "ResolveAllMine", TUID(), check);
}

void MergeTester::CheckResolve(TMergeConflict* conflict, TMergeResolveOption option,
                               const std::function<void()>& check) {
  // Every option other than mine and theirs is sent as "ResolveBase".
  const char* task = option == mroMine ? "ResolveMine" : option == mroTheirs ? "ResolveThrs" : "ResolveBase";
  // A copy: resolving removes the conflict, and its UID with it.
  const TUID uid = lu::assert_not_null(conflict)->UID();
  ResolveInUndoBlock(task, uid, check);
}

// The number is cast unchecked, so it has to be a value of TMergeResolveOptionDef.
void MergeTester::CheckResolve(TMergeConflict* conflict, int32_t resolution, const std::function<void()>& check) {
  CheckResolve(conflict, TMergeResolveOption(static_cast<TMergeResolveOptionDef>(resolution)), check);
}

// An empty function means this version stays unedited. Otherwise D1 is opened first, so the
// application must have a dashboard of that name.
void MergeTester::EditOnD1(TApplication* application, const std::function<void()>& edit) {
  if (!edit) return;
  RunWithApplication(application, [this, &edit](TApplication*) {
    OpenDashboard("D1");
    edit();
  });
}

void MergeTester::MergeEditsOnD1(const std::string& subTest, const std::function<void()>& base,
                                 const std::function<void()>& mine, const std::function<void()>& theirs,
                                 const TDashboardItemLines& lines, const std::function<void()>& mergedCheck) {
  StartSubTest(subTest);
  SetupBaseMineTheirs({}, {"D1"});
  // A base edit comes after the setup has already made the copies, so they are made again;
  // otherwise both sides would lack the edit and seem to have removed it.
  if (base) {
    EditOnD1(PBase.get(), base);
    CopyBaseToMineTheirs();
  }
  EditOnD1(PMine.get(), mine);
  EditOnD1(PThrs.get(), theirs);
  // The three inputs are checked before merging, so an edit that went wrong shows up here and not
  // as a wrong merge result.
  CheckDashboardItems(D1.Base, lines.Base);
  CheckDashboardItems(D1.Mine, lines.Mine);
  CheckDashboardItems(D1.Thrs, lines.Thrs);
  Merge();
  CheckDashboardItems(D1.Merged, lines.Merged);
  EditOnD1(PMerged.get(), mergedCheck);
}

void MergeTester::CheckMergedAttributeLists(std::vector<std::string> expected) {
  const auto table = [this](const std::string& name) { return PMerged->MultiDataSet().GetTableByName(name); };
  // In the moved variant the attributes were taken out of T1, so its list has to be empty.
  CheckAttributeList(table("T1"), BaseVariant == ttJ1J1EditT2 ? std::vector<std::string>{} : expected);
  switch (BaseVariant) {
    case ttT1J1:
    case ttT1J1Edit:
      CheckAttributeList(table("J1"), expected);
      break;
    case ttT1U1:
    case ttT1T2U1:
      CheckAttributeList(table("U1"), expected);
      break;
    case ttT1J1EditT2:
    case ttJ1J1EditT2: {
      CheckAttributeList(table("T2"), T2EditAttributes);
      // J1 shows T1's or its own attributes first and then those of the joined T2: expected {"A1"}
      // becomes A1, ttT1J1EditT2_B1, ttT1J1EditT2_B2.
      std::vector<std::string> joined = expected;
      joined.insert(joined.end(), T2EditAttributes.begin(), T2EditAttributes.end());
      CheckAttributeList(table("J1"), joined);
      break;
    }
    // For the remaining variants, ttT1J1J2 among them, only the list of T1 is checked.
    default:
      break;
  }
}

}  // namespace DudizezAzevoz
