// The super administrator's console requests ("superadmin"), with the file an upload carries.

#include "weblive/UWebLive.h"

#include "superadmin/USuperAdmin.h"
#include "lu/exception.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <optional>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The request's file parts, handed out one after the other. A part must be read to its end and its
// stream released before the next one is asked for: the parts come from one stream.
class TRequestUploads : public IUploadedFileSource {
 public:
  explicit TRequestUploads(TMultiPartParser* upload) : FUpload(upload) {}
  std::optional<TUploadedFile> TakeUploadedFile() override {
    if (FUpload == nullptr) return std::nullopt;
    if (FReleased) {
      if (!*FReleased || FUpload->PartOpen())
        throw lu::exception("Invalid request/previous stream not destroyed/drained.");
      FUpload->NextPart();
    }
    // Fields after the first file carry nothing the console reads.
    while (FUpload->PartOpen() && FUpload->Filename().empty()) FUpload->NextPart();
    if (!FUpload->PartOpen()) return std::nullopt;
    FReleased = std::make_shared<bool>(false);
    return TUploadedFile{FUpload->Filename(), std::make_unique<TReleasedStream>(*FUpload, FReleased)};
  }

 private:
  // Marks its part released when it goes.
  class TReleasedStream : public TUploadedFileStream {
   public:
    TReleasedStream(TMultiPartParser& upload, std::shared_ptr<bool> released)
        : TUploadedFileStream(upload), FReleased(std::move(released)) {}
    ~TReleasedStream() override { *FReleased = true; }

   private:
    std::shared_ptr<bool> FReleased;
  };

  TMultiPartParser* FUpload;
  // Whether the stream last handed out is gone; none before the first.
  std::shared_ptr<bool> FReleased;
};

}  // namespace

TWebResponse TWebLive::HandleSuperAdmin(TWebRequest& request) {
  TRequestUploads uploads(request.Upload);
  return FSuperAdmin->HandleQuery(request.Params, &request.Updates, &uploads);
}

}  // namespace DudizezAzevoz
