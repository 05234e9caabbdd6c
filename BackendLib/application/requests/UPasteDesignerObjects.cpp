// The pasteable objects of the designer's dashboards: action steps, view levels, overlays,
// dashboards, navigation groups and dashboard items.

#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "application/requests/UPasteObjects.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Position is decided by address, not by UID, so a clone carrying the same UID is not found. An
// object outside the list gives -1, which a caller has to allow for before using the result as an
// index.
template <class T>
int32_t IndexIn(const std::vector<std::unique_ptr<T>>& list, const T* object) {
  const auto it =
      std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<T>& entry) { return entry.get() == object; });
  return it == list.end() ? -1 : static_cast<int32_t>(it - list.begin());
}

// Goes by UID where IndexIn compares addresses, because a paste target arrives as a UID. The index
// is local to this one level; -1 lets the caller test the level's own UID and move on to the next
// level.
int32_t OverlayIndex(const TViewLevel& level, const TUID& uid) {
  for (size_t i = 0; i < level.Overlays.size(); ++i)
    if (level.Overlays[i]->UID() == uid) return static_cast<int32_t>(i);
  return -1;
}

// The navigation node of the item pasted on, or the node itself.
const TSmallGroupedListItem* NavigationNode(const TNavInfo& navigation, const TUID& pasteTarget) {
  // An empty target is answered before the tree is searched, so the caller falls back or refuses
  // instead of matching some node.
  if (pasteTarget.empty()) return nullptr;
  // The target may name an item shown in the tree or the tree node itself. FindNode goes by the
  // item's UID and is tried first; Find goes by the node id.
  if (const TSmallGroupedListItem* node = navigation.FTree.FindNode(pasteTarget)) return node;
  return navigation.FTree.Find(pasteTarget);
}

// The navigation node pasted on; without one the active dashboard's.
const TSmallGroupedListItem& NavigationTarget(TNavInfo& navigation, const TUID& pasteTarget) {
  if (const TSmallGroupedListItem* node = NavigationNode(navigation, pasteTarget)) return *node;
  const TDashboard* active = navigation.FDashboards.ActiveDashboard;
  const TSmallGroupedListItem* node = active ? navigation.FTree.FindNode(active->UID()) : nullptr;
  // Ending in an exception here is what lets callers use the returned reference without a check.
  if (!node) throw lu::exception("No paste target found");
  return *node;
}

// A pasted item's table that the target lacks is the table that stands in for it. No table at all
// means the global table, of whichever application holds the item.
void MapItemTable(TDashboardItem& item, TApplication& target, const TPasteTableMap& tables) {
  TDashboardItemSettings* settings = item.GetSettings();
  // Three cases leave the item as it is: no settings, no table named, and a table UID the target
  // already knows. What remains is a table that exists only on the copied side.
  if (!settings || settings->TableName.UID.empty() || target.MultiDataSet().GetTableByUID(settings->TableName.UID))
    return;
  settings->TableName.UID = LookupMappedTable(tables, settings->TableName.UID, true)->UID();
  // The name described the table just replaced, so it must not stay beside the new UID.
  settings->TableName.Name.clear();
}

// For an item that already sits in a dashboard of the target: a view item's view gets the target
// application as its model, then the table reference is translated.
void AttachToTarget(TDashboardItem& item, TApplication& target, const TPasteTableMap& tables) {
  if (auto* view = dynamic_cast<TDashboardItemView*>(&item)) view->FView->SetModel(&target);
  MapItemTable(item, target, tables);
}

}  // namespace

// --- Action steps ---

std::string TPasteSubAction::Name() const { return FObject->StepName(); }

// The old UID is read before it is overwritten, since it is the key under which the renewed one is
// entered in the map.
void TPasteSubAction::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  FObject->FUID = TUID::CreateUnique();
  map[old] = FObject->FUID;
}

// The target UID is tried as three things in turn: a step inside some action, an action attribute,
// and a node of a table's attribute tree. The first match takes the step; a step match passes on
// that step's index, the other two pass -1 for no particular position.
bool TPasteSubAction::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  // The action takes ownership of what it is given, so a clone is handed over and FObject stays
  // with the copied application. The clone is given FObject's current UID, which includes one
  // renewed by AssignNewUID.
  lu::owning_ptr<TActionStep> step = FObject->Clone();
  step->FUID = FObject->FUID;
  TMultiDataSet& data = target.MultiDataSet();
  for (const std::unique_ptr<TTable>& table : data.Tables)
    for (TTableItem* item : table->GetAttributes())
      if (auto* action = dynamic_cast<TTableItemAction*>(item))
        if (const int32_t at = action->IndexOfActionStep(pasteTarget); at >= 0) {
          action->AddActionStep(std::move(step), at);
          return true;
        }
  if (auto* action = dynamic_cast<TTableItemAction*>(data.GetAttributeByUIDNoCreate(pasteTarget))) {
    action->AddActionStep(std::move(step), -1);
    return true;
  }
  // A tree node has an id of its own, so its Item.UID is needed to get from the node to the action
  // it shows.
  for (const std::unique_ptr<TTable>& table : data.Tables)
    if (const TSmallGroupedListItem* node = table->AttributeTree.Find(pasteTarget))
      if (auto* action = dynamic_cast<TTableItemAction*>(data.GetAttributeByUIDNoCreate(node->Item.UID))) {
        action->AddActionStep(std::move(step), -1);
        return true;
      }
  // Without a match the clone is dropped and the answer is still true, as for a view level that
  // finds no place.
  return true;
}

TJSONObject TPasteSubAction::TypeInfoJSON() const { return PasteTypeJSON("subaction"); }

// --- View levels ---


std::string TPasteViewLevel::Name() const {
  // A level without a view counts as 0, and the -1 of a level missing from its view's list is
  // raised to 0, so the name is "Level 0" in both cases.
  const int32_t index = FObject->View ? IndexIn(FObject->View->LevelList, FObject) : 0;
  return "Level " + std::to_string(std::max(index, 0));
}

void TPasteViewLevel::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  FObject->FUID = TUID::CreateUnique();
  map[old] = FObject->FUID;
}

// Accepts an overlay, a level or a whole view as target. Depending on where the copied level stood
// in its own view and where the target level stands, the copy is inserted as a new level or
// written over the target level.
bool TPasteViewLevel::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  const std::vector<TView*> views = target.NavInfo().FDashboards.GetAllViewItems();
  TView* view = nullptr;
  TViewLevel* at = nullptr;
  for (TView* candidate : views) {
    for (const std::unique_ptr<TViewLevel>& level : candidate->LevelList)
      if (level->FindOverlay(pasteTarget) || level->UID() == pasteTarget) {
        at = level.get();
        break;
      }
    if (at || candidate->UID() == pasteTarget) {
      view = candidate;
      break;
    }
  }
  // Nowhere to go: nothing is pasted, later objects still are.
  if (!view || view->LevelList.empty()) return true;
  // Reached when the view itself was the target: its first level then stands for it, which the
  // check for an empty LevelList above makes possible.
  if (!at) at = view->LevelList.front().get();
  const int32_t copiedIndex = FObject->View ? IndexIn(FObject->View->LevelList, FObject) : 0;
  const int32_t copiedCount = FObject->View ? FObject->View->LevelCount() : 1;
  const int32_t targetIndex = IndexIn(view->LevelList, static_cast<const TViewLevel*>(at));
  const bool copiedFirst = copiedIndex == 0;
  const bool copiedLast = copiedIndex == copiedCount - 1;
  const bool targetFirst = targetIndex == 0;
  const bool targetLast = targetIndex == view->LevelCount() - 1;
  // First on first, or last on last, overwrites; any other pairing inserts. Copying level 0 of 3
  // onto level 0 overwrites it, while level 1 of 3 is inserted wherever it is pasted. The only
  // level of a view is both first and last, so it overwrites at either end and is inserted on a
  // level in between.
  if ((!copiedFirst || !targetFirst) && (!copiedLast || !targetLast)) {
    auto level = std::make_unique<TViewLevel>(view);
    level->Assign(*FObject, lamCopy);
    // The copied UID is kept unless a level in some view of the target already has it, as happens
    // when pasting into the application copied from.
    const bool taken =
        std::any_of(views.begin(), views.end(), [&](const TView* v) { return v->FindLevel(FObject->UID()); });
    level->FUID = taken ? TUID::CreateUnique() : FObject->UID();
    // The last level stays last: with three levels, pasting on index 1 inserts at 2, and pasting
    // on index 2 also inserts at 2, ahead of the old last one.
    view->InsertLevel(std::move(level), targetLast ? targetIndex : targetIndex + 1);
  } else {
    at->Assign(*FObject, lamCopy);
  }
  return true;
}

TJSONObject TPasteViewLevel::TypeInfoJSON() const { return PasteTypeJSON("viewlevel"); }

// --- Overlays ---

std::string TPasteOverlay::Name() const { return FObject->GetDisplayName(); }

void TPasteOverlay::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  const TUID renewed = TUID::CreateUnique();
  // The level's list finds overlays by UID, so it is rekeyed while the old UID is still valid. The
  // comparison with FObject keeps another overlay that is listed under the same UID from being
  // renamed.
  if (FObject->FLevel && FObject->FLevel->Overlays.Find(old) == FObject)
    FObject->FLevel->Overlays.ChangeUID(old, renewed);
  FObject->FUID = renewed;
  map[old] = renewed;
}

bool TPasteOverlay::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  const std::vector<TView*> views = target.NavInfo().FDashboards.GetAllViewItems();
  lu::owning_ptr<TOverlay> copy = CloneOverlay(*FObject);
  const bool taken =
      std::any_of(views.begin(), views.end(), [&](const TView* v) { return v->FindOverlay(FObject->UID()); });
  copy->FUID = taken ? TUID::CreateUnique() : FObject->UID();
  TViewLevel* level = nullptr;
  int32_t position = -1;
  for (const TView* view : views) {
    for (const std::unique_ptr<TViewLevel>& candidate : view->LevelList) {
      // The assignment inside the condition matters: a position of 0 or more means an overlay was
      // pasted on, while a match on the level's UID leaves -1 behind. The choice between Insert
      // and AddOverlay below rests on that.
      if ((position = OverlayIndex(*candidate, pasteTarget)) >= 0 || candidate->UID() == pasteTarget) {
        level = candidate.get();
        break;
      }
    }
    if (level) break;
  }
  if (!level) return true;
  // The back pointer has to be set before the move, after which copy no longer holds the overlay.
  copy->FLevel = level;
  // One past the overlay pasted on: a target at position 0 puts the copy at position 1.
  if (position >= 0)
    level->Overlays.Insert(static_cast<size_t>(position) + 1, std::move(copy));
  else
    level->AddOverlay(std::move(copy));
  return true;
}

TJSONObject TPasteOverlay::TypeInfoJSON() const {
  TJSONObject json;
  json.Add("type", "overlay").Add("subtype", OverlayRegistry().TypeTags.TypeNameOf(FObject));
  return json;
}

// --- Dashboards ---

TPasteDashboard::TPasteDashboard(TDashboard* dashboard, const TUID& tabUID)
    : TPasteObjectOf(dashboard), FTabUID(tabUID) {}
std::string TPasteDashboard::Name() const { return FObject->DisplayName; }

void TPasteDashboard::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  const TUID renewed = TUID::CreateUnique();
  // A dashboard with a model is also known by UID to the dashboard list and to the navigation
  // tree. Both are looked up under the old UID, so they are updated before FUID changes.
  if (FObject->HasModel()) {
    TNavInfo& navigation = NavInfoOf(*FObject->ModelReader());
    if (navigation.FDashboards.Dashboards.Find(old) == FObject)
      navigation.FDashboards.Dashboards.ChangeUID(old, renewed);
    if (TSmallGroupedListItem* node = navigation.FTree.FindNode(old)) node->Item.UID = renewed;
  }
  FObject->FUID = renewed;
  map[old] = renewed;
}

bool TPasteDashboard::PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) {
  TNavInfo& navigation = target.NavInfo();
  const TSmallGroupedListItem& node = NavigationTarget(navigation, pasteTarget);
  // Pasting on a dashboard makes a sibling under the same parent; pasting on any other node puts
  // the new dashboard inside it. The UID is copied out here, before AddDashboard changes the tree
  // that node refers into.
  const TUID parent = node.Type == glDashboard ? node.Parent.UID : node.NodeId;
  TDashboard* made = navigation.AddDashboard(FObject->DisplayName, "", parent, FObject->UID());
  made->Assign(*FObject);
  made->InternalName.clear();
  // Assign has filled the new dashboard from the copied one, so its items still need the target's
  // model and tables.
  for (TDashboardItem* item : made->GetDashboardItems()) AttachToTarget(*item, target, tables);
  navigation.FixTree(TUID::TreeRootId());
  return true;
}

TJSONObject TPasteDashboard::TypeInfoJSON() const { return PasteTypeJSON("dashboard"); }

// --- Navigation groups ---

TPasteNavInfoGroup::TPasteNavInfoGroup(TNavInfoGroup* group, const TUID& copiedUID, TNavInfo* navigation)
    : TPasteObjectOf(group), FNavigation(navigation), FCopiedUID(copiedUID) {}
std::string TPasteNavInfoGroup::Name() const { return FObject->Name; }

// The group list and tree node are rekeyed under the old UID first, as for dashboards. FCopiedUID
// is left alone and goes on naming the group as it was copied.
void TPasteNavInfoGroup::AssignNewUID(TApplication&, TPasteUIDMap&) {
  const TUID old = FObject->FUID;
  const TUID renewed = TUID::CreateUnique();
  if (FNavigation) {
    if (FNavigation->FGroups.Find(old) == FObject) FNavigation->FGroups.ChangeUID(old, renewed);
    if (TSmallGroupedListItem* node = FNavigation->FTree.FindNode(old)) node->Item.UID = renewed;
  }
  FObject->FUID = renewed;
}

bool TPasteNavInfoGroup::PasteInto(TApplication& target, const TPasteTableMap&, TUID pasteTarget) {
  TNavInfo& navigation = target.NavInfo();
  const TSmallGroupedListItem* node = NavigationNode(navigation, pasteTarget);
  // Unlike dashboards and items, a group does not fall back on the active dashboard.
  if (!node) return false;
  // Beside the tab pasted on, or beside the tab of the dashboard pasted on.
  TUID parent = node->NodeId;
  if (node->Type == glDashboard) {
    parent = node->Parent.UID;
    node = navigation.FTree.Find(parent);
  }
  const TNavInfoGroup* group = node && node->Type == glNavinfoGroup ? navigation.FGroups.Find(node->Item.UID) : nullptr;
  // Example: for a dashboard inside tab T, parent is first T's node and node becomes T. As T is a
  // tab, parent then moves up to T's own parent, so the new tab lands beside T and not within it.
  if (group && group->Type == niDashboardTab) parent = node->Parent.UID;
  TNavInfoGroup* made = navigation.AddGroup(FObject->Name, niDashboardTab, parent);
  made->Name = FObject->Name;
  made->Type = FObject->Type;
  // AddGroup is given no UID, so the one it made is recorded here.
  FPastedUID = made->UID();
  return true;
}

TJSONObject TPasteNavInfoGroup::TypeInfoJSON() const { return PasteTypeJSON("group"); }

// --- Dashboard items ---

std::string TPasteDashboardItem::Name() const { return FObject->Name; }

void TPasteDashboardItem::AssignNewUID(TApplication&, TPasteUIDMap& map) {
  const TUID old = FObject->FUID;
  const TUID renewed = TUID::CreateUnique();
  if (TDashboard* owner = FObject->GetDashboard()) {
    // Same order as for a dashboard: the owner's list and tree are rekeyed while the old UID can
    // still be found in them.
    if (owner->Dashels.Find(old) == FObject) owner->Dashels.ChangeUID(old, renewed);
    if (TSmallGroupedListItem* node = owner->DashelTree.FindNode(old)) node->Item.UID = renewed;
  }
  FObject->FUID = renewed;
  map[old] = renewed;
}

bool TPasteDashboardItem::PasteInto(TApplication& target, const TPasteTableMap& tables, TUID pasteTarget) {
  TNavInfo& navigation = target.NavInfo();
  const TSmallGroupedListItem& node = NavigationTarget(navigation, pasteTarget);
  TDashboard* dashboard = nullptr;
  if (node.Type == glDashboard) {
    dashboard = navigation.FindDashboard(node.Item.UID);
  } else if (node.Type == glNavinfoGroup) {
    // A group has no place for an item itself, so a new dashboard is made in it to hold the item.
    dashboard = navigation.AddDashboard("New dashboard", "", node.NodeId, TUID());
    navigation.FixTree(TUID::TreeRootId());
  } else {
    return false;
  }
  LU_ASSERT_MSG(dashboard != nullptr, "OnDashboard");
  // Its view, levels and overlays get UIDs of their own: the target may hold the originals.
  lu::owning_ptr<TDashboardItem> copy = CreateDashboardItem(TypeNameOf(*FObject), dashboard);
  copy->Assign(*FObject, false);
  copy->FUID = FObject->UID();
  TDashboardItem* added = dashboard->AddDashboardItem(std::move(copy), TUID::TreeRootId());
  AttachToTarget(*added, target, tables);
  if (const TDashboardItemSettings* settings = added->GetSettingsConst()) {
    // Collected once, after the item was added, to tell which of the item's active filters the
    // dashboard already shows. The controls that are missing are appended to FiltersRight; active
    // filters that do not resolve to a control are passed over.
    const std::vector<TControlRef> before = dashboard->GetFilterUIDs(false, NoDependencyTracking, false);
    for (const TControlRef& entry : settings->ActiveFiltersList) {
      TTableItem* item = target.MultiDataSet().GetAttributeByUIDNoCreate(entry.UID);
      if (!item) throw lu::exception("Object is nullptr");
      const auto* control = dynamic_cast<const TTableItemControl*>(item->ResolveForTable(0, item->Table()));
      if (!control) continue;
      if (std::any_of(before.begin(), before.end(),
                      [&](const TControlRef& shown) { return shown.UID == control->UID(); }))
        continue;
      TControlRef ref;
      ref.UID = control->UID();
      dashboard->FiltersRight.FiltersList.push_back(ref);
    }
  }
  // The centre pane is kept only by an item without siblings. The child count includes the item
  // itself, so 1 means it is alone and 2 or more sends it to the bottom pane.
  if (added->Position == dtCenterPane)
    if (const TSmallGroupedListItem* element = dashboard->DashelTree.FindNode(added->UID());
        element && dashboard->DashelTree.Children(element->Parent.UID).size() > 1)
      added->Position = dtBottomPane;
  FPastedUID = added->UID();
  return true;
}

TJSONObject TPasteDashboardItem::TypeInfoJSON() const {
  TJSONObject json;
  FObject->WriteJSON(json, true);
  return json;
}

// Explicit instantiation generates the template's members for the six object classes pasted here,
// which must be complete types at this point.
template class TPasteObjectOf<TActionStep>;
template class TPasteObjectOf<TViewLevel>;
template class TPasteObjectOf<TOverlay>;
template class TPasteObjectOf<TDashboard>;
template class TPasteObjectOf<TNavInfoGroup>;
template class TPasteObjectOf<TDashboardItem>;

}  // namespace DudizezAzevoz
