/*
 * Renders the visible dashboards between the start and stop of the timings, so that the work done
 * for them is measured. Each dashboard is made active and rendered once, its views get a fixed
 * size, and ProfileDashboardRender then renders it again and requests the image tiles. The adapter
 * TProfiledApplication lets the timings relate levels, overlays and dashboard items to one another
 * by UID.
 */
#include "application/document/UProfileDashboards.h"

#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "rendering/UViewPicture.h"
#include "service/UTimings.h"
#include "views/UOverlay.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <memory>

namespace DudizezAzevoz {
namespace {

// The size the web client is taken to show every view at, so that passes compare across runs.
constexpr int32_t ProfiledViewSide = 1000;

// The reply is built and dropped: only the work of rendering counts.
void RenderActiveDashboard(THTMLwrite& writer) {
  TJSONObject reply;
  writer.RenderDashboard(reply, {}, NoDependencyTracking);
}

}  // namespace

std::vector<TProfiledLevel> TProfiledApplication::ProfiledLevels() const {
  std::vector<TProfiledLevel> levels;
  for (const TView* view : FApplication.NavInfo().FDashboards.GetAllViewItems())
    for (const TViewLevel* level : view->GetLevels()) {
      TProfiledLevel entry{level->UID(), level->View != nullptr, std::nullopt};
      // Either link may be null; the level is then still listed, but without a dashboard item.
      if (level->View != nullptr && level->View->FDashboardItem != nullptr)
        entry.DashboardItemUID = level->View->FDashboardItem->UID();
      levels.push_back(entry);
    }
  return levels;
}

std::vector<TProfiledOverlay> TProfiledApplication::ProfiledOverlays() const {
  std::vector<TProfiledOverlay> overlays;
  for (const TView* view : FApplication.NavInfo().FDashboards.GetAllViewItems())
    for (const TViewLevel* level : view->GetLevels())
      for (const auto& overlay : level->Overlays) {
        TProfiledOverlay entry{overlay->UID(), std::nullopt};
        if (overlay->FLevel != nullptr) entry.LevelUID = overlay->FLevel->UID();
        overlays.push_back(entry);
      }
  return overlays;
}

// False means that the item is unknown. True with dashboard left untouched means that the item
// exists but has no owner.
bool TProfiledApplication::FindDashboardOfItem(const TUID& dashboardItem, std::optional<TUID>& dashboard) const {
  const TDashboardItem* item = FApplication.NavInfo().FindDashboardItem(dashboardItem);
  if (item == nullptr) return false;
  if (const TDashboard* owner = item->GetDashboard()) dashboard = owner->UID();
  return true;
}

void ProfileAllDashboards(TApplication& application, const TProfilerSession& session) {
  Timings().Start();
  TSetOfDashboards& dashboards = application.NavInfo().FDashboards;
  for (const std::unique_ptr<TDashboard>& owned : dashboards) {
    TDashboard& dashboard = *owned;
    // Hidden dashboards are skipped before activation, so they add no rendering.
    if (!dashboard.IsVisible(application.MultiDataSet())) continue;
    dashboards.SetActiveDashboard(&dashboard);
    THTMLwrite writer(nullptr, &application);
    RenderActiveDashboard(writer);
    for (const TDashboardItem* item : dashboard.GetDashboardItems())
      if (TRenderViewWeb* web = writer.GetRenderViewWeb(item->UID())) {
        web->ViewportWidth = ProfiledViewSide;
        web->ViewportHeight = ProfiledViewSide;
      }
    ProfileDashboardRender(application, dashboard, writer);
  }
  // Built after the loop and handed over by address, so it must live until Stop returns.
  const TProfiledApplication profiled(application);
  Timings().Stop(session, &profiled, true);
}

void ProfileDashboardRender(TApplication& application, const TDashboard& dashboard, THTMLwrite& writer) {
  RenderActiveDashboard(writer);
  application.RevalidateEndUserStates();
  // One tile at 0, 0 with the viewport's own width and height, 1000 by 1000 when called from
  // ProfileAllDashboards; the image itself is discarded.
  for (const TDashboardItem* item : dashboard.GetDashboardItems())
    if (TRenderViewWeb* web = writer.GetRenderViewWeb(item->UID()))
      static_cast<void>(GetImageTile(*web, web->ViewportWidth, web->ViewportHeight, 0, 0));
}

}  // namespace DudizezAzevoz
