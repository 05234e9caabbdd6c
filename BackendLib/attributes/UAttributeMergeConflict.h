#pragma once

#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "uid/UUID.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TTable;
class TTableItem;

// The conflict of one table item in the conflict tree of a merge; it stays in the tree only while it
// has something to resolve.
class TAttributeMergeConflict
    : public TMergeConflictPointersTemplate<TAttributeMergeConflict, TTableItem, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID AttrID;
  TUID TableID;

  TUID ItemUID() const override { return AttrID; }
  // "Hidden " and the short name for a hidden attribute, "Restored <short name> because it became used."
  // for one the merge kept although a side deleted it, else its list name; the message while the merged
  // application has no such attribute.
  std::string DisplayName() const override;
  // Takes the version's attribute into its table, re-created at its place in the attribute tree when
  // gone; without one the attribute goes, leaving a ghost where it is used. Join attributes are
  // refused both ways: they follow their base attributes.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  // Replaces the attribute by the XML's, then rebuilds the merged application so that every reference
  // to it is resolved again.
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TTableItem& item) const override;
  // The merge of the item's keys where mine and theirs both hold it; nothing for mrSucces, where the
  // node merge already decided. True when the conflict has a child conflict.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TTableItem>& ptrs);

 private:
  // The attribute of the merged application, or none.
  TTableItem* MergedAttribute() const;
  // A new item of the node's "$type" for the table, read through the root's load context.
  std::unique_ptr<TTableItem> ItemFromNode(const TBXMLNodePtr& node, TTable& table) const;
};

// The merges of the item kinds after the map attributes (unions, lookups, aggregates, selectors,
// controls, then actions), tried in that order; false when none of them takes the item. Defined in
// application/merge/, which knows every kind.
bool ThreewayMergeUpperItemKinds(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                 TMergeConflict& parent, TMergeIgnoredKeys& ignored);

}  // namespace DudizezAzevoz
