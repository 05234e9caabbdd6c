/*
 * Checks how text is broken into lines, shortened, placed, measured and drawn inside a rectangle.
 * The tests share a fixture with a white page and an open painter, and read the result from the
 * returned lines, the changed rectangle, the measured rectangle or the pixels on the page. A call
 * that is given a calc rectangle measures; a call without one draws and moves the passed rectangle
 * to the block of lines. Two independent references back this up: a plain line breaker that
 * measures each piece alone, and the painter's own text call for each line. Further tests reuse
 * layouts kept from a measuring call and go through a bitmap's own text methods.
 */
#include "gr32/UDrawText.h"

#include "gr32/UBitmap32.h"
#include "rendering/UApplicationFonts.h"

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextOption>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using TLines = std::vector<std::string>;
const std::string Ellipsis = TextEllipsis;

// A white RGB32 page with a painter in Roboto 10 pt and black pen.
class DrawTextRectTest : public testing::Test {
 protected:
  // Runs once before the tests of the suite, so that the family is registered when SetUp asks for
  // it; Qt silently substitutes another font for an unknown family.
  static void SetUpTestSuite() { RegisterApplicationFonts(); }

  void SetUp() override {
    Page.fill(0xFFFFFFFFu);
    Painter = std::make_unique<QPainter>(&Page);
    QFont font(QStringLiteral("Roboto"));
    font.setPointSizeF(10);
    Painter->setFont(font);
    Painter->setPen(Qt::black);
  }

  // Measures with the painter's current font on its device, so the result follows a font change
  // made during a test.
  int Advance(const std::string& text) const {
    return Painter->fontMetrics().horizontalAdvance(QString::fromStdString(text));
  }
  int LineHeight() const { return Painter->fontMetrics().height(); }

  // The bounding box of the pixels that are not white; empty when there are none.
  QRect Ink() {
    // The painter is ended before the pixels are read and then opened again on the same page.
    // Opening resets its settings, so font and pen are put back; a clip or a transform set earlier
    // is not.
    const QFont font = Painter->font();
    Painter->end();
    QRect box;
    // Uniting with a null rectangle gives the other rectangle, so the first inked pixel starts the
    // box and a blank page leaves it empty.
    for (int y = 0; y < Page.height(); ++y)
      for (int x = 0; x < Page.width(); ++x)
        if (Page.pixel(x, y) != 0xFFFFFFFFu) box |= QRect(x, y, 1, 1);
    Painter->begin(&Page);
    Painter->setFont(font);
    Painter->setPen(Qt::black);
    return box;
  }

  // The page is declared before the painter and so destroyed after it. A painter must not outlive
  // the image it is open on.
  QImage Page{300, 200, QImage::Format_RGB32};
  std::unique_ptr<QPainter> Painter;
};

struct TLinesCase {
  const char* Name;
  std::string Text;
  TDrawTextParams Flags;
  // The width of the rectangle, from the test's font.
  std::function<int(const DrawTextRectTest&)> Width;
  TLines Expected;
};

// Makes the protected Advance public, so that a width function can measure through a pointer to
// the fixture.
class DrawTextRectLines : public DrawTextRectTest {
 public:
  using DrawTextRectTest::Advance;
};

TEST_F(DrawTextRectLines, LinesOfEachMode) {
  // Wide enough for the short samples that use it, so that only breaks in the text or the flags
  // can split or shorten them.
  const auto wide = [](const DrawTextRectTest&) { return 280; };
  const auto self = this;
  // The expected lines show which characters vanish: the blank or tab at a wrap is dropped, and a
  // single line loses its line feed without a blank in its place, so "a\nb" becomes "ab".
  const std::vector<TLinesCase> cases = {
      {"a carriage return before a line feed is a line feed of its own", "a\r\nb", {}, wide, {"a", "", "b"}},
      {"single line joins the lines", "a\nb", {dtSINGLELINE}, wide, {"ab"}},
      {"single line wins over word break", "a\nb c", {dtSINGLELINE, dtWORDBREAK}, wide, {"ab c"}},
      {"without word break a long line stays whole", "abcd efgh ijkl", {}, [](auto&) { return 5; }, {"abcd efgh ijkl"}},
      {"word break fills the first line with two words",
       "abcd efgh ijkl",
       {dtWORDBREAK},
       [self](auto&) { return self->Advance("abcd efgh") + 1; },
       {"abcd efgh", "ijkl"}},
      {"a word wider than the rectangle stays whole",
       "a verylongwordhere b",
       {dtWORDBREAK},
       [self](auto&) { return self->Advance("a ver"); },
       {"a", "verylongwordhere", "b"}},
      {"a tab breaks like a blank and is dropped",
       "abcd\tefgh",
       {dtWORDBREAK},
       [self](auto&) { return self->Advance("abcd") + 1; },
       {"abcd", "efgh"}},
      {"explicit lines inside word break", "ab\ncd", {dtWORDBREAK}, wide, {"ab", "cd"}},
      {"a line too narrow for one letter keeps its first letter", "Wonderful", {dtWORD_ELLIPSIS}, [](auto&) {
         return 1;
       },
       {"W" + Ellipsis}},
      {"a line that fits keeps its text", "Wonderful", {dtWORD_ELLIPSIS}, wide, {"Wonderful"}},
      {"the ellipsis applies to every line",
       "Wonderful\nok",
       {dtWORD_ELLIPSIS},
       [self](auto&) { return self->Advance("Wond" + Ellipsis) + 2; },
       {"Wond" + Ellipsis, "ok"}},
      {"bytes that are no UTF-8 become replacement characters",
       "a\xFF"
       "b",
       {},
       wide,
       {"a\xEF\xBF\xBD"
        "b"}},
  };
  for (const TLinesCase& test : cases) {
    SCOPED_TRACE(test.Name);
    // The same lines must come out whether the call measures or draws; otherwise a block could be
    // measured with one wrapping and drawn with another.
    for (const bool measure : {true, false}) {
      SCOPED_TRACE(measure ? "measuring" : "drawing");
      // Built anew for each pass, because a drawing call writes the block's position back into the
      // rectangle.
      TRect r{0, 0, test.Width(*this), 190};
      TRect calc;
      TLines lines;
      DrawTextRect(*Painter, r, test.Flags, test.Text, false, measure ? &calc : nullptr, &lines);
      EXPECT_EQ(lines, test.Expected);
    }
  }
}

// Word break and ellipsis measured piece by piece, each piece alone: the routine's lines must be these
// whatever shortcuts it takes in measuring.
TLines ReferenceLines(const QString& text, const QFontMetrics& metrics, int width, bool ellipsis) {
  // Each carriage return becomes a line feed of its own. The extra line feed at the end is a
  // sentinel: the loop emits a line only at a break, so without it the last line would be lost.
  const QString scanned = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n');
  const auto fits = [&](int from, int to) { return metrics.horizontalAdvance(scanned.mid(from, to - from)) <= width; };
  QStringList lines;
  // The current line starts at s, and b is the last break found for it, with s == b meaning none
  // yet. If "a" and "bb" fit but "a bb" does not, the blank at 1 sets b = 1; the closing line feed
  // at 4 then emits "a", moves s to 2 and emits "bb".
  int s = 0;
  int b = 0;
  for (int i = 0; i < scanned.size(); ++i) {
    if (scanned[i] == QLatin1Char('\n')) {
      // The text up to the line feed is too wide and has an earlier break, so it is split there
      // once. What remains is emitted even if it is still too wide, since it holds no further
      // break.
      if (!fits(s, i) && s < b) {
        lines << scanned.mid(s, b - s);
        s = b + 1;
      }
      lines << scanned.mid(s, i - s);
      s = b = i + 1;
    } else if (scanned[i] == QLatin1Char(' ') || scanned[i] == QLatin1Char('\t')) {
      if (fits(s, i)) {
        b = i;
      } else if (s == b) {
        // A first word that is too wide has no earlier break to fall back on, so it becomes a line
        // of its own and is not cut.
        lines << scanned.mid(s, i - s);
        s = b = i + 1;
      } else {
        // The line ends at the last break that was taken, and the piece from there to i starts the
        // next one. Its width is not checked here: a word that is too wide is then emitted whole
        // at the next break. Of two blanks in a row at the wrap only the first is dropped, so the
        // next line may start with the second.
        lines << scanned.mid(s, b - s);
        s = b + 1;
        b = i;
      }
    }
  }
  TLines result;
  for (QString line : lines) {
    if (ellipsis) {
      QString e = metrics.elidedText(line, Qt::ElideRight, width);
      // In a very narrow width the elided text can come back empty; a line with text is then shown
      // as the ellipsis at least.
      if (e.isEmpty() && !line.isEmpty()) e = QString(QChar(0x2026));
      // A line shortened to the bare ellipsis gets its first letter back, so "Wonderful" at width
      // 1 gives "W" and the ellipsis. A line that was the ellipsis from the start stays as it is,
      // which the comparison with e ensures.
      if (e == QString(QChar(0x2026)) && !line.isEmpty() && line != e) e = line.left(1) + e;
      line = e;
    }
    result.push_back(line.toStdString());
  }
  return result;
}

TEST_F(DrawTextRectTest, WordBreakAgreesWithMeasuringEveryPieceAlone) {
  // The words mix pairs that kern, such as "AV" and "To", letters that may form a ligature, a tab
  // inside a word and letters outside ASCII. With these, the width of a piece can differ from the
  // sum of its letters' widths.
  static const char* const Words[] = {"AV",   "To",  "Wa",      "invoice", "approved", "y.", "fi",   "Lj",
                                      "WWWW", "ill", "T\tT", "é",       "Ärger",    "x",  "Yo,", "tt"};
  // A fixed seed makes the rounds the same on every run, so a failure can be repeated. The
  // unsigned arithmetic wraps by definition, and the upper bits are used because the low bits of
  // such a generator repeat after short periods.
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1103515245u + 12345u;
    return state >> 16;
  };
  int compared = 0;
  for (int round = 0; round < 430; ++round) {
    // The last rounds are paragraphs longer than the routine lays out at once, some in one long line.
    const bool longText = round >= 400;
    std::string text;
    const int words = longText ? 400 : 1 + static_cast<int>(next() % 9);
    for (int w = 0; w < words; ++w) {
      // About one gap in seven is a line feed; of the others about one in five is a double blank,
      // which tests a wrap between two blanks.
      if (w > 0) text += next() % 7 == 0 ? "\n" : next() % 5 == 0 ? "  " : " ";
      text += Words[next() % (sizeof(Words) / sizeof(Words[0]))];
    }
    // Widths run from 4 to 123 pixels, from less than most words need to several words. Every
    // third long round gets 3000 instead, so that a single line holds many words.
    const int width = longText && round % 3 == 0 ? 3000 : 4 + static_cast<int>(next() % 120);
    const bool ellipsis = next() % 2 == 0;
    TDrawTextParams flags{dtWORDBREAK};
    if (ellipsis) flags.Include(dtWORD_ELLIPSIS);
    TRect r{0, 0, width, 190};
    TRect calc;
    TLines lines;
    DrawTextRect(*Painter, r, flags, text, false, &calc, &lines);
    // Stops at the first difference and prints the text and the width, which are enough to replay
    // the round.
    ASSERT_EQ(lines, ReferenceLines(QString::fromStdString(text), Painter->fontMetrics(), width, ellipsis))
        << "text [" << text << "] width " << width;
    ++compared;
  }
  EXPECT_EQ(compared, 430);
}

TEST_F(DrawTextRectTest, AVeryLongParagraphIsBrokenIntoLines) {
  std::string text;
  for (int word = 0; word < 20000; ++word) text += word % 2 == 0 ? "Invoice " : "approved\t";
  // The rectangle is only 190 high, yet the measured bottom must cover the whole block: height
  // limits neither the number of lines nor the measurement.
  TRect r{0, 0, 200, 190};
  TRect calc;
  TLines lines;
  DrawTextRect(*Painter, r, {dtWORDBREAK, dtWORD_ELLIPSIS}, text, false, &calc, &lines);
  ASSERT_GT(lines.size(), 1000u);
  // Both words are narrower than 200 pixels, so no line has to stick out as an overlong word
  // would.
  for (const std::string& line : lines) ASSERT_LE(Advance(line), 200) << line;
  EXPECT_EQ(calc.Bottom, static_cast<int>(lines.size()) * LineHeight());
}

// The rectangle is both input and output: a drawing call replaces its top and bottom, or its sides
// for vertical text, by those of the block. It is therefore set again before each call.
TEST_F(DrawTextRectTest, BlockPlacement) {
  const int h = LineHeight();
  TRect r{10, 20, 200, 180};
  DrawTextRect(*Painter, r, {}, "a\nb", false, nullptr, nullptr);
  EXPECT_EQ(r, (TRect{10, 20, 200, 20 + 2 * h})) << "top alignment ends the rectangle below the lines";

  // The free height is halved above and below the block. With a line height of 15, d = (160 - 30)
  // / 2 = 65 and the block runs from 85 to 115. The difference is always even, so the division
  // loses nothing.
  const int d = (160 - 2 * h) / 2;
  // The second set of flags shows that centring wins over the bottom when both are given.
  for (const TDrawTextParams flags : {TDrawTextParams{dtVCENTER}, TDrawTextParams{dtVCENTER, dtBOTTOM}}) {
    r = TRect{10, 20, 200, 180};
    DrawTextRect(*Painter, r, flags, "a\nb", false, nullptr, nullptr);
    EXPECT_EQ(r, (TRect{10, 20 + d, 200, 180 - d}));
  }
  r = TRect{10, 20, 200, 180};
  DrawTextRect(*Painter, r, {dtBOTTOM}, "a\nb", false, nullptr, nullptr);
  EXPECT_EQ(r, (TRect{10, 180 - 2 * h, 200, 180}));

  // Vertical: the horizontal flags place the block across, the vertical ones do nothing.
  r = TRect{10, 20, 110, 180};
  // Turned text takes one line height across the page, so aligning it right moves the left edge to
  // 110 - h, while top and bottom keep their values in spite of dtVCENTER.
  DrawTextRect(*Painter, r, {dtRIGHT, dtVCENTER}, "a", true, nullptr, nullptr);
  EXPECT_EQ(r, (TRect{110 - h, 20, 110, 180}));
}

TEST_F(DrawTextRectTest, MeasuringDrawsNothing) {
  TRect r{10, 20, 290, 190};
  TRect calc;
  // Measuring has to apply the alignment as well: the measured top is that of the centred block
  // and not that of the rectangle.
  DrawTextRect(*Painter, r, {dtVCENTER}, "Wide line\nab", false, &calc, nullptr);
  const int h = LineHeight();
  const int d = (170 - 2 * h) / 2;
  EXPECT_EQ(calc.Left, 10);
  EXPECT_EQ(calc.Top, 20 + d);
  EXPECT_EQ(calc.Bottom, 20 + d + 2 * h);
  // The bounding width and the advance are found in different ways and may differ slightly, hence
  // the tolerance of 2.
  EXPECT_NEAR(calc.Right - calc.Left, Advance("Wide line"), 2) << "the widest line's bounding width";
  EXPECT_TRUE(Ink().isEmpty());

  TRect vertical{10, 20, 290, 190};
  DrawTextRect(*Painter, vertical, {}, "Wide line\nab", true, &calc, nullptr);
  EXPECT_EQ(calc.Left, 10);
  // For vertical text the axes change places: the two lines lie side by side, two line heights
  // across, and the length of the widest line becomes the height.
  EXPECT_EQ(calc.Right, 10 + 2 * h);
  EXPECT_NEAR(calc.Bottom - calc.Top, Advance("Wide line"), 2);

  // A tab advances to the next stop of 8 letters x.
  TRect tabbed{0, 0, 290, 190};
  // The rectangle starts at 0, so calc.Right is the width itself: the tab's 8 letters x and then
  // the b.
  DrawTextRect(*Painter, tabbed, {}, "\tb", false, &calc, nullptr);
  EXPECT_GE(calc.Right, 8 * Advance("x"));
  EXPECT_LE(calc.Right, 8 * Advance("x") + Advance("b") + 2);
}

TEST_F(DrawTextRectTest, AlignmentOfTheDrawnText) {
  TRect r{0, 0, 300, 100};
  DrawTextRect(*Painter, r, {dtHCENTER, dtRIGHT}, "mmm", false, nullptr, nullptr);
  const QRect centred = Ink();
  EXPECT_NEAR(centred.center().x(), 150, 3) << "centre wins over right";

  // The page is cleared and the rectangle set again, since the ink of the first call and its
  // changed bottom would otherwise enter the second result.
  Page.fill(0xFFFFFFFFu);
  r = TRect{0, 0, 300, 100};
  DrawTextRect(*Painter, r, {dtRIGHT}, "mmm", false, nullptr, nullptr);
  EXPECT_GE(Ink().right(), 295);
}

TEST_F(DrawTextRectTest, VerticalTextReadsUpwardFromTheBottomLeft) {
  TRect r{20, 10, 120, 190};
  DrawTextRect(*Painter, r, {}, "Hello", true, nullptr, nullptr);
  const QRect ink = Ink();
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_GE(ink.left(), 20);
  // One line of turned text stays within a single line height from the left edge.
  EXPECT_LE(ink.right(), 20 + LineHeight());
  EXPECT_GT(ink.height(), ink.width()) << "the line runs upward";
  EXPECT_LE(ink.bottom(), 191);
  EXPECT_GE(ink.bottom(), 185) << "starting at the bottom";
  // The text starts at the bottom, 190, and can reach up no further than its own advance, give or
  // take 2 pixels.
  EXPECT_GE(ink.top(), 190 - Advance("Hello") - 2);
  EXPECT_TRUE(Painter->transform().isIdentity()) << "the painter's state is restored";
}

TEST_F(DrawTextRectTest, ALineOfOnlyTheEllipsisIsSkipped) {
  TRect r{0, 0, 200, 100};
  TLines lines;
  // The skipped line is still returned in lines; only the drawing leaves it out and gives it no
  // height.
  DrawTextRect(*Painter, r, {}, Ellipsis + "\nb", false, nullptr, &lines);
  EXPECT_EQ(lines, (TLines{Ellipsis, "b"}));
  // A deep copy keeps this picture while the page is cleared and drawn on again.
  const QImage skipped = Page.copy();
  Page.fill(0xFFFFFFFFu);
  r = TRect{0, 0, 200, 100};
  DrawTextRect(*Painter, r, {}, "b", false, nullptr, nullptr);
  // Ended first, so that the drawing is complete on the page when the pictures are compared.
  Painter->end();
  EXPECT_EQ(Page, skipped) << "the next line takes the skipped line's place";
}

TEST_F(DrawTextRectTest, NothingOutsideTheClipOrWithoutText) {
  Painter->setClipRect(100, 100, 50, 50);
  // The clip covers 100 to 149 both ways; the four rectangles lie to its left, to its right, above
  // and below.
  for (const TRect outside : {TRect{0, 0, 90, 190}, TRect{160, 0, 290, 190}, TRect{0, 0, 290, 90},
                              TRect{0, 160, 290, 190}}) {
    TRect r = outside;
    // The call must return before it touches its outputs, so a caller sees its old lines and
    // rectangle. The marker text shows that the list was not even cleared.
    TLines lines{"untouched"};
    DrawTextRect(*Painter, r, {}, "text", false, nullptr, &lines);
    EXPECT_EQ(lines, TLines{"untouched"});
    EXPECT_EQ(r, outside);
  }
  TRect calc{1, 2, 3, 4};
  TRect r{0, 0, 90, 190};
  TLines lines;
  DrawTextRect(*Painter, r, {}, "text", false, &calc, &lines);
  EXPECT_EQ(lines, TLines{"text"}) << "measuring ignores the clip";
  // With the clip removed, the empty text is the only reason left for the next call to do nothing.
  Painter->setClipping(false);

  TLines none{"untouched"};
  r = TRect{0, 0, 90, 190};
  DrawTextRect(*Painter, r, {}, "", false, nullptr, &none);
  EXPECT_EQ(none, TLines{"untouched"});
  EXPECT_TRUE(Ink().isEmpty());
}

// The lines drawn by the routine are pixel for pixel those of each line's text drawn alone with the
// painter's own text call at the line's place: however the routine lays the lines out, it draws nothing
// else.
TEST_F(DrawTextRectTest, EachLineDrawsAsItsTextAlone) {
  struct TCase {
    const char* Name;
    std::string Text;
    TDrawTextParams Flags;
    TRect Rect;
    // The painter's shift before the call.
    QPointF Shift;
    bool Underline;
  };
  const std::string words = "Invoice received, approved by the purchasing department within two days";
  const TCase cases[] = {
      {"centred in an even width", words, {dtWORDBREAK, dtHCENTER, dtVCENTER}, {10, 10, 130, 150}, {}, false},
      {"centred in an odd width", words, {dtWORDBREAK, dtHCENTER, dtVCENTER}, {10, 10, 131, 150}, {}, false},
      {"to the left", words, {dtWORDBREAK}, {3, 7, 97, 190}, {}, false},
      {"to the right", words, {dtWORDBREAK, dtRIGHT}, {3, 7, 98, 190}, {}, false},
      {"pairs that kern at the breaks", "AV To Ty Wa LT AY P. F, Yo", {dtWORDBREAK, dtHCENTER}, {5, 5, 41, 190}, {},
       false},
      {"shortened lines", words, {dtWORDBREAK, dtWORD_ELLIPSIS, dtHCENTER}, {5, 5, 61, 190}, {}, false},
      {"a word wider than the box", "Notification automatically", {dtWORDBREAK, dtHCENTER}, {5, 5, 45, 190}, {},
       false},
      {"lines below a short box", words, {dtWORDBREAK, dtHCENTER, dtVCENTER}, {5, 5, 125, 12}, {}, false},
      {"a painter shifted by half a pixel", words, {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, {0.5, 0.5}, false},
      {"a painter shifted by a fraction", words, {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, {0.3, 0.7}, false},
      {"a painter shifted left", words, {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, {-40.3, 0}, false},
      {"text of other scripts", "Grüße Ωμέγα שלום עולם Привет мир", {dtWORDBREAK, dtHCENTER}, {5, 5, 80, 190},
       {}, false},
      {"underlined", words, {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, {}, true},
      {"lines of their own", "first line\nsecond\n\nfourth one", {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, {},
       false},
      {"unwrapped lines", "Invoice received\nby the purchasing department", {dtHCENTER}, {5, 5, 126, 190}, {},
       false},
      {"unwrapped lines to the right", "Invoice received\nby purchasing", {dtRIGHT}, {5, 5, 126, 190}, {}, false},
      {"unwrapped lines shortened", "Invoice received\nby the purchasing department\nWa",
       {dtWORD_ELLIPSIS, dtHCENTER}, {5, 5, 95, 190}, {}, false},
      {"a single line shortened", "by the purchasing department", {dtSINGLELINE, dtWORD_ELLIPSIS, dtHCENTER},
       {5, 5, 95, 190}, {}, false},
      {"a single line clipped", "by the purchasing department", {dtSINGLELINE, dtHCENTER}, {5, 5, 95, 190}, {},
       false},
      {"trailing blanks", "Invoice  \n  received   ", {dtRIGHT}, {5, 5, 126, 190}, {}, false},
      {"a length variant mark", "long variant\xC2\x9Cshort", {dtSINGLELINE, dtHCENTER}, {5, 5, 126, 190}, {},
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The same font serves the routine and the reference painter, so the underline reaches both
    // pictures.
    QFont font = Painter->font();
    font.setUnderline(c.Underline);
    Painter->setFont(font);
    Page.fill(0xFFFFFFFFu);
    Painter->resetTransform();
    // The shift is applied to both painters. A fraction of a pixel changes how glyphs are placed
    // and smoothed, so rounding a position differently would show in the pixels.
    Painter->translate(c.Shift);
    TRect r = c.Rect;
    TLines lines;
    DrawTextRect(*Painter, r, c.Flags, c.Text, false, nullptr, &lines);
    ASSERT_FALSE(lines.empty());
    // Measured, the block is as wide as its widest line's text alone.
    TRect measuredRect = c.Rect;
    TRect calc;
    DrawTextRect(*Painter, measuredRect, c.Flags, c.Text, false, &calc, nullptr);

    QImage alone(Page.size(), Page.format());
    alone.fill(0xFFFFFFFFu);
    {
      QPainter painter(&alone);
      painter.setFont(font);
      painter.setPen(Qt::black);
      painter.translate(c.Shift);
      QTextOption option;
      option.setTabStopDistance(8.0 * painter.fontMetrics().horizontalAdvance(QLatin1Char('x')));
      // The lines are already broken. Wrapping here would break a line wider than the box a second
      // time and move it off its place.
      option.setWrapMode(QTextOption::NoWrap);
      option.setAlignment(Qt::AlignTop | (c.Flags.Contains(dtHCENTER) ? Qt::AlignHCenter
                                          : c.Flags.Contains(dtRIGHT) ? Qt::AlignRight
                                                                      : Qt::AlignLeft));
      // Uses r as the drawing call left it, so the box starts at the block's top. Its width and
      // height are one more than the differences of the edges, which decides where centred and
      // right-aligned lines land.
      const QRectF box(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
      int widest = 0;
      for (const std::string& line : lines)
        widest = std::max(widest, static_cast<int>(painter.boundingRect(box, QString::fromStdString(line), option).width()));
      EXPECT_EQ(calc.Right - calc.Left, widest);
      int y = 0;
      for (const std::string& line : lines) {
        // The routine gives such a line no height, so y must not advance for it either.
        if (line == Ellipsis) continue;
        painter.drawText(box.translated(0, y), QString::fromStdString(line), option);
        y += LineHeight();
      }
    }
    Painter->end();
    int differing = 0;
    for (int y = 0; y < Page.height(); ++y)
      for (int x = 0; x < Page.width(); ++x) differing += Page.pixel(x, y) != alone.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_NE(Page, QImage(Page.size(), Page.format())) << "something is drawn";
    Painter->begin(&Page);
  }
}

// A text measured with layouts kept and then drawn from them draws, pixel for pixel, the lines that a
// call without them draws, also where the painter, the text or the width changed in between.
TEST_F(DrawTextRectTest, LayoutsKeptByMeasuringDrawAsNewOnes) {
  const std::string words = "Invoice received, approved by the purchasing department within two days";
  struct TCase {
    const char* Name;
    // What is measured, keeping layouts, before the drawing.
    std::string Measured;
    TRect MeasuredRect;
    std::string Drawn;
    TDrawTextParams Flags;
    TRect DrawnRect;
    // What changes on the painter between the two calls.
    std::function<void(QPainter&)> Change;
  };
  const auto none = [](QPainter&) {};
  const auto larger = [](QPainter& p) {
    QFont font = p.font();
    font.setPointSizeF(13);
    p.setFont(font);
  };
  const auto bold = [](QPainter& p) {
    QFont font = p.font();
    font.setBold(true);
    p.setFont(font);
  };
  const TCase cases[] = {
      {"wrapped lines", words, {5, 5, 126, 190}, words, {dtWORDBREAK, dtHCENTER}, {5, 5, 126, 190}, none},
      {"wrapped lines drawn narrower", words, {0, 0, 1000, 1000}, words, {dtWORDBREAK, dtHCENTER},
       {5, 5, 91, 190}, none},
      {"shortened lines", words, {5, 5, 61, 190}, words, {dtWORDBREAK, dtWORD_ELLIPSIS}, {5, 5, 61, 190}, none},
      {"unwrapped lines", "Invoice received\nby purchasing", {5, 5, 126, 190}, "Invoice received\nby purchasing",
       {dtRIGHT}, {5, 5, 126, 190}, none},
      {"a line shortened only when drawn", "by the purchasing department", {0, 0, 1000, 100},
       "by the purchasing department", {dtWORD_ELLIPSIS, dtHCENTER}, {5, 5, 95, 190}, none},
      {"another text", "Invoice received", {5, 5, 126, 190}, "Invoice approved", {dtWORDBREAK}, {5, 5, 126, 190},
       none},
      {"a larger font", words, {5, 5, 126, 190}, words, {dtWORDBREAK}, {5, 5, 126, 190}, larger},
      {"a bold font", "4817", {5, 5, 126, 190}, "4817", {dtWORD_ELLIPSIS, dtHCENTER}, {5, 5, 126, 190}, bold},
  };
  const QFont font = Painter->font();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Returns the picture of one drawing. Given layouts, it measures with them first and then
    // draws with the same object; without them it only draws.
    const auto draw = [&](TTextLayouts* layouts, TLines& lines) {
      Page.fill(0xFFFFFFFFu);
      // Set on every call, because the last one may have changed the font and opening the painter
      // again resets it.
      Painter->setFont(font);
      if (layouts) {
        TRect measuredRect = c.MeasuredRect;
        TRect calc;
        DrawTextRect(*Painter, measuredRect, c.Flags, c.Measured, false, &calc, nullptr, layouts);
      }
      // Made between measuring and drawing, and also in the run without layouts, so that both
      // pictures use the same font.
      c.Change(*Painter);
      TRect r = c.DrawnRect;
      DrawTextRect(*Painter, r, c.Flags, c.Drawn, false, nullptr, &lines, layouts);
      Painter->end();
      const QImage picture = Page.copy();
      Painter->begin(&Page);
      return picture;
    };
    TLines fresh;
    const QImage expected = draw(nullptr, fresh);
    TTextLayouts layouts;
    TLines kept;
    const QImage picture = draw(&layouts, kept);
    EXPECT_EQ(kept, fresh);
    int differing = 0;
    for (int y = 0; y < Page.height(); ++y)
      for (int x = 0; x < Page.width(); ++x) differing += picture.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    EXPECT_EQ(differing, 0);
    EXPECT_NE(expected, QImage(Page.size(), Page.format())) << "something is drawn";
  }
}

// Layouts kept on one device are not taken on a device of another resolution.
TEST_F(DrawTextRectTest, LayoutsKeptOnAnotherDeviceAreLaidOutAgain) {
  // Twice the dots per metre makes a font given in points twice as large in pixels. The font
  // itself compares equal on both devices, so layouts from the page would draw too small here
  // unless the resolution is checked too.
  QImage fine(Page.size(), Page.format());
  fine.setDotsPerMeterX(Page.dotsPerMeterX() * 2);
  fine.setDotsPerMeterY(Page.dotsPerMeterY() * 2);
  const auto drawOnFine = [&](TTextLayouts* layouts) {
    fine.fill(0xFFFFFFFFu);
    QPainter painter(&fine);
    painter.setFont(Painter->font());
    painter.setPen(Qt::black);
    TRect r{5, 5, 200, 190};
    DrawTextRect(painter, r, {dtWORD_ELLIPSIS}, "4817 records", false, nullptr, nullptr, layouts);
    painter.end();
    return fine.copy();
  };
  const QImage expected = drawOnFine(nullptr);
  TTextLayouts layouts;
  TRect r{5, 5, 200, 190};
  TRect calc;
  // Fills the layouts at the page's resolution; the drawing on the other image then receives them.
  DrawTextRect(*Painter, r, {dtWORD_ELLIPSIS}, "4817 records", false, &calc, nullptr, &layouts);
  EXPECT_EQ(drawOnFine(&layouts), expected);
}

TEST_F(DrawTextRectTest, TextoutOfABitmapUsesItsFontAndColour) {
  TBitmap32 bitmap;
  bitmap.SetSize(100, 40);
  bitmap.Clear(0xFFFFFFFFu);
  bitmap.Font.SetName("Roboto Bold");
  bitmap.Font.SetSize(24);
  bitmap.Font.SetColor(TLUColor{TUID(), "", 0xFFFF0000u, cmCustom});
  TRect calc;
  TLines lines;
  const TRect rect{0, 0, 100, 40};
  // This overload takes the rectangle before the text and measures; the one below takes the text
  // first and draws.
  bitmap.Textout(nullptr, rect, {}, "Hi", false, &calc, &lines);
  EXPECT_EQ(lines, TLines{"Hi"});
  EXPECT_EQ(calc.Bottom, bitmap.TextHeight());
  EXPECT_NEAR(calc.Right, bitmap.TextWidth("Hi"), 2);
  bitmap.Textout(nullptr, "Hi", {}, rect);
  int red = 0;
  // Only pixels of the exact colour count. Smoothed edges blend with the white ground, so the test
  // needs just a few fully covered ones.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 100; ++x) red += bitmap.Bits[y * bitmap.Stride + x] == 0xFFFF0000u ? 1 : 0;
  EXPECT_GT(red, 5) << "drawn in the font's colour";
}

}  // namespace
}  // namespace DudizezAzevoz
