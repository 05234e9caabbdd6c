#include "dataserver/UBuildTransfer.h"

#include "SysUtils.h"
#include "UFileStreams.h"
#include "core/UCore.h"
#include "database/UServerDataPaths.h"
#include "dataserver/UInstalledBuilds.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "lu/on_leave.h"
#include "service/URequestUpdate.h"
#include "service/UUploadedFile.h"
#include "storage/UDirectory.h"
#include "storage/UFindFiles.h"
#include "storage/UZipPocoDecompress.h"
#include "storage/streams/UPullStream.h"

#include <Poco/Path.h>
#include <Poco/Zip/Compress.h>

#include <fstream>
#include <optional>
#include <vector>

namespace DudizezAzevoz {

// Hands every byte on at once: the TStream does its own buffering where it needs any.
class ostream_wrapper::buffer : public std::streambuf {
 public:
  explicit buffer(TStream* stream) : FStream(stream) {}

 protected:
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    FStream->WriteBuffer(&byte, 1);
    return c;
  }
  std::streamsize xsputn(const char* data, std::streamsize count) override {
    FStream->WriteBuffer(data, static_cast<uint64_t>(count));
    return count;
  }

 private:
  TStream* FStream;
};

namespace {

TStream* NotNull(TStream* stream) {
  if (stream == nullptr) throw lu::exception("Object is nullptr");
  return stream;
}

constexpr std::string_view LeftOutOfDownloads = "nodejs/iisnode/iisnode/";

}  // namespace

ostream_wrapper::ostream_wrapper(TStream* stream) : std::ostream(nullptr), FBuffer(std::make_unique<buffer>(NotNull(stream))) {
  rdbuf(FBuffer.get());
  // A failed write of the stream throws through the writer instead of only setting badbit.
  exceptions(std::ios::badbit);
}

ostream_wrapper::~ostream_wrapper() = default;

void WriteFolderZip(const std::string& folder, TStream* stream, bool deflate, std::string_view leftOut) {
  ostream_wrapper out(stream);
  Poco::Zip::Compress zip(out, false, true);
  for (const std::string& path : FindFiles(folder, TFindKind::Files, true)) {
    if (!leftOut.empty() && path.starts_with(leftOut)) continue;
    // The whole relative path as the entry's file name: a name with folders would make the compressor
    // add an entry for each of its folders too.
    Poco::Path entry;
    entry.setFileName(path);
    if (deflate)
      zip.addFile(Poco::Path(folder + path), entry, Poco::Zip::ZipCommon::CM_DEFLATE, Poco::Zip::ZipCommon::CL_MAXIMUM);
    else
      zip.addFile(Poco::Path(folder + path), entry, Poco::Zip::ZipCommon::CM_STORE, Poco::Zip::ZipCommon::CL_NORMAL);
  }
  zip.close();
  out.flush();
}

void WriteBuildZip(const std::string& folder, TStream* stream) { WriteFolderZip(folder, stream, true, LeftOutOfDownloads); }

TWebResponse HandleTaskDownloadBuild(const TStringMap& params, TCore* core) {
  const std::string build = RequestParameter(params, "build");
  if (!IsValidServerDataPath(build)) throw lu::exception("Invalid build id.");
  if (BuildVersion(*core, build).empty()) throw lu::exception("Build corrupted.");
  const std::string folder = IncludeTrailingPathDelimiter(core->ConfigRoot() + "builds/" + build);
  TWebResponse reply(MakePullStream([folder](TStream* stream) { WriteBuildZip(folder, stream); }));
  reply.Headers["Content-Type"] = "application/octet-stream";
  return reply;
}

namespace {

// The one name of the check mode's "files": the parser's own errors pass through, and a number or a
// literal in the list is read as its text, which the name checks then judge.
std::string CheckedFileName(const std::string& files) {
  const std::vector<std::string> names = ParseJSONStringArray(files);
  if (names.size() != 1) throw lu::exception("Invalid upload.");
  return names[0];
}

// The upload's file name without any folder part, whichever separator the client used.
std::string UploadedFileName(const std::string& name) { return name.substr(name.find_last_of("/\\") + 1); }

}  // namespace

TWebResponse HandleTaskUploadBuild(const TStringMap& params, TCore* core, IUploadedFileSource* uploads) {
  const bool checkOnly = RequestParameter(params, "overwrite") == "check";
  std::string fileName;
  std::optional<TUploadedFile> upload;
  if (checkOnly) {
    fileName = CheckedFileName(RequestParameter(params, "files"));
  } else {
    if (uploads != nullptr) upload = uploads->TakeUploadedFile();
    if (!upload) throw lu::exception("Upload failed.");
    fileName = UploadedFileName(upload->FileName);
  }
  if (!IsValidServerDataPath(fileName)) throw lu::exception("Invalid filename.");
  if (fileName.size() < 4 || CompareText(fileName.substr(fileName.size() - 4), ".zip") != 0)
    throw lu::exception("Not a zip file.");
  const std::string builds = core->ConfigRoot() + "builds/";
  const std::string build = fileName.substr(0, fileName.size() - 4);
  const std::string folder = builds + build + "/";
  if (DirectoryExists(folder)) throw lu::exception("Build already exists.");
  if (checkOnly) {
    TJSONObject reply;
    reply.Add("exists", std::vector<std::string>());
    return TWebResponse(std::move(reply));
  }

  CreateDir(builds + "temp/");
  TTempDir temp("build-upload");
  ExtractZip(*upload->Stream, temp.CreatePath());
  const std::string softwareId = BuildVersion(*core, temp.CreatePath());
  if (softwareId.empty()) throw lu::exception("Invalid build inside zip.");
  const std::string lockFile = builds + "temp/" + softwareId + ".lock";
  {
    // Its existence is the lock: created and closed at once.
    const TFileStream lock(lockFile, fmCreateExclusive);
  }
  const lu::on_leave removeLock([&] { DeleteFile(lockFile); });
  for (const std::string& other : FindFiles(builds, TFindKind::Folders, false))
    if (BuildVersion(*core, builds + other) == softwareId)
      throw lu::exception("Duplicate software ID in build: " + other);
  temp.MoveToFinalLocation(folder);
  TJSONObject reply;
  reply.Add("success", true);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
