#pragma once

#include "tables/UTable.h"
#include "ukiv/UExpressionString.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TDatasource;
class TReaderParameters;
class TVisualizationDataSet;
struct TManualResources;

// The root against which a data source's relative file names are resolved.
enum TDSTableScope : int32_t {
  dsNone = 0,
  dsApplicationBackwardCompat = 1,
  dsServer = 2,
  dsWorkspace = 3,
  dsCacheDataDir = 4,
};

// A table whose records come from a data source.
class TTableDatasourceCommon : public TTable {
 public:
  // Always read from the source, never from the cache file ("LiveData").
  bool FLiveData = false;
  // Opening initializes tables of a higher priority first.
  double QueryPriority = 0;

  // The base keys, then "LiveData".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // The table's data set and the load from one source (UTableDatasourceLoad.cpp).
  std::unique_ptr<TVisualizationDataSet> FData;
  // The Kiv expression naming the organisations whose data the table unites; empty for none.
  std::string OrganizationUnionExpr;
  ~TTableDatasourceCommon() override;
  bool dataLoaded() const { return FData != nullptr; }
  // Replaces the data set; none makes the table unloaded again.
  void SetDataSet(std::unique_ptr<TVisualizationDataSet> data);
  // Reads the table's own sources and installs what they give; true on success.
  virtual bool LoadDataFromSource() { return false; }
  // Loads the source, its file resolved against the scope's root; a source whose file has not
  // changed since the data set was loaded from it is not read again.
  bool LoadFromDatasource(TDatasource& source, TDSTableScope scope);
  std::string ScopeRootPath(TDSTableScope scope) const;
  // The union of the organisations' caches.
  bool LoadDataFromSharedDataRootMerged();

  // The native data cache (UTableDatasourceCache.cpp). The application's data folder (else the
  // application file's folder) followed by "LUNCache/".
  std::string CacheDir() const;
  // Writes the data set as folder + name + ".lun"; the empty text on success, after which the data
  // set carries the written file's fingerprint. Otherwise "not allowed for instances", "rename"
  // or "timestamp". Writers of the same file in other processes wait for each other, and the
  // file is replaced in one step, so a reader always finds a whole file.
  std::string SaveLunCache(const std::string& folder);
  // Installs the cache file's data (taken from the dataset first when an instance is being
  // created from one); false, with a logged error, when there is no cache file.
  bool LoadFromCache();
};

// The fingerprint entry of one source: its settings text, "|", its file time (UTC), "\n".
std::string DatasourceFingerprintEntry(const TDatasource& source, TDateTime fileTimeUTC);
// The last-modification time of a file as a UTC date-time; 0 for a missing file or a folder.
TDateTime FileDateUTC(const std::string& path);

// A data-source table whose sources are files or connections outside the application: their
// relative file names are resolved against the table's scope.
class TTableDatasourceExternal : public TTableDatasourceCommon {
 public:
  TDSTableScope TableScope = dsNone;

  // TTableDatasourceCommon's keys, then "TableScope" as a number; a missing, unreadable or
  // out-of-range value reads as dsNone.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // TTable's warnings, then the warning of a scope that can no longer load.
  void WarningsJson(const TApplicationIssueCallback& callback) override;
};

// The text of the scope that no table can load from any more.
extern const char* const ProjectScopeUnsupportedMessage;

// The data-source table of older files: one parameter block per reader kind, one of them chosen.
class TTableDatasourceOld : public TTableDatasourceExternal {
 public:
  TTableDatasourceOld();
  ~TTableDatasourceOld() override;

  // The settings element "DataSource".
  std::unique_ptr<TReaderParameters> DataSource;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The chosen reader, loaded with the table's scope; another kind fails with "Unsupported
  // datasource type: " and the kind.
  bool LoadDataFromSource() override;
};

// A table read through a connection string; both the connection and the query string are Kiv
// expressions, evaluated at every load.
class TTableDatasourceGeneric : public TTableDatasourceExternal {
 public:
  TTableDatasourceGeneric();
  ~TTableDatasourceGeneric() override;

  TExpressionString ConnectionString;
  TExpressionString QueryString;
  // The data source and scheduler lock kept after a load with "lu-manualresources".
  std::unique_ptr<TManualResources> FManualResources;

  // TTableDatasourceExternal's settings, then "ConnectionString" and "QueryString".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Evaluates the strings, takes the "lu-" parameters, makes the source and loads it with the
  // table's scope; an empty connection string loads nothing and answers false.
  bool LoadDataFromSource() override;
  // Releases the kept resources; true when something was released. Never throws.
  bool ReleaseManualResources();
  // Takes over the older table's settings and writes the connection string that reads what its
  // chosen reader reads; false (nothing taken) for a kind without a connection-string form.
  bool BuildDriverConnectionString(const TTableDatasourceOld& old);
};

}  // namespace DudizezAzevoz
