#include "model/UNodeTree.h"

#include "UAssert.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstddef>
#include <exception>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr TUID RootId = TUID::TreeRootId();
const std::string Esc = "\x1b";

using TChildIndex = std::unordered_map<TUID, std::vector<TSmallGroupedListItem*>>;

// Parent id to children in vector order, so that walks over the whole tree stay linear.
TChildIndex ChildIndexOf(const TNodeTree& tree) {
  TChildIndex children;
  for (const auto& node : tree) children[node->Parent.UID].push_back(node.get());
  return children;
}

// The nodes below a parent id in pre-order, with depths from 0. Every node has one parent, so each is met
// at most once; only a node that is its own descendant in a damaged tree (skip) would be met again.
std::vector<std::pair<TSmallGroupedListItem*, int32_t>> WalkBelow(const TChildIndex& children, const TUID& parentId,
                                                                  const TSmallGroupedListItem* skip) {
  std::vector<std::pair<TSmallGroupedListItem*, int32_t>> result;
  std::vector<std::pair<TSmallGroupedListItem*, int32_t>> pending;
  const auto push = [&](const TUID& parent, int32_t depth) {
    const auto it = children.find(parent);
    if (it == children.end()) return;
    for (auto child = it->second.rbegin(); child != it->second.rend(); ++child)
      if (*child != skip) pending.emplace_back(*child, depth);
  };
  push(parentId, 0);
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    result.emplace_back(node, depth);
    push(node->NodeId, depth + 1);
  }
  return result;
}

// The node with that id; the root is no node, and asking for it would cost the index's scan for misses.
const TSmallGroupedListItem* NodeOf(const TNodeTree& tree, const TUID& nodeId) {
  return nodeId == RootId ? nullptr : tree.Find(nodeId);
}

// Empties a tree unless the load that it guards got to the end.
class TClearUnlessDone {
 public:
  explicit TClearUnlessDone(TNodeTree& tree) : FTree(tree) {}
  TClearUnlessDone(const TClearUnlessDone&) = delete;
  TClearUnlessDone& operator=(const TClearUnlessDone&) = delete;
  ~TClearUnlessDone() {
    if (!FDone) FTree.Clear();
  }
  void Done() { FDone = true; }

 private:
  TNodeTree& FTree;
  bool FDone = false;
};

void SetParent(TSmallGroupedListItem& node, const TUID& parentId) {
  node.Parent.UID = parentId;
  node.Parent.Name.clear();
}

}  // namespace

TSmallGroupedListItem* TNodeTree::AddNode(const TUID& nodeId) {
  auto node = std::make_unique<TSmallGroupedListItem>();
  node->NodeId = nodeId;
  return Add(std::move(node));
}

TSmallGroupedListItem* TNodeTree::FindNode(const TUID& itemId) const {
  for (const auto& node : *this)
    if (node->Item.UID == itemId) return node.get();
  return nullptr;
}

void TNodeTree::RemoveNode(const TUID& itemId) {
  const TSmallGroupedListItem* node = FindNode(itemId);
  if (!node) return;
  // A copy: removing shifts the later nodes over this one while their ids are still compared with it.
  const TUID nodeId = node->NodeId;
  Remove(nodeId);
}

std::vector<TSmallGroupedListItem*> TNodeTree::Children(const TUID& parentId) const {
  std::vector<TSmallGroupedListItem*> result;
  for (const auto& node : *this)
    if (node->Parent.UID == parentId) result.push_back(node.get());
  return result;
}

std::vector<TSmallGroupedListItem*> TNodeTree::AllDescendants(const TSmallGroupedListItem* node) const {
  std::vector<TSmallGroupedListItem*> result;
  if (!node) return result;
  for (const auto& [descendant, depth] : WalkBelow(ChildIndexOf(*this), node->NodeId, node))
    result.push_back(descendant);
  return result;
}

bool TNodeTree::IsDescendant(const TUID& nodeId, const TUID& ancestorId) const {
  TUID current = nodeId;
  // A chain longer than the tree runs in a circle.
  for (size_t steps = 0; steps <= size(); ++steps) {
    if (current == ancestorId) return true;
    const TSmallGroupedListItem* node = NodeOf(*this, current);
    if (!node) return false;
    current = node->Parent.UID;
  }
  return false;
}

bool TNodeTree::MoveNode(const TUID& nodeId, const TUID& newParentId) {
  TSmallGroupedListItem* node = lu::assert_not_null(Find(nodeId));
  TUID current = newParentId;
  for (size_t steps = 0; steps <= size(); ++steps) {
    if (current == RootId) {
      SetParent(*node, newParentId);
      return true;
    }
    if (current == nodeId) return false;
    const TSmallGroupedListItem* ancestor = Find(current);
    if (!ancestor) break;
    current = ancestor->Parent.UID;
  }
  // Off the tree, or round a circle of a damaged tree that never reaches the root.
  throw lu::exception("Elems not in the same tree.");
}

bool TNodeTree::DragNode(const TUID& nodeId, const TUID& targetId, std::string_view mode) {
  if (mode == "DragOver" || targetId == RootId) return MoveNode(nodeId, targetId);
  if (targetId == nodeId) return false;
  const TSmallGroupedListItem* target = Find(targetId);
  if (!target) throw lu::exception("Target node does not seem to be in this tree");
  // A refused move (the target's parent lies below the node) still places the node next to the target.
  MoveNode(nodeId, target->Parent.UID);
  const int64_t i = IndexOf(nodeId);
  const int64_t n = IndexOf(targetId) + (mode == "DragAfter" ? 1 : 0);
  const auto count = static_cast<int64_t>(size());
  if (i < 0 || i >= count || n < 0 || n > count) throw lu::exception("rotate: invalid index");
  MoveBefore(static_cast<size_t>(i), static_cast<size_t>(n));
  return true;
}

void TNodeTree::ChangeNodeId(TUID oldId, TUID newId) {
  // Checked before the children are re-pointed, so that a refused change leaves the tree as it was.
  TSmallGroupedListItem* node = lu::assert_not_null(Find(oldId));
  LU_ASSERT_MSG(!newId.empty(), "A node needs a node id");
  LU_ASSERT_MSG(newId == oldId || !Find(newId), "The new identifier is already in use.");
  for (const auto& child : *this)
    if (child->Parent.UID == oldId) SetParent(*child, newId);
  node->NodeId = newId;
  ChangeUID(oldId, newId);
}

void TNodeTree::RestoreNode(TUID itemId, const TNodeTree* tree1, const TNodeTree* tree2,
                            const TNodeTree* tree3) {
  const TSmallGroupedListItem* found = lu::assert_not_null(FindNode(itemId));
  TSmallGroupedListItem restored = *found;
  const TUID oldId = restored.NodeId;
  const TUIDAndName oldParent = restored.Parent;
  Remove(oldId);
  size_t position = size();
  for (const TNodeTree* source : {tree1, tree2, tree3}) {
    if (!source) continue;
    const TSmallGroupedListItem* sourceNode = source->FindNode(itemId);
    if (!sourceNode) continue;
    restored.Parent = sourceNode->Parent;
    if (!Find(sourceNode->NodeId)) restored.NodeId = sourceNode->NodeId;
    bool afterSource = false;
    for (const TSmallGroupedListItem* sibling : source->Children(sourceNode->Parent.UID)) {
      const int64_t here = IndexOf(sibling->NodeId);
      if (here >= 0) {
        if (afterSource) {
          position = static_cast<size_t>(here);
          break;
        }
        position = static_cast<size_t>(here) + 1;
      }
      afterSource = sibling == sourceNode;
    }
  }
  // The node's children here would be orphans under an id that no longer exists.
  if (restored.NodeId != oldId) {
    for (const auto& child : *this)
      if (child->Parent.UID == oldId) SetParent(*child, restored.NodeId);
  }
  TSmallGroupedListItem* inserted = Insert(position, std::make_unique<TSmallGroupedListItem>(restored));
  // A version's parent that lies below the node here would close a cycle and lose the whole subtree.
  if (inserted->Parent.UID != RootId && IsDescendant(inserted->Parent.UID, inserted->NodeId)) {
    inserted->Parent = oldParent;
  }
}

void TNodeTree::RemoveInvalidNodes(const TNodeTree* mine, const TNodeTreeWarningSink& warn,
                                   const TNodeTreeKeepCallback& keep, const TNodeTreeNameCallback& name) {
  std::vector<TUID> ids;
  ids.reserve(size());
  for (const auto& node : *this) ids.push_back(node->NodeId);
  for (const TUID& id : ids) {
    const TSmallGroupedListItem* node = Find(id);
    if (node && !keep(node->Type, node->Item.UID)) Remove(id);
  }
  for (const auto& node : *this) {
    if (node->Parent.UID == RootId || NodeOf(*this, node->Parent.UID)) continue;
    warn("Moved " + name(node->NodeId) + " to the root, because the parent did not exist anymore.");
    TUID newParent = RootId;
    if (mine) {
      const TSmallGroupedListItem* ancestor = NodeOf(*mine, node->Parent.UID);
      for (size_t steps = 0; ancestor && steps <= mine->size(); ++steps) {
        // An ancestor below the node here would close a cycle.
        if (Find(ancestor->NodeId) && !IsDescendant(ancestor->NodeId, node->NodeId)) {
          newParent = ancestor->NodeId;
          break;
        }
        ancestor = NodeOf(*mine, ancestor->Parent.UID);
      }
    }
    SetParent(*node, newParent);
  }
}

std::vector<std::pair<TSmallGroupedListItem*, int32_t>> TNodeTree::PreOrder() const {
  return WalkBelow(ChildIndexOf(*this), RootId, nullptr);
}

void TNodeTree::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    if (!node->isArray()) {
      LU_ASSERT_MSG(node->FChildNodes.empty(), "A node tree is saved into an empty element");
      node->FType = lutArray;
    }
    for (const auto& [item, depth] : PreOrder()) item->tofromXML(ToFrom, node->AddChild("", lutKeyValueList));
    return;
  }
  Clear();
  // Never half a tree: the owner sees either the stored tree or none.
  TClearUnlessDone guard(*this);
  std::unordered_set<TUID> loadedIds;
  const auto& stored = ChildNodesOf(node);
  for (size_t i = 0; i < stored.size(); ++i) {
    auto loaded = std::make_unique<TSmallGroupedListItem>();
    loaded->tofromXML(ToFrom, stored[i]);
    const TUID id = loaded->NodeId;
    const std::string which = "Stored node " + std::to_string(i + 1);
    LU_ASSERT_REPORT(!id.empty(), "!o->UID().empty() && !uidmap.contains(o->UID())", __LINE__,
                     which + " has no node id");
    LU_ASSERT_REPORT(loadedIds.insert(id).second, "!o->UID().empty() && !uidmap.contains(o->UID())", __LINE__,
                     which + " repeats the node id " + id.ToString());
    Add(std::move(loaded));
  }
  // A stored form is written parent first, so a chain that runs in a circle is damage; its nodes would
  // be dropped by the next save without a trace.
  enum class Mark : uint8_t { Open, Done };
  std::unordered_map<TUID, Mark> marks;
  std::vector<TUID> chain;
  for (const auto& start : *this) {
    chain.clear();
    TUID current = start->NodeId;
    while (true) {
      const auto mark = marks.find(current);
      if (mark != marks.end()) {
        if (mark->second == Mark::Open) {
          throw lu::exception("Damaged node tree: node " + current.ToString() + " is its own ancestor.");
        }
        break;
      }
      const TSmallGroupedListItem* member = NodeOf(*this, current);
      if (!member) break;
      marks.emplace(current, Mark::Open);
      chain.push_back(current);
      current = member->Parent.UID;
    }
    for (const TUID& id : chain) marks[id] = Mark::Done;
  }
  guard.Done();
}

int64_t TNodeTree::IndexOf(const TUID& nodeId) const {
  for (size_t i = 0; i < size(); ++i)
    if ((*this)[i]->NodeId == nodeId) return static_cast<int64_t>(i);
  return -1;
}

std::pair<std::string, std::string> GetFlattenedStringFromNodeTree(
    const TNodeTree* tree, const std::function<std::string(const TSmallGroupedListItem& node)>& name) {
  if (!tree) return {};
  std::string text;
  TUID hash;
  for (const auto& [node, depth] : tree->PreOrder()) {
    hash = TUID::Combine(hash, node->NodeId);
    text.append(4 * static_cast<size_t>(depth), ' ');
    text += Esc + "<" + node->Item.UID.ToString() + Esc + ":";
    // A difference text must still come out when one version lacks the object a node names.
    try {
      text += name(*node);
    } catch (const std::exception&) {
    }
    text += Esc + ">\n";
  }
  return {text, "UIDHash: " + hash.ToString() + "\n"};
}

}  // namespace DudizezAzevoz
