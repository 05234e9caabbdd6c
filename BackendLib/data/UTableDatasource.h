#pragma once

#include "UDateTime.h"
#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "tables/UTable.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TDatasource;
class TReaderParameters;
struct TManualResources;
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
  // Reads the table's data; true on success. Installs a data set through SetDataSet. Asked for by
  // itself, a data-source table's load also adds the attributes for its new columns: the designer's
  // request for them, a new table's first load and the built-in case that edits a persistent table
  // count them after the load. The loads of the initialization and of Data() add none: opening an
  // application and the designer's reload of a table decide by themselves whether a table takes them.
  virtual bool LoadData() = 0;

  std::vector<std::string> ColumnNames();
  // The column names less the input columns of the saved datasource attributes.
  std::set<std::string> UnmappedColumnNames();
  // De-initializes the table ("Set dataset") and takes the data set; none makes the table unloaded.
  void SetDataSet(std::unique_ptr<TVisualizationDataSet> dataSet);
  // The value must have a text form (assertion).
  void SetDataTimestamp(TDateTime value);

 protected:
  // Set while the initialization or Data() loads the data to read it.
  bool FLoadingForUse = false;

 private:
  // Const reads of the record count initialize the table first, as every read of its data does.
  void InitializeForConstRead() const;
  // LoadData for a read of the data: the table's attributes stay as they are.
  bool LoadDataForUse();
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
  // The last load installed what the table's own sources gave: neither its cache file nor the
  // organisations' united data. Only such data can show columns that are new to the application.
  bool FReadOwnSources = false;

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
  // The sorted names of the loaded data's columns that no saved data-source attribute reads yet,
  // loading the data first when none is loaded.
  std::set<std::string> GetNewColumnNames();

  // Loads and unites the sources, whose file names are resolved against the scope's root. Stops
  // early when the loaded data's fingerprint equals that of the source files.
  bool LoadFromDatasources(const std::vector<TDatasource*>& sources, TDSTableScope Scope, bool IsForOrganizationUnion);
  bool LoadFromDatasource(TDatasource& source, TDSTableScope scope);
  std::string ScopeRootPath(TDSTableScope scope) const;
  // A table marked global keeps exactly one record; another count is logged and corrected.
  void CheckGlobalRecordCount();

  // The native data cache (UTableDatasourceCache.cpp). The application's data folder (else the
  // application file's folder) followed by "LUNCache/".
  virtual std::string CacheDir();
  // Writes the data set as folder + name + ".lun"; the empty text on success, after which the data
  // set carries the written file's fingerprint. Otherwise "not allowed for instances", "rename"
  // or "timestamp". Writers of the same file in other processes wait for each other, and the
  // file is replaced in one step, so a reader always finds a whole file.
  virtual std::string SaveLunCache(const std::string& folder);
  // Installs the cache file's data (taken from the dataset first when an instance is being
  // created from one); false, with a logged error, when there is no cache file.
  virtual bool LoadFromCache();

  // --- Shared data and organisation unions (UTableDatasourceShared.cpp) ---
  // Whether the table reads the organisations' parts as they are, instead of its own sources: in
  // an environment, outside cache generation, for a table that is not live and is shared.
  virtual bool UsesSharedData();
  // The codes the union expression lists, in its order, each checked to be a usable folder name.
  // Throws on an expression that does not compile, gives a scalar, fails or gives an empty code.
  virtual std::vector<std::string> OrganizationUnionCodes();
  // The folder of the organisation's part relative to the shared data root, ending in "LUNCache/".
  virtual std::string SharedDataPath(const std::string& organizationCode);
  // Reads the union of the organisations' parts as found.
  virtual bool LoadDataFromSharedDataRootMerged();
  // During cache generation: announces the own part, waits for the others' parts of this run and
  // installs their union; throws on failure.
  virtual void LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& organizationCodes);

 protected:
  // A reload request marks a table that is not live for a fresh read; a live table keeps its data
  // while the application skips external loads.
  bool AcceptDeInitialize(TDeinitOption option) override;

 private:
  bool LoadThroughCacheOrSources();
  void RefreshCache(const std::vector<std::string>& codes, bool& success);
};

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
