/*
 * Tests how a TViewLevel and its overlays behave in memory: the values of a new level, the
 * settings it takes from its neighbours, margin sums, copying, comparing and the ownership of
 * overlays. The main fixture links three levels, root, inner and records, and gives them one
 * shared TViewSettings, so a test can change an outer level and ask an inner one for the result.
 * Many tests run a table in which each row changes one thing and names the expected outcome.
 * Assign and GetDifferences are checked against each other, since a copy should leave no
 * difference except what its mode keeps. The last tests cover the document form of an overlay and
 * the profile events of a level.
 */
#include "views/UViewLevel.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/service/TimingsTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "storage/document/UBXMLDocument.h"
#include "views/UOverlay.h"
#include "views/UOverlayShapes.h"
#include "views/UViewSettings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using lu_test::AssertionReport;
using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

const TUID AttributeA{11, 1};
const TUID AttributeB{22, 2};
const TUID SizeAttribute{33, 3};

// One field of a new level as a number, so that one table holds flags, enumerations and sizes.
struct DefaultRow {
  const char* Field;
  double Actual;
  double Expected;
  // Takes flags, enumerations, floats and integers and turns both sides into double. The largest
  // value used, 0xFFFFFFFF, is far below the point where double loses whole numbers, so comparing
  // with == stays exact.
  template <class A, class E>
  DefaultRow(const char* field, A actual, E expected)
      : Field(field), Actual(static_cast<double>(actual)), Expected(static_cast<double>(expected)) {}
};

// A kind that the overlay registry does not know.
struct TUnregisteredOverlay : TOverlay {
  using TOverlay::TOverlay;
};

// Three levels linked as a view links them: root, inner, records.
class ViewLevelTest : public testing::Test {
 protected:
  void SetUp() override {
    // Comes before the levels because their constructor draws a UID.
    SetUUIDSeed(FixedUUIDSeed());
    Root = std::make_unique<TViewLevel>(nullptr);
    Inner = std::make_unique<TViewLevel>(nullptr);
    Records = std::make_unique<TViewLevel>(nullptr);
    TViewLevel* chain[] = {Root.get(), Inner.get(), Records.get()};
    for (int32_t i = 0; i < 3; ++i) {
      chain[i]->Depth = i;
      chain[i]->ViewSettings = &Settings;
      // The ends of the chain get null: Root has no outer level and Records no inner one. For i =
      // 1 the links are chain[0] and chain[2].
      chain[i]->PreviousLevel = i > 0 ? chain[i - 1] : nullptr;
      chain[i]->NextLevel = i < 2 ? chain[i + 1] : nullptr;
    }
    // Records has no attribute of its own in these tests; it reports this one from the settings,
    // as AttributeReferences shows.
    Settings.UserSizeAttribute = {{SizeAttribute, "Size"}};
  }

  // The level owns the new overlay, so the returned pointer is valid until the overlay is removed
  // or the level goes. It is static since it works on the level passed in, including levels
  // outside the fixture's chain.
  static TOverlay* AddHint(TViewLevel& level, const std::string& name) {
    TOverlay* overlay = level.AddOverlay(CreateOverlayByTypeName("OverlayHint", &level));
    overlay->Name = name;
    return overlay;
  }

  static std::vector<std::string> OverlayNames(const TViewLevel& level) {
    std::vector<std::string> names;
    for (const auto& overlay : level.Overlays) names.push_back(overlay->Name);
    return names;
  }

  // Declared before the levels on purpose: members are destroyed in reverse order, so the settings
  // outlive the levels that point to them.
  TViewSettings Settings{nullptr};
  std::unique_ptr<TViewLevel> Root;
  std::unique_ptr<TViewLevel> Inner;
  std::unique_ptr<TViewLevel> Records;
};

// Pins the values a level has before anything is loaded. They are not all the same as those a
// document load puts in place of missing keys, so the two sets have to be changed separately.
TEST_F(ViewLevelTest, ConstructorDefaults) {
  const TViewLevel level(nullptr);
  const DefaultRow rows[] = {
      {"DivideMethod", level.DivideMethod.ToInt(), divSquarify},
      {"Depth", level.Depth, 0},
      {"DirectionMethod", level.DirectionMethod.ToInt(), dirmAuto},
      {"SizeMethod", level.SizeMethod.ToInt(), smSumOfChildren},
      {"AddEmptyNodes", level.AddEmptyNodes, false},
      {"AddSpecialEmptyNodes", level.AddSpecialEmptyNodes, true},
      {"AddOnlyEmptyNodesOfParent", level.AddOnlyEmptyNodesOfParent, false},
      {"AddOnlyEmptyNodesinView", level.AddOnlyEmptyNodesinView, true},
      {"AddEmptyToEmpty", level.AddEmptyToEmpty, false},
      {"ShowOuterEmptyNodes", level.ShowOuterEmptyNodes, true},
      {"BaseOuterOnWholeView", level.BaseOuterOnWholeView, true},
      {"HideChildren", level.HideChildren, false},
      {"SortMethod", level.SortMethod.ToInt(), soValue},
      {"SortDirection", level.SortDirection.ToInt(), stAscending},
      {"BackgroundColorType", level.BackgroundColorType.ToInt(), bgcFromDashboardItem},
      {"BackgroundColor.Color", level.BackgroundColor.Color, 0xFFFFFFFFu},
      {"BackgroundColor.Type", level.BackgroundColor.Type.ToInt(), cmCustom},
      {"ChildrenMarginBottomSizeType", level.ChildrenMarginBottomSizeType.ToInt(), stAbsolute},
      {"ChildrenMarginTopSizeType", level.ChildrenMarginTopSizeType.ToInt(), stAbsolute},
      {"ChildrenMarginRightSizeType", level.ChildrenMarginRightSizeType.ToInt(), stAbsolute},
      {"ChildrenMarginLeftSizeType", level.ChildrenMarginLeftSizeType.ToInt(), stAbsolute},
      {"ChildrenMarginLeft", level.ChildrenMarginLeft, 0},
      {"ChildrenMarginLeftMax", level.ChildrenMarginLeftMax, 300},
      {"ChildrenMarginRight", level.ChildrenMarginRight, 0},
      {"ChildrenMarginRightMax", level.ChildrenMarginRightMax, 300},
      {"ChildrenMarginTop", level.ChildrenMarginTop, 0},
      {"ChildrenMarginTopMax", level.ChildrenMarginTopMax, 300},
      {"ChildrenMarginDown", level.ChildrenMarginDown, 0},
      {"ChildrenMarginDownMax", level.ChildrenMarginDownMax, 300},
      {"ChildrenMarginLeftFixed", level.ChildrenMarginLeftFixed, true},
      {"ChildrenMarginRightFixed", level.ChildrenMarginRightFixed, true},
      {"ChildrenMarginTopFixed", level.ChildrenMarginTopFixed, true},
      {"ChildrenMarginDownFixed", level.ChildrenMarginDownFixed, true},
      {"ChildrenMarginLeftAuto", level.ChildrenMarginLeftAuto, false},
      {"ChildrenMarginRightAuto", level.ChildrenMarginRightAuto, false},
      {"ChildrenMarginTopAuto", level.ChildrenMarginTopAuto, false},
      {"ChildrenMarginDownAuto", level.ChildrenMarginDownAuto, false},
      {"HeightOfNode", level.HeightOfNode, 0},
      {"WidthOfNode", level.WidthOfNode, 0},
      {"FillScreenHorz", level.FillScreenHorz, false},
      {"FillScreenVert", level.FillScreenVert, false},
      {"FillParentHorz", level.FillParentHorz, false},
      {"FillParentVert", level.FillParentVert, false},
      {"AutoWidth", level.AutoWidth, false},
      {"AutoHeight", level.AutoHeight, false},
      {"TransformationMethod", level.TransformationMethod.ToInt(), trIdentity},
      {"GUIVisible", level.GUIVisible, true},
      {"GUISizeVisible", level.GUISizeVisible, false},
      {"GUIUpdatesDivisionAttribute", level.GUIUpdatesDivisionAttribute, true},
      {"GUIDuplicableLevel", level.GUIDuplicableLevel, false},
      {"GUIHideOnNextNone", level.GUIHideOnNextNone, false},
      {"AcceptsDataTypes", level.AcceptsDataTypes.Bits(), 0x39FF},
      {"MustHaveAttribute", level.MustHaveAttribute, false},
      {"GUIOnlyKeepMarginsOnDeepestDuplicateableLevel", level.GUIOnlyKeepMarginsOnDeepestDuplicateableLevel, false},
      {"GUIDoNotRenderOnNone", level.GUIDoNotRenderOnNone, false},
      {"GUIDoNotAllowScale", level.GUIDoNotAllowScale, false},
      {"MustBin", level.MustBin, false},
      {"SetMapAttributeTypeAutomatically", level.SetMapAttributeTypeAutomatically, false},
      {"ShowRestOnTopXBinning", level.ShowRestOnTopXBinning, true},
      {"PreferredMapAttributeType", level.PreferredMapAttributeType.ToInt(), maAll},
      {"MapAttributeType", level.MapAttributeType.ToInt(), maAll},
      {"CustomBinCount", level.CustomBinCount, -1},
      {"UseVisibilityFilterExpression", level.UseVisibilityFilterExpression, false},
  };
  // The field name is printed with a failure, since the row itself only holds two numbers.
  for (const DefaultRow& row : rows) EXPECT_EQ(row.Actual, row.Expected) << row.Field;

  EXPECT_FALSE(level.FUID.empty());
  // The second level is a temporary drawn from the same seeded generator, so this shows that each
  // level takes a new UID rather than a fixed one.
  EXPECT_NE(level.FUID, TViewLevel(nullptr).FUID);
  EXPECT_EQ(level.View, nullptr);
  EXPECT_EQ(level.ViewSettings, nullptr);
  for (const TTableItemRef* ref : {&level.GUIAttribute, &level.InternalAttribute, &level.LayoutAttribute,
                                   &level.BackgroundColorAttribute})
    EXPECT_TRUE(ref->UID.empty() && ref->Name.empty());
  EXPECT_TRUE(level.BackgroundColor.UID.empty());
  EXPECT_TRUE(level.Overlays.empty());

  // 63 sets the six lowest bits, and the filter expression below uses 31, which sets only five. It
  // therefore accepts one scope fewer than the other three expressions.
  const TKivAvailableScopesSet all = TKivAvailableScopesSet::FromBits(63);
  EXPECT_EQ(level.SizeExpression.Settings(), TExpressionStringSettings(eslScalar, ertFloatLike, all, genHTML));
  EXPECT_EQ(level.SortExpression.Settings(), TExpressionStringSettings(eslBoth, ertAny, all, genHTML));
  EXPECT_EQ(level.BackgroundColorExpression.Settings(), TExpressionStringSettings(eslScalar, ertAny, all, genHTML));
  EXPECT_EQ(level.VisibilityFilterExpression.Settings(),
            TExpressionStringSettings(eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(31), genHTML));
}

// The position in the array matters. It has nine entries, the first and the sixth being empty
// text, so inserting or removing one shifts all captions behind it.
TEST(ViewLevelCaptions, SizeMethodCaptions) {
  EXPECT_THAT(SizeMethodCaption, testing::ElementsAre("", "Constant", "Size", "Average", "Number of children", "",
                                                      "Size of category", "Expression", "Constant (unless sum)"));
}

TEST_F(ViewLevelTest, AttributeReferences) {
  Inner->GUIAttribute = {{AttributeA, "A"}};
  EXPECT_EQ(Inner->GetAttributeRef(), (TTableItemRef{{AttributeA, "A"}}));
  // With no attribute set, the innermost level answers with the size attribute of the shared
  // settings, in both kinds of lookup.
  EXPECT_EQ(Records->GetAttributeRef(), (TTableItemRef{{SizeAttribute, "Size"}}));
  EXPECT_EQ(Records->GetGUIAttributeRef(), (TTableItemRef{{SizeAttribute, "Size"}}));

  // The internal attribute wins as soon as its UID is set, and carries no name.
  lu_test::tables::TTestItem bin("Bin", AttributeB);
  std::vector<TUID> reported;
  // Setting the internal attribute also reports its UID to the callback, once. The item's name
  // "Bin" is not kept in the reference.
  Inner->SetInternalAttribute(&bin, TDependencyCallback([&](TUID uid) { reported.push_back(uid); }));
  EXPECT_EQ(Inner->GetAttributeRef(), (TTableItemRef{{AttributeB, ""}}));
  // The lookup for the user interface ignores the internal attribute and still returns what was
  // chosen there.
  EXPECT_EQ(Inner->GetGUIAttributeRef(), (TTableItemRef{{AttributeA, "A"}}));
  EXPECT_EQ(reported, std::vector<TUID>{AttributeB});
  // The same order holds for the records level: an internal attribute hides the size attribute,
  // but only in GetAttributeRef.
  Records->InternalAttribute = {{AttributeB, "x"}};
  EXPECT_EQ(Records->GetAttributeRef().UID, AttributeB);
  EXPECT_EQ(Records->GetGUIAttributeRef().UID, SizeAttribute);
}

TEST_F(ViewLevelTest, AttributeSettersRefuseWhatHasNoMeaning) {
  // The records level takes its attribute from the settings, so it accepts only an empty reference
  // here. The assertion comes before the assignment, which is why the field is still empty
  // afterwards.
  EXPECT_THAT(AssertionReport([&] { Records->SetGUIAttribute({{AttributeA, "A"}}); }),
              HasSubstr("value.empty()"));
  EXPECT_TRUE(Records->GUIAttribute.UID.empty());
  Records->SetGUIAttribute({});
  Inner->SetGUIAttribute({{AttributeA, "A"}});
  EXPECT_EQ(Inner->GUIAttribute.UID, AttributeA);

  // An item is required; a null pointer does not serve as a way to clear the internal attribute.
  EXPECT_THAT(AssertionReport([&] { Inner->SetInternalAttribute(nullptr, NoDependencyTracking); }),
              HasSubstr("Assertion failed: a"));
  lu_test::tables::TTestItem bin("Bin", AttributeB);
  // Wraps an empty function. The setter calls it without testing it first, so the standard library
  // throws bad_function_call instead of the report being skipped.
  const TDependencyCallback unset{std::function<void(TUID)>()};
  EXPECT_THROW(Inner->SetInternalAttribute(&bin, unset), std::bad_function_call);
}

// A level counts as stacked when the text starts with "stacked" in any letter case. More text may
// follow, as in "STACKEDbars", but a leading blank or a missing last letter makes it fail.
TEST_F(ViewLevelTest, StackedLevels) {
  const struct {
    const char* Text;
    bool Stacked;
  } rows[] = {{"Stacked", true}, {"stacked", true}, {"STACKEDbars", true}, {"Stacke", false}, {"", false},
              {" Stacked", false}};
  for (const auto& row : rows) {
    Inner->GUIUpdatesAttributeName = row.Text;
    EXPECT_EQ(Inner->IsStackedLevel(), row.Stacked) << row.Text;
  }

  Root->GUIAttribute = {{AttributeA, "A"}};
  Inner->GUIAttribute = {{AttributeB, "B"}};
  Inner->GUIUpdatesAttributeName = "";
  // From here the search runs from the level itself outwards and stops at the first stacked one.
  // With none it gives an empty UID, then A from Root, then B once the nearer Inner is stacked
  // too.
  EXPECT_TRUE(Records->GetStackedAttributeUID().empty());
  Root->GUIUpdatesAttributeName = "Stacked";
  EXPECT_EQ(Records->GetStackedAttributeUID(), AttributeA);
  Inner->GUIUpdatesAttributeName = "Stacked";
  EXPECT_EQ(Records->GetStackedAttributeUID(), AttributeB);
  Records->GUIUpdatesAttributeName = "Stacked";
  // The level itself comes first, and as the records level it answers with the size attribute.
  EXPECT_EQ(Records->GetStackedAttributeUID(), SizeAttribute);
}

TEST_F(ViewLevelTest, EffectiveCaptionAndTransformationComeFromOuterLevels) {
  // The caption is the nearest non-empty one going outwards, so "Inner" hides "Outer" as soon as
  // it is set. With none set the result is empty text.
  EXPECT_EQ(Records->GetEffectiveCaption(), "");
  Root->GUICaption = "Outer";
  EXPECT_EQ(Records->GetEffectiveCaption(), "Outer");
  Inner->GUICaption = "Inner";
  EXPECT_EQ(Records->GetEffectiveCaption(), "Inner");

  // Mirrors do not count. The result stays trIdentity here, and further down the trMirrorY of
  // Inner is passed over in favour of the polar method of Root. Only a nearer polar method, set
  // last on Inner, replaces it.
  Records->TransformationMethod = trMirrorX;
  EXPECT_EQ(Records->GetEffectiveTransformation(), trIdentity);
  Root->TransformationMethod = trPolarXtoR;
  Inner->TransformationMethod = trMirrorY;
  EXPECT_EQ(Records->GetEffectiveTransformation(), trPolarXtoR);
  Inner->TransformationMethod = trPolarYtoR;
  EXPECT_EQ(Records->GetEffectiveTransformation(), trPolarYtoR);

  const struct {
    TTransformationMethod Method;
    std::pair<double, double> Scale;
  } scales[] = {{trIdentity, {1.0, 1.0}}, {trPolarXtoR, {0.5, 2.0}}, {trPolarYtoR, {2.0, 0.5}},
                {trMirrorX, {1.0, 1.0}}, {trMirrorY, {1.0, 1.0}}};
  // Root still has trPolarXtoR during this loop, yet the identity row expects a scale of 1 and 1.
  // GetPolarScale thus looks at the level's own method and not at the effective one.
  for (const auto& row : scales) {
    Inner->TransformationMethod = row.Method;
    EXPECT_EQ(Inner->GetPolarScale(), row.Scale) << row.Method.ToInt();
  }
}

TEST_F(ViewLevelTest, AutoSizeNeedsFixedOuterMarginsAndNoSquarifiedAttribute) {
  // Records keeps the constructor's divSquarify, and its attribute reference leads to the size
  // attribute, so it is the one that cannot auto-size.
  Root->DivideMethod = divBar;
  Inner->DivideMethod = divBar;
  EXPECT_TRUE(Root->CanAutoSizeHorizontally());
  EXPECT_TRUE(Inner->CanAutoSizeHorizontally());
  EXPECT_FALSE(Records->CanAutoSizeHorizontally());
  EXPECT_FALSE(Records->CanAutoSizeVertically());

  // A margin that is not fixed on an outer level blocks auto-sizing further in, but only along its
  // own axis: right affects the horizontal check and down the vertical one.
  Root->ChildrenMarginRightFixed = false;
  EXPECT_FALSE(Inner->CanAutoSizeHorizontally());
  EXPECT_TRUE(Inner->CanAutoSizeVertically());
  Root->ChildrenMarginDownFixed = false;
  EXPECT_FALSE(Inner->CanAutoSizeVertically());
  // Looks at the level's own four margins only, so Inner passes although Root does not.
  EXPECT_FALSE(Root->AllMarginsFixed());
  EXPECT_TRUE(Inner->AllMarginsFixed());

  // A squarified level may auto-size only without an attribute.
  Inner->DivideMethod = divSquarify;
  // Makes the horizontal margins fixed again, so that the checks below depend on the divide method
  // and the attribute alone.
  Root->ChildrenMarginRightFixed = true;
  EXPECT_TRUE(Inner->CanAutoSizeHorizontally());
  // The attribute is the only change between the two checks, and it turns the result from true to
  // false.
  Inner->GUIAttribute = {{AttributeA, "A"}};
  EXPECT_FALSE(Inner->CanAutoSizeHorizontally());
}

// GetMarginSum adds the two margins along one axis. A relative margin m is a percentage of the
// whole that includes it, so it becomes m * size / (100 - m): 10 percent at width 200 gives 10 *
// 200 / 90, about 22.2, and with an absolute 5 on the far side about 27.2.
TEST_F(ViewLevelTest, MarginSum) {
  struct Row {
    const char* Name;
    // Chooses the axis: dirmVertical sums left and right against the width, while dirmAuto and
    // dirmHorizontal sum top and down against the height.
    TDirectionMethod BinnedDirection;
    // The unit of the far side, right or down, is read from the binned level, whereas the unit of
    // the near side comes from the level itself.
    TMarginSizeType BinnedFarType;
    float Near;
    TMarginSizeType NearType;
    // An automatic margin counts with its maximum, 300 in a new level, whatever its unit. Two of
    // them give 600.
    bool NearAuto;
    float Far;
    bool FarAuto;
    double Expected;
  };
  // Percentages of 100 or more would divide by zero or turn negative, so they are taken as 99,
  // which gives 99 * 200 / 1 = 19800. The limit applies only from 100 on: 99.5 stays as it is and
  // gives 99.5 * 200 / 0.5 = 39800, more than the clamped value.
  const Row rows[] = {
      {"absolute horizontal axis", dirmVertical, stAbsolute, 10, stAbsolute, false, 5, false, 15},
      {"relative near side", dirmVertical, stAbsolute, 10, stRelativeToCushion, false, 5, false, 10.0 * 200 / 90 + 5},
      {"relative far side from the binned level", dirmVertical, stRelativeToCushion, 10, stAbsolute, false, 20, false,
       10 + 20.0 * 200 / 80},
      {"auto margins take their maximum", dirmVertical, stRelativeToCushion, 10, stRelativeToCushion, true, 20, true,
       300 + 300},
      {"vertical axis", dirmAuto, stAbsolute, 7, stAbsolute, false, 3, false, 10},
      {"vertical axis relative", dirmHorizontal, stRelativeToCushion, 50, stRelativeToCushion, false, 50, false,
       50.0 * 100 / 50 * 2},
      {"a whole node is clamped", dirmVertical, stAbsolute, 100, stRelativeToCushion, false, 0, false,
       99.0 * 200 / 1},
      {"more than a node is clamped", dirmVertical, stRelativeToCushion, 150, stAbsolute, false, 250, false,
       150 + 99.0 * 200 / 1},
      {"just under a whole node is not clamped", dirmVertical, stAbsolute, 99.5, stRelativeToCushion, false, 0,
       false, 39800},
      {"a negative relative margin converts as well", dirmVertical, stAbsolute, -20, stRelativeToCushion, false, 0,
       false, -20.0 * 200 / 120},
  };
  for (const Row& row : rows) {
    TViewLevel binned(nullptr);
    TViewLevel level(nullptr);
    binned.DirectionMethod = row.BinnedDirection;
    // Width and height differ, so using the size of the wrong axis would change the relative
    // results.
    level.WidthOfNode = 200;
    level.HeightOfNode = 100;
    // The far side's unit is the binned level's; this level's own far unit must not matter.
    level.ChildrenMarginRightSizeType = row.BinnedFarType == stAbsolute ? stRelativeToCushion : stAbsolute;
    level.ChildrenMarginBottomSizeType = level.ChildrenMarginRightSizeType;
    binned.ChildrenMarginRightSizeType = row.BinnedFarType;
    binned.ChildrenMarginBottomSizeType = row.BinnedFarType;
    const bool horizontalAxis = row.BinnedDirection == dirmVertical;
    (horizontalAxis ? level.ChildrenMarginLeft : level.ChildrenMarginTop) = row.Near;
    (horizontalAxis ? level.ChildrenMarginLeftSizeType : level.ChildrenMarginTopSizeType) = row.NearType;
    (horizontalAxis ? level.ChildrenMarginLeftAuto : level.ChildrenMarginTopAuto) = row.NearAuto;
    (horizontalAxis ? level.ChildrenMarginRight : level.ChildrenMarginDown) = row.Far;
    (horizontalAxis ? level.ChildrenMarginRightAuto : level.ChildrenMarginDownAuto) = row.FarAuto;
    // The margins of the other axis must not count.
    (horizontalAxis ? level.ChildrenMarginTop : level.ChildrenMarginLeft) = 1000;
    EXPECT_DOUBLE_EQ(TViewLevel::GetMarginSum(binned, level), row.Expected) << row.Name;
  }
}

// Copies one prepared level in the three modes. Settings and overlays are copied each time; the
// modes differ in whether the target keeps its binning and whether it takes over the UIDs.
TEST_F(ViewLevelTest, AssignCopiesSettingsAndOverlaysByMode) {
  TViewLevel source(nullptr);
  source.MapAttributeType = maYear;
  source.CustomBinCount = 12;
  source.ShowRestOnTopXBinning = false;
  source.PreferredMapAttributeType = maMonth;
  source.DivideMethod = divBar;
  source.SizeExpression.SetText("sum(x)");
  source.ChildrenMarginDownMax = 42;
  source.GUICaption = "Bars";
  source.GUIAttribute = {{AttributeA, "A"}};
  source.BackgroundColor = {AttributeB, "Named", 0x11223344u, cmNormal};
  source.LayoutAttribute = {{AttributeB, "L"}};
  source.InternalAttribute = {{AttributeB, "internal"}};
  source.Depth = 7;
  AddHint(source, "first");
  AddHint(source, "second")->Visibility = vbMouse;

  struct Row {
    const char* Name;
    TViewLevelAssignMode Mode;
    bool KeepsBinning;
    bool TakesUIDs;
  };
  const Row rows[] = {{"plain copy", lamCopy, false, false},
                      {"keeps binning", lamKeepBinning, true, false},
                      {"duplicate", lamDuplicate, false, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TViewLevel target(nullptr);
    // Must disappear, as the copied overlays replace the list of the target.
    AddHint(target, "old");
    const TUID ownUID = target.FUID;
    target.Assign(source, row.Mode);

    // Kept binning means the values of a new level: maAll, -1 and the rest node shown. The source
    // has that last flag off, so the expected flag equals KeepsBinning. The preferred map type is
    // not part of the binning and is copied in each mode.
    EXPECT_EQ(target.MapAttributeType, row.KeepsBinning ? maAll : maYear);
    EXPECT_EQ(target.CustomBinCount, row.KeepsBinning ? -1 : 12);
    EXPECT_EQ(target.ShowRestOnTopXBinning, row.KeepsBinning);
    EXPECT_EQ(target.PreferredMapAttributeType, maMonth);
    EXPECT_EQ(target.DivideMethod, divBar);
    EXPECT_EQ(target.SizeExpression.Text(), "sum(x)");
    EXPECT_EQ(target.ChildrenMarginDownMax, 42);
    EXPECT_EQ(target.GUICaption, "Bars");
    EXPECT_EQ(target.GUIAttribute, source.GUIAttribute);
    EXPECT_EQ(target.BackgroundColor, source.BackgroundColor);
    EXPECT_EQ(target.LayoutAttribute, source.LayoutAttribute);
    // The internal attribute and the depth are not copied in any mode, although the source has
    // both set. The layout attribute is.
    EXPECT_TRUE(target.InternalAttribute.UID.empty());
    EXPECT_EQ(target.Depth, 0);
    EXPECT_EQ(target.FUID, row.TakesUIDs ? source.FUID : ownUID);

    EXPECT_EQ(OverlayNames(target), (std::vector<std::string>{"first", "second"}));
    for (std::size_t i = 0; i < target.Overlays.size(); ++i) {
      // The copies must point to their new level and be found there by UID. Their UIDs follow the
      // rule of the level: the same as in the source for a duplicate, new ones otherwise.
      EXPECT_EQ(target.Overlays[i]->FLevel, &target);
      EXPECT_EQ(target.Overlays[i]->FUID == source.Overlays[i]->FUID, row.TakesUIDs);
      EXPECT_EQ(target.FindOverlay(target.Overlays[i]->FUID), target.Overlays[i]);
    }
    EXPECT_EQ(target.Overlays[1]->Visibility, vbMouse);
    // The kept binning is the only difference that remains.
    const TDashboardItemDifferencesSet kept{diTree, diRecords};
    EXPECT_EQ(target.GetDifferences(source), row.KeepsBinning ? kept : TDashboardItemDifferencesSet());
  }

  // Assigning a level to itself must not clear the overlays before they are copied, which would
  // leave the list empty.
  source.Assign(source, lamCopy);
  EXPECT_EQ(OverlayNames(source), (std::vector<std::string>{"first", "second"}));
}

// GetDifferences tells which parts of the work have to be redone, so each row pairs a change with
// its exact set. An empty set is a result too: the caption, names and several binning choices need
// nothing redone.
TEST_F(ViewLevelTest, Differences) {
  struct Row {
    const char* Name;
    std::function<void(TViewLevel&)> Change;
    TDashboardItemDifferencesSet Expected;
  };
  const std::vector<Row> rows = {
      {"caption only", [](TViewLevel& l) { l.GUICaption = "x"; }, {}},
      {"names and binning choices", [](TViewLevel& l) {
         l.GUIAttribute.Name = "renamed";
         l.MustBin = true;
         l.CustomBinCount = 5;
         l.PreferredMapAttributeType = maYear;
         l.LayoutAttribute = {{AttributeA, "L"}};
         l.InternalAttribute = {{AttributeA, "I"}};
       }, {}},
      {"size expression", [](TViewLevel& l) { l.SizeExpression.SetText("1"); }, {diSize}},
      {"divide method", [](TViewLevel& l) { l.DivideMethod = divPie; }, {diSort, diDivision}},
      {"sort direction", [](TViewLevel& l) { l.SortDirection = stDescending; }, {diSort}},
      {"sort expression of an inner level", [](TViewLevel& l) { l.SortExpression.SetText("1"); }, {diSort}},
      {"empty nodes", [](TViewLevel& l) { l.AddEmptyToEmpty = true; }, {diTree}},
      {"duplicable", [](TViewLevel& l) { l.GUIDuplicableLevel = true; }, {diTree}},
      {"direction", [](TViewLevel& l) { l.DirectionMethod = dirmVertical; }, {diDivision}},
      {"margin maximum", [](TViewLevel& l) { l.ChildrenMarginTopMax = 1; }, {diDivision}},
      {"auto height", [](TViewLevel& l) { l.AutoHeight = true; }, {diDivision}},
      {"background kind", [](TViewLevel& l) { l.BackgroundColor.Type = cmNormal; }, {diColor}},
      {"background attribute", [](TViewLevel& l) { l.BackgroundColorAttribute.UID = AttributeA; }, {diColor}},
      {"rest node", [](TViewLevel& l) { l.ShowRestOnTopXBinning = false; }, {diRecords}},
      {"render on none", [](TViewLevel& l) { l.GUIDoNotRenderOnNone = true; }, {diRecords}},
      {"hide children", [](TViewLevel& l) { l.HideChildren = true; }, {diRenderBackGround}},
      {"map type", [](TViewLevel& l) { l.MapAttributeType = maYear; }, {diTree}},
      {"data types", [](TViewLevel& l) { l.AcceptsDataTypes = TAttributeDataTypeSet::FromBits(1); }, {diTree}},
      {"scale", [](TViewLevel& l) { l.GUIDoNotAllowScale = true; }, {diScales}},
      {"overlay count", [](TViewLevel& l) { AddHint(l, "extra"); }, {diSize, diRenderAlways, diScales}},
  };
  for (const Row& row : rows) {
    TViewLevel other(nullptr);
    TViewLevel changed(nullptr);
    // Gives the level an inner neighbour, because the sort expression is compared only for levels
    // that have one. The pointer is borrowed: Records stays usable after each row's level is gone.
    changed.NextLevel = Records.get();
    row.Change(changed);
    EXPECT_EQ(changed.GetDifferences(other), row.Expected) << row.Name;
  }

  // The records level does not compare sort expressions.
  TViewLevel other(nullptr);
  // Records has no next level, so the same change that yields diSort in the table yields nothing
  // here.
  Records->SortExpression.SetText("1");
  EXPECT_TRUE(Records->GetDifferences(other).Empty());

  // A changed overlay counts; with an auto margin a re-render also redoes the division.
  TViewLevel a(nullptr);
  TViewLevel b(nullptr);
  AddHint(a, "h");
  AddHint(b, "h")->RenderInBackground = true;
  // The two hints have different UIDs, which does not count; the result comes from the background
  // setting alone.
  EXPECT_EQ(a.GetDifferences(b), TDashboardItemDifferencesSet{diRenderAlways});
  // Both levels get the automatic margin, so the margin itself is no difference. It only makes the
  // changed overlay add diDivision to the result.
  a.ChildrenMarginLeftAuto = true;
  b.ChildrenMarginLeftAuto = true;
  EXPECT_EQ(a.GetDifferences(b), (TDashboardItemDifferencesSet{diRenderAlways, diDivision}));
  // A different number of overlays gives the wider set of size, rendering and scales, and the
  // automatic margin again adds the division.
  AddHint(a, "more");
  EXPECT_EQ(a.GetDifferences(b), (TDashboardItemDifferencesSet{diSize, diRenderAlways, diScales, diDivision}));
}

TEST_F(ViewLevelTest, OverlaysAreOwnedFoundAndRemoved) {
  TOverlay* first = AddHint(*Inner, "first");
  TOverlay* second = AddHint(*Inner, "second");
  TOverlay* third = AddHint(*Inner, "third");
  EXPECT_EQ(Inner->FindOverlay(second->FUID), second);
  EXPECT_EQ(Inner->FindOverlay(TUID{99, 9}), nullptr);

  TViewLevel elsewhere(nullptr);
  // Created for another level to show that AddOverlay sets the owner anew; the overlay then
  // belongs to Inner.
  lu::owning_ptr<TOverlay> moved = CreateOverlayByTypeName("OverlayHint", &elsewhere);
  EXPECT_EQ(Inner->AddOverlay(std::move(moved))->FLevel, Inner.get());

  TOverlay* stranger = AddHint(*Root, "stranger");
  // Removing an overlay of another level, or a null pointer, leaves the list as it is, so the
  // three hints and the moved one remain.
  Inner->RemoveOverlay(stranger);
  Inner->RemoveOverlay(nullptr);
  EXPECT_EQ(Inner->Overlays.size(), 4u);

  // Destroys the overlay, so the pointer second must not be used afterwards.
  Inner->RemoveOverlay(second);
  EXPECT_EQ(OverlayNames(*Inner), (std::vector<std::string>{"first", "third", "Hint"}));
  // The UID is copied first, because third points to an overlay that the next line destroys.
  const TUID thirdUID = third->FUID;
  Inner->RemoveOverlayAt(1);
  EXPECT_EQ(Inner->FindOverlay(thirdUID), nullptr);
  EXPECT_EQ(OverlayNames(*Inner), (std::vector<std::string>{"first", "Hint"}));
  EXPECT_EQ(Inner->FindOverlay(first->FUID), first);
}

// Creating by type name sets the level as owner but does not add the overlay to its list; that
// takes AddOverlay. Until then the returned pointer owns it.
TEST_F(ViewLevelTest, OverlayRegistryCreatesAndClones) {
  lu::owning_ptr<TOverlay> hint = CreateOverlayByTypeName("OverlayHint", Inner.get());
  EXPECT_NE(dynamic_cast<TOverlayHint*>(hint.get()), nullptr);
  EXPECT_EQ(hint->Name, "Hint");
  EXPECT_EQ(hint->FLevel, Inner.get());
  EXPECT_EQ(hint->Visibility, vbAlways);
  EXPECT_EQ(hint->ExportState, esAuto);
  EXPECT_EQ(hint->GetDisplayName(), "Hint");
  hint->Name.clear();
  // Without a name, the display name falls back to the type name under which the kind is
  // registered.
  EXPECT_EQ(hint->GetDisplayName(), "OverlayHint");

  // An unknown type name can come from stored data and throws an exception that names it, whereas
  // a missing level is a mistake in the calling code and fails an assertion.
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { CreateOverlayByTypeName("OverlayNone", Inner.get()); }),
            "Unknown TypeName: OverlayNone, application too new/old?");
  EXPECT_THAT(AssertionReport([] { TOverlayHint orphan(nullptr); }), HasSubstr("FLevel != nullptr"));

  hint->Name = "Tip";
  hint->Visibility = vbSelect;
  hint->ExportState = esExportOnly;
  hint->RenderInBackground = true;
  hint->OnClickActionList = {{AttributeA, "Act"}};
  hint->VisibilityExpression.SetText("true");
  hint->FExtraState = 2;
  // The clone keeps the kind, the level and the settings but gets its own UID, and its extra state
  // goes back to 0 although the original has 2.
  const lu::owning_ptr<TOverlay> clone = CloneOverlay(*hint);
  EXPECT_NE(dynamic_cast<TOverlayHint*>(clone.get()), nullptr);
  EXPECT_NE(clone->FUID, hint->FUID);
  EXPECT_EQ(clone->FLevel, Inner.get());
  EXPECT_EQ(clone->Name, "Tip");
  EXPECT_EQ(clone->Visibility, vbSelect);
  EXPECT_EQ(clone->ExportState, esExportOnly);
  EXPECT_TRUE(clone->RenderInBackground);
  EXPECT_EQ(clone->OnClickActionList, hint->OnClickActionList);
  EXPECT_EQ(clone->VisibilityExpression.Text(), "true");
  EXPECT_EQ(clone->FExtraState, 0);
  // Neither the UID nor the extra state is compared, so a fresh clone counts as equal.
  EXPECT_TRUE(clone->GetDifferences(*hint).Empty());

  const TUnregisteredOverlay unknown(Inner.get());
  // Cloning needs the registry to create the same kind, so a kind it does not know fails an
  // assertion.
  EXPECT_THAT(AssertionReport([&] { CloneOverlay(unknown); }), HasSubstr("Type unknown"));
  // Overlays of different kinds always need a new rendering, even when their base settings agree.
  EXPECT_EQ(hint->GetDifferences(unknown), TDashboardItemDifferencesSet{diRenderAlways});
}

TEST_F(ViewLevelTest, OverlayDifferencesCompareTheBaseSettingsButNotTheName) {
  const struct {
    const char* Name;
    std::function<void(TOverlay&)> Change;
    bool Differs;
  } rows[] = {
      {"name", [](TOverlay& o) { o.Name = "other"; }, false},
      {"extra state", [](TOverlay& o) { o.FExtraState = 1; }, false},
      {"action name", [](TOverlay& o) { o.OnClickActionList.Name = "other"; }, false},
      {"action", [](TOverlay& o) { o.OnClickActionList.UID = AttributeA; }, true},
      {"visibility", [](TOverlay& o) { o.Visibility = vbNone; }, true},
      {"visibility expression", [](TOverlay& o) { o.VisibilityExpression.SetText("false"); }, true},
      {"export state", [](TOverlay& o) { o.ExportState = esDoNotExport; }, true},
      {"background", [](TOverlay& o) { o.RenderInBackground = true; }, true},
  };
  // Both overlays are new in each row and already differ in their UIDs, so the rows that expect no
  // difference also show that the UID is ignored. The action is compared by UID and not by name.
  for (const auto& row : rows) {
    TOverlayHint a(Inner.get());
    TOverlayHint b(Inner.get());
    row.Change(b);
    EXPECT_EQ(a.GetDifferences(b), row.Differs ? TDashboardItemDifferencesSet{diRenderAlways}
                                               : TDashboardItemDifferencesSet{})
        << row.Name;
  }
}

// Saves one overlay, then loads it as current data, as data from before UIDs were stored and as
// data from that version on. The node is shared by all loads, and one key is removed between them.
TEST_F(ViewLevelTest, OverlayDocumentFormKeepsTheBaseSettings) {
  TOverlay* saved = AddHint(*Inner, "Tip");
  saved->Visibility = vbSelect;
  saved->ExportState = esDoNotExport;
  saved->RenderInBackground = true;
  saved->OnClickActionList = {{AttributeA, "Act"}};
  saved->VisibilityExpression.SetText("true");
  const TBXMLDocumentPtr document = NewBXMLDocument();
  const TBXMLNodePtr node = document->DocumentElementByName("root")->AddChild("Overlay");
  saved->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  std::vector<std::string> keys;
  for (const TBXMLNodePtr& child : node->FChildNodes) keys.push_back(child->FName);
  // The kind's own keys follow the base's.
  keys.resize(std::min<std::size_t>(keys.size(), 8));
  // The type name comes first and the base settings follow in this order. The list was cut to at
  // most eight keys, so what a kind adds after them is free to change.
  EXPECT_THAT(keys, testing::ElementsAre("$type", "FUID", "Visibility", "OnClickActionList", "ExportState",
                                         "VisibilityExpression", "RenderInBackground", "Name"));
  EXPECT_EQ(node->FindChild("$type")->FValue, "OverlayHint");

  TOverlayHint loaded(Inner.get());
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(loaded.FUID, saved->FUID);
  EXPECT_EQ(loaded.Name, "Tip");
  EXPECT_EQ(loaded.OnClickActionList.UID, AttributeA);
  EXPECT_TRUE(loaded.GetDifferences(*saved).Empty());

  // Old data got a fresh UID on every load; a missing visibility hides the overlay.
  node->FChildNodes.erase(std::find_if(node->FChildNodes.begin(), node->FChildNodes.end(),
                                       [](const TBXMLNodePtr& child) { return child->FName == "Visibility"; }));
  // The node still holds the saved UID, but the older version makes the load ignore it. With its
  // key gone, the visibility becomes vbNone, unlike a new overlay, which starts as vbAlways.
  TOverlayHint old(Inner.get());
  old.tofromXML(lu_test::BeforeMinor(lseLoadXML, MinorStoredOverlayUIDs), node);
  EXPECT_NE(old.FUID, saved->FUID);
  EXPECT_EQ(old.Visibility, vbNone);
  TOverlayHint current(Inner.get());
  current.tofromXML(lu_test::AtMinor(lseLoadXML, MinorStoredOverlayUIDs), node);
  EXPECT_EQ(current.FUID, saved->FUID);
}

class ViewLevelTimingTest : public lu_test::TimingsFixture {};

TEST_F(ViewLevelTimingTest, RenderTimingNamesTheLevelByDepth) {
  // This fixture is not ViewLevelTest and does not inherit its seeding, so the test seeds the
  // generator itself before it creates the level.
  SetUUIDSeed(FixedUUIDSeed());
  TViewLevel level(nullptr);
  level.Depth = 2;
  Timings().Start();
  // Clears the events after the start, so that the one event found below must come from the level.
  ProfileTimingEvents().clear();
  std::optional<TProfileTiming> timing;
  // Fills the optional with a running timing. The caller controls its length: the end event is
  // written when the optional is reset.
  level.StartRenderTiming(timing, "Calculate size");
  ASSERT_EQ(ProfileTimingEvents().size(), 1u);
  // All reads through this reference come before the reset, which adds the end event to the same
  // list.
  const TProfileTimingEvent& start = ProfileTimingEvents()[0];
  EXPECT_EQ(start.Type, pttStart);
  EXPECT_EQ(start.MainActivity, "Level");
  EXPECT_EQ(start.SubActivity, "Calculate size");
  EXPECT_EQ(start.Category, ptcRenderLevel);
  EXPECT_EQ(start.UID, level.FUID);
  // The name is built from the depth, so a level at depth 2 is listed as "level_2".
  EXPECT_EQ(start.Properties, (TProfileProperties{{"depth", "2"}, {"name", "level_2"}}));
  timing.reset();
  EXPECT_EQ(ProfileTimingEvents().back().Type, pttEnd);
}

}  // namespace
}  // namespace DudizezAzevoz
