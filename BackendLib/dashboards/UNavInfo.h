#pragma once

#include "UEnumerations.h"
#include "dashboards/USetOfDashboards.h"
#include "model/UExpressionString.h"
#include "model/UMergeTypes.h"
#include "model/UNodeTree.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelContext;
class TDashboard;
class TDashboardItem;
class TLoadSave;
class TMergeConflict;
class TView;
struct Nodes;

// A menu, tab or submenu of the navigation.
class TNavInfoGroup : public TNamedGroup {
 public:
  TNavInfoType Type = niRoot;
  // When it is false the group is hidden.
  TExpressionString VisibilityExpression;

  TNavInfoGroup();
  // "FUID" and "Name", "Type" (data before major 212 stored a word: "tablist", "alterlist", ...) and
  // "VisibilityExpression".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// Where the end user is in an application: the navigation tree of menus, tabs and dashboards, the
// dashboards, the current one and the element active on it.
class TNavInfo {
 public:
  explicit TNavInfo(IModelContext& context);
  ~TNavInfo();
  TNavInfo(const TNavInfo&) = delete;
  TNavInfo& operator=(const TNavInfo&) = delete;

  // The dashboards with the active one.
  TSetOfDashboards FDashboards;
  // The navigation tree: nodes of kind glDashboard and glNavinfoGroup.
  TNodeTree FTree;
  // The menu and tab groups that the tree's group nodes stand for.
  UUIDVectorMap<TNavInfoGroup> FGroups;

  // The item with that UID in any of the dashboards, or null.
  TDashboardItem* FindDashboardItem(const TUID& uid) const;
  // The dashboard with that UID, or null.
  TDashboard* FindDashboard(const TUID& uid) const;

  // A UID of a control makes that filter active, a UID of an item of the current dashboard that
  // item; the empty UID picks the dashboard's first view. Anything else leaves no active element.
  // Whether the active element changed.
  bool SetActiveDashboardItem(const TUID& uid);

  // Empties the tree, the dashboards (none active) and the groups.
  void Clear();
  // A dashboard and its node under the parent node. An empty uid becomes a new one; an empty internal name
  // is the display name, made unique among the dashboards. A UID that a dashboard has is a broken invariant.
  TDashboard* AddDashboard(const std::string& displayName, const std::string& internalName, const TUID& parentNodeId,
                           TUID uid);
  // A group with a new UID and its node under the parent node.
  TNavInfoGroup* AddGroup(const std::string& name, TNavInfoType type, const TUID& parentNodeId);
  // Restores the menu, tab and dashboard shape below the node: dashboards directly below the root or a
  // submenu go into a new "New menu" with a "New tab", those directly below a menu into a new tab named
  // after them; a menu inside a menu becomes a tab, a tab at the top a menu.
  void FixTree(const TUID& nodeId);
  // The first dashboard below the node in tree order, or none.
  TDashboard* FindFirstVisibleDashboard(const TUID& nodeId) const;
  // Deletes a dashboard with its node, or a group with what hangs under it; a tab or menu that is left
  // empty goes too. The last dashboard stays: false. An item without node is a broken invariant.
  bool DeleteItem(const TUID& itemUID);
  // Deletes the children of the group's node, then the group and its node; when a child stays, the
  // group stays with it: false.
  bool DeleteGroup(const TUID& groupUID);
  // The dashboard as the designer names it: its menus and tabs (and its display name when it shares
  // its tab), "/", the display name, and the internal name in brackets; "Unknown UID" for none.
  std::string GetDashboardPath(const TUID& dashboardUID) const;
  // The item's path joined with the separator: inside the dashboard from the outermost container down
  // to the item, else the dashboard's menus and tabs and then the item's name. Empty for an item that
  // no dashboard holds.
  std::string GetDashboardItemPath(const TUID& itemUID, const std::string& separator, bool insideDashboard) const;

  // The names of the groups above the dashboard's node, top first, led by the dashboard's display name
  // when it shares its parent with others.
  std::vector<std::string> GetItemPathParts(const TUID& dashboardUID) const;

  // "Tree", "Dashboards" and "Groups". Loading replaces all three.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

 private:
  TDashboardItem* FindCurrentDashboardItem(const TUID& uid) const;
  TDashboardItem* FirstView() const;
  TNavInfoType LevelOf(const TUID& nodeId) const;
  void tofromDashboards(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  void tofromGroups(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  IModelContext& FContext;

 public:
  // --- The designer's requests and the merge of the navigation ---
  // The designer's node list: the "<none>" entry, then one object per tree node in tree order. A task
  // other than "getAllList" is refused with "Invalid URL parameters: ", the request's type and the task.
  std::string GetAllListJSON(const TRequestParameters& params) const;
  // Deletes the selected dashboards, groups and dashboard items with what hangs below them. While one
  // of them is still used and the deletion is not confirmed nothing changes and the answer is the
  // question naming what is used; after the deletion the answer is empty and what was used points at
  // the broken reference.
  std::string AskRemoveitems(const std::vector<TSmallGroupedListItem>& items, bool confirmed);
  // "Dashboards", "Tree" and "Groups" in that order; then the parent's child conflicts follow the base
  // tree's order of their items, those without a node there first.
  static void ThreewayMerge(const Pointers<TNavInfo>& ptrs, Nodes& nodes, TMergeConflict& parent);
};

}  // namespace DudizezAzevoz
