/*
 * Tests how a TTree is built from a view's chain of levels, refreshed through UpdateLevels, asked
 * for its message and streamed. The fixture puts one item of a fixed UID into the tree's table, a
 * second table and the global table, so a test can choose where a reference leads. A test shapes a
 * view, constructs the tree from its first level, and often changes the view again and calls
 * Update to see what the existing tree takes over. The tree owns its level objects but writes
 * resolved attributes back into the view's Settings, which is why some expectations read the view.
 * The stream tests load into a tree that has already been built.
 */
#include "views/UTree.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/core/ScratchCore.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemLocale.h"
#include "translation/UTranslator.h"
#include "views/UOverlay.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayShapes.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TableSetFixture;
using testing::HasSubstr;

// Item UIDs: one per table of the fixture.
const TUID OwnItem(0x1A, 1), OtherItem(0x2A, 2), GlobalItem(0x6A, 6), Unknown(0x99, 9);

// An application with the tree's table T1, another table T2 and the global table, one item in each.
class TreeTest : public TableSetFixture {
 protected:
  TTable* Own = nullptr;
  TTable* Other = nullptr;
  TTable* Global = nullptr;

  // The tests look items up by UID alone through DataSet.GetAttributeByUID, so the items are
  // entered in the attribute cache as soon as their tables hold them.
  void SetUp() override {
    TableSetFixture::SetUp();
    Own = AddTestTable("T1", lu_test::uids::T1);
    Other = AddTestTable("T2", lu_test::uids::T2);
    Global = DataSet.GetGlobalTable();
    DataSet.AddToAttributeUIDCache(AddItem(Own, "own", OwnItem));
    DataSet.AddToAttributeUIDCache(AddItem(Other, "other", OtherItem));
    DataSet.AddToAttributeUIDCache(AddItem(Global, "global", GlobalItem));
  }

  // A view of count levels captioned "L0" ... on the fixture's application.
  std::unique_ptr<TView> MakeView(int32_t count) {
    // A new view already has its level 0, so the loop inserts just the levels below it:
    // MakeView(3) inserts at 1 and 2. A count of 0 would still give one level.
    auto view = std::make_unique<TView>(nullptr, &App);
    // The view's table stays T1 even when a test builds or updates the tree with another table.
    // The colour test relies on that difference.
    view->Settings.TableName.UID = Own->UID();
    view->GetLevel(0)->GUICaption = "L0";
    for (int32_t i = 1; i < count; ++i) {
      auto level = std::make_unique<TViewLevel>(view.get());
      level->GUICaption = "L" + std::to_string(i);
      view->InsertLevel(std::move(level), i);
    }
    return view;
  }

  // The tree receives the address of view.Settings, so results such as ColorAttributeItem appear
  // in the view that was passed in. The table may be null, as in the "no table" row of the
  // attribute test.
  std::unique_ptr<TTree> MakeTree(TView& view, TTable* table) {
    return std::make_unique<TTree>(view.GetLevel(0), &view.Settings, table, nullptr, false);
  }

  // The default of -1 has all bits set and so asks for every optional step of the update. A test
  // of a single flag has to pass it explicitly.
  static void Update(TTree& tree, TView& view, TTable* table, int32_t flags = -1) {
    tree.UpdateLevels(view.GetLevel(0), &view.Settings, table, flags);
  }
};

// With a single level both ends of the chain meet: the level has no neighbours and is its own
// Bottom.
TEST_F(TreeTest, OneLevelIsRootAndDeepestLevel) {
  auto view = MakeView(1);
  // The UID is set before the tree is constructed, so finding it in the tree shows that the copy
  // took it over.
  view->GetLevel(0)->FUID = TUID(5, 5);
  const auto tree = MakeTree(*view, Own);
  ASSERT_EQ(tree->LevelCount(), 1);
  TTreeLevel* only = tree->DeepestLevel();
  EXPECT_EQ(tree->RootNode(), TTreeMapNode(only, 0));
  EXPECT_EQ(only->Up, nullptr);
  EXPECT_EQ(only->Down, nullptr);
  EXPECT_EQ(only->Bottom, only);
  EXPECT_EQ(only->Tree, tree.get());
  EXPECT_EQ(only->Table, Own);
  EXPECT_EQ(only->GUICaption, "L0");
  EXPECT_EQ(tree->FindLevelByUID(TUID(5, 5)), only);
  EXPECT_EQ(tree->FindLevelByUID(TUID(6, 6)), nullptr);
  EXPECT_EQ(tree->FTable, Own);
  EXPECT_FALSE(tree->FEmptyRecordAdded);
  EXPECT_FALSE(tree->FIsFastChartTree);
}

TEST_F(TreeTest, ThreeLevelsAreCopiedAndLinked) {
  auto view = MakeView(3);
  view->GetLevel(2)->InternalAttribute = {OwnItem, "own"};
  const auto tree = MakeTree(*view, Own);
  ASSERT_EQ(tree->LevelCount(), 3);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    TTreeLevel* level = tree->TreeLevels[static_cast<size_t>(i)].get();
    // The ends of the chain expect null: level 0 has nothing above it and level 2 nothing below.
    // Testing i first also keeps the index within 0 to 2.
    TTreeLevel* up = i == 0 ? nullptr : tree->TreeLevels[static_cast<size_t>(i - 1)].get();
    TTreeLevel* down = i == 2 ? nullptr : tree->TreeLevels[static_cast<size_t>(i + 1)].get();
    EXPECT_EQ(level->Depth, i);
    EXPECT_EQ(level->Up, up);
    EXPECT_EQ(level->PreviousLevel, up);
    EXPECT_EQ(level->Down, down);
    EXPECT_EQ(level->NextLevel, down);
    EXPECT_EQ(level->Bottom, tree->DeepestLevel());
    EXPECT_EQ(level->UID(), view->GetLevel(i)->UID());
    EXPECT_EQ(level->GUICaption, "L" + std::to_string(i));
    // UID and caption agree with the view level, yet the object must be another one. The cast
    // gives both pointers the same type for the comparison.
    EXPECT_NE(static_cast<TViewLevel*>(level), view->GetLevel(i));
  }
  EXPECT_EQ(tree->DeepestLevel()->InternalAttribute.UID, OwnItem);
  // Level 2 was given no GUIAttribute, so its division attribute comes from InternalAttribute.
  EXPECT_EQ(tree->DeepestLevel()->DivisionAttribute, DataSet.GetAttributeByUID(OwnItem));
  // The view keeps its own chain.
  EXPECT_EQ(view->GetLevel(1)->NextLevel, view->GetLevel(2));
}

// The view changes after construction, so whatever the tree shows afterwards came through Update.
// InternalAttribute is the exception: it is taken when the tree is constructed, and the deepest
// level's stays empty although the view now names GlobalItem.
TEST_F(TreeTest, UpdateLevelsTakesChangedSettingsAndKeepsConstructionOnlyOnes) {
  auto view = MakeView(3);
  auto tree = MakeTree(*view, Own);
  view->GetLevel(1)->GUICaption = "changed";
  view->GetLevel(1)->SortMethod = soSize;
  view->GetLevel(1)->GUIAttribute = {OwnItem, "own"};
  view->GetLevel(2)->InternalAttribute = {GlobalItem, "global"};
  Update(*tree, *view, Other);
  const TTreeLevel& middle = *tree->TreeLevels[1];
  EXPECT_EQ(middle.GUICaption, "changed");
  EXPECT_EQ(middle.SortMethod, soSize);
  EXPECT_EQ(middle.Table, Other);
  EXPECT_EQ(tree->FTable, Other);
  // Resolved against the new table, where the item does not belong.
  EXPECT_EQ(middle.DivisionAttribute, nullptr);
  EXPECT_TRUE(tree->DeepestLevel()->InternalAttribute.UID.empty());
  // A failed resolution is not final. The view still holds the reference, so updating with the
  // item's own table finds it again.
  Update(*tree, *view, Own);
  EXPECT_EQ(tree->TreeLevels[1]->DivisionAttribute, DataSet.GetAttributeByUID(OwnItem));
}

// UpdateLevels works on the existing level objects and therefore needs a chain of the same length.
// The tree has two levels; it is offered three first, then one.
TEST_F(TreeTest, UpdateLevelsRefusesAnotherChain) {
  auto view = MakeView(2);
  auto tree = MakeTree(*view, Own);
  auto level = std::make_unique<TViewLevel>(view.get());
  view->InsertLevel(std::move(level), 1);
  EXPECT_THAT(lu_test::AssertionReport([&] { Update(*tree, *view, Own); }),
              HasSubstr("A structural change needs a new tree"));
  // After the first removal the next level moves up to index 1, so the same call removes that one
  // too and leaves level 0 alone.
  view->RemoveLevel(view->GetLevel(1));
  view->RemoveLevel(view->GetLevel(1));
  EXPECT_THAT(lu_test::AssertionReport([&] { Update(*tree, *view, Own); }),
              HasSubstr("A structural change needs a new tree"));
}

TEST_F(TreeTest, TransformationsAndDirectionsFollowTheDivideMethods) {
  auto view = MakeView(3);
  view->GetLevel(0)->DivideMethod = divGanttChart;
  view->GetLevel(0)->DirectionMethod = dirmVertical;
  view->GetLevel(0)->TransformationMethod = trMirrorX;
  view->GetLevel(1)->DivideMethod = divPie;
  view->GetLevel(1)->DirectionMethod = dirmVertical;
  const auto tree = MakeTree(*view, Own);
  const TTreeLevel& top = *tree->TreeLevels[0];
  const TTreeLevel& pie = *tree->TreeLevels[1];
  const TTreeLevel& leaf = *tree->TreeLevels[2];
  // Both levels asked for dirmVertical, but the Gantt and pie divide methods impose the horizontal
  // direction. The leaf was given neither and stays at dirmAuto.
  EXPECT_EQ(top.DirectionMethod, dirmHorizontal);
  EXPECT_EQ(pie.DirectionMethod, dirmHorizontal);
  EXPECT_EQ(leaf.DirectionMethod, dirmAuto);
  // The view level's own method is never kept; only a pie below makes its parent polar.
  EXPECT_EQ(top.TransformationMethod, trPolarXtoR);
  EXPECT_EQ(pie.TransformationMethod, trIdentity);
  EXPECT_EQ(leaf.TransformationMethod, trIdentity);
  // The top node itself is placed through the transformation of its children.
  EXPECT_TRUE(top.NodesTransformed);
  EXPECT_TRUE(pie.NodesTransformed);
  EXPECT_TRUE(leaf.NodesTransformed);
  EXPECT_TRUE(top.ChildrenTransformed);
  EXPECT_TRUE(leaf.ChildrenTransformed);
  // The mask gathers the methods from the top down. The top has its own polar bit, the pie adds
  // its identity bit to the inherited one, and the leaf, also identity, adds nothing new.
  EXPECT_EQ(top.TransformationMask, 1 << trPolarXtoR);
  EXPECT_EQ(pie.TransformationMask, (1 << trIdentity) | (1 << trPolarXtoR));
  EXPECT_EQ(leaf.TransformationMask, (1 << trIdentity) | (1 << trPolarXtoR));
}

// A sum or average over children has no meaning on a level without children, so the deepest level
// turns both into smConstantSize and leaves the other methods alone.
TEST_F(TreeTest, TheDeepestSizeMethodIsConstantUnlessItIsPerRecord) {
  const struct {
    TSizeMethod given;
    TSizeMethod taken;
  } rows[] = {
      {smSumOfChildren, smConstantSize}, {smAvgOfChildren, smConstantSize},         {smVariable, smVariable},
      {smExpression, smExpression},      {smConstantUnlesSum, smConstantUnlesSum},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.given.ToInt());
    auto view = MakeView(2);
    view->GetLevel(0)->SizeMethod = smSumOfChildren;
    view->GetLevel(1)->SizeMethod = row.given;
    const auto tree = MakeTree(*view, Own);
    EXPECT_EQ(tree->DeepestLevel()->SizeMethod, row.taken);
    // Level 0 has the same smSumOfChildren as the first row gives the deepest level, but it has
    // children and keeps it.
    EXPECT_EQ(tree->TreeLevels[0]->SizeMethod, smSumOfChildren);
  }
}

TEST_F(TreeTest, InheritedFlagsRunDownAndUpTheLevels) {
  auto view = MakeView(3);
  // Hiding on level 0 must reach all three levels. The margin on level 1 works the other way and
  // marks levels 0 and 1.
  view->GetLevel(0)->HideChildren = true;
  view->GetLevel(1)->ChildrenMarginTop = 4;
  view->GetLevel(2)->ChildrenMarginLeft = 9;
  view->GetLevel(1)->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayHint(view->GetLevel(1))));
  // AddOverlay takes ownership and returns the overlay, so its visibility can still be set
  // afterwards. This visibility makes it a stack overlay of level 2 and does not make that level
  // emit its children.
  view->GetLevel(2)->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayHint(view->GetLevel(2))))->Visibility =
      allnodesofthesamevalue;
  // The flag is set without giving an expression, and the tree's level then reports false.
  view->GetLevel(2)->UseVisibilityFilterExpression = true;
  auto tree = MakeTree(*view, Own);
  // The tree is looked up at the time of the call, and the values come in the order in which the
  // expectations below list them.
  const auto flags = [&](size_t i) {
    const TTreeLevel& l = *tree->TreeLevels[i];
    return std::vector<bool>{l.ChildrenHidden, l.HasChildrenMargins, l.EmitChildren, l.HasStackOverlay,
                             l.UseVisibilityFilterExpression};
  };
  // A hint shown always is drawn by the client: its level and those above emit their children. The
  // deepest level's own margins count for nothing, there being no children to keep apart.
  EXPECT_EQ(flags(0), (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(flags(1), (std::vector<bool>{true, true, true, false, false}));
  EXPECT_EQ(flags(2), (std::vector<bool>{true, false, false, true, false}));

  // The hint on level 1 goes at the same time, so the name containing "stacked" is the sole reason
  // left for emitting. Once the name is cleared the flag falls on level 1 and on level 0 above it,
  // which shows that an update recomputes it and does not just add to it.
  view->GetLevel(1)->GUIUpdatesAttributeName = "stacked bars";
  view->GetLevel(1)->RemoveOverlayAt(0);
  Update(*tree, *view, Own);
  EXPECT_TRUE(tree->TreeLevels[1]->EmitChildren);
  EXPECT_TRUE(tree->TreeLevels[0]->EmitChildren);
  view->GetLevel(1)->GUIUpdatesAttributeName = "";
  Update(*tree, *view, Own);
  EXPECT_FALSE(tree->TreeLevels[1]->EmitChildren);
  EXPECT_FALSE(tree->TreeLevels[0]->EmitChildren);
}

// The flag runs upwards from the level that has the line: a line on level 1 marks levels 0 and 1
// but not 2.
TEST_F(TreeTest, NormLinesKeepTheExtentsOfTheirLevelAndThoseAbove) {
  auto view = MakeView(3);
  view->GetLevel(1)->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayNormLine(view->GetLevel(1))));
  auto tree = MakeTree(*view, Own);
  EXPECT_TRUE(tree->TreeLevels[0]->DeepOverlayFlag);
  EXPECT_TRUE(tree->TreeLevels[1]->DeepOverlayFlag);
  EXPECT_FALSE(tree->TreeLevels[2]->DeepOverlayFlag);

  view->GetLevel(1)->RemoveOverlayAt(0);
  view->GetLevel(2)->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayNormLine(view->GetLevel(2))));
  Update(*tree, *view, Own);
  // With the line on the deepest level, every level is either its own or above it.
  for (const auto& level : tree->TreeLevels) EXPECT_TRUE(level->DeepOverlayFlag) << level->Depth;
}

TEST_F(TreeTest, TheClientDrawsHintsThatAreShown) {
  const struct {
    TVisibility visibility;
    bool emits;
  } rows[] = {
      {vbAlways, true}, {vbMouse, true}, {vbSelect, true}, {allnodesofthesamevalue, false}, {vbNone, false},
  };
  // Each row gets a fresh view and tree, so no flag can linger from the row before.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.visibility.ToInt());
    auto view = MakeView(2);
    view->GetLevel(1)->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayHint(view->GetLevel(1))))->Visibility =
        row.visibility;
    const auto tree = MakeTree(*view, Own);
    EXPECT_EQ(tree->DeepestLevel()->EmitChildren, row.emits);
    // Level 0 has no overlay here, so its flag can only have come from the level below.
    EXPECT_EQ(tree->TreeLevels[0]->EmitChildren, row.emits);
  }
}

TEST_F(TreeTest, MatrixCountsAreResetOnlyWhenAsked) {
  auto view = MakeView(2);
  auto tree = MakeTree(*view, Own);
  // The counts are written straight into the tree's level, so an update that leaves them alone
  // keeps 3 and 2. A plain Update would pass -1 and reset them, hence the explicit flags.
  tree->TreeLevels[0]->MatrixColumns = 3;
  tree->TreeLevels[0]->MatrixRows = 2;
  Update(*tree, *view, Own, ulfDropScaleCaches);
  EXPECT_EQ(tree->TreeLevels[0]->MatrixColumns, 3);
  EXPECT_EQ(tree->TreeLevels[0]->MatrixRows, 2);
  Update(*tree, *view, Own, ulfResetMatrix);
  EXPECT_EQ(tree->TreeLevels[0]->MatrixColumns, 0);
  EXPECT_EQ(tree->TreeLevels[0]->MatrixRows, 0);
}

TEST_F(TreeTest, AttributesResolveInTheTreeTableAndTheGlobalTable) {
  const struct {
    const char* name;
    TUID uid;
    bool withTable;
    bool resolves;
  } rows[] = {
      {"own table", OwnItem, true, true},
      {"global table", GlobalItem, true, true},
      {"broken reference", TUID::BrokenReference(), true, true},
      {"another table", OtherItem, true, false},
      {"unknown", Unknown, true, false},
      {"empty", TUID(), true, false},
      {"no table", OwnItem, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = MakeView(2);
    // The same reference is put in three places, so one row checks the division, background colour
    // and size attributes against a single expectation.
    view->GetLevel(0)->GUIAttribute = {row.uid, "a"};
    view->GetLevel(0)->BackgroundColorAttribute = {row.uid, "a"};
    view->Settings.UserSizeAttribute = {row.uid, "a"};
    const auto tree = MakeTree(*view, row.withTable ? Own : nullptr);
    // The expected item comes from the data set, which finds items whatever their table. The tree
    // is stricter: OtherItem exists but lies in T2, so it must give null, and without a table even
    // OwnItem does.
    TTableItem* expected = row.resolves ? DataSet.GetAttributeByUID(row.uid) : nullptr;
    EXPECT_EQ(tree->ResolveAttribute(row.uid), expected);
    EXPECT_EQ(tree->TreeLevels[0]->DivisionAttribute, expected);
    EXPECT_EQ(tree->TreeLevels[0]->BackgroundColorAttribute, expected);
    EXPECT_EQ(view->Settings.UserSizeAttributeItem, expected);
    // The records level divides by the size attribute.
    EXPECT_EQ(tree->DeepestLevel()->DivisionAttribute, expected);
  }
  // This is why the broken reference resolves in a tree of T1: its item belongs to the global
  // table.
  EXPECT_EQ(DataSet.GetAttributeByUID(TUID::BrokenReference())->Table(), Global);
}

TEST_F(TreeTest, TheColourAttributeFollowsTheColourMethod) {
  auto view = MakeView(3);
  // Level 0 and the size attribute both name the global item and level 1 names the own one, so the
  // resulting UID tells whether level 1 was chosen.
  view->GetLevel(0)->GUIAttribute = {GlobalItem, "global"};
  view->GetLevel(1)->GUIAttribute = {OwnItem, "own"};
  view->GetLevel(1)->GUIUpdatesAttributeName = "Stacked";
  view->Settings.UserSizeAttribute = {GlobalItem, "global"};
  TTableItem* own = DataSet.GetAttributeByUID(OwnItem);
  TTableItem* global = DataSet.GetAttributeByUID(GlobalItem);

  view->Settings.ColorMethod = cmAuto;
  auto tree = MakeTree(*view, Own);
  // The automatic method takes the attribute of level 1 rather than level 0, and writes the
  // reference as well as the resolved item into the settings.
  EXPECT_EQ(view->Settings.ColorAttribute.UID, OwnItem);
  EXPECT_EQ(view->Settings.ColorAttributeItem, own);
  // A level that hides its children is passed over.
  view->GetLevel(1)->HideChildren = true;
  Update(*tree, *view, Own);
  EXPECT_EQ(view->Settings.ColorAttribute.UID, GlobalItem);

  // Level 1 still hides its children, yet its attribute is taken: the stacks method does not pass
  // the level over as cmAuto did.
  view->Settings.ColorMethod = cmColoredStacks;
  Update(*tree, *view, Own);
  EXPECT_EQ(view->Settings.ColorAttribute.UID, OwnItem);
  EXPECT_EQ(view->Settings.ColorAttributeItem, own);
  // Stacks resolve in the view's table, whatever table the tree groups.
  Update(*tree, *view, Other);
  EXPECT_EQ(view->Settings.ColorAttributeItem, own);

  view->Settings.ColorMethod = cmNoColor;
  Update(*tree, *view, Own);
  EXPECT_EQ(view->Settings.ColorAttributeItem, global);
  view->Settings.ColorMethod = cmAttribute;
  // The chosen item belongs to T2 and cannot resolve in a tree of T1, so the colour item is the
  // global one again instead of null.
  view->Settings.ColorAttribute = {OtherItem, "other"};
  Update(*tree, *view, Own);
  EXPECT_EQ(view->Settings.ColorAttributeItem, global);
}

// A message is filled in when the levels together have at most one node and none is set yet. A
// view message of nothing but white space gives way to the application's default.
TEST_F(TreeTest, UpdateMessageFillsAnEmptyChartOnce) {
  App.DefaultNoTilesMessage = "nothing here";
  const struct {
    const char* name;
    const char* viewMessage;
    const char* before;
    int32_t leafNodes;
    const char* after;
  } rows[] = {
      {"view message", "no data", "", 0, "no data"},
      {"blank view message", " \t", "", 1, "nothing here"},
      {"message kept", "no data", "earlier", 0, "earlier"},
      {"nodes below the top", "no data", "", 2, ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto view = MakeView(2);
    view->NoTilesMessage = row.viewMessage;
    const auto tree = MakeTree(*view, Own);
    tree->FMessage = row.before;
    // The row's leafNodes is the total over both levels: 2 becomes one node on each, 1 the top
    // node alone, and 0 none at all.
    tree->TreeLevels[0]->LevelNodesCount = row.leafNodes > 0 ? 1 : 0;
    tree->TreeLevels[1]->LevelNodesCount = row.leafNodes > 0 ? row.leafNodes - 1 : 0;
    tree->UpdateMessage(view.get());
    EXPECT_EQ(tree->FMessage, row.after);
  }
}

TEST_F(TreeTest, TooManyEmptyNodesOutweighTheMessage) {
  auto view = MakeView(1);
  const auto tree = MakeTree(*view, Own);
  EXPECT_EQ(tree->GetMessage(NoDependencyTracking), "");
  tree->FMessage = "no data";
  // The limit itself is still accepted; one node more replaces the message with the warning.
  tree->FEmptyNodeCount = 50'000'000;
  EXPECT_EQ(tree->GetMessage(NoDependencyTracking), "no data");
  tree->FEmptyNodeCount = 50'000'001;
  EXPECT_EQ(tree->GetMessage(NoDependencyTracking),
            " This chart cannot be properly rendered, \n because there are too many empty nodes. \n Please change "
            "the mapping of this level \n in the level bar. ");
}

// Says which language it translated into.
class TLanguageTagTranslator : public TTranslator {
 public:
  explicit TLanguageTagTranslator(std::string language) : FLanguage(std::move(language)) {}
  std::string Language() const override { return FLanguage; }
  // The prefix makes the language visible in the result: "no data" in "nl" becomes "nl:no data".
  // The variables are ignored.
  std::string Translate(const std::string& key, const TTranslationVariables&) override { return FLanguage + ":" + key; }

 private:
  std::string FLanguage;
};

// The scratch core is the first base, so it exists before TableSetFixture's constructor receives
// it and is destroyed after that fixture.
class TranslatedTreeTest : protected lu_test::ScratchCoreBase, public TableSetFixture {
 protected:
  TranslatedTreeTest() : TableSetFixture(ScratchCore.get()) {}
};

TEST_F(TranslatedTreeTest, TheMessageIsShownInTheApplicationsLanguage) {
  ScratchCore->SetTranslatorFactory([](const std::string& language, const std::string&) {
    return std::make_unique<TLanguageTagTranslator>(language);
  });
  // This sets the language the application translates into, and the translator's prefix has to
  // repeat it.
  App.GetTableItemLocale(NoDependencyTracking)->setEndUserState("nl", "{}");
  TTable* table = AddTestTable("T1", lu_test::uids::T1);
  TView view(nullptr, &App);
  view.Settings.TableName.UID = table->UID();
  TTree tree(view.GetLevel(0), &view.Settings, table, nullptr, false);
  // An empty message stays empty and does not become "nl:", so callers can still test for no
  // message.
  EXPECT_EQ(tree.GetMessage(NoDependencyTracking), "");
  tree.FMessage = "no data";
  EXPECT_EQ(tree.GetMessage(NoDependencyTracking), "nl:no data");
  tree.FEmptyNodeCount = 50'000'001;
  // The warning wins over the stored message here too. The substring match leaves open whether the
  // text carries a language prefix.
  EXPECT_THAT(tree.GetMessage(NoDependencyTracking), HasSubstr("too many empty nodes"));
}

TEST_F(TreeTest, SmallAccessorsAndBrokenInvariants) {
  auto view = MakeView(2);
  const auto tree = MakeTree(*view, Own);
  EXPECT_EQ(tree->GetDashboardItem(), nullptr);
  tree->MarkFastChartTree();
  EXPECT_TRUE(tree->FIsFastChartTree);
  // The mark can be set once per tree. The second call must fail its assertion, and the report
  // holds both the condition and its explanation.
  const std::string report = lu_test::AssertionReport([&] { tree->MarkFastChartTree(); });
  EXPECT_THAT(report, HasSubstr("!FIsFastChartTree"));
  EXPECT_THAT(report, HasSubstr("Should only be set once"));
}

class TreeStream : public TreeTest {
 protected:
  // Saving and loading share tofromStream; the first argument decides the direction. Load fills a
  // tree that the caller has already built with the matching levels and table.
  static std::string Save(TTree& tree) {
    TStringStream stream;
    tree.tofromStream(lu_test::CurrentSave(), stream);
    return stream.Data();
  }
  static void Load(TTree& tree, std::string bytes) {
    TStringStream stream(std::move(bytes));
    tree.tofromStream(lu_test::CurrentLoad(), stream);
  }
};

TEST_F(TreeStream, AThreeLevelTreeRoundTrips) {
  auto view = MakeView(3);
  view->GetLevel(1)->GUIAttribute = {OwnItem, "own"};
  auto tree = MakeTree(*view, Own);
  // The members are set directly to values that differ from those of a new tree, so a member
  // missing from the stream would show after loading.
  tree->FAddEmptyRecord = true;
  tree->FEmptyRecordAdded = true;
  tree->FLabelExpressionFlag = true;
  tree->FMessage = "message";
  tree->FSortErrors = "sort";
  tree->FSizeAttributeError = "size";
  tree->FLevelErrors = "levels\nand more";
  tree->FEmptyNodeCount = 7;
  // The counts 1, 2 and 3 differ, so levels restored in the wrong order would be noticed.
  for (int32_t i = 0; i < 3; ++i) tree->TreeLevels[static_cast<size_t>(i)]->LevelNodesCount = i + 1;
  const std::string bytes = Save(*tree);

  auto loaded = MakeTree(*view, Own);
  Load(*loaded, bytes);
  EXPECT_TRUE(loaded->FAddEmptyRecord);
  EXPECT_TRUE(loaded->FEmptyRecordAdded);
  EXPECT_TRUE(loaded->FLabelExpressionFlag);
  EXPECT_EQ(loaded->FMessage, "message");
  EXPECT_EQ(loaded->FSortErrors, "sort");
  EXPECT_EQ(loaded->FSizeAttributeError, "size");
  EXPECT_EQ(loaded->FLevelErrors, "levels\nand more");
  // Not part of the stored form.
  EXPECT_EQ(loaded->FEmptyNodeCount, 0);
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TTreeLevel& level = *loaded->TreeLevels[static_cast<size_t>(i)];
    EXPECT_EQ(level.LevelNodesCount, i + 1);
    // The links must lead to the loaded tree's own levels, not to those of the tree that was
    // saved.
    EXPECT_EQ(level.Up, i == 0 ? nullptr : loaded->TreeLevels[static_cast<size_t>(i - 1)].get());
    EXPECT_EQ(level.Down, i == 2 ? nullptr : loaded->TreeLevels[static_cast<size_t>(i + 1)].get());
  }
  EXPECT_EQ(loaded->TreeLevels[1]->DivisionAttribute, DataSet.GetAttributeByUID(OwnItem));
  // Saving the loaded tree again compares the whole stored form, including members not checked one
  // by one above.
  EXPECT_EQ(Save(*loaded), bytes);
}

TEST_F(TreeStream, AStreamOfAnotherShapeIsRefused) {
  auto view = MakeView(3);
  auto tree = MakeTree(*view, Own);
  const std::string bytes = Save(*tree);
  auto bigger = MakeView(4);
  auto four = MakeTree(*bigger, Own);
  // The stream holds three levels and this tree has four, so the load stops at the count.
  EXPECT_THAT(lu_test::AssertionLine([&] { Load(*four, bytes); }),
              HasSubstr("loadedTreeLevelSize == TreeLevels.size()"));
  // The level count fits this time and the table is the only difference, so the refusal comes from
  // the comparison of UIDs.
  auto elsewhere = MakeTree(*view, Other);
  EXPECT_THAT(lu_test::AssertionLine([&] { Load(*elsewhere, bytes); }), HasSubstr("itemUID == loadedUID"));
}

}  // namespace
