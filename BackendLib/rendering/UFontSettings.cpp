#include "rendering/UFontSettings.h"

#include <QString>

namespace DudizezAzevoz {

TFontSettings::TFontSettings() {
  FColor.Color = 0xFFFFFFFF;
  ToQFont();
}

void TFontSettings::SetName(const std::string& name) {
  if (name == FName) return;
  FName = name;
  FChanged = true;
  ToQFont();
}

void TFontSettings::SetSize(int32_t size) {
  if (size == FSize) return;
  FSize = size;
  FChanged = true;
  ToQFont();
}

void TFontSettings::ClearStyles() {
  if (FStyle == 0) return;
  FStyle = 0;
  FChanged = true;
  ToQFont();
}

void TFontSettings::AddStyle(uint8_t style) {
  if ((FStyle & style) == style) return;
  FStyle |= style;
  FChanged = true;
  ToQFont();
}

void TFontSettings::ToQFont() {
  FFont = QFont(QString::fromStdString(FName));
  if (FSize > 0) FFont.setPointSize(FSize);
  FFont.setBold((FStyle & fsBold) != 0);
  FFont.setItalic((FStyle & fsItalic) != 0);
  FFont.setUnderline((FStyle & fsUnderline) != 0);
  FFont.setStrikeOut((FStyle & fsStrikeout) != 0);
}

}  // namespace DudizezAzevoz
