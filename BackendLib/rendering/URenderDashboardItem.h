#pragma once

#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "service/UTimings.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUIDAndName.h"

#include <map>
#include <set>
#include <utility>

namespace DudizezAzevoz {

class IModelContext;
class IRecordVisibility;
class TJSONObject;
class TDashboardItem;
class TRecordSelection;

// The render object of one dashboard item: lives in the item's table like any cached item, and
// between renders remembers which items the last render read, so that the next render can tell what
// changed.
class TRenderDashboardItem : public TTableItemDummy {
 public:
  // The table is the one the settings name, else the data set's default table.
  TRenderDashboardItem(const TDashboardItemRef& item, TDashboardItemSettings* settings, IModelContext* context);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderDashboardItem(TTable* table);

  const TUID& DashboardItemUID() const { return FDashboardItem.UID; }
  TDashboardItemSettings* ItemSettings() const { return FItemSettings; }
  // What the render asks of the application; none without one.
  IModelContext* Context() const { return FContext; }
  // The records item the render reads the event data of; empty until the owner sets it.
  TUID BasedOnItemUID;

  // Registers the item of a UID as one whose change raises that difference kind at the next
  // difference computation. Registrations before a difference computation are ignored: they would
  // belong to no render. An empty UID is ignored.
  TDependencyCallbackWithDiff DependencyCallback;

  // The kinds raised by the registered items that changed, were removed or lost their output since
  // the last recorded render; marks that differences were computed.
  virtual TDashboardItemDifferencesSet ComputeDiff(TTable* table, bool isActiveItem,
                                                   const TDashboardItemSettings& settings);
  // Filters are not modelled by the render base yet: no difference.
  TDashboardItemDifferencesSet FilterDifferences(bool isActiveItem, bool userFiltersDisallowed) const;
  // "nativeparams": {"SelectionColor": ...}; clears the mark that differences were computed.
  void WriteBaseJSON(TJSONObject& json);
  // Takes the output hash of every item registered in this render for the next comparison.
  void RecordRenderState();
  // The items the last recorded render read.
  std::set<TUID> UsedTableItemUIDs() const {
    std::set<TUID> uids;
    for (const auto& entry : FRecorded) uids.insert(entry.first);
    return uids;
  }

  virtual void Render(TJSONObject& json, TDashboardItem* item) = 0;

  // The records the item shows, added to records (a selection over the item's table). Without a node
  // tree these are the records its propagated selected-records item keeps visible; without that item
  // (its owner has not set one) every record of the table. Records outside the selection's range are
  // skipped.
  virtual void AddShownRecords(TRecordSelection& records);
  // The visible records of the item's table as its filters leave them; not owned, none until set.
  IRecordVisibility* PropagatedSelectedRecords = nullptr;

 protected:
  void InitializeImpl() override {}

 private:
  void Register(TDashboardItemDifferences kind, const TUID& uid);

  TDashboardItemRef FDashboardItem;
  TDashboardItemSettings* FItemSettings = nullptr;
  IModelContext* FContext = nullptr;
  bool FDifferencesComputed = false;
  // The items registered in the running render, and those of the last recorded one with their hash.
  std::map<TUID, TDashboardItemDifferencesSet> FRegistered;
  std::map<TUID, std::pair<TDashboardItemDifferencesSet, luhash_t>> FRecorded;
};

}  // namespace DudizezAzevoz
