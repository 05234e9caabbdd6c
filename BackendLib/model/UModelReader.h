#pragma once

// What the tables and items read of the model they belong to: the data set and the dashboards' items,
// the items' stored states, the change notices and the listing passes over what the application saves.
// The application implements it and a table hands it out (TTable::ModelReader). It answers in the words
// of the folders below the dashboards; the folders above ask the navigation (IModelNavigation).

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/UDashboardItemEntry.h"
#include "model/ULoadSaveContext.h"
#include "model/URenderSettings.h"
#include "model/UUIDColor.h"
#include "storage/UStreamCollection.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IKivContext;
class ISerializeBase;
class TDashboard;
class TDashboardItem;
class TFilterProcess;
class TIcon;
class TMultiDataSet;
class TTable;
class TTableItem;
class TView;
struct TCachedTableItemReferenceInvalidator;
struct TDashboardItemOrSettings;
struct TDependencyCallback;
class TDashboardItemSettings;
struct TPartialInitializationState;
struct TSmallGroupedListItem;

class IModelReader {
 public:
  virtual TMultiDataSet& MultiDataSet() const = 0;
  // The items of the active dashboard in its order, only those shown for visibleOnly; none without an
  // active dashboard.
  virtual std::vector<TDashboardItemEntry> ActiveDashboardItems(bool visibleOnly) const = 0;
  // The item with that UID in any of the dashboards (the first in dashboard order); none without one.
  virtual std::optional<TDashboardItemEntry> FindDashboardItemEntry(const TUID& uid) const = 0;
  // The dashboard context of an expression that belongs to the item: the item with the filters of its
  // settings and its table; the context without a dashboard item for none.
  virtual TDashboardItemOrSettings ExpressionContextOf(TDashboardItem* item) const = 0;
  // The translated path parts from the navigation root down to the dashboard that holds the item, and the
  // number of items on that dashboard. Throws "Object is nullptr" for an item on no dashboard.
  virtual std::pair<std::vector<std::string>, std::size_t> DashboardPathOfItem(const TDashboardItem& item) const = 0;
  // Live data sources keep what they hold instead of loading again.
  virtual bool SkipsExternalData() const = 0;
  // Live data sources may load.
  virtual bool AllowsExternalData() const = 0;
  // Records the size of the attribute cache file that opening reads.
  virtual void SetAttrCacheSize(int64_t size) = 0;
  // Every use that the listing pass meets in what the application serialises, in the pass's order.
  virtual void ScanApplicationUses(const TOnUseCallback& callback) = 0;
  // Every use that the listing pass meets in the item's serialised form, in the application's context;
  // of the options only the scanning ones act.
  virtual void ScanItemUses(TTableItem& item, TReplaceOptions options, const TOnUseCallback& callback) = 0;
  // Whether the application document has been read; tables and items do not initialize before.
  virtual bool DocumentOpened() const = 0;
  // Whether the application's database holds a connection open (a kept-open transaction).
  virtual bool DatabaseOpen() const = 0;
  // Whether the stored states and outputs of items are kept: false until a data cache is attached.
  virtual bool HasItemDataCache() const = 0;
  // The data cache's stored states of the item with that UID; only while there is a data cache.
  virtual std::vector<TInitializationStateRecord> StoredItemStates(const TUID& uid) = 0;
  // Reads the stored output of the item's partial state into the item; false when none is stored.
  virtual bool LoadStoredItemOutput(TTableItem& item) = 0;
  // Keeps the computed output of the item with the state it was computed in.
  virtual void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) = 0;
  // A cacheable temporary item that the data cache describes, made again in the data set; none without one.
  virtual TTableItem* RestoreTemporaryItem(const TUID& uid) = 0;
  // Reads the stored state of an uninitialized table that lacks one of its hashes; nothing without a data
  // cache or a stored state.
  virtual void LoadStoredTableState(TTable& table) = 0;
  // Calls every callback that watches the UID (or one of the UIDs).
  virtual void UIDChanged(const TUID& uid) = 0;
  virtual void UIDsChanged(const std::set<TUID>& uids) = 0;
  // Every table loses its node-information columns that refer to the broken reference.
  virtual void DropBrokenNodeInfoColumns() = 0;
  // The cached pointers of the application's own system items, each with the UID it stands for; not
  // those of its table items, which each item lists through its own operation of this name (the
  // application's GetAllCachedTableItemReferences gives both).
  virtual std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() = 0;
  // The application-wide filter controls by UID, in order.
  virtual const std::vector<TUID>& FilterControlUIDs() const = 0;
  // Every table's filter attribute follows the table's filtering controls.
  virtual void UpdateFilterAttributes() = 0;
  // Whether the designer's stored state of the tree node is collapsed.
  virtual bool GetItemCollapsedState(const TSmallGroupedListItem& node) const = 0;
  // The names that attributes had in an earlier file version, with the UIDs they name now.
  virtual const std::map<std::string, TUID>& CompatAttributeNames() const = 0;
  // Those of the UIDs that another object of the application refers to; an item's references to
  // itself do not count.
  virtual std::set<TUID> UsedItems(const std::vector<TUID>& uids) = 0;
  virtual IKivContext& KivContext() = 0;
  // Every use that the listing pass meets in the object's serialised form, in the application's context.
  virtual void ScanObjectUses(ISerializeBase& object, const TOnUseCallback& callback) = 0;
  // The filter controls of the dashboard that restrict what an item of these settings shows or colour
  // it by the attribute colorAttributeUID names (may be empty), in the dashboard's filter order.
  virtual std::vector<TTableItem*> FiltersAffectingItem(const TDashboard& dashboard, TDashboardItemSettings& settings,
                                                        const TUID& colorAttributeUID,
                                                        const TDependencyCallback& callback) = 0;
  // The process filters of the case attribute's table bound to that event log, of that type.
  virtual std::vector<TFilterProcess*> FindProcessFilters(const TUID& caseAttribute, const TUID& activityAttribute,
                                                          const TUID& timestampAttribute, TUserFilterType type) = 0;
  // Every use that the listing pass meets in what the application serialises, under the scan options.
  virtual void ScanApplicationUsesWith(TReplaceOptions options, const TOnUseCallback& callback) = 0;
  // Every expression member that the application saves, each with the text of where it lies.
  virtual void VisitApplicationExpressions(const TOnExpressionVisit& visit) = 0;
  // The filter controls of the dashboard that restrict what the view shows (includeFilters) or colour
  // it by the attribute colorAttributeUID names (includeColors), in the dashboard's filter order.
  virtual std::vector<TTableItem*> FiltersAffectingView(const TDashboard& dashboard, TView& view,
                                                        const TUID& colorAttributeUID, bool includeFilters,
                                                        bool includeColors, const TDependencyCallback& callback) = 0;

  // --- Asked by the icons of chart views ---
  // The picture of the item's value (an attribute's value picture); none for other items and values.
  virtual const TIcon* ValuePicture(TTableItem& item, int32_t valueIndex) = 0;
  // The picture of the action with that UID, initialised first: kind 2 its second (hover) picture, any
  // other kind its first; none for no action or an action without that picture.
  virtual TIcon* ActionPicture(const TUID& action, int32_t kind) = 0;

 protected:
  IModelReader() = default;
  IModelReader(const IModelReader&) = default;
  IModelReader& operator=(const IModelReader&) = default;
  ~IModelReader() = default;
};

}  // namespace DudizezAzevoz
