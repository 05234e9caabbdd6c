// The end user's filters: controls the application makes from a description, finds again and
// duplicates, and selections made in charts.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeBin.h"
#include "controls/UEndUserStateProcess.h"
#include "controls/UEndUserStateRange.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterRange.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableItemJoin.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Compares UIDs only, so an entry matches even when its control can no longer be resolved.
bool Lists(const std::vector<TControlRef>& list, const TUID& uid) {
  return std::ranges::any_of(list, [&](const TControlRef& entry) { return entry.UID == uid; });
}

// The text becomes part of a new control's name; a value outside the three kinds throws.
std::string UserFilterTypeName(TUserFilterType type) {
  switch (type.ToInt()) {
    case ufNormal:
      return "Normal";
    case ufFiltered:
      return "Filtered";
    case ufSelection:
      return "Selection";
    default:
      throw lu::exception("Invalid enum value.");
  }
}

// Null for an unknown UID, an item that does not resolve, or one that is no control. It resolves
// exactly as FindMatchingControl does, so the pointers gathered here can be compared with the ones
// found there.
TTableItemControl* ControlOfUID(TMultiDataSet& dataSet, const TUID& uid) {
  TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
  return resolved != nullptr ? resolved->AsControl() : nullptr;
}

// adtTime is left out on purpose of the period filter: CreateControlFromSettings sorts times
// inverted like dates, but chooses their control by the later branches.
bool IsDateType(TAttributeDataType type) { return type == adtDateTime || type == adtDate; }

}  // namespace

// Goes once through the table of item, in attribute order, and keeps the best control so far whose
// settings equal the wanted ones. Later matches may displace earlier ones, so the order of the
// tests below decides which control is returned; null when nothing fits.
TTableItemControl* FindMatchingControl(TTableItem* item, const TUserFilterSettings& settings, const TDashboard* dashboard,
                                       const std::set<const TTableItemControl*>& dashboardFilters,
                                       const std::vector<TControlRef>& userFilters,
                                       const std::vector<TControlRef>& selectionFilters,
                                       const TDependencyCallback& callback) {
  if (item == nullptr || item->Table() == nullptr) return nullptr;
  // The reference is rebuilt from the item's UID alone, so whatever else the caller's reference
  // carried takes no part in the comparison of settings. It also lets the caller search for
  // another item than the one the settings name, as the walk along the joins does.
  TUserFilterSettings wanted = settings;
  wanted.AttributeName = TTableItemRef{};
  wanted.AttributeName.UID = item->UID();
  TTableItemControl* candidate = nullptr;
  bool candidateInDashboard = false;
  for (TTableItem* attribute : item->Table()->GetAttributes()) {
    TTableItem* resolved = attribute->ResolveForTable(0, nullptr);
    TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
    if (control == nullptr) continue;
    // Without a dashboard every control counts as belonging to it, which makes each one eligible
    // below.
    const bool inDashboard = dashboard == nullptr || dashboardFilters.contains(control);
    // A control of the dashboard is preferred over any that is not.
    if (!dashboardFilters.contains(control) && candidate != nullptr && candidateInDashboard && dashboard != nullptr)
      continue;
    // A normal control that is neither marked as a user filter nor part of the dashboard is not
    // taken over.
    const bool eligible = control->FUserFilterKind != ufNormal || control->FIsUserFilter || inDashboard;
    // The first match needs no preference. After it, a normal control outside the dashboard is
    // considered only when a normal one is asked for.
    const bool preferable = candidate == nullptr || settings.Type == ufNormal || control->FUserFilterKind != ufNormal ||
                            inDashboard;
    if (!eligible || !preferable) continue;
    if (!(control->GetUserFilterSettings() == wanted)) continue;
    // A control already in use as a user filter or selection filter is accepted as the first
    // match, but does not displace a candidate found before it.
    if (candidate != nullptr && (Lists(userFilters, control->UID()) || Lists(selectionFilters, control->UID())))
      continue;
    // Asked after the other tests, so the callback is handed on only for controls that match in
    // everything else.
    if (!control->IsEnabled(callback)) continue;
    // A temporary control never displaces a candidate, a permanent one does: temporary then
    // permanent gives the second, permanent then temporary keeps the first, and of two permanent
    // ones the later wins.
    if (candidate == nullptr || control->TempAttributeFor == taNone) {
      candidate = control;
      candidateInDashboard = inDashboard;
    }
  }
  return candidate;
}

// Settles the settings, picks the control's class, fills in the common fields and only then hands
// the control to the table. The class follows from the first branch that fits: graph settings, an
// explicit type name, a date, a number range, a list, a search box. Returns null when the
// attribute does not exist. The control is not entered in the user filters here; that is left to
// the caller.
TTableItemControl* TApplication::CreateControlFromSettings(TUserFilterSettings settings, TDashboard* dashboard,
                                                           const TDependencyCallback& callback, const TUID& newUID) {
  // A selection takes over the settings of a filter that already exists for the attribute, so that
  // both use the same attribute and kind of control. The search passes create as false, which
  // keeps FindOrCreateControl from calling back into this method.
  if (settings.Type == ufSelection) {
    bool found = false;
    // There is no early exit: when both kinds have a match, the normal control's settings are the
    // ones used. The second probe starts from what the first one found.
    for (const TUserFilterType type : {TUserFilterType(ufFiltered), TUserFilterType(ufNormal)}) {
      TUserFilterSettings probe = settings;
      probe.Type = type;
      if (TTableItemControl* existing = FindOrCreateControl(probe, false, dashboard, callback)) {
        const TUserFilterSettings own = existing->GetUserFilterSettings();
        settings = own;
        // The settings taken over carry the type of the control they came from, so the type has to
        // be set back.
        settings.Type = ufSelection;
        found = true;
      }
    }
    // SearchedForControl is set by FindOrCreateControl when it met neither a control nor an
    // offered attribute. The filter then goes on the item that the named attribute resolves to, or
    // on the attribute itself when it resolves to none.
    if (!found && settings.SearchedForControl) {
      TTableItem* named = lu::assert_not_null(FMultiDataSet->GetAttributeByUIDNoCreate(settings.AttributeName.UID));
      TTableItem* resolved = named->ResolveForTable(0, nullptr);
      settings.AttributeName.UID = resolved != nullptr ? resolved->UID() : named->UID();
    }
  }
  // The new UID must be free, because the control becomes an attribute of the same data set.
  LU_ASSERT(FMultiDataSet->GetAttributeByUIDNoCreate(newUID) == nullptr);
  TTableItem* attribute = FMultiDataSet->GetAttributeByUIDNoCreate(settings.AttributeName.UID);
  if (attribute == nullptr) return nullptr;
  attribute->EnsureInitialized();
  const TAttributeDataType dataType = attribute->DataType();
  TTable* table = attribute->Table();
  std::unique_ptr<TTableItemControl> control;
  if (settings.GraphSettings.has_value()) {
    LU_ASSERT(settings.ControlTypeName == std::optional<std::string>("LUProcessFilter"));
    LU_ASSERT(settings.AttributeName.UID == settings.GraphSettings->EventLogSettings.CaseId.UID);
    control = std::make_unique<TFilterProcess>(settings.GraphSettings->GetTable(*FMultiDataSet));
  } else if (settings.ControlTypeName.has_value()) {
    // A process filter cannot be made by name alone, since it needs the graph settings that the
    // first branch requires.
    LU_ASSERT(*settings.ControlTypeName != "LUProcessFilter");
    std::unique_ptr<TTableItem> made = CreateTableItemByTypeName(*settings.ControlTypeName, table);
    LU_ASSERT(made != nullptr && made->AsControl() != nullptr);
    // AsControl was checked before the release; a null result after it would leave the item
    // without an owner.
    control.reset(made.release()->AsControl());
  } else if (IsDateType(dataType) && settings.AcceptedControlKinds != 2) {
    // Dates come before the numeric test, so they get a period filter whatever the type or
    // PreferRange says, unless AcceptedControlKinds is 2.
    control = std::make_unique<TFilterPeriod>(table);
  } else if ((settings.Type == ufNormal || settings.PreferRange) && Settings.UserFilterEnableRangeSlider &&
             dataType.ToInt() >= adtInteger && dataType.ToInt() <= adtPercentage) {
    // The type test relies on the enumeration's order from adtInteger to adtPercentage; a type
    // inserted between them would get a range filter too. Filtered and selection controls get here
    // only with PreferRange.
    control = std::make_unique<TFilterRange>(table);
  } else if (attribute->UniqueValueCount() < 50000 || settings.Type != ufNormal) {
    // The limit holds for normal controls only: 49999 different values give a list box, 50000 a
    // search box. The other types get a list box at any count.
    control = std::make_unique<TFilterListBox>(table);
  } else {
    control = std::make_unique<TFilterSearchBox>(table);
  }
  const bool processFilter = dynamic_cast<TFilterProcess*>(control.get()) != nullptr;
  if (!processFilter && (IsDateType(dataType) || dataType == adtTime)) control->FInvertSort = true;
  control->SetUID(newUID);
  control->FAttributeName = TTableItemRef{};
  control->FAttributeName.UID = attribute->UID();
  control->SetDisplayName(attribute->DisplayName());
  control->SetName("UserControl_" + UserFilterTypeName(settings.Type) + "_" + attribute->Name());
  control->FIsUserFilter = true;
  control->TempAttributeFor = taUserFilter;
  control->FUserFilterKind = settings.Type;
  if (settings.FilterExpression.has_value()) control->setFilterExpression(settings.FilterExpression->Text());
  // The table owns the control from here on and the local pointer is empty, so what follows works
  // on the returned one.
  auto* added = lu::assert_not_null(table->AddAttribute(std::move(control), false, false)->AsControl());
  // GraphSettings can be dereferenced here: a process filter is made from them, and its type name
  // is refused in the branch without them.
  if (auto* process = dynamic_cast<TFilterProcess*>(added)) {
    process->FGraphSettings.Assign(*settings.GraphSettings);
    process->FSliderType = SliderTypeOfCore(Core());
    TEndUserStateProcess* state = process->EndUserState(callback);
    // Works on a copy of the initialised state and sets it back as a whole. Activities that the
    // settings leave out keep their initial values, while a missing filter type or inversion falls
    // back to "goes through any" and not inverted.
    TProcessFilterState value = state->TypedInitializedOutput()->State;
    value.FilterType = settings.ProcessFilterType.value_or(pftGoesThroughAny);
    value.Not = settings.Inverse.value_or(false);
    if (settings.ActivityStart.has_value()) value.Activity1 = *settings.ActivityStart;
    if (settings.ActivityEnd.has_value()) value.Activity2 = *settings.ActivityEnd;
    state->setEndUserState(value);
  }
  return added;
}

// Collects the controls used by the dashboard, searches for a match and creates one only as a last
// step and only with create set. A match is returned whatever create says.
TTableItemControl* TApplication::FindOrCreateControl(TUserFilterSettings settings, bool create, TDashboard* dashboard,
                                                     const TDependencyCallback& callback) {
  std::set<const TTableItemControl*> dashboardFilters;
  // Both the active and the user filters of the dashboard's items count. Entries that no longer
  // lead to a control are passed over.
  if (dashboard != nullptr)
    for (const TDashboardItemSettings* itemSettings : dashboard->GetItemSettings(false))
      for (const std::vector<TControlRef>* list : {&itemSettings->ActiveFiltersList, &itemSettings->UserFiltersList})
        for (const TControlRef& entry : *list)
          if (TTableItemControl* control = ControlOfUID(*FMultiDataSet, entry.UID)) dashboardFilters.insert(control);
  const std::vector<TControlRef>& selection = GetTableItemSelectionFilters(NoDependencyTracking)->FInput;
  TTableItemControl* found = nullptr;
  TTableItem* viewerAttribute = nullptr;
  TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(settings.AttributeName.UID);
  // True when the attribute's own table lists it among its viewer attributes; an item without a
  // table is not offered.
  const auto offered = [](TTableItem* candidate) {
    const TTable* table = candidate->Table();
    return table != nullptr && std::ranges::any_of(table->FViewerAttributesList,
                                                   [&](const auto& entry) { return entry.first == candidate->UID(); });
  };
  if (settings.GraphSettings.has_value()) {
    // A process filter is only looked for; no viewer attribute is noted for it.
    found = FindMatchingControl(item, settings, dashboard, dashboardFilters, UserFilters, selection, callback);
  } else {
    // Along the joins towards the attribute they read, until a control or an offered attribute is met.
    std::set<const TTableItem*> visited;
    // The visited set ends the walk if joins lead back to an item already seen. For a join J that
    // reads attribute B, J's table is searched first and B's only when J has no control and is not
    // offered itself.
    while (item != nullptr && visited.insert(item).second) {
      found = FindMatchingControl(item, settings, dashboard, dashboardFilters, UserFilters, selection, callback);
      if (found != nullptr) break;
      if (viewerAttribute == nullptr && offered(item)) viewerAttribute = item;
      auto* join = dynamic_cast<TTableItemJoin*>(item);
      // An offered attribute ends the walk, so a control further along the joins is not looked
      // for.
      if (join == nullptr || viewerAttribute != nullptr) break;
      item = join->GetOriginalAttribute();
    }
  }
  if (found != nullptr) {
    // A normal control taken for another purpose is marked with that kind, which makes it eligible
    // in later searches outside its dashboard as well.
    if (found->FUserFilterKind == ufNormal) found->FUserFilterKind = settings.Type;
    return found;
  }
  // Without an offered attribute a normal filter is refused, while the other types fall back to
  // the attribute asked for. If that does not exist the method throws, even with create false.
  if (viewerAttribute == nullptr) {
    if (settings.Type == ufNormal) return nullptr;
    settings.SearchedForControl = true;
    viewerAttribute = FMultiDataSet->GetAttributeByUIDNoCreate(settings.AttributeName.UID);
    if (viewerAttribute == nullptr) throw lu::exception("Object is nullptr");
  }
  if (!create) return nullptr;
  // The filter is made for the attribute where the walk ended, which may be the source of a join
  // and not the one first named.
  settings.AttributeName = TTableItemRef{};
  settings.AttributeName.UID = viewerAttribute->UID();
  return CreateControlFromSettings(settings, dashboard, callback, TUID::CreateUnique());
}

// Mode 0 lets a missing control be created; with another mode only an existing one is used and
// null means there was none. The mode is passed on to AddUserFilter.
TTableItemControl* TApplication::AddUserFilterControl(TUserFilterSettings settings, int32_t mode,
                                                      TDashboard* dashboard, const TDependencyCallback& callback) {
  // Kept aside because settings is moved from in the next statement.
  const TUserFilterType type = settings.Type;
  TTableItemControl* control = FindOrCreateControl(std::move(settings), mode == 0, dashboard, callback);
  if (control == nullptr) return nullptr;
  // A filtered control that already stands in the filters header of one of the dashboard's items
  // is returned without being added to the user filters.
  if (type == ufFiltered && dashboard != nullptr)
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels)
      if (Lists(item->FiltersHeader.FiltersList, control->UID())) return control;
  AddUserFilter(*control, mode);
  return control;
}

// The copy is found by equal settings, so it may be a control that existed before and not a new
// one. Callers set its selected values themselves; only the range's end flag is carried over here.
TTableItemControl* TApplication::DuplicateControl(TTableItemControl& control, TUserFilterType type, int32_t mode) {
  TUserFilterSettings settings = control.GetUserFilterSettings();
  settings.Type = type;
  TTableItemControl* copy =
      AddUserFilterControl(std::move(settings), mode, FNavInfo->FDashboards.ActiveDashboard, NoDependencyTracking);
  auto* source = dynamic_cast<TFilterRange*>(&control);
  // A null copy gives a null target, so the case without a control passes through to the return.
  auto* target = dynamic_cast<TFilterRange*>(copy);
  // The range state's first flag tells whether its end value is selected too, which is what keeps
  // a range over whole numbers discrete.
  if (source != nullptr && target != nullptr)
    target->SetIncludeEnd(source->EndUserState(NoDependencyTracking)->TypedInitializedOutput()->State.IncludeEnd);
  return copy;
}

// Turns the chosen value indexes of an attribute into the selected values of its selection filter.
// A period or range filter spans everything from the lowest to the highest index, gaps included; a
// list box takes exactly the chosen ones. For a bin the filter goes on the binned attribute where
// it can be reached, so bounds have to be worked out from the bin limits.
TTableItemControl* TApplication::CreateSelectionFilter(TDashboardItem* item, TTableItem* attribute,
                                                       const std::vector<int32_t>& indexes,
                                                       const TDependencyCallback& callback, bool extend,
                                                       bool continuous) {
  LU_ASSERT_REPORT(!indexes.empty(), "!indexes.empty()", __LINE__, "Empty selections are not allowed");
  lu::assert_not_null(attribute);
  // The indexes may come in any order. The list is known not to be empty, so both iterators can be
  // dereferenced.
  const auto [loAt, hiAt] = std::ranges::minmax_element(indexes);
  const int32_t lo = *loAt;
  const int32_t hi = *hiAt;
  const TDashboardItemSettings* itemSettings = item != nullptr ? item->GetSettingsConst() : nullptr;
  TTable* table = itemSettings != nullptr ? FMultiDataSet->GetTableByUID(itemSettings->TableName.UID) : nullptr;
  if (table == nullptr) table = FMultiDataSet->GetGlobalTable();
  TTableItem* effective = attribute;
  auto* bin = dynamic_cast<TAttributeBin*>(attribute);
  bool rest = false;
  if (bin != nullptr) {
    bin->EnsureInitialized();
    const TTableItemRef input = bin->InputAttributeRef();
    TTableItem* inputItem = FMultiDataSet->GetAttributeByUIDNoCreate(input.UID);
    // The input attribute is used when it lies in the item's table or a global one, or when the
    // reference is broken. Otherwise the filter stays on the bin attribute itself.
    const bool brokenReference = input.UID == TUID(1, 1);
    if (inputItem != nullptr &&
        (inputItem->Table() == table || brokenReference || (inputItem->Table() && inputItem->Table()->IsGlobal())))
      effective = inputItem;
    // Here rest means the bin above the regular ones. Index 0 can be a rest value as well when
    // RestMinInUse is set, but that is the open bin below the first and is dealt with by
    // fromOpenBin.
    rest = bin->IsRestValue(hi) && !(hi == 0 && bin->RestMinInUse);
  }
  TUserFilterSettings settings(TTableItemRef{}, ufSelection);
  settings.AttributeName.UID = effective->UID();
  // Steers CreateControlFromSettings to a range filter, which a selection of numbers would
  // otherwise not get.
  settings.PreferRange = continuous || bin != nullptr;
  settings.AcceptedControlKinds = 1;
  TDashboard* dashboard = item != nullptr ? item->GetDashboard() : nullptr;
  TTableItemControl* control = AddUserFilterControl(settings, 0, dashboard, callback);
  if (control == nullptr) return nullptr;
  effective->EnsureInitialized();
  // The open bin below the first holds every value under the first bin's start, down to the smallest.
  // Bounds at the bins' own limits would leave the records of a selected open or last bin out of their
  // own filter: a plainly wrong result.
  const bool fromOpenBin = bin != nullptr && bin->RestMinInUse && lo == 0;
  // The end of bin hi is where the next bin starts, or the end of the regular bins before the bin above
  // them; a last bin that the bin limit cut short holds the larger values too and ends past the largest.
  const auto binEnd = [&]() {
    // With bins starting at 0, 10 and 20 and LastBinEnd 30, hi = 1 gives 20, the start of bin 2.
    // For hi = 2 there is no next bin: a largest value of 27 gives 30, and one of 45 gives 46.
    if (hi + 1 < bin->UniqueValueCount()) return bin->IsRestValue(hi + 1) ? bin->LastBinEnd : bin->NumericValue(hi + 1);
    const double largest = effective->MaxValue();
    return largest < bin->LastBinEnd ? bin->LastBinEnd : largest + 1;
  };
  auto* period = dynamic_cast<TFilterPeriod*>(control);
  auto* range = dynamic_cast<TFilterRange*>(control);
  if (period != nullptr || range != nullptr) {
    const double t =
        fromOpenBin ? std::min(attribute->NumericValue(lo), effective->MinValue()) : attribute->NumericValue(lo);
    // With the open end a bin range runs to the end of bin hi, the last bin or the one below the bin
    // above the others: where the bin ends, not where the largest value lies.
    const bool toBinEnd = bin != nullptr && !rest && extend;
    // The upper bound has three sources: the end of a bin, the largest value for the bin above the
    // others, and the value at hi itself for an attribute without bins.
    double u = 0;
    if (toBinEnd)
      u = binEnd();
    else if (continuous)
      u = bin != nullptr && rest ? effective->MaxValue() : attribute->NumericValue(hi);
    else if (bin != nullptr)
      u = rest ? effective->MaxValue() : binEnd();
    else
      u = attribute->NumericValue(hi);
    // Moves the end one past the last value, 7 to 8 for example. A range that already runs to its
    // bin's end is not moved again.
    if (extend && !toBinEnd) u += 1;
    if (period != nullptr) {
      // A period takes the bounds as numbers and makes no trip through text, unlike the range
      // below.
      period->SetSelectedRange(TDateTime(t), TDateTime(u));
    } else {
      // The bin above the others ends at the largest value itself, which would be lost if the end
      // were not included. Bins over fractional numbers exclude their end, because it belongs to
      // the next bin.
      bool discrete = rest || effective->DataType() == adtInteger;
      // Whole numbers end with the last one inside the bin.
      if (bin != nullptr && !rest && effective->DataType() == adtInteger) {
        // A bin from 10 up to 20 arrives with u = 20 and becomes 10 to 19 with 19 included;
        // without this step the value 20 of the next bin would be selected too.
        u -= 1;
        discrete = true;
      }
      range->SetIncludeEnd(discrete);
      // The bounds go through text in the standard settings, as they are read back: display texts may
      // round a bound and so move it (a plainly wrong range).
      range->SetSelectedValues({effective->DoubleToString(t, StandardFormatSettings, false),
                                effective->DoubleToString(u, StandardFormatSettings, false)},
                               StandardFormatSettings);
    }
    return control;
  }
  // For the indexes 2 and 5 a list box gets two texts, while another kind of control gets the four
  // from 2 to 5.
  std::vector<std::string> texts;
  if (dynamic_cast<TFilterListBox*>(control) != nullptr) {
    for (const int32_t index : indexes) texts.push_back(effective->ValueToString(index, StandardFormatSettings));
  } else {
    for (int32_t index = lo; index <= hi; ++index)
      texts.push_back(effective->DoubleToString(effective->NumericValue(index), StandardFormatSettings, false));
  }
  control->SetSelectedValues(texts, StandardFormatSettings);
  return control;
}

namespace {

// What a control stands for in hide and show only: its selected values, or with none selected every
// value that occurs in its filter attribute, the special values first; nothing without that attribute.
std::vector<std::string> ControlSelectionTexts(TTableItemControl& control) {
  if (control.HasAnySelectedValue(NoDependencyTracking))
    return control.GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  std::vector<std::string> texts;
  TTableItem* attribute = control.FindFilterAttribute();
  if (attribute == nullptr) return texts;
  attribute->EnsureInitialized();
  const int32_t count = attribute->UniqueValueCount();
  // Special values have negative indexes, from -SpecialValueIndexCount to -1, so the loop starts
  // below zero. Values that no record has are left out by their frequency.
  for (TValueIndex v = -SpecialValueIndexCount; v < count; ++v)
    if (attribute->UniqueValueFrequency(v) > 0) texts.push_back(control.ValueIndexToString(v, NoDependencyTracking));
  return texts;
}

}  // namespace

// Carries each selection filter over to a filtered user filter. Showing gives the copy the
// selected values; hiding takes them away from what the copy lets through, and turns the condition
// round for a process filter.
void TApplication::CopySelectionFiltersToUserFilters(bool hide) {
  for (TTableItemControl* control : GetSelectionFilterControls(NoDependencyTracking)) {
    const bool range = dynamic_cast<TFilterRange*>(control) != nullptr || dynamic_cast<TFilterPeriod*>(control) != nullptr;
    // The rest of a range is no range: hiding passes it over, and no empty copy joins the user filters.
    if (range && hide) continue;
    const std::vector<std::string> selected =
        control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
    TTableItemControl* copy = nullptr;
    // A process filter's copy holds one selection of activities: the copies in force stay, and a
    // selection that none of them holds gets a copy of its own beside them, so that a second show
    // only narrows the cases as it does for the other kinds. DuplicateControl alone would find the
    // copy in force with equal settings and overwrite its activities, so the cases shown would widen
    // (a plainly wrong result).
    if (dynamic_cast<TFilterProcess*>(control) != nullptr) {
      TUserFilterSettings settings = control->GetUserFilterSettings();
      settings.Type = ufFiltered;
      bool inForce = false;
      for (const TControlRef& entry : UserFilters) {
        TTableItemControl* listed = ControlOfUID(*FMultiDataSet, entry.UID);
        // Equal settings only show that a copy for the same process is in force; it is reused only
        // if its activities are the same as well.
        if (listed == nullptr || !(listed->GetUserFilterSettings() == settings)) continue;
        inForce = true;
        if (listed->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking) == selected) copy = listed;
      }
      if (copy == nullptr && inForce) {
        copy = CreateControlFromSettings(settings, FNavInfo->FDashboards.ActiveDashboard, NoDependencyTracking,
                                         TUID::CreateUnique());
        // CreateControlFromSettings does not list what it makes, whereas the DuplicateControl path
        // adds its copy by itself.
        if (copy != nullptr) AddUserFilter(*copy, 0);
      }
    }
    if (copy == nullptr) copy = DuplicateControl(*control, ufFiltered, 0);
    if (copy == nullptr) continue;
    if (auto* process = dynamic_cast<TFilterProcess*>(control)) {
      copy->SetSelectedValues(selected, StandardFormatSettings);
      // A process filter hides its cases by the opposite condition.
      if (auto* processCopy = dynamic_cast<TFilterProcess*>(copy); processCopy != nullptr && hide)
        processCopy->SetInverse(!process->CurrentState().Not);
    } else if (range) {
      copy->SetSelectedValues(selected, StandardFormatSettings);
    } else if (!hide) {
      copy->SetSelectedValues(ControlSelectionTexts(*control), StandardFormatSettings);
    } else {
      const std::set<std::string> hidden(selected.begin(), selected.end());
      // Starts from what the copy lets through now, so repeated hiding adds up. With the values A,
      // B and C and nothing selected, hiding B leaves A and C; hiding C after that leaves A.
      std::vector<std::string> kept = ControlSelectionTexts(*copy);
      std::erase_if(kept, [&](const std::string& text) { return hidden.contains(text); });
      copy->SetSelectedValues(kept, StandardFormatSettings);
    }
    // Comes last, when the copy's selection is final in each of the branches above.
    copy->PropagateToLinkedFilters();
  }
  ClearUserFilters();
}

// Searches only the table of the case attribute, which is where CreateControlFromSettings puts a
// process filter. Case, activity, timestamp and filter kind must all match; an unknown case
// attribute gives an empty list.
std::vector<TFilterProcess*> TApplication::FindProcessFilters(const TUID& caseAttribute, const TUID& activityAttribute,
                                                              const TUID& timestampAttribute, TUserFilterType type) {
  std::vector<TFilterProcess*> filters;
  TTableItem* caseItem = FMultiDataSet->GetAttributeByUIDNoCreate(caseAttribute);
  if (caseItem == nullptr || caseItem->Table() == nullptr) return filters;
  for (TTableItem* item : caseItem->Table()->GetAttributes()) {
    auto* filter = dynamic_cast<TFilterProcess*>(item);
    if (filter == nullptr || filter->FAttributeName.UID != caseAttribute || filter->FUserFilterKind != type) continue;
    const TEventLogSettings& log = filter->FGraphSettings.EventLogSettings;
    if (log.Timestamp.UID == timestampAttribute && log.Activity.UID == activityAttribute)
      filters.push_back(filter);
  }
  return filters;
}

std::string TApplication::Name() const {
  if (!ApplicationName.empty()) return ApplicationName;
  // Without a separator find_last_of gives npos, and adding 1 wraps to 0, so the whole name is
  // kept. Only the last extension is cut: "data/Sales.north.lup" becomes "Sales.north".
  std::string name = FileName.substr(FileName.find_last_of("/\\") + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace DudizezAzevoz
