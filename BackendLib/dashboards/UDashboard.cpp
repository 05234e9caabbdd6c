/*
 * Owns the items of one dashboard and arranges them in a tree, and adds, removes, copies, stores
 * and writes out both together. Dashels owns the item objects while DashelTree holds one element
 * for each, linked through the item's UID, so a change to one must be matched in the other. A
 * change to the items or their places sets VisibleItemsStale, and the next read through
 * GetVisibleItemUIDs walks the tree again before it answers. That walk takes the former visible
 * set as its memory of the chosen tabs. Loading fills Dashels first and DashelTree second, and the
 * upgrade of old tabs needs both.
 */
#include "dashboards/UDashboard.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UEnumTables.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "service/UProfileTiming.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKivEvaluate.h"
#include "views/UView.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The expression yields one boolean. The shift turns the enum value ssAllRecords into a set with
// that single scope, which fits IsVisible, where the expression is evaluated on the global table.
TExpressionStringSettings VisibilitySettings() {
  return {eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1u << ssAllRecords), genNoHTML};
}

// The mode of ToFrom decides whether this reads or writes. Just the list is stored; the bar's own
// UID is not part of the document.
void tofromFilterBar(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TFilterBar& bar, const std::string& name) {
  const TBXMLNodePtr child = MemberChild(ToFrom, node, name);
  ToFrom.tofromUIDNameList(child, bar.FiltersList, "FiltersList");
}

// The name a user finds the dashboard by; a damaged document may lack the display name.
std::string DashboardLabel(const TDashboard& dashboard) {
  if (!dashboard.DisplayName.empty()) return dashboard.DisplayName;
  if (!dashboard.InternalName.empty()) return dashboard.InternalName;
  return dashboard.FUID.ToString();
}

// A copy of the item of the same kind for the same dashboard, with new UIDs.
std::unique_ptr<TDashboardItem> CloneItem(const TDashboardItem& source, TDashboard* dashboard) {
  // The kind goes through its type name, so the clone has the source's dynamic type although the
  // caller holds a base reference.
  std::unique_ptr<TDashboardItem> clone = CreateDashboardItem(TypeNameOf(source), dashboard);
  clone->Assign(source, false);
  return clone;
}

// The cast gives null for an item of another kind, which is then left out; the rest keep their
// order.
template <class T>
std::vector<T*> ItemsOfKind(const std::vector<TDashboardItem*>& items) {
  std::vector<T*> result;
  for (TDashboardItem* item : items)
    if (T* typed = dynamic_cast<T*>(item)) result.push_back(typed);
  return result;
}

}  // namespace

TDashboard::TDashboard(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings)
    : VisibilityExpression(VisibilitySettings(), ""),
      FReader(reader),
      FEditor(editor),
      FSession(session),
      FSettings(settings) {}

// Only the pointers change hands: the items are not told, and ask the dashboard for its roles when
// they need them.
void TDashboard::SetModel(IModelReader* reader, IModelEditor* editor, IModelSession* session,
                          IModelSettings* settings) {
  FReader = reader;
  FEditor = editor;
  FSession = session;
  FSettings = settings;
}

TDashboard::~TDashboard() = default;

std::vector<TDashboardItem*> TDashboard::GetDashboardItems(bool visibleOnly) const {
  std::vector<TDashboardItem*> items;
  // The set is unordered and holds UIDs, so each one is looked up again; a UID without an item is
  // passed over.
  if (visibleOnly) {
    // The visible set is a cache that the read may refresh; the dashboard's content stays as it is.
    for (const TUID& uid : const_cast<TDashboard*>(this)->GetVisibleItemUIDs())
      if (TDashboardItem* item = Dashels.Find(uid)) items.push_back(item);
    return items;
  }
  items.reserve(Dashels.size());
  for (const std::unique_ptr<TDashboardItem>& item : Dashels) items.push_back(item.get());
  return items;
}

std::vector<TView*> TDashboard::GetViewItems(bool visibleOnly) const {
  std::vector<TView*> views;
  for (TDashboardItemView* item : ItemsOfKind<TDashboardItemView>(GetDashboardItems(visibleOnly)))
    views.push_back(item->FView.get());
  return views;
}

std::vector<TDashboardItemProcessGraph*> TDashboard::GetProcessGraphItems(bool visibleOnly) const {
  return ItemsOfKind<TDashboardItemProcessGraph>(GetDashboardItems(visibleOnly));
}

std::vector<TDashboardItemNativeChart*> TDashboard::GetNativeChartItems(bool visibleOnly) const {
  return ItemsOfKind<TDashboardItemNativeChart>(GetDashboardItems(visibleOnly));
}

TDashboardItemEntry EntryOf(TDashboardItem& item) {
  auto* view = dynamic_cast<TDashboardItemView*>(&item);
  TDashboardItemSettings* settings = item.GetSettings();
  // A dynamic_cast of a null pointer gives null, so an item without settings still gets an entry,
  // with both settings and axes null. GetItemSettings leaves such an item out instead.
  return {item.UID(), settings, view != nullptr ? view->FView.get() : nullptr,
          dynamic_cast<const INativeChartAxes*>(settings)};
}

std::vector<TDashboardItemEntry> TDashboard::GetItemEntries(bool visibleOnly) const {
  std::vector<TDashboardItemEntry> entries;
  for (TDashboardItem* item : GetDashboardItems(visibleOnly)) entries.push_back(EntryOf(*item));
  return entries;
}

std::vector<TDashboardItemSettings*> TDashboard::GetItemSettings(bool visibleOnly) const {
  std::vector<TDashboardItemSettings*> settings;
  for (TDashboardItem* item : GetDashboardItems(visibleOnly))
    if (TDashboardItemSettings* own = item->GetSettings()) settings.push_back(own);
  return settings;
}

TDashboardItem* TDashboard::FindDashboardItem(const TUID& uid) const { return Dashels.Find(uid); }

TDashboardItem* TDashboard::FindDashboardItemByID(const std::string& id) const {
  // Without this, an empty text would match items that have no ID yet, and two of those would trip
  // the duplicate check below.
  if (id.empty()) return nullptr;
  TDashboardItem* result = nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : Dashels) {
    if (!SameText(item->ID, id)) continue;
    // The search goes on after the first match so that a second item with the same ID is noticed
    // rather than silently passed over.
    LU_ASSERT_REPORT(!result, "!result", __LINE__, "duplicate dashboard-item name: " + id);
    result = item.get();
  }
  return result;
}

std::string TDashboard::MakeUniqueItemID(const std::string& text, const TDashboardItem* self) const {
  if (text.empty()) return {};
  const std::string valid = MakeValidIdentifier(text, false, true, false);
  // Leaving out self lets an item keep the ID it already has. With items "Chart" and "chart2" on
  // the dashboard, a new item asking for "Chart" finds both taken and gets "Chart3".
  const auto taken = [&](const std::string& candidate) {
    for (const std::unique_ptr<TDashboardItem>& item : Dashels)
      if (item.get() != self && SameText(item->ID, candidate)) return true;
    return false;
  };
  return FirstFreeNumberedName(valid, taken);
}

std::vector<TDashboardItem*> TDashboard::GetCenterPaneItems(const TUID& nodeId) const {
  std::vector<TDashboardItem*> items;
  // The order comes from the tree, not from Dashels. An element whose item cannot be found is
  // skipped.
  for (const TSmallGroupedListItem* child : DashelTree.Children(nodeId))
    if (TDashboardItem* item = Dashels.Find(child->Item.UID))
      if (item->Position == dtCenterPane) items.push_back(item);
  return items;
}

int32_t TDashboard::CountCenterPaneItems(const TUID& nodeId) const {
  return static_cast<int32_t>(GetCenterPaneItems(nodeId).size());
}

TDashboardItem* TDashboard::AddDashboardItem(std::unique_ptr<TDashboardItem> item, const TUID& parentNodeId) {
  LU_ASSERT(item != nullptr);
  // The steps that can fail run first, so that a failed add leaves no element naming a missing item.
  TDashboardItem* added = nullptr;
  try {
    item->SetOwner(this);
    // Setting the ID the item already has makes it unique on this dashboard. The owner is set
    // first, because uniqueness is judged against the owner's items.
    item->SetID(item->ID);
    added = Dashels.Add(std::move(item));
  } catch (const std::exception& e) {
    throw lu::AbandonChangesError(std::string("Add dashboard item: ") + e.what());
  }
  // An element has an id of its own, distinct from the item's UID. Parent.UID refers to the
  // element id of the parent, Item.UID to the item; Find looks up by the first and FindNode by the
  // second.
  TSmallGroupedListItem* element = DashelTree.AddNode(TUID::CreateUnique());
  element->Parent.UID = parentNodeId;
  element->Item.UID = added->UID();
  element->Type = glDashboardItem;
  VisibleItemsStale = true;
  return added;
}

// Works from the bottom up: the children go by recursion, then the element, then the item itself,
// which is handed to the caller. The active item and the centre pane are settled last, when the
// tree has its final shape.
std::unique_ptr<TDashboardItem> TDashboard::RemoveDashboardItem(const TUID& uid) {
  const TSmallGroupedListItem* element = DashelTree.FindNode(uid);
  // The tree changes below; only the ids are kept.
  const bool hadElement = element != nullptr;
  const TUID parent = hadElement ? element->Parent.UID : TUID();
  if (hadElement) {
    // The recursion removes elements while it runs, so the UIDs are collected before the first
    // removal.
    std::vector<TUID> children;
    for (const TSmallGroupedListItem* child : DashelTree.Children(element->NodeId)) children.push_back(child->Item.UID);
    for (const TUID& childItem : children) {
      // A child element that names no item is taken from the tree directly, since the recursion
      // would fail its assertion on it.
      if (Dashels.Find(childItem)) RemoveDashboardItem(childItem);
      else DashelTree.RemoveNode(childItem);
    }
  }
  // Asked before anything is taken out, while the session can still match the UID. Without an
  // application or an open document there is no active item to replace.
  const bool wasActive =
      FReader != nullptr && FReader->DocumentOpened() && FSession->IsActiveDashboardItem(uid, NoDependencyTracking);
  DashelTree.RemoveNode(uid);
  VisibleItemsStale = true;
  std::unique_ptr<TDashboardItem> removed = Dashels.Extract(uid);
  LU_ASSERT_MSG(removed != nullptr, "The item is not on this dashboard.");
  // Picked only now: while the item is still on the dashboard the default pick could choose it again.
  if (wasActive) NavInfoOf(*FReader).SetActiveDashboardItem(TUID());
  // Keeps one item in the centre among the siblings. If the removed item was the centre and A and
  // B remain, both in the left pane, A moves to the centre and B stays; if another centre item
  // remains, nothing moves.
  if (hadElement) {
    bool centred = false;
    TDashboardItem* first = nullptr;
    for (const TSmallGroupedListItem* sibling : DashelTree.Children(parent)) {
      TDashboardItem* item = Dashels.Find(sibling->Item.UID);
      if (!item) continue;
      if (!first) first = item;
      centred = centred || item->Position == dtCenterPane;
    }
    if (!centred && first) first->Position = dtCenterPane;
  }
  return removed;
}

// Reuses the element instead of removing and adding one, so the place in the tree and any child
// elements stay. The new item's ID is taken as it stands, since SetID is not called here.
void TDashboard::ReplaceDashboardItem(const TUID& oldUID, std::unique_ptr<TDashboardItem> item) {
  LU_ASSERT(item != nullptr);
  TSmallGroupedListItem* element = DashelTree.FindNode(oldUID);
  LU_ASSERT_MSG(element != nullptr, "Object is nullptr");
  item->SetOwner(this);
  element->Item.UID = item->UID();
  // The name stored beside the UID belonged to the old item.
  element->Item.Name.clear();
  Dashels.Remove(oldUID);
  Dashels.Add(std::move(item));
  VisibleItemsStale = true;
}

void TDashboard::Assign(const TDashboard& source) {
  // Clearing the items below would destroy the source if it were this dashboard.
  LU_ASSERT(&source != this);
  DisplayName = source.DisplayName;
  InternalName = source.InternalName;
  VisibilityExpression = source.VisibilityExpression;
  // The bars keep this dashboard's own UIDs: a copy in the source's application must not share them.
  FiltersTop.FiltersList = source.FiltersTop.FiltersList;
  FiltersRight.FiltersList = source.FiltersRight.FiltersList;
  DashelTree.Clear();
  Dashels.Clear();
  VisibleItemsStale = true;
  // Element ids of the source's containers and of their copies, to re-home the copied children.
  std::map<TUID, TUID> containers;
  // The first pass adds each clone under the parent id used in the source, which for nested items
  // is not yet an element here. The parents are corrected in a second pass, because a child may
  // stand before its container in Dashels.
  for (const std::unique_ptr<TDashboardItem>& item : source.Dashels) {
    const TSmallGroupedListItem* sourceElement = source.DashelTree.FindNode(item->UID());
    // An item without an element in the source is placed at the top level.
    const TUID parent = sourceElement ? sourceElement->Parent.UID : TUID::TreeRootId();
    const TDashboardItem* added = AddDashboardItem(CloneItem(*item, this), parent);
    if (sourceElement && dynamic_cast<const TDashboardItemContainer*>(item.get()))
      containers.emplace(sourceElement->NodeId, DashelTree.FindNode(added->UID())->NodeId);
  }
  if (containers.empty()) return;
  for (const std::unique_ptr<TSmallGroupedListItem>& element : DashelTree) {
    // If the source's container element C1 was copied as C2, a clone whose parent is C1 gets C2.
    // Top-level clones have the root id as parent, which is not in the map, and stay as they are.
    const auto found = containers.find(element->Parent.UID);
    if (found == containers.end()) continue;
    element->Parent.UID = found->second;
    element->Parent.Name.clear();
  }
}

// Collapsing is tested on every call and is not part of the cached set, so collapsing or opening
// an item needs no recomputation. The stale flag covers changes to items, tree and tabs.
std::unordered_set<TUID> TDashboard::GetVisibleItemUIDs() {
  if (VisibleItemsStale) FixVisibleDashboardItems();
  std::unordered_set<TUID> result;
  for (const TUID& uid : VisibleItems) {
    TDashboardItem* item = Dashels.Find(uid);
    if (!item || item->IsCollapsed()) continue;
    bool hidden = false;
    // A damaged tree may run in a circle; each container counts once.
    std::set<const TDashboardItem*> seen{item};
    for (TDashboardItem* up = item->GetParentContainer(); up && seen.insert(up).second;
         up = up->GetParentContainer())
      if (up->IsCollapsed()) {
        hidden = true;
        break;
      }
    if (!hidden) result.insert(uid);
  }
  return result;
}

void TDashboard::FixVisibleDashboardItems() {
  // The old set is kept through the walk because it is the one record of which tab was shown. The
  // clear afterwards is needed, as a moved-from set has no guaranteed content.
  const std::unordered_set<TUID> before = std::move(VisibleItems);
  VisibleItems.clear();
  for (const TSmallGroupedListItem* element : DashelTree.Children(TUID::TreeRootId())) VisitVisible(*element, before);
  VisibleItemsStale = false;
}

void TDashboard::VisitVisible(const TSmallGroupedListItem& element, const std::unordered_set<TUID>& before) {
  TDashboardItem* item = Dashels.Find(element.Item.UID);
  // The insert also stops a damaged tree that runs in a circle.
  if (!item || !VisibleItems.insert(item->UID()).second) return;
  const std::vector<TSmallGroupedListItem*> children = DashelTree.Children(element.NodeId);
  const auto* container = dynamic_cast<const TDashboardItemContainer*>(item);
  if (container && container->isTabContainer) {
    if (children.empty()) return;
    // A tab container shows one child: the first that was shown before, else its first. With tabs
    // A, B and C and B in the former set, B is visited, and A and C drop out with all they hold. A
    // tab container inside a dropped tab loses its own choice too and starts with its first child
    // when it is shown again.
    const auto shown = std::find_if(children.begin(), children.end(),
                                    [&](const TSmallGroupedListItem* child) { return before.contains(child->Item.UID); });
    VisitVisible(shown != children.end() ? **shown : *children.front(), before);
    return;
  }
  for (const TSmallGroupedListItem* child : children) VisitVisible(*child, before);
}

// Does not switch tabs itself but prepares the set that the next walk reads as its memory.
// Collapsed containers stay collapsed, so the item may still be missing from GetVisibleItemUIDs.
void TDashboard::MakeItemVisible(const TDashboardItem& item) {
  std::vector<TDashboardItem*> above;
  std::set<const TDashboardItem*> seen{&item};
  for (TDashboardItem* up = item.GetParentContainer(); up && seen.insert(up).second;
       up = up->GetParentContainer())
    above.push_back(up);
  // Clears the marks of all tabs beside the path. With tab A shown and the item inside tab B, A
  // and B are both erased, B is inserted again below, and the walk then finds B as the tab to
  // show.
  for (const TDashboardItem* container : above) {
    if (!container->ShowsChildrenAsTabs()) continue;
    if (const TSmallGroupedListItem* element = DashelTree.FindNode(container->UID()))
      for (const TSmallGroupedListItem* child : DashelTree.Children(element->NodeId)) VisibleItems.erase(child->Item.UID);
  }
  // Must follow the erasing, because the item and the containers above it may be among the tabs
  // just erased.
  VisibleItems.insert(item.UID());
  for (const TDashboardItem* container : above) VisibleItems.insert(container->UID());
  VisibleItemsStale = true;
}

// All conditions must hold: the first group above with a false expression hides the dashboard, and
// its own expression is not evaluated then.
bool TDashboard::IsVisible(TMultiDataSet& dataSet) const {
  TTable* global = dataSet.GetGlobalTable();
  if (FReader != nullptr) {
    const TNavInfo& nav = NavInfoOf(*FReader);
    // A dashboard the navigation does not hold has no groups above it.
    if (const TSmallGroupedListItem* node = nav.FTree.FindNode(FUID)) {
      std::set<TUID> seen{node->NodeId};
      for (const TSmallGroupedListItem* up = nav.FTree.Find(node->Parent.UID); up && seen.insert(up->NodeId).second;
           up = nav.FTree.Find(up->Parent.UID)) {
        // Nodes of another type put no condition on the dashboard, but the walk goes on above
        // them.
        if (up->Type != glNavinfoGroup) continue;
        const TNavInfoGroup* group = nav.FGroups.Find(up->Item.UID);
        if (!group || group->VisibilityExpression.IsEmpty()) continue;
        if (!EvaluateBooleanExpression(group->VisibilityExpression, global, nullptr, nullptr)) return false;
      }
    }
  }
  // An empty expression means no condition, so the dashboard is shown.
  return VisibilityExpression.IsEmpty() || EvaluateBooleanExpression(VisibilityExpression, global, nullptr, nullptr);
}

// Handles one level: children placed as tabs get an ordinary pane, and the element above them
// becomes a tab container, or a new one is put in between. At the root with A and C as tabs and B
// in the centre, a new container takes A as its centre and C as its left item, while B stays at
// the root.
void TDashboard::UpgradeDashelTree(const TUID& nodeId) {
  TDashboardItemContainer* container = nullptr;
  if (const TSmallGroupedListItem* element = DashelTree.Find(nodeId))
    container = dynamic_cast<TDashboardItemContainer*>(Dashels.Find(element->Item.UID));
  // Ids are kept rather than pointers, since adding a container below may move the nodes.
  std::vector<TUID> children;
  for (const TSmallGroupedListItem* child : DashelTree.Children(nodeId)) children.push_back(child->NodeId);
  bool first = true;
  TUID newContainerNode;
  for (const TUID& childId : children) {
    TSmallGroupedListItem* child = DashelTree.Find(childId);
    TDashboardItem* item = child ? Dashels.Find(child->Item.UID) : nullptr;
    if (!item || item->Position != dtTab) continue;
    item->Position = first ? dtCenterPane : dtLeftPane;
    if (container) {
      container->isTabContainer = true;
    } else {
      // One new container serves all tabs of this level; it is made at the first tab, and later
      // tabs reuse its element id.
      if (first) {
        auto tabs = std::make_unique<TDashboardItemContainer>(this, "New container", dtCenterPane);
        tabs->isTabContainer = true;
        tabs->showheader = false;
        const TDashboardItem* added = AddDashboardItem(std::move(tabs), nodeId);
        newContainerNode = DashelTree.FindNode(added->UID())->NodeId;
        // The add may have moved the nodes; the child is found again by its id.
        child = DashelTree.Find(childId);
      }
      child->Parent.UID = newContainerNode;
      child->Parent.Name.clear();
    }
    first = false;
  }
  // The ids are those from before the change, so tabs moved into the new container are still
  // visited, while the container itself is not.
  for (const TUID& childId : children) UpgradeDashelTree(childId);
}

// One routine serves loading and saving, so both directions use the same names and order.
void TDashboard::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TLoadSaveContext* context = ToFrom.Context();
  if (context && context->IdentityKeyCallback) context->IdentityKeyCallback("UID");
  FUID.tofromXML(ToFrom, MemberChild(ToFrom, node, "UID"));
  ToFrom.tofromDisplayText(node, DisplayName, "DisplayName", "");
  ToFrom.tofromString(node, InternalName, "InternalName", "");
  // A name that arrives by JSON may already belong to another dashboard of the application;
  // passing this dashboard lets it keep its own.
  if ((ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson) && FReader != nullptr)
    InternalName = NavInfoOf(*FReader).FDashboards.MakeUniqueDashboardName(InternalName, this, false);
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
  if (ToFrom.isJson()) return;

  const TBXMLNodePtr dashels = MemberChild(ToFrom, node, "Dashels", lutArray);
  if (ToFrom.isSaving()) {
    for (const std::unique_ptr<TDashboardItem>& item : Dashels) {
      // The reference names the item while it is being written. It must be removed before the next
      // item, or later references would pile up on it.
      ToFrom.AddReference("dashel", item->UID());
      item->tofromXML(ToFrom, dashels->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
  } else {
    Dashels.Clear();
    VisibleItemsStale = true;
    for (const TBXMLNodePtr& child : dashels->FChildNodes) {
      // A missing "$type" is treated as an empty type name.
      const TBXMLNodePtr type = child->FindChild("$type");
      const std::string typeName = type ? type->Value() : std::string();
      std::unique_ptr<TDashboardItem> item;
      try {
        item = CreateDashboardItem(typeName, this);
      } catch (const lu::unknown_type_name&) {
        throw lu::exception("Unknown TypeName: " + typeName + ", application too new/old?");
      }
      item->tofromXML(ToFrom, child);
      // Every save names an item by its UID: one read without it could never be written again.
      if (item->FUID.empty())
        throw lu::exception("Unable to load dashboard: " + DashboardLabel(*this) + ". Item " +
                            (item->Name.empty() ? TypeNameOf(*item) : item->Name) + " has no UID");
      // The item goes straight into Dashels and not through AddDashboardItem, because its element
      // comes with the stored tree read below.
      Dashels.Add(std::move(item));
    }
  }
  // Read after the items: the upgrade below looks up the item of each element, and may add
  // containers to both.
  DashelTree.tofromXML(ToFrom, MemberChild(ToFrom, node, "DashelTree", lutArray));
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorDashboardTabContainers))
    UpgradeDashelTree(TUID::TreeRootId());
  tofromFilterBar(ToFrom, node, FiltersRight, "FiltersRight");
  tofromFilterBar(ToFrom, node, FiltersTop, "FiltersTop");
}

// Also supplies the first members of the dashboard's own object in WriteJSON.
void TDashboard::WriteNavJSON(TJSONObject& json) const {
  json.Add("itemid", UID());
  json.AddObject("name", ApplicationStringToJSON(DisplayName));
  json.Add("internalname", InternalName);
  json.Add("type", "niDashboard");
}

void TDashboard::WriteJSON(TJSONArray& json, const TUID& nodeId) const {
  TJSONObject own;
  WriteNavJSON(own);
  own.Add("nodeid", nodeId);
  own.Add("parentid", TUID::TreeRootId());
  own.Add("opened", true);
  own.Add("showsplitters", true);
  own.Add("showheader", false);
  json.AddObject(own);
  for (const std::unique_ptr<TSmallGroupedListItem>& element : DashelTree) {
    const TDashboardItem* item = Dashels.Find(element->Item.UID);
    // Each element must name an item of this dashboard; otherwise the client would get a node with
    // nothing to show.
    LU_ASSERT_MSG(item != nullptr, "Object is nullptr");
    TJSONObject object;
    object.Add("nodeid", element->NodeId);
    // The stored tree starts at the root id, but the client sees the dashboard as a node of its
    // own. Top-level elements are therefore hung under nodeId, while nested ones keep their
    // container's element id.
    object.Add("parentid", element->Parent.UID == TUID::TreeRootId() ? nodeId : element->Parent.UID);
    item->WriteJSON(object, false);
    json.AddObject(object);
  }
}

void TDashboard::StartRenderTiming(std::optional<TProfileTiming>& timing, const IModelReader& application) const {
  const TNavInfo& nav = NavInfoOf(application);
  std::string path;
  // The path needs the dashboard both as a node and in the list of dashboards; otherwise it stays
  // empty. Parts "Sales" and "Overview" give "Sales|Overview".
  if (nav.FTree.FindNode(FUID) && nav.FindDashboard(FUID))
    for (const std::string& part : nav.GetItemPathParts(FUID)) path += (path.empty() ? "" : "|") + part;
  timing.emplace("Render dashboard", "Determine color filters", ptcRenderDashboard, FUID,
                 TProfileProperties{{"id", InternalName}, {"name", DisplayName}, {"path", path}});
}

}  // namespace DudizezAzevoz
