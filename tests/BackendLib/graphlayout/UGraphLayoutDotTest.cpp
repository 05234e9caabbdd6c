/*
 * Follows a graph through its trip to Graphviz and back. Tests compare the DOT text written from a
 * graph, feed plain-format output to the reader, and check how the returned edge paths are
 * finished. Shell scripts then take the place of dot to produce each kind of failed run, and the
 * last test uses the real program if it is installed. Sizes are pixels at 96 per inch in the graph
 * and inches in the text, so the expected values are divided or multiplied by 96.
 */
#include "graphlayout/UGraphLayoutDot.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "graphlayout/UGraphLayout.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <QFile>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;

// Start 0, activities 1 and 2, end 3: start -> 1 -> 2 -> end, with 2 -> 1 back.
TLayoutGraph ProcessGraph() {
  TLayoutGraph g;
  g.Nodes()[0] = {0, 0, 38, 38, "", "NODE_START"};
  g.Nodes()[1] = {0, 0, 120, 30, "", "Create order"};
  // With width and height 0 the writer leaves both out of the node line, so the node falls back on
  // the height given in the graph's node defaults.
  g.Nodes()[2] = {0, 0, 0, 0, "", "Pay"};
  g.Nodes()[3] = {0, 0, 38, 38, "", "NODE_END"};
  // The label and the value are set separately: the label is only text, while the value decides
  // the edge's weight.
  const auto edge = [&](int32_t from, int32_t to, const std::string& label, double value) {
    TLayoutEdge e;
    e.Label = label;
    e.LabelValue = value;
    g.AddEdge({from, to}, e);
  };
  edge(0, 1, "3", 3);
  edge(1, 2, "12", 12);
  edge(2, 1, "1", 1);
  edge(2, 3, "3", 3);
  // These two ids select the edges that get special treatment: edges leaving the start or entering
  // the end are dotted and tied to the south or north port.
  g.StartNode = 0;
  g.EndNode = 3;
  return g;
}

// Writes into a string stream and returns everything written, so tests can compare whole lines,
// tabs and line feeds included.
std::string DotText(const TLayoutGraph& graph, const TGraphLayoutOptions& options) {
  TStringStream stream;
  WriteDotText(stream, graph, options);
  return stream.Data();
}

TEST(DotText, WritesTheWholeGraph) {
  TGraphLayoutOptions options;
  // The extra options are copied as they stand to the end of the layout line, so the text has to
  // bring its own semicolon.
  options.ExtraDotOptions = "ratio=auto;";
  // The whole text is compared, so changing any default or the order of statements breaks this
  // test. Sizes are divided by 96: 38 gives 0.395833333333333 and 120 gives 1.25. Characters such
  // as the space and the underscore in node labels are written as percent codes.
  EXPECT_EQ(DotText(ProcessGraph(), options),
            "digraph g {\n"
            "\tgraph [dpi=96 nodesep=0.260416666666667 ranksep=2.1875];\n"
            "\tnode [shape=box fixedsize=true height=0.3125];\n"
            "\tedge [labelfloat=false tailclip=false dir=none splines=true];\n"
            "\tmclimit=8;\n"
            "\tsearchsize=100;\n"
            "\tlayout=twopi;overlap=scale;ratio=auto;\n"
            "\n"
            "\t\"0\" [shape=box, label=\"NODE%5FSTART\", fixedsize=true height=0.395833333333333 "
            "width=0.395833333333333];\n"
            "\t\"1\" [shape=box, label=\"Create%20order\", fixedsize=true height=0.3125 width=1.25];\n"
            "\t\"2\" [shape=box, label=\"Pay\", fixedsize=true];\n"
            "\t\"3\" [shape=box, label=\"NODE%5FEND\", fixedsize=true height=0.395833333333333 "
            "width=0.395833333333333];\n"
            "\t\"0\" -> \"1\" [label=\"3\" style=dotted tailport=s weight=10 ];\n"
            "\t\"1\" -> \"2\" [label=\"12\" weight=28 ];\n"
            "\t\"2\" -> \"1\" [label=\"1\" weight=6 ];\n"
            "\t\"2\" -> \"3\" [label=\"3\" style=dotted headport=n weight=10 ];\n"
            "\n"
            "}\n");
}

// The weight is twice the value plus 4, rounded and held to a million: 0.25 gives 4.5 and so 5,
// 499998 gives exactly 1000000, and 499999 would give 1000002. For 1e300 the limit has to be
// applied before converting to an integer, since such a conversion is undefined in C++.
TEST(DotText, EdgeLinesCarryWeightStyleAndPorts) {
  struct Case {
    const char* name;
    int32_t from, to;
    double value;
    const char* line;
  };
  const Case cases[] = {
      {"value 0", 1, 2, 0, "\t\"1\" -> \"2\" [label=\"x\" weight=4 ];\n"},
      {"largest unclipped weight", 1, 2, 499998, "\t\"1\" -> \"2\" [label=\"x\" weight=1000000 ];\n"},
      {"clipped at a million", 1, 2, 499999, "\t\"1\" -> \"2\" [label=\"x\" weight=1000000 ];\n"},
      {"huge value", 1, 2, 1e300, "\t\"1\" -> \"2\" [label=\"x\" weight=1000000 ];\n"},
      {"half rounds away from zero", 1, 2, 0.25, "\t\"1\" -> \"2\" [label=\"x\" weight=5 ];\n"},
      {"start straight to end", 0, 3, 1,
       "\t\"0\" -> \"3\" [label=\"x\" style=dotted tailport=s headport=n weight=6 ];\n"},
      {"negative ids", -4, 1, 1, "\t\"-4\" -> \"1\" [label=\"x\" weight=6 ];\n"},
  };
  for (const Case& c : cases) {
    TLayoutGraph g;
    g.StartNode = 0;
    g.EndNode = 3;
    TLayoutEdge e;
    e.Label = "x";
    e.LabelValue = c.value;
    g.AddEdge({c.from, c.to}, e);
    EXPECT_THAT(DotText(g, {}), HasSubstr(c.line)) << c.name;
  }
}

// Polylines switch both the tail clipping and the spline type. Labels float only when there are
// neither polylines nor shown labels. An empty graph is enough, because the defaults are written
// even without nodes or edges.
TEST(DotText, EdgeDefaultsFollowPolylinesAndLabels) {
  struct Case {
    bool poly, labels;
    const char* line;
  };
  const Case cases[] = {
      {false, false, "\tedge [labelfloat=true tailclip=false dir=none splines=true];\n"},
      {false, true, "\tedge [labelfloat=false tailclip=false dir=none splines=true];\n"},
      {true, false, "\tedge [labelfloat=false tailclip=true dir=none splines=polyline];\n"},
      {true, true, "\tedge [labelfloat=false tailclip=true dir=none splines=polyline];\n"},
  };
  for (const Case& c : cases) {
    TGraphLayoutOptions options;
    options.RenderPolyLines = c.poly;
    options.EdgeLabelsShown = c.labels;
    EXPECT_THAT(DotText(TLayoutGraph(), options), HasSubstr(c.line)) << c.poly << c.labels;
  }
}

// Names come from the event data: neither a node nor an edge label may end its quoted string.
TEST(DotText, LabelsCannotAddStatements) {
  TLayoutGraph g;
  g.Nodes()[1] = {0, 0, 60, 30, "", "A\" ]; \"9\" -> \"9"};
  // A single backslash at the end would escape the closing quote and let the label run on into the
  // rest of the line.
  g.Nodes()[2] = {0, 0, 60, 30, "", "B\\"};
  TLayoutEdge e;
  // Edge labels are protected in another way than node labels: quotes and backslashes get a
  // backslash in front, and the line feed becomes a space, so the edge stays on one line.
  e.Label = "1\" ]; \"9\" -> \"9\" [label=\"\\\nx";
  e.LabelValue = 1;
  g.AddEdge({1, 2}, e);
  const std::string text = DotText(g, {});
  EXPECT_THAT(text, HasSubstr("label=\"A%22%20%5D%3B%20%229%22%20%2D%3E%20%229\""));
  EXPECT_THAT(text, HasSubstr("label=\"B%5C\""));
  EXPECT_THAT(text, HasSubstr("[label=\"1\\\" ]; \\\"9\\\" -> \\\"9\\\" [label=\\\"\\\\ x\" weight=6 ];\n"));
}

// Positions and sizes are multiplied by 96 and y changes its sign, because Graphviz counts y
// upwards: 1.5,-2 becomes 144,192, and the edge point 1,2 becomes 96,-192.
TEST(DotPlain, ReadsNodesAndEdges) {
  TLayoutGraph g;
  // Only this edge exists beforehand. The text also describes nodes and an edge from 2 to 3 that
  // the reader has to add by itself.
  g.AddEdge({1, 2}, {});
  ReadPlainLayout(g,
                  "graph 1 4.5 3\n"
                  "node 1 1.5 -2 1.25 0.3125 Create%20order solid box black lightgrey\n"
                  "node 2 3 1 1.2 0.3125 \\\nPay solid ellipse black lightgrey\n"
                  "edge 1 2 4 1 2 1.5 2.5 2 3 2.5 3.5 12 2.25 2.75 solid black\n"
                  "edge 2 3 2 0 0 1 1 solid black\n"
                  "\n"
                  "stop\n");
  const TLayoutNode& one = g.Node(1);
  EXPECT_EQ(one.X, 144);
  EXPECT_EQ(one.Y, 192);
  EXPECT_EQ(one.Width, 120);
  EXPECT_EQ(one.Height, 30);
  EXPECT_EQ(one.Shape, "box");
  // The label in the text is skipped over and not stored, so a graph that already has labels keeps
  // its own, unencoded ones.
  EXPECT_EQ(one.Label, "");
  // The backslash and line feed continue the line.
  EXPECT_EQ(g.Node(2).Height, 30);
  EXPECT_EQ(g.Node(2).Shape, "ellipse");
  const TLayoutEdge& edge = g.Edge(1, 2);
  ASSERT_EQ(edge.Path.size(), 4u);
  EXPECT_EQ(edge.Path[0], (TLayoutPoint{96, -192}));
  EXPECT_EQ(edge.Path[3], (TLayoutPoint{240, -336}));
  EXPECT_EQ(edge.LabelPos, (TLayoutPoint{216, -264}));
  // An edge without a label keeps its label position; a missing edge is created.
  EXPECT_EQ(g.Edge(2, 3).Path.size(), 2u);
  EXPECT_EQ(g.Edge(2, 3).LabelPos, TLayoutPoint{});
}

// A label may contain spaces, so it can cover several fields, and whatever follows it can be found
// only after its closing quote. The shape and the label position checked here would be wrong if
// the label were taken as one field.
TEST(DotPlain, ContinuedLinesAndQuotedLabels) {
  TLayoutGraph g;
  ReadPlainLayout(g, "node 5 1 1 1 1 \"two\\\n words\" solid box black lightgrey\n"
                     "edge 5 6 2 0 0 1 1 \"a b\" 2 3 solid black\n");
  EXPECT_EQ(g.Node(5).Shape, "box");
  EXPECT_EQ(g.Edge(5, 6).LabelPos, (TLayoutPoint{192, -288}));
  // The result pairs the label without its outer quotes with the index of the field after it:
  // starting at 1, two fields are joined and reading goes on at 3.
  EXPECT_EQ(ReadPlainLabel({"x", "\"Create", "order\"", "solid"}, 1), (std::pair<std::string, std::size_t>{
                                                                           "Create order", 3}));
  EXPECT_EQ(ReadPlainLabel({"\"", "a\"", "b"}, 0), (std::pair<std::string, std::size_t>{" a", 2}));
  EXPECT_EQ(ReadPlainLabel({"plain"}, 0), (std::pair<std::string, std::size_t>{"lai", 1}));
  // dot writes a quote inside a label escaped; only an unescaped quote closes the label.
  EXPECT_EQ(ReadPlainLabel({"\"12\\\"", "];", "\\\"9\"", "0.75"}, 0),
            (std::pair<std::string, std::size_t>{"12\\\" ]; \\\"9", 3}));
  // Here the quote follows two backslashes, which are one escaped backslash, so the quote does
  // close the label. Looking only at the character before the quote would get this wrong.
  EXPECT_EQ(ReadPlainLabel({"\"x\\\\\"", "0.75"}, 0), (std::pair<std::string, std::size_t>{"x\\\\", 1}));
  TLayoutGraph g2;
  // This label covers five fields. The position is read after the last of them, and 0.75,0.5
  // becomes 72,-48.
  ReadPlainLayout(g2, "edge 1 2 2 1.5 0.5 1.5 0.85 \"12\\\" ]; \\\"9\\\" -> \\\"9\" 0.75 0.5 solid black\n");
  EXPECT_EQ(g2.Edge(1, 2).LabelPos, (TLayoutPoint{72, -48}));
}

// Lines with too few fields are refused with the whole line in the message, and bad numbers with
// the text that could not be converted. The label that never closes takes every remaining field,
// which leaves none for its position.
TEST(DotPlain, RefusesShortLinesAndBadNumbers) {
  struct Case {
    const char* name;
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"node without label", "node 1 1 1 1 1\n", "Invalid dot output: node 1 1 1 1 1"},
      {"edge without count", "edge 1 2\n", "Invalid dot output: edge 1 2"},
      {"edge with fewer points than counted", "edge 1 2 3 0 0 1 1\n", "Invalid dot output: edge 1 2 3 0 0 1 1"},
      {"negative point count", "edge 1 2 -1 0 0\n", "Invalid dot output: edge 1 2 -1 0 0"},
      {"label without position", "edge 1 2 1 0 0 \"a b c d e\n", "Invalid dot output: edge 1 2 1 0 0 \"a b c d e"},
      {"bad x", "node 1 x 1 1 1 L solid box black lightgrey\n", "Cannot convert 'x' to float"},
      {"bad id", "node one 1 1 1 1 L solid box black lightgrey\n", "Cannot convert 'one' to int32"},
      {"id overflow", "edge 1 99999999999 1 0 0 solid black\n", "Cannot convert '99999999999' to int32 (overflow)"},
  };
  for (const Case& c : cases) {
    TLayoutGraph g;
    EXPECT_EQ(ErrorText([&] { ReadPlainLayout(g, c.text); }), c.message) << c.name;
  }
  // Empty output is not an error: it adds nothing and throws nothing.
  TLayoutGraph g;
  ReadPlainLayout(g, "");
  EXPECT_TRUE(g.Nodes().empty());
}

// Self loops get a new path built from the node's position and width and the edge's value. Edges
// that exist in both directions become curves between the first and last points of their old
// paths, so the two directions do not cover each other. A one-way edge keeps the path it has.
TEST(DotEdges, LoopsAndTwoWayEdgesGetTheirCurves) {
  TLayoutGraph g;
  g.Nodes()[1] = {100, 50, 60, 30, "box", ""};
  TLayoutEdge loop;
  loop.Path = {{0, 0}, {1, 1}};
  loop.LabelValue = 10;
  g.AddEdge({1, 1}, loop);
  TLayoutEdge shortEdge;
  shortEdge.Path = {{0, 0}, {30, 0}, {60, 0}, {90, 0}};
  g.AddEdge({2, 3}, shortEdge);
  TLayoutEdge longBack;
  longBack.Path = {{90, 0}, {70, 5}, {50, 5}, {30, 5}, {0, 0}};
  g.AddEdge({3, 2}, longBack);
  TLayoutEdge oneWay = shortEdge;
  g.AddEdge({4, 5}, oneWay);
  TLayoutEdge nearA;
  nearA.Path = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {20, 20}};
  TLayoutEdge nearB = nearA;
  g.AddEdge({6, 7}, nearA);
  g.AddEdge({7, 6}, nearB);
  // The copy is taken before finishing, because FinishDotEdges changes the paths in place and the
  // polyline check needs the original ones.
  TLayoutGraph poly = g;

  FinishDotEdges(g, {});
  EXPECT_EQ(g.Edge(1, 1).Path, SelfLoopPoints({100, 50}, 60, 10, true, 1.0));
  EXPECT_EQ(g.Edge(2, 3).Path, CurvedEdgePoints({0, 0}, {90, 0}, 1.0).Points);
  EXPECT_EQ(g.Edge(2, 3).LabelPos, CurvedEdgePoints({0, 0}, {90, 0}, 1.0).LabelPoint);
  // The reverse edge is visited after (2, 3) became a curve of four points.
  EXPECT_EQ(g.Edge(3, 2).Path, CurvedEdgePoints({90, 0}, {0, 0}, 1.0).Points);
  EXPECT_EQ(g.Edge(4, 5).Path, oneWay.Path);
  EXPECT_EQ(g.Edge(6, 7).Path, CurvedEdgePoints({0, 0}, {20, 20}, 1.0).Points);

  TGraphLayoutOptions polyOptions;
  polyOptions.RenderPolyLines = true;
  // With polylines the two-way pair is not turned into curves, so the path stays point for point
  // as it was.
  FinishDotEdges(poly, polyOptions);
  EXPECT_EQ(poly.Edge(2, 3).Path, shortEdge.Path);

  // An edge that has received no path cannot be finished: at least a start and an end point are
  // needed, and the error carries that condition as its text.
  TLayoutGraph missing;
  missing.AddEdge({1, 2}, {});
  EXPECT_EQ(ErrorText<GraphLayoutError>([&] { FinishDotEdges(missing, {}); }), "LayoutEdge.Path.size() >= 2");
}

// Saves and loads with the last version before the limit, then saves with the current one. The old
// form must contain something and the current form nothing at all, so the engine has to take the
// same decision when reading as when writing.
TEST(DotEngine, StoredFormCarriesATextOnlyForOldData) {
  TGraphLayoutDot engine;
  TStringStream old;
  const TLoadSave oldSave(lseSaveBinary, TVersionSet(MajorLayoutGraphWithoutFlags - 1, {}), TVersionSet(0, {}));
  engine.tofromStream(oldSave, old);
  EXPECT_FALSE(old.Data().empty());
  // Saving leaves the position at the end of the data, so loading needs the stream set back to the
  // start.
  old.SetPosition(0);
  const TLoadSave oldLoad(lseLoadBinary, TVersionSet(MajorLayoutGraphWithoutFlags - 1, {}), TVersionSet(0, {}));
  engine.tofromStream(oldLoad, old);
  // Loading has to consume exactly what saving wrote; a byte too few or too many would shift
  // everything stored after the engine.
  EXPECT_EQ(old.Position(), static_cast<int64_t>(old.Data().size()));
  TStringStream current;
  engine.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                      current);
  EXPECT_TRUE(current.Data().empty());
}

// Programs that stand in for dot: each ends in one of the ways a run can fail.
class DotRunTest : public testing::Test {
 protected:
  // Writes an executable shell script into the temporary directory and returns its path. The file
  // is closed before it is run, because Linux refuses to execute a file that is still open for
  // writing.
  std::string Script(const std::string& name, const std::string& body) {
    const std::string path = Temp.path().toStdString() + "/" + name;
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("#!/bin/sh\n" + body + "\n").c_str());
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
  }
  // The test framework builds a new fixture for each test, so every test has its own directory,
  // which is removed together with its scripts when the fixture is destroyed.
  QTemporaryDir Temp;
};

TEST_F(DotRunTest, FailuresAreReportedNotWaitedOn) {
  // Starting gets a generous 30 seconds so that a busy machine does not fail the test, while
  // writing and running get half a second, which keeps the timeout cases short.
  const TDotRunLimits quick{.StartMs = 30000, .WriteMs = 500, .RunMs = 500};
  struct Case {
    const char* name;
    std::string program;
    std::string input;
    const char* message;
  };
  // Eight megabytes are far more than a pipe can buffer, so the write cannot complete unless the
  // program reads its input.
  const std::string bigInput(8 << 20, 'x');
  // Scripts that fail on their own first drain their input with cat, so the failure comes from the
  // exit and not from a broken pipe. The one that quits unread must still report its exit code and
  // error text. The sleeping ones use exec, so that stopping the process stops the sleep itself
  // and not just a shell around it.
  const Case cases[] = {
      {"missing program", Temp.path().toStdString() + "/no-dot", "", "Launch failed: 0"},
      {"exit code and error text", Script("fails", "cat >/dev/null; printf 'syntax error' >&2; exit 1"), "digraph",
       "Calling dot failed: (1) syntax error"},
      {"crash", Script("crashes", "cat >/dev/null; kill -SEGV $$"), "", "Calling dot failed: (-1) "},
      {"ends without reading its input", Script("quits", "printf 'bad option' >&2; exit 2"), bigInput,
       "Calling dot failed: (2) bad option"},
      {"run too long", Script("sleeps", "cat >/dev/null; exec sleep 30"), "", "Dot timeout"},
      {"input never read", Script("deaf", "exec sleep 30"), bigInput, "Dot timeout"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorText<GraphLayoutError>([&] { RunDotProgram(c.program, {}, c.input, quick); }), c.message)
        << c.name;
  }
  // The script copies its input and then prints its two arguments, so one string shows that input,
  // argument order and output all pass through unchanged.
  EXPECT_EQ(RunDotProgram(Script("echoes", "cat; echo \" $1 $2\""), {"-Tplain", "-Ktwopi"}, "in"),
            "in -Tplain -Ktwopi\n");
}

TEST(DotEngine, RoundTripThroughDot) {
  if (DotExecutable().empty()) GTEST_SKIP() << "Graphviz dot is not installed (scripts/install-deps installs it)";
  TLayoutGraph g = ProcessGraph();
  // A label that would end its quoted string if written as it stands.
  g.Edge(1, 2).Label = "12\" ]; \"9\" -> \"9";
  TGraphLayoutOptions options;
  // The layout is written back into the same graph, so the checks below compare the new positions
  // and paths with the labels and edges put in above.
  TGraphLayoutDot().Layout(g, options);
  // Four nodes and four edges are exactly what went in. If the quote in the label had ended its
  // string, a node 9 with an edge to itself would have been added.
  ASSERT_EQ(g.Nodes().size(), 4u);
  ASSERT_EQ(g.Edges().size(), 4u);
  // dot rounds node sizes to whole points: 90 pt wide stays 120, 22.5 pt high comes back as 23.
  EXPECT_EQ(g.Node(1).Width, 120);
  EXPECT_NEAR(g.Node(1).Height, 30, 1);
  EXPECT_EQ(g.Node(1).Shape, "box");
  // The name was sent with a percent code for its space, but the graph still holds the readable
  // form.
  EXPECT_EQ(g.Node(1).Label, "Create order");
  for (const auto& [key, edge] : g.Edges()) EXPECT_GE(edge.Path.size(), 2u) << key.first << ">" << key.second;
  // 1 -> 2 and 2 -> 1 are both drawn as the same kind of curve.
  EXPECT_EQ(g.Edge(1, 2).Path.size(), 4u);
  EXPECT_EQ(g.Edge(2, 1).Path.size(), 4u);
  // The nodes start at the same position, so any difference in x or y shows that positions were
  // taken from dot's answer.
  EXPECT_FALSE(g.Node(1).X == g.Node(2).X && g.Node(1).Y == g.Node(2).Y);
}

}  // namespace
}  // namespace DudizezAzevoz
