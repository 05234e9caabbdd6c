#include "rendering/URenderView.h"

#include "UAssert.h"
#include "actions/UAutoSortActions.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboardItemView.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/URecordSelection.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UOverlayScale.h"
#include "views/UTree.h"
#include "views/UTreeLevelOverlays.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

namespace {

// The working view as the definition whose references the render base scans.
class TViewDefinition : public ISerializeBase {
 public:
  explicit TViewDefinition(TView& view) : FView(view) {}
  void tofrom(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override { FView.tofromXML(ToFrom, node); }

 private:
  TView& FView;
};

[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "URenderView", 40, ""); }

TDashboardItemSettings* SettingsOf(TDashboardItemView& item) { return item.GetSettings(); }

TDashboardItemRef ItemRefOf(const TDashboardItemView& item) {
  TDashboardItemRef ref;
  ref.UID = item.UID();
  return ref;
}

std::unique_ptr<TBitmap32Base> NewLayer() { return std::make_unique<TBitmap32>(QImage::Format_RGB32); }

// The closure of the differences: each rule once, in this order, so that a kind added by a later rule
// widens nothing above it.
TDashboardItemDifferencesSet CloseDifferences(TDashboardItemDifferencesSet d, bool topBinning) {
  if (d.Contains(diScales)) d.Include(diDivision);
  if (d.Contains(diRecords)) d.Include(diTree);
  if (d.Contains(diTree)) d.Include(diSize);
  if (d.Contains(diSize)) {
    d.Include(diColor);
    d.Include(diSort);
  }
  if (d.Contains(diSort)) {
    d.Include(diColor);
    d.Include(diDivision);
    if (topBinning) {
      d.Include(diRecords);
      d.Include(diTree);
      d.Include(diSize);
    }
  }
  if (d.Contains(diColor)) d.Include(diRenderBackGround);
  if (d.Contains(diDivision)) d.Include(diRenderBackGround);
  if (d.Contains(diRenderAlways)) d.Include(diRenderBackGround);
  if (d.Contains(diRenderBackGround)) d.Include(diRenderAlways);
  if (d.Contains(diRenderAlways)) d.Include(diRenderSelection);
  return d;
}

bool UsesTopBinning(const TView& view) { return view.HasTopBottomLevel(); }

// A chart with axes but no scale gets a hidden one on its first axis level, so that its layout keeps
// the room and the value mapping of an axis.
void AddDefaultScale(TView& view) {
  for (int32_t i = 0; i < view.LevelCount(); ++i)
    for (const auto& overlay : view.GetLevel(i)->Overlays)
      if (dynamic_cast<const TOverlayScale*>(overlay.get())) return;
  for (int32_t i = 0; i < view.LevelCount(); ++i) {
    TViewLevel& level = *view.GetLevel(i);
    const TDivideMethod method = level.DivideMethod;
    const bool axes = method == divScatterplot || method == divWaterfall || method == divBar || method == divGanttChart;
    const bool openMargins = method == divTraditional &&
                             !(level.ChildrenMarginLeftFixed && level.ChildrenMarginRightFixed &&
                               level.ChildrenMarginTopFixed && level.ChildrenMarginDownFixed);
    if (!axes && !openMargins) continue;
    auto scale = std::make_unique<TOverlayScale>(&level);
    scale->Visibility = vbNone;
    level.AddOverlay(std::move(scale));
    return;
  }
}

// Whether the nodes of the last level are drawn as one: plain tiles, at most one plain overlay, and
// colours that do not tell the nodes apart, while selections go through filters.
bool MergesLastLevel(const TView& view, const TRenderSettings& settings) {
  const TViewLevel& last = *view.GetLevel(view.LevelCount() - 1);
  const bool plainOverlays = last.Overlays.empty() || (last.Overlays.size() == 1 && !(*last.Overlays.begin())->IsDecorated());
  const TDivideMethod method = last.DivideMethod;
  const bool tiles = method == divTraditional || method == divSquarify || method == divStrip || method == divNone;
  const TColorMethod colour = view.Settings.ColorMethod;
  const bool sameColours = colour == cmAuto || colour == cmSingle || colour == cmNoColor || colour == cmColoredStacks;
  return plainOverlays && settings.SelectUsingFilters && tiles && sameColours;
}

// The chart size that the tree asks for within the size given (a side of 0 or less adapts to the
// tile); a tile larger than what the tree asks for stretches the tree to it, less a scroll bar where
// the other side overflows.
void FitChartSize(TTree& tree, int32_t& w, int32_t& h, int32_t tileWidth, int32_t tileHeight, int32_t scrollBar) {
  double rw = 0;
  double rh = 0;
  tree.CalculateChartSize(rw, rh, w, h);
  if (rh > 0) {
    if (tileHeight > rh) {
      tree.FitNodeSizes(rw > tileWidth ? tileHeight - scrollBar : tileHeight, rh, false);
      tree.CalculateChartSize(rw, rh, w, h);
    }
    h = static_cast<int32_t>(rh);
  }
  if (rw > 0) {
    if (tileWidth > rw) {
      tree.FitNodeSizes(h > tileHeight ? tileWidth - scrollBar : tileWidth, rw, true);
      tree.CalculateChartSize(rw, rh, w, h);
    }
    w = static_cast<int32_t>(rw);
  }
  const int32_t fitted = rh > 0 || w <= tileWidth ? h : tileHeight - scrollBar;
  if (rw <= 0 && fitted > tileHeight) w = tileWidth - scrollBar;
  h = fitted > 0 ? fitted : tileHeight;
  if (w <= 0) w = tileWidth;
}

// Each level's children margins as the last layout left them.
void RestoreLevelMargins(TTree& tree) {
  for (const auto& level : tree.TreeLevels) {
    level->ChildrenMarginLeft = level->SavedChildrenMargins.Left;
    level->ChildrenMarginTop = level->SavedChildrenMargins.Top;
    level->ChildrenMarginRight = level->SavedChildrenMargins.Right;
    level->ChildrenMarginDown = level->SavedChildrenMargins.Bottom;
  }
}

// The four rules of a chart that fills the viewport in one direction: room for the scroll bar of the
// other direction.
void ApplyViewportScrollBars(int32_t& w, int32_t& h, int32_t viewportWidth, int32_t viewportHeight, int32_t scrollBar) {
  if (w == viewportWidth) w = viewportWidth - scrollBar;
  if (h == viewportHeight) h = viewportHeight - scrollBar;
  if (w == viewportWidth - scrollBar && h <= viewportHeight) w = viewportWidth;
  if (h == viewportHeight - scrollBar && w <= viewportWidth) h = viewportHeight;
}

// The font of the chart message: grey Roboto.
void SetMessageFont(TBitmap32Base& layer) {
  layer.Font.SetName("Roboto");
  layer.Font.SetSize(13);
  layer.Font.SetStyle(0);
  layer.Font.SetColor(TLUColor{TUID(), std::string(), 0xff7f7f7fu, cmCustom});
}

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return std::max(low, std::min(value, high)); }

}  // namespace

TRenderView::TRenderView(TDashboardItemView& item, IModelReader* reader)
    : TRenderDashboardItem(ItemRefOf(item), SettingsOf(item), reader),
      BackgroundLayer(NewLayer()),
      OverlayLayer(NewLayer()),
      SelectionLayer(NewLayer()),
      TopLayer(NewLayer()),
      WorkingView(std::make_unique<TView>(&item, ModelReader(), ModelEditor(), ModelSession(), ModelSettings())),
      OrigView(item.FView.get()),
      RenderedView(std::make_unique<TView>(&item, ModelReader(), ModelEditor(), ModelSession(), ModelSettings())),
      PreviousView(std::make_unique<TView>(&item, ModelReader(), ModelEditor(), ModelSession(), ModelSettings())),
      DashboardItem(&item),
      FMultiDataSet(reader ? &reader->MultiDataSet() : nullptr) {}

TRenderView::TRenderView(TTable*) : TRenderDashboardItem(RefuseTableConstructor()) {}

TRenderView::~TRenderView() {
  // The tree points into the working view's levels.
  Tree.reset();
}


void TRenderView::InitializeImpl() {
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(DisplaySettings()));
}

void TRenderView::Render(TJSONObject& json, TDashboardItem*) { WriteNativeParams(json); }

const TBitmap32& TRenderView::Picture() const {
  return *lu::assert_cast<const TBitmap32>(static_cast<const TBitmap32Base*>(SelectionLayer.get()));
}

void TRenderView::SetPainter(const std::shared_ptr<TPainter>& painter) {
  auto layer = [&]() -> std::unique_ptr<TBitmap32Base> {
    if (painter) return std::make_unique<TBitmap32Painter>(painter);
    return NewLayer();
  };
  BackgroundLayer = layer();
  OverlayLayer = layer();
  SelectionLayer = layer();
  TopLayer = layer();
  LayersReset = true;
}

TDashboardItemDifferencesSet TRenderView::RenderView(int32_t width, int32_t height, bool renderSelections, int32_t x,
                                                     int32_t y) {
  LU_ASSERT_MSG(OrigView, "View is nil");
  FCurrentTable = FMultiDataSet ? TView::FindTable(OrigView, *FMultiDataSet, true) : nullptr;
  LU_ASSERT_MSG(FCurrentTable, "Table is nil");
  FCurrentTable->Initialize();
  return RenderPipeline(x, y, renderSelections, height, width);
}

// The working copy of the item's view with what a render changes on it.
void TRenderView::PrepareWorkingView() {
  WorkingView->Assign(*OrigView, lamDuplicate);
  WorkingView->FUID = OrigView->FUID;
  TViewSettings& settings = WorkingView->Settings;
  if (settings.UserSizeMaxExpression.IsEmpty()) settings.UserSizeUseMaxExpression = false;
  if (settings.UserSizeMinExpression.IsEmpty()) settings.UserSizeUseMinExpression = false;
  AddDefaultScale(*WorkingView);
  for (int32_t i = 0; i < WorkingView->LevelCount(); ++i) {
    TViewLevel& level = *WorkingView->GetLevel(i);
    for (const auto& overlay : level.Overlays)
      if (overlay->ExportState == esExportOnly) overlay->Visibility = vbNone;
    // A pie draws its slices around the centre of the level above.
    if (i > 0 && level.DivideMethod == divPie) {
      level.DirectionMethod = dirmHorizontal;
      WorkingView->GetLevel(i - 1)->TransformationMethod = trPolarXtoR;
    }
  }
  IModelSettings* context = ModelSettings();
  // The nodes merge into their parent's area: a top level alone has none. Merged, the one level of a
  // single-level view keeps no rectangles of its own, and laying out its root node writes past them
  // (a crash).
  if (context && WorkingView->LevelCount() > 1 && MergesLastLevel(*WorkingView, context->RenderSettings()))
    WorkingView->GetLevel(WorkingView->LevelCount() - 1)->DivideMethod = divMergeAllNodes;
}

TTableItem* TRenderView::CurrentTableItem(TMultiDataSet& dataSet, const TUID& uid) const {
  TTableItem* item = uid.empty() ? nullptr : dataSet.GetAttributeByUIDNoCreate(uid);
  if (item && item->Table() != FCurrentTable && uid != TUID::BrokenReference() &&
      !(item->Table() && item->Table()->IsGlobal()))
    return nullptr;
  if (item && !item->Initialized()) item->Initialize();
  return item;
}

std::vector<luhash_t> TRenderView::CurrentLevelAttributeHashes() const {
  std::vector<luhash_t> hashes;
  for (int32_t i = 0; i < WorkingView->LevelCount(); ++i) {
    TTableItem* item = CurrentTableItem(*FMultiDataSet, WorkingView->GetLevel(i)->GetAttributeRef().UID);
    hashes.push_back(item ? item->OutputHash() : luhash_t{});
  }
  return hashes;
}

void TRenderView::UpdateLevelSizeDisplaySettings() {
  const TViewSettings& settings = WorkingView->Settings;
  TMultiDataSet* dataSet = FCurrentTable->MultiDataSet;
  for (const auto& owned : Tree->TreeLevels) {
    TTreeLevel& level = *owned;
    // The source the level knows first: the size attribute its sizes are summed, counted or averaged over.
    const TTableItem* source = level.ViewSettings != nullptr ? level.ViewSettings->UserSizeAttributeItem : nullptr;
    level.SizeDisplaySettings = source ? std::make_shared<const TDisplaySettings>(source->DisplaySettings()) : nullptr;
    if (settings.UserSizeMethod == usersizeCustom) {
      TKiv* custom = level.UserSizeExpressionObj.get();
      if (custom == nullptr) continue;
      // Typed at the level, as the size function types it, so that the result carries its display settings.
      if (!custom->FTypesDetermined) custom->DetermineTypes(&level);
      if (custom->FDisplaySettingsSet && custom->FDisplaySettings) level.SizeDisplaySettings = custom->FDisplaySettings;
    } else if (dataSet != nullptr) {
      if (TTableItem* item = CurrentTableItem(*dataSet, settings.UserSizeAttribute.UID))
        level.SizeDisplaySettings = std::make_shared<const TDisplaySettings>(item->DisplaySettings());
    }
  }
}

// What one render carries from phase to phase.
struct TRenderView::TRenderPass {
  TProfileTiming& Profile;
  const TDependencyCallback Callback;
  TDashboardItemDifferencesSet D;
  // The selection this render draws.
  TRecordSelection Selection;
  bool SelectionOnly = false;
  std::string Message;

  void Step(const char* step) { Profile.Next(step); }
};

// What changed since the last render, with the level structure resolved for this one.
void TRenderView::ComputeRenderDifferences(TRenderPass& pass, int32_t x, int32_t y, int32_t height, int32_t width) {
  IModelSession* context = ModelSession();
  // A chart that is not the active item and whose selections go through filters shows none of the
  // table's selected records.
  pass.SelectionOnly = context && context->IsActiveDashboardItem(DashboardItem->UID(), NoDependencyTracking);
  if (!pass.SelectionOnly && OrigView->UsesSelectionFilters()) pass.Selection.Clear();

  TViewDefinition definition(*WorkingView);
  TDashboardItemDifferencesSet& d = pass.D;
  d = ComputeDiff(FCurrentTable, pass.SelectionOnly, &definition);
  // The filters resolve against the view's reference attribute, which is the attribute it colours by:
  // the view defines no other, and the active filters take the colour attribute.
  if (ResetFilters(pass.SelectionOnly, !WorkingView->UsesSelectionFilters(), OrigView->GetColorAttribute()))
    d.Include(diRecords);
  // A tree keeps reading the visible records through the filter of the current render.
  if (Tree) Tree->FSelectedRecords = FilterItem;
  // The level structure comes first: an unchanged render hands the resolved levels to the tree too.
  pass.Step("Set level structure");
  WorkingView->ResolveForTable(FCurrentTable, FilterItem, pass.SelectionOnly, pass.Callback, {width, height},
                               LinkedRenderer ? LinkedRenderer->RenderedView.get() : nullptr);
  if (Tree && !LayersReset) {
    if (!d.Contains(diRecords))
      d = TDashboardItemDifferencesSet::FromBits(d.Bits() | PreviousView->GetDifferences(OrigView).Bits());
  } else {
    d = TDashboardItemDifferencesSet{diRecords};
    LayersReset = false;
  }
  if (width != LastTileWidth || height != LastTileHeight) d.Include(diDivision);
  if (x != LastOffsetX || y != LastOffsetY) d.Include(diRenderBackGround);
}

// An unchanged render draws nothing, but keeps the tree on the working view's levels and what the picture
// depends on computed.
void TRenderView::KeepUnchangedRenderCurrent() {
  // The tree follows the working view's levels, which the copy of the view may have replaced.
  if (Tree && static_cast<int32_t>(Tree->TreeLevels.size()) == WorkingView->LevelCount()) {
    Tree->UpdateLevels(WorkingView->GetLevel(0), &WorkingView->Settings, FCurrentTable, 0);
    // The levels' overlays are new copies: their expressions are compiled again, or the node
    // information that follows would show none.
    CreateTreeExpressions();
  }
  for (const TUID& uid : AllDependencies())
    if (TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(uid); item && !item->Initialized())
      item->Initialize();
}

// A new tree when its structure changed, else the old one on the new levels; then its expressions.
void TRenderView::BuildOrUpdateTree(TRenderPass& pass) {
  LastPhases |= rpBuildTree;
  if (pass.D.Contains(diTree)) {
    Tree.reset();
    FRootNode = NullNode;
    Tree = std::make_unique<TTree>(WorkingView->GetLevel(0), &WorkingView->Settings, FCurrentTable, FilterItem, false);
    TTreeMapNode root;
    Tree->BuildTree(WorkingView.get(), root);
    FRootNode = TTreeMapNodeConst{0, Tree->TreeLevels.front().get()};
    Timings().Lap("Render", "Tree", "After build tree", "");
  } else {
    Tree->UpdateLevels(WorkingView->GetLevel(0), &WorkingView->Settings, FCurrentTable, -1);
    Tree->CheckSizeAttribute(WorkingView.get());
  }
  pass.Step("Create expressions");
  Tree->FLabelExpressionFlag = false;
  CreateTreeExpressions();
  // Labels that show what is selected are overlays: a selection change redraws them.
  if (Tree->FLabelExpressionFlag && pass.D.Contains(diRenderSelection)) pass.D.Include(diRenderAlways);
  Timings().Lap("Render", "Tree", "Create expressions", "");
}

void TRenderView::CreateTreeExpressions() {
  TTree& tree = *Tree;
  if (WorkingView->AllowAutoSort) {
    // Header labels sort the chart: they get their hidden sort actions, and the chosen header becomes
    // the levels' sorts, which the expressions below compile.
    tree.CreateExpressions();
    TAutoSortActions actions(*FMultiDataSet);
    tree.BuildHeaderExpressions(&WorkingView->Settings, actions);
  } else {
    // Without automatic sorting the header the view already chose still marks its labels.
    tree.CollectHeaderOverlays();
  }
  tree.CreateExpressions();
}

// The visible records and nodes of a new tree, then the message the tree has for them.
void TRenderView::CalculateVisibleData(TRenderPass& pass) {
  TTree& tree = *Tree;
  if (pass.D.Contains(diTree)) {
    pass.Step("Calculate visible data");
    LastPhases |= rpCalculateVisibleData;
    TTreeLevel& top = *tree.TreeLevels.front();
    tree.SetArrayLengths(2);
    top.UpdateRecordCounts(0);
    Timings().Lap("Render", "Tree", "Update nodes counts", std::to_string(top.RecordCount(0)));
    if (tree.HasVisibilityFilters()) tree.FilterNodes(0, WorkingView.get(), pass.Callback);
  }
  pass.Message = tree.GetMessage(pass.Callback);
}

// Sizes, sort order, selections and colours of the nodes, each only when it changed.
void TRenderView::CalculateNodeValues(TRenderPass& pass, bool renderSelections) {
  const TDashboardItemDifferencesSet& d = pass.D;
  const TDependencyCallback& callback = pass.Callback;
  TTree& tree = *Tree;
  TTreeLevel& top = *tree.TreeLevels.front();
  if (d.Contains(diSize)) {
    pass.Step("Calculate sizes");
    LastPhases |= rpSizes;
    tree.SetArrayLengths(2);
    top.UpdateDirections();
    top.CalculateSizes(callback);
    UpdateLevelSizeDisplaySettings();
    Timings().Lap("Render", "Size", "Update size", "");
  }
  if (d.Contains(diSort)) SortTree(pass);
  if (d.Contains(diSize) || d.Contains(diSort)) {
    pass.Step("Update render size");
    top.UpdateRenderSizes(callback);
  }
  if (d.Contains(diRenderSelection)) {
    pass.Step("Update selections");
    LastPhases |= rpSelections;
    if (renderSelections) {
      top.UpdateSelectionCounts(pass.Selection.Bits());
      Timings().Lap("Render", "Selection", "Update selected nodes", "");
    }
  }
  if (d.Contains(diColor)) {
    pass.Step("Calculate colors");
    LastPhases |= rpColors;
    tree.SetArrayLengths(8);
    top.UpdateColors(callback);
    Timings().Lap("Render", "Color", "Update color", "");
  }
  if (d.Contains(diDivision)) tree.SetArrayLengths(0x40);
}

// The sort values and the sorted tree, with top-X binning filtering and sizing again.
void TRenderView::SortTree(TRenderPass& pass) {
  const TDependencyCallback& callback = pass.Callback;
  TTree& tree = *Tree;
  TTreeLevel& top = *tree.TreeLevels.front();
  pass.Step("Sort tree");
  LastPhases |= rpSort;
  tree.FSortErrors.clear();
  tree.SetArrayLengths(0x10);
  top.UpdateSortValue(callback);
  Timings().Lap("Render", "Sort", "Calculate sort values", "");
  // A tree of one level has no siblings to reorder (its one level keeps no record order).
  if (tree.LevelCount() > 1) tree.CreateSortedTree();
  Timings().Lap("Render", "Sort", "Create sorted tree", "");
  if (UsesTopBinning(*WorkingView)) {
    tree.FilterNodes(1, WorkingView.get(), callback);
    tree.SetArrayLengths(2);
    top.CalculateSizes(callback);
    top.UpdateSortValue(callback);
    Timings().Lap("Render", "Sort", "Top X binning", "");
  }
}

// The chart's size: the last one with its margins when the division is unchanged, else margins, scroll
// bars and the fitted size computed anew.
void TRenderView::LayoutChartSize(TRenderPass& pass, int32_t& w, int32_t& h, int32_t height, int32_t width) {
  TTree& tree = *Tree;
  if (!pass.D.Contains(diDivision)) {
    // Updating the levels replaced their overlays: slots kept from the last layout would point at
    // freed ones.
    tree.CollectScaleOverlays();
    w = LastChartWidth;
    h = LastChartHeight;
    RestoreLevelMargins(tree);
    return;
  }
  pass.Step("Calculate margins");
  LastPhases |= rpMargins;
  LayoutChanged = true;
  Renderer.ChartWidth = w;
  Renderer.ChartHeight = h;
  tree.CollectScaleOverlays();
  tree.CalculateAutoMargins(pass.Callback);
  Timings().Lap("Render", "Layout", "Calculate auto margins", "");
  // The last layout wrote the directions it chose into the levels: each division starts from the
  // levels' own, so that a chart laid out again for another tile does not turn its strips.
  tree.TreeLevels.front()->UpdateDirections();
  pass.Step("Update min/max sizes");
  ApplyViewportScrollBars(w, h, ViewportWidth, ViewportHeight, ScrollBarSize);
  Timings().Lap("Render", "Layout", "After Update min/Max values", "");
  pass.Step("Calculate chart size");
  FitChartSize(tree, w, h, width, height, ScrollBarSize);
  Timings().Lap("Render", "Layout", "Calculate width/height", "");
}

// The nodes' extents and the layout of the tree in the chart's rectangle.
void TRenderView::DivideLevels(TRenderPass& pass, int32_t w, int32_t h) {
  TTreeLevel& top = *Tree->TreeLevels.front();
  LastPhases |= rpDivide;
  TNormLineExtentRenderer extents;
  top.UpdateExtents(extents, top.DeepOverlayFlag, pass.Callback);
  top.NRect.WritableData()[0] = {0, 0, static_cast<float>(w), static_cast<float>(h)};
  top.LayoutTree(pass.Callback);
  Timings().Lap("Render", "Layout", "Layout tree", "");
}

// The layers that changed, each drawn over the one below: nodes, overlays, selections.
void TRenderView::RenderLayers(TRenderPass& pass, int32_t x, int32_t y, int32_t w, int32_t h, int32_t height,
                               int32_t width, bool renderSelections) {
  const TDashboardItemDifferencesSet& d = pass.D;
  const TDependencyCallback& callback = pass.Callback;
  TTree& tree = *Tree;
  TTreeLevel& top = *tree.TreeLevels.front();
  if (d.Contains(diRenderBackGround)) {
    pass.Step("Render nodes");
    LastPhases |= rpRenderNodes;
    if (const IModelSettings* settings = ModelSettings()) {
      Renderer.DisplayGradients = settings->RenderSettings().DisplayGradients;
      Renderer.DisplayShadows = settings->RenderSettings().DisplayShadows;
    }
    Renderer.ChartWidth = w;
    Renderer.ChartHeight = h;
    // A tile offset beyond the chart leaves a bitmap of one pixel, not of none.
    BackgroundLayer->SetSize(std::max(1, std::min(std::min(w, MaxChartCoordinate) - x, width)),
                             std::max(1, std::min(std::min(h, MaxChartCoordinate) - y, height)));
    BackgroundLayer->Clear(0xffffffffu);
    tree.PrepareLevelBitmaps(BackgroundLayer.get());
    const auto release = lu::on_leave([&] { tree.ReleaseLevelBitmaps(); });
    Timings().Lap("Render", "Background", "Set Bitmap sizes", "");
    top.Render(Renderer, 0, BackgroundLayer.get(), TRenderMode{rmMargins}, callback);
    Timings().Lap("Render", "Background", "RenderMargins", "");
    top.RenderOverlays(Renderer, BackgroundLayer.get(), vbAlways, TTreeLevel::opfBackground, callback);
    Timings().Lap("Render", "Background", "Renderoverlays", "");
    top.Render(Renderer, 0, BackgroundLayer.get(), TRenderMode{rmNodes}, callback);
    Timings().Lap("Render", "Background", "RenderNodes", "");
  }
  if (d.Contains(diRenderAlways)) {
    pass.Step("Render overlays");
    LastPhases |= rpRenderOverlays;
    OverlayLayer->Assign(*BackgroundLayer);
    Timings().Lap("Render", "Overlays", "Render scales", "");
    top.RenderOverlays(Renderer, OverlayLayer.get(), vbAlways, TTreeLevel::opfForeground, callback);
    Timings().Lap("Render", "Overlays", "Update Icon Legend", "");
  }
  if (d.Contains(diRenderSelection)) {
    pass.Step("Render selections");
    LastPhases |= rpRenderSelections;
    SelectionLayer->Assign(*OverlayLayer);
    IModelSession* context = ModelSession();
    const bool bySelectionFilters =
        pass.SelectionOnly && context && !context->GetSelectionFilters(NoDependencyTracking).empty();
    if (renderSelections && (pass.Selection.SelectedCount() > 0 || bySelectionFilters))
      top.RenderSelectionOverlay(Renderer, tree.GetSelectionLevel(WorkingView.get()).second, SelectionLayer.get(),
                                 callback);
    TopLayer->Assign(*SelectionLayer);
  } else {
    TopLayer->Assign(*OverlayLayer);
  }
  Timings().Lap("Render", "Overlays", "Render selection overlays", "");
}

// The tree's message over the picture, centred in its upper part.
void TRenderView::DrawMessage(const std::string& message, int32_t h) {
  SetMessageFont(*OverlayLayer);
  if (message == TooManyEmptyNodesMessage) OverlayLayer->Clear(0xffffffffu);
  const int32_t textTop = std::min(static_cast<int32_t>(std::lround(h * 0.3)), 200) - Renderer.Top;
  // The layer's bounds, right and bottom inclusive, in tile coordinates.
  const TRect rect{-Renderer.Left, textTop, OverlayLayer->Width - 1 - Renderer.Left,
                   OverlayLayer->Height - 1 - Renderer.Top};
  OverlayLayer->Textout(ModelSettings(), rect, TDrawTextParams{dtHCENTER, dtWORDBREAK, dtNOPREFIX}, message);
  SelectionLayer->Assign(*OverlayLayer);
}

TDashboardItemDifferencesSet TRenderView::RenderPipeline(int32_t x, int32_t y, bool renderSelections, int32_t height,
                                                         int32_t width) {
  const auto timing = Timings().StartItem(DashboardItem->Name, tsImageTile, DashboardItem->UID(), "View");
  LU_ASSERT_MSG(OrigView, "The chart to be rendered cannot be nil...");
  const std::unique_ptr<TProfileTiming> profile = DashboardItem->StartRenderTiming();
  LastPhases = 0;
  PrepareWorkingView();

  Timings().Lap("Render", "Initialization", "Start render view", "");
  if (IsNull(FRootNode)) LayersReset = true;
  TRenderPass pass{*profile, DependencyCallback[diRecords], {}, FCurrentTable->FSelectedRecords, false, {}};
  ComputeRenderDifferences(pass, x, y, height, width);
  TDashboardItemDifferencesSet& d = pass.D;
  int32_t w = width;
  int32_t h = height;
  if (d.Empty()) {
    KeepUnchangedRenderCurrent();
    return d;
  }

  const std::vector<luhash_t> hashes = CurrentLevelAttributeHashes();
  if (hashes != LevelAttributeHashes) d.Include(diTree);
  // A tree whose levels no longer match the view cannot be updated in place.
  if (Tree && static_cast<int32_t>(Tree->TreeLevels.size()) != WorkingView->LevelCount()) d.Include(diTree);
  d = CloseDifferences(d, UsesTopBinning(*WorkingView));
  Timings().Lap("Render", "Initialization", "After SetLevelsbasedOnGuiAttribute", "");
  Timings().Lap("Render", "Initialization", "End initialization", DashboardItemDifferencesText(d));

  bool finished = false;
  const auto record = lu::on_leave([&] {
    // The state is recorded also when a phase throws; a failure of the recording itself is dropped
    // while another exception unwinds.
    try {
      RecordViewRenderState(w, h, width, height, x, y, hashes);
    } catch (...) {
      if (finished) throw;
    }
  });

  pass.Step("Build tree");
  std::optional<TProgressIndicator> progress;
  progress.emplace(PushProgress(4, "Rendering"));
  BuildOrUpdateTree(pass);
  CalculateVisibleData(pass);
  CalculateNodeValues(pass, renderSelections);
  if (width <= 0 || height < 2) {
    // A degenerate tile: nothing to draw, but the state is that of this tile.
    BackgroundLayer->SetSize(1, 1);
    progress.reset();
    finished = true;
    return d;
  }

  (void)progress->SetPosition(1);
  LayoutChartSize(pass, w, h, height, width);
  std::string& message = pass.Message;
  if (message.empty()) message = Tree->GetMessage(pass.Callback);
  if (!message.empty()) {
    SetMessageFont(*TopLayer);
    w = std::max({w, width, TopLayer->TextWidth(message)});
    h = std::max({h, height, TopLayer->TextHeight()});
  }
  if (d.Contains(diDivision)) {
    pass.Step("Divide levels");
    (void)progress->SetPosition(2);
    DivideLevels(pass, w, h);
  }

  Renderer.Left = Clamp(x, 0, w);
  Renderer.Top = Clamp(y, 0, h);
  Renderer.Right = Renderer.Left + width;
  Renderer.Bottom = Renderer.Top + height;
  Tree->TreeLevels.front()->CalculateVisibleNodes(Renderer.Left - 100, Renderer.Top - 100, Renderer.Right + 100,
                                                  Renderer.Bottom + 100);
  Timings().Lap("Render", "Layout", "Calculate visible nodes", "");
  if (d.Contains(diRenderBackGround) || d.Contains(diRenderAlways)) {
    // The scales' placements of this picture, which the drawing and the selection scales read.
    TTreeLevel& top = *Tree->TreeLevels.front();
    top.PrepareScales();
    top.ComputeScales();
    Timings().Lap("Render", "Layout", "Calculate scales", "");
  }

  RenderLayers(pass, x, y, w, h, height, width, renderSelections);
  (void)progress->SetPosition(4);
  progress.reset();

  pass.Step("Finalize");
  if (!message.empty()) DrawMessage(message, h);
  RenderedView->Assign(*WorkingView, lamDuplicate);
  finished = true;
  return d;
}

void TRenderView::RecordViewRenderState(int32_t width, int32_t height, int32_t tileWidth, int32_t tileHeight, int32_t x,
                                        int32_t y, const std::vector<luhash_t>& hashes) {
  PreviousView->Assign(*OrigView, lamDuplicate);
  LastChartWidth = width;
  LastChartHeight = height;
  LastTileWidth = tileWidth;
  LastTileHeight = tileHeight;
  LastOffsetX = x;
  LastOffsetY = y;
  LevelAttributeHashes = hashes;
  AfterRender();
}

std::pair<int32_t, int32_t> ClampFullImageSize(int32_t width, int32_t height) {
  if (width > ExportMaxSide) {
    Log("Error: the generated image is too wide. Use the PDF export if you want more detail.");
    width = ExportMaxSide;
  }
  if (height > ExportMaxSide) {
    Log("Error: the generated image is too high. Use the PDF export if you want more detail.");
    height = ExportMaxSide;
  }
  if (static_cast<int64_t>(width) * height >= ExportMaxPixels) width = std::min(width, ExportNarrowedWidth);
  return {width, height};
}

void TRenderView::RenderFullImage(TBitmap32& target) {
  bool sized = false;
  for (int32_t x = 0; x == 0 || x < target.Width; x += FullImageTileWidth) {
    for (int32_t y = 0; y == 0 || y < target.Height; y += FullImageTileHeight) {
      RenderView(FullImageTileWidth, FullImageTileHeight, true, x, y);
      if (!sized) {
        sized = true;
        const auto [w, h] = ClampFullImageSize(Renderer.ChartWidth, Renderer.ChartHeight);
        try {
          target.SetSize(w, target.Height);
          target.SetSize(target.Width, h);
        } catch (const std::exception&) {
          Log("Error: The chart is too large.");
          target.SetSize(10, 10);
          return;
        }
      }
      target.painter->drawImage(x, y, Picture().Image);
    }
  }
}

void TRenderView::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  LU_ASSERT(stream);
  TTableItem::tofromAttrCache(ToFrom, stream);
  TStream& s = *stream;
  const TUID itemUID = OrigView ? OrigView->FUID : TUID();
  TUID loadedUID = itemUID;
  ToFrom.tofromBinaryUID(s, loadedUID);
  if (ToFrom.isLoading()) {
    if (OrigView) {
      LU_ASSERT(itemUID == loadedUID);
    } else {
      const TUID& emptyUID = loadedUID;
      LU_ASSERT(emptyUID.empty());
    }
  }
  LU_ASSERT(FMultiDataSet);
  if (ToFrom.isLoading()) FCurrentTable = OrigView ? TView::FindTable(OrigView, *FMultiDataSet, true) : nullptr;
  TUID tableUID = FCurrentTable ? FCurrentTable->UID() : TUID();
  ToFrom.tofromBinaryUID(s, tableUID);
  TUID linkedUID = LinkedRenderer ? LinkedRenderer->UID() : TUID();
  ToFrom.tofromBinaryUID(s, linkedUID);
  if (ToFrom.isLoading())
    LinkedRenderer =
        linkedUID.empty() ? nullptr : lu::assert_cast<TRenderView>(FMultiDataSet->GetAttributeByUIDNoCreate(linkedUID));
  TUID dashboardItemUID = DashboardItem ? DashboardItem->UID() : TUID();
  ToFrom.tofromBinaryUID(s, dashboardItemUID);
  ToFrom.tofromBinary8(s, LayersReset);
  ToFrom.tofromBinary32(s, ScrollBarSize);
  BackgroundLayer->tofromStream(ToFrom, s);
  OverlayLayer->tofromStream(ToFrom, s);
  SelectionLayer->tofromStream(ToFrom, s);
  TopLayer->tofromStream(ToFrom, s);
  const TUID owner = DashboardItem ? DashboardItem->UID() : TUID();
  WorkingView->tofromStream(ToFrom, s, owner);
  ToFrom.tofromBinary32(s, LastChartWidth);
  ToFrom.tofromBinary32(s, LastChartHeight);
  ToFrom.tofromBinary32(s, LastTileWidth);
  ToFrom.tofromBinary32(s, LastTileHeight);
  ToFrom.tofromBinary32(s, LastOffsetX);
  ToFrom.tofromBinary32(s, LastOffsetY);
  RenderedView->tofromStream(ToFrom, s, owner);
  PreviousView->tofromStream(ToFrom, s, owner);
  ToFrom.tofromBinary32(s, ViewportWidth);
  ToFrom.tofromBinary32(s, ViewportHeight);
  for (int32_t* value :
       {&Renderer.Left, &Renderer.Right, &Renderer.Top, &Renderer.Bottom, &Renderer.ChartWidth, &Renderer.ChartHeight})
    ToFrom.tofromBinary32(s, *value);
  ToFrom.tofromBinary8(s, LayoutChanged);
  bool hasTree = Tree != nullptr;
  ToFrom.tofromBinary8(s, hasTree);
  if (ToFrom.isLoading()) {
    Tree.reset();
    FRootNode = NullNode;
    if (hasTree) {
      Tree = std::make_unique<TTree>(WorkingView->GetLevel(0), &WorkingView->Settings, FCurrentTable, nullptr, false);
      Tree->tofromStream(ToFrom, s);
      LU_ASSERT(!Tree->TreeLevels.empty());
      FRootNode = TTreeMapNodeConst{0, Tree->TreeLevels.front().get()};
    }
  } else if (hasTree) {
    LU_ASSERT_REPORT(FRootNode == (TTreeMapNodeConst{0, Tree->TreeLevels.front().get()}),
                     "!hasTree || RootNode == Tree->RootLevel()->SelfNode(0)", __LINE__, "");
    Tree->tofromStream(ToFrom, s);
  }
  int32_t count = static_cast<int32_t>(LevelAttributeHashes.size());
  ToFrom.tofromBinary32(s, count);
  if (ToFrom.isLoading()) {
    LU_ASSERT(count >= 0);
    LevelAttributeHashes.assign(static_cast<size_t>(count), luhash_t{});
  }
  for (luhash_t& hash : LevelAttributeHashes) ToFrom.tofromBinary128(s, hash);
}

}  // namespace DudizezAzevoz
