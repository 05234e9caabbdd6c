#pragma once

// A table's data set filled from its data source, and the column types found in what was loaded.
// Functions here rather than members of the data set and its columns: the data sources and the type
// detection lie above the tables' folder.

#include <string>

namespace DudizezAzevoz {

class IDataRunContext;
class TDataSetColumn;
class TDatasource;
class TVisualizationDataSet;

// Loads the data of one table from its source into the data set. False after an error, which is
// logged, and then the data set is empty.
bool LoadDataSet(TVisualizationDataSet& dataSet, const IDataRunContext& core, const std::string& baseDir,
                 TDatasource& source, const std::string& tableName);

// Runs the automatic type detection on the column once; later calls keep the type found.
void DetectType(TDataSetColumn& column);

}  // namespace DudizezAzevoz
