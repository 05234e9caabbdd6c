// One image tile of a chart through the view render pipeline beside a bare QPainter loop: a tree-map of
// 10,000 records in 400 groups (squarified, sized by an amount, coloured by a category, every record
// labelled with its category) and a tile of 1024 by 768 at the chart's origin, encoded as PNG. Timed:
// the first render (tree built), the re-render after a colour change (colours, background, overlays and
// the top layer, then the PNG), the unchanged render (no phase runs) and 20 unchanged render objects one
// after the other. The bare loop fills the same rectangles and, for every label, measures it once with
// QFontMetrics::boundingRect (same flags) and draws it, into a QImage of the same format, then encodes
// the same PNG; the fills and labels are taken from the product's own drawing of the tile. The two
// pictures are compared outside the label rectangles. Target: re-render at most 2.0x the bare loop.
// Run: QT_QPA_PLATFORM=offscreen build/bench/image_tile_bench [--records N] [--runs N]

#include "BackendLib/ukiv/KivPeer.h"
#include "BenchComputedRounds.h"
#include "BenchPlainAttribute.h"
#include "BenchTiming.h"
#include "attributes/UAttributePlain.h"
#include "dashboards/UDashboardItemView.h"
#include "gr32/UBitmap32.h"
#include "gr32/UDrawText.h"
#include "gr32/UImageToPNG.h"
#include "gr32/USoftwareRenderer.h"
#include "model/UDependencyCallback.h"
#include "rendering/UApplicationFonts.h"
#include "rendering/URenderView.h"
#include "rendering/UViewPicture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;
using lu_bench::Clock;
using lu_bench::MillisecondsSince;

// The size is shared by the product's tile, the scratch bitmap, the bare image and the label mask;
// the mask is indexed with it, so all of them must agree.
constexpr int32_t TileWidth = 1024;
constexpr int32_t TileHeight = 768;

// Coordinates are pixels of the tile, with X2 and Y2 just outside the rectangle. The colour is
// ARGB with full alpha.
struct TFill {
  int32_t X1, Y1, X2, Y2;
  uint32_t Colour;
};
// The rectangle is relative to the tile, and its right and bottom edges belong to it, unlike those
// of TFill. Flags are already those of Qt, and font and pen are the ones the product's painter
// had.
struct TLabel {
  TRect Rect;
  int Flags;
  std::string Text;
  QFont Font;
  QColor Pen;
};

// Every edge is rounded the same way, so neighbours that share an edge neither overlap nor leave a
// gap: an edge at 10.2 becomes 11, where the left one ends and the right one starts.
int32_t Ceil(float value) { return static_cast<int32_t>(std::ceil(static_cast<double>(value))); }

// Without a matching flag the text goes to the left and to the top. Centring wins if it is set
// together with right or bottom.
int QtFlags(TDrawTextParams flags) {
  int result = flags.Contains(dtHCENTER) ? Qt::AlignHCenter : flags.Contains(dtRIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  result |= flags.Contains(dtVCENTER) ? Qt::AlignVCenter : flags.Contains(dtBOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  if (flags.Contains(dtWORDBREAK)) result |= Qt::TextWordWrap;
  return result;
}

// The software renderer that writes down every fill and label of one drawing of the tile.
class TRecordingRenderer : public TSoftwareRenderer {
 public:
  std::vector<TFill> Fills;
  std::vector<TLabel> Labels;

  // Notes the rectangle and then lets the base class draw it, so the drawing goes on as usual.
  // Chart coordinates become tile pixels by subtracting the renderer's Left and Top before
  // scaling.
  void FillScaledRect(const TFloatRect& rect, uint32_t colour, uint32_t secondColour, bool useSecond, float scaleX,
                      float scaleY, TBitmap32Base* target) override {
    const int32_t x1 = Ceil((rect.Left - static_cast<float>(Left)) * scaleX);
    const int32_t y1 = Ceil((rect.Top - static_cast<float>(Top)) * scaleY);
    const int32_t x2 = Ceil((rect.Right - static_cast<float>(Left)) * scaleX);
    const int32_t y2 = Ceil((rect.Bottom - static_cast<float>(Top)) * scaleY);
    // Rectangles that cover no pixel after rounding are left out: 10.2 to 10.8 becomes 11 to 11.
    // The alpha is set because the bare loop should paint opaque colours.
    if (x2 > x1 && y2 > y1) Fills.push_back({x1, y1, x2, y2, (useSecond ? secondColour : colour) | 0xFF000000u});
    TSoftwareRenderer::FillScaledRect(rect, colour, secondColour, useSecond, scaleX, scaleY, target);
  }
  int32_t DrawLabel(const IModelSettings* colors, const std::string& text, const TRect& textRect, TDrawTextParams flags,
                    TBitmap32Base* target, bool box, bool frame, uint32_t boxColour, uint32_t frameColour, bool shadow,
                    uint32_t shadowColour, int32_t shadowExtentX, int32_t shadowExtentY, const TRect& boxRect,
                    bool vertical) override {
    // The base class draws first, so that the font and pen read from the painter below are those
    // the label was drawn with.
    const int32_t result =
        TSoftwareRenderer::DrawLabel(colors, text, textRect, flags, target, box, frame, boxColour, frameColour, shadow,
                                     shadowColour, shadowExtentX, shadowExtentY, boxRect, vertical);
    // Calls without a bitmap or a painter leave no record, as there is no font or pen to take from
    // them.
    if (target != nullptr && target->painter)
      Labels.push_back({{textRect.Left - Left, textRect.Top - Top, textRect.Right - Left, textRect.Bottom - Top},
                        QtFlags(flags),
                        text,
                        target->painter->font(),
                        target->painter->pen().color()});
    return result;
  }
};

// Paints all fills in the recorded order and then all labels on top, and returns the PNG bytes.
// The encoding belongs to the result because the product's tile is timed with it too.
std::string DrawBare(QImage& image, const std::vector<TFill>& fills, const std::vector<TLabel>& labels) {
  // The same image is used for every run, so the previous picture is wiped first.
  image.fill(0xFFFFFFFFu);
  {
    // The painter lives in a block of its own, so that it has finished with the image before the
    // image is encoded.
    QPainter painter(&image);
    for (const TFill& f : fills) painter.fillRect(f.X1, f.Y1, f.X2 - f.X1, f.Y2 - f.Y1, QColor::fromRgba(f.Colour));
    for (const TLabel& label : labels) {
      painter.setFont(label.Font);
      painter.setPen(label.Pen);
      // The recorded edges are inclusive while QRect takes a width and a height, hence the 1: from
      // 10 to 19 is 10 pixels.
      const QRect rect(label.Rect.Left, label.Rect.Top, label.Rect.Right - label.Rect.Left + 1,
                       label.Rect.Bottom - label.Rect.Top + 1);
      const QString text = QString::fromStdString(label.Text);
      // The measuring is part of the work to be timed, not just a test; a label that measures no
      // width is not drawn.
      const QRect measured = painter.fontMetrics().boundingRect(rect, label.Flags, text);
      if (measured.width() > 0) painter.drawText(rect, label.Flags, text);
    }
  }
  return ImageToPNGBytes(image);
}

// Counts the pixels whose colours differ, leaving out the label areas, where text may legitimately
// be rendered a little differently. Alpha is ignored by setting it on both sides.
int64_t DifferencesOutsideLabels(const QImage& product, const QImage& bare, const std::vector<TLabel>& labels) {
  // A mask with one byte per pixel, row by row. Each label marks its rectangle and a margin of 2
  // pixels on every side, clipped to the tile; overlapping labels simply mark a pixel twice.
  std::vector<uint8_t> text(static_cast<size_t>(TileWidth) * TileHeight, 0);
  for (const TLabel& label : labels)
    for (int32_t y = std::max(0, label.Rect.Top - 2); y < std::min(TileHeight, label.Rect.Bottom + 3); ++y)
      for (int32_t x = std::max(0, label.Rect.Left - 2); x < std::min(TileWidth, label.Rect.Right + 3); ++x)
        text[static_cast<size_t>(y) * TileWidth + static_cast<size_t>(x)] = 1;
  int64_t differences = 0;
  for (int32_t y = 0; y < std::min(product.height(), bare.height()); ++y)
    for (int32_t x = 0; x < std::min(product.width(), bare.width()); ++x)
      if (text[static_cast<size_t>(y) * TileWidth + static_cast<size_t>(x)] == 0 &&
          (product.pixel(x, y) | 0xFF000000u) != (bare.pixel(x, y) | 0xFF000000u))
        ++differences;
  return differences;
}

// Adds a plain column, enters it in the UID cache and initialises it, in that order. The view
// settings name their attributes by UID, so each column has to be in place before the view is set
// up.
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
  int32_t records = 10'000;
  int runs = 7;
  for (int i = 1; i + 1 < argc; i += 2) {
    // The lower bound of 1 applies to the runs as well, so that each list of times has at least
    // one entry to take the median of.
    if (std::strcmp(argv[i], "--records") == 0) records = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--runs") == 0) runs = std::max(1, std::atoi(argv[i + 1]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  if (RegisterApplicationFonts() == 0) std::printf("warning: no Roboto files found; the toolkit substitutes\n");
  // The seed is set before the fixture, the columns and the view are made, since these get UIDs.
  SetUUIDSeed(FixedUUIDSeed());

  TFixture fixture(records);
  bench::TComputedRounds computed(fixture.App);
  std::vector<std::string> groups, amounts, categories, others;
  for (int32_t r = 0; r < records; ++r) {
    // Groups are consecutive blocks of records: with 10,000 records each has 25, so record 24 is
    // in G0 and record 25 in G1. The product is taken in 64 bits because it outgrows 32 bits at a
    // few million records.
    groups.push_back("G" + std::to_string(static_cast<int64_t>(r) * 400 / records));
    // Scatters the amounts over 1 to 97, so that neighbouring records differ in size and none has
    // size zero: record 0 gets 1 and record 1 gets 53.
    amounts.push_back(std::to_string(1 + ((static_cast<uint64_t>(r) * 2654435761u) >> 7) % 97));
    categories.push_back("C" + std::to_string((r * 7919) % 17));
    // Eleven values against the 17 of Category, so that switching the colour attribute really
    // recolours the records. Record 1 is C14 in one and K9 in the other.
    others.push_back("K" + std::to_string((r * 31) % 11));
  }
  TTableItem* group = AddAttribute(fixture, "Group", adtString, std::move(groups));
  TTableItem* amount = AddAttribute(fixture, "Amount", adtDouble, std::move(amounts));
  TTableItem* category = AddAttribute(fixture, "Category", adtString, std::move(categories));
  TTableItem* other = AddAttribute(fixture, "Other", adtString, std::move(others));

  auto item = std::make_unique<TDashboardItemView>(nullptr);
  item->FView = std::make_unique<TView>(item.get(), &fixture.App);
  // The item owns the view, and every render object is built from the item, so the item must stay
  // alive to the end.
  TView& view = *item->FView;
  view.FUID = TUID::CreateUnique();
  view.Settings.TableName.UID = fixture.Table->UID();
  view.Settings.UserSizeMethod = usersizeSum;
  view.Settings.UserSizeAttribute = {{amount->UID(), amount->Name()}};
  view.Settings.ColorMethod = cmAttribute;
  view.Settings.ColorAttribute = {{category->UID(), category->Name()}};
  for (int32_t k = 1; k <= 2; ++k) {
    auto level = std::make_unique<TViewLevel>(&view);
    // Only the first level is divided by an attribute; the second is left without one and holds
    // the records inside each group.
    if (k == 1) level->GUIAttribute = {{group->UID(), group->Name()}};
    level->DivideMethod = divSquarify;
    view.InsertLevel(std::move(level), k);
  }
  // The level now belongs to the view, so it is reached through GetLevel from here on.
  view.GetLevel(2)->SizeMethod = smVariable;
  auto label = std::make_unique<TOverlayLabel>(view.GetLevel(2));
  label->Expression.Text() = fixture.InternalText("{Category}");
  view.GetLevel(2)->AddOverlay(std::move(label));

  // The table takes over the new render object. It stays there until it is removed by its UID,
  // which each user of this helper does when done.
  const auto newRender = [&] {
    auto made = std::make_unique<TRenderView>(*item, &fixture.App);
    return static_cast<TRenderView*>(fixture.Table->AddAttribute(std::move(made), false, false));
  };
  // The chart is larger than the tile, so that the tile shows a part of it.
  const auto tile = [&](TRenderView& render) {
    render.ViewportWidth = 2 * TileWidth;
    render.ViewportHeight = 2 * TileHeight;
    return GetImageTile(render, TileWidth, TileHeight, 0, 0);
  };

  std::vector<double> firstTimes;
  // Half as many runs as the other timings, but at least one: 7 runs give 3. Each run takes a new
  // render object, because one that has already drawn would answer from its existing tree.
  for (int run = 0; run < std::max(1, runs / 2); ++run) {
    TRenderView* render = newRender();
    computed.Begin();
    const auto start = Clock::now();
    tile(*render);
    firstTimes.push_back(MillisecondsSince(start));
    computed.End("a first render");
    fixture.Table->RemoveAttributeNoGhost(render->UID());
  }

  // This one object serves all the re-renders below, and its first tile is drawn here, outside any
  // timing.
  TRenderView& render = *newRender();
  std::string png = tile(render);
  // The product's fills and labels of this tile, drawn once more with the recording renderer.
  TRecordingRenderer recording;
  // Copies only the part shared by all render objects, so the recorder draws the same section of
  // the chart at the same scale while its own lists stay empty. Without it the recorded rectangles
  // would not line up with the tile.
  static_cast<TRenderObject&>(recording) = static_cast<const TRenderObject&>(render.Renderer);
  TBitmap32 scratch;
  scratch.SetSize(TileWidth, TileHeight);
  scratch.Clear(0xFFFFFFFFu);
  // The pixels in the scratch bitmap are not used; the call is made for the fills and labels it
  // leaves in the recorder.
  render.Tree->DrawPicture(recording, &scratch, NoDependencyTracking);
  std::printf("%d nodes, tile %dx%d of a chart %dx%d: %zu fills, %zu labels\n",
              render.Tree->DeepestLevel()->LevelNodesCount, TileWidth, TileHeight, render.Renderer.ChartWidth,
              render.Renderer.ChartHeight, recording.Fills.size(), recording.Labels.size());
  if (recording.Labels.empty()) lu_bench::Fail("no label was drawn");

  std::vector<double> recolourTimes, unchangedTimes, bareTimes;
  QImage bare(TileWidth, TileHeight, QImage::Format_RGB32);
  std::string barePng;
  bool byOther = false;
  for (int run = 0; run < runs; ++run) {
    // Switches the attribute in every run, starting with Other, since the tile above was coloured
    // by Category. Every timed render thus meets a real change.
    byOther = !byOther;
    TTableItem* colourBy = byOther ? other : category;
    view.Settings.ColorAttribute = {{colourBy->UID(), colourBy->Name()}};
    computed.Begin();
    auto start = Clock::now();
    png = tile(render);
    recolourTimes.push_back(MillisecondsSince(start));
    computed.End("a re-render after a colour change");
    // The phases are bits: the colour phase must have run, while neither sizes nor division may
    // have. Otherwise the time would include laying out the tree again.
    if ((render.LastPhases & rpColors) == 0 || (render.LastPhases & (rpSizes | rpDivide)) != 0)
      lu_bench::Fail("a colour change ran other phases than the colour and drawing ones");
    start = Clock::now();
    const std::string unchanged = tile(render);
    unchangedTimes.push_back(MillisecondsSince(start));
    // With the settings untouched the second call must run no phase at all and still return the
    // same PNG, byte for byte.
    if (render.LastPhases != 0) lu_bench::Fail("an unchanged render ran a phase");
    if (unchanged != png) lu_bench::Fail("an unchanged render gave other bytes");
    start = Clock::now();
    // The bare loop repeats the recorded Category picture even in runs where the product is
    // coloured by Other. Only the colours differ, so the amount of work stays comparable.
    barePng = DrawBare(bare, recording.Fills, recording.Labels);
    bareTimes.push_back(MillisecondsSince(start));
  }
  // The compared picture is the one coloured as the recording was.
  view.Settings.ColorAttribute = {{category->UID(), category->Name()}};
  png = tile(render);
  QImage product;
  // Pictures are compared as decoded pixels, since equal pictures need not have equal PNG bytes.
  product.loadFromData(reinterpret_cast<const uchar*>(png.data()), static_cast<int>(png.size()), "PNG");
  const int64_t differences = DifferencesOutsideLabels(product, bare, recording.Labels);

  std::vector<TRenderView*> many;
  for (int k = 0; k < 20; ++k) {
    many.push_back(newRender());
    // Each object draws once before the clock starts, so that the loop below meets only unchanged
    // ones.
    tile(*many.back());
  }
  std::vector<double> manyTimes;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    // The render is called directly and not through the tile helper; the viewport sizes are still
    // those set by the first tile.
    for (TRenderView* each : many) each->RenderView(TileWidth, TileHeight, true, 0, 0);
    manyTimes.push_back(MillisecondsSince(start));
  }

  const double recolour = lu_bench::Median(recolourTimes);
  const double bareMs = lu_bench::Median(bareTimes);
  std::printf("pixels differing outside the labels: %lld\n", static_cast<long long>(differences));
  std::printf("first render (tree built) + PNG:        median %.2f ms\n", lu_bench::Median(firstTimes));
  std::printf("re-render after a colour change + PNG:  median %.2f ms over %d runs\n", recolour, runs);
  std::printf("bare QPainter loop + PNG:               median %.2f ms over %d runs\n", bareMs, runs);
  std::printf("unchanged render + PNG (no phase):      median %.3f ms\n", lu_bench::Median(unchangedTimes));
  std::printf("20 unchanged render objects:            median %.3f ms\n", lu_bench::Median(manyTimes));
  std::printf("ratio re-render / bare loop: %.2fx (target: at most 2.0x)\n", recolour / bareMs);
  for (TRenderView* each : many) fixture.Table->RemoveAttributeNoGhost(each->UID());
  fixture.Table->RemoveAttributeNoGhost(render.UID());
  // Up to 1 % of the tile may differ, which is 7864 pixels. The check comes after the output, so
  // the figures are printed even when it fails.
  if (differences > static_cast<int64_t>(TileWidth) * TileHeight / 100) lu_bench::Fail("the pictures differ");
  // The bare loop does less than the re-render: faster than it, the re-render left work out.
  if (recolour < bareMs) lu_bench::Fail("the re-render after a colour change was faster than its bare loop");
  return 0;
}
