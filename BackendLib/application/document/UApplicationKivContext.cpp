/*
 * Answers questions about an application's controls, dashboards, value maps and aggregates by
 * asking the live model objects and reducing what they hold to plain values, UIDs and table items.
 * Control queries receive a general table item, reach its control side and read either its
 * end-user state or one of its selection items. Where a dependency callback is given, it is mostly
 * handed on to the lookup that does the work. Something that is not found generally comes back as
 * null, an empty value or nullopt, so callers have to test the result. A few queries also change
 * the model: they initialize joins, maps or aggregates on demand, and the aggregate ones add
 * hidden temporary items to a table.
 */
#include "application/document/UApplicationKivContext.h"

#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "controls/UControlCheckBox.h"
#include "controls/UControlEditBox.h"
#include "controls/UControlSelector.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateDatePicker.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UFilterComboBox.h"
#include "controls/UFilterDatePicker.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/URecordStates.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "controls/UTableFilterAttribute.h"
#include "controls/UTableItemAvailableValues.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemSelectedRecords.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "lu/assert_cast.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "views/UView.h"

#include <algorithm>
#include <typeinfo>

namespace DudizezAzevoz {

namespace {

// The item has to be a control. Methods that go through here rely on that, while those that only
// use dynamic_cast accept any table item and give a neutral answer for the wrong kind.
TTableItemControl& Control(TTableItem& item) { return *lu::assert_not_null(item.AsControl()); }
const TTableItemControl& Control(const TTableItem& item) { return *lu::assert_not_null(item.AsControl()); }

// The control's end-user state of the kind, initialized; none for another kind.
template <class State>
const typename State::TOutput* StateOutput(TTableItem& control, const TDependencyCallback& callback) {
  // The cast picks the kind: a control without a state and a control with an unrelated state both
  // end as null. Asking for a check box state where the control holds an edit box state therefore
  // gives null, which CheckBoxChecked turns into false.
  auto* state = dynamic_cast<State*>(Control(control).GetEndUserState(callback));
  return state != nullptr ? state->TypedInitializedOutput() : nullptr;
}

}  // namespace

// The first match wins, so a class derived from another one in this list has to be tested before
// its base. Whatever matches none of the tests is reported as a value list, even an item that is
// no control at all.
TKivControlKind TApplicationKivContext::ControlKind(const TTableItem& control) const {
  if (dynamic_cast<const TControlEditBox*>(&control) != nullptr) return TKivControlKind::EditBox;
  if (dynamic_cast<const TControlCheckBox*>(&control) != nullptr) return TKivControlKind::CheckBox;
  if (dynamic_cast<const TFilterDatePicker*>(&control) != nullptr) return TKivControlKind::DatePicker;
  if (dynamic_cast<const TFilterComboBox*>(&control) != nullptr) return TKivControlKind::ComboBox;
  if (dynamic_cast<const TControlSelector*>(&control) != nullptr) return TKivControlKind::Selector;
  if (dynamic_cast<const TFilterRange*>(&control) != nullptr) return TKivControlKind::Range;
  if (dynamic_cast<const TFilterPeriod*>(&control) != nullptr) return TKivControlKind::Period;
  return TKivControlKind::ValueList;
}

// A selector is its own selection. For other controls the selection is a separate item that holds
// the selected records.
TTableItem* TApplicationKivContext::SelectionOf(TTableItem& control, const TDependencyCallback& callback) {
  if (dynamic_cast<const TControlSelector*>(&control) != nullptr) return &control;
  return Control(control).GetSelectedRecords(callback);
}

// Looks among the filters active for the context's dashboard item for one that matches this
// control, so the result can be a different object from the control passed in. A context that
// carries only settings has no item to ask about and gives null.
TTableItem* TApplicationKivContext::EqualActiveSelectionFilter(const TDashboardItemOrSettings& context,
                                                               TTableItem& control, const TDependencyCallback& callback) {
  if (context.Item == nullptr) return nullptr;
  const std::vector<TControlRef>& filters = FApplication.GetActiveSelectionFilters(context.Item, callback);
  return FindControlWithSettings(FApplication.MultiDataSet(), &Control(control), filters);
}

bool TApplicationKivContext::HasAnySelectedValue(TTableItem& control, const TDependencyCallback& callback) {
  return Control(control).HasAnySelectedValue(callback);
}

std::vector<std::string> TApplicationKivContext::SelectedLabels(TTableItem& control, const TDependencyCallback& callback) {
  auto* selector = dynamic_cast<TControlSelector*>(&control);
  if (selector == nullptr) return {};
  // GetSelectedLabels takes no callback, so the dependency on the selector has to be reported
  // here.
  callback(selector->UID());
  return selector->GetSelectedLabels();
}

std::vector<TUID> TApplicationKivContext::SelectedAttributeUIDsFor(TTableItem& control, TTableItem* item,
                                                                   const TDependencyCallback& callback) {
  auto* selector = dynamic_cast<TControlSelector*>(&control);
  if (selector == nullptr) return {};
  callback(selector->UID());
  // Without an item the question is asked about the selector itself.
  return selector->GetSelectedAttributeUIDsFor(item != nullptr ? *item : control);
}

// Gives the state of the records of the given table under the control's selection. The result is
// false, with states left untouched, when the control has no table or no join path links the two
// tables.
bool TApplicationKivContext::FilteredByStates(TTableItem& control, const TTable& table, std::vector<int16_t>& states,
                                              const TDependencyCallback& callback) {
  TTableItemControl& filter = Control(control);
  TTable* controlTable = filter.Table();
  if (controlTable == nullptr) return false;
  TRecordStates carried = RecordStatesForControl(1, filter, true, callback);
  // States on the control's own table already fit the expression's records and need no mapping.
  if (controlTable != &table) {
    const TJoinGraph graph(FApplication.MultiDataSet());
    // Each step maps from its To table to its From table. With the expression on A, the control on
    // C and B between them, the first step has To = C and From = B, the second To = B and From =
    // A.
    const TJoinPath path = graph.ShortestPath(const_cast<TTable*>(&table), controlTable);
    if (path.Steps.empty()) return false;
    // The steps run from the control's table back towards the expression's. A join that nothing has
    // used yet has no records until it initializes.
    for (const TJoinPathStep& step : path.Steps) {
      // A join that is in the middle of initializing must not be started again from here.
      if (!step.From->Initialized() && !step.From->Initializing()) step.From->Initialize();
      // The result is indexed by the records of step.From, which is the To table of the next step.
      // The steps therefore cannot be reordered or skipped.
      carried = MapRecordStatesOverJoin(carried, *step.To, *step.From, step.PathId, RecordStateUnknown);
    }
  }
  states.assign(carried.begin(), carried.end());
  return true;
}

// A control without a selected-values item contains nothing. When nothing is selected the item can
// still accept every value, which is why ExplicitlySelects asks HasAnySelectedValue first.
bool TApplicationKivContext::SelectedValueIndexesContain(TTableItem& control, TValueIndex v,
                                                         const TDependencyCallback& callback) {
  TTableItemSelectedValueIndexes* indexes = Control(control).GetSelectedValueIndexes(callback);
  return indexes != nullptr && indexes->IsValueIndexSelected(v);
}

bool TApplicationKivContext::ExplicitlySelects(TTableItem& control, TValueIndex v,
                                               const TDependencyCallback& callback) {
  // A list with nothing selected lets every value pass, but selects none of them.
  return Control(control).HasAnySelectedValue(callback) && SelectedValueIndexesContain(control, v, callback);
}

TAttributeDataType TApplicationKivContext::ValueDataType(TTableItem& control, const TDependencyCallback& callback) {
  return Control(control).GetValuesDataType(callback);
}

// Zero means either that the control has no available-values item or that the item holds no
// values.
int32_t TApplicationKivContext::AvailableValueCount(TTableItem& control, const TDependencyCallback& callback) {
  TTableItemAvailableValues* values = Control(control).GetAvailableValuesItem(callback);
  return values != nullptr ? values->TypedInitializedOutput()->Count : 0;
}

bool TApplicationKivContext::HasValuesExpression(const TTableItem& control) const {
  return Control(control).InputIsExpression();
}

TTableItem* TApplicationKivContext::FilterAttribute(const TTableItem& control) const {
  return Control(control).FindFilterAttribute();
}

std::string TApplicationKivContext::ValueIndexToString(TTableItem& control, TValueIndex v,
                                                       const TDependencyCallback& callback) {
  return Control(control).ValueIndexToString(v, callback);
}

// An empty text is the answer both for an empty edit box and for a control without an edit box
// state.
std::string TApplicationKivContext::EditBoxText(TTableItem& control, const TDependencyCallback& callback) {
  const auto* output = StateOutput<TEndUserStateEditBox>(control, callback);
  return output != nullptr ? output->Text : std::string();
}

bool TApplicationKivContext::CheckBoxChecked(TTableItem& control, const TDependencyCallback& callback) {
  const auto* output = StateOutput<TEndUserStateCheckBox>(control, callback);
  return output != nullptr && output->Checked;
}

// A control without a date picker state gives 0.0, which a caller cannot tell from a state whose
// date value is 0.
double TApplicationKivContext::DatePickerDate(TTableItem& control, const TDependencyCallback& callback) {
  const auto* output = StateOutput<TEndUserStateDatePicker>(control, callback);
  return output != nullptr ? output->Date.Val() : 0.0;
}

bool TApplicationKivContext::ComboBoxShowsClear(const TTableItem& control) const {
  const auto* combo = dynamic_cast<const TFilterComboBox*>(&control);
  return combo != nullptr && combo->FShowClear;
}

TKivRangeSelection TApplicationKivContext::RangeSelection(TTableItem& control, const TDependencyCallback& callback) {
  const auto* output = StateOutput<TEndUserStateRange>(control, callback);
  if (output == nullptr) return {};
  // The values are matched by position, so the members of TKivRangeSelection have to stay in the
  // order minimum, maximum, end included.
  return {output->State.Min, output->State.Max, output->State.IncludeEnd};
}

// Joins two sources: the end-user state tells what was chosen, and the selected-indexes item tells
// which value indexes that choice covers. Either can be absent, and its members then keep their
// defaults.
TKivPeriodSelection TApplicationKivContext::PeriodSelection(TTableItem& control, const TDependencyCallback& callback) {
  TKivPeriodSelection period;
  if (const auto* output = StateOutput<TEndUserStatePeriod>(control, callback)) {
    period.Selected = output->State.AnySelected();
    // With a time of day the end is a moment that no longer belongs to the period; without one the
    // end still belongs to it.
    period.EndExclusive = output->State.HasTimeOfDay;
    // Only whether a comparison is set is passed on, not which kind.
    period.CompareRange = output->State.CompareRange != crNone;
  }
  // The cast also takes a null result, so a control without a period selection simply skips the
  // index bounds.
  auto* indexes = dynamic_cast<TSelectedValueIndexesPeriod*>(Control(control).GetSelectedValueIndexes(callback));
  if (indexes != nullptr) {
    const auto* output = indexes->TypedInitializedOutput();
    period.CurrentBegin = output->SelectedBegin;
    period.CurrentEnd = output->SelectedEnd;
    period.CompareBegin = output->CompareRangeBegin;
    period.CompareEnd = output->CompareRangeEnd;
  }
  return period;
}

bool TApplicationKivContext::TableHasFilteringControls(const TTable& table) {
  // The const_cast is there because GetFilteringControls takes a mutable table.
  return !GetFilteringControls(const_cast<TTable&>(table)).empty();
}

std::vector<TUID> TApplicationKivContext::FilteringControlUIDs(const TTable& table) {
  std::vector<TUID> uids;
  for (const TTableItemControl* control : GetFilteringControls(const_cast<TTable&>(table))) uids.push_back(control->UID());
  return uids;
}

// The namespace has to be written out: inside the class the plain name finds the member
// FilterAttribute, which takes a control, and hides the free function for tables.
TTableItem& TApplicationKivContext::TableFilterAttribute(TTable& table) { return *DudizezAzevoz::FilterAttribute(table); }

std::string TApplicationKivContext::ApplicationName() const {
  // A name set on the application wins over the one derived from its file.
  if (!FApplication.ApplicationName.empty()) return FApplication.ApplicationName;
  return ExtractFileBaseName(FApplication.GetFileName());
}

std::optional<TUID> TApplicationKivContext::CurrentDashboard(const TDependencyCallback&) {
  const TDashboard* dashboard = FApplication.NavInfo().FDashboards.ActiveDashboard;
  if (dashboard == nullptr) return std::nullopt;
  return dashboard->UID();
}

bool TApplicationKivContext::DashboardExists(const TUID& uid) const {
  return FApplication.NavInfo().FindDashboard(uid) != nullptr;
}

std::optional<std::string> TApplicationKivContext::DashboardName(const TUID& uid) const {
  const TDashboard* dashboard = FApplication.NavInfo().FindDashboard(uid);
  // nullopt marks an unknown dashboard and keeps it apart from a dashboard whose name is empty.
  if (dashboard == nullptr) return std::nullopt;
  return dashboard->InternalName;
}

std::optional<TUID> TApplicationKivContext::FindDashboardByName(const std::string& name) const {
  const TDashboard* dashboard = FApplication.NavInfo().FDashboards.FindDashboardByName(name);
  if (dashboard == nullptr) return std::nullopt;
  return dashboard->UID();
}

bool TApplicationKivContext::DashboardItemExists(const TUID& uid) const {
  return FApplication.NavInfo().FindDashboardItem(uid) != nullptr;
}

std::optional<TUID> TApplicationKivContext::FindDashboardItemByName(const std::string& name) const {
  // Without this test an empty name could match an item that has no name.
  if (name.empty()) return std::nullopt;
  const TDashboardItem* item = FApplication.NavInfo().FindDashboardItemByName(name);
  if (item == nullptr) return std::nullopt;
  return item->UID();
}

std::vector<std::string> TApplicationKivContext::DashboardPath(const TUID& dashboard,
                                                               const TDependencyCallback& callback) {
  return FApplication.NavInfo().GetDashboardPathParts(dashboard, false, callback);
}

// An unknown dashboard gives the same empty list as one without visible items; DashboardExists
// tells them apart.
std::vector<TUID> TApplicationKivContext::VisibleDashboardItems(const TUID& dashboard) {
  std::vector<TUID> uids;
  if (const TDashboard* found = FApplication.NavInfo().FindDashboard(dashboard))
    for (const TDashboardItem* item : found->GetDashboardItems(true)) uids.push_back(item->UID());
  return uids;
}

// The empty UID covers several cases: no such item, an item that is not a plain chart, a custom
// size method, or no size attribute set.
TUID TApplicationKivContext::ChartSizeAttributeUID(const TUID& uid) const {
  const TDashboardItem* item = FApplication.NavInfo().FindDashboardItem(uid);
  // Exactly a chart item: the kinds derived from it size their nodes in their own ways.
  if (item == nullptr || typeid(*item) != typeid(TDashboardItemView)) return {};
  // The typeid test has settled the exact type, so the static_cast needs no check of its own.
  const TViewSettings& settings = static_cast<const TDashboardItemView*>(item)->FView->Settings;
  // With a custom size the attribute is not reported, even when one is still stored in the
  // settings.
  if (settings.UserSizeMethod == usersizeCustom) return {};
  return settings.UserSizeAttribute.UID;
}

// Gives the shortest name that tells the item apart across dashboards. If "Chart1" exists on
// "Sales" and on "Stock", named reaches 2 and the item on "Sales" becomes "Sales.Chart1"; if the
// ID occurs once, the result is just "Chart1".
std::string TApplicationKivContext::DashboardItemReferenceName(const TUID& uid) const {
  const TNavInfo& nav = FApplication.NavInfo();
  const TDashboardItem* item = nav.FindDashboardItem(uid);
  if (item == nullptr) return {};
  int32_t named = 0;
  const TDashboard* owner = nullptr;
  // The walk goes on after the owner is found, because another item with the same ID can sit on
  // any dashboard.
  for (const std::unique_ptr<TDashboard>& dashboard : nav.FDashboards) {
    if (dashboard->FindDashboardItem(uid) != nullptr) owner = dashboard.get();
    // The item itself is counted too, which is why only a count above 1 means a clash.
    for (const TDashboardItem* other : dashboard->GetDashboardItems(false)) named += other->ID == item->ID ? 1 : 0;
  }
  return named > 1 && owner != nullptr ? owner->InternalName + "." + item->ID : item->ID;
}

TUID TApplicationKivContext::DashboardItemUID(const TDashboardItem& item) const { return item.UID(); }

std::string TApplicationKivContext::DashboardItemName(const TDashboardItem& item) const { return item.Name; }

// The pointer leads into the item's own view: writing through it changes the item, and it is valid
// no longer than that view. Kinds derived from the chart item are accepted here, unlike in
// ChartSizeAttributeUID.
TViewSettings* TApplicationKivContext::ViewSettingsOf(TDashboardItem& item) const {
  auto* view = dynamic_cast<TDashboardItemView*>(&item);
  return view != nullptr && view->FView ? &view->FView->Settings : nullptr;
}

std::string TApplicationKivContext::Translate(const std::string& text,
                                              const std::map<std::string, std::string>& placeholders,
                                              const TDependencyCallback& callback) {
  TCore* core = FApplication.Core();
  // The locale is looked up before the core is tested, so the callback is handed over even when
  // the text comes back untranslated.
  TTableItemLocale* locale = FApplication.GetTableItemLocale(callback);
  // Without a core the text is returned as it came, with its placeholders not filled in.
  if (core == nullptr) return text;
  return core->Translate(text, locale, placeholders);
}

// Collects the filters and previous-period settings that hold for the context, has the compare
// period resolved from them, and keeps only the filter that the resolution names.
TTableItem* TApplicationKivContext::ComparePeriodFilter(const TDashboardItemOrSettings& context, TTable* table,
                                                        bool skipWhenNone, const TDependencyCallback& callback) {
  const bool active = context.Item != nullptr && FApplication.IsActiveDashboardItem(context.Item->UID(), callback);
  // An item's own settings are read now: a context copied at a render misses the filters put on the
  // dashboard since.
  const TDashboardItemSettings* own = context.Item != nullptr ? context.Item->GetSettingsConst() : nullptr;
  TDashboardItemFilters filters = own != nullptr ? TDashboardItemFilters::FromSettings(*own, context.Item->GetTable()) : context.Filters;
  // Previous-period values given with the context override the item's own, while the filter list
  // stays the freshly read one. If the item is set to 1 previous period and the context gives 3,
  // the resolution runs with 3 over the item's present filters.
  if (own != nullptr && context.PreviousPeriodsGiven) {
    filters.PeriodPreviousType = context.Filters.PeriodPreviousType;
    filters.NumPeriodPrevious = context.Filters.NumPeriodPrevious;
  }
  const TPreviousPeriodInfo info = TDashboardItemSettings::ResolveComparePeriod(
      FApplication, FApplication, active, skipWhenNone, callback, filters.ActiveFilterList, filters.PeriodPreviousType,
      filters.NumPeriodPrevious, table);
  return info.comparePeriodFilter;
}

namespace {

// The data type in which a map's groups name their values: that of its input, text without one.
TAttributeDataType MapInputType(TAttributeMap& map) {
  // A map without an input attribute has no type to ask for, so its groups are named as text.
  const TTableItem* input = map.ClusterEngine().MapAttribute();
  return input != nullptr ? input->DataType() : TAttributeDataType(adtString);
}

// These two keys stand for the null group and the error group and are not values of the map's
// input.
bool IsReservedMapKey(const std::string& key) { return key == NullClusterMarker || key == ErrorClusterMarker; }

// Hands a hidden copy made for applyaggregate to the table's cacheable temporary items and gives the
// one the table keeps (an equal one it holds already), initialized.
TTableItem* KeepAggregateCopy(TTable& table, std::unique_ptr<TTableItem> copy) {
  // The copy gets a UID of its own, so it cannot be taken for the item it was made from. All marks
  // are set before the hand-over, because afterwards the copy belongs to the table.
  copy->SetUID(TUID::TempId());
  copy->TempAttributeFor = taApplyAggregate;
  copy->FAvailability = aaHidden;
  // The table may answer with an equal item from an earlier call, so only the returned pointer may
  // be used from here on.
  TTableItem* kept = table.AddCacheableTemporaryTableItem(std::move(copy));
  // An item kept from an earlier call can already be initialized, or be in the middle of it; only
  // the remaining case needs the work.
  if (kept != nullptr && !kept->Initialized() && !kept->Initializing()) kept->Initialize();
  return kept;
}

}  // namespace

bool TApplicationKivContext::IsValueMap(const TTableItem& item) const {
  return dynamic_cast<const TAttributeMap*>(&item) != nullptr;
}

bool TApplicationKivContext::IsBinAttribute(const TTableItem& item) const {
  return dynamic_cast<const TAttributeBin*>(&item) != nullptr;
}

std::string TApplicationKivContext::BinLabel(TTableItem& bin, TValueIndex valueIndex) {
  // The item has to be a bin attribute, which IsBinAttribute can tell beforehand.
  return lu::assert_cast<TAttributeBin>(&bin)->BinDisplayText(valueIndex);
}

// Finds the group that a key text falls into and gives its display name. Both an item that is no
// map and a key without a group give nullopt.
std::optional<std::string> TApplicationKivContext::MapGroupName(TTableItem& item, const std::string& key,
                                                                const TFormatSettings* format) {
  auto* map = dynamic_cast<TAttributeMap*>(&item);
  if (map == nullptr) return std::nullopt;
  const TFormatSettings& written = format != nullptr ? *format : StandardFormatSettings;
  // The reserved keys are stored texts in no format of the input's data type.
  const TFormatSettings& read = IsReservedMapKey(key) ? StandardFormatSettings : written;
  // The key is parsed with one format and the name is written with another, which differ only for
  // the reserved keys. With a decimal comma in the given format, "1,5" is read as one and a half,
  // and numbers in the group's name get a comma as well.
  const TCluster* group = map->FindCategoryOfText(key, read);
  if (group == nullptr) return std::nullopt;
  return group->GetName(MapInputType(*map), written);
}

std::vector<TKivMapGroup> TApplicationKivContext::MapTextGroups(TTableItem& item, const TFormatSettings* format) {
  std::vector<TKivMapGroup> groups;
  auto* map = dynamic_cast<TAttributeMap*>(&item);
  if (map == nullptr) return groups;
  // The groups are read from the cluster engine below, so the map is initialized first, unless
  // that is already under way.
  if (!map->Initialized() && !map->Initializing()) map->Initialize();
  const TFormatSettings& written = format != nullptr ? *format : StandardFormatSettings;
  const TAttributeDataType type = MapInputType(*map);
  TClusterEngine& engine = map->ClusterEngine();
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    const auto* texts = dynamic_cast<const TStringsTypeCluster*>(engine.Clusters(i));
    // Groups that are not defined by a list of strings are left out. A position in the result is
    // therefore not a cluster index.
    if (texts == nullptr) continue;
    groups.push_back({texts->GetName(type, written), texts->FUniqueStringsInCluster.Strings()});
  }
  return groups;
}

// Tells whether the item, or the item at the far end of its joins, is an aggregate, and if so
// whether applyaggregate may use it.
TKivAggregateUse TApplicationKivContext::AggregateUse(const TTableItem& item) const {
  const TTableItem* origin = &item;
  // A join shows the aggregate of its source table through an item of its own, which has its values;
  // joins of joins are followed, a broken chain that loops no further than a bounded number of steps.
  constexpr int32_t MaxJoinSteps = 100;
  // For an aggregate on A shown in join B and again in join C, the first step goes from C to B,
  // the second from B to A, and the third stops because the item on A is no join item.
  for (int32_t step = 0; step < MaxJoinSteps; ++step) {
    const auto* join = dynamic_cast<const TTableItemJoin*>(origin);
    const TTableItem* original = join != nullptr ? join->FoundOriginal() : nullptr;
    // A join whose original is not found ends the walk at the join item itself, which the cast
    // below then judges.
    if (original == nullptr) break;
    origin = original;
  }
  const auto* aggregate = dynamic_cast<const TAttributeAggregate*>(origin);
  if (aggregate == nullptr) return TKivAggregateUse::NotAggregate;
  return aggregate->CanBeUsedInApplyAggregate ? TKivAggregateUse::Enabled : TKivAggregateUse::NotEnabled;
}

// Makes a copy of the aggregate that is computed over the given records only, and returns the item
// the table keeps for it. The records are numbered in the item's own table. Null means that the
// item is neither an aggregate nor a join item leading to one, or that a table, path map or
// original is missing.
TTableItem* TApplicationKivContext::AggregateOverRecords(TTableItem& item, const std::vector<int32_t>& records) {
  // A join shows the aggregate through an item of its own: the aggregate is taken over the source
  // records the shown join records come from, and shown along the same path.
  if (auto* joined = dynamic_cast<TTableItemJoin*>(&item)) {
    const TMemoryMappedFileArray<int32_t>* map = joined->FPathMap;
    TTableItem* original = joined->FoundOriginal();
    TTable* join = joined->Table();
    if (map == nullptr || original == nullptr || join == nullptr) return nullptr;
    std::vector<int32_t> sources;
    for (const int32_t record : records) {
      // Drops records outside the path map and records whose entry is negative, which have no
      // source record.
      if (record >= 0 && static_cast<uint64_t>(record) < map->size() && (*map)[static_cast<uint64_t>(record)] >= 0)
        sources.push_back((*map)[static_cast<uint64_t>(record)]);
    }
    // Several join records can come from one source record, which must count once. Records 0, 1
    // and 2 that map to 5, 3 and 5 become 3 and 5. The sort has to come first, because std::unique
    // removes only neighbouring duplicates.
    std::sort(sources.begin(), sources.end());
    sources.erase(std::unique(sources.begin(), sources.end()), sources.end());
    // The original can be a join item as well; each level of the recursion translates the records
    // by one join.
    TTableItem* copy = AggregateOverRecords(*original, sources);
    if (copy == nullptr) return nullptr;
    auto shown = std::make_unique<TTableItemJoin>(join);
    // The whole reference is copied first and then only its UID and name are pointed at the copy,
    // so the rest of the original link stays as it was.
    shown->OriginalAttribute = joined->OriginalAttribute;
    shown->OriginalAttribute.Attribute.UID = copy->UID();
    shown->OriginalAttribute.Attribute.Name = copy->Name();
    // The path map is shared through the pointer, not copied, so it has to live as long as the new
    // item uses it.
    shown->FPathMap = map;
    return KeepAggregateCopy(*join, std::move(shown));
  }
  auto* aggregate = dynamic_cast<TAttributeAggregate*>(&item);
  TTable* table = item.Table();
  if (aggregate == nullptr || table == nullptr) return nullptr;
  if (!aggregate->Initialized() && !aggregate->Initializing()) aggregate->Initialize();
  std::unique_ptr<TTableItem> copy = aggregate->CreateNewOfSameType(false);
  // The static_cast relies on CreateNewOfSameType giving an object of the aggregate's own class.
  auto& typed = static_cast<TAttributeAggregate&>(*copy);
  // The copy's view is the aggregate's: copies over the same records are then equal items.
  typed.ViewForTree->FUID = aggregate->ViewForTree->FUID;
  // The name is the same for every set of records; what sets two copies apart is the record
  // selection below.
  typed.SetName(aggregate->Name() + " over shown records");
  typed.FDisplayName = typed.Name();
  auto selection = std::make_unique<TRecordSelection>(table);
  for (const int32_t record : records) selection->Select(record);
  // The selection has to be in place before KeepAggregateCopy, which may initialize the item and
  // with that compute its values.
  typed.ReUseFilteredRecords = std::move(selection);
  return KeepAggregateCopy(*table, std::move(copy));
}

}  // namespace DudizezAzevoz
