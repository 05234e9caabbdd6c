/*
 * Keeps, for one dashboard item, a memory of what its last render read and turns later differences
 * into a set of change kinds. ComputeDiff compares current output hashes, record set versions,
 * colours and settings with that memory and opens the time in which dependencies may be
 * registered. ResetFilters then builds the record filter, whose callback registers what it reads,
 * and AfterRender stores the new baseline for the next comparison. WriteNativeParams closes the
 * registration time again. The remaining methods read the filter or the rendered tree to tell
 * which records the item shows, and CreateRenderDashboardItem places the render object in its
 * table's cache, where its memory can survive between renders.
 */
#include "rendering/URenderDashboardItem.h"

#include "UAssert.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodArithmetic.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "rendering/URenderView.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

namespace {

// A table UID that is set but not found falls through to the global table instead of giving null.
// The constructor and FollowSettingsTable both choose through this function, so they agree on the
// table for the same settings.
TTable* RenderTableOf(const TDashboardItemSettings* settings, IModelReader* context) {
  if (!context) return nullptr;
  TMultiDataSet& dataSet = context->MultiDataSet();
  if (settings && !settings->TableName.UID.empty())
    if (TTable* table = dataSet.Tables.Find(settings->TableName.UID)) return table;
  return dataSet.GetGlobalTable();
}

// The return type only lets the call stand as the argument of the base class in a constructor's
// initialiser list. The call never returns, so no base object is ever built from it.
[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "URenderDashboardItem", 35, ""); }

void Lap(const char* event, const char* group) {
  if (Timings().Running()) Timings().Lap("Render", group, event, "");
}

// A selection's record set changed by one record: count and change counter follow.
void AddRecord(TRecordSelection& records, int32_t record) {
  // Negative indexes are ignored, but the upper bound is not tested: callers must pass records of
  // the table that the selection covers.
  if (record < 0 || records.IsSelected(record)) return;
  records.Select(record);
}

}  // namespace

// The table is chosen from the parameter because the base class is built before the Settings
// member is set. Settings is kept as a plain pointer that this class does not delete, so it must
// outlive the render object.
TRenderDashboardItem::TRenderDashboardItem(const TDashboardItemRef& item, TDashboardItemSettings* settings,
                                           IModelReader* reader)
    : TTableItemDummy(RenderTableOf(settings, reader)), Settings(settings), DashboardItemRef(item) {
  TempAttributeFor = taRenderObject;
  // The lambda holds this object's address, so a copy of the callback handed to a filter or
  // control must not be called once the render object is gone.
  DependencyCallback.FFunction = [this](TDashboardItemDifferences kind, TUID uid) { AddExtraDependency(kind, uid); };
}

TRenderDashboardItem::TRenderDashboardItem(TTable*) : TTableItemDummy(RefuseTableConstructor()) {}

TRenderDashboardItem::~TRenderDashboardItem() = default;

// The reader comes from the current table, so a render object without a table stays without one.
// An index of zero or more means that the table holds this object among its attributes; moving it
// then would leave the table with an item that names another table.
void TRenderDashboardItem::FollowSettingsTable() {
  TTable* table = Table();
  if (!table || !table->ModelReader()) return;
  TTable* named = RenderTableOf(Settings, table->ModelReader());
  if (named == table || table->IndexOfAttribute(this) >= 0) return;
  SetTable(named);
}

IModelReader* TRenderDashboardItem::ModelReader() const { return Table() ? Table()->ModelReader() : nullptr; }

IModelEditor* TRenderDashboardItem::ModelEditor() const { return Table() ? Table()->ModelEditor() : nullptr; }

IModelSession* TRenderDashboardItem::ModelSession() const { return Table() ? Table()->ModelSession() : nullptr; }

IModelSettings* TRenderDashboardItem::ModelSettings() const { return Table() ? Table()->ModelSettings() : nullptr; }

// Records the item's output hash at the moment of registering. One UID may stand under several
// kinds, but it has a single hash that they share. An empty UID is ignored silently, while an
// unknown one is logged and not registered, so the next ComputeDiff has nothing to compare for it.
void TRenderDashboardItem::AddExtraDependency(TDashboardItemDifferences kind, const TUID& uid) {
  LU_ASSERT_MSG(ResetExtraUsedAttributeOutputHashes, "No dependencies are allowed before the diffs are calculated");
  TTableItem* item = ModelReader() ? ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
  if (item) {
    ExtraDependencies[kind.ToInt()].insert(uid);
    ExtraUsedAttributeOutputHashes[uid] = item->OutputHash();
  } else if (!uid.empty()) {
    Log("Error: Extra dashboard item dependency not found: " + uid.ToString());
  }
}

// Asks for the filters with NoDependencyTracking, so taking this snapshot registers nothing in
// ExtraDependencies. References that do not resolve to a control are left out, which makes a
// deleted filter show up as a missing key.
std::unordered_map<TUID, luhash_t> TRenderDashboardItem::SelectionFilterHashes() const {
  std::unordered_map<TUID, luhash_t> hashes;
  if (!ModelReader()) return hashes;
  TMultiDataSet& dataSet = ModelReader()->MultiDataSet();
  for (const TControlRef& ref : ModelSession()->GetSelectionFilters(NoDependencyTracking)) {
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(ref.UID);
    TTableItem* control = item ? item->ResolveForTable(0, nullptr) : nullptr;
    // The key is the UID of the resolved control, not that of the reference, so two references
    // that resolve to the same control share one entry.
    if (control && control->AsControl()) hashes.insert_or_assign(control->UID(), control->OutputHash());
  }
  return hashes;
}

// The steps only add kinds to the result, so several can be reported at once. Nothing may register
// through DependencyCallback before step 4 sets the flag, or the assertion in AddExtraDependency
// fails. The stored baseline is mostly left as it is here; replacing it is the work of
// AfterRender.
TDashboardItemDifferencesSet TRenderDashboardItem::ComputeDiff(TTable* table, bool selectionOnly,
                                                               ISerializeBase* definition) {
  TDashboardItemDifferencesSet diff;
  TMultiDataSet* dataSet = ModelReader() ? &ModelReader()->MultiDataSet() : nullptr;

  // 1. The attributes the definition refers to; one met for the first time is recorded as it is. The
  // lookup makes the broken reference's ghost and restores a cached temporary item, so that a reference
  // to a removed attribute is a dependency like any other.
  UsedAttributes.clear();
  // Without a definition UsedAttributes stays empty, and step 5 then finds no change.
  if (definition && ModelReader()) {
    ModelReader()->ScanObjectUses(
        *definition, [&](const TUID& uid, std::string&, TListUsedType type, const std::string&, TLoadSaveContext*) {
          if ((type != ltAttribute && type != ltBaseref) || uid.empty()) return;
          TTableItem* item = dataSet->GetAttributeByUID(uid);
          if (!item) {
            Log("Error: Extra dasboard item dependency not found: " + uid.ToString());
            return;
          }
          UsedAttributes.insert(uid);
          // A hash that is already recorded must not be overwritten here. If the last render saw
          // hash A and the attribute now gives B, A has to survive until step 5 for the change to
          // be noticed.
          if (!UsedAttributeOutputHashes.contains(uid)) UsedAttributeOutputHashes[uid] = item->OutputHash();
        });
  }
  Lap("After finding used attributes", "Initialization");

  // 3. Registered dependencies, per kind; a kind found changed registers its items anew.
  TMultiDataSet* tableDataSet = table ? table->MultiDataSet : dataSet;
  // Indexing the map creates an empty set for a kind that has none yet; such a kind is never
  // reported as changed by this loop.
  for (int32_t kind = 0; kind < TDashboardItemDifferences::Count; ++kind) {
    std::unordered_set<TUID>& uids = ExtraDependencies[kind];
    bool changed = false;
    for (const TUID& uid : uids) {
      TTableItem* item = tableDataSet ? tableDataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
      if (!item) continue;
      // An item that lost its output is judged by what it computes again (its output hash initialises
      // it); one whose state was adopted from the data cache keeps its hashes.
      const auto recorded = ExtraUsedAttributeOutputHashes.find(uid);
      // A missing hash counts as a change. This happens when a registered item could not be found
      // during AfterRender, which then stored no hash for it, and can be found again now.
      if (recorded == ExtraUsedAttributeOutputHashes.end() || recorded->second != item->OutputHash()) {
        changed = true;
        break;
      }
    }
    if (changed) {
      // Only the changed kind loses its UIDs. Unchanged kinds keep theirs, so that they are still
      // watched when their work is not repeated and registers nothing.
      diff.Include(static_cast<TDashboardItemDifferencesDef>(kind));
      uids.clear();
    }
  }

  // 4. From here on the render registers what it reads.
  ResetExtraUsedAttributeOutputHashes = true;

  // 5. Used attributes whose output changed since the last render.
  for (const TUID& uid : UsedAttributes) {
    TTableItem* item = tableDataSet ? tableDataSet->GetAttributeByUIDNoCreate(uid) : nullptr;
    if (!item) continue;
    const auto recorded = UsedAttributeOutputHashes.find(uid);
    if (recorded == UsedAttributeOutputHashes.end() || recorded->second != item->OutputHash()) {
      diff.Include(diRecords);
      break;
    }
  }

  // 6. Selection filters: added, removed or changed.
  const std::unordered_map<TUID, luhash_t> selectionHashes = SelectionFilterHashes();
  // The size test catches added filters, the loop removed and changed ones. With {A, B} before and
  // {A, C} now the sizes are equal, but B is no longer found, so the change is still seen.
  bool selectionChanged = selectionHashes.size() != LastSelectionFilterHashes.size();
  for (const auto& [uid, hash] : LastSelectionFilterHashes) {
    const auto now = selectionHashes.find(uid);
    if (now == selectionHashes.end() || now->second != hash) selectionChanged = true;
  }
  if (selectionChanged) diff.Include(selectionOnly ? diRenderSelection : diRecords);

  // 7. The table's own output.
  if (table) {
    // The hash is read straight from the field below, which does not compute anything, so the
    // table has to be initialised first.
    table->Initialize();
    if (table->FOutputHash != LastTableOutputHash) {
      diff.Include(diRecords);
      diff.Include(diOverallGraphConstraints);
    }
  }
  Lap("After checking attribute differences", "Initialization");

  // 9. The table's record sets.
  if (table) {
    // Hidden records decide what is counted, so their change invalidates the records; selected
    // records only affect how the selection is drawn. Version counters are compared, not the sets
    // themselves.
    if (table->FHiddenRecords.Version() != LastFilterVersion) diff.Include(diRecords);
    if (table->FSelectedRecords.Version() != LastSelectionVersion) diff.Include(diRenderSelection);
  }

  // 10. The colour catalogue.
  if (ModelReader()) {
    const std::unordered_map<TUID, TUIDColor>& colors = ModelSettings()->CatalogueColors();
    // Works like the selection filter test: the size reveals added colours, the loop removed or
    // altered ones.
    bool colorChanged = colors.size() != LastColors.size();
    for (const auto& [uid, color] : LastColors) {
      const auto now = colors.find(uid);
      if (now == colors.end() || now->second.FUID != color.FUID || now->second.Name != color.Name ||
          now->second.Color != color.Color)
        colorChanged = true;
    }
    if (colorChanged) diff.Include(diColor);
  }

  // 11. The application settings a render reads.
  if (ModelReader()) {
    const TRenderSettings now = ModelSettings()->RenderSettings();
    const TRenderSettings& last = LastApplicationSettings;
    // Each group of settings maps to the kind of work it invalidates. Filter settings count as a
    // record change, while shadows and gradients only ask for the background. A setting that a
    // renderer starts to read must be compared here too, or changing it will not show in the
    // difference set.
    if (now.SelectUsingFilters != last.SelectUsingFilters || now.MaxFilterUVCount != last.MaxFilterUVCount)
      diff.Include(diRecords);
    if (now.DisplayShadows != last.DisplayShadows || now.DisplayGradients != last.DisplayGradients)
      diff.Include(diRenderBackGround);
    if (now.ShowExpressionError != last.ShowExpressionError || now.NoTilesMessage != last.NoTilesMessage)
      diff.Include(diRenderAlways);
    if (now.SelectionColor.UID != last.SelectionColor.UID || now.SelectionColor.Color != last.SelectionColor.Color ||
        now.SelectionColor.Type != last.SelectionColor.Type)
      diff.Include(diRenderSelection);
  }

  // 12. The item's settings.
  if (!LastSettings) {
    // Before the first AfterRender there are no settings to compare with, so the records count as
    // changed.
    diff.Include(diRecords);
  } else if (Settings) {
    // The current settings are cloned in the same way as LastSettings was, so both sides have the
    // same class coverage. The bits are combined with those found so far; assigning the result of
    // GetDifferences alone would drop the findings of the earlier steps.
    const std::unique_ptr<TDashboardItemSettings> current = CloneSettings();
    diff = TDashboardItemDifferencesSet::FromBits(diff.Bits() | current->GetDifferences(*LastSettings).Bits());
  }
  return diff;
}

// Call it after ComputeDiff, because the callback passed to the filter may only register from then
// on. The result compares with the hash that AfterRender stored, so before the first AfterRender
// it compares with a default hash. Without a table, reader or settings the previous FilterItem is
// kept and judged again, so one must exist by then.
bool TRenderDashboardItem::ResetFilters(bool selectionOnly, bool skipSelectionFilters, const TUID& referenceAttribute) {
  TProfileTiming profile("Reset filters", "Start", ptcRenderDashboardItem, DashboardItemUID());
  TTable* table = Table();
  if (table && ModelReader() && Settings) {
    // Selection filters filter the item unless only the selection is drawn, or the caller skips them;
    // then they do not stand for the item's own filters either, which keep filtering it.
    const bool withoutSelectionFilters = selectionOnly || skipSelectionFilters;
    const TFilterBySelectionFilters bySelection =
        withoutSelectionFilters ? fsfNotFilteredBySelectionFilters : fsfFilteredBySelectionFilters;
    // What the filters read is registered under diRecords, so a later change in it makes
    // ComputeDiff report a record change.
    const TDependencyCallback callback = DependencyCallback[diRecords];
    // A control that shows the chart's colour attribute filters through its clone on that attribute.
    const TModelRoles roles = ModelRolesOf(this);
    const std::vector<TTableItem*> controls =
        Settings->GetActiveFilters(roles, roles, bySelection, withoutSelectionFilters, callback, referenceAttribute);
    FilterItem.Set(TTableItemPropagatedSelectedRecords::Create(*table, bySelection, controls, &table->FHiddenRecords,
                                                               *Settings, callback),
                   CachedReferenceRegistry());
  }
  // Under its one group, as the dashboard's own laps are.
  if (Timings().Running()) Timings().Lap("RenderDashboardItem", "RenderDashboardItem", "After Resetting Filters", "");
  LU_ASSERT_REPORT(FilterItem != nullptr, "t", __LINE__, "Object is nullptr");
  return FilterItem->OutputHash() != LastFilterOutputHash;
}

// The cast picks the copy constructor of the richer class; copying through the base would cut off
// its extra fields. A further settings class needs an override, as changes in fields missing from
// the copy cannot be detected.
std::unique_ptr<TDashboardItemSettings> TRenderDashboardItem::CloneSettings() const {
  if (!Settings) return nullptr;
  if (const auto* previous = dynamic_cast<const TDashboardItemSettingsWithPreviousPeriods*>(Settings))
    return std::make_unique<TDashboardItemSettingsWithPreviousPeriods>(*previous);
  return std::make_unique<TDashboardItemSettings>(*Settings);
}

// Must run after the renderer has finished, since whatever is read here becomes the state that the
// next ComputeDiff treats as unchanged. Without a FilterItem the older filter hash stays.
void TRenderDashboardItem::AfterRender() {
  TProfileTiming profile("After Render", "Start", ptcRenderDashboardItem, DashboardItemUID());
  LastSettings = CloneSettings();
  LastSelectionFilterHashes = SelectionFilterHashes();
  if (ModelReader()) LastColors = ModelSettings()->CatalogueColors();
  TTable* table = Table();
  if (table) {
    table->Initialize();
    LastTableOutputHash = table->FOutputHash;
  }
  if (FilterItem) LastFilterOutputHash = FilterItem->OutputHash();

  profile.Next("Update last attribute IDs");
  UsedAttributeOutputHashes.clear();
  if (table && table->MultiDataSet) {
    for (TTable* other : table->MultiDataSet->GetTables()) {
      // Attributes are recorded only from the item's own table and from global tables.
      if (other != table && !other->IsGlobal()) continue;
      for (int32_t i = 0; i < other->AttributeCount(); ++i) {
        TTableItem* item = other->AttributeAt(i);
        // Asking an item for its output hash can compute it, so attributes that nobody has
        // computed are passed over rather than evaluated just for bookkeeping.
        if (!item || !item->Initialized()) continue;
        const luhash_t output = item->OutputHash();
        // A default value in any of the three hashes keeps the attribute out of the record.
        if (item->InputHash() != luhash_t() && item->CalcSettingsHash() != luhash_t() && output != luhash_t())
          UsedAttributeOutputHashes[item->UID()] = output;
      }
    }
  }

  profile.Next("Add All used attributes");
  // Rebuilt rather than updated, so hashes of items no longer registered disappear. An item
  // registered with hash A that changed to B while rendering is stored as B and does not count as
  // changed next time.
  ExtraUsedAttributeOutputHashes.clear();
  if (ModelReader()) {
    for (const auto& [kind, uids] : ExtraDependencies)
      for (const TUID& uid : uids)
        if (TTableItem* item = ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(uid))
          ExtraUsedAttributeOutputHashes[uid] = item->OutputHash();
  }

  profile.Next("Finalize");
  if (ModelReader()) LastApplicationSettings = ModelSettings()->RenderSettings();
  if (table) {
    // Read at the end, so changes that the render itself made to the record sets do not look like
    // new ones in the next ComputeDiff.
    LastSelectionVersion = table->FSelectedRecords.Version();
    LastFilterVersion = table->FHiddenRecords.Version();
  }
}

void TRenderDashboardItem::WriteNativeParams(TJSONObject& json) {
  ResetExtraUsedAttributeOutputHashes = false;
  TJSONObject native;
  // Used when there are no model settings: opaque blue in ARGB order. The cast below keeps the
  // bits but makes the number signed, so 0xFF0000FF is written as -16776961.
  uint32_t selection = 0xFF0000FFu;
  if (IModelSettings* settings = ModelSettings()) selection = settings->ResolveColor(settings->SelectionColor());
  // The client reads this colour as one ARGB number.
  native.Add("SelectionColor", static_cast<int32_t>(selection));
  json.AddObject("nativeparams", native);
}

// The ordered set lists an attribute once even when it is both used by the definition and
// registered under several kinds.
std::set<TUID> TRenderDashboardItem::AllDependencies() const {
  std::set<TUID> uids(UsedAttributes.begin(), UsedAttributes.end());
  for (const auto& [kind, set] : ExtraDependencies) uids.insert(set.begin(), set.end());
  return uids;
}

void TRenderDashboardItem::AddShownRecords(TRecordSelection& records) {
  // A rendered tree shows the records below its root.
  const TTreeMapNodeConst root = RootNode();
  if (!IsNull(root)) {
    for (const int32_t record : root.TreeLevel->NodeRecords(root.NodeIndex)) AddRecord(records, record);
    return;
  }
  const TTable* table = Table();
  const int32_t count = table ? table->DataCount() : 0;
  if (!FilterItem) {
    // Before the first render there is no record filter: nothing hides a record yet.
    for (int32_t record = 0; record < count; ++record) AddRecord(records, record);
    return;
  }
  // The error state and the visibility scan belong to the filter's computed result, so it has to
  // be initialised before either is read.
  FilterItem->EnsureInitialized();
  // A tree shows nothing of an item with errors; neither does this.
  if (FilterItem->HasErrors()) return;
  FilterItem->VisibilityScan().ForEachVisible(count, [&](int32_t record) { AddRecord(records, record); });
}

// Differs from AddShownRecords in its edge cases: without a filter the list is empty rather than
// holding every record, and neither a rendered tree nor the filter's error state is considered.
std::vector<int32_t> TRenderDashboardItem::FilteredRecordIndexes() {
  std::vector<int32_t> indexes;
  const TTable* table = Table();
  if (!FilterItem || !table) return indexes;
  FilterItem->EnsureInitialized();
  FilterItem->VisibilityScan().ForEachVisible(table->DataCount(), [&](int32_t record) { indexes.push_back(record); });
  return indexes;
}

// Follows the settings to the compare period control, takes its selected range, finds the
// control's attribute in the item's own table and deselects the records whose value lies in that
// range. If any link is absent, the selection is left as it was. The selection must cover the
// item's table, because its indexes are used to read that table's attribute.
void TRenderDashboardItem::RemoveComparePeriodRecords(TRecordSelection& records) {
  if (!Settings || !ModelReader()) return;
  const TDependencyCallback callback = DependencyCallback[diRecords];
  const TModelRoles roles = ModelRolesOf(this);
  const TPreviousPeriodInfo info = Settings->GetNumPeriodPrevious(roles, roles, true, true, callback);
  if (info.type.ToInt() != 1 || !info.comparePeriodFilter) return;
  TFilterPeriod* period = lu::assert_cast<TFilterPeriod>(static_cast<TTableItem*>(info.comparePeriodFilter));
  TTableItemSelectedValueIndexes* selected = period->GetSelectedValueIndexes(callback);
  auto* range = dynamic_cast<TSelectedValueIndexesPeriod*>(selected);
  // A selection that is not held as a period range has no begin and end to test against, so
  // nothing is removed.
  if (!range) return;
  range->EnsureInitialized();
  const TSelectedValueIndexesPeriod::TOutput* output = range->TypedInitializedOutput();
  if (!output || !output->AnySelected) return;
  // With no comparison there is no compare period: the selected records are the ones the item shows.
  const TPeriodState state = period->CurrentState(callback);
  if (!TPeriodArithmetic::HasComparePeriod(state)) return;
  TTableItem* attribute = period->FindFilterAttribute();
  TTable* table = Table();
  TTableItem* inTable = attribute && table ? MatchItemInTable(attribute, {}) : nullptr;
  // The match may lie in another table, whose record numbers would not fit the selection being
  // changed.
  if (!inTable || inTable->Table() != table) return;
  inTable->EnsureInitialized();
  const double start = output->SelectedBegin;
  // A selection of whole days ends after its last day; one with a time of day ends at its end.
  const double end = output->SelectedEnd + (state.HasTimeOfDay ? 0.0 : 1.0);
  for (int32_t record = 0; record < records.Size(); ++record) {
    if (!records.IsSelected(record)) continue;
    const double value = inTable->NumericValueOfRecord(record);
    // The range includes its start and excludes its end. A whole-day selection from 100 to 102
    // gives an end of 103, so 102.75 is removed and 103.0 stays; with a time of day and an end of
    // 102.5, a value of 102.5 stays.
    if (value >= start && value < end) records.Deselect(record);
  }
}

void TRenderDashboardItem::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // There is no loading branch: the reference written below is only ever output, never read back
  // into the object.
  LU_ASSERT(ToFrom.isSaving());
  TTableItem::tofromXML(ToFrom, node);
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("DashelUID"), DashboardItemRef, "DashelUID");
}

void TRenderDashboardItem::ExportPdf(std::string&, TDashboard&, const std::string&, bool, bool, bool) {
  LU_ASSERT_MSG(false, "Only a process graph exports its picture: " + LogName());
}

// Builds a candidate first and lets the table decide whether that one or an already cached one is
// kept. A reused object brings its memory of the last render along, which is what makes
// ComputeDiff useful across calls.
TRenderDashboardItem* CreateRenderDashboardItem(IModelReader* reader, TDashboardItem* item) {
  if (!reader || !item) return nullptr;
  std::unique_ptr<TRenderDashboardItem> render = MakeRenderDashboardItem(reader, item);
  if (!render) return nullptr;
  render->SetUID(TUID::TempId());
  render->TempAttributeFor = taRenderObject;
  render->SetName("RenderObject");
  render->SetDisplayName("RenderObject");
  render->SetAvailability(aaPrivate);
  // Fetched before the move below, which leaves the local pointer empty.
  TTable* table = render->Table();
  // From here on the table owns the object. Use only the returned pointer, which may refer to an
  // earlier render object instead of the one just made, and do not delete it.
  auto* kept = lu::assert_cast<TRenderDashboardItem>(table->AddCacheableTemporaryTableItem(std::move(render)));
  // The record filter stays as long as the render object that reads it is in use.
  if (TTableItemPropagatedSelectedRecords* filter = kept->FilterItem; filter && filter->Table())
    filter->Table()->MarkCacheableTemporaryTableItemAsUsed(filter);
  // An object from the cache may already be initialised and is then returned as it is.
  if (!kept->Initialized()) kept->Initialize();
  return kept;
}

}  // namespace DudizezAzevoz
