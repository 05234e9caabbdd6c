#include "rendering/UFontSettings.h"

#include <QString>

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

}  // namespace DudizezAzevoz
