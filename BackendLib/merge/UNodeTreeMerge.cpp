// The three-way merge of group trees.

#include "UAssert.h"
#include "merge/UThreewayMerge.h"
#include "model/UNodeTree.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUIDAndName.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr TUID RootId = TUID::TreeRootId();

TBXMLNodePtr FirstChild(const TBXMLNodePtr& node, const std::string& name) {
  if (!node) return nullptr;
  for (const TBXMLNodePtr& child : node->FChildNodes)
    if (child->FName == name) return child;
  return nullptr;
}

// The stored items of a version by node id, with the parent the in-memory tree gives each, the preceding
// sibling in stored order and the index among the siblings.
TMergeListTable NodeTable(const TNodeTree* tree, const TBXMLNodePtr& stored) {
  TMergeListTable result;
  std::map<TUID, std::pair<TUID, int32_t>> lastChild;
  for (const TBXMLNodePtr& item : ChildNodesOf(stored)) {
    const TBXMLNodePtr idNode = FirstChild(item, "nodeid");
    const TUID id = TUID::FromString(idNode ? idNode->FValue : std::string());
    LU_ASSERT(!result.count(id));
    const TSmallGroupedListItem* node = tree ? tree->Find(id) : nullptr;
    LU_ASSERT_MSG(node, "A stored node is missing from its own version's tree");
    const TUID parent = node->Parent.UID;
    auto& [previous, index] = lastChild.try_emplace(parent, TUID(), 0).first->second;
    result[id] = {item, parent, previous, index};
    previous = id;
    ++index;
  }
  return result;
}

TUID ParentIn(const TMergeListTable& table, const TUID& id) {
  const auto found = table.find(id);
  return found == table.end() ? TUID() : found->second.Parent;
}

// The ids that lie on a cycle of merged parents.
std::set<TUID> RecursiveIDs(const std::map<TUID, TUID>& ParentMap) {
  enum class TState : uint8_t { Open, Done };
  std::map<TUID, TState> state;
  std::set<TUID> recursive;
  for (const auto& start : ParentMap) {
    std::vector<TUID> path;
    TUID at = start.first;
    while (at != RootId && ParentMap.contains(at)) {
      const auto found = state.find(at);
      if (found != state.end()) {
        if (found->second == TState::Open) {
          const auto first = std::find(path.begin(), path.end(), at);
          recursive.insert(first, path.end());
        }
        break;
      }
      state[at] = TState::Open;
      path.push_back(at);
      at = ParentMap.at(at);
    }
    for (const TUID& id : path) state[id] = TState::Done;
  }
  return recursive;
}

struct TTreeMerge {
  const Pointers<TNodeTree>& Ptrs;
  Nodes& Step;
  TMergeConflict& Parent;
  const TNodeTreeMergeNameCallback& Name;
  TMergeListTable Base, Mine, Thrs;
  std::map<TUID, TUID> ParentMap;
  std::map<TUID, std::set<TUID>> Children;

  const TSmallGroupedListItem* NodeIn(TMergeResolveOption which, const TUID& id) const {
    const TNodeTree* tree = which == mroMine ? Ptrs.Mine : which == mroBase ? Ptrs.Base : Ptrs.Thrs;
    return tree && id != RootId ? tree->Find(id) : nullptr;
  }

  std::string NameOf(TMergeResolveOption which, const TUID& id) const {
    return Name ? Name(which, NodeIn(which, id)) : std::string();
  }

  // The items that the version's nodes stand for.
  std::set<TUID> ItemsIn(TMergeResolveOption which, const TMergeListTable& table) const {
    std::set<TUID> items;
    for (const auto& entry : table)
      if (const TSmallGroupedListItem* node = NodeIn(which, entry.first)) items.insert(node->Item.UID);
    return items;
  }

  // Where a node's id is made from its parent (an overlay's node from the overlay and its level), a
  // side that moves the item gives it a new node and lacks the old one. The old node, which the other
  // side left where base had it, then goes: the item stands where the moving side put it. Deciding
  // such a node like any other would keep the old node first and drop the moved one, so one side's
  // move of an overlay to another level would be lost in the merge (the overlay merge test "Drag
  // overlay in both to another level" fails without this).
  static bool MovedAway(const TSmallGroupedListItem* baseNode, const std::set<TUID>& movingSideItems) {
    return baseNode != nullptr && !baseNode->Item.UID.empty() && movingSideItems.contains(baseNode->Item.UID);
  }

  void DecideParents() {
    std::set<TUID> ids;
    for (const auto& entry : Mine) ids.insert(entry.first);
    for (const auto& entry : Thrs) ids.insert(entry.first);
    const std::set<TUID> mineItems = ItemsIn(mroMine, Mine), thrsItems = ItemsIn(mroTheirs, Thrs);
    for (const TUID& id : ids) {
      const TUID B = ParentIn(Base, id), M = ParentIn(Mine, id), T = ParentIn(Thrs, id);
      if (!B.empty() && ((M.empty() && T == B && MovedAway(NodeIn(mroBase, id), mineItems)) ||
                         (T.empty() && M == B && MovedAway(NodeIn(mroBase, id), thrsItems))))
        continue;
      TUID& merged = ParentMap[id];
      if (M == T)
        merged = M;
      else if (B == M && !T.empty())
        merged = T;
      else if (B == T && !M.empty())
        merged = M;
      else if (M.empty())
        merged = T;
      else if (T.empty())
        merged = M;
      else {
        merged = M;
        Parent.AddChildConflict(std::make_unique<TMergeWarning>(
            nullptr,
            "Moved '" + NameOf(mroMine, id) + "' to '" + NameOf(mroMine, M) + "'. " + "In theirs, '" +
                NameOf(mroTheirs, T) + "' was used. ",
            nullptr, nullptr, nullptr));
      }
    }
  }

  void RepairCycles() {
    const std::set<TUID> recursive = RecursiveIDs(ParentMap);
    for (const TUID& X : recursive) {
      const auto inThrs = Thrs.find(X), inBase = Base.find(X);
      if (inThrs == Thrs.end() || inBase == Base.end()) continue;
      const TUID theirs = inThrs->second.Parent, base = inBase->second.Parent;
      if (theirs == base || ParentMap[X] != theirs) continue;
      ParentMap[X] = base;
      if (RecursiveIDs(ParentMap).empty()) {
        Parent.AddChildConflict(std::make_unique<TMergeWarning>(
            nullptr, "Fixed cyclic groups by moving group '" + NameOf(mroTheirs, X) + "' to the root.", nullptr,
            nullptr, nullptr));
        break;
      }
      ParentMap[X] = theirs;
    }
    LU_ASSERT_REPORT(RecursiveIDs(ParentMap).empty(), "RecursiveIDs(ParentMap).empty()", __LINE__, "Still recursive?");
    for (const auto& [id, parent] : ParentMap) Children[parent].insert(id);
  }

  static TBXMLNodePtr Stand(const TMergeListTable& table, const TMergeListTable* other, const TUID& id,
                            const char* placeholder) {
    if (const auto found = table.find(id); found != table.end()) return found->second.Node;
    if (other)
      if (const auto found = other->find(id); found != other->end()) return found->second.Node;
    return MakeBXMLNode(placeholder);
  }

  void Write(const TUID& parentId, const TLoadSave& save) {
    const auto children = Children.find(parentId);
    if (children == Children.end()) return;
    const TMergeItemNameCallback names = [this](TMergeResolveOption which, const TUID& id) {
      return NameOf(which, id);
    };
    for (const TUID& id : OrderMergedList(children->second, Base, Mine, Thrs, Parent, uidmrConflictOnOrder, names)) {
      const TBXMLNodePtr item = Step.Result->AddChild("", lutKeyValueList);
      Nodes fields(Step, Stand(Base, nullptr, id, "TmpBase"), Stand(Mine, &Thrs, id, "TmpMine"),
                   Stand(Thrs, &Mine, id, "TmpThrs"), item);
      TMergeIgnoredKeys ignored;
      for (const char* key : {"nodeid", "parentid"})
        if (fields.HasChild(key)) ignored.insert(key);
      fields.MergeRemainingChildren(ignored, Parent);
      TUID nodeId = id;
      nodeId.tofromXML(save, item->GetOrAddChild("nodeid"));
      TUIDAndName parent{parentId, std::string()};
      save.tofromRefNode(item, parent, "parentid");
      Write(id, save);
    }
  }

  // Of several nodes that stand for one item, the first stays.
  void DropDuplicateItems() {
    std::set<TUID> seen;
    std::erase_if(Step.Result->FChildNodes, [&](const TBXMLNodePtr& item) {
      const TBXMLNodePtr uid = FirstChild(FirstChild(item, "itemid"), "UID");
      if (!uid || uid->FValue.empty()) return false;
      TUID itemId;
      if (!TUID::TryFromString(uid->FValue, itemId) || itemId.empty()) return false;
      return !seen.insert(itemId).second;
    });
  }
};

}  // namespace

void TNodeTree::ThreewayMerge(const Pointers<TNodeTree>& ptrs, Nodes& nodes, TMergeConflict& parent,
                              const TNodeTreeMergeNameCallback& name) {
  if (!nodes.IsMerge()) {
    auto difference = std::make_unique<TNodeTreeDifference>(&parent, ptrs.Base, ptrs.Mine, nodes, name);
    if (difference->TextsDiffer()) parent.AddChildConflict(std::move(difference));
    return;
  }
  LU_ASSERT(ptrs.Base && ptrs.Mine && ptrs.Thrs);
  TTreeMerge merge{ptrs, nodes, parent, name, {}, {}, {}, {}, {}};
  merge.Base = NodeTable(ptrs.Base, nodes.Base);
  merge.Mine = NodeTable(ptrs.Mine, nodes.Mine);
  merge.Thrs = NodeTable(ptrs.Thrs, nodes.Thrs);
  merge.DecideParents();
  merge.RepairCycles();
  if (!nodes.Result->isArray()) {
    LU_ASSERT(nodes.Result->FChildNodes.empty());
    nodes.Result->FType = lutArray;
  }
  const TLoadSave save =
      nodes.SaveXml ? *nodes.SaveXml : TLoadSave(lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  merge.Write(RootId, save);
  merge.DropDuplicateItems();
}

}  // namespace DudizezAzevoz
