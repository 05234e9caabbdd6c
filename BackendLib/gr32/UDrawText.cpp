#include "gr32/UDrawText.h"

#include "lu/on_leave.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <memory>

namespace DudizezAzevoz {

// A stretch of a text laid out once on one line, by where it lies in the text.
struct TTextStretch {
  int From;
  int To;
  std::shared_ptr<QTextLayout> Layout;
  bool Simple;
};

struct TTextLayouts::TKept {
  // What the layouts were made for: the text split (with its closing line feed) and the painter's state
  // that shapes it.
  QString Scanned;
  const QPaintDevice* Device = nullptr;
  int DpiX = 0;
  int DpiY = 0;
  QFont Font;
  Qt::LayoutDirection Direction = Qt::LeftToRight;
  std::vector<TTextStretch> Stretches;
  // Lines laid out alone, by their text.
  QHash<QString, std::shared_ptr<QTextLayout>> Alone;
};

TTextLayouts::TTextLayouts() = default;

TTextLayouts::~TTextLayouts() = default;

namespace {

// The layouts kept for this text on the painter as it is now; those kept for another text or another
// state of the painter are dropped first. Null without layouts.
TTextLayouts::TKept* Bind(TTextLayouts* layouts, QPainter& painter, const QString& scanned) {
  if (!layouts) return nullptr;
  if (!layouts->Kept) layouts->Kept = std::make_unique<TTextLayouts::TKept>();
  TTextLayouts::TKept& kept = *layouts->Kept;
  const QPaintDevice* device = painter.device();
  const int dpiX = device ? device->logicalDpiX() : 0;
  const int dpiY = device ? device->logicalDpiY() : 0;
  if (kept.Device != device || kept.DpiX != dpiX || kept.DpiY != dpiY || kept.Direction != painter.layoutDirection() ||
      !(kept.Font == painter.font()) || kept.Scanned != scanned) {
    kept.Scanned = scanned;
    kept.Device = device;
    kept.DpiX = dpiX;
    kept.DpiY = dpiY;
    kept.Font = painter.font();
    kept.Direction = painter.layoutDirection();
    kept.Stretches.clear();
    kept.Alone.clear();
  }
  return &kept;
}

const QString Ellipsis = QString(QChar(0x2026));

// A line and whether it is known to fit the width with room to spare, so that no ellipsis can
// shorten it (the ellipsis measures exactly, where advances are rounded to pixels).
struct TLine {
  QString Text;
  bool Fits = false;
  // Where the line lies in the text that was split, when it is a piece of it; -1 otherwise.
  int Start = -1;
};

// Text of one direction, no controls (the painter's text call reads some of them) and no soft hyphen, in
// scripts that shape without context: its pieces take the glyphs and advances they take inside the whole.
bool IsSimple(const QString& text) {
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0xAD || u >= 0x0590) return false;
  }
  return true;
}

// How a piece of text fits the width: not, by its advance rounded to pixels only, or clearly (its exact
// advance fits, so that no ellipsis shortens it).
enum class TFit { No, Yes, Clearly };

// Whether pieces of a paragraph fit the width, as the font metrics measure each piece alone. The
// positions of a stretch of the paragraph laid out once decide every piece whose width lies clearly away
// from the width; only the pieces near it are measured alone. A piece measured inside the stretch
// differs from itself alone only by the kerning at its ends, far less than the margin. A paragraph
// longer than a stretch is laid out from the piece's start, so that finding a position stays cheap.
class TPieceWidths {
 public:
  // Stretches are taken from kept, when given, and laid out ones are kept there.
  TPieceWidths(const QString& text, QPainter& painter, int width, TTextLayouts::TKept* kept)
      : FText(text), FPainter(painter), FMetrics(painter.font()), FWidth(width),
        FMargin(std::max(2.0, FMetrics.height() / 4.0)), FKept(kept) {}

  // The layout of a stretch that holds the text from start to end and whose glyphs draw that piece as it
  // draws alone, with the piece's start in it; null if there is none.
  const QTextLayout* Covering(int start, int end, int& from) const {
    for (const TTextStretch& stretch : FStretches)
      if (stretch.Layout && stretch.Simple && stretch.From <= start && end <= stretch.To) {
        from = stretch.From;
        return stretch.Layout.get();
      }
    return nullptr;
  }

  // Whether the text from start to end (exclusive) has an advance of at most the width.
  TFit Fits(int start, int end) {
    if (end - start <= 1) return Exact(start, end);
    if (start < FFrom || start >= FTo) Prepare(start);
    if (!FLayout) return Exact(start, end);
    if (end > FTo) {
      // Advances are not negative: a piece that runs past a stretch already too wide is too wide.
      if (X(FTo) - X(start) > FWidth + FMargin) return TFit::No;
      return Exact(start, end);
    }
    const double approximate = X(end) - X(start);
    if (approximate < FWidth - FMargin) return TFit::Clearly;
    if (approximate > FWidth + FMargin) return TFit::No;
    return Exact(start, end);
  }

 private:
  // Characters laid out at once.
  static constexpr int Stretch = 1024;

  // The font metrics' advance is this one rounded to pixels.
  TFit Exact(int start, int end) const {
    const double advance = FMetrics.horizontalAdvance(FText.mid(start, end - start));
    if (advance <= FWidth) return TFit::Clearly;
    return qRound(advance) <= FWidth ? TFit::Yes : TFit::No;
  }

  // Lays out the stretch that the position starts: its whole paragraph when that is short. A stretch
  // with a tab is measured piece by piece: tab stops depend on where a piece starts.
  void Prepare(int position) {
    FLayout = nullptr;
    // A start of -1 would search from the end.
    const int paragraphFrom = position == 0 ? 0 : FText.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
    const int lineFeed = FText.indexOf(QLatin1Char('\n'), position);
    const int paragraphTo = lineFeed < 0 ? static_cast<int>(FText.size()) : lineFeed;
    FFrom = paragraphTo - paragraphFrom <= Stretch ? paragraphFrom : position;
    FTo = std::min(paragraphTo, FFrom + Stretch);
    if (FKept)
      for (const TTextStretch& kept : FKept->Stretches)
        if (kept.From == FFrom && kept.To == FTo) {
          FStretches.push_back(kept);
          FLayout = kept.Layout.get();
          return;
        }
    const QString stretch = FText.mid(FFrom, FTo - FFrom);
    FStretches.push_back({FFrom, FTo, LayOutStretch(stretch), IsSimple(stretch)});
    if (FKept) FKept->Stretches.push_back(FStretches.back());
    FLayout = FStretches.back().Layout.get();
  }

  // The stretch on one line that is never wrapped; null for one with a tab, or that has no line.
  std::shared_ptr<QTextLayout> LayOutStretch(const QString& stretch) const {
    if (stretch.contains(QLatin1Char('\t'))) return nullptr;
    auto layout = std::make_shared<QTextLayout>(stretch, FPainter.font(), FPainter.device());
    // Without its glyphs kept, the layout would shape the text again for every position asked.
    layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    layout->endLayout();
    if (!line.isValid()) return nullptr;
    return layout;
  }

  double X(int position) const { return FLayout->lineAt(0).cursorToX(position - FFrom); }

  const QString& FText;
  QPainter& FPainter;
  const QFontMetricsF FMetrics;
  const int FWidth;
  const double FMargin;
  TTextLayouts::TKept* const FKept;

  // The stretch laid out, or measured piece by piece when there is no layout.
  int FFrom = 0;
  int FTo = 0;
  const QTextLayout* FLayout = nullptr;
  // Every stretch laid out so far: the lines are drawn from them.
  std::vector<TTextStretch> FStretches;
};

// The lines of the text (carriage returns already made line feeds) by the line mode of the flags.
std::vector<TLine> SplitLines(const QString& scanned, TDrawTextParams flags, TPieceWidths& widths) {
  std::vector<TLine> lines;
  if (flags.Contains(dtSINGLELINE)) {
    QString line = scanned.left(scanned.size() - 1);
    line.remove(QLatin1Char('\n'));
    lines.push_back({line});
    return lines;
  }
  if (!flags.Contains(dtWORDBREAK)) {
    const QStringList split = scanned.left(scanned.size() - 1).split(QLatin1Char('\n'));
    for (const QString& line : split) lines.push_back({line});
    return lines;
  }
  // A line breaks only at a blank or tab, which is dropped; a word wider than the width stays whole.
  const auto clearly = [&widths](int from, int to) { return widths.Fits(from, to) == TFit::Clearly; };
  int start = 0;
  int lastBreak = 0;
  // How the text from start to lastBreak fits, when lastBreak was set by measuring it.
  TFit breakFit = TFit::No;
  for (int i = 0; i < scanned.size(); ++i) {
    const QChar c = scanned[i];
    if (c == QLatin1Char('\n')) {
      const TFit fit = widths.Fits(start, i);
      if (fit != TFit::No) {
        lines.push_back({scanned.mid(start, i - start), fit == TFit::Clearly, start});
      } else {
        if (start < lastBreak) {
          lines.push_back({scanned.mid(start, lastBreak - start),
                           breakFit == TFit::Clearly || (breakFit == TFit::No && clearly(start, lastBreak)), start});
          start = lastBreak + 1;
        }
        lines.push_back({scanned.mid(start, i - start), clearly(start, i), start});
      }
      start = lastBreak = i + 1;
      breakFit = TFit::No;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      const TFit fit = widths.Fits(start, i);
      if (fit != TFit::No) {
        lastBreak = i;
        breakFit = fit;
      } else if (start == lastBreak) {
        // Measured: too wide.
        lines.push_back({scanned.mid(start, i - start), false, start});
        start = lastBreak = i + 1;
        breakFit = TFit::No;
      } else {
        lines.push_back({scanned.mid(start, lastBreak - start),
                         breakFit == TFit::Clearly || (breakFit == TFit::No && clearly(start, lastBreak)), start});
        start = lastBreak + 1;
        lastBreak = i;
        breakFit = TFit::No;
      }
    }
  }
  return lines;
}

// The line shortened to the width with a trailing ellipsis. A line that the ellipsis alone replaces
// keeps its first character in front of it, so that something of the text shows.
QString Elide(const QString& line, const QFontMetrics& metrics, int width) {
  QString elided = metrics.elidedText(line, Qt::ElideRight, width);
  if (elided.isEmpty() && !line.isEmpty()) elided = Ellipsis;
  if (elided == Ellipsis && !line.isEmpty() && line != Ellipsis) {
    const int first = line.size() > 1 && line[0].isHighSurrogate() ? 2 : 1;
    elided = line.left(first) + Ellipsis;
  }
  return elided;
}

// Draws the line as its text drawn alone in the box draws (not wrapped, at the top, aligned across), from
// the glyphs of the stretch that measured it, so that it is not shaped again; false, drawing nothing, where
// those glyphs could stand elsewhere than the line's own.
bool DrawFromStretch(QPainter& painter, const TPieceWidths& widths, const TLine& line, const QRectF& box,
                     Qt::Alignment horizontal, const QFontMetricsF& metrics) {
  if (line.Start < 0 || line.Text.isEmpty()) return false;
  const int end = line.Start + static_cast<int>(line.Text.size());
  int from = 0;
  const QTextLayout* layout = widths.Covering(line.Start, end, from);
  if (!layout) return false;
  const QTextLine stretch = layout->lineAt(0);
  const double x0 = stretch.cursorToX(line.Start - from);
  const double x1 = stretch.cursorToX(end - from);
  // Alone, the last glyph has nothing after it to be kerned with.
  if (x1 - stretch.cursorToX(end - 1 - from) != metrics.horizontalAdvance(line.Text.back())) return false;
  const double advance = x1 - x0;
  // Alone, a line that its box does not hold is clipped to the box.
  if (advance > box.width() - 2 || metrics.height() > box.height() - 1) return false;
  double offset = 0;
  if (horizontal & Qt::AlignRight)
    offset = box.width() - advance;
  else if (horizontal & Qt::AlignHCenter)
    offset = (box.width() - advance) / 2;
  // Alone, the line starts at its position cut to the 64ths of a pixel that glyph positions have.
  const auto cut = [](double value) { return std::trunc(value * 64) / 64; };
  const QPointF origin(cut(box.x() + offset) - x0, cut(box.y()));
  for (const QGlyphRun& run : layout->glyphRuns(line.Start - from, static_cast<int>(line.Text.size())))
    painter.drawGlyphRun(origin, run);
  return true;
}

// The line laid out alone as the painter's own text call lays out a line that it does not wrap, so that its
// measures and its glyphs are those of that call; null for text that the call could treat otherwise.
std::shared_ptr<QTextLayout> LayOutAlone(QPainter& painter, const QString& text, const QTextOption& option) {
  // Trailing blanks count in the call's advance but not in a layout's own.
  if (text.isEmpty() || text.back().isSpace() || !IsSimple(text)) return nullptr;
  auto layout = std::make_shared<QTextLayout>(text, painter.font(), painter.device());
  layout->setCacheEnabled(true);
  QTextOption alone = option;
  // The call aligns the line itself.
  alone.setAlignment(Qt::AlignLeft);
  alone.setTextDirection(painter.layoutDirection());
  layout->setTextOption(alone);
  layout->beginLayout();
  QTextLine line = layout->createLine();
  if (line.isValid()) {
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
  }
  layout->endLayout();
  if (!line.isValid()) return nullptr;
  return layout;
}

// LayOutAlone, through the layouts kept when there are any. Only the text picks a line's layout there: the
// option's alignment is the call's own, its wrapping is always none, and tab stops never count (a text with
// a tab is not laid out alone).
std::shared_ptr<QTextLayout> LaidOutAlone(QPainter& painter, const QString& text, const QTextOption& option,
                                          TTextLayouts::TKept* kept) {
  if (!kept) return LayOutAlone(painter, text, option);
  if (const auto found = kept->Alone.constFind(text); found != kept->Alone.constEnd()) return *found;
  std::shared_ptr<QTextLayout> layout = LayOutAlone(painter, text, option);
  if (layout) kept->Alone.insert(text, layout);
  return layout;
}

// Draws the line laid out alone where the painter's own text call places it in the box; false, drawing
// nothing, where the call would clip it to the box.
bool DrawAlone(QPainter& painter, const QTextLayout& layout, const QRectF& box, Qt::Alignment horizontal) {
  const QTextLine line = layout.lineAt(0);
  const double natural = line.naturalTextWidth();
  const double boundsOffset = horizontal & Qt::AlignRight     ? box.width() - natural
                              : horizontal & Qt::AlignHCenter ? (box.width() - natural) / 2
                                                              : 0;
  if (!box.contains(QRectF(box.x() + boundsOffset, box.y(), natural, line.ascent() + line.descent()))) return false;
  const double advance = line.horizontalAdvance();
  const double offset = horizontal & Qt::AlignRight     ? box.width() - advance
                        : horizontal & Qt::AlignHCenter ? (box.width() - advance) / 2
                                                        : 0;
  line.draw(&painter, QPointF(box.x() + offset, box.y()));
  return true;
}

// The line shortened to the width as Elide does, and its layout alone when it has one: a line whose
// advance alone fits the width keeps its text without being measured again.
void ElideLaidOut(QPainter& painter, TLine& line, std::shared_ptr<QTextLayout>& alone, const QFontMetrics& metrics,
                  int width, const QTextOption& option, bool layOut, TTextLayouts::TKept* kept) {
  if (layOut) alone = LaidOutAlone(painter, line.Text, option, kept);
  if (alone && alone->lineAt(0).horizontalAdvance() <= width) return;
  QString elided = Elide(line.Text, metrics, width);
  if (elided != line.Text) alone.reset();
  line.Text = std::move(elided);
}

}  // namespace

void DrawTextRect(QPainter& painter, TRect& r, TDrawTextParams flags, const std::string& text, bool vertical,
                  TRect* calcRect, std::vector<std::string>* linesOut, TTextLayouts* layouts) {
  if (!calcRect && painter.hasClipping()) {
    const QRect clip = painter.clipBoundingRect().toAlignedRect();
    if (clip.y() > r.Bottom || clip.x() > r.Right || r.Top > clip.y() + clip.height() ||
        r.Left > clip.x() + clip.width())
      return;
  }
  if (text.empty()) return;
  // Bytes that are no UTF-8 become replacement characters.
  QString work = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
  work.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  const QFontMetrics metrics = painter.fontMetrics();
  const int width = vertical ? r.Bottom - r.Top : r.Right - r.Left;
  const int height = vertical ? r.Right - r.Left : r.Bottom - r.Top;
  // The line feed appended ends the last line.
  const QString scanned = work + QLatin1Char('\n');
  TTextLayouts::TKept* const kept = Bind(layouts, painter, scanned);
  TPieceWidths widths(scanned, painter, width, kept);
  std::vector<TLine> lines = SplitLines(scanned, flags, widths);

  QTextOption option;
  option.setTabStopDistance(8.0 * metrics.horizontalAdvance(QLatin1Char('x')));
  option.setWrapMode(QTextOption::NoWrap);
  const Qt::Alignment horizontal = flags.Contains(dtHCENTER) ? Qt::AlignHCenter
                                   : flags.Contains(dtRIGHT) ? Qt::AlignRight
                                                             : Qt::AlignLeft;
  option.setAlignment(Qt::AlignTop | horizontal);

  const int lineHeight = metrics.height();
  const int total = lineHeight * static_cast<int>(lines.size());
  const int d = (height - total) / 2;
  if (!vertical) {
    if (flags.Contains(dtVCENTER)) {
      r.Top += d;
      r.Bottom -= d;
    } else if (flags.Contains(dtBOTTOM)) {
      r.Top = r.Bottom - total;
    } else {
      r.Bottom = r.Top + total;
    }
  } else if (flags.Contains(dtHCENTER)) {
    r.Left += d;
    r.Right -= d;
  } else if (flags.Contains(dtRIGHT)) {
    r.Left = r.Right - total;
  } else {
    r.Right = r.Left + total;
  }
  const bool ellipsis = flags.Contains(dtWORD_ELLIPSIS);

  if (calcRect) {
    int sum = 0;
    int widest = 0;
    const QRectF box(r.Left, r.Top, r.Right - r.Left + 1, r.Bottom - r.Top + 1);
    // An inactive painter measures nothing.
    const bool layOut = painter.isActive();
    for (TLine& line : lines) {
      sum += lineHeight;
      std::shared_ptr<QTextLayout> alone;
      if (ellipsis && !line.Fits)
        ElideLaidOut(painter, line, alone, metrics, width, option, layOut, kept);
      else if (layOut)
        alone = LaidOutAlone(painter, line.Text, option, kept);
      const double lineWidth =
          alone ? alone->lineAt(0).naturalTextWidth() : painter.boundingRect(box, line.Text, option).width();
      widest = std::max(widest, static_cast<int>(lineWidth));
    }
    *calcRect = r;
    if (!vertical) {
      calcRect->Right = r.Left + widest;
      calcRect->Bottom = r.Top + sum;
    } else {
      calcRect->Right = r.Left + sum;
      calcRect->Bottom = r.Top + widest;
    }
  } else {
    painter.save();
    lu::on_leave restore([&painter] { painter.restore(); });
    TRect place = r;
    if (vertical) {
      painter.translate(r.Left, r.Top);
      painter.rotate(-90);
      place = TRect{r.Top - r.Bottom, 0, 0, r.Right - r.Left};
    }
    const QRectF box(place.Left, place.Top, place.Right - place.Left + 1, place.Bottom - place.Top + 1);
    // Lines are drawn from the glyphs that measured them where nothing but the painter's position moves
    // the picture.
    const QFont& font = painter.font();
    const QTransform device = painter.deviceTransform();
    // A shift by whole 64ths of a pixel keeps glyph positions exact; any other is cut per glyph here and
    // per line when a line is drawn alone.
    const auto whole64ths = [](double value) { return std::trunc(value * 64) == value * 64; };
    // Only pixels are the same both ways: a document's engine (a PDF page) keeps the characters of a text
    // call beside its glyphs.
    const bool fromStretches = !vertical && painter.isActive() && painter.paintEngine() != nullptr &&
                               painter.paintEngine()->type() == QPaintEngine::Raster &&
                               painter.pen().style() != Qt::NoPen &&
                               device.type() <= QTransform::TxTranslate && whole64ths(device.dx()) &&
                               whole64ths(device.dy()) &&
                               painter.layoutDirection() != Qt::RightToLeft && !font.underline() &&
                               !font.overline() && !font.strikeOut() && font.capitalization() == QFont::MixedCase;
    const QFontMetricsF exact(font, painter.device());
    for (TLine& line : lines) {
      std::shared_ptr<QTextLayout> alone;
      bool whole = true;
      if (ellipsis && !line.Fits) {
        const QString before = line.Text;
        ElideLaidOut(painter, line, alone, metrics, width, option, fromStretches, kept);
        whole = line.Text == before;
      }
      if (line.Text == Ellipsis) continue;
      if (!(fromStretches && whole && DrawFromStretch(painter, widths, line, box, horizontal, exact))) {
        if (fromStretches && !alone) alone = LaidOutAlone(painter, line.Text, option, kept);
        if (!(alone && DrawAlone(painter, *alone, box, horizontal))) painter.drawText(box, line.Text, option);
      }
      painter.translate(0, lineHeight);
    }
  }
  if (linesOut) {
    linesOut->clear();
    linesOut->reserve(lines.size());
    for (const TLine& line : lines) linesOut->push_back(line.Text.toStdString());
  }
}

}  // namespace DudizezAzevoz
