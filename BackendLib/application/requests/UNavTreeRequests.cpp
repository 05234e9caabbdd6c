// The designer's navigation tree ("navlist"): the node list and the editing tasks on the selected menus,
// tabs and dashboards.

#include "SysUtils.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "service/UTaskTable.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Any letter case; anything else, an empty text too, is no confirmation.
bool IsConfirmation(const std::string& text) { return text == "1" || SameText(text, "true"); }

std::string NodeJson(const TSmallGroupedListItem& node) {
  const TBXMLNodePtr element = MakeBXMLNode("root");
  TSmallGroupedListItem copy = node;
  copy.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                 element);
  TStringStream stream;
  WriteBXMLJSON(stream, element);
  return stream.TakeData();
}

// One request on the navigation with its parameters; each task checks what it needs before it changes
// anything.
class TNavTreeTasks {
 public:
  TNavTreeTasks(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates)
      : App(application), Nav(application.NavInfo()), Params(params), Updates(updates) {}

  // None when the task is not one of the navigation's.
  std::optional<std::string> Run(const std::string& task);

 private:
  TApplication& App;
  TNavInfo& Nav;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;

  // The selection, read before any task looks at the request: a malformed "items" refuses every task.
  std::vector<TSmallGroupedListItem> Selection;

  TSmallGroupedListItem Item(const std::string& name) const { return ParseListItem(RequestParameter(Params, name)); }
  const std::vector<TSmallGroupedListItem>& Items() const { return Selection; }
  // A change of the tree is a change of the settings; the client's navigation and dashboard item lists
  // are sent on that flag too.
  void Changed() { Updates.Include(ruSettings); }
  // The node that the list item names by its node id.
  const TSmallGroupedListItem* NodeOf(const TSmallGroupedListItem& item) const;
  // The level of a node: the group's kind for a menu or tab, niDashboard for anything else.
  TNavInfoType LevelOf(const TSmallGroupedListItem& node) const;
  // The node of the menu, tab or dashboard that the client names by its item UID; one the navigation
  // does not hold (a stale list) refuses the task, where the navigation's own operations assert.
  const TSmallGroupedListItem& ExistingNode(const TSmallGroupedListItem& item, const std::string& task) const;

  // The rows of UNavTreeTasks.def.
  std::string Rename();
  std::string Delete();
  std::string New();
  std::string Duplicate();
  std::string Open() { return OpenOrClose(false); }
  std::string Close() { return OpenOrClose(true); }
  std::string OpenOrClose(bool close);
  std::string OpenOrCloseAll();
  std::string Drag();
  std::string SwapUIDs();
  void MoveItemToDashboard(const TUID& itemUID, const TSmallGroupedListItem& target);
};

std::optional<std::string> TNavTreeTasks::Run(const std::string& task) {
  Selection = ParseSmallGroupedListItems(RequestParameter(Params, "items"));
  struct TTask {
    const char* Name;
    std::string (TNavTreeTasks::*Member)();
  };
  static const TTask tasks[] = {
#define NAV_TREE_TASK(name, member, parameters) {name, &TNavTreeTasks::member},
#include "application/requests/UNavTreeTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  if (!found) return std::nullopt;
  return (this->*found->Member)();
}

const TSmallGroupedListItem& TNavTreeTasks::ExistingNode(const TSmallGroupedListItem& item,
                                                         const std::string& task) const {
  const TSmallGroupedListItem* node = Nav.FTree.FindNode(item.Item.UID);
  const bool held = node != nullptr && (node->Type == glDashboard ? Nav.FindDashboard(item.Item.UID) != nullptr
                                                                  : Nav.FGroups.Find(item.Item.UID) != nullptr);
  if (!held)
    throw lu::exception("Unable to " + task + " " + item.Item.UID.ToString() +
                        ": the navigation has no menu, tab or dashboard with this UID.");
  return *node;
}

std::string TNavTreeTasks::Rename() {
  const TSmallGroupedListItem item = Item("item");
  ExistingNode(item, "rename");
  Nav.RenameItem(item.Item.UID, RequestParameter(Params, "newname"));
  Changed();
  return "[]";
}

std::string TNavTreeTasks::Delete() {
  const std::vector<TSmallGroupedListItem> items = Items();
  std::string reply = Nav.AskRemoveitems(items, IsConfirmation(RequestParameter(Params, "HasConfirmation")));
  Changed();
  return reply;
}

std::string TNavTreeTasks::OpenOrClose(bool close) {
  const TSmallGroupedListItem* node = NodeOf(Item("item"));
  if (!node) throw lu::exception("Object is nullptr");
  App.SetItemCollapsedState(*node, close);
  return "";
}

std::string TNavTreeTasks::OpenOrCloseAll() {
  App.SetCollapsedStateOfAll(TUID::TreeRootId(), RequestParameter(Params, "task"));
  Changed();
  return "";
}

const TSmallGroupedListItem* TNavTreeTasks::NodeOf(const TSmallGroupedListItem& item) const {
  return item.NodeId.empty() ? nullptr : Nav.FTree.Find(item.NodeId);
}

TNavInfoType TNavTreeTasks::LevelOf(const TSmallGroupedListItem& node) const {
  if (node.Type == glNavinfoGroup)
    if (const TNavInfoGroup* group = Nav.FGroups.Find(node.Item.UID)) return group->Type;
  return niDashboard;
}

std::string TNavTreeTasks::New() {
  const std::string newType = RequestParameter(Params, "newtype");
  TUID position = TUID::TreeRootId();
  const TSmallGroupedListItem* positionNode = nullptr;
  if (const std::string parent = RequestParameter(Params, "parent"); !parent.empty()) {
    // A node id the tree does not hold leaves the new node at the top level: under it, the node would
    // hang below nothing and be cut off from the tree.
    if (const TSmallGroupedListItem* node = NodeOf(ParseListItem(parent))) {
      position = node->Type == glDashboard ? node->Parent.UID : node->NodeId;
      positionNode = Nav.FTree.Find(position);
    }
  }
  if (newType == "niDashboardMenu") {
    const TNavInfoGroup* menu = Nav.AddGroup("New menu", niDashboardMenu, TUID::TreeRootId());
    if (positionNode && positionNode->Type == glNavinfoGroup)
      Nav.FTree.DragNode(Nav.FTree.FindNode(menu->FUID)->NodeId, positionNode->NodeId, "DragAfter");
  } else if (newType == "niDashboardTab") {
    Nav.AddGroup("New tab", niDashboardTab, position);
  } else if (newType == "niDashboard") {
    // The dashboard is made first: a missing or malformed table of its first chart leaves it created.
    TDashboard* dashboard = Nav.AddDashboard("New dashboard", "", position, TUID());
    if (!Params.contains("info")) throw lu::exception("Object is nullptr");
    const TUID table = TUID::FromString(RequestParameter(Params, "info"));
    TDashboardItem* first = dashboard->AddDashboardItem(
        std::make_unique<TDashboardItemNativeChart>(dashboard, "New chart", dtCenterPane, table), TUID::TreeRootId());
    Nav.FDashboards.SetActiveDashboard(dashboard);
    Nav.SetActiveDashboardItem(first->UID());
  }
  // Another kind creates nothing, but the structure is still normalised.
  Nav.FixTree(TUID::TreeRootId());
  Changed();
  return "";
}

std::string TNavTreeTasks::Duplicate() {
  // Every item is checked before the first copy. A group is copied with its dashboards only: one that
  // holds menus or tabs would fail half way.
  for (const TSmallGroupedListItem& item : Items()) {
    const TSmallGroupedListItem& node = ExistingNode(item, "duplicate");
    if (node.Type == glDashboard) continue;
    for (const TSmallGroupedListItem* child : Nav.FTree.Children(node.NodeId))
      if (child->Type != glDashboard)
        throw lu::exception("Unable to duplicate " + Nav.FGroups.Find(item.Item.UID)->Name +
                            ": it holds menus or tabs, and only the dashboards of a group are copied.");
  }
  Changed();
  std::vector<TSmallGroupedListItem> created;
  for (const TSmallGroupedListItem& item : Items())
    if (const TSmallGroupedListItem* node = Nav.DuplicateNode(item.Item.UID)) created.push_back(*node);
  if (!created.empty()) {
    const TSmallGroupedListItem& first = created.front();
    TDashboard* activate = nullptr;
    if (first.Type == glNavinfoGroup)
      activate = Nav.FindFirstVisibleDashboard(first.NodeId);
    else if (first.Type == glDashboard)
      activate = Nav.FindDashboard(first.Item.UID);
    // A copied tab without a visible dashboard leaves the active one as it is.
    if (activate) Nav.FDashboards.SetActiveDashboard(activate);
  }
  TJSONArray duplicated;
  for (const TSmallGroupedListItem& node : created) duplicated.AddRaw(NodeJson(node));
  TJSONObject reply;
  reply.AddArray("DuplicatedItems", duplicated);
  return reply.GetJSON();
}

std::string TNavTreeTasks::Drag() {
  const std::string task = RequestParameter(Params, "task");
  // Every drag counts as a change of the settings, also one that is refused or moves nothing.
  Changed();
  const TSmallGroupedListItem source = Item("sourceObj");
  const TSmallGroupedListItem target = Item("targetObj");
  const TSmallGroupedListItem* targetNode = NodeOf(target);
  if (!targetNode) return "[]";
  const TSmallGroupedListItem* sourceNode = NodeOf(source);
  if (!sourceNode) {
    // A dashboard item has no node of its own: dropped onto a dashboard it moves there.
    if (targetNode->Type == glDashboard) MoveItemToDashboard(source.Item.UID, *targetNode);
    return "[]";
  }
  if (Nav.FTree.IsDescendant(targetNode->NodeId, sourceNode->NodeId)) return "[]";
  const TNavInfoType from = LevelOf(*sourceNode);
  const TNavInfoType onto = LevelOf(*targetNode);
  const bool over = task == "DragOver";
  const bool refused = (from == niDashboard && onto == niDashboardSubMenu) ||
                       (from == niDashboardSubMenu && (onto == niDashboardTab || onto == niDashboard)) ||
                       (from == niDashboardTab && onto == niDashboard) ||
                       (over && from != niDashboard && onto == niDashboard) ||
                       (over && from == niDashboardTab && onto == niDashboardTab);
  if (refused) return "";
  std::string reply = "[]";
  if (over && from == niDashboard && onto == niDashboard)
    Nav.FTree.MoveNode(sourceNode->NodeId, targetNode->Parent.UID);
  else if (over && targetNode->Type == glNavinfoGroup)
    Nav.FTree.MoveNode(sourceNode->NodeId, targetNode->NodeId);
  else {
    Nav.FTree.DragNode(sourceNode->NodeId, targetNode->NodeId, task);
    reply = "";
  }
  Nav.FixTree(TUID::TreeRootId());
  return reply;
}

// The entries of the bar whose UIDs the references name, in the bar's order.
std::vector<TControlRef> SelectFiltersIn(const std::vector<TControlRef>& bar, const std::vector<TControlRef>& refs) {
  std::vector<TControlRef> selected;
  for (const TControlRef& entry : bar)
    if (std::any_of(refs.begin(), refs.end(), [&](const TControlRef& ref) { return ref.UID == entry.UID; }))
      selected.push_back(entry);
  return selected;
}

bool HoldsFilter(const std::vector<TControlRef>& bar, const TUID& uid) {
  return std::any_of(bar.begin(), bar.end(), [&](const TControlRef& entry) { return entry.UID == uid; });
}

void AddMissingFilters(std::vector<TControlRef>& bar, const std::vector<TControlRef>& refs) {
  for (const TControlRef& ref : refs)
    if (!HoldsFilter(bar, ref.UID)) bar.push_back(ref);
}

// The item goes with its whole subtree to the top level of the target's dashboard; the filters of the
// old dashboard's bars that it uses go with it, so that it keeps filtering as before.
void TNavTreeTasks::MoveItemToDashboard(const TUID& itemUID, const TSmallGroupedListItem& target) {
  TDashboardItem* item = Nav.FindDashboardItem(itemUID);
  TDashboard* into = Nav.FindDashboard(target.Item.UID);
  if (!item || !into) return;
  // Onto its own dashboard, the item moves to the top level there.
  TDashboard* from = item->GetDashboard();
  // The subtree in pre-order with each item's parent item; taking an item out destroys its children,
  // so they are taken out first, last first, and their panes are put back once they are in again.
  struct TMoved {
    TUID UID;
    TUID ParentItem;
    TDashboardItemType Position;
    std::unique_ptr<TDashboardItem> Item;
  };
  std::vector<TMoved> moved;
  moved.push_back({itemUID, TUID(), item->Position, nullptr});
  for (const TSmallGroupedListItem* node : from->DashelTree.AllDescendants(from->DashelTree.FindNode(itemUID))) {
    const TSmallGroupedListItem* parent = from->DashelTree.Find(node->Parent.UID);
    if (TDashboardItem* child = from->FindDashboardItem(node->Item.UID); child && parent)
      moved.push_back({child->UID(), parent->Item.UID, child->Position, nullptr});
  }
  const std::vector<TControlRef> used = item->GetActiveFilterUIDs();
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) it->Item = from->RemoveDashboardItem(it->UID);
  for (TMoved& entry : moved) {
    const TUID parent = entry.ParentItem.empty() ? TUID::TreeRootId() : into->DashelTree.FindNode(entry.ParentItem)->NodeId;
    into->AddDashboardItem(std::move(entry.Item), parent)->Position = entry.Position;
  }
  const std::vector<TControlRef> top = SelectFiltersIn(from->FiltersTop.FiltersList, used);
  const std::vector<TControlRef> right = SelectFiltersIn(from->FiltersRight.FiltersList, used);
  AddMissingFilters(into->FiltersRight.FiltersList, right);
  AddMissingFilters(into->FiltersTop.FiltersList, top);
  for (const TControlRef& ref : used)
    if (!HoldsFilter(into->FiltersTop.FiltersList, ref.UID) && !HoldsFilter(into->FiltersRight.FiltersList, ref.UID))
      into->FiltersRight.FiltersList.push_back(ref);
}

// Two dashboards trade their UIDs; the navigation nodes and every other reference keep theirs, so that
// each now names the other dashboard.
std::string TNavTreeTasks::SwapUIDs() {
  const std::vector<TSmallGroupedListItem> items = Items();
  if (items.size() != 2) throw lu::exception("Expected two selected items.");
  TDashboard* first = Nav.FindDashboard(items[0].Item.UID);
  TDashboard* second = Nav.FindDashboard(items[1].Item.UID);
  if (!first || !second) throw lu::exception("Unable to swap.");
  // A dashboard swapped with itself keeps its UID.
  if (first != second) {
    const TUID a = first->FUID;
    const TUID b = second->FUID;
    // Through a third UID, so that the index never holds one UID twice.
    const TUID passing = TUID::CreateUnique();
    first->FUID = passing;
    Nav.FDashboards.Dashboards.ChangeUID(a, passing);
    second->FUID = a;
    Nav.FDashboards.Dashboards.ChangeUID(b, a);
    first->FUID = b;
    Nav.FDashboards.Dashboards.ChangeUID(passing, b);
  }
  Changed();
  TJSONObject reply;
  reply.Add("succes", true);
  return reply.GetJSON();
}

}  // namespace

bool TApplication::SetCollapsedStateOfAll(const TUID& nodeId, const std::string& task) {
  const std::vector<TSmallGroupedListItem*> children = NavInfo().FTree.Children(nodeId);
  if (children.empty()) return true;
  for (const TSmallGroupedListItem* child : children) {
    if (!SetCollapsedStateOfAll(child->NodeId, task)) continue;
    // The root has no node and no state of its own: a top-level node without children changes nothing.
    if (nodeId == TUID::TreeRootId()) continue;
    const TSmallGroupedListItem* node = NavInfo().FTree.Find(nodeId);
    if (!node) throw lu::exception("Object is nullptr");
    SetItemCollapsedState(*node, task != "OpenAll");
  }
  return false;
}

std::string TApplication::HandleNavTreeRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getAllList") return NavInfo().GetAllListJSON(params);
  if (std::string reply = HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  TNavTreeTasks tasks(*this, params, updates);
  if (std::optional<std::string> reply = tasks.Run(task)) return *reply;
  throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
}

}  // namespace DudizezAzevoz
