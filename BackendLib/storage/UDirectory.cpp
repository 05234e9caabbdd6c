/*
 * Builds folders under a temporary name and renames them into place when complete. Content is
 * prepared in the "create/" subfolder, then moved by MoveToFinalLocation or ReplaceFinalLocation.
 * What remains in the temporary folder, including replaced or discarded content moved into it, is
 * deleted by a background job that the destructor queues, unless Release gave the folder up
 * before.
 */
#include "storage/UDirectory.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UInstallLayout.h"
#include "osapi/OSApi.h"
#include "storage/USaveCacheThread.h"

#include <QTemporaryDir>

#include <exception>

namespace DudizezAzevoz {

TTempDir::TTempDir(const std::string& prefix) {
  const std::string base = GetInstallLayout().FInstallDir + "datax/_temp/";
  ForceDirectories(base);
  // The date makes leftovers recognisable by age, as in "delme-2024-06-20-"; Qt replaces the X
  // characters with a unique part.
  const std::string date = FormatDateTime(Today(), "-yyyy-mm-dd-", "en");
  FDir = std::make_unique<QTemporaryDir>(QString::fromStdString(base + "delme" + date + prefix + ".XXXXXX"));
  if (!FDir->isValid()) throw TempDirError("Failed to create tempdir (" + prefix + ")");
  // On failure the member, still removing its folder automatically, takes the folder along.
  if (!CreateDir(CreatePath())) throw TempDirError("Failed to create tempsubdir (" + prefix + ")");
}

TTempDir::~TTempDir() {
  if (!FDir) return;
  // Must precede the reset below, which would otherwise delete the folder synchronously.
  FDir->setAutoRemove(false);
  try {
    TSaveCacheThread::Enqueue(fjDeleteDirectory, Path(), nullptr);
  } catch (const std::exception&) {
    // Out of memory for the job: remove the folder here and now instead.
    FDir->setAutoRemove(true);
  }
  FDir.reset();
}

std::string TTempDir::Path() const {
  if (!FDir) lu::ReportAssertionFailure("qdir", __FILE__, __LINE__, {});
  return IncludeTrailingPathDelimiter(FDir->path().toStdString());
}

std::string TTempDir::CreatePath() const { return Path() + "create/"; }

void TTempDir::MoveToFinalLocation(const std::string& finalPath) {
  if (!RenameFileWithRetries(CreatePath(), finalPath))
    throw TempDirError("Failed to move TempDir into final location.");
}

// The old folder has to leave before the new one can take its name. If the second move fails, the
// old one is moved back before the exception is thrown.
void TTempDir::ReplaceFinalLocation(const std::string& finalPath) {
  const std::string old = Path() + "delete/";
  if (!RenameFileWithRetries(finalPath, old)) throw TempDirError("Failed to move old location into TempDir.");
  if (!RenameFileWithRetries(CreatePath(), finalPath)) {
    RenameFileWithRetries(old, finalPath);
    throw TempDirError("Failed to move TempDir into final location.");
  }
}

bool TTempDir::MoveIntoForDeletion(const std::string& folder) {
  // The counter advances even when the move fails, so no name is tried twice.
  const uint64_t n = FDeletionCounter++;
  return RenameFileWithRetries(folder, Path() + "delete-" + std::to_string(n) + "/");
}

bool TTempDir::MoveFileIntoForDeletion(const std::string& file) {
  const uint64_t n = FDeletionCounter++;
  return RenameFileNoReplace(NormalizePath(file), NormalizePath(Path() + "delete-" + std::to_string(n)));
}

void TTempDir::Release() {
  if (!FDir) lu::ReportAssertionFailure("qdir", __FILE__, __LINE__, {});
  // The folder stays on disk, and the destructor then finds no folder to delete.
  FDir->setAutoRemove(false);
  FDir.reset();
}

}  // namespace DudizezAzevoz
