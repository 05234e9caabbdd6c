#pragma once

#include "UDateTime.h"
#include "lu/enums.h"
#include "tables/UTable.h"
#include "ukiv/UExpressionString.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TDatasource;
class TVisualizationDataSet;

// The root a data source's relative file names are resolved against.
LU_ENUM(TDSTableScope, dsNone, dsApplicationBackwardCompat, dsServer, dsWorkspace, dsCacheDataDir)

// The metadata text of a data set loaded from sources starts with this line; one entry per source follows.
inline constexpr const char* DataFingerprintHeader = "MetaData-v0\n";

// The source as XML text in the given mode: a document whose root "root" carries the version header
// and the source's settings.
std::string ToXMLText(TDatasource& source, TLoadSaveEnum mode);
// One source's entry of the fingerprint: its XML text, "|", the UTC modification time of its file and "\n".
std::string DataFingerprintEntry(TDatasource& source, TDateTime modifiedUtc);
// The last-modification time of a file as a UTC TDateTime; 0 for a missing file or a folder.
TDateTime FileModificationTimeUtc(const std::string& path);

// A table that owns a loaded data set and answers from it the record count and its columns.
class TTableDataSet : public TTable {
 public:
  // None until the first load; after every load attempt a data set (perhaps empty).
  std::unique_ptr<TVisualizationDataSet> FData;
  // When the loaded data was made: the newest modification time of its sources.
  TDateTime FDataTimestamp;

  TTableDataSet();
  ~TTableDataSet() override;

  // Loads when nothing is loaded or a reload is asked, then relinks the attributes; a failed load
  // throws "Failed to load data." after the relinking.
  void DoInitializeTable(TReloadOption option) override;
  // The table's state, then the data set in its native form.
  void tofromCache(const TLoadSave& ToFrom, TStream& stream) override;
  // Initializes the table; a table defined recursively counts 1 record when global, else 0.
  int32_t DataCount() const override;
  // One datasource attribute for every column that no saved datasource attribute reads, in name order.
  void CreateAttributesForNewColumns() override;

  virtual bool dataLoaded() const { return FData != nullptr; }
  // The data set, loaded first when there is none.
  virtual TVisualizationDataSet& Data();
  // The hash of the column's content; zero for a name that is no column.
  virtual THash128 ColumnHash(const std::string& columnName);
  // Reads the table's data; true on success. Installs a data set through SetDataSet.
  virtual bool LoadData() = 0;

  std::vector<std::string> ColumnNames();
  // The column names less the input columns of the saved datasource attributes.
  std::set<std::string> UnmappedColumnNames();
  // De-initializes the table ("Set dataset") and takes the data set; none makes the table unloaded.
  void SetDataSet(std::unique_ptr<TVisualizationDataSet> dataSet);
  // The value must have a text form (assertion).
  void SetDataTimestamp(TDateTime value);

 private:
  // Const reads of the record count initialize the table first, as every read of its data does.
  void InitializeForConstRead() const;
};

// A table whose data set comes from data sources: the shared settings and the load road (the
// native cache file, the data of organisations, or its own sources, and the data fingerprint).
class TTableDatasourceCommon : public TTableDataSet {
 public:
  // Always read from the sources, never from the cache file ("LiveData").
  bool FLiveData = false;
  // The Kiv list of the organisations whose data the table unites.
  TExpressionString OrganizationUnionExpr;
  // A shared folder under the shared data root that holds the organisations' data.
  std::string ShareId;
  // Opening initializes tables of a higher priority first.
  double QueryPriority = 0;
  // Every loaded data set gets the column "OrganizationCode".
  bool AddOrganizationCodeAttr = false;
  // The next load reads the sources and refreshes the cache file although the table is not live.
  bool FForceReload = false;
  // The table's own sources were not read because organisations' data stands in for them.
  bool SkipLoadData = false;

  TTableDatasourceCommon();
  ~TTableDatasourceCommon() override;

  // The base keys, then "LiveData", "OrganizationUnionExpr", "ShareId", "QueryPriority" and
  // "AddOrganizationCodeAttr"; documents before major 114 give "CacheToLUN" instead of "LiveData".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // The load road; false after a failure, which is logged, and the table then holds its cache's
  // data or an empty data set.
  bool LoadData() override;
  // Reads the table's own sources and installs the result; true on success.
  virtual bool LoadDataFromSource() = 0;

  // Loads and unites the sources, whose file names are resolved against the scope's root. Stops
  // early when the loaded data's fingerprint equals that of the source files.
  bool LoadFromDatasources(const std::vector<TDatasource*>& sources, TDSTableScope Scope, bool IsForOrganizationUnion);
  bool LoadFromDatasource(TDatasource& source, TDSTableScope scope);
  std::string ScopeRootPath(TDSTableScope scope) const;
  // A table marked global keeps exactly one record; another count is logged and corrected.
  void CheckGlobalRecordCount();

  // The native cache file of the table.
  virtual std::string CacheDir();
  // Writes the data set into the folder's cache file; an empty text on success, else a status word.
  virtual std::string SaveLunCache(const std::string& folder);
  // Takes the data of the cache file; false when there is none that fits.
  virtual bool LoadFromCache();

  // The organisations' data and their union.
  virtual bool UsesSharedData();
  virtual std::vector<std::string> OrganizationUnionCodes();
  virtual std::string SharedDataPath(const std::string& organizationCode);
  virtual bool LoadDataFromSharedDataRootMerged();
  virtual void LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& organizationCodes);

 protected:
  // A reload request marks a table that is not live for a fresh read; a live table keeps its data
  // while the application skips external loads.
  bool AcceptDeInitialize(TDeinitOption option) override;

 private:
  bool LoadThroughCacheOrSources();
  void RefreshCache(const std::vector<std::string>& codes, bool& success);
};

// The data-source table of older files: a source file named by the table ("FileName").
class TTableDatasourceOld : public TTableDatasourceCommon {
 public:
  std::string FFileName;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  bool LoadDataFromSource() override;
};

// A table read through a connection string ("ConnectionString").
class TTableDatasourceGeneric : public TTableDatasourceCommon {
 public:
  std::string FConnectionString;

  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  bool LoadDataFromSource() override;
};

// The connection string that reads what the old table's source reads; false when the old source
// cannot be expressed as one (a table without a source file).
bool BuildDriverConnectionString(const TTableDatasourceOld& old, std::string& connectionString);

}  // namespace DudizezAzevoz
