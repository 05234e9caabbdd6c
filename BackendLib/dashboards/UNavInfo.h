#pragma once

#include "UEnumerations.h"
#include "dashboards/UModelNavigation.h"
#include "dashboards/USetOfDashboards.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "model/UMergeTypes.h"
#include "model/UNodeTree.h"
#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboard;
class TDashboardItem;
class TDashboardItemSettings;
class TLoadSave;
class TMergeConflict;
class TMultiDataSet;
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
  // The group's own expression over the global table; an empty one shows the group, one that fails to
  // evaluate hides it.
  bool IsVisible(TMultiDataSet& dataSet) const;
};

// Where the end user is in an application: the navigation tree of menus, tabs and dashboards, the
// dashboards, the current one and the element active on it.
class TNavInfo {
 public:
  // The navigation asks the reader, the editor and the session; its dashboards take every role.
  TNavInfo(IModelReader& reader, IModelEditor& editor, IModelSession& session, IModelSettings& settings);
  // Every role of the one object that plays them all (the application).
  template <class Model>
  explicit TNavInfo(Model& model) : TNavInfo(model, model, model, model) {}
  ~TNavInfo();
  TNavInfo(const TNavInfo&) = delete;
  TNavInfo& operator=(const TNavInfo&) = delete;

  // The dashboards with the active one.
  TSetOfDashboards FDashboards;
  // The navigation tree: nodes of kind glDashboard and glNavinfoGroup.
  TNodeTree FTree;
  // The menu and tab groups that the tree's group nodes stand for.
  UUIDVectorMap<TNavInfoGroup> FGroups;

  // --- Editing ---
  // Empties the tree, the dashboards (none active) and the groups.
  void Clear();
  // A dashboard and its node under the parent node. An empty uid becomes a new one; an empty internal name
  // is the display name, made unique among the dashboards. A UID that a dashboard has is a broken invariant.
  TDashboard* AddDashboard(const std::string& displayName, const std::string& internalName, const TUID& parentNodeId,
                           TUID uid);
  // A group with a new UID and its node under the parent node.
  TNavInfoGroup* AddGroup(const std::string& name, TNavInfoType type, const TUID& parentNodeId);
  // A dashboard's display name or a group's name. An item without node is a broken invariant.
  void RenameItem(const TUID& itemUID, const std::string& newName);
  // Deletes a dashboard with its node, or a group with what hangs under it; a tab or menu that is left
  // empty goes too. The last dashboard stays: false. An item without node is a broken invariant.
  bool DeleteItem(const TUID& itemUID);
  // Deletes the children of the group's node, then the group and its node; when a child stays, the
  // group stays with it: false.
  bool DeleteGroup(const TUID& groupUID);
  // A copy of a dashboard as the last child of its parent, or of a tab (with copies of its dashboards)
  // directly after it; then the tree is repaired. The new node. A group holding groups (a menu) cannot
  // be copied: a broken invariant, reported before anything is created.
  TSmallGroupedListItem* DuplicateNode(const TUID& itemUID);
  // A new dashboard under the parent node with the source's display name and content, new UIDs and an
  // empty internal name. A source that is no dashboard is a broken invariant.
  TDashboard* CopyDashboard(const TUID& dashboardUID, const TUID& parentNodeId);
  // Restores the menu, tab and dashboard shape below the node: dashboards directly below the root or a
  // submenu go into a new "New menu" with a "New tab", those directly below a menu into a new tab named
  // after them; a menu inside a menu becomes a tab, a tab at the top a menu.
  void FixTree(const TUID& nodeId);

  // --- Visibility ---
  // The first visible dashboard below the node in tree order, depth first, or none.
  TDashboard* FindFirstVisibleDashboard(const TUID& nodeId = TUID::TreeRootId()) const;
  // The visible dashboards at and below the node; the node is added to enabled when it has any.
  int32_t CountVisibleDashboards(const TUID& nodeId, std::set<TUID>& enabled) const;

  // --- The active dashboard item ---
  // The empty uid picks the active dashboard's first view or native item that is not collapsed (the
  // first tab of a tab container that holds it); a control's UID makes the control active, an item of
  // the active dashboard that item; anything else leaves no active item. uid receives what was picked.
  // Whether the active item changed.
  bool SetActiveDashboardItem(TUID& uid);
  bool SetActiveDashboardItem(const TUID& uid);
  // The active item when it is an item of the active dashboard, else none.
  TDashboardItem* GetActiveDashboardItem() const;
  // The view of the active item when it is a view item, else none.
  TView* GetActiveView() const;
  // The settings of the active item, or none.
  const TDashboardItemSettings* GetActiveItemSettings() const;
  // When the active item selects through selection filters (a view that uses them, a process graph or
  // a native chart), they become user filters and every record selection is emptied, also when there
  // are none; for another item nothing changes.
  void CopyActiveItemControlSelections();

  // --- Lookups ---
  // The dashboard with that UID, or null.
  TDashboard* FindDashboard(const TUID& uid) const;
  // The item with that UID in any of the dashboards (first in dashboard order), or null.
  TDashboardItem* FindDashboardItem(const TUID& uid) const;
  // "internalname.itemname" finds that item of that dashboard; any other name the item of that name when
  // exactly one dashboard has one. Null otherwise.
  TDashboardItem* FindDashboardItemByName(const std::string& name) const;

  // --- Paths ---
  // The names of the groups above the dashboard's node, top first, then its internal name.
  std::vector<std::string> GetDashboardPathParts(const TUID& dashboardUID, bool untranslated,
                                                 const TDependencyCallback& callback = NoDependencyTracking) const;
  // The names of the groups above the dashboard's node, top first, led by the dashboard's display name
  // when it shares its parent with others; a group named like the part below it is left out.
  std::vector<std::string> GetItemPathParts(const TUID& dashboardUID, bool untranslated = true,
                                            const TDependencyCallback& callback = NoDependencyTracking) const;
  // The path that messages name a navigation object by, parts joined with " / ": for a dashboard its
  // untranslated path parts, for a menu or tab the group names from the top down to it, for a dashboard
  // item its dashboard's path and then its name; "Unknown UID" for anything else. Never throws.
  std::string GetItemPath(const TUID& uid) const;
  // The dashboard as the designer names it: its menus and tabs (and its display name when it shares
  // its tab), "/", the display name, and the internal name in brackets; "Unknown UID" for none.
  std::string GetDashboardPath(const TUID& dashboardUID) const;
  // The item's path joined with the separator: inside the dashboard from the outermost container down
  // to the item, else the dashboard's menus and tabs, extra when not empty, then the item's name. Empty
  // for an item that no dashboard holds.
  std::string GetDashboardItemPath(const TUID& itemUID, const std::string& separator, bool insideDashboard,
                                   const std::string& extra, bool untranslated,
                                   const TDependencyCallback& callback = NoDependencyTracking) const;
  std::string GetDashboardItemPath(const TUID& itemUID, const std::string& separator, bool insideDashboard) const;

  // "Tree", "Dashboards" and "Groups". Loading replaces all three.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

 private:
  TDashboardItem* FindCurrentDashboardItem(const TUID& uid) const;
  TDashboardItem* DefaultActiveItem() const;
  // The system item's output of the active item: its UID and kind.
  std::pair<TUID, int32_t> CurrentActiveItem() const;
  TNavInfoType LevelOf(const TUID& nodeId) const;
  std::string PathName(const std::string& name, bool untranslated, const TDependencyCallback& callback) const;
  // The names of the groups above the node, nearest first; none for a missing node.
  std::vector<std::string> GroupNamesAbove(const TSmallGroupedListItem* node) const;
  void tofromGroups(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

  IModelReader& FReader;
  IModelEditor& FEditor;
  IModelSession& FSession;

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
