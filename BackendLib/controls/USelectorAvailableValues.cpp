#include "controls/USelectorAvailableValues.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "lu/exception.h"
#include "model/UActionItem.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

// A flag as one byte, 0 or 1; any other stored byte reads as set.
void tofromFlag(const TLoadSave& ls, TStream& stream, bool& flag) {
  uint8_t byte = flag ? 1 : 0;
  ls.tofromBinary8(stream, byte);
  if (ls.isLoading()) flag = byte != 0;
}

// The item of the UID that the selector may offer: one of its own table, of the global table, or the
// broken reference.
TTableItem* OfferableItem(const TTableItem& selector, const TUID& uid) {
  TTable* table = selector.Table();
  if (table == nullptr || table->MultiDataSet == nullptr) return nullptr;
  TTableItem* item = table->MultiDataSet->GetAttributeByUID(uid);
  if (item == nullptr) return nullptr;
  if (item->Table() == table || item->Table() == table->MultiDataSet->GetGlobalTable() ||
      uid == TUID::BrokenReference())
    return item;
  return nullptr;
}

// Appends the enabled entries of the selector's list; when the reference lies in another, non-global
// table than the selector, each entry becomes its counterpart in the reference's table, and one without
// counterpart is dropped.
void TakeOverEntries(TTableItem& reference, const TControlSelector& selector, const TSelectorAttributeEntries& from,
                     TSelectorAttributeEntries& to) {
  TTable* referenceTable = reference.Table();
  const bool carry = referenceTable != selector.Table() && referenceTable != nullptr && !referenceTable->IsGlobal();
  for (const TSelectorAttributeEntry& entry : from) {
    if (!entry.Enabled) continue;
    if (!carry) {
      to.push_back(entry);
      continue;
    }
    TTableItem* attribute = OfferableItem(selector, entry.Attribute.UID);
    TTableItem* match = attribute != nullptr ? reference.MatchItemInTable(attribute, 0) : nullptr;
    if (match == nullptr) continue;
    TSelectorAttributeEntry carried = entry;
    carried.Attribute.UID = match->UID();
    to.push_back(std::move(carried));
  }
}

// Removes every entry whose UID an earlier entry of the list, or one of seen, has.
void RemoveRepeatedUIDs(TSelectorAttributeEntries& list, std::set<TUID>& seen) {
  std::erase_if(list, [&](const TSelectorAttributeEntry& entry) { return !seen.insert(entry.Attribute.UID).second; });
}

void SortByLabel(TSelectorAttributeEntries& list) {
  std::stable_sort(list.begin(), list.end(), [](const TSelectorAttributeEntry& a, const TSelectorAttributeEntry& b) {
    return CompareText(a.DisplayName, b.DisplayName) < 0;
  });
}

}  // namespace

void ExpandSelectorAttributeReferences(TTableItem& initializing, const TDependencyCallback& callback,
                                       const std::vector<TSelectorAttributeSetting>& references,
                                       TSelectorAttributeEntries& available, TSelectorAttributeEntries& more) {
  for (const TSelectorAttributeSetting& reference : references) {
    const TUID& uid = reference.Attribute.UID;
    if (uid.empty()) continue;
    LU_ASSERT(initializing.Initializing());
    TTableItem* item = GetOptionalDependency(initializing, uid, loSearchCurrentTableAndGlobals);
    auto* selector = dynamic_cast<TControlSelector*>(item->ResolveForTable(0, nullptr));
    if (selector == nullptr) {
      available.push_back({{uid, ""}, reference.Caption, true});
      continue;
    }
    callback(selector->UID());
    if (!selector->IsEnabled(callback)) continue;
    const TSelectorAvailableValuesState& offered = selector->TypedInitializedOutput()->AvailableValues;
    TakeOverEntries(*item, *selector, offered.Available, available);
    TakeOverEntries(*item, *selector, offered.More, more);
  }
}

TSelectorAvailableValuesState InitializeAvailableValues(TControlSelector& selector, const TDependencyCallback& callback) {
  TSelectorAvailableValuesState state;
  ExpandSelectorAttributeReferences(selector, callback, selector.FAvailableAttributes, state.Available, state.More);
  ExpandSelectorAttributeReferences(selector, callback, selector.FMoreAttributes, state.More, state.More);
  std::set<TUID> seen;
  RemoveRepeatedUIDs(state.Available, seen);
  RemoveRepeatedUIDs(state.More, seen);

  if (selector.FAddUserAttributes && selector.Table() != nullptr) {
    std::set<TUID> offered;
    for (const TSelectorAttributeEntry& entry : state.Available) offered.insert(entry.Attribute.UID);
    // The end user's attributes: those the table offers its viewers that can be used here.
    const auto listed = selector.Table()->ViewerAttributeMap(2);
    std::vector<TTableItem*> own;
    for (TTableItem* item : selector.Table()->GetAttributes()) {
      if (item == &selector || !listed.contains(item->UID()) || offered.contains(item->UID())) continue;
      callback(item->UID());
      own.push_back(item);
    }
    std::stable_sort(own.begin(), own.end(), CompareByFullDisplayName);
    for (const TTableItem* item : own) state.Available.push_back({{item->UID(), ""}, item->FullDisplayName(), true});
  }

  ApplySelectorAvailabilityTests(selector, state, callback);

  if (selector.FSortByName) {
    std::unordered_map<TUID, std::string> names;
    FillDisplayNames(selector, state.Available, names);
    FillDisplayNames(selector, state.More, names);
    SortByLabel(state.Available);
    SortByLabel(state.More);
  }
  return state;
}

void ApplyAvailabilityTest(TSelectorAttributeEntries& list, const TAvailabilityTest& test) {
  for (TSelectorAttributeEntry& entry : list)
    if (entry.Enabled) entry.Enabled = !test(entry);
}

void DisableDuplicateAttributes(TSelectorAttributeEntries& list) {
  std::set<TUID> seen;
  for (TSelectorAttributeEntry& entry : list) {
    if (!entry.Enabled) continue;
    if (!seen.insert(entry.Attribute.UID).second) entry.Enabled = false;
  }
}

void FillDisplayNames(const TTableItem& selector, TSelectorAttributeEntries& list,
                      std::unordered_map<TUID, std::string>& names) {
  for (TSelectorAttributeEntry& entry : list) {
    if (!entry.DisplayName.empty()) continue;
    if (const TTableItem* item = OfferableItem(selector, entry.Attribute.UID)) entry.DisplayName = item->DisplayName();
  }
  for (const TSelectorAttributeEntry& entry : list) names[entry.Attribute.UID] = entry.DisplayName;
}

bool CompareByFullDisplayName(const TTableItem* a, const TTableItem* b) {
  return CompareText(a->FullDisplayName(), b->FullDisplayName()) < 0;
}

TAvailabilityTest ResolutionAndVisibilityTest(TTableItem& selector, const TDependencyCallback& callback) {
  return [&selector, callback](const TSelectorAttributeEntry& entry) {
    const TUID& uid = entry.Attribute.UID;
    if (uid.empty()) return true;
    TTableItem* item = GetOptionalDependency(selector, uid, loSearchCurrentTableAndGlobals);
    // Through switch attributes to the item they stand for: the rules of the selector's value
    // filters, which define this test, resolve them, so a switch onto a control counts as a control.
    TTableItem* resolved = item->ResolveForTable(boResolveSwitchAttributes, nullptr);
    if (resolved != nullptr && (dynamic_cast<TTableItemControl*>(resolved) != nullptr ||
                                resolved->AsAction() != nullptr || resolved->AsMetric() != nullptr))
      return !resolved->CheckVisibleExpression(callback);
    TTable* table = item->Table();
    if (table == nullptr) return false;
    // The frequencies are read from the initialized item, never from a stale count.
    item->EnsureInitialized();
    return item->UniqueValueFrequency(EmptyValueIndex) == table->DataCount();
  };
}

TAvailabilityTest KindTest(const TTableItem& selector) {
  return [&selector](const TSelectorAttributeEntry& entry) {
    TTableItem* item = OfferableItem(selector, entry.Attribute.UID);
    if (item == nullptr) return true;
    if (dynamic_cast<TTableItemControl*>(item->ResolveForTable(0, nullptr)) != nullptr) return true;
    return dynamic_cast<IActionItem*>(item) != nullptr;
  };
}

void ApplySelectorAvailabilityTests(TTableItem& selector, TSelectorAvailableValuesState& state,
                                    const TDependencyCallback& callback) {
  const TAvailabilityTest resolution = ResolutionAndVisibilityTest(selector, callback);
  ApplyAvailabilityTest(state.Available, resolution);
  ApplyAvailabilityTest(state.More, resolution);
  const TAvailabilityTest kind = KindTest(selector);
  ApplyAvailabilityTest(state.Available, kind);
  ApplyAvailabilityTest(state.More, kind);
  DisableDuplicateAttributes(state.Available);
  DisableDuplicateAttributes(state.More);
}

void tofromSelectorAttributeEntries(const TLoadSave& ls, TStream& stream, TSelectorAttributeEntries& list) {
  int32_t count = static_cast<int32_t>(list.size());
  ls.tofromBinary32(stream, count);
  if (ls.isLoading()) {
    // A damaged count is a short read: the record is a cache miss. Nothing is reserved for it, so a
    // count larger than the stream ends in that read instead of in one huge allocation.
    if (count < 0) throw lu::exception("Stream Read Error");
    list.clear();
    for (int32_t i = 0; i < count; ++i) {
      TSelectorAttributeEntry entry;
      ls.tofromBinaryUID(stream, entry.Attribute.UID);
      ls.tofromBinaryString(stream, entry.DisplayName);
      tofromFlag(ls, stream, entry.Enabled);
      list.push_back(std::move(entry));
    }
    return;
  }
  for (TSelectorAttributeEntry& entry : list) {
    ls.tofromBinaryUID(stream, entry.Attribute.UID);
    ls.tofromBinaryString(stream, entry.DisplayName);
    tofromFlag(ls, stream, entry.Enabled);
  }
}

}  // namespace DudizezAzevoz
