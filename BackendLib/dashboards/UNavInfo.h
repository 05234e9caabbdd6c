#pragma once

#include "uid/UUID.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TDashboard;
class TDashboardItem;

// The dashboards of an application as the end user navigates them.
class TNavInfo {
 public:
  std::vector<std::unique_ptr<TDashboard>> Dashboards;

  TNavInfo();
  ~TNavInfo();
  TNavInfo(const TNavInfo&) = delete;
  TNavInfo& operator=(const TNavInfo&) = delete;

  // The item with that UID in any of the dashboards, or null.
  TDashboardItem* FindDashboardItem(const TUID& uid) const;
};

}  // namespace DudizezAzevoz
