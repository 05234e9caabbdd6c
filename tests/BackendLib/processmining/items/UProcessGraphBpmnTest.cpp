// The BPMN 2.0 document of a process graph: the stored documents of a small event log, checked by
// xmllint and bpmn-moddle when installed, and the document writer on graphs made by hand. Set
// LUMORA_WRITE_GOLDEN to a folder to write the stored documents there instead of comparing.

#include "processmining/items/UProcessGraphBpmn.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/export/ExportCheckers.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "json/UParseJson.h"
#include "processmining/items/UMineProcess.h"
#include "rendering/UApplicationFonts.h"

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;
using testing::Not;

// Both outside checks of named documents; each skipped with a note when its checker is not installed.
void ExpectValidBpmn(const std::vector<std::pair<std::string, std::string>>& documents) {
  // The folder is deleted when this object goes out of scope, so it has to outlive both checker
  // runs below.
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  std::vector<std::string> files;
  for (const auto& [name, document] : documents) {
    files.push_back(folder.filePath(QString::fromStdString(name + ".bpmn")).toStdString());
    // The stream is a temporary that closes at the end of the statement, so each file is complete
    // on disk before a checker opens it. Names must differ within one call, or a later document
    // overwrites an earlier one.
    std::ofstream(files.back(), std::ios::binary) << document;
  }
  const std::string xmllint = lu_test::InstalledProgram("xmllint");
  if (xmllint.empty()) {
    std::cout << "[ NOTE ] xmllint not installed (scripts/install-test-peers): well-formedness not checked\n";
  } else {
    // With --noout xmllint prints only its complaints, not the parsed documents, so Output is
    // short enough to serve as the failure message. One run takes all the files, and one malformed
    // file is enough for a nonzero exit code.
    std::vector<std::string> arguments{"--noout"};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const lu_test::TCheckerRun run = lu_test::RunChecker(xmllint, arguments);
    EXPECT_TRUE(run.Finished && run.ExitCode == 0) << run.Output;
  }
  const std::string script = lu_test::BpmnModdleScript();
  const std::string node = lu_test::InstalledProgram("node");
  if (script.empty() || node.empty()) {
    std::cout << "[ NOTE ] bpmn-moddle not installed (scripts/install-test-peers): BPMN model not checked\n";
  } else {
    // node takes the script as its first argument and hands the paths after it to the script.
    std::vector<std::string> arguments{script};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const lu_test::TCheckerRun run = lu_test::RunChecker(node, arguments);
    // The output must be exactly "ok" and a line end, so anything else the script prints fails the
    // check even when it exits with 0.
    EXPECT_TRUE(run.Finished && run.ExitCode == 0 && run.Output == "ok\n") << run.Output;
  }
}

// The document comes first here but the name comes first in the pair. Both are strings, so swapped
// arguments would still compile.
void ExpectValidBpmn(const std::string& document, const std::string& name) { ExpectValidBpmn({{name, document}}); }

// Compares byte for byte with the stored file, or writes that file when the variable is set. The
// macros that end this function early return from it alone: after a skip or a failed open the
// calling test goes on, so one run in writing mode stores the documents of all its rows.
void ExpectGolden(const std::string& name, const std::string& text) {
  if (const char* folder = std::getenv("LUMORA_WRITE_GOLDEN")) {
    // Binary mode here and in the read below keeps line ends as they are, so the comparison means
    // the same on each platform.
    std::ofstream(std::filesystem::path(folder) / name, std::ios::binary) << text;
    GTEST_SKIP() << "written";
  }
  const std::filesystem::path path = lu_test::RunningProgramFolder() / "data/processmining" / name;
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in) << path;
  std::stringstream golden;
  golden << in.rdbuf();
  EXPECT_EQ(text, golden.str()) << name;
}

// The three-case log of the fixture (Register, then Check or not, then Pay) under a miner.
class ProcessGraphBpmn : public lu_test::MineProcessFixture {
 protected:
  // Not owned here: SetUp moves the item into Table and keeps this pointer to it.
  THeuristicMiner* Miner = nullptr;

  // The base SetUp must run first, as the table, records and settings used below come from it.
  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Settings.TableName.UID = Table->UID();
    TDashboardItemRef ref;
    ref.UID = TUID::CreateUnique();
    // The miner is given the address of Settings, so a test changes Settings and calls Render
    // again instead of building a new miner.
    auto miner = std::make_unique<THeuristicMiner>(ref, &Settings, &App);
    miner->BasedOnItemUID = Records->UID();
    // The item added is the one made above, which is what makes the unchecked downcast valid.
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
  }
  // Runs the miner and parses the graph JSON it produces. The run also leaves in the miner the
  // graph that an export needs, so Render comes before Export, and again after a change of
  // settings.
  void Render(rapidjson::Document& document) {
    TJSONObject graph;
    Miner->RunAlgorithm(graph, nullptr, false);
    ParseJson(document, graph.GetJSON(), JsonExpectObject, true);
  }
  // For tests that need only the run's effect on the miner, not its JSON.
  void Render() {
    rapidjson::Document ignored;
    Render(ignored);
  }
  // Needs an earlier Render; without one ExportBPMN fails an assertion.
  std::string Export(const std::string& title = "Orders") {
    std::string out;
    Miner->ExportBPMN(out, title);
    return out;
  }
};

TEST_F(ProcessGraphBpmn, WritesTheStoredDocumentsThatModellingToolsRead) {
  const struct {
    const char* File;
    TPGraphShowStartEnd ShowStartEnd;
    // Edges below the threshold stay flows of the process but have no diagram edge.
    const char* WeightThreshold;
  } rows[] = {
      {"bpmn_start_end_icons.bpmn", pgseIcons, ""},
      {"bpmn_start_end_nodes.bpmn", pgseNodes, "2"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.File);
    Settings.ShowStartEnd = row.ShowStartEnd;
    // Set for each row, also when empty, so that no threshold carries over from the row before.
    Settings.WeightThreshold.SetText(row.WeightThreshold);
    Render();
    // The quotes in the title have to be escaped in the name attributes and replaced in the
    // diagram id, so the stored documents cover both.
    const std::string document = Export("Order \"A\"");
    ExpectGolden(row.File, document);
    ExpectValidBpmn(document, row.File);
  }
}

TEST_F(ProcessGraphBpmn, HiddenEdgesAndStartEndIconsShapeTheTwoParts) {
  const std::string register_ = std::to_string(Key("Register")), pay = std::to_string(Key("Pay"));
  const std::string hidden = "luEdge" + register_ + "_" + pay;
  // Register is followed directly by Pay in one case and by Check in two, so a threshold of 2
  // hides the edge Register to Pay and keeps Register to Check.
  Settings.WeightThreshold.SetText("2");
  Render();
  std::string document = Export();
  // The hidden edge is still a flow with its frequency 1 as name, and its source task still lists
  // it as outgoing. Only its shape, checked below, is missing from the diagram part.
  EXPECT_THAT(document, HasSubstr("<semantic:sequenceFlow id=\"" + hidden + "\" name=\"1\""));
  EXPECT_THAT(document, HasSubstr("<semantic:outgoing>" + hidden + "</semantic:outgoing>"));
  EXPECT_THAT(document, Not(HasSubstr("luEdgeShape" + register_ + "_" + pay)));
  // Icons: neither event nor anything touching the start and end nodes (keys 3 and 4).
  EXPECT_THAT(document, Not(HasSubstr("startEvent")));
  EXPECT_THAT(document, Not(HasSubstr("luActivity3")));
  EXPECT_THAT(document, Not(HasSubstr("luActivity4")));

  Settings.ShowStartEnd = pgseNone;
  Render();
  document = Export();
  EXPECT_THAT(document, Not(HasSubstr("endEvent")));
  // An edge id is "luEdge", the source key, an underscore and the target key. This prefix
  // therefore finds flows leaving the start node 3, and the next check, with its closing quote,
  // finds ids that end in the end node 4.
  EXPECT_THAT(document, Not(HasSubstr("luEdge3_")));
  EXPECT_THAT(document, Not(HasSubstr("_4\"")));
}

TEST_F(ProcessGraphBpmn, FlowLabelsShowTheMetricInForce) {
  // Edges are keyed by source and target node, in this order; the reverse pair would be another
  // edge.
  const std::pair<int32_t, int32_t> registerCheck{Key("Register"), Key("Check")};
  const struct {
    const char* Name;
    TEdgeMetric Metric;
    TPGraphLabelDisplay Labels;
    // The expected text. Two of three cases give 66.666667%, with six decimals, and with labels
    // switched off the flow keeps its name attribute but leaves it empty.
    const char* Label;
  } rows[] = {
      {"frequency", emFreq, pgldAll, "2"},
      {"case frequency", emCaseFreq, pgldMostImportant, "2"},
      {"two of three cases", emCasePercentage, pgldAll, "66.666667%"},
      {"no labels", emFreq, pgldNone, ""},
      // Register at 1 and Check at 2 in both cases: one day.
      {"longest wait", emMaxWT, pgldAll, "+ 1 day"},
  };
  // Each row sets both the metric and the label display and then runs the miner again, so the rows
  // do not depend on their order.
  for (const auto& row : rows) {
    Settings.SliderState.EdgeMetricType = row.Metric;
    Settings.ShowEdgeLabels = row.Labels;
    Render();
    EXPECT_EQ(Miner->BpmnEdgeLabel(registerCheck), row.Label) << row.Name;
    // The name and sourceRef attributes stand next to each other in the flow element, so this
    // substring shows the label on a flow that leaves Register.
    EXPECT_THAT(Export(), HasSubstr("name=\"" + std::string(row.Label) + "\" sourceRef=\"luActivity" +
                                    std::to_string(registerCheck.first)))
        << row.Name;
  }
}

// The export lays the graph out on its own: the user's drag offsets are left out of it and kept, and the
// graph last sent is the exported one afterwards.
TEST_F(ProcessGraphBpmn, TheExportLeavesOutTheDragOffsetsAndBecomesTheGraphLastSent) {
  Settings.AnimateTransitions = true;
  // Takes a snapshot as text, so a later run or export cannot change what was recorded earlier.
  // Nodes carry their id in front of their JSON.
  const auto sent = [&] {
    std::vector<std::string> texts;
    for (auto& [id, object] : Miner->FSentNodes) texts.push_back(std::to_string(id) + " " + object.GetJSON());
    for (auto& [key, object] : Miner->FSentEdges) texts.push_back(object.GetJSON());
    return texts;
  };
  Render();
  const std::vector<std::string> browser = sent();
  const std::string undragged = Export();
  // The export draws its edges as polylines, unlike the browser's picture.
  const std::vector<std::string> exported = sent();
  // Without this difference the last check of the test would prove nothing, as the sent graph
  // would look the same whether or not the export replaced it.
  EXPECT_NE(exported, browser);
  const int32_t pay = Key("Pay");
  // The offset is set only after the first export and with no new run in between, so it is the
  // only thing that differs between the two exports.
  Miner->FNodeDeltas[pay] = {40, -12};
  const std::string dragged = Export();
  // A dragged node is exported at its laid-out position, its edges on the layout's paths.
  EXPECT_EQ(dragged, undragged);
  // The export may ignore the offsets but must not clear or change them, since they belong to the
  // user's view.
  EXPECT_EQ(Miner->FNodeDeltas.size(), 1u);
  EXPECT_EQ(Miner->FNodeDeltas.at(pay), std::make_pair(40.0, -12.0));
  EXPECT_EQ(sent(), exported);
}

TEST_F(ProcessGraphBpmn, AnExportBeforeTheFirstRunFailsAndLeavesTheOutput) {
  std::string out = "as given";
  // Calls ExportBPMN directly, as the fixture's Export has a string of its own and could not show
  // that the caller's text survives the failure.
  EXPECT_THAT(lu_test::AssertionReport([&] { Miner->ExportBPMN(out, "t"); }),
            HasSubstr("Invalid cast: wrong type or null"));
  EXPECT_EQ(out, "as given");
}

// A mined graph of the nodes given (start 90, end 91) and the edges between them.
TMinedGraph GraphOf(const std::vector<std::pair<int32_t, std::string>>& nodes,
                    const std::vector<std::pair<int32_t, int32_t>>& edges) {
  TMinedGraph graph;
  graph.StartNodeInd = 90;
  graph.EndNodeInd = 91;
  // Start and end are ordinary entries of GraphNodes, so the nodes passed in must not use 90 or
  // 91: their names would replace these.
  graph.GraphNodes[90].Name = "NODE_START";
  graph.GraphNodes[91].Name = "NODE_END";
  for (const auto& [id, name] : nodes) graph.GraphNodes[id].Name = name;
  // Indexing alone creates the entry with default metrics; the writer's tests need the edge to
  // exist, not its numbers.
  for (const auto& key : edges) graph.EdgeMetrics[key];
  return graph;
}

// Writes a document without a miner: the graph gives tasks and flows, the JSON gives positions.
// The other inputs keep their defaults, which is why flows come out with an empty name.
std::string Document(const TMinedGraph& graph, const std::string& graphJson, const std::string& title = "t") {
  TBpmnDocumentInput in;
  in.Graph = &graph;
  in.Title = title;
  in.GraphJson = graphJson;
  return BpmnDocument(in);
}

// Returns the whole line, tabs included, around the first occurrence of the text. When there is
// none it returns a message, so the failed comparison says what was looked for.
std::string Line(const std::string& document, const std::string& start) {
  const auto at = document.find(start);
  if (at == std::string::npos) return "(no line with " + start + ")";
  // On the first line rfind finds nothing and returns npos, which wraps to 0 when 1 is added. On a
  // last line without a line end the length below is huge and substr cuts it at the end of the
  // text.
  const auto begin = document.rfind('\n', at) + 1;
  return document.substr(begin, document.find('\n', at) - begin);
}

// The JSON gives node centres, the document top left corners. The left edges are 100 - 40 = 60 and
// 100 - 60 = 40; the smaller moves to the greatest width, 120, so all x shift by 80. The upper
// edges 35 and 135 shift by -5, which puts the topmost at the greatest height, 30.
TEST(ProcessGraphBpmnDocument, ShiftsTheDrawingByTheWidestAndTallestNode) {
  const TMinedGraph graph = GraphOf({{1, "A"}, {2, "B"}}, {});
  const std::string document = Document(graph, R"({"nodes":[{"nodeid":1,"x":100,"y":50,"w":80,"h":30},
                                                            {"nodeid":2,"x":100,"y":150,"w":120,"h":30}],
                                                   "edges":[]})");
  // The participant reaches from 0 to the largest shifted corner plus the greatest node size: 140
  // + 120 = 260 wide and 130 + 30 = 160 high.
  EXPECT_EQ(Line(document, "<dc:Bounds x=\"0\""), "\t\t\t\t<dc:Bounds x=\"0\" y=\"0\" width=\"260\" height=\"160\" />");
  EXPECT_EQ(Line(document, "<dc:Bounds x=\"140\""),
            "\t\t\t\t<dc:Bounds x=\"140\" y=\"30\" width=\"80\" height=\"30\" />");
  EXPECT_EQ(Line(document, "<dc:Bounds x=\"120\""),
            "\t\t\t\t<dc:Bounds x=\"120\" y=\"130\" width=\"120\" height=\"30\" />");
  ExpectValidBpmn(document, "extents");
}

TEST(ProcessGraphBpmnDocument, WritesGeneralAndFixedNumbers) {
  const TMinedGraph graph = GraphOf({{1, "A"}, {2, "B"}}, {{1, 2}});
  // Node 2 lies far to the right: positions take the general form (six digits, then the exponent
  // form), the participant's extent the fixed one.
  const std::string document = Document(graph, R"({"nodes":[{"nodeid":1,"x":40,"y":15,"w":80,"h":30},
                                                            {"nodeid":2,"x":1234527.75,"y":15,"w":80,"h":30}],
                                                   "edges":[{"fromnode":1,"tonode":2,"labelx":0.1,"labely":0.2,
                                                             "controlpoints":[{"x":80,"y":15},{"x":1234487.75,"y":15}]}]})");
  // Node 2 has its left edge at 1234487.75, which the shift of 80 takes to 1234567.75; another 80
  // for the width gives 1234647.75. The height is the waypoints' y of 45 plus 30.
  EXPECT_EQ(Line(document, "<dc:Bounds x=\"0\""),
            "\t\t\t\t<dc:Bounds x=\"0\" y=\"0\" width=\"1234647.75\" height=\"75\" />");
  EXPECT_THAT(document, HasSubstr("<dc:Bounds x=\"80\" y=\"30\" width=\"80\" height=\"30\" />"));
  EXPECT_THAT(document, HasSubstr("<dc:Bounds x=\"1.23457e+06\" y=\"30\" width=\"80\" height=\"30\" />"));
  EXPECT_THAT(document, HasSubstr("\t\t\t\t<di:waypoint xsi:type=\"dc:Point\" x=\"160\" y=\"45\" />\n"
                                  "\t\t\t\t<di:waypoint xsi:type=\"dc:Point\" x=\"1.23457e+06\" y=\"45\" />\n"));
  // Waypoints and labels are points, so they take the shift of 80 and 30 without half a node's
  // size: 0.1 becomes 80.1 and 0.2 becomes 30.2.
  EXPECT_THAT(document, HasSubstr("\t\t\t\t\t<dc:Bounds x=\"80.1\" y=\"30.2\" width=\"0\" height=\"0\"  />\n"));
  ExpectValidBpmn(document, "numbers");
}

// In the id each byte that is not allowed becomes one underscore, so a two-byte letter gives two.
// Quotes are already escaped by then: the quote before A turns into "_quot_". An id that is empty,
// starts with a digit or point, or equals another id of the document gets the prefix "luDiagram_".
// The name instead drops the bytes XML cannot carry and escapes markup.
TEST(ProcessGraphBpmnDocument, TheDiagramIdIsAnXmlIdAndNamesDropWhatXmlCannotCarry) {
  const TMinedGraph graph = GraphOf({{1, "A"}}, {});
  // Node 1 is the graph's task "luActivity1", the id that one of the titles below collides with.
  const std::string oneNode = R"({"nodes":[{"nodeid":1,"x":0,"y":0,"w":60,"h":30}],"edges":[]})";
  const struct {
    const char* Name;
    std::string Title;
    const char* Id;
    const char* DiagramName;
  } rows[] = {
      {"quotes", "Order \"A\"", "Order__quot_A_quot_", "Order &quot;A&quot;"},
      {"empty", "", "luDiagram_", ""},
      {"leading digit", "2024 Orders", "luDiagram_2024_Orders", "2024 Orders"},
      {"leading point", ".x", "luDiagram_.x", ".x"},
      {"the process id", "PS1", "luDiagram_PS1", "PS1"},
      {"a task id", "luActivity1", "luDiagram_luActivity1", "luActivity1"},
      {"slash", "a/b", "a_b", "a/b"},
      {"control character", "a\x01" "b", "a_b", "ab"},
      {"malformed UTF-8", "a\xC3(b", "a__b", "a(b"},
      {"non-characters U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a___b___", "ab"},
      {"a character beyond the basic plane", "a\xF0\x9F\x98\x80", "a____", "a\xF0\x9F\x98\x80"},
      {"markup", "A & B <x>", "A___B__x_", "A &amp; B &lt;x&gt;"},
      {"two bytes", "M\xC3\xBCller", "M__ller", "M\xC3\xBCller"},
  };
  std::vector<std::pair<std::string, std::string>> documents;
  for (const auto& row : rows) {
    const std::string document = Document(graph, oneNode, row.Title);
    // Files are named by their position, as the row names hold spaces and serve only as messages.
    // All documents are then checked in one run of each checker.
    documents.emplace_back(std::to_string(documents.size()), document);
    EXPECT_EQ(Line(document, "<bpmndi:BPMNDiagram"), "\t<bpmndi:BPMNDiagram id=\"" + std::string(row.Id) +
                                                          "\" name=\"" + row.DiagramName +
                                                          "\" documentation=\"\" resolution=\"96\">")
        << row.Name;
    EXPECT_THAT(document, HasSubstr("name=\"" + std::string(row.DiagramName) + "\" processRef=\"PS1\"")) << row.Name;
  }
  ExpectValidBpmn(documents);
  // The literal "\xFF" "C" is split because C is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  const TMinedGraph named = GraphOf({{1, "A & B\x07"}, {2, "\xFF" "C"}, {3, "D\xEF\xBF\xBE\xEF\xBF\xBF"}}, {});
  // The JSON places no node, yet the tasks are written, since they come from the graph.
  const std::string document = Document(named, R"({"nodes":[],"edges":[]})");
  EXPECT_THAT(document, HasSubstr("<semantic:task id=\"luActivity1\" name=\"A &amp; B\">"));
  EXPECT_THAT(document, HasSubstr("<semantic:task id=\"luActivity2\" name=\"C\">"));
  EXPECT_THAT(document, HasSubstr("<semantic:task id=\"luActivity3\" name=\"D\">"));
  ExpectValidBpmn(document, "activity names");
}

TEST(ProcessGraphBpmnDocument, AGraphWithoutLaidOutElementsHasAnEmptyParticipant) {
  const TMinedGraph graph = GraphOf({{1, "A"}, {2, "B"}}, {{1, 2}, {90, 1}, {2, 91}});
  const std::string document = Document(graph, R"({"nodes":[],"edges":[]})");
  // With nothing laid out there is no smallest or largest position to work from, and the extent is
  // zero.
  EXPECT_EQ(Line(document, "<dc:Bounds"), "\t\t\t\t<dc:Bounds x=\"0\" y=\"0\" width=\"0\" height=\"0\" />");
  EXPECT_THAT(document, Not(HasSubstr("luActivityShape")));
  EXPECT_THAT(document, Not(HasSubstr("BPMNEdge")));
  // Tasks and the flow between them are there; the start and end flows are not.
  EXPECT_THAT(document, HasSubstr("<semantic:sequenceFlow id=\"luEdge1_2\" name=\"\" sourceRef=\"luActivity1\" "
                                  "targetRef=\"luActivity2\" />"));
  EXPECT_THAT(document, Not(HasSubstr("luEdge90_1")));
  EXPECT_THAT(document, Not(HasSubstr("luActivity91")));
  ExpectValidBpmn(document, "empty");
}

// A missing or mistyped number raises an error that names the field, and a node id given as text
// is not converted. The last row has no list of nodes and still gets as far as its edge, so a
// missing list alone is no error.
TEST(ProcessGraphBpmnDocument, GraphJsonWithoutItsNumbersIsRefused) {
  const TMinedGraph graph = GraphOf({{1, "A"}}, {});
  const struct {
    const char* Name;
    const char* Json;
    const char* Error;
  } rows[] = {
      {"not an object", "[]", "Expected JSON object."},
      {"node without width", R"({"nodes":[{"nodeid":1,"x":0,"y":0,"h":30}]})", "The graph has no number \"w\""},
      {"text id", R"({"nodes":[{"nodeid":"1","x":0,"y":0,"w":1,"h":30}]})", "The graph has no node id \"nodeid\""},
      {"edge without label", R"({"edges":[{"fromnode":1,"tonode":1,"controlpoints":[]}]})",
       "The graph has no number \"labelx\""},
  };
  for (const auto& row : rows)
    EXPECT_EQ(lu_test::ErrorText([&] { Document(graph, row.Json); }), row.Error) << row.Name;
}

}  // namespace
}  // namespace DudizezAzevoz
