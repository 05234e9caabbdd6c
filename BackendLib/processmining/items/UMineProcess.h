#pragma once

#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "model/UDisplaySettings.h"
#include "processmining/UMineEventLog.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "service/URequestUpdate.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TAttribute;
class TAttributeAggregate;
class TDashboardItem;
class TFilterProcess;
class TTelemetry;
struct TTelemetryProcessGraph;
class TTableItemComplexityFilteredGraph;
class TTableItemUniqueValueColors;
class TView;
// The page export's dashboard, whose filters its legend lists.
class TDashboard;

// What the metric, node and edge writers of one graph share.
struct TMetricJSONContext {
  TDisplaySettings DurationSettings;
  // 24, or the length of the working day when durations count working time.
  double HoursPerDay = 24;
  TPGraphShowStartEnd ShowStartEnd = pgseIcons;
  // The size attribute of the event log; null when the layout has none or it is gone from the table,
  // and then "graphMetricDisplay" is left out.
  const TTableItem* SizeAttribute = nullptr;
  // The size attribute's display settings in force: the application's overridden by its own.
  TDisplaySettings SizeDisplay;
  const TTableItemGraphLayout::TOutput* Layout = nullptr;
  const TFilteredGraph* Filtered = nullptr;
  bool Highlight = false, Compare = false, Reference = false, Animate = false;
  // Per edge: its main label shown, its second label shown; empty when every label is shown.
  std::map<std::pair<int32_t, int32_t>, std::pair<bool, bool>> LabelFlags;
  std::map<std::string, int32_t> PreviousIds;
  // The node hint evaluated per activity; null without a hint expression or activity attribute.
  const TAttribute* NodeHint = nullptr;
  TFormatSettings HintFormat;
};

LU_ENUM(TPGClientGraphState, cgsValid, cgsInvalidated, cgsInvalidatedNoAnim)

// A redrawn edge: a cubic Bezier of four points and where its label goes.
struct TCurvedEdgePath {
  std::vector<TLayoutPoint> Points;
  TLayoutPoint Label;
};

class TCore;

// The sliders a graph offers follow the server setting "UseEdgeActivitySliders" of the core that owns
// its application; an application without a core keeps the detail slider.
TPGraphSliderTypes SliderTypeOfCore(const TCore* core);

// The render object of a process-graph dashboard item: on each render works out what changed since
// the last one, runs the mining pipeline items and writes the laid-out graph as JSON for the
// browser; between renders keeps what an incremental update of the browser's graph needs.
class THeuristicMiner : public TRenderDashboardItem {
 public:
  using TEdgeKey = std::pair<int32_t, int32_t>;
  struct TLastRun {
    std::optional<TProcessGraphSettings> Settings;
    std::map<TEdgeKey, int32_t> SelectedEdges;
    std::map<int32_t, std::array<int32_t, 3>> SelectedNodes;
  };

  std::map<int32_t, std::pair<double, double>> FNodeDeltas;
  std::map<std::string, int32_t> FNodeIdsByName;
  std::map<int32_t, TJSONObject> FSentNodes;
  std::map<TEdgeKey, TJSONObject> FSentEdges;
  std::string FUploadData, FUploadWidth, FUploadHeight, FUploadBgColor, FUploadTitle, FUploadLegend;
  double FUploadLegendHeight = 0;
  double FUploadTitleHeight = 0;
  TLastRun FLastRun;
  TPGClientGraphState FClientGraphState = cgsInvalidatedNoAnim;
  TUID FMineProcessUID;
  TUID FGraphLayoutUID;
  TUID FFilteredGraphUID;
  TProcessGraphSettings* FGraphSettings = nullptr;
  TProcessGraphEndUserSettings* FSliderState = nullptr;
  TTableItem* FCaseIdAttribute = nullptr;
  TTableItem* FActivityAttribute = nullptr;
  TTableItem* FTimestampAttribute = nullptr;
  TTableItem* FTimestampStartAttribute = nullptr;
  bool FAnimateTransition = false;
  bool FAutoSendData = false;

  THeuristicMiner(const TDashboardItemRef& item, TProcessGraphSettings* settings, IModelReader* reader);
  // The miner is never stored in application files: a broken invariant.
  explicit THeuristicMiner(TTable* table);

  TDashboardItemDifferencesSet ComputeDiff(TTable* table, bool isActiveItem, ISerializeBase* definition) override;
  // The implications between difference kinds, applied in their fixed order.
  static TDashboardItemDifferencesSet ApplyImplications(TDashboardItemDifferencesSet diff);
  // The miner's state after the table item's form. Loading is all or nothing: a cache of another
  // format, an enumeration out of range, a settings flag that does not match this miner or an
  // attribute that no longer exists is refused and the miner keeps its state (a cache miss).
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

  void Render(TJSONObject& json, TDashboardItem* item) override;
  // One render into json; returns its difference set.
  TDashboardItemDifferencesSet RunAlgorithm(TJSONObject& json, TDashboardItem* item, bool renderPolyLines);
  // A run that failed: its errors, the settings of an empty layout and an empty graph.
  void WriteFailedRun(TJSONObject& json, TDashboardItemDifferencesSet diff,
                      const TTableItemComplexityFilteredGraph& filtered, TDashboardItem* dashboardItem,
                      const TJSONArray& errors);

  // The sliders the core of the miner's application offers; the detail slider without a core.
  TPGraphSliderTypes SliderType() const;
  // Moves the node by the offset in the next layout, as the browser's drag of it does.
  void SetNodeDelta(int32_t node, double dx, double dy);
  // The next render sends the whole graph, as to a client that holds none.
  void InvalidateClientGraph() { FClientGraphState = cgsInvalidatedNoAnim; }
  bool AllowsSelections() const;
  bool IsActiveDashboardItem() const;
  // Dependencies are registered only inside a render, after its differences are computed.
  void ResolveEventLogAttributes(const TProcessGraphSettings* settings, bool registerDependencies = true);
  // The view on which an expression of the graph is evaluated once per activity (level 1) or per case
  // (level 0); null when the graph has no table or the attribute is not resolved. flags other than 0
  // take the item's filters in. The application's selection filters count unless the graph is the
  // active item.
  TView* CreateExpressionAttribute(const TExpressionString& expression, const TDependencyCallback& callback,
                                   int32_t flags, int32_t level) const;
  const TTableItemMineProcess::TOutput& MineProcessOutput() const;
  const TTableItemGraphLayout::TOutput& GraphLayoutOutput() const;

  // Exports of the graph: BPMN 2.0 and the page drawn as PDF or PNG.
  // The whole BPMN 2.0 document of the last run into output; on failure output is left as it was.
  void ExportBPMN(std::string& output, const std::string& title);
  // The name of the sequence flow of a mined edge: its metric shown as the graph shows it.
  std::string BpmnEdgeLabel(const TEdgeKey& key) const;
  // The uploaded picture on a page with the optional title, filter legend and legend, as "pdf" or
  // "png" bytes; an oversized upload or a failed drawing is an error with the reason.
  void ExportPdf(std::string& output, TDashboard& dashboard, const std::string& format, bool showTitle,
                 bool showFilters, bool showLegend) override;
  // One row per control of filters that selects something; height receives 25 pixels per row.
  std::string FilterLegendHtml(std::vector<TTableItem*> filters, double& height);

  // The graph writer: the nodes, the edges and the graph keys of one laid-out graph.
  void CreateGraphJson(TJSONObject& json, const TTableItemGraphLayout::TOutput& layout, const TFilteredGraph& filtered,
                       bool doResetView);
  // Adds the "settings" object of a graph reply; differences 0 mark it "nochange". The background is
  // ARGB; nullopt: the item has no colour of its own.
  void WriteGraphSettings(int64_t differences, const TTableItemGraphLayout::TOutput& layout, int32_t edgeSliderSteps,
                          int32_t complexitySliderSteps, double autoComplexityPercentage,
                          std::optional<uint32_t> background, TJSONObject& json, TDashboardItem* item);
  // The animation members of a graph reply for the cases the layout draws; without withCases only the
  // event timestamps.
  // The animated cases prefer the highlighted ones when highlightedOnly is set.
  void WriteAnimationJson(TJSONObject& json, const TTableItemGraphLayout::TOutput& layout, bool highlightedOnly,
                          bool withCases = true);

  // The browser's process-graph requests, told apart by the parameter "task"; the reply text, empty for
  // a task that only marks client stores or that is refused for want of the right to select. Every
  // parameter is converted and checked before anything changes: a bad one throws lu::exception (or the
  // conversion's error) with the miner, the settings and the filters as they were. The telemetry is the
  // request's collector; a task that reports to it without one started is a broken invariant.
  std::string HandleProcessGraphTask(const TRequestParameters& params, TRequestUpdateSet& updates,
                                     TDashboardItem* item, TTelemetry* telemetry);
  // The activities, edges and events of the graph the last render mined; all 0 before one, or when
  // the graph's table or attributes cannot be resolved.
  TTelemetryProcessGraph TelemetryCounts() const;

 protected:
  void InitializeImpl() override;

 private:
  // The process-graph request tasks (UProcessGraphTasks.cpp).
  struct TNodeSlots;
  std::string RerunReply(TDashboardItem* item);
#define PROCESS_GRAPH_TASK(task, member, selects, parameters)                                            \
  std::string member(const TRequestParameters& params, TRequestUpdateSet& updates, TDashboardItem* item, \
                     TTelemetry* telemetry);
#include "processmining/items/UProcessGraphTasks.def"
  std::string SetFrequencyPercentage(const TRequestParameters& params, TDashboardItem* item, bool edge);
  // The item's path and UID for the telemetry of a task.
  void AddTelemetryItem(TDashboardItem* item, TTelemetry& telemetry) const;
  // The node ids a layout drew, with its start and end node.
  struct TLaidOutNodes {
    std::set<int32_t> Nodes;
    int32_t Start = -1, End = -1;
  };
  // Kept by each run without item errors, so that a click is checked without laying the graph out again
  // (a selection invalidates the layout, not its nodes); not part of the cache form.
  TLaidOutNodes FLaidOut;
  // The laid-out graph of the last run, or none before a run without item errors.
  const TTableItemGraphLayout::TOutput* LaidOutGraph() const;
  // The mined output of the last run, or none before one.
  const TTableItemMineProcess::TOutput* MinedOutput() const;
  // A node id of the request that the last layout drew, the start and end nodes among them.
  int32_t CheckedNode(const TRequestParameters& params, const std::string& key) const;
  // A node id of a selection request: a value index of the activity attribute, drawn or not.
  int32_t SelectableNode(const TRequestParameters& params, const std::string& key) const;
  std::string SelectNode(int32_t node, const TNodeSlots& slots, TDashboardItem* item);
  std::string SelectEdge(int32_t from, int32_t to, bool inverted, TDashboardItem* item);
  void HideActivity(int32_t node, TDashboardItem* item);
  void AddGraphAsUserFilter(TDashboardItem* item);
  std::string AnimationData(const TRequestParameters& params, TDashboardItem* item, TTelemetry* telemetry);
  std::string ToggleAnimationsStartAtSameTime();
  // clicked ("a node") names the click in the error of an action that the graph's table cannot carry over.
  // The click is reported to the telemetry, when there is one, before the action runs.
  void RunClickAction(const TActionRef& action, const std::string& clicked, int32_t record, TDashboardItem* item,
                      TTelemetry* telemetry);
  // The end user's process filters on the graph's event log that select in it, by kind: And, Or, Not,
  // Start, StartNot, End, EndNot (the last filter of a kind counts), then every edge filter in order.
  std::vector<std::pair<TProcessSelectionFilterKind, TUID>> ProcessSelectionFilters() const;

  TJSONObject CreateNodeJson(const TMetricJSONContext& context, int32_t id, const TLayoutNode& node,
                             const TTableItem* colorAttribute, TTableItemUniqueValueColors* colors);
  TJSONObject CreateEdgeJson(const TMetricJSONContext& context, const TEdgeKey& key, const TLayoutEdge& edge);
  void RankLabels(TMetricJSONContext& context) const;
  // The attribute that evaluates a hint expression once per value of the level attribute, on the event
  // log; null when the expression is empty, the level attribute is missing or the item's table is
  // another table than the event log's (the hint is read record by record).
  const TAttribute* HintAttribute(const TExpressionString& expression, const TTableItem* level,
                                  const TDependencyCallback& callback) const;
  // The same for the case ellipses' hint, on the case attribute: as the graph's other expressions, it
  // takes the application's selection filters in unless the graph is the active item.
  const TAttribute* EllipseHintAttribute(const TDependencyCallback& callback) const;
  TTableItem* FindAttribute(const TUID& uid, bool globalTablesCount) const;
};

// The expression attribute that evaluates a hint of the graph once per value of the level attribute:
// selection filters ignored, the item's filters applied; asking again gives the same attribute.
TAttributeAggregate* GraphHintExpressionAttribute(const TProcessGraphSettings& settings, IModelReader& reader,
                                                  const TExpressionString& expression,
                                                  const TDependencyCallback& callback, const TTableItem& level);

// The JSON of one metric record for a case base (a base of 0 gives "casePerc" 0), the duration keys
// from throughput.
TJSONObject MetricResultToJson(const TMetricJSONContext& context, const TEdgeMetricResult& result, int32_t caseBase,
                               const TBasicMetricResult& throughput);
TJSONObject NodeMetricsToJson(const TMetricJSONContext& context, const TNodeMetrics& metrics, int32_t caseBase);

// The path of an edge from a dragged node at source to the box of node "to" around target: it enters
// the box through the side it meets first, and bows when the graph also has the edge back.
TCurvedEdgePath CurvedEdgePath(const TLayoutGraph& graph, TLayoutPoint source, TLayoutPoint target, int32_t from,
                               int32_t to);
TJSONArray ControlPointsToJson(const std::vector<TLayoutPoint>& path);
// Each point moves by a share of both offsets: all of the first at the start, all of the second at the end.
TJSONArray ShiftedControlPointsToJson(const std::vector<TLayoutPoint>& path, TLayoutPoint first, TLayoutPoint second);

}  // namespace DudizezAzevoz
