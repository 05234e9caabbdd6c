#pragma once

#include "uid/UUID.h"

namespace DudizezAzevoz {

class TDashboardItemSettings;
class TTable;
class TView;

// A dashboard item as the folders below the dashboards read it: its UID, the settings it holds (none
// for an item without), the table it shows and, for a view item, its view. None of them owned.
struct TDashboardItemEntry {
  TUID UID;
  TDashboardItemSettings* Settings = nullptr;
  TTable* Table = nullptr;
  TView* View = nullptr;
};

}  // namespace DudizezAzevoz
