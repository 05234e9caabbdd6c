#pragma once

// The chart templates of the built-in quick-start catalogue: one dashboard per chart type, each with one
// view that the designer's chart gallery offers and that a chart takes its levels and overlays from.

namespace DudizezAzevoz {

class TApplication;

// Appends the template dashboards ("Bar_chart", "Vertical_bar_chart", "Line_graph", "Cross_table", "List")
// under a menu of their own after the catalogue's dashboards, so the first dashboard and its views stay
// first. The identifiers of dashboards, items, views, levels and overlays are fixed: every catalogue
// offers the same ones.
void AddChartTemplates(TApplication& catalogue);

}  // namespace DudizezAzevoz
