// Boxed labels drawn through the product's text routine beside a bare QPainter loop: 10,000 labels (box,
// frame, word-wrapped and elided text, centred) into a 1024 by 768 TBitmap32 through
// TSoftwareRenderer::DrawLabel, and the same boxes, frames and lines (the lines the product's routine
// produced, taken before timing) with one drawText per line at the same positions into a QImage of the
// same format. Both images are compared pixel for pixel outside the antialiased edges of the text. The
// runs alternate; the medians and their ratio are printed (target: at most 1.5x). DrawShadow and
// DrawGradient over 1024 by 768 are timed alone.
// Run: build/bench/draw_text_bench [--labels N] [--runs N]

#include "gr32/UBitmap32.h"
#include "gr32/UDrawText.h"
#include "gr32/USoftwareRenderer.h"
#include "rendering/UApplicationFonts.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t ImageWidth = 1024;
constexpr int32_t ImageHeight = 768;
constexpr uint32_t Background = 0xFFFFFFFFu;
constexpr uint32_t FrameColour = 0xFF204060u;

struct TLabel {
  TRect Rect;
  std::string Text;
  uint32_t Box = 0;
  std::vector<std::string> Lines;
};

const TDrawTextParams Flags{dtWORDBREAK, dtWORD_ELLIPSIS, dtHCENTER, dtVCENTER};

// Texts of three to nine words, some of them longer than a narrow box, in boxes of 60 to 180 by 24 to
// 64 pixels that keep their frames inside the image.
std::vector<TLabel> MakeLabels(int32_t count) {
  static const char* const Words[] = {"Invoice", "received", "approved", "Payment", "order", "created", "by",
                                      "the", "purchasing", "department", "within", "two", "days", "Check",
                                      "shipment", "Customer", "notification", "automatically", "rework", "on"};
  std::mt19937 random(20261231);
  std::vector<TLabel> labels;
  labels.reserve(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    const auto width = static_cast<int32_t>(60 + random() % 121);
    const auto height = static_cast<int32_t>(24 + random() % 41);
    const auto left = static_cast<int32_t>(4 + random() % static_cast<uint32_t>(ImageWidth - width - 8));
    const auto top = static_cast<int32_t>(2 + random() % static_cast<uint32_t>(ImageHeight - height - 6));
    TLabel label;
    label.Rect = TRect{left, top, left + width, top + height};
    const auto words = static_cast<int>(3 + random() % 7);
    for (int w = 0; w < words; ++w) {
      if (w > 0) label.Text += ' ';
      label.Text += Words[random() % (sizeof(Words) / sizeof(Words[0]))];
    }
    label.Box = 0xFF000000u | (0xC0C0C0u + (random() & 0x3F3F3Fu));
    labels.push_back(std::move(label));
  }
  return labels;
}

void DrawProduct(TBitmap32& bitmap, TSoftwareRenderer& renderer, const std::vector<TLabel>& labels) {
  bitmap.Clear(Background);
  for (const TLabel& label : labels)
    renderer.DrawLabel(nullptr, label.Text, label.Rect, Flags, &bitmap, true, true, label.Box, FrameColour, false, 0,
                       0, 0, label.Rect, false);
}

// The same boxes, frames and lines at the positions the product's routine places them.
void DrawBare(QImage& image, const QFont& font, const std::vector<TLabel>& labels) {
  image.fill(Background);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const QFontMetrics metrics = painter.fontMetrics();
  const int lineHeight = metrics.height();
  QTextOption option;
  option.setTabStopDistance(8.0 * metrics.horizontalAdvance(QLatin1Char('x')));
  option.setWrapMode(QTextOption::NoWrap);
  option.setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  QPen framePen(QColor::fromRgba(FrameColour));
  framePen.setWidth(1);
  const QPen textPen(QColor(Qt::black));
  for (const TLabel& label : labels) {
    const TRect& r = label.Rect;
    painter.fillRect(r.Left - 3, r.Top - 1, r.Right - r.Left + 5, r.Bottom - r.Top + 3, QColor::fromRgba(label.Box));
    painter.setPen(framePen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r.Left - 4, r.Top - 2, r.Right - r.Left + 6, r.Bottom - r.Top + 4);
    painter.setPen(textPen);
    const int total = lineHeight * static_cast<int>(label.Lines.size());
    const int d = (r.Bottom - r.Top - total) / 2;
    const int top = r.Top + d;
    const QRectF box(r.Left, top, r.Right - r.Left + 1, (r.Bottom - d) - top + 1);
    int y = 0;
    for (const std::string& line : label.Lines) {
      if (line == TextEllipsis) continue;
      painter.drawText(box.translated(0, y), QString::fromStdString(line), option);
      y += lineHeight;
    }
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double TimeMs(const std::function<void()>& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

bool IsPlain(uint32_t pixel, const std::vector<uint32_t>& plain) {
  return std::find(plain.begin(), plain.end(), pixel) != plain.end();
}

// Pixels that differ and are not next to a pixel of text (any colour that no box, frame or background
// has) in either image.
int64_t DifferencesOutsideText(const TBitmap32& bitmap, const QImage& image, const std::vector<TLabel>& labels) {
  std::vector<uint32_t> plain{Background, FrameColour};
  for (const TLabel& label : labels) plain.push_back(label.Box);
  std::sort(plain.begin(), plain.end());
  plain.erase(std::unique(plain.begin(), plain.end()), plain.end());
  const auto product = [&](int x, int y) { return bitmap.Bits[static_cast<ptrdiff_t>(y) * bitmap.Stride + x]; };
  const auto bare = [&](int x, int y) { return static_cast<uint32_t>(image.pixel(x, y)); };
  const auto nearText = [&](int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int px = x + dx;
        const int py = y + dy;
        if (px < 0 || py < 0 || px >= ImageWidth || py >= ImageHeight) continue;
        if (!std::binary_search(plain.begin(), plain.end(), product(px, py)) ||
            !std::binary_search(plain.begin(), plain.end(), bare(px, py)))
          return true;
      }
    return false;
  };
  int64_t differences = 0;
  int64_t nearTextDifferences = 0;
  for (int y = 0; y < ImageHeight; ++y)
    for (int x = 0; x < ImageWidth; ++x) {
      if (product(x, y) == bare(x, y)) continue;
      if (nearText(x, y))
        ++nearTextDifferences;
      else
        ++differences;
    }
  std::printf("pixels differing: %lld outside text edges, %lld at text edges\n", static_cast<long long>(differences),
              static_cast<long long>(nearTextDifferences));
  (void)IsPlain;
  return differences;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t labelCount = 10000;
  int runs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--labels") == 0) labelCount = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::atoi(argv[i + 1]);
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (RegisterApplicationFonts() == 0) std::printf("warning: no Roboto files found; the toolkit substitutes\n");

  std::vector<TLabel> labels = MakeLabels(labelCount);
  TBitmap32 bitmap;
  bitmap.SetSize(ImageWidth, ImageHeight);
  bitmap.Font.SetName("Roboto");
  bitmap.Font.SetSize(16);
  TSoftwareRenderer renderer;

  // The product's lines, before any timing: the bare loop draws exactly these.
  bitmap.Clear(Background);
  int64_t lineCount = 0;
  for (TLabel& label : labels) {
    bitmap.SetFontColor(nullptr);
    TRect r = label.Rect;
    DrawTextRect(*bitmap.painter, r, Flags, label.Text, false, nullptr, &label.Lines);
    lineCount += static_cast<int64_t>(label.Lines.size());
  }
  std::printf("%d labels, %lld lines, %dx%d, Roboto %.2f pt\n", labelCount, static_cast<long long>(lineCount),
              ImageWidth, ImageHeight, bitmap.Font.QtFont.pointSizeF());

  // The same device: the bitmap's pen sets 96 dots per inch, which decides the pixel size of the font.
  QImage image(ImageWidth, ImageHeight, QImage::Format_RGB32);
  image.setDotsPerMeterX(bitmap.Image.dotsPerMeterX());
  image.setDotsPerMeterY(bitmap.Image.dotsPerMeterY());
  std::vector<double> productTimes;
  std::vector<double> bareTimes;
  for (int run = 0; run < runs; ++run) {
    productTimes.push_back(TimeMs([&] { DrawProduct(bitmap, renderer, labels); }));
    bareTimes.push_back(TimeMs([&] { DrawBare(image, bitmap.Font.QtFont, labels); }));
  }
  const int64_t differences = DifferencesOutsideText(bitmap, image, labels);
  const double product = Median(productTimes);
  const double bare = Median(bareTimes);
  std::printf("DrawLabel (DrawTextRect): median %.2f ms over %d runs\n", product, runs);
  std::printf("bare QPainter loop:       median %.2f ms over %d runs\n", bare, runs);
  std::printf("ratio %.3fx (target at most 1.5x: %s)\n", product / bare, product / bare <= 1.5 ? "met" : "missed");

  std::vector<double> shadowTimes;
  std::vector<double> gradientTimes;
  const TFloatRect whole{0, 0, ImageWidth, ImageHeight};
  for (int run = 0; run < runs; ++run) {
    bitmap.Clear(0xFF4080C0u);
    shadowTimes.push_back(TimeMs([&] {
      renderer.DrawShadow(TFloatRect{16, 16, ImageWidth - 24, ImageHeight - 24}, 8, 8, 0xC0000000u, false, 1, 1,
                          &bitmap);
    }));
    gradientTimes.push_back(TimeMs([&] { renderer.DrawGradient(whole, whole, 0, 0, 2, 1, 1, &bitmap); }));
  }
  std::printf("DrawShadow around a 984x728 node, extents 8: median %.3f ms\n", Median(shadowTimes));
  std::printf("DrawGradient (elliptic) over 1024x768: median %.2f ms\n", Median(gradientTimes));
  return differences == 0 ? 0 : 1;
}
