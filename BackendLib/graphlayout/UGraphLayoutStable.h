#pragma once

#include "graphlayout/UGraphLayout.h"
#include "graphlayout/UGraphLayoutEngine.h"
#include "graphlayout/USugiyamaGraph.h"

#include <array>
#include <optional>
#include <vector>

namespace DudizezAzevoz {

// The wall-clock seconds that one layout run spent in each group of phases, summed over the
// components; filled only when a caller asks for it (the benchmarks).
struct TLayoutPhaseTimes {
  enum TPhase : int {
    lpBuild,
    lpRanks,
    lpProper,
    lpOrder,
    lpRankCoordinates,
    lpCrossCoordinates,
    lpPorts,
    lpEdges,
    lpPlacement,
    lpCount
  };
  std::array<double, lpCount> Seconds{};
  // Weighted crossings left by node ordering, and the pivots of the cross-axis network simplex,
  // summed over the components.
  int64_t Crossings = 0;
  int64_t Pivots = 0;
};

// The built-in stable layered layout: ranks from the constraints of the whole log, median
// ordering, network-simplex coordinates, ports and spline or polyline edges. Holds no state.
class TGraphLayoutStable : public TGraphLayoutEngineBase {
 public:
  void tofromStream(const TLoadSave& loadSave, TStream& stream) override;
  // With several components a failure leaves the graph's coordinates as they were.
  void Layout(TLayoutGraph& graph, const TGraphLayoutOptions& options) override;
  void LayoutTimed(TLayoutGraph& graph, const TGraphLayoutOptions& options, TLayoutPhaseTimes* times) const;
  // Runs every phase on one component; complete supplies the edge count and the constraints.
  void LayoutComponent(TLayoutGraph& component, const TLayoutGraph& complete, const TGraphLayoutOptions& options,
                       TLayoutPhaseTimes* times = nullptr) const;
  // Orders every node's ports around its sides and places them.
  void PlacePorts(TSugiyamaGraph& graph) const;
};

// The six effort parameters of the working graph from the edge count of the complete graph.
void SetEffortParameters(TSugiyamaGraph& graph, int edgeCount);

// Initial order of the ranks.
void BuildInitialOrder(TSugiyamaGraph& graph, const TLayoutGraph* component, const TLayoutGraph* complete);
void AppendToRank(TSugiyamaGraph& graph, int node);
void InitialSortValues(TSugiyamaGraph& graph);
void SortRank(TSugiyamaGraph& graph, int rank);
bool InitialOrderLess(TSugiyamaGraph& graph, int a, int b);

// Node ordering and crossing reduction.
void OrderNodes(TSugiyamaGraph& graph, const TLayoutGraph* component, const TLayoutGraph* complete);
TCrossingCount TotalCrossings(TSugiyamaGraph& graph);
// Weighted crossings between rank r and r + 1. An edge whose head is not on rank r + 1 is left
// out (and reported in debug builds).
TCrossingCount RankCrossings(TSugiyamaGraph& graph, int r);
TCrossingCount InCrossings(TSugiyamaGraph& graph, int v, int w);
TCrossingCount OutCrossings(TSugiyamaGraph& graph, int v, int w);
void ComputeMedians(TSugiyamaGraph& graph, int r, int adjacentRank);
void ReorderRank(TSugiyamaGraph& graph, int r, bool reverse);
void Transpose(TSugiyamaGraph& graph, bool reverse);
TCrossingCount TransposeRank(TSugiyamaGraph& graph, bool reverse, int r);
bool ExchangeAllowed(TSugiyamaGraph& graph, int r, int v, int w);
void ExchangeNodes(TSugiyamaGraph& graph, int v, int w);

// Coordinates.
void SetNodeSizes(TLayoutGraph& component, TSugiyamaGraph& graph);
void AssignRankCoordinates(TLayoutGraph& component, TSugiyamaGraph& graph);
void AddAuxEdge(TSugiyamaGraph& graph, int tail, int head, int minLength, double weight);
void AddRankNeighbourEdges(TSugiyamaGraph& graph);
void AddEdgeStraighteningNodes(TSugiyamaGraph& graph);
void ReadCrossCoordinates(TLayoutGraph& component, TSugiyamaGraph& graph);
void SpreadBendLanes(TLayoutGraph& component, TSugiyamaGraph& graph);

// Ports. The create steps return whether some port needs a bend.
bool CreatePortsVertical(TSugiyamaGraph& graph);
bool CreatePortsHorizontal(TSugiyamaGraph& graph);
void CreateSelfLoopPorts(TSugiyamaGraph& graph, const TLayoutGraph& component);
bool ComparePorts(const TSugiyamaGraph& graph, int a, int b);
// sideState is empty before the first port of a side and holds the last port's coordinate after.
void PlacePortOnSide(TSugiyamaPort& port, int index, int count, std::optional<double>& sideState, bool hasSelfLoop,
                     const TSugiyamaGraph& graph);
void NumberBendLanes(TSugiyamaGraph& graph);

// Edge routing.
bool DrawSplines(TLayoutGraph& component, TSugiyamaGraph& graph);
bool DrawPolylines(TLayoutGraph& component, TSugiyamaGraph& graph);
// The four points of a spline segment from p1 to p2 whose outer points are a and b.
std::array<TLayoutPoint, 4> CatmullRomSegment(TLayoutPoint a, TLayoutPoint p1, TLayoutPoint p2, TLayoutPoint b);
struct TSelfLoopPath {
  std::vector<TLayoutPoint> Path;
  TLayoutPoint LabelPos;
};
// edge -1 draws the loop from the default ports at the top right of the node.
TSelfLoopPath SelfLoopPath(int edge, TLayoutPoint centre, double width, double loopWidth, int labelDigits,
                           const TSugiyamaGraph& graph);
void SeparateEdgeLabels(TLayoutGraph& component, TSugiyamaGraph& graph);
// Digits of a label value: 1 up to 9, else floor(log10 v) + 1.
int LabelDigits(double value);

// Restores the directions of reversed edges before ports are made.
void RestoreEdgeDirections(TSugiyamaGraph& graph);

}  // namespace DudizezAzevoz
