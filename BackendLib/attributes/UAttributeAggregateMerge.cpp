// The three-way merges of aggregate and lookup attributes: the keys that describe the computation are
// one group, and the view layout they keep merges element by element.

#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "attributes/UAttributeLookup.h"
#include "merge/UThreewayMerge.h"
#include "views/UViewLayout.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

namespace {

// Keys that no version stores cannot be left to the generic merge as handled: it refuses them.
void ForgetAbsentKeys(const Nodes& nodes, const std::set<std::string>& keys, TMergeIgnoredKeys& ignored) {
  for (const std::string& key : keys)
    if (!nodes.HasChild(key)) ignored.erase(key);
}

// The plain keys of the group after the layout. In a merge they add at most the one conflict of the
// single key both sides changed, which is what let the group merge key by key; a difference lists
// every changed key.
void MergePlainKeys(Nodes& nodes, const std::set<std::string>& plain, TMergeConflict& parent) {
  const size_t before = parent.ChildConflicts.size();
  nodes.MergeNamedChildren(plain, parent);
  LU_ASSERT_MSG(!nodes.IsMerge() || parent.ChildConflicts.size() <= before + 1, "Add at most one conflict");
}

void MergeLayout(Nodes& nodes, TMergeConflict& parent) {
  if (nodes.HasChild("Viewlayout")) TViewLayout::MergeNodes(nodes.Child("Viewlayout"), parent);
}

}  // namespace

bool TAttributeAggregate::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                        TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  if (dynamic_cast<const TAttributeAggregate*>(ptrs.Mine) == nullptr ||
      dynamic_cast<const TAttributeAggregate*>(ptrs.Thrs) == nullptr)
    return false;
  const std::set<std::string> keys{"ExpressionString", "ExpressionLevel", "Viewlayout"};
  if (nodes.MergePropertyGroup(ignored, keys, "Aggregate", parent)) {
    MergeLayout(nodes, parent);
    MergePlainKeys(nodes, {"ExpressionLevel", "ExpressionString"}, parent);
  }
  ForgetAbsentKeys(nodes, keys, ignored);
  TTableItem::ThreewayMergeProperties(ptrs, nodes, result, parent, ignored);
  return true;
}

bool TAttributeLookup::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                     TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  if (dynamic_cast<const TAttributeLookup*>(ptrs.Mine) == nullptr ||
      dynamic_cast<const TAttributeLookup*>(ptrs.Thrs) == nullptr)
    return false;
  const std::set<std::string> keys{"ExpressionString", "Viewlayout", "ExpressionLevel", "OriginalAttributeNames",
                                   "OriginalTableName"};
  if (nodes.MergePropertyGroup(ignored, keys, "Lookup", parent)) {
    MergeLayout(nodes, parent);
    const size_t before = parent.ChildConflicts.size();
    nodes.MergeNamedChildren({"ExpressionLevel", "ExpressionString", "OriginalTableName"}, parent);
    if (nodes.HasChild("OriginalAttributeNames")) {
      Nodes names = nodes.Child("OriginalAttributeNames");
      // An entry both sides changed differs in its name alone, which is informational: mine's stays.
      names.MergeUIDArray([](Nodes& entry, const TUID&, MergeResult) { CopyNode(entry.Mine, entry.Result, true); },
                          "UID", uidmrConflictOnOrder, parent, TUIDVectorMergeOptions::FromBits(32));
    }
    // Only a merge adds at most one; a difference against a fresh item lists every key it set, and the
    // check would fail that valid listing.
    LU_ASSERT_MSG(!nodes.IsMerge() || parent.ChildConflicts.size() <= before + 1, "Add at most one conflict");
  }
  ForgetAbsentKeys(nodes, keys, ignored);
  TTableItem::ThreewayMergeProperties(ptrs, nodes, result, parent, ignored);
  return true;
}

}  // namespace DudizezAzevoz
