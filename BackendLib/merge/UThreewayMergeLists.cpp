// The merge of lists of UID-keyed items and the order of merged lists.

#include "UAssert.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

// ---- Order

struct TTarjan {
  explicit TTarjan(const std::map<TUID, std::set<TUID>>& edges) : Edges(edges) {}

  // Held by reference, so the map passed in has to outlive this object.
  const std::map<TUID, std::set<TUID>>& Edges;
  int32_t Next = 0;
  // Index is the order of first visit, and a key in it marks the item as visited. LowLink is the
  // lowest index found so far among stacked items that the item can reach.
  std::map<TUID, int32_t> Index, LowLink;
  std::vector<TUID> Stack;
  std::set<TUID> OnStack;
  std::vector<std::vector<TUID>> Components;

  // Depth-first search from v. Items stay on the stack until the first visited item of their
  // component is finished, which then pops them all as one component.
  void Visit(const TUID& v) {
    Index[v] = LowLink[v] = Next++;
    Stack.push_back(v);
    OnStack.insert(v);
    if (const auto edges = Edges.find(v); edges != Edges.end()) {
      for (const TUID& w : edges->second) {
        if (!Index.contains(w)) {
          Visit(w);
          LowLink[v] = std::min(LowLink[v], LowLink[w]);
        } else if (OnStack.contains(w)) {
          // A visited item that is off the stack belongs to a closed component and is passed over.
          // Counting its index would tie v to items that v can reach but that cannot reach v.
          LowLink[v] = std::min(LowLink[v], Index[w]);
        }
      }
    }
    // A lower LowLink means v reaches an earlier item still on the stack, so v waits there and
    // leaves with that item's component.
    if (LowLink[v] != Index[v]) return;
    std::vector<TUID>& component = Components.emplace_back();
    TUID popped;
    do {
      popped = Stack.back();
      Stack.pop_back();
      OnStack.erase(popped);
      component.push_back(popped);
    } while (popped != v);
  }
};

// The common items in one version's order.
std::vector<TUID> InOrderOf(const std::vector<TUID>& common, const TMergeListTable& table) {
  // Works on a copy, as the same common items are sorted once per version. Each of them must be in
  // the table, since at() throws for a missing key.
  std::vector<TUID> ordered = common;
  std::sort(ordered.begin(), ordered.end(),
            [&](const TUID& a, const TUID& b) { return table.at(a).Position < table.at(b).Position; });
  return ordered;
}

bool SameParents(const std::vector<TUID>& common, const TMergeListTable& table) {
  return std::all_of(common.begin(), common.end(),
                     [&](const TUID& uid) { return table.at(uid).Parent == table.at(common[0]).Parent; });
}

// Whether u precedes v in the merged order.
bool Precedes(const TUID& u, const TUID& v, const TMergeListTable& base, const TMergeListTable& mine,
              const TMergeListTable& thrs) {
  const TMergeListEntry &bu = base.at(u), &bv = base.at(v), &mu = mine.at(u), &mv = mine.at(v), &tu = thrs.at(u),
                        &tv = thrs.at(v);
  const bool B = bu.Position < bv.Position, M = mu.Position < mv.Position, T = tu.Position < tv.Position;
  // Where both sides keep u and v under one parent, the side that changed the pair's base order
  // wins: with B true, M true and T false, M equals B and T decides, so v comes first. If both
  // changed it, M and T agree anyway. Where only one side has them under one parent, that side
  // decides.
  if (tu.Parent == tv.Parent) return mu.Parent == mv.Parent ? (M == B ? T : M) : T;
  return M;
}

// The pairwise decisions of the common items, ordered into components. A list whose three versions
// keep the common items in one order, or in which one side kept base's order, is a chain: the
// decisions follow one version throughout, and the components are single items in that order.
std::vector<std::vector<TUID>> CommonComponents(const std::vector<TUID>& common, const TMergeListTable& base,
                                                const TMergeListTable& mine, const TMergeListTable& thrs) {
  if (common.empty()) return {};
  // Base's parents are not tested because Precedes does not look at them either. With differing
  // parents the decisions may switch between versions from pair to pair, so the shortcut would not
  // hold.
  if (SameParents(common, mine) && SameParents(common, thrs)) {
    const std::vector<TUID> b = InOrderOf(common, base), m = InOrderOf(common, mine), t = InOrderOf(common, thrs);
    const std::vector<TUID>* chain = m == b ? &t : t == b ? &m : nullptr;
    if (chain) {
      std::vector<std::vector<TUID>> components;
      components.reserve(chain->size());
      for (const TUID& uid : *chain) components.push_back({uid});
      return components;
    }
  }
  // Positions are unique in a version, so exactly one direction holds for each pair, but the
  // decisions can still form a cycle. Base a, b, c with mine b, a, c and theirs a, c, b gives b
  // before a, c before b and a before c, which is one component of three items.
  std::map<TUID, std::set<TUID>> successors;
  for (const TUID& u : common)
    for (const TUID& v : common)
      if (u != v && Precedes(u, v, base, mine, thrs)) successors[u].insert(v);
  return SCCTarjan(std::set<TUID>(common.begin(), common.end()), successors);
}

// Inserts the items a side has beyond those placed after their nearest placed predecessor there.
void PlaceOthers(const std::set<TUID>& visit, const TMergeListTable& side, std::vector<TUID>& output,
                 std::set<TUID>& placed) {
  // Items come in UID order, not list order, yet neighbours end up right. For a side a, x, y with
  // a placed, visiting y first gives a, y; x then also goes directly after a, which gives a, x, y.
  for (const TUID& uid : visit) {
    const auto entry = side.find(uid);
    if (entry == side.end() || placed.contains(uid)) continue;
    placed.insert(uid);
    // An item with no placed predecessor on this side goes to the front.
    auto at = output.begin();
    // Walks back through this side's own order, past predecessors that are not placed yet, to the
    // nearest one that is in the output.
    for (TUID previous = entry->second.Previous; !previous.empty();) {
      if (placed.contains(previous)) {
        const auto found = std::find(output.begin(), output.end(), previous);
        if (found != output.end()) {
          at = found + 1;
          break;
        }
      }
      const auto step = side.find(previous);
      if (step == side.end()) break;
      previous = step->second.Previous;
    }
    output.insert(at, uid);
  }
}

// ---- Lists

struct TListMap {
  TMergeListTable Table;
  // The UIDs in list order (a duplicate that replaced an earlier entry appears where it stood last).
  std::vector<TUID> Order;
  // The UIDs where each first occurs in the list.
  std::vector<TUID> Appearance;
};

// A missing child is added to the tree passed in, so reading a list can change the version's own
// nodes.
TBXMLNodePtr ChildOrAdded(const TBXMLNodePtr& node, const std::string& name) {
  for (const TBXMLNodePtr& child : node->FChildNodes)
    if (child->FName == name) return child;
  return node->AddChild(name);
}

TListMap BuildListMap(const TBXMLNodePtr& list, const std::string& keyName, TUIDVectorMergeOptions options) {
  TListMap map;
  TUID previous;
  int32_t position = 0;
  for (const TBXMLNodePtr& child : ChildNodesOf(list)) {
    // In a pair array the key sits under the pair's "First" child; with uvmoIsBaseRefArray it is
    // one level deeper, under "UID".
    const TBXMLNodePtr item = options.Contains(uvmoIsPairArray) ? ChildOrAdded(child, "First") : child;
    TBXMLNodePtr key = ChildOrAdded(item, keyName);
    if (options.Contains(uvmoIsBaseRefArray)) key = ChildOrAdded(key, "UID");
    const TUID id = TUID::FromString(key->FValue);
    const auto& result = map.Table;
    LU_ASSERT_REPORT(options.Contains(uvmoIgnoreDuplicates) || !result.count(id),
                     "(uvmoIgnoreDuplicates & options) || !result.count(id)", __LINE__, "");
    // The last occurrence of a duplicate wins in Table and Order, the first in Appearance. The
    // list A, B, A gives Order B, A and Appearance A, B, with A at position 2.
    if (map.Table.contains(id))
      std::erase(map.Order, id);
    else
      map.Appearance.push_back(id);
    // Stores the list's own child, not the "First" node inside it, because the merge copies whole
    // pairs and ListText looks for "Second" on it.
    map.Table[id] = {child, TUID(), previous, position++};
    map.Order.push_back(id);
    previous = id;
  }
  return map;
}

// The callback throws when the version lacks the item. That is caught here so that a missing name
// leaves the label without one instead of ending the difference.
std::string NameIn(const TMergeItemNameCallback& name, TMergeResolveOption which, const TUID& uid) {
  if (!name) return {};
  try {
    return name(which, uid);
  } catch (const std::exception&) {
    return {};
  }
}

// Mine's name, else theirs', else base's; "?" when no version names the item.
std::string NameForLabel(const TMergeItemNameCallback& name, const TUID& uid) {
  if (name) {
    for (TMergeResolveOption which : {mroMine, mroTheirs, mroBase}) {
      try {
        return name(which, uid);
      } catch (const std::exception&) {
        continue;
      }
    }
  }
  return std::string(1, '?');
}

std::string LabelOf(const TMergeItemNameCallback& name, const TUID& uid) {
  return ItemReferenceLabel(uid, NameForLabel(name, uid));
}

std::string ListText(const TListMap& map, TMergeResolveOption which, UIdMergeResolution resolution,
                     TUIDVectorMergeOptions options, const TMergeItemNameCallback& name) {
  std::vector<TUID> order = map.Order;
  // Sorting by UID makes two lists that differ only in order give the same text.
  if (resolution == uidmrIgnoreOrder) std::sort(order.begin(), order.end());
  std::string text;
  for (const TUID& uid : order) {
    text += ItemReferenceLabel(uid, NameIn(name, which, uid));
    if (options.Contains(uvmoIsPairArray)) {
      const TBXMLNodePtr second = ChildOrAdded(map.Table.at(uid).Node, "Second");
      if (!second->FValue.empty()) text += ": " + second->FValue;
    }
    text += '\n';
  }
  return text;
}

void ReportList(const Nodes& nodes, const TListMap& base, const TListMap& mine, TMergeConflict& conflict,
                UIdMergeResolution resolution, TUIDVectorMergeOptions options, const TMergeItemNameCallback& name) {
  auto difference = std::make_unique<TTextBasedDifference>(&conflict, nodes, "uidarray",
                                                           ListText(base, mroBase, resolution, options, name),
                                                           ListText(mine, mroMine, resolution, options, name));
  // With order ignored, the sorted texts hide a pure reordering, so the lists are compared again
  // in list order. Base A, B against mine B, A is still added, but with Ignore set; an unchanged
  // list adds nothing.
  if (!difference->TextsDiffer() && resolution == uidmrIgnoreOrder) {
    const bool reordered = ListText(base, mroBase, uidmrConflictOnOrder, options, name) !=
                           ListText(mine, mroMine, uidmrConflictOnOrder, options, name);
    if (reordered) difference->Ignore = true;
  }
  if (difference->TextsDiffer() || difference->Ignore) conflict.AddChildConflict(std::move(difference));
}

// A null node stands for an item that this version does not have.
TBXMLNodePtr NodeIn(const TListMap& map, const TUID& uid) {
  const auto found = map.Table.find(uid);
  return found == map.Table.end() ? nullptr : found->second.Node;
}

}  // namespace

std::vector<std::vector<TUID>> SCCTarjan(const std::set<TUID>& nodes, const std::map<TUID, std::set<TUID>>& edges) {
  TTarjan tarjan(edges);
  for (const TUID& v : nodes)
    if (!tarjan.Index.contains(v)) tarjan.Visit(v);
  // Tarjan's algorithm closes a component after those it leads to, so the list is built last to
  // first and has to be turned round.
  std::reverse(tarjan.Components.begin(), tarjan.Components.end());
  // A member of a local object is not moved implicitly on return; without the move the components
  // would be copied.
  return std::move(tarjan.Components);
}

std::vector<TUID> OrderMergedList(const std::set<TUID>& visit, const TMergeListTable& base,
                                  const TMergeListTable& mine, const TMergeListTable& thrs, TMergeConflict& conflict,
                                  UIdMergeResolution resolution, const TMergeItemNameCallback& name) {
  std::vector<TUID> common;
  for (const TUID& uid : visit)
    if (base.contains(uid) && mine.contains(uid) && thrs.contains(uid)) common.push_back(uid);
  std::vector<TUID> output;
  output.reserve(visit.size());
  std::set<TUID> placed;
  for (std::vector<TUID>& component : CommonComponents(common, base, mine, thrs)) {
    if (component.size() >= 2) {
      if (resolution == uidmrConflictOnOrder) {
        std::string names;
        for (const TUID& uid : component) {
          // Items of a component are in all three versions, so mine can be asked for the name
          // without the guard that NameIn gives.
          const std::string shown = name ? name(mroMine, uid) : std::string();
          if (!names.empty()) names += ", ";
          names += shown;
        }
        conflict.AddChildConflict(std::make_unique<TMergeWarning>(
            nullptr, "Order could not be determined for " + names, nullptr, nullptr, nullptr));
      }
      std::sort(component.begin(), component.end(),
                [&](const TUID& a, const TUID& b) { return mine.at(a).Position < mine.at(b).Position; });
    }
    for (const TUID& uid : component) {
      output.push_back(uid);
      placed.insert(uid);
    }
  }
  // Theirs' items go in first, and mine's are then put directly after the shared predecessor. Base
  // a, theirs a, t and mine a, m become a, t and then a, m, t. An item that both sides added is
  // placed by theirs' order.
  PlaceOthers(visit, thrs, output, placed);
  PlaceOthers(visit, mine, output, placed);
  return output;
}

MergeResult Nodes::MergeNodeKeepOnDelete(TMergeConflict& conflict, const TUID& uid) {
  if (!IsMerge()) return MergeNode();
  // Besides restoring base's item, this records its UID, so the root knows the item is there
  // against one side's deletion.
  const auto keep = [&] {
    CopyNode(Base, Result, false);
    LU_ASSERT(conflict.AllConflicts);
    conflict.AllConflicts->KeptOnDelete.insert(uid);
  };
  if (SameXML(Thrs, Mine)) {
    CopyNode(Mine, Result, false);
    return mrSucces;
  }
  // Mine left the item as it was, so theirs decides, except that a deletion by theirs brings
  // base's item back. The next test mirrors this for mine.
  if (SameXML(Base, Mine)) {
    if (Thrs)
      CopyNode(Thrs, Result, false);
    else
      keep();
    return mrSucces;
  }
  if (SameXML(Base, Thrs)) {
    if (Mine)
      CopyNode(Mine, Result, false);
    else
      keep();
    return mrSucces;
  }
  if (Base && Base->FMergeType == mtMergeAsExpression) return MergeExpressionValue();
  // From here on neither side matches base or the other side, so the answer depends on which nodes
  // exist: an item deleted in mine and changed in theirs is mrDeleteModify, the reverse
  // mrModifyDelete.
  if (!Mine) return mrDeleteModify;
  if (Thrs) return Base ? mrModifyModify : mrInsertInsert;
  return mrModifyDelete;
}

void Nodes::MergeUIDArray(const TMergeItemCallback& callback, const std::string& keyName,
                          UIdMergeResolution resolution, TMergeConflict& conflict, TUIDVectorMergeOptions options,
                          const TMergeItemNameCallback& name) {
  TMergeItemLabelCallback withLabel;
  // An empty callback must stay empty: wrapped in a lambda it would look present to the other
  // overload, and calling it would throw.
  if (callback)
    withLabel = [&callback](Nodes& item, const TUID& uid, MergeResult result, const std::string&) {
      callback(item, uid, result);
    };
  MergeUIDArray(withLabel, keyName, resolution, conflict, options, name);
}

void Nodes::MergeUIDArray(const TMergeItemLabelCallback& callback, const std::string& keyName,
                          UIdMergeResolution resolution, TMergeConflict& conflict, TUIDVectorMergeOptions options,
                          const TMergeItemNameCallback& name) {
  const TListMap base = BuildListMap(Base, keyName, options);
  const TListMap mine = BuildListMap(Mine, keyName, options);
  const TListMap thrs = BuildListMap(Thrs, keyName, options);
  if (!IsMerge() && !options.Contains(uvmoDiffSkipList)) {
    ReportList(*this, base, mine, conflict, resolution, options, name);
    if (options.Contains(uvmoDiffOnlyList)) return;
  }
  std::vector<TUID> order;
  if (IsMerge()) {
    // Base is left out, so an item that both sides deleted is not visited and gets no node in the
    // result.
    std::set<TUID> visit;
    for (const auto& entry : mine.Table) visit.insert(entry.first);
    for (const auto& entry : thrs.Table) visit.insert(entry.first);
    order = OrderMergedList(visit, base.Table, mine.Table, thrs.Table, conflict, resolution, name);
  } else {
    // A difference includes base's items too, so that removed ones are compared as well. Each UID
    // is taken once, at its first appearance in base, then mine, then theirs.
    std::set<TUID> seen;
    for (const TListMap* map : {&base, &mine, &thrs})
      for (const TUID& uid : map->Appearance)
        if (seen.insert(uid).second) order.push_back(uid);
  }
  for (const TUID& uid : order) {
    // The result node is appended before the item is decided, so the result's children follow the
    // computed order whatever the outcome.
    Nodes item(*this, NodeIn(base, uid), NodeIn(mine, uid), NodeIn(thrs, uid),
               Result->AddChild("", lutKeyValueList, mtDefault));
    const MergeResult result =
        options.Contains(uvmoKeepOnDelete) ? item.MergeNodeKeepOnDelete(conflict, uid) : item.MergeNode();
    // With uvmoDoNotAutoMerge, items that the basic decision settled go on to the callback as
    // well.
    if (result == mrSucces && !options.Contains(uvmoDoNotAutoMerge)) continue;
    if (callback) {
      callback(item, uid, result, LabelOf(name, uid));
      continue;
    }
    // Without a callback, a merge can pass on only mrInsertInsert here; another undecided result
    // is a broken invariant. A difference reports it as a conflict instead.
    if (result != mrInsertInsert) {
      LU_ASSERT_REPORT(item.CompareType() != cpMerge, "nodes.CompareType() != cpMerge", __LINE__, "");
      conflict.AddChildConflict(std::make_unique<TBasicXMLMergeConflict>(&conflict, std::vector<std::string>(),
                                                                         "Added", item.Base, item.Mine, item.Thrs));
    }
    // Mine's node may stand for both sides only when they are equal; otherwise the whole merge
    // ends with an exception rather than dropping theirs.
    if (!SameXML(item.Mine, item.Thrs)) throw lu::exception("Error while merging.");
    CopyNode(item.Mine, item.Result, true);
  }
}

}  // namespace DudizezAzevoz
