/*
 * Turns mined cases into the JSON from which the process graph is animated. CreateCasesJson
 * describes the cases themselves; CreateEventTimestampsJson passes each case to TTimestampWriter,
 * which makes timed segments from pairs of consecutive records and gathers the time range. Both
 * apply PassesCaseFilter, so a case it rejects appears in neither result. With
 * AnimationsStartAtSameTime the times count from each case's start, otherwise they are the
 * records' own times.
 */
#include "processmining/UAnimationJson.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"

#include <algorithm>
#include <limits>

namespace DudizezAzevoz {

namespace {

constexpr int32_t EmptyValueIndex = -2;
constexpr double DefaultEllipseSize = 20.0;

// The two modes are tested independently: comparing drops a case that is in neither process, and a
// reference drops a case that was pulled in as an extra.
bool PassesCaseFilter(const TAnimationJsonInput& in, const TCase& c) {
  if (in.HasColorModeCompare && (c.InSet & (csProcessASet | csProcessBSet)) == 0) return false;
  if (in.HasColorModeReference && (c.InSet & csExtraPulledIn) != 0) return false;
  return true;
}

// Without a set of shown variations no variation counts as shown.
bool IsShown(const TAnimationJsonInput& in, const TVariation& v) {
  return in.ShownVariations && in.ShownVariations->count(v.VariationActivitiesIndex) != 0;
}

// 0 in both processes, 1 only in A, 2 in neither, 3 only in B.
int32_t CompareGroup(int32_t inSet) {
  const bool a = (inSet & csProcessASet) != 0;
  const bool b = (inSet & csProcessBSet) != 0;
  if (a && b) return 0;
  if (a) return 1;
  return b ? 3 : 2;
}

// The key must be a node of the graph; the assertion guards the dereference of the iterator.
const std::string& NodeName(const TMinedGraph& graph, int32_t key) {
  const auto it = graph.GraphNodes.find(key);
  LU_ASSERT_REPORT(it != graph.GraphNodes.end(), "Object is nullptr", __LINE__, "");
  return it->second.Name;
}

// The time range of the animation; starts empty, so that a range nothing widened is recognisable.
struct TTimeRange {
  double Min = std::numeric_limits<double>::max();
  double Max = 0;
  void Widen(double t) {
    Min = std::min(Min, t);
    Max = std::max(Max, t);
  }
};

// One stretch of a case's way through the graph. InActivity marks time spent inside an activity,
// where Tail equals Head; the flag is needed because an edge from an activity to itself has equal
// ends too.
struct TSegment {
  int32_t Tail, Head;
  double TailTime, HeadTime;
  bool InActivity;
};

// Range grows as a side effect of the calls, so it is read only after the last case was written.
// It keeps a reference to the input, which must outlive the writer.
class TTimestampWriter {
 public:
  explicit TTimestampWriter(const TAnimationJsonInput& in) : In(in) {}

  // Over every case of the shown variations, animated or not.
  void AbsoluteRange() {
    const TMinedEventLog& log = *In.EventLog;
    for (const TVariation& v : log.Variations) {
      // A variation of length 0 has no first or last record to read below.
      if (!IsShown(In, v) || v.CaseLength <= 0) continue;
      for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
        if (!PassesCaseFilter(In, c)) continue;
        const std::span<const int32_t> records = log.RecordsOfCase(c, v.CaseLength);
        // Takes the first and last record as the case's time limits, which relies on the records
        // of a case being in time order.
        Range.Min = std::min(Range.Min, In.TimeOfRecord(records.front()));
        Range.Max = std::max(Range.Max, In.TimeOfRecord(records.back()));
      }
    }
  }

  // The segments of one case; nothing for a transition that is not an edge of the mined graph.
  TJSONArray CaseSegments(const TCase& c, const TVariation& v) {
    const std::span<const int32_t> records = In.EventLog->RecordsOfCase(c, v.CaseLength);
    // Reads the first record, so the case must not be empty; the caller passes only cases of at
    // least two records.
    const double caseStart = In.HasValidTimestampStart ? StartTime(records.front()) : In.TimeOfRecord(records.front());
    const double offset = In.AnimationsStartAtSameTime ? caseStart : 0;
    TJSONArray segments;
    for (std::size_t i = 1; i < records.size(); ++i) {
      const int32_t p = records[i - 1];
      const int32_t cur = records[i];
      const int32_t tail = In.ActivityOfRecord(p);
      const int32_t head = In.ActivityOfRecord(cur);
      if (In.Graph->EdgeMetrics.count({tail, head}) == 0) continue;
      const double tsC = In.TimeOfRecord(cur) - offset;
      const double tsP = In.TimeOfRecord(p) - offset;
      // Relative times are known only here, once the offset is subtracted. For absolute times the
      // range comes from AbsoluteRange().
      if (In.AnimationsStartAtSameTime) {
        Range.Widen(tsC);
        Range.Widen(tsP);
      }
      if (In.HasValidTimestampStart) {
        const double stC = StartTime(cur) - offset;
        const double stP = StartTime(p) - offset;
        if (In.AnimationsStartAtSameTime) {
          Range.Widen(stC);
          Range.Widen(stP);
        }
        // With start times a transition gives two segments: the stay in the earlier activity, then
        // the way to the next. An event from 10 to 15 followed by one that starts at 20 gives 10
        // to 15 inside and 15 to 20 on the edge; with an offset of 10 these become 0 to 5 and 5 to
        // 10.
        segments.AddObject(Segment({tail, tail, stP, tsP, true}, cur, p));
        segments.AddObject(Segment({tail, head, tsP, stC, false}, cur, p));
      } else {
        segments.AddObject(Segment({tail, head, tsP, tsC, false}, cur, p));
      }
    }
    return segments;
  }

  TTimeRange Range;

 private:
  // The start time of an event: its start value, or its time when the start value is empty.
  double StartTime(int32_t record) const {
    // A missing reader counts as an empty start value, so the event's time is used.
    const int32_t valueIndex = In.StartValueIndexOfRecord ? In.StartValueIndexOfRecord(record) : EmptyValueIndex;
    return valueIndex == EmptyValueIndex ? In.TimeOfRecord(record) : In.StartValue(valueIndex);
  }

  TJSONObject Segment(const TSegment& s, int32_t record, int32_t earlier) const {
    TJSONObject o;
    o.Add("tail", NodeName(*In.Graph, s.Tail));
    o.Add("head", NodeName(*In.Graph, s.Head));
    o.Add("tailts", s.TailTime);
    o.Add("headts", s.HeadTime);
    o.Add("dr", record);
    if (In.EllipseSizes && !In.EllipseSizes->empty()) {
      // A negative record becomes a huge unsigned number in the cast and fails this test too.
      LU_ASSERT_REPORT(static_cast<std::size_t>(record) < In.EllipseSizes->size(), "record < EllipseSizes.size()",
                       __LINE__, "");
      o.Add("ellipsesize", (*In.EllipseSizes)[static_cast<std::size_t>(record)]);
    }
    if (s.InActivity) o.Add("isInActivity", true);
    if (In.HasValidSizeAttr && In.FormattedSize) o.Add("formattedSize", In.FormattedSize(record));
    // The colour comes from the earlier record of the pair, while size, hint text of the size and
    // "dr" come from the later one.
    if (In.CaseColour) o.AddColor("casecolor", In.CaseColour(earlier));
    return o;
  }

  const TAnimationJsonInput& In;
};

}  // namespace

void CreateCasesJson(const TAnimationJsonInput& in, TJSONObject& graph, const TAnimationCases& cases) {
  TJSONObject visible, strings, membership;
  const bool compare = in.GraphColorMode == pgcmCompare;
  for (const auto& [c, v] : cases) {
    if (!c || !v || !PassesCaseFilter(in, *c)) continue;
    const std::string key = std::to_string(c->CaseId);
    // A case that is not shown keeps its entry, with false. When highlighting, a case must also
    // belong to the reference set to be true.
    visible.Add(key, IsShown(in, *v) && (!in.HasColorModeHighlight || (c->InSet & csHighlightReferenceSet) != 0));
    strings.Add(key, in.CaseText(c->CaseId));
    if (compare) membership.Add(key, CompareGroup(c->InSet));
  }
  if (in.EllipseHint) {
    TJSONObject hints;
    for (const auto& [c, v] : cases) {
      // Hints are keyed by record rather than by case, and are limited to shown variations.
      if (!c || !v || !PassesCaseFilter(in, *c) || !IsShown(in, *v)) continue;
      for (const int32_t record : in.EventLog->RecordsOfCase(*c, v->CaseLength))
        hints.Add(std::to_string(record), in.EllipseHint(record));
    }
    graph.AddObject("EllipseHints", hints);
  }
  if (compare) graph.AddObject("CaseSetMembership", membership);
  graph.AddObject("CaseVisible", visible);
  graph.AddObject("CaseStrings", strings);
  graph.Add("CaseNum", in.NumberOfCasesInFilter);
}

void CreateEventTimestampsJson(const TAnimationJsonInput& in, TJSONObject& graph, const TAnimationCases& cases) {
  TTimestampWriter writer(in);
  if (!in.AnimationsStartAtSameTime) writer.AbsoluteRange();
  TJSONObject timestamps;
  for (const auto& [c, v] : cases) {
    // A case with fewer than two records has no transition and so no segment.
    if (!c || !v || v->CaseLength < 2 || !PassesCaseFilter(in, *c)) continue;
    timestamps.AddArray(std::to_string(c->CaseId), writer.CaseSegments(*c, *v));
  }
  TTimeRange range = writer.Range;
  // Only a reply without any case's timestamps has the empty range; segments that widened nothing
  // leave the range as it started (the largest double, and 0).
  if (timestamps.IsEmpty()) range = {0, 0};
  if (!timestamps.IsEmpty()) graph.AddObject("EventTimestamps", timestamps);
  graph.Add("MinTime", range.Min);
  graph.Add("MaxTime", range.Max);
  // One size for the whole graph, written just when the segments carry no "ellipsesize" of their
  // own.
  if (!in.EllipseSizes || in.EllipseSizes->empty()) graph.Add("EllipseSize", DefaultEllipseSize);
}

}  // namespace DudizezAzevoz
