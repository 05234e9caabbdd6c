#pragma once

// Loading data files and data sources for the data server's conversion and merge functions.

#include "database/UServerDataPaths.h"
#include "service/UCommandLineParams.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;
class TMultiDataSet;
class TVisualizationDataSet;

// Loads the source that the parameters describe ("in": a path or "odbc", "driver", "cs" and the
// source's own parameters) into a new data set in the slot, also when loading failed ("Error:
// Failed to load data." is logged then); false when it failed. A relative path is read from the
// folder the program started in.
bool LoadDataSet(TCore& core, lu::NamedCommandlineParams& params, std::unique_ptr<TVisualizationDataSet>& dataSet);
// LoadDataSet of the one file, reporting what the source did not read.
bool LoadDataSetFromFile(TCore& core, std::unique_ptr<TVisualizationDataSet>& dataSet, const std::string& path);

// Stores the "name=value" pieces of an ODBC connection string (split at ";", empty pieces
// skipped, name and value trimmed) as parameters; a piece without "=" fails with "Invalid
// argument: <piece>".
void SetConnectionStringParams(lu::NamedCommandlineParams& params, const std::string& connectionString);

// The files directly in the path's folder whose names match its last component when that holds
// "*" or "?" (none when nothing matches); otherwise the path itself, existing or not.
std::vector<std::string> ExpandFileMask(const std::string& path);
std::vector<std::string> ExpandFileMasks(const std::vector<std::string>& paths);

// Writes outputFolder + table name + ".lun" of every table marked for the data server's output. A
// marked table whose name is not a plain file name is refused ("Error: Invalid table name for a
// file: <name>." is logged) and the others are still written.
void SaveMarkedTables(TMultiDataSet& tables, const std::string& outputFolder);


}  // namespace DudizezAzevoz
