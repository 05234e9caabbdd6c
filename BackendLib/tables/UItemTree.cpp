/*
 * Keeps a tree as one flat vector of owned nodes, with the hierarchy held only in each node's
 * Parent. Lookups are linear scans, by the item a node stands for or by the node's own id, and a
 * drag changes the parent, the position or both.
 */
#include "tables/UItemTree.h"

#include "UAssert.h"
#include "lu/exception.h"

#include <algorithm>

namespace DudizezAzevoz {

TSmallGroupedListItem* TItemTree::AddNode(const TUID& nodeId) {
  auto node = std::make_unique<TSmallGroupedListItem>();
  node->NodeId = nodeId;
  FItems.push_back(std::move(node));
  return FItems.back().get();
}

TSmallGroupedListItem* TItemTree::FindNode(const TUID& itemId) const {
  for (const auto& node : FItems)
    if (node->Item.UID == itemId) return node.get();
  return nullptr;
}

void TItemTree::RemoveNode(const TUID& itemId) {
  const auto it =
      std::find_if(FItems.begin(), FItems.end(), [&](const auto& node) { return node->Item.UID == itemId; });
  if (it != FItems.end()) FItems.erase(it);
}

void TItemTree::Remove(const TUID& nodeId) {
  const std::ptrdiff_t i = IndexOf(nodeId);
  if (i >= 0) FItems.erase(FItems.begin() + i);
}

std::ptrdiff_t TItemTree::IndexOf(const TUID& nodeId) const {
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->NodeId == nodeId) return static_cast<std::ptrdiff_t>(i);
  return -1;
}

void TItemTree::DragNode(const TUID& nodeId, const TUID& targetId, std::string_view mode) {
  // Here -1 means the root; an unknown target throws before anything changes.
  const std::ptrdiff_t target = targetId == TUID::TreeRootId() ? -1 : IndexOf(targetId);
  if (targetId != TUID::TreeRootId() && target < 0) throw lu::exception("Target node does not seem to be in this tree");
  const std::ptrdiff_t from = IndexOf(nodeId);
  LU_ASSERT(from >= 0);
  if (from == target) return;
  TSmallGroupedListItem* node = FItems[static_cast<std::size_t>(from)].get();
  if (target < 0 || mode == "DragOver") {
    // Only the parent changes; the node keeps its place in the vector.
    node->Parent.UID = targetId;
    return;
  }
  node->Parent.UID = FItems[static_cast<std::size_t>(target)]->Parent.UID;
  auto moved = std::move(FItems[static_cast<std::size_t>(from)]);
  FItems.erase(FItems.begin() + from);
  // The target is sought again because the erase may have shifted it. Dragging A after C in A, B,
  // C leaves B, C with C at 1, so A goes in at 2.
  const std::ptrdiff_t place = IndexOf(targetId) + (mode == "DragAfter" ? 1 : 0);
  FItems.insert(FItems.begin() + place, std::move(moved));
}

}  // namespace DudizezAzevoz
