/*
 * Checks the JSON by which an overlay line identifies itself: its own id, the id of the dashboard
 * item whose view holds its level, and the id of that item's dashboard. A level outside any view
 * still gives all three fields, with the default id in the last two.
 */
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "json/UJSONBuilder.h"
#include "views/UOverlay.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

TEST(OverlayIdentity, NamesTheOverlayItsItemAndItsDashboard) {
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  TDashboard dashboard(&app);
  dashboard.FUID = TUID(0xDB, 1);
  TDashboardItemView item(&dashboard, "Chart", dtTab);
  item.FUID = TUID(0x17E, 2);
  // The line is handed only this level, so the item's and the dashboard's ids have to be reached
  // through the view that the level belongs to.
  TViewLevel& level = *item.FView->GetLevel(0);
  TOverlayLine line(&level);
  line.FUID = TUID(0x0E, 3);
  EXPECT_EQ(line.IdentityJSON().GetJSON(), "{\"itemid\":\"" + line.FUID.ToString() + "\",\"dashboardItemId\":\"" +
                                               item.FUID.ToString() + "\",\"dashboardid\":\"" +
                                               dashboard.FUID.ToString() + "\"}");

  // A level of a view that no item shows.
  TViewLevel loose(nullptr);
  TOverlayLine alone(&loose);
  EXPECT_EQ(alone.IdentityJSON().GetJSON(), "{\"itemid\":\"" + alone.FUID.ToString() + "\",\"dashboardItemId\":\"" +
                                                TUID().ToString() + "\",\"dashboardid\":\"" + TUID().ToString() +
                                                "\"}");
}

}  // namespace
}  // namespace DudizezAzevoz
