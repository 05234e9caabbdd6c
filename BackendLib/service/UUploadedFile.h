#pragma once

// The files a request uploads, as the request handling hands them to the handlers.

#include "UStreams.h"

#include <memory>
#include <optional>
#include <string>

namespace DudizezAzevoz {

// The file a request uploaded: its name as the client sent it and its content, read as it arrives.
struct TUploadedFile {
  std::string FileName;
  std::unique_ptr<TStream> Stream;
};

// Where a handler takes a request's uploaded files from; the request handling provides it.
class IUploadedFileSource {
 public:
  virtual ~IUploadedFileSource() = default;
  // The request's next uploaded file; none when no file is left. The one taken before must have
  // been read to its end and released, else "Invalid request/previous stream not destroyed/drained.".
  virtual std::optional<TUploadedFile> TakeUploadedFile() = 0;
};

}  // namespace DudizezAzevoz
