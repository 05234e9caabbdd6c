#include "model/UFontSettings.h"

#include "UStreams.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UStreamBytes.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>
#include <QString>

#include <string>

namespace DudizezAzevoz {

namespace {

// Sizes are given at the designer's scale; the toolkit wants points.
constexpr double PointsPerSize = 1.6;
// The weights of regular and bold text.
constexpr int BoldWeight = 71;
constexpr int RegularWeight = 50;
// The family of a record that names none.
const char* const DefaultFamily = "Roboto";

}  // namespace

void TFontSettings::SetName(const std::string& name) {
  if (name == Name) return;
  Name = name;
  Applied = true;
  ToQFont();
}

void TFontSettings::SetSize(int32_t size) {
  if (size == Size) return;
  Size = size;
  ApplySize();
  Applied = true;
}

void TFontSettings::SetStyle(int32_t style) {
  if (style == Style) return;
  Style = style;
  Applied = true;
  ToQFont();
}

void TFontSettings::ApplySize() {
  if (Size == -1) return;
  QtFont.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferMatch | QFont::PreferAntialias));
  QtFont.setStretch(QFont::Unstretched);
  QtFont.setPointSizeF(Size / PointsPerSize);
  Applied = true;
}

void TFontSettings::ToQFont() {
  QFont font(QString::fromStdString(Name.empty() ? std::string(DefaultFamily) : Name));
  const bool bold = (Style & fsBold) != 0;
  font.setWeight(bold ? BoldWeight : RegularWeight);
  font.setItalic((Style & fsItalic) != 0);
  font.setUnderline((Style & fsUnderline) != 0);
  QtFont = font;
  ApplySize();
}

void TLoadSave::tofromBinaryFont(TStream& stream, TFontSettings& font) const {
  if (isSaving()) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << font.QtFont;
    auto count = static_cast<int32_t>(bytes.size());
    tofromBinary32(stream, count);
    if (count > 0) stream.WriteBuffer(bytes.constData(), static_cast<uint64_t>(count));
  } else {
    int32_t count = 0;
    tofromBinary32(stream, count);
    if (count < 0) throw lu::exception("Stream Read Error");
    // Read as the bytes arrive: a damaged count fails at the end of the data instead of allocating.
    std::string bytes;
    ReadBytesGrowing(stream, static_cast<uint64_t>(count), bytes);
    QDataStream in(QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size())));
    in >> font.QtFont;
  }
  tofromBinary32(stream, font.Size);
  tofromBinary32(stream, font.Style);
  tofromBinaryString(stream, font.Name);
  tofromBinaryBool(stream, font.Applied);
  tofromBinaryColor(stream, font.Color);
}

}  // namespace DudizezAzevoz
