/*
 * Builds small trees in memory, has BuildTreeGrid flatten them into rows and compares those rows
 * as text; the last test sends a grid through WriteTreeGrid into a workbook and reads the file
 * back. TestTree feeds the builder: its callbacks look up children and texts in its own tables, so
 * a test changes those tables and the labels first and then calls Make. Each expected grid starts
 * with two empty rows, followed by captions or headers and one row per exported path.
 */
#include "export/UTreeExport.h"

#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "model/UDisplaySettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;

// A tree of texts: level 0 is the root (node 0); each node of a level has its children in the level
// below; every label of a level reads the node's text with the label's name before it (normal labels
// just the node's text), or nothing where the table says so.
struct TestTree {
  // Per level, per node: the node's text and its children's numbers.
  std::vector<std::vector<std::pair<std::string, std::vector<int32_t>>>> Levels;
  // Texts by "level/label/node" that replace the computed one; "" makes the value empty.
  std::map<std::string, std::string> Values;
  // Tests set Labels and DepthLimit here directly; Make fills in the callbacks and resets the two
  // flag lists.
  TTreeExportSource Source;

  // The callbacks capture this, so Make must be called on the object that stays alive while the
  // grid is built, not before the tree is copied or moved. It also resets Stacked and
  // AddEmptyNodes to false for each level, so a test has to set those flags after this call,
  // whereas Labels set earlier are kept.
  TTreeExportSource& Make() {
    Source.Children = [this](int32_t level, int32_t node) {
      return Levels[static_cast<size_t>(level)][static_cast<size_t>(node)].second;
    };
    // For node 0 of level 1, the label Region gives "North" and the label header x gives "header x
    // North". An entry in Values under "1/Region/0" would replace the first of these.
    Source.Evaluate = [this](int32_t level, const TTreeExportLabel& label, int32_t node) {
      const std::string key = std::to_string(level) + "/" + label.Name + "/" + std::to_string(node);
      if (const auto found = Values.find(key); found != Values.end()) return NewStringVar(found->second);
      const std::string& text = Levels[static_cast<size_t>(level)][static_cast<size_t>(node)].first;
      return NewStringVar(label.Position == rpNormal ? text : label.Name + " " + text);
    };
    Source.Caption = [](int32_t, const TTreeExportLabel& label) { return label.Name; };
    Source.Stacked.assign(Levels.size(), false);
    Source.AddEmptyNodes.assign(Levels.size(), false);
    return Source;
  }
};

// The position comes from the name, so a label beginning with header or footer is placed as one.
// The id is what the finished cell carries as its Label.
TTreeExportLabel Label(const std::string& name, int32_t id) { return {name, RenderPositionOfName(name), id}; }

// The grid as rows of texts ("-" for a cell never written), trailing unwritten cells left out.
std::vector<std::string> Texts(const TTreeGrid& grid) {
  std::vector<std::string> rows;
  const TDisplaySettings display;
  for (const auto& row : grid.Rows) {
    std::string text;
    // A written cell with empty text adds nothing after its bar, so "North|" means a region and an
    // empty city, while "-|" starts with a cell that was never written.
    for (size_t c = 0; c < row.size(); ++c)
      text += (c ? "|" : "") + (row[c].Value ? row[c].Value->ToText(display) : std::string("-"));
    rows.push_back(text);
  }
  return rows;
}

// Regions North (cities Ams, Rot) and South (city Mid) below the root.
TestTree Regions() {
  TestTree tree;
  // Child numbers index the whole level below and do not restart for each parent: Ams and Rot are
  // 0 and 1, so South's only city is 2.
  tree.Levels = {{{"All", {0, 1}}}, {{"North", {0, 1}}, {"South", {2}}}, {{"Ams", {}}, {"Rot", {}}, {"Mid", {}}}};
  tree.Source.Labels = {{}, {Label("Region", 1)}, {Label("City", 2)}};
  tree.Source.DepthLimit = 2;
  return tree;
}

TEST(TreeExportGrid, WithoutHeadersTheCaptionsFillRowTwoAndOneRowFollowsPerPath) {
  TestTree tree = Regions();
  const TTreeGrid grid = BuildTreeGrid(tree.Make());
  EXPECT_THAT(Texts(grid), ElementsAre("", "", "Region|City", "North|Ams", "North|Rot", "South|Mid"));
  // Rows 0 and 1 are empty and row 2 holds the captions, which leaves row 3 for the first values.
  EXPECT_EQ(grid.FirstValueRow, 3u);
  EXPECT_EQ(grid.Rows[2][0].Label, -1) << "captions have no label";
  EXPECT_EQ(grid.Rows[3][1].Label, 2);
}

TEST(TreeExportGrid, HeadersStandAboveTheirColumnAndFootersBelowTheFirstPath) {
  struct Case {
    const char* name;
    std::vector<TTreeExportLabel> regionLabels;
    std::vector<std::string> rows;
  };
  // A header takes the place of the caption in its column, while City, which has no header, keeps
  // its own. When the region changes, an empty row and a new header row come before the next
  // values.
  const Case cases[] = {
      {"a header naming the column, any letter case",
       {Label("Region", 1), Label("HEADER region", 3)},
       {"", "", "HEADER region North|City", "North|Ams", "North|Rot", "", "HEADER region South", "South|Mid"}},
      {"a header matching nothing lands on the node's first column",
       {Label("Region", 1), Label("header other", 3)},
       {"", "", "header other North|City", "North|Ams", "North|Rot", "", "header other South", "South|Mid"}},
      {"footers stand below the node's first path, one empty row before the next",
       {Label("Region", 1), Label("footer total", 3)},
       {"", "", "Region|City", "North|Ams", "footer total North", "", "North|Rot", "South|Mid",
        "footer total South"}},
  };
  for (const Case& c : cases) {
    TestTree tree = Regions();
    tree.Source.Labels[1] = c.regionLabels;
    EXPECT_EQ(Texts(BuildTreeGrid(tree.Make())), c.rows) << c.name;
  }
}

TEST(TreeExportGrid, TwoHeadersOnOneColumnMakeATwoRowBlock) {
  TestTree tree = Regions();
  tree.Source.Labels[2] = {Label("City", 2), Label("header city", 4)};
  tree.Source.Labels[1] = {Label("Region", 1), Label("header a", 3), Label("header b", 5)};
  const TTreeGrid grid = BuildTreeGrid(tree.Make());
  // The block is as high as the tallest stack of headers, and a shorter stack sits at the bottom,
  // next to the values. From Ams to Rot only the city changes, so that block has one row and its
  // region cell stays unwritten, shown as a dash.
  EXPECT_THAT(Texts(grid), ElementsAre("", "", "header a North", "header b North|header city Ams", "North|Ams", "",
                                       "-|header city Rot", "North|Rot", "", "header a South",
                                       "header b South|header city Mid", "South|Mid"));
}

TEST(TreeExportGrid, StackedChildrenShareTheirParentsRowWhenEmptyNodesAreAdded) {
  struct Case {
    const char* name;
    bool addEmptyNodes;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"added: the children side by side", true, {"", "", "Region|City|City", "North|Ams|Rot", "South|Mid"}},
      {"not added: the children are not exported", false, {"", "", "Region", "North", "South"}},
  };
  for (const Case& c : cases) {
    TestTree tree = Regions();
    // Make comes first here because it would clear the two flags set below.
    TTreeExportSource& source = tree.Make();
    source.Stacked[2] = true;
    source.AddEmptyNodes[2] = c.addEmptyNodes;
    EXPECT_EQ(Texts(BuildTreeGrid(source)), c.rows) << c.name;
  }
}

TEST(TreeExportGrid, OnlyFullRowsDropsPathsWhoseLastValuesAreEmpty) {
  struct Case {
    const char* name;
    bool onlyFull;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"every path", false, {"", "", "header x North|City", "North|Ams", "North|", "", "header x South", "South|Mid"}},
      {"full rows only", true, {"", "", "header x North|City", "North|Ams", "", "header x South", "South|Mid"}},
  };
  for (const Case& c : cases) {
    TestTree tree = Regions();
    tree.Source.Labels[1] = {Label("Region", 1), Label("header x", 3)};
    // Node 1 of level 2 is Rot. With full rows only, its path disappears, but the headers and the
    // empty row before South remain.
    tree.Values["2/City/1"] = "";
    TTreeExportSource& source = tree.Make();
    source.ExportOnlyFullRows = c.onlyFull;
    EXPECT_EQ(Texts(BuildTreeGrid(source)), c.rows) << c.name;
  }
}

// North has no cities: its row has the region alone, and the city column first appears below it.
TEST(TreeExportGrid, ColumnsFirstSeenAfterTheFirstRowGetNoCaption) {
  TestTree tree = Regions();
  // This only cuts the link: Ams and Rot stay in level 2, so South's child number 2 still points
  // to Mid.
  tree.Levels[1][0].second = {};
  EXPECT_THAT(Texts(BuildTreeGrid(tree.Make())), ElementsAre("", "", "Region", "North", "South|Mid"));
}

class TreeExportSheet : public lu_test::TempFolderTest {};

// Columns without a value from the first value row on are left out, also with a caption above.
TEST_F(TreeExportSheet, EmptyColumnsAreLeftOutAndTheOthersMoveLeft) {
  TestTree tree = Regions();
  tree.Source.Labels[1] = {Label("Region", 1), Label("Blank", 3)};
  for (const char* key : {"1/Blank/0", "1/Blank/1"}) tree.Values[key] = "";
  const TTreeGrid grid = BuildTreeGrid(tree.Make());
  TLibXLBook book;
  TExcelSheet& sheet = *book.Book().AddSheet("Data");
  const TDisplaySettings display;
  // The grid is written from row 3 on, so captions in grid row 2 land in sheet row 5 and the first
  // values in row 6. The callback picks the look by label id: -1 marks a caption and makes it
  // bold, and 2 is City, shown in grey.
  WriteTreeGrid(grid, book, sheet, 3, [&display](int32_t label) {
    return TTreeCellLook{&display, label == 2 ? ExportGrey : ExportBlack, label == -1};
  });
  WriteFile(At("tree.xlsx"), book.Book().SaveToMemory());
  const lu_test::TWorkbook read = lu_test::ReadWorkbook(At("tree.xlsx"));
  EXPECT_EQ(read.At("Data", 5, 0).Text, "Region");
  EXPECT_EQ(read.At("Data", 5, 1).Text, "City") << "the blank column is gone";
  EXPECT_TRUE(read.At("Data", 5, 1).Bold);
  EXPECT_EQ(read.At("Data", 6, 1).Text, "Ams");
  EXPECT_EQ(read.At("Data", 6, 1).Color, "FF7F7F7F");
  // City would stand in column 2 if the blank column had been kept.
  EXPECT_EQ(read.At("Data", 6, 2).Type, ' ');
}

}  // namespace
