/*
 * Produces PNG pictures of dashboard items, either as a tile from an existing renderer or as a
 * full image of an item. For a full view image a temporary renderer is attached to the item's
 * table, draws the chart, and is removed again when the function is left. The filter rows are then
 * stacked on top of the chart and the title on top of those, each step building a larger bitmap
 * and assigning it back to the picture, so their order decides the layout. Process graphs export
 * themselves instead. Where nothing can be drawn, an empty string is returned.
 */
#include "rendering/UViewPicture.h"

#include "SysUtils.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "gr32/UBitmap32.h"
#include "gr32/UDrawText.h"
#include "gr32/UImageToPNG.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "rendering/URenderDashboardItem.h"
#include "model/UModelRoles.h"
#include "rendering/URenderView.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

#include <QPainter>

#include <algorithm>
#include <memory>

namespace DudizezAzevoz {

namespace {

// Zero is within limits, since GetImageTile reads it as the viewport's own size. The area is
// multiplied in 64 bits so that the product cannot overflow.
bool WithinLimits(int32_t width, int32_t height) {
  return width >= 0 && height >= 0 && width <= MaxPictureSide && height <= MaxPictureSide &&
         static_cast<int64_t>(width) * height <= MaxPictureArea;
}

// The geometry of the filter block and the title band.
constexpr int32_t BlockTop = 3;
// A colour swatch fills y + 2 to y + 16, leaving two pixels free above and below it in the row.
constexpr int32_t RowHeight = 18;
constexpr int32_t LabelLeft = 15;
constexpr int32_t LabelGap = 15;
constexpr int32_t RightMargin = 15;
constexpr int32_t PlainBlockMaxWidth = 500;
constexpr int32_t TitleBandHeight = 25;
// As ARGB this is the alpha byte alone, so OR-ing it into a pixel makes the pixel opaque and
// leaves its colour as it was.
constexpr uint32_t Black = 0xFF000000u;
constexpr uint32_t LightGray = 0xFFBFBFBFu;
constexpr uint32_t White = 0xFFFFFFFFu;

void SetPictureFont(TBitmap32Base& bitmap, int32_t style, uint32_t colour) {
  bitmap.Font.SetName("Roboto");
  bitmap.Font.SetSize(16);
  bitmap.Font.SetStyle(style);
  bitmap.Font.SetColor(TLUColor{TUID(), std::string(), colour, cmCustom});
}

// Grows the bitmap to the size; the new area is white.
void Grow(TBitmap32& bitmap, int32_t width, int32_t height) {
  // The old size is read before SetSize changes it, as the fills need it to find the new area.
  // Growing 300 x 3 to 300 x 21 whitens rows 3 to 20 only, so rows already drawn stay. A smaller
  // size asked for is ignored.
  const int32_t oldWidth = bitmap.Width;
  const int32_t oldHeight = bitmap.Height;
  if (width <= oldWidth && height <= oldHeight) return;
  bitmap.SetSize(std::max(width, oldWidth), std::max(height, oldHeight));
  if (bitmap.Width > oldWidth) bitmap.FillRect(oldWidth, 0, bitmap.Width, bitmap.Height, White);
  if (bitmap.Height > oldHeight) bitmap.FillRect(0, oldHeight, bitmap.Width, bitmap.Height, White);
}

// Sets the colour on each call, so a gray value does not carry over to the next text.
void DrawText(TBitmap32& bitmap, const IModelSettings* colors, const std::string& text, const TRect& rect,
              TDrawTextParams flags, uint32_t colour) {
  bitmap.Font.SetColor(TLUColor{TUID(), std::string(), colour, cmCustom});
  bitmap.Textout(colors, rect, flags, text);
}

}  // namespace

// Refuses instead of clamping. Offsets of exactly plus or minus MaxChartCoordinate still pass.
void CheckTileRequest(int32_t width, int32_t height, int32_t left, int32_t top) {
  // A tile may start left of or above the chart. Offsets stay within the chart's coordinates, so that the
  // pipeline's sizes cannot overflow.
  const auto outside = [](int32_t offset) { return offset < -MaxChartCoordinate || offset > MaxChartCoordinate; };
  if (!WithinLimits(width, height) || outside(left) || outside(top)) throw lu::exception("Invalid tile size");
}

// Too small is corrected, too large is refused: 0 x -5 becomes 1 x 1. The second test is there for
// the area, which two permitted sides can still exceed.
std::pair<int32_t, int32_t> CheckedViewportSize(int32_t width, int32_t height) {
  if (width > MaxPictureSide || height > MaxPictureSide) throw lu::exception("Invalid viewport size");
  width = std::max(width, 1);
  height = std::max(height, 1);
  if (!WithinLimits(width, height)) throw lu::exception("Invalid viewport size");
  return {width, height};
}

// Zero for a side stands for the renderer's viewport size. The picture and the encoder belong to
// the renderer, so successive tiles of one renderer reuse both.
std::string GetImageTile(TRenderView& render, int32_t width, int32_t height, int32_t left, int32_t top) {
  CheckTileRequest(width, height, left, top);
  if (width == 0) width = render.ViewportWidth;
  if (height == 0) height = render.ViewportHeight;
  render.RenderView(width, height, true, left, top);
  return render.TilePNG.Encode(render.Picture().Image);
}

// Gives one entry per item, in the order of the items. An entry is a colour legend, a plain text
// of the selected values, or a label without a row.
std::vector<TPictureFilter> PictureFilters(const std::vector<TTableItem*>& items, IModelSession* context) {
  std::vector<TPictureFilter> filters;
  const std::string separator = ", ";
  for (TTableItem* item : items) {
    TPictureFilter filter;
    filter.Label = context ? context->TranslateForEndUser(item->DisplayName(), NoDependencyTracking) : item->DisplayName();
    auto* control = dynamic_cast<TTableItemControl*>(item->ResolveForTable(0, nullptr));
    if (!control) {
      // The entry is kept although it has no row: AddFilterBlock still counts its label when it
      // sets the column where values start.
      filter.HasRow = false;
      filters.push_back(std::move(filter));
      continue;
    }
    control->EnsureInitialized();
    auto* list = dynamic_cast<TFilterShowMultiple*>(control);
    // A legend needs a show-multiple filter with colouring on and an attribute to take the colours
    // from; failing either, the selection is listed as text.
    TTableItem* attribute = list && list->FColorValues ? control->FindFilterAttribute() : nullptr;
    if (attribute) {
      filter.ColourLegend = true;
      TTableItemUniqueValueColors* colours = attribute->GetUniqueValueColorsItem(NoDependencyTracking);
      // Brings the set up to date before the loop below reads it.
      list->UpdateValuesSet();
      const bool anySelected = control->HasAnySelectedValue(NoDependencyTracking);
      for (TValueIndex v : list->ValuesSet()) {
        TPictureFilterValue value;
        value.Text = list->ValueIndexToDisplayString(v, NoDependencyTracking);
        value.Colour = colours ? colours->ValueColor(v) : Black;
        // With nothing selected no value is marked, so the whole legend stays black. With B
        // selected out of A, B and C, A and C are marked and drawn gray.
        value.Unselected = anySelected && !control->IsValueIndexSelected(v);
        filter.Values.push_back(std::move(value));
      }
    } else {
      const std::vector<std::string> texts = control->GetSelectedValueDisplayTexts(NoDependencyTracking);
      for (std::size_t i = 0; i < texts.size(); ++i) filter.Text += (i > 0 ? separator : "") + texts[i];
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

// Builds the rows on a bitmap of its own, as wide as the picture, then draws the picture below
// them and replaces it with the result. The font is set first because the column position and the
// wrapping depend on measured text.
void AddFilterBlock(TBitmap32& picture, const std::vector<TPictureFilter>& filters, const IModelSettings* colors) {
  TBitmap32 block;
  SetPictureFont(block, 0, Black);
  block.SetSize(picture.Width, BlockTop);
  block.Clear(White);
  int32_t y = BlockTop;
  int32_t labels = 0;
  for (const TPictureFilter& filter : filters) labels = std::max(labels, block.TextWidth(filter.Label + ": "));
  // Labels are drawn from LabelLeft, 15: a widest label of 60 pixels ends at 75, which is also
  // where this puts the values.
  const int32_t column = labels + LabelGap;
  for (const TPictureFilter& filter : filters) {
    if (!filter.HasRow) continue;
    int32_t bottom = y + RowHeight;
    Grow(block, block.Width, bottom);
    DrawText(block, colors, filter.Label + ": ", TRect{LabelLeft, y, block.Width, bottom}, {}, Black);
    if (filter.ColourLegend) {
      int32_t x = column;
      std::string separator;
      for (const TPictureFilterValue& value : filter.Values) {
        // The 12 is the swatch of 10 pixels and a gap of 2, matching the steps of x below.
        const int32_t needed = block.TextWidth(separator) + 12 + block.TextWidth(value.Text);
        // In a block 300 wide the limit is 285: at x = 250 a value needing 40 would end at 290, so
        // it moves to the next row.
        if (x + needed > block.Width - RightMargin) {
          // The row is full: the value starts the next one under the first value.
          x = column;
          // Both edges move together, and y keeps the extra rows, so the next filter starts below
          // the wrapped ones.
          y += RowHeight;
          bottom += RowHeight;
          Grow(block, block.Width, bottom);
        }
        DrawText(block, colors, separator, TRect{x, y, block.Width - RightMargin, bottom}, {}, Black);
        x += block.TextWidth(separator);
        // The alpha is forced on, so a colour value without it still gives a solid swatch.
        block.FillRect(x, y + 2, x + 10, y + 16, value.Colour | 0xFF000000u);
        x += 12;
        DrawText(block, colors, value.Text, TRect{x, y, block.Width - RightMargin, bottom},
                 TDrawTextParams{dtWORD_ELLIPSIS}, value.Unselected ? LightGray : Black);
        x += block.TextWidth(value.Text);
        separator = ", ";
      }
    } else {
      // Plain text may widen the block, up to 500 pixels; legends wrap instead. With the column at
      // 75, a text of 200 asks for 290, and its rectangle from 75 to 275 then fits it exactly.
      // Longer texts end in an ellipsis.
      const int32_t needed = std::min(block.TextWidth(filter.Text) + LabelGap + column, PlainBlockMaxWidth);
      if (needed > block.Width) Grow(block, needed, block.Height);
      DrawText(block, colors, filter.Text, TRect{column, y, block.Width - RightMargin, bottom},
               TDrawTextParams{dtWORD_ELLIPSIS}, Black);
    }
    y += RowHeight;
  }
  // By now y is the height of all rows. Without any row it is still BlockTop, so the picture moves
  // down 3 pixels below a white strip.
  Grow(block, block.Width, picture.Height + y);
  block.painter->drawImage(0, y, picture.Image);
  picture.Assign(block);
}

void AddTitleBand(TBitmap32& picture, const std::string& title, const IModelSettings* colors) {
  TBitmap32 band;
  band.SetSize(picture.Width, picture.Height + TitleBandHeight);
  band.Clear(White);
  band.painter->drawImage(0, TitleBandHeight, picture.Image);
  SetPictureFont(band, fsBold, Black);
  band.SetFontColor(colors);
  // QPainter takes the y of the baseline here: 20 leaves 5 of the band's 25 pixels for descenders.
  band.painter->drawText(15, 20, QString::fromStdString(title));
  picture.Assign(band);
}

// Falls back to the item's name when the display name evaluates to nothing. The title is
// translated, the subtitle is appended as evaluated: "Sales" and "Europe" give "Sales - Europe".
// The root may be null.
std::string PictureTitle(const TDashboardItem& item, IModelSession* context, const TTreeMapNodeConst* root) {
  std::string title = item.EvaluateDisplayName();
  if (title.empty()) title = item.Name;
  if (context) title = context->TranslateForEndUser(title, NoDependencyTracking);
  const std::string subtitle = item.EvaluateSubTitle(root);
  return subtitle.empty() ? title : title + " - " + subtitle;
}

// Needs an item whose FView is set when a dashboard is given with filters or legend, as the view
// is dereferenced there. The linked renderer may be null.
std::string GetViewImage(TDashboard* dashboard, TDashboardItemView& item, IModelReader* reader, TRenderView* linked,
                         bool showTitle, bool showFilters, bool showLegend) {
  TTable* table = item.GetTable();
  if (!table || !reader) return {};
  auto made = std::make_unique<TRenderView>(item, reader);
  made->SetName("Get_View_Image renderer");
  made->SetDisplayName("Get_View_Image renderer");
  made->SetAvailability(aaPrivate);
  // Ownership passes to the table; the raw pointer is valid until the attribute is removed.
  auto* render = static_cast<TRenderView*>(table->AddAttribute(std::move(made), false, false));
  const TUID renderUID = render->UID();
  const TModelRoles context = ModelRolesOf(render);
  // Removes the temporary renderer on every way out, exceptions included, so that none stays
  // behind in the table. It holds the UID and not the renderer, so it needs no pointer to it.
  struct TRemove {
    TTable* Table;
    TUID UID;
    ~TRemove() { Table->RemoveAttributeNoGhost(UID); }
  } remove{table, renderUID};
  render->LinkedRenderer = linked;
  TBitmap32 picture;
  render->RenderFullImage(picture);
  // Makes the chart opaque before it is drawn onto the filter block and the title band. Rows are
  // addressed by Stride, which may differ from Width.
  for (int32_t y = 0; y < picture.Height; ++y)
    for (int32_t x = 0; x < picture.Width; ++x) picture.Bits[static_cast<ptrdiff_t>(y) * picture.Stride + x] |= Black;
  if (showFilters || showLegend) {
    std::vector<TTableItem*> affecting;
    if (dashboard) {
      TView& view = *item.FView;
      affecting = context.Reader->FiltersAffectingView(*dashboard, view, view.GetColorAttribute(), showFilters,
                                                       showLegend, NoDependencyTracking);
    }
    // Without a dashboard the filter list is empty and just the white strip is added.
    AddFilterBlock(picture, PictureFilters(affecting, context.Session), context.Settings);
  }
  // Comes after the filter block so that the title ends up above it.
  if (showTitle) {
    // The subtitle is the one of the chart drawn: evaluated at its root node.
    const TTreeMapNodeConst root = render->RootNode();
    AddTitleBand(picture, PictureTitle(item, context.Session, IsNull(root) ? nullptr : &root), context.Settings);
  }
  return ImageToPNGBytes(picture);
}

std::string GetViewImage(IModelReader* reader, const TUID& itemUid, bool showTitle, bool showFilters, bool showLegend) {
  TDashboard* dashboard = reader ? NavInfoOf(*reader).FDashboards.ActiveDashboard : nullptr;
  if (!dashboard) return {};
  TDashboardItem* item = nullptr;
  for (TDashboardItem* candidate : dashboard->GetDashboardItems())
    if (candidate->UID() == itemUid) item = candidate;
  if (auto* view = dynamic_cast<TDashboardItemView*>(item)) {
    // The cast yields null for a renderer of another kind, and the picture is then drawn without a
    // linked one.
    auto* onScreen = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(reader, item));
    // A renderer that has not drawn yet holds none of the item's levels: following it changes nothing.
    if (onScreen && IsNull(onScreen->FRootNode)) onScreen = nullptr;
    return GetViewImage(dashboard, *view, reader, onScreen, showTitle, showFilters, showLegend);
  }
  if (dynamic_cast<TDashboardItemProcessGraph*>(item)) {
    TRenderDashboardItem* miner = lu::assert_not_null(CreateRenderDashboardItem(reader, item));
    std::string png;
    // The graph's renderer draws the title, filters and legend itself from the flags and fills the
    // string; the block and band functions above are not used on this path.
    miner->ExportPdf(png, *dashboard, "png", showTitle, showFilters, showLegend);
    return png;
  }
  return {};
}

}  // namespace DudizezAzevoz
