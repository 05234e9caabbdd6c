#pragma once

#include "lu/enums.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TLayoutGraph;
class TLoadSave;
class TStream;

// How a process graph is laid out: ranks top to bottom, left to right, or radially by dot.
enum TPGraphLayout : int32_t { pglVertical = 0, pglHorizontal = 1, pglCircular = 2 };

// Whether the start and end of a process are drawn, and how. Declared here, the lower of the two
// layers, so that the miner's metrics and the layout read one type.
LU_ENUM(TPGraphShowStartEnd, pgseNone, pgseIcons, pgseNodes)

// The settings of one layout run, filled by the graph layout item for every call.
struct TGraphLayoutOptions {
  bool RenderPolyLines = false;
  bool StartEndAsNodes = false;
  TPGraphLayout GraphLayout = pglVertical;
  bool ConstrainEdges = false;
  std::string ExtraDotOptions;
  bool EdgeLabelsShown = true;
};

// A layout engine: lays a layout graph out in place. One engine object may lay out any number of
// graphs one after another.
class TGraphLayoutEngineBase {
 public:
  // Reads or writes the engine's own settings inside a cached output.
  virtual void tofromStream(const TLoadSave& loadSave, TStream& stream) = 0;
  virtual ~TGraphLayoutEngineBase() = default;
  // Failures are exceptions; what the graph keeps then depends on the engine.
  virtual void Layout(TLayoutGraph& graph, const TGraphLayoutOptions& options) = 0;
};

}  // namespace DudizezAzevoz
