// The identity of an overlay names the dashboard item that shows its view and that item's dashboard,
// which the view layer does not know; so it lives beside the items.

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "json/UJSONBuilder.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

namespace DudizezAzevoz {

TJSONObject TOverlay::IdentityJSON() const {
  const TDashboardItem* item = FLevel != nullptr && FLevel->View != nullptr ? FLevel->View->FDashboardItem : nullptr;
  TJSONObject json;
  json.Add("itemid", FUID);
  json.Add("dashboardItemId", item != nullptr ? item->FUID : TUID());
  json.Add("dashboardid", item != nullptr ? item->GetDashboard()->FUID : TUID());
  return json;
}

}  // namespace DudizezAzevoz
