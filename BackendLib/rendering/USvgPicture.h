#pragma once

// Uploaded SVG pictures made safe to draw: reduced to an allow-list of drawing elements and
// attributes, then rasterised by rsvg-convert, which draws the markers and clip paths that Qt's SVG
// renderer drops.

#include <cstddef>
#include <cstdint>
#include <string>

class QImage;

namespace DudizezAzevoz {

// The markup without what a picture needs not and a browser would run or fetch: script,
// foreignObject, images, links and every other element off the list are dropped with their content,
// event attributes and attributes off the list are dropped, and a reference (href, url(...)) that
// leads outside the document drops its attribute, or its style sheet. Comments and processing
// instructions go. Throws lu::exception "The picture is no SVG: " and the reason for markup that is
// no well-formed XML with an svg root, or that declares a document type.
std::string SanitizeSvg(const std::string& markup);

// The byte length of the XML element that starts text at from (leading white space, an XML
// declaration and comments before it included); the reasons of SanitizeSvg when there is none.
std::size_t XmlElementLength(const std::string& text, std::size_t from);

// The sanitised markup drawn by rsvg-convert so that it fits width x height pixels with its aspect
// kept, on a transparent ground. Throws lu::exception with the reason when rsvg-convert is not
// installed, fails or does not finish within timeLimitMs (it is then ended).
QImage RasteriseSvg(const std::string& sanitizedSvg, int32_t width, int32_t height, int32_t timeLimitMs);

}  // namespace DudizezAzevoz
