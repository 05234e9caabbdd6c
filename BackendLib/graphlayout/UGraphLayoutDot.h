#pragma once

#include "graphlayout/UGraphLayoutEngine.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TLayoutGraph;
class TStream;

// How long one dot run may take in each stage, in milliseconds. A stage that overruns ends the run
// with "Launch failed: " (start) or "Dot timeout" (input, run) instead of blocking the request: a dot
// that never starts or stops reading its input would otherwise hold the request's thread forever.
struct TDotRunLimits {
  int32_t StartMs = 30000;
  int32_t WriteMs = 120000;
  int32_t RunMs = 120000;
};

// The radial layout of a process graph by the external Graphviz program dot (twopi): the graph goes
// to dot as DOT text, dot's plain output comes back as node boxes, edge paths and label positions.
class TGraphLayoutDot : public TGraphLayoutEngineBase {
 public:
  // Only data of the layout-graph format before flags were dropped carries one obsolete text.
  void tofromStream(const TLoadSave& loadSave, TStream& stream) override;
  // Failures leave as exceptions; the graph keeps what was read before the failure.
  void Layout(TLayoutGraph& graph, const TGraphLayoutOptions& options) override;
};

// The dot program of the installation, else the one on the PATH (Debian's graphviz); empty when
// there is neither.
std::string DotExecutable();

// Runs program with the arguments, hands it input on its standard input and returns its standard
// output. Throws GraphLayoutError "Launch failed: <code>", "Dot timeout" or "Calling dot failed:
// (<exit code>) <standard error>"; a child that crashed counts as failed with exit code -1.
std::string RunDotProgram(const std::string& program, const std::vector<std::string>& arguments,
                          const std::string& input, const TDotRunLimits& limits = {});

// The DOT text of the graph. Node labels are percent-encoded; edge labels are escaped for a DOT
// quoted string, so no name can end the string and add statements of its own.
void WriteDotText(TStream& stream, const TLayoutGraph& graph, const TGraphLayoutOptions& options);
// Reads dot's plain output into the graph. Lines too short for their fields are refused with
// GraphLayoutError "Invalid dot output: <line>"; bad numbers throw the parse errors.
void ReadPlainLayout(TLayoutGraph& graph, std::string text);
// A label token of the plain output, joining the tokens of a quoted label; (text, next index).
std::pair<std::string, std::size_t> ReadPlainLabel(const std::vector<std::string>& tokens, std::size_t index);
// Replaces the paths of loops and of short or near two-way edges by the layout graph's own curves.
void FinishDotEdges(TLayoutGraph& graph, const TGraphLayoutOptions& options);

}  // namespace DudizezAzevoz
