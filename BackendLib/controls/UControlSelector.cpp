/*
 * Holds the settings of an attribute selector: which attributes it offers, under which captions,
 * and how they are loaded, saved, merged, hashed and repaired. tofromXML, Assign and ThreewayMerge
 * carry the two lists between documents and items, and FixAllAttributes reduces them to what the
 * selector's table can resolve. Settings stay apart from the computed TOutput, so
 * SetAvailableAttributes and FixAllAttributes de-initialize the selector to have the output
 * computed again. The end user's selection lives in a companion item made on first use, and
 * GetEmptyAttribute supplies an attribute for when nothing valid is selected.
 */
#include "controls/UControlSelector.h"

#include "UAssert.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UControlCompanions.h"
#include "controls/UEndUserStateControls.h"
#include "controls/UEndUserStateSelector.h"
#include "data/UTableItemJoin.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemEntry.h"
#include "tableitems/UWithOutput.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokens.h"

#include <cstring>
#include <set>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Serves both directions. Saving appends a pair per setting to the array; loading replaces the
// list, and a document without the node gives an empty list because the array added in its place
// has no children.
void tofromSettingList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<TSelectorAttributeSetting>& list,
                       const std::string& name) {
  TBXMLNodePtr array = node->FindChild(name);
  if (!array) array = node->AddChild(name, lutArray);
  const auto element = [&ToFrom](const TBXMLNodePtr& child, TSelectorAttributeSetting& setting) {
    ToFrom.tofromAttributeRefNode(child, setting.Attribute, "First");
    ToFrom.tofromDisplayText(child, setting.Caption, "Second", "");
  };
  if (ToFrom.isSaving()) {
    for (TSelectorAttributeSetting& setting : list) element(array->AddChild("", lutKeyValueList), setting);
    return;
  }
  list.clear();
  for (const TBXMLNodePtr& child : ChildNodesOf(array)) element(child, list.emplace_back());
}

}  // namespace

void TControlSelector::TOutput::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // Reading and writing share this order: offers, more offers, selection count, selected UIDs,
  // current attribute. Moving a field changes the layout, and streams written before the change
  // would be misread.
  tofromSelectorAttributeEntries(ToFrom, stream, AvailableValues.Available);
  tofromSelectorAttributeEntries(ToFrom, stream, AvailableValues.More);
  // Read one by one without reserving: a damaged count ends in a short read, a cache miss.
  int32_t count = ToFrom.tofromBinaryCount(stream, EndUserState.size(), "Stream Read Error");
  if (ToFrom.isSaving()) {
    for (TUID& uid : EndUserState) ToFrom.tofromBinaryUID(stream, uid);
  } else {
    EndUserState.clear();
    for (int32_t i = 0; i < count; ++i) ToFrom.tofromBinaryUID(stream, EndUserState.emplace_back());
  }
  ToFrom.tofromBinaryUID(stream, CurrentAttribute);
}

TControlSelector::TControlSelector(TTable* table) : TWithOutput(table, 2) {
  // The selector shows its current attribute's formats; its own settings stay at the plain defaults.
  FDisplaySettings = TDisplaySettings();
}

TControlSelector::TControlSelector(TTable* table, TMadeInCode) : TControlSelector(table) {}

TControlSelector::~TControlSelector() = default;

// Duplicates and foreign UIDs are taken over as they are; removing them is left to
// FixAllAttributes.
void TControlSelector::SetAvailableAttributes(const std::vector<TUID>& available, const std::vector<TUID>& more) {
  const auto settingsOf = [](const std::vector<TUID>& uids) {
    std::vector<TSelectorAttributeSetting> list;
    list.reserve(uids.size());
    for (const TUID& uid : uids) {
      TSelectorAttributeSetting& setting = list.emplace_back();
      setting.Attribute.UID = uid;
    }
    return list;
  };
  FAvailableAttributes = settingsOf(available);
  FMoreAttributes = settingsOf(more);
  DeInitialize("SetAvailableAttributes");
}

std::vector<TUID> TControlSelector::AvailableAttributeUIDs() const {
  std::vector<TUID> uids;
  uids.reserve(FAvailableAttributes.size());
  for (const TSelectorAttributeSetting& setting : FAvailableAttributes) uids.push_back(setting.Attribute.UID);
  return uids;
}

// Works in three passes whose order matters: references are first moved to what they read, then
// those outside the table's scope go, then repeats. Two foreign joins that read the same attribute
// become repeats through the first pass, so looking for repeats earlier would miss them.
void TControlSelector::FixAllAttributes() {
  // Selectors are loaded and merged inside their tables: one without a table fails its request.
  TTable* table = Table();
  if (table == nullptr) throw lu::exception("Object is nullptr");
  TMultiDataSet* dataSet = table->MultiDataSet;
  const auto repair = [&](TSelectorAttributeSetting& setting) {
    if (dataSet == nullptr) return;
    TTableItem* item = dataSet->GetAttributeByUID(setting.Attribute.UID);
    // An unknown UID is left as it is here; the scope check below decides on it.
    if (item == nullptr) return;
    // A join attribute of another table stands for what it reads: the first non-join attribute
    // along its chain. One of the selector's own table stays.
    const bool ownTable = table->FindAttributeByUID(setting.Attribute.UID, loSearchCurrentTableOnly) != nullptr;
    // A join whose original is gone ends the walk; the setting then goes with the foreign ones.
    while (item != nullptr && item->Typeid == attJoin && !ownTable)
      item = lu::assert_cast<TTableItemJoin>(item)->FoundOriginal();
    if (item == nullptr) return;
    if (item->UID() == setting.Attribute.UID) return;
    setting.Attribute.UID = item->UID();
    // The stored name belonged to the item replaced, so it goes with the old UID.
    setting.Attribute.Name.clear();
  };
  for (TSelectorAttributeSetting& setting : FAvailableAttributes) repair(setting);
  for (TSelectorAttributeSetting& setting : FMoreAttributes) repair(setting);

  const auto foreign = [table](const TSelectorAttributeSetting& setting) {
    return table->FindAttributeByUID(setting.Attribute.UID, loSearchCurrentTableAndGlobals) == nullptr;
  };
  std::erase_if(FAvailableAttributes, foreign);
  std::erase_if(FMoreAttributes, foreign);

  // One set serves both lists, so the main list wins: with A, B in it and B, C in the other, the
  // other keeps C. The predicate holds the set by reference, so copies the library makes of it
  // share what was seen.
  std::set<TUID> seen;
  const auto repeated = [&seen](const TSelectorAttributeSetting& setting) {
    return !seen.insert(setting.Attribute.UID).second;
  };
  std::erase_if(FAvailableAttributes, repeated);
  std::erase_if(FMoreAttributes, repeated);
  DeInitialize("FixAllAttributes");
}

// Tries the readings in a fixed order and stops at the first that gives a UID, so a caption wins
// over an attribute of the same name. The parser's exception is the normal way to learn that a
// text is no reference, and it ends here.
TUID TControlSelector::UIDOfValueText(const std::string& text) const {
  if (text.empty()) return TUID();
  try {
    return ParseUIDLiteral(text, 'A', nullptr);
  } catch (const std::runtime_error&) {
    // Not a reference: a caption or a name, below.
  }
  TUID found;
  for (const auto* list : {&FAvailableAttributes, &FMoreAttributes}) {
    for (const TSelectorAttributeSetting& setting : *list) {
      if (setting.Caption != text) continue;
      found = setting.Attribute.UID;
      break;
    }
    if (!found.empty()) break;
  }
  const TTable* table = Table();
  if (found.empty() && table != nullptr) {
    const int32_t index = table->IndexOfAttributeName(afUser, text);
    if (index >= 0) {
      const TTableItem* attribute = table->AttributeAt(index);
      // A hidden attribute ends the search without a warning, even when a global table has an
      // attribute of that name.
      if (attribute->Availability() == aaHidden) return TUID();
      found = attribute->UID();
    } else if (table->MultiDataSet != nullptr) {
      if (const TTableItem* attribute = table->MultiDataSet->FindAttribute(afUser, text)) found = attribute->UID();
    }
  }
  if (!found.empty()) {
    Log("Warning: Selector '" + (table != nullptr ? table->Name() : std::string()) + "." + ListName() +
        "' attribute value found by name (" + text + ") instead of UID.");
  }
  return found;
}

TEndUserStateSelector* TControlSelector::SelectorEndUserState(const TDependencyCallback& deps) const {
  // Read before the next call, which fills the pointer; afterwards a new state looks like an old
  // one.
  const bool made = FEndUserState == nullptr;
  TEndUserStateSelector* state = GetOrCreateEndUserState(*this, &FEndUserState, "ControlSelectorEndUserState", deps);
  // The state tells the selector of its changes once it knows the selector.
  if (made) state->BasedOnTableItem(NoDependencyTracking);
  return state;
}

TTableItem* TControlSelector::GetEmptyAttribute(const TDependencyCallback& deps, int32_t valueIndex) const {
  TTable* table = lu::assert_not_null(Table());
  auto attribute = std::make_unique<TAttributeExpression>(table);
  attribute->SetExpression(valueIndex == ControlEmptyValueIndex ? "NULL" : "ERROR");
  attribute->SetDisplaySettings(DisplaySettings());
  // Ownership moves away with this call, so the code below uses the returned item. The mark
  // taControlSelectorEmptyAttribute is what later tells this attribute from a selected one.
  TTableItem* kept = with_output_detail::KeepCacheableTemporary(*table, std::move(attribute), EmptyAttributeName,
                                                                taControlSelectorEmptyAttribute, aaPublic);
  deps(kept->UID());
  return kept;
}

bool TControlSelector::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                     TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  // Takes whichever side exists, since an item added or deleted on one side is missing on another.
  const TTableItem* any = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  if (dynamic_cast<const TControlSelector*>(any) == nullptr) return false;
  for (const char* name : {"AvailableAttributes", "MoreAttributes"}) {
    // Marked even when the list is absent, so the shared control merge below does not handle it a
    // second time.
    ignored.insert(name);
    if (!nodes.HasChild(name)) continue;
    Nodes list = nodes.Child(name);
    list.MergeUIDArray([](Nodes&, const TUID&, MergeResult) {}, "UID", uidmrConflictOnOrder, parent,
                       TUIDVectorMergeOptions{uvmoIgnoreDuplicates, uvmoIsPairArray, uvmoDiffOnlyList});
  }
  Nodes rest = nodes;
  return TTableItemControl::ThreewayMerge(ptrs, rest, result, parent, ignored);
}

// Joins the current attribute's hash to the selector's own, so that the result changes when the
// output of the picked attribute does, even if settings and selection stay the same. The two
// 16-byte hashes fill the 32-byte block side by side; without a current attribute the second half
// comes from a default hash.
luhash_t TControlSelector::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TWithOutput::HashOutput(settingsHash);
  // The current attribute as the output names it; asking GetCurrentAttribute could initialize again.
  const TOutput* output = TypedOutput();
  TTableItem* current = output != nullptr && Table() != nullptr
                            ? Table()->FindAttributeByUID(output->CurrentAttribute, loSearchCurrentTableAndGlobals)
                            : nullptr;
  const luhash_t currentHash = current != nullptr ? current->OutputHash() : luhash_t{};
  uint8_t block[32];
  std::memcpy(block, &base, 16);
  std::memcpy(block + 16, &currentHash, 16);
  return HashBytes(block, static_cast<int32_t>(sizeof block));
}

void TControlSelector::Assign(const TTableItem& source, bool copyUID) {
  TWithOutput::Assign(source, copyUID);
  const auto* a = dynamic_cast<const TControlSelector*>(&source);
  LU_ASSERT_REPORT(a != nullptr, "a", __LINE__, "Please use same descendant class for procedure assign.");
  // The cached pointers are not copied: they lead to the companions of the source, and this
  // selector gets its own on demand.
  FAddUserAttributes = a->FAddUserAttributes;
  FAllowEmptySelection = a->FAllowEmptySelection;
  FCustomDots = a->FCustomDots;
  FSortByName = a->FSortByName;
  FAvailableAttributes = a->FAvailableAttributes;
  FMoreAttributes = a->FMoreAttributes;
}

std::vector<TCachedTableItemReferenceInvalidator> TControlSelector::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = TWithOutput::GetCachedTableItemReferences();
  // Each cached pointer member needs its entry here; a new one left out could outlive the item it
  // points to.
  references.emplace_back(&FSelectedValueIndexes);
  references.emplace_back(&FEndUserState);
  references.emplace_back(&FCurrentAttributeCache);
  return references;
}

void TControlSelector::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TWithOutput::tofromXML(ToFrom, node);
  tofromSettingList(ToFrom, node, FAvailableAttributes, "AvailableAttributes");
  tofromSettingList(ToFrom, node, FMoreAttributes, "MoreAttributes");
  // Runs after both lists are read, because the repair removes repeats across them. JSON is
  // repaired in both directions, other documents just when loaded from a version before
  // MinorSelectorListsRepaired. A selector without a table fails here.
  if (ToFrom.isJson() || (ToFrom.isLoading() && ToFrom.excludesMinor(MinorSelectorListsRepaired))) FixAllAttributes();
  ToFrom.tofromBool(node, FSortByName, "SortByName", false);
  ToFrom.tofromBool(node, FAddUserAttributes, "AddUserAttributes", false);
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorSelectorAllowEmptySelection)) {
    ToFrom.tofromBool(node, FAllowEmptySelection, "AllowEmptySelection", true);
  } else {
    // Older documents hold the opposite flag: a stored HideDotsForFirst of true becomes
    // FAllowEmptySelection false, and a missing one gives true.
    bool hideDotsForFirst = false;
    ToFrom.tofromBool(node, hideDotsForFirst, "HideDotsForFirst", false);
    FAllowEmptySelection = !hideDotsForFirst;
  }
  ToFrom.tofromDisplayText(node, FCustomDots, "CustomDots", "");
  // Display settings of the selector itself are never used; a document that changed them is reset.
  if (ToFrom.isLoading()) SetDisplaySettings(TDisplaySettings());
}

void TControlSelector::SetSelectionToDefault() { SelectorEndUserState(NoDependencyTracking)->SetSelectionToDefault(); }

TTableItem* TControlSelector::GetEndUserState(const TDependencyCallback& deps) { return SelectorEndUserState(deps); }

TTableItemSelectedValueIndexes* TControlSelector::GetSelectedValueIndexes(const TDependencyCallback& deps) const {
  return GetOrCreateSelectedValueIndexes(*this, &FSelectedValueIndexes, "ControlSelectedValuesSelector", deps);
}

// Defined with the selectors: the data set knows no kind of control.
std::vector<TControlSelector*> TMultiDataSet::GetAllControlSelectors() const {
  // Filled in table order, then in attribute order; kinds derived from TControlSelector are
  // included.
  std::vector<TControlSelector*> selectors;
  for (const auto& table : Tables)
    for (TTableItem* item : table->GetAttributes())
      if (auto* selector = dynamic_cast<TControlSelector*>(item)) selectors.push_back(selector);
  return selectors;
}

MODEL_TABLE_ITEM_ENTRY(TControlSelector)

}  // namespace DudizezAzevoz
