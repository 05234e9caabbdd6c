#pragma once

// The page of a process graph's picture export: what the browser uploaded, wrapped with the title,
// the filter legend and the legend, and the arguments of its drawing.

#include "rendering/UExportPage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

// The upload of the browser's picture ("uploaddata"): width and height as texts.
struct TProcessGraphUpload {
  std::string Data, Width, Height, BgColor, Title, Legend;
  double TitleHeight = 0, LegendHeight = 0;
};

struct TProcessGraphPage {
  std::string Html;
  TExportPageArguments Arguments;
};

// The page with the filter legend given (its HTML and height) when filters are shown. A width or
// height that is no number is the conversion error; one that is not finite, below 0 or above
// MaxExportPageSide, or an upload above MaxExportUploadBytes, is refused with the reason.
TProcessGraphPage ProcessGraphPage(const TProcessGraphUpload& upload, const std::string& format, bool showTitle,
                                   const std::optional<std::pair<std::string, double>>& filterLegend,
                                   bool showLegend);

}  // namespace DudizezAzevoz
