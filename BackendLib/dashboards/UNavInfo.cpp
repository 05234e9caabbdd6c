#include "dashboards/UNavInfo.h"

#include "application/UApplication.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "tableitems/UDependencyCallback.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"

#include <memory>

namespace DudizezAzevoz {

TNavInfo::TNavInfo(TApplication& application) : FApplication(application) {}
TNavInfo::~TNavInfo() = default;

TDashboardItem* TNavInfo::FindDashboardItem(const TUID& uid) const {
  for (const std::unique_ptr<TDashboard>& dashboard : Dashboards)
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Items)
      if (item->UID() == uid) return item.get();
  return nullptr;
}

TDashboardItem* TNavInfo::FindCurrentDashboardItem(const TUID& uid) const {
  if (!CurrentDashboard) return nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : CurrentDashboard->Items)
    if (item->UID() == uid) return item.get();
  return nullptr;
}

TDashboardItem* TNavInfo::FirstView() const {
  if (!CurrentDashboard) return nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : CurrentDashboard->Items)
    if (dynamic_cast<TDashboardItemView*>(item.get())) return item.get();
  return nullptr;
}

bool TNavInfo::SetActiveDashboardItem(const TUID& uid) {
  TUID active = uid;
  TActiveItemType type = aiNone;
  if (active.empty()) {
    if (TDashboardItem* view = FirstView()) {
      active = view->UID();
      type = aiDashboardItem;
    }
  } else if (dynamic_cast<TTableItemControl*>(FApplication.MultiDataSet().GetAttributeByUIDNoCreate(active))) {
    type = aiFilter;
  } else if (FindCurrentDashboardItem(active)) {
    type = aiDashboardItem;
  }
  TTableItemActiveDashboardItem* item = FApplication.GetTableItemActiveDashboardItem(NoDependencyTracking);
  const TTableItemActiveDashboardItem::TInput before = item->Input();
  item->setInput(active, type);
  return !(before.ItemId == item->Input().ItemId && before.ItemType == item->Input().ItemType);
}

}  // namespace DudizezAzevoz
