#include "model/UFontSettings.h"

#include "UStreams.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UStreamBytes.h"

#include <QByteArray>
#include <QDataStream>
#include <QFontDatabase>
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
  // The program names a font as a family, optionally followed by one blank and a style.
  static const std::string Condensed = "Roboto Condensed";
  static const std::string Roboto = "Roboto";
  std::string family = Roboto;
  std::string style;
  if (Name.rfind(Condensed, 0) == 0) {
    family = Condensed;
    style = Name.size() > Condensed.size() ? Name.substr(Condensed.size() + 1) : std::string();
  } else if (Name.rfind(Roboto, 0) == 0) {
    style = Name.size() > Roboto.size() ? Name.substr(Roboto.size() + 1) : std::string();
  } else if (Name == CustomIconFamily) {
    family = Name;
  } else if (!Name.empty()) {
    Log("Warning: Unknown font: " + Name + ".");
  }
  // A style named by the font wins over the bold flag.
  bool bold = false;
  if (style.empty() && (Style & fsBold) != 0) {
    style = "Bold";
    bold = true;
  }
  const QString familyName = QString::fromStdString(family);
  QString styleName = QString::fromStdString(style);
  const auto points = static_cast<int>(Size / PointsPerSize);
  const QFontDatabase database;
  if (database.hasFamily(familyName)) {
    // A font of the database carries its style name, which outweighs the italic flag: the italic
    // face is asked for by name.
    if ((Style & fsItalic) != 0 && !styleName.contains(QLatin1String("Italic"))) {
      const QString italic = styleName.isEmpty() ? QStringLiteral("Italic") : styleName + QLatin1String(" Italic");
      if (database.styles(familyName).contains(italic)) styleName = italic;
    }
    QtFont = database.font(familyName, styleName, points);
  } else {
    // A family without files (the icon font on a machine without it) keeps its name; the toolkit
    // substitutes a font when it draws.
    QtFont = QFont(familyName);
    if (points > 0) QtFont.setPointSize(points);
  }
  QtFont.setWeight(bold ? BoldWeight : RegularWeight);
  ApplySize();
  QtFont.setItalic((Style & fsItalic) != 0);
  QtFont.setUnderline((Style & fsUnderline) != 0);
}

std::pair<std::string, int32_t> TFontSettings::FontFamilyStyle() const {
  std::string name = Name;
  if ((Name == "Roboto" || Name == "Roboto Condensed") && (Style & fsBold) != 0) name += " Bold";
  if ((Style & fsItalic) != 0) name += " Italic";
  return {name, Style & (fsUnderline | fsStrikeOut)};
}

void tofromQtBlob(const TLoadSave& ToFrom, TStream& stream, QByteArray& bytes) {
  if (ToFrom.isSaving()) {
    auto count = static_cast<int32_t>(bytes.size());
    ToFrom.tofromBinary32(stream, count);
    if (count > 0) stream.WriteBuffer(bytes.constData(), static_cast<uint64_t>(count));
    return;
  }
  int32_t count = 0;
  ToFrom.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  std::string read;
  ReadBytesGrowing(stream, static_cast<uint64_t>(count), read);
  bytes = QByteArray(read.data(), static_cast<int>(read.size()));
}

void tofromQFont(const TLoadSave& ToFrom, TStream& stream, QFont& font) {
  QByteArray bytes;
  if (ToFrom.isSaving()) {
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << font;
    tofromQtBlob(ToFrom, stream, bytes);
  } else {
    tofromQtBlob(ToFrom, stream, bytes);
    QDataStream in(bytes);
    in >> font;
  }
}

void TLoadSave::tofromBinaryFont(TStream& stream, TFontSettings& font) const {
  tofromQFont(*this, stream, font.QtFont);
  tofromBinary32(stream, font.Size);
  tofromBinary32(stream, font.Style);
  tofromBinaryString(stream, font.Name);
  tofromBinaryBool(stream, font.Applied);
  tofromBinaryColor(stream, font.Color);
}

}  // namespace DudizezAzevoz
