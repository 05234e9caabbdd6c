#pragma once

// The tables over the authentication database: their common base with its loaded data and the data
// loaded ahead, and the system table that shows the session and the users, organisations,
// departments and favourites around it.

#include "UDateTime.h"
#include "data/UTableDatasource.h"
#include "lu/enums.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TCore;
class TTableItem;
class TVisualizationDataSet;

LU_ENUM(TSystemTableScope, atsUser, atsOrganizationUsers, atsAllOrganizations, atsOrganizationDepartments,
        atsUrlParams, atsFavorites, atsAllUsers, atsCustomData)

// A column that one of the table's datasource attributes reads: the attribute's name and its column.
struct TDatasourceColumnUse {
  std::string AttributeName;
  std::string ColumnName;
};

// A table whose data set is built from the authentication database (or the session) each time it
// loads; the data can be loaded ahead (Prefetch) and is then installed by the next load.
class TTableAuthenticationDatabase : public TTableDatasourceCommon {
 public:
  ~TTableAuthenticationDatabase() override;

  // The base keys; a JSON load throws the prefetched data away, since the new settings may change
  // what the table loads.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Loads now and parks the result in FPrefetchedData; the table must not be initialized. An
  // exception of the load reaches the caller.
  void Prefetch();

  // The core of the application the table belongs to; none outside an application.
  TCore* Core() const;
  // An empty data set whose run information comes from the core.
  std::unique_ptr<TVisualizationDataSet> NewDataSet(const TCore& core) const;
  // The current UTC time as the table's data timestamp.
  void StampData();

  std::unique_ptr<TVisualizationDataSet> FPrefetchedData;

 protected:
  // Live data are read afresh at every initialization, so they keep no hashes.
  bool UsesStoredHashes() const override { return !FLiveData; }
  // The columns the table's datasource attributes read, in attribute order.
  virtual std::vector<TDatasourceColumnUse> DatasourceColumns() const;
  // The column that the attribute reads when it is one of the table's datasource attributes.
  virtual std::optional<std::string> DatasourceColumnOf(const TTableItem& attribute) const;
};

// The system table: its scope chooses what the records are. The scopes of one record (the user, the
// URL parameters, the custom data) make the table global.
class TTableSystem : public TTableAuthenticationDatabase {
 public:
  // The base keys, then "TableScope"; a load sets the global flag from the scope.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  bool LoadDataFromSource() override;

  TSystemTableScope FTableScope = atsUser;

 private:
  void LoadUser(TVisualizationDataSet& data, const TCore& core) const;
  void LoadUsers(TVisualizationDataSet& data, const TCore& core, bool allUsers) const;
  void LoadAllOrganizations(TVisualizationDataSet& data, const TCore& core) const;
  void LoadDepartments(TVisualizationDataSet& data, const TCore& core) const;
  void LoadFavorites(TVisualizationDataSet& data, const TCore& core) const;
};

// Whether the scope gives one record, so that the table is global.
bool IsSingleRecordScope(TSystemTableScope scope);

}  // namespace DudizezAzevoz
