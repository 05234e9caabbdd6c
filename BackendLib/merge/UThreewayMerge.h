#pragma once

// The primitives of a three-way merge or difference over document trees: node equality and copies,
// the decision for one node, the generic merge of named children and property groups, and the
// item-reference labels of merge texts.

#include "merge/UMergeConflict.h"
#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// ESC "<", the UID text, ESC ":", the name known now, ESC ">": shown as the item's current name.
std::string ItemReferenceLabel(const TUID& uid, const std::string& name);

// Whether two nodes count as equal for the merge: by kind, child count, value (expressions as
// expressions), tag name and then children position by position. A node of merge type mtDontMerge
// equals an absent one; the test is not symmetric there.
bool SameXML(const TBXMLNodePtr& a, const TBXMLNodePtr& b);
// Makes target a deep copy of source (kind, value, children; it keeps its own name and place); a null
// source marks target deleted. Without clearing, a target that has children is a broken invariant.
void CopyNode(const TBXMLNodePtr& source, const TBXMLNodePtr& target, bool clearTarget);
// "<root>" and the dotted path of tag names (".[]" for array items) below the document's root.
std::string NodePath(const TBXMLNodePtr& node);

// How a list of UID-keyed items is merged; a set of these.
LU_ENUM(UIDVectorMergeOption, uvmoKeepOnDelete, uvmoDoNotAutoMerge, uvmoIgnoreDuplicates, uvmoIsPairArray,
        uvmoDiffSkipList, uvmoDiffOnlyList, uvmoIsBaseRefArray)
using TUIDVectorMergeOptions = enums::EnumSet<UIDVectorMergeOptionDef, UIDVectorMergeOption::Count>;
// Whether a change of order counts (warnings on undecidable orders, difference texts in list order).
LU_ENUM(UIdMergeResolution, uidmrIgnoreOrder, uidmrConflictOnOrder)

// One item of a list in one version: its node, its parent (empty in plain lists), the item before it
// (empty for the first) and its 0-based position.
struct TMergeListEntry {
  TBXMLNodePtr Node;
  TUID Parent;
  TUID Previous;
  int32_t Position = 0;
};
using TMergeListTable = std::map<TUID, TMergeListEntry>;

// The display name of an item in a version; throws a standard exception when the version lacks it.
using TMergeItemNameCallback = std::function<std::string(TMergeResolveOption, const TUID&)>;
// Merges one item that needs attention: its step, UID, basic decision and item-reference label.
using TMergeItemCallback = std::function<void(Nodes& item, const TUID& uid, MergeResult result)>;
using TMergeItemLabelCallback =
    std::function<void(Nodes& item, const TUID& uid, MergeResult result, const std::string& label)>;

// The merged order of a list: items all versions hold keep both sides' order changes (a cycle of
// contradicting decisions takes mine's order, with a warning under conflict for uidmrConflictOnOrder);
// the others follow their nearest predecessor on the side that has them, theirs' first.
std::vector<TUID> OrderMergedList(const std::set<TUID>& visit, const TMergeListTable& base,
                                  const TMergeListTable& mine, const TMergeListTable& thrs, TMergeConflict& conflict,
                                  UIdMergeResolution resolution, const TMergeItemNameCallback& name);
// Strongly connected components in topological order; each lists its items as they were popped.
std::vector<std::vector<TUID>> SCCTarjan(const std::set<TUID>& nodes, const std::map<TUID, std::set<TUID>>& edges);

// One step of a merge: the mode, the contexts that objects are read and written with, the node in each
// version (null where absent) and the node of the result tree. Copies share the nodes.
struct Nodes {
  TMergeCompareType FCompareType = cpMerge;
  const TLoadSave* LoadXml = nullptr;
  const TLoadSave* SaveXml = nullptr;
  TBXMLNodePtr Base, Mine, Thrs;
  TBXMLNodePtr Result;

  Nodes() = default;
  Nodes(TMergeCompareType compareType, const TLoadSave* loadXml, const TLoadSave* saveXml, TBXMLNodePtr base,
        TBXMLNodePtr mine, TBXMLNodePtr thrs, TBXMLNodePtr result);
  // The mode and contexts of another step with four new nodes.
  Nodes(const Nodes& other, TBXMLNodePtr base, TBXMLNodePtr mine, TBXMLNodePtr thrs, TBXMLNodePtr result);
  Nodes(const Nodes&) = default;
  Nodes& operator=(const Nodes&) = default;

  TMergeCompareType CompareType() const { return FCompareType; }
  bool IsMerge() const { return FCompareType == cpMerge; }

  // Of base, else mine, else theirs; none at all is a broken invariant.
  TMergeType NodeMergeType() const;
  // The basic decision: writes the result when it decides (mrSucces); the other answers leave the
  // result to the caller.
  MergeResult MergeNode();
  // Expression texts: mrSucces when mine and theirs are the same expression (a difference: when base
  // equals mine); the result holds the merged text, mine's on failure.
  MergeResult MergeExpressionValue();
  // The step of the first child of that name; the result's child is appended when missing. A name that
  // no version has is a broken invariant.
  Nodes Child(const std::string& name);
  bool HasChild(const std::string& name) const;

  // The generic merge of every named child not in ignored, recursively; conflicts go below parent with
  // the path of tags from the node where the generic merge started. Every ignored name must be a
  // child of some version. The parent is a reference: a step always has a conflict to report under.
  void MergeRemainingChildren(TMergeIgnoredKeys ignored, TMergeConflict& parent);
  void MergeRemainingChildren(std::vector<std::string>& path, TMergeIgnoredKeys ignored, TMergeConflict& parent);
  // Exactly these children; names that no version has are skipped.
  void MergeNamedChildren(const std::set<std::string>& names, TMergeConflict& parent);
  // Whether a group of properties can be merged one by one (true) or is taken whole (false, with one
  // all-or-none conflict and mine's values in the result); the properties join ignored either way. A
  // group that ignored holds in part is a broken invariant.
  bool MergePropertyGroup(TMergeIgnoredKeys& ignored, const std::set<std::string>& properties,
                          const std::string& name, TMergeConflict& parent);
  // The object is gone from the result: no children, the deleted kind.
  void MarkResultDeleted();
  // The merge of a list that versions only append to: the result's children become base's children,
  // then mine's beyond base's count, then theirs' beyond base's count.
  void AppendNewChildren();

  // The decision that keeps a one-sided deletion of an item the other side left unchanged: base's item
  // stays and its UID is recorded in the root's KeptOnDelete.
  MergeResult MergeNodeKeepOnDelete(TMergeConflict& conflict, const TUID& uid);
  // Merges the array of UID-keyed items (key child keyName) item by item in the merged order; items
  // that need more than the basic decision go to the callback. In a difference the membership and
  // order of the list are reported as one "uidarray" text difference.
  void MergeUIDArray(const TMergeItemCallback& callback, const std::string& keyName, UIdMergeResolution resolution,
                     TMergeConflict& conflict, TUIDVectorMergeOptions options,
                     const TMergeItemNameCallback& name = {});
  void MergeUIDArray(const TMergeItemLabelCallback& callback, const std::string& keyName,
                     UIdMergeResolution resolution, TMergeConflict& conflict, TUIDVectorMergeOptions options,
                     const TMergeItemNameCallback& name = {});
};

// Writes a fake base node for a difference: empties the result, gives the step a new base element
// "<tempnode>" and calls the save function with a copy of the save context that carries a fresh context
// with the merge-save option and a key-name callback that adds every identity key to ignored. A save
// context that carries a context of its own is a broken invariant.
using TFakeBaseSerializer = std::function<void(const TLoadSave& ToFrom, const TBXMLNodePtr& node)>;
void DiffCreateFakeBaseNode(Nodes& nodes, TMergeIgnoredKeys& ignored, const TFakeBaseSerializer& serializer);

}  // namespace DudizezAzevoz
