#pragma once

// A table's data set filled from its data source. A function here rather than a member of the data
// set: the data sources lie above the tables' folder. The column types found in what was loaded are
// TDataSetColumn::DetectType, defined beside it.

#include <string>

namespace DudizezAzevoz {

class IDataRunContext;
class TDatasource;
class TVisualizationDataSet;

// Loads the data of one table from its source into the data set. False after an error, which is
// logged, and then the data set is empty.
bool LoadDataSet(TVisualizationDataSet& dataSet, const IDataRunContext& core, const std::string& baseDir,
                 TDatasource& source, const std::string& tableName);

}  // namespace DudizezAzevoz
