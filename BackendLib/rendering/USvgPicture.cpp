/*
 * Rebuilds SVG markup from what an allow-list lets through and has an external program turn the
 * result into an image. A streaming XML reader feeds a streaming writer, so whatever no branch
 * copies is simply absent from the output. Elements are handled by recursion, one call per element
 * kept, and attribute values and style sheets pass the same text test. Parse errors, document
 * types and a wrong root end in a thrown exception. Drawing goes through a temporary folder: the
 * markup is written there, rsvg-convert is run under a time limit, and its PNG is loaded back.
 */
#include "rendering/USvgPicture.h"

#include "lu/exception.h"
#include "service/UProcess.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

namespace {

const QString SvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");
const QString XLinkNamespace = QStringLiteral("http://www.w3.org/1999/xlink");
const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// Shapes, text, grouping, paint servers, markers, clipping and the usual filter primitives: what a
// drawn graph uses. Everything else (script, foreignObject, image, a, animation, feImage, ...) goes.
constexpr std::array<std::string_view, 37> AllowedElements{
    "svg",      "g",         "defs",     "symbol",   "use",          "title",          "desc",
    "style",    "path",      "rect",     "circle",   "ellipse",      "line",           "polyline",
    "polygon",  "text",      "tspan",    "textPath", "marker",       "clipPath",       "mask",
    "pattern",  "linearGradient", "radialGradient", "stop", "filter", "feGaussianBlur", "feOffset",
    "feFlood",  "feComposite", "feMerge", "feMergeNode", "feColorMatrix", "feBlend", "feDropShadow",
    "switch",   "view"};

// Matched by exact spelling against attributes that carry no namespace, so viewBox passes and
// viewbox does not. Event attributes such as onclick go because they are not listed. The array
// size must follow the entries: too small does not compile, too large leaves empty names at the
// end.
constexpr std::array<std::string_view, 118> AllowedAttributes{
    "id", "class", "style", "transform", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "r", "rx", "ry", "fx",
    "fy", "width", "height", "d", "points", "pathLength", "viewBox", "preserveAspectRatio", "version",
    "fill", "fill-opacity", "fill-rule", "stroke", "stroke-width", "stroke-opacity", "stroke-dasharray",
    "stroke-dashoffset", "stroke-linecap", "stroke-linejoin", "stroke-miterlimit", "opacity", "color",
    "visibility", "display", "overflow", "vector-effect", "shape-rendering", "text-rendering",
    "image-rendering", "color-interpolation", "color-interpolation-filters", "paint-order", "font",
    "font-family", "font-size", "font-size-adjust", "font-stretch", "font-style", "font-variant",
    "font-weight", "text-anchor", "dominant-baseline", "alignment-baseline", "baseline-shift",
    "letter-spacing", "word-spacing", "text-decoration", "writing-mode", "direction", "unicode-bidi", "dx",
    "dy", "rotate", "textLength", "lengthAdjust", "startOffset", "method", "spacing", "marker",
    "marker-start", "marker-mid", "marker-end", "markerWidth", "markerHeight", "markerUnits", "refX",
    "refY", "orient", "clip-path", "clipPathUnits", "clip-rule", "mask", "maskUnits", "maskContentUnits",
    "gradientUnits", "gradientTransform", "spreadMethod", "offset", "stop-color", "stop-opacity",
    "patternUnits", "patternContentUnits", "patternTransform", "filter", "filterUnits", "primitiveUnits",
    "in", "in2", "result", "stdDeviation", "flood-color", "flood-opacity", "operator", "k1", "k2", "k3",
    "k4", "values", "type", "mode", "lighting-color", "href"};

// The size is deduced, so one function serves both lists. The comparison is case-sensitive, as XML
// names are.
template <std::size_t N>
bool Listed(const std::array<std::string_view, N>& list, const QString& name) {
  const std::string text = name.toStdString();
  return std::find(list.begin(), list.end(), text) != list.end();
}

std::string Lower(std::string text) {
  // The cast to unsigned char matters for UTF-8 text: std::tolower is undefined for negative
  // values, which bytes above 127 become where char is signed.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True when every url(...) of the text names a fragment of this document and nothing imports or
// scripts: the test for attribute values and style sheets alike.
bool KeepsToTheDocument(const QString& value) {
  // Lower case first, so that URL( and @Import are found as well.
  const std::string text = Lower(value.toStdString());
  if (text.find("@import") != std::string::npos || text.find("expression(") != std::string::npos ||
      text.find("javascript:") != std::string::npos)
    return false;
  // One reference that fails refuses the whole text, however many good ones precede it.
  for (std::size_t at = text.find("url("); at != std::string::npos; at = text.find("url(", at + 4)) {
    std::size_t i = at + 4;
    // Skips white space and quotes before the target: url( "#a") reaches the # and passes,
    // url('b.svg#a') stops at b and is refused. A url( at the very end of the text is refused too.
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '"' || text[i] == '\''))
      ++i;
    if (i >= text.size() || text[i] != '#') return false;
  }
  return true;
}

// Being noreturn, it can close a function that returns a value, as in XmlElementLength.
[[noreturn]] void RefuseSvg(const std::string& reason) { throw lu::exception("The picture is no SVG: " + reason); }

void CheckToken(const QXmlStreamReader& reader) {
  if (reader.tokenType() == QXmlStreamReader::DTD) RefuseSvg("a document type is not allowed");
}

// QXmlStreamReader does not throw: on an error atEnd() turns true and the loop just ends. Each
// reading loop therefore needs this call after it, or broken markup would pass for a finished
// document.
void RefuseOnError(const QXmlStreamReader& reader) {
  if (reader.hasError())
    RefuseSvg(reader.errorString().toStdString() + " at line " + std::to_string(reader.lineNumber()));
}

// An empty namespace is accepted for markup that omits the xmlns declaration; the writer puts the
// SVG namespace on its elements anyway.
bool IsSvgElement(const QXmlStreamReader& reader) {
  return reader.namespaceUri().isEmpty() || reader.namespaceUri() == SvgNamespace;
}

// Good for one Run, since the reader is consumed and the output collected in a member.
class TSvgSanitizer {
 public:
  explicit TSvgSanitizer(const QByteArray& markup) : FReader(markup), FWriter(&FOut) {}

  std::string Run() {
    while (!FReader.atEnd()) {
      FReader.readNext();
      CheckToken(FReader);
      if (FReader.isStartElement()) {
        // name() is the local name, so a prefixed svg:svg is accepted when its prefix is bound to
        // the SVG namespace.
        if (FReader.name() != QLatin1String("svg") || !IsSvgElement(FReader)) RefuseSvg("the root is no svg element");
        FWriter.writeStartDocument();
        // Both declarations are made before any element is started and so land on the root, which
        // lets the href attributes further down use the xlink prefix.
        FWriter.writeDefaultNamespace(SvgNamespace);
        FWriter.writeNamespace(XLinkNamespace, QStringLiteral("xlink"));
        Element();
        FWriter.writeEndDocument();
        break;
      }
    }
    RefuseOnError(FReader);
    if (FOut.isEmpty()) RefuseSvg("no svg element");
    return FOut.toStdString();
  }

 private:
  // The current start element with what it keeps of its attributes and content.
  void Element() {
    // Element is entered on a start tag and must leave the reader on the matching end tag; the
    // caller's loop depends on that. readElementText does so for a style sheet, which is read in
    // one piece because the test needs its full text.
    if (FReader.name() == QLatin1String("style")) {
      const QString sheet = FReader.readElementText(QXmlStreamReader::SkipChildElements);
      CheckToken(FReader);
      RefuseOnError(FReader);
      if (!KeepsToTheDocument(sheet)) return;
      FWriter.writeStartElement(SvgNamespace, QStringLiteral("style"));
      WriteAttributes();
      FWriter.writeCharacters(sheet);
      FWriter.writeEndElement();
      return;
    }
    FWriter.writeStartElement(SvgNamespace, FReader.name().toString());
    WriteAttributes();
    while (!FReader.atEnd()) {
      FReader.readNext();
      CheckToken(FReader);
      // Nested Element calls and skipCurrentElement consume their own end tags, so an end tag seen
      // here closes this element. For <g><script>x</script><path/></g> the script is skipped
      // whole, path is written by recursion, and </g> ends the loop.
      if (FReader.isEndElement()) break;
      if (FReader.isCharacters()) {
        FWriter.writeCharacters(FReader.text().toString());
      } else if (FReader.isStartElement()) {
        if (IsSvgElement(FReader) && Listed(AllowedElements, FReader.name().toString()))
          Element();
        else
          FReader.skipCurrentElement();
      }
    }
    RefuseOnError(FReader);
    FWriter.writeEndElement();
  }

  void WriteAttributes() {
    for (const QXmlStreamAttribute& attribute : FReader.attributes()) {
      const QString name = attribute.name().toString();
      const QString value = attribute.value().toString();
      const QString ns = attribute.namespaceUri().toString();
      // Handled ahead of the general list, because a plain href carries its target without
      // url(...) and KeepsToTheDocument would not look at it. Both spellings are written as
      // xlink:href.
      if (name == QLatin1String("href") && (ns.isEmpty() || ns == XLinkNamespace)) {
        // Only a fragment of this document may be referenced.
        if (value.startsWith('#')) FWriter.writeAttribute(XLinkNamespace, QStringLiteral("href"), value);
      } else if (ns == XmlNamespace && name == QLatin1String("space")) {
        FWriter.writeAttribute(XmlNamespace, name, value);
      } else if (ns.isEmpty() && Listed(AllowedAttributes, name) && KeepsToTheDocument(value)) {
        FWriter.writeAttribute(name, value);
      }
    }
  }

  QXmlStreamReader FReader;
  // Must stay declared before FWriter, which is constructed on this array and writes into it.
  QByteArray FOut;
  QXmlStreamWriter FWriter;
};

}  // namespace

std::string SanitizeSvg(const std::string& markup) {
  return TSvgSanitizer(QByteArray(markup.data(), static_cast<int>(markup.size()))).Run();
}

// The offset from must not exceed text.size(). Text after the element does not matter, as reading
// stops at its end tag.
std::size_t XmlElementLength(const std::string& text, std::size_t from) {
  const QByteArray bytes(text.data() + from, static_cast<int>(text.size() - from));
  QXmlStreamReader reader(bytes);
  int depth = 0;
  while (!reader.atEnd()) {
    reader.readNext();
    CheckToken(reader);
    if (reader.isStartElement()) ++depth;
    // The depth falls on end tags alone, thanks to the short circuit. <a><b/></a> counts 1, 2, 1,
    // 0, and the 0 marks the end of the outer element.
    if (reader.isEndElement() && --depth == 0) {
      // The reader counts characters; the caller counts bytes.
      const auto characters = static_cast<int>(reader.characterOffset());
      // Cuts the decoded text at the character count and encodes it again to get bytes: <a>é</a>
      // has 8 characters but gives 9, as é takes two bytes in UTF-8.
      return static_cast<std::size_t>(QString::fromUtf8(bytes).left(characters).toUtf8().size());
    }
  }
  RefuseOnError(reader);
  RefuseSvg("no element");
}

QImage RasteriseSvg(const std::string& sanitizedSvg, int32_t width, int32_t height, int32_t timeLimitMs) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("rsvg-convert"));
  if (program.isEmpty()) throw lu::exception("rsvg-convert is not installed (Debian package librsvg2-bin)");
  // Deletes the folder and both files when it goes out of scope, on the throwing paths too.
  QTemporaryDir folder;
  if (!folder.isValid()) throw lu::exception("No temporary folder for the picture: " + folder.errorString().toStdString());
  const QString input = folder.filePath(QStringLiteral("picture.svg"));
  const QString output = folder.filePath(QStringLiteral("picture.png"));
  {
    // The enclosing block closes the file, which flushes its buffer, before the program is started
    // to read it.
    QFile file(input);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(sanitizedSvg.data(), static_cast<qint64>(sanitizedSvg.size())) !=
            static_cast<qint64>(sanitizedSvg.size()))
      throw lu::exception("The picture could not be written: " + file.errorString().toStdString());
  }
  TProcess process(QProcess::SeparateChannels);
  // Width and height form a box: with the aspect kept, a 200 x 100 drawing asked for at 100 x 100
  // comes out as 100 x 50.
  StartProcess(process, program.toStdString(),
               {"--format=png", "--keep-aspect-ratio", "--width=" + std::to_string(width),
                "--height=" + std::to_string(height), "--output=" + output.toStdString(), input.toStdString()});
  // Waits for the start without a limit; timeLimitMs applies to the wait for the end below.
  if (!process.waitForStarted(-1))
    throw lu::exception("rsvg-convert did not start: " + process.errorString().toStdString());
  process.closeWriteChannel();
  if (!process.waitForFinished(timeLimitMs)) {
    process.kill();
    // kill() only requests the end. Waiting for it keeps the process object and the folder from
    // being destroyed while the program still runs.
    process.waitForFinished(-1);
    throw lu::exception("rsvg-convert did not finish within " + std::to_string(timeLimitMs) + " ms");
  }
  // The exit comes first: a failed run may leave a partial file behind.
  const std::string errors = process.readAllStandardError().trimmed().toStdString();
  if (process.exitStatus() != QProcess::NormalExit)
    throw lu::exception("rsvg-convert crashed: " + errors);
  if (process.exitCode() != 0)
    throw lu::exception("rsvg-convert failed: (" + std::to_string(process.exitCode()) + ") " + errors);
  QImage image;
  // Loads the pixels into memory, so the image outlives the temporary folder.
  if (!image.load(output, "PNG")) throw lu::exception("rsvg-convert wrote no picture");
  return image;
}

}  // namespace DudizezAzevoz
