#include "gr32/UDrawText.h"

#include "lu/on_leave.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <memory>

namespace DudizezAzevoz {

namespace {

const QString Ellipsis = QString(QChar(0x2026));

// A line and whether it is known to fit the width with room to spare, so that no ellipsis can
// shorten it (the ellipsis measures exactly, where advances are rounded to pixels).
struct TLine {
  QString Text;
  bool Fits = false;
};

// How a piece of text fits the width: not, by its advance rounded to pixels only, or clearly (its exact
// advance fits, so that no ellipsis shortens it).
enum class TFit { No, Yes, Clearly };

// Whether pieces of one paragraph fit the width, as the font metrics measure each piece alone. The
// positions of the paragraph laid out once decide every piece whose width lies clearly away from the
// width; only the pieces near it are measured alone. A piece measured inside the paragraph differs from
// itself alone only by the kerning at its ends, far less than the margin.
class TPieceWidths {
 public:
  TPieceWidths(const QString& text, QPainter& painter, const QFontMetrics& metrics, int width)
      : FText(text), FPainter(painter), FMetrics(painter.font()), FWidth(width),
        FMargin(std::max(2.0, metrics.height() / 4.0)) {}

  // Whether the text from start to end (exclusive) has an advance of at most the width.
  TFit Fits(int start, int end) {
    if (end - start <= 1 || !Prepare(start)) return Exact(start, end);
    const double approximate = X(end) - X(start);
    if (approximate < FWidth - FMargin) return TFit::Clearly;
    if (approximate > FWidth + FMargin) return TFit::No;
    return Exact(start, end);
  }

 private:
  // The font metrics' advance is this one rounded to pixels.
  TFit Exact(int start, int end) const {
    const double advance = FMetrics.horizontalAdvance(FText.mid(start, end - start));
    if (advance <= FWidth) return TFit::Clearly;
    return qRound(advance) <= FWidth ? TFit::Yes : TFit::No;
  }

  // Lays out the paragraph that holds the position, unless it is laid out already. Tabs are measured
  // alone: their stops depend on where a piece starts.
  bool Prepare(int position) {
    if (position >= FFrom && position < FTo) return FUsable;
    // A start of -1 would search from the end.
    FFrom = position == 0 ? 0 : FText.lastIndexOf(QLatin1Char('\n'), position - 1) + 1;
    const int lineFeed = FText.indexOf(QLatin1Char('\n'), position);
    FTo = lineFeed < 0 ? static_cast<int>(FText.size()) : lineFeed;
    const QString paragraph = FText.mid(FFrom, FTo - FFrom);
    FUsable = !paragraph.contains(QLatin1Char('\t'));
    if (!FUsable) return false;
    FLayout = std::make_unique<QTextLayout>(paragraph, FPainter.font(), FPainter.device());
    // Without its glyphs kept, the layout would shape the paragraph again for every position asked.
    FLayout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    FLayout->setTextOption(option);
    FLayout->beginLayout();
    QTextLine line = FLayout->createLine();
    if (line.isValid()) line.setLineWidth(1e9);
    FLayout->endLayout();
    FUsable = line.isValid();
    return FUsable;
  }

  double X(int position) const { return FLayout->lineAt(0).cursorToX(position - FFrom); }

  const QString& FText;
  QPainter& FPainter;
  const QFontMetricsF FMetrics;
  const int FWidth;
  const double FMargin;
  int FFrom = 0;
  int FTo = -1;
  bool FUsable = false;
  std::unique_ptr<QTextLayout> FLayout;
};

// The lines of the text (carriage returns already made line feeds) by the line mode of the flags.
std::vector<TLine> SplitLines(const QString& text, TDrawTextParams flags, QPainter& painter,
                              const QFontMetrics& metrics, int width) {
  std::vector<TLine> lines;
  if (flags.Contains(dtSINGLELINE)) {
    QString line = text;
    line.remove(QLatin1Char('\n'));
    lines.push_back({line});
    return lines;
  }
  if (!flags.Contains(dtWORDBREAK)) {
    const QStringList split = text.split(QLatin1Char('\n'));
    for (const QString& line : split) lines.push_back({line});
    return lines;
  }
  // A line breaks only at a blank or tab, which is dropped; a word wider than the width stays whole.
  // The line feed appended ends the last line.
  const QString scanned = text + QLatin1Char('\n');
  TPieceWidths widths(scanned, painter, metrics, width);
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
        lines.push_back({scanned.mid(start, i - start), fit == TFit::Clearly});
      } else {
        if (start < lastBreak) {
          lines.push_back({scanned.mid(start, lastBreak - start),
                           breakFit == TFit::Clearly || (breakFit == TFit::No && clearly(start, lastBreak))});
          start = lastBreak + 1;
        }
        lines.push_back({scanned.mid(start, i - start), clearly(start, i)});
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
        lines.push_back({scanned.mid(start, i - start)});
        start = lastBreak = i + 1;
        breakFit = TFit::No;
      } else {
        lines.push_back({scanned.mid(start, lastBreak - start),
                         breakFit == TFit::Clearly || (breakFit == TFit::No && clearly(start, lastBreak))});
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

}  // namespace

void DrawTextRect(QPainter& painter, TRect& r, TDrawTextParams flags, const std::string& text, bool vertical,
                  TRect* calcRect, std::vector<std::string>* linesOut) {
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
  std::vector<TLine> lines = SplitLines(work, flags, painter, metrics, width);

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
    for (TLine& line : lines) {
      sum += lineHeight;
      if (ellipsis && !line.Fits) line.Text = Elide(line.Text, metrics, width);
      widest = std::max(widest, static_cast<int>(painter.boundingRect(box, line.Text, option).width()));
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
    for (TLine& line : lines) {
      if (ellipsis && !line.Fits) line.Text = Elide(line.Text, metrics, width);
      if (line.Text == Ellipsis) continue;
      painter.drawText(box, line.Text, option);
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
