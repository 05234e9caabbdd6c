#include "data/UTableDatasource.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UExceptions.h"
#include "core/UCore.h"
#include "datasources/UDatasourceFile.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/UModelContext.h"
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
  source->SetFilename("LUNCache/" + tableName + ".lun");
  return source;
}

// Writers of one cache file, in this process or another, take turns on its lock file. The lock
// ends with its holder however the holder ends.
std::unique_ptr<OSApi::TFileLock> LockCacheFile(const std::string& target) {
  std::unique_ptr<OSApi::TFileLock> lock = OSApi::TFileLock::Acquire(target + ".lock");
  if (!lock) throw FileError("Failed to lock the lun cache: " + target);
  return lock;
}

// Copies source to target unless target exists, so that a reader never meets a partly copied
// file: the copy is made under another name and moved into place when complete.
bool CopyIntoPlace(const std::string& source, const std::string& target) {
  if (!FileExists(source)) return false;
  const std::unique_ptr<OSApi::TFileLock> lock = LockCacheFile(target);
  const std::string staging = target + ".copying";
  DeleteFile(staging);
  const lu::on_leave dropStaging([&] { DeleteFile(staging); });
  return CopyFile(source, staging) && FlushFileToDisk(staging) && RenameFileNoReplace(staging, target);
}

TConfigurationMode ConfigurationModeOf(const TCore* core) { return core ? core->ConfigurationMode() : cmLegacy; }

}  // namespace

std::string TTableDatasourceCommon::CacheDir() {
  const IModelContext* application = lu::assert_not_null(ModelContext());
  if (!application->GetDataDir().empty()) return IncludeTrailingPathDelimiter(application->GetDataDir()) + "LUNCache/";
  return ExtractFilePath(application->GetFileName()) + "LUNCache/";
}

std::string TTableDatasourceCommon::SaveLunCache(const std::string& folder) {
  const IModelContext* application = lu::assert_not_null(ModelContext());
  if (ConfigurationModeOf(application->Core()) == cmInstance) return "not allowed for instances";
  LU_ASSERT_MSG(FData, "a table writes its cache only once it holds data");
  const std::string directory = IncludeTrailingPathDelimiter(folder);
  CreateDir(directory);
  const std::string target = directory + FName + ".lun";

  // The file is written whole under another name in the same folder, made durable, and renamed
  // over the old one: the rename replaces it in one step, so that a reader in another process
  // finds either the old or the new file, never none and never a part.
  const std::unique_ptr<OSApi::TFileLock> lock = LockCacheFile(target);
  const std::string staging = target + ".saving";
  const lu::on_leave dropStaging([&] { DeleteFile(staging); });
  FData->SaveNativeFile(staging);
  if (!FlushFileToDisk(staging)) throw FileError("Failed to flush the lun cache: " + staging);
  const TDateTime written = FileModificationTimeUtc(staging);
  if (std::rename(staging.c_str(), target.c_str()) != 0) return "rename";
  // A writer that does not take the lock may still have replaced the file meanwhile.
  if (FileModificationTimeUtc(target) != written) return "timestamp";
  FData->FStoredText = DataFingerprintHeader + DataFingerprintEntry(*CacheSource(FName), written);
  return {};
}

bool TTableDatasourceCommon::LoadFromCache() {
  LU_ASSERT_REPORT(!FLiveData, "!LiveData", __LINE__, "");
  const IModelContext* application = lu::assert_not_null(ModelContext());
  const TCore* core = application->Core();
  const TConfigurationMode mode = ConfigurationModeOf(core);
  const bool creatingInstance = mode == cmEnvironment && core->DataPathMode == dpmCreateInstanceFromDataset;
  const std::string cacheFile = CacheDir() + FName + ".lun";
  if (creatingInstance) {
    LU_ASSERT_REPORT(!core->Dataset().empty(), "!Core()->Dataset().empty()", __LINE__, "");
    std::string datasetFolder = core->ConfigRoot() + "datax/_datasets/" + core->Dataset() + "/" +
                                core->OrganizationCode() + "/";
    if (FileExists(datasetFolder + "../usemodcodes.marker")) datasetFolder += application->GetApplicationCode() + "/";
    datasetFolder += "LUNCache/";
    CreateDir(CacheDir());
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
      FileExists(IncludeTrailingPathDelimiter(application->GetDataDir()) + "../orgunion.marker")) {
    return LoadDataFromSharedDataRootMerged();
  }
  return LoadFromDatasource(*CacheSource(FName), dsCacheDataDir);
}

}  // namespace DudizezAzevoz
