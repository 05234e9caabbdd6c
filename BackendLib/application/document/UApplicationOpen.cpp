// Opening an application: finding its project file and data folder for the configuration mode,
// reading the document, the date override, the attribute cache and the tables.

#include "application/document/UApplicationOpen.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UDataCache.h"
#include "data/UTableDatasource.h"
#include "data/UTableSystem.h"
#include "database/USQLiteDatabase.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/streams/UFileToString.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

namespace DudizezAzevoz {

TKeptOpenReadScope::TKeptOpenReadScope(TSQLiteDatabase* database) : FDatabase(database) {
  if (!FDatabase) return;
  FMayKeepConnectionOpen = FDatabase->MayKeepConnectionOpen;
  FMayOpenWriteConnection = FDatabase->FMayOpenWriteConnection;
  FDatabase->MayKeepConnectionOpen = true;
  FDatabase->FMayOpenWriteConnection = false;
}

TKeptOpenReadScope::~TKeptOpenReadScope() {
  if (!FDatabase) return;
  // A connection the scope left open must not outlive its read-only setting.
  try {
    if (FDatabase->isActive()) FDatabase->CloseKeptOpen();
  } catch (const std::exception& e) {
    Log(std::string("Error: ") + e.what());
  }
  FDatabase->MayKeepConnectionOpen = FMayKeepConnectionOpen;
  FDatabase->FMayOpenWriteConnection = FMayOpenWriteConnection;
}

std::string FindNewestDesignerCache(const std::string& designerRoot, const std::string& code,
                                    const std::string& dataset, const std::string& fileName) {
  namespace fs = std::filesystem;
  const std::string suffix = "/" + code + "/" + dataset + "/";
  std::error_code error;
  if (!fs::is_directory(designerRoot, error)) return {};
  std::string found;
  double newest = 0;
  for (fs::recursive_directory_iterator it(designerRoot, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || it->path().extension() != ".cache") continue;
    const std::string folder = IncludeTrailingPathDelimiter(it->path().parent_path().string());
    if (!folder.ends_with(suffix)) continue;
    const double age = FileAge(it->path().string()).Val();
    if (age > newest) {
      newest = age;
      found = folder + fileName;
    }
  }
  return found;
}

namespace {

// Columns that the table's own sources have and none of its datasource attributes reads become
// attributes, saved with the application on its next save. Data from the table's cache or the
// organisations' union adds none: the designer is asked for those ("CanAddNewDSAttributes"). The
// tables over the authentication database are left as designed: their sources always give every
// column of their scope.
void AddAttributesForNewColumns(TTableDatasourceCommon& table) {
  if (!table.FReadOwnSources || dynamic_cast<TTableAuthenticationDatabase*>(&table) != nullptr) return;
  table.CreateAttributesForNewColumns();
}

}  // namespace

void ReleaseManualResources(TMultiDataSet& dataSet) {
  for (TTable* table : dataSet.GetTables())
    if (auto* generic = dynamic_cast<TTableDatasourceGeneric*>(table); generic && generic->ReleaseManualResources())
      Log("Warning: " + generic->Name() + ": Manual resource had to be release automatically.");
}

void InitializeDatasourceTablesByPriority(const std::vector<TTable*>& tables) {
  // Higher priorities first; equal priorities in table order.
  std::map<double, std::vector<TTableDatasourceCommon*>, std::greater<>> groups;
  for (TTable* table : tables)
    if (auto* source = dynamic_cast<TTableDatasourceCommon*>(table)) groups[source->QueryPriority].push_back(source);
  for (auto& [priority, group] : groups) {
    for (TTableDatasourceCommon* table : group)
      if (table->Initialized())
        Log("Warning: Table initialized before its priority indicates it should be: " + table->Name() + ".");
    for (TTableDatasourceCommon* table : group) {
      table->Initialize();
      AddAttributesForNewColumns(*table);
    }
  }
}

namespace {

bool FolderHasCacheFile(const std::string& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_directory(folder, error)) return false;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".cache") return true;
  return false;
}

// The dataset's own folder under the data-set root; modules that keep their codes apart have one
// folder per code.
std::string DatasetFolder(const TCore& core, const std::string& dataset, const std::string& org,
                          const std::string& code) {
  std::string folder = core.DatasetsPath() + dataset + "/" + org + "/";
  if (FileExists(folder + "../usemodcodes.marker")) folder += code + "/";
  return folder;
}

void WriteWholeFile(const std::string& path, const std::string& text) {
  TSaveFileStream file(path);
  file.WriteBuffer(text.data(), text.size());
  file.Commit();
}

bool LoadsData(TLoadData loadData) { return loadData != ldDoNotLoadData; }

// A request-timing line of opening with the time since the previous line; nothing while the
// timings are off.
void OpenTimingLine(const std::string& event, const std::string& id) { Timings().Lap("Open", "Project", event, id); }

// The one project row of the code among those the core lists; all the rows go to `all`.
TProjectInfo FindApplicationRow(TCore& core, const std::string& code, int32_t options, TConfigurationMode mode,
                                std::vector<TProjectInfo>& all) {
  std::vector<TProjectInfo> list = core.GetProjectList(options | (mode == cmEnvironment ? 2 : 0));
  all = list;
  std::erase_if(list, [&](const TProjectInfo& row) { return row.Code != code; });
  if (list.empty()) throw lu::exception("Application not found.");
  if (list.size() > 1) throw lu::exception("Duplicate application codes?");
  return list.front();
}

// The organisation's and the user's access to the application; a data server and the workspace ask less.
void CheckApplicationAccess(const TProjectInfo& row, bool dataServer, TConfigurationMode mode, TLoadData loadData) {
  if (!(dataServer && mode == cmWorkspace) && !row.OrgAccess && loadData != ldDoNotLoadData)
    throw lu::exception("Organization has no access to this application.");
  if (!row.UserAccess && !dataServer && mode != cmWorkspace)
    throw lu::exception("User has no access to this application.");
}

// A workspace's designer folder, or a dataset's data and cache folders (made when missing); audited.
void LocateWorkspaceFiles(TCore& core, const std::string& code, std::string& dataDir, std::string& cacheDir) {
  const std::string root = core.ConfigRoot();
  const std::string org = core.OrganizationCode();
  const std::string workspace = core.Workspace();
  const std::string dataset = core.Dataset();
  dataDir = root + "datax/" + org + "/_designer/" + workspace + "/" + code + "/";
  if (!dataset.empty()) {
    if (core.DataPathMode == dpmOpenWorkspaceWithInstanceData) {
      cacheDir = dataDir;
      LU_ASSERT_MSG(dataset.starts_with("_instance_"), "invalid use of dpmOpenWorkspaceWithInstanceData");
      const std::string rest = dataset.substr(std::string("_instance_").size());
      dataDir = rest.empty() ? std::string() : IncludeTrailingPathDelimiter(root + "datax/_instances/" + rest);
    } else {
      cacheDir = root + "datax/" + org + "/_designer/" + workspace + "/" + code + "/" + dataset + "/";
      dataDir = DatasetFolder(core, dataset, org, code);
    }
    if (!DirectoryExists(cacheDir)) ForceDirectories(cacheDir);
  }
  if (!dataDir.empty() && !DirectoryExists(dataDir)) ForceDirectories(dataDir);
  TJSONObject audit;
  audit.Add("category", "Data access")
      .Add("task", "Open application")
      .Add("workspace", workspace)
      .Add("dataset", dataset)
      .Add("application", code);
  core.WriteAuditLogEntry(std::move(audit));
}

// An environment's instance folder, from the run the data folder names; the row's facts are written into it.
void LocateEnvironmentFiles(TCore& core, const TProjectInfo& row, std::string& dataDir) {
  const std::string root = core.ConfigRoot();
  LU_ASSERT_MSG(core.ApplType() == atDataServer && !dataDir.empty(),
                "Core->ApplType() == atDataServer && !dataDir.empty()");
  const std::string environment = core.Environment();
  if (const size_t slash = dataDir.find_first_of("\\/"); slash != std::string::npos) {
    const std::string runId = dataDir.substr(0, slash);
    core.RunId = runId;
    if (!FileExists(root + "datax/_instances/" + environment + "/run-" + runId + ".json"))
      throw lu::exception("Invalid run id.");
  }
  dataDir = root + "datax/_instances/" + environment + "/" + core.OrganizationCode() + "/" + dataDir;
  if (!DirectoryExists(dataDir)) throw lu::exception("Opening environment: data/instance dir doesn't exist.");
  dataDir = IncludeTrailingPathDelimiter(dataDir);
  WriteWholeFile(dataDir + "dbid.txt", row.Id);
  TJSONObject extra;
  extra.Add("dbid", row.Id)
      .Add("code", row.Code)
      .Add("config", row.Config)
      .Add("image", row.Image)
      .Add("description", row.Description)
      .Add("moreinformation", row.MoreInformation)
      .Add("name", row.Name)
      .Add("fallback", row.Fallback);
  WriteWholeFile(dataDir + "extrainfo.json", extra.GetJSON());
}

// The instance's own folder; audited with its run and release.
void LocateInstanceFiles(TCore& core, const std::string& code, std::string& dataDir) {
  dataDir = core.InstancePath();
  const std::string runId = FileToBytes(dataDir + "runid.txt");
  TJSONObject release;
  release.Add("id", core.EnvTagID());
  TJSONObject audit;
  audit.Add("category", "Data access")
      .Add("task", "Open application")
      .Add("environment", core.Environment())
      .Add("runId", runId)
      .AddObject("release", release)
      .Add("application", code);
  core.WriteAuditLogEntry(std::move(audit));
}

// The application file, data folder and cache folder of a project row in the core's configuration mode.
void LocateApplicationFiles(TCore& core, const TProjectInfo& row, const std::string& code, TLoadData loadData,
                            std::string& path, std::string& dataDir, std::string& cacheDir) {
  switch (core.ConfigurationMode()) {
    case cmLegacy:
      throw lu::exception("Using projects/ directory not supported anymore.");
    case cmWorkspace:
      path = core.ApplicationsRoot() + row.Config;
      LocateWorkspaceFiles(core, code, dataDir, cacheDir);
      break;
    case cmEnvironment:
      path = core.ApplicationsRoot() + row.Config;
      if (loadData != ldDoNotLoadData) LocateEnvironmentFiles(core, row, dataDir);
      break;
    case cmInstance:
      LU_ASSERT_MSG(core.ApplType() != atDataServer, "Core->ApplType() != atDataServer");
      path = core.ApplicationsRoot() + row.Config;
      LocateInstanceFiles(core, code, dataDir);
      break;
    default:
      throw lu::exception("unknown configuration.");
  }
}

// The cache file to read: a workspace opened on instance data reads the instance's, a dataset without a
// cache of its own the newest designer cache of the dataset.
std::string CacheFileToRead(const TCore& core, TConfigurationMode mode, const std::string& code,
                            const std::string& path, const std::string& dataDir, std::string cacheFile) {
  if (core.DataPathMode == dpmOpenWorkspaceWithInstanceData) {
    LU_ASSERT_MSG(mode == cmWorkspace, "Core->ConfigurationMode() == cmWorkspace");
    return dataDir + ExtractFileName(path);
  }
  if (mode == cmWorkspace && !core.Dataset().empty() && !FolderHasCacheFile(ExtractFilePath(cacheFile))) {
    const std::string other = FindNewestDesignerCache(core.ConfigRoot() + "datax/" + core.OrganizationCode() +
                                                          "/_designer/",
                                                      code, core.Dataset(), ExtractFileName(path));
    if (!other.empty()) cacheFile = other;
  }
  return cacheFile;
}

}  // namespace

void SaveOverrideNow(const std::string& dataDir, TDateTime moment) {
  CreateDir(dataDir + "LUNCache/");
  WriteWholeFile(dataDir + "LUNCache/overridenow.txt", DateTimeToStr(moment, StandardFormatSettings));
}

void TApplication::OpenApplicationFromPath(std::string path, TLoadData loadData, int32_t options,
                                           TDateTime& overrideNow) {
  OpenApplication(std::move(path), std::string(), loadData, options, overrideNow);
}

void TApplication::OpenApplication(std::string path, std::string dataDir, TLoadData loadData, int32_t options,
                                   TDateTime& overrideNow) {
  LU_ASSERT_MSG(FCore != nullptr, "Core");
  const lu::on_leave releaseManualResources([this] { ReleaseManualResources(*FMultiDataSet); });
  TCore& core = *FCore;
  OpenTimingLine("Start open project", path);
  TProfileTiming profile("Open application", "Start", ptcDetailApplication, TUID(),
                         TProfileProperties{{"name", ApplicationName.empty() ? ExtractFileName(path) : ApplicationName}});
  LogAttr("Open application from file: " + path);
  if (core.UserSession.UserId == "*") Log("Warning: Using fake virtual user instead of impersonating a real one.");

  ApplicationCode.clear();
  ApplicationName.clear();
  ApplicationPath.clear();
  std::string cacheDir;
  // Opening by path reads no mode: a core without a selection opens files as they are, with none of
  // the workspace's or environment's folders (legacy mode has none either).
  const TConfigurationMode mode = core.HasSelection() ? core.ConfigurationMode() : cmLegacy;
  const std::string root = core.ConfigRoot();
  const std::string org = core.OrganizationCode();
  const bool dataServer = core.ApplType() == atDataServer;

  if (path.starts_with("app=")) {
    ApplicationCode = path.substr(4);
    std::vector<TProjectInfo> all;
    const TProjectInfo row = FindApplicationRow(core, ApplicationCode, options, mode, all);
    ApplicationName = row.Name;
    ApplicationPath = row.Config;
    std::erase_if(all, [&](const TProjectInfo& other) {
      return other.Config != ApplicationPath || (dataServer && !other.OrgAccess);
    });
    LU_ASSERT_MSG(!all.empty() || loadData == ldDoNotLoadData || mode == cmWorkspace,
                  "!AllApplications.empty() || loadData == ldDoNotLoadData || Core->ConfigurationMode() == cmWorkspace");
    IsFirstApplicationOfFile = all.empty() || all.front().Code == row.Code;
    CheckApplicationAccess(row, dataServer, mode, loadData);
    LocateApplicationFiles(core, row, ApplicationCode, loadData, path, dataDir, cacheDir);
    if (path.empty()) throw lu::exception("Application not found.");
  }

  // Data and cache locations.
  if (cacheDir.empty()) cacheDir = dataDir;
  CacheFileName = cacheDir.empty() ? path : cacheDir + ExtractFileName(path);
  DataDir = dataDir;
  const std::string cacheFile = CacheFileToRead(core, mode, ApplicationCode, path, dataDir, CacheFileName);

  // The document.
  OpenTimingLine("Start loading project", path);
  profile.Next("Load application from file");
  LoadedFromDocument = false;
  FileName = path;
  FileDate = ProjectFileDate(path);
  {
    // Also when reading fails: the timing line never throws.
    const lu::on_leave finishDocumentLoad([&] {
      OpenTimingLine("Finished loading project from xml", ApplicationName.empty() ? ExtractFileName(path) : ApplicationName);
      LoadedFromDocument = true;
    });
    const std::unique_ptr<TStream> stream = OpenPathStream(path);
    const TBXMLDocumentPtr document = ReadBXMLContainer(*stream, "");
    const TBXMLNodePtr element = document->DocumentElement();
    if (!element || element->Name() != "LumoraProjectFile") throw lu::exception("Application file is not valid.");
    TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
    ToFrom.FromVersionInfo(*document);
    tofromXML(ToFrom, element);
  }
  // A document may name union members that are gone or no longer plain attributes.
  FMultiDataSet->RepairUnionAttributes();

  if (LoadsData(loadData)) {
    profile.Next("Load dataset date");
    std::string locale = core.Texts["fallbackLocale"];
    if (locale.empty()) locale = "en";
    GetTableItemLocale(NoDependencyTracking)->SetLocale(locale);

    if (mode == cmEnvironment && core.DataPathMode == dpmCreateInstanceFromDataset) {
      CreateDir(dataDir + "LUNCache/");
      const std::string source =
          DatasetFolder(core, core.Dataset(), org, ApplicationCode) + "LUNCache/overridenow.txt";
      const std::string target = dataDir + "LUNCache/overridenow.txt";
      // A copy never replaces a file: an instance reopened after its first opening already holds it, and
      // trying again would fail every reopen.
      if (FileExists(source) && !FileExists(target) && !CopyFile(source, target))
        throw lu::exception("Failed to copy file. (Disk full?)");
    }
    const bool persisting = mode == cmEnvironment || (mode == cmWorkspace && core.Dataset().empty());
    const std::string overrideFile = dataDir + "LUNCache/overridenow.txt";
    if (overrideNow.Val() != 0) {
      SetOverrideDateTime(overrideNow);
      if (loadData == ldRefreshAndInvalidateLUNCaches && persisting) SaveOverrideNow(dataDir, overrideNow);
    } else if (FileExists(overrideFile)) {
      SetOverrideDateTime(StrToDateTime(FileToBytes(overrideFile)));
    } else {
      const TDateTime now = Now();
      SetOverrideDateTime(now);
      if (persisting) SaveOverrideNow(dataDir, now);
    }
  }

  profile.Next("Load cache");
  AttrCacheSize = 0;
  // The file is read only when asked for.
  if (loadData == ldLoadDataAndCache) LoadAttributeCache(cacheFile);

  if (!LoadsData(loadData)) {
    Opened = true;
    OpenTimingLine("Finished loading project and data", path);
    return;
  }
  std::vector<TTableDatasourceCommon*> sources;
  for (TTable* table : FMultiDataSet->GetTables())
    if (auto* source = dynamic_cast<TTableDatasourceCommon*>(table)) sources.push_back(source);
  for (TTableDatasourceCommon* table : sources)
    table->DeInitialize(loadData == ldRefreshAndInvalidateLUNCaches ? doInvalidateCache : doRefreshData,
                        "Open app, load data");
  OpenTimingLine("After DeInitialize tables", "");
  {
    // The tables over the authentication database load over one read-only connection.
    profile.Next("Load data from database tables");
    const TKeptOpenReadScope scope(core.SelectedAuthenticationDatabase());
    FMultiDataSet->LoadDataForDatabaseTables(true);
    OpenTimingLine("After loading data for database tables", "");
    profile.Next("Load favorites");
    if (const std::string user = core.UserId(); !user.empty() && user != "-1") Favorites.LoadFavorites();
    OpenTimingLine("After loading favorites", "");
  }
  Opened = true;
  profile.Next("Load datasource tables");
  UpdateFilterAttributes();
  OpenTimingLine("After UpdateStatesForCacheGeneration", "");
  InitializeDatasourceTablesByPriority(FMultiDataSet->GetTables());
  OpenTimingLine("After Initializing datasource tables", "");
  if (DatabaseOpen())
    Log("Warning: Initalizing tables/attributes caused to the database to be (re)opened unexpectedly.");
  OpenTimingLine("Finished loading project and data", path);
}

}  // namespace DudizezAzevoz
