#include "dataserver/UTableExportCommand.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "dataserver/UDataServerFunctions.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "service/UStderrTrace.h"
#include "export/UTableExport.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {

namespace {

constexpr size_t MaxExportFileNameLength = 255;

std::string LowerAsciiText(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

bool IsTrue(const std::string& text) { return StrToBoolDef(text, false); }

int32_t NamingOf(const std::string& given) {
  static const std::pair<const char*, TExportNames> names[] = {
      {"display", enDisplay},
      {"short", enShortInternal},
      {"long", enShortestUnique},
      {"complete", enComplete},
      {"uid", enUID},
      {"5.1", en51},
      {"display_snake_case", enDisplaySnakeCase},
  };
  const std::string value = LowerAsciiText(given);
  if (value.empty()) return enDisplay;
  for (const auto& [text, mode] : names)
    if (value == text) return mode;
  throw lu::exception("exportNames type unknown" + value);
}

// A run of commas is one separator; nothing is trimmed, so " Items" names no table. An empty text
// before the first or after the last separator is an empty name, which names no table either.
std::vector<TTable*> TablesOfList(const TMultiDataSet& tables, const std::string& list) {
  std::vector<std::string> names;
  size_t start = 0;
  while (true) {
    const size_t comma = list.find(',', start);
    const std::string name = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (!name.empty() || names.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = list.find_first_not_of(',', comma);
    if (start == std::string::npos) {
      names.push_back("");
      break;
    }
  }
  std::vector<TTable*> found;
  for (const std::string& name : names) {
    TTable* table = tables.GetTableByName(name);
    if (!table) throw lu::exception(name + " not found");
    found.push_back(table);
  }
  return found;
}

int64_t LargestInputTable(const TMultiDataSet& tables) {
  int64_t largest = 0;
  for (TTable* table : tables.GetTables())
    if (dynamic_cast<TTableDataSet*>(table) && table->Initialized()) largest = std::max<int64_t>(largest, table->DataCount());
  return largest;
}

// The table's name as the file name. A name must not lead outside the output folder (path
// traversal): '/' and '\\', which the system's own path functions read as a folder separator, would
// make it a path, and a zero byte would end the path early, so another file than the one named would
// be written. Every other byte is an ordinary file-name byte here; the format's extension follows, so
// "." and ".." name plain files too.
std::string TableNameInFolder(const std::string& tableName) {
  using namespace std::string_view_literals;
  if (tableName.find_first_of("/\\\0"sv) != std::string::npos)
    throw lu::exception("Table name cannot be used as a file name: " + tableName);
  return tableName;
}

}  // namespace

std::string ExportFileNameOfTable(const std::string& tableName) {
  std::string name = ToIdentifier(tableName);
  if (name.empty()) throw lu::exception("Table names without alphanumeric characters cannot be exported.");
  name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
  if (!name.ends_with("_raw")) name += "_raw";
  if (name.size() > MaxExportFileNameLength) throw lu::exception("Table name too long to export.");
  return name;
}

int64_t ExportApplicationTables(TApplication& application, const TTableExportOptions& options) {
  const std::vector<TTable*> tables =
      options.Tables.empty() ? application.MultiDataSet().GetTables() : options.Tables;
  int64_t largestOutput = 0;
  for (TTable* table : tables) {
    const std::string fileName =
        options.TransformTableNames ? ExportFileNameOfTable(table->Name()) : TableNameInFolder(table->Name());
    SaveDataFileByName(*table, options.OnlyMarked, options.OutputFolder + fileName + "." + options.Format,
                       options.Naming, options.SkipPrivate ? 1 : 0, options.KeepColumnOrder ? 1 : 0);
    largestOutput = std::max<int64_t>(largestOutput, table->DataCount());
  }
  return largestOutput;
}

void ExportCommand(TCore& core, const lu::CommandLineParams& arguments) {
  TApplication application(&core);
  lu::NamedCommandlineParams params(arguments);
  // Given, also with an empty value, "in" names the application in the telemetry; an empty one still
  // leaves the opening to the database.
  const bool inGiven = params.HasParam("in");
  const std::string in = params.GetParam("in");
  const std::string applicationName = inGiven ? ExtractFileName(in) : params.FindParam({"app", "p", "project"});

  TTableExportOptions options;
  const std::string out = params.GetParam("out");
  if (out.empty()) throw lu::exception("No output path given.");
  options.OutputFolder = IncludeTrailingPathDelimiter(out);

  // Both are read, so that neither is reported unused; refreshing takes precedence.
  const bool reuse = IsTrue(params.GetParam("reusecache"));
  const bool refresh = IsTrue(params.GetParam("refreshluncaches"));
  const TLoadData loadData = refresh ? ldRefreshAndInvalidateLUNCaches : reuse ? ldLoadDataAndCache : ldForceDataRefresh;
  if (!in.empty()) {
    TDateTime overrideNow(0);
    application.OpenApplication(in, params.GetParam("indir"), loadData, 0, overrideNow);
  } else {
    OpenOrganizationApplication(application, core, params, loadData, 0);
  }

  // Given with an empty value, the format is the empty text, which no writer takes.
  if (params.HasParam("format")) options.Format = params.GetParam("format");
  if (options.Format != "lun" && options.Format != "csv" && options.Format != "tsv")
    throw lu::exception("Export format not supported");

  const TStderrTrace timing("Exporting Tables");
  options.OnlyMarked = IsTrue(params.GetParam("onlymarked"));
  options.Naming = NamingOf(params.GetParam("exportnames"));
  const bool tablesGiven = params.HasParam("tables");
  const std::string tables = params.GetParam("tables");
  options.SkipPrivate = IsTrue(params.GetParam("skipprivate"));
  const std::string order = LowerAsciiText(params.GetParam("exportorder"));
  if (!order.empty() && order != "unsorted" && order != "alphabetical")
    throw lu::exception("exportorder value unknown: " + order);
  options.KeepColumnOrder = order != "alphabetical";
  options.TransformTableNames = IsTrue(params.GetParam("tablenametransform"));
  if (tablesGiven) options.Tables = TablesOfList(application.MultiDataSet(), tables);

  const int64_t largestOutput = ExportApplicationTables(application, options);
  core.Telemetry.ExportDataset(applicationName, LargestInputTable(application.MultiDataSet()), largestOutput);
}

void DataServerExport(TDataServerCall& call) { ExportCommand(call.Server.Core, call.Arguments); }

}  // namespace DudizezAzevoz
