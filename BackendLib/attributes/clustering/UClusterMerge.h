#pragma once

// The merge conflict of one category of a map attribute.

#include "attributes/clustering/UCluster.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

class TClusterEngine;

// One category that the merge could not take from a single version; it stays only while it has
// something to resolve.
class TClusterConflict : public TMergeConflictPointersTemplate<TClusterConflict, TCluster, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID ClusterID;

  TUID ItemUID() const override { return ClusterID; }
  // "Category '<name>'" of the merged application's category; the message when it has none.
  std::string DisplayName() const override;
  // Reads the version's category into the map's engine, made anew from its kind when the engine lost
  // it; without one the category goes. "The map for this category is no longer in the application."
  // when the parent is no attribute conflict or its attribute is no map any more.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TCluster& item) const override;
  // The category merge of the item's kind; true when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TCluster>& ptrs);

 private:
  // The engine of the parent attribute conflict's map in the merged application, or none.
  TClusterEngine* MergedEngine() const;
  TCluster* MergedCluster() const;
};

// A conflict "Category '<name>'" for the category's versions, added under parent when the merge
// result leaves something to resolve.
void AddClusterConflict(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent);

}  // namespace DudizezAzevoz
