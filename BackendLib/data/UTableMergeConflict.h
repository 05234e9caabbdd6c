#pragma once

// The three-way merge of the data set's section (tables, table groups, the table tree, each table's
// attribute groups, attribute tree and attributes, join expressions) and its conflicts: a whole table,
// a join table's expression, a table group and an attribute group. Declared here rather than with the
// table classes, whose headers most of the tree includes; the data set's own merge is
// TMultiDataSet::ThreewayMerge, defined beside these.

#include "merge/UItemConflict.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "storage/UGroupedList.h"
#include "tables/UTable.h"

#include <string>

namespace DudizezAzevoz {

class TJSONObject;
class TTableJoin;

// The table list's merge of one table: its whole-table conflict ("Table '" and the name of mine's,
// theirs' or base's table), kept under parent while it has something to resolve.
void CreateWholeTableConflict(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent);
// A table's attribute groups, attribute tree, attributes, viewer attributes and every key not in keys;
// mine and theirs must both hold the table.
void MergeOtherProperties(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                          TMergeIgnoredKeys keys);
// The merge of a join table: the join expression with its lookup tree as one pair (both sides changing
// it to different expressions is one join-expression conflict, the result keeping mine's), the path
// settings entry by entry, then the table's own merge without the keys handled here.
void ThreewayMergeJoinTable(const Pointers<TTable>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys keys);
// The join table takes over the join expression, lookup tree and path settings of the stored join table
// node and adds the join attributes its new paths give, with the UIDs the node's table has for them.
// A failure on the way is lu::AbandonChangesError "Resolve conflict: " and the reason.
void ResolveJoinExpression(TTableJoin& join, const TBXMLNodePtr& node, const TLoadSave& load);

// One table whose versions differ; its own merge adds the conflicts of its parts below it, and it stays
// while it has something to resolve. Resolving takes the chosen version of the whole table.
class TWholeTableMergeConflict
    : public TMergeConflictPointersTemplate<TWholeTableMergeConflict, TTable, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;
  TWholeTableMergeConflict(TMergeConflict* parent, std::string name, TBXMLNodePtr base, TBXMLNodePtr mine,
                           TBXMLNodePtr thrs, const TUID& table);

  // Stored as "TableID".
  TUID TableUID;

  TUID ItemUID() const override { return TableUID; }
  // The table's current name when the merged application has it, else the name text.
  std::string DisplayName() const override;
  // Takes the chosen version's table: read into the table of the same class, a new table of the chosen
  // class in its place and at its place in the table tree, or the table removed.
  void Resolve(TMergeResolveOption option) override;
  // The merged table as an element "Root".
  TBXMLNodePtr GetParentXml() override;
  // Reads the table from the node, then the whole application again, so that every reference to its
  // attributes is bound anew.
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // The registered class name, so that a change of class shows as one.
  std::string ItemTypeName(const TTable& table) const override;
  // The join table's merge when mine and theirs are join tables, the plain table's otherwise; an
  // undecided table is merged anew from an emptied result. True when the conflict has children.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TTable>& ptrs);

 protected:
  // The merged application's table of the conflict; none when it is gone.
  TTable* MergedTable() const;
};

// Mine and theirs changed a join table's expression to different ones; the result holds mine's until it
// is resolved. Resolving applies the chosen expression only (base's choice takes theirs).
class TTableJoinExpressionConflict : public TWholeTableMergeConflict {
 public:
  using TWholeTableMergeConflict::TWholeTableMergeConflict;

  // The name text without its item-reference tokens.
  std::string DisplayName() const override;
  // "mineExpression" and "theirsExpression".
  TJSONObject DetailsJSON() const override;
  void Resolve(TMergeResolveOption option) override;
};

// The text with every token ESC letter [number "."] text ESC letter removed (letters A, B, D and T).
std::string RemoveReferenceTokens(const std::string& text);

// Their resolutions need the whole application and are defined beside the other item conflicts.
// A group of the table tree: "Table group '<name>'".
class TTableGroupConflict
    : public TMergeConflictPointersTemplate<TTableGroupConflict, TTableGroup, TNamedGroupConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TTableGroup&) const override { return "<notype>"; }
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TTableGroup>&) {
    return MergeGroupProperties(nodes, result);
  }
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  void Recreate(const TBXMLNodePtr& node) override;
  // Removed as the designer removes it, confirmed.
  void RemoveItem() override;
};

// A group of a table's attribute tree: "Attribute group '<name>'", under the table's conflict.
class TAttributeGroupConflict
    : public TMergeConflictPointersTemplate<TAttributeGroupConflict, TAttributeGroup, TNamedGroupConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TAttributeGroup&) const override { return "<notype>"; }
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TAttributeGroup>&) {
    return MergeGroupProperties(nodes, result);
  }
  // The first table of the merged application that holds the group.
  std::unique_ptr<ISerializeBase> ItemSerializer() override;

 protected:
  // Only under a table's conflict ("Cast failed" otherwise); a table the merged application lost takes
  // no group and nothing changes.
  void Recreate(const TBXMLNodePtr& node) override;
  // Every table drops the group.
  void RemoveItem() override;
};

}  // namespace DudizezAzevoz
