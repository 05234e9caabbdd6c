/*
 * Makes uniquely named files in the temporary folder and spools produced content through one whose
 * name is already gone.
 */
#include "storage/streams/UTemporaryFile.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "lu/on_leave.h"

#include <filesystem>
#include <system_error>

namespace DudizezAzevoz {

std::string CreateUniqueTempFile(const std::string& name) {
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
  return CreateUniqueFile((ec ? std::filesystem::path("/tmp") : folder).string() + "/" + name + ".XXXXXX");
}

std::unique_ptr<TStream> SpoolToTemporaryFile(const std::function<void(TStream&)>& produce) {
  const std::string path = CreateUniqueTempFile("lumora-spool");
  // Declared outside the block so that the open file outlives the removal of its name.
  std::unique_ptr<TFileStream> file;
  {
    // The open descriptor keeps the content; the name is not needed past this point.
    const lu::on_leave removeName([&path] { DeleteFile(path); });
    file = std::make_unique<TFileStream>(path, fmReadWrite);
  }
  produce(*file);
  // Writing leaves the position behind the last byte, where the caller's first read would find the
  // end.
  file->Seek(0, soBeginning);
  return file;
}

}  // namespace DudizezAzevoz
