#pragma once

// The merge conflict of one dashboard.

#include "dashboards/UDashboard.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

// One dashboard of a three-way merge whose versions differ; it stays while it has something to resolve.
struct TWholeDashboardMergeConflict
    : public TMergeConflictPointersTemplate<TWholeDashboardMergeConflict, TDashboard, TMergeConflict> {
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;
  ~TWholeDashboardMergeConflict() override;

  // The dashboard the conflict is about; stored as "DashboardID".
  TUID DashboardUID;

  TUID ItemUID() const override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // Dashboards have one kind: "<notype>".
  std::string ItemTypeName(const TDashboard& item) const override;
  // The dashboard's properties, filter bars, element tree and items; true when the conflict has
  // children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TDashboard>& ptrs);
};

}  // namespace DudizezAzevoz
