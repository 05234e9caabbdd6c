#pragma once

#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TJSONObject;

// The animated cases, as the graph-layout item samples them; null pairs are skipped.
using TAnimationCases = std::vector<std::pair<const TCase*, const TVariation*>>;

// What the animation data reads of a render: the event log and mined graph of the mining, the flags
// and shown variations of the layout, the settings, and the attributes' values per record. A reader
// left empty stands for an attribute that is not there.
struct TAnimationJsonInput {
  const TMinedEventLog* EventLog = nullptr;
  const TMinedGraph* Graph = nullptr;

  bool HasColorModeCompare = false;
  bool HasColorModeReference = false;
  bool HasColorModeHighlight = false;
  bool HasValidSizeAttr = false;
  bool HasValidTimestampStart = false;
  int32_t NumberOfCasesInFilter = 0;
  // The VariationActivitiesIndex values of the variations the graph draws.
  const TVariationIndexSet* ShownVariations = nullptr;
  // Per record; empty when the graph has no usable size attribute.
  const std::vector<double>* EllipseSizes = nullptr;

  TPGraphColorMode GraphColorMode = pgcmDefault;
  bool AnimationsStartAtSameTime = false;

  // The activity value index, the time and the start-time value index of a record.
  std::function<int32_t(int32_t record)> ActivityOfRecord;
  std::function<double(int32_t record)> TimeOfRecord;
  std::function<int32_t(int32_t record)> StartValueIndexOfRecord;
  // The numeric value of a start-time value index.
  std::function<double(int32_t valueIndex)> StartValue;
  // The display text of a case value index.
  std::function<std::string(int32_t caseId)> CaseText;
  // The ellipse hint of a record; empty: no hint expression, or its attribute could not be made.
  std::function<std::string(int32_t record)> EllipseHint;
  // The formatted size of a record; empty: the size attribute was not found.
  std::function<std::string(int32_t record)> FormattedSize;
  // The ARGB colour of a record's case colour value; empty: no case colour attribute.
  std::function<uint32_t(int32_t record)> CaseColour;
};

// Adds "EllipseHints" (with a hint reader), "CaseSetMembership" (in compare mode), "CaseVisible",
// "CaseStrings" and "CaseNum" to the graph object.
void CreateCasesJson(const TAnimationJsonInput& input, TJSONObject& graph, const TAnimationCases& cases);

// Adds "EventTimestamps" (when a case produced an entry), "MinTime", "MaxTime" and, without ellipse
// sizes, "EllipseSize". A time range that nothing widened is written as 0 to 0.
void CreateEventTimestampsJson(const TAnimationJsonInput& input, TJSONObject& graph, const TAnimationCases& cases);

}  // namespace DudizezAzevoz
