#pragma once

// The merge conflict of one dashboard item.

#include "dashboards/UDashboardItem.h"
#include "merge/UMergeConflict.h"
#include "views/UViewMerge.h"

#include <string>

namespace DudizezAzevoz {

// One dashboard item that the merge could not take from a single version; it stays only while it has
// something to resolve. The conflicts of a view item's levels sit below it and find their view through it.
class TDashboardItemConflict
    : public TMergeConflictPointersTemplate<TDashboardItemConflict, TDashboardItem, TMergeConflict>,
      public IViewOwnerConflict {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  // The dashboard that holds the item.
  TUID DashboardUID;
  TUID DashelID;

  TUID ItemUID() const override { return DashelID; }
  // The navigation path of the item with "/" (its groups, its dashboard, its name), then " (" + its ID
  // + ")" when it has one; the message when neither the merged nor the base application has the item.
  std::string DisplayName() const override;
  // Reads the version's item into the dashboard's, re-created where the versions have it when gone;
  // without one the item leaves the dashboard.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  // Reads the item, then points the dashboard's views at the merged application again.
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;
  // The view of the item when the application has it as a view item.
  TView* ViewIn(IModelReader* application) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // The item's registered kind.
  std::string ItemTypeName(const TDashboardItem& item) const override;
  // The item merge; true when the conflict has children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TDashboardItem>& ptrs);

 private:
  TDashboardItem* MergedItem() const;
};

}  // namespace DudizezAzevoz
