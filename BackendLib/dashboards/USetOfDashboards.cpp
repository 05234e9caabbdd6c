/*
 * Keeps an application's dashboards as an owned, ordered set, tracks the one being shown, and
 * loads, saves and merges them. Dashboards get the set's four model roles when they are added or,
 * after loading, in a second pass. Showing another dashboard goes through SetActiveDashboard,
 * which removal also uses and which relies on the shared Switching flag to ignore nested requests.
 * Merging starts at the static ThreewayMerge, which pairs the versions of a dashboard by UID; the
 * whole-dashboard conflict then merges properties, filter bars, element tree and items in that
 * order and gathers their conflicts as its children.
 */
#include "dashboards/USetOfDashboards.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemConflict.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UWholeDashboardMergeConflict.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "merge/UThreewayMerge.h"
#include "model/UDependencyCallback.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "text/UStringRoutines.h"
#include "views/UView.h"

#include <cstdint>
#include <utility>

namespace DudizezAzevoz {

TSetOfDashboards::TSetOfDashboards(IModelReader* reader, IModelEditor* editor, IModelSession* session,
                                   IModelSettings* settings)
    : FReader(reader), FEditor(editor), FSession(session), FSettings(settings) {}
TSetOfDashboards::~TSetOfDashboards() = default;

TDashboard* TSetOfDashboards::AddDashboard(const std::string& displayName, const std::string& internalName, TUID& uid) {
  if (uid.empty()) uid = TUID::CreateUnique();
  LU_ASSERT_REPORT(!Dashboards.Find(uid), "!getElemByUID(NewId)", __LINE__, "Duplicate uids");
  // The name is settled before the new dashboard joins the set, so it is tested only against the
  // others. If both names are empty the internal name stays empty, and FindDashboardByName will
  // not return this dashboard.
  const std::string name = MakeUniqueDashboardName(internalName.empty() ? displayName : internalName, nullptr, true);
  auto dashboard = std::make_unique<TDashboard>(FReader, FEditor, FSession, FSettings);
  dashboard->FUID = uid;
  TDashboard* added = Dashboards.Add(std::move(dashboard));
  added->DisplayName = displayName;
  added->InternalName = name;
  return added;
}

void TSetOfDashboards::RemoveDashboard(const TUID& uid) {
  TDashboard* dashboard = Dashboards.Find(uid);
  LU_ASSERT_MSG(dashboard != nullptr, "The dashboard is not in the set.");
  // Done while the dashboard is still a member and intact, because leaving it clears the user's
  // filters. Passing null here really means none: the fallback to the first dashboard applies only
  // when nothing is active.
  if (dashboard == ActiveDashboard) SetActiveDashboard(nullptr);
  // A removal while a switch is under way leaves the switch's choice alone, but never a pointer to it.
  if (dashboard == ActiveDashboard) ActiveDashboard = nullptr;
  // The UIDs are copied first, since removing an item may change the tree that is being walked.
  std::vector<TUID> topLevel;
  for (const TSmallGroupedListItem* element : dashboard->DashelTree.Children(TUID::TreeRootId()))
    topLevel.push_back(element->Item.UID);
  // The lookup skips tree nodes that have no dashboard item behind them, and items that an earlier
  // removal in this loop already took away.
  for (const TUID& item : topLevel)
    if (dashboard->Dashels.Find(item)) dashboard->RemoveDashboardItem(item);
  Dashboards.Remove(uid);
}

TDashboard* TSetOfDashboards::FindDashboardByName(const std::string& name) const {
  if (name.empty()) return nullptr;
  TDashboard* ret = nullptr;
  // The walk goes on after a hit so that a second dashboard of the same name trips the assertion
  // instead of being hidden by the first.
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards) {
    if (!SameText(dashboard->InternalName, name)) continue;
    LU_ASSERT_REPORT(!ret, "!ret", __LINE__, "duplicate dashboard name");
    ret = dashboard.get();
  }
  return ret;
}

std::string TSetOfDashboards::MakeUniqueDashboardName(const std::string& name, const TDashboard* leftOut,
                                                      bool collapseUnderscores) const {
  if (name.empty()) return {};
  // The identifier form is made first, so the uniqueness test sees the text that will be stored.
  // With "Sales" and "Sales2" in the set, a further "sales" becomes "sales3", because letter case
  // is ignored.
  const std::string valid = MakeValidIdentifier(name, false, collapseUnderscores, false);
  const auto taken = [&](const std::string& candidate) {
    // A dashboard being renamed is passed as leftOut, so that its own present name does not count
    // as taken.
    for (const std::unique_ptr<TDashboard>& dashboard : Dashboards)
      if (dashboard.get() != leftOut && SameText(dashboard->InternalName, candidate)) return true;
    return false;
  };
  return FirstFreeNumberedName(valid, taken);
}

TDashboard* TSetOfDashboards::FindDashboardOfItem(const TUID& itemUID) const {
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards)
    if (dashboard->Dashels.Find(itemUID)) return dashboard.get();
  return nullptr;
}

std::vector<TView*> TSetOfDashboards::GetAllViewItems() const {
  std::vector<TView*> views;
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards)
    for (TView* view : dashboard->GetViewItems(false)) views.push_back(view);
  return views;
}

int32_t TSetOfDashboards::GetActiveDashboardIndex() const {
  int32_t index = 0;
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards) {
    if (dashboard.get() == ActiveDashboard) return index;
    ++index;
  }
  return -1;
}

namespace {

// Whether the end user may be shown the dashboard: always without a core, in a developer session and on
// the data server.
bool MayShow(const TDashboard& dashboard, IModelReader* reader, IModelSession* session) {
  // This test must stay ahead of the session access: a set without an application has a null
  // session as well.
  if (reader == nullptr) return true;
  const TCore* core = session->Core();
  if (!core || core->DeveloperRights() || core->ApplType() == atDataServer) return true;
  return dashboard.IsVisible(reader->MultiDataSet());
}

}  // namespace

void TSetOfDashboards::SetActiveDashboard(TDashboard* dashboard) {
  LU_ASSERT_MSG(!dashboard || Dashboards.Find(dashboard->FUID) == dashboard, "The dashboard is not in the set.");
  // Asking for none while none is active means the first dashboard, tested like any other request.
  if (!dashboard && !ActiveDashboard && !Dashboards.empty()) dashboard = Dashboards[0];
  // MayShow answers true without a reader, so the reader is dereferenced below only when there is
  // one.
  if (dashboard && !MayShow(*dashboard, FReader, FSession)) {
    // One replacement: the first visible dashboard of the tree is shown if the user may see it.
    dashboard = NavInfoOf(*FReader).FindFirstVisibleDashboard(TUID::TreeRootId());
    if (dashboard && !MayShow(*dashboard, FReader, FSession)) dashboard = nullptr;
  }
  // Tested after the replacement was chosen, so a refused request that falls back to the dashboard
  // already shown changes nothing. The return also comes before the guard below is created;
  // otherwise an ignored nested call would reset the flag of the switch still under way.
  if (Switching || dashboard == ActiveDashboard) return;
  // Cleared on every exit: a failure below must not leave later switches ignored.
  const lu::on_leave endSwitch([this] { Switching = false; });
  if (ActiveDashboard) {
    // Set before the filters are cleared, because clearing them may ask for another switch.
    // ActiveDashboard still names the dashboard being left at this point.
    Switching = true;
    FEditor->ClearUserFilters();
  }
  ActiveDashboard = dashboard;
  if (FReader == nullptr) return;
  IModelSession& session = *FSession;
  if (ActiveDashboard) {
    // An active item that is not on the new dashboard is dropped before the user filters are
    // updated; one that the new dashboard holds is kept.
    const TUID item = session.GetActiveDashboardItemRef(NoDependencyTracking).first;
    if (!item.empty() && !ActiveDashboard->FindDashboardItem(item)) NavInfoOf(*FReader).SetActiveDashboardItem(TUID());
    ActiveDashboard->UpdateUserFilters();
  }
  if (session.GetActiveDashboardItemRef(NoDependencyTracking).first.empty())
    NavInfoOf(*FReader).SetActiveDashboardItem(TUID());
}

void TSetOfDashboards::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    for (const std::unique_ptr<TDashboard>& dashboard : Dashboards) {
      // Each AddReference is paired with a RemoveLastReference after the dashboard is written, so
      // references do not pile up from one dashboard to the next.
      ToFrom.AddReference("dashboard", dashboard->UID());
      const TLoadSave copy = ToFrom;
      dashboard->tofromXML(copy, node->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
  } else {
    // Reset before Clear, which destroys the owned dashboards and would leave this pointer
    // dangling. It is set directly, so loading does not clear user filters as a switch would.
    ActiveDashboard = nullptr;
    Dashboards.Clear();
    for (const TBXMLNodePtr& child : node->FChildNodes) {
      auto dashboard = std::make_unique<TDashboard>(nullptr);
      dashboard->tofromXML(ToFrom, child);
      Dashboards.Add(std::move(dashboard));
    }
  }
  // Loaded dashboards were created without a model and receive it here, once all of them are in
  // the set. The views follow in a pass of their own.
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards)
    dashboard->SetModel(FReader, FEditor, FSession, FSettings);
  for (TView* view : GetAllViewItems()) view->SetModel(FReader, FEditor, FSession, FSettings);
}

void TSetOfDashboards::ThreewayMerge(const Pointers<TSetOfDashboards>& sets, Nodes& nodes, TMergeConflict& parent) {
  Nodes dashboards = nodes.Child("Dashboards");
  const auto find = [](const TSetOfDashboards* set, const TUID& uid) -> TDashboard* {
    return set ? set->Dashboards.Find(uid) : nullptr;
  };
  TUIDVectorMergeOptions options;
  options.Include(uvmoKeepOnDelete);
  options.Include(uvmoDiffSkipList);
  dashboards.MergeUIDArray(
      [&](Nodes& item, const TUID& uid, MergeResult result) {
        // Up to two of the three can be null: a dashboard added only in Thrs has neither Base nor
        // Mine, and is then identified by the UID of Thrs.
        const Pointers<TDashboard> ptrs{find(sets.Base, uid), find(sets.Mine, uid), find(sets.Thrs, uid)};
        auto conflict = std::make_unique<TWholeDashboardMergeConflict>(&parent);
        const TDashboard* shown = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
        if (shown) conflict->DashboardUID = shown->FUID;
        // The conflict is handed to the parent only if something is left to resolve; otherwise it
        // is destroyed when the callback ends.
        if (conflict->ProcessMergeResult(item, result, ptrs)) parent.AddChildConflict(std::move(conflict));
      },
      "UID", uidmrIgnoreOrder, parent, options);
}

TWholeDashboardMergeConflict::~TWholeDashboardMergeConflict() = default;

TUID TWholeDashboardMergeConflict::ItemUID() const { return DashboardUID; }

void TWholeDashboardMergeConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ToFrom.tofromUID(node, DashboardUID, "DashboardID");
}

std::string TWholeDashboardMergeConflict::ItemTypeName(const TDashboard&) const { return "<notype>"; }

namespace {

// The name of a node's item in a version, for the messages of the element tree's merge.
std::string ItemNameIn(const TDashboard* dashboard, const TSmallGroupedListItem& node) {
  // Only dashboard item nodes have a name to look up. Any other node type throws, as does an item
  // that the chosen version does not hold.
  if (node.Type != glDashboardItem) throw lu::exception("Not found.");
  const TDashboardItem* item = dashboard ? dashboard->FindDashboardItem(node.Item.UID) : nullptr;
  if (!item) throw lu::exception("Object is nullptr");
  return item->Name;
}

const TDashboard* VersionOf(const Pointers<TDashboard>& ptrs, TMergeResolveOption option) {
  return option == mroBase ? ptrs.Base : option == mroMine ? ptrs.Mine : ptrs.Thrs;
}

}  // namespace

bool TWholeDashboardMergeConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result,
                                                         const Pointers<TDashboard>& ptrs) {
  if (result == mrSucces) return false;
  // The parts below have merges of their own; the dashboard's other properties come first, so that
  // their conflicts are listed before those of the filter bars, the element tree and the items.
  TMergeIgnoredKeys handled{"DashelTree", "Dashels", "FiltersRight", "FiltersTop"};
  if (nodes.CompareType() == cpDiff && result == mrInsertInsert) {
    // A dashboard new on both sides is listed against a new dashboard.
    DiffCreateFakeBaseNode(nodes, handled, [](const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
      TDashboard fresh(nullptr);
      fresh.tofromXML(ToFrom, node);
    });
  }
  // Skips the keys in handled, each of which is merged below. A key added to that list needs its
  // own merge here, or its differences go unnoticed.
  nodes.MergeRemainingChildren(handled, *this);
  for (const char* bar : {"FiltersTop", "FiltersRight"}) {
    if (!nodes.HasChild(bar)) continue;
    Nodes barNodes = nodes.Child(bar);
    if (!barNodes.HasChild("FiltersList")) continue;
    Nodes list = barNodes.Child("FiltersList");
    TUIDVectorMergeOptions options;
    options.Include(uvmoIgnoreDuplicates);
    options.Include(uvmoDiffOnlyList);
    // No callback is given, so entries are matched by UID alone. Unlike the items further down,
    // their order matters: a differing order can be a conflict.
    list.MergeUIDArray(TMergeItemCallback{}, "UID", uidmrConflictOnOrder, *this, options);
  }
  if (nodes.HasChild("DashelTree")) {
    Nodes tree = nodes.Child("DashelTree");
    const auto treeOf = [](TDashboard* dashboard) { return dashboard ? &dashboard->DashelTree : nullptr; };
    TNodeTree::ThreewayMerge(
        Pointers<TNodeTree>{treeOf(ptrs.Base), treeOf(ptrs.Mine), treeOf(ptrs.Thrs)}, tree, *this,
        [&](TMergeResolveOption option, const TSmallGroupedListItem* node) {
          // The root, and a parent that version lacks, have no name.
          if (!node) return std::string();
          return ItemNameIn(VersionOf(ptrs, option), *node);
        });
  }
  if (nodes.HasChild("Dashels")) {
    Nodes items = nodes.Child("Dashels");
    const auto find = [](const TDashboard* dashboard, const TUID& uid) {
      return dashboard ? dashboard->FindDashboardItem(uid) : nullptr;
    };
    // Items are keyed by "FUID", whereas the dashboards themselves use "UID". A version without
    // the dashboard or the item contributes a null pointer.
    items.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult itemResult) {
          CreateDashboardItemConflict({find(ptrs.Base, uid), find(ptrs.Mine, uid), find(ptrs.Thrs, uid)}, item,
                                      itemResult, *this);
        },
        "FUID", uidmrIgnoreOrder, *this, TUIDVectorMergeOptions{uvmoKeepOnDelete, uvmoDiffSkipList});
  }
  // True as soon as any of the steps above has attached a conflict to this one.
  return !ChildConflicts.empty();
}

}  // namespace DudizezAzevoz
