#pragma once

#include "model/ULUColor.h"

#include <QFont>

#include <cstdint>
#include <string>
#include <utility>

class QByteArray;

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// The icon font's family; no style is taken from its name.
inline constexpr const char* CustomIconFamily = "lumora-custom";

// The style bits of a font record.
enum TFontStyle : int32_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// The font and text colour of labels, hints, scales and the renderers: a name in the program's own
// naming, a nominal size, style bits and a colour, with the toolkit font built from them. A plain
// record, copied member by member.
struct TFontSettings {
  // The toolkit font last built by ToQFont or the setters.
  QFont QtFont;
  // Nominal size; the toolkit point size is Size / 1.6. -1 means no size.
  int32_t Size = 1;
  // TFontStyle bits.
  int32_t Style = 0;
  std::string Name;
  // Set whenever the toolkit font was rebuilt; a bitmap applies the font only then.
  bool Applied = false;
  TLUColor Color{TUID(), std::string(), 0xFF000000u, cmCustom};

  // Each setter changes nothing when the value is the same.
  void SetName(const std::string& name);
  // Only the size part of the toolkit font is redone.
  void SetSize(int32_t size);
  void SetStyle(int32_t style);
  // The whole colour (UID, name, ARGB and type); the toolkit font is not involved.
  void SetColor(const TLUColor& color) { Color = color; }
  TLUColor GetColor() const { return Color; }

  // Rebuilds QtFont from Name, Size and Style. Strikeout is not a toolkit property here: the renderers
  // draw it themselves.
  void ToQFont();
  // The family-and-style name of the web client's drawing commands and the decoration bits
  // (fsUnderline and fsStrikeOut).
  std::pair<std::string, int32_t> FontFamilyStyle() const;

 private:
  // Antialiased, exactly matched, unstretched, at Size / 1.6 points.
  void ApplySize();
};

// A toolkit value's data-stream bytes carried as a 32-bit length and the raw bytes. A loaded length
// that is negative is "Stream Read Error"; the bytes are read as they arrive, so a damaged length
// fails at the end of the data instead of allocating.
void tofromQtBlob(const TLoadSave& ToFrom, TStream& stream, QByteArray& bytes);
void tofromQFont(const TLoadSave& ToFrom, TStream& stream, QFont& font);

}  // namespace DudizezAzevoz
