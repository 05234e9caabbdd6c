#include "model/UFontSettings.h"

#include <QFont>
#include <QString>

namespace DudizezAzevoz {

TFontSettings::TFontSettings() { FColor.Color = 0xFFFFFFFF; }

void TFontSettings::SetName(const std::string& name) {
  if (name == FName) return;
  FName = name;
  FChanged = true;
}

void TFontSettings::SetSize(int32_t size) {
  if (size == FSize) return;
  FSize = size;
  FChanged = true;
}

void TFontSettings::ClearStyles() {
  if (FStyle == 0) return;
  FStyle = 0;
  FChanged = true;
}

void TFontSettings::AddStyle(uint8_t style) {
  if ((FStyle & style) == style) return;
  FStyle |= style;
  FChanged = true;
}

QFont TFontSettings::ToQFont() const {
  QFont font(QString::fromStdString(FName));
  if (FSize > 0) font.setPointSize(FSize);
  font.setBold((FStyle & fsBold) != 0);
  font.setItalic((FStyle & fsItalic) != 0);
  font.setUnderline((FStyle & fsUnderline) != 0);
  font.setStrikeOut((FStyle & fsStrikeout) != 0);
  return font;
}

}  // namespace DudizezAzevoz
