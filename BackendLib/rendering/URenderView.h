#pragma once

// The render object of a chart view: one render draws one tile of the chart into four layers, each
// phase running only when what it reads changed since the last render.

#include "gr32/UBitmap32.h"
#include "gr32/UImageToPNG.h"
#include "gr32/USoftwareRenderer.h"
#include "rendering/URenderDashboardItem.h"
#include "views/UTreeLevel.h"

#include <QPageLayout>

#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TDashboard;
class TDashboardItem;
class TDashboardItemView;
class TMultiDataSet;
class TStream;
class TTree;
class TView;

// The largest chart coordinate a render draws to: a tile's layers end there.
inline constexpr int32_t MaxChartCoordinate = 10'000'000;

// The phases of a render, as the last render ran them.
enum TRenderPhase : int32_t {
  rpBuildTree = 1 << 0,
  rpCalculateVisibleData = 1 << 1,
  rpSizes = 1 << 2,
  rpSort = 1 << 3,
  rpSelections = 1 << 4,
  rpColors = 1 << 5,
  rpMargins = 1 << 6,
  rpDivide = 1 << 7,
  rpRenderNodes = 1 << 8,
  rpRenderOverlays = 1 << 9,
  rpRenderSelections = 1 << 10,
};

class TRenderView : public TRenderDashboardItem {
 public:
  TRenderView(TDashboardItemView& item, IModelReader* reader);
  // Render objects are never stored in documents: the registry's constructor is a broken invariant.
  explicit TRenderView(TTable* table);
  ~TRenderView() override;

  // The next render is a full one.
  bool LayersReset = false;
  // Pixels kept for a scroll bar when the chart overflows the viewport in the other direction.
  int32_t ScrollBarSize = 21;
  TTable* FCurrentTable = nullptr;
  // Nodes and background overlays; plus foreground overlays; plus selections (the finished picture);
  // a copy of the picture on which the chart message is measured.
  std::unique_ptr<TBitmap32Base> BackgroundLayer;
  std::unique_ptr<TBitmap32Base> OverlayLayer;
  std::unique_ptr<TBitmap32Base> SelectionLayer;
  std::unique_ptr<TBitmap32Base> TopLayer;
  // The copy of the view that one render works on.
  std::unique_ptr<TView> WorkingView;
  // Not owned.
  TView* OrigView = nullptr;
  int32_t LastChartWidth = -1;
  int32_t LastChartHeight = -1;
  int32_t LastTileWidth = -1;
  int32_t LastTileHeight = -1;
  int32_t LastOffsetX = 0;
  int32_t LastOffsetY = 0;
  // The output hash of each level's attribute at the last render; zero for a missing one.
  std::vector<luhash_t> LevelAttributeHashes;
  // The working view at the end of the last full render, and the item's view after the last render.
  std::unique_ptr<TView> RenderedView;
  std::unique_ptr<TView> PreviousView;
  // Node 0 of the tree's root level once a render built a tree; the null node before. Handed out by
  // RootNode, so that what a caller evaluates "at the item's root" is the rendered tree's root.
  TTreeMapNodeConst FRootNode = NullNode;
  // An on-screen renderer of the same item whose rendered view the level structure follows; not owned.
  TRenderView* LinkedRenderer = nullptr;
  TDashboardItemView* DashboardItem = nullptr;
  // The client's visible area for the item; 0 until the client tells it.
  int32_t ViewportWidth = 0;
  int32_t ViewportHeight = 0;
  TSoftwareRenderer Renderer;
  TMultiDataSet* FMultiDataSet = nullptr;
  // Set by every layout; the web view clears it when it sends its nodes again.
  bool LayoutChanged = false;
  std::unique_ptr<TTree> Tree;
  // The phases (TRenderPhase bits) the last render ran; 0 when it ran none.
  int32_t LastPhases = 0;
  // The PNG of the last tile handed out, kept for a tile of the same picture.
  TKeptPNG TilePNG;

  // One tile of the chart whose top-left corner is at (x, y) of the whole chart; the differences that
  // made it draw, empty when nothing changed (the layers then keep the previous picture).
  TDashboardItemDifferencesSet RenderView(int32_t width, int32_t height, bool renderSelections, int32_t x, int32_t y);
  // The whole chart, tile by tile; the target takes the chart's size within the export limits.
  void RenderFullImage(TBitmap32& target);
  // A PDF document of the view, A4 at 96 dots per inch, written into the stream. Defined with the printer
  // (UPrintPDF.cpp), which makes render views of its own to print.
  void RenderViewToPdf(TStream& stream, TDashboard* dashboard, bool printTitle, bool printFilters, bool printLegends,
                       QPageLayout::Orientation orientation);
  // With a painter every layer draws through it; with none each is a bitmap of its own again. The next
  // render is a full one either way.
  void SetPainter(const std::shared_ptr<TPainter>& painter);
  // The finished picture: the selection layer, which must own its pixels.
  const TBitmap32& Picture() const;

  void Render(TJSONObject& json, TDashboardItem* item) override;
  TTreeMapNodeConst RootNode() const override { return FRootNode; }
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

 protected:
  void InitializeImpl() override;

 private:
  TDashboardItemDifferencesSet RenderPipeline(int32_t x, int32_t y, bool renderSelections, int32_t height,
                                              int32_t width);
  struct TRenderPass;
  void ComputeRenderDifferences(TRenderPass& pass, int32_t x, int32_t y, int32_t height, int32_t width);
  void KeepUnchangedRenderCurrent();
  void BuildOrUpdateTree(TRenderPass& pass);
  // The tree's compiled expressions, header sorts included, for its current levels.
  void CreateTreeExpressions();
  void CalculateVisibleData(TRenderPass& pass);
  void CalculateNodeValues(TRenderPass& pass, bool renderSelections);
  void SortTree(TRenderPass& pass);
  void LayoutChartSize(TRenderPass& pass, int32_t& w, int32_t& h, int32_t height, int32_t width);
  void DivideLevels(TRenderPass& pass, int32_t w, int32_t h);
  void RenderLayers(TRenderPass& pass, int32_t x, int32_t y, int32_t w, int32_t h, int32_t height, int32_t width,
                    bool renderSelections);
  void DrawMessage(const std::string& message, int32_t h);
  void PrepareWorkingView();
  // The item of the data set under uid, initialised, when the current render may use it: it belongs to
  // the current table, is the broken-reference placeholder or lies in a global table; else null.
  TTableItem* CurrentTableItem(TMultiDataSet& dataSet, const TUID& uid) const;
  std::vector<luhash_t> CurrentLevelAttributeHashes() const;
  // Each tree level shares the display settings of what its sizes come from.
  void UpdateLevelSizeDisplaySettings();
  void RecordViewRenderState(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, int32_t x, int32_t y,
                             const std::vector<luhash_t>& hashes);
};

// The chart sizes a whole picture may take: each side at most ExportMaxSide, and beyond ExportMaxPixels
// in all the width at most ExportNarrowedWidth.
inline constexpr int32_t ExportMaxSide = 32768;
inline constexpr int64_t ExportMaxPixels = 250'000'000;
inline constexpr int32_t ExportNarrowedWidth = 5000;
inline constexpr int32_t FullImageTileWidth = 1024;
inline constexpr int32_t FullImageTileHeight = 768;

// The size of the picture of a chart of that size, with the log lines of what was cut.
std::pair<int32_t, int32_t> ClampFullImageSize(int32_t width, int32_t height);

}  // namespace DudizezAzevoz
