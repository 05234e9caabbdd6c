#pragma once

#include "dashboards/UDashboardItem.h"
#include "model/UExpressionString.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelContext;
class TLoadSave;

// One page of an application that holds dashboard items: its identity, names, element tree and filter bars.
class TDashboard : public TMixinUID {
 public:
  // Null for a dashboard read from a document until its application takes it.
  IModelContext* Application = nullptr;
  // The dashboard's items in their order (the stored "Dashels").
  std::vector<std::unique_ptr<TDashboardItem>> Items;
  // The text shown to users.
  std::string DisplayName;
  // Unique within the application; expressions and actions name the dashboard by it.
  std::string InternalName;
  TExpressionString VisibilityExpression;
  // One node per item; containers hold the nodes of their children.
  TNodeTree DashelTree;
  // The control lists of the filter bars at the top and at the right.
  std::vector<TControlRef> FiltersTop;
  std::vector<TControlRef> FiltersRight;

  explicit TDashboard(IModelContext* application);
  TDashboard(const TDashboard&) = delete;
  TDashboard& operator=(const TDashboard&) = delete;
  ~TDashboard();

  // Appends the item with a new element under the parent node (TreeRootId for the top level). An empty or
  // repeated item UID is a broken invariant.
  TDashboardItem* AddDashboardItem(std::unique_ptr<TDashboardItem> item, const TUID& parentNodeId);
  // The item with that UID, or none.
  TDashboardItem* FindItem(const TUID& uid) const;
  // Every item, in their stored order.
  std::vector<TDashboardItem*> GetDashboardItems() const;
  // The settings of every item that has them, in item order.
  std::vector<TDashboardItemSettings*> GetAllItemSettings() const;
  // Takes the item out with its element; the items of the element's children go first, depth first,
  // and are destroyed. An item that was active gives way to the dashboard's default. When the
  // remaining siblings of the element have no item in the centre pane, the first of them takes it.
  // The UID must be an item of this dashboard.
  std::unique_ptr<TDashboardItem> RemoveDashboardItem(const TUID& uid);

  // "UID", "DisplayName", "InternalName", "VisibilityExpression", then outside the JSON modes "Dashels",
  // "DashelTree", "FiltersRight" and "FiltersTop". An item whose stored kind is not registered is refused
  // with "Unknown TypeName: <name>, application too new/old?", one without UID with "Unable to load
  // dashboard: <display name>. Item <name> has no UID" (the internal name or UID stand in for an empty
  // display name, the item's kind for an empty item name).
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

}  // namespace DudizezAzevoz
