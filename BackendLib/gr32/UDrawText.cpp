#include "gr32/UDrawText.h"

#include "lu/on_leave.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTextOption>

#include <algorithm>

namespace DudizezAzevoz {

namespace {

const QString Ellipsis = QString(QChar(0x2026));

// The lines of the text (carriage returns already made line feeds) by the line mode of the flags.
QStringList SplitLines(const QString& text, TDrawTextParams flags, const QFontMetrics& metrics, int width) {
  QStringList lines;
  if (flags.Contains(dtSINGLELINE)) {
    QString line = text;
    line.remove(QLatin1Char('\n'));
    lines.append(line);
    return lines;
  }
  const QString scanned = text + QLatin1Char('\n');
  if (!flags.Contains(dtWORDBREAK)) {
    lines = scanned.split(QLatin1Char('\n'));
    // The line feed appended ends the last line; it starts none.
    lines.removeLast();
    return lines;
  }
  // A line breaks only at a blank or tab, which is dropped; a word wider than the width stays whole.
  int start = 0;
  int lastBreak = 0;
  for (int i = 0; i < scanned.size(); ++i) {
    const QChar c = scanned[i];
    if (c == QLatin1Char('\n')) {
      const QString segment = scanned.mid(start, i - start);
      if (metrics.horizontalAdvance(segment) > width && start < lastBreak) {
        lines.append(scanned.mid(start, lastBreak - start));
        start = lastBreak + 1;
      }
      lines.append(scanned.mid(start, i - start));
      start = lastBreak = i + 1;
    } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
      const QString segment = scanned.mid(start, i - start);
      if (metrics.horizontalAdvance(segment) <= width) {
        lastBreak = i;
      } else if (start == lastBreak) {
        lines.append(segment);
        start = lastBreak = i + 1;
      } else {
        lines.append(scanned.mid(start, lastBreak - start));
        start = lastBreak + 1;
        lastBreak = i;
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
  QStringList lines = SplitLines(work, flags, metrics, width);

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
    for (QString& line : lines) {
      sum += lineHeight;
      if (ellipsis) line = Elide(line, metrics, width);
      widest = std::max(widest, static_cast<int>(painter.boundingRect(box, line, option).width()));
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
    for (QString& line : lines) {
      if (ellipsis) line = Elide(line, metrics, width);
      if (line == Ellipsis) continue;
      painter.drawText(box, line, option);
      painter.translate(0, lineHeight);
    }
  }
  if (linesOut) {
    linesOut->clear();
    linesOut->reserve(static_cast<size_t>(lines.size()));
    for (const QString& line : lines) linesOut->push_back(line.toStdString());
  }
}

}  // namespace DudizezAzevoz
