#pragma once

#include "model/UDependencyCallback.h"
#include "uid/UUIDAndName.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;
class TTableItem;

// One item an attribute selector offers.
struct TSelectorAttributeEntry {
  TTableItemRef Attribute;
  // May be empty in the settings.
  std::string DisplayName;
  bool Enabled = true;
};

using TSelectorAttributeEntries = std::vector<TSelectorAttributeEntry>;

// The entries a selector offers ("AvailableAttributes") and shows on request ("MoreAttributes").
struct TSelectorAvailableValuesState {
  TSelectorAttributeEntries Available;
  TSelectorAttributeEntries More;
};

// True when the entry must be disabled.
using TAvailabilityTest = std::function<bool(const TSelectorAttributeEntry&)>;

// Tests every enabled entry and disables those the test refuses; disabled entries stay so untested.
void ApplyAvailabilityTest(TSelectorAttributeEntries& list, const TAvailabilityTest& test);
// Keeps the first enabled entry of each UID enabled and disables the later ones.
void DisableDuplicateAttributes(TSelectorAttributeEntries& list);
// Gives entries without a display name that of their item in the selector's table (or the global
// table, or the broken reference), then records every entry's display name under its UID.
void FillDisplayNames(const TTableItem& selector, TSelectorAttributeEntries& list,
                      std::unordered_map<TUID, std::string>& names);
// The order of the table's own attributes added to a selector: by full display name, ASCII case
// ignored.
bool CompareByFullDisplayName(const TTableItem* a, const TTableItem* b);

// Disables an entry without a UID, for an invisible control, action or metric, and for an attribute
// whose records are all empty. A UID that does not resolve throws std::runtime_error "optional
// dependency not found". The items read go to the callback.
TAvailabilityTest ResolutionAndVisibilityTest(TTableItem& selector, const TDependencyCallback& callback);
// Disables an entry for no item, an item of another table that is not the global one, a control or
// an action.
TAvailabilityTest KindTest(const TTableItem& selector);
// The three tests in their order, each on Available and then on More.
void ApplySelectorAvailabilityTests(TTableItem& selector, TSelectorAvailableValuesState& state,
                                    const TDependencyCallback& callback);

// The binary form of one entry list: a 32-bit count, then per entry its UID, its display name and
// its enabled flag as one byte. The reference's name is not stored; loaded entries have none.
void tofromSelectorAttributeEntries(const TLoadSave& ls, TStream& stream, TSelectorAttributeEntries& list);

}  // namespace DudizezAzevoz
