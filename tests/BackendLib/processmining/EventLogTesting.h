/*
 * Turns short lists of rows into the column data the miner reads, runs the miner, and prints its
 * results as compact strings that a test can compare in one line. A test builds rows directly or
 * from activity sequences, wraps them in a log, mines it, and passes the mined log or the graph to
 * one of the text functions. Activities are plain indexes printed as letters throughout, so
 * expected texts stay readable.
 */
#pragma once

// Small event logs written as rows, and texts of what the miner made of them, for exact checks.

#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"
#include "processmining/UMinerDirectlyFollows.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace lumora_test {

using namespace DudizezAzevoz;

// "no value": the optional column is not configured.
inline constexpr int32_t NoValue = -100;

// One record: value indexes of case, activity (0 = "A"), timestamp, and optionally start and size;
// the filter and selection bytes and the set memberships.
struct TRow {
  int32_t Case;
  int32_t Activity;
  int32_t Time;
  // While every row leaves this at NoValue the log has no start column at all; one row that sets
  // it adds the column for all rows. Size works the same way.
  int32_t Start = NoValue;
  int32_t Size = NoValue;
  int16_t Filtered = 0;
  uint8_t Selected = 1;
  uint8_t Highlight = 0;
  uint8_t InA = 0;
  uint8_t InB = 0;

  TRow(int32_t caseId, int32_t activity, int32_t time) : Case(caseId), Activity(activity), Time(time) {}
  // Like the other modifiers, returns a changed copy, so calls can be chained and the original row
  // stays as it was: TRow(0, 1, 6).StartAt(4) is B in case 0, from 4 to 6.
  TRow StartAt(int32_t v) const { return With(&TRow::Start, v); }
  TRow SizeOf(int32_t v) const { return With(&TRow::Size, v); }
  TRow Filter(int16_t v) const { return With(&TRow::Filtered, v); }
  TRow Unselected() const { return With(&TRow::Selected, uint8_t{0}); }
  TRow Highlighted() const { return With(&TRow::Highlight, uint8_t{1}); }
  TRow InProcessA() const { return With(&TRow::InA, uint8_t{1}); }
  TRow InProcessB() const { return With(&TRow::InB, uint8_t{1}); }

 private:
  // The member pointer and the value must deduce the same T, which is why the callers pass
  // uint8_t{1} and not a plain 1.
  template <typename T>
  TRow With(T TRow::*field, T v) const {
    TRow r = *this;
    r.*field = v;
    return r;
  }
};

// The columns of a log of rows, value counts one past the highest value index.
struct TTestLog {
  std::vector<int32_t> Cases, Activities, Times, Starts, Sizes;
  std::vector<int16_t> Filtered;
  std::vector<uint8_t> Selected, SelectionFiltered;
  std::vector<double> Highlight, InA, InB;
  int32_t ActivityCount = 0;
  int32_t TimeCount = 0;
  int32_t SizeCount = 0;
  int32_t CaseCount = 0;
  bool HasStart = false;
  bool HasSize = false;

  // The activity count passed in is a lower bound: with 5 given and C (index 2) as the highest
  // activity used, the count stays 5, leaving two activities without records.
  explicit TTestLog(const std::vector<TRow>& rows, int32_t activityCount = 0) : ActivityCount(activityCount) {
    for (const TRow& r : rows) {
      Cases.push_back(r.Case);
      Activities.push_back(r.Activity);
      Times.push_back(r.Time);
      HasStart = HasStart || r.Start != NoValue;
      HasSize = HasSize || r.Size != NoValue;
      // A row without a start in a log that has the column gets -2, the index ActivityText prints
      // as "(empty)", and not NoValue, which is private to these helpers.
      Starts.push_back(r.Start == NoValue ? -2 : r.Start);
      Sizes.push_back(r.Size == NoValue ? -2 : r.Size);
      Filtered.push_back(r.Filtered);
      Selected.push_back(r.Selected);
      // Always the opposite of Selected, so the two selection columns cannot disagree.
      SelectionFiltered.push_back(r.Selected == 0 ? 1 : 0);
      Highlight.push_back(r.Highlight);
      InA.push_back(r.InA);
      InB.push_back(r.InB);
      CaseCount = std::max(CaseCount, r.Case + 1);
      ActivityCount = std::max(ActivityCount, r.Activity + 1);
      // Start and end times index the same values, so both raise this count. A missing start gives
      // -100 + 1 = -99, which never wins against a count that begins at 0.
      TimeCount = std::max({TimeCount, r.Time + 1, r.Start + 1});
      SizeCount = std::max(SizeCount, r.Size + 1);
    }
  }
  TEventLogColumns Columns() const {
    TEventLogColumns c;
    c.RecordCount = static_cast<int32_t>(Cases.size());
    c.CaseId = {Cases, CaseCount, true};
    c.Activity = {Activities, ActivityCount, true};
    c.Timestamp = {Times, TimeCount, true};
    if (HasStart) c.TimestampStart = {Starts, TimeCount, true};
    if (HasSize) c.Size = {Sizes, SizeCount, true};
    return c;
  }
  TCaseSetAttributes Sets() const { return {Highlight, InA, InB}; }
  TEventLogSelection Selection() const { return {Selected, SelectionFiltered}; }
  TMinedEventLog Mine(bool withRecordsItem, const TMineEventLogOptions& options = {}) const {
    // Kept in a local so that its address stays valid during the call. A null pointer tells the
    // miner that there is no selection to use.
    const TEventLogSelection selection = Selection();
    return MineEventLog(Columns(), Sets(), Filtered, withRecordsItem ? &selection : nullptr, options);
  }
  TActivityNames Names() const { return {ActivityCount, &ActivityText}; }

  static std::string ActivityText(int32_t a) {
    switch (a) {
      case -4:
        return "(circular)";
      case -3:
        return "(error)";
      case -2:
        return "(empty)";
      case -1:
        return "(unknown)";
      default:
        // One character per activity, so only indexes 0 to 25 give letters.
        return std::string(1, static_cast<char>('A' + a));
    }
  }
};

inline  // Cases with one activity sequence each, count times, timestamps 0, 1, ... within each case.
    std::vector<TRow>
    CasesOf(const std::vector<std::pair<std::vector<int32_t>, int>>& variations) {
  // Case ids run on across variations: {{{0, 1}, 2}, {{2}, 1}} gives cases 0 and 1 with A at 0 and
  // B at 1, then case 2 with C at 0.
  std::vector<TRow> rows;
  int32_t caseId = 0;
  for (const auto& [acts, count] : variations) {
    for (int i = 0; i < count; ++i, ++caseId) {
      int32_t time = 0;
      for (const int32_t a : acts) rows.push_back({caseId, a, time++});
    }
  }
  return rows;
}

// Variations in order: activities, ":" case count, then the case ids (with "#" and InSet when
// marked); "; " between variations.
inline std::string VariationsText(const TMinedEventLog& log) {
  std::string text;
  for (const TVariation& v : log.Variations) {
    if (!text.empty()) text += "; ";
    for (const int32_t a : ActivitiesOfVariation(log.VariationActivities, v.VariationActivitiesIndex)) {
      text += TTestLog::ActivityText(a);
    }
    text += ":" + std::to_string(v.NumberOfCases) + " [";
    for (const TCase& c : CasesOfVariation(log.AllVariationCases, v)) {
      // A space goes before each case but the first, which is recognised by the bracket just
      // written. Two cases of A then B read "AB:2 [0 1]", and a case 1 with InSet 3 would read
      // "1#3".
      if (text.back() != '[') text += ' ';
      text += std::to_string(c.CaseId);
      if (c.InSet != 0) text += "#" + std::to_string(c.InSet);
    }
    text += "]";
  }
  return text;
}

// Record indexes in the order the miner sorted them, separated by spaces.
inline std::string RecordsText(const TMinedEventLog& log) {
  std::string text;
  for (const int32_t r : log.SortedCases) {
    if (!text.empty()) text += ' ';
    text += std::to_string(r);
  }
  return text;
}

// Nodes as "name=weight" in key order, the start and end nodes as START and END.
inline std::string NodesText(const TMinedGraph& g) {
  std::string text;
  for (const auto& [key, node] : g.GraphNodes) {
    if (!text.empty()) text += ' ';
    text += key == g.StartNodeInd ? "START" : key == g.EndNodeInd ? "END" : node.Name;
    // The cast drops any fraction, so a weight of 2.5 prints as 2 and the text cannot tell the two
    // apart.
    text += "=" + std::to_string(static_cast<int64_t>(node.Metrics.Weight));
  }
  return text;
}

// Start and end are tested first because their keys are no activities, and ActivityText would turn
// them into some unrelated character.
inline std::string NodeName(const TMinedGraph& g, int32_t key) {
  return key == g.StartNodeInd ? "START" : key == g.EndNodeInd ? "END" : TTestLog::ActivityText(key);
}

// Edges as "from>to=weight" in key order.
inline std::string EdgesText(const TMinedGraph& g) {
  std::string text;
  for (const auto& [key, edge] : g.EdgeMetrics) {
    if (!text.empty()) text += ' ';
    text += NodeName(g, key.first) + ">" + NodeName(g, key.second) + "=" +
            std::to_string(static_cast<int64_t>(edge.Metrics.Weight));
  }
  return text;
}

}  // namespace lumora_test
