/*
 * Checks how a font name, a size and a set of style bits become a Qt font, and which name and
 * style pair FontFamilyStyle reports for the same settings. A table of cases runs through ToQFont
 * and compares the requested font, the font Qt actually matched and the logged warnings. A second
 * test covers a missing size and the setters, which update the Qt font without a separate ToQFont
 * call.
 */
#include "model/UFontSettings.h"

#include "fixtures/common/CapturedStderr.h"
#include "log/ULogging.h"
#include "rendering/UApplicationFonts.h"

#include <QFont>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

struct TFontCase {
  const char* Name;
  std::string FontName;
  int32_t Size;
  int32_t Style;
  std::string Family;
  // Left empty when the font's file may be absent; the check of the matched font is then skipped.
  std::string StyleName;
  // The size divided by 1.6: 16 gives 10 points, 12 gives 7.5 and 8 gives 5.
  double Points;
  // Rises to 71 when the bold flag picks the Bold style. A style in the name keeps 50, as with
  // "Roboto Light" plus fsBold.
  int Weight;
  // Bold and italic are folded into the name and leave the style at 0, whereas underline and
  // strikeout stay behind as bits. An unknown name is passed on unchanged, even though the Qt font
  // falls back to Roboto.
  std::pair<std::string, int32_t> FamilyStyle;
  std::vector<std::string> Warnings;
};

TEST(FontSettingsToQFont, FamilyStyleSizeAndWeight) {
  // Has to come first: Qt can match the Roboto faces by name once they are registered.
  RegisterApplicationFonts();
  const std::vector<TFontCase> cases = {
      {"a condensed style after the family", "Roboto Condensed Light", 16, 0, "Roboto Condensed", "Light", 10, 50,
       {"Roboto Condensed Light", 0}, {}},
      {"the bold flag names the style of a bare family", "Roboto", 16, fsBold, "Roboto", "Bold", 10, 71,
       {"Roboto Bold", 0}, {}},
      {"a bare condensed family with the bold flag", "Roboto Condensed", 8, fsBold, "Roboto Condensed", "Bold", 5, 71,
       {"Roboto Condensed Bold", 0}, {}},
      {"a style in the name wins over the bold flag", "Roboto Light", 16, fsBold, "Roboto", "Light", 10, 50,
       {"Roboto Light", 0}, {}},
      {"italic is appended to any name", "Roboto Light", 16, fsBold | fsItalic, "Roboto", "Light Italic", 10, 50,
       {"Roboto Light Italic", 0}, {}},
      {"italic of a bare family is its italic face", "Roboto", 16, fsItalic, "Roboto", "Italic", 10, 50,
       {"Roboto Italic", 0}, {}},
      {"bold italic", "Roboto Condensed", 16, fsBold | fsItalic, "Roboto Condensed", "Bold Italic", 10, 71,
       {"Roboto Condensed Bold Italic", 0}, {}},
      {"family names are case-sensitive", "roboto", 16, 0, "Roboto", "Regular", 10, 50, {"roboto", 0},
       {"Warning: Unknown font: roboto."}},
      {"an unknown family is drawn in Roboto", "Arial Black", 16, fsUnderline, "Roboto", "Regular", 10, 50,
       {"Arial Black", fsUnderline}, {"Warning: Unknown font: Arial Black."}},
      {"no name is Roboto without a warning", "", 12, 0, "Roboto", "Regular", 7.5, 50, {"", 0}, {}},
      {"strikeout only travels to the web client", "Roboto", 16, fsStrikeOut, "Roboto", "Regular", 10, 50,
       {"Roboto", fsStrikeOut}, {}},
      {"the icon font is known even without its file", "lumora-custom", 16, 0, "lumora-custom", "", 10, 50,
       {"lumora-custom", 0}, {}},
  };
  for (const TFontCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // Takes and drops what was logged earlier, so the comparison below sees the warnings of this
    // case alone.
    TakeCollectedLogMessages();
    TFontSettings font;
    font.Name = test.FontName;
    font.Size = test.Size;
    font.Style = test.Style;
    lu_test::CapturedStderr([&] { font.ToQFont(); });
    EXPECT_EQ(TakeCollectedLogMessages(), test.Warnings);
    EXPECT_TRUE(font.Applied);
    EXPECT_EQ(font.QtFont.family().toStdString(), test.Family);
    if (!test.StyleName.empty()) {
      // QFont holds what was asked for, while QFontInfo tells which face Qt found. A style that
      // silently fell back to another face shows up here.
      const QFontInfo info(font.QtFont);
      EXPECT_EQ(info.family().toStdString(), test.Family);
      EXPECT_EQ(info.styleName().toStdString(), test.StyleName);
    }
    EXPECT_DOUBLE_EQ(font.QtFont.pointSizeF(), test.Points);
    EXPECT_EQ(font.QtFont.weight(), test.Weight);
    EXPECT_EQ(font.QtFont.italic(), (test.Style & fsItalic) != 0);
    EXPECT_EQ(font.QtFont.underline(), (test.Style & fsUnderline) != 0);
    EXPECT_FALSE(font.QtFont.strikeOut());
    EXPECT_EQ(font.QtFont.stretch(), 100);
    EXPECT_EQ(font.FontFamilyStyle(), test.FamilyStyle);
  }
}

TEST(FontSettingsToQFont, NoSizeKeepsTheDatabaseSize) {
  TFontSettings font;
  font.Name = "Roboto";
  // Without a usable size the font is not marked as applied, but Qt still needs a positive point
  // size to draw with.
  font.Size = -1;
  font.ToQFont();
  EXPECT_FALSE(font.Applied) << "only a size applies the font";
  EXPECT_GT(font.QtFont.pointSizeF(), 0);

  TFontSettings named;
  named.SetName("Roboto Condensed");
  EXPECT_TRUE(named.Applied);
  EXPECT_EQ(named.QtFont.family().toStdString(), "Roboto Condensed");
  named.SetStyle(fsItalic);
  EXPECT_TRUE(named.QtFont.italic());
  // No size was set on this record, and the result is 0.625 points, the same as a size of 1 would
  // give.
  EXPECT_DOUBLE_EQ(named.QtFont.pointSizeF(), 1 / 1.6);
}

}  // namespace
}  // namespace DudizezAzevoz
