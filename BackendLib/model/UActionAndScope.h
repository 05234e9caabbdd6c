#pragma once

#include <cstdint>

namespace DudizezAzevoz {

class TDashboardItem;
class TTableItemAction;
class TTreeLevel;

// An action with the scope its steps run in: a record of an element of a dashboard. The empty scope
// (no element, record -1) is an action run on its own, whatever table is active.
struct TActionAndScope {
  TTableItemAction* Action = nullptr;
  TDashboardItem* Element = nullptr;
  int32_t RecordIndex = -1;
  // The clicked node of a chart: its tree level (none when the action was not started from a node)
  // and its index there.
  TTreeLevel* Level = nullptr;
  int32_t NodeIndex = -1;

  bool IsEmptyScope() const { return Element == nullptr && RecordIndex == -1; }
};

}  // namespace DudizezAzevoz
