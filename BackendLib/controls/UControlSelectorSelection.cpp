/*
 * Computes which attribute a selector currently represents and answers on that attribute's behalf.
 * InitializeImpl builds the offer, takes the end user's selection or a default one, and records
 * the first selected attribute as the current one. Readers go through SelectorOutput, which has
 * the output computed on demand, and the value operations forward to the item from
 * GetCurrentAttribute. Setters leave the output alone and write to the end-user state companion,
 * from which the next computation reads. The rest decides what may be selected, passes a selection
 * on to linked selectors and writes the JSON for the viewer.
 */
#include "controls/UControlSelector.h"

#include "UAssert.h"
#include "controls/UEndUserStateSelector.h"
#include "data/UTableItemJoin.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "model/UDashboardItemEntry.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UNativeChartAxes.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The most entries the viewer shows at once.
constexpr int32_t MaxVisibleItems = 10;

// The item of the UID in the data set, whatever its table.
TTableItem* AnyTableItem(const TTableItem& item, const TUID& uid) {
  // Wider than TableScopedItem: it also finds attributes of other tables, which callers then match
  // to a table themselves or use just for their name.
  TTable* table = item.Table();
  if (table == nullptr || table->MultiDataSet == nullptr) return nullptr;
  return table->MultiDataSet->GetAttributeByUID(uid);
}

// The item of the UID when it lies in the item's table, in a global table or is the broken reference.
TTableItem* TableScopedItem(const TTableItem& item, const TUID& uid) {
  return item.Table() != nullptr ? item.Table()->FindAttributeByUID(uid, loSearchCurrentTableAndGlobals) : nullptr;
}

// Goes by the mark that GetEmptyAttribute sets, not by name or UID. A null item does not count as
// the empty attribute.
bool IsEmptyAttribute(const TTableItem* item) {
  return item != nullptr && item->TempAttributeFor == taControlSelectorEmptyAttribute;
}

// The selector's output, computed first unless it is computed or being computed; while the selector
// computes, the output as far as it goes. A failed computation has none to read: it reads as empty.
const TControlSelector::TOutput& SelectorOutput(const TControlSelector& selector) {
  // Static because callers receive a reference to it. Its lists and its current attribute are
  // empty, so GetCurrentAttribute answers null for a selector whose computation failed.
  static const TControlSelector::TOutput none;
  // The output is the selector's cache of its settings and state: computing it changes nothing that
  // a reader of the selector sees, so readers that hold it as const may have it computed.
  if (!selector.Initialized() && !selector.Initializing()) const_cast<TControlSelector&>(selector).Initialize();
  const TControlSelector::TOutput* output = selector.TypedOutput();
  return output != nullptr ? *output : none;
}

// The shown items of the active dashboard of the item's model; none without a model or dashboard.
std::vector<TDashboardItemEntry> ActiveDashboardItemsOf(const TTableItem& item) {
  IModelReader* context = item.Table() != nullptr ? item.Table()->ModelReader() : nullptr;
  return context != nullptr ? context->ActiveDashboardItems(true) : std::vector<TDashboardItemEntry>();
}

// The caption of the setting of the UID in the list; none when the list has no such setting.
const std::string* CaptionIn(const std::vector<TSelectorAttributeSetting>& list, const TUID& uid) {
  // The pointer tells two cases apart: null means the UID is not listed, while a pointer to an
  // empty string means it is listed without a caption of its own. It points into the list and is
  // valid until the list changes.
  for (const TSelectorAttributeSetting& setting : list)
    if (setting.Attribute.UID == uid) return &setting.Caption;
  return nullptr;
}

// Adds to the set the control an item of the table stands for, when it stands for one.
void AddControlOf(std::set<const TTableItemControl*>& controls, const TTable* table, const TUID& uid) {
  if (table == nullptr) return;
  TTableItem* item = table->FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
  if (item == nullptr) return;
  // Options of 0 leave a selector unresolved, so the set receives the selector itself and not the
  // control or attribute it currently represents.
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  if (const TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr) controls.insert(control);
}

// The controls behind the levels of the view that share the caption in force of a level that repeats
// per selected attribute.
void AddDuplicableLevelControls(std::set<const TTableItemControl*>& controls, const TView& view) {
  // Takes two passes, because a repeating level also marks levels before it that share its
  // caption. A level without a caption inherits the last one: captions "Region", "", "Year" count
  // as "Region", "Region", "Year". If the second level repeats, the controls of the first two are
  // added and that of "Year" is not.
  std::vector<std::string> captions;
  std::string inForce;
  std::set<std::string> duplicable;
  for (const auto& level : view.LevelList) {
    if (!level->GUICaption.empty()) inForce = level->GUICaption;
    captions.push_back(inForce);
    if (level->GUIDuplicableLevel) duplicable.insert(inForce);
  }
  const TTable* table = view.GetTable();
  for (size_t i = 0; i < view.LevelList.size(); ++i)
    if (duplicable.contains(captions[i])) AddControlOf(controls, table, view.LevelList[i]->GetAttributeRef().UID);
}

}  // namespace

void TControlSelector::InitializeImpl() {
  UpdateEnabled();
  const TDependencyCallback deps = RegisterDependencyCallback();
  TOutput* output = TypedEditableOutput();
  // The offer comes before the selection, since the default selection is derived from it.
  output->AvailableValues = InitializeAvailableValues(*this, deps);
  TEndUserStateSelector* state = SelectorEndUserState(deps);
  const auto* held = state->TypedInitializedOutput();
  // A held selection counts even when its list is empty: the end user then chose nothing, and no
  // default replaces that choice. The default applies just when the state holds no selection at
  // all.
  if (held->Selection.has_value())
    output->EndUserState = *held->Selection;
  else
    output->EndUserState = DefaultSelectionFor(*this, GetDefaultValues(TypeName(), deps), output->AvailableValues);
  // The first selected attribute alone decides. When it is gone or out of scope the empty
  // attribute steps in, even if a later one in the selection could be found.
  TTableItem* current = output->EndUserState.empty() ? nullptr : TableScopedItem(*this, output->EndUserState.front());
  if (current == nullptr) current = GetEmptyAttribute(deps, ControlEmptyValueIndex);
  // The attribute has to be initialized before its computed display settings are read in the next
  // step.
  current->EnsureInitialized();
  SetComputedDisplaySettings(current->ComputedDisplaySettings());
  output->CurrentAttribute = current->UID();
  // Ties the output to the attribute it names, in addition to the dependencies collected through
  // deps above.
  RegisterDependency(current->UID());
}

// Gives the selector an output when its normal computation cannot finish, for instance in a circle
// of references. Just the current attribute is replaced; for a circular reference it becomes the
// "ERROR" expression, so readers still find an item to ask.
void TControlSelector::OverrideInitialized(int32_t valueIndex) {
  LU_ASSERT(Initializing());
  if (valueIndex == ControlCircularValueIndex) FCircularReference = true;
  CheckOverrideInitialized();
  TypedEditableOutput()->CurrentAttribute = GetEmptyAttribute(RegisterDependencyCallback(), valueIndex)->UID();
}

TTableItem* TControlSelector::GetCurrentAttribute() const {
  const TUID& uid = SelectorOutput(*this).CurrentAttribute;
  // The cached item is trusted only while its UID equals that of the output, so a changed
  // selection leads to a new lookup without an explicit reset. The pointer is set together with
  // the registry, which lets it be cleared when the item goes.
  if (FCurrentAttributeCache != nullptr && FCurrentAttributeCache->UID() == uid) return FCurrentAttributeCache;
  FCurrentAttributeCache.Set(uid.empty() ? nullptr : TableScopedItem(*this, uid), CachedReferenceRegistry());
  return FCurrentAttributeCache;
}

namespace {

// The last selected attribute of the selector's table; none without a selection.
TTableItem* LastSelectedAttribute(const TControlSelector& selector) {
  // This check also guarantees that the selection has an element, which back() below needs. The
  // result can still be null when the last attribute is out of scope.
  if (!selector.HasAnySelectedValue(NoDependencyTracking)) return nullptr;
  return TableScopedItem(selector, SelectorOutput(selector).EndUserState.back());
}

}  // namespace

// The options choose what the selector resolves to: its last selected attribute, its current one,
// or itself. Asking for the last selected takes precedence when both options are set. With
// boDoNotResolveInTempAttributes the selector stays itself instead of giving way to the empty
// attribute.
TTableItem* TControlSelector::ResolveForTable(TBaseOptions options, const TTable* table) {
  const bool keepTemporary = (options & boDoNotResolveInTempAttributes) != 0;
  if ((options & boResolveSwitchControlsByLastSelected) != 0) {
    // Resolving goes on with the same options, as the picked item may itself be something that
    // resolves further.
    if (TTableItem* last = LastSelectedAttribute(*this)) return last->ResolveForTable(options, table);
    return keepTemporary ? this : GetEmptyAttribute(NoDependencyTracking, ControlEmptyValueIndex);
  }
  if ((options & boResolveSwitchAttributes) != 0) {
    TTableItem* current = GetCurrentAttribute();
    if (current == nullptr || (keepTemporary && IsEmptyAttribute(current))) return this;
    return current->ResolveForTable(options, table);
  }
  // Without a switch option the selector stays itself. AddControlOf, IsAttributeSelectable and
  // PropagateToLinkedFilters rely on this to recognize selectors behind other items.
  return this;
}

// Follows the same choice as ResolveForTable, but hands the matching to the attribute found. If no
// option applies, or the empty attribute is to be kept out, an item matches just when it lies in
// the selector's own table.
TTableItem* TControlSelector::MatchItemInTable(TTableItem* item, TBaseOptions options) {
  if ((options & boResolveSwitchControlsByLastSelected) != 0) {
    TTableItem* last = LastSelectedAttribute(*this);
    if (last == nullptr) last = GetEmptyAttribute(NoDependencyTracking, ControlEmptyValueIndex);
    return last->MatchItemInTable(item, options);
  }
  if ((options & boResolveSwitchAttributes) != 0) {
    TTableItem* current = GetCurrentAttribute();
    const bool keepTemporary = (options & boDoNotResolveInTempAttributes) != 0 && IsEmptyAttribute(current);
    if (current != nullptr && !keepTemporary) return current->MatchItemInTable(item, options);
  }
  return item != nullptr && item->Table() == Table() ? item : nullptr;
}

// The value operations answer for the current attribute; without one (a selector whose computation
// failed, or whose attribute went since) as an item without values.
int32_t TControlSelector::UniqueValueCount() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->UniqueValueCount() : 0;
}

int32_t TControlSelector::ValueIndexOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  // Without a current attribute a record reads as having no value, in line with the list that
  // UniqueValueOfDataRecords gives.
  return current != nullptr ? current->ValueIndexOfRecord(record) : ControlEmptyValueIndex;
}

std::vector<TValueIndex> TControlSelector::UniqueValueOfDataRecords() const {
  TTableItem* current = GetCurrentAttribute();
  // The fallback still has one entry per record of the table, so a caller may index it by record:
  // a table of 3 records gives 3 times ControlEmptyValueIndex. Without a table the list is empty.
  if (current == nullptr || Table() == nullptr)
    return std::vector<TValueIndex>(Table() != nullptr ? Table()->DataCount() : 0, ControlEmptyValueIndex);
  // The current attribute may lie in a global table, so its values are asked for the records of
  // this selector's table.
  return current->ValueIndexesForTable(*Table());
}

std::string TControlSelector::ValueStringOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueStringOfRecord(record) : std::string();
}

std::string TControlSelector::ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueToString(valueIndex, settings) : std::string();
}

std::string TControlSelector::ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ValueToDisplayString(valueIndex, settings) : std::string();
}

double TControlSelector::NumericValueOfRecord(int32_t record) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->NumericValueOfRecord(record) : 0;
}

double TControlSelector::NumericValue(TValueIndex valueIndex) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->NumericValue(valueIndex) : 0;
}

TValueIndex TControlSelector::StringToValueIndex(const std::string& text, int32_t mode) const {
  const TTableItem* current = GetCurrentAttribute();
  // A text that cannot be looked up gives the error index, not the empty one, so it is not
  // mistaken for a missing value.
  return current != nullptr ? current->StringToValueIndex(text, mode) : ControlErrorValueIndex;
}

TValueIndex TControlSelector::StringToValueIndexExact(const std::string& text) const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->StringToValueIndexExact(text) : ControlErrorValueIndex;
}

TAttributeDataType TControlSelector::DataType() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->DataType() : TWithOutput::DataType();
}

TTableItemUniqueValueColors* TControlSelector::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  TTableItem* current = GetCurrentAttribute();
  // Callers have to expect null here, as they do from GetSortOrderItem, GetValuePicture and
  // Palette, which answer the same way without a current attribute.
  return current != nullptr ? current->GetUniqueValueColorsItem(callback) : nullptr;
}

TTableItemSortOrder* TControlSelector::GetSortOrderItem(const TDependencyCallback& callback) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->GetSortOrderItem(callback) : nullptr;
}

bool TControlSelector::HasPictures() {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr && current->HasPictures();
}

const TIcon* TControlSelector::GetValuePicture(TValueIndex valueIndex) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->GetValuePicture(valueIndex) : nullptr;
}

const TPaletteSettings* TControlSelector::Palette() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->Palette() : nullptr;
}

double TControlSelector::MinValue() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->MinValue() : 0;
}

double TControlSelector::MaxValue() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->MaxValue() : 0;
}

int32_t TControlSelector::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->CalcColumnWidth(fontSize, nameAsHeader, extraWidth)
                            : TWithOutput::CalcColumnWidth(fontSize, nameAsHeader, extraWidth);
}

int32_t TControlSelector::ColumnWidth() const {
  const TTableItem* current = GetCurrentAttribute();
  return current != nullptr ? current->ColumnWidth() : 0;
}

// The selection is the selector's output: readers of it depend on the selector.
bool TControlSelector::HasAnySelectedValue(const TDependencyCallback& deps) const {
  deps(UID());
  const std::vector<TUID>& selection = SelectorOutput(*this).EndUserState;
  // An empty UID in first place counts as no selection, whatever follows it.
  return !selection.empty() && !selection.front().empty();
}

std::vector<std::string> TControlSelector::GetSelectedValueTexts(const TFormatSettings&,
                                                                 const TDependencyCallback& deps) const {
  deps(UID());
  std::vector<std::string> texts;
  // The name is left out, so the text depends on the UID alone and stays the same when the
  // attribute is renamed.
  for (const TUID& uid : SelectorOutput(*this).EndUserState) texts.push_back(MakeReferenceText(uid, "", 'A'));
  return texts;
}

std::vector<std::string> TControlSelector::GetSelectedValueDisplayTexts(const TDependencyCallback& deps) {
  deps(UID());
  std::vector<std::string> texts;
  for (const TUID& uid : SelectorOutput(*this).EndUserState) {
    const TTableItem* item = AnyTableItem(*this, uid);
    // An attribute that is gone is skipped, so the result can be shorter than the selection and
    // must not be paired with it by position. GetSelectedLabels keeps the positions.
    if (item == nullptr) continue;
    const std::string* caption = CaptionIn(FAvailableAttributes, uid);
    if (caption == nullptr) caption = CaptionIn(FMoreAttributes, uid);
    // An empty caption falls back to the display name. Since being listed in the main list ends
    // the search, a caption in the other list is then not used.
    texts.push_back(caption != nullptr && !caption->empty() ? *caption : item->DisplayName());
  }
  // Translation comes last, so that captions and display names are both covered.
  if (IModelSession* context = Table() != nullptr ? Table()->ModelSession() : nullptr)
    for (std::string& text : texts) text = context->TranslateForEndUser(text, deps);
  return texts;
}

bool TControlSelector::IsValueSelectable(const std::string& text, const TDependencyCallback&) const {
  // A text that names nothing gives the empty UID, which is not selectable.
  return IsAttributeSelectable(UIDOfValueText(text));
}

void TControlSelector::SetSelectedValue(const std::string& text) { SetSelectedValues({text}, StandardFormatSettings); }

void TControlSelector::SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings&) {
  const std::vector<TUID> uids = SelectorUIDsFromTexts(texts, *this, NoDependencyTracking);
  // The state is told whether an empty selection is allowed, since the list can come out empty.
  // The selector's own output is not written here.
  SelectorEndUserState(NoDependencyTracking)->setEndUserState(uids, FAllowEmptySelection);
}

void TControlSelector::SetSelectedAttributes(const std::vector<TUID>& uids) {
  SelectorEndUserState(NoDependencyTracking)->setEndUserState(WithoutEmptyAndRootUIDs(uids), FAllowEmptySelection);
}

void TControlSelector::SetFilterValue(const std::string& value) {
  // With the root R, the value [R, A, B] is cleared to an empty list where nothing repeats per
  // attribute. Where something does, SetSelectedAttributes takes R out and A, B remain. A lone R
  // is shorter than two entries and also ends as an empty list.
  std::vector<TUID> uids = ParseUIDList(value);
  // The viewer puts the tree root first to ask for every selected attribute at once, which only a place
  // that repeats per attribute can show.
  if (uids.size() >= 2 && uids.front() == TUID::TreeRootId() &&
      !IsDuplicableOnDashboard(this, ActiveDashboardItemsOf(*this), NoDependencyTracking))
    uids.clear();
  SetSelectedAttributes(uids);
}

void TControlSelector::RevalidateEndUserState() {
  // Copied and not referenced, because SelectorOutput returns a reference into the output, which
  // may be reset when the state changes. Writing the selection back also turns a default selection
  // into an explicit one.
  const std::vector<TUID> selection = SelectorOutput(*this).EndUserState;
  SelectorEndUserState(NoDependencyTracking)->setEndUserState(selection, FAllowEmptySelection);
}

bool TControlSelector::HasNoExplicitState() {
  // A selector that is not initialized answers false, whatever its state holds; nothing is
  // computed for this question.
  return Initialized() && !SelectorEndUserState(NoDependencyTracking)->HasState();
}

bool TControlSelector::IsAttributeSelectable(const TUID& uid) const {
  // Starts with an empty set for each question, so selectors visited for one attribute do not
  // affect the next.
  std::set<const TControlSelector*> asked;
  return IsAttributeSelectable(uid, asked);
}

bool TControlSelector::IsAttributeSelectable(const TUID& uid, std::set<const TControlSelector*>& asked) const {
  if (uid.empty()) return false;
  // Selectors that list each other would ask each other without end.
  if (!asked.insert(this).second) return false;
  // Joins are followed until an attribute of the selector's own table is reached: a join in
  // another table that reads attribute A here is judged as A. The walk fails at a foreign
  // attribute that is not a join, or at a join whose original is gone.
  TTableItem* item = AnyTableItem(*this, uid);
  while (item != nullptr && !(item->Table() == Table() && !Table()->IsGlobal())) {
    auto* join = dynamic_cast<TTableItemJoin*>(item);
    if (join == nullptr) return false;
    item = join->FoundOriginal();
  }
  if (item == nullptr) return false;
  // With user attributes allowed, the two lists no longer matter once the walk has ended in the
  // own table.
  if (FAddUserAttributes) return true;
  const TUID own = item->UID();
  // The direct entries are tried before the nested selectors, which need resolving. The comparison
  // uses the UID found by the walk, not the one passed in.
  for (const auto* list : {&FAvailableAttributes, &FMoreAttributes})
    if (CaptionIn(*list, own) != nullptr) return true;
  for (const auto* list : {&FAvailableAttributes, &FMoreAttributes})
    for (const TSelectorAttributeSetting& setting : *list) {
      // An entry may be another selector; what that one accepts is accepted here too. The set goes
      // along, so a selector already visited answers false and the recursion ends.
      TTableItem* listed = TableScopedItem(*this, setting.Attribute.UID);
      const auto* selector = listed != nullptr ? dynamic_cast<const TControlSelector*>(listed->ResolveForTable(0, nullptr))
                                               : nullptr;
      if (selector != nullptr && selector->IsAttributeSelectable(own, asked)) return true;
    }
  return false;
}

std::vector<TUID> TControlSelector::GetSelectedAttributeUIDsFor(const TTableItem& item) const {
  std::vector<TUID> uids;
  // Matching is asked of the item but changes nothing of it.
  auto& target = const_cast<TTableItem&>(item);
  for (const TUID& uid : SelectorOutput(*this).EndUserState) {
    TTableItem* attribute = AnyTableItem(*this, uid);
    if (attribute == nullptr) continue;
    // The match can be a different item than the selected one, so its UID is returned. Attributes
    // without a match in the item's table are left out.
    if (const TTableItem* match = target.MatchItemInTable(attribute, 0)) uids.push_back(match->UID());
  }
  return uids;
}

std::vector<std::string> TControlSelector::GetSelectedLabels() const {
  const TOutput& output = SelectorOutput(*this);
  std::map<TUID, std::string> captions;
  // A UID present in both lists takes its name from the second, as the later assignment overwrites
  // the earlier. Disabled entries give no caption, and the display name is used instead.
  for (const auto* list : {&output.AvailableValues.Available, &output.AvailableValues.More})
    for (const TSelectorAttributeEntry& entry : *list)
      if (entry.Enabled) captions[entry.Attribute.UID] = entry.DisplayName;
  std::vector<std::string> labels;
  for (const TUID& uid : output.EndUserState) {
    const auto found = captions.find(uid);
    if (found != captions.end() && !found->second.empty()) {
      labels.push_back(found->second);
    } else if (const TTableItem* item = TableScopedItem(*this, uid)) {
      labels.push_back(item->DisplayName());
    } else {
      // An attribute that cannot be found still takes its place with an empty label, so labels and
      // selection have the same length and order.
      labels.emplace_back();
    }
  }
  return labels;
}

void TControlSelector::PropagateToLinkedFilters() {
  // The sender's texts are translated, the receivers' captions and names are not: linked selectors
  // match only where both show the same untranslated text.
  const std::vector<std::string> texts = GetSelectedValueDisplayTexts(NoDependencyTracking);
  // Links that lead to something other than a selector, or to nothing, are passed over.
  for (const TControlRef& link : FLinkedFilters) {
    TTableItem* item = AnyTableItem(*this, link.UID);
    auto* linked = item != nullptr ? dynamic_cast<TControlSelector*>(item->ResolveForTable(0, nullptr)) : nullptr;
    if (linked == nullptr) continue;
    const TSelectorAvailableValuesState& offered = SelectorOutput(*linked).AvailableValues;
    std::vector<TUID> found;
    for (const std::string& text : texts) {
      // Starts empty for each text. The search runs through both lists without stopping, so if
      // several entries show the same text the last one is taken.
      TUID match;
      for (const auto* list : {&offered.Available, &offered.More})
        for (const TSelectorAttributeEntry& entry : *list) {
          bool matches = false;
          if (!entry.DisplayName.empty()) {
            matches = entry.DisplayName == text;
          } else if (const TTableItem* attribute = TableScopedItem(*linked, entry.Attribute.UID)) {
            matches = attribute->DisplayName() == text;
          }
          if (matches) match = entry.Attribute.UID;
        }
      // A text without a match adds an empty UID, which is removed before the state is set. If no
      // text matches, the linked selector receives an empty list, under its own rule for empty
      // selections.
      found.push_back(match);
    }
    linked->SelectorEndUserState(NoDependencyTracking)
        ->setEndUserState(WithoutEmptyAndRootUIDs(found), linked->FAllowEmptySelection);
  }
}

TJSONObject TControlSelector::MoreValueNodeJSON(const TSelectorAttributeEntry& entry) const {
  TJSONObject json;
  TTableItem* item = AnyTableItem(*this, entry.Attribute.UID);
  // Whether the entry is enabled is not checked here; WriteJSON filters before it calls.
  if (item == nullptr) return json;
  const std::string uid = entry.Attribute.UID.ToString();
  json.Add("nodeid", uid);
  json.Add("itemid", uid);
  json.Add("parentid", -1);
  json.AddObject("name", ApplicationStringToJSON(!entry.DisplayName.empty() ? entry.DisplayName : item->DisplayName()));
  json.Add("type", "userattr");
  json.AddArray("values", item->ValueSamplesJSON(false, ""));
  return json;
}

TJSONObject TControlSelector::WriteJSON(const TDependencyCallback& deps) {
  TJSONObject json = TWithOutput::WriteJSON(deps);
  const TOutput& output = SelectorOutput(*this);
  // Just enabled entries count for the viewer, both in the number of items and in the lists. The
  // pointers lead into the selector's output, so the output must stay in place until they are
  // used.
  std::vector<const TSelectorAttributeEntry*> available;
  for (const TSelectorAttributeEntry& entry : output.AvailableValues.Available)
    if (entry.Enabled) available.push_back(&entry);
  json.Add("type", "switch");
  // One place more than the enabled entries, up to the limit: 3 entries give 4, and 12 give 10.
  json.Add("maxitems", std::min(static_cast<int32_t>(available.size()) + 1, MaxVisibleItems));
  json.Add("showdots", true);
  json.Add("allowemptyselection", FAllowEmptySelection);
  json.AddObject("customdots", ApplicationStringToJSON(FCustomDots));
  json.Add("duplicable", IsDuplicableOnDashboard(this, ActiveDashboardItemsOf(*this), deps));
  TJSONArray values;
  TJSONArray ids;
  // The names and the UIDs are two parallel arrays, so an entry whose item is gone gets
  // "<unknown>" and is not skipped, which would shift the names after it.
  for (const TSelectorAttributeEntry* entry : available) {
    if (!entry->DisplayName.empty()) {
      values.AddObject(ApplicationStringToJSON(entry->DisplayName));
    } else if (const TTableItem* item = AnyTableItem(*this, entry->Attribute.UID)) {
      values.AddObject(ApplicationStringToJSON(item->DisplayName()));
    } else {
      values.Add("<unknown>");
    }
    ids.Add(entry->Attribute.UID.ToString());
  }
  json.AddArray("values", values);
  json.AddArray("ids", ids);
  TJSONArray selected;
  // Goes through the matching for the selector's own table, so selected attributes of other tables
  // do not appear.
  for (const TUID& uid : GetSelectedAttributeUIDsFor(*this)) selected.Add(uid.ToString());
  json.AddArray("selected", selected);
  TJSONArray more;
  bool anyMore = false;
  for (const TSelectorAttributeEntry& entry : output.AvailableValues.More) {
    if (!entry.Enabled) continue;
    more.AddObject(MoreValueNodeJSON(entry));
    anyMore = true;
  }
  // The key is left out when there is nothing more to offer.
  if (anyMore) json.AddArray("morevalues", more);
  return json;
}

// Compares the UID a level refers to directly, without resolving it, so a level that reaches the
// selector through another item does not count.
bool TControlSelector::IsUsedOnDashboard(const std::vector<TDashboardItemEntry>& items) const {
  for (const TDashboardItemEntry& item : items)
    if (item.View != nullptr)
      for (TViewLevel* level : item.View->GetLevels())
        if (level->GUIAttribute.UID == UID()) return true;
  return false;
}

bool IsDuplicableOnDashboard(const TTableItemControl* control, const std::vector<TDashboardItemEntry>& items,
                             const TDependencyCallback& deps) {
  // Without a dashboard nothing shows a level or an axis per attribute.
  if (control == nullptr || items.empty()) return false;
  // Collects the controls behind repeating view levels and chart axes, then looks for the given
  // one. The comparison is by pointer, so it needs the very same item and not a copy of it.
  std::set<const TTableItemControl*> controls;
  for (const TDashboardItemEntry& item : items)
    if (item.View != nullptr) AddDuplicableLevelControls(controls, *item.View);
  // Only a native chart item has chart axes; its table is one of the control's data set.
  TMultiDataSet* dataSet = control->Table() != nullptr ? control->Table()->MultiDataSet : nullptr;
  for (const TDashboardItemEntry& item : items)
    if (item.NativeChart != nullptr && dataSet != nullptr)
      if (const auto axis = item.NativeChart->DuplicableAxis(*dataSet, deps)) AddControlOf(controls, axis->Table, axis->Attribute);
  return controls.contains(control);
}

}  // namespace DudizezAzevoz
