#pragma once

#include "tables/UTable.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

// A table whose records come from a data source.
class TTableDatasourceCommon : public TTable {
 public:
  // Always read from the source, never from the cache file ("LiveData").
  bool FLiveData = false;
  // Opening initializes tables of a higher priority first.
  double QueryPriority = 0;

  // The base keys, then "LiveData".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
};

// The data-source table of older files: a source file named by the table ("FileName").
class TTableDatasourceOld : public TTableDatasourceCommon {
 public:
  std::string FFileName;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
};

// A table read through a connection string ("ConnectionString").
class TTableDatasourceGeneric : public TTableDatasourceCommon {
 public:
  std::string FConnectionString;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
};

// The connection string that reads what the old table's source reads; false when the old source
// cannot be expressed as one (a table without a source file).
bool BuildDriverConnectionString(const TTableDatasourceOld& old, std::string& connectionString);

}  // namespace DudizezAzevoz
