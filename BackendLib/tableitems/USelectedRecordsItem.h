#pragma once

#include "model/UDashboardItemSettings.h"
#include "model/URecordVisibility.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

struct TDependencyCallback;
class TRecordSelection;
class TTable;
class TTableItem;

// The item that tells which records of a table a set of filter controls and explicitly excluded
// records leave visible. The controls define it; the folders below them make and read it through
// this, and the table-item type list makes the class.
class ISelectedRecordsItem : public IRecordVisibility {
 public:
  // The settings of a new item: the controls (nulls passed over), the excluded records (none or an
  // empty selection: no exclusions) and what the dashboard item's settings add (the compare-to
  // period, the root filter, the always-show-complete attribute); what they read goes to the callback.
  virtual void SetUp(TFilterBySelectionFilters byNotSelectionFilters, const std::vector<TTableItem*>& controls,
                     const TRecordSelection* excludedRecords, const TDashboardItemSettings& settings,
                     const TDependencyCallback& callback) = 0;
  // Computes the marks first, unless they were set from outside, and throws InitializeError after a
  // failed computation; a negative record is not visible.
  virtual bool IsRecordVisible(int32_t record) = 0;

 protected:
  ~ISelectedRecordsItem() = default;
};

// The table's selected-records item for these settings (ISelectedRecordsItem::SetUp), new or the
// equal one the table holds already, initialized; it stays in the table.
ISelectedRecordsItem& MakeSelectedRecordsItem(TTable& table, TFilterBySelectionFilters byNotSelectionFilters,
                                              const std::vector<TTableItem*>& controls,
                                              const TRecordSelection* excludedRecords,
                                              const TDashboardItemSettings& settings,
                                              const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
