/*
 * Checks the sizes a tree derives from its content: widths measured per value, margins fitted to
 * labels, the natural size of a chart and node sizes stretched to an extent. A test builds a tree
 * through the fixture, changes fields of its levels, runs one calculation and reads the results
 * back from the same levels. Arrays that depend on a changed field are sized again before
 * measuring. Expected text sizes come straight from Qt's font metrics, and the table rows rebuild
 * the tree so that results of one row cannot reach the next.
 */
#include "UAssert.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "model/UDependencyCallback.h"
#include "model/UFontSettings.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UViewLevel.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The box of a whole text in a label's font of the family, as the label measures it.
QSizeF TextBox(const std::string& family, const std::string& text) {
  // The tests set at most the name of a label's font, so 14 has to stay equal to the size a new
  // label has, or the expected widths no longer match.
  TFontSettings font;
  font.SetName(family);
  font.SetSize(14);
  // Qt computes the metrics at the resolution of the paint device it is given. Nothing is painted
  // on the image, and its 400 pixels do not limit the text.
  const QImage surface(400, 400, QImage::Format_ARGB32);
  return QFontMetricsF(font.QtFont, &surface)
      .boundingRect(QRectF(), Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(text))
      .size();
}

double TextWidth(const std::string& family, const std::string& text) { return TextBox(family, text).width(); }

std::vector<std::string> Numbered(int32_t count) {
  std::vector<std::string> values;
  // The values are distinct, so an attribute over them gets one node per value: 3 gives v0, v1 and
  // v2, and 0 gives an empty list.
  for (int32_t i = 0; i < count; ++i) values.push_back("v" + std::to_string(i));
  return values;
}

// A built tree with one grouping level of distinct values under the top node.
class ChartSize : public lu_test::TreeBuildFixture {
 public:
  // For the row functions of the tables.
  using TreeBuildFixture::Level;

 protected:
  // Rows of one test share the table, so each builds a fresh view and tree over an attribute made once.
  TTree& BuildOver(TTableItem* attribute) {
    MakeView({attribute});
    Build();
    // 64 is the bit 0x40, which sizes the layout arrays: rectangles, directions, visibility, fixed
    // sizes and the widths per value.
    Tree->SetArrayLengths(64);
    return *Tree;
  }

  // The level takes ownership of the label, so the returned reference must not be used after the
  // next BuildOver. The text is an expression, which is why literal texts are passed with inner
  // quotes: 'x' shows x.
  TOverlayLabel& AddLabel(int32_t depth, const std::string& text, TDivisionLabelPositionX x) {
    auto* label = static_cast<TOverlayLabel*>(Level(depth).AddOverlay(std::make_unique<TOverlayLabel>(&Level(depth))));
    label->Expression.Text() = text;
    label->PositionX = x;
    return *label;
  }
};

TEST_F(ChartSize, LargeLevelsMeasureTheirFirstLastAndSpreadNodes) {
  // 301 rows but only 300 distinct values, since v0 comes twice. The limit therefore has to count
  // nodes and not rows for this case to be measured in full.
  std::vector<std::string> repeated = Numbered(300);
  repeated.push_back("v0");
  struct Row {
    const char* Name;
    int32_t Count;
    TTableItem* Attribute;
  };
  const Row rows[] = {{"300 nodes: every node", 300, Attribute("A300", repeated)},
                      {"301 nodes: sampled", 301, Attribute("A301", Numbered(301))}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    BuildOver(row.Attribute);
    ASSERT_EQ(Level(1).LevelNodesCount, row.Count);
    TTreeLevel& level = Level(1);
    // AutoWidth is switched on after the build, and the widths per value exist only for levels
    // that have it. Without the second sizing there would be no array to measure into.
    level.AutoWidth = true;
    Tree->SetArrayLengths(64);
    AddLabel(1, "'x'", lpxCenter);
    Tree->CalculateAutoMargins(NoDependencyTracking);

    // Up to 300 nodes all are expected. Above that the first 100 and the last 100 are, which for
    // 301 nodes means 0 to 99 and 201 to 300.
    std::set<int32_t> expected;
    for (int32_t i = 0; i < row.Count; ++i)
      if (row.Count <= 300 || i < 100 || i >= row.Count - 100) expected.insert(i);
    // A hundred evenly spaced nodes join them. Many fall into the two runs already covered, and
    // the set absorbs these duplicates.
    if (row.Count > 300)
      for (int32_t k = 0; k < 100; ++k) expected.insert(static_cast<int32_t>(std::trunc(k / 100.0 * row.Count)));
    std::set<int32_t> measured;
    // Widths are stored per value and not per node, so the node is first mapped to its value
    // index. A width still at 0 means that the node was not measured.
    for (int32_t i = 0; i < row.Count; ++i)
      if (level.AutoWidthPerValue[level.NValueIndex[static_cast<uint64_t>(i)]] > 0) measured.insert(i);
    EXPECT_EQ(measured, expected);
    if (row.Count > 300) {
      // Step 33 gives trunc(99.33) = 99 and step 34 gives trunc(102.34) = 102, so node 101 is hit
      // by neither the spread nor the runs.
      EXPECT_EQ(measured.count(101), 0u);
      EXPECT_EQ(measured.size(), 200u + 33u);  // spread nodes 34 to 66 lie between the first and last runs
    }
  }
}

// A negative value index used as a subscript would write before the start of the widths. The pass
// has to skip such a node's entry and still measure the other nodes.
TEST_F(ChartSize, ARestNodeIsMeasuredWithoutWritingOutsideTheWidths) {
  BuildOver(Attribute("A", Numbered(3)));
  TTreeLevel& level = Level(1);
  level.AutoWidth = true;
  Tree->SetArrayLengths(64);
  // What top-X binning leaves: the last node stands for the rest.
  level.NValueIndex.WritableData()[2] = -1337;
  AddLabel(1, "'x'", lpxCenter);
  const std::vector<float> before(level.AutoWidthPerValue.begin(), level.AutoWidthPerValue.end());
  Tree->CalculateAutoMargins(NoDependencyTracking);
  // Only the size is compared with the earlier copy, as the first two entries are meant to change.
  ASSERT_EQ(level.AutoWidthPerValue.size(), before.size());
  EXPECT_GT(level.AutoWidthPerValue[0], 0);
  EXPECT_GT(level.AutoWidthPerValue[1], 0);
  // No node refers to value 2 any more, so its width keeps the initial 0.
  EXPECT_EQ(level.AutoWidthPerValue[2], 0);
}

TEST_F(ChartSize, AutoMarginsFitTheirLabels) {
  // Eighty wide letters exceed both caps in the table, so the rows that use them show the maximum
  // and not the text.
  const std::string longText(80, 'W');
  struct Row {
    const char* Name;
    std::string Font;
    std::string Text;
    TDivisionLabelPositionX Position;
    float Configured;
    float Maximum;
    int32_t LabelLevel;
    double Expected;  // negative: the text width plus the label's margins of 3 and 4
  };
  // The margin becomes the larger of the configured value and the fitted label, cut to the
  // maximum. A configured 250 outlasts the short text, a maximum of 0 counts as 300, and 120.7
  // loses its fraction. Labels that do not reach into the top's right margin leave the configured
  // 5.
  const Row rows[] = {
      {"right margin fits the text and the label margins", "Roboto Condensed", "'Gamma'", lpxRightOfRightMargin, 0, 300, 1,
       -1},
      {"another font measures otherwise", "Roboto", "'Gamma'", lpxCenterOfRightMargin, 0, 300, 1, -1},
      {"a wider configured margin stays", "Roboto Condensed", "'Gamma'", lpxRightOfRightMargin, 250, 300, 1, 250},
      {"maximum 0 caps at 300", "Roboto Condensed", "'" + longText + "'", lpxLeftOfRightMargin, 0, 0, 1, 300},
      {"maximum 120.7 caps at 120", "Roboto Condensed", "'" + longText + "'", lpxLeftOfRightMargin, 0, 120.7f, 1, 120},
      {"a label inside the node is not in the margin", "Roboto Condensed", "'Gamma'", lpxCenter, 5, 300, 1, 5},
      {"a label placed on its own level is not the top's", "Roboto Condensed", "'Gamma'", lpxRightOfRightMargin, 5, 300, 2,
       5},
      {"no text, no extent", "Roboto Condensed", "''", lpxRightOfRightMargin, 5, 300, 1, 5},
  };
  TTableItem* attribute = Attribute("A", {"a", "b", "c"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    BuildOver(attribute);
    TTreeLevel& top = Level(0);
    top.ChildrenMarginRightAuto = true;
    top.ChildrenMarginRight = row.Configured;
    top.ChildrenMarginRightMax = row.Maximum;
    // Starting from a relative margin shows that the pass turns it into an absolute one, even in
    // the rows where the number itself stays.
    top.ChildrenMarginRightSizeType = stRelativeToCushion;
    TOverlayLabel& label = AddLabel(1, row.Text, row.Position);
    label.LabelFont.SetName(row.Font);
    // The label belongs to level 1 but is placed on the parent node, so it is the margin of level
    // 0 that has to make room for it.
    label.NodeHorizontalExpression.Text() = "parent";
    label.LabelMarginLeft = 3;
    label.LabelMarginRight = 4;
    label.WrapLines = true;
    // The label is still added to level 1; just its node changes to its own, which takes it out of
    // the top's margin.
    if (row.LabelLevel == 2) label.NodeHorizontalExpression.Text() = "self";
    Tree->CalculateAutoMargins(NoDependencyTracking);
    // The inner quotes belong to the expression and not to the shown text, so they are cut off
    // before measuring. The 7 is the sum of the label margins 3 and 4.
    const double expected =
        row.Expected >= 0 ? row.Expected : TextWidth(row.Font, row.Text.substr(1, row.Text.size() - 2)) + 7;
    EXPECT_NEAR(top.ChildrenMarginRight, expected, 1e-3);
    EXPECT_EQ(top.ChildrenMarginRightSizeType, stAbsolute);
    EXPECT_EQ(top.SavedChildrenMargins.Right, top.ChildrenMarginRight);
    // Measuring must leave the label's own wrap setting as it found it.
    EXPECT_TRUE(label.WrapLines);
  }
  // If both families resolved to the same font, the row for another font would pass without
  // proving anything.
  EXPECT_NE(TextWidth("Roboto Condensed", "Gamma"), TextWidth("Roboto", "Gamma"));
}

TEST_F(ChartSize, EachSideMeasuresTheLabelsPlacedOnIt) {
  // In the label's own font.
  const double width = TextWidth("Roboto", "Gamma") + 7;
  // The 11 is the top and bottom label margins, 5 and 6, which count for the upper and lower
  // sides.
  const double height = TextBox("Roboto", "Gamma").height() + 11;
  struct Row {
    const char* Name;
    TDivisionLabelPositionX X;
    TDivisionLabelPositionY Y;
    bool RightFixed;
    // Left, top, right, bottom.
    TFloatRect Expected;
  };
  // The braces of the float rectangles do not accept a double variable, as that would be a
  // narrowing conversion.
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  const Row rows[] = {
      {"left margin", lpxCenterOfLeftMargin, lpyCenter, true, {w, 0, 0, 0}},
      {"top margin", lpxCenter, lpyTopOfTopMargin, true, {0, h, 0, 0}},
      {"bottom margin", lpxCenter, lpyTopOfBottomMargin, true, {0, 0, 0, h}},
      {"left of a fixed right margin: the right side only", lpxLeftOfRightMargin, lpyCenter, true, {0, 0, w, 0}},
      // Every node has a positive size, so none flips to the left.
      {"left of a free right margin: the left side only for negative nodes",
       lpxLeftOfRightMargin,
       lpyCenter,
       false,
       {0, 0, w, 0}},
  };
  TTableItem* attribute = Attribute("A", {"a", "b", "c"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    BuildOver(attribute);
    TTreeLevel& level = Level(1);
    // All four sides are automatic in each row, so the zeros in the table also prove that a label
    // widens no side but its own.
    level.ChildrenMarginLeftAuto = level.ChildrenMarginTopAuto = true;
    level.ChildrenMarginRightAuto = level.ChildrenMarginDownAuto = true;
    level.ChildrenMarginRightFixed = row.RightFixed;
    TOverlayLabel& label = AddLabel(1, "'Gamma'", row.X);
    label.PositionY = row.Y;
    label.LabelMarginLeft = 3;
    label.LabelMarginRight = 4;
    label.LabelMarginTop = 5;
    label.LabelMarginBottom = 6;
    Tree->CalculateAutoMargins(NoDependencyTracking);
    EXPECT_NEAR(level.ChildrenMarginLeft, row.Expected.Left, 1e-3);
    EXPECT_NEAR(level.ChildrenMarginTop, row.Expected.Top, 1e-3);
    EXPECT_NEAR(level.ChildrenMarginRight, row.Expected.Right, 1e-3);
    EXPECT_NEAR(level.ChildrenMarginDown, row.Expected.Bottom, 1e-3);
  }
  // A vertical label takes as much of the side as its text is high.
  BuildOver(attribute);
  TTreeLevel& level = Level(1);
  level.ChildrenMarginLeftAuto = true;
  TOverlayLabel& label = AddLabel(1, "'Gamma'", lpxCenterOfLeftMargin);
  label.PositionY = lpyCenter;
  label.Orientation = lrVertial;
  // Turning the text does not turn the margins: left and right still add 3 + 4 = 7, now to the
  // height of the text.
  label.LabelMarginLeft = 3;
  label.LabelMarginRight = 4;
  Tree->CalculateAutoMargins(NoDependencyTracking);
  EXPECT_NEAR(level.ChildrenMarginLeft, TextBox("Roboto", "Gamma").height() + 7, 1e-3);
}

TEST_F(ChartSize, AMarginFitsTheTextTheLabelShows) {
  BuildOver(Attribute("A", {"a", "b", "c"}));
  TTreeLevel& level = Level(1);
  level.ChildrenMarginLeftAuto = true;
  TOverlayLabel& label = AddLabel(1, "'Gamma'", lpxCenterOfLeftMargin);
  label.LabelFont.SetName("Roboto");
  // Without label margins the level's margin equals the text width alone, so a missing direction
  // mark would show up directly.
  label.LabelMarginLeft = label.LabelMarginRight = 0;
  label.IsSortHeader = true;
  // The sorted header carries the mark of its direction before its text.
  Tree->FHeaderOverlays = {{&label, std::string()}};
  Level(0).ViewSettings->SortOverlayDirIsAsc = true;
  Tree->CalculateAutoMargins(NoDependencyTracking);
  EXPECT_NEAR(level.ChildrenMarginLeft, TextWidth("Roboto", "\xE2\x96\xB2 Gamma"), 1e-3);
  // Guards the check above: the mark must add width, or fitting the bare text would pass as well.
  EXPECT_GT(TextWidth("Roboto", "\xE2\x96\xB2 Gamma"), TextWidth("Roboto", "Gamma"));
}

// Levels 1 and 2 have one B node per A node; the records level has fixed node sizes.
class ChartSizeStack : public lu_test::TreeBuildFixture {
 public:
  using TreeBuildFixture::Level;

 protected:
  // The attributes live in the table and are reused, while view and tree are replaced by each
  // Prepare.
  std::vector<TTableItem*> Levels;

  // A fresh tree for each row.
  void Prepare() {
    // The table is null only before the first call, so later rows do not add A and B a second
    // time.
    if (Table == nullptr) Levels = {Attribute("A", {"a", "b", "c"}), Attribute("B", {"x", "y", "z"})};
    MakeView(Levels);
    Build();
    Tree->SetArrayLengths(64);
    for (const int32_t depth : {1, 2}) {
      Level(depth).DivideMethod = divTraditional;
      Level(depth).DirectionMethod = dirmHorizontal;
    }
    Level(3).WidthOfNode = 40;
    Level(3).HeightOfNode = 10;
    Level(2).ChildrenMarginLeft = 2;
    Level(2).ChildrenMarginRight = 3;
    Level(2).ChildrenMarginTop = 1;
  }
};

TEST_F(ChartSizeStack, NaturalSizes) {
  struct Row {
    const char* Name;
    // Lambdas without captures convert to this plain function pointer. They get the fixture as an
    // argument, which works because Level is made public.
    void (*Change)(ChartSizeStack&);
    double Width;
    double Height;
  };
  const Row rows[] = {
      // 40 + 2 + 3 wide; 3 stacked nodes of 10 + 1.
      {"a plain stack", [](ChartSizeStack&) {}, 45, 33},
      {"relative top margins scale the stack up",
       [](ChartSizeStack& t) {
         // Left and right take 10 % each of the top node, so the stack's 45 is the remaining 80 %:
         // 45 / 0.8 = 56.25. The height stays 33.
         t.Level(0).ChildrenMarginLeft = 10;
         t.Level(0).ChildrenMarginLeftSizeType = stRelativeToCushion;
         t.Level(0).ChildrenMarginRight = 10;
         t.Level(0).ChildrenMarginRightSizeType = stRelativeToCushion;
       },
       45 / 0.8, 33},
      {"a wider top node wins", [](ChartSizeStack& t) { t.Level(0).WidthOfNode = 100; }, 100, 33},
      // Not a plain stack by its settings, but its nodes still follow each other downwards: the
      // minimum size of the top node is the same stack.
      {"another chart takes the minimum size of its top node",
       [](ChartSizeStack& t) {
         t.Level(0).DivideMethod = divTraditional;
         t.Level(1).DirectionMethod = dirmVertical;
       },
       45, 33},
      {"a squarified top node is as large as its largest child",
       [](ChartSizeStack& t) {
         // Nodes no longer follow each other downwards, so a single child counts: 45 wide and 10 +
         // 1 = 11 high.
         t.Level(0).DivideMethod = divSquarify;
         t.Level(1).DirectionMethod = dirmVertical;
       },
       45, 11},
      {"without any node size the chart has none",
       [](ChartSizeStack& t) {
         t.Level(3).WidthOfNode = 0;
         t.Level(3).HeightOfNode = 0;
         t.Level(1).DivideMethod = divSquarify;
       },
       0, 0},
      {"squarified levels with an attribute drop their node sizes",
       [](ChartSizeStack& t) {
         t.Level(3).WidthOfNode = 0;
         t.Level(3).HeightOfNode = 0;
         t.Level(1).DivideMethod = divSquarify;
         // The 50 by 20 would give the chart a size if the level kept them; the expected result is
         // 0 by 0.
         t.Level(1).WidthOfNode = 50;
         t.Level(1).HeightOfNode = 20;
       },
       0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Prepare();
    row.Change(*this);
    // Starting at -1 tells a calculated 0 from a value that was never written.
    double width = -1;
    double height = -1;
    Tree->CalculateChartSize(width, height, 800, 600);
    EXPECT_DOUBLE_EQ(width, row.Width);
    EXPECT_DOUBLE_EQ(height, row.Height);
    // The calculation writes into the tree: the node width of the squarified level is 0
    // afterwards, also where the row had set 50.
    if (Level(1).DivideMethod == divSquarify) {
      EXPECT_EQ(Level(1).WidthOfNode, 0);
    }
  }
}

TEST_F(ChartSize, FillScreenStretchesNodeSizes) {
  struct Row {
    const char* Name;
    void (*Change)(ChartSize&);
    // The space to fill, followed by the size the nodes need without stretching. The stretch
    // factor is the ratio of the two once margins are taken from both.
    int32_t Extent;
    double Natural;
    bool Horizontal;
    int32_t StopDepth;  // -1: ran through
    int32_t Depth;
    double Size;  // WidthOfNode or HeightOfNode of the level at Depth
  };
  const Row rows[] = {
      {"a traditional top takes the extent less its margins",
       [](ChartSize& t) {
         // Margins come off the extent: 500 - 10 - 20 = 470, whatever the natural size is.
         t.Level(0).DivideMethod = divTraditional;
         t.Level(0).ChildrenMarginLeft = 10;
         t.Level(0).ChildrenMarginRight = 20;
       },
       500, 100, true, -1, 0, 470},
      // 4 nodes take 4 left margins of 5 from the extent and from the natural size.
      {"a fill-screen level stretches to the rest",
       [](ChartSize& t) {
         // 820 - 4 * 5 leaves 800 and 220 - 20 leaves 200, so 50 grows fourfold to 200, less 0.25:
         // 199.75.
         t.Level(1).FillScreenHorz = true;
         t.Level(1).WidthOfNode = 50;
         t.Level(1).ChildrenMarginLeft = 5;
       },
       820, 220, true, -1, 1, 800.0 * 50 / 200 - 0.25},
      {"a stretch never shrinks",
       [](ChartSize& t) {
         // The ratio 100 / 400 would reduce the width to 12.5, so the 50 is kept.
         t.Level(1).FillScreenHorz = true;
         t.Level(1).WidthOfNode = 50;
       },
       100, 400, true, -1, 1, 50},
      // A row of 4: a relative top margin of 10 % takes 60 of 600 and 10 % of 4 heights of 30.
      {"a vertical stretch of a horizontal row",
       [](ChartSize& t) {
         // The margin takes 12 from the natural 130, which leaves 118, and 540 * 30 / 118 - 0.25
         // is about 137.04.
         t.Level(1).DirectionMethod = dirmHorizontal;
         t.Level(1).FillScreenVert = true;
         t.Level(1).HeightOfNode = 30;
         t.Level(1).ChildrenMarginTop = 10;
         t.Level(1).ChildrenMarginTopSizeType = stRelativeToCushion;
       },
       600, 130, false, -1, 1, 540.0 * 30 / 118 - 0.25},
      {"stops at a level without nodes", [](ChartSize& t) { t.Level(2).LevelNodesCount = 0; }, 500, 100, true, 2, 2, 0},
      {"stops where the natural size is met", [](ChartSize&) {}, 500, 0, true, 0, 0, 0},
  };
  TTableItem* attribute = Attribute("A", {"a", "b", "c", "d"});
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    BuildOver(attribute);
    row.Change(*this);
    TTreeLevel* stop = Tree->FitNodeSizes(row.Extent, row.Natural, row.Horizontal);
    // A null result means that all levels were passed; otherwise the level at which the fitting
    // ended comes back.
    EXPECT_EQ(stop, row.StopDepth < 0 ? nullptr : &Level(row.StopDepth));
    EXPECT_NEAR(row.Horizontal ? Level(row.Depth).WidthOfNode : Level(row.Depth).HeightOfNode, row.Size, 1e-9);
  }
}

}  // namespace
