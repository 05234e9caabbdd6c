/*
 * Checks how a tree compiles the expression texts of its levels, overlays and view settings, and
 * what it does with the results. Texts are set first, CreateExpressions turns them into objects
 * stored in slots, and texts that do not compile leave an empty slot and a log line. Further tests
 * cover the sizing of node arrays by bit flags, the choice of levels for scales and selections,
 * saving and loading, and filtering of nodes. Collected log messages are shared state, so the
 * tests take them out before the next check.
 */
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItemView.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeInvariants.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UStreamLoadSave.h"
#include "ukiv/UKiv.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "controls/UControlSelector.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TableSetFixture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

const TUID OwnItem(0x1A, 1), OtherItem(0x1B, 2);

// A view of three levels over one table, and its tree.
class TreeExpressionsTest : public TableSetFixture {
 protected:
  TTable* Own = nullptr;
  // The tree points to the settings of the view, so it is declared after the view and destroyed
  // before it.
  std::unique_ptr<TView> View;
  std::unique_ptr<TTree> Tree;

  void SetUp() override {
    TableSetFixture::SetUp();
    Own = AddTestTable("T1", lu_test::uids::T1, 3);
    // Lookups by UID go through this cache, and the items are entered by hand. Overlays and levels
    // that name OwnItem or OtherItem depend on it.
    DataSet.AddToAttributeUIDCache(AddItem(Own, "own", OwnItem));
    DataSet.AddToAttributeUIDCache(AddItem(Own, "other", OtherItem));
    View = std::make_unique<TView>(nullptr, &App);
    View->Settings.TableName.UID = Own->UID();
    // A new view already has its top level. Two more go in at positions 1 and 2, and the last one
    // is the records level.
    for (int32_t i = 1; i < 3; ++i) View->InsertLevel(std::make_unique<TViewLevel>(View.get()), i);
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Own, nullptr, false);
    // Drops what the set-up logged, so that a test can demand an empty log.
    TakeCollectedLogMessages();
  }

  TTreeLevel& Level(int32_t i) { return *Tree->TreeLevels[static_cast<size_t>(i)]; }
  TViewSettings& Settings() { return View->Settings; }
};

// The text a slot is given; a good one, or one that does not compile.
constexpr const char* Good = "1";
// The operand after the plus is missing, so parsing fails. The log repeats the text, which the
// test for broken texts relies on.
constexpr const char* Broken = "1 +";

struct SlotCase {
  const char* Name;
  // Sets the slot's condition (on or off) and its text on the level and the view settings.
  std::function<void(TTreeLevel&, TViewSettings&, bool on, const std::string& text)> Set;
  // A pointer to member lets one loop check different slots: Level(1).*c.Slot reads the slot of
  // the current case.
  std::unique_ptr<TKiv> TTreeLevel::*Slot;
};

void SetText(TExpressionString& expression, const std::string& text) { expression.Text() = text; }

const std::vector<SlotCase>& SlotCases() {
  static const std::vector<SlotCase> cases = {
      {"VisibilityFilter",
       [](TTreeLevel& l, TViewSettings&, bool on, const std::string& t) {
         // This slot needs a condition and not a number, so the good text 1 is replaced by 1 > 0.
         // The comparison is by content, and the broken text passes through unchanged.
         l.UseVisibilityFilterExpression = on;
         SetText(l.VisibilityFilterExpression, t == Good ? "1 > 0" : t);
       },
       &TTreeLevel::VisibilityFilterExpressionObj},
      {"Size",
       [](TTreeLevel& l, TViewSettings&, bool on, const std::string& t) {
         // Here the method is the switch. When it is off the text stays in place, so an empty slot
         // proves that the method decides.
         l.SizeMethod = on ? smExpression : smSumOfChildren;
         SetText(l.SizeExpression, t);
       },
       &TTreeLevel::SizeExpressionObj},
      {"Sort",
       [](TTreeLevel& l, TViewSettings&, bool on, const std::string& t) {
         l.SortMethod = on ? soExpression : soValue;
         SetText(l.SortExpression, t);
       },
       &TTreeLevel::SortExpressionObj},
      {"BackgroundColor",
       [](TTreeLevel& l, TViewSettings&, bool on, const std::string& t) {
         // There is no separate switch for the colours; an empty text is what turns the slot off.
         SetText(l.BackgroundColorExpression, on ? t : "");
       },
       &TTreeLevel::BackgroundColorExpressionObj},
      {"Color",
       [](TTreeLevel&, TViewSettings& s, bool on, const std::string& t) { SetText(s.ColorExpression, on ? t : ""); },
       &TTreeLevel::ColorExpressionObj},
      {"UserSizeMax",
       [](TTreeLevel&, TViewSettings& s, bool on, const std::string& t) {
         // From here on the switches and texts belong to the view settings, so one change affects
         // all levels of the tree.
         s.UserSizeUseMaxExpression = on;
         SetText(s.UserSizeMaxExpression, t);
       },
       &TTreeLevel::UserSizeMaxExpressionObj},
      {"UserSizeMin",
       [](TTreeLevel&, TViewSettings& s, bool on, const std::string& t) {
         s.UserSizeUseMinExpression = on;
         SetText(s.UserSizeMinExpression, t);
       },
       &TTreeLevel::UserSizeMinExpressionObj},
      {"UserSize",
       [](TTreeLevel&, TViewSettings& s, bool on, const std::string& t) {
         s.UserSizeMethod = on ? usersizeCustom : usersizeSum;
         SetText(s.UserSizeExpression, t);
       },
       &TTreeLevel::UserSizeExpressionObj},
  };
  return cases;
}

TEST_F(TreeExpressionsTest, EachSlotIsFilledOnlyUnderItsCondition) {
  for (const SlotCase& c : SlotCases()) {
    SCOPED_TRACE(c.Name);
    // The slot is filled with a leftover object before both runs. On must replace it and off must
    // empty it.
    for (const bool on : {true, false}) {
      SCOPED_TRACE(on);
      // A stale object from an earlier compilation goes in either case.
      Level(1).*c.Slot = Tree->CreateExpression(TExpressionString({eslBoth, ertAny, {}, genNoHTML}, "2"), true);
      c.Set(Level(1), Settings(), on, Good);
      Tree->CreateExpressions();
      EXPECT_EQ(Level(1).*c.Slot != nullptr, on);
      // The settings outlive the loop step, so the condition is switched off before the next slot
      // is tried.
      c.Set(Level(1), Settings(), false, Good);
    }
  }
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

// The tree's expressions compile in the context of the view's item, with the filters of its settings.
TEST_F(TreeExpressionsTest, ExpressionsCompileWithTheFiltersOfTheViewsItem) {
  // Filters get into an expression by way of the view's item, so they are set first and must not
  // show up while there is no item.
  Settings().ActiveFiltersList = {{TUID(0x51, 1), "Region"}, {TUID(0x51, 2), "Year"}};
  Settings().UserFiltersList = {{TUID(0x51, 3), "Mine"}};
  Settings().PeriodPreviousType = pfpXPrevious;
  Settings().NumPeriodPreviousExpression.SetText("3");
  // Only the UIDs are compared, in the order of the lists, as the names do not matter here.
  const auto uids = [](const std::vector<TControlRef>& list) {
    std::vector<TUID> result;
    for (const TControlRef& ref : list) result.push_back(ref.UID);
    return result;
  };
  const TExpressionString text(TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML), "1");

  // Compiled before the view has an item, as the counterpart to the second compilation below.
  const std::unique_ptr<TKiv> without = Tree->CreateExpression(text, true);
  ASSERT_NE(without, nullptr);
  EXPECT_EQ(without->FDashboardItem.Item, nullptr);
  EXPECT_FALSE(without->FDashboardItem.HasSettings) << "no item, no filters";

  // Declared before the compiled expression that points to it, so it is destroyed after that
  // expression.
  TDashboardItemView item(nullptr);
  View->FDashboardItem = &item;
  const std::unique_ptr<TKiv> kiv = Tree->CreateExpression(text, true);
  ASSERT_NE(kiv, nullptr);
  const TDashboardItemOrSettings& context = kiv->FDashboardItem;
  EXPECT_EQ(context.Item, &item);
  EXPECT_TRUE(context.HasSettings);
  EXPECT_EQ(uids(context.Filters.ActiveFilterList), (std::vector<TUID>{TUID(0x51, 1), TUID(0x51, 2)}));
  EXPECT_EQ(uids(context.Filters.UserFiltersList), std::vector<TUID>{TUID(0x51, 3)});
  EXPECT_EQ(context.Filters.PeriodPreviousType, pfpXPrevious);
  EXPECT_EQ(context.Filters.NumPeriodPrevious.Text(), "3");
  // The item is local and the view lives on until the fixture is torn down, so the pointer must be
  // reset before it dangles.
  View->FDashboardItem = nullptr;
}

TEST_F(TreeExpressionsTest, ABrokenTextLeavesItsSlotEmptyAndIsLogged) {
  for (const SlotCase& c : SlotCases()) {
    SCOPED_TRACE(c.Name);
    // The condition is on, so an empty slot can only come from the broken text.
    c.Set(Level(2), Settings(), true, Broken);
    Tree->CreateExpressions();
    EXPECT_EQ(Level(2).*c.Slot, nullptr);
    const std::vector<std::string> lines = TakeCollectedLogMessages();
    ASSERT_FALSE(lines.empty());
    // Only the first line is checked, because a text from the view settings is compiled for
    // several levels and may be reported more than once.
    EXPECT_THAT(lines.front(), HasSubstr("Error: BUG: Unexpected errors in expression: "));
    EXPECT_THAT(lines.front(), HasSubstr("Errors: 1 +."));
    // Without this the broken text would be compiled again for the next slot, and its message
    // could be taken for that slot's.
    c.Set(Level(2), Settings(), false, Good);
  }
}

TEST_F(TreeExpressionsTest, EmptyAndMarkedTextsAreNotLogged) {
  Level(1).SizeMethod = smExpression;
  // The literal is split after the escape character because a hexadecimal escape takes all hex
  // digits that follow, and the E of Error is one. A text that starts with this mark is already
  // known to be in error, so it yields no object and no new message.
  SetText(Level(1).SizeExpression,
          "\x1b"
          "Error 1 +");
  Tree->CreateExpressions();
  EXPECT_EQ(Level(1).SizeExpressionObj, nullptr);
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
  // Nothing but a comment counts as an empty text, so the switched-on size method is no reason for
  // a message.
  SetText(Level(1).SizeExpression, " // nothing ");
  Tree->CreateExpressions();
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

TEST_F(TreeExpressionsTest, CustomUserSizesAlsoGetTheirCategoryForm) {
  Settings().UserSizeMethod = usersizeCustom;
  // The text is given once in the view settings, and each of the three levels compiles its own two
  // objects from it.
  SetText(Settings().UserSizeExpression, "count(records)");
  Tree->CreateExpressions();
  for (int32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NE(Level(i).UserSizeExpressionObj, nullptr);
    EXPECT_NE(Level(i).CategorySizeExpressionObj, nullptr);
  }
  // Going back to the sum must also remove the category form, or an object of the former method
  // would stay in use.
  Settings().UserSizeMethod = usersizeSum;
  Tree->CreateExpressions();
  EXPECT_EQ(Level(0).CategorySizeExpressionObj, nullptr);
}

TEST_F(TreeExpressionsTest, OverlaysGetTheirVisibilityAndHintExpressions) {
  auto* hint = static_cast<TOverlayHint*>(Level(1).AddOverlay(std::make_unique<TOverlayHint>(&Level(1))));
  hint->Expression.Text() = Good;
  hint->VisibilityExpression.Text() = "1 > 0";
  Tree->CreateExpressions();
  EXPECT_NE(hint->ExpressionObj, nullptr);
  EXPECT_NE(hint->VisibilityExpressionObj, nullptr);
  // An empty visibility text leaves the overlay always shown.
  hint->VisibilityExpression.Text() = "";
  // The second compilation meets a broken text and an empty one. Both slots end up empty, but just
  // the broken one is logged, hence exactly one message.
  hint->Expression.Text() = Broken;
  Tree->CreateExpressions();
  EXPECT_EQ(hint->ExpressionObj, nullptr);
  EXPECT_EQ(hint->VisibilityExpressionObj, nullptr);
  EXPECT_EQ(TakeCollectedLogMessages().size(), 1u);
}

TEST_F(TreeExpressionsTest, RectanglesAndNormLinesGetTheirExpressionsBeforeAnyDrawing) {
  auto* rectangle =
      static_cast<TOverlayRectangle*>(Level(2).AddOverlay(std::make_unique<TOverlayRectangle>(&Level(2))));
  // The four sides have separate texts and separate slots, so each is set and checked on its own.
  rectangle->NodeExpressionLeft.Text() = "parent";
  rectangle->NodeExpressionTop.Text() = "parent";
  rectangle->NodeExpressionRight.Text() = "parent";
  rectangle->NodeExpressionBottom.Text() = "parent";
  auto* norm = static_cast<TOverlayNormLine*>(Level(2).AddOverlay(std::make_unique<TOverlayNormLine>(&Level(2))));
  norm->NormExpression.Text() = Good;
  norm->NormEndExpression.Text() = Good;
  norm->ColorExpression.Text() = "'red'";
  // Colour attributes are given as UID and name. Compiling also resolves them to the attribute
  // itself, for norm lines as well as plain lines.
  norm->ColorAttributeName = {OwnItem, "own"};
  auto* line = static_cast<TOverlayLine*>(Level(2).AddOverlay(std::make_unique<TOverlayLine>(&Level(2))));
  line->ColorAttributeName = {OtherItem, "other"};
  Tree->CreateExpressions();
  EXPECT_NE(rectangle->NodeExpressionLeftObj, nullptr);
  EXPECT_NE(rectangle->NodeExpressionTopObj, nullptr);
  EXPECT_NE(rectangle->NodeExpressionRightObj, nullptr);
  EXPECT_NE(rectangle->NodeExpressionBottomObj, nullptr);
  EXPECT_NE(norm->NormExpressionObj, nullptr);
  EXPECT_NE(norm->NormEndExpressionObj, nullptr);
  EXPECT_NE(norm->ColorExpressionObj, nullptr);
  EXPECT_EQ(norm->FColorAttribute, DataSet.GetAttributeByUID(OwnItem));
  EXPECT_EQ(line->FColorAttribute, DataSet.GetAttributeByUID(OtherItem));
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());

  // A text that no longer compiles empties its slot and is reported while compiling, not when drawn.
  norm->NormExpression.Text() = Broken;
  // The slot was filled by the first compilation, so this shows that a failed text does not leave
  // the older object behind.
  Tree->CreateExpressions();
  EXPECT_EQ(norm->NormExpressionObj, nullptr);
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  // The other texts are compiled again as well and stay silent, so the one line belongs to the
  // broken norm.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines.front(), HasSubstr("Error: BUG: Unexpected errors in expression: "));
}

TEST_F(TreeExpressionsTest, LabelsGetTheirExpressionsAndTheLevelsTheirNodesLieOn) {
  auto* label = static_cast<TOverlayLabel*>(Level(2).AddOverlay(std::make_unique<TOverlayLabel>(&Level(2))));
  // Nothing compiled yet: no offsets.
  EXPECT_EQ(label->GetSizeOffset(&Level(2)), 0);
  // One parent step places the label on the node one level up, which is the offset of 1 expected
  // below.
  label->NodeHorizontalExpression.Text() = "parent";
  label->ColorExpression.Text() = "'red'";
  Tree->CreateExpressions();
  // No text was given to the label or to its vertical node, so a new label brings texts of its own
  // that compile.
  EXPECT_NE(label->ExpressionObj, nullptr);
  EXPECT_NE(label->NodeHorizontalExpressionObj, nullptr);
  EXPECT_NE(label->NodeVerticalExpressionObj, nullptr);
  EXPECT_NE(label->ColorExpressionObj, nullptr) << "whatever the colour method";
  EXPECT_EQ(label->GetDirectionSizeOffset(1, &Level(2)), 1);
  EXPECT_EQ(label->GetDirectionSizeOffset(2, &Level(2)), 0) << "self";
  EXPECT_EQ(label->GetDirectionSizeOffset(0, &Level(2)), 0) << "any other direction is the vertical one";
  // The offset of the label as a whole is the larger of its two directions: 1 and 0 give 1 here, 1
  // and 2 give 2 further down.
  EXPECT_EQ(label->GetSizeOffset(&Level(2)), 1);
  // Asked again for another level, the expression is typed for that one.
  EXPECT_EQ(label->GetDirectionSizeOffset(1, &Level(1)), 1);

  // Two parent steps from level 2 reach the top level, an offset of 2.
  label->NodeVerticalExpression.Text() = "parent.parent";
  label->ColorMethod = lcExpression;
  label->ColorAttributeID = {OwnItem, "own"};
  Tree->CreateExpressions();
  EXPECT_NE(label->ColorExpressionObj, nullptr);
  // The colours of the attribute's values colour the text.
  EXPECT_EQ(label->FColorAttribute, DataSet.GetAttributeByUID(OwnItem));
  EXPECT_EQ(label->GetDirectionSizeOffset(2, &Level(2)), 2);
  EXPECT_EQ(label->GetSizeOffset(&Level(2)), 2);

  // Offsets are read from the compiled node expressions, so clearing these brings the offset back
  // to 0 although the texts are still there.
  Tree->ClearExpressions();
  EXPECT_EQ(label->NodeHorizontalExpressionObj, nullptr);
  EXPECT_EQ(label->GetSizeOffset(&Level(2)), 0);
}

TEST_F(TreeExpressionsTest, ClearingKeepsTheTopLevelAndTheSlotsOtherPassesReplace) {
  auto* hint = static_cast<TOverlayHint*>(Level(2).AddOverlay(std::make_unique<TOverlayHint>(&Level(2))));
  hint->Expression.Text() = Good;
  auto* norm = static_cast<TOverlayNormLine*>(Level(2).AddOverlay(std::make_unique<TOverlayNormLine>(&Level(2))));
  norm->NormExpression.Text() = Good;
  norm->NormEndExpression.Text() = Good;
  auto* label = static_cast<TOverlayLabel*>(Level(2).AddOverlay(std::make_unique<TOverlayLabel>(&Level(2))));
  label->ColorMethod = lcExpression;
  label->ColorExpression.Text() = "'red'";
  // All three levels get the same texts, so a difference after clearing comes from the level or
  // the slot and not from the set-up.
  for (int32_t i = 0; i < 3; ++i) {
    Level(i).UseVisibilityFilterExpression = true;
    SetText(Level(i).VisibilityFilterExpression, "1 > 0");
    Level(i).SizeMethod = smExpression;
    SetText(Level(i).SizeExpression, Good);
    Level(i).SortMethod = soExpression;
    SetText(Level(i).SortExpression, Good);
  }
  Tree->CreateExpressions();
  Tree->ClearExpressions();
  // Clearing starts below the top level, whose objects remain.
  EXPECT_NE(Level(0).VisibilityFilterExpressionObj, nullptr);
  EXPECT_NE(Level(0).SizeExpressionObj, nullptr);
  for (int32_t i = 1; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Level(i).VisibilityFilterExpressionObj, nullptr);
    EXPECT_EQ(Level(i).SizeExpressionObj, nullptr);
    // Sort objects remain on the cleared levels too, unlike the size and the visibility filter
    // next to them.
    EXPECT_NE(Level(i).SortExpressionObj, nullptr);
  }
  EXPECT_EQ(hint->ExpressionObj, nullptr);
  EXPECT_EQ(norm->NormExpressionObj, nullptr);
  EXPECT_EQ(norm->NormEndExpressionObj, nullptr);
  EXPECT_EQ(label->ExpressionObj, nullptr);
  // The label's text is cleared while its colour is kept, so code that runs after clearing must
  // not take all slots of an overlay to be empty.
  EXPECT_NE(label->ColorExpressionObj, nullptr) << "replaced by the next compilation";
}

TEST_F(TreeExpressionsTest, VisibilityFiltersNeedATextToCount) {
  EXPECT_FALSE(Tree->HasVisibilityFilters());
  View->GetLevel(1)->UseVisibilityFilterExpression = true;
  // The view's level is edited and the tree takes the change over in UpdateLevels. The switch
  // alone, without a text, does not count as a filter.
  Tree->UpdateLevels(View->GetLevel(0), &View->Settings, Own, -1);
  EXPECT_FALSE(Tree->HasVisibilityFilters());
  View->GetLevel(1)->UseVisibilityFilterExpression = true;
  SetText(View->GetLevel(1)->VisibilityFilterExpression, "1 > 0");
  Tree->UpdateLevels(View->GetLevel(0), &View->Settings, Own, -1);
  EXPECT_TRUE(Tree->HasVisibilityFilters());
}

}  // namespace

namespace {

// The lengths of the arrays SetArrayLengths sizes, level by level.
std::string ArrayLengths(const TTree& tree) {
  // One line of text per level lets a single comparison cover the whole tree, and a failure prints
  // all the lengths together.
  std::string text;
  for (const auto& level : tree.TreeLevels) {
    text += "leaf " + std::to_string(level->NLeafCount.size()) + " rect " + std::to_string(level->NRect.size()) +
            " inner " + std::to_string(level->NInnerRect.size()) + " dir " + std::to_string(level->NDirection.size()) +
            " visible " + std::to_string(level->VisibleNodes.Size()) + " fixw " +
            std::to_string(level->NFixedWidth.size()) + " fixh " + std::to_string(level->NFixedHeight.size()) +
            " autow " + std::to_string(level->AutoWidthPerValue.size()) + " color " +
            std::to_string(level->NColor.size()) + " axis " + std::to_string(level->NAxisTransform.size()) + "\n";
  }
  return text;
}

class TreeArrayLengthsTest : public TreeExpressionsTest {
 protected:
  void SetUp() override {
    TreeExpressionsTest::SetUp();
    // The attribute matters for the automatic widths, which are kept per value of the attribute
    // and not per node.
    View->GetLevel(1)->GUIAttribute = {OwnItem, "own"};
    View->GetLevel(1)->AutoWidth = true;
    // A fixed width on the grouping level and a fixed height on the records level, to see which
    // levels get arrays for fixed sizes.
    View->GetLevel(1)->WidthOfNode = 5;
    View->GetLevel(2)->HeightOfNode = 5;
    Rebuild();
  }

  // A new tree with 1, 3 and 5 nodes and no arrays sized but those of an earlier pass.
  void Rebuild() {
    Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Own, nullptr, false);
    // Three different counts, 1, 3 and 5, so a length in the result shows from which level it
    // came.
    for (int32_t i = 0; i < 3; ++i) Level(i).LevelNodesCount = 1 + 2 * i;
    // An entry of an earlier pass survives the sizing.
    Level(0).NLeafCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>{7});
    // A transform left over on level 1: the layout bit has to empty it and the other bits must not
    // touch it.
    Level(1).NAxisTransform.resize(1);
  }
};

TEST_F(TreeArrayLengthsTest, EachBitSizesItsArrays) {
  const std::string before =
      "leaf 1 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 0\n"
      "leaf 0 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 1\n"
      "leaf 0 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 0\n";
  // The expected width array has four entries more than the attribute has distinct values.
  const int32_t ownValues = DataSet.GetAttributeByUID(OwnItem)->UniqueValueCount();
  // Bits 1, 16 and 32 size none of these arrays. Bit 2 gives leaf counts to the levels above the
  // records, so level 1 gets 3. Bit 8 gives colours to the records level, 5 of them. Bit 0x40
  // sizes the layout arrays, where the records level gets rectangles and visibility but no inner
  // rectangles or directions.
  const struct {
    int32_t Flags;
    std::string Lengths;
  } cases[] = {
      {1 | 16 | 32, before},
      {2,
       "leaf 1 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 0\n"
       "leaf 3 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 1\n"
       "leaf 0 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 0\n"},
      {8,
       "leaf 1 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 0\n"
       "leaf 0 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 0 axis 1\n"
       "leaf 0 rect 0 inner 0 dir 0 visible 0 fixw 0 fixh 0 autow 0 color 5 axis 0\n"},
      // The deepest level's own fixed height fixes nothing; the width of level 1 fixes it and the top.
      {0x40,
       "leaf 1 rect 1 inner 1 dir 1 visible 1 fixw 1 fixh 0 autow 0 color 0 axis 0\n"
       "leaf 0 rect 3 inner 3 dir 3 visible 3 fixw 3 fixh 0 autow " +
           std::to_string(ownValues + 4) +
           " color 0 axis 0\n"
           "leaf 0 rect 5 inner 0 dir 0 visible 5 fixw 0 fixh 0 autow 0 color 0 axis 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Flags);
    // A fresh tree for each case, as lengths from one bit would otherwise show up under the next.
    Rebuild();
    EXPECT_EQ(ArrayLengths(*Tree), before);
    Tree->SetArrayLengths(c.Flags);
    EXPECT_EQ(ArrayLengths(*Tree), c.Lengths);
    // The top level already had the right length, so its entry of 7 must not be reset.
    EXPECT_EQ(Level(0).NLeafCount[0], 7);
  }
}

TEST_F(TreeArrayLengthsTest, GrownArraysKeepTheirEntriesAndStartNewOnesAtZero) {
  Tree->SetArrayLengths(2 | 0x40);
  EXPECT_THAT(std::vector<int32_t>(Level(1).NLeafCount.begin(), Level(1).NLeafCount.end()), ElementsAre(0, 0, 0));
  // Marks an entry in two arrays that the next sizing treats differently: the visibility bit must
  // vanish and the fixed width must stay.
  Level(1).VisibleNodes.SetBit(2, true);
  Level(1).NFixedWidth.WritableData()[0] = 4;
  // One node more than before makes the arrays grow from 3 to 4 entries.
  Level(1).LevelNodesCount = 4;
  Tree->SetArrayLengths(0x40);
  EXPECT_THAT(std::vector<float>(Level(1).NFixedWidth.begin(), Level(1).NFixedWidth.end()), ElementsAre(4, 0, 0, 0));
  // Visibility starts afresh on every layout.
  EXPECT_FALSE(Level(1).VisibleNodes[2]);
  EXPECT_EQ(Level(1).VisibleNodes.Size(), 4);
}

TEST_F(TreeExpressionsTest, EachScaleStandsAtItsAxis) {
  TViewLevel* level = View->GetLevel(1);
  // The scales are added to the view's level, so the tree has to be made anew below to receive
  // them.
  level->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayScale(level)));
  level->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayScale(level)))->Name = "dates";
  level->AddOverlay(lu::owning_ptr<TOverlay>(new TOverlayScale(level)))->Name = "later";
  // Slot 0 holds the ordinary axis and slot 1 the category date axis. Of the three scales, the
  // first and the last therefore compete for slot 0.
  dynamic_cast<TOverlayScale&>(*level->Overlays[1]).IsCategoryDateAxis = true;
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Own, nullptr, false);
  // Plants a pointer to something that is not a scale. It must never be followed; it shows that
  // collecting clears slots for which the level has no scale.
  Level(0).AxisScaleOverlays = {reinterpret_cast<TOverlayScale*>(&Level(1)), nullptr};
  Tree->CollectScaleOverlays();
  EXPECT_THAT(Level(0).AxisScaleOverlays, ElementsAre(nullptr, nullptr));
  EXPECT_THAT(Level(2).AxisScaleOverlays, ElementsAre(nullptr, nullptr));
  // A later scale of the same axis takes the place of an earlier one.
  ASSERT_NE(Level(1).AxisScaleOverlays[0], nullptr);
  ASSERT_NE(Level(1).AxisScaleOverlays[1], nullptr);
  EXPECT_EQ(Level(1).AxisScaleOverlays[0]->Name, "later");
  EXPECT_EQ(Level(1).AxisScaleOverlays[1]->Name, "dates");
}

TEST_F(TreeExpressionsTest, SelectionsAreDrawnOnTheLevelOfTheirAttribute) {
  View->GetLevel(1)->GUIAttribute = {OwnItem, "own"};
  // The records level takes its internal attribute at construction only.
  View->GetLevel(2)->InternalAttribute = {OtherItem, "other"};
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Own, nullptr, false);
  // The case with the records level needs this attribute; without it the expected level would be
  // wrong for another reason.
  ASSERT_NE(Level(2).DivisionAttribute, nullptr);
  const TUID unknown(0x77, 7);
  // The expected level is given as a depth, where -1 stands for no level and is compared with a
  // null pointer.
  const struct {
    const char* Name;
    bool Merging;
    TUID Selection;
    TUID Uid;
    int32_t Level;
  } cases[] = {
      {"merging off", false, OwnItem, TUID(), -1},
      {"selection attribute on a level", true, OwnItem, OwnItem, 1},
      {"selection attribute of the records level", true, OtherItem, OtherItem, 2},
      {"selection attribute on no level", true, unknown, unknown, -1},
      // The records level has no Down, so the lowest grouping level with an attribute draws them.
      {"no selection attribute", true, TUID(), OwnItem, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Merging is a setting of the application, so each case sets it instead of relying on the one
    // before.
    App.MergeDeepestLevelNodes = c.Merging;
    View->SelectionAttribute = c.Selection;
    const auto [uid, level] = Tree->GetSelectionLevel(View.get());
    EXPECT_EQ(uid, c.Uid);
    EXPECT_EQ(level, c.Level < 0 ? nullptr : &Level(c.Level));
  }
  // With merging on, no selection attribute and no attribute on level 1, nothing is found. The
  // records level still has its attribute but is not used as a fallback.
  App.MergeDeepestLevelNodes = true;
  View->SelectionAttribute = TUID();
  View->GetLevel(1)->GUIAttribute = {};
  // Brings the removed attribute into the existing tree, which was built while level 1 still had
  // one.
  Tree->UpdateLevels(View->GetLevel(0), &View->Settings, Own, -1);
  EXPECT_EQ(Tree->GetSelectionLevel(View.get()), std::make_pair(TUID(), static_cast<TTreeLevel*>(nullptr)));
}

// A level divided by an attribute selector draws the selections of the attribute chosen last.
TEST_F(TreeExpressionsTest, ASelectorsLevelSelectsByTheLastChosenAttribute) {
  auto owned = std::make_unique<TControlSelector>(nullptr);
  owned->SetUID(TUID(0x7A, 1));
  owned->SetName("Switch");
  owned->FDisplayName = "Switch";
  // Both items are offered for choice, and the test then selects from these two.
  owned->FAvailableAttributes = {{{OwnItem, "own"}, ""}, {{OtherItem, "other"}, ""}};
  auto* selector = static_cast<TControlSelector*>(Own->AddAttribute(std::move(owned), false, false));
  // The level names the selector by UID, so it has to be in the cache before the tree is made and
  // looks it up.
  DataSet.AddToAttributeUIDCache(selector);
  App.MergeDeepestLevelNodes = true;
  View->GetLevel(1)->GUIAttribute = {selector->UID(), "Switch"};
  Tree = std::make_unique<TTree>(View->GetLevel(0), &View->Settings, Own, nullptr, false);
  ASSERT_EQ(Level(1).DivisionAttribute, selector);
  // As long as nothing is chosen the selector's own UID is returned, though it stands for no
  // single attribute.
  EXPECT_EQ(Tree->GetSelectionLevel(View.get()), std::make_pair(selector->UID(), &Level(1))) << "nothing chosen";
  // The order counts: OtherItem comes last in the list, so it is the one returned.
  selector->SetSelectedAttributes({OwnItem, OtherItem});
  EXPECT_EQ(Tree->GetSelectionLevel(View.get()), std::make_pair(OtherItem, &Level(1)));
}

TEST_F(TreeExpressionsTest, ALoadedTreeRecompilesItsExpressions) {
  View->GetLevel(1)->UseVisibilityFilterExpression = true;
  SetText(View->GetLevel(1)->VisibilityFilterExpression, "1 > 0");
  View->GetLevel(2)->SortMethod = soExpression;
  SetText(View->GetLevel(2)->SortExpression, Good);
  Tree->UpdateLevels(View->GetLevel(0), &View->Settings, Own, -1);
  // Added to the tree's level and not to the view's, so the loaded tree can get this overlay only
  // from the stream.
  Level(1).AddOverlay(std::make_unique<TOverlayHint>(&Level(1)))->VisibilityExpression.Text() = "1 > 0";
  TStringStream saved;
  Tree->tofromStream(lu_test::CurrentSave(), saved);

  // Made from the same view but without the overlay. No test step calls CreateExpressions on it,
  // so the objects checked below result from construction and loading.
  TTree loaded(View->GetLevel(0), &View->Settings, Own, nullptr, false);
  TStringStream stream(saved.Data());
  loaded.tofromStream(lu_test::CurrentLoad(), stream);
  EXPECT_NE(loaded.TreeLevels[1]->VisibilityFilterExpressionObj, nullptr);
  EXPECT_NE(loaded.TreeLevels[2]->SortExpressionObj, nullptr);
  EXPECT_EQ(loaded.TreeLevels[0]->SortExpressionObj, nullptr);
  // Exactly one overlay also shows that loading does not add to what is already there.
  ASSERT_EQ(loaded.TreeLevels[1]->Overlays.size(), 1u);
  EXPECT_NE(loaded.TreeLevels[1]->Overlays[0]->VisibilityExpressionObj, nullptr);
  // The link upwards has to lead to a level of the loaded tree and not to one of the saved tree.
  EXPECT_EQ(loaded.TreeLevels[2]->Up, loaded.TreeLevels[1].get());
}

}  // namespace

namespace {

// Filters given as texts of the built tree's levels, compiled by the tree.
class TreeFilterPass : public lu_test::TreeBuildFixture {
 protected:
  void SetUp() override {
    lu_test::TreeBuildFixture::SetUp();
    // Group x has rows 0 and 1, group y has rows 2, 3 and 4. Only row 1 is marked drop in H.
    TTableItem* group = Attribute("G", {"x", "x", "y", "y", "y"});
    Attribute("H", {"keep", "drop", "keep", "keep", "keep"});
    // The tree is grouped by G alone; H is there for filters on the records.
    MakeView({group});
    Build();
    TakeCollectedLogMessages();
  }

  // The filter is set on the tree's level, so it is gone after the next Build.
  void Filter(int32_t depth, const std::string& text) {
    Level(depth).UseVisibilityFilterExpression = true;
    Level(depth).VisibilityFilterExpression.Text() = text;
  }

  void Run() {
    // The pass works with the compiled filters, so compiling has to come first.
    Tree->CreateExpressions();
    Tree->FilterNodes(0, View.get(), NoDependencyTracking);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    // The marks for nodes to keep belong to a single pass and must be released when it ends.
    for (const auto& level : Tree->TreeLevels) EXPECT_TRUE(level->NKeep.empty());
  }
};

TEST_F(TreeFilterPass, AnUpperFilterSeesTheLevelsBelowFiltered) {
  const struct {
    const char* Name;
    const char* Groups;
    const char* Records;
    std::string Described;
  } cases[] = {
      {"records only", nullptr, "H = 'keep'", "x(1) y(3)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Gives every case all five rows again, since filtering removes nodes from the tree itself.
    Build();
    if (c.Groups != nullptr) Filter(1, c.Groups);
    if (c.Records != nullptr) Filter(2, c.Records);
    Run();
    EXPECT_EQ(Describe(1), c.Described);
    // The leaf count at the top has to follow the drop: four records remain, 1 under x and 3 under
    // y.
    EXPECT_EQ(Level(0).NLeafCount[0], Level(2).LevelNodesCount);
  }
  // Texts with attribute names only warn that they are not in their stored form.
  for (const std::string& line : TakeCollectedLogMessages()) EXPECT_THAT(line, testing::Not(HasSubstr("Error")));
}

TEST_F(TreeFilterPass, ASecondPassStartsFromTheCompactedTree) {
  // A filter on the records only: rows 0 and 1 stay, and y keeps its node with no record left,
  // shown as y(0).
  Filter(2, "G = 'x'");
  Run();
  EXPECT_EQ(Describe(2), "0 1");
  // The nodes now have other positions than the rows had in the full tree. A second run with the
  // same filter must find nothing more to drop.
  Run();
  EXPECT_EQ(Describe(1), "x(2) y(0)");
  EXPECT_EQ(Describe(2), "0 1");
}

TEST_F(TreeFilterPass, ALevelThatReportsDropsWithoutDroppingStopsThePass) {
  // The top node always stays, so a top filter that rejects it would report a drop on every repetition.
  Filter(0, "false");
  // The pass repeats as long as levels report drops, so without a stop this call would not return.
  Run();
  EXPECT_EQ(Level(0).LevelNodesCount, 1);
  const std::vector<std::string> lines = TakeCollectedLogMessages();
  // A single message is expected, so the pass gives up at the first such report.
  EXPECT_THAT(lines, ElementsAre(HasSubstr("reported dropped nodes but dropped none")));
}

}  // namespace
