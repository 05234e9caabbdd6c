#pragma once

namespace DudizezAzevoz {

class TDashboardItem;

// The dashboard context of an expression: the dashboard item it belongs to, or none.
struct TDashboardItemOrSettings {
  TDashboardItem* Item = nullptr;

  TDashboardItemOrSettings() = default;
  explicit TDashboardItemOrSettings(TDashboardItem* item) : Item(item) {}
};

}  // namespace DudizezAzevoz
