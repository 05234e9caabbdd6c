#include "dashboards/UNavInfo.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"

namespace DudizezAzevoz {

TNavInfo::TNavInfo() = default;
TNavInfo::~TNavInfo() = default;

TDashboardItem* TNavInfo::FindDashboardItem(const TUID& uid) const {
  for (const auto& dashboard : Dashboards)
    for (const auto& item : dashboard->Items)
      if (item->UID() == uid) return item.get();
  return nullptr;
}

}  // namespace DudizezAzevoz
