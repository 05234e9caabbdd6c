/*
 * Lays out a graph by running the external dot program with its twopi engine. Layout drives one
 * pass: WriteDotText turns the graph into DOT text, RunDotProgram pipes it through a child
 * process, ReadPlainLayout puts the plain answer back into the same graph, and FinishDotEdges
 * checks and reshapes the paths. Node ids serve as DOT names, which is how answer lines find their
 * nodes and edges again. Pixels become inches on the way out; on the way back inches become pixels
 * and y changes sign.
 */
#include "graphlayout/UGraphLayoutDot.h"

#include "StringConvert.h"
#include "UInstallLayout.h"
#include "UStreams.h"
#include "graphlayout/UGraphLayout.h"
#include "service/UProcess.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UProcessStream.h"
#include "text/UStringRoutines.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <limits>

namespace DudizezAzevoz {

namespace {

// Pixels per inch: DOT sizes and the plain output are in inches, so a height of 48 pixels is
// written as 0.5.
constexpr double DotDpi = 96;
// Two-way edges whose ends are this close get the layout graph's own curve instead of dot's path.
constexpr double NearEndsDistance = 28.5;
constexpr double MaxEdgeWeight = 1000000;

std::string Decimal(double value) { return FloatToStrSep(value, 0, 15, ".", ""); }

// The body of a DOT quoted string: quote and backslash escaped; line ends would break the plain
// output into lines of their own, so they become blanks.
std::string DotQuotedBody(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n' || c == '\r') {
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// (LabelValue + 2) * 2 rounded, at most 1000000; a NaN or huge value stays inside dot's range.
int64_t EdgeWeight(double labelValue) {
  double weight = std::round((labelValue + 2) * 2);
  // Negated on purpose: a NaN fails the comparison and so becomes the maximum, whereas weight >=
  // MaxEdgeWeight would let it reach the integer cast, which is undefined for NaN. A label value
  // of 3 gives 10.
  if (!(weight < MaxEdgeWeight)) weight = MaxEdgeWeight;
  if (weight < -MaxEdgeWeight) weight = -MaxEdgeWeight;
  return static_cast<int64_t>(weight);
}

// Splits at blanks without regard to quotes, and runs of blanks give no empty tokens. A label with
// blanks therefore spans several tokens, which ReadPlainLabel joins again.
std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// Whether a quoted text that began with a quote is closed: it ends with a quote that is not the
// opening one and not escaped (dot writes a quote inside a label as a backslash and the quote).
bool EndsQuotedText(const std::string& text) {
  if (text.size() < 2 || text.back() != '"') return false;
  std::size_t backslashes = 0;
  // An odd run of backslashes escapes the last quote and an even run is made of escaped
  // backslashes: "a\" is still open, "a\\" is closed. The bound i > 1 keeps the opening quote out
  // of the count.
  for (std::size_t i = text.size() - 1; i > 1 && text[i - 1] == '\\'; --i) ++backslashes;
  return backslashes % 2 == 0;
}

[[noreturn]] void RefuseLine(const std::string& line) { throw GraphLayoutError("Invalid dot output: " + line); }

// In single precision; a value beyond its range becomes an infinity rather than an undefined conversion.
float Single(const std::string& token) {
  const double value = StrToFloat(token);
  if (std::abs(value) > std::numeric_limits<float>::max())
    return value > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(value);
}

// Fields are name, x, y, width, height, label, style, shape. For node 7 1.5 2 0.75 0.5 "A" solid
// box, the box is 72 by 48 pixels, centred at (144, -192), and the label ends before index 7, so
// the shape is token 8. An id the graph does not have gets a new entry.
void ReadNodeLine(TLayoutGraph& graph, const std::vector<std::string>& tokens, const std::string& line) {
  if (tokens.size() < 7) RefuseLine(line);
  TLayoutNode& node = graph.Nodes()[StrToInt32(tokens[1])];
  const float x = Single(tokens[2]);
  const float y = Single(tokens[3]);
  const float w = Single(tokens[4]);
  const float h = Single(tokens[5]);
  const std::size_t afterLabel = ReadPlainLabel(tokens, 6).second;
  // The style field follows the label, then the shape.
  if (afterLabel + 1 < tokens.size()) node.Shape = tokens[afterLabel + 1];
  node.Width = std::round(static_cast<double>(w) * DotDpi);
  node.Height = std::round(static_cast<double>(h) * DotDpi);
  node.X = std::round(x * static_cast<float>(DotDpi));
  node.Y = std::round(-y * static_cast<float>(DotDpi));
}

TLayoutPoint PlainPoint(const std::string& x, const std::string& y) {
  return {StrToFloat(x) * DotDpi, -StrToFloat(y) * DotDpi};
}

void ReadEdgeLine(TLayoutGraph& graph, const std::vector<std::string>& tokens, const std::string& line) {
  if (tokens.size() < 4) RefuseLine(line);
  const int32_t tail = StrToInt32(tokens[1]);
  const int32_t head = StrToInt32(tokens[2]);
  const int32_t n = StrToInt32(tokens[3]);
  if (n < 0 || static_cast<std::size_t>(n) > (tokens.size() - 4) / 2) RefuseLine(line);
  TLayoutEdge& edge = graph.Edges()[{tail, head}];
  // Points are appended, so Path must be empty before the read if it is to hold dot's points
  // alone. Unlike node positions they are not rounded.
  for (int32_t i = 0; i < n; ++i) edge.Path.push_back(PlainPoint(tokens[4 + 2 * i], tokens[5 + 2 * i]));
  // After the points: [label x y] style colour. Without a label only the two fields remain.
  const std::size_t k = 4 + 2 * static_cast<std::size_t>(n);
  // With 4 points k is 12: a labelled edge has at least 17 tokens (label, x, y, style, colour), an
  // unlabelled one 14. A label with blanks takes more tokens, so its position is looked up from
  // the index that ReadPlainLabel returns.
  if (tokens.size() < k + 5) return;
  const std::size_t next = ReadPlainLabel(tokens, k).second;
  if (next + 2 > tokens.size()) RefuseLine(line);
  edge.LabelPos = PlainPoint(tokens[next], tokens[next + 1]);
}

void WriteLine(TStream& stream, const std::string& line) { stream.WriteBuffer(line.data(), line.size()); }

}  // namespace

// Just the older form carries anything here: one string, discarded on loading and written empty on
// saving. Leaving it out would shift whatever follows in the stream.
void TGraphLayoutDot::tofromStream(const TLoadSave& loadSave, TStream& stream) {
  if (!loadSave.excludesMajor(MajorLayoutGraphWithoutFlags)) return;
  std::string dropped;
  loadSave.tofromBinaryString(stream, dropped);
}

std::string DotExecutable() {
  const std::string installed = GetInstallLayout().FDotExe;
  if (!installed.empty() && QFileInfo(QString::fromStdString(installed)).isExecutable()) return installed;
  return QStandardPaths::findExecutable("dot").toStdString();
}

std::string RunDotProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input, const TDotRunLimits& limits) {
  // The child is killed when this object goes, normally or by an exception.
  TProcess process(QProcess::SeparateChannels);
  StartProcess(process, program, arguments);
  process.waitForStarted(limits.StartMs);
  // UnknownError is what QProcess reports as long as nothing has failed, so any other value here
  // means the launch went wrong.
  if (process.error() != QProcess::UnknownError)
    throw GraphLayoutError("Launch failed: " + std::to_string(static_cast<int>(process.error())));

  TProcessStreamWriter writer(&process);
  writer.WriteBuffer(input.data(), input.size());
  const QDeadlineTimer writeDeadline(limits.WriteMs);
  // A child that ends early (a syntax error) stops reading; its exit code tells why.
  while (process.bytesToWrite() > 0 && process.state() == QProcess::Running) {
    if (writeDeadline.hasExpired()) throw GraphLayoutError("Dot timeout");
    process.waitForBytesWritten(static_cast<int>(std::max<qint64>(writeDeadline.remainingTime(), 1)));
  }
  // Signals the end of input; without it dot would go on waiting for more text and the wait below
  // would run into its limit.
  process.closeWriteChannel();

  // waitForFinished also returns false for a process that has already ended, so the state decides
  // whether this is a real timeout.
  if (!process.waitForFinished(limits.RunMs) && process.state() != QProcess::NotRunning)
    throw GraphLayoutError("Dot timeout");
  TProcessStreamReader output(&process, 0);
  std::string text = StreamToString(output);
  // A child killed by a signal has no exit code; Qt's 0 would read as success.
  const int32_t exitCode = process.exitStatus() == QProcess::CrashExit ? -1 : process.exitCode();
  if (exitCode != 0) {
    TProcessStreamReader errors(&process, 1);
    throw GraphLayoutError("Calling dot failed: (" + std::to_string(exitCode) + ") " + StreamToString(errors));
  }
  return text;
}

void TGraphLayoutDot::Layout(TLayoutGraph& graph, const TGraphLayoutOptions& options) {
  TStringStream dotText;
  WriteDotText(dotText, graph, options);
  std::string text = RunDotProgram(DotExecutable(), {"-Tplain", "-Ktwopi"}, dotText.Data());
  // Carriage returns must go before parsing: one between a backslash and the line feed would hide
  // a continued line from ReadPlainLayout, and one at a line's end would stick to the last token.
  std::erase(text, '\r');
  ReadPlainLayout(graph, std::move(text));
  FinishDotEdges(graph, options);
}

void WriteDotText(TStream& stream, const TLayoutGraph& graph, const TGraphLayoutOptions& options) {
  const bool poly = options.RenderPolyLines;
  WriteLine(stream, "digraph g {\n");
  WriteLine(stream, "\tgraph [dpi=" + Decimal(DotDpi) + " nodesep=" + Decimal(25 / DotDpi) +
                        " ranksep=" + Decimal(210 / DotDpi) + "];\n");
  WriteLine(stream, "\tnode [shape=box fixedsize=true height=" + Decimal(30 / DotDpi) + "];\n");
  WriteLine(stream, std::string("\tedge [labelfloat=") + (options.EdgeLabelsShown || poly ? "false" : "true") +
                        " tailclip=" + (poly ? "true" : "false") +
                        " dir=none splines=" + (poly ? "polyline" : "true") + "];\n");
  WriteLine(stream, "\tmclimit=8;\n");
  WriteLine(stream, "\tsearchsize=100;\n");
  // The extra options are inserted as they are, so they must be valid DOT statements. They follow
  // the built-in graph attributes and can replace them, because the later assignment wins in DOT.
  WriteLine(stream, "\tlayout=twopi;overlap=scale;" + options.ExtraDotOptions + "\n\n");
  for (const auto& [id, node] : graph.Nodes()) {
    std::string line = "\t\"" + std::to_string(id) + "\" [shape=box, label=\"" + URLEncode(node.Label) +
                       "\", fixedsize=true";
    if (node.Height > 0) line += " height=" + Decimal(node.Height / DotDpi);
    if (node.Width > 0) line += " width=" + Decimal(node.Width / DotDpi);
    WriteLine(stream, line + "];\n");
  }
  for (const auto& [key, edge] : graph.Edges()) {
    const bool fromStart = key.first == graph.StartNode;
    const bool intoEnd = key.second == graph.EndNode;
    std::string line = "\t\"" + std::to_string(key.first) + "\" -> \"" + std::to_string(key.second) +
                       "\" [label=\"" + DotQuotedBody(edge.Label) + "\" ";
    if (fromStart || intoEnd) line += "style=dotted ";
    if (fromStart) line += "tailport=s ";
    if (intoEnd) line += "headport=n ";
    WriteLine(stream, line + "weight=" + std::to_string(EdgeWeight(edge.LabelValue)) + " ];\n");
  }
  WriteLine(stream, "\n}\n");
}

// Returns the label and the index of the token after it: "New and York" at 6 and 7 give New York
// and 8. A quote that is never closed takes all remaining tokens, which ReadEdgeLine then refuses
// for lack of a position.
std::pair<std::string, std::size_t> ReadPlainLabel(const std::vector<std::string>& tokens, std::size_t index) {
  if (index >= tokens.size()) return {std::string(), index};
  std::string text = tokens[index++];
  if (!text.empty() && text.front() == '"') {
    while (index < tokens.size() && !EndsQuotedText(text)) text += " " + tokens[index++];
  }
  if (text.size() > 1) text = text.substr(1, text.size() - 2);
  return {text, index};
}

void ReadPlainLayout(TLayoutGraph& graph, std::string text) {
  if (text.empty()) return;
  // dot breaks long plain lines with a backslash and a line feed. They are joined before the split
  // into lines, or the rest of a long edge would be skipped as a line of unknown kind.
  for (std::size_t at = text.find("\\\n"); at != std::string::npos; at = text.find("\\\n", at)) text.erase(at, 2);
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    const std::vector<std::string> tokens = Tokens(line);
    if (tokens.empty()) continue;
    if (tokens[0] == "node") {
      ReadNodeLine(graph, tokens, line);
    } else if (tokens[0] == "edge") {
      ReadEdgeLine(graph, tokens, line);
    }
  }
}

void FinishDotEdges(TLayoutGraph& graph, const TGraphLayoutOptions& options) {
  for (auto& [key, edge] : graph.Edges()) {
    // dot's output is outside input: an edge it left out is a failed layout, not a broken invariant.
    if (edge.Path.size() < 2) throw GraphLayoutError("LayoutEdge.Path.size() >= 2");
    if (options.RenderPolyLines) continue;
    // The reverse edge may already have been reshaped earlier in this loop. Its path then has 4
    // points, which is under 5, so this edge gets a curve too and both directions of the pair end
    // up bent.
    const auto reverse = graph.Edges().find({key.second, key.first});
    const bool hasReverse = reverse != graph.Edges().end();
    const bool twoWayShort = hasReverse && (edge.Path.size() < 5 || reverse->second.Path.size() < 5);
    // A self-loop is its own reverse, so it has to be handled before the two-way case, which would
    // otherwise catch it.
    if (key.first == key.second) {
      const TLayoutNode& node = graph.Nodes()[key.first];
      edge.Path = SelfLoopPoints({node.X, node.Y}, node.Width, edge.LabelValue, true, 1.0);
      continue;
    }
    const TLayoutPoint first = edge.Path.front();
    const TLayoutPoint last = edge.Path.back();
    if (twoWayShort || (hasReverse && std::hypot(last.X - first.X, last.Y - first.Y) <= NearEndsDistance)) {
      // Both directions use the same bend, yet bow to opposite sides because the shift follows the
      // edge's direction. Ends 100 pixels apart put the control points 20 pixels to the side.
      TCurvedEdge curve = CurvedEdgePoints(first, last, 1.0);
      edge.Path = std::move(curve.Points);
      edge.LabelPos = curve.LabelPoint;
    }
  }
}

}  // namespace DudizezAzevoz
