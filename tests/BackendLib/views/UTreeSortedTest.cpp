#include "fixtures/kiv/KivTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeInvariants.h"
#include "fixtures/views/TreeShapeTesting.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::Elements;
using Ints = std::vector<int32_t>;

void ExpectSoundAndOrdersEmptied(const TTree& tree) {
  EXPECT_EQ(lu_test::TreeInvariantErrors(tree), "");
  for (int32_t d = 0; d < tree.LevelCount(); ++d)
    EXPECT_TRUE(tree.TreeLevels[static_cast<size_t>(d)]->NSortOrder.empty()) << "level " << d;
}

// Top, A (two nodes), B (three nodes) and the records level over records 10-14:
// a0 {b0 {10, 11}, b1 {12}}, a1 {b2 {13, 14}}.
class TreeSorted : public lu_test::TreeBuildFixture {
 protected:
  void SetUp() override {
    TreeBuildFixture::SetUp();
    TAttributePlain* a = Attribute("A", {"x", "y", "x", "y", "x", "y", "x", "y", "x", "y", "x", "y", "x", "y", "x"});
    TAttributePlain* b = Attribute("B", {"p", "q", "r", "p", "q", "r", "p", "q", "r", "p", "q", "r", "p", "q", "r"});
    MakeView({a, b});
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Table, nullptr, false);
    lu_test::ShapeTree(*Tree, {{{2}, {0}}, {{2, 1}, {0, 1}}, {{2, 1, 2}, {0, 1, 2}}}, {10, 11, 12, 13, 14});
  }

  void SetOrder(int32_t depth, std::vector<TValueIndex> order) {
    Level(depth).NSortOrder = TMemoryMappedFileArray<TValueIndex>(std::move(order));
  }
  void SetIdentityOrders() {
    for (int32_t d = 0; d < Tree->LevelCount(); ++d) {
      std::vector<TValueIndex> order;
      for (int32_t i = 0; i < Level(d).LevelNodesCount; ++i) order.push_back(i);
      SetOrder(d, order);
    }
  }
  Ints Records() {
    Ints records;
    for (const TDataRecord& r : Level(3).NRecord) records.push_back(r.Index);
    return records;
  }
};

TEST_F(TreeSorted, IdentityOrdersLeaveTheTreeAsItWas) {
  SetIdentityOrders();
  Level(2).NUserSize = TMemoryMappedFileArray<double>(std::vector<double>{1, 2, 3});
  Tree->CreateSortedTree();
  ExpectSoundAndOrdersEmptied(*Tree);
  EXPECT_EQ(Elements(Level(1).NParent), (Ints{0, 0}));
  EXPECT_EQ(Elements(Level(1).NChildCount), (Ints{2, 1}));
  EXPECT_EQ(Elements(Level(2).NParent), (Ints{0, 0, 1}));
  EXPECT_EQ(Elements(Level(2).NLeafCount), (Ints{2, 1, 2}));
  EXPECT_EQ(Elements(Level(2).NUserSize), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(Records(), (Ints{10, 11, 12, 13, 14}));
}

TEST_F(TreeSorted, ARebuildFromInsideASizeComputationIsRefusedAndReleasesItsLocks) {
  SetIdentityOrders();
  {
    const TTreeLevel::TUserSizesLock computing(Level(2));
    EXPECT_THROW(Tree->CreateSortedTree(), TTreeLevel::UserSizeReentryError);
  }
  // Every level can be locked again: the refused rebuild left none held.
  Tree->CreateSortedTree();
  ExpectSoundAndOrdersEmptied(*Tree);
}

TEST_F(TreeSorted, SwappedParentsMoveTheirWholeSubtrees) {
  SetIdentityOrders();
  SetOrder(1, {1, 0});
  // Within b0 the records change places, within a0 the B nodes.
  SetOrder(2, {1, 0, 2});
  SetOrder(3, {1, 0, 2, 3, 4});
  Level(1).NUserSize = TMemoryMappedFileArray<double>(std::vector<double>{0.5, 0.25});
  Tree->CreateSortedTree();
  ExpectSoundAndOrdersEmptied(*Tree);
  // a1 first, then a0 with b1 before b0.
  EXPECT_EQ(Elements(Level(1).NValueIndex), (std::vector<TValueIndex>{1, 0}));
  EXPECT_EQ(Elements(Level(1).NChildCount), (Ints{1, 2}));
  EXPECT_EQ(Elements(Level(1).NLeafCount), (Ints{2, 3}));
  EXPECT_EQ(Elements(Level(1).NUserSize), (std::vector<double>{0.25, 0.5}));
  EXPECT_EQ(Elements(Level(2).NValueIndex), (std::vector<TValueIndex>{2, 1, 0}));
  EXPECT_EQ(Elements(Level(2).NParent), (Ints{0, 1, 1}));
  EXPECT_EQ(Elements(Level(2).NFirstChild), (Ints{0, 2, 3}));
  // The records follow, so each node's records are still the range of its first descendant.
  EXPECT_EQ(Records(), (Ints{13, 14, 12, 11, 10}));
  EXPECT_EQ(Elements(Level(3).NParent), (Ints{0, 0, 1, 2, 2}));
  // A level without user sizes keeps none.
  EXPECT_TRUE(Level(2).NUserSize.empty());
  EXPECT_TRUE(Level(3).NUserSize.empty());
}

TEST_F(TreeSorted, SortValuesThenRebuildOrderTheWholeTree) {
  Level(1).SortMethod = soValue;
  Level(1).SortDirection = stDescending;
  Level(2).SortMethod = soValue;
  Level(2).SortDirection = stDescending;
  Level(0).UpdateSortValue(NoDependencyTracking);
  Tree->CreateSortedTree();
  ExpectSoundAndOrdersEmptied(*Tree);
  EXPECT_EQ(Describe(1), "y(1) x(2)");
  EXPECT_EQ(Describe(2), "r(2) q(1) p(2)");
  EXPECT_EQ(Records(), (Ints{13, 14, 12, 10, 11}));
}

// Eight records grouped by G, then H, with distinct numbers V.
class BuiltTreeSorted : public lu_test::TreeBuildFixture {
 protected:
  // Outlives the tree's expressions, which keep its tables.
  lu_test::KivOptions Compiling;
};

TEST_F(BuiltTreeSorted, EveryLevelFollowsItsSortAndNodesKeepTheirRecords) {
  TAttributePlain* g = Attribute("G", {"b", "a", "c", "a", "b", "c", "a", "b"});
  TAttributePlain* h = Attribute("H", {"x", "y", "x", "y", "x", "y", "x", "y"});
  Attribute("V", {"5", "1", "3", "8", "2", "7", "4", "6"}, adtDouble);
  MakeView({g, h});
  // The build reaches the view's item by the view's UID.
  View->FUID = TUID::CreateUnique();
  TTree& tree = Build();
  ASSERT_EQ(lu_test::TreeInvariantErrors(tree), "");
  Level(1).SortMethod = soValue;
  Level(1).SortDirection = stDescending;
  Level(2).SortMethod = soValue;
  Level(3).SortMethod = soExpression;
  Level(3).SortDirection = stDescending;
  Compiling.DataSet = Table->MultiDataSet;
  Compiling.Tables = {Table};
  Level(3).SortExpressionObj = lu_test::CompileKiv("V", Compiling);
  Level(0).UpdateSortValue(NoDependencyTracking);
  tree.CreateSortedTree();
  ExpectSoundAndOrdersEmptied(tree);
  EXPECT_EQ(Describe(1), "c(2) b(2) a(2)");
  EXPECT_EQ(Describe(2), "x(1) y(1) x(2) y(1) x(1) y(2)");
  EXPECT_EQ(Describe(3), "2 5 0 4 7 6 3 1");
  // The records of b (0, 4, 7) start at its first descendant.
  EXPECT_EQ(Level(1).FirstDescendant(1, -1), TTreeMapNode(&Level(3), 2));
}

}  // namespace
