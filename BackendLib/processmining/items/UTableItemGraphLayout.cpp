/*
 * Computes the drawable form of a process graph: node boxes, edge labels and pen widths, geometry,
 * start and end markers, and the effect of the process selections. GetGraphLayoutItem creates the
 * item; InitializeImpl copies the mining result's counts and flags into the output, builds the
 * selection maps, lets TLayoutInputBuilder fill the layout graph from the filtered edges, runs a
 * layout engine and finishes with ApplySelections. The steps share one TOutput and read what
 * earlier ones wrote, so their order matters. TOutput::tofromStream stores and restores that
 * result, and SampleAnimationCases later uses its selected variations to pick cases.
 */
#include "processmining/items/UTableItemGraphLayout.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "controls/UFilterProcess.h"
#include "controls/USelectedValueIndexesProcess.h"
#include "graphlayout/UGraphLayoutDot.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/items/UEventLogTable.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "processmining/items/UTableItemOverallGraphConstraints.h"
#include "rendering/UApplicationFonts.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"

#include <boost/sort/pdqsort/pdqsort.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <random>
#include <stdexcept>

namespace DudizezAzevoz {

namespace {

[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "UTableItemGraphLayout", 305, ""); }

// Boxes share one height; their width follows the label, the bars and the markers in
// LayoutNodeWidth.
constexpr double NodeBoxHeight = 30;
constexpr double StartEndBox = 38;
// Above these limits ChooseLayoutEdges keeps the heaviest edges and the output carries
// gleTooManyEdges. The circular layout, which runs on another engine, has the lower limit.
constexpr std::size_t CircularEdgeLimit = 400;
constexpr std::size_t EdgeLimit = 800;
// Size of a token whose record has no usable value. Scaled tokens range from 0 to
// MaxCaseTokenSize, so the default lies inside that range.
constexpr double DefaultCaseTokenSize = 20;
constexpr double MaxCaseTokenSize = 30;
constexpr std::size_t AnimationSampleSize = 2000;

// When saving, writes the size; when loading, the size passed in is overwritten by the stored
// count. Callers loop to the returned value in both directions.
int32_t Count(const TLoadSave& ls, TStream& stream, std::size_t size) {
  auto count = static_cast<int32_t>(size);
  ls.tofromBinary32(stream, count);
  // Checked before a caller converts the count to an unsigned size, where -1 would become an
  // enormous number.
  if (count < 0) throw lu::exception("Stream Read Error");
  return count;
}

// Sorted and without repeats, as the node set the stored form was first written from. Pattern-
// defeating sort: on the variations' activity indexes the plain introsort fell back to heap sort.
void AdoptVariations(TVariationIndexSet& set, TVariationIndexSet::sequence_type&& values) {
  // std::unique removes neighbouring repeats only, so the sort has to come first: 7, 3, 7 becomes
  // 3, 7, 7 and then 3, 7.
  boost::sort::pdqsort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  // The tag promises sorted values without repeats, and lookups in the set rely on that. Adopting
  // replaces the former contents, so a caller that wants to keep them must put them into the
  // sequence first.
  set.adopt_sequence(boost::container::ordered_unique_range, std::move(values));
}

// The element callback handles one value in either direction through a mutable reference. Loading
// inserts into a cleared set, so repeated stored values collapse and the set may end up smaller
// than the count.
template <class T, class Body>
void tofromSet(const TLoadSave& ls, TStream& stream, std::set<T>& set, Body&& element) {
  const int32_t count = Count(ls, stream, set.size());
  if (ls.isSaving()) {
    // A copy, because the elements of a set are const and the callback takes a mutable reference.
    for (T value : set) element(value);
    return;
  }
  set.clear();
  for (int32_t i = 0; i < count; ++i) {
    T value{};
    element(value);
    set.insert(value);
  }
}

// The same bytes as tofromSet over a std::set of the same values.
void tofromVariationSet(const TLoadSave& ls, TStream& stream, TVariationIndexSet& set) {
  const int32_t count = Count(ls, stream, set.size());
  if (ls.isSaving()) {
    for (int64_t value : set) ls.tofromBinary64(stream, value);
    return;
  }
  TVariationIndexSet::sequence_type values(static_cast<std::size_t>(count));
  for (int64_t& value : values) ls.tofromBinary64(stream, value);
  AdoptVariations(set, std::move(values));
}

void tofromIntSet(const TLoadSave& ls, TStream& stream, std::set<int32_t>& set) {
  tofromSet(ls, stream, set, [&](int32_t& v) { ls.tofromBinary32(stream, v); });
}

void tofromKey(const TLoadSave& ls, TStream& stream, TGraphEdgeKey& key) {
  ls.tofromBinary32(stream, key.first);
  ls.tofromBinary32(stream, key.second);
}

// The entry callback must handle key and value in the same order for both directions. On loading,
// emplace keeps the first entry if a key is stored twice.
template <class TMap, class Body>
void tofromMap(const TLoadSave& ls, TStream& stream, TMap& map, Body&& entry) {
  const int32_t count = Count(ls, stream, map.size());
  if (ls.isSaving()) {
    for (auto& [key, value] : map) {
      // Map keys are const, while the callback takes a mutable key because loading writes into it.
      auto k = key;
      entry(k, value);
    }
    return;
  }
  map.clear();
  for (int32_t i = 0; i < count; ++i) {
    typename TMap::key_type key{};
    typename TMap::mapped_type value{};
    entry(key, value);
    map.emplace(key, std::move(value));
  }
}

void tofromEdgeInfos(const TLoadSave& ls, TStream& stream, std::map<TGraphEdgeKey, TEdgeMetrics>& edges) {
  tofromMap(ls, stream, edges, [&](TGraphEdgeKey& key, TEdgeMetrics& edge) {
    tofromKey(ls, stream, key);
    edge.Metrics.tofromStream(ls, stream);
    edge.SelectedMetrics.tofromStream(ls, stream);
    edge.SecondMetrics.tofromStream(ls, stream);
    ls.tofromBinaryEnum(stream, edge.DisplayType);
  });
}

void tofromNodeInfos(const TLoadSave& ls, TStream& stream, std::map<int32_t, TGraphNode>& nodes) {
  tofromMap(ls, stream, nodes, [&](int32_t& key, TGraphNode& node) {
    ls.tofromBinary32(stream, key);
    // In this stored form one more number stands between key and name. It has to be passed over,
    // or the name would be read from the wrong bytes; its value is not kept, and saving in this
    // form writes 0.
    if (ls.excludesMajor(MajorGraphNodeInfoWithoutIndex)) {
      int32_t obsolete = 0;
      ls.tofromBinary32(stream, obsolete);
    }
    ls.tofromBinaryString(stream, node.Name);
    node.Metrics.tofromStream(ls, stream);
    node.SelectedMetrics.tofromStream(ls, stream);
    node.SecondMetrics.tofromStream(ls, stream);
    ls.tofromBinaryEnum(stream, node.DisplayType);
  });
}

// Through a byte: a damaged cache may hold any value, which a bool must never be loaded from.
void tofromBool(const TLoadSave& ls, TStream& stream, bool& value) {
  uint8_t byte = value ? 1 : 0;
  ls.tofromBinary8(stream, byte);
  value = byte != 0;
}

int32_t RoundHalfAway(double x) { return static_cast<int32_t>(std::llround(x)); }

// The compare type of a node or an edge of the filtered graph, which holds one for each of them.
template <class TMap>
const typename TMap::mapped_type& CompareTypeOf(const TMap& types, const typename TMap::key_type& key) {
  const auto it = types.find(key);
  // A missing entry is reported instead of being read as some default type. The layout input is
  // built outside the try block around the engine, so this exception leaves InitializeImpl.
  if (it == types.end()) throw std::out_of_range("invalid map<K, T> key");
  return it->second;
}

// An expression metric has no value of its own per edge: the pens follow the mined metric then.
TEdgeMetric Concrete(TEdgeMetric metric, TEdgeMetric inForce) {
  // With emAuto or emExpression chosen and emFreq mined, the result is emFreq; another choice is
  // returned unchanged.
  return metric == emAuto || metric == emExpression ? inForce : metric;
}

}  // namespace

// Saving and loading share the flat settings and then part ways, because saving adds child nodes
// while loading has to look for them.
void TTableItemGraphLayout::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromUID(node, MineProcessTableItemUUID, "MineProcessTableItemUUID");
  ls.tofromUID(node, ComplexityFilteredGraphTableItemUUID, "ComplexityFilteredGraphTableItemUUID");
  ls.tofromBool(node, IsActiveDashboardItem, "IsActiveDashboardItem", true);
  ls.tofromBool(node, RenderPolyLines, "RenderPolyLines", false);
  if (ls.isSaving()) {
    const TBXMLNodePtr list = node->AddChild("SelectionFilters", lutArray);
    for (auto& [kind, uid] : SelectionFilters) {
      const TBXMLNodePtr element = list->AddChild("");
      int32_t first = kind.ToInt();
      ls.tofromInt(element, first, "First", 0);
      ls.tofromUID(element, uid, "Second");
    }
    GraphSettings.tofromXML(ls, node->AddChild("GraphSettings"));
    // The slider state is stored in a node of its own beside the graph settings, and the load
    // branch reads it back from there.
    TProcessGraphSettings::tofromXMLDefaults(GraphSettings.SliderState, ls, node->AddChild("EndUserSettings"));
    return;
  }
  // Loading appends below, so filters already held would otherwise stay in front of the stored
  // ones.
  SelectionFilters.clear();
  for (const TBXMLNodePtr& element : ChildNodesOf(node->FindChild("SelectionFilters"))) {
    int32_t first = 0;
    TUID uid;
    ls.tofromInt(element, first, "First", 0);
    ls.tofromUID(element, uid, "Second");
    // A kind this program does not know selects nothing; the other filters still apply.
    if (first >= 0 && first < TProcessSelectionFilterKind::Count)
      SelectionFilters.emplace_back(TProcessSelectionFilterKind::FromInt(first), uid);
  }
  // A node that is absent leaves the corresponding settings as they are; it is not an error.
  if (const TBXMLNodePtr graph = node->FindChild("GraphSettings")) GraphSettings.tofromXML(ls, graph);
  if (const TBXMLNodePtr state = node->FindChild("EndUserSettings"))
    TProcessGraphSettings::tofromXMLDefaults(GraphSettings.SliderState, ls, state);
}

// Finds a data record that carries a node's activity, or -1 if there is none. Node indexes down to
// -4 are valid positions, which is why at least four entries are required before the lookup. An
// index outside the list is accepted for the start or end node alone; another one breaks the
// assertion.
int32_t TTableItemGraphLayout::TOutput::AnyDataRecordOfNode(int32_t node) const {
  LU_ASSERT_REPORT(ActivityToAnyDataRecord.size() >= 4, "inherited::size() >= offset", __LINE__, "");
  if (node >= -4 && node < ActivityToAnyDataRecord.positive_size()) return ActivityToAnyDataRecord[node];
  LU_ASSERT_REPORT(IsStartOrEndNode(node), "IsStartOrEndNode(node)", __LINE__, "");
  return -1;
}

// Stores and restores the output with one sequence of calls, which is therefore the stored format.
// Adding, removing or moving a call shifts whatever follows, so data written with the former
// sequence can no longer be read by position.
void TTableItemGraphLayout::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromIntSet(ls, stream, StartSet);
  tofromIntSet(ls, stream, EndSet);
  tofromIntSet(ls, stream, HighlightedNodes);
  tofromSet(ls, stream, HighlightedEdges, [&](TGraphEdgeKey& key) { tofromKey(ls, stream, key); });
  tofromIntSet(ls, stream, NonHighlightedStartSet);
  tofromIntSet(ls, stream, NonHighlightedEndSet);
  // Three selection values belong to each node, written one after another behind the key.
  tofromMap(ls, stream, NodeSelections, [&](int32_t& key, std::array<int32_t, 3>& selection) {
    ls.tofromBinary32(stream, key);
    for (int32_t& value : selection) value = ls.tofromBinaryEnumNumber(stream, value, TSelectionTypeNormal::Count);
  });
  tofromMap(ls, stream, EdgeSelections, [&](TGraphEdgeKey& key, int32_t& selection) {
    tofromKey(ls, stream, key);
    selection = ls.tofromBinaryEnumNumber(stream, selection, TEdgeSelection::Count);
  });
  ls.tofromBinary32(stream, SelectedCaseCount);
  tofromVariationSet(ls, stream, SelectedVariations);
  const int32_t sizes = Count(ls, stream, EllipseSizes.size());
  if (ls.isLoading()) EllipseSizes.assign(static_cast<std::size_t>(0), 0.0);
  for (int32_t i = 0; i < sizes; ++i) {
    // The list grows with the values as they are read instead of being sized from the stored
    // count.
    if (ls.isLoading()) EllipseSizes.push_back(0);
    ls.tofromBinary64(stream, EllipseSizes[static_cast<std::size_t>(i)]);
  }
  ComputedLayout.tofromStream(ls, stream);
  uint8_t width = sizeof(uint32_t);
  ls.tofromBinary8(stream, width);
  // The stored width tells how many bytes the error set takes. Another width would misplace the
  // fields after it, so loading stops with the cache's own exception.
  if (width != sizeof(uint32_t)) throw TLoadAttrCacheException("Invalid enumset size: TGraphLayoutErrors");
  uint32_t bits = Errors.Bits();
  ls.tofromBinary32(stream, bits);
  // Drops bits that stand for no known error. With a Count of 5 the mask is 31, so stored bits
  // 100010 become 000010. Count must stay below 32, because shifting a 32-bit one by 32 is
  // undefined.
  if (ls.isLoading()) Errors = TGraphLayoutErrors::FromBits(bits & ((1u << TGraphLayoutError::Count) - 1));
  tofromEdgeInfos(ls, stream, EdgeInfos);
  tofromNodeInfos(ls, stream, NodeInfos);
  const int32_t labels = Count(ls, stream, BelowThresholdEdgeLabels.size());
  if (ls.isLoading()) BelowThresholdEdgeLabels.clear();
  for (int32_t i = 0; i < labels; ++i) {
    if (ls.isLoading()) BelowThresholdEdgeLabels.emplace_back();
    // Bound anew on each pass, after the append, since growing the vector may move its elements.
    auto& [key, text] = BelowThresholdEdgeLabels[static_cast<std::size_t>(i)];
    tofromKey(ls, stream, key);
    ls.tofromBinaryString(stream, text);
  }
  // The order in this list is the order in the stream, so a new value in the middle moves those
  // behind it.
  for (int32_t* value : {&StartNodeIndex, &EndNodeIndex, &BaseCaseCount, &CaseCount, &ActivitySliderSteps,
                         &WeightThreshold, &HighlightedCaseCount, &BothCaseCount, &MetricCaseCount})
    ls.tofromBinary32(stream, *value);
  ls.tofromBinaryEnum(stream, EdgeMetricType);
  tofromBool(ls, stream, NoCases);
  ls.tofromBinaryString(stream, NoDataMessage);
  tofromBool(ls, stream, HasProcessingTime);
  tofromBool(ls, stream, HasValidSizeAttribute);
  ls.tofromBinary32(stream, NonHighlightedCaseCount);
  // Bound as the plain vector, so that position 0 is the first stored slot. The list's own
  // indexing takes node indexes, which may be negative, and would not walk the slots from the
  // start.
  std::vector<int32_t>& records = ActivityToAnyDataRecord;
  const int32_t recordCount = Count(ls, stream, records.size());
  if (ls.isLoading()) records.clear();
  for (int32_t i = 0; i < recordCount; ++i) {
    if (ls.isLoading()) records.push_back(0);
    ls.tofromBinary32(stream, records[static_cast<std::size_t>(i)]);
  }
  tofromBool(ls, stream, IsCompareRef);
  tofromBool(ls, stream, IsCompare);
  tofromBool(ls, stream, IsHighlight);
}

TTableItemGraphLayout::TTableItemGraphLayout(TTable*) : TWithOutput(RefuseTableConstructor(), nullptr) {}

TTableItemGraphLayout::TTableItemGraphLayout(TTable* table, std::unique_ptr<TSettingsBase> settings)
    : TWithOutput(table, std::move(settings)) {}

// Estimates the box width from the label plus room for bars and markers. A label width of 100
// gives 83; a node bar makes 95, a start marker 109, and the final margin 117. A label width of 30
// gives 25 + 8 = 33, which is raised to the minimum of 60.
double LayoutNodeWidth(const std::string& label, const TNodeBoxOptions& options) {
  double w = std::trunc(ProcessGraphLabelWidth(label) / 1.2);
  if (options.NodeBar) w += 12;
  // The second bar counts only beside the first one; SecondNodeBar alone adds nothing.
  if (options.NodeBar && options.SecondNodeBar) w += 12;
  if (options.StartMarker) w += 14;
  if (options.EndMarker) w += 14;
  return std::round(std::max(w + 8, 60.0));
}

// Returns at most limit edges, those with the greatest Metrics.Weight, in ascending key order.
// SecondMetrics plays no part in the choice. Weights are looked up in the given map, so the chosen
// keys can later be found there again.
std::vector<TGraphEdgeKey> ChooseLayoutEdges(const std::map<TGraphEdgeKey, TEdgeMetrics>& edges, std::size_t limit) {
  std::vector<TGraphEdgeKey> chosen;
  if (edges.size() <= limit) {
    // Map order is key order, so this path returns the keys sorted just as the other one does.
    for (const auto& [key, edge] : edges) chosen.push_back(key);
    return chosen;
  }
  // The weakest selected edge on top; among equal weights the larger key goes first.
  const auto weaker = [&](const TGraphEdgeKey& a, const TGraphEdgeKey& b) {
    // The standard heap puts the greatest element on top; calling the heavier edge the smaller one
    // turns that round and brings the lightest to the front.
    const double wa = edges.at(a).Metrics.Weight, wb = edges.at(b).Metrics.Weight;
    return wa != wb ? wa > wb : a < b;
  };
  for (const auto& [key, edge] : edges) {
    // With a limit of 0 the heap stays empty, and front() below would have no element to read.
    if (limit == 0) break;
    if (chosen.size() < limit) {
      chosen.push_back(key);
      std::push_heap(chosen.begin(), chosen.end(), weaker);
    } else if (edge.Metrics.Weight > edges.at(chosen.front()).Metrics.Weight) {
      // Replaces the lightest chosen edge: pop_heap moves it to the back, the new key overwrites
      // it and push_heap restores the heap. With a limit of 2 and weights 5, 3, 3, 4 in key order,
      // the second 3 does not displace the first, but 4 does, leaving 5 and 4.
      std::pop_heap(chosen.begin(), chosen.end(), weaker);
      chosen.back() = key;
      std::push_heap(chosen.begin(), chosen.end(), weaker);
    }
  }
  // The heap's internal order is neither by weight nor by key, so the result is sorted for a
  // stable order.
  std::sort(chosen.begin(), chosen.end());
  return chosen;
}

// Gives a token size for each record of the table, scaled by the square root so that the area of a
// token grows in proportion to its value. The entries of sizeRecords must be valid positions in
// recordValues and below recordCount; records not listed keep the default size.
std::vector<double> EllipseSizesOf(const std::vector<double>& recordValues, const std::vector<int32_t>& sizeRecords,
                                   int32_t recordCount) {
  std::vector<double> sizes(static_cast<std::size_t>(std::max(recordCount, 0)), DefaultCaseTokenSize);
  // lo starts at 0, so positive values are measured from 0 and not from the smallest among them. A
  // negative value moves lo down and keeps the root's argument from going below 0.
  double hi = std::numeric_limits<double>::lowest(), lo = 0;
  for (const int32_t r : sizeRecords) {
    const double v = recordValues[static_cast<std::size_t>(r)];
    // An empty value keeps the default size: a NaN size would make the reply invalid JSON.
    if (std::isnan(v)) continue;
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  // No listed value, or only equal ones at or below 0: no range to scale over. The tokens keep the
  // default size. No assertion on an empty list: a size column whose values are all empty, or records
  // that carry no size, come from the data, and data must not reach an assertion that fails the layout.
  if (!(hi > lo)) return sizes;
  for (const int32_t r : sizeRecords) {
    const double v = recordValues[static_cast<std::size_t>(r)];
    if (std::isnan(v)) continue;
    // With values 25 and 100, lo is 0 and hi is 100: 25 gives 5 * 30 / 10 = 15 and 100 gives 30.
    // With -100 and 300, the lower value gets 0 and the higher one 30.
    sizes[static_cast<std::size_t>(r)] = RoundHalfAway(std::sqrt(v - lo) * MaxCaseTokenSize / std::sqrt(hi - lo));
  }
  return sizes;
}

// Picks the cases to animate. Up to the sample size all of them are returned, whatever the
// selection; above it, cases of selected variations come first and others fill the slots left
// over. The pairs point into eventLog, which must outlive the sample and stay unchanged.
std::vector<std::pair<const TCase*, const TVariation*>> SampleAnimationCases(
    const TTableItemGraphLayout::TOutput& layout, const TMinedEventLog& eventLog, bool highlightedOnly) {
  std::vector<std::pair<const TCase*, const TVariation*>> sample;
  int64_t total = 0;
  for (const TVariation& v : eventLog.Variations) total += v.NumberOfCases;
  if (total <= static_cast<int64_t>(AnimationSampleSize)) {
    for (const TVariation& v : eventLog.Variations)
      for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, v)) sample.emplace_back(&c, &v);
    return sample;
  }
  // The slots exist from the start because the random replacement below writes by position. There
  // are more cases than slots here, so the two phases together fill them as long as NumberOfCases
  // agrees with the stored cases.
  sample.assign(AnimationSampleSize, {nullptr, nullptr});
  // Default-constructed, hence with a fixed seed: the same input gives the same sample on each
  // call instead of a new picture each time.
  std::mt19937 generator;
  std::uniform_int_distribution<int64_t> draw(0, 2147483647);
  // Separates the two phases: the first takes the cases this accepts, the second those it refuses,
  // so no case is visited by both.
  const auto inFirstPhase = [&](const TCase& c, const TVariation& v) {
    return layout.SelectedVariations.contains(v.VariationActivitiesIndex) &&
           (!highlightedOnly || (c.InSet & csHighlightReferenceSet) != 0);
  };
  int64_t c1 = 0;
  for (const TVariation& v : eventLog.Variations) {
    for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, v)) {
      if (!inFirstPhase(c, v)) continue;
      int64_t slot = c1;
      // The first 2000 cases fill the slots in order; later ones may replace an earlier one. At c1
      // = 4000 a draw of 9000 gives slot 1000, which is overwritten, while a draw of 7000 gives
      // 3000, which is outside the sample, so the case is dropped.
      if (c1 >= static_cast<int64_t>(AnimationSampleSize)) slot = draw(generator) % c1;
      if (slot < static_cast<int64_t>(AnimationSampleSize)) sample[static_cast<std::size_t>(slot)] = {&c, &v};
      ++c1;
    }
  }
  if (c1 >= static_cast<int64_t>(AnimationSampleSize)) return sample;
  // With c1 = 1500 the second phase has 500 places, slots 1500 to 1999, and leaves the first
  // phase's cases alone. c1 is below the sample size here, so room is at least 1.
  const int64_t room = static_cast<int64_t>(AnimationSampleSize) - c1;
  int64_t j = 0;
  for (const TVariation& v : eventLog.Variations) {
    for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, v)) {
      if (inFirstPhase(c, v)) continue;
      int64_t index = j;
      // The same replacement as above, limited to the remaining places. j is at least room, and so
      // at least 1, whenever it serves as divisor.
      if (j >= room) index = draw(generator) % j;
      if (index < room) sample[static_cast<std::size_t>(c1 + index)] = {&c, &v};
      ++j;
    }
  }
  return sample;
}

namespace {

// Fills the layout graph with the node boxes and the chosen edges' labels and pens.
class TLayoutInputBuilder {
 public:
  TLayoutInputBuilder(const TProcessGraphSettings& settings, const TTableItemMineProcess::TOutput& mined,
                      const TFilteredGraph& filtered, TTableItemGraphLayout::TOutput& output)
      : FSettings(settings), FMined(mined), FFiltered(filtered), FOut(output) {}

  // Expects the output's NodeInfos, start and end indexes, flags and case counts to be filled in.
  // The width range is found first because AddEdge computes pen widths from it.
  void Build(const std::vector<TGraphEdgeKey>& edges) {
    WidthRange(edges);
    TLayoutGraph& layout = FOut.ComputedLayout;
    const bool startEndNodes = FSettings.ShowStartEnd == pgseNodes;
    if (startEndNodes) {
      // Positions are left at 0 for the engine to set; start and end get square boxes and fixed
      // names in place of activity names.
      layout.Nodes()[FOut.StartNodeIndex] = {0, 0, StartEndBox, StartEndBox, "", "!!START_NODE!!"};
      layout.Nodes()[FOut.EndNodeIndex] = {0, 0, StartEndBox, StartEndBox, "", "!!END_NODE!!"};
    }
    for (const auto& [id, node] : FOut.NodeInfos) {
      // Without start and end as nodes they get no box here, but the key lists below are still
      // created for them.
      if (!FOut.IsStartOrEndNode(id)) {
        LU_ASSERT_REPORT(!layout.Nodes().contains(id), "!crtLayout->ComputedLayout.Nodes()->count(nodeIndex)",
                         __LINE__, "");
        layout.Nodes()[id] = {0, 0, NodeWidth(id, node.Name), NodeBoxHeight, "", node.Name};
      }
      // Indexing creates an empty list, so a node without edges has an entry too.
      layout.OutEdgeKeys[id];
      layout.InEdgeKeys[id];
    }
    // at() throws for a key the filtered graph does not hold, so the list passed in must be chosen
    // from VisibleEdges.
    for (const TGraphEdgeKey& key : edges) AddEdge(key, FFiltered.VisibleEdges.at(key));
  }

 private:
  double Metric(const TEdgeMetricResult& part, int32_t cases) const { return EdgeMetricValue(FMetric, part, cases); }

  // Finds the smallest and greatest metric value that PenWidth scales between. Just the edges
  // passed in count, so edges cut off by the limit do not compress the widths of the others.
  void WidthRange(const std::vector<TGraphEdgeKey>& edges) {
    FMetric = Concrete(FSettings.WidthMetricType, FMined.EdgeMetricType);
    // A percentage has a scale of its own, so the widths do not depend on which edges happen to be
    // present.
    if (FMetric == emCasePercentage) {
      FMin = 0;
      FMax = 100;
      return;
    }
    for (const TGraphEdgeKey& key : edges) {
      const TEdgeMetrics& e = FFiltered.VisibleEdges.at(key);
      const double all = Metric(e.Metrics, FOut.MetricCaseCount);
      FMin = std::min(FMin, all);
      FMax = std::max(FMax, all);
      // PenWidth may use the second value in these modes. Left out of the range, it could give a
      // share below 0 or above 1.
      if (FOut.IsCompare || FOut.IsHighlight) {
        const double second = Metric(e.SecondMetrics, FOut.NonHighlightedCaseCount);
        FMin = std::min(FMin, second);
        FMax = std::max(FMax, second);
      }
    }
  }

  double NodeWidth(int32_t id, const std::string& name) const {
    TNodeBoxOptions options;
    options.NodeBar = FSettings.ShowNodeBar;
    // Room for a second bar is needed when both sides are shown and the node is ctCompliant. The
    // conditions before the lookup keep it from running, and throwing, outside compare mode.
    options.SecondNodeBar =
        FSettings.ShowNodeBar && FOut.IsCompare && FSettings.ShowAB == pgabShowBoth &&
        CompareTypeOf(FFiltered.NodeCompareTypes, id) == ctCompliant;
    options.StartMarker = FOut.StartSet.contains(id) || FOut.NonHighlightedStartSet.contains(id);
    options.EndMarker = FOut.EndSet.contains(id) || FOut.NonHighlightedEndSet.contains(id);
    return LayoutNodeWidth(name, options);
  }

  // An edge ends up in one of three ways: left out, kept as a label among the edges below the
  // threshold, or added to the layout with label and pen.
  void AddEdge(const TGraphEdgeKey& key, const TEdgeMetrics& edge) {
    const bool startEndNodes = FSettings.ShowStartEnd == pgseNodes;
    // There is no box to attach these edges to in this mode; StartAndEndSets records the
    // activities concerned as markers instead.
    if (!startEndNodes && (key.first == FOut.StartNodeIndex || key.second == FOut.EndNodeIndex)) return;
    LU_ASSERT_REPORT(edge.Metrics.Weight > 0 || edge.SecondMetrics.Weight > 0,
                     "edgeMetrics.All.Weight > 0 || edgeMetrics.NonHighlighted.Weight > 0", __LINE__, "");
    // The later assignments take precedence. With weights 12 and 8 the label shows 12 as a rule, 8
    // for a highlight and 20 for a comparison.
    double value = edge.Metrics.Weight;
    if (FOut.IsHighlight) value = edge.SecondMetrics.Weight;
    if (FOut.IsCompare) value = edge.Metrics.Weight + edge.SecondMetrics.Weight;
    const std::string label = FloatToStrSep(value, 0, 15, ".", "");
    const auto threshold = static_cast<double>(FOut.WeightThreshold);
    // Both sides have to be below: with a threshold of 10, weights 4 and 12 keep the edge in the
    // layout.
    if (edge.Metrics.Weight < threshold && edge.SecondMetrics.Weight < threshold) {
      if (FSettings.ShowEdgesBelowThreshold) FOut.BelowThresholdEdgeLabels.emplace_back(key, label);
      return;
    }
    TLayoutEdge layoutEdge;
    layoutEdge.Label = label;
    layoutEdge.LabelValue = value;
    layoutEdge.EdgeWidth = PenWidth(key, edge);
    FOut.ComputedLayout.AddEdge(key, layoutEdge);
    // The edge is entered under its source and its target as well, and these lists must agree with
    // the edges of the layout.
    FOut.ComputedLayout.OutEdgeKeys[key.first].push_back(key);
    FOut.ComputedLayout.InEdgeKeys[key.second].push_back(key);
  }

  // Gives a width from 2 to 10 for metric values inside the range that WidthRange found.
  double PenWidth(const TGraphEdgeKey& key, const TEdgeMetrics& edge) const {
    const bool touchesEnds = FOut.IsStartOrEndNode(key.first) || FOut.IsStartOrEndNode(key.second);
    // For other metrics than these two, edges at the start or end take the thinnest pen instead of
    // being scaled.
    if (touchesEnds && FMetric != emFreq && FMetric != emCaseFreq) return 2;
    if (FOut.IsCompareRef && CompareTypeOf(FFiltered.EdgeCompareTypes, key) == ctMissing) return 2;
    // With a single edge or equal values there is no range to divide by; the share stays 1 and the
    // pen gets its full width of 10.
    double share = 1;
    if (FMax - FMin != 0) {
      const double all = Metric(edge.Metrics, FOut.MetricCaseCount);
      const double second = Metric(edge.SecondMetrics, FOut.NonHighlightedCaseCount);
      double a = all;
      if (FOut.IsCompare) {
        const TCompareType type = CompareTypeOf(FFiltered.EdgeCompareTypes, key);
        // A compliant edge takes the larger of its two values, an additional one the second, and
        // other types the first.
        a = type == ctCompliant ? std::max(all, second) : type == ctAdditional ? second : all;
      } else if (FOut.IsHighlight && !FOut.HighlightedEdges.contains(key)) {
        a = second;
      }
      share = (a - FMin) / (FMax - FMin);
    }
    // With a range from 10 to 110, a value of 60 has a share of 0.5 and gives 2 + 4 = 6.
    return 2 + RoundHalfAway(8 * share);
  }

  const TProcessGraphSettings& FSettings;
  const TTableItemMineProcess::TOutput& FMined;
  const TFilteredGraph& FFiltered;
  TTableItemGraphLayout::TOutput& FOut;
  TEdgeMetric FMetric = emFreq;
  double FMin = std::numeric_limits<double>::max();
  double FMax = std::numeric_limits<double>::lowest();
};

// Has to run before the other steps: they read the start and end indexes, the mode flags and the
// case counts from the output and not from the mining item.
void CopyFromMining(const TTableItemMineProcess::TOutput& mined, TTableItemGraphLayout::TOutput& out) {
  // These results become error flags in the output instead of exceptions, so the layout goes on
  // with what the mining delivered.
  if (mined.InitializationResult == marNotYetInitialized) out.Errors.Include(gleInitializationError);
  if (mined.InitializationResult == marActivityCap) out.Errors.Include(gleActivityCap);
  if (mined.InitializationResult == marWeightTreshold) out.Errors.Include(gleWeightTreshold);
  const TMinedEventLog& log = mined.Result;
  out.NoCases = log.Variations.empty();
  out.StartNodeIndex = mined.Graph.StartNodeInd;
  out.EndNodeIndex = mined.Graph.EndNodeInd;
  out.HasValidSizeAttribute = log.HasValidSizeAttr;
  out.HasProcessingTime = log.MinedCasesHasValidTimestampStart;
  out.NoDataMessage = log.NoDataError;
  out.IsCompare = mined.IsCompare();
  out.IsCompareRef = mined.IsCompareRef();
  out.IsHighlight = mined.IsHighlight();
  out.BaseCaseCount = log.NumberOfMinedCases;
  out.CaseCount = log.NumberOfCasesInFilter;
  // The case count by which metrics are related to cases depends on the mode, with highlight
  // taking precedence over the compare modes. It uses the flags assigned just above.
  out.MetricCaseCount = out.IsHighlight                       ? mined.NumberOfCountedCases
                        : out.IsCompare || out.IsCompareRef ? mined.NumberOfCompareCases
                                                            : out.BaseCaseCount;
  out.ActivitySliderSteps = log.ActivitySliderSteps;
  out.WeightThreshold = mined.WeightThreshold;
  out.NonHighlightedCaseCount = mined.NumberOfNonHighlightedCases;
  out.HighlightedCaseCount = mined.NumberOfCountedCases;
  out.BothCaseCount = mined.NumberOfProcessABCases;
  out.EdgeMetricType = mined.EdgeMetricType;
  out.ActivityToAnyDataRecord = log.ActivityToAnyDataRecord;
}

// Finds the activities to mark as start or end. Without start and end nodes they come from the
// mined edges; with a highlight, the sets are built from the cases instead, together with the
// highlighted nodes and edges.
void StartAndEndSets(const TTableItemMineProcess::TOutput& mined, const TProcessGraphSettings& settings,
                     TTableItemGraphLayout::TOutput& out) {
  if (settings.ShowStartEnd != pgseNodes) {
    // Runs over the whole mined graph, so an activity is marked even if the slider hides its edge
    // to the start or end.
    for (const auto& [key, edge] : mined.Graph.EdgeMetrics) {
      if (key.first == out.StartNodeIndex) out.StartSet.insert(key.second);
      if (key.second == out.EndNodeIndex) out.EndSet.insert(key.first);
    }
  }
  if (!out.IsHighlight) return;
  // The sets from the edges cover highlighted and other cases alike; here they are to hold the
  // highlighted ones alone.
  out.StartSet.clear();
  out.EndSet.clear();
  const TMinedEventLog& log = mined.Result;
  for (const TVariation& v : log.Variations) {
    const std::span<const int32_t> acts = ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex);
    // front() and back() need at least one activity.
    if (acts.empty()) continue;
    for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
      if ((c.InSet & csHighlightReferenceSet) == 0) {
        out.NonHighlightedStartSet.insert(acts.front());
        out.NonHighlightedEndSet.insert(acts.back());
        continue;
      }
      out.StartSet.insert(acts.front());
      out.EndSet.insert(acts.back());
      // The start, the activities and the end take the same way through the log's mapping, so that
      // node and edge keys use one numbering.
      int32_t previous = log.ToActivityIndex(log.ToMappedIndex(out.StartNodeIndex));
      out.HighlightedNodes.insert(previous);
      // Walks the path one node at a time. If the mapping leaves them unchanged, activities 3 and
      // 5 give the edges start to 3, 3 to 5 and 5 to end.
      const auto step = [&](int32_t activity) {
        const int32_t node = log.ToActivityIndex(log.ToMappedIndex(activity));
        out.HighlightedNodes.insert(node);
        out.HighlightedEdges.emplace(previous, node);
        previous = node;
      };
      for (const int32_t a : acts) step(a);
      step(out.EndNodeIndex);
      // The cases of a variation share one sequence of activities, so another highlighted case
      // would add the same nodes and edges again.
      break;
    }
  }
}

}  // namespace

// Applies the selections to the finished graph: display types, shown variations, the number of
// selected cases and the selection metrics. Without an active selection, all elements get the
// default type and all variations count as selected. It needs NodeInfos, EdgeInfos and the compare
// flags in the output, and selectors that belong to the same maps.
void TTableItemGraphLayout::ApplySelections(const TMinedEventLog& eventLog, const TMinedGraph& graph,
                                            const TGraphMetricsInput& metrics, TPGraphShowAB showAB,
                                            const TSelectionMaps& maps, const TProcessSelectors& selectors,
                                            TOutput& out) {
  const bool active = maps.Active();
  std::vector<int32_t> selected;
  if (active) {
    for (auto& [id, node] : out.NodeInfos) {
      // Elements start as unavailable and are raised from there: by a selection of their own, or
      // below by lying on the path of a selected variation.
      node.DisplayType = dtUnavailable;
      const auto it = maps.Nodes.find(id);
      if (it == maps.Nodes.end()) continue;
      const TNodeSelection& selection = it->second;
      const auto any = [&](int32_t value) { return std::find(selection.begin(), selection.end(), value) != selection.end(); };
      // A node holds several selection values at once; an inverted selection among them outweighs
      // a plain one.
      if (any(slnInvertedSelected)) {
        node.DisplayType = dtInvertedSelected;
      } else if (any(slnSelected)) {
        node.DisplayType = dtSelected;
      }
    }
    for (auto& [key, edge] : out.EdgeInfos) {
      edge.DisplayType = dtUnavailable;
      const auto it = maps.Edges.find(key);
      if (it != maps.Edges.end()) edge.DisplayType = it->second == esInvertedSelected ? dtInvertedSelected : dtSelected;
    }
    for (std::size_t vi = 0; vi < eventLog.Variations.size(); ++vi) {
      const TVariation& v = eventLog.Variations[vi];
      const std::span<const TCase> cases = CasesOfVariation(eventLog.AllVariationCases, v);
      const auto acts = ActivitiesOfVariation(eventLog.VariationActivities, v.VariationActivitiesIndex);
      // The first case answers for the whole variation, so the filters are asked once per
      // variation and not once per case.
      if (cases.empty() || !selectors.AcceptsCase(cases.front().CaseId)) continue;
      // The cases alone are not enough: the sequence of activities also has to satisfy the
      // selected edges.
      if (!HoldsEdgeSelections(acts, maps.Edges)) continue;
      selected.push_back(static_cast<int32_t>(vi));
      // The path of a selected variation stays visible beside the chosen elements.
      int32_t previous = out.StartNodeIndex;
      const auto step = [&](int32_t node) {
        // Raises unavailable elements only, so that selected and inverted ones keep their type.
        // Elements the slider hides are not found and are passed over.
        if (const auto n = out.NodeInfos.find(node); n != out.NodeInfos.end() && n->second.DisplayType == dtUnavailable) {
          n->second.DisplayType = dtAvailable;
        }
        // No edge leads into the start node, and previous already holds it.
        if (node == out.StartNodeIndex) return;
        if (const auto e = out.EdgeInfos.find({previous, node});
            e != out.EdgeInfos.end() && e->second.DisplayType == dtUnavailable) {
          e->second.DisplayType = dtAvailable;
        }
        previous = node;
      };
      step(out.StartNodeIndex);
      for (const int32_t a : acts) step(a);
      step(out.EndNodeIndex);
    }
  } else {
    for (auto& [id, node] : out.NodeInfos) node.DisplayType = dtDefault;
    for (auto& [key, edge] : out.EdgeInfos) edge.DisplayType = dtDefault;
    selected.resize(eventLog.Variations.size());
    for (std::size_t vi = 0; vi < selected.size(); ++vi) selected[vi] = static_cast<int32_t>(vi);
  }

  int32_t selectedCases = 0;
  // Takes the stored indexes out so that new ones can be appended cheaply; AdoptVariations
  // restores the order afterwards. Variations already in the set are kept.
  TVariationIndexSet::sequence_type shown = out.SelectedVariations.extract_sequence();
  shown.reserve(shown.size() + selected.size());
  for (const int32_t vi : selected) {
    const TVariation& v = eventLog.Variations[static_cast<std::size_t>(vi)];
    // Two numberings meet here: selected holds positions in eventLog.Variations, while the
    // output's set holds VariationActivitiesIndex values, which SampleAnimationCases looks up.
    shown.push_back(v.VariationActivitiesIndex);
    // Outside the compare modes a variation counts with all its cases; otherwise the cases have to
    // be looked at one by one for the set they belong to.
    if (!out.IsCompare && !out.IsCompareRef) {
      selectedCases += static_cast<int32_t>(v.NumberOfCases);
      continue;
    }
    for (const TCase& c : CasesOfVariation(eventLog.AllVariationCases, v)) {
      if (out.IsCompareRef) {
        selectedCases += (c.InSet & csHighlightReferenceSet) != 0;
      } else {
        // A case in both sets counts once. With pgabShowA, b is false throughout, so a case found
        // in B alone adds nothing.
        const bool a = showAB != pgabShowB && (c.InSet & csProcessASet) != 0;
        const bool b = showAB != pgabShowA && (c.InSet & csProcessBSet) != 0;
        selectedCases += a || b;
      }
    }
  }
  AdoptVariations(out.SelectedVariations, std::move(shown));
  out.SelectedCaseCount = selectedCases;
  out.NodeSelections = maps.Nodes;
  out.EdgeSelections = maps.Edges;

  // Without a selection the selection metrics are the full set in every colour mode: the metric
  // computation itself only copies Metrics then, whatever the case count, and NodeInfos and
  // EdgeInfos hold the mined graph's Metrics unchanged. Copying here spares reading the event
  // log's attributes, which the mining item already depends on.
  if (!active) {
    for (auto& [id, node] : out.NodeInfos) node.SelectedMetrics = node.Metrics;
    for (auto& [key, edge] : out.EdgeInfos) edge.SelectedMetrics = edge.Metrics;
    return;
  }
  // Over the whole mined graph: a selected variation may pass elements that the slider hides.
  TMinedGraph selection = graph;
  // Works on a copy of the input with the selection filled in; the positions and the case count
  // must describe the same variations.
  TGraphMetricsInput input = metrics;
  input.Mode = mmtSelection;
  input.HasSelection = true;
  input.SelectedVariations = selected;
  input.NumberOfSelectedCases = selectedCases;
  ComputeMinedGraphMetrics(eventLog, input, selection, nullptr);
  for (auto& [id, node] : out.NodeInfos) {
    // Copies back for the shown nodes alone; a node that is not found keeps the selection metrics
    // it had.
    if (const auto it = selection.GraphNodes.find(id); it != selection.GraphNodes.end()) {
      node.SelectedMetrics = it->second.SelectedMetrics;
    }
  }
  for (auto& [key, edge] : out.EdgeInfos) {
    if (const auto it = selection.EdgeMetrics.find(key); it != selection.EdgeMetrics.end()) {
      edge.SelectedMetrics = it->second.SelectedMetrics;
    }
  }
}

TNodeSelection TTableItemGraphLayout::TOutput::NodeSelectionOf(int32_t node) const {
  // A node without an entry is the same as one with no selection in its three places, so callers
  // need not tell the two apart.
  const auto it = NodeSelections.find(node);
  return it == NodeSelections.end() ? TNodeSelection{slnNone, slnNone, slnNone} : it->second;
}

// Reads the current state of the process filters and turns it into selections of nodes and edges.
// As a side effect it leaves the selectors in FSelectors, which InitializeImpl then hands to
// ApplySelections.
TSelectionMaps TTableItemGraphLayout::BuildSelectionMaps(const TProcessGraphSettings& graph,
                                                         bool isActiveDashboardItem,
                                                         const TDependencyCallback& callback) {
  // Cleared before the early return, so that selectors of an earlier run cannot be combined with
  // empty maps.
  FSelectors = TProcessSelectors();
  if (TypedSettings().RenderPolyLines || graph.EventLogSettings.CaseId.UID.empty()) return {};
  // The item itself is not used here; the lookup makes sure that the configured case attribute can
  // be found.
  if (!GetDependencyItem(graph.EventLogSettings.CaseId.UID, loSearchCurrentTableAndGlobals)) {
    throw lu::exception("optional dependency not found");
  }
  TTableItem* activity = graph.EventLogSettings.Activity.UID.empty()
                             ? nullptr
                             : GetDependencyItem(graph.EventLogSettings.Activity.UID, loSearchCurrentTableAndGlobals);
  // An activity text the attribute does not hold (any more) selects no node.
  const auto node = [&](const std::string& text) {
    // -1 stands for no node: no activity attribute, the text that means no selection, or a text
    // the attribute does not hold.
    return activity && text != ProcessFilterNoSelection ? activity->StringToValueIndexExact(text) : -1;
  };
  std::vector<std::pair<int32_t, TUID>> pairs;
  for (const auto& [kind, uid] : TypedSettings().SelectionFilters) pairs.emplace_back(kind.ToInt(), uid);
  const TProcessSelectionFilters filters =
      TProcessSelectionFilters::FromPairs(*lu::assert_not_null(Table()), pairs, callback);
  const auto selectorOf = [&](TFilterProcess& filter, TProcessSelectionFilterKind kind) {
    const TProcessFilterState state = filter.CurrentState();
    TProcessSelector selector;
    // The filter's selected cases, read once per variation while this item computes.
    if (filter.HasAnySelectedValue(callback)) {
      // The lambda captures a bare pointer to the filter item's output, so the selector may be
      // used only while that output exists.
      const TSelectedValueIndexesProcess::TOutput* cases = filter.SelectedValueIndexes(callback)->TypedInitializedOutput();
      selector.AcceptsCase = [cases](int32_t caseId) { return cases->IsSelected(caseId); };
    }
    if (kind == psfkEdgeSelector) {
      // Either end may be -1 if its text matches no activity; the pair is stored all the same.
      selector.Edge = {node(state.Activity1), node(state.Activity2)};
      selector.Inverted = state.Not;
    } else if (kind == psfkActivityOrSelector || kind == psfkActivityAndSelector || kind == psfkActivityNotSelector) {
      for (const std::string& text : state.Activities)
        if (const int32_t n = node(text); n >= 0) selector.SelectedNodes.push_back(n);
    } else if (const int32_t n = node(state.Activity2); n >= 0) {
      // The remaining kinds name one activity, taken from Activity2, and count as a selection once
      // that activity is known.
      selector.SelectedNodes.push_back(n);
      selector.HasSelection = true;
    }
    return selector;
  };
  // Kinds below psfkEdgeSelector have one slot each, while several edge selectors can apply at
  // once and are therefore collected in a list.
  for (int32_t kind = 0; kind < psfkEdgeSelector; ++kind) {
    const auto typed = TProcessSelectionFilterKind::FromInt(kind);
    if (TFilterProcess* filter = filters.Slot(typed)) FSelectors.ByKind[static_cast<std::size_t>(kind)] = selectorOf(*filter, typed);
  }
  for (TFilterProcess* filter : filters.DirectlyFollowed) FSelectors.EdgeSelectors.push_back(selectorOf(*filter, psfkEdgeSelector));
  return SelectionMapsOf(FSelectors, isActiveDashboardItem);
}

// Fills the output in stages that build on one another. Missing graph items or an unknown layout
// type end it with an exception; a failing engine merely adds an error, and the selections are
// still applied.
void TTableItemGraphLayout::InitializeImpl() {
  IModelSettings* app = Table() ? Table()->ModelSettings() : nullptr;
  LU_ASSERT_REPORT(app, "app", __LINE__, "");
  SetComputedDisplaySettings(app->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  const TSettings& settings = TypedSettings();
  const TProcessGraphSettings& graph = settings.GraphSettings;
  TOutput& out = *TypedEditableOutput();

  auto* filteredItem = dynamic_cast<TTableItemComplexityFilteredGraph*>(
      GetDependencyItem(settings.ComplexityFilteredGraphTableItemUUID, loSearchAllTables));
  // A missing item and an item of another type both give null here.
  if (!filteredItem) throw lu::exception("graph layout requires hidden edges");
  const TFilteredGraph& filtered = *filteredItem->TypedInitializedOutput();
  auto* mineItem =
      dynamic_cast<TTableItemMineProcess*>(GetDependencyItem(settings.MineProcessTableItemUUID, loSearchAllTables));
  if (!mineItem) throw lu::exception("graph layout requires mine process");
  const TTableItemMineProcess::TOutput& mined = *mineItem->TypedInitializedOutput();

  CopyFromMining(mined, out);
  std::unique_ptr<TGraphLayoutEngineBase> engine;
  // The engine is chosen early, so that a layout type without one fails before the costly steps
  // begin.
  if (graph.GraphLayout == pglVertical || graph.GraphLayout == pglHorizontal) {
    engine = std::make_unique<TGraphLayoutStable>();
  } else if (graph.GraphLayout == pglCircular) {
    engine = std::make_unique<TGraphLayoutDot>();
  } else {
    throw lu::exception("No layout engine available");
  }
  // Needs the indexes and the highlight flag that CopyFromMining has just written.
  StartAndEndSets(mined, graph, out);
  const TSelectionMaps selectionMaps =
      BuildSelectionMaps(graph, settings.IsActiveDashboardItem, RegisterDependencyCallback());

  // Tells apart an attribute that is not configured, which gives null, from one that is configured
  // but cannot be found, which is an error.
  const auto optional = [this](const TTableItemRef& ref) -> TTableItem* {
    if (ref.UID.empty()) return nullptr;
    TTableItem* item = GetDependencyItem(ref.UID, loSearchCurrentTableAndGlobals);
    if (!item) throw lu::exception("optional dependency not found");
    return item;
  };
  if (TTableItem* size = optional(graph.EventLogSettings.Size)) {
    const TEdgeMetric m = mined.EdgeMetricType;
    const bool custom = m == emSumCustom || m == emMinCustom || m == emAvgCustom || m == emMaxCustom ||
                        m == emMedianCustom;
    // Token sizes matter for the custom metrics and need numbers. In other cases EllipseSizes
    // stays empty.
    if (mined.Result.HasValidSizeAttr && custom && size->DataType() != adtString) {
      std::vector<double> values(static_cast<std::size_t>(Table()->DataCount()));
      // Indexed by table record, as EllipseSizesOf expects; the mined records then select which of
      // these values take part in the scaling.
      for (std::size_t r = 0; r < values.size(); ++r) values[r] = size->NumericValueOfRecord(static_cast<int32_t>(r));
      const std::span<const int32_t> records = mined.Result.AllSortedRecords();
      out.EllipseSizes = EllipseSizesOf(values, {records.begin(), records.end()}, Table()->DataCount());
    }
  }
  out.ComputedLayout.StartNode = out.StartNodeIndex;
  out.ComputedLayout.EndNode = out.EndNodeIndex;
  if (graph.GraphLayout != pglCircular) {
    TTableItemOverallGraphConstraints* constraints = GetOverallGraphConstraintsItem(*Table(), graph.EventLogSettings);
    // The constraints item is obtained directly and not through GetDependencyItem, so the
    // dependency is registered by hand.
    RegisterDependency(constraints->UID());
    // Has to be done before the two reads below, which copy the item's results into the layout.
    constraints->EnsureInitializedFrom(*mineItem);
    out.ComputedLayout.ConstraintRanks = constraints->FSequences;
    out.ComputedLayout.Constraints = constraints->FConstraints;
  }
  TTableItem* activity = optional(graph.EventLogSettings.Activity);
  TTableItem* caseId = optional(graph.EventLogSettings.CaseId);
  TTableItem* timestamp = optional(graph.EventLogSettings.Timestamp);
  // Without activity, case or timestamp there is no graph to draw; the output keeps its counts and
  // flags but has no nodes or edges.
  if (!activity || !caseId || !timestamp) return;

  // Takes all mined edges, including those the slider hides; the layout itself gets its edges from
  // the filtered graph further down.
  out.EdgeInfos = mined.Graph.EdgeMetrics;
  // An empty list of visible nodes means no restriction, so the mined nodes are taken over as a
  // whole.
  if (filtered.VisibleNodes.empty() || filtered.VisibleNodes.size() == mined.Graph.GraphNodes.size()) {
    out.NodeInfos = mined.Graph.GraphNodes;
  } else {
    for (const int32_t id : filtered.VisibleNodes) {
      const auto it = mined.Graph.GraphNodes.find(id);
      LU_ASSERT_REPORT(it != mined.Graph.GraphNodes.end(), "Object is nullptr", __LINE__, "");
      out.NodeInfos.emplace(id, it->second);
    }
  }
  // True as well for a graph without nodes. In these cases there are no activities to lay out, so
  // no boxes or edges are built.
  const bool onlyEnds = out.NodeInfos.size() <= 2 &&
                        std::all_of(out.NodeInfos.begin(), out.NodeInfos.end(),
                                    [&](const auto& entry) { return out.IsStartOrEndNode(entry.first); });
  if (!onlyEnds) {
    const std::size_t limit = graph.GraphLayout == pglCircular ? CircularEdgeLimit : EdgeLimit;
    // Reports the excess but does not stop: with 900 edges and a limit of 800, the 800 heaviest
    // are laid out and the error is set beside them.
    if (filtered.VisibleEdges.size() > limit) out.Errors.Include(gleTooManyEdges);
    TLayoutInputBuilder(graph, mined, filtered, out).Build(ChooseLayoutEdges(filtered.VisibleEdges, limit));
  }
  TGraphLayoutOptions options;
  options.RenderPolyLines = settings.RenderPolyLines;
  options.StartEndAsNodes = graph.ShowStartEnd == pgseNodes;
  options.GraphLayout = static_cast<TPGraphLayout>(graph.GraphLayout);
  options.ConstrainEdges = graph.ConstrainEdges;
  options.ExtraDotOptions = graph.ExtraDotOptions;
  options.EdgeLabelsShown = graph.ShowEdgeLabels != 2;
  try {
    // Works in place: the engine receives the boxes and edges built above and puts the geometry
    // into the same object.
    engine->Layout(out.ComputedLayout, options);
  } catch (const std::exception& e) {
    // Every failure of the engine, a broken invariant included, leaves the graph without geometry;
    // the selections below are applied all the same.
    Log(std::string("Info: Graph layout failed: ") + e.what() + ".");
    out.Errors.Include(gleDotError);
  }
  if (graph.EventLogSettings.CaseId.UID.empty()) return;
  TGraphMetricsInput metrics;
  // The metric settings follow the graph, but the colour mode and edge metric are those the mining
  // actually used, so that selection values match the mined ones.
  metrics.Settings = graph.MetricSettings();
  metrics.Settings.EdgeHintExtensive = graph.EdgeHintType == pgehExtensive;
  metrics.Settings.NodeHintExtensive = graph.NodeHintType == pgnhExtensive;
  metrics.ColorMode = mined.ColorMode;
  metrics.EdgeMetric = mined.EdgeMetricType;
  // Only selection metrics read the attributes' numbers.
  std::optional<TEventLogTable> log;
  if (selectionMaps.Active()) {
    // Declared outside the block so that the event log still exists while ApplySelections uses the
    // values. The callback registers the attributes it reads as dependencies of this item.
    log.emplace(*Table(), graph.EventLogSettings, [this](const TUID& uid) { RegisterDependency(uid); });
    metrics.Values = log->NumericValues();
  }
  // Receives the mined graph and not the filtered one, because selected variations may run through
  // hidden elements.
  ApplySelections(mined.Result, mined.Graph, metrics, graph.ShowAB, selectionMaps, FSelectors, out);
}

// Gathers what the layout depends on into settings of its own, which the item then owns. The UIDs
// refer to the mining and filtered-graph items, which InitializeImpl looks up again.
TTableItemGraphLayout* GetGraphLayoutItem(TTable& table, const TUID& mineProcessItem, const TUID& filteredGraphItem,
                                          bool isActiveDashboardItem, bool renderPolyLines,
                                          const TProcessGraphSettings& settings,
                                          const std::vector<std::pair<TProcessSelectionFilterKind, TUID>>& filters) {
  auto own = std::make_unique<TTableItemGraphLayout::TSettings>();
  own->MineProcessTableItemUUID = mineProcessItem;
  own->ComplexityFilteredGraphTableItemUUID = filteredGraphItem;
  own->IsActiveDashboardItem = isActiveDashboardItem;
  own->RenderPolyLines = renderPolyLines;
  own->GraphSettings.Assign(settings);
  // Set after Assign, so that the caller's slider state is the one that stands.
  own->GraphSettings.SliderState = settings.SliderState;
  own->SelectionFilters = filters;
  return AddCacheableTemporaryItem<TTableItemGraphLayout>(table, "TableItemGraphLayout", taGraphLayout, aaPrivate,
                                                          std::move(own));
}

}  // namespace DudizezAzevoz
