/*
 * Keeps an application's navigation as a tree of small nodes, each pointing by UID at a dashboard
 * or a group held in separate lists. A node has an id of its own: parents and children are linked
 * by node id, while callers mostly pass the UID of the dashboard or group. Editing changes tree
 * and lists together, and FixTree brings the levels back to menu, tab, dashboard. The active item
 * is stored in the session and looked up in the active dashboard. A process-wide table, guarded by
 * a lock, leads from a model reader to its navigation.
 */
#include "dashboards/UNavInfo.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemContainer.h"
#include "dashboards/UDashboardItemNative.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "lu/assert_not_null.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "views/UView.h"

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The word form of the group kind in data before major 212.
TNavInfoType NavInfoTypeFromWord(const std::string& word) {
  if (word == "dashboard") return niDashboard;
  if (word == "alterlist") return niDashboardTab;
  if (word == "tablist") return niDashboardMenu;
  if (word == "menulist") return niDashboardSubMenu;
  // An unknown or empty word also ends here, so loading older data does not fail on the group
  // kind.
  return niRoot;
}

// The texts between the dots, empty ones included: "a..b" gives three.
std::vector<std::string> SplitAtDots(const std::string& text) {
  // Starting with one empty part means an empty text gives one part, and a text ending in a dot
  // gives an empty last part.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '.')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

}  // namespace

// The expression starts empty, which IsVisible takes as visible.
TNavInfoGroup::TNavInfoGroup()
    : VisibilityExpression({eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1), genNoHTML}, "") {}

void TNavInfoGroup::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TNamedGroup::tofromXML(ToFrom, node);
  // Saving always uses the enum form; only loading data from before that major takes the word
  // branch below.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorNavInfoTypeNumbers)) {
    ToFrom.tofromEnum(node, Type, "Type", TNavInfoType(niRoot));
  } else {
    std::string word;
    ToFrom.tofromTreeTextChild(node, word, "Type", "");
    Type = NavInfoTypeFromWord(word);
  }
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
}

// The expression is evaluated on the global table, with no row or other table as context, so it
// has to make sense for the application as a whole.
bool TNavInfoGroup::IsVisible(TMultiDataSet& dataSet) const {
  if (VisibilityExpression.IsEmpty()) return true;
  return EvaluateBooleanExpression(VisibilityExpression, dataSet.GetGlobalTable(), nullptr, nullptr);
}

namespace {

// The registered navigations by reader. Models open and close on several threads (the data server's
// sessions, the parallel built-in suite), so the table is shared under a lock.
struct TNavigationsByReader {
  std::mutex Lock;
  std::unordered_map<const IModelReader*, const IModelNavigation*> Navigations;
};

TNavigationsByReader& NavigationsByReader() {
  // Never destroyed: a model that closes during the program's exit still finds the table.
  static auto* registered = new TNavigationsByReader;
  return *registered;
}

}  // namespace

// Registers for the lifetime of this object. The navigation is held as a plain pointer, so it has
// to outlive the registration.
TModelNavigationRegistration::TModelNavigationRegistration(const IModelReader& reader,
                                                           const IModelNavigation& navigation)
    : FReader(reader) {
  bool added = false;
  {
    TNavigationsByReader& registered = NavigationsByReader();
    const std::lock_guard<std::mutex> guard(registered.Lock);
    // emplace does not overwrite: with a second registration for the same reader the first
    // navigation stays in the table and added is false.
    added = registered.Navigations.emplace(&reader, &navigation).second;
  }
  LU_ASSERT_MSG(added, "A model reader has a navigation registered already");
}

// Erases by the reader's address alone, so the reader is not called here.
TModelNavigationRegistration::~TModelNavigationRegistration() {
  TNavigationsByReader& registered = NavigationsByReader();
  const std::lock_guard<std::mutex> guard(registered.Lock);
  registered.Navigations.erase(&FReader);
}

// Finds the navigation registered for the reader; a reader without one fails the assertion. The
// lock covers the lookup only and is released before NavInfo() runs, so the caller must make sure
// the registration is not ended meanwhile.
TNavInfo& NavInfoOf(const IModelReader& reader) {
  const IModelNavigation* navigation = nullptr;
  {
    TNavigationsByReader& registered = NavigationsByReader();
    const std::lock_guard<std::mutex> guard(registered.Lock);
    const auto found = registered.Navigations.find(&reader);
    if (found != registered.Navigations.end()) navigation = found->second;
  }
  return lu::assert_not_null(navigation)->NavInfo();
}

TNavInfo::TNavInfo(IModelReader& reader, IModelEditor& editor, IModelSession& session, IModelSettings& settings)
    : FDashboards(&reader, &editor, &session, &settings), FReader(reader), FEditor(editor), FSession(session) {}
TNavInfo::~TNavInfo() = default;

void TNavInfo::Clear() {
  FTree.Clear();
  // Reset before the dashboards are destroyed, so the pointer never refers to a deleted one.
  FDashboards.ActiveDashboard = nullptr;
  FDashboards.Dashboards.Clear();
  FGroups.Clear();
}

// Adds the dashboard to the list and a leaf node for it under the given parent. parentNodeId is a
// node id, not the UID of a group, and the tree is not repaired here: a dashboard put directly
// under the root stays there until FixTree runs.
TDashboard* TNavInfo::AddDashboard(const std::string& displayName, const std::string& internalName,
                                   const TUID& parentNodeId, TUID uid) {
  TDashboard* dashboard = FDashboards.AddDashboard(displayName, internalName, uid);
  TSmallGroupedListItem* node = FTree.AddNode(TUID::CreateUnique());
  node->Parent.UID = parentNodeId;
  node->Item.UID = uid;
  node->Type = glDashboard;
  return dashboard;
}

// Creates the group and its node with two different unique ids. Callers that want to hang
// something below the new group must first fetch its node with FTree.FindNode(group->FUID) and use
// that NodeId.
TNavInfoGroup* TNavInfo::AddGroup(const std::string& name, TNavInfoType type, const TUID& parentNodeId) {
  auto group = std::make_unique<TNavInfoGroup>();
  group->FUID = TUID::CreateUnique();
  group->Name = name;
  group->Type = type;
  TSmallGroupedListItem* node = FTree.AddNode(TUID::CreateUnique());
  node->Parent.UID = parentNodeId;
  node->Item.UID = group->FUID;
  node->Type = glNavinfoGroup;
  return FGroups.Add(std::move(group));
}

// The root id is checked first because it stands for the tree itself. Dashboards, unknown nodes
// and nodes whose group is gone all count as niDashboard.
TNavInfoType TNavInfo::LevelOf(const TUID& nodeId) const {
  if (nodeId == TUID::TreeRootId()) return niRoot;
  const TSmallGroupedListItem* node = FTree.Find(nodeId);
  if (node && node->Type == glNavinfoGroup)
    if (const TNavInfoGroup* group = FGroups.Find(node->Item.UID)) return group->Type;
  return niDashboard;
}

// Repairs the levels from the given node downwards. A dashboard directly under the root gets a new
// menu and a new tab above it, so root > A becomes root > New menu > New tab > A. A dashboard
// directly under a menu gets a tab with its own display name. Groups on a wrong level are retyped
// in place: a menu inside a menu becomes a tab, and a tab under the root or a submenu becomes a
// menu.
void TNavInfo::FixTree(const TUID& nodeId) {
  const TNavInfoType parentLevel = LevelOf(nodeId);
  // The list is taken before the loop adds groups, so menus and tabs created here are not visited
  // as children of this node; they already have the right level.
  const std::vector<TSmallGroupedListItem*> children = FTree.Children(nodeId);
  for (TSmallGroupedListItem* child : children) {
    const TNavInfoType level = LevelOf(child->NodeId);
    TNavInfoGroup* group = child->Type == glNavinfoGroup ? FGroups.Find(child->Item.UID) : nullptr;
    if (parentLevel == niDashboardMenu) {
      if (level == niDashboardMenu && group) group->Type = niDashboardTab;
      if (level == niDashboard && child->Type == glDashboard) {
        const TDashboard* dashboard = FindDashboard(child->Item.UID);
        TNavInfoGroup* tab = AddGroup(dashboard ? dashboard->DisplayName : std::string(), niDashboardTab, nodeId);
        // AddGroup returns the group, but a parent is a node id, hence the lookup of the new
        // group's node.
        child->Parent.UID = FTree.FindNode(tab->FUID)->NodeId;
        child->Parent.Name.clear();
      }
    } else if (parentLevel == niRoot || parentLevel == niDashboardSubMenu) {
      if (level == niDashboardTab && group) group->Type = niDashboardMenu;
      if (level == niDashboard) {
        if (parentLevel == niDashboardSubMenu && children.size() == 1 && group) group->Type = niDashboardMenu;
        TNavInfoGroup* menu = AddGroup("New menu", niDashboardMenu, nodeId);
        TNavInfoGroup* tab = AddGroup("New tab", niDashboardTab, FTree.FindNode(menu->FUID)->NodeId);
        child->Parent.UID = FTree.FindNode(tab->FUID)->NodeId;
        child->Parent.Name.clear();
      }
    }
    // Runs after the child itself was corrected, and LevelOf reads the type again, so the next
    // level down is judged by the new type.
    FixTree(child->NodeId);
  }
}

// Searches depth first in child order: everything below the first child is tried before the second
// child is looked at. Gives null when no dashboard below the node is visible.
TDashboard* TNavInfo::FindFirstVisibleDashboard(const TUID& nodeId) const {
  for (const TSmallGroupedListItem* child : FTree.Children(nodeId)) {
    if (child->Type == glDashboard)
      if (TDashboard* dashboard = FindDashboard(child->Item.UID);
          dashboard && dashboard->IsVisible(FReader.MultiDataSet()))
        return dashboard;
    if (TDashboard* below = FindFirstVisibleDashboard(child->NodeId)) return below;
  }
  return nullptr;
}

// Counts bottom-up and collects in enabled the ids of the nodes with at least one visible
// dashboard at or below them. With a menu of two tabs holding 2 and 0 visible dashboards, the menu
// counts 2; the menu, the first tab and its two dashboards are inserted, the second tab is not.
// The set is only added to, so the caller decides whether it starts empty.
int32_t TNavInfo::CountVisibleDashboards(const TUID& nodeId, std::set<TUID>& enabled) const {
  int32_t count = 0;
  for (const TSmallGroupedListItem* child : FTree.Children(nodeId)) count += CountVisibleDashboards(child->NodeId, enabled);
  const TSmallGroupedListItem* node = FTree.Find(nodeId);
  if (node && node->Type == glDashboard)
    if (const TDashboard* dashboard = FindDashboard(node->Item.UID);
        dashboard && dashboard->IsVisible(FReader.MultiDataSet()))
      ++count;
  // A start id without a node of its own is counted through but not inserted.
  if (node && count > 0) enabled.insert(nodeId);
  return count;
}

// The three parts are stored side by side and joined only by UIDs, so a loaded tree may name
// dashboards or groups that do not exist; the lookups in this class return null for those.
void TNavInfo::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  FTree.tofromXML(ToFrom, MemberChild(ToFrom, node, "Tree", lutArray));
  FDashboards.tofromXML(ToFrom, MemberChild(ToFrom, node, "Dashboards", lutArray));
  tofromGroups(ToFrom, MemberChild(ToFrom, node, "Groups", lutArray));
}

void TNavInfo::tofromGroups(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    for (const std::unique_ptr<TNavInfoGroup>& group : FGroups) {
      // The reference names the group being written for as long as its members are saved, and is
      // taken off again before the next group.
      ToFrom.AddReference("groups", group->UID());
      group->tofromXML(ToFrom, node->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
    return;
  }
  // Loading replaces the groups instead of merging them with those already present.
  FGroups.Clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    auto group = std::make_unique<TNavInfoGroup>();
    group->tofromXML(ToFrom, child);
    FGroups.Add(std::move(group));
  }
}


// Takes the UID of a dashboard or group, not a node id. For a dashboard the display name changes
// and InternalName stays as it is.
void TNavInfo::RenameItem(const TUID& itemUID, const std::string& newName) {
  const TSmallGroupedListItem* node = FTree.FindNode(itemUID);
  LU_ASSERT_REPORT(node != nullptr, "false", __LINE__, "");
  if (node->Type == glDashboard)
    lu::assert_not_null(FindDashboard(itemUID))->DisplayName = newName;
  else
    lu::assert_not_null(FGroups.Find(itemUID))->Name = newName;
}

// Deletes a dashboard, or a group with everything below it, and returns false when something had
// to stay. The upward step passes a copy of the parent group's UID, because the node that holds it
// is removed during that call.
bool TNavInfo::DeleteItem(const TUID& itemUID) {
  const TSmallGroupedListItem* node = FTree.FindNode(itemUID);
  LU_ASSERT_REPORT(node != nullptr, "false", __LINE__, "");
  const TSmallGroupedListItem* parent = FTree.Find(node->Parent.UID);
  // Kept by value, since node is gone once the item has been removed. It is empty when the parent
  // id has no node, and then nothing above is cleaned up.
  const TUID parentNode = parent ? parent->NodeId : TUID();
  if (node->Type != glDashboard) {
    if (!DeleteGroup(itemUID)) return false;
  } else {
    // The last dashboard cannot be deleted, so an application keeps at least one; the tree is
    // still untouched at this point.
    if (FDashboards.size() == 1) return false;
    FTree.RemoveNode(itemUID);
    // The check lets a node be deleted whose dashboard no longer exists.
    if (FindDashboard(itemUID)) FDashboards.RemoveDashboard(itemUID);
  }
  // Emptied tabs and menus go too, upwards, after a group as after a dashboard: otherwise deleting the
  // last dashboard of a menu's last tab would leave that menu behind, empty.
  if (const TSmallGroupedListItem* group = parentNode.empty() ? nullptr : FTree.Find(parentNode))
    if (group->Type == glNavinfoGroup && FTree.Children(parentNode).empty()) DeleteItem(TUID(group->Item.UID));
  return true;
}

// Deletes the children first and the group only when all of them went. If the group holds the
// application's only two dashboards, the first is deleted, the second is refused, and the group
// stays with it while the result is false.
bool TNavInfo::DeleteGroup(const TUID& groupUID) {
  bool all = true;
  if (const TSmallGroupedListItem* node = FTree.FindNode(groupUID)) {
    // The UIDs are copied before anything is deleted, because each deletion changes the tree the
    // children come from.
    std::vector<TUID> children;
    for (const TSmallGroupedListItem* child : FTree.Children(node->NodeId)) children.push_back(child->Item.UID);
    for (const TUID& child : children)
      if (!DeleteItem(child)) all = false;
  }
  if (!all) return false;
  FTree.RemoveNode(groupUID);
  FGroups.Remove(groupUID);
  return true;
}

// Copies a dashboard, or a group with its dashboards, next to the source under the same parent,
// then repairs the whole tree. The result is the node of the copy; a UID without a node fails.
TSmallGroupedListItem* TNavInfo::DuplicateNode(const TUID& itemUID) {
  const TSmallGroupedListItem* node = FTree.FindNode(itemUID);
  LU_ASSERT_REPORT(node != nullptr, "false", __LINE__, "");
  const TUID nodeId = node->NodeId, parentId = node->Parent.UID;
  TUID copiedNode;
  if (node->Type == glDashboard) {
    copiedNode = FTree.FindNode(CopyDashboard(itemUID, parentId)->FUID)->NodeId;
  } else if (node->Type == glNavinfoGroup) {
    const TNavInfoGroup* group = FGroups.Find(itemUID);
    LU_ASSERT_REPORT(group != nullptr, "false", __LINE__, "");
    // Collected before the copy is added, so only the source's children are in the list.
    std::vector<TUID> children;
    for (const TSmallGroupedListItem* child : FTree.Children(nodeId)) children.push_back(child->Item.UID);
    // Only dashboards are copied: a menu's tab fails in CopyDashboard, and what was copied before stays.
    const TNavInfoGroup* copy = AddGroup(group->Name, group->Type, parentId);
    copiedNode = FTree.FindNode(copy->FUID)->NodeId;
    for (const TUID& child : children) CopyDashboard(child, copiedNode);
    // Moves the copied group directly behind its source.
    FTree.DragNode(copiedNode, nodeId, "DragAfter");
  } else {
    LU_ASSERT_REPORT(false, "false", __LINE__, "");
  }
  FixTree(TUID::TreeRootId());
  // Looked up by id after the repair, which may have given the copy another parent.
  return FTree.Find(copiedNode);
}

TDashboard* TNavInfo::CopyDashboard(const TUID& dashboardUID, const TUID& parentNodeId) {
  const TDashboard* source = FindDashboard(dashboardUID);
  LU_ASSERT_REPORT(source != nullptr, "false", __LINE__, "");
  TDashboard* copy = AddDashboard(source->DisplayName, "", parentNodeId, TUID());
  copy->Assign(*source);
  // Cleared after Assign, so that no internal name taken over from the source remains and the two
  // dashboards are not found under one name.
  copy->InternalName.clear();
  return copy;
}

TDashboard* TNavInfo::FindDashboard(const TUID& uid) const { return FDashboards.Dashboards.Find(uid); }

TDashboardItem* TNavInfo::FindDashboardItem(const TUID& uid) const {
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    if (TDashboardItem* item = dashboard->FindDashboardItem(uid)) return item;
  return nullptr;
}

// Accepts "dashboard.item" or an item's ID alone. "sales.chart" looks for "chart" in the dashboard
// "sales" only. Any other number of parts, such as "a.b.c", is searched as one whole ID in every
// dashboard.
TDashboardItem* TNavInfo::FindDashboardItemByName(const std::string& name) const {
  if (name.empty()) return nullptr;
  const std::vector<std::string> parts = SplitAtDots(name);
  if (parts.size() == 2) {
    const TDashboard* dashboard = FDashboards.FindDashboardByName(parts[0]);
    return dashboard ? dashboard->FindDashboardItemByID(parts[1]) : nullptr;
  }
  TDashboardItem* found = nullptr;
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    if (TDashboardItem* item = dashboard->FindDashboardItemByID(name)) {
      // The same ID in two dashboards is ambiguous and gives null rather than the first match.
      if (found) return nullptr;
      found = item;
    }
  return found;
}

TDashboardItem* TNavInfo::FindCurrentDashboardItem(const TUID& uid) const {
  return FDashboards.ActiveDashboard ? FDashboards.ActiveDashboard->FindDashboardItem(uid) : nullptr;
}

// Picks the first view or native item of the active dashboard that is not collapsed. If that item
// sits in a tab container, the container's first tab is returned instead, whatever kind of item it
// is.
TDashboardItem* TNavInfo::DefaultActiveItem() const {
  const TDashboard* dashboard = FDashboards.ActiveDashboard;
  if (!dashboard) return nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels) {
    if (!dynamic_cast<const TDashboardItemView*>(item.get()) && !dynamic_cast<const TDashboardItemNative*>(item.get()))
      continue;
    if (item->IsCollapsed()) continue;
    // In a tab container the container's first tab is what the user sees first.
    if (const TSmallGroupedListItem* element = dashboard->DashelTree.FindNode(item->UID()))
      if (const TSmallGroupedListItem* parent = dashboard->DashelTree.Find(element->Parent.UID))
        if (const auto* container = dynamic_cast<const TDashboardItemContainer*>(dashboard->FindDashboardItem(parent->Item.UID));
            container && container->isTabContainer) {
          const std::vector<TSmallGroupedListItem*> tabs = dashboard->DashelTree.Children(parent->NodeId);
          if (TDashboardItem* first = tabs.empty() ? nullptr : dashboard->FindDashboardItem(tabs.front()->Item.UID))
            return first;
        }
    return item.get();
  }
  return nullptr;
}

bool TNavInfo::SetActiveDashboardItem(const TUID& uid) {
  // The copy keeps the caller's UID unchanged when a default is chosen. Being a non-const
  // variable, it also selects the other overload; passing uid itself would call this function
  // again without end.
  TUID picked = uid;
  return SetActiveDashboardItem(picked);
}

// Makes an item or a filter the active one and returns whether that is a change. An empty uid is
// replaced by the default item's, so the caller learns what was picked; without a default it stays
// empty with kind aiNone.
bool TNavInfo::SetActiveDashboardItem(TUID& uid) {
  TActiveItemType kind = aiNone;
  if (uid.empty()) {
    if (const TDashboardItem* item = DefaultActiveItem()) {
      uid = item->UID();
      kind = aiDashboardItem;
    }
  } else {
    if (FindCurrentDashboardItem(uid)) kind = aiDashboardItem;
    // Checked after the dashboard item, so a UID that resolves to a control ends up as aiFilter.
    if (TTableItem* attribute = FReader.MultiDataSet().GetAttributeByUIDNoCreate(uid))
      if (dynamic_cast<TTableItemControl*>(attribute->ResolveForTable(0, nullptr))) kind = aiFilter;
  }
  const auto [currentId, currentKind] = CurrentActiveItem();
  // Looked up only now because uid may have been filled in above. An item found here implies that
  // ActiveDashboard is set.
  TDashboardItem* item = FindCurrentDashboardItem(uid);
  bool changed = false;
  if (currentId != uid || currentKind != kind.ToInt()) {
    changed = true;
    if (item) FDashboards.ActiveDashboard->MakeItemVisible(*item);
    // Must run before the new reference is stored below: it asks for the active item and has to
    // get the one being left.
    CopyActiveItemControlSelections();
  }
  // Done even without a change, so activating the current item again still expands it.
  if (item && item->IsCollapsed()) item->ToggleCollapsed();
  FSession.SetActiveDashboardItemRef(uid, kind.ToInt());
  return changed;
}

std::pair<TUID, int32_t> TNavInfo::CurrentActiveItem() const {
  // Items compute only in an opened application; until then the output to come is the input.
  if (!FReader.DocumentOpened()) return FSession.ActiveDashboardItemInput();
  return FSession.GetActiveDashboardItemRef(NoDependencyTracking);
}

// Gives null while a filter is active, and also when the stored UID is not on the active
// dashboard, for example after switching dashboards.
TDashboardItem* TNavInfo::GetActiveDashboardItem() const {
  const auto [uid, kind] = CurrentActiveItem();
  return kind == aiDashboardItem ? FindCurrentDashboardItem(uid) : nullptr;
}

TView* TNavInfo::GetActiveView() const {
  const auto* view = dynamic_cast<const TDashboardItemView*>(GetActiveDashboardItem());
  return view ? view->FView.get() : nullptr;
}

const TDashboardItemSettings* TNavInfo::GetActiveItemSettings() const {
  const TDashboardItem* item = GetActiveDashboardItem();
  return item ? item->GetSettingsConst() : nullptr;
}

// Works on the item that is active at the time of the call. A view takes part only if it uses
// selection filters and its table exists; process graphs and native items fall back to the global
// table when theirs is not found.
void TNavInfo::CopyActiveItemControlSelections() {
  TMultiDataSet& dataSet = FReader.MultiDataSet();
  // The selections made in the item being left become filters of the whole application.
  if (const TView* view = GetActiveView(); view != nullptr && view->UsesSelectionFilters())
    if (TTable* table = dataSet.GetTableByUID(view->Settings.TableName.UID)) table->CopyControlSelections(false, true);
  const TDashboardItem* item = GetActiveDashboardItem();
  // A null item fails both casts, so item can be used freely after this line.
  if (!dynamic_cast<const TDashboardItemProcessGraph*>(item) && !dynamic_cast<const TDashboardItemNative*>(item)) return;
  const TDashboardItemSettings* settings = item->GetSettingsConst();
  TTable* table = settings ? dataSet.GetTableByUID(settings->TableName.UID) : nullptr;
  if (!table) table = dataSet.GetGlobalTable();
  table->CopyControlSelections(false, true);
}

std::string TNavInfo::PathName(const std::string& name, bool untranslated, const TDependencyCallback& callback) const {
  return untranslated ? name : FSession.TranslateForEndUser(name, callback);
}

// Gives the groups from the outermost inwards, then the dashboard's internal name, which is not
// translated. The walk goes upwards and collects internal name, tab, menu; the reversal at the end
// turns that into menu, tab, internal name.
std::vector<std::string> TNavInfo::GetDashboardPathParts(const TUID& dashboardUID, bool untranslated,
                                                         const TDependencyCallback& callback) const {
  std::vector<std::string> parts{lu::assert_not_null(FindDashboard(dashboardUID))->InternalName};
  const TSmallGroupedListItem* node = lu::assert_not_null(FTree.FindNode(dashboardUID));
  // A damaged tree may run in a circle; each node counts once.
  std::set<TUID> seen{node->NodeId};
  for (const TSmallGroupedListItem* up = FTree.Find(node->Parent.UID); up && seen.insert(up->NodeId).second;
       up = FTree.Find(up->Parent.UID)) {
    const TNavInfoGroup* group = FGroups.Find(up->Item.UID);
    LU_ASSERT_REPORT(group != nullptr, "false", __LINE__, "What item is in the list?");
    parts.push_back(PathName(group->Name, untranslated, callback));
  }
  std::reverse(parts.begin(), parts.end());
  return parts;
}

// Names the path a user sees. The dashboard's display name is included only if it has siblings: in
// a tab with a single dashboard the tab's name stands for both.
std::vector<std::string> TNavInfo::GetItemPathParts(const TUID& dashboardUID, bool untranslated,
                                                    const TDependencyCallback& callback) const {
  std::vector<std::string> parts;
  // The temporary id has no place in the tree, and the lookup below would fail on it.
  if (dashboardUID == TUID::TempId()) return parts;
  const TSmallGroupedListItem* node = lu::assert_not_null(FTree.FindNode(dashboardUID));
  // A dashboard still directly under the root (a paste or merge before the tree is repaired) shares the
  // top level with its siblings there; naming it must not fail the request that asked.
  if (FTree.Children(node->Parent.UID).size() >= 2)
    parts.push_back(PathName(lu::assert_not_null(FindDashboard(dashboardUID))->DisplayName, untranslated, callback));
  std::set<TUID> seen{node->NodeId};
  for (const TSmallGroupedListItem* up = FTree.Find(node->Parent.UID); up && seen.insert(up->NodeId).second;
       up = FTree.Find(up->Parent.UID)) {
    const TNavInfoGroup* group = FGroups.Find(up->Item.UID);
    LU_ASSERT_REPORT(group != nullptr, "false", __LINE__, "What item is in the list?");
    // Equal neighbours are named once. With untranslated names, menu Sales > tab Sales >
    // dashboards A and B gives for A first {A}, then {Sales, A}, and the menu is skipped.
    if (!parts.empty() && parts.front() == group->Name) continue;
    parts.insert(parts.begin(), PathName(group->Name, untranslated, callback));
  }
  return parts;
}

// Accepts the UID of a dashboard, a group or a dashboard item. Menu Sales, tab Europe with one
// dashboard and its item Chart give "Sales / Europe / Chart".
std::string TNavInfo::GetItemPath(const TUID& uid) const {
  // Messages name what a repair met, in trees that may be broken; naming must never fail.
  if (uid == TUID::TempId()) return {};
  std::vector<std::string> parts;
  const TDashboardItem* item = nullptr;
  TUID pathOf = uid;
  if (!FindDashboard(uid) && !FGroups.Find(uid)) {
    item = FindDashboardItem(uid);
    if (!item) return "Unknown UID";
    const TDashboard* owner = nullptr;
    for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
      if (dashboard->FindDashboardItem(uid) == item) owner = dashboard.get();
    // The path of an item is that of the dashboard holding it, with the item's name added at the
    // end.
    pathOf = owner ? owner->FUID : TUID();
  }
  if (const TDashboard* dashboard = FindDashboard(pathOf)) {
    const TSmallGroupedListItem* node = FTree.FindNode(pathOf);
    if (node && FTree.Children(node->Parent.UID).size() >= 2) parts.push_back(dashboard->DisplayName);
    // Without a node there are no siblings to count and no groups above, so the display name is
    // all that can be given.
    if (!node) parts.push_back(dashboard->DisplayName);
    for (const std::string& group : GroupNamesAbove(node))
      if (parts.empty() || parts.front() != group) parts.insert(parts.begin(), group);
  } else if (const TNavInfoGroup* group = FGroups.Find(pathOf)) {
    parts.push_back(group->Name);
    for (const std::string& name : GroupNamesAbove(FTree.FindNode(pathOf))) parts.insert(parts.begin(), name);
  }
  if (item) parts.push_back(item->Name);
  std::string path;
  for (const std::string& part : parts) path += (path.empty() ? "" : " / ") + part;
  return path;
}

// Returns the nearest group first. Callers insert each name at the front, which leaves the
// outermost group at the start of the path.
std::vector<std::string> TNavInfo::GroupNamesAbove(const TSmallGroupedListItem* node) const {
  std::vector<std::string> names;
  if (!node) return names;
  // A damaged tree may run in a circle, or hold nodes of groups that are gone: each node counts once,
  // and a node without its group names nothing.
  std::set<TUID> seen{node->NodeId};
  for (const TSmallGroupedListItem* up = FTree.Find(node->Parent.UID); up && seen.insert(up->NodeId).second;
       up = FTree.Find(up->Parent.UID))
    if (const TNavInfoGroup* group = FGroups.Find(up->Item.UID)) names.push_back(group->Name);
  return names;
}

// An unknown UID gives a text, but a dashboard without a tree node fails in GetItemPathParts. A
// dashboard Totals with internal name tot, alone in tab Europe of menu Sales, gives
// "Sales/Europe/Totals (tot)".
std::string TNavInfo::GetDashboardPath(const TUID& dashboardUID) const {
  const TDashboard* dashboard = FindDashboard(dashboardUID);
  if (!dashboard) return "Unknown UID";
  std::string path;
  for (const std::string& part : GetItemPathParts(dashboardUID)) path += (path.empty() ? "" : "/") + part;
  path += "/" + dashboard->DisplayName;
  if (!dashboard->InternalName.empty()) path += " (" + dashboard->InternalName + ")";
  return path;
}

std::string TNavInfo::GetDashboardItemPath(const TUID& itemUID, const std::string& separator,
                                           bool insideDashboard) const {
  return GetDashboardItemPath(itemUID, separator, insideDashboard, "", true);
}

// Names an item in one of two ways. Inside the dashboard the path runs through the containers
// around the item and ends with the item; otherwise it consists of the dashboard's path, the extra
// text if there is one, and the item's name. An item on no dashboard gives an empty text.
std::string TNavInfo::GetDashboardItemPath(const TUID& itemUID, const std::string& separator, bool insideDashboard,
                                           const std::string& extra, bool untranslated,
                                           const TDependencyCallback& callback) const {
  const TDashboard* owner = nullptr;
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    if (dashboard->FindDashboardItem(itemUID)) {
      owner = dashboard.get();
      break;
    }
  if (!owner) return {};
  std::vector<std::string> parts;
  if (insideDashboard) {
    const TSmallGroupedListItem* node = lu::assert_not_null(owner->DashelTree.FindNode(itemUID));
    // Starts empty, unlike in the other walks, because the item's own node is the first one the
    // loop visits and inserts.
    std::set<TUID> seen;
    for (; node && seen.insert(node->NodeId).second; node = owner->DashelTree.Find(node->Parent.UID)) {
      const TDashboardItem* item = owner->FindDashboardItem(node->Item.UID);
      LU_ASSERT_REPORT(item != nullptr, "false", __LINE__, "What item is in the list?");
      if (!parts.empty() && parts.front() == item->Name) continue;
      parts.insert(parts.begin(), PathName(item->Name, untranslated, callback));
    }
  } else {
    parts = GetItemPathParts(owner->FUID, untranslated, callback);
    if (!extra.empty()) parts.push_back(extra);
    const std::string& name = owner->FindDashboardItem(itemUID)->Name;
    // An item named like the last part is not repeated: item Revenue alone in spirit with a tab
    // Revenue ends in one "Revenue".
    if (parts.empty() || parts.back() != name) parts.push_back(PathName(name, untranslated, callback));
  }
  std::string path;
  // The separator goes before every part but the first, so a single part comes out unchanged.
  for (size_t i = 0; i < parts.size(); ++i) path += (i ? separator : std::string()) + parts[i];
  return path;
}

}  // namespace DudizezAzevoz
