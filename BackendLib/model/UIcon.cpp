#include "model/UIcon.h"

#include "UBase64.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <QFile>
#include <QImage>

#include <atomic>
#include <utility>

namespace DudizezAzevoz {

namespace {

int32_t NextIconId() {
  static std::atomic<int32_t> counter{0};
  return counter.fetch_add(1, std::memory_order_relaxed);
}

// Pictures this large make every JSON reply that carries them slow; they are kept, and said.
constexpr std::size_t LargeIconBytes = 256250;

constexpr int StandardBase64 = 0;

}  // namespace

TIcon::TIcon() : FImage(std::make_unique<QImage>()), FId(NextIconId()) {}

TIcon::TIcon(const TIcon& other)
    : FRawImage(other.FRawImage), FImage(std::make_unique<QImage>(*other.FImage)), FId(other.FId) {}

TIcon& TIcon::operator=(const TIcon& other) {
  if (this == &other) return *this;
  FRawImage = other.FRawImage;
  *FImage = *other.FImage;
  FId = other.FId;
  return *this;
}

TIcon::~TIcon() = default;

std::unique_ptr<TIcon> TIcon::FromBytes(std::string_view bytes) {
  auto icon = std::make_unique<TIcon>();
  icon->SetRawImage(std::string(bytes));
  return icon;
}

std::unique_ptr<TIcon> TIcon::FromResource(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return std::make_unique<TIcon>();
  const QByteArray bytes = file.readAll();
  return FromBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

bool TIcon::Empty() const { return FImage->isNull(); }

int32_t TIcon::Width() const { return FImage->width(); }

int32_t TIcon::Height() const { return FImage->height(); }

void TIcon::SetRawImage(std::string bytes) {
  FRawImage = std::move(bytes);
  *FImage = QImage();
  if (!FRawImage.empty())
    FImage->loadFromData(reinterpret_cast<const uchar*>(FRawImage.data()), static_cast<int>(FRawImage.size()));
}

void TIcon::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Picture bytes hold no references, names or colours for a whole-application pass to visit.
  if (ToFrom.State() != rtNone) return;
  if (ToFrom.isLoading() && ToFrom.excludesMajor(MajorIconRawImage)) {
    SetRawImage(ToFrom.tofromLegacyImage(node, "Bitmap"));
    return;
  }
  if (ToFrom.isJson()) {
    if (ToFrom.isSaving()) {
      node->SetValue(Base64Encode(FRawImage, StandardBase64));
      return;
    }
    SetRawImage(Base64Decode(node->Value(), StandardBase64));
    if (FRawImage.size() > LargeIconBytes)
      Log("Warning: Icon is very large: " + std::to_string(FRawImage.size() >> 10) + "kB.");
    return;
  }
  std::string bytes = FRawImage;
  ToFrom.tofromStringSetting(node, bytes, "RawImage", "");
  if (ToFrom.isSaving() && ToFrom.Context() != nullptr && ToFrom.Context()->WriteTypeInfo)
    node->GetOrAddChild("$type")->SetValue("IconImage");
  if (ToFrom.isLoading()) SetRawImage(std::move(bytes));
}

void TIcon::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  std::string bytes = FRawImage;
  ToFrom.tofromBinaryString(stream, bytes);
  ToFrom.tofromBinary32(stream, FId);
  if (ToFrom.isLoading()) SetRawImage(std::move(bytes));
}

}  // namespace DudizezAzevoz
