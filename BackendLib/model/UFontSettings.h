#pragma once

#include "model/ULUColor.h"

#include <cstdint>
#include <string>

class QFont;

namespace DudizezAzevoz {

// A font as items and levels store it; every change marks the record changed. The toolkit font is built
// on demand (ToQFont), so that the many units that carry font settings do not parse Qt's GUI headers.
class TFontSettings {
 public:
  enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeout = 8 };

  TFontSettings();

  int32_t Size() const { return FSize; }
  uint8_t Style() const { return FStyle; }
  const std::string& Name() const { return FName; }
  const TLUColor& Color() const { return FColor; }
  bool Changed() const { return FChanged; }

  void SetColor(const TLUColor& color) { FColor = color; }
  void SetName(const std::string& name);
  void SetSize(int32_t size);
  void ClearStyles();
  void AddStyle(uint8_t style);
  // The toolkit font of the fields; the caller includes <QFont>.
  QFont ToQFont() const;

 private:
  int32_t FSize = 12;
  uint8_t FStyle = 0;
  std::string FName = "Roboto";
  TLUColor FColor;
  bool FChanged = false;
};

}  // namespace DudizezAzevoz
