#pragma once

#include "uid/UUID.h"

#include <optional>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;
struct TDependencyCallback;

// What the controls and the end user's chart sorting read of a native chart item's settings, so that
// they need not know the chart kinds of the dashboards.
class INativeChartAxes {
 public:
  // The axis that repeats per selected attribute and the table it is looked up in.
  struct TDuplicableAxis {
    TTable* Table = nullptr;
    TUID Attribute;
  };

  virtual ~INativeChartAxes() = default;

  // The UIDs of the axis references as they are stored, unresolved.
  virtual TUID ColumnAttributeUID() const = 0;
  virtual TUID RowAttributeUID() const = 0;
  virtual TUID YAxisAttributeUID() const = 0;
  // A bar chart's X axis, a history or distribution chart's rows when it is a grid on its table (the
  // callback hears what that resolution reads); none otherwise. The table is the chart's own in the
  // data set.
  virtual std::optional<TDuplicableAxis> DuplicableAxis(TMultiDataSet& dataSet,
                                                        const TDependencyCallback& callback) const = 0;
};

}  // namespace DudizezAzevoz
