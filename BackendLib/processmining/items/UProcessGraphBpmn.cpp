// The process graph as a BPMN 2.0 document: tasks and flows of the mined graph, shapes and edges of the layout.

#include "processmining/items/UProcessGraphBpmn.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "json/UParseJson.h"
#include "lu/assert_cast.h"
#include "lu/on_leave.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSettings.h"
#include "processmining/UWorkingDayCalendar.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <rapidjson/document.h>

#include <cstdio>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// What every flow label of one export is formatted with.
struct TBpmnLabelContext {
  // Points into the miner's own output rather than holding a copy, so a context must not outlive
  // that output.
  const TTableItemMineProcess::TOutput* Mined = nullptr;
  // The number of cases that counts as 100 percent. Of the metrics, emCasePercentage alone reads
  // it.
  int32_t CaseBase = 0;
  double HoursPerDay = 24;
  TDisplaySettings Defaults;
  TDisplaySettings DurationSettings;
  TDisplaySettings SizeSettings;
  // Null when the size attribute is gone: the custom-metric labels are then empty.
  const TTableItem* SizeAttribute = nullptr;
  TPGraphLabelDisplay ShowEdgeLabels = pgldAll;
};

// printf's %g: what a default-formatted stream writes.
std::string General(double value) {
  // %g keeps six significant digits, so 1234.5678 becomes "1234.57" and 1234567 becomes
  // "1.23457e+06". The longest such text stays well below 32 characters.
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// Used for the participant's width and height; the other coordinates and sizes go through General
// and its six digits.
std::string Fixed(double value) { return FloatToStrSep(value, 0, 15, ".", ""); }

// Length of the well-formed UTF-8 sequence at text[i], 0 when it is malformed.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i, uint32_t& codePoint) {
  // Plain char may be signed; without the cast a byte from 0x80 up could be negative and pass the
  // ASCII test below.
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  std::size_t length = 0;
  // The smallest code point that needs this sequence length; the last check uses it to refuse
  // overlong forms.
  uint32_t min = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    // The lead byte gives the top bits and the loop below adds six per continuation byte. For C3
    // A9, 0x03 shifted by six is 0xC0, and 0x29 makes it 0xE9.
    length = 2, codePoint = lead & 0x1Fu, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0Fu, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07u, min = 0x10000;
  } else {
    return 0;
  }
  // Must come before the loop, which reads the continuation bytes without a check of its own. A
  // sequence cut off at the end of the text counts as malformed.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    codePoint = (codePoint << 6) | (byte(i + k) & 0x3Fu);
  }
  // The bit patterns alone let wrong values through: C0 80 decodes to 0, below its minimum 0x80;
  // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the last code point.
  if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) return 0;
  return length;
}

// The last range has no upper bound here because Utf8SequenceLength has already refused anything
// above 0x10FFFF.
bool AllowedInXml(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         c >= 0x10000;
}

// Attribute text: what XML 1.0 cannot carry (control characters, malformed UTF-8) is dropped, then
// the four markup characters are escaped.
std::string AttributeText(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  // The loop header does not advance i: the malformed branch steps one byte, the other a whole
  // sequence. A new branch has to advance it too, or the loop does not end.
  for (std::size_t i = 0; i < text.size();) {
    uint32_t codePoint = 0;
    const std::size_t length = Utf8SequenceLength(text, i, codePoint);
    if (length == 0) {
      // Skipping a single byte lets decoding pick up again at the next one: in C3 41 the C3 is
      // dropped and the letter A is kept.
      ++i;
      continue;
    }
    if (AllowedInXml(codePoint)) kept.append(text, i, length);
    i += length;
  }
  return XMLEscape(std::move(kept), esMarkupOnly);
}

// Bytes of a multi-byte UTF-8 character are none of these, so DiagramId turns a two-byte letter
// into two underscores.
bool IsAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

using TEdgeKey = TBpmnDocumentInput::TEdgeKey;

// Tasks, events, the sourceRef and targetRef of flows and the bpmnElement of shapes refer to each
// other through this text, so it has to be built here for all of them.
std::string ActivityId(int32_t node) { return "luActivity" + std::to_string(node); }
// Edge 3 to 7 becomes "luEdge3_7". The underscore keeps pairs apart that would otherwise run
// together, such as (1, 23) and (12, 3).
std::string FlowId(const TEdgeKey& key) {
  return "luEdge" + std::to_string(key.first) + "_" + std::to_string(key.second);
}

std::string BpmnEdgeLabelOf(const TBpmnLabelContext& context, const TEdgeKey& key) {
  // Tested before the lookup, so with labels switched off the key need not be in the mined graph.
  if (context.ShowEdgeLabels == pgldNone) return {};
  const auto entry = context.Mined->Graph.EdgeMetrics.find(key);
  LU_ASSERT_MSG(entry != context.Mined->Graph.EdgeMetrics.end(), "the edge should be in the mined graph");
  const TEdgeMetricResult& r = entry->second.Metrics;
  // Throughput figures are passed on as days; HoursPerDay tells the formatter how long such a day
  // is.
  const auto duration = [&](double days) {
    return FormatDurationForDisplay(days, context.HoursPerDay, context.DurationSettings);
  };
  const auto custom = [&](double value) {
    return FormatDoubleForDataType(context.SizeAttribute, value, context.SizeSettings);
  };
  // The metric was chosen when the graph was mined, so the label shows the same figure for which
  // the output was computed. A new metric type needs its own case, or its labels come out empty.
  switch (context.Mined->EdgeMetricType) {
    case emMaxWT: return duration(r.Throughput.Max);
    case emAvgWT: return duration(r.Throughput.Avg);
    case emMinWT: return duration(r.Throughput.Min);
    case emSumWT: return duration(r.Throughput.Sum);
    case emMedianWT: return duration(r.Throughput.Median);
    case emFreq: return FormatIntegerForDisplay(static_cast<int32_t>(r.Weight), context.Defaults);
    case emCaseFreq: return FormatIntegerForDisplay(r.CaseFreq, context.Defaults);
    case emSumCustom: return custom(r.Custom.Sum);
    case emMinCustom: return custom(r.Custom.Min);
    case emAvgCustom: return custom(r.Custom.Avg);
    case emMaxCustom: return custom(r.Custom.Max);
    case emMedianCustom: return custom(r.Custom.Median);
    case emCasePercentage:
      // The cast comes first so that the division is done in floating point: 30 of 120 cases give
      // 3000.0 / 120 = 25.
      return FormatPercentageForDisplay(static_cast<double>(r.CaseFreq) * 100.0 / context.CaseBase, context.Defaults);
    case emAuto: LU_ASSERT_MSG(false, "emAuto should not be available for EdgeMetricType"); break;
    case emExpression: LU_ASSERT_MSG(false, "emExpression should not be available for EdgeMetricType"); break;
  }
  return {};
}

// The formats of the flow labels, taken once per export.
TBpmnLabelContext BpmnLabelContextOf(const THeuristicMiner& miner) {
  const TTableItemMineProcess::TOutput& mined = miner.MineProcessOutput();
  const TProcessGraphSettings& settings = *miner.FGraphSettings;
  TBpmnLabelContext context;
  context.Mined = &mined;
  context.ShowEdgeLabels = settings.ShowEdgeLabels;
  // The base follows the kind of output: counted cases for a highlight, compare cases for either
  // side of a comparison, otherwise the mined cases. Highlight is tested first and wins if more
  // than one applies.
  if (mined.IsHighlight())
    context.CaseBase = mined.NumberOfCountedCases;
  else if (mined.IsCompare() || mined.IsCompareRef())
    context.CaseBase = mined.NumberOfCompareCases;
  else
    context.CaseBase = mined.Result.NumberOfMinedCases;
  // With working days on, a day has as many hours as the application's calendar says; otherwise it
  // has 24.
  context.HoursPerDay = settings.TimeInWorkingdays ? ApplicationWorkingDayCalendar.HoursPerDay() : 24;
  IModelReader& applicationReader = *miner.Table()->ModelReader();
  IModelSettings& applicationSettings = *miner.Table()->ModelSettings();
  context.Defaults = applicationSettings.ApplicationDisplaySettings();
  TTableItem* size = applicationReader.MultiDataSet().GetAttributeByUID(settings.EventLogSettings.Size.UID);
  // A size attribute from another table is treated as absent, except for the one that carries the
  // broken-reference UID, which is kept.
  if (size && size->Table() != miner.Table() && size->UID() != TUID::BrokenReference()) size = nullptr;
  if (miner.FTimestampAttribute) {
    // The attribute is initialized before its display settings are read; keep this order, here and
    // for the size attribute below.
    miner.FTimestampAttribute->EnsureInitialized();
    context.DurationSettings = miner.FTimestampAttribute->DisplaySettings();
  } else {
    context.DurationSettings = context.Defaults;
  }
  // Set first as the fallback: if the condition below fails, the defaults stay and SizeAttribute
  // remains null.
  context.SizeSettings = context.Defaults;
  if (mined.Result.HasValidSizeAttr && size) {
    size->EnsureInitialized();
    context.SizeSettings = size->DisplaySettings();
    context.SizeAttribute = size;
  }
  return context;
}

// The laid-out part of the graph as the graph JSON gives it, with the extents of the drawing.
struct TBpmnDiagram {
  struct TBox {
    // X and Y are the centre of the box, not its corner; code that needs the corner subtracts half
    // of W and H. The values are narrowed to float when read.
    float X = 0, Y = 0, W = 0, H = 0;
  };
  struct TEdge {
    // Label position and waypoints are kept as the JSON gives them; the shift into the drawing
    // happens when they are written.
    double LabelX = 0, LabelY = 0;
    std::vector<std::pair<double, double>> Waypoints;
  };
  std::map<int32_t, TBox> Nodes;
  std::map<TEdgeKey, TEdge> Edges;
  // Widest and tallest are tracked separately and may come from two different nodes. They serve as
  // the margin around the drawing.
  float MaxW = 0, MaxH = 0;
  // Starting from the opposite limits makes the first Extend replace both ends. The upper ends
  // need lowest(), since min() of a double is a small positive number.
  double MinX = std::numeric_limits<double>::max(), MinY = std::numeric_limits<double>::max();
  double MaxX = std::numeric_limits<double>::lowest(), MaxY = std::numeric_limits<double>::lowest();

  void Extend(double x, double y) {
    MinX = std::min(MinX, x);
    MaxX = std::max(MaxX, x);
    MinY = std::min(MinY, y);
    MaxY = std::max(MaxY, y);
  }
  // False until the first Extend. A single point makes both ends equal, which is why the test is
  // not a strict less-than. Extend sets x and y together, so testing x is enough.
  bool HasExtents() const { return MinX <= MaxX; }
};

// A diagram coordinate, shifted so that the drawing starts one widest node in and one tallest node down;
// subtracted first and added last, so that the written digits are those of that order.
double ShiftedX(const TBpmnDiagram& diagram, double x) { return x - diagram.MinX + diagram.MaxW; }
// With MinY 100 and MaxH 40, y = 100 is written as 40 and y = 250 as 190.
double ShiftedY(const TBpmnDiagram& diagram, double y) { return y - diagram.MinY + diagram.MaxH; }

// A missing "nodes", "edges" or "controlpoints" array counts as empty, but a missing or
// non-numeric coordinate, size or node id throws.
TBpmnDiagram DiagramOfGraphJson(const std::string& text, bool startEndAsNodes, const TMinedGraph& graph) {
  rapidjson::Document document;
  ParseJson(document, text, JsonExpectObject, false);
  TBpmnDiagram diagram;
  const auto number = [](const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsNumber())
      throw lu::exception(std::string("The graph has no number \"") + name + "\"");
    return member->value.GetDouble();
  };
  // Stricter than number: a value written as 3.0 is a double to rapidjson and is refused as an id.
  const auto id = [&](const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    if (member == object.MemberEnd() || !member->value.IsInt())
      throw lu::exception(std::string("The graph has no node id \"") + name + "\"");
    return static_cast<int32_t>(member->value.GetInt());
  };
  const auto array = [&](const rapidjson::Value& object, const char* name) -> const rapidjson::Value& {
    // Static because the lambda returns a reference: a local empty array would be gone before the
    // caller loops over it.
    static const rapidjson::Value empty(rapidjson::kArrayType);
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsArray() ? member->value : empty;
  };
  for (const rapidjson::Value& node : array(document, "nodes").GetArray()) {
    TBpmnDiagram::TBox box;
    box.X = static_cast<float>(number(node, "x"));
    box.Y = static_cast<float>(number(node, "y"));
    box.W = static_cast<float>(number(node, "w"));
    box.H = static_cast<float>(number(node, "h"));
    diagram.Nodes[id(node, "nodeid")] = box;
    diagram.MaxW = std::max(diagram.MaxW, box.W);
    diagram.MaxH = std::max(diagram.MaxH, box.H);
    // Extends by the top-left corner alone: a box with X 100 and W 40 adds x = 80. The right and
    // bottom sides are covered by the second MaxW and MaxH in the participant's size.
    diagram.Extend(static_cast<double>(box.X) - static_cast<double>(box.W) / 2,
                   static_cast<double>(box.Y) - static_cast<double>(box.H) / 2);
  }
  const auto isStartOrEnd = [&](int32_t n) { return n == graph.StartNodeInd || n == graph.EndNodeInd; };
  for (const rapidjson::Value& edge : array(document, "edges").GetArray()) {
    const TEdgeKey key{id(edge, "fromnode"), id(edge, "tonode")};
    // Skipped before the record is made and before its points are read, so hidden edges neither
    // get a diagram edge nor widen the extents.
    if (!startEndAsNodes && (isStartOrEnd(key.first) || isStartOrEnd(key.second))) continue;
    TBpmnDiagram::TEdge& record = diagram.Edges[key];
    for (const rapidjson::Value& point : array(edge, "controlpoints").GetArray()) {
      const double x = number(point, "x"), y = number(point, "y");
      record.Waypoints.emplace_back(x, y);
      // Waypoints count towards the extents too, so an edge that bows out left of the leftmost
      // node moves the whole drawing to the right.
      diagram.Extend(x, y);
    }
    record.LabelX = number(edge, "labelx");
    record.LabelY = number(edge, "labely");
  }
  return diagram;
}

// The diagram's id: an xsd:ID. A "/" in it, or a first character that is no letter, would make a file
// other BPMN readers refuse, as would an empty id or one that clashes with an element id: "/" becomes
// "_", and such ids get a prefix.
std::string DiagramId(const std::string& title, const std::set<std::string>& documentIds) {
  std::string quoted;
  // The quote is spelled out before the replacement below, which then turns its "&" and ";" into
  // underscores: A"B ends up as "A_quot_B".
  for (char c : title) quoted += c == '"' ? std::string("&quot;") : std::string(1, c);
  std::string id;
  for (char c : quoted) id += IsAsciiAlphanumeric(c) || c == '.' ? c : '_';
  // For example "2024 plan" becomes "luDiagram_2024_plan", an empty title "luDiagram_", and the
  // title "PS1", which clashes with the process id, "luDiagram_PS1".
  if (id.empty() || (id[0] >= '0' && id[0] <= '9') || id[0] == '.' || id[0] == '-' || documentIds.count(id))
    id = "luDiagram_" + id;
  return id;
}

class TBpmnWriter {
 public:
  // The text is written as it stands, so callers escape names beforehand. The tab count must not
  // be negative, as it is cast to an unsigned size.
  void Line(int tabs, const std::string& text) {
    FText.append(static_cast<std::size_t>(tabs), '\t');
    FText += text;
    FText += '\n';
  }
  std::string& Text() { return FText; }

 private:
  std::string FText;
};

}  // namespace

// Builds the whole context anew for one label; ExportBPMN builds it once and shares it among its
// labels.
std::string THeuristicMiner::BpmnEdgeLabel(const TEdgeKey& key) const {
  return BpmnEdgeLabelOf(BpmnLabelContextOf(*this), key);
}

void THeuristicMiner::ExportBPMN(std::string& output, const std::string& title) {
  const TTableItemMineProcess::TOutput& mined = MineProcessOutput();
  TTable& table = *Table();
  TTableItemGraphLayout* layoutItem = GetGraphLayoutItem(table, FMineProcessUID, FFilteredGraphUID,
                                                         IsActiveDashboardItem(), true, *FGraphSettings, {});
  const TTableItemGraphLayout::TOutput& layout = *layoutItem->TypedInitializedOutput();
  TTableItem* filteredItem = table.ModelReader()->MultiDataSet().GetAttributeByUIDNoCreate(FFilteredGraphUID);
  const TFilteredGraph& filtered =
      *lu::assert_cast<TTableItemComplexityFilteredGraph>(filteredItem)->TypedInitializedOutput();

  TBpmnDocumentInput in;
  in.Graph = &mined.Graph;
  in.StartEndAsNodes = FGraphSettings->ShowStartEnd == pgseNodes;
  in.Title = title;
  {
    // The export writes the layout's own positions: the user's drag offsets are left out while the
    // graph is written and are back afterwards, also when writing fails.
    auto deltas = std::move(FNodeDeltas);
    // A moved-from container is valid but its content is unspecified, so it is emptied explicitly
    // before CreateGraphJson runs.
    FNodeDeltas.clear();
    lu::on_leave restore([&] { FNodeDeltas = std::move(deltas); });
    TJSONObject json;
    CreateGraphJson(json, layout, filtered, false);
    in.GraphJson = json.GetJSON();
  }
  const TBpmnLabelContext labelContext = BpmnLabelContextOf(*this);
  // The lambda holds labelContext by reference. That works because BpmnDocument calls it before
  // returning and does not keep it.
  in.Label = [&](const TEdgeKey& key) { return BpmnEdgeLabelOf(labelContext, key); };
  // Assigned once the document is complete: if reading the JSON or making a label throws, the
  // caller's output keeps its old content.
  output = BpmnDocument(in);
}

std::string BpmnDocument(const TBpmnDocumentInput& in) {
  const TMinedGraph& graph = *in.Graph;
  const bool startEndAsNodes = in.StartEndAsNodes;
  // Read before any text is produced, so unusable JSON ends the call here.
  const TBpmnDiagram diagram = DiagramOfGraphJson(in.GraphJson, startEndAsNodes, graph);
  // Has to match the edge filter in DiagramOfGraphJson; otherwise a diagram edge could refer to a
  // flow that was left out of the process.
  const auto touchesStartOrEnd = [&](const TEdgeKey& key) {
    return !startEndAsNodes && (key.first == graph.StartNodeInd || key.first == graph.EndNodeInd ||
                                key.second == graph.StartNodeInd || key.second == graph.EndNodeInd);
  };

  // Collected so that DiagramId can avoid them. A new fixed id in the document belongs in this
  // list, and the set must be complete before DiagramId is called.
  std::set<std::string> ids{"PS1", "CI1", "luProcessLabelElement", "luLabelShape"};
  std::map<TEdgeKey, std::string> flowNames;
  for (const auto& [key, metrics] : graph.EdgeMetrics) {
    if (touchesStartOrEnd(key)) continue;
    // The name is escaped here, once, and written unchanged in the sequenceFlow lines below.
    flowNames[key] = AttributeText(in.Label ? in.Label(key) : std::string());
    ids.insert(FlowId(key));
  }
  for (const auto& [node, info] : graph.GraphNodes) ids.insert(ActivityId(node));
  for (const auto& [node, box] : diagram.Nodes) ids.insert("luActivityShape" + std::to_string(node));
  for (const auto& [key, edge] : diagram.Edges)
    ids.insert("luEdgeShape" + std::to_string(key.first) + "_" + std::to_string(key.second));

  TBpmnWriter out;
  const auto outgoing = [&](int32_t node) {
    // The edges are sorted by source, then target, so the smallest possible target lands on the
    // node's first edge. For node 5 the loop visits (5, 2) and (5, 9) and stops at (6, 1).
    for (auto it = graph.EdgeMetrics.lower_bound({node, std::numeric_limits<int32_t>::min()});
         it != graph.EdgeMetrics.end() && it->first.first == node; ++it)
      if (!touchesStartOrEnd(it->first))
        out.Line(3, "<semantic:outgoing>" + FlowId(it->first) + "</semantic:outgoing>");
  };
  out.Line(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
  out.Line(0,
           "<semantic:definitions xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
           "xmlns:di=\"http://www.omg.org/spec/DD/20100524/DI\" "
           "xmlns:bpmndi=\"http://www.omg.org/spec/BPMN/20100524/DI\" "
           "xmlns:dc=\"http://www.omg.org/spec/DD/20100524/DC\" "
           "xmlns:semantic=\"http://www.omg.org/spec/BPMN/20100524/MODEL\" targetNamespace=\"\">");
  out.Line(1, R"(<semantic:process id="PS1" isExecutable="false">)");
  if (startEndAsNodes) {
    out.Line(2, "<semantic:startEvent id=\"" + ActivityId(graph.StartNodeInd) + "\" name=\"Start\">");
    outgoing(graph.StartNodeInd);
    out.Line(2, "</semantic:startEvent>");
    out.Line(2, "<semantic:endEvent id=\"" + ActivityId(graph.EndNodeInd) + "\" name=\"End\">");
    outgoing(graph.EndNodeInd);
    out.Line(2, "</semantic:endEvent>");
  }
  for (const auto& [node, info] : graph.GraphNodes) {
    // Start and end are either written as events above or, when they are not shown as nodes, left
    // out altogether; they do not become tasks.
    if (node == graph.StartNodeInd || node == graph.EndNodeInd) continue;
    out.Line(2, "<semantic:task id=\"" + ActivityId(node) + "\" name=\"" + AttributeText(info.Name) + "\">");
    outgoing(node);
    out.Line(2, "</semantic:task>");
  }
  for (const auto& [key, name] : flowNames)
    out.Line(2, "<semantic:sequenceFlow id=\"" + FlowId(key) + "\" name=\"" + name + "\" sourceRef=\"" +
                    ActivityId(key.first) + "\" targetRef=\"" + ActivityId(key.second) + "\" />");
  out.Line(1, "</semantic:process>");
  out.Line(1, R"(<semantic:collaboration id="CI1">)");
  // Escaped for the two name attributes. DiagramId gets the raw title instead, because it does its
  // own replacement.
  const std::string name = AttributeText(in.Title);
  out.Line(2, "<semantic:participant id=\"luProcessLabelElement\" name=\"" + name + "\" processRef=\"PS1\" />");
  out.Line(1, "</semantic:collaboration>");
  out.Line(1, "<bpmndi:BPMNDiagram id=\"" + DiagramId(in.Title, ids) + "\" name=\"" + name +
                  "\" documentation=\"\" resolution=\"" + General(96) + "\">");
  // The plane shows the collaboration, whose participant points to process PS1; the label shape
  // that follows draws that participant as the frame around the nodes.
  out.Line(2, R"(<bpmndi:BPMNPlane bpmnElement="CI1">)");
  out.Line(3, R"(<bpmndi:BPMNShape id="luLabelShape" bpmnElement="luProcessLabelElement" isHorizontal="true">)");
  // A graph without a laid-out element has no extents: its participant is as wide as the widest node.
  const double spanX = diagram.HasExtents() ? diagram.MaxX - diagram.MinX : 0;
  // Without extents the untouched limits would be subtracted from each other and overflow to minus
  // infinity.
  const double spanY = diagram.HasExtents() ? diagram.MaxY - diagram.MinY : 0;
  // One margin on either side plus the span of the corners. With left sides at 80 and 300 and MaxW
  // 40, the width is 80 + 220 = 300; the right node starts at 260 and ends at 300 at most.
  out.Line(4, "<dc:Bounds x=\"0\" y=\"0\" width=\"" + Fixed(2.0 * diagram.MaxW + spanX) + "\" height=\"" +
                  Fixed(2.0 * diagram.MaxH + spanY) + "\" />");
  out.Line(4, "<bpmndi:BPMNLabel />");
  out.Line(3, "</bpmndi:BPMNShape>");
  for (const auto& [node, box] : diagram.Nodes) {
    // Turns the centre into the top-left corner that dc:Bounds expects, and shifts it: X 100, W
    // 40, MinX 80 and MaxW 60 give 100 - 80 - 20 + 60 = 60.
    const double x = static_cast<double>(box.X) - diagram.MinX - static_cast<double>(box.W) / 2 + diagram.MaxW;
    const double y = static_cast<double>(box.Y) - diagram.MinY - static_cast<double>(box.H) / 2 + diagram.MaxH;
    out.Line(3, "<bpmndi:BPMNShape id=\"luActivityShape" + std::to_string(node) + "\" bpmnElement=\"" +
                    ActivityId(node) + "\">");
    out.Line(4, "<dc:Bounds x=\"" + General(x) + "\" y=\"" + General(y) + "\" width=\"" + General(box.W) +
                    "\" height=\"" + General(box.H) + "\" />");
    out.Line(4, "<bpmndi:BPMNLabel />");
    out.Line(3, "</bpmndi:BPMNShape>");
  }
  for (const auto& [key, edge] : diagram.Edges) {
    out.Line(3, "<bpmndi:BPMNEdge id=\"luEdgeShape" + std::to_string(key.first) + "_" + std::to_string(key.second) +
                    "\" bpmnElement=\"" + FlowId(key) + "\">");
    for (const auto& [x, y] : edge.Waypoints)
      out.Line(4, "<di:waypoint xsi:type=\"dc:Point\" x=\"" + General(ShiftedX(diagram, x)) + "\" y=\"" +
                      General(ShiftedY(diagram, y)) + "\" />");
    out.Line(4, "<bpmndi:BPMNLabel>");
    // Width and height are zero because the graph JSON supplies just a position for the label.
    out.Line(5, "<dc:Bounds x=\"" + General(ShiftedX(diagram, edge.LabelX)) + "\" y=\"" +
                    General(ShiftedY(diagram, edge.LabelY)) + "\" width=\"0\" height=\"0\"  />");
    out.Line(4, "</bpmndi:BPMNLabel>");
    out.Line(3, "</bpmndi:BPMNEdge>");
  }
  out.Line(2, "</bpmndi:BPMNPlane>");
  out.Line(1, "</bpmndi:BPMNDiagram>");
  out.Line(0, "</semantic:definitions>");
  // Text() returns a reference, so without the move the finished document would be copied; the
  // writer is not used afterwards.
  return std::move(out.Text());
}

}  // namespace DudizezAzevoz
