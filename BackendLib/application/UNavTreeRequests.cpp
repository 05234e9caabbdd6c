// The designer's navigation tree ("navlist"): the node list and the editing tasks on the selected menus,
// tabs and dashboards.

#include "SysUtils.h"
#include "UStreams.h"
#include "application/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"
#include "views/UViewTaskItems.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Any letter case; anything else, an empty text too, is no confirmation.
bool IsConfirmation(const std::string& text) { return text == "1" || SameText(text, "true"); }

// The JSON text of one node. It works on a copy because tofromXML serves loading as well and so
// needs an object it may change.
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
  // Keeps references only, so the object must not outlive the request whose parameters and update
  // set it was given.
  TNavTreeTasks(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates)
      : App(application), Nav(application.NavInfo()), Params(params), Updates(updates) {}

  // None when the task is not one of the navigation's.
  std::optional<std::string> Run(const std::string& task);

 private:
  TApplication& App;
  TNavInfo& Nav;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;

  TSmallGroupedListItem Item(const std::string& name) const { return ParseListItem(RequestParameter(Params, name)); }
  std::vector<TSmallGroupedListItem> Items() const { return ParseSmallGroupedListItems(RequestParameter(Params, "items")); }
  // Marks the settings as updated for this request; the tasks call it once their change is made.
  void Changed() { Updates.Include(ruSettings); }
  // The node that the list item names by its node id, else the first node of its item.
  const TSmallGroupedListItem* NodeOf(const TSmallGroupedListItem& item) const;
  // The level of a node: the group's kind for a menu or tab, niDashboard for anything else.
  TNavInfoType LevelOf(const TSmallGroupedListItem& node) const;

  std::string New();
  std::string Duplicate();
  std::string Drag(const std::string& task);
  std::string SwapUIDs();
};

// An empty text is a valid reply here, so an unknown task is reported as nullopt, on which
// HandleNavTreeRequest throws.
std::optional<std::string> TNavTreeTasks::Run(const std::string& task) {
  if (task == "rename") {
    const TSmallGroupedListItem item = Item("item");
    Nav.RenameItem(item.Item.UID, RequestParameter(Params, "newname"));
    Changed();
    return "[]";
  }
  if (task == "delete") {
    const std::vector<TSmallGroupedListItem> items = Items();
    std::string reply = Nav.AskRemoveitems(items, IsConfirmation(RequestParameter(Params, "HasConfirmation")));
    // Only an empty reply counts as a finished removal; any other text goes back to the client and
    // nothing is marked as updated.
    if (reply.empty()) Changed();
    return reply;
  }
  if (task == "new") return New();
  if (task == "duplicate") return Duplicate();
  if (task == "Open" || task == "Close") {
    const TSmallGroupedListItem* node = NodeOf(Item("item"));
    if (!node) throw lu::exception("Object is nullptr");
    // Folding a node does not mark the settings as updated, unlike the tasks that edit the tree.
    App.SetItemCollapsedState(*node, task == "Close");
    return "";
  }
  if (task == "OpenAll" || task == "CloseAll") {
    for (const std::unique_ptr<TSmallGroupedListItem>& node : Nav.FTree)
      App.SetItemCollapsedState(*node, task == "CloseAll");
    return "";
  }
  // Takes every task with this prefix. Drag itself tells "DragOver" apart and passes other names
  // on to the tree.
  if (task.starts_with("Drag")) return Drag(task);
  if (task == "SwapUIDs") return SwapUIDs();
  return std::nullopt;
}

// A node id that is no longer in the tree falls through to the search by item UID. The result is
// null when both fail and otherwise points into the tree.
const TSmallGroupedListItem* TNavTreeTasks::NodeOf(const TSmallGroupedListItem& item) const {
  if (!item.NodeId.empty())
    if (const TSmallGroupedListItem* node = Nav.FTree.Find(item.NodeId)) return node;
  return Nav.FTree.FindNode(item.Item.UID);
}

TNavInfoType TNavTreeTasks::LevelOf(const TSmallGroupedListItem& node) const {
  if (node.Type == glNavinfoGroup)
    if (const TNavInfoGroup* group = Nav.FGroups.Find(node.Item.UID)) return group->Type;
  // A group node whose UID is not among the groups ends up here too and is treated as a dashboard.
  return niDashboard;
}

std::string TNavTreeTasks::New() {
  const std::string newType = RequestParameter(Params, "newtype");
  // Another kind creates nothing.
  if (newType != "niDashboardMenu" && newType != "niDashboardTab" && newType != "niDashboard") return "";
  TUID position = TUID::TreeRootId();
  const TSmallGroupedListItem* positionNode = nullptr;
  if (const std::string parent = RequestParameter(Params, "parent"); !parent.empty()) {
    if (const TSmallGroupedListItem* node = NodeOf(ParseListItem(parent))) {
      // A dashboard holds no nodes, so with a dashboard selected the new node goes under that
      // dashboard's parent; a selected group becomes the parent itself.
      position = node->Type == glDashboard ? node->Parent.UID : node->NodeId;
      positionNode = Nav.FTree.Find(position);
    }
  }
  if (newType == "niDashboardMenu") {
    const TNavInfoGroup* menu = Nav.AddGroup("New menu", niDashboardMenu, TUID::TreeRootId());
    // The menu is created at the root and then moved behind the selected group. Without such a
    // group it stays where AddGroup put it.
    if (positionNode && positionNode->Type == glNavinfoGroup)
      Nav.FTree.DragNode(Nav.FTree.FindNode(menu->FUID)->NodeId, positionNode->NodeId, "DragAfter");
  } else if (newType == "niDashboardTab") {
    Nav.AddGroup("New tab", niDashboardTab, position);
  } else {
    // The first item's table; read before the dashboard is made, so that a refusal leaves nothing behind.
    if (!Params.contains("info")) throw lu::exception("Object is nullptr");
    const TUID table = TUID::FromString(RequestParameter(Params, "info"));
    TDashboard* dashboard = Nav.AddDashboard("New dashboard", "", position, TUID());
    TDashboardItem* first = dashboard->AddDashboardItem(
        std::make_unique<TDashboardItemNativeChart>(dashboard, "New chart", dtCenterPane, table), TUID::TreeRootId());
    Nav.FDashboards.SetActiveDashboard(dashboard);
    Nav.SetActiveDashboardItem(first->UID());
  }
  Nav.FixTree(TUID::TreeRootId());
  Changed();
  return "";
}

std::string TNavTreeTasks::Duplicate() {
  std::vector<TSmallGroupedListItem> created;
  for (const TSmallGroupedListItem& item : Items()) {
    // The node is copied, so the list does not rely on pointers into a tree that later
    // duplications change.
    if (const TSmallGroupedListItem* node = Nav.DuplicateNode(item.Item.UID)) created.push_back(*node);
    Changed();
  }
  // The first copy decides what becomes active: a dashboard itself, or the first visible dashboard
  // within a copied group.
  if (!created.empty()) {
    const TSmallGroupedListItem& first = created.front();
    if (first.Type == glNavinfoGroup)
      Nav.FDashboards.SetActiveDashboard(Nav.FindFirstVisibleDashboard(first.NodeId));
    else if (first.Type == glDashboard)
      Nav.FDashboards.SetActiveDashboard(Nav.FindDashboard(first.Item.UID));
  }
  TJSONArray duplicated;
  for (const TSmallGroupedListItem& node : created) duplicated.AddRaw(NodeJson(node));
  TJSONObject reply;
  reply.AddArray("DuplicatedItems", duplicated);
  return reply.GetJSON();
}

// Moves the source onto or beside the target. The reply is "[]" when nothing was found to move or
// the node was moved into a parent, and empty when the drop is refused or DragNode placed the
// node.
std::string TNavTreeTasks::Drag(const std::string& task) {
  const TSmallGroupedListItem source = Item("sourceObj");
  const TSmallGroupedListItem target = Item("targetObj");
  const TSmallGroupedListItem* targetNode = NodeOf(target);
  if (!targetNode) return "[]";
  const TSmallGroupedListItem* sourceNode = NodeOf(source);
  if (!sourceNode) {
    // A dashboard item has no node of its own: dropped onto a dashboard it moves there.
    TDashboard* from = nullptr;
    for (const std::unique_ptr<TDashboard>& dashboard : Nav.FDashboards)
      if (dashboard->FindDashboardItem(source.Item.UID)) {
        from = dashboard.get();
        break;
      }
    TDashboard* into = targetNode->Type == glDashboard ? Nav.FindDashboard(targetNode->Item.UID) : nullptr;
    if (from && into && from != into) {
      // The removed item is handed straight to the new dashboard. The check above keeps an item
      // dropped on its own dashboard from being taken out and added again.
      into->AddDashboardItem(from->RemoveDashboardItem(source.Item.UID), TUID::TreeRootId());
      Changed();
    }
    return "[]";
  }
  // A group dropped onto a node inside itself would become its own ancestor, so such a drop
  // changes nothing.
  if (Nav.FTree.IsDescendant(targetNode->NodeId, sourceNode->NodeId)) return "[]";
  const TNavInfoType from = LevelOf(*sourceNode);
  const TNavInfoType onto = LevelOf(*targetNode);
  const bool over = task == "DragOver";
  // Levels that may not be combined. A tab is refused on a dashboard for any drag task, but a tab
  // on another tab only for "DragOver"; with "DragAfter" it goes through and is placed beside it.
  const bool refused = (from == niDashboard && onto == niDashboardSubMenu) ||
                       (from == niDashboardSubMenu && (onto == niDashboardTab || onto == niDashboard)) ||
                       (from == niDashboardTab && onto == niDashboard) ||
                       (over && from != niDashboard && onto == niDashboard) ||
                       (over && from == niDashboardTab && onto == niDashboardTab);
  if (refused) return "";
  std::string reply = "[]";
  // Dropping a dashboard over another makes them siblings: if the target lies in tab T, the source
  // moves into T.
  if (over && from == niDashboard && onto == niDashboard)
    Nav.FTree.MoveNode(sourceNode->NodeId, targetNode->Parent.UID);
  else if (over && targetNode->Type == glNavinfoGroup)
    Nav.FTree.MoveNode(sourceNode->NodeId, targetNode->NodeId);
  else {
    // "DragOver" has been settled by the branches above, so the task left here says on which side
    // of the target the node goes.
    Nav.FTree.DragNode(sourceNode->NodeId, targetNode->NodeId, task);
    reply = "";
  }
  Nav.FixTree(TUID::TreeRootId());
  Changed();
  return reply;
}

// Two dashboards trade their UIDs; the navigation nodes and every other reference keep theirs, so that
// each now names the other dashboard.
std::string TNavTreeTasks::SwapUIDs() {
  const std::vector<TSmallGroupedListItem> items = Items();
  if (items.size() != 2) throw lu::exception("Expected two selected items.");
  TDashboard* first = Nav.FindDashboard(items[0].Item.UID);
  TDashboard* second = Nav.FindDashboard(items[1].Item.UID);
  // The same dashboard selected twice is refused as well, since it has no second UID to trade.
  if (!first || !second || first == second) throw lu::exception("Unable to swap.");
  const TUID a = first->FUID;
  const TUID b = second->FUID;
  // Through a third UID, so that the index never holds one UID twice.
  const TUID passing = TUID::CreateUnique();
  // With UIDs A and B and the passing UID P, the index goes from A, B to P, B, then P, A and
  // finally B, A. Each object's own UID is set just before its index entry, and the two must agree
  // at the end.
  first->FUID = passing;
  Nav.FDashboards.Dashboards.ChangeUID(a, passing);
  second->FUID = a;
  Nav.FDashboards.Dashboards.ChangeUID(b, a);
  first->FUID = b;
  Nav.FDashboards.Dashboards.ChangeUID(passing, b);
  Changed();
  TJSONObject reply;
  reply.Add("succes", true);
  return reply.GetJSON();
}

}  // namespace

std::string TApplication::HandleNavTreeRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string task = RequestParameter(params, "task");
  if (task == "getAllList") return NavInfo().GetAllListJSON(params);
  // Runs before the navigation tasks: it throws for "cut", "copy" and names starting with "paste",
  // and returns an empty text for the rest, which means the task is still open.
  if (std::string reply = HandleCutCopyPaste(params, updates); !reply.empty()) return reply;
  TNavTreeTasks tasks(*this, params, updates);
  if (std::optional<std::string> reply = tasks.Run(task)) return *reply;
  throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
}

}  // namespace DudizezAzevoz
