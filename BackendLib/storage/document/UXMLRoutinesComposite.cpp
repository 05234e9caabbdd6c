// The colour, font, connection and image members of TLoadSave.

#include "datasources/UDatasourcePassword.h"
#include "datasources/UR3Connection.h"
#include "lu/exception.h"
#include "model/ULUColor.h"
#include "model/ULoadSaveContext.h"
#include "model/UFontSettings.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// Used where a document stores a colour as a bare number. Only value and type are set here; UID
// and name stay as the default constructor leaves them.
TLUColor CustomColor(uint32_t value) {
  TLUColor color;
  color.Color = value;
  color.Type = cmCustom;
  return color;
}

// Decoded bytes that base64 pieces of these lengths can hold at most.
int64_t Base64Capacity(const TBXMLNodePtr& node, const std::string& name) {
  int64_t total = 0;
  for (const auto& child : node->FChildNodes) {
    // Each piece counts as its whole groups of four characters, three bytes each, plus one spare
    // group for a cut-off end: 10 characters give 10 / 4 * 3 + 3 = 9 bytes.
    if (child->FName == name) total += static_cast<int64_t>(child->FValue.size()) / 4 * 3 + 3;
  }
  return total;
}

}  // namespace

void TLoadSave::tofromColor(const TBXMLNodePtr& node, TLUColor& color, const std::string& name, uint32_t def) const {
  if (isSaving() || includesMajor(MajorUIDColors)) {
    // A listing pass only reports the UID and returns before GetOrAddChild, so it leaves the node
    // as it was.
    if (State() == rtListUsed) {
      std::string text;
      FContext->OnUse(color.UID, text, ltColorRef, name, FContext);
      return;
    }
    color.tofromXML(*this, node->GetOrAddChild(name), def);
    return;
  }
  // Reached only when loading a document without UID colours: the colour is then a plain number.
  uint32_t value = 0;
  tofromColorValue(node, value, name, def);
  color = CustomColor(value);
}

// The order UID, value, type is the layout of the stream and must be the same for reading and
// writing. The name is not stored, so loading clears it; otherwise the name of the former colour
// would stay beside the new UID.
void TLoadSave::tofromBinaryColor(TStream& stream, TLUColor& color) const {
  tofromBinaryUID(stream, color.UID);
  tofromBinary32(stream, color.Color);
  tofromBinaryEnum(stream, color.Type);
  if (isLoading()) color.Name.clear();
}

// Moves an alpha that an old document stored as a separate number into the top byte of the colour.
// With invert the number is a transparency: 25 on a scale of 100 gives (100 - 25) / 100 * 255 =
// 191.25, cut to 191 (0xBF).
void TLoadSave::tofromLegacyAlpha(const TBXMLNodePtr& node, const std::string& name, TLUColor& color, double fullScale,
                                  double def, bool invert) const {
  if (!isLoading() || !excludesMajor(MajorAlphaInColors)) return;
  // A def of -1 or less means that none was given, and the full scale stands in: alpha 255, or 0
  // with invert.
  const double fallback = def > -1.0 ? def : fullScale;
  double x = fallback;
  tofromDouble(node, x, name, fallback);
  const double scaled = (invert ? fullScale - x : x) / fullScale * 255;
  // NaN (an unreadable or zero scale) counts as fully transparent.
  const int32_t alpha = std::isnan(scaled) ? 0 : static_cast<int32_t>(std::clamp(std::trunc(scaled), 0.0, 255.0));
  if (color.Type == cmNormal) color.Type = cmLegacyOldApplication;
  // Keeps the lower 24 bits and replaces the top byte, so 0x00123456 with alpha 191 becomes
  // 0xBF123456.
  color.Color = (color.Color & 0x00FFFFFFu) | (static_cast<uint32_t>(alpha) << 24);
}

void TLoadSave::tofromFont(const TBXMLNodePtr& node, TFontSettings& font, const std::string& name) const {
  TBXMLNodePtr child;
  if (isSaving()) {
    child = node->AddChild(name);
  } else {
    child = node->FindChild(name);
    // A document without this font gives opaque white Roboto of size 12. The style is not set on
    // this path and stays as the caller passed it.
    if (!child) {
      font.SetColor(CustomColor(0xFFFFFFFF));
      font.SetName("Roboto");
      font.SetSize(12);
      return;
    }
  }
  int32_t size = font.Size;
  tofromInt(child, size, "Size", 1);
  if (isLoading()) font.SetSize(size);

  if (isSaving() || includesMajor(MajorUIDColors)) {
    TLUColor color = font.Color;
    tofromColor(child, color, "Color", 0);
    font.SetColor(color);
  } else {
    uint32_t value = 0;
    // Three forms are possible here: an unsigned "Color", an older signed "Color32", or neither,
    // which leaves 0. A signed -16776961 becomes 0xFF0000FF through the cast.
    if (includesMinor(MinorUnsignedColorValues)) {
      tofromColorValue(child, value, "Color", 0);
    } else if (child->FindChild("Color32")) {
      int32_t signedValue = 0;
      tofromInt(child, signedValue, "Color32", 0);
      value = static_cast<uint32_t>(signedValue);
    }
    // In these older documents an alpha of 0 is read as opaque: 0x00336699 becomes 0xFF336699, and
    // a missing colour becomes opaque black. Newer documents keep a zero alpha as read.
    if (excludesMinor(MinorUnsignedColorValues) && (value >> 24) == 0) value |= 0xFF000000u;
    font.SetColor(CustomColor(value));
  }

  std::string family = font.Name;
  tofromString(child, family, "Name", "");
  if (isLoading()) {
    // Only the beginning is compared, so "Roboto Condensed" stays, while "Arial" or an empty name
    // becomes "Roboto".
    if (excludesMinor(MinorAnyFontFamily) && !family.starts_with("Roboto")) family = "Roboto";
    font.SetName(family);
  }

  // The two arrays run in parallel: bit i belongs to name i, so a new style needs an entry at the
  // same place in both, and the length 4 changed in all loops.
  const int32_t bits[] = {fsBold, fsItalic, fsUnderline, fsStrikeOut};
  const char* names[] = {"Bold", "Italic", "Underline", "Strikeout"};
  bool flags[4] = {false, false, false, false};
  for (int i = 0; i < 4; ++i) {
    if (isSaving()) flags[i] = (font.Style & bits[i]) != 0;
    tofromBool(child, flags[i], names[i], true);
  }
  if (isLoading()) {
    // The style is rebuilt from zero, so bits other than these four do not survive loading.
    int32_t style = 0;
    for (int i = 0; i < 4; ++i) {
      if (flags[i]) style |= bits[i];
    }
    font.SetStyle(style);
  }
}

void TLoadSave::tofromSapConnection(const TBXMLNodePtr& node, TR3ConnectionConfig& connection,
                                    const std::string& name) const {
  const TBXMLNodePtr child = node->GetOrAddChild(name);
  tofromString(child, connection.Host, "Host", "");
  tofromInt(child, connection.SystemNumber, "SystemNumber", 0);
  tofromString(child, connection.Username, "Username", "");
  // Enciphered, never in clear; a clear password of an older document is still read.
  std::string password = isSaving() ? ProtectPassword(connection.Password) : std::string();
  tofromString(child, password, "Password", "");
  // While saving, the local string holds the enciphered text and must not go back into the
  // connection.
  if (isLoading()) connection.Password = UnprotectPassword(password);
  tofromString(child, connection.Client, "Client", "");
  tofromString(child, connection.Language, "Language", "");
}

// Gets through only when plainly loading; a rename state or a save throws. A nil image gives an
// empty string, otherwise the result is the decoded bytes.
std::string TLoadSave::tofromLegacyImage(const TBXMLNodePtr& node, const std::string& name) const {
  if (State() != rtNone) throw lu::exception("Saving TImage obsolete.");
  const TBXMLNodePtr child = node->GetOrAddChild(name);
  bool isNil = false;
  tofromBool(child, isNil, "IsNil", false);
  if (isSaving()) throw lu::exception("Saving TImage obsolete.");
  if (isNil) return {};
  const std::string pieces = child->FindChild("PNGData") ? "PNGData" : "Pixels";
  // A stored size beyond what the pieces can hold (or below 0) comes from a
  // damaged file; the pieces bound the buffer either way. Raw "Pixels" pieces
  // bound it as "PNGData" pieces do, so an old pixel image without a stored
  // size is not read as empty.
  int64_t size = Base64Capacity(child, pieces);
  if (child->FindChild("NonEncryptedSize")) {
    int32_t stored = 1;
    tofromInt(child, stored, "NonEncryptedSize", 1);
    // One piece of 4000 characters has room for 3003 bytes, so a stored 5000 becomes 3003 and a
    // stored -1 becomes 0.
    size = std::clamp<int64_t>(stored, 0, size);
  }
  std::string bytes(static_cast<size_t>(size), '\0');
  const int64_t n = tofromBinaryData(child, bytes.data(), size, pieces);
  // The size so far is only an upper bound; the string is cut to the number of bytes really
  // decoded.
  bytes.resize(static_cast<size_t>(n));
  return bytes;
}

}  // namespace DudizezAzevoz
