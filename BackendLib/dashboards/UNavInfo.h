#pragma once

#include "uid/UUID.h"

#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TDashboard;
class TDashboardItem;

// Where the end user is in an application: the dashboards, the current one and the element active on it.
class TNavInfo {
 public:
  explicit TNavInfo(TApplication& application);
  ~TNavInfo();
  TNavInfo(const TNavInfo&) = delete;
  TNavInfo& operator=(const TNavInfo&) = delete;

  // The application's dashboards.
  std::vector<std::unique_ptr<TDashboard>> Dashboards;
  // Not owned; none before a dashboard is shown.
  TDashboard* CurrentDashboard = nullptr;

  // The item with that UID in any of the dashboards, or null.
  TDashboardItem* FindDashboardItem(const TUID& uid) const;

  // A UID of a control makes that filter active, a UID of an item of the current dashboard that
  // item; the empty UID picks the dashboard's first view. Anything else leaves no active element.
  // Whether the active element changed.
  bool SetActiveDashboardItem(const TUID& uid);

 private:
  TDashboardItem* FindCurrentDashboardItem(const TUID& uid) const;
  TDashboardItem* FirstView() const;

  TApplication& FApplication;
};

}  // namespace DudizezAzevoz
