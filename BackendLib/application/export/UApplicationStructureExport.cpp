#include "application/export/UApplicationStructureExport.h"

#include "UEnumTables.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "attributes/UAttributeLookup.h"
#include "checks/UApplicationIssueScan.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "data/UTableJoin.h"
#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UApplicationIssue.h"
#include "model/UDashboardItemSettings.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivTokensText.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A cell without a value that keeps the cell's look.
struct TBlankCell {};

void WriteCell(TExcelSheet& sheet, uint32_t row, uint32_t column, const std::string& text) {
  sheet.WriteString(row, column, text);
}
void WriteCell(TExcelSheet& sheet, uint32_t row, uint32_t column, const char* text) {
  sheet.WriteString(row, column, text);
}
void WriteCell(TExcelSheet& sheet, uint32_t row, uint32_t column, const TUID& uid) {
  TLibXLBook::WriteUIDCell(sheet, row, column, uid);
}
void WriteCell(TExcelSheet& sheet, uint32_t row, uint32_t column, TBlankCell) {
  sheet.WriteBlank(row, column, sheet.CellFormat(row, column));
}
void WriteCell(TExcelSheet& sheet, uint32_t row, uint32_t column, bool flag) {
  sheet.WriteBoolean(row, column, flag);
}

// One row of cells from column first on, each by its kind.
template <class... Values>
void WriteCells(TExcelSheet& sheet, uint32_t row, uint32_t first, const Values&... values) {
  uint32_t column = first;
  (WriteCell(sheet, row, column++, values), ...);
}

// Writes the header texts into row 0 when the sheet is new and gives the row of the first object.
template <size_t N>
uint32_t StartRows(TExcelSheet& sheet, uint32_t firstRow, const std::array<const char*, N>& headers) {
  if (firstRow != 0) return firstRow;
  for (uint32_t c = 0; c < N; ++c) sheet.WriteString(0, c, headers[c]);
  return 1;
}

using TSheetWriter = std::function<void(TApplication&, TExcelSheet&, uint32_t)>;

// The sheet of that exact name, added at the end when missing; the writer starts at its first free row.
void WriteStructureSheet(TLibXLBook& book, const std::string& name, TApplication& application,
                         const TSheetWriter& writer) {
  TExcelSheet* sheet = nullptr;
  for (int32_t i = 0; i < book.Book().SheetCount() && !sheet; ++i)
    if (book.Book().GetSheet(i)->Name() == name) sheet = book.Book().GetSheet(i);
  if (!sheet) sheet = book.Book().AddSheet(name);
  writer(application, *sheet, sheet->FirstFreeRow());
  if (sheet->LastColumn() > 0) sheet->SetColumnWidth(0, sheet->LastColumn() - 1, TExcelSheet::FitWidth);
}

// The separator goes between the elements only.
std::string Joined(const std::vector<std::string>& texts, const std::string& separator) {
  std::string joined;
  for (size_t i = 0; i < texts.size(); ++i) joined += (i > 0 ? separator : std::string()) + texts[i];
  return joined;
}

std::string ApplicationFile(const TApplication& application) {
  const std::string& path = application.GetFileName();
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Display(TApplication& application, const TExpressionString& expression,
                    const std::vector<TTable*>& tables) {
  return FormatForDisplay(expression, &application.MultiDataSet(), tables, nullptr);
}

const char* InputDataTypeName(TInputDataType type) {
  static constexpr const char* Names[] = {"Text",          "Integer",         "Double",       "Date + Time",
                                          "Date",          "Time",            "Duration",     "Currency",
                                          "Percentage",    "ISO Date + time", "ISO Date",     "ISO Time",
                                          "ISO Duration",  "Boolean",         "UNIX time stamp", "Binary (base64)"};
  const auto index = static_cast<size_t>(type);
  if (index >= std::size(Names)) throw lu::exception("Invalid enum value.");
  return Names[index];
}

const char* SeverityName(TApplicationIssueType type) {
  static constexpr const char* Names[] = {"Error", "Deprecated", "Warning", "Info"};
  const auto index = static_cast<size_t>(IssueSeverityOfIssueType.Lookup(type).ToInt());
  if (index >= std::size(Names)) throw lu::exception("Invalid enum value.");
  return Names[index];
}

void WriteTablesSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<8>(sheet, firstRow,
                              {"Application file", "ID", "UID", "Type", "Connection String", "Query or expression",
                               "Live", "Output table"});
  const std::string file = ApplicationFile(application);
  for (TTable* table : application.MultiDataSet().GetTables()) {
    WriteCells(sheet, row, 0, file, table->Name(), table->UID(), TableTypeHumanNames.TypeNameOf(table));
    if (auto* generic = dynamic_cast<TTableDatasourceGeneric*>(table)) {
      WriteCells(sheet, row, 4, Display(application, generic->ConnectionString, {}),
                 Display(application, generic->QueryString, {}));
    } else if (auto* join = dynamic_cast<TTableJoin*>(table)) {
      WriteCells(sheet, row, 4, TBlankCell{}, Display(application, join->FJoinExpression, join->SourceTables()));
    } else {
      WriteCells(sheet, row, 4, TBlankCell{}, TBlankCell{});
    }
    const auto* loaded = dynamic_cast<TTableDatasourceCommon*>(table);
    WriteCells(sheet, row, 6, loaded != nullptr && loaded->FLiveData, table->FOutputInDataServer);
    ++row;
  }
}

// The items of every table's attribute list, in table order and then index order.
template <class Visit>
void ForEachTableItem(TApplication& application, const Visit& visit) {
  for (TTable* table : application.MultiDataSet().GetTables())
    for (int32_t i = 0; i < table->AttributeCount(); ++i) visit(*table, *table->AttributeAt(i));
}

void WriteAttributesSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<11>(sheet, firstRow,
                               {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Type",
                                "Name in datasource", "Data type", "Expression", "Visible"});
  const std::string file = ApplicationFile(application);
  ForEachTableItem(application, [&](TTable& table, TTableItem& item) {
    auto* switchItem = dynamic_cast<TTableItemSwitch*>(&item);
    if (item.TempAttributeFor != taNone || (!dynamic_cast<TAttribute*>(&item) && !switchItem)) return;
    WriteCells(sheet, row, 0, file, table.Name(), table.UID(), item.DisplayName(), item.Name(), item.UID(),
               item.HumanTypeName());
    if (auto* source = dynamic_cast<TAttributeDatasource*>(&item)) {
      WriteCells(sheet, row, 7, source->FInputDataAttribute, InputDataTypeName(source->FInputDataType), TBlankCell{});
    } else if (auto* lookup = dynamic_cast<TAttributeLookup*>(&item)) {
      TTable* context = application.MultiDataSet().Tables.FindChecked(lookup->ExpressionContext().first);
      WriteCells(sheet, row, 7, TBlankCell{}, TBlankCell{},
                 Display(application, lookup->TypedSettings().ExpressionString, {context}));
    } else if (auto* expression = dynamic_cast<TAttributeExpression*>(&item)) {
      WriteCells(sheet, row, 7, TBlankCell{}, TBlankCell{},
                 Display(application, expression->TypedSettings().ExpressionString, {&table}));
    } else if (switchItem) {
      WriteCells(sheet, row, 7, TBlankCell{}, TBlankCell{},
                 Display(application, switchItem->FExpressionString, {&table}));
    } else {
      WriteCells(sheet, row, 7, TBlankCell{}, TBlankCell{}, TBlankCell{});
    }
    WriteCells(sheet, row, 10, Display(application, item.FVisibleExpression, {&table}));
    ++row;
  });
}

void WriteMetricsSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<8>(sheet, firstRow,
                              {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Expression",
                               "Visible Expression"});
  const std::string file = ApplicationFile(application);
  ForEachTableItem(application, [&](TTable& table, TTableItem& item) {
    auto* metric = dynamic_cast<TTableItemMetric*>(&item);
    if (!metric) return;
    WriteCells(sheet, row++, 0, file, table.Name(), table.UID(), item.DisplayName(), item.Name(), item.UID(),
               Display(application, metric->TypedSettings().ExpressionString, {&table}),
               Display(application, item.FVisibleExpression, {&table}));
  });
}

void WriteFiltersSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<12>(sheet, firstRow,
                               {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Type",
                                "Filter Attribute Name", "Filter Attribute UID", "Default value expression",
                                "Enabled expression", "Visibility expression"});
  const std::string file = ApplicationFile(application);
  ForEachTableItem(application, [&](TTable& table, TTableItem& item) {
    auto* filter = dynamic_cast<TControlFilter*>(&item);
    if (!filter) return;
    const TTableItem* attribute = filter->FindFilterAttribute();
    WriteCells(sheet, row++, 0, file, table.Name(), table.UID(), item.DisplayName(), item.Name(), item.UID(),
               item.TypeName(), attribute ? attribute->Name() : std::string(), attribute ? attribute->UID() : TUID(),
               Display(application, filter->FDefaultValue, {&table}),
               Display(application, filter->FEnabledExpression, {&table}),
               Display(application, filter->FVisibilityExpression, {&table}));
  });
}

void WriteSelectorsSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<13>(sheet, firstRow,
                               {"Application file", "Table Name", "Table UID", "Name", "ID", "UID", "Selector-items",
                                "Selector-item UIDs", "\"More...\"-items", "\"More...\"-item UIDs",
                                "Default value expression", "Enabled expression", "Visibility expression"});
  const std::string file = ApplicationFile(application);
  ForEachTableItem(application, [&](TTable& table, TTableItem& item) {
    auto* selector = dynamic_cast<TControlSelector*>(&item);
    if (!selector) return;
    WriteCells(sheet, row++, 0, file, table.Name(), table.UID(), item.DisplayName(), item.Name(), item.UID(),
               "[" + JoinAttributeNames(selector->FAvailableAttributes, application, ",") + "]",
               "[" + JoinAttributeUIDs(selector->FAvailableAttributes, ",") + "]",
               "[" + JoinAttributeNames(selector->FMoreAttributes, application, ",") + "]",
               "[" + JoinAttributeUIDs(selector->FMoreAttributes, ",") + "]",
               Display(application, selector->FDefaultValue, {&table}),
               Display(application, selector->FEnabledExpression, {&table}),
               Display(application, selector->FVisibilityExpression, {&table}));
  });
}

void WriteDashboardItemsSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<13>(sheet, firstRow,
                               {"Application file", "Menu Name", "Menu UID", "Menu Visibility", "Tab Name", "Tab UID",
                                "Tab Visibility", "Dashboard Name", "Dashboard UID", "Dashboard Visibility",
                                "Dashboard-item Name", "Dashboard-item Filter", "Dashboard-item UID"});
  const std::string file = ApplicationFile(application);
  TNavInfo& nav = application.NavInfo();
  TMultiDataSet& dataSet = application.MultiDataSet();
  for (const auto& menu : nav.FGroups) {
    if (menu->Type != niDashboardMenu) continue;
    const TSmallGroupedListItem* menuNode = nav.FTree.FindNode(menu->UID());
    if (!menuNode) continue;
    for (const TSmallGroupedListItem* tabNode : nav.FTree.Children(menuNode->NodeId)) {
      const TNavInfoGroup* tab = nav.FGroups.Find(tabNode->Item.UID);
      if (!tab || tab->Type != niDashboardTab) continue;
      for (const TSmallGroupedListItem* dashboardNode : nav.FTree.Children(tabNode->NodeId)) {
        TDashboard* dashboard = nav.FDashboards.Dashboards.Find(dashboardNode->Item.UID);
        if (!dashboard) continue;
        for (TDashboardItem* item : dashboard->GetDashboardItems()) {
          std::string filter;
          if (const TDashboardItemSettings* settings = item->GetSettingsConst())
            filter = Display(application, settings->RootFilter, {settings->GetTable(dataSet)});
          WriteCells(sheet, row++, 0, file, menu->Name, menu->UID(), Display(application, menu->VisibilityExpression, {}),
                     tab->Name, tab->UID(), Display(application, tab->VisibilityExpression, {}),
                     dashboard->DisplayName, dashboard->UID(),
                     Display(application, dashboard->VisibilityExpression, {}), item->Name, filter, item->UID());
        }
      }
    }
  }
}

void WriteDashboardFiltersSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<8>(sheet, firstRow,
                              {"Application file", "Dashboard Name", "Dashboard UID", "Filter name", "Filter UID",
                               "Position", "Active on dashboard-items", "Active on dashboard-item UIDs"});
  const std::string file = ApplicationFile(application);
  TMultiDataSet& dataSet = application.MultiDataSet();
  for (const auto& dashboard : application.NavInfo().FDashboards.Dashboards) {
    const std::vector<TDashboardItem*> items = dashboard->GetDashboardItems();
    const auto writeFilter = [&](const TControlRef& filter, const char* position) {
      // The items of the dashboard on which the filter is active, gathered anew for each filter.
      std::vector<std::string> names;
      std::vector<TUID> uids;
      for (TDashboardItem* item : items)
        for (const TControlRef& active : item->GetActiveFilterUIDs())
          if (active.UID == filter.UID) {
            names.push_back(item->Name);
            uids.push_back(item->UID());
            break;
          }
      // A filter whose control is gone keeps its row, named by nothing, so that the UID can be looked for.
      const TTableItem* control = dataSet.GetAttributeByUID(filter.UID);
      WriteCells(sheet, row++, 0, file, dashboard->DisplayName, dashboard->UID(),
                 control ? control->Name() : std::string(), filter.UID, position, "[" + Joined(names, ",") + "]",
                 "[" + JoinUIDs(uids, ",") + "]");
    };
    for (const TControlRef& filter : dashboard->FiltersTop.FiltersList) writeFilter(filter, "top");
    for (const TControlRef& filter : dashboard->FiltersRight.FiltersList) writeFilter(filter, "right");
    for (TDashboardItem* item : items)
      for (const TControlRef& filter : item->FiltersHeader.FiltersList) writeFilter(filter, "header");
  }
}

void WriteMessagesSheet(TApplication& application, TExcelSheet& sheet, uint32_t firstRow) {
  uint32_t row = StartRows<6>(sheet, firstRow,
                              {"Application file", "Related object", "Object UID", "Severity", "Type", "Message"});
  const std::string file = ApplicationFile(application);
  application.ClearIssues();
  application.ScanForApplicationIssues(nullptr, {issDataIndependent});
  for (const TApplicationIssue& issue : application.GetIssues())
    WriteCells(sheet, row++, 0, file, issue.ItemPath, ItemIdOfReference(issue.ItemRef), SeverityName(issue.Type),
               IssueTypeTexts.Lookup(issue.Type), issue.Message);
}

}  // namespace

std::string JoinAttributeNames(const std::vector<TSelectorAttributeSetting>& entries, TApplication& application,
                               const std::string& separator) {
  std::vector<std::string> names;
  for (const TSelectorAttributeSetting& entry : entries)
    names.push_back(!entry.Caption.empty()
                        ? entry.Caption
                        : lu::assert_not_null(application.MultiDataSet().GetAttributeByUID(entry.Attribute.UID))
                              ->FullDisplayName());
  return Joined(names, separator);
}

std::string JoinAttributeUIDs(const std::vector<TSelectorAttributeSetting>& entries, const std::string& separator) {
  std::vector<TUID> uids;
  for (const TSelectorAttributeSetting& entry : entries) uids.push_back(entry.Attribute.UID);
  return JoinUIDs(uids, separator);
}

std::string JoinUIDs(const std::vector<TUID>& uids, const std::string& separator) {
  std::vector<std::string> texts;
  for (const TUID& uid : uids) texts.push_back(uid.ToString());
  return Joined(texts, separator);
}

void ExportApplicationStructureWorkbook(TApplication& application, TLibXLBook& book) {
  WriteStructureSheet(book, "Tables", application, WriteTablesSheet);
  WriteStructureSheet(book, "Attributes", application, WriteAttributesSheet);
  WriteStructureSheet(book, "Metrics", application, WriteMetricsSheet);
  WriteStructureSheet(book, "Filters", application, WriteFiltersSheet);
  WriteStructureSheet(book, "Selectors", application, WriteSelectorsSheet);
  WriteStructureSheet(book, "DashboardItems", application, WriteDashboardItemsSheet);
  WriteStructureSheet(book, "DashboardFilters", application, WriteDashboardFiltersSheet);
  WriteStructureSheet(book, "Messages", application, WriteMessagesSheet);
}

TWebResponse ExportApplicationStructure(TApplication& application) {
  TLibXLBook book;
  ExportApplicationStructureWorkbook(application, book);
  TWebResponse response(book.Book().SaveToMemory());
  response.Headers["Content-Type"] = "application/excel";
  return response;
}

}  // namespace DudizezAzevoz
