/*
 * Stores and reloads the mined graph and its metrics, compares graphs, and turns statistics into
 * JSON as numbers or display text. Storing is nested: the graph writes its nodes and then its
 * edges, each of these passes three metric sets, and each set passes its two blocks of statistics.
 * The same functions run in both directions, so the order of their calls is the stored format.
 */
#include "processmining/UMinedGraph.h"

#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "views/UOverlay.h"

#include <string>

namespace DudizezAzevoz {

void TBasicMetricResult::tofromStream(const TLoadSave& ls, TStream& stream) {
  // Checked before the first value is read, since older data has no Count and every later field
  // would be read from the wrong place. Saving is not affected.
  if (ls.isLoading() && ls.excludesMajor(MajorMetricResultCount)) throw TLoadAttrCacheException("Cache too old");
  ls.tofromBinary64(stream, Min);
  ls.tofromBinary64(stream, Avg);
  ls.tofromBinary64(stream, Max);
  ls.tofromBinary64(stream, Median);
  ls.tofromBinary64(stream, Sum);
  ls.tofromBinary32(stream, Count);
}

// Count is left out of the JSON, so a reader cannot tell from it whether zeros come from real
// values or from no values.
TJSONObject TBasicMetricResult::ToJSON() const {
  TJSONObject json;
  json.Add("min", Min).Add("max", Max).Add("avg", Avg).Add("median", Median).Add("sum", Sum);
  return json;
}

TJSONObject TBasicMetricResult::ConvertedToJSON(const std::function<std::string(double)>& converter) const {
  TJSONObject json;
  json.Add("min", converter(Min))
      .Add("max", converter(Max))
      .Add("avg", converter(Avg))
      .Add("median", converter(Median))
      .Add("sum", converter(Sum));
  return json;
}

TJSONObject TBasicMetricResult::DisplayDurationToJSON(const TDisplaySettings& displaySettings,
                                                      double hoursPerDay) const {
  // The lambda holds references to the arguments, which is fine because ConvertedToJSON calls it
  // only before returning.
  return ConvertedToJSON([&](double days) { return FormatDurationForDisplay(days, hoursPerDay, displaySettings); });
}

TJSONObject TBasicMetricResult::DisplayStringsToJSON(const TTableItem* item,
                                                     const TDisplaySettings& displaySettings) const {
  return ConvertedToJSON([&](double value) { return FormatDoubleForDataType(item, value, displaySettings); });
}

void TEdgeMetricResult::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary64(stream, Weight);
  ls.tofromBinary32(stream, CaseFreq);
  Custom.tofromStream(ls, stream);
  Throughput.tofromStream(ls, stream);
}

// Not virtual: called through a TEdgeMetricResult reference, the base version would run and leave
// out the three node counters.
void TNodeMetrics::tofromStream(const TLoadSave& ls, TStream& stream) {
  TEdgeMetricResult::tofromStream(ls, stream);
  ls.tofromBinary32(stream, StartNum);
  ls.tofromBinary32(stream, EndNum);
  ls.tofromBinary32(stream, NodeMaxRep);
}

namespace {

// Works in both directions: saving writes size and returns it, loading ignores size in favour of
// the stored count.
int32_t ReadCount(const TLoadSave& ls, TStream& stream, std::size_t size) {
  auto count = static_cast<int32_t>(size);
  ls.tofromBinary32(stream, count);
  if (count < 0) throw lu::exception("Stream Read Error");
  return count;
}

// The static type TSet picks the tofromStream to run, so node sets carry their three extra
// counters and edge sets do not.
template <class TSet>
void tofromSets(const TLoadSave& ls, TStream& stream, TSet& metrics, TSet& selected, TSet& second,
                TDisplayType& displayType) {
  metrics.tofromStream(ls, stream);
  selected.tofromStream(ls, stream);
  second.tofromStream(ls, stream);
  ls.tofromBinaryEnum(stream, displayType);
}

}  // namespace

// StartNodeInd and EndNodeInd are not part of this form, so whoever loads a graph has to set them
// separately.
void TMinedGraph::tofromStreamElements(const TLoadSave& ls, TStream& stream) {
  const int32_t nodeCount = ReadCount(ls, stream, GraphNodes.size());
  if (ls.isSaving()) {
    for (auto& [key, node] : GraphNodes) {
      // Map keys are const, while the stream call takes a variable it could also write to, hence
      // the copy.
      int32_t k = key;
      ls.tofromBinary32(stream, k);
      ls.tofromBinaryString(stream, node.Name);
      tofromSets(ls, stream, node.Metrics, node.SelectedMetrics, node.SecondMetrics, node.DisplayType);
    }
  } else {
    // The count has been accepted by now, so a negative one leaves the old nodes in place. A
    // failure further on leaves the map partly filled.
    GraphNodes.clear();
    for (int32_t i = 0; i < nodeCount; ++i) {
      int32_t key = 0;
      ls.tofromBinary32(stream, key);
      TGraphNode node;
      ls.tofromBinaryString(stream, node.Name);
      tofromSets(ls, stream, node.Metrics, node.SelectedMetrics, node.SecondMetrics, node.DisplayType);
      GraphNodes.emplace(key, std::move(node));
    }
  }
  const int32_t edgeCount = ReadCount(ls, stream, EdgeMetrics.size());
  if (ls.isSaving()) {
    for (auto& [key, edge] : EdgeMetrics) {
      int32_t from = key.first, to = key.second;
      ls.tofromBinary32(stream, from);
      ls.tofromBinary32(stream, to);
      tofromSets(ls, stream, edge.Metrics, edge.SelectedMetrics, edge.SecondMetrics, edge.DisplayType);
    }
    return;
  }
  EdgeMetrics.clear();
  for (int32_t i = 0; i < edgeCount; ++i) {
    int32_t from = 0, to = 0;
    ls.tofromBinary32(stream, from);
    ls.tofromBinary32(stream, to);
    TEdgeMetrics edge;
    tofromSets(ls, stream, edge.Metrics, edge.SelectedMetrics, edge.SecondMetrics, edge.DisplayType);
    EdgeMetrics.emplace(std::make_pair(from, to), std::move(edge));
  }
}

// Metrics are compared as exact doubles, without tolerance, and a NaN in any of them makes a graph
// unequal even to itself.
bool TMinedGraph::operator==(const TMinedGraph& other) const {
  return GraphNodes == other.GraphNodes && EdgeMetrics == other.EdgeMetrics && StartNodeInd == other.StartNodeInd &&
         EndNodeInd == other.EndNodeInd;
}

}  // namespace DudizezAzevoz
