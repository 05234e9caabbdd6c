#pragma once
// The layered layout of mined process graphs: which activities share a layer ("rank") and their order
// inside it, for the vertical and the horizontal layout, each on screen and for export.

#include "test/ProcessGraph/UTestGraphLayout.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TTestRunner;
class THeuristicMiner;

namespace UTestSugiyamaLayout {

using UTestGraphLayout::Case;

// The node record (also called NodePosition), the variant label (VariantName) and the layout check
// (CheckLayoutJson: ReadLayoutResult, then CompareRanks) keep the names under which the steps and the
// messages of that reading and comparing are defined.
struct LayoutNode {
  std::string Name;
  double X = 0;
  double Y = 0;
};

struct LayoutResult {
  std::vector<std::pair<std::string, std::string>> Edges;
  std::vector<LayoutNode> Nodes;
  std::map<double, int32_t> RankOfCoordinate;
  std::vector<std::vector<LayoutNode>> Ranks;
};

// Node names per rank, from the first rank to the last.
using TExpectedRanks = std::vector<std::vector<std::string>>;

// The order of two nodes of a rank by y, and by x, ascending.
bool ByY(const LayoutNode& a, const LayoutNode& b);
bool ByX(const LayoutNode& a, const LayoutNode& b);
// Across the rank, unstable: ByX in the vertical layout, ByY in the horizontal one; a circular one stays.
void SortRankByCoordinate(std::vector<LayoutNode>& rank, int32_t graphLayout);

struct SugiyamaTester : TTesterDatabase {
  std::string FLayoutVariant = "Vert";

  void TestSugiyamaLayout();
  void MineGraph(LayoutResult& result, TProcessGraphSettings& settings, bool forExport, THeuristicMiner* render);
  void CompareRanks(std::unique_ptr<LayoutResult> result, const TExpectedRanks& expected);
};

// A new application of the cases under a process graph with the settings, filtered by the case and
// activity values when given, mined and read into the result.
void BuildAndMineGraph(SugiyamaTester& tester, LayoutResult& result, const TProcessGraphSettings& settings,
                       bool forExport, const std::vector<Case>& Cases, std::vector<std::string> caseFilter,
                       std::vector<std::string> activityFilter);
// Checks the graph JSON as a well-formed layout and collects its edges, nodes and ranks.
void ReadLayoutResult(SugiyamaTester& tester, LayoutResult& result, bool forExport, int32_t graphLayout,
                      TJSONObject& json);

void RunTests(TTestRunner& runner);

}  // namespace UTestSugiyamaLayout
}  // namespace DudizezAzevoz
