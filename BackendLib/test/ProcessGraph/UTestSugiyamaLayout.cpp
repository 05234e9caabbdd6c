// Small event logs whose layered layout must give fixed ranks and orders: paths, loops, disconnected
// parts, fan-out, wide labels, the invoice logs, and logs that a case or activity filter reduces.
#include "test/ProcessGraph/UTestSugiyamaLayout.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "test/UTest.h"

#include <algorithm>
#include <functional>

namespace DudizezAzevoz::UTestSugiyamaLayout {

using UTestGraphLayout::NumberOf;
using UTestGraphLayout::NumberText;
using UTestGraphLayout::RequiredMember;

namespace {

// A case whose events come at 0, 1, 2, ...
Case InOrder(int32_t id, std::vector<std::string> activities) {
  Case entry{id, std::move(activities), {}};
  // The loop has to use entry.Activities, because the parameter has been moved from by now. Three
  // activities get the times 0, 1 and 2.
  for (std::size_t i = 0; i < entry.Activities.size(); ++i) entry.TimestampStarts.push_back(static_cast<int64_t>(i));
  return entry;
}

// A negative index means that no dashboard is active. It is turned into a null pointer so that the
// assertion stops it before it is used as a subscript.
TDashboard& ActiveDashboardOf(TApplication& application) {
  TSetOfDashboards& dashboards = application.NavInfo().FDashboards;
  const int32_t index = dashboards.GetActiveDashboardIndex();
  return *lu::assert_not_null(index < 0 ? nullptr : dashboards[static_cast<std::size_t>(index)].get());
}

// A list-box filter of the name on the attribute, on the active dashboard with the values selected;
// the render object of the graph item after a dashboard render.
THeuristicMiner* FilterGraph(SugiyamaTester& tester, TDashboardItemProcessGraph* item, const std::string& attribute,
                             const std::string& name, const std::vector<std::string>& values) {
  // The attribute and the active dashboard are asserted: a missing one would be dereferenced.
  TTableItemControl* control =
      tester.CreateControl({lu::assert_cast<TAttribute>(tester.FindAttr(attribute))}, name, "LUListBox");
  tester.Check(dynamic_cast<TFilterListBox*>(control) != nullptr, "unexpected nullptr");
  TDashboard& dashboard = ActiveDashboardOf(*tester.FApplication);
  // The order of the steps counts: the control is put on the dashboard, the dashboard made active
  // and the values selected before the render, so that the render already runs with the selection.
  tester.DragBefore(control, &dashboard, dashboard.UID());
  tester.FApplication->NavInfo().FDashboards.SetActiveDashboard(&dashboard);
  control->SetSelectedValues(values, StandardFormatSettings);
  TJSONObject rendered;
  tester.FHTMLwrite->RenderDashboard(rendered, {}, *tester.FNoDependencies);
  // The object is looked up in the writer after its render and handed back as a plain pointer.
  // Nothing here deletes it, and MineGraph runs the algorithm on it again.
  return lu::assert_cast<THeuristicMiner>(tester.FHTMLwrite->GetRenderItem(item->UID()));
}

}  // namespace

bool ByY(const LayoutNode& a, const LayoutNode& b) { return a.Y < b.Y; }

bool ByX(const LayoutNode& a, const LayoutNode& b) { return a.X < b.X; }

// Nodes of one rank share y in a vertical layout and x in a horizontal one, so the other
// coordinate gives their order. For other layout values the order of reading stays.
void SortRankByCoordinate(std::vector<LayoutNode>& rank, int32_t graphLayout) {
  if (graphLayout == pglHorizontal)
    std::sort(rank.begin(), rank.end(), ByY);
  else if (graphLayout == pglVertical)
    std::sort(rank.begin(), rank.end(), ByX);
}

// Builds a whole new application with a table, a log and a dashboard for each call, so no filter
// or earlier layout carries over from one variant to the next. The filters are optional; without
// them the graph is mined without a render object.
void BuildAndMineGraph(SugiyamaTester& tester, LayoutResult& result, const TProcessGraphSettings& settings,
                       bool forExport, const std::vector<Case>& Cases, std::vector<std::string> caseFilter,
                       std::vector<std::string> activityFilter) {
  if (Cases.empty()) lu::ReportAssertionFailure("!Cases.empty()", __FILE__, __LINE__, {});
  tester.NewApplication();
  TTable* table = tester.CreateEditTable("T1", {});
  // The writer is bound to the application created just above, so it has to be made anew after it.
  // FilterGraph renders through this member.
  tester.FHTMLwrite = std::make_unique<THTMLwrite>(nullptr, tester.FApplication);
  UTestGraphLayout::AddEventLogAttributes(tester, table, Cases);
  TDashboardItemProcessGraph* item = tester.CreateProcessGraphDashboard(nullptr, "Dashboard", "", table->UID());
  // This is a reference to the item's own settings and not a copy, so what is set below also holds
  // when the dashboard with the item is rendered.
  TProcessGraphSettings& own = *item->Settings;
  // The given settings are copied first. The references to this log's table and attributes are set
  // afterwards, so they hold whatever the copy brought along.
  UTestGraphLayout::CopyGraphSettings(own, settings);
  own.EventLogSettings.CaseId = UTestGraphLayout::ItemRefOf(tester.FindAttr("T1:CaseID"));
  own.EventLogSettings.Activity = UTestGraphLayout::ItemRefOf(tester.FindAttr("T1:Activity"));
  own.TableName = TTableRef{};
  own.TableName.UID = table->UID();
  TSetOfDashboards& dashboards = tester.FApplication->NavInfo().FDashboards;
  // Both this subscript and front() below need at least one element: a dashboard in the set and an
  // item on it.
  TDashboard& last = *dashboards[dashboards.size() - 1];
  last.RemoveDashboardItem(last.GetDashboardItems().front()->UID());
  THeuristicMiner* render = nullptr;
  if (!caseFilter.empty()) {
    own.ActiveFiltersList.clear();
    render = FilterGraph(tester, item, "T1:CaseID", "FilterID", caseFilter);
  }
  // The activity filter does not clear the filter list as the case filter does, so given both, it
  // would come on top, and the render object of this second call would be the one mined.
  if (!activityFilter.empty()) render = FilterGraph(tester, item, "T1:Activity", "ActFilterID", activityFilter);
  // The timestamp is set only after the filter renders, directly before the mining that needs it
  // for the order of events.
  own.EventLogSettings.Timestamp = UTestGraphLayout::ItemRefOf(tester.FindAttr("T1:Timestamp"));
  tester.MineGraph(result, own, forExport, render);
}

// Mines along one of two ways into the same JSON object. A render object from FilterGraph is run
// again for its dashboard item, so the filter takes part; without one, a temporary miner works on
// the settings directly.
void SugiyamaTester::MineGraph(LayoutResult& result, TProcessGraphSettings& settings, bool forExport,
                               THeuristicMiner* render) {
  UTestGraphLayout::PointSettingsAtEventLog(*this, settings);
  TJSONObject json;
  if (render) {
    render->RunAlgorithm(json, FindDashboardItem("processgraph1"), forExport);
  } else {
    TDashboardItemRef reference;
    reference.UID = TUID::TempId();
    // The miner gets a pointer to the caller's settings and ends with this block; the layout is
    // read from json afterwards.
    THeuristicMiner miner(reference, &settings, FApplication);
    miner.RunAlgorithm(json, nullptr, forExport);
  }
  ReadLayoutResult(*this, result, forExport, settings.GraphLayout, json);
}

// Checks the graph while reading it and then groups its nodes into ranks. It only appends to the
// result, so the caller has to pass an empty one: leftover edges or nodes would be reported as
// duplicates.
void ReadLayoutResult(SugiyamaTester& tester, LayoutResult& result, bool forExport, int32_t graphLayout,
                      TJSONObject& json) {
  const std::string& label = tester.FLayoutVariant;
  std::shared_ptr<TBXMLDocument> document;
  const TBXMLNodePtr root = UTestGraphLayout::GraphDocumentElement(json, document);
  // The member is optional. Only when it is there does it have to be true.
  if (const TBXMLNodePtr update = root->FindChild("hasupdate"))
    tester.Check(StrToBool(update->Value()), "Graph has not changed.");
  if (const TBXMLNodePtr errors = root->FindChild("errorStrings"))
    for (const TBXMLNodePtr& error : errors->FChildNodes) tester.Check(false, label + error->Value());
  // A graph may have no edges at all, as in the sub-test with a single node.
  if (const TBXMLNodePtr edges = root->FindChild("edges")) {
    for (const TBXMLNodePtr& edge : edges->FChildNodes) {
      const std::pair<std::string, std::string> key{RequiredMember(edge, "tail", "edges.tail")->Value(),
                                                    RequiredMember(edge, "head", "edges.head")->Value()};
      // However often one activity follows another, the pair may appear only once. In the G4 log
      // the final check follows itself in five cases, and this still has to be a single self-loop.
      tester.Check(std::find(result.Edges.begin(), result.Edges.end(), key) == result.Edges.end(),
                   label + "ERROR: DUPLICATE EDGE: " + key.first + " --> " + key.second);
      result.Edges.push_back(key);
      const double labelX = NumberOf(edge, "labelx", "edges.labelx");
      tester.Check(labelX > 0, label + "ERROR: INVALID LABELX: " + NumberText(labelX));
      const std::vector<TBXMLNodePtr>& points = RequiredMember(edge, "controlpoints", "edges.controlpoints")->FChildNodes;
      tester.Check(!points.empty(), label + "ERROR: EMPTY CONTROLPOINTS");
      // A chain of cubic Bezier curves has one start point and three more for each curve, so 4, 7
      // or 10 points are valid and 6 are not. Exports are exempt from this rule.
      if (!forExport)
        tester.Check(points.size() % 3 == 1,
                     label + "ERROR: CONTROLPOINTS NOT VALID BEZIER: size = " + std::to_string(points.size()));
      // Starts at a point outside the drawing, so that the first control point has something to
      // differ from.
      std::pair<double, double> previous{-1.0, -1.0};
      for (std::size_t k = 0; k < points.size(); ++k) {
        // Of 7 points only those at 0, 3 and 6 lie on the line and have to differ from the one
        // before. The points between them only shape the curve and may coincide. In an export
        // every point is compared.
        if (k % 3 != 0 && !forExport) continue;
        const std::pair<double, double> point{NumberOf(points[k], "x", "edges.controlpoints.x"),
                                              NumberOf(points[k], "y", "edges.controlpoints.y")};
        tester.Check(point.first != previous.first || point.second != previous.second,
                     label + "ERROR: DUPLICATE CONTROLPOINT:" + NumberText(previous.first) + ", " +
                         NumberText(previous.second));
        previous = point;
      }
      tester.Check(!edge->FindChild("label"), "We're not writing edge labels anymore!");
    }
  }
  if (const TBXMLNodePtr nodes = root->FindChild("nodes")) {
    for (const TBXMLNodePtr& node : nodes->FChildNodes) {
      LayoutNode entry;
      entry.Name = RequiredMember(node, "name", "nodes.name")->Value();
      entry.X = NumberOf(node, "x", "nodes.x");
      tester.Check(entry.X > 0, label + "ERROR: INVALID NODE X: " + NumberText(entry.X));
      entry.Y = NumberOf(node, "y", "nodes.y");
      tester.Check(entry.Y > 0, label + "ERROR: INVALID NODE Y: " + NumberText(entry.Y));
      tester.Check(std::none_of(result.Nodes.begin(), result.Nodes.end(),
                                [&](const LayoutNode& other) { return other.Name == entry.Name; }),
                   label + "ERROR: DUPLICATE NODE : " + entry.Name);
      result.Nodes.push_back(entry);
      // Equal coordinates fall together under one key, so nodes share a rank only when their
      // values are exactly equal. The 0 is replaced once all nodes are known.
      result.RankOfCoordinate.emplace(graphLayout == pglVertical ? entry.Y : entry.X, 0);
      const double w = NumberOf(node, "w", "nodes.w");
      tester.Check(w > 0, label + "ERROR: INVALID NODE WIDTH: " + NumberText(w));
      const double h = NumberOf(node, "h", "nodes.h");
      tester.Check(h > 0, label + "ERROR: INVALID NODE HEIGHT: " + NumberText(h));
      const TBXMLNodePtr text = node->FindChild("label");
      // Start and end nodes may go without a label, but still need a shape, a size and a position.
      if (!node->FindChild("isstartnode") && !node->FindChild("isendnode"))
        tester.Check(text && !text->Value().empty(), label + "ERROR: INVALID NODE LABEL");
      const TBXMLNodePtr shape = node->FindChild("shape");
      tester.Check(shape && !shape->Value().empty(), label + "ERROR: INVALID NODE SHAPE");
    }
  }
  int32_t index = 0;
  // Numbers the ranks in the order of the container, which has to be ascending by coordinate: y
  // values of 90, 30 and 60 get the ranks 2, 0 and 1.
  for (auto& entry : result.RankOfCoordinate) entry.second = index++;
  result.Ranks.assign(result.RankOfCoordinate.size(), {});
  for (const LayoutNode& node : result.Nodes) {
    // Has to choose the same coordinate as the insertion above; otherwise the lookup fails and the
    // assertion below stops the test.
    const auto found = result.RankOfCoordinate.find(graphLayout == pglVertical ? node.Y : node.X);
    lu::assert_not_null(found == result.RankOfCoordinate.end() ? nullptr : &found->second);
    result.Ranks[static_cast<std::size_t>(found->second)].push_back(node);
  }
  for (std::vector<LayoutNode>& rank : result.Ranks) SortRankByCoordinate(rank, graphLayout);
}

// Compares by position, so a rank expected as D, C does not match C, D. The subscripts rely on the
// size checks before them having held.
void SugiyamaTester::CompareRanks(std::unique_ptr<LayoutResult> result, const TExpectedRanks& expected) {
  Check(result->Ranks.size() == expected.size(), FLayoutVariant + "Number of ranks not the same. Expected: " +
                                                     std::to_string(expected.size()) +
                                                     " got: " + std::to_string(result->Ranks.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const std::vector<LayoutNode>& rank = result->Ranks[i];
    Check(rank.size() == expected[i].size(), FLayoutVariant + "Rank size not the same at rank: " + std::to_string(i) +
                                                 " expected: " + std::to_string(expected[i].size()) +
                                                 " got: " + std::to_string(rank.size()));
    for (std::size_t k = 0; k < rank.size(); ++k)
      Check(rank[k].Name == expected[i][k], FLayoutVariant + "Node order not the same");
  }
}

void SugiyamaTester::TestSugiyamaLayout() {
  // Runs one log through both directions, each drawn and exported. One expected value serves all
  // four, because ranks and orders must not depend on the direction or the export.
  const auto CheckLayoutVariants = [this](TProcessGraphSettings settings, const std::vector<Case>& Cases,
                                          const TExpectedRanks& expected, std::vector<std::string> caseFilter,
                                          std::vector<std::string> activityFilter) {
    const struct {
      const char* Label;
      TPGraphLayout Layout;
      bool ForExport;
    } variants[] = {{"Vert :", pglVertical, false},
                    {"Vert_Export :", pglVertical, true},
                    {"Hor :", pglHorizontal, false},
                    {"Hor_Export :", pglHorizontal, true}};
    for (const auto& variant : variants) {
      // Set before the graph is built, because the checks made while reading it put this label in
      // front of their messages.
      FLayoutVariant = variant.Label;
      settings.GraphLayout = variant.Layout;
      // A new result for each variant, as the reader appends to it.
      LayoutResult result;
      // The filters are passed as copies and not moved, since the loop needs them four times.
      BuildAndMineGraph(*this, result, settings, variant.ForExport, Cases, caseFilter, activityFilter);
      CompareRanks(std::make_unique<LayoutResult>(result), expected);
    }
  };
  TProcessGraphSettings settings;
  // With icons the start and end add no nodes of their own, so the expected ranks list activities
  // only.
  settings.ShowStartEnd = pgseIcons;
  settings.GraphLayout = pglVertical;
  const auto run = [&](const std::string& name, const std::vector<Case>& cases, const TExpectedRanks& expected,
                       std::vector<std::string> caseFilter = {}, std::vector<std::string> activityFilter = {}) {
    StartSubTest(name);
    CheckLayoutVariants(TProcessGraphSettings(settings), cases, expected, std::move(caseFilter),
                        std::move(activityFilter));
  };

  StartTest("Test sugiyama layout");
  run("Simple path: A->B->C->D", {{1, {"A", "B", "C", "D"}, {1, 2, 3, 4}}}, {{"A"}, {"B"}, {"C"}, {"D"}});
  run("Single Node", {{1, {"A"}, {1}}}, {{"A"}});
  // Three separate parts are placed side by side, and the first activity of each is in the top
  // rank.
  run("Disconnected A->B->C D->E F", {{1, {"A", "B", "C"}, {1, 2, 3}}, {2, {"D", "E"}, {4, 5}}, {3, {"F"}, {6}}},
      {{"A", "D", "F"}, {"B", "E"}, {"C"}});
  // The two cases give edges in both directions between every pair, so no order is free of upward
  // edges. The layout still has to give three ranks.
  run("Connected Loop: Three nodes A, B, C all connected to each other",
      {{1, {"A", "B", "C", "A"}, {0, 1, 2, 3}}, {2, {"A", "C", "B", "A"}, {0, 1, 2, 3}}}, {{"A"}, {"B"}, {"C"}});
  // The last case closes the cycle A, B, C, F, A. F stays in the fourth rank, so its edge to A
  // runs upward.
  run("Expand: Same as Expand in test cases",
      {InOrder(0, {"A", "B", "C", "E", "H"}), InOrder(1, {"A", "B", "D", "G", "K"}), InOrder(2, {"C", "F", "I"}),
       InOrder(3, {"D", "F", "J"}), InOrder(4, {"E", "I"}), InOrder(5, {"G", "J"}), InOrder(6, {"F", "A"})},
      {{"A"}, {"B"}, {"D", "C"}, {"G", "E", "F"}, {"K", "H", "I", "J"}});
  // A and G have no predecessor and still are not at the top: each is placed one rank above its
  // nearest successor. The edge from F to C spans three ranks.
  run("Subtrees: same as Subtrees in test cases",
      {InOrder(0, {"F", "C"}), InOrder(1, {"A", "B", "H", "I"}), InOrder(2, {"A", "C"}),
       InOrder(3, {"F", "E", "D", "C"}), InOrder(4, {"G", "D"})},
      {{"F"}, {"G", "E"}, {"D", "A"}, {"C", "B"}, {"H"}, {"I"}});

  // A is followed by B in one case, C in two, ... J in ten; F in six.
  std::vector<Case> fanOut;
  const std::pair<const char*, int32_t> successors[] = {{"B", 1}, {"C", 2}, {"D", 3}, {"E", 4}, {"F", 6},
                                                        {"G", 7}, {"H", 8}, {"I", 9}, {"J", 10}};
  for (const auto& [name, count] : successors)
    for (int32_t i = 0; i < count; ++i) fanOut.push_back(InOrder(static_cast<int32_t>(fanOut.size()), {"A", name}));
  // The successors are not ordered by name or simply by frequency: the counts read 1, 2, 3, 4, 10,
  // 9, 8, 7, 6, with the most frequent one, J, in the middle.
  run("High out degree", fanOut, {{"A"}, {"B", "C", "D", "E", "J", "I", "H", "G", "F"}});

  const std::string longLabel = "ThisIsAVeryLongLabel";
  const std::string wider = "WiderNodesMightCauseWeirdThingsToHappen";
  const std::string good = "SoItIsAGoodIdeaToTestTheseCases";
  const std::string marens = "MarensGraafMachineRules";
  const std::string pumpkin = "ACourgetteIsAPumpkin";
  const std::string bla = "Bladiebladieblablabla";
  // The first and last case form a cycle through four activities. The way back, from the third
  // rank over the second to the first, runs upward.
  run("Wide labels",
      {{0, {longLabel, wider, good, "Small"}, {1, 2, 3, 4}}, {1, {wider, wider}, {1, 2}},
       {2, {wider, marens, pumpkin}, {1, 2, 3}}, {3, {wider, marens, pumpkin}, {1, 2, 3}},
       {4, {good, bla, longLabel}, {1, 2, 3}}},
      {{longLabel}, {bla, wider}, {good, marens}, {"Small", pumpkin}});

  const std::string cri = "Check received invoice", fci = "Final check of invoice", ai = "Approve invoice",
                    pi = "Pay invoice", ppi = "Post-process invoice", rpp = "Repeat payment process",
                    rd = "Request data", ccc = "Check contract conditions", caa = "Checked and approved";
  std::vector<Case> g4;
  for (int32_t i = 0; i < 4; ++i) g4.push_back(InOrder(i, {cri, fci, fci, ai, ai, pi}));
  g4.push_back(InOrder(4, {cri, ppi, fci, fci, ai, rpp, pi}));
  g4.push_back(InOrder(5, {cri, ai, pi}));
  g4.push_back(InOrder(6, {cri, fci, pi}));
  g4.push_back(InOrder(7, {cri, fci, ai, pi, fci, ai, pi}));
  // Every activity has a rank of its own. The case that pays twice adds an edge from payment back
  // up to the final check.
  run("G4", g4, {{cri}, {ppi}, {fci}, {ai}, {rpp}, {pi}});

  std::vector<Case> g5 = {InOrder(0, {cri, rd, ccc, fci, ccc, fci, pi}), InOrder(1, {cri, fci, fci, ai, pi}),
                          InOrder(2, {cri, rd, ccc, ai, pi})};
  for (int32_t i = 3; i < 8; ++i) g5.push_back(InOrder(i, {cri, caa, pi}));
  // The final check ends up below the payment although a payment follows it in the first case, so
  // its edges to the contract check, the approval and the payment all run upward.
  run("G5", g5, {{cri}, {rd, caa}, {ccc}, {ai}, {pi}, {fci}});

  // B starts a case but also follows A in another, so it belongs in the second rank. Bp starts a
  // part of its own and stays at the top.
  run("Test disconnected processes", {InOrder(0, {"B", "C"}), InOrder(1, {"Bp", "Cp"}), InOrder(2, {"A", "B"})},
      {{"A", "Bp"}, {"B", "Cp"}, {"C"}});

  const std::vector<Case> stability = {InOrder(0, {"A", "B", "C"}), InOrder(1, {"A", "B", "C"}),
                                       InOrder(2, {"A", "B", "D"}), InOrder(3, {"C", "B", "A"})};
  run("Stability test with filters", stability, {{"A"}, {"B"}, {"D", "C"}});
  // The filter leaves only the case C, B, A, which alone would run from C down. A is expected on
  // top all the same, as in the unfiltered log above.
  run("Stability test with filters", stability, {{"A"}, {"B"}, {"C"}}, {"3"});
  // Without a filter the majority decides: three cases run from C to A and one the other way, so C
  // is on top.
  run("Stability test with filters",
      {InOrder(0, {"A", "B", "C"}), InOrder(1, {"C", "B", "A"}), InOrder(2, {"C", "B", "A"}),
       InOrder(3, {"C", "B", "A"})},
      {{"C"}, {"B"}, {"A"}});
  run("Stability test with filters",
      {InOrder(0, {"A", "B", "C"}), InOrder(1, {"C", "B", "A"}), InOrder(2, {"C", "B", "E"})},
      {{"C"}, {"B"}, {"E", "A"}});
  run("Stability test with filters",
      {InOrder(0, {"C", "E", "A"}), InOrder(1, {"C", "B", "A"}), InOrder(2, {"C", "B", "A"}),
       InOrder(3, {"C", "F", "A"})},
      {{"C"}, {"E", "B", "F"}, {"A"}});
  // Only the case A, B, C, D remains. D is still expected in the top rank above C, because D leads
  // to C in two cases of the whole log and C to D in just one.
  run("Stability test with filters",
      {InOrder(0, {"A", "B"}), InOrder(1, {"A", "B"}), InOrder(2, {"D", "C"}), InOrder(3, {"D", "C"}),
       InOrder(4, {"A", "B", "C", "D"})},
      {{"A", "D"}, {"B"}, {"C"}}, {"4"});

  std::vector<Case> horizontal;
  for (int32_t i = 0; i < 3; ++i) horizontal.push_back(InOrder(i, {"A", "B", "C"}));
  for (int32_t i = 3; i < 6; ++i) horizontal.push_back(InOrder(i, {"A", "D"}));
  horizontal.push_back(InOrder(6, {"B", "C", "D"}));
  // Without C, the last case leaves B followed by D. D therefore has to come below B and not
  // beside it, although D also follows A directly in three cases.
  run("Tests for horizontal edge", horizontal, {{"A"}, {"B"}, {"D"}}, {}, {"A", "B", "D"});
}

void RunTests(TTestRunner& runner) {
  TestHelper<SugiyamaTester> helper(runner);
  helper([](SugiyamaTester& tester) { tester.TestSugiyamaLayout(); });
}

}  // namespace DudizezAzevoz::UTestSugiyamaLayout
