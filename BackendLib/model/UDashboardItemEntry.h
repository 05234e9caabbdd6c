#pragma once

#include "uid/UUID.h"

namespace DudizezAzevoz {

class INativeChartAxes;
class TDashboardItemSettings;
class TView;

// A dashboard item as the folders below the dashboards read it: its UID, the settings it holds (none
// for an item without), for a view item its view and for a native chart item its chart's axes. None of them owned. The item's table is left
// out: finding it may make the data set's global table.
struct TDashboardItemEntry {
  TUID UID;
  TDashboardItemSettings* Settings = nullptr;
  TView* View = nullptr;
  const INativeChartAxes* NativeChart = nullptr;
};

}  // namespace DudizezAzevoz
