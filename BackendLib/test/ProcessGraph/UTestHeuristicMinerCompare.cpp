// The runs of the case-compare test: compare types, highlight states, metrics and active case
// counts of the reference, A/B and highlight colour modes, unfiltered and with a list-box filter.
#include "processmining/settings/UProcessGraphSettings.h"
#include "test/ProcessGraph/UTestHeuristicMiner.h"

namespace DudizezAzevoz::UTestHeuristicMiner {

namespace {

// Timestamps firstTime, firstTime + 1, ... and one size for every event.
TCompareCase Case(int32_t id, const std::vector<std::string>& activities, const std::string& size,
                  bool inReference = false, bool inCompare = false, int32_t firstTime = 1) {
  // The flag parameters come in the order reference, compare, the reverse of the struct's fields,
  // so they are assigned by name here.
  TCompareCase result;
  result.Id = id;
  result.InReference = inReference;
  result.InCompare = inCompare;
  result.Activities = activities;
  // One timestamp and one size per activity keep the three vectors equally long. With firstTime 2
  // the activities B, C, E get the timestamps 2, 3 and 4, so neighbouring events are one unit
  // apart whatever the start.
  for (std::size_t i = 0; i < activities.size(); ++i) {
    result.Timestamps.push_back(std::to_string(firstTime + static_cast<int32_t>(i)));
    result.Sizes.push_back(size);
  }
  return result;
}

// Both names are plain true and only make the calls readable; the position decides the meaning. A
// compare case therefore has to pass false for the reference flag before Cmp.
constexpr bool Ref = true;
constexpr bool Cmp = true;
// A TStats lists minimum, mean, maximum and sum. TTZero is the time expected where a node's events
// open their cases and have no predecessor.
const TStats TTZero{};
// TT1 to TT4 are the times of one to four steps: every step lasts one unit, so only the sum grows
// with the number of occurrences.
const TStats TT1{1, 1, 1, 1};
const TStats TT2{1, 1, 1, 2};
const TStats TT3{1, 1, 1, 3};
const TStats TT4{1, 1, 1, 4};

using TNodeTypes = std::map<std::string, TCompareTypeDef>;
using TEdgeTypes = std::map<TTestEdge, TCompareTypeDef>;
using TNodeStates = std::map<std::string, bool>;
using TEdgeStates = std::map<TTestEdge, bool>;

TNodeTypes AllNodes(const std::vector<std::string>& names, TCompareTypeDef type) {
  TNodeTypes types;
  for (const std::string& name : names) types[name] = type;
  return types;
}

// The case lists of the compare-type runs: L1 a reference (cases 1 and 2) and three other cases, L2
// two highlighted cases of three, L3 process A (cases 1 and 2) and B (3 and 4) and a case in
// neither, L4 the same with case 5 in B and once more in neither, L5 B's cases starting with B.
std::vector<TCompareCase> CompareCasesL1() {
  // Case 5 has the route and size of case 3 but is kept out by R1's filter on cases 3 and 4. If it
  // slipped in, the mean size on A to B would be 8 / 3 instead of 3.
  return {Case(1, {"A", "B", "C", "E"}, "1", Ref), Case(2, {"A", "B", "C", "F"}, "2", Ref),
          Case(3, {"A", "B", "D", "E"}, "2"), Case(4, {"A", "B", "D", "E"}, "4"), Case(5, {"A", "B", "D", "E"}, "2")};
}

std::vector<TCompareCase> CompareCasesL2() {
  // Cases 2 and 3 differ only in the highlight flag, so the route through D counts once among the
  // highlighted cases and twice among all.
  return {Case(1, {"A", "B", "C", "E"}, "1", false, Cmp), Case(2, {"A", "B", "D", "E"}, "2", false, Cmp),
          Case(3, {"A", "B", "D", "E"}, "2")};
}

std::vector<TCompareCase> CompareCasesL3() {
  // Routes and sizes equal those of L1; only cases 3 and 4 gain the compare flag. That is why R5
  // can expect the same figures for process B as R1 does for its filtered cases.
  return {Case(1, {"A", "B", "C", "E"}, "1", Ref), Case(2, {"A", "B", "C", "F"}, "2", Ref),
          Case(3, {"A", "B", "D", "E"}, "2", false, Cmp), Case(4, {"A", "B", "D", "E"}, "4", false, Cmp),
          Case(5, {"A", "B", "D", "E"}, "2")};
}

std::vector<TCompareCase> CompareCasesL4() {
  std::vector<TCompareCase> cases = CompareCasesL3();
  // Index 4 is the entry with Id 5, so this relies on the order of L3. The entry added next
  // repeats Id 5 without a flag, which must not raise any count of active cases.
  cases[4].InCompare = true;
  cases.push_back(Case(5, {"A", "B", "D", "E"}, "2"));
  return cases;
}

std::vector<TCompareCase> CompareCasesL5() {
  // Case 5 starts one unit later than the others, which leaves its step times at one unit and so
  // must not show in the time statistics.
  return {Case(1, {"A", "B", "C", "D"}, "1", Ref),      Case(2, {"B", "D"}, "2", false, Cmp),
          Case(3, {"B", "C", "D"}, "2", false, Cmp),    Case(4, {"B", "C", "E"}, "3", false, Cmp),
          Case(5, {"B", "C", "E"}, "3", false, Cmp, 2), Case(6, {"B", "C", "E"}, "3", false, Cmp)};
}

// The edges and nodes of the reference's run R1, which process A's run R5 shares.
std::vector<TCheckMetrics> ReferenceRunEdges() {
  // Sizes 2 and 4 of cases 3 and 4: minimum 2, mean 3, maximum 4, sum 6.
  const TStats m234{2, 3, 4, 6};
  // Both cases take A, B, D, E, hence 2 of 2 and 100 per cent. The edges through C belong only to
  // cases 1 and 2; they stay in the graph but carry zero figures.
  return {Edge("A", "B", 2, 2, m234, TT2, 100),
          ZeroEdge("B", "C", 1),
          ZeroEdge("C", "E", 1),
          ZeroEdge("C", "F", 1),
          Edge("B", "D", 2, 2, m234, TT2, 100),
          Edge("D", "E", 2, 2, m234, TT2, 100)};
}

std::vector<TCheckNodeMetrics> ReferenceRunNodes() {
  const TStats m234{2, 3, 4, 6};
  // A opens both cases, so it has two starts and no time; E closes both, so it has two ends.
  return {Node("A", 2, 2, m234, TTZero, 2, 0, 1, 100),
          Node("B", 2, 2, m234, TT2, 0, 0, 1, 100),
          ZeroNode("C", 1),
          Node("E", 2, 2, m234, TT2, 0, 2, 1, 100),
          ZeroNode("F", 1),
          Node("D", 2, 2, m234, TT2, 0, 0, 1, 100)};
}

}  // namespace

void TTestHeuristicMiner::RunComparisonTypeCases() {
  // R1 and R2 set no colour mode and use the one FBaseSettings has on entry.
  // RunProcessCompareCases replaces those settings at its end, so running it first would give R1 a
  // different base.
  RunReferenceAndHighlightCases();
  RunProcessCompareCases();
}

// R1 to R4: a reference against filtered cases, and highlighted cases against all.
void TTestHeuristicMiner::RunReferenceAndHighlightCases() {
  // R1: a reference (cases 1 and 2) against the filtered cases 3 and 4.
  const std::vector<TCheckMetrics> r1Edges = ReferenceRunEdges();
  const std::vector<TCheckNodeMetrics> r1Nodes = ReferenceRunNodes();
  TCompareMineResult result =
      MineCompareFiltered(*FBaseSettings, CompareCasesL1(), "T1:CaseID", {"3", "4"}, true, true);
  // Cases 1 and 2 visit A, B, C, E, F and the filtered cases A, B, D, E. The shared nodes are
  // compliant, C and F exist only in the reference, and D only in the filtered cases.
  CheckNodeCompareTypes(result.CompareTypes.Nodes, {{"A", ctCompliant},
                                                    {"B", ctCompliant},
                                                    {"C", ctMissing},
                                                    {"D", ctAdditional},
                                                    {"E", ctCompliant},
                                                    {"F", ctMissing}});
  // Edges are judged apart from their nodes: E is compliant, yet of its incoming edges C to E is
  // missing and D to E is additional.
  CheckEdgeCompareTypes(result.CompareTypes.Edges, {{{"A", "B"}, ctCompliant},
                                                    {{"B", "C"}, ctMissing},
                                                    {{"C", "E"}, ctMissing},
                                                    {{"C", "F"}, ctMissing},
                                                    {{"B", "D"}, ctAdditional},
                                                    {{"D", "E"}, ctAdditional}});
  // The 5 is the number of cases in the whole log, not the two that pass the filter; the later
  // metric checks likewise pass the full case count.
  CheckEdgeMetrics(result.Metrics, 5, r1Edges);
  CheckNodeMetrics(result.Metrics, 5, r1Nodes);
  // Written to the shared base, so the setting also holds for the runs after this one.
  FBaseSettings->HighlightRefExp.SetText("null");

  // R2: no reference at all.
  result = MineCompareFiltered(*FBaseSettings, CompareCasesL1(), "T1:CaseID", {"3", "4"}, true, false);
  // Without a reference C and F drop out altogether instead of being missing, and the remaining
  // nodes get no compare type.
  CheckNodeCompareTypes(result.CompareTypes.Nodes, AllNodes({"A", "B", "D", "E"}, ctNone));

  // R3: the highlighted cases 1 and 2 against all three.
  FBaseSettings->GraphColorMode = pgcmHighlight;
  result = MineCompareUnfiltered(*FBaseSettings, CompareCasesL2(), true);
  // Highlight mode tells cases apart through the metrics, not through compare types, so every node
  // and edge is expected as ctNone.
  CheckNodeCompareTypes(result.CompareTypes.Nodes, AllNodes({"A", "B", "C", "D", "E"}, ctNone));
  CheckEdgeCompareTypes(
      result.CompareTypes.Edges,
      {{{"A", "B"}, ctNone}, {{"B", "C"}, ctNone}, {{"C", "E"}, ctNone}, {{"B", "D"}, ctNone}, {{"D", "E"}, ctNone}});
  const TStats m1{1, 1, 1, 1};
  const TStats m2{2, 2, 2, 2};
  // Metrics cover the highlighted cases 1 and 2 with sizes 1 and 2: on A to B the mean is 1.5 and
  // the sum 3. Each branch after B is taken by one of the two, hence 50 per cent.
  CheckEdgeMetrics(
      result.Metrics, 3,
      {Edge("A", "B", 2, 2, {1, 1.5, 2, 3}, TT2, 100), Edge("B", "C", 1, 1, m1, TT1, 50),
       Edge("C", "E", 1, 1, m1, TT1, 50), Edge("B", "D", 1, 1, m2, TT1, 50), Edge("D", "E", 1, 1, m2, TT1, 50)});
  // SubsetMetrics cover all three cases, so the sizes 1, 2 and 2 on A to B give a sum of 5 and a
  // mean of 1.67. C lies on one case of three, 33 per cent, and D on two, 66.7 per cent.
  const std::vector<TCheckMetrics> allL2{Edge("A", "B", 3, 3, {1, 1.67, 2, 5}, TT3, 100),
                                         Edge("B", "C", 1, 1, m1, TT1, 33), Edge("C", "E", 1, 1, m1, TT1, 33),
                                         Edge("B", "D", 2, 2, {2, 2, 2, 4}, TT2, 66.7),
                                         Edge("D", "E", 2, 2, {2, 2, 2, 4}, TT2, 66.7)};
  CheckEdgeMetrics(result.SubsetMetrics, 3, allL2);
  FBaseSettings->HighlightRefExp.SetText("null");

  // R4: without a highlight expression the entries hold all cases.
  result = MineCompareUnfiltered(*FBaseSettings, CompareCasesL2(), false);
  // The same figures that R3 found in SubsetMetrics now appear in Metrics, while SubsetMetrics
  // keeps every edge with zeros.
  CheckEdgeMetrics(result.Metrics, 3, allL2);
  CheckEdgeMetrics(
      result.SubsetMetrics, 3,
      {ZeroEdge("A", "B"), ZeroEdge("B", "C"), ZeroEdge("C", "E"), ZeroEdge("B", "D"), ZeroEdge("D", "E")});
}

// R5 to R10: process A against process B, their active cases, and B's cases starting elsewhere.
void TTestHeuristicMiner::RunProcessCompareCases() {
  const TStats m1{1, 1, 1, 1};
  const TStats m2{2, 2, 2, 2};
  // R5: process A (cases 1 and 2) against process B (cases 3 and 4); case 5 is in neither.
  FBaseSettings->GraphColorMode = pgcmCompare;
  TCompareMineResult result = MineCompareUnfiltered(*FBaseSettings, CompareCasesL3(), true);
  // In this mode ctAdditional marks what only process A has and ctProcessB what only process B
  // has; nothing is reported as missing.
  CheckNodeCompareTypes(result.CompareTypes.Nodes, {{"A", ctCompliant},
                                                    {"B", ctCompliant},
                                                    {"C", ctAdditional},
                                                    {"D", ctProcessB},
                                                    {"E", ctCompliant},
                                                    {"F", ctAdditional}});
  CheckEdgeCompareTypes(result.CompareTypes.Edges, {{{"A", "B"}, ctCompliant},
                                                    {{"B", "C"}, ctAdditional},
                                                    {{"C", "E"}, ctAdditional},
                                                    {{"C", "F"}, ctAdditional},
                                                    {{"B", "D"}, ctProcessB},
                                                    {{"D", "E"}, ctProcessB}});
  // Metrics describe process B and SubsetMetrics process A. Swapping the two would still give 2
  // cases and 100 per cent on A to B, but the size sums 6 and 3 tell them apart.
  CheckEdgeMetrics(result.Metrics, 5, ReferenceRunEdges());
  const TStats m12{1, 1.5, 2, 3};
  CheckEdgeMetrics(
      result.SubsetMetrics, 5,
      {Edge("A", "B", 2, 2, m12, TT2, 100), Edge("B", "C", 2, 2, m12, TT2, 100), Edge("C", "E", 1, 1, m1, TT1, 50),
       Edge("C", "F", 1, 1, m2, TT1, 50), ZeroEdge("B", "D"), ZeroEdge("D", "E")});
  CheckNodeMetrics(result.Metrics, 5, ReferenceRunNodes());
  // Process A splits after C: case 1 ends in E and case 2 in F, so each has one end and 50 per
  // cent. D is never visited by A and stays as a zero node.
  CheckNodeMetrics(result.SubsetMetrics, 5,
                   {Node("A", 2, 2, m12, TTZero, 2, 0, 1, 100), Node("B", 2, 2, m12, TT2, 0, 0, 1, 100),
                    Node("C", 2, 2, m12, TT2, 0, 0, 1, 100), Node("E", 1, 1, m1, TT1, 0, 1, 1, 50),
                    Node("F", 1, 1, m2, TT1, 0, 1, 1, 50), ZeroNode("D")});
  FBaseSettings->HighlightRefExp.SetText("null");

  // R6: no process expressions.
  result = MineCompareUnfiltered(*FBaseSettings, CompareCasesL3(), false);
  CheckNodeCompareTypes(result.CompareTypes.Nodes, AllNodes({"A", "B", "C", "D", "E", "F"}, ctNone));

  // R7 to R9: the active cases of both processes, of A and of B; the two entries of case 5 are one case.
  const std::pair<TPGraphShowAB, int32_t> activeCases[] = {{pgabShowBoth, 5}, {pgabShowA, 2}, {pgabShowB, 3}};
  for (const auto& [show, expected] : activeCases) {
    FBaseSettings->ShowAB = show;
    CheckActiveCaseNumber(MineCompareUnfiltered(*FBaseSettings, CompareCasesL4(), true), expected);
  }

  // R10: process B's cases start with B.
  FBaseSettings->ShowAB = pgabShowBoth;
  FBaseSettings->GraphColorMode = pgcmCompare;
  result = MineCompareUnfiltered(*FBaseSettings, CompareCasesL5(), true);
  // A occurs only in case 1 and E only in cases 4 to 6. B is compliant although it opens process
  // B's cases and is the second step in process A.
  CheckNodeCompareTypes(
      result.CompareTypes.Nodes,
      {{"A", ctAdditional}, {"B", ctCompliant}, {"C", ctCompliant}, {"D", ctCompliant}, {"E", ctProcessB}});
  CheckEdgeCompareTypes(result.CompareTypes.Edges, {{{"A", "B"}, ctAdditional},
                                                    {{"B", "C"}, ctCompliant},
                                                    {{"C", "D"}, ctCompliant},
                                                    {{"B", "D"}, ctProcessB},
                                                    {{"C", "E"}, ctProcessB}});
  const TStats m3{3, 3, 3, 9};
  // B to C is taken by four of process B's five cases, hence 80 per cent; the sizes 2, 3, 3 and 3
  // add up to 11 with a mean of 2.75. Case 2 skips C and yields the single B to D edge.
  CheckEdgeMetrics(
      result.Metrics, 6,
      {ZeroEdge("A", "B", 1), Edge("B", "C", 4, 4, {2, 2.75, 3, 11}, TT4, 80), Edge("C", "D", 1, 1, m2, TT1, 20),
       Edge("B", "D", 1, 1, m2, TT1, 20), Edge("C", "E", 3, 3, m3, TT3, 60)});
  CheckEdgeMetrics(result.SubsetMetrics, 6,
                   {Edge("A", "B", 1, 1, m1, TT1, 100), Edge("B", "C", 1, 1, m1, TT1, 100),
                    Edge("C", "D", 1, 1, m1, TT1, 100), ZeroEdge("B", "D"), ZeroEdge("C", "E")});
  // B opens all five cases of process B, so it has five starts and TTZero, with the sizes 2, 2, 3,
  // 3, 3 adding up to 13. D ends cases 2 and 3, two of five or 40 per cent.
  CheckNodeMetrics(result.Metrics, 6,
                   {ZeroNode("A", 1), Node("B", 5, 5, {2, 2.6, 3, 13}, TTZero, 5, 0, 1, 100),
                    Node("C", 4, 4, {2, 2.75, 3, 11}, TT4, 0, 0, 1, 80),
                    Node("D", 2, 2, {2, 2, 2, 4}, TT2, 0, 2, 1, 40), Node("E", 3, 3, m3, TT3, 0, 3, 1, 60)});
  // In process A the node B follows A, so here it has the step time TT1 and no start.
  CheckNodeMetrics(result.SubsetMetrics, 6,
                   {Node("A", 1, 1, m1, TTZero, 1, 0, 1, 100), Node("B", 1, 1, m1, TT1, 0, 0, 1, 100),
                    Node("C", 1, 1, m1, TT1, 0, 0, 1, 100), Node("D", 1, 1, m1, TT1, 0, 1, 1, 100), ZeroNode("E")});

  // Fresh settings drop the colour mode, the ShowAB choice and the expression text changed by the
  // runs above. ShowStartEnd has to be set afterwards, because emplace destroys the old object.
  FBaseSettings.emplace(CreateGraphSettings());
  FBaseSettings->ShowStartEnd = pgseIcons;
}

void TTestHeuristicMiner::RunShowAllCases() {
  RunShowAllCompareTypeCases();
  RunShowAllHighlightCases();
}

// S1 to S7 and T1 to T7: the compare types of the reference and of process A against B, by event.
void TTestHeuristicMiner::RunShowAllCompareTypeCases() {
  // The two cases part after A and meet again in D, so B and C each belong to one case while A, D
  // and E are shared.
  const std::vector<TCompareCase> L6{Case(1, {"A", "B", "D", "E"}, "1", Ref),
                                     Case(2, {"A", "C", "D", "E"}, "2", false, Cmp)};
  // Each row pairs one selected activity with the flag that decides between its single events and
  // the complete cases through it. The selection of B shows the difference: B is missing in S2 and
  // compliant in S7.
  const struct {
    const char* Run;
    std::string Selected;
    bool AlwaysShowComplete;
    TNodeTypes Nodes;
    TEdgeTypes Edges;
  } referenceRuns[] = {
      {"S1",
       "A",
       false,
       {{"A", ctCompliant}, {"B", ctMissing}, {"D", ctMissing}, {"E", ctMissing}},
       {{{"A", "B"}, ctMissing}, {{"B", "D"}, ctMissing}, {{"D", "E"}, ctMissing}}},
      {"S2",
       "B",
       false,
       AllNodes({"A", "B", "D", "E"}, ctMissing),
       {{{"A", "B"}, ctMissing}, {{"B", "D"}, ctMissing}, {{"D", "E"}, ctMissing}}},
      {"S3",
       "C",
       false,
       {{"A", ctMissing}, {"B", ctMissing}, {"D", ctMissing}, {"E", ctMissing}, {"C", ctAdditional}},
       {{{"A", "B"}, ctMissing}, {{"B", "D"}, ctMissing}, {{"D", "E"}, ctMissing}}},
      {"S4",
       "E",
       false,
       {{"A", ctMissing}, {"B", ctMissing}, {"D", ctMissing}, {"E", ctCompliant}},
       {{{"A", "B"}, ctMissing}, {{"B", "D"}, ctMissing}, {{"D", "E"}, ctMissing}}},
      {"S5",
       "A",
       true,
       {{"A", ctCompliant}, {"B", ctCompliant}, {"D", ctCompliant}, {"E", ctCompliant}, {"C", ctAdditional}},
       {{{"A", "B"}, ctCompliant},
        {{"B", "D"}, ctCompliant},
        {{"D", "E"}, ctCompliant},
        {{"A", "C"}, ctAdditional},
        {{"C", "D"}, ctAdditional}}},
      {"S6",
       "C",
       true,
       {{"A", ctCompliant}, {"D", ctCompliant}, {"E", ctCompliant}, {"B", ctMissing}, {"C", ctAdditional}},
       {{{"A", "B"}, ctMissing},
        {{"B", "D"}, ctMissing},
        {{"A", "C"}, ctAdditional},
        {{"C", "D"}, ctAdditional},
        {{"D", "E"}, ctCompliant}}},
      {"S7",
       "B",
       true,
       AllNodes({"A", "B", "D", "E"}, ctCompliant),
       {{{"A", "B"}, ctCompliant}, {{"B", "D"}, ctCompliant}, {{"D", "E"}, ctCompliant}}},
  };
  // Comes before the loop because every run copies FBaseSettings as it is at that moment.
  StartShowAllSubTest(pgcmCompareRef);
  for (const auto& run : referenceRuns) {
    const TCompareMineResult result =
        MineCompareFiltered(*FBaseSettings, L6, "T1:Activity", {run.Selected}, run.AlwaysShowComplete, true);
    // In S6, for instance, only case 2 contains C. Its nodes A, D and E match the reference, C is
    // additional and B missing; of the edges only D to E is shared.
    CheckNodeCompareTypes(result.CompareTypes.Nodes, run.Nodes);
    CheckEdgeCompareTypes(result.CompareTypes.Edges, run.Edges);
  }

  const struct {
    const char* Run;
    std::string Selected;
    bool AlwaysShowComplete;
    TNodeTypes Nodes;
    TEdgeTypes Edges;
  } compareRuns[] = {
      {"T1", "A", false, {{"A", ctCompliant}}, {}},
      {"T2", "B", false, {{"B", ctAdditional}}, {}},
      {"T3", "C", false, {{"C", ctProcessB}}, {}},
      {"T4", "E", false, {{"E", ctCompliant}}, {}},
      {"T5",
       "A",
       true,
       {{"A", ctCompliant}, {"D", ctCompliant}, {"E", ctCompliant}, {"B", ctAdditional}, {"C", ctProcessB}},
       {{{"A", "B"}, ctAdditional},
        {{"B", "D"}, ctAdditional},
        {{"A", "C"}, ctProcessB},
        {{"C", "D"}, ctProcessB},
        {{"D", "E"}, ctCompliant}}},
      {"T6",
       "B",
       true,
       AllNodes({"A", "B", "D", "E"}, ctAdditional),
       {{{"A", "B"}, ctAdditional}, {{"B", "D"}, ctAdditional}, {{"D", "E"}, ctAdditional}}},
      {"T7",
       "C",
       true,
       AllNodes({"A", "C", "D", "E"}, ctProcessB),
       {{{"A", "C"}, ctProcessB}, {{"C", "D"}, ctProcessB}, {{"D", "E"}, ctProcessB}}},
  };
  StartShowAllSubTest(pgcmCompare);
  for (const auto& run : compareRuns) {
    const TCompareMineResult result =
        MineCompareFiltered(*FBaseSettings, L6, "T1:Activity", {run.Selected}, run.AlwaysShowComplete, true);
    CheckNodeCompareTypes(result.CompareTypes.Nodes, run.Nodes);
    CheckEdgeCompareTypes(result.CompareTypes.Edges, run.Edges);
  }
}

// U1 to U4: the highlight states and metrics by event.
void TTestHeuristicMiner::RunShowAllHighlightCases() {
  const std::vector<TCompareCase> L7{Case(1, {"A", "B", "C", "F"}, "1", false, Cmp), Case(2, {"A", "B", "C", "D"}, "1"),
                                     Case(3, {"A", "C", "D", "E"}, "1"), Case(4, {"A", "E", "C", "E"}, "1")};
  // L8 is a copy so that L7 stays as it is for U4. Moving the flag from case 1 to case 3 changes
  // who is highlighted but not the figures over all cases.
  std::vector<TCompareCase> L8 = L7;
  L8[0].InCompare = false;
  L8[2].InCompare = true;

  const TStats m1{1, 1, 1, 1};
  const TStats m1s2{1, 1, 1, 2};
  const TStats m1s3{1, 1, 1, 3};
  const TStats m1s4{1, 1, 1, 4};
  StartShowAllSubTest(pgcmHighlight);
  // U1: the single events of A; only case 1 is highlighted.
  THighlightMineResult highlight = MineHighlightFiltered(*FBaseSettings, L7, "T1:Activity", {"A"}, false, true);
  CheckNodeHighlightStates(highlight.HighlightStates.Nodes, {{"A", true}});
  CheckEdgeHighlightStates(highlight.HighlightStates.Edges, {});
  CheckEdgeMetrics(highlight.Metrics, 4, {});
  CheckEdgeMetrics(highlight.SubsetMetrics, 4, {});
  // A single event is both first and last in its case, so A has one start and one end here. Over
  // all cases the same rule gives four of each.
  CheckNodeMetrics(highlight.Metrics, 4, {Node("A", 1, 1, m1, TTZero, 1, 1, 1, 100)});
  CheckNodeMetrics(highlight.SubsetMetrics, 4, {Node("A", 4, 4, m1s4, TTZero, 4, 4, 1, 100)});

  // U2: the complete cases through A.
  const std::vector<TCheckMetrics> allL7Edges{
      Edge("A", "B", 2, 2, m1s2, TT2, 50), Edge("A", "C", 1, 1, m1, TT1, 25),   Edge("A", "E", 1, 1, m1, TT1, 25),
      Edge("B", "C", 2, 2, m1s2, TT2, 50), Edge("C", "D", 2, 2, m1s2, TT2, 50), Edge("C", "E", 1, 1, m1, TT1, 25),
      Edge("C", "F", 1, 1, m1, TT1, 25),   Edge("D", "E", 1, 1, m1, TT1, 25),   Edge("E", "C", 1, 1, m1, TT1, 25)};
  // E shows the difference between events and cases: once in case 3 and twice in case 4 makes
  // three events in two cases, and the percentage uses the cases, 2 of 4.
  const std::vector<TCheckNodeMetrics> allL7Nodes{
      Node("A", 4, 4, m1s4, TTZero, 4, 0, 1, 100), Node("B", 2, 2, m1s2, TT2, 0, 0, 1, 50),
      Node("C", 4, 4, m1s4, TT4, 0, 0, 1, 100),    Node("D", 2, 2, m1s2, TT2, 0, 1, 1, 50),
      Node("E", 3, 2, m1s3, TT3, 0, 2, 2, 50),     Node("F", 1, 1, m1, TT1, 0, 1, 1, 25)};
  highlight = MineHighlightFiltered(*FBaseSettings, L7, "T1:Activity", {"A"}, true, true);
  CheckNodeHighlightStates(highlight.HighlightStates.Nodes,
                           {{"A", true}, {"B", true}, {"C", true}, {"D", false}, {"E", false}, {"F", true}});
  // Only the path of case 1, A to B to C to F, is highlighted. C to D stays unlit although C is
  // highlighted, because no highlighted case takes that step.
  CheckEdgeHighlightStates(highlight.HighlightStates.Edges, {{{"A", "B"}, true},
                                                             {{"A", "C"}, false},
                                                             {{"A", "E"}, false},
                                                             {{"B", "C"}, true},
                                                             {{"C", "D"}, false},
                                                             {{"C", "E"}, false},
                                                             {{"C", "F"}, true},
                                                             {{"D", "E"}, false},
                                                             {{"E", "C"}, false}});
  // Percentages refer to the highlighted cases alone, so the single case 1 gives 100. The other
  // edges remain in the graph with zero figures.
  CheckEdgeMetrics(highlight.Metrics, 4,
                   {Edge("A", "B", 1, 1, m1, TT1, 100), ZeroEdge("A", "C"), ZeroEdge("A", "E"),
                    Edge("B", "C", 1, 1, m1, TT1, 100), ZeroEdge("C", "D"), ZeroEdge("C", "E"),
                    Edge("C", "F", 1, 1, m1, TT1, 100), ZeroEdge("D", "E"), ZeroEdge("E", "C")});
  CheckEdgeMetrics(highlight.SubsetMetrics, 4, allL7Edges);
  CheckNodeMetrics(
      highlight.Metrics, 4,
      {Node("A", 1, 1, m1, TTZero, 1, 0, 1, 100), Node("B", 1, 1, m1, TT1, 0, 0, 1, 100),
       Node("C", 1, 1, m1, TT1, 0, 0, 1, 100), ZeroNode("D"), ZeroNode("E"), Node("F", 1, 1, m1, TT1, 0, 1, 1, 100)});
  CheckNodeMetrics(highlight.SubsetMetrics, 4, allL7Nodes);

  // U3: nothing selected; case 3 is the highlighted one.
  highlight = MineHighlightFiltered(*FBaseSettings, L8, "T1:Activity", {}, true, true);
  CheckNodeHighlightStates(highlight.HighlightStates.Nodes,
                           {{"A", true}, {"B", false}, {"C", true}, {"D", true}, {"E", true}, {"F", false}});
  // Case 3 runs A, C, D, E, so exactly its three steps are lit.
  CheckEdgeHighlightStates(highlight.HighlightStates.Edges, {{{"A", "B"}, false},
                                                             {{"A", "C"}, true},
                                                             {{"A", "E"}, false},
                                                             {{"B", "C"}, false},
                                                             {{"C", "D"}, true},
                                                             {{"C", "E"}, false},
                                                             {{"C", "F"}, false},
                                                             {{"D", "E"}, true},
                                                             {{"E", "C"}, false}});
  // The empty selection leaves all four cases in, so the totals of U2 apply unchanged.
  CheckEdgeMetrics(highlight.SubsetMetrics, 4, allL7Edges);
  CheckNodeMetrics(highlight.SubsetMetrics, 4, allL7Nodes);

  // U4: no highlight expression: every selected event is highlighted.
  StartShowAllSubTest(pgcmHighlight);
  // Set after the sub-test is started again and before the run copies the settings, so that the
  // run sees it.
  FBaseSettings->HighlightRefExp.SetText("null");
  highlight = MineHighlightFiltered(*FBaseSettings, L7, "T1:Activity", {"D"}, false, false);
  CheckNodeHighlightStates(highlight.HighlightStates.Nodes, {{"D", true}});
  CheckEdgeHighlightStates(highlight.HighlightStates.Edges, {});
  CheckEdgeMetrics(highlight.Metrics, 4, {});
  CheckEdgeMetrics(highlight.SubsetMetrics, 4, {});
  // As in R4, without an expression SubsetMetrics hold only a zero entry and the real figures move
  // to Metrics.
  CheckNodeMetrics(highlight.SubsetMetrics, 4, {ZeroNode("D")});
  // D occurs in cases 2 and 3. As single events they give two starts, two ends and no step time,
  // and both count as highlighted, hence 100 per cent.
  CheckNodeMetrics(highlight.Metrics, 4, {Node("D", 2, 2, m1s2, TTZero, 2, 2, 1, 100)});
}

}  // namespace DudizezAzevoz::UTestHeuristicMiner
