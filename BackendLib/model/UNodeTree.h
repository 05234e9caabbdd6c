#pragma once

#include "model/UMergeTypes.h"
#include "storage/UGroupedList.h"
#include "uid/UUID.h"
#include "uid/UUIDVectorMap.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TMergeConflict;
struct Nodes;

// Receives the warnings of a tree repair (the merge conflict that the repair runs under).
using TNodeTreeWarningSink = std::function<void(const std::string& text)>;
// Whether the object a node stands for still exists.
using TNodeTreeKeepCallback = std::function<bool(TGroupedListItemType type, const TUID& itemId)>;
// The display text of a node, by node id.
using TNodeTreeNameCallback = std::function<std::string(const TUID& nodeId)>;

// The UID-keyed group tree of an application (navigation, tables, attributes, colours, dashboard
// elements): nodes that name an object and their parent node. The vector order is the sibling order;
// the root is not a node but the parent id TUID::TreeRootId(). A node whose parent chain does not reach
// the root is an orphan: kept in memory, never written.
class TNodeTree : public UUIDVectorMap<TSmallGroupedListItem> {
 public:
  // A new node at the end with empty parent, item and kind; its owner fills them.
  TSmallGroupedListItem* AddNode(const TUID& nodeId);

  // The first node in vector order that stands for the item, or none (a linear search).
  TSmallGroupedListItem* FindNode(const TUID& itemId) const;
  // Removes the first node that stands for the item; its children become orphans. Nothing when none does.
  void RemoveNode(const TUID& itemId);
  // The nodes directly under a parent id, in vector order; TreeRootId() gives the roots.
  std::vector<TSmallGroupedListItem*> Children(const TUID& parentId) const;
  // Everything below a node in pre-order; nothing for a null node. A damaged tree with a cycle below
  // the node lists each node once.
  std::vector<TSmallGroupedListItem*> AllDescendants(const TSmallGroupedListItem* node) const;
  // True for equal ids and when the node's parent chain reaches the ancestor; false as soon as the chain
  // leaves the tree, and for a chain that runs in a circle.
  bool IsDescendant(const TUID& nodeId, const TUID& ancestorId) const;

  // Makes the new parent the parent of the node (keeping its vector place). False, and nothing changed,
  // when the new parent is the node or lies below it. A parent outside the tree, or whose chain does not
  // reach the root, is the error "Elems not in the same tree.". A missing node is a broken invariant.
  bool MoveNode(const TUID& nodeId, const TUID& newParentId);
  // The designer's drop: "DragOver" (or the root as target) moves the node under the target; "DragAfter"
  // puts it directly after the target among the target's siblings, any other mode directly before it.
  // False for a drop onto itself. A target outside the tree throws "Target node does not seem to be in
  // this tree" before anything moves. When the target's parent lies below the node, the node keeps its
  // parent but still changes its place.
  bool DragNode(const TUID& nodeId, const TUID& targetId, std::string_view mode);
  // Gives a node a new id and re-points its children. A missing node or a new id that another node has
  // is a broken invariant, reported before anything changes. The ids are copies, so that they may be
  // ids of this tree's nodes, which the change rewrites.
  void ChangeNodeId(TUID oldId, TUID newId);
  // Puts the node of an item back where the given versions have it (each may be null); a later version
  // overrides the parent of an earlier one. The node must exist. Its children follow it when it takes a
  // version's node id, and a parent that lies below the node here leaves the node under its own parent.
  // The item id is a copy, so that it may be the node's own, which the restore replaces.
  void RestoreNode(TUID itemId, const TNodeTree* tree1, const TNodeTree* tree2, const TNodeTree* tree3);
  // After a merge: removes the nodes whose objects keep refuses, then re-homes each node whose parent is
  // gone under the nearest ancestor that mine has for it and this tree still holds (never one of its own
  // descendants), else at the root, with a warning for each. A null mine re-homes at the root.
  void RemoveInvalidNodes(const TNodeTree* mine, const TNodeTreeWarningSink& warn, const TNodeTreeKeepCallback& keep,
                          const TNodeTreeNameCallback& name);

  // Saving writes one array item per node reachable from the root, in pre-order; orphans are left out.
  // Loading replaces the tree with the items in stored order. An item without a node id or with one seen
  // before is a broken invariant, a parent chain that runs in a circle is refused with a clear error;
  // either way the tree is empty afterwards. Unknown parents load as orphans for RemoveInvalidNodes.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);

  // Merges the three versions' stored trees into the result element of nodes: each node's parent is
  // decided (both sides moving it: mine's, with a warning), cycles the two sides make together are
  // broken by putting theirs' move back, children are ordered as merged lists, each node's fields merge
  // generically, and of several nodes of one item the first stays. A difference adds a node-tree
  // difference instead. A node id stored twice in a version, or a cycle that cannot be broken, is a
  // broken invariant.
  static void ThreewayMerge(const Pointers<TNodeTree>& ptrs, Nodes& nodes, TMergeConflict& parent,
                            const TNodeTreeMergeNameCallback& name);

  // The nodes reachable from the root with their depth (0 for the roots), in pre-order.
  std::vector<std::pair<TSmallGroupedListItem*, int32_t>> PreOrder() const;

 private:
  int64_t IndexOf(const TUID& nodeId) const;
};

// The text a difference of two trees compares: per reachable node in pre-order, four blanks per level
// and the item label ESC "<" item id ESC ":" name ESC ">"; and "UIDHash: " with a digest of the node ids
// in that order. A name callback that throws leaves the name empty. A null tree gives two empty texts.
std::pair<std::string, std::string> GetFlattenedStringFromNodeTree(
    const TNodeTree* tree, const std::function<std::string(const TSmallGroupedListItem& node)>& name);

}  // namespace DudizezAzevoz
