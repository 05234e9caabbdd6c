// The super administrator's console requests ("superadmin"), with the file an upload carries.

#include "weblive/UWebLive.h"

#include "superadmin/USuperAdmin.h"
#include "weblive/UMultiPartParser.h"

#include <memory>
#include <optional>
#include <utility>

namespace DudizezAzevoz {
namespace {

// The request's open file part, handed out once.
class TRequestUploads : public IUploadedFileSource {
 public:
  explicit TRequestUploads(TMultiPartParser* upload) : FUpload(upload) {}
  std::optional<TUploadedFile> TakeUploadedFile() override {
    TMultiPartParser* upload = std::exchange(FUpload, nullptr);
    if (upload == nullptr || !upload->PartOpen() || upload->Filename().empty()) return std::nullopt;
    return TUploadedFile{upload->Filename(), std::make_unique<TUploadedFileStream>(*upload)};
  }

 private:
  TMultiPartParser* FUpload;
};

}  // namespace

TWebResponse TWebLive::HandleSuperAdmin(TWebRequest& request) {
  TRequestUploads uploads(MultiPartParser);
  return FSuperAdmin->HandleQuery(request.Params, &request.Updates, &uploads);
}

}  // namespace DudizezAzevoz
