#pragma once

#include "model/UCachedReferences.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/URenderSettings.h"
#include "model/UUIDColor.h"
#include "service/UTimings.h"
#include "tableitems/UInitializationState.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUIDAndName.h"
#include "views/UTreeLevel.h"

#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class ISerializeBase;
class TJSONObject;
class TDashboard;
class TDashboardItem;
class TRecordSelection;
class TTableItemPropagatedSelectedRecords;

// The render object of one dashboard item: lives in the item's table like any cached item, and
// between renders remembers what the last render read (items, application settings, colours,
// selection filters, the item's settings, the table's record sets), so that the next render can tell
// which kinds of change happened and repeat only what they invalidate.
//
// A render runs ComputeDiff (dependencies may be registered from then on), the renderer's own work
// (registering what it reads through DependencyCallback), AfterRender, and WriteNativeParams (no
// dependencies after it).
class TRenderDashboardItem : public TTableItemDummy {
 public:
  // The table is the one the settings name in the reader's data set, else its global table; none
  // without a reader.
  TRenderDashboardItem(const TDashboardItemRef& item, TDashboardItemSettings* settings, IModelReader* reader);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderDashboardItem(TTable* table);
  ~TRenderDashboardItem() override;

  // The settings are kept by reference, so the table they name may change between renders. A render
  // object that no table holds (one its caller made and owns) then renders the table they name now; one
  // that a table holds stays there, as the render pipeline makes a new one in the other table.
  void FollowSettingsTable();

  const TUID& DashboardItemUID() const { return DashboardItemRef.UID; }
  TDashboardItemSettings* ItemSettings() const { return Settings; }
  // The roles of the model the render's table belongs to, reached through the table as every item
  // reaches them; none without a table.
  IModelReader* ModelReader() const;
  IModelEditor* ModelEditor() const;
  IModelSession* ModelSession() const;
  IModelSettings* ModelSettings() const;
  // The records item the render reads the event data of; empty until the owner sets it.
  TUID BasedOnItemUID;

  // The items that the last render registered, per difference kind (the kind's value).
  std::map<int32_t, std::unordered_set<TUID>> ExtraDependencies;
  // The attributes and base references that the rendered definition refers to.
  std::unordered_set<TUID> UsedAttributes;
  TRenderSettings LastApplicationSettings;
  std::unordered_map<TUID, TUIDColor> LastColors;
  std::unordered_map<TUID, luhash_t> LastSelectionFilterHashes;
  uint64_t LastSelectionVersion = 0;
  uint64_t LastFilterVersion = 0;
  luhash_t LastTableOutputHash{};
  luhash_t LastFilterOutputHash{};
  // The item's settings as the last render saw them; none before the first.
  std::unique_ptr<TDashboardItemSettings> LastSettings;
  // Set by ComputeDiff, cleared by WriteNativeParams: dependencies are registered only in between.
  bool ResetExtraUsedAttributeOutputHashes = false;
  std::unordered_map<TUID, luhash_t> ExtraUsedAttributeOutputHashes;
  std::unordered_map<TUID, luhash_t> UsedAttributeOutputHashes;
  // The item's record filter, made by ResetFilters; owned by the table, and null again once the table
  // lets it go.
  TCachedItemPointer<TTableItemPropagatedSelectedRecords> FilterItem;
  // The same filter under the name the node information sets it by.
  TCachedItemPointer<TTableItemPropagatedSelectedRecords>& PropagatedSelectedRecords = FilterItem;

  // Registers the item of a UID under a difference kind (a plain call: diRecords). Registering
  // before ComputeDiff, or after WriteNativeParams, is a broken invariant.
  TDependencyCallbackWithDiff DependencyCallback;

  // The rendered tree's root; the null node for renderers without a tree.
  virtual TTreeMapNodeConst RootNode() const { return NullNode; }
  // The kinds of change since the last render. The definition (the rendered object's serialisable
  // form; none: nothing to scan) names the attributes the item uses; with selectionOnly a change of
  // the selection filters counts as a selection change instead of a record change.
  virtual TDashboardItemDifferencesSet ComputeDiff(TTable* table, bool selectionOnly, ISerializeBase* definition);
  void AddExtraDependency(TDashboardItemDifferences kind, const TUID& uid);
  // Makes FilterItem from the item's active filters, those on a chart's colour attribute replaced by their
  // clones on referenceAttribute; whether its output changed since the last render.
  bool ResetFilters(bool selectionOnly, bool skipSelectionFilters, const TUID& referenceAttribute);
  // Records what the finished render read, for the next ComputeDiff.
  void AfterRender();
  // "nativeparams": {"SelectionColor": ...}; ends the time in which dependencies may be registered.
  void WriteNativeParams(TJSONObject& json);
  // Every item registered under any kind and every used attribute.
  std::set<TUID> AllDependencies() const;

  virtual void Render(TJSONObject& json, TDashboardItem* item) = 0;
  // The item's picture on a page with the optional title, filter legend and legend, as "pdf" or "png"
  // bytes. Only the process graph exports its picture so; for any other kind it is a broken invariant.
  virtual void ExportPdf(std::string& output, TDashboard& dashboard, const std::string& format, bool showTitle,
                         bool showFilters, bool showLegend);

  // Adds the records the item shows to the selection (a selection over the item's table): those below
  // the rendered tree's root; without a tree those that FilterItem keeps visible (every record when
  // there is none yet, none when it has errors). A record already selected is left alone.
  virtual void AddShownRecords(TRecordSelection& records);
  // Removes from the selection the records of the compare-to period that the settings name.
  void RemoveComparePeriodRecords(TRecordSelection& records);
  // The table's records that FilterItem shows, ascending.
  std::vector<int32_t> FilteredRecordIndexes();

  // Only saving: the reference scans see the dashboard item.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

 protected:
  void InitializeImpl() override {}
  // A copy of the item's settings as they are now; renderers with richer settings copy all of them.
  virtual std::unique_ptr<TDashboardItemSettings> CloneSettings() const;

 private:
  std::unordered_map<TUID, luhash_t> SelectionFilterHashes() const;

  TDashboardItemSettings* Settings = nullptr;
  TDashboardItemRef DashboardItemRef;
};

// The renderer of each kind of dashboard item, picked by the item's class; none for kinds without one.
// Defined with the kind factories of the application (application/factories/), which know every kind.
std::unique_ptr<TRenderDashboardItem> MakeRenderDashboardItem(IModelReader* reader, TDashboardItem* item);

// The render object of the dashboard item, from its table's cache or new; none without a reader or for
// kinds without one.
TRenderDashboardItem* CreateRenderDashboardItem(IModelReader* reader, TDashboardItem* item);

}  // namespace DudizezAzevoz
