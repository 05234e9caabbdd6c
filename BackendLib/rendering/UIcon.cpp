/*
 * Wraps a QImage held by pointer, so the header needs only a forward declaration of it. Both
 * factories end in FromBytes, and failure shows up as an icon whose Empty is true, not as an
 * exception or a null pointer.
 */
#include "rendering/UIcon.h"

#include <QFile>
#include <QImage>

namespace DudizezAzevoz {

TIcon::TIcon() : FImage(std::make_unique<QImage>()) {}

TIcon::TIcon(const TIcon& other) : FImage(std::make_unique<QImage>(*other.FImage)) {}

// Assigns into the existing QImage, so a reference obtained earlier from Image stays valid and
// shows the new picture.
TIcon& TIcon::operator=(const TIcon& other) {
  if (this != &other) *FImage = *other.FImage;
  return *this;
}

TIcon::~TIcon() = default;

std::unique_ptr<TIcon> TIcon::FromBytes(std::string_view bytes) {
  auto icon = std::make_unique<TIcon>();
  icon->FImage->loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()));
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

}  // namespace DudizezAzevoz
