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
  // The dashboard's navigation path in the merged application, else in base (which names an unknown one too).
  std::string DisplayName() const override;
  // Takes the chosen version's dashboard: read into the dashboard, made again under a new menu and tab
  // when it is gone, or deleted with its navigation node.
  void Resolve(TMergeResolveOption option) override;
  // The merged dashboard as an element "Root".
  TBXMLNodePtr GetParentXml() override;
  // Reads the dashboard from the node, then the whole application again, so that every reference is
  // bound anew.
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // "itemid", "dashboardid", "type": "dashboard".
  void WriteItemJSON(TJSONObject& object) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  // Dashboards have one kind: "<notype>".
  std::string ItemTypeName(const TDashboard& item) const override;
  // The dashboard's properties, filter bars, element tree and items; true when the conflict has
  // children afterwards.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TDashboard>& ptrs);
};

}  // namespace DudizezAzevoz
