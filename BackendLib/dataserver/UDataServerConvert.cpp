/*
 * Loads data from files or ODBC into data sets and writes them out again for three commands:
 * converting one source, merging several files and exporting the tables of an application. Convert
 * and MergeFiles both load through LoadDataSet, which turns named parameters into a datasource;
 * plain file paths reach it through LoadDataSetFromFile. ExportTables instead opens a whole
 * application, replaces some expressions and lets SaveMarkedTables write the files. The free
 * functions at the end connect the commands to the function table.
 */
#include "dataserver/UDataServerConvert.h"

#include "SysUtils.h"
#include "UInstallLayout.h"
#include "UTextHelpers.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "core/UCore.h"
#include "core/UCoreRunContext.h"
#include "dataserver/UDataServerFunctions.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "export/UDataSetExport.h"
#include "export/UTableExport.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"

#include <QDir>
#include <QStringList>

namespace DudizezAzevoz {

// Splits at each ';' and then at the first '=' of a piece, so a value may contain '=' but not ';'.
// "Server=db; Opt = a=b;" sets Server to "db" and Opt to "a=b". A piece without '=' throws, and
// the pieces before it are already set by then.
void SetConnectionStringParams(lu::NamedCommandlineParams& params, const std::string& connectionString) {
  size_t start = 0;
  // With "<=" a trailing ';' gives one last empty piece, which is skipped; after the final piece
  // start is size + 1, which ends the loop.
  while (start <= connectionString.size()) {
    size_t end = connectionString.find(';', start);
    if (end == std::string::npos) end = connectionString.size();
    const std::string piece = connectionString.substr(start, end - start);
    start = end + 1;
    if (Trim(piece).empty()) continue;
    const size_t equals = piece.find('=');
    if (equals == std::string::npos) throw lu::exception("Invalid argument: " + piece);
    params.SetParam(Trim(std::string_view(piece).substr(0, equals)), Trim(std::string_view(piece).substr(equals + 1)));
  }
}

bool LoadDataSet(TCore& core, lu::NamedCommandlineParams& params, std::unique_ptr<TVisualizationDataSet>& dataSet) {
  const std::string in = params.TakeParam({"in"});
  // Looked up rather than taken, because CreateDatasource receives the same map further down.
  std::string driver = params.FindParam({"driver"});
  if (driver.empty()) driver = "{lufile}";
  std::string dataFolder;
  std::string inputName = in;
  // "odbc" as input selects the connection string whatever the driver is. With any other driver
  // than "{lufile}" neither branch applies, and the parameters reach the datasource as given.
  if (in == "odbc") {
    const std::string connectionString = Trim(params.TakeParam({"cs"}));
    if (!connectionString.empty()) SetConnectionStringParams(params, connectionString);
  } else if (driver == "{lufile}") {
    // A relative "data/a.csv" keeps its whole text as the name below the start directory; an
    // absolute "/tmp/a.csv" is split into the folder "/tmp/" and the name "a.csv".
    if (IsRelativePath(in)) {
      dataFolder = StartDirectory();
      inputName = in;
    } else {
      dataFolder = ExtractFilePath(in);
      if (!dataFolder.empty() && !dataFolder.ends_with("/")) dataFolder += "/";
      inputName = ExtractFileName(in);
    }
    // CreateDatasource sees only the map and the context, so the resolved name and the defaulted
    // driver have to be put back into the map.
    params.SetParam("filename", inputName);
    params.SetParam("driver", "{lufile}");
  }
  TDatasourceContext context = DatasourceContextOf(core);
  // A query file of an ODBC input is named relative to the folder the command started in.
  context.BaseDir = dataFolder.empty() ? StartDirectory() : dataFolder;
  const std::unique_ptr<TDatasource> source = CreateDatasource(params, context);
  // Created before the load, so the pointer is set even when the answer is false; Convert
  // dereferences it in both cases.
  dataSet = std::make_unique<TVisualizationDataSet>();
  const TCoreRunContext run(&core);
  if (dataSet->LoadData(run, dataFolder, *source, inputName)) return true;
  Log("Error: Failed to load data.");
  return false;
}

bool LoadDataSetFromFile(TCore& core, std::unique_ptr<TVisualizationDataSet>& dataSet, const std::string& path) {
  lu::NamedCommandlineParams params;
  params.SetParam("in", path);
  return LoadDataSet(core, params, dataSet);
}

// Wildcards count only in the last path component. A path without any comes back unchanged,
// whether or not the file exists, so a missing file shows up when it is loaded; a mask that
// matches nothing gives an empty list. The folder prefix is kept: "in/a*.csv" may give "in/a1.csv"
// and "in/a2.csv", sorted by name.
std::vector<std::string> ExpandFileMask(const std::string& path) {
  const size_t separator = path.find_last_of("/\\");
  const std::string folder = separator == std::string::npos ? std::string() : path.substr(0, separator + 1);
  const std::string mask = path.substr(folder.size());
  if (mask.find_first_of("*?") == std::string::npos) return {path};
  const QDir dir(folder.empty() ? QStringLiteral(".") : QString::fromStdString(folder));
  std::vector<std::string> paths;
  // As the folder walks list files: hidden ones too, links not.
  const QDir::Filters kinds = QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::CaseSensitive;
  for (const QString& name : dir.entryList(QStringList{QString::fromStdString(mask)}, kinds, QDir::Name))
    paths.push_back(folder + name.toStdString());
  return paths;
}

// Keeps the order of the arguments and removes no duplicates: a file that two masks match is
// listed twice.
std::vector<std::string> ExpandFileMasks(const std::vector<std::string>& paths) {
  std::vector<std::string> all;
  for (const std::string& path : paths) {
    std::vector<std::string> expanded = ExpandFileMask(path);
    all.insert(all.end(), expanded.begin(), expanded.end());
  }
  return all;
}

// The folder must end with a delimiter, since the name is appended directly: "out/" and "Sales"
// give "out/Sales.lun".
void SaveMarkedTables(TMultiDataSet& tables, const std::string& outputFolder) {
  for (TTable* table : tables.GetTables()) {
    // The name becomes part of a path: one that would leave the output folder is refused.
    if (!IsPlainFileName(table->Name())) {
      // Only a table flagged for output is worth an error line; either way the remaining tables
      // are still processed.
      if (table->FOutputInDataServer) Log("Error: Invalid table name for a file: " + table->Name() + ".");
      continue;
    }
    SaveDataFileByName(*table, true, outputFolder + table->Name() + ".lun", enDisplay, 0, 1);
  }
}

namespace {

// Whether a conversion's load gave something to write. An input that did not load, or that held
// not even a column (an empty file), must leave an existing output as it was: writing the empty
// data set over it would lose that file's data. An input without a column is reported as a load
// that failed, with its error line and exit code, as was decided when this guard was added.
bool ConvertibleLoad(bool loaded, const TVisualizationDataSet& dataSet) {
  // LoadDataSet has already logged this failure, so no second line is written.
  if (!loaded) return false;
  // Columns without a single record are enough: such a data set is written and replaces the
  // output.
  if (!dataSet.FColumns.empty()) return true;
  Log("Error: Failed to load data.");
  return false;
}

}  // namespace

void TDataServer::Convert(const lu::CommandLineParams& arguments) {
  const TConsoleTimingScope timing("Converting");
  if (arguments.size() < 2) throw lu::exception("Expected more parameters for function 'Convert'.");
  // The old positional form is recognised by its first argument being an existing file; "in=a.csv
  // out=b.csv" normally falls through to the named form.
  if (arguments.size() == 2 && FileExists(arguments[0])) {
    Log("Warning: This version of -Convert is deprecated, please use named parameters instead. (in=... out=...)");
    std::unique_ptr<TVisualizationDataSet> dataSet;
    const bool loaded = LoadDataSetFromFile(Core, dataSet, arguments[0]);
    if (ConvertibleLoad(loaded, *dataSet)) dataSet->ExportToFile(arguments[1]);
    return;
  }
  // Declared first so that it goes last and reports what nobody read.
  lu::NamedCommandlineParams named(arguments);
  // Both are taken before the load so that the map handed to the datasource holds only what
  // concerns the input.
  const std::string out = named.TakeParam({"out"});
  const std::string fileNameColumn = named.TakeParam({"addfilenamecolumn"});
  std::unique_ptr<TVisualizationDataSet> dataSet;
  const bool loaded = LoadDataSet(Core, named, dataSet);
  if (!ConvertibleLoad(loaded, *dataSet)) return;
  if (!fileNameColumn.empty()) {
    // Needs the loaded record count, so it follows the load. The text is the parameter's value,
    // not the input's name: "addfilenamecolumn=x" with three records stores "x" in records 0 to 2.
    TAttributeValues& values = dataSet->AddColumn("Filename")->Values;
    values.BeginUniqueValues(dataSet->FRecordCount);
    for (int32_t record = 0; record < dataSet->FRecordCount; ++record) values.SetValue(record, fileNameColumn);
    values.EndUniqueValues();
  }
  dataSet->ExportToFile(out);
}

// The first argument is the output, the others are inputs or masks. The output is written only
// after every input has been read into memory.
void TDataServer::MergeFiles(const lu::CommandLineParams& arguments) {
  if (arguments.empty()) return;
  const std::string output = arguments[0];
  const TConsoleTimingScope timing("Merge Tables to " + output);
  std::vector<std::unique_ptr<TVisualizationDataSet>> loaded;
  const std::vector<std::string> inputs(arguments.begin() + 1, arguments.end());
  for (const std::string& path : ExpandFileMasks(inputs)) LoadDataSetFromFile(Core, loaded.emplace_back(), path);
  std::vector<const TVisualizationDataSet*> parts;
  // Borrowed pointers in input order; "loaded" owns the data sets and must outlive the
  // concatenation.
  for (const auto& dataSet : loaded) parts.push_back(dataSet.get());
  TVisualizationDataSet merged;
  merged.Concatenate(parts);
  merged.ExportToFile(output);
}

void TDataServer::ExportTables(const lu::CommandLineParams& arguments) {
  if (arguments.size() < 3) throw lu::exception("Not enough params for 'ExportTables'.");
  // Three fixed arguments plus pairs of attribute name and expression always make an odd count:
  // five arguments are one pair, at indexes 3 and 4.
  if (arguments.size() % 2 == 0)
    throw lu::exception("Expected uneven amount of parameters for function 'ExportTables'.");
  const std::string dataFolder = IncludeTrailingPathDelimiter(arguments[1]);
  const std::string outputFolder = IncludeTrailingPathDelimiter(arguments[2]);
  const TConsoleTimingScope timing("Exporting Tables");
  TApplication application(&Core);
  TDateTime overrideNow(0);
  application.OpenApplication(arguments[0], dataFolder, ldForceDataRefresh, ProjectListWithInactive, overrideNow);
  for (size_t i = 3; i + 1 < arguments.size(); i += 2) {
    // The cast gives null both for a name that is not found and for an attribute without an
    // expression; such a pair is skipped without a log line.
    TTableItem* item = application.MultiDataSet().FindAttributeByFullName(afUser, arguments[i]);
    auto* expression = dynamic_cast<TAttributeExpression*>(item);
    if (!expression) continue;
    // Replaced in the opened application before the tables are saved, so that the files follow the
    // new expression; the application itself is not saved here.
    expression->SetExpression(arguments[i + 1]);
    expression->DeInitialize("Export tables");
  }
  SaveMarkedTables(application.MultiDataSet(), outputFolder);
}

// These adapters have the signature of TDataServerFunction and pass on the arguments after the
// function's name; what the command throws goes through to the caller.
void DataServerConvert(TDataServerCall& call) { call.Server.Convert(call.Arguments); }
void DataServerMergeFiles(TDataServerCall& call) { call.Server.MergeFiles(call.Arguments); }
void DataServerExportTables(TDataServerCall& call) { call.Server.ExportTables(call.Arguments); }

}  // namespace DudizezAzevoz
