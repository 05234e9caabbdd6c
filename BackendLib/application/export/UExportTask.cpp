/*
 * Turns one export request into its reply. HandleExportTask looks the task up in a table built
 * from UExportTasks.def, checks that the export is permitted, that the current dashboard is
 * visible and that an item is given, and then calls the function of the table row with a
 * TExportRequest. These small functions read the flags of the request and hand them to the
 * exporters, most of which need the renderer that the HTML writer holds for the item. Telemetry
 * and audit entry come after the export has returned, so an exception on the way skips both.
 */
#include "application/export/UExportTask.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "application/export/UApplicationStructureExport.h"
#include "application/export/UExportSheetRows.h"
#include "application/export/UNativeChartWorkbook.h"
#include "application/export/UTreeWorkbook.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "export/UDataSetExport.h"
#include "export/UExcel.h"
#include "export/UExportCells.h"
#include "export/ULibXL.h"
#include "export/UNativeChartExport.h"
#include "export/UTableExport.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderView.h"
#include "rendering/UViewPicture.h"
#include "service/UTaskTable.h"
#include "storage/streams/UTemporaryFile.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "views/UView.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A missing flag or one that does not parse is false.
bool Flag(const TRequestParameters& params, const std::string& name) {
  bool value = false;
  return TryStrToBool(RequestParameter(params, name), value) && value;
}

TDashboard* CurrentDashboard(TApplication& application) {
  return application.NavInfo().FDashboards.ActiveDashboard;
}

// Null means either that there is no current dashboard or that it does not hold the item. A result
// other than null therefore proves that CurrentDashboard is not null, which callers below rely on.
TDashboardItem* ItemOfCurrentDashboard(TApplication& application, const TUID& uid) {
  TDashboard* dashboard = CurrentDashboard(application);
  if (!dashboard) return nullptr;
  for (TDashboardItem* item : dashboard->GetDashboardItems())
    if (item->UID() == uid) return item;
  return nullptr;
}

// Calling an empty std::function throws, hence the test.
std::string Translated(const TExportSession& session, const std::string& text) {
  return session.Translate ? session.Translate(text) : text;
}

// The item's evaluated display name behind the navigation path of its dashboard, joined by " - ";
// evaluated at the renderer's root node when one is given, else without a node.
std::string ExportDisplayName(TApplication& application, const TDashboardItem& item, const TExportSession* session,
                              const TTreeMapNodeConst* root = nullptr) {
  // A path of "Sales" and "Overview" with the item "Revenue" gives "Sales - Overview - Revenue".
  // Without a session the parts stay untranslated.
  std::string name;
  if (TDashboard* dashboard = item.GetDashboard()) {
    // Taken as stored: the session translates each name once.
    for (const std::string& part : application.NavInfo().GetItemPathParts(dashboard->FUID, true)) {
      if (!name.empty()) name += " - ";
      name += session ? Translated(*session, part) : part;
    }
  }
  std::string own = item.EvaluateDisplayName(root);
  if (session) own = Translated(*session, own);
  // An item without a name of its own leaves the bare path, with no separator dangling at its end.
  if (own.empty()) return name;
  return name.empty() ? own : name + " - " + own;
}

// The table's attributes an end user may export: listed for the viewer, public and with values.
std::map<TUID, TTableItem*> AllowedExportAttributes(TTable& table) {
  // Entries of the viewer list that this table cannot resolve are dropped silently.
  // RequestedColumns checks against this map, and GetTableExportInfo reports its size, so the
  // dialog's limit and the check agree.
  std::map<TUID, TTableItem*> allowed;
  for (const auto& entry : table.FViewerAttributesList) {
    TTableItem* item = table.FindAttributeByUID(entry.first, loSearchCurrentTableOnly);
    if (item && item->FAvailability == aaPublic && item->UniqueValueCount() > 0) allowed[item->UID()] = item;
  }
  return allowed;
}

// Why the viewer list of the table does not let the attribute (null: no table has it) be exported.
std::string UnallowedReason(const TTable& table, const TTableItem* item, const TUID& uid) {
  // The tests run from the widest cause to the narrowest, and the last line is what remains when
  // the others do not apply. A further condition in AllowedExportAttributes needs its own answer
  // here, or the log would blame missing values.
  if (!item) return "no table has this attribute";
  if (item->Table() && item->Table() != &table)
    return "the attribute belongs to the table \"" + item->Table()->Name() + "\"";
  const auto& list = table.FViewerAttributesList;
  if (std::none_of(list.begin(), list.end(), [&uid](const auto& entry) { return entry.first == uid; }))
    return "it does not list this attribute";
  if (item->FAvailability != aaPublic) return "it lists this attribute, but the attribute is not public";
  return "it lists this attribute, but the attribute has no values";
}

// The client's reply stays "Unallowed attribute."; the log tells the designer which attribute it was
// and where that is decided.
void LogUnallowedAttribute(TTable& table, const TUID& uid) {
  // The search covers all tables, so that an attribute of another table can be named together with
  // its owner.
  const TTableItem* item = table.FindAttributeByUID(uid, loSearchAllTables);
  Log("Error: Unallowed attribute " + uid.ToString() + " \"" + (item ? item->Name() : std::string()) +
      "\" in the export of the table \"" + table.Name() +
      "\": the table's ViewerAttributesList decides which attributes may be exported (public ones with values); " +
      UnallowedReason(table, item, uid) + ".");
}

// The columns that "Attributes" names, in its order, each checked against the allowed ones.
std::vector<TExportColumn> RequestedColumns(const std::string& attributesJson, TTable& table) {
  std::vector<TExportColumn> columns;
  // No "Attributes" at all is not an error and yields no columns.
  if (attributesJson.empty()) return columns;
  const std::map<TUID, TTableItem*> allowed = AllowedExportAttributes(table);
  rapidjson::Document document;
  ParseJson(document, attributesJson, JsonExpectAny, false);
  // Outside input must not reach an assertion: a value of another kind is refused by name.
  if (!document.IsArray()) throw lu::exception("\"Attributes\" must be a JSON array of {\"id\": UID}.");
  for (const rapidjson::Value& element : document.GetArray()) {
    std::string text;
    // The order of the tests matters: rapidjson asserts when HasMember is called on something
    // other than an object and when a missing member is read. An element of another shape leaves
    // the text empty, and the UID made from it has to pass the same check as the others.
    if (element.IsObject() && element.HasMember("id") && element["id"].IsString()) text = element["id"].GetString();
    const TUID uid = TUID::FromString(text);
    // One attribute that is not allowed fails the whole export; it is not skipped, so the user
    // never gets a file that silently lacks a requested column.
    if (!allowed.contains(uid)) {
      LogUnallowedAttribute(table, uid);
      throw lu::exception("Unallowed attribute.");
    }
    // The name stays empty here; GetExportData fills it in, as it has the session for the
    // translation.
    columns.push_back({uid, std::string()});
  }
  return columns;
}

// Excel's last row is 1,048,576: an export that would need more fails before anything is written,
// instead of losing its last records.
void CheckFitsOneSheet(uint32_t headerRow, int32_t records) {
  // The row index counts from zero, so it equals the number of rows above the header, and the 1 is
  // the header itself. With headerRow 3, up to 1,048,572 records fit. The sum is taken in 64 bits
  // so that it cannot wrap, and a negative count is raised to 0 before it would become a huge
  // unsigned number.
  if (static_cast<uint64_t>(headerRow) + 1 + static_cast<uint64_t>(std::max(records, 0)) > TExcelSheet::MaxRows)
    throw lu::exception("The export has " + std::to_string(records) +
                        " rows, more than an Excel sheet holds; use the CSV export instead.");
}

TWebResponse WithContentType(TWebResponse response, const char* contentType) {
  response.Headers["Content-Type"] = contentType;
  return response;
}

}  // namespace

bool CompareExportColumns(const TExportColumn& a, const TExportColumn& b) {
  const int32_t order = CompareText(a.Name, b.Name);
  if (order != 0) return order < 0;
  // Lower-case ASCII letters have higher byte values, which puts "abc" first. Identical names
  // compare false both ways, as std::sort requires; the order of two such columns is then
  // unspecified.
  return a.Name > b.Name;
}

bool LargeExportsDisallowed(int32_t override, bool settingDisallows) {
  return override < 0 || (override == 0 && settingDisallows);
}

TWebResponse GetExportData(TApplication& application, const TUID& itemUID, const std::string& type, bool showTitle,
                           bool showFilters, const std::string& attributesJson, THTMLwrite& writer,
                           const TExportSession& session) {
  TDashboardItem* item = ItemOfCurrentDashboard(application, itemUID);
  if (!item) throw lu::exception("Error: Chart or process graph not found.");
  TTable* table = item->GetTable();
  TRenderDashboardItem* render = writer.GetRenderItem(itemUID);
  if (!render || !table) throw lu::exception("Renderer not found.");
  // The display name is evaluated at this node, so it can depend on what the renderer currently
  // shows.
  const TTreeMapNodeConst root = render->RootNode();
  const std::string displayName = ExportDisplayName(application, *item, &session, &root);

  std::vector<TExportColumn> columns = RequestedColumns(attributesJson, *table);
  // Names are translated before the sort, so the columns follow the alphabet of the session's
  // language and not the order of the request.
  for (TExportColumn& column : columns)
    if (TTableItem* attribute = table->FindAttributeByUID(column.Attribute, loSearchAllTables))
      column.Name = Translated(session, attribute->DisplayName());
  std::sort(columns.begin(), columns.end(), CompareExportColumns);
  TExportAttributeList attributes;
  for (const TExportColumn& column : columns) attributes.emplace_back(column.Attribute, column.Name);

  // The export holds what the renderer shows, less the records that are there just for the
  // comparison period. The removal has to come second, as it works on the filled selection.
  TRecordSelection selection(table);
  render->AddShownRecords(selection);
  render->RemoveComparePeriodRecords(selection);

  if (type == "csv") {
    std::vector<int32_t> records;
    records.reserve(static_cast<size_t>(selection.SelectedCount()));
    // Walking the table by index puts the records into table order.
    for (int32_t r = 0; r < table->DataCount(); ++r)
      if (selection.IsSelected(r)) records.push_back(r);
    // The loop and the selection's own counter must agree; a difference would mean that the file
    // has other records than the selection claims.
    LU_ASSERT_REPORT(static_cast<int32_t>(records.size()) == selection.SelectedCount(), "retcount == FSelectedCount",
                     __LINE__, "");
    TVisualizationDataSet dataSet;
    // The file names its columns by the attributes' display names; only the workbook is translated.
    BuildDataSet(*table, dataSet, records, attributes, application.DisplaySettings.Format, 0);
    // Once the reply's header is sent its frame has no way to tell of a failure: the whole file is
    // written first, so that a failure while writing it is the request's error.
    std::unique_ptr<TStream> file = SpoolToTemporaryFile([&dataSet, &session](TStream& out) {
      // The wrapper lives until the end of this function object, so it is destroyed, and anything
      // its destructor writes is out, before the file becomes the reply's body.
      const std::unique_ptr<TStream> wrapped = session.WrapCsvTarget ? session.WrapCsvTarget(out) : nullptr;
      dataSet.ExportCsv(wrapped ? *wrapped : out, ';', true, true, /*guardFormulas=*/true);
    });
    return WithContentType(TWebResponse(std::move(file)), "text/csv");
  }
  // DataExport passes the task's name as the type, so a table row that uses it must be named "csv"
  // or "xls".
  LU_ASSERT(type == "xls");
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  uint32_t row = 0;
  if (showTitle) {
    WriteTextCell(application.DisplaySettings, book, sheet, 0, 0, displayName, ExportBlack, true);
    row = 1;
  }
  WriteDateRows(sheet, row, book, application);
  // The current dashboard can be dereferenced because the item was found on it above.
  if (showFilters)
    WriteFilterRows(sheet, row, book, application, *CurrentDashboard(application), *item,
                    [&session](const std::string& text) { return Translated(session, text); });
  // Row is now the index of the header row. A title, the two dates, and one filter with two values
  // plus its empty row give 1 + 2 + 3 = 6. The check has to wait until here, because these rows
  // take space from the records.
  CheckFitsOneSheet(row, selection.SelectedCount());
  TExcelExportFormats formats;
  formats.DateTimeFormat = book.DateTimeFormat();
  formats.DurationFormat = book.DaysFormat();
  // This points into the local book, so the formats must not be kept beyond this function.
  formats.Book = &book.Book();
  WriteExcelSheets(*table, formats, sheet, attributes, row, selection,
                   [&session](const std::string& text) { return Translated(session, text); });
  return WithContentType(TWebResponse(book.Book().SaveToMemory()), "application/excel");
}

std::string ExportPDF(TApplication& application, const TUID& itemUID, bool showTitle, bool showFilters,
                      bool showLegend, bool landscape, THTMLwrite& writer) {
  TDashboard* dashboard = CurrentDashboard(application);
  if (!dashboard) return {};
  try {
    TDashboardItem* item = ItemOfCurrentDashboard(application, itemUID);
    // A dynamic_cast of null gives null, so an item missing from the dashboard passes both
    // branches and ends in the empty result.
    if (dynamic_cast<TDashboardItemProcessGraph*>(item)) {
      auto* miner = lu::assert_cast<THeuristicMiner>(writer.GetRenderItem(itemUID));
      std::string pdf;
      // The page orientation is not passed on for a process graph; it matters for views alone.
      miner->ExportPdf(pdf, *dashboard, "pdf", showTitle, showFilters, showLegend);
      return pdf;
    }
    if (dynamic_cast<TDashboardItemView*>(item)) {
      auto* view = lu::assert_cast<TRenderView>(writer.GetRenderItem(itemUID));
      TStringStream stream;
      view->RenderViewToPdf(stream, dashboard, showTitle, showFilters, showLegend,
                            landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
      return stream.TakeData();
    }
    return {};
  } catch (const std::exception& e) {
    // The cause follows on a second line, since this text is what the client shows.
    throw lu::exception(std::string("The PDF could not be generated\r\n") + e.what());
  }
}

std::string ExportBPMN(TApplication& application, const TUID& itemUID, THTMLwrite& writer,
                       const TExportSession& session) {
  TDashboardItem* item = ItemOfCurrentDashboard(application, itemUID);
  if (!dynamic_cast<TDashboardItemProcessGraph*>(item)) return {};
  try {
    auto* miner = lu::assert_cast<THeuristicMiner>(writer.GetRenderItem(itemUID));
    std::string bpmn;
    // The document carries the item's stored name, translated, without the navigation path and
    // without evaluation.
    miner->ExportBPMN(bpmn, Translated(session, item->Name));
    return bpmn;
  } catch (const std::exception& e) {
    throw lu::exception(std::string("The BPMN could not be generated\r\n") + e.what());
  }
}

std::string ExportViewTable(TApplication& application, const TUID& itemUID, bool showTitle, bool showFilters,
                            THTMLwrite& writer, const TExportSession& session) {
  // A missing item is a programming error here; TableExport refuses it beforehand for requests.
  TDashboardItem* item = lu::assert_not_null(ItemOfCurrentDashboard(application, itemUID));
  if (auto* chart = dynamic_cast<TDashboardItemNativeChart*>(item)) {
    TExcelWriter workbook;
    // Both flags go in negated, whereas ExportTreeToWorkbook below takes them as they are. Mixing
    // this up would hide the title and filters exactly when they are asked for.
    ExportNativeChart(workbook, *chart, *CurrentDashboard(application), application, writer,
                      ExportDisplayName(application, *item, &session), !showTitle, !showFilters,
                      [&session](const std::string& text) { return Translated(session, text); });
    return workbook.Book.Book().SaveToMemory();
  }
  if (auto* view = dynamic_cast<TDashboardItemView*>(item))
    return ExportTreeToWorkbook(*view, *CurrentDashboard(application), application,
                                lu::assert_cast<TRenderView>(writer.GetRenderItem(itemUID)),
                                ExportDisplayName(application, *item, &session), showTitle, showFilters,
                                [&session](const std::string& text) { return Translated(session, text); });
  return {};
}

TWebResponse GetTableExportInfo(TApplication& application, const TUID& itemUID, THTMLwrite& writer) {
  // This search is not tied to the current dashboard, unlike ItemOfCurrentDashboard.
  TDashboardItem* item = application.NavInfo().FindDashboardItem(itemUID);
  if (!item) return TWebResponse(std::string("{}"));
  // A native chart can be exported as a table in any case, a view if its own setting allows it,
  // other kinds of item not at all.
  bool allowTable = dynamic_cast<TDashboardItemNativeChart*>(item) != nullptr;
  if (auto* view = dynamic_cast<TDashboardItemView*>(item)) allowTable = view->FView->AllowExportTable;
  TJSONObject reply;
  TTable* table = item->GetTable();
  // An item without a table or without a renderer still gets a successful reply, just without
  // "datacount".
  if (TRenderDashboardItem* render = table ? writer.GetRenderItem(itemUID) : nullptr) {
    TRecordSelection selection(table);
    render->AddShownRecords(selection);
    TJSONObject count;
    count.Add("rows", selection.SelectedCount())
        .Add("columns", 0)
        .Add("maxcolumns", static_cast<int32_t>(AllowedExportAttributes(*table).size()));
    reply.AddObject("datacount", count);
  }
  // No session is passed, so the dialog receives the name untranslated.
  reply.Add("Displayname", ExportDisplayName(application, *item, nullptr))
      .Add("AllowTableExport", allowTable)
      .Add("success", true);
  return TWebResponse(std::move(reply));
}

namespace {

// The parameter the request's item is read from: "dashel" wins over "dashboardItemId".
const char* ItemParameterName(const TRequestParameters& params) {
  return params.contains("dashel") ? "dashel" : "dashboardItemId";
}

// One export request as its task sees it.
struct TExportRequest {
  TApplication& Application;
  const TRequestParameters& Params;
  const std::string& Task;
  const TUID& ItemUID;
  THTMLwrite& Writer;
  const TExportSession& Session;
  TJSONObject& Audit;
};

TWebResponse DataExport(TExportRequest& request) {
  const std::string attributes = RequestParameter(request.Params, "Attributes");
  // The fields are added before the export runs; if it throws, the whole entry is discarded with
  // them.
  request.Audit.Add("type", request.Task).Add("attributes", attributes);
  return GetExportData(request.Application, request.ItemUID, request.Task, Flag(request.Params, "showtitle"),
                       Flag(request.Params, "showfilters"), attributes, request.Writer, request.Session);
}

TWebResponse PdfExport(TExportRequest& request) {
  // Only the exact text "Landscape" turns the page; any other value means portrait.
  return TWebResponse(ExportPDF(request.Application, request.ItemUID, Flag(request.Params, "showtitle"),
                                Flag(request.Params, "showfilters"), Flag(request.Params, "showlegend"),
                                RequestParameter(request.Params, "pagelayout") == "Landscape", request.Writer));
}

TWebResponse BpmnExport(TExportRequest& request) {
  return TWebResponse(ExportBPMN(request.Application, request.ItemUID, request.Writer, request.Session));
}

TWebResponse PictureExport(TExportRequest& request) {
  return TWebResponse(GetViewImage(&request.Application, request.ItemUID, Flag(request.Params, "showtitle"),
                                   Flag(request.Params, "showfilters"), Flag(request.Params, "showlegend")));
}

TWebResponse TableExport(TExportRequest& request) {
  // Outside input must not reach ExportViewTable's assertion, which stays for its other callers: an
  // item the current dashboard does not hold is refused by name.
  if (!ItemOfCurrentDashboard(request.Application, request.ItemUID)) {
    // The parameter is certain to exist, because HandleExportTask has already refused a request
    // without an item UID, so at() cannot throw here.
    const char* name = ItemParameterName(request.Params);
    throw lu::exception("Unknown dashboard item \"" + request.Params.at(name) + "\" in \"" + name +
                        "\": the current dashboard has no such item.");
  }
  return TWebResponse(ExportViewTable(request.Application, request.ItemUID, Flag(request.Params, "showtitle"),
                                      Flag(request.Params, "showfilters"), request.Writer, request.Session));
}

// The item is ignored, as the workbook covers the whole application, yet HandleExportTask demands
// one for this task too.
TWebResponse StructureExport(TExportRequest& request) { return ExportApplicationStructure(request.Application); }

TWebResponse DialogFacts(TExportRequest& request) {
  return GetTableExportInfo(request.Application, request.ItemUID, request.Writer);
}

struct TExportTaskRow {
  const char* Name;
  TWebResponse (*Function)(TExportRequest&);
  // Refused while large exports are disallowed.
  bool Guarded;
  // Empty for the dialog's facts, which are not recorded.
  const char* AuditTask;
  // Not used for a row with an empty AuditTask, whose reply goes out with the headers its function
  // gave it.
  const char* ContentType;
};

// Each EXPORT_TASK entry of the included list becomes one row. The values are assigned by
// position, so their order must match the fields of TExportTaskRow, and a function must be
// declared above this point to be named in the list. The parameters argument is dropped here.
constexpr TExportTaskRow ExportTasks[] = {
#define EXPORT_TASK(name, function, guarded, audit, contentType, parameters) \
  {name, &function, guarded, audit, contentType},
#include "application/export/UExportTasks.def"
};

}  // namespace

TWebResponse HandleExportTask(const TRequestParameters& params, TApplication& application, THTMLwrite& writer,
                              const TExportSession& session) {
  const std::string task = RequestParameter(params, "task");
  const TExportTaskRow* row = FindTaskRow(ExportTasks, task);
  const TCore* core = application.Core();
  // An unknown task is treated like a guarded one. With override 0 the server setting decides;
  // with override 1 the export runs even if the setting disallows it. An application without a
  // core refuses nothing here.
  if ((!row || row->Guarded) && core &&
      LargeExportsDisallowed(core->LargeDataExportsOverride, core->ServerSettings.DisallowLargeDataExports))
    throw lu::exception("Export for large datasets has been disabled.");
  // This holds for every task, the dialog's facts included, and comes before the item is looked
  // at.
  TDashboard* dashboard = CurrentDashboard(application);
  if (!dashboard || !dashboard->IsVisible(application.MultiDataSet()))
    throw lu::exception("Exporting invisible dashboard.");
  TUID itemUID;
  if (const char* name = ItemParameterName(params); params.contains(name)) itemUID = TUID::FromString(params.at(name));
  // Outside input must not reach an assertion: a request without its item is refused by name.
  if (itemUID.empty())
    throw lu::exception("No dashboard item given: the export needs \"dashboardItemId\" (or \"dashel\").");

  TJSONObject audit;
  audit.Add("category", "Exports");
  TExportRequest request{application, params, task, itemUID, writer, session, audit};
  // The dialog's facts leave here, before content type, telemetry and audit.
  if (row && *row->AuditTask == '\0') return row->Function(request);

  if (row) audit.Add("task", row->AuditTask);
  // An unknown task that got this far is answered with an empty reply and still recorded, though
  // its audit entry has no "task" field.
  TWebResponse response = row ? row->Function(request) : TWebResponse();
  // This replaces a content type that the function has set itself, such as the one from
  // GetExportData, so the table row has the last word.
  response.Headers["Content-Type"] = row ? row->ContentType : "application/json";

  if (session.ReportTelemetry) {
    // The path is looked up across the navigation, so it can be filled while the type below stays
    // empty, for an item of another dashboard.
    TDashboardItem* item = application.NavInfo().FindDashboardItem(itemUID);
    const std::string path = item ? application.NavInfo().GetDashboardItemPath(itemUID, " - ", false) : std::string();
    // The type is named only for an item of the current dashboard.
    const TDashboardItem* shown = ItemOfCurrentDashboard(application, itemUID);
    session.ReportTelemetry(shown ? TypeNameOf(*shown) : std::string(), task, path, itemUID.ToString());
  }
  audit.Add("dashboardItemId", itemUID.ToString());
  // The entry is moved away, so nothing may be added to it after this call.
  if (session.WriteAudit) session.WriteAudit(std::move(audit));
  return response;
}

}  // namespace DudizezAzevoz
