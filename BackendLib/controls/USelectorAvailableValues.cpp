#include "controls/USelectorAvailableValues.h"

#include "SysUtils.h"
#include "actions/UTableItemAction.h"
#include "controls/UTableItemControl.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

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

}  // namespace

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
    TTableItem* resolved = item->ResolveForTable(boResolveSwitchAttributes, nullptr);
    if (resolved != nullptr && (dynamic_cast<TTableItemControl*>(resolved) != nullptr ||
                                dynamic_cast<TTableItemAction*>(resolved) != nullptr || resolved->AsMetric() != nullptr))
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
    return dynamic_cast<TTableItemAction*>(item) != nullptr;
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
