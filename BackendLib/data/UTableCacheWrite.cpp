#include "data/UTableCacheWrite.h"

#include "SysUtils.h"
#include "UExceptions.h"
#include "data/UTableDatasource.h"
#include "lu/on_leave.h"
#include "osapi/OSApi.h"
#include "osapi/OSFileLock.h"
#include "tables/UVisualizationDataSet.h"

#include <cstdio>

namespace DudizezAzevoz {

std::unique_ptr<OSApi::TFileLock> LockCacheFile(const std::string& target) {
  std::unique_ptr<OSApi::TFileLock> lock = OSApi::TFileLock::Acquire(target + ".lock");
  if (!lock) throw FileError("Failed to lock the lun cache: " + target);
  return lock;
}

// The staging file lies beside the target, so the rename never crosses file systems; it replaces the
// old file in one step (POSIX rename), so a reader in another process meets either the old or the new
// file, never none, and the lock keeps two writers of this program apart.
TCacheWriteResult WriteCacheFile(TVisualizationDataSet& data, const std::string& target) {
  const std::unique_ptr<OSApi::TFileLock> lock = LockCacheFile(target);
  const std::string staging = target + ".saving";
  const lu::on_leave dropStaging([&] { DeleteFile(staging); });
  data.SaveNativeFile(staging);
  if (!FlushFileToDisk(staging)) throw FileError("Failed to flush the lun cache: " + staging);
  const TDateTime written = FileModificationTimeUtc(staging);
  if (std::rename(staging.c_str(), target.c_str()) != 0) return {"rename", TDateTime(0)};
  // A writer that does not take the lock may still have replaced the file meanwhile.
  if (FileModificationTimeUtc(target) != written) return {"timestamp", TDateTime(0)};
  return {{}, written};
}

}  // namespace DudizezAzevoz
