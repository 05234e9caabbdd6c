#pragma once

#include "model/UExpressionString.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UScopedTableItem.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "tables/joins/UTableLookupInfo.h"
#include "uid/UUIDAndName.h"
#include "ukiv/UKivJoin.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// What join tables and the temporary tables of their inner nodes have in common: their records are
// computed from other tables instead of being loaded.
class TVirtualTableBase {};

// The user's settings of one lookup path of a join table, kept under "TableInfo".
struct TJoinTableInfo {
  TUID PathId;
  // Join attributes made later for new attributes of this path's source table start hidden.
  bool AutoHideAttrs = false;

  // "PathId", then "AutoHideAttrs".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The record map of one leaf path: for every joined record the record of the path's source table,
// -1 for a record an outer join added without a partner on this path, -2 for a record of the other
// side of a union. Rebuilt by every calculation and kept in the binary cache only.
struct TJoinPathOriginal {
  TUID PathId;
  // Not owned.
  TTable* Table = nullptr;
  TMemoryMappedFileArray<int32_t> Map;
  // Table has exactly as many records as the map and element i is i.
  bool MappingIsIdentity = false;
  // Every record of Table occurs in the map.
  bool ReverseMapsAllRecords = false;
  // No element is negative.
  bool MapsAllRecords = false;

  // Sets the three flags from the map and the source table's record count. Elements at or beyond that
  // count name no record: they neither cover a record nor make the mapping an identity.
  void UpdateFlags(int32_t tableRecordCount);
};

class TAttributeUnion;
class TProgressIndicator;
class TTableJoin;
class TTableItemJoin;
class TVirtualTableJoin;

// One step of a chain by which a join table reaches a table: the lookup entry and the join that holds it.
struct TJoinLookupStep {
  const TTableLookupPathEntry* Entry = nullptr;
  const TTableJoin* Join = nullptr;

  bool operator==(const TJoinLookupStep&) const = default;
};
// Innermost step first.
using TJoinLookupChain = std::vector<TJoinLookupStep>;

// A table whose records are computed from other tables by a Kiv join expression. Each record is a
// tuple of record indexes, one per leaf of the expression's lookup tree; the table holds no values of
// its own, its join and union attributes forward to the source tables through the record maps.
class TTableJoin : public TVirtualTableBase, public TTable {
 public:
  static constexpr int32_t DefaultMaxRowCount = 100000000;

  // The value of DataCount.
  int32_t FRecordCount = 0;
  // Per-path user settings, in the order the paths were first seen.
  std::vector<TJoinTableInfo> FTableInfo;
  // The record-count limit of every join node.
  int32_t FMaxRowCount = DefaultMaxRowCount;
  // One map per leaf path; held by pointer, since join attributes keep pointers to the maps.
  std::vector<std::unique_ptr<TJoinPathOriginal>> FPathOriginals;
  TExpressionString FJoinExpression{ExpressionSettings(), ""};
  // The flattened tree of the join expression's nodes; owned.
  std::unique_ptr<TTableLookupInfo> FLookup;
  // The attribute the outermost orderby node sorts by (its name stays empty), and the leaf that holds it.
  TTableItemRef FOrderByAttribute;
  TUID FOrderByPathId;

  TTableJoin();
  ~TTableJoin() override;

  // Scalar, any type, the scopes complete tree and is-first-unique, HTML.
  static TExpressionStringSettings ExpressionSettings();

  // The lookup tree, resolving its leaves in the table's data set.
  TTableLookupInfo& Lookup();
  const TTableLookupInfo& Lookup() const { return *FLookup; }

  // Whether the root of the lookup tree is a union; false without entries.
  bool isUnion() const;
  // The entry of the lookup tree with that path identity; none for the empty UID.
  const TTableLookupPathEntry* GetPathInfo(const TUID& pathId) const;
  TJoinPathOriginal* GetPathOriginal(const TUID& pathId) const;
  // The settings of the path, appended with the defaults when there are none; the path must name an
  // entry of the lookup tree (assertion "GetPathInfo(PathId)"). The reference holds until the next append.
  TJoinTableInfo& GetTableInfo(const TUID& pathId);
  // For every leaf of the lookup tree, in tree order, its table in the data set; null for a table
  // that no longer exists.
  std::vector<TTable*> SourceTables() const;
  // Every chain by which this join reaches the table, directly or through nested join tables: for each
  // leaf in tree order, the leaf itself when it is the table, else the chains of a nested join extended
  // by the leaf. The walk keeps its own stack; a nested join that leads back to a join already on the
  // chain (a recursive definition) is not followed.
  std::vector<TJoinLookupChain> FindLookupPathsTo(const TUID& tableUID) const;
  // Appends default settings for every record map whose path has none, in map order.
  void AddMissingTableInfos();
  // Editing the join (data/UTableJoinEdit.cpp). Compiles the join text over every table of the data set;
  // false, and nothing changed, when it has errors or is no join. Otherwise the table loses its
  // attributes and takes the text's lookup tree with a fresh path identity per leaf, and the limit of
  // the join table of editedUID when there is one. A text that reaches the table of editedUID, directly
  // or through join tables, throws "Invalid join expression: this table is recursive." first.
  bool ValidateJoinExpression(const TUID& editedUID);
  // The mapping of a join edit: for every attribute of the edited table (by UID) "?Path." and the
  // name of an attribute of the new table that continues it, "?Ghost." and the name of the ghost
  // that takes its place, "?Internal" for a temporary attribute that goes, or "?Skip".
  using TJoinEditMapping = std::map<TUID, std::string>;
  // Takes over the expression, lookup tree and remaining attributes of newTable (a scratch join that
  // ValidateJoinExpression filled, not initialized), so that every attribute mapped with "?Path." keeps
  // its UID and properties; repairs the attribute tree and leaves the table uninitialized. Every entry
  // is checked before anything changes: one that cannot be applied ("Object is nullptr", "Duplicate
  // mapping not (yet) allowed.", "Invalid mapping.") leaves both tables as they were. An attribute of
  // this table without an entry is the assertion "AttrMapping.count(Items(i)->UID())". attrIsUsed tells
  // whether something of the application still uses an attribute that "?Internal" removes.
  using TAttrIsUsed = std::function<bool(const TUID& attribute)>;
  void EditJoin(TTableJoin& newTable, const TJoinEditMapping& mapping, const TAttrIsUsed& attrIsUsed);

  // Initializes the table first; inside a recursive definition 1 for a global table and 0 otherwise,
  // else the joined records (those kept when the join failed).
  int32_t DataCount() const override;
  // Whether a leaf of the lookup tree names the table.
  bool UsesTable(const TTable* table) const override;
  bool IsJoinTable() const override { return true; }
  const TTableLookupInfo* JoinLookup() const override { return FLookup.get(); }
  // The table's keys, "JoinExpression" (not in a pass that converts old names), "MaxRowCount",
  // "LookupInfo", and "TableInfo" except for the hash. Loading refuses a lookup tree that is no tree
  // (DamagedLookupInfo), drops path settings that name no lookup path and de-initializes the table.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Forgets the tables that depend on it, computes the records (CalculateJoin) and settles the path
  // settings of its maps.
  void DoInitializeTable(TReloadOption option) override;

  // What looks through to the source tables (UTableJoinHashes.cpp).
  // The dependencies' hash followed by the output hash of every leaf's table; empty while one of those
  // tables is missing or initializing (a join that reaches itself).
  THash128 CalcInputHash() override;
  // Over the record count and every record map, elements in order: equal results hash equally.
  THash128 CalcOutputHash() const override;
  // Also forgets the record maps and the lookup tree.
  void RemoveAllAttributes() override;
  // Points every join attribute at the record map of its path (none when the join has no map of it).
  void AttachPathMaps();
  // Detaches every join attribute from its map, then destroys the maps: no attribute is left pointing
  // into a freed map, whatever ends a calculation.
  void ClearPathMaps();
  // The own group of the UID, else the first found in a leaf's table, in lookup order.
  TAttributeGroup* GetAttributeGroup(const TUID& groupUID) const override;
  // Names compare without the case of ASCII letters; -1 for none, -2 for several. afUser finds the
  // table's own attributes, then union attributes (with or without "?U."), then the join attribute of
  // what the name reaches along the lookup paths; an ambiguous path name finds nothing.
  int32_t IndexOfAttributeName(TAttributeFind find, const std::string& name) const override;
  // For an attribute of a source table the join attribute whose path description is shortest (the
  // first of equally short ones).
  std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> ViewerAttributeMap(int32_t useKind) override;
  // The table's warnings, then for a union table one pmIncorrectUnionName warning per input attribute
  // of a visible union attribute whose table has several public attributes of the union's name.
  void WarningsJson(const TApplicationIssueCallback& callback) override;
  // The stamp of the first record map's table; 0 before the first calculation.
  TDateTime CreationStamp() const override;
  // A private expression attribute of the table with a fresh UID, held for the guard's lifetime; its
  // UID goes to the callback.
  static std::unique_ptr<ScopedTableItem> CreateHelperAttribute(TTable& table, const std::string& name,
                                                                TTmpAttributeUse use,
                                                                const TDependencyCallback& callback);

  // The calculation (data/UTableJoinCalculation.cpp).
  // The major version from which the cache holds join tables.
  static constexpr int32_t MajorJoinCache = 152;
  // Compiles the join text, computes one temporary table per inner node, children first, and composes
  // the record maps of every leaf path. The temporary tables ("?VirtualTableFor_" and the name) are
  // removed on every way out. Errors of the text are errors of the table and leave it without records;
  // a failed node fails the table with the node's errors; a cancel fails it as cancelled. Whatever
  // ends it, no join attribute is left pointing into a freed map.
  void CalculateJoin();
  // The record count, the record maps with their flags, the dependent tables and the orderby
  // reference, then the table's state. Loading refuses an entry before MajorJoinCache, one naming a
  // path the table lacks, one that leaves a join attribute without a map, and one whose maps do not
  // fit the source tables (TLoadAttrCacheException, a cache miss); a refused entry changes nothing.
  void tofromCache(const TLoadSave& ToFrom, TStream& stream) override;

  // Finding and making join and union attributes (data/UTableJoinAttributes.cpp).
  // How UpdateAddAttribute treats a missing attribute: find only; make it and let it propagate to the
  // tables that use this one; make it without propagation.
  enum TAttributeAdd { aaGetExisting, aaAddNewFromBase, aaAddNewFromBaseNoPropagate };
  // The join attribute of the original attribute along the path; none when there is none.
  TTableItemJoin* GetExistingJoinAttribute(const TUID& original, const TUID& pathId) const;
  // The index of the union attribute with a branch of the original along the path, -1 for none;
  // only for a union table (assertion "table->isUnion()").
  int32_t GetExistingUnionAttribute(const TUID& original, const TUID& pathId) const;
  // For a union table the union attribute with a branch of the original along the path, else the
  // join attribute of the original along the path; none when there is none.
  TTableItem* FindItemByOriginAndPath(const TUID& original, const TUID& pathId) const;
  // The join attribute (or, for a union table, the union attribute) of the original along the leaf
  // path, found or made as add says; none for an original that is not public. A made join attribute
  // gets newUID, else a random UID for a real original, the settings hash for a cacheable temporary
  // one, and otherwise a UID derived from the original, the path and this table, equal on every run.
  TTableItem* UpdateAddAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add, const TUID& newUID);
  TTableItemJoin* UpdateAddJoinAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add,
                                         const TUID& newUID);
  // The union attribute of a public basic original along the leaf path of a union table, found or
  // made as add says. A new branch joins the visible union attribute named "?U." + the path's table
  // path and the original's qualified short name, when that one has no branch of the path and is as
  // temporary as the original (or made for a join edit); otherwise a new union attribute is made
  // under the first free name (the union name, then with 2, 3, ... appended). A made union gets
  // newUID or a random UID; one of a cacheable temporary original its settings hash.
  TAttributeUnion* UpdateUnionAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add,
                                        const TUID& newUID);
  // The attribute of a mapping the user is editing (taForJoinEdit, no map, no propagation): for a
  // join a join attribute of the original along the path; for a union the branch joins the union
  // attribute named "?U." + unionName, or a new one of that name. A second attribute or branch for
  // the same pair is the runtime error "Duplicate mapping detected: unsupported, for now...". None
  // for a temporary or non-public original, and in a union for one that is no basic attribute.
  TTableItem* AddAttributeForJoinEdit(const TUID& original, const TUID& pathId, const std::string& unionName);
  // A public item just added to a table this join uses: the join attributes (in a union table the
  // union branches) it needs, one per leaf over its table, hidden on a path whose settings hide new
  // attributes; the count made. An item that has its attribute already (made public again) gets no
  // second one.
  int32_t PropagateNewAttribute(TTableItem* item) override;
  // An item of a table this join uses stopped being public: its join attributes and its union
  // branches (split off first) leave the join, each leaving a ghost, and a union without originals
  // goes too; the UIDs of those ghosts, for the caller to keep where used.
  std::vector<TUID> RemoveJoinAttributesFor(const TTableItem* item) override;

 protected:
  TTableJoin* JoinTableOrNull() override { return this; }
  // A reused union registers with its sources as a computed one does.
  void CompleteReuse() override;

 private:
  // The phases of CalculateJoin (data/UTableJoinCalculation.cpp).
  // Removes the node tables of a calculation and forgets every entry's node table, however it ends.
  class TNodeTablesGuard;
  // Types the compiled text and reports its dependencies and messages; throws its errors.
  void CheckCompiledJoin(TKivJoinConstructExpression& compiled, const TDependencyCallback& callback);
  // One table per inner node, from the last entry back, and the settings of the outermost orderby;
  // throws the nodes' errors, which a developer session keeps as the join's messages instead. The
  // root's table, which may be a leaf's source table.
  TTable* BuildNodeTables(TTableLookupInfo& lookup, const std::vector<TKivVirtualJoinTable*>& kivNodes,
                          TNodeTablesGuard& guard, TProgressIndicator& progress, const TDependencyCallback& callback);
  // The uninitialized table of the inner node at index, added to the data set.
  TVirtualTableJoin* AddNodeTable(const TTableLookupInfo& lookup, int32_t index, TKivVirtualNonLeafTable& nonLeaf);
  // The record count and the record map of every leaf path, composed down from the root.
  void ComposePathMaps(const TTableLookupInfo& lookup, const TTable& root);
  // The maps' flags, then the join attributes pointed at their maps.
  void SettlePathMaps();

  // The steps of EditJoin that follow the mapping (data/UTableJoinEdit.cpp).
  void MoveRemainingAttributes(TTableJoin& newTable);
  void RepairAttributeTree();
  // The union case of AddAttributeForJoinEdit.
  TTableItem* AddUnionBranchForJoinEdit(TTableItem& original, const TUID& pathId, const std::string& unionName);
};

// A temporary join that a Kiv expression builds for itself; never part of a document.
class TVirtualTableJoin : public TVirtualTableBase, public TTable {
 public:
  int32_t FJoinKind = 0;
  TExpressionString FExpression{ExpressionSettings(), ""};
  // Per record of the node: the record of the left child's table, and of the right child's table for
  // unions and joins; -1 for a record an outer join added without a partner, -2 for the other side of
  // a union. Join attributes of the parent node point at them.
  TMemoryMappedFileArray<int32_t> FLeftRecords;
  TMemoryMappedFileArray<int32_t> FRightRecords;
  // The lookup tree of the join text this join is a node of, and the index of that node's entry.
  TTableLookupInfo FLookupInfo;
  int32_t FCurrentEntry = 0;

  bool IsTemporaryJoin() const override { return true; }

  // The UID of the source table on one side (jdLeft or jdRight) of the current entry; empty when
  // that side is no leaf with a table.
  TUID SideTableUID(TJoinDirection side) const;
  // The join table's own attribute that stands for attribute reached through the lookup path
  // pathIndex, and in side the join side it comes from. So far a side is a source table, which stands
  // for its attributes itself; for an attribute of another table, or a path that does not lead through
  // the current entry, the answer is the attribute with side jdUnknown, which no side claims.
  TTableItem* TemporaryAttributeFor(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side);

  // Scalar, any type, the scopes complete tree and is-first-unique, no HTML.
  static TExpressionStringSettings ExpressionSettings();

  // The node of a join table's lookup tree that this table computes (data/UVirtualTableJoin.cpp).
  // Not owned.
  TTableJoin* FJoinTable = nullptr;
  int32_t FIndexInLookup = 0;
  TJoinType FJoinType = jtInnerJoin;
  // The on, where or wherenolink condition, or the orderby sort expression.
  TExpressionString FCondition{ConditionSettings(), ""};
  int32_t FRecordCount = 0;
  std::vector<std::string> FErrors;

  // Scalar, any type, the scopes complete tree and is-first-unique, HTML.
  static TExpressionStringSettings ConditionSettings();
  // Fills the node from its child tables (the node tables of its lookup entry's children). Errors of
  // the condition and of the algorithms fail the initialization with their joined text; the node
  // keeps what it computed. A cancelled computation marks the table as cancelled.
  void DoInitializeTable(TReloadOption option) override;
  // The node's records, without initializing.
  int32_t DataCount() const override { return FRecordCount; }
  // The item of this node's child on the way to leaf leafIndex that stands for original, an attribute
  // of the leaf's table, and in side the child's side (0 left, 1 right): original itself for a leaf
  // child, else a join attribute of the child node table. A leaf that is not below this node is the
  // assertion "false".
  TTableItem* GetChildItem(TTableItem* original, int32_t leafIndex, int32_t& side);
  // The join attribute of this table through which the parent node reads original of leaf leafIndex;
  // made on first use, one per child item and map. Works bottom-up with its own loop, so the depth of
  // the tree costs no stack.
  TTableItem* GetJoinAttribute(TTableItem* original, int32_t leafIndex);
  // Makes the join attribute of a node table that reads item through map, and adds it to the table
  // without propagation; none set is the assertion "JoinAttributeMaker()".
  using TJoinAttributeMaker = TTableItem* (*)(TVirtualTableJoin& table, TTableItem* item,
                                              TMemoryMappedFileArray<int32_t>* map);
  // Set to make a TTableItemJoin; tests may put their own and bring the default back.
  static TJoinAttributeMaker& JoinAttributeMaker();
  static TJoinAttributeMaker DefaultJoinAttributeMaker();

 protected:
  // Built anew for every calculation of its join: nothing of it is kept to be reused.
  bool UsesStoredHashes() const override { return false; }

 private:
  // The node table of a lookup entry; null when the entry has none in the data set.
  TTable* NodeTableOf(int32_t entryIndex) const;
  // The entries from the leaf up to this node's child, that child last; false when the leaf is not
  // below this node. Bounded by the size of the tree.
  bool ClimbToChild(int32_t leafIndex, std::vector<int32_t>& chain) const;
  // 0 when child is node's left child, 1 for its right one; anything else is the assertion "false".
  int32_t SideOfChild(int32_t node, int32_t child) const;
  TTableItem* FindOrMakeJoinAttribute(TTableItem* item, int32_t side);
  // The item that stands for original on the way from the leaf up to this node's child, or up to
  // this node itself (throughThis).
  TTableItem* ItemAlongPath(TTableItem* original, int32_t leafIndex, bool throughThis, int32_t& side);
  // What the condition's compiler asks for a reference: the child item and its side, or the
  // attribute with jdUnknown when the leaf is not below this node or does not hold the attribute.
  TTableItem* ChildItemForReference(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side);
  // Registers real items as dependencies of this table; initializes temporary ones and follows their
  // own dependencies instead.
  TDependencyCallback NodeDependencyCallback();

  // The join attributes made by GetJoinAttribute: the child item, the map read, the made item's UID.
  struct TMadeJoinAttribute {
    const TTableItem* Item = nullptr;
    const TMemoryMappedFileArray<int32_t>* Map = nullptr;
    TUID Made;
  };
  std::vector<TMadeJoinAttribute> FMadeJoinAttributes;
};

}  // namespace DudizezAzevoz
