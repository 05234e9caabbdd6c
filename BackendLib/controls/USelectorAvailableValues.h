#pragma once

#include "model/UDependencyCallback.h"
#include "uid/UUIDAndName.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TControlSelector;
class TLoadSave;
class TStream;
class TTableItem;
struct TSelectorAttributeSetting;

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

// Appends the entries that the references give, in order: a reference to an attribute is one enabled
// entry of the available list with the reference's caption; a reference to an enabled selector gives that
// selector's enabled entries, its available ones to the available list and its more ones to the more
// list, carried over to the referencing item's table when the reference is a join attribute of another
// one (an entry without counterpart there is dropped). An empty UID is passed over; a UID that gives no
// item of the initializing item's table, a global table or the broken reference throws
// std::runtime_error "optional dependency not found". Every item read goes to the callback.
void ExpandSelectorAttributeReferences(TTableItem& initializing, const TDependencyCallback& callback,
                                       const std::vector<TSelectorAttributeSetting>& references,
                                       TSelectorAttributeEntries& available, TSelectorAttributeEntries& more);
// What the selector offers, computed while it initializes: both reference lists expanded (everything of
// "MoreAttributes" under more), repeated UIDs removed across both lists, the table's own usable
// attributes appended when it adds user attributes, the availability tests, and the sort by label.
TSelectorAvailableValuesState InitializeAvailableValues(TControlSelector& selector, const TDependencyCallback& callback);

// The binary form of one entry list: a 32-bit count, then per entry its UID, its display name and
// its enabled flag as one byte. The reference's name is not stored; loaded entries have none.
void tofromSelectorAttributeEntries(const TLoadSave& ls, TStream& stream, TSelectorAttributeEntries& list);

}  // namespace DudizezAzevoz
