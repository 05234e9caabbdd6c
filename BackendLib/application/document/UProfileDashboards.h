#pragma once

// The dashboard timing pass of a scheduled profile run: every visible dashboard of the open
// application rendered as the web client shows it, under the request timings and the profiler, whose
// stop writes the profile.

#include "service/UProfileTimingsAggregator.h"

#include <optional>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TDashboard;
class THTMLwrite;

// What the profile's aggregation reads of the open application: the levels and overlays of the views
// of its dashboards, and the dashboards of its items.
class TProfiledApplication : public IProfiledApplication {
 public:
  explicit TProfiledApplication(const TApplication& application) : FApplication(application) {}

  std::vector<TProfiledLevel> ProfiledLevels() const override;
  std::vector<TProfiledOverlay> ProfiledOverlays() const override;
  bool FindDashboardOfItem(const TUID& dashboardItem, std::optional<TUID>& dashboard) const override;

 private:
  const TApplication& FApplication;
};

// Starts the timings; each visible dashboard in set order becomes the active one, is rendered once to
// warm its items, has its web views sized to 1000 by 1000 and is profiled (ProfileDashboardRender);
// then stops the timings with aggregation, writing the profile of session. Nothing is caught: a failing
// render ends the pass with its error and leaves the timings running, so no partial profile is written.
void ProfileAllDashboards(TApplication& application, const TProfilerSession& session);
// The active dashboard rendered again by writer, the end-user states revalidated, then the picture of
// each of the dashboard's web views drawn at its viewport size and dropped.
void ProfileDashboardRender(TApplication& application, const TDashboard& dashboard, THTMLwrite& writer);

}  // namespace DudizezAzevoz
