/*
 * Writes an opened application's attribute cache to a temporary file and commits it under its
 * final name once everything has succeeded. Before saving it warns about low disk space, and after
 * saving it tests the invariant attributes; both only log, so neither stops the save. The volume
 * figures come from a replaceable function, an environment variable or Qt, in that order. A run
 * that writes no cache file uses the table initialisation on its own.
 */
#include "dataserver/UCacheSave.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "core/UCore.h"
#include "data/UDataCache.h"
#include "data/UTableDatasource.h"
#include "database/UResourcesLock.h"
#include "dataserver/UDataServer.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/UWriteCacheFileStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <QStorageInfo>
#include <QString>

#include <cstdlib>
#include <mutex>
#include <string_view>
#include <utility>

namespace DudizezAzevoz {
namespace {

// Guards VolumeSpaceOverride, for replacing it as well as for calling it.
std::mutex VolumeSpaceMutex;
TVolumeSpaceFunction VolumeSpaceOverride;

// What a test stands for the installation's volume with: "<available bytes>,<free bytes>" in
// LUMORA_TEST_VOLUME_SPACE, so that a test's result does not depend on how full the machine's disk
// is. Unset or not two numbers: none.
std::optional<TVolumeSpace> TestVolumeSpace() {
  const char* value = std::getenv("LUMORA_TEST_VOLUME_SPACE");
  if (value == nullptr) return std::nullopt;
  const std::string_view text(value);
  const size_t comma = text.find(',');
  TVolumeSpace space;
  // "100,200" gives 100 bytes available and 200 free. A missing comma or an unreadable number
  // drops the whole value, so the caller falls back to the system's figures.
  if (comma == std::string_view::npos || !TryStrToInt64(text.substr(0, comma), space.Available) ||
      !TryStrToInt64(text.substr(comma + 1), space.Free))
    return std::nullopt;
  return space;
}

std::optional<TVolumeSpace> SystemVolumeSpace(const std::string& folder) {
  const QStorageInfo info(QString::fromStdString(folder));
  if (!info.isValid() || !info.isReady()) return std::nullopt;
  return TVolumeSpace{info.bytesAvailable(), info.bytesFree()};
}

}  // namespace

TVolumeSpaceFunction SetVolumeSpaceFunction(TVolumeSpaceFunction function) {
  const std::lock_guard lock(VolumeSpaceMutex);
  // The swap leaves the previous function in the parameter, which is returned so that a caller can
  // put it back later.
  std::swap(VolumeSpaceOverride, function);
  return function;
}

std::optional<TVolumeSpace> VolumeSpaceOf(const std::string& folder) {
  {
    const std::lock_guard lock(VolumeSpaceMutex);
    // The function runs while the mutex is held, so it must not call VolumeSpaceOf or
    // SetVolumeSpaceFunction itself: the mutex is not recursive.
    if (VolumeSpaceOverride) return VolumeSpaceOverride(folder);
  }
  if (const std::optional<TVolumeSpace> space = TestVolumeSpace()) return space;
  return SystemVolumeSpace(folder);
}

// Divides by 2 to the power of 30, so 34359738368 bytes are shown as "32GiB".
std::string BytesToGiBText(int64_t bytes) {
  return FloatToStrSep(static_cast<double>(bytes) / 1073741824.0, 0, 2, StandardFormatSettings.DecimalSeparator(),
                       "") +
         "GiB";
}

void CheckInstallationDiskSpace() {
  const std::string path = GetInstallDir();
  const std::optional<TVolumeSpace> space = VolumeSpaceOf(path);
  // An unknown volume stays silent, and exactly LowDiskSpaceBytes available is still enough.
  if (!space || space->Available >= LowDiskSpaceBytes) return;
  Log("Warning: Low disk space at installation path '" + path + "': only " + BytesToGiBText(space->Available) +
      " available (out of " + BytesToGiBText(space->Free) + " free). Please ensure at least " +
      BytesToGiBText(LowDiskSpaceBytes) + " disk space is available.");
}

bool InvariantHolds(TAttributeExpression& attribute) {
  if (!attribute.Initialized()) attribute.Initialize();
  if (!attribute.Initialized()) return true;
  // The count is tested first, so index 0 is read only when there is one value. The frequency
  // catches records without it: 499 of 500 fails.
  return attribute.DataType() == adtBoolean && attribute.UniqueValueCount() == 1 && attribute.NumericValue(0) == 1.0 &&
         attribute.UniqueValueFrequency(0) == attribute.Table()->DataCount();
}

void InitializeDatasourceTables(TApplication& application) {
  const TConsoleTimingScope scope("Initializing datasources.");
  for (TTable* table : application.MultiDataSet().GetTables())
    if (dynamic_cast<TTableDatasourceCommon*>(table) && !table->Initialized()) table->Initialize();
}

// Takes ownership of the application, which must not be null, and destroys it before the file is
// finished.
void TDataServer::SaveCache(TCore& core, std::unique_ptr<TApplication> application) {
  CheckInstallationDiskSpace();
  // One unit of "cache" over every process: the saves, CPU-heavy as they are, share the machine.
  const std::unique_ptr<TResourcesLock> lock = TResourcesLock::LockResources(core, "cache=1", "Cache");
  // The stream below writes into this writer's temporary file. An exception before Commit leaves
  // the save uncommitted.
  TWriteCacheFileStream writer(application->CacheFileName);
  TMappableWriteStream stream(writer.TempFilename(), TMappableWriteStream::TExistingEmptyFile{});
  {
    const TConsoleTimingScope scope("Initializing attributes/Saving Cache");
    application->DataCache->SaveToStream(application->MultiDataSet(), stream, true);
  }
  {
    const TConsoleTimingScope scope("Testing invariants");
    // Attributes that are no expressions or have another invariant type are skipped. A failed
    // invariant is logged and the cache is still committed.
    for (TTable* table : application->MultiDataSet().GetTables()) {
      for (int32_t i = 0; i < table->AttributeCount(); ++i) {
        auto* attribute = dynamic_cast<TAttributeExpression*>(table->AttributeAt(i));
        if (!attribute) continue;
        const TInvariantType type = attribute->InvariantType();
        if (type != itWarning && type != itError) continue;
        if (!InvariantHolds(*attribute))
          Log(std::string(type == itError ? "Error" : "Warning") + ": Invariant failed: " + attribute->ListName() + ".");
      }
    }
  }
  // Whatever needs the tables or the data cache has to happen above this line. The file is then
  // cut to size, and a failure there throws before Commit.
  application.reset();
  if (!stream.Truncate()) throw lu::exception("TWriteCacheFileStream: Failed to truncate file.");
  writer.Commit();
}

}  // namespace DudizezAzevoz
