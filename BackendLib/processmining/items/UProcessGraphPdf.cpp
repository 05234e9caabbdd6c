// The process graph's page for PDF and PNG: the uploaded picture with title, filter legend and legend.

#include "processmining/items/UProcessGraphPdf.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "lu/exception.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "processmining/items/UMineProcess.h"
#include "text/UStringRoutines.h"

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Page numbers are whole pixels, rounded half up.
std::string Whole(double value) { return FloatToStrSep(value, 0, 0, ".", ""); }

// Pixel sizes that the page arithmetic below adds or uses as lower bounds. FilterRowHeight must
// fit the row that ExportPageLegendRow draws, as the page height counts it once per row.
constexpr double MinWidthWithLegend = 432;
constexpr double MinLegendWidth = 400;
constexpr double PictureMargins = 32;
constexpr double LegendGap = 8;
constexpr double FilterRowHeight = 25;

// Turns an uploaded side into pixels or throws; which is just the word for the message. Zero
// passes, and so does exactly MaxExportPageSide.
double UploadedSide(const std::string& text, const char* which) {
  const double value = StrToFloat(text);
  // The finite test is needed for NaN: it compares false with everything, so neither the test
  // below 0 nor the upper limit would catch it.
  if (!std::isfinite(value) || value < 0)
    throw lu::exception(std::string("The uploaded ") + which + " \"" + text + "\" is no size");
  if (value > MaxExportPageSide)
    throw lu::exception(std::string("The uploaded ") + which + " of " + text + " pixels is above the limit of " +
                        Whole(MaxExportPageSide));
  return value;
}

}  // namespace

// Html and height grow side by side: a block that is appended must also add its height, or the
// drawn page cuts it off or leaves a gap. The blocks follow in the order title, filter legend,
// picture, legend.
TProcessGraphPage ProcessGraphPage(const TProcessGraphUpload& upload, const std::string& format, bool showTitle,
                                   const std::optional<std::pair<std::string, double>>& filterLegend,
                                   bool showLegend) {
  const double h0 = UploadedSide(upload.Height, "height");
  const double w0 = UploadedSide(upload.Width, "width");
  const std::size_t bytes = upload.Data.size() + upload.Legend.size();
  if (bytes > MaxExportUploadBytes)
    throw lu::exception("The upload of " + std::to_string(bytes) + " bytes is above the limit of " +
                        std::to_string(MaxExportUploadBytes));
  // A picture 300.2 wide gives 301, and 432 once a legend is drawn below it. Without legend
  // content the picture alone sets the width.
  double w = std::ceil(w0);
  if (showLegend && !upload.Legend.empty()) w = std::max(w, MinWidthWithLegend);
  TProcessGraphPage page;
  page.Arguments.Width = Whole(w);
  double g = h0;
  if (showTitle) {
    page.Html += ExportPageTitleBlock(upload.Title);
    g += upload.TitleHeight;
  }
  if (filterLegend) {
    page.Html += filterLegend->first;
    g += filterLegend->second;
  }
  // The sum is rounded up before the margins are added: a picture of 500.5 with a title of 40 and
  // two filter rows of 25 gives 591, plus 32 makes 623.
  double h = std::ceil(g) + PictureMargins;
  page.Html += ExportPagePictureBlock(Whole(h0), upload.Data);
  if (showLegend) {
    // Half the page width, but at least 400: a page of 432 gives 400, one of 1000 gives 500.
    const std::string legendWidth = Whole(std::max(w / 2, MinLegendWidth));
    if (upload.LegendHeight > 0) h += upload.LegendHeight + LegendGap;
    if (!upload.Legend.empty())
      page.Html += ExportPageLegendBlock(legendWidth, Whole(upload.LegendHeight), upload.Legend);
  }
  page.Arguments.Height = FloatToStrF(h, StandardFormatSettings, 0, 0);
  page.Arguments.Format = format;
  page.Arguments.Background = upload.BgColor;
  return page;
}

// Builds one row per filter that has a selection and returns the summed row height through height,
// which is reset first. Three filters with one unselected give two rows and 50.
std::string THeuristicMiner::FilterLegendHtml(std::vector<TTableItem*> filters, double& height) {
  height = 0;
  std::string html;
  const TDependencyCallback callback = DependencyCallback[diRecords];
  for (TTableItem* item : filters) {
    auto* control = item ? dynamic_cast<TTableItemControl*>(item->ResolvedItem()) : nullptr;
    // Skips null entries, items that do not resolve to a control, and controls without a
    // selection; such filters add neither row nor height.
    if (!control || !control->HasAnySelectedValue(callback)) continue;
    const std::string caption =
        ModelReader() ? ModelSession()->TranslateForEndUser(item->DisplayName(), callback) : item->DisplayName();
    std::string values;
    for (const std::string& text : control->GetSelectedValueDisplayTexts(callback))
      values += (values.empty() ? "" : ", ") + text;
    // The values are joined first and escaped once as a whole, so markup characters in a value
    // appear as text.
    html += ExportPageLegendRow(XMLEscape(caption), XMLEscape(values));
    height += FilterRowHeight;
  }
  return html;
}

void THeuristicMiner::ExportPdf(std::string& output, TDashboard& dashboard, const std::string& format, bool showTitle,
                                bool showFilters, bool showLegend) {
  // Stays empty when filters are not shown. When they are shown but nothing is selected, it holds
  // an empty text and height 0, which leaves the page unchanged.
  std::optional<std::pair<std::string, double>> filterLegend;
  if (showFilters) {
    LU_ASSERT_MSG(ModelReader() && ItemSettings(), "the page export needs the miner's application and settings");
    std::vector<TTableItem*> filters = ModelReader()->FiltersAffectingItem(
        dashboard, *ItemSettings(), FGraphSettings->ActivityColorAttributeName.UID, DependencyCallback[diRecords]);
    double height = 0;
    std::string html = FilterLegendHtml(std::move(filters), height);
    filterLegend.emplace(std::move(html), height);
  }
  // Aggregate initialisation goes by position, so this list must follow the field order of
  // TProcessGraphUpload. Swapping two of the texts would still compile.
  const TProcessGraphUpload upload{FUploadData,  FUploadWidth,  FUploadHeight,       FUploadBgColor,
                                   FUploadTitle, FUploadLegend, FUploadTitleHeight, FUploadLegendHeight};
  const TProcessGraphPage page = ProcessGraphPage(upload, format, showTitle, filterLegend, showLegend);
  output = RenderExportPage(page.Html, page.Arguments);
}

}  // namespace DudizezAzevoz
