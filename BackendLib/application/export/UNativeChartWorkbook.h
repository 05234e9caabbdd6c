#pragma once

// A native chart dashboard item as a workbook sheet laid out as the chart shows it.

#include <functional>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TDashboard;
class TDashboardItemNativeChart;
class THTMLwrite;
struct TExcelWriter;

// Fills the writer's sheet: the date rows, the title (bold, unless noTitle) and the filter rows
// (unless noFilters) above the chart's headers and rows as the render writer's chart computes
// them. Names go through translate (an empty function keeps them).
void ExportNativeChart(TExcelWriter& writer, TDashboardItemNativeChart& item, const TDashboard& dashboard,
                       TApplication& application, THTMLwrite& renderWriter, const std::string& title, bool noTitle,
                       bool noFilters, const std::function<std::string(const std::string&)>& translate);

}  // namespace DudizezAzevoz
