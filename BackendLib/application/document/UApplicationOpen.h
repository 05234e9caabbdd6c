#pragma once

// Pieces of opening an application that stand on their own.

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TSQLiteDatabase;
class TTable;
class TTableDatasourceCommon;

// Lets the authentication database keep one read-only connection open for the scope; both settings
// come back when the scope is left, also by an exception. Nothing without a database.
class TKeptOpenReadScope {
 public:
  explicit TKeptOpenReadScope(TSQLiteDatabase* database);
  ~TKeptOpenReadScope();
  TKeptOpenReadScope(const TKeptOpenReadScope&) = delete;
  TKeptOpenReadScope& operator=(const TKeptOpenReadScope&) = delete;

 private:
  TSQLiteDatabase* FDatabase;
  bool FMayKeepConnectionOpen = false;
  bool FMayOpenWriteConnection = false;
};

// The newest "*.cache" file below designerRoot whose folder ends with "/" + code + "/" + dataset +
// "/": its folder + fileName; the first found wins a tie of modification times and a time of 0 never
// wins. Empty when none matches.
std::string FindNewestDesignerCache(const std::string& designerRoot, const std::string& code,
                                    const std::string& dataset, const std::string& fileName);

// Initializes the data-source tables among the given ones in groups of decreasing priority, each
// group in table order; a table already initialized when its group's turn comes is warned about
// and passed to Initialize all the same. A table whose data came from its own sources then gets a
// datasource attribute for each column that none of its attributes reads.
void InitializeDatasourceTablesByPriority(const std::vector<TTable*>& tables);

// The end of opening, also a failed one: what a connection-string table's load kept with
// "lu-manualresources" and no later load released is released now, with a warning for each such table.
void ReleaseManualResources(TMultiDataSet& dataSet);

}  // namespace DudizezAzevoz
