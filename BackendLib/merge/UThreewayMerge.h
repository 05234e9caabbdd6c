#pragma once

#include "merge/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// A node of the conflict tree of a merge: its message, the conflicts below it and the root conflict of
// the whole merge.
class TMergeConflict : public TMixinUID {
 public:
  // Parent and root are taken from the parent; the conflict is not yet the parent's child. Without a
  // parent the conflict is its own root.
  explicit TMergeConflict(TMergeConflict* parent = nullptr);
  TMergeConflict(const TMergeConflict&) = delete;
  TMergeConflict& operator=(const TMergeConflict&) = delete;
  virtual ~TMergeConflict();

  // The text the designer shows for the conflict.
  std::string FName;

  TMergeConflict* Parent() const { return FParent; }
  TMergeConflict* Root() const { return FRoot; }
  const std::vector<std::unique_ptr<TMergeConflict>>& ChildConflicts() const { return FChildConflicts; }
  // Appends the conflict as the last child; it and everything below it take this conflict's root.
  void AddChildConflict(std::unique_ptr<TMergeConflict> child);

 private:
  void Relink(TMergeConflict* parent, TMergeConflict* root);

  TMergeConflict* FParent = nullptr;
  TMergeConflict* FRoot = this;
  std::vector<std::unique_ptr<TMergeConflict>> FChildConflicts;
};

// The root conflict of the merge of two applications; the applications are borrowed.
class TApplicationMergeConflict : public TMergeConflict {
 public:
  TApplicationMergeConflict() = default;
  TApplicationMergeConflict(TApplication* mine, TApplication* theirs);

  TApplication* MineApplication() const { return FMine; }
  TApplication* TheirsApplication() const { return FTheirs; }

 private:
  TApplication* FMine = nullptr;
  TApplication* FTheirs = nullptr;
};

// One key of a node changed differently on both sides; the result holds mine's version until resolved.
class TBasicXMLMergeConflict : public TMergeConflict {
 public:
  TBasicXMLMergeConflict() = default;
  TBasicXMLMergeConflict(TMergeConflict* parent, std::string key, TBXMLNodePtr base, TBXMLNodePtr mine,
                         TBXMLNodePtr thrs);

  std::string Key;
  // The key's nodes; null where a version has no such key.
  TBXMLNodePtr Base, Mine, Thrs;
};

// A group of keys of one node that only make sense together and changed incompatibly; the result holds
// mine's version of every key until resolved.
class TMultiBasicXMLMergeConflict : public TMergeConflict {
 public:
  TMultiBasicXMLMergeConflict() = default;
  TMultiBasicXMLMergeConflict(TMergeConflict* parent, std::string name, std::vector<std::string> keys,
                              TBXMLNodePtr base, TBXMLNodePtr mine, TBXMLNodePtr thrs);

  std::vector<std::string> Keys;
  // The nodes that hold the keys.
  TBXMLNodePtr Base, Mine, Thrs;
};

// Mine and theirs hold the same object as objects of different classes; the result holds mine's.
class TModifyModifyTypesConflict : public TMergeConflict {
 public:
  TModifyModifyTypesConflict() = default;
  TModifyModifyTypesConflict(TMergeConflict* parent, std::string baseType, std::string mineType, std::string thrsType);

  // Empty for a version without the object.
  std::string BaseType, MineType, ThrsType;
};

// Whether two nodes count as equal for the merge: two sides that are each missing or marked mtDontMerge
// are equal, a missing node equals nothing else. Otherwise kind, value and children decide; the children
// of an element are compared by key (the n-th of a key with the n-th), those of an array by position.
bool SameXML(const TBXMLNodePtr& a, const TBXMLNodePtr& b);

// The merge state of one object's node: the three versions, the node the merge writes and the context
// that fake base nodes are written with. Each merged key replaces that key's children of the result in
// place, or is appended; the result may start empty or as a copy of one side.
struct Nodes {
  TMergeCompareType CompareType = cpMerge;
  // Null where a version has no such node.
  TBXMLNodePtr Base, Mine, Thrs;
  TBXMLNodePtr Result;
  TLoadSave SaveContext{lseSaveXML, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion};

  // Decides a group of keys as one: the keys join the ignored keys, and the answer is true when the caller
  // may merge them one by one (MergeOnlyChildren): mine and theirs agree on all, or one side left all as
  // in base, or both left the same keys as in base and changed exactly one. Otherwise it adds one
  // TMultiBasicXMLMergeConflict to the parent, gives the result mine's version of the keys and answers
  // false; false too, without anything done, when every key was handled before. A group that was half
  // handled before is a broken invariant.
  bool MergeProperties(TMergeIgnoredKeys& ignored, const std::vector<std::string>& keys, const std::string& name,
                       TMergeConflict& parent);
  // The generic merge of only these keys.
  void MergeOnlyChildren(const std::vector<std::string>& keys, TMergeConflict& parent);
  // The generic merge of every key of the three versions that is not ignored.
  void MergeRemainingChildren(const TMergeIgnoredKeys& ignored, TMergeConflict& parent);
  // The object is gone from the result: no children, the deleted kind.
  void MarkResultDeleted();
};

// Writes a fake base node for a difference: empties the result, gives the merge a new base node and
// calls the serializer with a copy of the save context that asks for type descriptions and adds every
// key that the objects report as their identity to the ignored keys. A save context that carries a
// context of its own is a broken invariant.
using TFakeBaseSerializer = std::function<void(const TLoadSave& ToFrom, const TBXMLNodePtr& node)>;
void DiffCreateFakeBaseNode(Nodes& nodes, TMergeIgnoredKeys& ignored, const TFakeBaseSerializer& serializer);

// The part of a conflict that stands for one object: the object's three nodes.
class TMergeConflictPointersBase {
 public:
  virtual ~TMergeConflictPointersBase();

  TBXMLNodePtr FBaseNode, FMineNode, FThrsNode;

 protected:
  void StoreNodes(const Nodes& nodes);
  // Mine's class differs from theirs': a TModifyModifyTypesConflict under the conflict, and mine's node
  // as the result.
  static void AddTypesConflict(TMergeConflict& conflict, Nodes& nodes, std::string baseType, std::string mineType,
                               std::string thrsType);
};

// The conflict of one object of class Item, whose kind Derived has the flag DeletedButPossiblyUsed.
template <class Derived, class Item, class ConflictBase>
class TMergeConflictPointersTemplate : public ConflictBase, public TMergeConflictPointersBase {
 public:
  using ConflictBase::ConflictBase;

  // The registered class name of an item.
  virtual std::string ItemTypeName(const Item& item) const = 0;
  // The merge of an object that mine and theirs both hold; true when the conflict is to be kept.
  virtual bool doRecursiveMerge(Nodes& nodes, MergeResult result, const Pointers<Item>& ptrs) = 0;

  // Acts on what the node merge found: where mine and theirs both hold the object, their merge (or, for
  // a modify/modify of two classes, a conflict of the types); an object that the node merge took away on
  // one side is flagged as deleted but possibly used. True when the caller is to consider the conflict.
  bool ProcessMergeResult(Nodes& nodes, MergeResult result, const Pointers<Item>& ptrs) {
    StoreNodes(nodes);
    if (ptrs.Mine && ptrs.Thrs) {
      if (result == mrModifyModify) {
        std::string mineType = ItemTypeName(*ptrs.Mine);
        std::string thrsType = ItemTypeName(*ptrs.Thrs);
        if (mineType != thrsType) {
          AddTypesConflict(*this, nodes, ptrs.Base ? ItemTypeName(*ptrs.Base) : std::string(), std::move(mineType),
                           std::move(thrsType));
          return true;
        }
      }
      return doRecursiveMerge(nodes, result, ptrs);
    }
    if (result == mrSucces && ptrs.Base && (ptrs.Mine || ptrs.Thrs)) {
      static_cast<Derived&>(*this).DeletedButPossiblyUsed = true;
      this->FName += ", deleted";
      return true;
    }
    return result != mrSucces;
  }
};

}  // namespace DudizezAzevoz
