#pragma once

// Pictures of chart views as PNG: one tile for the web client's image tiles, and the whole chart for
// the image export with a block of the filters acting on it and a title band.

#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class IModelSettings;
class TBitmap32;
class TDashboard;
class TDashboardItem;
class TDashboardItemView;
class TRenderView;
class TTableItem;
class TTableItemControl;
struct TTreeMapNodeConst;

// What a client may ask a tile or a viewport to be: a bitmap of each of the four layers is made in
// that size, so the size is bounded before anything is allocated.
inline constexpr int32_t MaxPictureSide = 16384;
inline constexpr int64_t MaxPictureArea = 40'000'000;

// A side above MaxPictureSide, an area above MaxPictureArea, a negative side or an offset beyond
// MaxChartCoordinate either way is the lu::exception "Invalid tile size". A side of 0 stands for the viewport's.
void CheckTileRequest(int32_t width, int32_t height, int32_t left, int32_t top);
// The viewport the client reported, each side at least 1; a side or area beyond the limits is the
// lu::exception "Invalid viewport size".
std::pair<int32_t, int32_t> CheckedViewportSize(int32_t width, int32_t height);

// The PNG of the tile of the view whose top-left corner is at (left, top) of the whole chart; a width
// or height of 0 takes the render's viewport size. The sizes are checked first (CheckTileRequest).
std::string GetImageTile(TRenderView& render, int32_t width, int32_t height, int32_t left, int32_t top);

// One row group of the filter block of a picture: the label and either one text of the selected
// values or, for a colour-coded list filter, each value with its colour.
struct TPictureFilterValue {
  std::string Text;
  uint32_t Colour = 0;
  // Shown in light grey: others are selected and this one is not.
  bool Unselected = false;
};
struct TPictureFilter {
  std::string Label;
  bool ColourLegend = false;
  std::string Text;
  std::vector<TPictureFilterValue> Values;
  // An item that is no control takes no row; its label still widens the label column.
  bool HasRow = true;
};

// The rows of the filters: plain controls give their selected value texts, colour-coded list filters
// their shown values with the colours of their attribute.
std::vector<TPictureFilter> PictureFilters(const std::vector<TTableItem*>& items, IModelSession* context);
// Puts the filter block above the picture: a white band of 3 pixels, then 18 pixels per row.
void AddFilterBlock(TBitmap32& picture, const std::vector<TPictureFilter>& filters, const IModelSettings* colors);
// Puts a white band of 25 pixels with the title in bold above the picture.
void AddTitleBand(TBitmap32& picture, const std::string& title, const IModelSettings* colors);

// The whole chart of the item as a PNG, with the filter block when showFilters or showLegend and the
// title band when showTitle. A temporary renderer draws the picture, following linked (the item's
// on-screen renderer; may be null). The block lists the dashboard's filters that act on the view
// (none without a dashboard): plain ones with showFilters, those that colour it with showLegend. The
// other roles of the model come with the renderer's table; zero bytes without a reader.
std::string GetViewImage(TDashboard* dashboard, TDashboardItemView& item, IModelReader* reader, TRenderView* linked,
                         bool showTitle, bool showFilters, bool showLegend);
// The picture of the item with that UID among the active dashboard's items: a chart view as above,
// following its on-screen renderer once that has drawn; a process graph draws its own. Zero bytes for
// an item of another kind, an unknown one or no active dashboard.
std::string GetViewImage(IModelReader* reader, const TUID& itemUid, bool showTitle, bool showFilters, bool showLegend);
// The title of an item's picture: its display name translated for the end user, and its subtitle
// after " - " when it has one. A printed view evaluates the subtitle at the root node it printed.
std::string PictureTitle(const TDashboardItem& item, IModelSession* context,
                         const TTreeMapNodeConst* root = nullptr);

}  // namespace DudizezAzevoz
