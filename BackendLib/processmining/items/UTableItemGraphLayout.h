#pragma once

#include "graphlayout/UGraphLayout.h"
#include "lu/enums.h"
#include "processmining/UComplexityFilteredGraph.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "processmining/items/UProcessSelections.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

struct TDependencyCallback;

LU_ENUM(TGraphLayoutError, gleInitializationError, gleActivityCap, gleWeightTreshold, gleTooManyEdges, gleDotError)
using TGraphLayoutErrors = enums::EnumSet<TGraphLayoutErrorDef, 5>;

// The laid-out process graph: the visible part of the mined graph turned into node boxes, edge
// labels and pen widths, laid out by the engine of the graph's layout, with the start and end
// markers, highlighted paths, the selected cases and everything the graph writer emits.
class TTableItemGraphLayout
    : public TWithOutput<TTableItemGraphLayout, TWithSettings<TTableItemGraphLayout, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TUID MineProcessTableItemUUID;
    TUID ComplexityFilteredGraphTableItemUUID;
    bool IsActiveDashboardItem = true;
    bool RenderPolyLines = false;
    std::vector<std::pair<TProcessSelectionFilterKind, TUID>> SelectionFilters;
    TProcessGraphSettings GraphSettings;
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  struct TOutput : TOutputBase {
    std::set<int32_t> HighlightedNodes;
    std::set<TGraphEdgeKey> HighlightedEdges;
    std::set<int32_t> NonHighlightedStartSet, NonHighlightedEndSet;
    std::set<int32_t> StartSet, EndSet;
    // TEdgeSelection values; TNodeSelection of TSelectionTypeNormal values.
    std::map<TGraphEdgeKey, int32_t> EdgeSelections;
    std::map<int32_t, TNodeSelection> NodeSelections;
    std::map<TGraphEdgeKey, TEdgeMetrics> EdgeInfos;
    std::map<int32_t, TGraphNode> NodeInfos;
    int32_t SelectedCaseCount = 0;
    std::vector<double> EllipseSizes;
    TLayoutGraph ComputedLayout;
    std::vector<std::pair<TGraphEdgeKey, std::string>> BelowThresholdEdgeLabels;
    TVariationIndexSet SelectedVariations;
    TGraphLayoutErrors Errors;
    int32_t StartNodeIndex = 0, EndNodeIndex = 0;
    std::string NoDataMessage;
    bool HasValidSizeAttribute = false, HasProcessingTime = false;
    int32_t ActivitySliderSteps = -1, BaseCaseCount = 0, CaseCount = 0, MetricCaseCount = 0;
    int32_t WeightThreshold = 1;
    int32_t BothCaseCount = 0, HighlightedCaseCount = 0, NonHighlightedCaseCount = 0;
    TEdgeMetric EdgeMetricType = emFreq;
    bool NoCases = false;
    TValueIndexedVector<int32_t> ActivityToAnyDataRecord;
    bool IsCompare = false, IsCompareRef = false, IsHighlight = false;

    bool IsStartOrEndNode(int32_t node) const { return node == StartNodeIndex || node == EndNodeIndex; }
    // The record that stands for the node's activity; -1 for the start and end node.
    int32_t AnyDataRecordOfNode(int32_t node) const;
    bool HasSelection() const { return !NodeSelections.empty() || !EdgeSelections.empty(); }
    // All slnNone for a node that no selector chose.
    TNodeSelection NodeSelectionOf(int32_t node) const;
    bool IsLayoutUsable() const {
      return !Errors.Contains(gleInitializationError) && !Errors.Contains(gleDotError);
    }
    // The stored form, in the order the graph writer's cache expects; see the source.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  // Marks the laid-out nodes and edges by the selection maps (states 0 to 4), selects the variations
  // that every selector admits and that hold the edge selections, counts their cases and fills the
  // selection metrics of NodeInfos and EdgeInfos. Nothing happens without a case attribute in the
  // settings. metrics gives the values, settings, colour mode and edge metric of the mining; the
  // selection metrics are computed over a copy of graph.
  static void ApplySelections(const TMinedEventLog& eventLog, const TMinedGraph& graph,
                              const TGraphMetricsInput& metrics, TPGraphShowAB showAB, const TSelectionMaps& maps,
                              const TProcessSelectors& selectors, TOutput& out);

  // Documents never hold this item: the table constructor is a broken invariant.
  explicit TTableItemGraphLayout(TTable* table);
  TTableItemGraphLayout(TTable* table, std::unique_ptr<TSettingsBase> settings);

 protected:
  void InitializeImpl() override;

 private:
  // Resolves the process selectors over the case attribute's table (each registered as a dependency)
  // unless poly-lines are drawn, and builds the selection maps from them.
  TSelectionMaps BuildSelectionMaps(const TProcessGraphSettings& graph, bool isActiveDashboardItem,
                                    const TDependencyCallback& callback);
  // The selectors of the last BuildSelectionMaps.
  TProcessSelectors FSelectors;
};


// The layout item of a table for exactly these inputs: a new one, or the equal one it holds.
TTableItemGraphLayout* GetGraphLayoutItem(TTable& table, const TUID& mineProcessItem, const TUID& filteredGraphItem,
                                          bool isActiveDashboardItem, bool renderPolyLines,
                                          const TProcessGraphSettings& settings,
                                          const std::vector<std::pair<TProcessSelectionFilterKind, TUID>>& filters);

// The width of a node's box: its label in Roboto 12 pt divided by 1.2, the node bars and the start
// and end markers, a margin of 8, at least 60.
struct TNodeBoxOptions {
  bool NodeBar = false;
  bool SecondNodeBar = false;
  bool StartMarker = false;
  bool EndMarker = false;
};
double LayoutNodeWidth(const std::string& label, const TNodeBoxOptions& options);

// The edges laid out: all when they are at most limit, else the limit strongest by All weight (equal
// weights keep the smaller keys), in key order.
std::vector<TGraphEdgeKey> ChooseLayoutEdges(const std::map<TGraphEdgeKey, TEdgeMetrics>& edges, std::size_t limit);

// Case-token sizes 0 to 30 by the square root of each listed record's value over the value range
// (from at most 0 to the largest value), 20 for every other record. Without listed records, or
// when every listed value is the same, every record gets 20.
std::vector<double> EllipseSizesOf(const std::vector<double>& recordValues, const std::vector<int32_t>& sizeRecords,
                                   int32_t recordCount);

// The cases the animation shows: all of them up to 2000, else 2000 drawn repeatably (MT19937 with
// its default seed), the selected variations' cases first (with highlightedOnly, only their
// highlighted ones). Slots no case reached stay empty (null).
std::vector<std::pair<const TCase*, const TVariation*>> SampleAnimationCases(
    const TTableItemGraphLayout::TOutput& layout, const TMinedEventLog& eventLog, bool highlightedOnly);

}  // namespace DudizezAzevoz
