#pragma once

#include "tables/UTable.h"
#include "ukiv/UExpressionString.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TDatasource;
class TVisualizationDataSet;

// The root against which a data source's relative file names are resolved.
enum TDSTableScope : int32_t { dsNone = 0, dsApplicationBackwardCompat = 1, dsServer = 2, dsWorkspace = 3, dsCacheDataDir = 4 };

// A table whose records come from a data source.
class TTableDatasourceCommon : public TTable {
 public:
  // Always read from the source, never from the cache file ("LiveData").
  bool FLiveData = false;
  // Opening initializes tables of a higher priority first.
  double QueryPriority = 0;

  // The base keys, then "LiveData".
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // The loaded data; replaced only through SetDataSet.
  std::unique_ptr<TVisualizationDataSet> FData;
  // A list expression naming the organisations whose data the table unites.
  TExpressionString OrganizationUnionExpr{TExpressionStringSettings(eslList, ertAny, {}, genHTML), ""};
  // A shared folder under the shared data root that holds the organisations' data.
  std::string ShareId;
  // Every loaded data set gets a column "OrganizationCode".
  bool AddOrganizationCodeAttr = false;
  // When the loaded data was produced.
  TDateTime FDataTimestamp;

  TTableDatasourceCommon();
  ~TTableDatasourceCommon() override;
  // Replaces the data set; the table must compute everything from it again.
  void SetDataSet(std::unique_ptr<TVisualizationDataSet> data);
  void SetDataTimestamp(TDateTime timestamp) { FDataTimestamp = timestamp; }
  // Loads the sources, resolved against the scope's root, and unites them into the table's data.
  bool LoadFromDatasources(const std::vector<TDatasource*>& sources, TDSTableScope scope, bool isForOrganizationUnion);

  // --- Shared data and organisation unions ---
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
  virtual void LoadDataFromSharedDataRootMergedScheduled(const std::vector<std::string>& codes);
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
