#pragma once

// The designer's replacement of a chart view by a native chart that shows the same data.

#include "uid/UUID.h"

namespace DudizezAzevoz {

class IModelReader;
class TDashboardItemView;
class TView;

// Replaces the view item by a native chart in its place: the item's common members and settings, a
// chart kind guessed from the view (bar, history or distribution chart), axes, columns, rows and colour
// from the view's levels and colouring. Every reference to the item then names the chart, which becomes
// the active dashboard item; the view item is destroyed. Pie, scatter, Gantt, tree-map and list views
// are refused ("Converting this type of chart to a new chart is not yet supported."), as are an item
// without view or dashboard and a level attribute outside the view's table ("Object is nullptr"); a
// refusal changes nothing.
void ConvertToNewChart(TDashboardItemView& item);

// The metric, selector or switch that the view's custom size expression refers to last; empty for
// none.
TUID FindMetric(const TView& view, IModelReader& application);

}  // namespace DudizezAzevoz
