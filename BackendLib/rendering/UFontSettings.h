#pragma once

#include "application/UUIDColor.h"

#include <QFont>

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// A font as items and levels store it; every change rebuilds the font object and marks the record changed.
class TFontSettings {
 public:
  enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeout = 8 };

  TFontSettings();

  int32_t Size() const { return FSize; }
  uint8_t Style() const { return FStyle; }
  const std::string& Name() const { return FName; }
  const TUIDColor& Color() const { return FColor; }
  bool Changed() const { return FChanged; }
  const QFont& Font() const { return FFont; }

  void SetColor(const TUIDColor& color) { FColor = color; }
  void SetName(const std::string& name);
  void SetSize(int32_t size);
  void ClearStyles();
  void AddStyle(uint8_t style);
  // Rebuilds the font object from the fields.
  void ToQFont();

 private:
  int32_t FSize = 12;
  uint8_t FStyle = 0;
  std::string FName = "Roboto";
  TUIDColor FColor;
  bool FChanged = false;
  QFont FFont;
};

}  // namespace DudizezAzevoz
