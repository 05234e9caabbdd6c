#pragma once

// The conflict tree of a three-way merge or difference: the base of every conflict kind, the root that
// holds the three version documents, the kinds that work on an item's XML alone, and the second base of
// the item kinds.

#include "model/UMergeTypes.h"
#include "service/URequestUpdate.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSettings;
class TApplication;
class TApplicationMergeConflict;
class TNodeTree;
class TJSONArray;
class TJSONObject;

// One node of the conflict tree. A conflict is created with its parent but belongs to it only once
// handed to AddChildConflict; a conflict with children that is dropped before that is a broken
// invariant.
class TMergeConflict : public TMixinUID {
 public:
  TMergeConflict(TMergeConflict* parent, std::string message, TBXMLNodePtr base, TBXMLNodePtr mine,
                 TBXMLNodePtr thrs);
  explicit TMergeConflict(TMergeConflict* parent = nullptr);
  TMergeConflict(const TMergeConflict&) = delete;
  TMergeConflict& operator=(const TMergeConflict&) = delete;

  std::vector<std::unique_ptr<TMergeConflict>> ChildConflicts;
  TMergeConflict* ParentConflict = nullptr;
  TApplicationMergeConflict* AllConflicts = nullptr;
  // May hold item-reference labels, resolved by DisplayName.
  std::string FMessage;
  // Null where the thing is absent from that version.
  TBXMLNodePtr BaseNode, MineNode, ThrsNode;
  // The node numbers, meaningful only while the root saves or loads the tree.
  int64_t BaseRef = 0, MineRef = 0, ThrsRef = 0;

  // Appends the leaves of the subtree in pre-order (the conflict itself when it is a leaf).
  virtual void CollectConflicts(std::vector<TMergeConflict*>& list);
  virtual TUID ItemUID() const;
  virtual std::string DisplayName() const;
  virtual int32_t SortIndex() const;
  virtual TJSONObject DetailsJSON() const;
  virtual ~TMergeConflict();
  // Every kind that can be resolved supplies this; the others throw "Cannot resolve <kind>".
  virtual void Resolve(TMergeResolveOption option);
  // The merged application's current state of the thing as an element "Root"; kinds that cannot
  // throw "TODO: implement Set/GetParentXml for <kind>".
  virtual TBXMLNodePtr GetParentXml();
  virtual void SetParentXml(const TBXMLNodePtr& node);
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Removes the conflict with that UID below this one, and every group it leaves empty; never this
  // conflict itself (its own UID empties it instead).
  virtual void RemoveConflict(const TUID& uid);
  virtual void WriteItemJSON(TJSONObject& object) const;

  // Takes the child and relinks every child's subtree to this conflict's root.
  void AddChildConflict(std::unique_ptr<TMergeConflict> child);
  TMergeConflict* FindConflict(const TUID& uid);
  TMergeConflict* FindConflictByItemUID(const TUID& uid);
  void RemoveConflictByItemUID(const TUID& uid);
  // The direct child with that UID, taken out of the tree; null when there is none.
  std::unique_ptr<TMergeConflict> ExtractChildConflict(const TUID& uid);
  std::vector<TMergeConflict*> LeafConflicts();
  int64_t CountConflicts() const;
  // "<root>." and the top node's name, then the path of the conflict's node (mine's, theirs', base's).
  std::string NodePath() const;
  TApplication* MergedApplication() const;
  void WriteJSON(TJSONObject& object, const std::string& parentId) const;
  // This conflict and, in pre-order, its subtree; the children of an all-or-none group stay hidden.
  void WriteJSONList(TJSONArray& array, const std::string& parentId) const;
  // The name that item-reference labels show: the item's or table's name in mine, theirs or base, else
  // the UID's text.
  static std::string LookupItemName(IModelReader* base, IModelReader* mine, IModelReader* thrs, const TUID& uid);

 protected:
  // The node the version option stands for.
  const TBXMLNodePtr& NodeOf(TMergeResolveOption option) const;
  // The registered kind name, for messages.
  std::string KindName() const;

 protected:
  // Every child's subtree gets its owner as parent and this conflict's root.
  void Relink();
};

// The client store "conflictslist": the tree below the root in pre-order, the root's parent the empty
// UID; "[]" without a root.
std::string ConflictListJSON(const TApplicationMergeConflict* root);

// Writes and reads one conflict, whose "$type" names its kind; a null conflict cannot be saved.
void tofromMergeConflict(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::unique_ptr<TMergeConflict>& conflict);
// An array with one item per conflict.
void tofromMergeConflictList(const TLoadSave& ToFrom, const TBXMLNodePtr& node,
                             std::vector<std::unique_ptr<TMergeConflict>>& list, const std::string& name);

// A note that needs no decision; resolving it does nothing.
class TMergeWarning : public TMergeConflict {
 public:
  using TMergeConflict::TMergeConflict;
  void Resolve(TMergeResolveOption option) override;
};

// The root of a conflict tree: the three version documents, the versions read into applications of
// their own on first use, and the merged application that resolutions change. What makes, reads and
// repairs whole applications (construction, the versions, the store tasks, reloading the merged
// application) is defined in application/merge/UApplicationMergeConflict.cpp, the rest here.
class TApplicationMergeConflict : public TMergeConflict {
 public:
  TApplicationMergeConflict();
  // The load context, when given, reads XML (lseLoadXML); anything else is a broken invariant.
  TApplicationMergeConflict(TApplication* merged, TBXMLNodePtr baseRoot, TBXMLNodePtr mineRoot, TBXMLNodePtr thrsRoot,
                            std::unique_ptr<TLoadSave> loadXml);
  // A root over versions already open in memory (borrowed), without documents.
  struct TOpenVersions {};
  TApplicationMergeConflict(TOpenVersions, TApplication* mine, TApplication* thrs);
  ~TApplicationMergeConflict() override;

  std::vector<TBXMLNodePtr> NodeList;
  std::map<const TBXMLNode*, int64_t> NodeNumbers;
  TBXMLNodePtr BaseRoot, MineRoot, ThrsRoot;
  std::unique_ptr<TApplication> BaseApplication, MineApplication, ThrsApplication;
  TApplication* FMergedApplication = nullptr;
  std::set<TUID> KeptOnDelete;
  std::unique_ptr<TLoadSave> LoadXML;
  // Set while GetReplyStore runs: the repairs it calls must not drop the root under it.
  bool TaskRunning = false;

  // The version read into an application of its own, made on first use; a borrowed version when the
  // root was made over open applications.
  TApplication* VersionApplication(TMergeResolveOption which);
  // The same version as the model's reader and settings see it; none where the version is absent.
  IModelReader* VersionReader(TMergeResolveOption which);
  IModelSettings* VersionSettings(TMergeResolveOption which);
  // The merged application as the model's reader sees it; none before one is set.
  IModelReader* MergedReader() const;
  // A copy of the context with which version XML is read (the current format when none is set).
  TLoadSave LoadCopy() const;
  // Node pointers to numbers (saving) or numbers to pointers (loading) for the whole tree. A node
  // outside the three documents, or a number outside 0 <= n < count, is "Invalid application.".
  void ConvertNodeRefs(const TLoadSave& ToFrom);

  // The client's tasks on the conflict list ("task", "items"): take mine, theirs or base for the named
  // conflicts or every leaf below them, or mark them resolved. Names that find no conflict are skipped;
  // an unknown task is refused before anything changes. The reply is empty.
  std::string GetReplyStore(const TRequestParameters& params, TRequestUpdateSet& updates);
  // Resolves a conflict of this tree and removes it, unless its resolution already did.
  void ResolveAndRemove(TMergeConflict& conflict, TMergeResolveOption option);

  std::string DisplayName() const override;
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

 private:
  void ConvertRefs(TMergeConflict& conflict, bool saving);
  TBXMLNodePtr ConvertedNode(int64_t number) const;
  int64_t NumberOf(const TBXMLNodePtr& node) const;
  void ReloadMerged(const TBXMLNodePtr& node);

  TApplication* FBorrowedMine = nullptr;
  TApplication* FBorrowedThrs = nullptr;
};

// One property node that both sides changed, found from the parent conflict's XML by a path of tags.
class TBasicXMLMergeConflict : public TMergeConflict {
 public:
  TBasicXMLMergeConflict() = default;
  TBasicXMLMergeConflict(TMergeConflict* parent, std::vector<std::string> tags, std::string name, TBXMLNodePtr base,
                         TBXMLNodePtr mine, TBXMLNodePtr thrs);

  std::vector<std::string> XmlTagsToConflict;

  TJSONObject DetailsJSON() const override;
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

 protected:
  // The version keys, "nodename" and "textbaseddiff" of the details.
  void WriteXmlDetails(TJSONObject& object) const;
  // The node of the path in the parent's XML; missing elements are added there.
  TBXMLNodePtr Locate(const TBXMLNodePtr& parentXml) const;
};

// An XML conflict shown by a name of its own: the named container of a section's item conflicts.
class TBasicXMLMergeConflictNamed : public TBasicXMLMergeConflict {
 public:
  TBasicXMLMergeConflictNamed() = default;
  TBasicXMLMergeConflictNamed(TMergeConflict* parent, std::string name, const Nodes& nodes,
                              std::vector<std::string> tags);
  TJSONObject DetailsJSON() const override;
};

// The named container of the snapshot mappings.
class TSnapshotMappingListConflict : public TBasicXMLMergeConflictNamed {
 public:
  using TBasicXMLMergeConflictNamed::TBasicXMLMergeConflictNamed;
  TJSONObject DetailsJSON() const override;
};

// Properties that are taken all or none: one XML child conflict per property, shown and resolved as one.
class TMultiBasicXMLMergeConflict : public TBasicXMLMergeConflict {
 public:
  TMultiBasicXMLMergeConflict() = default;
  // Adds the missing property children to the given version nodes.
  TMultiBasicXMLMergeConflict(TMergeConflict* parent, std::vector<std::string> tags, std::string name,
                              TBXMLNodePtr base, TBXMLNodePtr mine, TBXMLNodePtr thrs, std::set<std::string> settings);

  std::set<std::string> Settings;

  void CollectConflicts(std::vector<TMergeConflict*>& list) override;
  TJSONObject DetailsJSON() const override;
  void Resolve(TMergeResolveOption option) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// A colour reference that both sides changed; the result holds mine's (theirs' without mine's).
class TColorRefConflict : public TBasicXMLMergeConflict {
 public:
  TColorRefConflict() = default;
  TColorRefConflict(TMergeConflict* parent, const Nodes& nodes, std::vector<std::string> tags);
  TJSONObject DetailsJSON() const override;
};

// Mine and theirs turned one item into items of different types.
class TModifyModifyTypesConflict : public TMergeConflict {
 public:
  TModifyModifyTypesConflict() = default;
  TModifyModifyTypesConflict(TMergeConflict* parent, std::string baseType, std::string mineType, std::string thrsType);

  std::string BaseType, MineType, ThrsType;

  TJSONObject DetailsJSON() const override;
  // Takes the whole item from the version: the parent's resolution.
  void Resolve(TMergeResolveOption option) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// A difference shown as two texts (base and the compared side) of a kind ("uidarray", "internaldiff",
// "nodetreediff"); never resolved and never stored: made by name it is a broken invariant.
class TTextBasedDifference : public TMergeConflict {
 public:
  TTextBasedDifference();
  TTextBasedDifference(TMergeConflict* parent, const Nodes& nodes, std::string kind, std::string baseText,
                       std::string mineText);

  std::string Kind, BaseText, MineText;
  // Listed, but not to be shown as a change.
  bool Ignore = false;

  bool TextsDiffer() const { return BaseText != MineText; }
  TJSONObject DetailsJSON() const override;
  // A difference cannot be taken: "TODO".
  void Resolve(TMergeResolveOption option) override;
  void WriteItemJSON(TJSONObject& object) const override;
};

// The flattened texts of a group tree in base and in the compared side; equal texts get their UID-hash
// lines, so that a change of node ids alone shows.
class TNodeTreeDifference : public TTextBasedDifference {
 public:
  using TTextBasedDifference::TTextBasedDifference;
  TNodeTreeDifference(TMergeConflict* parent, const TNodeTree* base, const TNodeTree* mine, const Nodes& nodes,
                      const TNodeTreeMergeNameCallback& name);
};

// The second base of the item conflict kinds: what the node merge of an item found becomes a copy
// into the result, a deletion, a clash of types or the merge of the item's own properties.
class TMergeConflictPointersBase {
 public:
  virtual ~TMergeConflictPointersBase();

  bool DeletedButPossiblyUsed = false;

  // The registered type name of an item of the kind's item type.
  virtual std::string ItemTypeName(void* item) const = 0;
  // Merges the item's own properties; true when the conflict has children afterwards.
  virtual bool doRecursiveMerge(Nodes& nodes, MergeResult result, void* base, void* mine, void* thrs) = 0;

  // True when the conflict is to be kept. Inconsistent calls are assertion failures.
  bool ProcessMergeResult(TMergeConflict& conflict, Nodes nodes, MergeResult result, void* base, void* mine,
                          void* thrs);
};

// Binds the item interface to an item type: Kind supplies ItemTypeName (of an Item) and
// doRecursiveMerge_impl.
template <class Kind, class Item, class ConflictBase>
class TMergeConflictPointersTemplate : public ConflictBase, public TMergeConflictPointersBase {
 public:
  using ConflictBase::ConflictBase;

  virtual std::string ItemTypeName(const Item& item) const = 0;

  std::string ItemTypeName(void* item) const final { return ItemTypeName(*static_cast<const Item*>(item)); }
  bool doRecursiveMerge(Nodes& nodes, MergeResult result, void* base, void* mine, void* thrs) final {
    return static_cast<Kind&>(*this).doRecursiveMerge_impl(
        nodes, result, Pointers<Item>{static_cast<Item*>(base), static_cast<Item*>(mine), static_cast<Item*>(thrs)});
  }

  template <class N>
  bool ProcessMergeResult(N& nodes, MergeResult result, const Pointers<Item>& ptrs) {
    return TMergeConflictPointersBase::ProcessMergeResult(*this, nodes, result, ptrs.Base, ptrs.Mine, ptrs.Thrs);
  }
};

}  // namespace DudizezAzevoz
