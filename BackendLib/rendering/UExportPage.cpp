/*
 * Builds the HTML blocks of an export page, reads such a page back into its blocks and paints them
 * as PDF or PNG bytes. The builders and ParseExportPage share one set of markup constants, so the
 * parser accepts the wording the builders write. RenderExportPage checks its arguments, parses the
 * page, lets TPagePainter rasterise the pictures in Prepare, and then has PdfBytes or PngBytes
 * call Draw on a paint device. Prepare has to come before Draw, which only uses the images it
 * finds.
 */
#include "rendering/UExportPage.h"

#include "StringConvert.h"
#include "gr32/UImageToPNG.h"
#include "lu/exception.h"
#include "rendering/UApplicationFonts.h"
#include "rendering/USvgPicture.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QString>
#include <QStringList>
#include <QTextDocumentFragment>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// Written by the builders and matched byte for byte by ParseExportPage; after a changed space or
// quote, pages built earlier can no longer be read.
const std::string TitleOpen =
    "<div style='width: 100%; white-space: nowrap; overflow: hidden; text-overflow: ellipsis; font-weight: bold;'>";
const std::string RowCaptionOpen =
    "<div><div style='font-family: sans-serif; width: 150px; line-height: 25px; white-space: nowrap; text-overflow: "
    "ellipsis; overflow: hidden; display: inline-block; padding-right: 8px'>";
const std::string RowValuesOpen =
    "</div><div style='font-family: sans-serif; width: calc(100% - 158px); line-height: 25px; white-space: nowrap; "
    "overflow: hidden; text-overflow: ellipsis; float: right; display: inline-block;'>";
const std::string RowClose = "</div></div>";
const std::string PictureOpenStart = "<div style='height: ";
const std::string PictureOpenEnd = "px; margin: 16px 0 16px 0'>";
const std::string LegendOpenStart = "<div width='";
const std::string BlockClose = "</div>";

// The geometry of the blocks, in pixels.
constexpr double RowHeight = 25;
constexpr double CaptionWidth = 150;
constexpr double ValuesLeft = 158;
constexpr double PictureMargin = 16;
constexpr double LegendGap = 8;
constexpr int TitlePixelSize = 16;
constexpr int RowPixelSize = 14;
constexpr int LegendPixelSize = 12;

[[noreturn]] void NotAPage(const std::string& expected, std::size_t at) {
  throw lu::exception("The page is not an export page: " + expected + " expected at " + std::to_string(at));
}

bool StartsAt(const std::string& text, std::size_t at, const std::string& prefix) {
  return text.compare(at, prefix.size(), prefix) == 0;
}

void Expect(const std::string& text, std::size_t& at, const std::string& prefix) {
  if (!StartsAt(text, at, prefix)) NotAPage("\"" + prefix.substr(0, 40) + "\"", at);
  at += prefix.size();
}

// A whole number of the page ("-" allowed) up to the given terminator, which is consumed too.
double NumberUntil(const std::string& text, std::size_t& at, const std::string& terminator) {
  // In "400px; max-width: " the terminator is found after three characters, 400 is parsed and the
  // offset lands behind the terminator. The length limit leaves room for a 32-bit number, at most
  // 11 characters with its sign, and rejects a terminator found far off in other markup.
  const std::size_t end = text.find(terminator, at);
  if (end == std::string::npos || end == at || end - at > 12) NotAPage("a number", at);
  int32_t value = 0;
  if (!TryStrToInt32(std::string_view(text).substr(at, end - at), value)) NotAPage("a number", at);
  at = end + terminator.size();
  return value;
}

// The text a reader sees of HTML: tags dropped, entities read, white space as it is.
std::string VisibleText(const std::string& html) {
  return QTextDocumentFragment::fromHtml(QString::fromStdString(html)).toPlainText().toStdString();
}

// Only looks, and neither moves an offset nor throws, because the title search tries it at places
// that may be plain text.
bool IsPictureOpen(const std::string& page, std::size_t at) {
  if (!StartsAt(page, at, PictureOpenStart)) return false;
  std::size_t i = at + PictureOpenStart.size();
  if (i < page.size() && page[i] == '-') ++i;
  const std::size_t digits = i;
  while (i < page.size() && std::isdigit(static_cast<unsigned char>(page[i]))) ++i;
  return i > digits && StartsAt(page, i, PictureOpenEnd);
}

std::size_t SkipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  return at;
}

}  // namespace

std::string ExportPageTitleBlock(const std::string& title) { return TitleOpen + title + BlockClose; }

std::string ExportPageLegendRow(const std::string& caption, const std::string& values) {
  return RowCaptionOpen + caption + RowValuesOpen + values + RowClose;
}

std::string ExportPagePictureBlock(const std::string& height, const std::string& markup) {
  return PictureOpenStart + height + PictureOpenEnd + markup + BlockClose;
}

std::string ExportPageLegendBlock(const std::string& width, const std::string& height, const std::string& markup) {
  return LegendOpenStart + width + "px' style='height: " + height + "px; max-width: " + width + "px'>" + markup +
         BlockClose;
}

// Walks the page from front to back with a single offset: optional title, rows, the required
// picture block, then an optional legend. A step either moves the offset past what it read or
// throws.
TExportPageBlocks ParseExportPage(const std::string& page) {
  TExportPageBlocks blocks;
  std::size_t at = 0;
  if (StartsAt(page, at, TitleOpen)) {
    // The title is the uploaded text: it ends at the first block end that a row or the picture follows.
    const std::size_t start = at + TitleOpen.size();
    // In a title of a</div>b the first block end is followed by b, so the search goes on; only an
    // end followed by a row or a picture block counts.
    std::size_t end = page.find(BlockClose, start);
    while (end != std::string::npos && !StartsAt(page, end + BlockClose.size(), RowCaptionOpen) &&
           !IsPictureOpen(page, end + BlockClose.size()))
      end = page.find(BlockClose, end + 1);
    if (end == std::string::npos) NotAPage("the end of the title", start);
    blocks.Title = VisibleText(page.substr(start, end - start));
    at = end + BlockClose.size();
  }
  while (StartsAt(page, at, RowCaptionOpen)) {
    at += RowCaptionOpen.size();
    TExportPageBlocks::TRow row;
    const std::size_t captionEnd = page.find(RowValuesOpen, at);
    if (captionEnd == std::string::npos) NotAPage("the values of a row", at);
    row.Caption = VisibleText(page.substr(at, captionEnd - at));
    at = captionEnd + RowValuesOpen.size();
    const std::size_t valuesEnd = page.find(RowClose, at);
    if (valuesEnd == std::string::npos) NotAPage("the end of a row", at);
    row.Values = VisibleText(page.substr(at, valuesEnd - at));
    at = valuesEnd + RowClose.size();
    blocks.Rows.push_back(std::move(row));
  }
  Expect(page, at, PictureOpenStart);
  blocks.PictureHeight = NumberUntil(page, at, PictureOpenEnd);
  // Only a look ahead: the offset stays put, and a block holding nothing but white space leaves
  // Picture empty.
  if (!StartsAt(page, SkipSpace(page, at), BlockClose)) {
    // The picture is one SVG element; where it ends the page goes on.
    const std::size_t length = XmlElementLength(page, at);
    blocks.Picture = page.substr(at, length);
    at += length;
  }
  at = SkipSpace(page, at);
  Expect(page, at, BlockClose);
  if (at < page.size()) {
    TExportPageBlocks::TLegend legend;
    Expect(page, at, LegendOpenStart);
    legend.Width = NumberUntil(page, at, "px' style='height: ");
    legend.Height = NumberUntil(page, at, "px; max-width: ");
    NumberUntil(page, at, "px'>");
    // The legend runs to the last block end of the page, so its markup may contain elements of its
    // own. The size test comes first because the lengths are unsigned and the subtraction below
    // would wrap on a remainder shorter than the closing tag.
    if (page.size() - at < BlockClose.size() || page.compare(page.size() - BlockClose.size(), BlockClose.size(), BlockClose))
      NotAPage("the end of the legend", page.size());
    legend.Markup = page.substr(at, page.size() - BlockClose.size() - at);
    blocks.Legend = std::move(legend);
  }
  return blocks;
}

namespace {

// The page size of an argument: a whole number of pixels within the limit.
int32_t PageSide(const std::string& text, const char* which) {
  int32_t value = 0;
  if (!TryStrToInt32(text, value) || value < 1)
    throw lu::exception(std::string("The page ") + which + " \"" + text + "\" is no number of pixels");
  if (value > MaxExportPageSide)
    throw lu::exception(std::string("The page ") + which + " of " + text + " pixels is above the limit of " +
                        std::to_string(static_cast<int32_t>(MaxExportPageSide)));
  return value;
}

// Checked before any bitmap of that size is made; sides are at least 1. Divided, since uploaded sides
// may be large enough for their product to overflow.
void CheckPixelArea(int64_t width, int64_t height, const char* what) {
  // Whole-number division decides the same as multiplying would: at a width of 20000 the quotient
  // is 5000, so a height of 5000 passes and 5001 is refused.
  if (height > MaxExportPagePixels / width)
    throw lu::exception(std::string("The ") + what + " of " + std::to_string(width) + " x " + std::to_string(height) +
                        " pixels is above the limit of " + std::to_string(MaxExportPagePixels) + " pixels");
}

// CSS colours as browsers send them: names, #rgb forms and rgb()/rgba(); white for anything else.
QColor BackgroundColour(const std::string& text) {
  const QString css = QString::fromStdString(text).trimmed().toLower();
  // A malformed rgb() form breaks out of the loop and reaches the name lookup below, which does
  // not know it and so yields white.
  for (const QString& prefix : {QStringLiteral("rgba("), QStringLiteral("rgb(")}) {
    if (!css.startsWith(prefix) || !css.endsWith(')')) continue;
    const QStringList parts = css.mid(prefix.size(), css.size() - prefix.size() - 1).split(',');
    if (parts.size() != 3 && parts.size() != 4) break;
    int channels[3] = {};
    bool ok = true;
    // The loop stops at the first part that is no whole number, which leaves ok false; numbers out
    // of range are clamped, so 300 counts as 255.
    for (int i = 0; i < 3 && ok; ++i) channels[i] = std::clamp(parts[i].trimmed().toInt(&ok), 0, 255);
    double alpha = 1;
    if (ok && parts.size() == 4) alpha = std::clamp(parts[3].trimmed().toDouble(&ok), 0.0, 1.0);
    if (!ok) break;
    return QColor(channels[0], channels[1], channels[2], static_cast<int>(std::lround(alpha * 255)));
  }
  if (css == QLatin1String("transparent")) return QColor(0, 0, 0, 0);
  QColor colour(css);
  return colour.isValid() ? colour : QColor(Qt::white);
}

QFont PageFont(int pixelSize, bool bold) {
  // The static local runs the registration once, on the first call, and before the font below is
  // asked for by its family name.
  static const int registered = RegisterApplicationFonts();
  (void)registered;
  QFont font(QString::fromStdString(ProcessGraphFontFamily));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

// Draws one line, shortened with an ellipsis to fit the box. The width is held at zero or more
// because the values column of a page narrower than 158 pixels has a negative one.
void DrawLine(QPainter& painter, const QRectF& box, const std::string& text, const QFont& font) {
  painter.setFont(font);
  const QString elided =
      QFontMetricsF(font).elidedText(QString::fromStdString(text), Qt::ElideRight, std::max(0.0, box.width()));
  painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
}

bool LooksLikeSvg(const std::string& markup) {
  const std::size_t at = SkipSpace(markup, 0);
  return StartsAt(markup, at, "<svg") || StartsAt(markup, at, "<?xml");
}

// Paints one page in two phases, Prepare and then Draw. It keeps a reference to the blocks, which
// must outlive it. A null FPicture or FLegend means that no image is painted in that place.
class TPagePainter {
 public:
  TPagePainter(const TExportPageBlocks& blocks, int32_t width, int32_t height, int32_t timeLimitMs, double density)
      : FBlocks(blocks), FWidth(width), FHeight(height), FTimeLimitMs(timeLimitMs), FDensity(density) {}

  // Everything rasterised before the first stroke, so that a failure leaves no half page behind.
  void Prepare() {
    if (!FBlocks.Picture.empty())
      FPicture = Raster(SanitizeSvg(FBlocks.Picture), FWidth, FBlocks.PictureHeight);
    if (FBlocks.Legend && LooksLikeSvg(FBlocks.Legend->Markup))
      FLegend = Raster(SanitizeSvg(FBlocks.Legend->Markup), FBlocks.Legend->Width, FBlocks.Legend->Height);
  }

  // Places the blocks from top to bottom, with y as the upper edge of the next one. The blocks
  // above the legend advance y by their height even when nothing was painted, so a missing picture
  // still keeps its space.
  void Draw(QPainter& painter, const QColor& background) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRectF(0, 0, FWidth, FHeight), background);
    painter.setPen(Qt::black);
    const double legendPart = FBlocks.Legend && FBlocks.Legend->Height > 0 ? FBlocks.Legend->Height + LegendGap : 0;
    double y = 0;
    if (FBlocks.Title) {
      // The title takes what the page has beyond the other blocks: the uploaded title height.
      const double rest = FHeight - 2 * PictureMargin - std::max(0.0, FBlocks.PictureHeight) -
                          RowHeight * static_cast<double>(FBlocks.Rows.size()) - legendPart;
      // On a page 500 high with two rows, a picture of 400 and no legend, 500 - 32 - 400 - 50
      // leaves 18 for the title. The band is at least the font height; if the rest is smaller, the
      // blocks below move down.
      const double band = std::max(rest, QFontMetricsF(PageFont(TitlePixelSize, true)).height());
      DrawLine(painter, QRectF(0, y, FWidth, band), *FBlocks.Title, PageFont(TitlePixelSize, true));
      y += band;
    }
    for (const TExportPageBlocks::TRow& row : FBlocks.Rows) {
      DrawLine(painter, QRectF(0, y, CaptionWidth, RowHeight), row.Caption, PageFont(RowPixelSize, false));
      DrawLine(painter, QRectF(ValuesLeft, y, FWidth - ValuesLeft, RowHeight), row.Values,
               PageFont(RowPixelSize, false));
      y += RowHeight;
    }
    y += PictureMargin;
    if (!FPicture.isNull()) painter.drawImage(QRectF(QPointF(0, y), LogicalSize(FPicture)), FPicture);
    y += std::max(0.0, FBlocks.PictureHeight) + PictureMargin;
    if (!FBlocks.Legend) return;
    const QRectF box(0, y, FBlocks.Legend->Width, std::max(0.0, FBlocks.Legend->Height));
    // An SVG legend without an image paints nothing; the second test keeps its markup from being
    // drawn as text.
    if (!FLegend.isNull()) {
      painter.drawImage(QRectF(box.topLeft(), LogicalSize(FLegend)), FLegend);
    } else if (!LooksLikeSvg(FBlocks.Legend->Markup)) {
      painter.setFont(PageFont(LegendPixelSize, false));
      painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       QString::fromStdString(VisibleText(FBlocks.Legend->Markup)));
    }
  }

 private:
  QImage Raster(const std::string& svg, double width, double height) const {
    // Sides below one pixel give a null image, which also keeps zero out of the division in
    // CheckPixelArea.
    if (width < 1 || height < 1) return {};
    // Kept in 64 bits until the area is checked; after that both sides are at most 100 million and
    // the casts below lose nothing.
    const int64_t pixelsWide = std::llround(width * FDensity);
    const int64_t pixelsHigh = std::llround(height * FDensity);
    CheckPixelArea(pixelsWide, pixelsHigh, "picture");
    return RasteriseSvg(svg, static_cast<int32_t>(pixelsWide), static_cast<int32_t>(pixelsHigh), FTimeLimitMs);
  }
  // Undoes the density: an image 1600 pixels wide at a density of 2 covers 800 page pixels.
  QSizeF LogicalSize(const QImage& image) const { return QSizeF(image.width(), image.height()) / FDensity; }

  const TExportPageBlocks& FBlocks;
  int32_t FWidth, FHeight, FTimeLimitMs;
  // Picture pixels per page pixel.
  double FDensity;
  QImage FPicture, FLegend;
};

// The inner block ends the painter first and the writer second, in reverse order of declaration.
// Both must be gone before the bytes are read, since the document is completed when painting ends.
std::string PdfBytes(TPagePainter& pagePainter, int32_t width, int32_t height, const QColor& background) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setCreator(QStringLiteral("Lumora"));
    // At 96 dots per inch one painter unit equals one page pixel, so Draw works unscaled. A page
    // width of 801 pixels is 600.75 points and becomes 601.
    writer.setResolution(96);
    // Points are 1/72 inch, page pixels 1/96; the writer keeps whole points, so the page is rounded up.
    writer.setPageSize(QPageSize(QSizeF(std::ceil(width * 0.75), std::ceil(height * 0.75)), QPageSize::Point,
                                 QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    if (!painter.isActive()) throw lu::exception("The PDF page could not be started");
    pagePainter.Draw(painter, background);
  }
  if (bytes.isEmpty()) throw lu::exception("The PDF page was not written");
  return bytes.toStdString();
}

std::string PngBytes(TPagePainter& pagePainter, int32_t width, int32_t height, const QColor& background) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  if (image.isNull()) throw lu::exception("No memory for a page of " + std::to_string(width) + " x " +
                                          std::to_string(height) + " pixels");
  // New QImage memory is uninitialised, and a background with alpha would blend with whatever was
  // there.
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    pagePainter.Draw(painter, background);
  }
  return ImageToPNGBytes(image);
}

}  // namespace

// The cheap checks run first, so a bad size, format or length is refused before the page is parsed
// or a picture is rasterised.
std::string RenderExportPage(const std::string& page, const TExportPageArguments& arguments) {
  const int32_t width = PageSide(arguments.Width, "width");
  const int32_t height = PageSide(arguments.Height, "height");
  CheckPixelArea(width, height, "page");
  if (arguments.Format != "pdf" && arguments.Format != "png")
    throw lu::exception("Unknown page format \"" + arguments.Format + "\"");
  if (page.size() > 2 * MaxExportUploadBytes)
    throw lu::exception("The page of " + std::to_string(page.size()) + " bytes is above the limit of " +
                        std::to_string(2 * MaxExportUploadBytes));
  const TExportPageBlocks blocks = ParseExportPage(page);
  // Every picture gets 100 s; one that takes longer leaves the output empty.
  const int32_t timeLimitMs = 100000;
  // A PDF is printed and zoomed: its picture gets twice the pixels while that stays small.
  const double density =
      arguments.Format == "pdf" && static_cast<double>(width) * std::max(1.0, blocks.PictureHeight) <= 4e6 ? 2.0 : 1.0;
  // For a PDF of width 1000 with a picture height of 800 the product is 800,000, so the density is
  // 2 and the picture is rasterised at 2000 x 1600; at 2000 x 2001 the product exceeds 4 million
  // and the density stays 1.
  TPagePainter painter(blocks, width, height, timeLimitMs, density);
  painter.Prepare();
  const QColor background = BackgroundColour(arguments.Background);
  return arguments.Format == "pdf" ? PdfBytes(painter, width, height, background)
                                   : PngBytes(painter, width, height, background);
}

}  // namespace DudizezAzevoz
