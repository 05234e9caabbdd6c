#pragma once

// The page of a picture export (a process graph drawn by the browser): its HTML blocks, and the
// drawing of such a page in process as PDF or PNG, with pinned fonts and the uploaded SVG rasterised
// by rsvg-convert. No browser, no script, no network.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The largest page side, page area and upload the export draws; beyond them it refuses. The area
// bounds the memory of a page and its pictures: 100 million pixels take 400 MB.
constexpr double MaxExportPageSide = 20000;
constexpr int64_t MaxExportPagePixels = 100'000'000;
constexpr std::size_t MaxExportUploadBytes = 32u * 1024 * 1024;

// What the drawing gets beside the page.
struct TExportPageArguments {
  // Whole pixels, as text.
  std::string Width, Height;
  // "pdf" or "png".
  std::string Format;
  // A CSS colour as uploaded; the page is white when it is none.
  std::string Background;
};

// The blocks of a page, in page order: an optional title line, the filter legend rows, the picture
// block with its 16-pixel margins and an optional legend. Texts are inserted as given.
std::string ExportPageTitleBlock(const std::string& title);
std::string ExportPageLegendRow(const std::string& caption, const std::string& values);
std::string ExportPagePictureBlock(const std::string& height, const std::string& markup);
std::string ExportPageLegendBlock(const std::string& width, const std::string& height, const std::string& markup);

// A page read back into its blocks; texts are those of the HTML with tags dropped and entities read.
struct TExportPageBlocks {
  struct TRow {
    std::string Caption, Values;
  };
  struct TLegend {
    double Width = 0, Height = 0;
    std::string Markup;
  };
  std::optional<std::string> Title;
  std::vector<TRow> Rows;
  double PictureHeight = 0;
  // The SVG markup of the picture; empty for an empty upload.
  std::string Picture;
  std::optional<TLegend> Legend;
};

// Throws lu::exception "The page is not an export page: " and what was expected where, and the
// reasons of SanitizeSvg for a picture that is no SVG.
TExportPageBlocks ParseExportPage(const std::string& page);

// The page as "pdf" or "png" file bytes. Refused with the reason (never an empty result): a size that
// is no whole number from 1 to MaxExportPageSide, a page or picture above MaxExportPagePixels, an
// unknown format, a page above twice MaxExportUploadBytes, and the failures of the picture
// (SanitizeSvg, RasteriseSvg). Sizes are refused before anything is allocated.
std::string RenderExportPage(const std::string& page, const TExportPageArguments& arguments);

}  // namespace DudizezAzevoz
