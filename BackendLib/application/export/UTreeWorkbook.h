#pragma once

// A view dashboard item's level tree as a workbook laid out as on screen.

#include <functional>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TDashboard;
class TDashboardItemView;
class TRenderView;

// The workbook's bytes: the date rows, the title and the filter rows when asked, the root's labels
// as lines, then one row per path of the tree rendered anew at 1000 by 1000 pixels beside onScreen.
std::string ExportTreeToWorkbook(TDashboardItemView& item, const TDashboard& dashboard, TApplication& application,
                                 TRenderView* onScreen, const std::string& title, bool showTitle, bool showFilters,
                                 const std::function<std::string(const std::string&)>& translate);

}  // namespace DudizezAzevoz
