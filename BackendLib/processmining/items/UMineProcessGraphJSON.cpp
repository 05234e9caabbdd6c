// The process graph as the browser draws it: nodes, edges, metric records and the graph keys.

#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "dashboards/UDashboardItemExpression.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "processmining/UWorkingDayCalendar.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The height of an ordinary node box and the loop size used when two dragged nodes meet.
constexpr double NodeHeight = 30.0;
constexpr double MovedLoopWeight = 30.0;

// A layout node without an entry in NodeInfos is a broken invariant, so both the node writer and
// the edge writer stop here rather than write a record without a name or metrics.
const TGraphNode& GraphNodeOf(const TTableItemGraphLayout::TOutput& layout, int32_t id) {
  const auto it = layout.NodeInfos.find(id);
  LU_ASSERT_MSG(it != layout.NodeInfos.end(), "Object is nullptr");
  return it->second;
}

TJSONObject PointToJson(const TLayoutPoint& point) {
  TJSONObject json;
  json.Add("x", point.X);
  json.Add("y", point.Y);
  return json;
}

TLayoutPoint Add(TLayoutPoint a, TLayoutPoint b) { return {a.X + b.X, a.Y + b.Y}; }
TLayoutPoint Scale(TLayoutPoint a, double f) { return {a.X * f, a.Y * f}; }

// A node that was never dragged gives the zero offset, so callers can add the result without
// asking first, and CreateEdgeJson can compare it with zero to find out whether an end has moved.
TLayoutPoint DeltaOf(const std::map<int32_t, std::pair<double, double>>& deltas, int32_t id) {
  const auto it = deltas.find(id);
  return it == deltas.end() ? TLayoutPoint{} : TLayoutPoint{it->second.first, it->second.second};
}

// Serves the node map and the edge map alike. An absent key throws instead of giving a default,
// because a made-up comparison type would colour the element as something it is not.
template <class Map, class Key>
auto CompareTypeOf(const Map& map, const Key& key) {
  const auto it = map.find(key);
  if (it == map.end()) throw lu::exception("Object is nullptr");
  return it->second;
}

// The length grows with the edge width but is at least 12. Width 1 gives 1 + 0.67 + 3 = 4.67,
// which is raised to 6 and doubled to 12; width 4 gives 2 + 2.67 + 3 = 7.67 and so about 15.3. An
// edge without an arrow needs no room and gives 0.
double ArrowLength(const TLayoutEdge& edge) {
  if (!edge.HasArrow) return 0;
  const double w = edge.EdgeWidth;
  return 2 * std::max(6.0, std::sqrt(w) + w / 1.5 + 3);
}

}  // namespace

// Throughput comes as its own argument because it need not belong to result: an edge may show the
// throughput of its target node, while a node passes its own.
TJSONObject MetricResultToJson(const TMetricJSONContext& context, const TEdgeMetricResult& result, int32_t caseBase,
                               const TBasicMetricResult& throughput) {
  TJSONObject json;
  json.Add("weight", result.Weight);
  json.AddObject("graphMetric", result.Custom.ToJSON());
  json.AddObject("graphMetricTT", throughput.ToJSON());
  json.Add("caseFreq", result.CaseFreq);
  // The cast comes before the division, which would otherwise drop the fraction: 30 cases of a
  // base of 120 give 25, not 0.
  json.Add("casePerc", caseBase == 0 ? 0.0 : static_cast<double>(result.CaseFreq) / caseBase * 100.0);
  json.AddObject("graphMetricTTDisplay",
                 throughput.DisplayDurationToJSON(context.DurationSettings, context.HoursPerDay));
  // The layout's flag alone is not enough. It tells what was true when the graph was mined, while
  // the attribute pointer tells whether the attribute can still be found for this reply.
  if (context.Layout && context.Layout->HasValidSizeAttribute && context.SizeAttribute) {
    const TTableItem* size = context.SizeAttribute;
    const TDisplaySettings& display = context.SizeDisplay;
    // Without a measured value there is no number to format, so every entry of the record shows
    // the text for null values instead of a misleading 0.
    if (result.Custom.Count == 0) {
      const std::string empty = display.NullValueDisplayString;
      json.AddObject("graphMetricDisplay", result.Custom.ConvertedToJSON([&](double) { return empty; }));
    } else {
      json.AddObject("graphMetricDisplay", result.Custom.DisplayStringsToJSON(size, display));
    }
  }
  return json;
}

// Used for the main, selected and second metrics of a node alike; the caller has to pass the case
// count that belongs to the chosen metrics, or the percentages refer to the wrong cases.
TJSONObject NodeMetricsToJson(const TMetricJSONContext& context, const TNodeMetrics& metrics, int32_t caseBase) {
  TJSONObject json = MetricResultToJson(context, metrics, caseBase, metrics.Throughput);
  json.Add("nodeMaxRep", metrics.NodeMaxRep);
  if (context.ShowStartEnd != pgseNone) {
    json.Add("startNum", metrics.StartNum);
    json.Add("endNum", metrics.EndNum);
  }
  return json;
}

TJSONArray ControlPointsToJson(const std::vector<TLayoutPoint>& path) {
  TJSONArray json;
  for (const TLayoutPoint& point : path) json.AddObject(PointToJson(point));
  return json;
}

// The shares run evenly over the point indexes, not over the distance along the path. With four
// points, a first offset of (30, 0) and a second of zero, the points move by 30, 20, 10 and 0.
TJSONArray ShiftedControlPointsToJson(const std::vector<TLayoutPoint>& path, TLayoutPoint first, TLayoutPoint second) {
  TJSONArray json;
  const std::size_t n = path.size();
  for (std::size_t i = 0; i < n; ++i) {
    // A path of a single point takes the whole first offset; the test also avoids dividing 0 by 0.
    const double t = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.0;
    json.AddObject(PointToJson(Add(path[i], Add(Scale(first, 1 - t), Scale(second, t)))));
  }
  return json;
}

// Box sizes come from the width of node "to" and the fixed NodeHeight. For a source at (0, 0), a
// target at (0, 100), width 60 and no edge back, the path ends at (0, 85) on the top side, with
// its inner points at a third and two thirds of the way, so the curve is a straight line.
TCurvedEdgePath CurvedEdgePath(const TLayoutGraph& graph, TLayoutPoint source, TLayoutPoint target, int32_t from,
                               int32_t to) {
  const double w = graph.Node(to).Width;
  const double dx = target.X - source.X;
  const double dy = target.Y - source.Y;
  TLayoutPoint end = target;
  const float absDx = static_cast<float>(std::fabs(dx));
  // The line is flatter than the diagonal of the box, so it meets the left or right side first.
  // With dx 100, dy 10 and width 60 the ratio is 600 / 3000 = 0.2; the left side is at 70 and the
  // end becomes (70, 7). A vertical line has absDx 0 and must skip the division.
  if (absDx > 0 && static_cast<float>(std::fabs(dy) * w / (absDx * NodeHeight)) < 1.0f) {
    const double left = target.X - w / 2, right = target.X + w / 2;
    if (left > source.X)
      end = {left, source.Y + dy * (left - source.X) / dx};
    else if (source.X > right)
      end = {right, source.Y + dy * (right - source.X) / dx};
  } else {
    // Here the line meets the top or bottom first. Either branch below needs the source beyond
    // that side, so dy is then larger than 15 in size and can be divided by. A source level with
    // the box matches neither, and the path runs to the target's centre.
    const double top = target.Y - NodeHeight / 2, bottom = target.Y + NodeHeight / 2;
    if (top > source.Y)
      end = {source.X + dx * (top - source.Y) / dy, top};
    else if (source.Y > bottom)
      end = {source.X + dx * (bottom - source.Y) / dy, bottom};
  }
  // The offset is perpendicular to the direction of travel. The edge back travels the other way,
  // so its offset points to the other side and the two curves stay apart. A length of 100 gives an
  // offset of 20.
  const double bow = graph.Edges().count({to, from}) ? 1.0 : 0.0;
  const TLayoutPoint d{end.X - source.X, end.Y - source.Y};
  const double length = std::hypot(d.X, d.Y);
  // When source and end coincide, d is already zero and is kept, since a direction cannot be
  // computed from a length of 0.
  const TLayoutPoint u = length == 0 ? d : Scale(d, 1 / length);
  const TLayoutPoint offset = Scale(TLayoutPoint{u.Y, -u.X}, 2 * std::sqrt(length) * bow);
  TCurvedEdgePath path;
  path.Points = {source, Add(Add(source, Scale(u, length / 3)), offset), Add(Add(end, Scale(u, -length / 3)), offset),
                 end};
  // The label takes the full offset, while the curve itself reaches only three quarters of it at
  // its middle. With an offset of 20 the curve passes at 15 and the label sits 5 further out.
  path.Label = Add(Add(source, Scale(u, length / 2)), offset);
  return path;
}

// Fills LabelFlags for CreateEdgeJson. The main and the second value of an edge compete as
// separate candidates, so an edge can show one label and hide the other. Layout, Filtered and the
// mode flags of the context must be set before the call.
void THeuristicMiner::RankLabels(TMetricJSONContext& context) const {
  const TTableItemGraphLayout::TOutput& layout = *context.Layout;
  struct TCandidate {
    TEdgeKey Edge;
    double Value;
    bool Second;
  };
  std::vector<TCandidate> candidates;
  for (const auto& [key, metrics] : layout.EdgeInfos) {
    // Edges from the start node or to the end node compete only when start and end are drawn as
    // nodes; otherwise they would use up places of the ranking.
    if (FGraphSettings->ShowStartEnd != pgseNodes &&
        (key.first == layout.StartNodeIndex || key.second == layout.EndNodeIndex))
      continue;
    // An edge is dropped only when both weights are below the threshold. One that is strong in
    // just one of the two compared sides stays a candidate.
    if (!FGraphSettings->ShowEdgesBelowThreshold && metrics.Metrics.Weight < layout.WeightThreshold &&
        metrics.SecondMetrics.Weight < layout.WeightThreshold)
      continue;
    if (context.Highlight && !layout.HighlightedEdges.count(key)) continue;
    if (context.Reference) {
      const auto type = context.Filtered->EdgeCompareTypes.find(key);
      // Every edge of a reference comparison must have a comparison type; a gap throws rather than
      // being taken for an edge that is present.
      if (type == context.Filtered->EdgeCompareTypes.end()) throw std::out_of_range("invalid map<K, T> key");
      if (type->second == ctMissing) continue;
    }
    const double main = EdgeMetricValue(layout.EdgeMetricType, metrics.Metrics, layout.MetricCaseCount);
    const double second =
        context.Compare ? EdgeMetricValue(layout.EdgeMetricType, metrics.SecondMetrics, layout.NonHighlightedCaseCount)
                        : 0.0;
    // Values of 0 or less take no place in the ranking. If the other value of the same edge is
    // ranked, the flag for this one keeps its default of false.
    if (main > 0) candidates.push_back({key, main, false});
    if (second > 0) candidates.push_back({key, second, true});
  }
  // Equal values keep the key order, so that the same graph always shows the same labels.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const TCandidate& a, const TCandidate& b) { return a.Value > b.Value; });
  // About one label per node, at least 10, and no more than there are candidates. With 6 nodes the
  // limit is raised to 10, with 12 nodes plus drawn start and end it is 14, and with only 7
  // candidates it is 7.
  std::size_t shown = layout.NodeInfos.size() + (FGraphSettings->ShowStartEnd == pgseNodes ? 2 : 0);
  shown = std::min(std::max<std::size_t>(shown, 10), candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    // Candidates equal to the last shown value are shown too, so a tie is not cut at an arbitrary
    // place and more labels than the limit can appear. The index is valid because the loop runs
    // only with candidates, and then shown is at least 1.
    const bool visible = i < shown || candidates[i].Value == candidates[shown - 1].Value;
    auto& flags = context.LabelFlags[candidates[i].Edge];
    (candidates[i].Second ? flags.second : flags.first) = visible;
  }
}

// The position written is the one from the layout; a drag is sent beside it as "deltaVector" and
// not added in. Colour attribute and colours may be null, and then the node has no
// "activityColor".
TJSONObject THeuristicMiner::CreateNodeJson(const TMetricJSONContext& context, int32_t id, const TLayoutNode& node,
                                            const TTableItem* colorAttribute, TTableItemUniqueValueColors* colors) {
  const TTableItemGraphLayout::TOutput& layout = *context.Layout;
  const TGraphNode& graphNode = GraphNodeOf(layout, id);
  TJSONObject json = NodeMetricsToJson(context, graphNode.Metrics, layout.MetricCaseCount);
  json.Add("displaytype", graphNode.DisplayType.ToInt());
  const auto selection = layout.NodeSelections.find(id);
  // The three modes are for the node itself, its start and its end, in this order; without a
  // selection all are 0. CreateEdgeJson reads the same slots 1 and 2 for the edges at the start
  // and end nodes.
  const std::array<int32_t, 3> modes =
      selection == layout.NodeSelections.end() ? std::array<int32_t, 3>{} : selection->second;
  json.Add("selectiontypeN", modes[0]);
  json.Add("selectiontypeStart", modes[1]);
  json.Add("selectiontypeEnd", modes[2]);
  json.Add("nodeid", id);
  json.Add("name", graphNode.Name);
  json.Add("y", node.Y);
  json.Add("h", node.Height);
  json.Add("label", node.Label);
  json.Add("shape", node.Shape);
  json.AddObject("selected", NodeMetricsToJson(context, graphNode.SelectedMetrics, layout.SelectedCaseCount));
  json.Add("hasInput", context.Filtered->NodesWithInput.count(id) > 0);
  json.Add("x", node.X);
  json.Add("w", node.Width);
  if (context.Animate) {
    // Nodes are matched with the previous graph by label, because an activity can have another id
    // after a new run. If a label had id 4 and now has 2, the node is not new and
    // "animMappedIndex" is 4; with an unchanged id the key is left out.
    const auto previous = context.PreviousIds.find(node.Label);
    json.Add("isNewNode", previous == context.PreviousIds.end());
    if (previous != context.PreviousIds.end() && previous->second != id) json.Add("animMappedIndex", previous->second);
  }
  // SecondMetrics feeds both keys, and highlighting wins when both modes are on, so a reply never
  // holds both for one node.
  if (context.Highlight)
    json.AddObject("nonHighlightedMetrics",
                   NodeMetricsToJson(context, graphNode.SecondMetrics, layout.NonHighlightedCaseCount));
  else if (context.Compare)
    json.AddObject("MetricsProcA", NodeMetricsToJson(context, graphNode.SecondMetrics, layout.NonHighlightedCaseCount));
  // Start and end nodes stand for no activity. For the others one record is enough, since the hint
  // has a single value per activity; -1 means that there is no record to read it from.
  if (context.NodeHint && !layout.IsStartOrEndNode(id)) {
    const int32_t record = layout.AnyDataRecordOfNode(id);
    if (record != -1) json.Add("nodeHint", context.NodeHint->ValueStringOfRecord(record, context.HintFormat));
  }
  if (context.Highlight && !layout.HighlightedNodes.count(id)) json.Add("isnocasehighlight", true);
  if (context.Compare || context.Reference)
    json.Add("compareType", static_cast<int32_t>(CompareTypeOf(context.Filtered->NodeCompareTypes, id)));
  if (const auto delta = FNodeDeltas.find(id); delta != FNodeDeltas.end()) {
    TJSONObject vector;
    vector.Add("x", delta->second.first);
    vector.Add("y", delta->second.second);
    json.AddObject("deltaVector", vector);
  }
  // As with the hint, one record of the node decides its colour.
  if (FGraphSettings->GraphColorMode == pgcmCustom && colorAttribute && colors && !layout.IsStartOrEndNode(id)) {
    const int32_t record = layout.AnyDataRecordOfNode(id);
    if (record != -1) json.AddColor("activityColor", colors->ValueColor(colorAttribute->ValueIndexOfRecord(record)));
  }
  if (id == layout.StartNodeIndex) json.Add("isstartnode", true);
  if (id == layout.EndNodeIndex) json.Add("isendnode", true);
  if (layout.StartSet.count(id)) json.Add("isinstartset", true);
  if (layout.EndSet.count(id)) json.Add("isinendset", true);
  if (context.Highlight && layout.NonHighlightedStartSet.count(id)) json.Add("isinnhstartset", true);
  if (context.Highlight && layout.NonHighlightedEndSet.count(id)) json.Add("isinnhendset", true);
  return json;
}

// The geometry depends on the dragged offsets: the computed path while neither end has moved, a
// shifted path for a loop, and a newly drawn curve between two different nodes. The metrics,
// animation and selection keys that follow do not depend on that choice.
TJSONObject THeuristicMiner::CreateEdgeJson(const TMetricJSONContext& context, const TEdgeKey& key,
                                            const TLayoutEdge& edge) {
  const TTableItemGraphLayout::TOutput& layout = *context.Layout;
  const TLayoutGraph& graph = layout.ComputedLayout;
  const auto [from, to] = key;
  const TLayoutPoint dFrom = DeltaOf(FNodeDeltas, from), dTo = DeltaOf(FNodeDeltas, to);
  const TGraphNode& fromNode = GraphNodeOf(layout, from);
  const TGraphNode& toNode = GraphNodeOf(layout, to);
  TJSONArray controlPoints;
  TLayoutPoint label = edge.LabelPos;
  const TLayoutPoint zero{};
  if (dFrom == zero && dTo == zero) {
    controlPoints = ControlPointsToJson(edge.Path);
  } else if (from == to) {
    // Both offsets belong to the same node here, so the whole loop moves without changing its
    // shape, and the two halves added to the label make up the full offset.
    controlPoints = ShiftedControlPointsToJson(edge.Path, dFrom, dTo);
    label = Add(label, Add(Scale(dFrom, 0.5), Scale(dTo, 0.5)));
  } else {
    const TLayoutNode& a = graph.Nodes().at(from);
    const TLayoutNode& b = graph.Nodes().at(to);
    const TLayoutPoint p = Add({a.X, a.Y}, dFrom), q = Add({b.X, b.Y}, dTo);
    // Dragging has put both centres on the same point. There is no direction for a curve then, and
    // the division by length below would fail, so the edge is drawn as a loop wide enough for the
    // larger box.
    if (p == q) {
      const std::vector<TLayoutPoint> loop = SelfLoopPoints(p, std::max(a.Width, b.Width), MovedLoopWeight, false, 1.0);
      LU_ASSERT_REPORT(loop.size() == 7, "MovedPath.size() == 7", __LINE__, "");
      // The label goes to the mean of the three middle points of the seven, which is why the count
      // is asserted first.
      label = Scale(Add(Add(loop[2], loop[3]), loop[4]), 1.0 / 3.0);
      controlPoints = ControlPointsToJson(loop);
    } else {
      const double length = std::hypot(p.X - q.X, p.Y - q.Y);
      // The unit vector points from the target back to the source. Moving the target by the arrow
      // length along it makes the curve end short of the real box and leaves room for the arrow
      // head; an edge of width 1 stops 12 earlier.
      const TLayoutPoint u{(p.X - q.X) / length, (p.Y - q.Y) / length};
      const TCurvedEdgePath path = CurvedEdgePath(graph, p, Add(q, Scale(u, ArrowLength(edge))), from, to);
      label = path.Label;
      controlPoints = ControlPointsToJson(path.Points);
    }
  }
  const auto metricsEntry = layout.EdgeInfos.find(key);
  LU_ASSERT_MSG(metricsEntry != layout.EdgeInfos.end(), "Object is nullptr");
  const TEdgeMetrics& metrics = metricsEntry->second;
  // When the log has processing times, the throughput written for an edge is that of its target
  // node. The main, selected and second records each have to be paired with the matching record of
  // that node.
  const bool fromTarget = layout.HasProcessingTime;
  const auto throughput = [&](const TEdgeMetricResult& own, const TNodeMetrics& target) -> const TBasicMetricResult& {
    return fromTarget ? target.Throughput : own.Throughput;
  };
  TJSONObject json =
      MetricResultToJson(context, metrics.Metrics, layout.MetricCaseCount, throughput(metrics.Metrics, toNode.Metrics));
  json.Add("head", toNode.Name);
  json.Add("tail", fromNode.Name);
  json.Add("labelx", label.X);
  json.Add("labely", label.Y);
  json.AddArray("controlpoints", controlPoints);
  json.Add("isStartOrEnd", from == layout.StartNodeIndex || to == layout.EndNodeIndex);
  json.Add("displaytype", metrics.DisplayType.ToInt());
  json.Add("fromnode", from);
  json.Add("tonode", to);
  json.AddObject("selected", MetricResultToJson(context, metrics.SelectedMetrics, layout.SelectedCaseCount,
                                                throughput(metrics.SelectedMetrics, toNode.SelectedMetrics)));
  bool showMain = true, showSecond = true;
  // An empty map means that no ranking applies and both labels show. In a filled map, an edge
  // without an entry was not a candidate and both its labels are hidden.
  if (!context.LabelFlags.empty()) {
    const auto flags = context.LabelFlags.find(key);
    showMain = flags != context.LabelFlags.end() && flags->second.first;
    showSecond = flags != context.LabelFlags.end() && flags->second.second;
  }
  TJSONObject visible;
  visible.Add("all", showMain);
  visible.Add("nonhighlighted", showSecond);
  json.AddObject("edgeVisible", visible);
  // A zero vector means that the layout gave no normal, and the key is left out.
  if (!(edge.HeadNormal == zero)) json.AddObject("headNormal", PointToJson(edge.HeadNormal));
  if (context.Animate) {
    // -2 marks a node whose label was not in the previous graph. It is kept apart from real ids,
    // so the edge counts as new and no mapping is written for that end.
    const auto previousId = [&](int32_t id) {
      const auto it = context.PreviousIds.find(graph.Node(id).Label);
      return it == context.PreviousIds.end() ? -2 : it->second;
    };
    const int32_t previousFrom = previousId(from), previousTo = previousId(to);
    // FSentEdges must still hold the previous graph at this point; CreateGraphJson replaces it
    // only after the last edge is built. An edge 2 to 7 whose first node used to be 4 is looked up
    // as 4 to 7, counts as known and gets only "animMappedFromNode".
    json.Add("isNewEdge", FSentEdges.count({previousFrom, previousTo}) == 0);
    if (previousFrom != -2 && previousFrom != from) json.Add("animMappedFromNode", previousFrom);
    if (previousTo != -2 && previousTo != to) json.Add("animMappedToNode", previousTo);
  }
  int32_t selectionType = 0;
  const auto modesOf = [&](int32_t id) {
    const auto it = layout.NodeSelections.find(id);
    return it == layout.NodeSelections.end() ? std::array<int32_t, 3>{} : it->second;
  };
  // An edge at the start or end node has no selection of its own: it shows the start mode of its
  // target or the end mode of its source. Other edges store a kind from which 1 more is written,
  // so that a stored 0 differs from no selection.
  if (from == layout.StartNodeIndex) {
    selectionType = modesOf(to)[1];
  } else if (to == layout.EndNodeIndex) {
    selectionType = modesOf(from)[2];
  } else if (const auto it = layout.EdgeSelections.find(key); it != layout.EdgeSelections.end()) {
    selectionType = it->second + 1;
  }
  json.Add("selectiontypeN", selectionType);
  const TJSONObject second = MetricResultToJson(context, metrics.SecondMetrics, layout.NonHighlightedCaseCount,
                                                throughput(metrics.SecondMetrics, toNode.SecondMetrics));
  if (context.Highlight) json.AddObject("nonHighlightedMetrics", second);
  if (context.Highlight && !layout.HighlightedEdges.count(key)) json.Add("isnocasehighlight", true);
  if (context.Compare && !context.Highlight) json.AddObject("MetricsProcA", second);
  if (context.Compare || context.Reference)
    json.Add("compareType", static_cast<int32_t>(CompareTypeOf(context.Filtered->EdgeCompareTypes, key)));
  return json;
}

TAttributeAggregate* GraphHintExpressionAttribute(const TProcessGraphSettings& settings, IModelReader& reader,
                                                  const TExpressionString& expression,
                                                  const TDependencyCallback& callback, const TTableItem& level) {
  // Selection filters are ignored, so the reader is the one role the attribute asks.
  return CreateDashboardItemExpressionAttribute(settings, reader, nullptr, expression, true, callback, {level.UID()}, -1,
                                                true);
}

const TAttribute* THeuristicMiner::HintAttribute(const TExpressionString& expression, const TTableItem* level,
                                                 const TDependencyCallback& callback) const {
  // Checked before the attribute is asked for, so a graph without a hint creates nothing and
  // registers no dependency through the callback.
  if (!level || !Table() || expression.IsEmpty()) return nullptr;
  TAttributeAggregate* attribute =
      GraphHintExpressionAttribute(*FGraphSettings, *Table()->ModelReader(), expression, callback, *level);
  attribute->EnsureInitialized();
  // The writers read the hint by record numbers of the graph's table; an attribute on another
  // table would be read at unrelated records.
  return attribute->Table() == Table() ? attribute : nullptr;
}

const TAttribute* THeuristicMiner::EllipseHintAttribute(const TDependencyCallback& callback) const {
  const TExpressionString& expression = FGraphSettings->EllipseHint;
  if (!FCaseIdAttribute || !Table() || expression.IsEmpty()) return nullptr;
  // Unlike HintAttribute, this one passes the session along, because selection filters may count
  // here and they depend on it.
  const TModelRoles roles = ModelRolesOf(Table());
  TAttributeAggregate* attribute = CreateDashboardItemExpressionAttribute(
      *FGraphSettings, roles, roles.Session, expression, IsActiveDashboardItem(), callback, {FCaseIdAttribute->UID()}, 1,
      true);
  attribute->EnsureInitialized();
  return attribute->Table() == Table() ? attribute : nullptr;
}

TView* THeuristicMiner::CreateExpressionAttribute(const TExpressionString& expression, const TDependencyCallback& callback,
                                                  int32_t flags, int32_t level) const {
  // Any level other than 1 means the case attribute.
  const TTableItem* attribute = level == 1 ? FActivityAttribute : FCaseIdAttribute;
  if (!attribute || !Table() || !FGraphSettings) return nullptr;
  const TModelRoles roles = ModelRolesOf(Table());
  TAttributeAggregate* aggregate =
      CreateDashboardItemExpressionAttribute(*FGraphSettings, roles, roles.Session, expression, IsActiveDashboardItem(),
                                             callback, {attribute->UID()}, 1, flags != 0);
  return aggregate->GetViewForTree();
}

// The order matters: the context is completed first, then nodes and edges are written against the
// graph sent before, and only then is that remembered graph replaced. Calling this twice for one
// reply would compare the graph with itself.
void THeuristicMiner::CreateGraphJson(TJSONObject& json, const TTableItemGraphLayout::TOutput& layout,
                                      const TFilteredGraph& filtered, bool doResetView) {
  TMetricJSONContext context;
  context.Layout = &layout;
  context.Filtered = &filtered;
  context.Highlight = layout.IsHighlight;
  context.Compare = layout.IsCompare;
  context.Reference = layout.IsCompareRef;
  const bool animateTransitions = FGraphSettings->AnimateTransitions;
  // Only this flag turns on the animation keys, but the graph is remembered below whenever the
  // setting is on, so that a later animated render has something to compare with.
  context.Animate = FAnimateTransition && animateTransitions;
  context.ShowStartEnd = FGraphSettings->ShowStartEnd;
  context.HoursPerDay = FGraphSettings->TimeInWorkingdays ? ApplicationWorkingDayCalendar.HoursPerDay() : 24;
  // Durations follow the timestamp attribute's own format, then the application's; with neither,
  // the default settings of the context stay.
  if (FTimestampAttribute) {
    FTimestampAttribute->EnsureInitialized();
    context.DurationSettings = FTimestampAttribute->DisplaySettings();
  } else if (ModelReader()) {
    context.DurationSettings = ModelSettings()->ApplicationDisplaySettings();
  }
  context.PreviousIds = FNodeIdsByName;
  // A size attribute removed since the mining is treated as absent: the graph simply has no size texts.
  if (layout.HasValidSizeAttribute) {
    // The lookup must not create the attribute: one that is gone gives null and the context keeps
    // no size attribute.
    TTableItem* size =
        Table()->ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(FGraphSettings->EventLogSettings.Size.UID);
    if (size && (size->Table() == Table() || size->UID() == TUID::BrokenReference())) {
      context.SizeDisplay = size->ComputedDisplaySettings();
      context.SizeAttribute = size;
    }
  }
  // Runs only now because the ranking reads the layout, the filtered graph and the mode flags set
  // above, and it must be done before the first edge is written.
  if (FGraphSettings->ShowEdgeLabels == pgldMostImportant) RankLabels(context);

  const TTableItem* colorAttribute = nullptr;
  TTableItemUniqueValueColors* colors = nullptr;
  // The colours are asked for in every mode, so that the graph depends on them; only the custom mode
  // shows them.
  if (!FGraphSettings->ActivityColorAttributeName.UID.empty()) {
    TTableItem* found = FindAttribute(FGraphSettings->ActivityColorAttributeName.UID, true);
    if (found) {
      colors = found->GetUniqueValueColorsItem(DependencyCallback[diRecords]);
      // Set only together with the colours, so that CreateNodeJson gets either both or neither.
      if (colors) colorAttribute = found;
    }
  }

  // Hints are per activity; the browser shows the default hint where there is none.
  context.NodeHint = HintAttribute(FGraphSettings->NodeHint, FActivityAttribute, DependencyCallback[diHints]);
  if (context.NodeHint) context.HintFormat = context.NodeHint->DisplaySettings().Format;

  const TLayoutGraph& graph = layout.ComputedLayout;
  // With an unusable layout the reply carries empty node and edge lists, yet the elements are
  // still built, remembered and given snap points.
  const bool usable = layout.IsLayoutUsable();
  TJSONArray nodes, edges;
  std::map<int32_t, TJSONObject> currentNodes;
  std::map<TEdgeKey, TJSONObject> currentEdges;
  std::map<int32_t, TLayoutPoint> snapPoints;
  for (const auto& [id, node] : graph.Nodes()) {
    TJSONObject object = CreateNodeJson(context, id, node, colorAttribute, colors);
    if (usable) nodes.AddObject(object);
    // Moved only after the reply's array has received the object; the other order would add an
    // object that was already given away.
    if (animateTransitions) currentNodes.emplace(id, std::move(object));
    // Unlike the "x" and "y" of the node, the snap point includes the dragged offset.
    snapPoints[id] = Add({node.X, node.Y}, DeltaOf(FNodeDeltas, id));
  }
  for (const auto& [key, edge] : graph.Edges()) {
    TJSONObject object = CreateEdgeJson(context, key, edge);
    if (usable) edges.AddObject(object);
    if (animateTransitions) currentEdges.emplace(key, std::move(object));
  }
  // What was sent last time and is missing now goes out once more as removed, compared by id:
  // after nodes 1, 2 and 3, a graph with 1 and 3 reports 2. The remembered maps are replaced only
  // after this comparison.
  if (animateTransitions) {
    TJSONArray removedNodes, removedEdges;
    for (auto& [id, object] : FSentNodes)
      if (!currentNodes.count(id)) removedNodes.AddObject(object);
    for (auto& [key, object] : FSentEdges)
      if (!currentEdges.count(key)) removedEdges.AddObject(object);
    json.AddArray("removedNodes", removedNodes);
    json.AddArray("removedEdges", removedEdges);
    FSentNodes = std::move(currentNodes);
    FSentEdges = std::move(currentEdges);
    // Cleared first, or labels of removed nodes would still count as known in the next render. If
    // two nodes share a label, the later one keeps the entry.
    FNodeIdsByName.clear();
    for (const auto& [id, node] : graph.Nodes()) FNodeIdsByName[node.Label] = id;
  }

  json.AddArray("edges", edges);
  json.AddArray("nodes", nodes);
  json.Add("animateTransition", context.Animate);
  json.Add("hasselection", layout.HasSelection());
  json.Add("DoResetView", doResetView);
  json.Add("casenum", layout.CaseCount);
  json.Add("selectedcasenum", layout.SelectedCaseCount);
  // In a comparison the active count follows the side shown: the cases of both, or those of side
  // A, which are kept as the non-highlighted ones. Otherwise it is the base of the main
  // percentages.
  int32_t activeCases = layout.MetricCaseCount;
  if (context.Compare && FGraphSettings->ShowAB == pgabShowBoth) activeCases = layout.BothCaseCount;
  if (context.Compare && FGraphSettings->ShowAB == pgabShowA) activeCases = layout.NonHighlightedCaseCount;
  json.Add("activecasenum", activeCases);
  json.Add("highlightedcasenum", layout.HighlightedCaseCount);
  json.Add("StartNodeInd", layout.StartNodeIndex);
  json.Add("EndNodeInd", layout.EndNodeIndex);
  json.Add("useActivityColor", FGraphSettings->GraphColorMode == pgcmCustom);
  // An empty graph has no centre, and the mean would divide by 0.
  if (!graph.Nodes().empty()) {
    TLayoutPoint centre;
    for (const auto& [id, node] : graph.Nodes()) centre = Add(centre, {node.X, node.Y});
    centre = Scale(centre, 1.0 / static_cast<double>(graph.Nodes().size()));
    // A circular layout takes the mean itself. Other layouts take the node closest to it, so that
    // the point falls on a node: with nodes at x 0, 10 and 50 in one row the mean is 20 and the
    // point is 10. Dragged offsets are not counted.
    if (FGraphSettings->GraphLayout == pglCircular) {
      json.AddObject("centralpoint", PointToJson(centre));
    } else {
      double best = std::numeric_limits<double>::max();
      std::optional<TLayoutPoint> nearest;
      for (const auto& [id, node] : graph.Nodes()) {
        const double distance = std::hypot(node.X - centre.X, node.Y - centre.Y);
        // The strict comparison keeps the first of equally near nodes, so the same graph gives the
        // same point.
        if (distance < best) {
          best = distance;
          nearest = TLayoutPoint{node.X, node.Y};
        }
      }
      if (nearest) json.AddObject("centralpoint", PointToJson(*nearest));
    }
  }
  if (layout.HasProcessingTime) json.Add("hasprocessingtime", true);
  if (!snapPoints.empty()) {
    TJSONObject snaps;
    // Keyed by the node id written as text, since the names of JSON members are strings.
    for (const auto& [id, point] : snapPoints) snaps.AddObject(std::to_string(id), PointToJson(point));
    json.AddObject("snapPoints", snaps);
  }
}

}  // namespace DudizezAzevoz
