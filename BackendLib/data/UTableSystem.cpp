/*
 * Fills tables with text columns from the user session, the settings and the authentication
 * database. A load first installs a data set parked by Prefetch if there is one; otherwise it
 * makes a new one and lets the table's scope choose the method that fills it. The multi data set
 * drives the loading ahead and deinitializes tables first when asked to reload. The loaders that
 * query the database take their ids from the session, and those that list the whole server demand
 * a super administrator before they open a connection.
 */
#include "data/UTableSystem.h"

#include "UAssert.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"

#include <set>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Adds (or finds, by trimmed name) a column and gives it one text per record.
void AddTextColumn(TVisualizationDataSet& data, const std::string& name, const std::vector<std::string>& texts) {
  data.FindOrAddColumn(name)->Values.SetValues(texts);
}

// Cell i of every row.
std::vector<std::string> ColumnOf(const TSqlRows& rows, size_t i) {
  std::vector<std::string> texts;
  texts.reserve(rows.size());
  for (const auto& row : rows) texts.push_back(row[i]);
  return texts;
}

// Every cell of the rows as columns of the given names, in order; the rows must have as many cells.
void AddRowColumns(TVisualizationDataSet& data, const TSqlRows& rows, const std::vector<std::string>& names) {
  // Checking the first row is enough, because the rows of one query have the same number of cells.
  // An empty result passes: its record count is 0, but every named column is still added, without
  // values.
  LU_ASSERT_REPORT(rows.empty() || rows[0].size() == names.size(),
                   "Qdata.empty() || Qdata[0].size() == attrnames.size()", __LINE__, "");
  data.FRecordCount = static_cast<int32_t>(rows.size());
  for (size_t i = 0; i < names.size(); ++i) AddTextColumn(data, names[i], ColumnOf(rows, i));
}

TSQLiteTransaction& AuthenticationConnection(const TCore& core, const std::string& name) {
  TSQLiteDatabase* database = core.SelectedAuthenticationDatabase();
  // None selected: going on would use a null database.
  if (database == nullptr) throw lu::exception("No authentication database.");
  return database->KeepOpen(name);
}

// The parameters of a map as columns of one record, named as identifiers, in ascending key order.
void AddMapColumns(TVisualizationDataSet& data, const TStringMap& values) {
  data.FRecordCount = 1;
  // Each value becomes a list of one text, to match the record count of 1. An empty map adds no
  // columns and still leaves one record.
  for (const auto& [key, value] : values) AddTextColumn(data, MakeValidIdentifier(key, false, false, true), {value});
}

const char* Flag(bool value) { return value ? "1" : "0"; }

}  // namespace

// --- TTableAuthenticationDatabase ---

TTableAuthenticationDatabase::~TTableAuthenticationDatabase() = default;

void TTableAuthenticationDatabase::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // The base part runs first, so the new settings are in place when the parked data are dropped.
  // Saving keeps the parked data.
  TTableDatasourceCommon::tofromXML(ToFrom, node);
  if (ToFrom.Mode() == lseLoadJson || ToFrom.Mode() == lseLoadFrontEndJson) FPrefetchedData.reset();
}

void TTableAuthenticationDatabase::Prefetch() {
  // An initialized table may hold data in use in FData; the load below would replace them and the
  // move would take them away.
  LU_ASSERT_REPORT(!Initialized(), "!Initialized()", __LINE__, "");
  // Must happen before the load: LoadDataFromSource installs parked data when it finds them, so an
  // old set left here would be parked again instead of fresh data being read.
  FPrefetchedData.reset();
  if (!LoadDataFromSource()) Log("Warning: prefetching data failed for " + FName + ".");
  // The move hands the data set over and leaves FData null. If null is parked here, the next load
  // reads the source itself.
  FPrefetchedData = std::move(FData);
}

std::vector<TDatasourceColumnUse> TTableAuthenticationDatabase::DatasourceColumns() const {
  std::vector<TDatasourceColumnUse> uses;
  for (const auto& item : FAttributeArray) {
    // Attributes of other kinds are skipped, so the list can be shorter than the attribute array.
    // Two attributes that read one column give two entries.
    if (const auto* attribute = dynamic_cast<const TAttributeDatasource*>(item.get())) {
      uses.push_back({attribute->FName, attribute->FInputDataAttribute});
    }
  }
  return uses;
}

std::optional<std::string> TTableAuthenticationDatabase::DatasourceColumnOf(const TTableItem& attribute) const {
  const auto* datasource = dynamic_cast<const TAttributeDatasource*>(&attribute);
  if (!datasource || datasource->Table() != this) return std::nullopt;
  return datasource->FInputDataAttribute;
}

TCore* TTableAuthenticationDatabase::Core() const {
  const IModelSession* applicationSession = ModelSession();
  return applicationSession ? applicationSession->Core() : nullptr;
}

std::unique_ptr<TVisualizationDataSet> TTableAuthenticationDatabase::NewDataSet(const TCore& core) const {
  auto data = std::make_unique<TVisualizationDataSet>();
  data->FRunInformation.OrganizationCode = core.UserSession.OrganizationCode;
  data->FRunInformation.OrganizationName = core.UserSession.OrganizationName;
  data->FRunInformation.DataRunId = core.RunId;
  // The time is copied, so StampData has to run before this method for the data set to carry the
  // time of its own load.
  data->FRunInformation.DataLoadTime = FDataTimestamp;
  return data;
}

void TTableAuthenticationDatabase::StampData() {
  FDataTimestamp = NowUtc();
}

void TMultiDataSet::LoadDataForDatabaseTables(bool reload) {
  for (TTable* table : GetTables()) {
    auto* database = dynamic_cast<TTableAuthenticationDatabase*>(table);
    if (database == nullptr) continue;
    // Prefetch asserts that the table is not initialized, so a reload deinitializes it, and
    // otherwise an initialized table is skipped. An exception from one table's load ends the loop
    // before the tables after it.
    if (reload) {
      // The stored hashes go too, so that the next initialization reads the table again.
      database->DeInitialize(doRefreshData, "Load Data For Database Tables");
    } else if (database->Initialized()) {
      continue;
    }
    // A table that reads the organisations' shared data has nothing to ask the database for.
    if ((database->FLiveData || database->FForceReload) && !database->UsesSharedData()) database->Prefetch();
  }
}

// --- TTableSystem ---

bool IsSingleRecordScope(TSystemTableScope scope) {
  return scope == atsUser || scope == atsUrlParams || scope == atsCustomData;
}

void TTableSystem::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableAuthenticationDatabase::tofromXML(ToFrom, node);
  ToFrom.tofromEnumKeepingNumber(node, FTableScope, "TableScope", TSystemTableScope(atsUser));
  // Set after the base keys, so the scope just read decides the flag: atsUser gives true,
  // atsFavorites false.
  if (ToFrom.isLoading()) FMayBeGlobal = IsSingleRecordScope(FTableScope);
}

bool TTableSystem::LoadDataFromSource() {
  StampData();
  // Parked data serve one load: the move leaves FPrefetchedData null, so the load after that goes
  // to the source again.
  if (FPrefetchedData) {
    SetDataSet(std::move(FPrefetchedData));
    return true;
  }
  const TCore* core = Core();
  if (core == nullptr) return false;
  std::unique_ptr<TVisualizationDataSet> data = NewDataSet(*core);
  switch (static_cast<TSystemTableScopeDef>(FTableScope)) {
    case atsUser:
      LoadUser(*data, *core);
      break;
    case atsUrlParams: {
      const std::string& url = core->UserSession.SessionUrl;
      const size_t question = url.find('?');
      // For a session URL ending in page?x=1&y=2 the part x=1&y=2 is parsed, giving one record
      // with a column for x and one for y. Without a question mark the record has no columns.
      AddMapColumns(*data, question == std::string::npos ? TStringMap() : ParseQueryParameters(url.substr(question + 1)));
      break;
    }
    case atsCustomData:
      // The texts as the settings hold them: nothing here asks the credential store.
      AddMapColumns(*data, core->ServerSettings.CustomData);
      break;
    case atsOrganizationUsers:
      LoadUsers(*data, *core, false);
      break;
    case atsAllUsers:
      LoadUsers(*data, *core, true);
      break;
    case atsAllOrganizations:
      LoadAllOrganizations(*data, *core);
      break;
    case atsOrganizationDepartments:
      LoadDepartments(*data, *core);
      break;
    case atsFavorites:
      LoadFavorites(*data, *core);
      break;
    default:
      throw lu::exception("Unknown table scope for table: " + FName);
  }
  // Reached when the loader has finished; one that throws never gets its half-filled data set
  // installed.
  SetDataSet(std::move(data));
  return true;
}

void TTableSystem::LoadUser(TVisualizationDataSet& data, const TCore& core) const {
  const TUserSession session = core.UserSession;
  if (!session.HasUserInfo) throw lu::exception("Must have userinfo for user table.");
  const std::vector<TDatasourceColumnUse> uses = DatasourceColumns();
  std::set<std::string> read;
  for (const auto& use : uses) read.insert(use.ColumnName);
  const IModelSettings* applicationSettings = ModelSettings();
  const std::string applicationCode = applicationSettings ? applicationSettings->GetApplicationCode() : std::string();

  data.FRecordCount = 1;
  const std::vector<std::pair<std::string, std::string>> columns = {
      {"AuthType", session.AuthType},
      {"AuthList", session.AuthList},
      {"IsAdmin", Flag(session.IsAdmin)},
      {"mayPublishFavorites", Flag(session.MayPublishFavorites)},
      {"Name", session.UserName},
      {"ID", session.UserId},
      {"Code", session.UserCode},
      {"Email", session.Email},
      {"Login", session.Login},
      {"OrganizationName", session.OrganizationName},
      {"OrganizationCode", session.OrganizationCode},
      {"OrganizationFeatures", session.OrganizationFeatures},
      {"DataCheckValue", session.DataCheckValue},
  };
  for (const auto& [name, value] : columns) AddTextColumn(data, name, {value});
  // Present when an attribute reads it, while ActiveApplicationCode, with the same text, is added
  // every time.
  if (read.contains("ProjectCode")) AddTextColumn(data, "ProjectCode", {applicationCode});
  AddTextColumn(data, "ActiveApplicationCode", {applicationCode});
  // Written as True or False, not as 1 or 0 like IsAdmin, so a comparison with this column needs
  // those texts.
  AddTextColumn(data, "isSuperAdmin", {core.UserIsSuperAdmin() ? "True" : "False"});

  // A super administrator in the designer may load the table although an attribute reads a column
  // the session lacks; for anyone else the loop below refuses the load.
  if (core.DesignerMode && core.UserIsSuperAdmin()) return;
  // Runs after the columns are added, because it looks them up in the data set. An attribute that
  // reads a column Phone, for example, stops the load.
  for (const auto& use : uses) {
    if (data.FindAttributeValues(use.ColumnName) == nullptr)
      throw lu::exception("No user info for attribute: " + use.AttributeName + " ( " + use.ColumnName + ")");
  }
}

void TTableSystem::LoadUsers(TVisualizationDataSet& data, const TCore& core, bool allUsers) const {
  // Every user of the server is for the administrators of the server only: any other session would
  // read the logins and e-mails of other organisations.
  if (allUsers && !core.UserIsSuperAdmin())
    throw lu::exception("Only super administrators may list all users: " + FName);
  TSQLiteTransaction& connection = AuthenticationConnection(core, "TableEdit: " + FName + " load OrganizationUsers");
  TSqlRows rows;
  // Both queries select the same eight columns in the order of the name list at the end. A column
  // added to one must go into the other and into that list.
  if (allUsers) {
    rows = connection.Query(
        " select user.id, user.login, user.active, user.isAdmin, user.name, user.email, user.extraCode, "
        "user.organizationID from user");
  } else {
    SqlParams params;
    params.AddAnonymous(core.UserSession.OrganizationId);
    rows = connection.Query(
        " select user.id, user.login, user.active, user.isAdmin, user.name, user.email, user.extraCode, "
        "user.organizationID from user join organization on (user.organizationID = organization.id) and "
        "(user.organizationID = ?)",
        params);
  }
  AddRowColumns(data, rows, {"UserID", "login", "active", "isAdmin", "name", "email", "extraCode", "OrganizationID"});
}

void TTableSystem::LoadAllOrganizations(TVisualizationDataSet& data, const TCore& core) const {
  // Which organisations the server serves is for the administrators of the server only, as the users are.
  if (!core.UserIsSuperAdmin()) throw lu::exception("Only super administrators may list all organizations: " + FName);
  TSQLiteTransaction& connection = AuthenticationConnection(core, "TableEdit: " + FName + " load AllOrganizations");
  const TSqlRows rows = connection.Query("select id, code, name, active from organization");
  AddRowColumns(data, rows, {"id", "code", "name", "active"});
}

void TTableSystem::LoadDepartments(TVisualizationDataSet& data, const TCore& core) const {
  TSQLiteTransaction& connection =
      AuthenticationConnection(core, "TableEdit: " + FName + " load OrganizationDepartments");
  SqlParams params;
  params.AddAnonymous(core.UserSession.OrganizationId);
  const TSqlRows rows = connection.Query(
      " select department.id, department.code, department.name, department.active from department join "
      "organization   on (department.organizationID = organization.id) and (department.organizationID = ?)",
      params);
  // The select order matters twice: it matches these names, and the code must stay in cell 1,
  // where the access test below reads it.
  AddRowColumns(data, rows, {"id", "code", "name", "active"});
  std::set<std::string> access;
  const std::string& list = core.UserSession.AuthList;
  size_t start = 0;
  // With the list "10, 20" the first pass takes 10 and moves start to 3. The second finds no
  // comma, takes the rest up to size 6 and trims it to 20; start becomes 7 and the loop ends.
  // Empty pieces add no code, nor does an empty list.
  while (start <= list.size()) {
    const size_t comma = std::min(list.find(',', start), list.size());
    const std::string code = Trim(std::string_view(list).substr(start, comma - start));
    if (!code.empty()) access.insert(code);
    start = comma + 1;
  }
  std::vector<std::string> flags;
  flags.reserve(rows.size());
  // Follows the row order, so flag n belongs to department n. Codes are compared exactly,
  // including letter case.
  for (const auto& row : rows) flags.emplace_back(access.contains(row[1]) ? "1" : "0");
  AddTextColumn(data, "access", flags);
}

void TTableSystem::LoadFavorites(TVisualizationDataSet& data, const TCore& core) const {
  TSQLiteTransaction& connection =
      AuthenticationConnection(core, "TableEdit: " + FName + " load favorite data for authentication table");
  // The session's own favourites and the shared ones of its organisation: every favourite of the
  // server would show any session the private ones of other users and of other organisations.
  SqlParams params;
  // Added in the order of the numbered placeholders: the user is ?1, the organisation ?2.
  params.AddAnonymous(core.UserSession.UserId);
  params.AddAnonymous(core.UserSession.OrganizationId);
  // The user's own favourites are listed whether public or not, those of others when public and
  // their owner is in the session's organisation. Groups are left out in both cases.
  const TSqlRows rows = connection.Query(
      " select favorites.id, favorites.name, favorites.userID, favorites.projectCode from favorites join user on "
      "(favorites.userID = user.id) where (not favorites.isGroup) and ((favorites.userID = ?1) or "
      "(favorites.isPublic and (user.organizationID = ?2)))",
      params);
  AddRowColumns(data, rows, {"id", "name", "user", "project"});
}

}  // namespace DudizezAzevoz
