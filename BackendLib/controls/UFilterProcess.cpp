/*
 * Keeps a filter on the activities of a process: a filter type, an inversion, a pair of activities
 * and a list of them, held as texts. Changes are made on a copy of the current state and go
 * through StoreState, which writes the end user state companion and then signals the change. A
 * second companion supplies the value indexes for that state, which the JSON and the selection
 * tests read. Both companions are created on first use and kept in cached references.
 * GetFilterAttribute finds the activity column, whose format serves to convert the texts for
 * output.
 */
#include "controls/UFilterProcess.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStateProcess.h"
#include "controls/USelectedValueIndexesProcess.h"
#include "controls/UUserFilterSettings.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemEntry.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "text/UStringRoutines.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The texts of the state are in the standard format, so with these settings no conversion is
// needed.
bool IsStandard(const TFormatSettings& settings) { return settings == StandardFormatSettings; }

// The position of a value index in the values set; -1 when it is not there.
int32_t PositionInValuesSet(const std::vector<TValueIndex>& values, TValueIndex v) {
  const auto found = std::find(values.begin(), values.end(), v);
  return found == values.end() ? -1 : static_cast<int32_t>(found - values.begin());
}

}  // namespace

TFilterProcess::TFilterProcess(TTable* table) : TFilterShowMultiple(table, eslList) {}

void TFilterProcess::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TFilterShowMultiple::tofromAttrCache(ToFrom, stream);
  if (ToFrom.isLoading()) throw TLoadAttrCacheException("Process filters not in cache yet");
}

// Builds the display settings in layers: those of the application, replaced by the computed ones
// of the activity attribute if there is one, then overridden by the filter's own. The attribute
// has to be initialized before its computed settings are read.
void TFilterProcess::InitializeImpl() {
  UpdateEnabled();
  const TDependencyCallback deps = RegisterDependencyCallback();
  TTableItem* activity = GetFilterAttribute(deps);
  TDisplaySettings settings = TableModelSettings(Table()).ApplicationDisplaySettings();
  if (activity != nullptr) {
    if (!activity->Initialized()) activity->EnsureInitialized();
    settings = activity->FComputedDisplaySettings;
  }
  settings = settings.OverrideWith(FDisplaySettings);
  // Comes after the merge, so a text set on any layer that survives it wins over this default.
  if (settings.NullValueDisplayString.empty()) settings.NullValueDisplayString = "NULL";
  SetComputedDisplaySettings(settings);
}

// A source of another filter class passes on only what the base class takes from it. The
// companions are not assigned here.
void TFilterProcess::Assign(const TTableItem& source, bool copyUID) {
  TFilterShowMultiple::Assign(source, copyUID);
  if (const auto* other = dynamic_cast<const TFilterProcess*>(&source)) {
    FGraphSettings.Assign(other->FGraphSettings);
    FSliderType = other->FSliderType;
  }
}

// Lists both cached companions next to the references of the base class, so that they can be
// invalidated with them. A further cached reference added to this class belongs here too.
std::vector<TCachedTableItemReferenceInvalidator> TFilterProcess::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TFilterShowMultiple::GetCachedTableItemReferences();
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  return references;
}

// One routine serves both loading and saving, with the direction held by ToFrom. The quoted names
// belong to the stored format, so renaming one cuts the tie to documents already saved.
void TFilterProcess::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TFilterShowMultiple::tofromXML(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, FGraphSettings.EventLogSettings.Activity, "ActivityAttributeName");
  ToFrom.tofromAttributeRefNode(node, FGraphSettings.EventLogSettings.Timestamp, "TimestampAttributeName");
  ToFrom.tofromEnum(node, FSliderType, "SliderType", TPGraphSliderTypes(pgstDetail));
}

// Resolves the activity by its UID. An attribute of another table counts only if that table is
// global, or if the UID is the broken reference. The dependency is reported just when an attribute
// is returned, so a null result leaves no trace in the callback.
TTableItem* TFilterProcess::GetFilterAttribute(const TDependencyCallback& deps) const {
  const TUID& uid = FGraphSettings.EventLogSettings.Activity.UID;
  const TTable* table = Table();
  if (uid.empty() || table == nullptr || table->MultiDataSet == nullptr) return nullptr;
  TTableItem* found = table->MultiDataSet->GetAttributeByUIDNoCreate(uid);
  if (found == nullptr) return nullptr;
  if (found->Table() != table && !(uid == TUID::BrokenReference()) &&
      !(found->Table() != nullptr && found->Table()->IsGlobal()))
    return nullptr;
  deps(found->UID());
  return found;
}

// Stricter than GetFilterAttribute: an attribute of a global table gives null here, and no
// dependency is reported. WriteJSON uses it to decide whether it can write the selected
// activities.
TTableItem* TFilterProcess::ActivityAttributeInTable() const {
  const TUID& uid = FGraphSettings.EventLogSettings.Activity.UID;
  const TTable* table = Table();
  if (uid.empty() || table == nullptr || table->MultiDataSet == nullptr) return nullptr;
  TTableItem* found = table->MultiDataSet->GetAttributeByUIDNoCreate(uid);
  if (found == nullptr) return nullptr;
  return found->Table() == table || uid == TUID::BrokenReference() ? found : nullptr;
}

// Creates the companion on the first call and returns the cached one afterwards. It lives in the
// global table of the data set, whereas the selected value indexes live in the filter's own table.
// The dependency is reported on each call, not only on creation, because every caller brings its
// own callback.
TEndUserStateProcess* TFilterProcess::EndUserState(const TDependencyCallback& deps) const {
  if (FEndUserState == nullptr) {
    TTable* table = Table();
    LU_ASSERT(table != nullptr && table->MultiDataSet != nullptr);
    FEndUserState.Set(
        AddCacheableTemporaryBasedOnItem<TEndUserStateProcess>(
            *table->MultiDataSet->GetGlobalTable(), "ControlEndUserStateProcess", taEndUserState, aaPrivate, *this),
        CachedReferenceRegistry());
  }
  deps(static_cast<TTableItem*>(FEndUserState)->UID());
  return FEndUserState;
}

// Works like EndUserState, but needs only the filter's table and no data set.
TSelectedValueIndexesProcess* TFilterProcess::SelectedValueIndexes(const TDependencyCallback& deps) const {
  if (FSelectedValueIndexes == nullptr) {
    LU_ASSERT(Table() != nullptr);
    FSelectedValueIndexes.Set(AddCacheableTemporaryBasedOnItem<TSelectedValueIndexesProcess>(
                                  *Table(), "ControlSelectedValuesProcess", taSelectedValueIndexes, aaPrivate, *this),
                              CachedReferenceRegistry());
  }
  deps(static_cast<TTableItem*>(FSelectedValueIndexes)->UID());
  return FSelectedValueIndexes;
}

TTableItem* TFilterProcess::GetEndUserState(const TDependencyCallback& deps) { return EndUserState(deps); }

TTableItemSelectedValueIndexes* TFilterProcess::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return SelectedValueIndexes(deps);
}

// Returns a copy, so the methods that change a field do not touch the stored state until they call
// StoreState.
TProcessFilterState TFilterProcess::CurrentState() const {
  return EndUserState(NoDependencyTracking)->TypedInitializedOutput()->State;
}

// The state has to be written before the change is signalled, so that whoever reacts to the signal
// reads the new one.
void TFilterProcess::StoreState(const TProcessFilterState& state) {
  EndUserState(NoDependencyTracking)->setEndUserState(state);
  // Also when the companion was never read, so that it knows no filter yet.
  SelectionChanged();
}

void TFilterProcess::SetSelectedValue(const std::string&) {
  LU_ASSERT_REPORT(false, "false", __LINE__, "State.Not implemented");
}

void TFilterProcess::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings&) {
  StoreState(ParseProcessFilterState(texts, CurrentState()));
}

// Judges by the value indexes and not by the texts, with -1 standing for no activity. The two
// followed-by types need both ends: indexes 3 and -1 count as no selection. The starts-with and
// ends-with types use only the second activity, and the goes-through types only the list.
bool TFilterProcess::HasAnySelectedValue(const TDependencyCallback& deps) const {
  const TProcessFilterState& state = EndUserState(deps)->TypedInitializedOutput()->State;
  const TSelectedValueIndexesProcess::TOutput& output = *SelectedValueIndexes(deps)->TypedInitializedOutput();
  switch (state.FilterType.ToInt()) {
    case pftDirectlyFollowed:
    case pftIndirectlyFollowed:
      return output.ActivityValueIndex1 != -1 && output.ActivityValueIndex2 != -1;
    case pftStartsWith:
    case pftEndsWith:
      return output.ActivityValueIndex2 != -1;
    case pftGoesThroughAny:
    case pftGoesThroughAll:
      return !output.SelectedActivityValueIndexes.empty();
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "State.Not implemented!");
      return true;
  }
}

// A normal filter also returns to the directly-followed type without inversion. The other kinds
// keep what WithoutSelection leaves of these two.
void TFilterProcess::SetSelectionToDefault() {
  TProcessFilterState state = CurrentState().WithoutSelection();
  if (FUserFilterKind == ufNormal) {
    state.FilterType = pftDirectlyFollowed;
    state.Not = false;
  }
  StoreState(state);
}

// Converts one text of the state from the standard format to the requested one. The marker for no
// selection passes unchanged, and so does any text when the filter has a values expression.
// Without an activity attribute, or when the conversion fails, a warning is logged and the text
// comes back as it was.
std::string TFilterProcess::ReformatValue(const std::string& text, const TTableItem* activity,
                                          const TFormatSettings& settings) const {
  if (text == ProcessFilterNoSelection) return text;
  if (!FValuesExpression.IsEmpty()) return text;
  // Converted on a copy, so that the original is still there for the warning and the return after
  // a failure.
  std::string converted = text;
  if (activity == nullptr ||
      (!IsStandard(settings) && !ConvertValueString(activity->DataType(), converted, StandardFormatSettings, settings))) {
    Log("Warning: Failed to reformat filter " + std::string(ShortName()) + " value: '" + text + "'.");
    return text;
  }
  return converted;
}

std::vector<std::string> TFilterProcess::GetSelectedValueTexts(const TFormatSettings& settings,
                                                               const TDependencyCallback& deps) const {
  TProcessFilterState state = EndUserState(deps)->TypedInitializedOutput()->State;
  const TTableItem* activity = GetFilterAttribute(deps);
  const auto reformat = [&](const std::string& text) { return ReformatValue(text, activity, settings); };
  state.Activity1 = reformat(state.Activity1);
  state.Activity2 = reformat(state.Activity2);
  // A new set is built because the elements of a set cannot be changed in place. Two texts that
  // become equal in the requested format merge into one.
  std::set<std::string> activities;
  for (const std::string& text : state.Activities) activities.insert(reformat(text));
  state.Activities = std::move(activities);
  return state.ToTexts();
}

// Gives a single text whose shape follows the filter type: first activity, type and second
// activity for a pair; type and second activity for starts-with and ends-with; otherwise the type,
// a colon and the list. An inverted list of A and B reads "not", the type name, then ": A,B".
std::vector<std::string> TFilterProcess::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  // The format below comes from the computed display settings, which exist only after
  // initialization.
  if (!Initialized()) EnsureInitialized();
  const TFormatSettings format = FComputedDisplaySettings.Format;
  const TProcessFilterState state = EndUserState(deps)->TypedInitializedOutput()->State;
  const TTableItem* activity = GetFilterAttribute(deps);
  const auto shown = [&](const std::string& text) { return ReformatValue(text, activity, format); };
  const std::string type = (state.Not ? "not " : "") + ProcessFilterTypeDisplayName(state.FilterType);
  switch (state.FilterType.ToInt()) {
    case pftDirectlyFollowed:
    case pftIndirectlyFollowed:
      return {shown(state.Activity1) + " " + type + " " + shown(state.Activity2)};
    case pftStartsWith:
    case pftEndsWith:
      return {type + " " + shown(state.Activity2)};
    default: {
      std::string list;
      for (const std::string& text : state.Activities) {
        if (!list.empty()) list += ",";
        list += shown(text);
      }
      return {type + ": " + list};
    }
  }
}

TUserFilterSettings TFilterProcess::GetUserFilterSettings() const {
  TUserFilterSettings settings = TFilterShowMultiple::GetUserFilterSettings();
  // The cast is needed because GraphSettingsForFilter writes its derived fields into
  // FGraphSettings before it returns them, although this method is const.
  settings.GraphSettings.emplace(const_cast<TFilterProcess*>(this)->GraphSettingsForFilter());
  const TProcessFilterState state = CurrentState();
  settings.ProcessFilterType = state.FilterType;
  settings.Inverse = state.Not;
  // The start and end activities are passed on for the directly-followed type only; for other
  // types the two fields keep what the base class gave them.
  if (state.FilterType == pftDirectlyFollowed) {
    settings.ActivityStart = state.Activity1;
    settings.ActivityEnd = state.Activity2;
  }
  return settings;
}

// Refreshes the fields that depend on the filter's surroundings on each call and returns the
// member itself, so the result changes with the next call. Read the settings through this method
// rather than from FGraphSettings when case ID and table have to be current.
const TProcessGraphSettings& TFilterProcess::GraphSettingsForFilter() {
  // Starts out empty and is assigned in any case, so a case ID left by an earlier call disappears
  // when there is no attribute now.
  TTableItemRef caseId;
  if (const TTableItem* attribute = FindFilterAttribute()) caseId.UID = attribute->UID();
  FGraphSettings.EventLogSettings.CaseId = caseId;
  LU_ASSERT_REPORT(FGraphSettings.EllipseHint.IsEmpty() && FGraphSettings.NodeHint.IsEmpty(),
                   "FGraphSettings.EllipseHint.empty() && FGraphSettings.NodeHint.empty()", __LINE__,
                   "This doesn't belong in graph settings for filters, it introduces unnecessary dependencies.");
  FGraphSettings.TableName = TTableRef();
  if (Table() != nullptr) FGraphSettings.TableName.UID = Table()->UID();
  FGraphSettings.ReservedFlag1 = true;
  FGraphSettings.AllowUserFilters = false;
  return FGraphSettings;
}

// Handles one action per request; the first key found decides, in the order selectedindex, reset,
// not, activitylist. With selectedindex a second key tells what the number means: a filter type,
// or the position of the first or second activity. Without such a key the state is stored again
// unchanged.
void TFilterProcess::SetFilterValue(const std::string& value) {
  LogSetFilterValue(*this, value);
  const TBXMLNodePtr root = ParseJsonObjectNode(value);
  TProcessFilterState state = CurrentState();
  if (const TBXMLNodePtr index = root->FindChild("selectedindex")) {
    const int32_t n = StrToInt32(index->Value());
    if (root->FindChild("filterTypeChange")) {
      // A type outside the enumeration would break the filter for the session: refused.
      state.FilterType = TProcessFilterType::FromInt(n);
    } else if (root->FindChild("activity1") || root->FindChild("activity2")) {
      // The number is a position in the values set, so the set must be up to date before it is
      // used as an index.
      UpdateValuesSet();
      // A position outside the set selects the empty value instead of reading past the end: with 5
      // values, both -1 and 5 do so.
      const TValueIndex v = n >= 0 && n < ValuesSetCount() ? ValuesSet()[static_cast<size_t>(n)] : ControlEmptyValueIndex;
      std::string text = ValueIndexToString(v, NoDependencyTracking);
      if (root->FindChild("activity1")) {
        state.Activity1 = std::move(text);
      } else {
        state.Activity2 = std::move(text);
      }
    }
  } else if (root->FindChild("reset")) {
    // Replaces the whole state, filter type and inversion included, whatever the kind of the
    // filter.
    state = TProcessFilterState::Default();
  } else if (const TBXMLNodePtr inverse = root->FindChild("not")) {
    state.Not = StrToBool(inverse->Value());
  } else if (const TBXMLNodePtr list = root->FindChild("activitylist")) {
    UpdateValuesSet();
    const std::vector<std::string> texts = HandleValueArrayFromClient(list->Value(), NoDependencyTracking);
    // The list sent replaces the former one and is not added to it. The set drops duplicates.
    state.Activities = std::set<std::string>(texts.begin(), texts.end());
  } else {
    LU_ASSERT_REPORT(false, "false", __LINE__, "State.Not implemented");
  }
  StoreState(state);
}

// The arrays "valuesfilteredbyothers", "values" and "SelectedActivityList" run parallel to the
// values set, so one position means the same value in each. Those positions are also what
// SetFilterValue receives back, which is why the set is updated before anything is read from it.
TJSONObject TFilterProcess::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TFilterShowMultiple::WriteJSON(deps);
  UpdateValuesSet();
  const std::vector<TValueIndex>& values = ValuesSet();
  const TProcessFilterState state = EndUserState(deps)->TypedInitializedOutput()->State;
  const TSelectedValueIndexesProcess::TOutput output = *SelectedValueIndexes(deps)->TypedInitializedOutput();
  const TUniqueValuesVisible& visible = GetUniqueValuesVisible(deps);
  TJSONArray filtered;
  TJSONArray texts;
  for (const TValueIndex v : values) {
    // The array starts with value index -4, so index -4 is at position 0 and index 2 at position
    // 6. The sum is made in 64 bits so that it cannot overflow, and an index outside the array
    // counts as not available.
    const int64_t position = int64_t{v} + 4;
    const bool available = position >= 0 && static_cast<uint64_t>(position) < visible.AfterOtherFilters.size() &&
                           visible.AfterOtherFilters.data()[static_cast<uint64_t>(position)] != 0;
    // Despite the name of the key, 1 marks a value that the other filters leave and 0 one that
    // they remove.
    filtered.Add(available ? 1 : 0);
    texts.Add(ValueIndexToDisplayString(v, deps));
  }
  json.Add("type", "processfilter");
  json.AddArray("valuesfilteredbyothers", filtered);
  json.AddArray("values", texts);
  // Translates value indexes into positions in the values set, with -1 for an activity that is not
  // in it.
  json.AddArray("SelectedActivities", TJSONArray()
                                          .Add(PositionInValuesSet(values, output.ActivityValueIndex1))
                                          .Add(PositionInValuesSet(values, output.ActivityValueIndex2)));
  json.Add("selected", 0);
  json.Add("filterTypeCount", static_cast<int32_t>(TProcessFilterType::Count));
  json.Add("filterType", state.FilterType.ToInt());
  json.Add("not", state.Not);
  json.Add("canBeCleared", FUserFilterKind != ufSelection);
  // Without an activity in the filter's own table the key "SelectedActivityList" is left out, and
  // the two display arrays are written empty.
  TTableItem* activity = ActivityAttributeInTable();
  TJSONArray shownPair;
  TJSONArray shownList;
  if (activity != nullptr) {
    if (!activity->Initialized()) activity->EnsureInitialized();
    // One flag per value index, shifted by 4 as above. The loop over the values can then look up
    // each one directly instead of searching the selection every time.
    std::vector<uint8_t> member = CreateValueIndexFlagVector(activity->UniqueValueCount(), 0);
    for (const int32_t v : output.SelectedActivityValueIndexes) {
      const int64_t at = int64_t{v} + 4;
      if (at >= 0 && static_cast<uint64_t>(at) < member.size()) member[static_cast<size_t>(at)] = 1;
    }
    TJSONArray list;
    for (const TValueIndex v : values) {
      const int64_t at = int64_t{v} + 4;
      list.Add(at >= 0 && static_cast<uint64_t>(at) < member.size() && member[static_cast<size_t>(at)] != 0 ? 1 : 0);
    }
    json.AddArray("SelectedActivityList", list);
    // An activity that is not set gives an empty string, so the pair keeps two entries and the
    // second never moves into the first place.
    for (const int32_t v : {output.ActivityValueIndex1, output.ActivityValueIndex2})
      shownPair.Add(v == -1 ? std::string() : ValueIndexToDisplayString(v, deps));
    // The list is shown with the display settings of the activity itself, while the pair above
    // goes through the filter's own conversion.
    const TDisplaySettings& own = activity->DisplaySettings();
    for (const int32_t v : output.SelectedActivityValueIndexes) shownList.Add(activity->ValueToDisplayString(v, own));
  }
  json.AddArray("SelectedActivitiesDisplay", shownPair);
  json.AddArray("SelectedActivityListDisplay", shownList);
  return json;
}

// Nothing is changed in the state; the point is to send it through StoreState once more, with its
// signal.
void TFilterProcess::RevalidateEndUserState() { StoreState(CurrentState()); }

void TFilterProcess::SetInverse(bool inverse) {
  TProcessFilterState state = CurrentState();
  state.Not = inverse;
  StoreState(state);
}

// The text is taken as it comes, without a look at the data. It should be in the standard format,
// because ReformatValue converts from that.
void TFilterProcess::SetActivity1(const std::string& text) {
  TProcessFilterState state = CurrentState();
  state.Activity1 = text;
  StoreState(state);
}

void TFilterProcess::SetActivity2(const std::string& text) {
  TProcessFilterState state = CurrentState();
  state.Activity2 = text;
  StoreState(state);
}

// The state holds texts, so the value index is turned into one before it is stored.
void TFilterProcess::SetActivity2ByValueIndex(TValueIndex valueIndex) {
  TProcessFilterState state = CurrentState();
  state.Activity2 = ValueIndexToString(valueIndex, NoDependencyTracking);
  StoreState(state);
}

// Adding an activity that is already in the set changes nothing in it, but the state is still
// stored and the change signalled. Removing an absent one below behaves alike.
void TFilterProcess::AddActivityByValueIndex(TValueIndex valueIndex) {
  TProcessFilterState state = CurrentState();
  state.Activities.insert(ValueIndexToString(valueIndex, NoDependencyTracking));
  StoreState(state);
}

void TFilterProcess::RemoveActivityByValueIndex(TValueIndex valueIndex) {
  TProcessFilterState state = CurrentState();
  state.Activities.erase(ValueIndexToString(valueIndex, NoDependencyTracking));
  StoreState(state);
}

bool TFilterProcess::IsValueIndexSelected(TValueIndex v) const {
  return SelectedValueIndexes(NoDependencyTracking)->TypedInitializedOutput()->IsSelected(v);
}

// Gives the selected activities as texts in the requested format, in order of value index. The
// result is empty without an activity attribute or when the filter has no complete selection.
std::vector<std::string> TFilterProcess::TActivitySelection::GetSelectedValueTexts(
    const TFormatSettings& settings, const TDependencyCallback& callback) const {
  std::vector<std::string> texts;
  const TTableItem* activity = FFilter.GetFilterAttribute(callback);
  if (activity == nullptr || !FFilter.HasAnySelectedValue(callback)) return texts;
  const TLUBitArray& bits = FFilter.SelectedValueIndexes(callback)->TypedInitializedOutput()->ActivityValueIndexIsSelected;
  // The bits and the attribute may differ in size, so the smaller one limits the loop: 10 values
  // with 8 bits are read from 0 to 7. Negative value indexes are left out.
  const int32_t count = std::min(activity->UniqueValueCount(), bits.PositiveSize());
  for (TValueIndex v = 0; v < count; ++v) {
    if (bits[v]) texts.push_back(activity->ValueToString(v, settings));
  }
  return texts;
}

MODEL_TABLE_ITEM_ENTRY(TFilterProcess)

}  // namespace DudizezAzevoz
