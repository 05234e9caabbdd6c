#pragma once

// The data server's "-export": one data file per chosen table of an application.

#include "service/UCommandLineParams.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TCore;
class TTable;

// The options of one table export, as the command reads them.
struct TTableExportOptions {
  // With a trailing separator.
  std::string OutputFolder;
  // "lun", "csv" or "tsv".
  std::string Format = "lun";
  bool OnlyMarked = false;
  // A TExportNames.
  int32_t Naming = 0;
  // Empty: every table of the application.
  std::vector<TTable*> Tables;
  bool SkipPrivate = false;
  bool KeepColumnOrder = true;
  bool TransformTableNames = false;
};

// The file name of a table under the transform: snake case, first letter upper-cased, "_raw"
// appended once. Throws "Table names without alphanumeric characters cannot be exported." and
// "Table name too long to export.".
std::string ExportFileNameOfTable(const std::string& tableName);

// Writes the tables of the options (every table when none are listed) into the output folder and
// answers the largest record count among them. Without the transform, a table name holding '/',
// '\\' or a zero byte fails with "Table name cannot be used as a file name: <name>" at its turn; the
// files of the tables before it stay written.
int64_t ExportApplicationTables(TApplication& application, const TTableExportOptions& options);

// "-export": opens the application ("in" with "indir", or the database parameters), checks the
// options in their order and writes the files under the timed scope "Exporting Tables"; then
// reports the export telemetry. Every bad option fails before any file is written.
void ExportCommand(TCore& core, const lu::CommandLineParams& arguments);

}  // namespace DudizezAzevoz
