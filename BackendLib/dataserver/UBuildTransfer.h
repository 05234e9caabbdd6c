#pragma once

// Uploading a build as a zip archive (with a check that uploads nothing) and downloading an
// installed build as a zip archive made while it is sent.

#include "UStreams.h"
#include "json/UJSONRoutines.h"
#include "service/UWebResponse.h"

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class IUploadedFileSource;
class TCore;

// A standard output stream that writes everything into a TStream, which it does not own. A null
// stream throws "Object is nullptr".
class ostream_wrapper : public std::ostream {
 public:
  explicit ostream_wrapper(TStream* stream);
  ~ostream_wrapper() override;

 private:
  class buffer;
  std::unique_ptr<buffer> FBuffer;
};

// "uploadbuild": with "overwrite" "check" only the checks of the name in "files" (a JSON array of
// one text), answering {"exists":[]}; otherwise the request's uploaded zip unpacked, checked and
// moved to "builds/" + its file name without ".zip", answering {"success":true}. A failed upload
// leaves no build folder and no lock file behind.
TWebResponse HandleTaskUploadBuild(const TStringMap& params, TCore* core, IUploadedFileSource* uploads);

// "downloadbuild": the build "build" as a zip archive streamed while it is sent. "Invalid build id."
// for a name that is no harmless relative path, "Build corrupted." for a folder that is no build.
TWebResponse HandleTaskDownloadBuild(const TStringMap& params, TCore* core);

// Writes the zip archive of every file below the folder (ending in a separator) into the stream, in
// the order of the folder walk, each deflated, for an output that cannot seek and with ZIP64 on;
// files below "nodejs/iisnode/iisnode/" are left out.
void WriteBuildZip(const std::string& folder, TStream* stream);
// The same writer for any folder: each file deflated at the maximum level or stored as it is, and
// the files whose relative path starts with leftOut (unless empty) left out.
void WriteFolderZip(const std::string& folder, TStream* stream, bool deflate, std::string_view leftOut = {});

}  // namespace DudizezAzevoz
