#pragma once

#include "dashboards/UDashboardItem.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// One page of an application that holds dashboard items; for now only what its items reach of it.
class TDashboard {
 public:
  // Null for a dashboard read from a document until its application takes it.
  TApplication* Application = nullptr;
  // The dashboard's items in their order.
  std::vector<std::unique_ptr<TDashboardItem>> Items;

  explicit TDashboard(TApplication* application) : Application(application) {}
  TDashboard(const TDashboard&) = delete;
  TDashboard& operator=(const TDashboard&) = delete;
};

}  // namespace DudizezAzevoz
