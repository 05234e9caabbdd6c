#pragma once

// Scratch folders of the database layer below the installation's "datax/_temp/": the copy that an
// export reads back, and the backup written before a patch run.

#include <memory>
#include <string>

class QTemporaryDir;

namespace DudizezAzevoz {

// A folder "delme-<yyyy-mm-dd>-<prefix>.XXXXXX" (the X replaced at random, owner-only access) with a
// staging folder "create/". Removed at once when destroyed, unless released.
class TDatabaseTempDir {
 public:
  // Throws lu::exception "Failed to create tempdir (<prefix>)" or "Failed to create tempsubdir (<prefix>)".
  explicit TDatabaseTempDir(const std::string& prefix);
  ~TDatabaseTempDir();
  TDatabaseTempDir(const TDatabaseTempDir&) = delete;
  TDatabaseTempDir& operator=(const TDatabaseTempDir&) = delete;

  // The folder, ending in "/".
  std::string Path() const;
  // The staging folder, ending in "/".
  std::string CreatePath() const;
  // Leaves the folder on disk when this object goes.
  void Release();

 private:
  std::unique_ptr<QTemporaryDir> FDir;
};

// Writes bytes into a new file that only its owner may read (0600); an existing file is not replaced.
// Throws FileError "Failed to write file: <path>".
void WriteOwnerOnlyFile(const std::string& path, const std::string& bytes);

}  // namespace DudizezAzevoz
