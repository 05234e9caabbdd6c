#pragma once

#include "dashboards/UDashboardItem.h"
#include "model/UDashboardItemEntry.h"
#include "model/UExpressionString.h"
#include "model/UNodeTree.h"
#include "service/URequestUpdate.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "uid/UUIDVectorMap.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboardItemNativeChart;
class TDashboardItemProcessGraph;
class TJSONArray;
class TJSONObject;
class TLoadSave;
class TMultiDataSet;
class TProfileTiming;
class TTableItem;
class TView;
struct TDependencyCallback;

// The item as the folders below the dashboards read it (its GetSettings and a view item's view).
TDashboardItemEntry EntryOf(TDashboardItem& item);

// One page of an application that holds dashboard items: its identity, names, element tree and filter bars.
class TDashboard : public TMixinUID {
 public:
  // The dashboard's items in their order (the stored "Dashels"), found by UID.
  UUIDVectorMap<TDashboardItem> Dashels;
  // The items shown at present; recomputed before use while VisibleItemsStale is set.
  std::unordered_set<TUID> VisibleItems;
  bool VisibleItemsStale = true;
  // The filter bars at the top and at the right; each gets a UID of its own.
  TFilterBar FiltersTop;
  TFilterBar FiltersRight;
  // The text shown to users.
  std::string DisplayName;
  // Unique within the application; expressions and actions name the dashboard by it.
  std::string InternalName;
  TExpressionString VisibilityExpression;
  // One node per item; containers hold the nodes of their children.
  TNodeTree DashelTree;

  // The roles of the application are all null for a dashboard read from a document until its
  // application takes it.
  TDashboard(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings);
  explicit TDashboard(std::nullptr_t) : TDashboard(nullptr, nullptr, nullptr, nullptr) {}
  // Every role of the one object that plays them all (the application).
  template <class Model>
  explicit TDashboard(Model* model) : TDashboard(model, model, model, model) {}
  TDashboard(const TDashboard&) = delete;
  TDashboard& operator=(const TDashboard&) = delete;
  ~TDashboard();

  // Every item in their stored order; with visibleOnly, the shown items in no defined order.
  std::vector<TDashboardItem*> GetDashboardItems(bool visibleOnly = false) const;
  // The views of the view items among GetDashboardItems.
  std::vector<TView*> GetViewItems(bool visibleOnly = false) const;
  // The process graphs and the native charts among GetDashboardItems, in its order.
  std::vector<TDashboardItemProcessGraph*> GetProcessGraphItems(bool visibleOnly = false) const;
  std::vector<TDashboardItemNativeChart*> GetNativeChartItems(bool visibleOnly = false) const;
  // The settings of every item that has them, in item order.
  std::vector<TDashboardItemSettings*> GetItemSettings(bool visibleOnly = false) const;
  // GetDashboardItems as the folders below the dashboards read them, in its order.
  std::vector<TDashboardItemEntry> GetItemEntries(bool visibleOnly = false) const;
  // The item with that UID, or none.
  TDashboardItem* FindDashboardItem(const TUID& uid) const;
  // The item with that ID (ASCII letter case ignored); none for the empty text. Two such items are a
  // broken invariant.
  TDashboardItem* FindDashboardItemByID(const std::string& id) const;
  // The identifier form of the text that no other item than self has as ID (letter case ignored):
  // trailing digits give way to the first free number from 2 up. The empty text stays empty.
  std::string MakeUniqueItemID(const std::string& text, const TDashboardItem* self) const;
  // The items of the node's child elements that sit in the centre pane, in element order.
  std::vector<TDashboardItem*> GetCenterPaneItems(const TUID& nodeId) const;
  int32_t CountCenterPaneItems(const TUID& nodeId) const;

  // Adds the item with a new element under the parent node (TreeRootId for the top level) and gives it a
  // unique ID. A failure (an empty or repeated item UID) throws lu::AbandonChangesError
  // "Add dashboard item: <reason>" and leaves the dashboard as it was.
  TDashboardItem* AddDashboardItem(std::unique_ptr<TDashboardItem> item, const TUID& parentNodeId);
  // Takes the item out with its element; the items of the element's children go first, depth first,
  // and are destroyed. An active item gives way, once it is out, to the navigation's default. When the
  // remaining siblings of the element have no item in the centre pane, the first of them takes it.
  // The UID must be an item of this dashboard.
  std::unique_ptr<TDashboardItem> RemoveDashboardItem(const TUID& uid);
  // The old item's element takes the new item; the old item is destroyed. The element must exist.
  void ReplaceDashboardItem(const TUID& oldUID, std::unique_ptr<TDashboardItem> item);
  // Makes this dashboard a copy of the source (another dashboard): names, expression, the bars' lists
  // (the bars keep their own UIDs), and clones of the items with new UIDs in the same element shape.
  void Assign(const TDashboard& source);

  // The shown items that are not collapsed and have no collapsed container above them.
  std::unordered_set<TUID> GetVisibleItemUIDs();
  // Shows the item: tab containers above it switch to the tab that holds it.
  void MakeItemVisible(const TDashboardItem& item);
  // Whether the dashboard may be shown: the groups above its navigation node and its own expression
  // decide. Without a node only its own expression does.
  bool IsVisible(TMultiDataSet& dataSet) const;

  // "UID", "DisplayName", "InternalName", "VisibilityExpression", then outside the JSON modes "Dashels",
  // "DashelTree", "FiltersRight" and "FiltersTop". An item whose stored kind is not registered is refused
  // with "Unknown TypeName: <name>, application too new/old?", one without UID with "Unable to load
  // dashboard: <display name>. Item <name> has no UID" (the internal name or UID stand in for an empty
  // display name, the item's kind for an empty item name). Data older than major 139 gets its tabs put
  // into a tab container.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // "itemid", "name", "internalname" and "type" "niDashboard".
  void WriteNavJSON(TJSONObject& json) const;
  // The dashboard's object under the node, then one object per element with the item's full JSON.
  void WriteJSON(TJSONArray& json, const TUID& nodeId) const;
  // Opens the profiler scope of rendering the dashboard in timing; the caller moves it on and ends it.
  void StartRenderTiming(std::optional<TProfileTiming>& timing, const IModelReader& application) const;

  // --- The filter bars and the lists of filters acting on the items (UDashboardFilters.cpp) ---
  // The filters of the dashboard: FiltersRight, FiltersTop, unless dashboardOnly the application's filter
  // list and its selection filters (reported to context), then the header bar of each item of
  // GetDashboardItems(visibleOnly). Duplicates are kept.
  std::vector<TControlRef> GetFilterUIDs(bool visibleOnly, const TDependencyCallback& context,
                                         bool dashboardOnly) const;
  // Gives a new item with settings the active filters of the first other item on its table that has
  // any (only those also in a dashboard bar), else of the first other item that has any, else every
  // entry of FiltersRight and FiltersTop.
  void InitNewItemFilters(TDashboardItem& item) const;
  // Rebuilds every item's UserFiltersList from the filtering controls of its table, leaving out the
  // dashboard's own filters; then the application rebuilds the filter attributes of its tables.
  void UpdateUserFilters();
  // Takes the control out of every item's active and user filters and out of every bar.
  void RemoveControl(TTableItem& control);
  // Takes every entry with the UID out of FiltersTop, FiltersRight and each item's header bar.
  void RemoveFromFilterBars(const TUID& controlUID);
  // The bar whose UID is the node's parent, with the item whose header it is; (none, none) for none.
  std::pair<TFilterBar*, TDashboardItem*> FindFilterListOfNode(const TSmallGroupedListItem& node);
  // (item UID, message) for every item with "Extra periods" on that has no period filter or several.
  std::vector<std::pair<TUID, std::string>> CheckExtraPeriods(TMultiDataSet& dataSet) const;
  // The designer's tasks of the stores "filterslist" and "headerfilterslist": "delete",
  // "ToggleFiltersView" and the drags; every handled task answers "[]" and asks for ruSettings. An
  // unknown task throws "Invalid URL parameters: <type>: <task>" with nothing changed.
  std::string HandleRequest(const TRequestParameters& params, IModelReader& reader, IModelSession& session,
                            TRequestUpdateSet& updates);
  // Removes from the list every entry whose UID names a table item of the data set of the item's
  // table that resolves to the same control (or item) as the given one; the others keep their order.
  static void RemoveControlReferences(std::vector<TControlRef>& list, TTableItem& item);

  // The application's roles, one each, that the dashboard hands its items; none until it is taken.
  IModelReader* ModelReader() const { return FReader; }
  IModelEditor* ModelEditor() const { return FEditor; }
  IModelSession* ModelSession() const { return FSession; }
  IModelSettings* ModelSettings() const { return FSettings; }
  bool HasModel() const { return FReader != nullptr; }
  void SetModel(IModelReader* reader, IModelEditor* editor, IModelSession* session, IModelSettings* settings);

 private:
  IModelReader* FReader;
  IModelEditor* FEditor;
  IModelSession* FSession;
  IModelSettings* FSettings;

  void FixVisibleDashboardItems();
  void VisitVisible(const TSmallGroupedListItem& element, const std::unordered_set<TUID>& before);
  void UpgradeDashelTree(const TUID& nodeId);
};

}  // namespace DudizezAzevoz
