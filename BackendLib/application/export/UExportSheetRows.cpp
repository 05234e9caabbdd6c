/*
 * Fills the rows above the table of a workbook export: first the two dates, then a block of rows
 * for each filter that acts on the exported item. Both functions write at the caller's row counter
 * and move it on in place, so they have to be called in the order in which their rows shall
 * appear. The caller's table begins at the row where the counter ends up.
 */
#include "application/export/UExportSheetRows.h"

#include "DateUtils.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "export/UExcel.h"
#include "export/UExportCells.h"
#include "export/ULibXL.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "views/UView.h"

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {

void WriteDateRows(TExcelSheet& sheet, uint32_t& row, TLibXLBook& book, TApplication& application) {
  const TDisplaySettings& display = application.DisplaySettings;
  std::string created;
  // The override is set when the application's data are loaded; an application never loaded has none,
  // and reading it then would fail the item's assertion, so the cell stays empty.
  if (application.GetTableItemOverrideDateTime(NoDependencyTracking)->Input().has_value()) {
    const double moment = application.GetOverrideDateTime(NoDependencyTracking).Val();
    // A NaN fails this comparison as well, so it leaves the cell empty just like a moment out of
    // range.
    if (std::fabs(moment) <= 4294967295.0) created = DateToStr(TDateTime(moment), display.Format);
  }
  WriteTextCell(display, book, sheet, row, 0, "Dataset creation date", ExportBlack, false);
  WriteTextCell(display, book, sheet, row, 1, created, ExportBlack, false);
  WriteTextCell(display, book, sheet, row + 1, 0, "Export date", ExportBlack, false);
  WriteTextCell(display, book, sheet, row + 1, 1, DateToStr(Today(), display.Format), ExportBlack, false);
  row += 2;
}

void WriteFilterRows(TExcelSheet& sheet, uint32_t& row, TLibXLBook& book, TApplication& application,
                     const TDashboard& dashboard, TDashboardItem& item,
                     const std::function<std::string(const std::string&)>& translate) {
  const TDisplaySettings& display = application.DisplaySettings;
  std::vector<TTableItem*> filters;
  // An item that is neither a view nor has settings leaves the list empty and gets no filter rows.
  if (auto* viewItem = dynamic_cast<TDashboardItemView*>(&item)) {
    TView& view = *viewItem->FView;
    filters = application.FiltersAffectingView(dashboard, view, view.Settings.ColorAttribute.UID, true, false,
                                               NoDependencyTracking);
  } else if (TDashboardItemSettings* settings = item.GetSettings()) {
    filters = application.FiltersAffectingItem(dashboard, *settings, TUID(), NoDependencyTracking);
  }
  for (TTableItem* found : filters) {
    auto* control = dynamic_cast<TTableItemControl*>(found->ResolveForTable(0, nullptr));
    if (!control) continue;
    std::vector<std::string> values = control->GetSelectedValueDisplayTexts(NoDependencyTracking);
    if (values.empty()) values.emplace_back("<All>");
    auto* selector = dynamic_cast<TControlSelector*>(control);
    // With the values A, B and C, a selector that no view divides by keeps just the row for A.
    if (selector && values.size() >= 2 && !selector->IsUsedOnDashboard(dashboard.GetItemEntries())) values.resize(1);
    const std::string& name = control->DisplayName();
    WriteTextCell(display, book, sheet, row, 0, translate ? translate(name) : name, ExportBlack, false);
    // The name shares the row of the first value, since row moves on only here. Three values from
    // row 4 on fill rows 4 to 6, and the next filter starts at 7. The "<All>" entry above keeps
    // the list from being empty; without it the next name would overwrite this one.
    for (const std::string& value : values) WriteTextCell(display, book, sheet, row++, 1, value, ExportBlack, false);
  }
  // Row also counts what the caller wrote before, so the empty row follows the date rows even when
  // no filter was found.
  if (row > 0) ++row;
}

}  // namespace DudizezAzevoz
