#pragma once

// The downloads of a dashboard item that the web client asks for with one request ("export"): its
// records as CSV or as a workbook, a PDF, a BPMN document, a picture, and the facts the export dialog
// shows.

#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class THTMLwrite;
class TJSONObject;
class TStream;

// What the export needs of the session that asks for it.
struct TExportSession {
  // A display text in the session's language; an empty function keeps the text.
  std::function<std::string(const std::string&)> Translate;
  // Records the audit entry of a finished export.
  std::function<void(TJSONObject)> WriteAudit;
  // Sends the telemetry event of a finished export: the item's type name and the task.
  std::function<void(const std::string& itemType, const std::string& exportType, const std::string& itemPath,
                     const std::string& itemUid)>
      ReportTelemetry;
  // A test's stream in front of the file that a CSV export is written into, to make the writing fail;
  // empty writes the file directly.
  std::function<std::unique_ptr<TStream>(TStream& file)> WrapCsvTarget;
};

// One column of a data export: the attribute and its display name.
struct TExportColumn {
  TUID Attribute;
  std::string Name;
};

// Display names by CompareText; names it finds equal come in descending byte order ("abc" before "ABC").
bool CompareExportColumns(const TExportColumn& a, const TExportColumn& b);

// Whether large exports count as refused: a negative override refuses, a positive one allows, 0
// follows the server setting.
bool LargeExportsDisallowed(int32_t override, bool settingDisallows);

// Answers the request's "task" for the item that "dashel" (else "dashboardItemId") names; exports other
// than BPMN, pictures and the dialog's facts are refused as the application's core decides
// (LargeExportsDisallowed of its override and its server setting). Failures are
// lu::exception with the text the client shows; a failed task records neither audit entry nor telemetry.
TWebResponse HandleExportTask(const TRequestParameters& params, TApplication& application, THTMLwrite& writer,
                              const TExportSession& session);

// The records of the item as "csv" (written whole into a temporary file, then streamed from it) or "xls"
// (a workbook with the sheet "Data").
TWebResponse GetExportData(TApplication& application, const TUID& itemUID, const std::string& type, bool showTitle,
                           bool showFilters, const std::string& attributesJson, THTMLwrite& writer,
                           const TExportSession& session);
// A view or process graph as PDF bytes; empty for other kinds of item.
std::string ExportPDF(TApplication& application, const TUID& itemUID, bool showTitle, bool showFilters,
                      bool showLegend, bool landscape, THTMLwrite& writer);
// A process graph as a BPMN document; empty for other kinds of item.
std::string ExportBPMN(TApplication& application, const TUID& itemUID, THTMLwrite& writer,
                       const TExportSession& session);
// A view's level tree or a native chart as a workbook laid out as on screen; empty for other items.
std::string ExportViewTable(TApplication& application, const TUID& itemUID, bool showTitle, bool showFilters,
                            THTMLwrite& writer, const TExportSession& session);
// The facts of the export dialog as JSON; "{}" when no dashboard holds the item.
TWebResponse GetTableExportInfo(TApplication& application, const TUID& itemUID, THTMLwrite& writer);

}  // namespace DudizezAzevoz
