/*
 * Loads a table's data set from its sources or its native cache, holds it as the table's current
 * data and rewrites the cache after a forced reload. LoadData hands over to
 * LoadThroughCacheOrSources, where live or force-reloaded tables go to their sources and the
 * others read just the cache. LoadFromDatasources compares a fingerprint of settings and file
 * times with the one kept in the data set, and on a match reads nothing; otherwise new data goes
 * in through SetDataSet. FForceReload, set when a cache is invalidated, steers the next load, and
 * FLoadingForUse keeps LoadData from creating attributes.
 */
#include "data/UTableDatasource.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UStreams.h"
#include "UTextHelpers.h"
#include "core/UCore.h"
#include "core/UCoreRunContext.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "datasources/UDatasource.h"
#include "datasources/UDatasourceFactory.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UCommandLineParams.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"

#include <sys/stat.h>

#include <cmath>
#include <exception>
#include <utility>

namespace DudizezAzevoz {

namespace {

TExpressionString NewOrganizationUnionExpr() {
  return TExpressionString(TExpressionStringSettings(eslList, ertAny, {}, genHTML), std::string());
}

// An empty folder stays empty: adding the slash would turn "no folder" into the file system root.
// A closing backslash counts as a separator too.
std::string WithTrailingSlash(const std::string& folder) {
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
  return folder + "/";
}

}  // namespace

// The version information goes into the document first, because the TLoadSave it returns is what
// the source then writes itself with. The mode is passed on through it, so a text for hashing and
// one for saving can differ.
std::string ToXMLText(TDatasource& source, TLoadSaveEnum mode) {
  TBXMLDocument document;
  const TBXMLNodePtr root = document.DocumentElementByName("root");
  const TLoadSave ls = WriteVersionInfo(document, mode);
  source.tofromXML(ls, root);
  TStringStream stream;
  WriteBXMLJSON(stream, root);
  return stream.Data();
}

// One line per source: a change of its settings or of its file time, down to the millisecond,
// gives another text and so a mismatch in LoadFromDatasources. The fixed "en" keeps the text
// independent of the user's language.
std::string DataFingerprintEntry(TDatasource& source, TDateTime modifiedUtc) {
  return ToXMLText(source, lseSaveForHash) + "|" + FormatDateTime(modifiedUtc, "yyyy-mm-dd hh:nn:ss.zzz", "en") + "\n";
}

// Answers 0 for an empty path, a failed stat or a directory, and callers take 0 as "no file".
// Otherwise the time becomes days since the TDateTime epoch: 129600 seconds are 129600000 ms,
// which is 1.5 days, plus 25569 gives 25570.5, noon on the second day of 1970. Parts of a
// millisecond are cut off.
TDateTime FileModificationTimeUtc(const std::string& path) {
  struct stat status {};
  if (path.empty() || stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) return 0;
  const int64_t milliseconds = int64_t{status.st_mtim.tv_sec} * 1000 + status.st_mtim.tv_nsec / 1000000;
  return static_cast<double>(milliseconds) / MSecsPerDay + UnixDateDelta;
}

// --- TTableDataSet ---

TTableDataSet::TTableDataSet() = default;
TTableDataSet::~TTableDataSet() = default;

// A load that returns false is only remembered at first: the base class still initializes the
// table with whatever data set is there, and the exception follows after that. An exception from
// the load itself skips the base step.
void TTableDataSet::DoInitializeTable(TReloadOption option) {
  bool failed = false;
  if (!dataLoaded() || option == roForce) failed = !LoadDataForUse();
  TTable::DoInitializeTable(option);
  if (failed) throw lu::exception("Failed to load data.");
}

// Loading starts from a fresh data set so that nothing of the old one mixes in; saving without
// data writes an empty one. The base part comes first in both directions, as the stream must be
// read in the order it was written.
void TTableDataSet::tofromCache(const TLoadSave& ToFrom, TStream& stream) {
  TTable::tofromCache(ToFrom, stream);
  if (ToFrom.isLoading() || !FData) FData = std::make_unique<TVisualizationDataSet>();
  FData->tofromNativeFile(ToFrom, stream);
}

void TTableDataSet::InitializeForConstRead() const { const_cast<TTableDataSet*>(this)->Initialize(); }

int32_t TTableDataSet::DataCount() const {
  // While the table initializes, its loaded data already answers: the attributes it relinks ask.
  if (!FInitializing) InitializeForConstRead();
  // In a reference cycle the count does not depend on the data: one record for a global table,
  // none for others.
  if (FCircularReferenceDetected) return IsGlobal() ? 1 : 0;
  return FData ? FData->FRecordCount : 0;
}

// Loads on first use and drops the result, so a load that returns false goes unreported here; the
// assertion only demands that a data set exists. The reference ends with the next SetDataSet,
// which frees the object behind it.
TVisualizationDataSet& TTableDataSet::Data() {
  if (!dataLoaded()) static_cast<void>(LoadDataForUse());
  LU_ASSERT(FData != nullptr);
  return *FData;
}

// The flag makes TTableDatasourceCommon::LoadData skip CreateAttributesForNewColumns. Its former
// value is put back, not false, so a nested call does not clear it for the outer one, and an
// exception restores it too.
bool TTableDataSet::LoadDataForUse() {
  const bool outer = std::exchange(FLoadingForUse, true);
  const lu::on_leave restore([this, outer] { FLoadingForUse = outer; });
  return LoadData();
}

// An unknown column gives the default hash instead of an error. Blanks around the name are
// ignored.
THash128 TTableDataSet::ColumnHash(const std::string& columnName) {
  Initialize();
  TDataSetColumn* column = Data().FindAttributeValues(Trim(columnName));
  if (!column) return THash128();
  const std::string key = column->Values.ValuesHash();
  return HashBytes(key.data(), static_cast<int32_t>(key.size()));
}

std::vector<std::string> TTableDataSet::ColumnNames() {
  std::vector<std::string> names;
  for (const auto& column : Data().FColumns) names.push_back(column->Name);
  return names;
}

// Only attributes that are saved in the application claim their column; a column used just by
// other attributes still counts as unmapped. Names are removed by exact match, including case.
std::set<std::string> TTableDataSet::UnmappedColumnNames() {
  std::set<std::string> names;
  for (const auto& column : Data().FColumns) names.insert(column->Name);
  for (const auto& item : FAttributeArray) {
    const auto* attribute = dynamic_cast<const TAttributeDatasource*>(item.get());
    if (attribute && attribute->SaveInApplication()) names.erase(attribute->FInputDataAttribute);
  }
  return names;
}

// Takes ownership of the new data set. The attributes are deinitialized first, while FData still
// is the old one.
void TTableDataSet::SetDataSet(std::unique_ptr<TVisualizationDataSet> dataSet) {
  DeInitialize(doAttributes, "Set dataset");
  // The old data set goes only after the new one is in place: nothing reads a freed one meanwhile.
  std::unique_ptr<TVisualizationDataSet> old = std::exchange(FData, std::move(dataSet));
  old.reset();
}

void TTableDataSet::SetDataTimestamp(TDateTime value) {
  // The years 1 to 9999, the range a date-time text can show.
  LU_ASSERT_MSG(std::isfinite(value.Val()) && value.Val() > -693594.0 && value.Val() < 2958466.0,
                "The data time stamp must be a date and time.");
  FDataTimestamp = value;
}

// Returns before UnmappedColumnNames when nothing is loaded, since that would start a load through
// Data(). An exception in the middle of the loop leaves the attributes added so far in the table.
void TTableDataSet::CreateAttributesForNewColumns() {
  if (!dataLoaded()) return;
  const IModelSettings* applicationSettings = ModelSettings();
  for (const std::string& name : UnmappedColumnNames()) {
    TDataSetColumn* column = FData->FindAttributeValues(name);
    if (!column) continue;
    // The type has to be detected before the check, the format settings and the input type below
    // read it from the column.
    column->DetectType();
    if (column->DataType.ToInt() > atDuration) throw lu::exception("Invalid type.");
    auto attribute = std::make_unique<TAttributeDatasource>(this);
    attribute->SetUID(TUID::CreateUnique());
    attribute->FAvailability =
        applicationSettings && applicationSettings->GetNewAttributesPrivate() ? aaPrivate : aaPublic;
    // This keeps the column's exact name, which UnmappedColumnNames compares; only the attribute's
    // own name is turned into a valid identifier, and the display name stays as the column has it.
    attribute->FInputDataAttribute = name;
    attribute->SetName(MakeValidIdentifier(name, false, false, false));
    attribute->FDisplayName = name;
    attribute->FFormatSettings.CopySettingsFrom(column->FormatSettings, 2);
    const TInputDataType inputType = InputDataTypeOfColumnType(column->DataType);
    attribute->FInputDataType = inputType;
    attribute->SetDataType(DataTypeOfInputDataType(inputType));
    AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
  }
}

// --- TTableDatasourceCommon ---

TTableDatasourceCommon::TTableDatasourceCommon() : OrganizationUnionExpr(NewOrganizationUnionExpr()) {}
TTableDatasourceCommon::~TTableDatasourceCommon() = default;

void TTableDatasourceCommon::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTable::tofromXML(ToFrom, node);
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorLiveDataKey)) {
    ToFrom.tofromBool(node, FLiveData, "LiveData", true);
  } else {
    // Files from before the LiveData key hold the opposite flag: CacheToLUN true is read as
    // FLiveData false. When the key is missing the table becomes live, the same default as in the
    // newer form. Saving writes LiveData only.
    bool cacheToLun = false;
    ToFrom.tofromBool(node, cacheToLun, "CacheToLUN", false);
    FLiveData = !cacheToLun;
  }
  ToFrom.tofromExpressionString(node, OrganizationUnionExpr, "OrganizationUnionExpr", "");
  ToFrom.tofromStringSetting(node, ShareId, "ShareId", "");
  ToFrom.tofromDouble(node, QueryPriority, "QueryPriority", 0);
  ToFrom.tofromBool(node, AddOrganizationCodeAttr, "AddOrganizationCodeAttr", false);
}

// Refuses only for an initialized live table, other than the authentication database, while the
// model skips external data, so that the data it holds is kept. Invalidating the cache of a
// non-live table also sets FForceReload, which sends the next load to the sources and then has the
// cache rewritten.
bool TTableDatasourceCommon::AcceptDeInitialize(TDeinitOption option) {
  if (option == doInvalidateCache && !FLiveData) FForceReload = true;
  const IModelReader* applicationReader = ModelReader();
  const bool overAuthenticationDatabase = dynamic_cast<const TTableAuthenticationDatabase*>(this) != nullptr;
  return !(FInitialized && FLiveData && !overAuthenticationDatabase && applicationReader &&
           applicationReader->SkipsExternalData());
}

std::string TTableDatasourceCommon::ScopeRootPath(TDSTableScope scope) const {
  const IModelSettings* settings = ModelSettings();
  const IModelSession* session = ModelSession();
  const TCore* core = session ? session->Core() : nullptr;
  const std::string dataDir = settings ? settings->GetDataDir() : std::string();
  switch (scope.ToInt()) {
    case dsNone:
      if (dataDir.empty()) return settings ? ExtractFilePath(settings->GetFileName()) : std::string();
      return WithTrailingSlash(dataDir);
    case dsApplicationBackwardCompat:
      throw lu::exception(
          "The 'Project' datasource scope is no longer supported, use 'Workspace' with a path relative to the "
          "workspace root instead.");
    case dsServer:
      return core ? core->ServerDataPath() : std::string();
    case dsWorkspace:
      return core ? core->ApplicationsRoot() : std::string();
    case dsCacheDataDir:
      // The native cache lives beside the application file when there is no data folder (CacheDir).
      if (dataDir.empty()) return settings ? ExtractFilePath(settings->GetFileName()) : std::string();
      // The closing slash matters to LoadFromDatasources, which tests the end of this root and
      // appends "../" to it.
      return WithTrailingSlash(dataDir);
    default:
      throw lu::exception("internal error");
  }
}

bool TTableDatasourceCommon::LoadFromDatasource(TDatasource& source, TDSTableScope scope) {
  return LoadFromDatasources({&source}, scope, false);
}

// Works in steps: settle the root folder, build the fingerprint, return early on a match, read
// every source, then install the result. An early return leaves the data set and its time stamp as
// they were.
bool TTableDatasourceCommon::LoadFromDatasources(const std::vector<TDatasource*>& sources, TDSTableScope Scope,
                                                 bool IsForOrganizationUnion) {
  std::string root = ScopeRootPath(Scope);
  TDateTime minimumTime = 0;
  const IModelSession* application = ModelSession();
  const TCore* core = application ? application->Core() : nullptr;
  if (IsForOrganizationUnion) {
    LU_ASSERT_REPORT(Scope == dsCacheDataDir, "Scope == dsCacheDataDir", __LINE__,
                     "Need dsCacheDataDir scope for OrganizationUnion");
    // Without a core the mode counts as legacy and throws, so the cases below can use core
    // unchecked.
    switch (core ? core->ConfigurationMode() : cmLegacy) {
      case cmLegacy:
        throw lu::exception("OrganizationUnion not supported in legacy configuration");
      case cmWorkspace:
        // The root must be the user's own organization folder before the step up: with the code
        // folder "a", ".../a/" becomes ".../a/../", the folder that holds the organizations side
        // by side. From another folder the step would end in the wrong place.
        if (!root.ends_with("/" + core->UserOrganizationCodeDir() + "/")) {
          throw lu::exception("invalid organization directory.");
        }
        root += "../";
        break;
      case cmEnvironment: {
        root = core->DataRoot(ShareId);
        const int32_t hours = core->SharedDataMaxAgeHours();
        // TDateTime counts days, so 36 hours are 1.5. With zero or negative hours minimumTime
        // stays 0, which means no age limit.
        if (hours > 0) minimumTime = NowUtc() - hours / 24.0;
        break;
      }
      case cmInstance:
        throw lu::exception("cmInstance: IsForOrganizationUnion should be handled during cache generation already.");
    }
  }

  std::string fingerprint = DataFingerprintHeader;
  bool allPresent = true;
  // Resolved once: a refused name is logged once, not at every step.
  std::vector<std::string> paths;
  for (TDatasource* source : sources) paths.push_back(source->ResolvePath(root));
  for (size_t i = 0; i < sources.size(); ++i) {
    TDatasource* source = sources[i];
    const TDateTime time = FileModificationTimeUtc(paths[i]);
    // A source without a file time adds no entry and rules out a match, so it is read on each
    // call. Once its file appears, the longer fingerprint differs from the stored one.
    if (time == 0) {
      allPresent = false;
      continue;
    }
    if (minimumTime != 0 && minimumTime > time) {
      throw lu::exception("OrganizationUnion lun too old: " + FName +
                          ". Increasing the 'SharedDataMaxAgeHours' may solve this.");
    }
    fingerprint += DataFingerprintEntry(*source, time);
  }
  if (allPresent && FData) {
    const bool match = FData->FStoredText == fingerprint;
    std::string line = match ? "MATCH" : "MISS ";
    line += " timestamp info for ";
    line += FName;
    LogAttr(line);
    if (match) return true;
  }

  const TCoreRunContext run(core);
  const bool dataServer = core && core->ApplType() == atDataServer;
  bool success = true;
  TDateTime dataTime = 0;
  std::vector<std::unique_ptr<TVisualizationDataSet>> loaded;
  for (size_t i = 0; i < sources.size(); ++i) {
    TDatasource* source = sources[i];
    loaded.push_back(std::make_unique<TVisualizationDataSet>());
    TVisualizationDataSet& set = *loaded.back();
    const std::string& path = paths[i];
    if (path.ends_with("/-") && !dataServer) {
      throw lu::exception("reading standard input ('-') only allowed for dataservers.");
    }
    // A source that fails does not end the loop: the rest are still read, and the failure is dealt
    // with after the result is in place.
    const bool ok = set.LoadData(run, root, *source, FName);
    success = success && ok;
    LogAttr("LDFI " + std::string(ok ? "1" : "0") + " " + FName + " *:/" + source->SourceName());
    TDateTime time = FileModificationTimeUtc(path);
    // A source without a file time counts as read now. The table's time stamp is the newest of all
    // sources.
    if (time == 0) time = NowUtc();
    if (time > dataTime) dataTime = time;
    if (ok && AddOrganizationCodeAttr) set.AddOrganizationCodeColumn();
  }

  std::unique_ptr<TVisualizationDataSet> result;
  // A single set is moved without copying; the parts of several stay alive in loaded until
  // Concatenate is done.
  if (loaded.size() == 1) {
    result = std::move(loaded.front());
  } else {
    result = std::make_unique<TVisualizationDataSet>();
    std::vector<const TVisualizationDataSet*> parts;
    for (const auto& set : loaded) parts.push_back(set.get());
    result->Concatenate(parts);
  }
  // This fingerprint was taken before the reading, so a file changed during the read has a newer
  // time at the next call and is read again.
  result->FStoredText = fingerprint;
  SetDataSet(std::move(result));
  SetDataTimestamp(dataTime);

  // Only a super administrator in designer mode gets a logged error and a false result, with the
  // table open on what could be read; for others the load ends in an exception.
  if (!success) {
    if (core && core->DesignerMode && core->UserIsSuperAdmin()) {
      Log("Error: Correct the datasource settings for this application to work. (" + FName + ").");
    } else {
      throw lu::exception("Data for table " + FName + " not found.");
    }
  }
  return success;
}

// A data set must be present. A table marked as global is forced to one record whatever was
// loaded, even nothing, so DataCount answers 1 for it.
void TTableDatasourceCommon::CheckGlobalRecordCount() {
  LU_ASSERT_REPORT(dataLoaded(), "dataLoaded()", __LINE__, "");
  if (FMayBeGlobal && FData->FRecordCount != 1) {
    Log("Error: " + FName + ": Marked table as 'global' but recordcount == " + std::to_string(FData->FRecordCount) +
        ".");
    FData->FRecordCount = 1;
  }
}

std::set<std::string> TTableDatasourceCommon::GetNewColumnNames() { return UnmappedColumnNames(); }

// A live table may load only while the model allows external data; the authentication database is
// exempt. New columns become attributes only when the load was not started through LoadDataForUse.
bool TTableDatasourceCommon::LoadData() {
  const IModelReader* application = ModelReader();
  if (!dynamic_cast<const TTableAuthenticationDatabase*>(this) && FLiveData && application) {
    LU_ASSERT_REPORT(application->AllowsExternalData(), "Application()->ExternalDataLoadStrategy == edlsAllow",
                     __LINE__, "");
  }
  bool success = false;
  try {
    success = LoadThroughCacheOrSources();
  } catch (...) {
    // A failed load never leaves the table without a data set; the exception goes on to the caller.
    SetDataSet(std::make_unique<TVisualizationDataSet>());
    // This needs the empty data set put in place just before, as it asserts that data is loaded.
    CheckGlobalRecordCount();
    throw;
  }
  CheckGlobalRecordCount();
  if (!FLoadingForUse) CreateAttributesForNewColumns();
  return success;
}

bool TTableDatasourceCommon::LoadThroughCacheOrSources() {
  bool success = false;
  FReadOwnSources = false;
  // A table that is not live and not being reloaded never falls back to its sources: a cache that
  // cannot be read gives an empty data set and false.
  if (!FLiveData && !FForceReload) {
    success = LoadFromCache();
    if (!success) SetDataSet(std::make_unique<TVisualizationDataSet>());
    return success;
  }

  // The copy decides below whether the cache is rewritten. The member is cleared however the
  // function ends, so an invalidated cache forces one attempt and not a new one at every load.
  const bool forceReload = FForceReload;
  const lu::on_leave clearForceReload([this] { FForceReload = false; });
  std::vector<std::string> codes;
  SkipLoadData = false;
  bool ownSources = false;
  try {
    if (UsesSharedData()) {
      success = LoadDataFromSharedDataRootMerged();
    } else {
      codes = OrganizationUnionCodes();
      const IModelSettings* application = ModelSettings();
      // With organization codes and own data switched off nothing is read here, yet it counts as
      // success, so that RefreshCache goes on to fetch the organizations' data.
      if (!codes.empty() && application && !application->GetLoadOwnData()) {
        SkipLoadData = true;
        success = true;
      } else {
        success = LoadDataFromSource();
        ownSources = success;
      }
    }
    const IModelSession* application = ModelSession();
    const TCore* core = application ? application->Core() : nullptr;
    // Codes are used in one data path mode only. Clearing them makes RefreshCache write to the
    // table's own cache folder, and a code list that is left implies a core.
    if (!codes.empty() && (!core || core->DataPathMode != dpmLoadAndMergeDataAndCreateCache)) {
      Log("Warning: ignoring orgunioncodes.");
      codes.clear();
    }
  } catch (const std::exception& e) {
    Log("Error: " + FName + ": Failed to load data: " + e.what());
    success = false;
  }

  // RefreshCache may turn success to false when the merge fails, which leads into the fallback
  // below, so this must come before it.
  if (!FLiveData && forceReload && success) RefreshCache(codes, success);

  if (!success) {
    const IModelSession* applicationSession = ModelSession();
    const TCore* core = applicationSession ? applicationSession->Core() : nullptr;
    const bool environment = core && core->ConfigurationMode() == cmEnvironment;
    // The fallback to the old cache is closed to live tables and to the environment configuration.
    // Where the cache is read, success still stays false, so the caller learns that the reload
    // failed although the table has data.
    if (FLiveData || environment || !LoadFromCache()) SetDataSet(std::make_unique<TVisualizationDataSet>());
  }
  // Own sources skipped for organisations' data that no merge delivered: the table still holds a data set.
  if (!FData) SetDataSet(std::make_unique<TVisualizationDataSet>());
  // With organisation codes the refresh replaced the own data by the organisations' union.
  FReadOwnSources = ownSources && success && codes.empty();
  return success;
}

// With codes this takes two writes: the own data goes to the organization's folder under the
// shared root, then the merged data of all codes is loaded and written to the table's own cache.
// Without codes the first write goes straight to that cache.
void TTableDatasourceCommon::RefreshCache(const std::vector<std::string>& codes, bool& success) {
  LU_ASSERT_REPORT(FData || SkipLoadData, "FData || SkipLoadData", __LINE__, "");
  const IModelSession* applicationSession = ModelSession();
  const IModelSettings* applicationSettings = ModelSettings();
  const TCore* core = applicationSession ? applicationSession->Core() : nullptr;
  std::string target;
  if (codes.empty()) {
    target = CacheDir();
  } else {
    LU_ASSERT(core != nullptr);
    target = core->DataRoot(ShareId) + SharedDataPath(core->UserOrganizationCodeDir());
  }
  // A workspace opened with a dataset writes to a local LUNCache folder instead, replacing either
  // target chosen above, so the dataset itself is left as it was.
  if (core && core->ConfigurationMode() == cmWorkspace && core->ApplType() != atDataServer &&
      !core->Dataset().empty()) {
    target = WithTrailingSlash(applicationSettings->GetWorkspaceDataDir()) + "LUNCache/";
    Log("Warning: Table '" + FName + "' has been reloaded/updated locally. The loaded dataset '" + core->Dataset() +
        "' has not been updated. Use 'Export input dataset' to save a new dataset.");
  }
  // The write ends before the table is usable: its exception fails the load, the column of
  // organisation codes follows only a written file, and its status is logged here.
  std::string status;
  // With SkipLoadData there is no own data to write; the status stays empty and the merge below
  // still runs.
  if (!SkipLoadData) status = SaveLunCache(target);
  if (status.empty()) {
    if (!codes.empty()) {
      try {
        LoadDataFromSharedDataRootMergedScheduled(codes);
        status = SaveLunCache(CacheDir());
        success = true;
      } catch (const std::exception& e) {
        Log("Error: " + FName + ": Failed to load shared data: " + e.what());
        // The caller sees this through the reference and falls back to the old cache or an empty
        // data set.
        success = false;
      }
    } else if (AddOrganizationCodeAttr && FData) {
      FData->AddOrganizationCodeColumn();
    }
  }
  // A failed write is only logged: success keeps its value, and the table goes on with the data it
  // has in memory.
  if (!status.empty()) Log("Error: Failed to update the lun cache (" + status + ").");
}

}  // namespace DudizezAzevoz
