#pragma once

#include "storage/UGroupedList.h"
#include "uid/UUID.h"

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// The nodes of a designer tree (a table's attributes, a table set's tables and groups) in tree order,
// with the operations that tables and the table set use; the root is the parent id TUID::TreeRootId().
class TItemTree {
 public:
  using items_type = std::vector<std::unique_ptr<TSmallGroupedListItem>>;

  // A new node at the end with empty parent, item and kind; its owner fills them.
  TSmallGroupedListItem* AddNode(const TUID& nodeId);
  // The first node that stands for the item, or none.
  TSmallGroupedListItem* FindNode(const TUID& itemId) const;
  // Removes the first node that stands for the item; nothing when none does.
  void RemoveNode(const TUID& itemId);
  // Removes the node with that node id; nothing when none has it.
  void Remove(const TUID& nodeId);
  // "DragOver" (or the root as target) puts the node under the target, "DragAfter" directly after it
  // among its siblings, any other mode directly before it. A target outside the tree throws "Target node does not seem
  // to be in this tree".
  void DragNode(const TUID& nodeId, const TUID& targetId, std::string_view mode);
  void Clear() { FItems.clear(); }

  std::size_t size() const { return FItems.size(); }
  bool empty() const { return FItems.empty(); }
  TSmallGroupedListItem* operator[](std::size_t i) const { return FItems[i].get(); }
  items_type::const_iterator begin() const { return FItems.begin(); }
  items_type::const_iterator end() const { return FItems.end(); }

 private:
  std::ptrdiff_t IndexOf(const TUID& nodeId) const;
  items_type FItems;
};

}  // namespace DudizezAzevoz
