// The designer's "Advanced" requests: the favourite mapping, with the file a "Paste" uploads.

#include "weblive/UWebLive.h"

#include "UStreams.h"
#include "application/UApplication.h"
#include "lu/exception.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {
namespace {

// The content of the upload's open file part, read as it arrives; the parser stays the pipe server's.
class TUploadedFileStream : public TStream {
 public:
  explicit TUploadedFileStream(TMultiPartParser& upload) : FUpload(&upload) {}
  int64_t Read(void* buffer, uint64_t count) override { return FUpload->Read(buffer, count); }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("An uploaded file cannot be written."); }

 private:
  TMultiPartParser* FUpload;
};

}  // namespace

TWebResponse TWebLive::HandleAdvanced(TWebRequest& request) {
  const std::string task = RequestParameter(request.Params, "task");
  if (task != "FixUserFavorites") throw lu::exception("Invalid URL parameters: Advanced: " + task);
  TApplication& application = OpenedApplication();
  std::unique_ptr<TStream> file;
  if (MultiPartParser != nullptr && MultiPartParser->PartOpen() && !MultiPartParser->Filename().empty())
    file = std::make_unique<TUploadedFileStream>(*MultiPartParser);
  return application.HandleFavoritesMapping(request.Params, request.Updates, std::move(file));
}

}  // namespace DudizezAzevoz
