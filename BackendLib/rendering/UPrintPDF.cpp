#include "rendering/UPrintPDF.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UQIODeviceTStreamWriter.h"
#include "UTextHelpers.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemView.h"
#include "gr32/UDrawText.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UModelRoles.h"
#include "rendering/URenderView.h"
#include "rendering/UViewPicture.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <QFontMetrics>
#include <QPageSize>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace DudizezAzevoz {

namespace {

TRect RectOf(double left, double top, double right, double bottom) {
  return TRect{static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(right),
               static_cast<int32_t>(bottom)};
}

void DrawText(QPainter& painter, TRect rect, TDrawTextParams flags, const std::string& text) {
  DrawTextRect(painter, rect, flags, text, false, nullptr, nullptr);
}

// The side moved back onto the edge, less 1, of the node whose far edge lies closest before the
// rounded-up side; unchanged without such a node.
double SnapToNodeEdge(const TTree& tree, double side, double roundedUp, double start, bool horizontal) {
  double best = std::numeric_limits<double>::max();
  double result = side;
  for (std::size_t depth = 1; depth < tree.TreeLevels.size(); ++depth) {
    const TTreeLevel& level = *tree.TreeLevels[depth];
    const TFloatRect* rects = level.NRect.data();
    for (int32_t i = 0; i < level.LevelNodesCount && rects; ++i) {
      const double edge = horizontal ? rects[i].Right : rects[i].Bottom;
      if (edge > roundedUp || edge <= start) continue;
      const double cost = roundedUp - edge;
      if (cost < best) {
        best = cost;
        result = edge - 1;
      }
    }
  }
  return result;
}

bool HasPieBelowTop(const TTree* tree) {
  if (!tree) return false;
  for (std::size_t i = 1; i < tree->TreeLevels.size(); ++i)
    if (tree->TreeLevels[i]->DivideMethod == divPie) return true;
  return false;
}

// The colour legend of one list filter: its caption, then a swatch and the text of each value.
class TLegend {
 public:
  TLegend(QPainter& painter, TFilterShowMultiple& filter, TModelRoles application)
      : FPainter(painter), FFilter(filter), FApplication(application), FFont("Roboto") {
    FLineHeight = QFontMetrics(painter.font(), painter.device()).height();
  }

  int32_t Height() {
    FFont.setPointSize(8);
    FPainter.setFont(FFont);
    FFilter.EnsureInitialized();
    FFilter.UpdateValuesSet();
    const int32_t n = FFilter.ValuesSetCount();
    return (n - 1) * ((7 * FLineHeight) / 4) + (5 * FLineHeight) / 2 + 3;
  }

  int32_t Draw(int32_t left, int32_t top, int32_t bottomLimit, double deviceWidth,
               const TDependencyCallback& callback) {
    const int32_t height = Height();
    const std::vector<TValueIndex> values = FFilter.ValuesSet();
    // The values as the filter's selected values read: in the format of its own display settings.
    const TFormatSettings format = FFilter.ComputedDisplaySettings().Format;
    top = std::max(top, bottomLimit - height);
    FFont.setBold(true);
    FFont.setPointSize(8);
    FPainter.setFont(FFont);
    const int32_t lineHeight2 = QFontMetrics(FFont, FPainter.device()).height();
    const int32_t step = (7 * FLineHeight) / 4;
    int32_t fitting = step > 0 ? (FLineHeight + bottomLimit - (3 * lineHeight2) / 2 - top + 3) / step : 0;
    fitting = std::clamp(fitting, 0, static_cast<int32_t>(values.size()));
    FPainter.setPen(QColor::fromRgba(0xFF000000u));
    const std::string caption = FApplication
                                    ? FApplication.Session->TranslateForEndUser(FFilter.DisplayName(), callback)
                                    : FFilter.DisplayName();
    FPainter.drawText(left, top + lineHeight2 / 2, QString::fromStdString(caption));
    double y = top + (3 * lineHeight2) / 2;
    FFont.setBold(false);
    FPainter.setFont(FFont);
    TTableItem* attribute = FFilter.FindFilterAttribute();
    TTableItemUniqueValueColors* colours = attribute ? attribute->GetUniqueValueColorsItem(callback) : nullptr;
    const QFontMetrics metrics(FFont, FPainter.device());
    const double rowHeight = 11.0 * metrics.height() / 9;
    const int32_t w = metrics.horizontalAdvance("W");
    for (int32_t k = 0; k < fitting && attribute; ++k) {
      const TValueIndex v = values[static_cast<size_t>(k)];
      const QColor colour = QColor::fromRgba((colours ? colours->ValueColor(v) : 0xFF000000u) | 0xFF000000u);
      const QRect swatch(QPoint(left, static_cast<int>(y)), QPoint(left + 4 * w, static_cast<int>(y + rowHeight)));
      FPainter.fillRect(swatch, colour);
      FPainter.setPen(QColor::fromRgba(0xFF000000u));
      FPainter.drawRect(swatch);
      DrawText(FPainter, RectOf(left + 5 * w, y, deviceWidth, static_cast<int32_t>(y + rowHeight)),
               TDrawTextParams{dtWORD_ELLIPSIS, dtVCENTER, dtLEFT},
               attribute->ValueToString(v, format));
      y = static_cast<int32_t>(y + rowHeight + 0.25 * rowHeight);
    }
    return top;
  }

 private:
  QPainter& FPainter;
  TFilterShowMultiple& FFilter;
  TModelRoles FApplication;
  QFont FFont;
  int32_t FLineHeight = 0;
};

// The sizes one page's tiles are cut by: the viewport and margins, and the chart's whole size.
struct TTileGeometry {
  double VW;
  double VH;
  double MX;
  double MY;
  double CW;
  double CH;
};

// The right and bottom edges of the tile at (X0, Y0): on node edges where the tree has them, the same right
// edge for every tile of a column, and a rest under 0.9 of a margin taken into the tile.
void CutTile(const TRenderView& render, std::map<int32_t, int32_t>& columnRights, const TTileGeometry& g, double X0,
             double Y0, double& right, double& bottom) {
  right = X0 + g.VW;
  bottom = Y0 + g.VH;
  if (!IsNull(render.FRootNode) && render.Tree) {
    const double roundedRight = std::ceil(right);
    const double roundedBottom = std::ceil(bottom);
    right = SnapToNodeEdge(*render.Tree, right, roundedRight, X0, true);
    bottom = SnapToNodeEdge(*render.Tree, bottom, roundedBottom, Y0, false);
    const TFloatRect rootRect = render.Tree->TreeLevels.front()->NRect.data()[0];
    if (roundedRight > rootRect.Right) right = rootRect.Right;
    if (roundedBottom > rootRect.Bottom) bottom = rootRect.Bottom;
  }
  const int32_t key = static_cast<int32_t>(X0);
  if (!columnRights.contains(key)) columnRights[key] = static_cast<int32_t>(right);
  right = columnRights[key];
  right = std::min(right, X0 + g.VW);
  bottom = std::min(bottom, Y0 + g.VH);
  // A cut that leaves less than 100 units is not taken.
  if (bottom - Y0 < 100) bottom = Y0 + g.VH;
  if (right - X0 < 100) right = X0 + g.VW;
  if (0.9 * g.MX + X0 + g.VW > g.CW) right = g.CW;
  if (0.9 * g.MY + Y0 + g.VH > g.CH) bottom = g.CH;
}

// The title in bold above the first tile; the font stays bold for the page.
void DrawItemTitle(QPainter& painter, QFont& font, const std::string& title, double W, double H, double MX,
                   double MY) {
  painter.save();
  font.setBold(true);
  font.setPointSize(10);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(0x7F000000u));
  DrawText(painter, RectOf(MX, static_cast<int32_t>(MY / 2), W - 2 * MX, H - 2 * MY),
           TDrawTextParams{dtWORD_ELLIPSIS, dtLEFT, dtTOP}, title);
  painter.restore();
}

// A tile's page: its row and column label in the right margin below, the date of the print in the left one.
void DrawPageFooter(QPainter& painter, QFont& font, const std::string& label, const TFormatSettings& format, double W,
                    double H, double MX, double MY) {
  font.setPointSize(8);
  painter.setFont(font);
  painter.setPen(QColor::fromRgba(0xFF000000u));
  DrawText(painter, RectOf(W - MX, H - MY, W, H), TDrawTextParams{dtWORD_ELLIPSIS, dtLEFT, dtTOP}, label);
  DrawText(painter, RectOf(MX, H - MY, W, H), TDrawTextParams{dtWORD_ELLIPSIS, dtLEFT, dtTOP},
           DateToStr(Now(), format) + "  ");
}

// The filters of the dashboard that act on the view as it was printed: every control as text, and list
// filters with colour values also as legends (a caption only, without a filter attribute).
void CollectPrintedFilters(const TModelRoles& application, TDashboard& dashboard, TDashboardItemView& item,
                           const TRenderView& render, bool printFilters, bool printLegends,
                           const TDependencyCallback& callback, std::vector<TTableItemControl*>& controls,
                           std::vector<TFilterShowMultiple*>& legends) {
  TView view(&item, application.Reader, application.Editor, application.Session, application.Settings);
  view.Assign(*render.OrigView, lamDuplicate);
  for (TTableItem* found : application.Reader->FiltersAffectingView(dashboard, view, view.GetColorAttribute(),
                                                                    printFilters, printLegends, callback)) {
    auto* control = dynamic_cast<TTableItemControl*>(found->ResolveForTable(0, nullptr));
    if (!control) continue;
    control->EnsureInitialized();
    auto* list = dynamic_cast<TFilterShowMultiple*>(control);
    const bool legend = list && list->FColorValues;
    if (printFilters) controls.push_back(control);
    if (printLegends && legend) legends.push_back(list);
  }
}

}  // namespace

std::string TPrintPDF::ColumnLetters(int32_t column) {
  if (column < 26) return std::string(1, static_cast<char>('a' + column));
  return std::string(1, static_cast<char>('a' + column / 26)) + static_cast<char>('a' + column % 26);
}

void TPrintPDF::Open(TStream& stream, QPageLayout::Orientation orientation) {
  Output = std::make_unique<QIODeviceTStreamWriter>(&stream);
  Output->open(QIODevice::WriteOnly);
  Device = std::make_unique<QPdfWriter>(Output.get());
  Device->setPageSize(QPageSize(QPageSize::A4));
  Device->setPageMargins(QMarginsF(0, 0, 0, 0));
  Device->setPageOrientation(orientation);
  Device->setResolution(96);
  Painter = std::make_shared<TPainter>(Device.get());
  PageCount = 0;
  FirstPage = true;
  TooLarge = false;
  isInitialized = true;
}

void TPrintPDF::Close() {
  if (Painter && Painter->isActive()) Painter->end();
  Painter.reset();
  Device.reset();
  Output.reset();
  isInitialized = false;
}

bool TPrintPDF::NewPage() {
  if (PageCount >= MaxPages - 1) {
    TooLarge = true;
    return false;
  }
  ++PageCount;
  Device->newPage();
  return true;
}

std::string TPrintPDF::FiltersText(const std::vector<TTableItemControl*>& controls, IModelSession* session,
                                   const TDependencyCallback& callback) {
  std::string text;
  for (TTableItemControl* control : controls) {
    const std::vector<std::string> values = control->GetSelectedValueDisplayTexts(callback);
    std::string joined;
    for (std::size_t i = 0; i < values.size(); ++i) joined += (i > 0 ? ", " : "") + values[i];
    const std::string name =
        session ? session->TranslateForEndUser(control->DisplayName(), callback) : control->DisplayName();
    text += name + ": \r" + joined + "\r\r";
  }
  return text;
}

void TPrintPDF::PrintView(TDashboard* dashboard, TRenderView* onScreen, const TDependencyCallback& callback) {
  LU_ASSERT_MSG(isInitialized, "Printer is not initialized, please initialize it (call procedure Init).");
  if (!FirstPage && !NewPage()) return;
  FirstPage = false;

  QPainter& painter = *Painter;
  const double W = Device->width();
  const double H = Device->height();
  QFont font("Roboto");
  font.setPointSize(10);
  painter.setFont(font);
  const double MX = 2 * QFontMetrics(font, Device.get()).horizontalAdvance("MM");
  const double MY = 2 * QFontMetrics(font, Device.get()).height();
  double SX = 0.8;
  double SY = 0.8;

  TDashboardItemView& item = *onScreen->DashboardItem;
  TTable* table = item.GetTable();
  LU_ASSERT(table);
  // The printed view is the on-screen one's: the same model's roles.
  const TModelRoles application = ModelRolesOf(onScreen);
  auto made = std::make_unique<TRenderView>(item, application.Reader);
  made->SetName("CheckExpressionOnTree renderer");
  auto* render = static_cast<TRenderView*>(table->AddAttribute(std::move(made), false, false));
  const TUID renderUID = render->UID();
  const auto remove = lu::on_leave([&] {
    render->SetPainter(nullptr);
    table->RemoveAttributeNoGhost(renderUID);
  });
  render->LinkedRenderer = onScreen;

  double VW = 0;
  double VH = 0;
  double CW = 0;
  double CH = 0;
  for (int32_t pass = 0; pass < 2; ++pass) {
    VW = (W - 2 * MX) / SX;
    VH = (H - 2 * MY) / SY;
    render->ViewportWidth = static_cast<int32_t>(VW);
    render->ViewportHeight = static_cast<int32_t>(VH);
    render->RenderView(static_cast<int32_t>(VW), static_cast<int32_t>(VH), true, 0, 0);
    CW = render->Renderer.ChartWidth;
    CH = render->Renderer.ChartHeight;
    // Shrunk to the page width when less than a quarter is missing.
    if (pass == 0 && CW > VW && VW / CW > 0.75) {
      SX *= VW / CW;
      SY *= VW / CW;
    }
  }
  const bool vector = !HasPieBelowTop(render->Tree.get());
  if (vector) render->SetPainter(Painter);

  std::map<int32_t, int32_t> columnRights;
  double Y0 = 0;
  double top = 0;
  double bottom = 0;
  bool firstTile = true;
  for (int32_t row = 0;; ++row) {
    double X0 = 0;
    for (int32_t column = 0;; ++column) {
      // A tile that finds no page left is drawn on the current one and ends the tiling.
      if (!firstTile) NewPage();
      double right = 0;
      top = Y0;
      CutTile(*render, columnRights, {VW, VH, MX, MY, CW, CH}, X0, Y0, right, bottom);

      painter.setClipping(true);
      painter.translate(MX, MY);
      painter.scale(SX, SY);
      painter.setClipRect(QRect(0, 0, static_cast<int>(right - X0), static_cast<int>(bottom - Y0)), Qt::ReplaceClip);
      render->RenderView(static_cast<int32_t>(VW), static_cast<int32_t>(VH), true, static_cast<int32_t>(X0),
                         static_cast<int32_t>(Y0));
      if (!vector) {
        const QImage& picture = render->Picture().Image;
        TBitmap32 tile;
        tile.SetSize(std::min(picture.width(), static_cast<int32_t>(std::lround(right - X0))),
                     std::min(picture.height(), static_cast<int32_t>(bottom - Y0)));
        tile.painter->drawImage(0, 0, picture);
        // The painter is moved by the margins already: the tile goes at its origin, at its own size, as
        // the vector drawing does, not again past the margins and shrunk by them.
        painter.drawImage(QRect(0, 0, tile.Width, tile.Height), tile.Image);
      }
      painter.resetTransform();
      painter.setClipping(false);

      if (firstTile && PrintTitle) {
        // The item's pictures carry the same title; the subtitle is the one of the printed tree.
        const TTreeMapNodeConst root = render->RootNode();
        DrawItemTitle(painter, font,
                      PictureTitle(item, application ? application.Session : nullptr, IsNull(root) ? nullptr : &root),
                      W, H, MX, MY);
      }
      firstTile = false;
      const std::string label = std::to_string(row + 1) + (W / SX >= CW ? std::string() : ColumnLetters(column));
      DrawPageFooter(painter, font, label,
                     application ? application.Settings->ApplicationDisplaySettings().Format : StandardFormatSettings,
                     W, H, MX, MY);

      X0 = static_cast<int32_t>(right);
      if (TooLarge || X0 >= CW - 2) break;
    }
    Y0 = static_cast<int32_t>(bottom);
    if (TooLarge || Y0 >= CH - 2) break;
  }

  // Below the chart: the filters acting on the item, then the colour legends of its list filters.
  double Y = static_cast<int32_t>(MY + SY * (bottom - top));
  TRect textRect = RectOf(MX, Y, W - MX, H - MY);
  std::vector<TTableItemControl*> controls;
  std::vector<TFilterShowMultiple*> legends;
  if (application && dashboard && (PrintFilters || PrintLegends))
    CollectPrintedFilters(application, *dashboard, item, *render, PrintFilters, PrintLegends, callback, controls,
                          legends);
  const std::string filters = FiltersText(controls, application.Session, callback);
  if (PrintFilters && !Trim(filters).empty() && !TooLarge) {
    font.setPointSize(8);
    painter.setFont(font);
    painter.setPen(QColor::fromRgba(0xFF000000u));
    TRect measured = textRect;
    TRect calc{};
    DrawTextRect(painter, measured,
                 TDrawTextParams{dtWORD_ELLIPSIS, dtNOPREFIX, dtCALCRECT, dtEXPANDTABS, dtLEFT, dtTOP}, filters, false,
                 &calc, nullptr);
    if (H - MY < calc.Bottom && NewPage()) textRect.Top = static_cast<int32_t>(MY);
    DrawText(painter, textRect, TDrawTextParams{dtWORD_ELLIPSIS, dtNOPREFIX, dtEXPANDTABS, dtLEFT, dtTOP}, filters);
    Y = textRect.Top + (calc.Bottom - calc.Top);
  }
  double A = H;
  for (TFilterShowMultiple* list : legends) {
    TLegend legend(painter, *list, application);
    if (Y + legend.Height() > A && NewPage()) {
      Y = MY;
      A = H;
    }
    // Each legend sits as low as it can: the legends stack upward from the bottom of the page.
    legend.Draw(static_cast<int32_t>(MX), static_cast<int32_t>(Y) + static_cast<int32_t>(MY) / 2,
                static_cast<int32_t>(A - MY), W, callback);
    A -= legend.Height() + static_cast<int32_t>(MY) / 2;
  }
  if (TooLarge) {
    painter.setPen(QColor::fromRgba(0xFFFF0000u));
    DrawText(painter, RectOf(0, 0, W, H), TDrawTextParams{dtWORD_ELLIPSIS, dtBOTTOM, dtHCENTER},
             "the chart was too large to export to PDF");
  }
}

// The render view's PDF export lives with the printer, which makes render views of its own: the view
// itself knows no printer.
void TRenderView::RenderViewToPdf(TStream& stream, TDashboard* dashboard, bool printTitle, bool printFilters,
                                  bool printLegends, QPageLayout::Orientation orientation) {
  TPrintPDF printer;
  if (ModelReader() && ModelSession()->Core()) printer.MaxPages = ModelSession()->Core()->ServerSettings.MaxPagesPDF;
  printer.Open(stream, orientation);
  const auto release = lu::on_leave([&] { printer.Close(); });
  printer.PrintTitle = printTitle;
  printer.PrintFilters = printFilters;
  printer.PrintLegends = printLegends;
  // The export runs between renders, so the on-screen renderer's callback is not handed on: before the
  // chart's first render it would fail the check that dependencies come only during a render, and after
  // one it would record what the export read as drawn, so that the next render missed a change.
  printer.PrintView(dashboard, this, NoDependencyTracking);
}

}  // namespace DudizezAzevoz
