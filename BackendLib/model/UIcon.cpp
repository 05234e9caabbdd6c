/*
 * Keeps a picture as its encoded bytes and decodes it only when something asks for the image, then
 * holds the converted result until the bytes change. New bytes go through SetRawImage, which drops
 * what was derived from the old ones, and ConvertedImage rebuilds it on demand. Icons made from a
 * file or a stream also enter a process-wide table under a number, so that RegisteredImage can
 * find them. That table is shared between threads under one mutex, while the icons' own fields
 * have no lock. Saving and loading exist as document nodes, which hold the encoded bytes, and as a
 * binary stream, which also holds the converted image.
 */
#include "model/UIcon.h"

#include "UBase64.h"
#include "UFileStreams.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UStreamBytes.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QImageReader>

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Every icon made from a file or a stream, by number; entries of destroyed icons are empty.
struct TIconRegistry {
  // Guards Icons; Counter is atomic and is advanced without it.
  std::mutex Mutex;
  // The index is the icon's number. The pointers own nothing, so an icon has to empty its entry
  // before it goes.
  std::vector<TIcon*> Icons;
  std::atomic<int32_t> Counter{0};
};

// Never destroyed: icons held by static objects may outlive any ordering of static destructors.
TIconRegistry& Registry() {
  static auto* registry = new TIconRegistry;
  return *registry;
}

// Pictures this large make every JSON reply that carries them slow; they are kept, and said.
constexpr std::size_t LargeIconBytes = 256250;

constexpr int StandardBase64 = 0;

constexpr int32_t TransparentModeCount = 4;

// Reads the image the reader is positioned on, refusing one that declares too many pixels before
// anything is allocated for it. tooLarge tells the refusal apart from undecodable bytes.
QImage ReadBounded(QImageReader& reader, bool& tooLarge) {
  // The product is taken in 64 bits because 65536 x 65536 would overflow an int. The limit itself
  // is accepted: 8192 x 8192 is exactly 67108864 pixels and is decoded, 8193 x 8192 is refused.
  tooLarge = false;
  const QSize declared = reader.size();
  if (declared.isValid() && static_cast<int64_t>(declared.width()) * declared.height() > MaxIconPixels) {
    Log("Warning: Icon too large: " + std::to_string(declared.width()) + " x " + std::to_string(declared.height()) +
        ".");
    tooLarge = true;
    return QImage();
  }
  return reader.read();
}

// The converted image as the toolkit's data stream writes it, behind a 32-bit length.
void WriteImageBlob(const TLoadSave& ToFrom, TStream& stream, const QImage& image) {
  // A null image still yields bytes, a 32-bit zero marker, so the blob for "no picture" is not
  // empty. Otherwise the marker is followed by PNG data.
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out << image;
  auto count = static_cast<int32_t>(bytes.size());
  ToFrom.tofromBinary32(stream, count);
  if (count > 0) stream.WriteBuffer(bytes.constData(), static_cast<uint64_t>(count));
}

// The blob's bytes are read as they arrive, and the picture in it is held to the same pixel bound as
// the icon's own bytes: a damaged cache must not allocate what it declares.
QImage ReadImageBlob(const TLoadSave& ToFrom, TStream& stream) {
  int32_t count = 0;
  ToFrom.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  std::string bytes;
  ReadBytesGrowing(stream, static_cast<uint64_t>(count), bytes);
  // The array borrows the string's memory without copying, so bytes has to outlive data, buffer
  // and reader.
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QDataStream in(&buffer);
  // The marker is read by hand instead of streaming into a QImage, so that the PNG after it can go
  // through the pixel check. A blob too short to hold the marker, an empty one included, fails the
  // status test below.
  qint32 present = 0;
  in >> present;
  if (in.status() != QDataStream::Ok) throw lu::exception("Stream Read Error");
  if (present == 0) return QImage();
  QImageReader reader(&buffer, "png");
  bool tooLarge = false;
  QImage image = ReadBounded(reader, tooLarge);
  if (image.isNull()) return image;
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TImage::~TImage() = default;

TIcon::TIcon(const std::string& fileName) {
  Register();
  if (!fileName.empty()) {
    TFileStream file(fileName, fmOpenRead);
    FRawImage = StreamToString(file);
  }
}

TIcon::TIcon(TStream& stream) : FRawImage(StreamToString(stream)) { Register(); }

// The remaining members keep their defaults, so the copy is unregistered and decodes for itself on
// first use.
TIcon::TIcon(const TIcon& source) : FRawImage(source.FRawImage), FId(source.FId) {}

TIcon& TIcon::operator=(const TIcon& source) {
  if (this == &source) return *this;
  // Has to run before FId changes, because the entry is looked up by the current number. The
  // self-assignment test above keeps an icon from losing its own entry here.
  Unregister();
  SetRawImage(source.FRawImage);
  FId = source.FId;
  CachedTransparentMode = 0;
  IsValuePicture = false;
  CachedTransColor = 0;
  CachedColorAsNode = false;
  CachedNodeColor = 0;
  return *this;
}

TIcon::~TIcon() { Unregister(); }

void TIcon::Register() {
  TIconRegistry& registry = Registry();
  FId = registry.Counter.fetch_add(1);
  FRegistered = true;
  const std::lock_guard lock(registry.Mutex);
  const auto slot = static_cast<std::size_t>(FId);
  // Numbers are drawn before the lock is taken, so number 5 may arrive here ahead of number 4. The
  // table then grows to six entries, and the gap stays null until its owner fills it.
  if (registry.Icons.size() <= slot) registry.Icons.resize(slot + 1, nullptr);
  registry.Icons[slot] = this;
}

void TIcon::Unregister() {
  if (!FRegistered) return;
  FRegistered = false;
  TIconRegistry& registry = Registry();
  const std::lock_guard lock(registry.Mutex);
  const auto slot = static_cast<std::size_t>(FId);
  // The pointer comparison ensures that only the icon's own entry is emptied.
  if (FId >= 0 && slot < registry.Icons.size() && registry.Icons[slot] == this) registry.Icons[slot] = nullptr;
}

QImage TIcon::RegisteredImage(int32_t id) {
  TIconRegistry& registry = Registry();
  // Held through a possible first decode, so the icon cannot leave the table and be destroyed
  // meanwhile. The lock is not recursive: nothing reached from ConvertedImage may register or
  // unregister an icon. The QImage returned shares its pixels by reference count and stays valid
  // after the icon is gone.
  const std::lock_guard lock(registry.Mutex);
  const auto slot = static_cast<std::size_t>(id);
  if (id < 0 || slot >= registry.Icons.size() || registry.Icons[slot] == nullptr) return QImage();
  return registry.Icons[slot]->ConvertedImage();
}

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

QImage TIcon::DecodedImage() const {
  if (FRawImage.empty() || FTooLarge) return QImage();
  QByteArray data = QByteArray::fromRawData(FRawImage.data(), static_cast<int>(FRawImage.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // Setting FTooLarge here makes later calls return at the top, without a second look or a second
  // warning.
  QImage image = ReadBounded(reader, FTooLarge);
  if (!image.isNull() && image.format() != QImage::Format_ARGB32) image = image.convertToFormat(QImage::Format_ARGB32);
  return image;
}

const TImage& TIcon::ConvertedImage() const {
  if (!FConvertedBuilt) {
    const QImage decoded = DecodedImage();
    FConverted = decoded.isNull() ? QImage() : decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Set for a null result too, so undecodable bytes are tried once and not at each call.
    FConvertedBuilt = true;
    Dirty = true;
  }
  return FConverted;
}

TImage& TIcon::ConvertedImage() {
  // The cast selects the const overload; without it this method would call itself without end.
  std::as_const(*this).ConvertedImage();
  return FConverted;
}

bool TIcon::Empty() const { return ConvertedImage().isNull(); }

int32_t TIcon::Width() const { return ConvertedImage().width(); }

int32_t TIcon::Height() const { return ConvertedImage().height(); }

// Resets everything derived from the bytes, the size refusal included, since the new picture may
// be small enough.
void TIcon::SetRawImage(std::string bytes) {
  FRawImage = std::move(bytes);
  FConverted = QImage();
  FConvertedBuilt = false;
  FTooLarge = false;
  Dirty = true;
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
    // The bytes are kept either way. The shift gives whole units of 1024 bytes: 300000 bytes are
    // reported as 292kB.
    if (FRawImage.size() > LargeIconBytes)
      Log("Warning: Icon is very large: " + std::to_string(FRawImage.size() >> 10) + "kB.");
    return;
  }
  // Works on a copy, so that saving leaves the converted image and Dirty untouched.
  std::string bytes = FRawImage;
  ToFrom.tofromStringSetting(node, bytes, "RawImage", "");
  if (ToFrom.isSaving() && ToFrom.Context() != nullptr && ToFrom.Context()->WriteTypeInfo)
    node->GetOrAddChild("$type")->SetValue("IconImage");
  if (ToFrom.isLoading()) SetRawImage(std::move(bytes));
}

// The order of the fields is the format: both directions run through the same calls, so a change
// here alters what existing streams mean. Values are read into locals and assigned together at the
// end.
void TIcon::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  std::string bytes = FRawImage;
  ToFrom.tofromBinaryString(stream, bytes);
  QImage converted;
  if (ToFrom.isSaving()) {
    // May decode and thereby set Dirty, which is read further down and so stored with its new
    // value.
    WriteImageBlob(ToFrom, stream, ConvertedImage());
  } else {
    converted = ReadImageBlob(ToFrom, stream);
  }
  int32_t id = FId;
  ToFrom.tofromBinary32(stream, id);
  bool registered = FRegistered;
  ToFrom.tofromBinaryBool(stream, registered);
  const int32_t mode = ToFrom.tofromBinaryEnumNumber(stream, CachedTransparentMode, TransparentModeCount);
  bool valuePicture = IsValuePicture;
  ToFrom.tofromBinaryBool(stream, valuePicture);
  bool dirty = Dirty;
  ToFrom.tofromBinaryBool(stream, dirty);
  uint32_t transColor = CachedTransColor;
  ToFrom.tofromBinary32(stream, transColor);
  bool colorAsNode = CachedColorAsNode;
  ToFrom.tofromBinaryBool(stream, colorAsNode);
  uint32_t nodeColor = CachedNodeColor;
  ToFrom.tofromBinary32(stream, nodeColor);
  if (!ToFrom.isLoading()) return;
  // Only a stream read to its end changes the icon.
  SetRawImage(std::move(bytes));
  // Has to follow SetRawImage, which clears the converted image. A null one is not taken over, so
  // the first use decodes the bytes instead.
  if (!converted.isNull()) {
    FConverted = converted;
    FConvertedBuilt = true;
  }
  // The old number is still needed to find the entry, so this precedes the assignment. With an
  // equal number the entry stays.
  if (id != FId) Unregister();
  FId = id;
  CachedTransparentMode = mode;
  IsValuePicture = valuePicture;
  // Replaces the true that SetRawImage has just set.
  Dirty = dirty;
  CachedTransColor = transColor;
  CachedColorAsNode = colorAsNode;
  CachedNodeColor = nodeColor;
}

}  // namespace DudizezAzevoz
