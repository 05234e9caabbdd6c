#pragma once

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TDashboard;
class TView;

// The application's dashboards, in their order; the container is the vector itself.
class TSetOfDashboards : public std::vector<std::unique_ptr<TDashboard>> {
 public:
  // The active dashboard; not owned, none before a dashboard is shown.
  TDashboard* ActiveDashboard = nullptr;

  // The identifier form of name (runs of "_" collapsed when asked), unique among the dashboards other
  // than leftOut (letter case ignored): trailing digits give way to the first free number from 2 up.
  // An empty name stays empty.
  std::string MakeUniqueDashboardName(const std::string& name, const TDashboard* leftOut,
                                      bool collapseUnderscores) const;
  // The view of every view item of every dashboard: dashboards in order, items in their order.
  std::vector<TView*> GetAllViewItems() const;
};

}  // namespace DudizezAzevoz
