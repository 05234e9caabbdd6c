#pragma once

// The rows above the table of a workbook export: the two date rows and the filters that act on
// the exported item with their selected values.

#include <cstdint>
#include <functional>
#include <string>

namespace DudizezAzevoz {

class TApplication;
class TDashboard;
class TDashboardItem;
class TExcelSheet;
class TLibXLBook;

// "Dataset creation date" with the application's date override (empty when it has none or it lies
// outside the calendar the export writes) and "Export date" with today; row advances by 2.
void WriteDateRows(TExcelSheet& sheet, uint32_t& row, TLibXLBook& book, TApplication& application);
// One row per filter that acts on the item (for a view item: on its view) with its first selected
// value ("<All>" without a selection), a further row for each further value; a selector that no
// view of the dashboard divides by shows only its first value. Names go through translate (an
// empty function keeps them). One empty row follows when row is then above 0.
void WriteFilterRows(TExcelSheet& sheet, uint32_t& row, TLibXLBook& book, TApplication& application,
                     const TDashboard& dashboard, TDashboardItem& item,
                     const std::function<std::string(const std::string&)>& translate);

}  // namespace DudizezAzevoz
