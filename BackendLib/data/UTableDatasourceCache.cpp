/*
 * Writes a table's data set to its native cache file and reads such files back. After a successful
 * write the data set in memory is stamped with a fingerprint of the file. Reading treats the file
 * as an ordinary data source and goes through LoadFromDatasource; while an instance is being
 * created from a dataset, the file is first copied in from there. Reading works only while
 * CacheDir and CacheSource name the same file.
 */
#include "data/UTableDatasource.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "core/UCore.h"
#include "data/UTableCacheWrite.h"
#include "datasources/UDatasourceFile.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "osapi/OSApi.h"
#include "osapi/OSFileLock.h"
#include "tables/UVisualizationDataSet.h"

#include <cstdio>
#include <memory>
#include <string>

namespace DudizezAzevoz {

namespace {

// The cache file as a data source: its name relative to the application's data folder.
std::unique_ptr<TDatasourceNativeFile> CacheSource(const std::string& tableName) {
  auto source = std::make_unique<TDatasourceNativeFile>();
  // Resolved against dsCacheDataDir this must equal CacheDir() plus the file name: with data
  // folder /srv/app and table Sales, both give /srv/app/LUNCache/Sales.lun.
  source->SetFilename("LUNCache/" + tableName + ".lun");
  return source;
}

// Copies source to target unless target exists, so that a reader never meets a partly copied
// file: the copy is made under another name and moved into place when complete.
bool CopyIntoPlace(const std::string& source, const std::string& target) {
  if (!FileExists(source)) return false;
  const std::unique_ptr<OSApi::TFileLock> lock = LockCacheFile(target);
  const std::string staging = target + ".copying";
  DeleteFile(staging);
  // Declared after the lock, so the staging file is removed while the lock is still held.
  const lu::on_leave dropStaging([&] { DeleteFile(staging); });
  // The flush comes before the rename, so that the final name is not given to bytes that have yet
  // to reach the disk.
  return CopyFile(source, staging) && FlushFileToDisk(staging) && RenameFileNoReplace(staging, target);
}

// Without a core the mode is cmLegacy, so a successful test for another mode also proves that the
// core exists.
TConfigurationMode ConfigurationModeOf(const TCore* core) { return core ? core->ConfigurationMode() : cmLegacy; }

}  // namespace

std::string TTableDatasourceCommon::CacheDir() {
  const IModelSettings* applicationSettings = lu::assert_not_null(ModelSettings());
  if (!applicationSettings->GetDataDir().empty())
    return IncludeTrailingPathDelimiter(applicationSettings->GetDataDir()) + "LUNCache/";
  return ExtractFilePath(applicationSettings->GetFileName()) + "LUNCache/";
}

std::string TTableDatasourceCommon::SaveLunCache(const std::string& folder) {
  const IModelSession* applicationSession = lu::assert_not_null(ModelSession());
  if (ConfigurationModeOf(applicationSession->Core()) == cmInstance) return "not allowed for instances";
  LU_ASSERT_MSG(FData, "a table writes its cache only once it holds data");
  const std::string directory = IncludeTrailingPathDelimiter(folder);
  CreateDir(directory);
  const std::string target = directory + FName + ".lun";
  const TCacheWriteResult result = WriteCacheFile(*FData, target);
  if (!result.Status.empty()) return result.Status;
  // LoadFromDatasource compares this text to decide whether a file must be read again. A failed
  // write returns before this line and leaves the old text.
  FData->FStoredText = DataFingerprintHeader + DataFingerprintEntry(*CacheSource(FName), result.Written);
  return {};
}

bool TTableDatasourceCommon::LoadFromCache() {
  LU_ASSERT_REPORT(!FLiveData, "!LiveData", __LINE__, "");
  const IModelSession* applicationSession = lu::assert_not_null(ModelSession());
  const IModelSettings* applicationSettings = lu::assert_not_null(ModelSettings());
  const TCore* core = applicationSession->Core();
  const TConfigurationMode mode = ConfigurationModeOf(core);
  const bool creatingInstance = mode == cmEnvironment && core->DataPathMode == dpmCreateInstanceFromDataset;
  const std::string cacheFile = CacheDir() + FName + ".lun";
  if (creatingInstance) {
    LU_ASSERT_REPORT(!core->Dataset().empty(), "!Core()->Dataset().empty()", __LINE__, "");
    // With datasets path /d/, dataset d1 and organisation o1 the folder is /d/d1/o1/ and the
    // marker is sought in /d/d1/. If it is there, application code app gives
    // /d/d1/o1/app/LUNCache/.
    std::string datasetFolder = core->DatasetsPath() + core->Dataset() + "/" + core->OrganizationCode() + "/";
    if (FileExists(datasetFolder + "../usemodcodes.marker"))
      datasetFolder += applicationSettings->GetApplicationCode() + "/";
    datasetFolder += "LUNCache/";
    CreateDir(CacheDir());
    // A false result is only logged; the existence check below decides whether the load goes on.
    if (!CopyIntoPlace(datasetFolder + FName + ".lun", cacheFile))
      Log("Error: Data missing in dataset: " + FName + ".");
  }
  if (!FileExists(cacheFile)) {
    Log("Error: no cached data found for: " + FName + ".");
    return false;
  }
  LU_ASSERT_REPORT(mode != cmEnvironment || creatingInstance,
                   "Core()->ConfigurationMode() != cmEnvironment || Core()->DataPathMode == dpmCreateInstanceFromDataset",
                   __LINE__, "");
  if (!OrganizationUnionExpr.IsEmpty() && mode == cmWorkspace && !core->Dataset().empty() &&
      FileExists(IncludeTrailingPathDelimiter(applicationSettings->GetDataDir()) + "../orgunion.marker")) {
    return LoadDataFromSharedDataRootMerged();
  }
  return LoadFromDatasource(*CacheSource(FName), dsCacheDataDir);
}

}  // namespace DudizezAzevoz
