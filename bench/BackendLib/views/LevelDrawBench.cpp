// A laid-out level tree drawn whole beside a bare QPainter loop: 100,000 tiles (1,000 groups of 100
// records, squarified, sized by an amount and coloured by a category of 17 values, so that no group is
// one colour) into a 2000 by 2000 TBitmap32 through TTree::DrawPicture (the margins pass, the overlay
// passes, the nodes pass), with a label overlay on each of the 1,000 groups. The bare loop makes the
// same fills on the same rectangles with QPainter::fillRect and draws the same label lines at the same
// places, all taken from the product's own drawing before any timing. The two pictures are compared
// pixel for pixel outside the label texts (the fills must agree exactly). The runs alternate; the
// medians, their ratio (target: at most 1.5x) and the peak memory of the drawing are printed.
// Run: QT_QPA_PLATFORM=offscreen build/bench/level_draw_bench [--groups N] [--tiles N] [--runs N]

#include "BackendLib/ukiv/KivPeer.h"
#include "BenchComputedRounds.h"
#include "BenchTiming.h"
#include "ProcessStatus.h"

#include "BenchPlainAttribute.h"
#include "attributes/UAttributePlain.h"
#include "gr32/UBitmap32.h"
#include "gr32/UDrawText.h"
#include "gr32/USoftwareRenderer.h"
#include "model/UDependencyCallback.h"
#include "rendering/UApplicationFonts.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextOption>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using lu_bench::TimeMs;

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;

constexpr int32_t Side = 2000;

struct TFill {
  int32_t X1, Y1, X2, Y2;
  uint32_t Colour;
};

struct TLabelLines {
  // Where the block of lines was placed, in bitmap pixels.
  TRect Block;
  TDrawTextParams Flags;
  std::vector<std::string> Lines;
  QFont Font;
  QColor Pen;
};

int32_t Ceil(float value) { return static_cast<int32_t>(std::ceil(static_cast<double>(value))); }

// The software renderer that writes down every fill and every label it draws: the bare loop's script.
class TRecordingRenderer : public TSoftwareRenderer {
 public:
  std::vector<TFill> Fills;
  std::vector<TLabelLines> Labels;
  int64_t OtherCalls = 0;

  void FillScaledRect(const TFloatRect& rect, uint32_t colour, uint32_t secondColour, bool useSecond, float scaleX,
                      float scaleY, TBitmap32Base* target) override {
    const auto left = static_cast<float>(Left);
    const auto top = static_cast<float>(Top);
    const int32_t x1 = Ceil((rect.Left - left) * scaleX);
    const int32_t y1 = Ceil((rect.Top - top) * scaleY);
    const int32_t x2 = Ceil((rect.Right - left) * scaleX);
    const int32_t y2 = Ceil((rect.Bottom - top) * scaleY);
    if (x2 > x1 && y2 > y1) Fills.push_back({x1, y1, x2, y2, (useSecond ? secondColour : colour) | 0xFF000000u});
    TSoftwareRenderer::FillScaledRect(rect, colour, secondColour, useSecond, scaleX, scaleY, target);
  }
  int32_t DrawLabel(const IModelSettings* colors, const std::string& text, const TRect& textRect, TDrawTextParams flags,
                    TBitmap32Base* target, bool box, bool frame, uint32_t boxColour, uint32_t frameColour, bool shadow,
                    uint32_t shadowColour, int32_t shadowExtentX, int32_t shadowExtentY, const TRect& boxRect,
                    bool vertical) override {
    if (box || frame || shadow || vertical) ++OtherCalls;
    const int32_t result = TSoftwareRenderer::DrawLabel(colors, text, textRect, flags, target, box, frame, boxColour,
                                                        frameColour, shadow, shadowColour, shadowExtentX,
                                                        shadowExtentY, boxRect, vertical);
    if (target != nullptr && target->painter) {
      TLabelLines label;
      label.Block = {textRect.Left - Left, textRect.Top - Top, textRect.Right - Left, textRect.Bottom - Top};
      label.Flags = flags;
      label.Font = target->painter->font();
      label.Pen = target->painter->pen().color();
      // Drawn again over itself: this run is not timed, and the lines are those of the drawing above.
      DrawTextRect(*target->painter, label.Block, flags, text, false, nullptr, &label.Lines);
      Labels.push_back(std::move(label));
    }
    return result;
  }
  void DrawPolygon(std::vector<TFloatPoint>& points, bool fill, uint32_t colour, int32_t lineWidth,
                   TBitmap32Base* target) override {
    ++OtherCalls;
    TSoftwareRenderer::DrawPolygon(points, fill, colour, lineWidth, target);
  }
};

void DrawBare(QImage& image, const std::vector<TFill>& fills, const std::vector<TLabelLines>& labels) {
  QPainter painter(&image);
  for (const TFill& f : fills) painter.fillRect(f.X1, f.Y1, f.X2 - f.X1, f.Y2 - f.Y1, QColor::fromRgba(f.Colour));
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const TLabelLines& label : labels) {
    painter.setFont(label.Font);
    painter.setPen(label.Pen);
    const int lineHeight = painter.fontMetrics().height();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    const Qt::Alignment across = label.Flags.Contains(dtHCENTER) ? Qt::AlignHCenter
                                 : label.Flags.Contains(dtRIGHT) ? Qt::AlignRight
                                                                 : Qt::AlignLeft;
    option.setAlignment(Qt::AlignTop | across);
    const TRect& r = label.Block;
    int y = 0;
    for (const std::string& line : label.Lines) {
      painter.drawText(QRectF(r.Left, r.Top + y, r.Right - r.Left + 1, lineHeight), QString::fromStdString(line),
                       option);
      y += lineHeight;
    }
  }
}

// Pixels that differ outside the label blocks (grown by two pixels for glyphs that overhang), and inside
// them (antialiased glyph edges may differ; a label missing on one side shows as thousands).
int64_t DifferencesOutsideLabels(const TBitmap32& bitmap, const QImage& image, const std::vector<TLabelLines>& labels,
                                 int64_t& inside) {
  std::vector<uint8_t> text(static_cast<size_t>(Side) * Side, 0);
  for (const TLabelLines& label : labels) {
    const int lineHeight = QFontMetrics(label.Font).height();
    const int32_t bottom = label.Block.Top + lineHeight * static_cast<int32_t>(label.Lines.size());
    for (int32_t y = std::max(0, label.Block.Top - 2); y < std::min(Side, std::max(bottom, label.Block.Bottom) + 2); ++y)
      for (int32_t x = std::max(0, label.Block.Left - 2); x < std::min(Side, label.Block.Right + 3); ++x)
        text[static_cast<size_t>(y) * Side + static_cast<size_t>(x)] = 1;
  }
  int64_t differences = 0;
  inside = 0;
  for (int32_t y = 0; y < Side; ++y) {
    const auto* bare = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
    const uint32_t* product = bitmap.Bits + static_cast<ptrdiff_t>(y) * bitmap.Stride;
    for (int32_t x = 0; x < Side; ++x) {
      if (product[x] == bare[x]) continue;
      ++(text[static_cast<size_t>(y) * Side + static_cast<size_t>(x)] == 0 ? differences : inside);
    }
  }
  return differences;
}

TTableItem* AddAttribute(TFixture& fixture, const std::string& name, TAttributeDataType type,
                         std::vector<std::string> texts) {
  TTableItem* item = fixture.Table->AddAttribute(
      std::make_unique<TAttributePlain>(nullptr, name, type, std::move(texts)), false, false);
  fixture.App.MultiDataSet().AddToAttributeUIDCache(item);
  item->Initialize();
  return item;
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  int32_t groups = 1000;
  int32_t tiles = 100'000;
  int runs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--groups") == 0) groups = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--tiles") == 0) tiles = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  if (RegisterApplicationFonts() == 0) std::printf("warning: no Roboto files found; the toolkit substitutes\n");
  SetUUIDSeed(FixedUUIDSeed());

  // The records: group r * groups / tiles, a scattered amount of 1 to 97 (so that the groups' sums, which
  // the labels show, differ), a colour category of 17 values.
  TFixture fixture(tiles);
  bench::TComputedRounds computed(fixture.App);
  std::vector<std::string> groupTexts;
  std::vector<std::string> amounts;
  std::vector<std::string> categories;
  for (int32_t r = 0; r < tiles; ++r) {
    groupTexts.push_back("G" + std::to_string(static_cast<int64_t>(r) * groups / tiles));
    amounts.push_back(std::to_string(1 + ((static_cast<uint64_t>(r) * 2654435761u) >> 7) % 97));
    categories.push_back("C" + std::to_string((r * 7919) % 17));
  }
  TTableItem* group = AddAttribute(fixture, "Group", adtString, std::move(groupTexts));
  TTableItem* amount = AddAttribute(fixture, "Amount", adtDouble, std::move(amounts));
  TTableItem* category = AddAttribute(fixture, "Category", adtString, std::move(categories));

  TView view(nullptr, &fixture.App);
  view.FUID = TUID::CreateUnique();
  view.Settings.TableName.UID = fixture.Table->UID();
  view.Settings.UserSizeMethod = usersizeSum;
  view.Settings.UserSizeAttribute = {{amount->UID(), amount->Name()}};
  view.Settings.ColorMethod = cmAttribute;
  view.Settings.ColorAttribute = {{category->UID(), category->Name()}};
  for (int32_t k = 1; k <= 2; ++k) {
    auto level = std::make_unique<TViewLevel>(&view);
    if (k == 1) level->InternalAttribute = {{group->UID(), group->Name()}};
    level->DivideMethod = divSquarify;
    view.InsertLevel(std::move(level), k);
  }
  const uint32_t greys[] = {0xFFE0E0E0u, 0xFFB0B0B0u};
  for (int32_t d = 0; d < 2; ++d) {
    TViewLevel& level = *view.GetLevel(d);
    level.BackgroundColorType = bgcFixed;
    level.BackgroundColor.Color = greys[d];
    level.ChildrenMarginLeft = level.ChildrenMarginRight = level.ChildrenMarginTop = level.ChildrenMarginDown = 2;
  }
  view.GetLevel(2)->SizeMethod = smVariable;
  auto label = std::make_unique<TOverlayLabel>(view.GetLevel(1));
  label->Expression.Text() = fixture.InternalText("sum(records.{Amount})");
  view.GetLevel(1)->AddOverlay(std::move(label));

  TTree tree(view.GetLevel(0), &view.Settings, fixture.Table, nullptr, false);
  TTreeMapNode root;
  tree.BuildTree(&view, root);
  const TDependencyCallback& callback = NoDependencyTracking;
  tree.CreateExpressions();
  tree.SetArrayLengths(0x40 | 8 | 2);
  TTreeLevel& top = *tree.TreeLevels.front();
  top.UpdateRecordCounts(0);
  top.UpdateDirections();
  top.CalculateSizes(callback);
  top.UpdateRenderSizes(callback);
  tree.CollectScaleOverlays();
  top.UpdateColors(callback);
  top.NRect.WritableData()[0] = {0, 0, static_cast<float>(Side), static_cast<float>(Side)};
  top.LayoutTree(callback);
  top.CalculateVisibleNodes(0, 0, Side, Side);

  {
    TTreeLevel& groupsLevel = *tree.TreeLevels[1];
    auto& l = static_cast<TOverlayLabel&>(**groupsLevel.Overlays.begin());
    std::printf("label text of the first group: \"%s\"\n", groupsLevel.GetNodeText(0, l, callback).c_str());
  }
  TBitmap32 bitmap;
  bitmap.SetSize(Side, Side);
  // The product's own drawing, once before any timing: the bare loop's fills and label lines.
  // The whole chart is the one tile.
  const auto wholeChart = [](TRenderObject& renderer) {
    renderer.Right = renderer.Bottom = renderer.ChartWidth = renderer.ChartHeight = Side;
  };
  TRecordingRenderer recording;
  wholeChart(recording);
  bitmap.Clear(0xFFFFFFFFu);
  tree.DrawPicture(recording, &bitmap, callback);
  int64_t lineCount = 0;
  for (const TLabelLines& l : recording.Labels) lineCount += static_cast<int64_t>(l.Lines.size());
  std::printf("%d tiles in %d groups into %dx%d: %zu fills, %zu labels with %lld lines, %lld other drawing calls\n",
              tree.DeepestLevel()->LevelNodesCount, tree.TreeLevels[1]->LevelNodesCount, Side, Side,
              recording.Fills.size(), recording.Labels.size(), static_cast<long long>(lineCount),
              static_cast<long long>(recording.OtherCalls));
  if (recording.Labels.empty()) Fail("no label was drawn");
  for (size_t k = 0; k < std::min<size_t>(3, recording.Labels.size()); ++k) {
    const TLabelLines& l = recording.Labels[k];
    std::printf("  label %zu at %d,%d-%d,%d:", k, l.Block.Left, l.Block.Top, l.Block.Right, l.Block.Bottom);
    for (const std::string& line : l.Lines) std::printf(" \"%s\"", line.c_str());
    std::printf("\n");
  }

  QImage image(Side, Side, QImage::Format_RGB32);
  image.setDotsPerMeterX(bitmap.Image.dotsPerMeterX());
  image.setDotsPerMeterY(bitmap.Image.dotsPerMeterY());
  TSoftwareRenderer renderer;
  wholeChart(renderer);
  std::vector<double> productTimes;
  std::vector<double> bareTimes;
  const uint64_t before = bench::StatusBytes("VmRSS:");
  bench::ResetPeak();
  computed.Begin();
  for (int run = 0; run < runs; ++run) {
    productTimes.push_back(TimeMs([&] {
      bitmap.Clear(0xFFFFFFFFu);
      tree.DrawPicture(renderer, &bitmap, callback);
    }));
    bareTimes.push_back(TimeMs([&] {
      image.fill(0xFFFFFFFFu);
      DrawBare(image, recording.Fills, recording.Labels);
    }));
  }
  computed.End("a drawing");
  const uint64_t peak = bench::StatusBytes("VmHWM:");
  // Where the product's time goes: the same calls as DrawPicture, one part at a time.
  std::vector<double> margins, overlays, nodes, texts;
  TTreeLevel& groupLevel = *tree.TreeLevels[1];
  auto& groupLabel = static_cast<TOverlayLabel&>(**groupLevel.Overlays.begin());
  for (int run = 0; run < runs; ++run) {
    bitmap.Clear(0xFFFFFFFFu);
    tree.PrepareLevelBitmaps(&bitmap);
    margins.push_back(TimeMs([&] { top.Render(renderer, 0, &bitmap, TRenderMode{rmMargins}, callback); }));
    nodes.push_back(TimeMs([&] { top.Render(renderer, 0, &bitmap, TRenderMode{rmNodes}, callback); }));
    tree.ReleaseLevelBitmaps();
    texts.push_back(TimeMs([&] {
      for (int32_t g = 0; g < groupLevel.LevelNodesCount; ++g) groupLevel.GetNodeText(g, groupLabel, callback);
    }));
    overlays.push_back(TimeMs([&] {
      top.RenderOverlays(renderer, &bitmap, vbAlways, TTreeLevel::opfBackground | TTreeLevel::opfForeground,
                         callback);
    }));
  }
  // The last product round's picture, drawn again: the breakdown below leaves the bitmap drawn in parts.
  bitmap.Clear(0xFFFFFFFFu);
  tree.DrawPicture(renderer, &bitmap, callback);
  int64_t insideLabels = 0;
  const int64_t differences = DifferencesOutsideLabels(bitmap, image, recording.Labels, insideLabels);
  const double product = Median(productTimes);
  const double bare = Median(bareTimes);
  std::printf("pixels differing outside the labels: %lld (inside them: %lld)\n", static_cast<long long>(differences),
              static_cast<long long>(insideLabels));
  std::printf("TTree::DrawPicture:  median %.2f ms over %d runs\n", product, runs);
  std::printf("bare QPainter loop:  median %.2f ms over %d runs\n", bare, runs);
  std::printf("  of it: margins pass %.2f ms, nodes pass %.2f ms, overlay passes %.2f ms (the label texts alone %.2f ms)\n",
              Median(margins), Median(nodes), Median(overlays), Median(texts));
  std::printf("ratio %.3fx (target at most 1.5x: %s)\n", product / bare, product / bare <= 1.5 ? "met" : "missed");
  std::printf("peak memory while drawing: %.1f MB (%.1f MB above the %.1f MB resident before)\n",
              static_cast<double>(peak) / 1e6, static_cast<double>(peak - std::min(peak, before)) / 1e6,
              static_cast<double>(before) / 1e6);
  // The bare loop makes the same fills and label lines with less around them: faster than it, the drawing
  // left work out.
  if (product < bare) Fail("the drawing was faster than its bare loop");
  return differences == 0 ? 0 : 1;
}
