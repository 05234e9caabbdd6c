#pragma once

// Private temporary folders inside the installation's data folder, for building new content
// beside the live data and putting it in place in one step, and for taking old content out of
// the way before it is deleted.

#include "lu/exception.h"

#include <cstdint>
#include <memory>
#include <string>

class QTemporaryDir;

namespace DudizezAzevoz {

// A temporary folder that could not be made, or content that could not be moved.
struct TempDirError : lu::exception {
  using lu::exception::exception;
};

// A folder "delme-<date>-<prefix>.XXXXXX" below "datax/_temp/" of the installation with a
// staging folder "create/". The folder and whatever was moved into it are deleted in the
// background when the object goes.
class TTempDir {
 public:
  // Throws TempDirError "Failed to create tempdir (<prefix>)" or "Failed to create tempsubdir
  // (<prefix>)"; in the second case the folder is removed again.
  explicit TTempDir(const std::string& prefix);
  // Hands the folder to the background worker; never throws.
  ~TTempDir();
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // The folder with a trailing "/".
  std::string Path() const;
  // The staging folder "create/" with a trailing "/".
  std::string CreatePath() const;
  // Renames "create/" to finalPath, where nothing may exist yet. Throws TempDirError "Failed to
  // move TempDir into final location.".
  void MoveToFinalLocation(const std::string& finalPath);
  // Moves the existing finalPath into "delete/" and "create/" to finalPath. Throws TempDirError
  // "Failed to move old location into TempDir." (nothing changed) or "Failed to move TempDir
  // into final location." (the old content moved back first).
  void ReplaceFinalLocation(const std::string& finalPath);
  // Moves a folder in as "delete-<n>/" and a file as "delete-<n>"; n counts both kinds. False
  // when the rename fails; n has advanced all the same.
  bool MoveIntoForDeletion(const std::string& folder);
  bool MoveFileIntoForDeletion(const std::string& file);
  // Leaves the folder and its content on disk for good; the object holds no folder afterwards.
  void Release();

 private:
  std::unique_ptr<QTemporaryDir> FDir;
  uint64_t FDeletionCounter = 0;
};

}  // namespace DudizezAzevoz
