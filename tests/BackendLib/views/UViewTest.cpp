#include "views/UView.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tables/TableTesting.h"
#include "views/UOverlay.h"
#include "views/UViewLayout.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

// A view whose levels are named by their GUIUpdatesAttributeName, so a chain reads as "a b c".
class ViewTest : public testing::Test {
 protected:
  void SetUp() override { SetUUIDSeed(FixedUUIDSeed()); }

  // A view of count levels named "L0" ... .
  static std::unique_ptr<TView> MakeView(int32_t count) {
    auto view = std::make_unique<TView>(nullptr, nullptr);
    view->GetLevel(0)->GUIUpdatesAttributeName = "L0";
    for (int32_t i = 1; i < count; ++i) {
      auto level = std::make_unique<TViewLevel>(view.get());
      level->GUIUpdatesAttributeName = "L" + std::to_string(i);
      view->InsertLevel(std::move(level), i);
    }
    return view;
  }

  static TViewLevel* Add(TView& view, const std::string& name, int32_t index) {
    auto level = std::make_unique<TViewLevel>(&view);
    level->GUIUpdatesAttributeName = name;
    return view.InsertLevel(std::move(level), index);
  }

  // The level names in list order; checks on the way that the chain agrees with the list.
  static std::string Chain(const TView& view) {
    std::string names;
    const std::vector<TViewLevel*> levels = view.GetLevels();
    for (size_t i = 0; i < levels.size(); ++i) {
      const TViewLevel* level = levels[i];
      EXPECT_EQ(level->Depth, static_cast<int32_t>(i));
      EXPECT_EQ(level->PreviousLevel, i == 0 ? nullptr : levels[i - 1]);
      EXPECT_EQ(level->NextLevel, i + 1 == levels.size() ? nullptr : levels[i + 1]);
      EXPECT_EQ(level->ViewSettings, &view.Settings);
      names += (names.empty() ? "" : " ") + level->GUIUpdatesAttributeName;
    }
    return names;
  }
};

TEST_F(ViewTest, ANewViewHasOneLevelThatIsRootAndRecordsLevel) {
  TView view(nullptr, nullptr);
  ASSERT_EQ(view.LevelCount(), 1);
  const TViewLevel* only = view.GetLevel(0);
  EXPECT_EQ(only->PreviousLevel, nullptr);
  EXPECT_EQ(only->NextLevel, nullptr);
  EXPECT_EQ(only->ViewSettings, &view.Settings);
  EXPECT_EQ(only->View, &view);
  EXPECT_EQ(view.Settings.View, &view);
  EXPECT_TRUE(view.AllowExportTable);
  EXPECT_TRUE(view.AllowAutoSort);
  EXPECT_EQ(view.NoTilesMessage, "");
  EXPECT_EQ(view.QSViewType, qsNone);
  EXPECT_EQ(view.LastAppliedQS, qsHBar);
  EXPECT_TRUE(view.SelectionAttribute.empty());
  EXPECT_THAT(lu_test::AssertionLine([&] { view.UID(); }), HasSubstr("Assertion failed: !FUID.empty()."));
  view.FUID = TUID(7, 7);
  EXPECT_EQ(view.UID(), TUID(7, 7));
}

TEST_F(ViewTest, TheDefaultChartHasASquarifiedRecordsLevel) {
  const auto view = TView::TViewWithDefaultLevel(nullptr, nullptr);
  ASSERT_EQ(view->LevelCount(), 2);
  const TViewLevel* records = view->GetLevel(1);
  EXPECT_EQ(records->PreviousLevel, view->GetLevel(0));
  EXPECT_EQ(records->NextLevel, nullptr);
  EXPECT_EQ(records->DivideMethod, divSquarify);
  EXPECT_EQ(records->SizeMethod, smConstantSize);
  EXPECT_EQ(records->SortMethod, soSize);
  EXPECT_EQ(records->SortDirection, stDescending);
  EXPECT_TRUE(records->GUISizeVisible);
  EXPECT_FALSE(view->GetLevel(0)->GUISizeVisible);
  EXPECT_EQ(view->Settings.ColorMethod, cmColoredStacks);
  EXPECT_TRUE(view->Settings.UserSizeAttribute.UID.empty());
  EXPECT_EQ(view->Settings.UserSizeAttribute.Name, "");
}

TEST_F(ViewTest, LevelsAreFoundByIndexWithinTheList) {
  const auto view = MakeView(3);
  EXPECT_EQ(view->GetLevel(-1), nullptr);
  EXPECT_EQ(view->GetLevel(3), nullptr);
  EXPECT_EQ(view->GetLevel(2)->GUIUpdatesAttributeName, "L2");
  EXPECT_EQ(view->GetLevels().size(), 3u);
}

struct TRelativeInsertCase {
  const char* Name;
  int32_t Levels;
  // Index of the reference level; -1 for none, -2 for a level of another view.
  int32_t Reference;
  bool After;
  const char* Chain;
};

TEST_F(ViewTest, RelativeInsertsNeverMakeANewRoot) {
  const TRelativeInsertCase cases[] = {
      {"root, before", 3, 0, false, "L0 new L1 L2"},
      {"root, after", 3, 0, true, "L0 new L1 L2"},
      {"inner, before", 3, 1, false, "L0 new L1 L2"},
      {"inner, after", 3, 1, true, "L0 L1 new L2"},
      {"records, before", 3, 2, false, "L0 L1 new L2"},
      {"records, after", 3, 2, true, "L0 L1 L2 new"},
      {"none, before", 3, -1, false, "L0 L1 new L2"},
      {"none, after", 3, -1, true, "L0 L1 L2 new"},
      {"foreign, before", 3, -2, false, "L0 L1 new L2"},
      {"foreign, after", 3, -2, true, "L0 L1 L2 new"},
      {"single level, before", 1, -1, false, "L0 new"},
      {"single level, root before", 1, 0, false, "L0 new"},
      {"single level, after", 1, -1, true, "L0 new"},
  };
  const auto other = MakeView(3);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto view = MakeView(c.Levels);
    const TViewLevel* reference =
        c.Reference == -1 ? nullptr : c.Reference == -2 ? other->GetLevel(1) : view->GetLevel(c.Reference);
    auto level = std::make_unique<TViewLevel>(view.get());
    level->GUIUpdatesAttributeName = "new";
    const TViewLevel* raw = level.get();
    EXPECT_EQ(view->InsertLevelRelative(std::move(level), reference, c.After), raw);
    EXPECT_EQ(Chain(*view), c.Chain);
  }
}

TEST_F(ViewTest, OnlyLevelsMadeForTheViewAreInserted) {
  const auto view = MakeView(2);
  TView other(nullptr, nullptr);
  const std::string report =
      lu_test::AssertionReport([&] { view->InsertLevel(std::make_unique<TViewLevel>(&other), 1); });
  EXPECT_THAT(report, HasSubstr("Assertion failed: newlevel->ViewSettings == &Settings."));
  EXPECT_THAT(report, HasSubstr("This level was not meant for this chart."));
  EXPECT_EQ(Chain(*view), "L0 L1");
}

TEST_F(ViewTest, RemovingALevelRelinksTheOthers) {
  const auto view = MakeView(4);
  view->RemoveLevel(view->GetLevel(1));
  EXPECT_EQ(Chain(*view), "L0 L2 L3");
  view->RemoveLevel(view->GetLevel(2));
  EXPECT_EQ(Chain(*view), "L0 L2") << "the inner level becomes the records level";
  const auto other = MakeView(2);
  view->RemoveLevel(other->GetLevel(1));
  view->RemoveLevel(nullptr);
  EXPECT_EQ(Chain(*view), "L0 L2");

  TView single(nullptr, nullptr);
  EXPECT_THAT(lu_test::AssertionReport([&] { single.RemoveLevel(single.GetLevel(0)); }),
              HasSubstr("A view keeps at least one level."));
  EXPECT_EQ(single.LevelCount(), 1);
}

TEST_F(ViewTest, LevelsAndOverlaysAreFoundByUID) {
  const auto view = MakeView(3);
  TViewLevel* middle = view->GetLevel(1);
  TViewLevel* records = view->GetLevel(2);
  const TOverlay* first = middle->AddOverlay(std::make_unique<TOverlay>(middle));
  const TOverlay* second = records->AddOverlay(std::make_unique<TOverlay>(records));
  const TOverlay* third = records->AddOverlay(std::make_unique<TOverlay>(records));

  EXPECT_EQ(view->FindLevel(middle->FUID), middle);
  EXPECT_EQ(view->FindLevel(TUID(9, 9)), nullptr);
  EXPECT_EQ(view->FindOverlay(second->FUID), second);
  EXPECT_EQ(view->FindOverlay(TUID(9, 9)), nullptr);

  int32_t levelIndex = 0, overlayIndex = 0;
  EXPECT_EQ(view->FindOverlayPosition(third->FUID, levelIndex, overlayIndex), third);
  EXPECT_EQ(levelIndex, 2);
  EXPECT_EQ(overlayIndex, 1);
  EXPECT_EQ(view->FindOverlayPosition(first->FUID, levelIndex, overlayIndex), first);
  EXPECT_EQ(levelIndex, 1);
  EXPECT_EQ(overlayIndex, 0);
  EXPECT_EQ(view->FindOverlayPosition(TUID(9, 9), levelIndex, overlayIndex), nullptr);
  EXPECT_EQ(levelIndex, -1);
  EXPECT_EQ(overlayIndex, -1);

  const std::set<TUID> uids = view->LevelUIDs();
  EXPECT_EQ(uids, (std::set<TUID>{view->GetLevel(0)->FUID, middle->FUID, records->FUID}));
}

struct TCaptionCase {
  const char* Name;
  const char* Text;
  // Index of the level found, -1 for none, from the first and from the last level.
  int32_t FromStart;
  int32_t FromEnd;
};

TEST_F(ViewTest, DuplicableLevelsAreFoundByTheirEffectiveCaption) {
  // L1 "activity:" and L2 (no caption of its own, so also "activity:") are duplicable; L3 "Case" is not.
  const auto view = MakeView(5);
  view->GetLevel(1)->GUICaption = "activity:";
  view->GetLevel(1)->GUIDuplicableLevel = true;
  view->GetLevel(2)->GUIDuplicableLevel = true;
  view->GetLevel(3)->GUICaption = "Case";
  view->GetLevel(4)->GUICaption = "Records";
  view->GetLevel(4)->GUIDuplicableLevel = true;
  const TCaptionCase cases[] = {
      {"exact", "activity:", 1, 2},
      {"letter case ignored", "ACTIVITY:", 1, 2},
      {"colon appended", "Activity", 1, 2},
      {"colon not removed", "Records:", -1, -1},
      {"not duplicable", "Case", -1, -1},
      {"prefix only", "activ", -1, -1},
      {"records level", "records", 4, 4},
      {"empty text", "", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(view->FindLevelByCaption(c.Text), view->GetLevel(c.FromStart));
    EXPECT_EQ(view->FindLevelByCaptionFromEnd(c.Text), view->GetLevel(c.FromEnd));
  }
}

struct TNameCase {
  const char* Name;
  std::vector<std::string> Names;
  size_t Level;
  const char* Result;
};

TEST_F(ViewTest, LevelNamesAreMadeUniqueByNumbering) {
  const TNameCase cases[] = {
      {"unique stays", {"Level1", "Level2", "Level3"}, 1, "Level2"},
      {"next free number", {"Level1", "Level2", "Level2"}, 2, "Level3"},
      {"digits stripped", {"Case", "Case007", "Case007"}, 1, "Case1"},
      {"skips taken numbers", {"x", "x", "x1", "x2"}, 1, "x3"},
      {"letter case counts", {"Level", "level"}, 1, "level"},
      {"only digits", {"12", "12"}, 0, "1"},
      {"empty", {"", ""}, 1, "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TView view(nullptr, nullptr);
    view.GetLevel(0)->GUIUpdatesAttributeName = c.Names[0];
    for (size_t i = 1; i < c.Names.size(); ++i) Add(view, c.Names[i], static_cast<int32_t>(i));
    view.MakeLevelNameUnique(view.GetLevel(static_cast<int32_t>(c.Level)));
    EXPECT_EQ(view.GetLevel(static_cast<int32_t>(c.Level))->GUIUpdatesAttributeName, c.Result);
  }
}

// Three levels whose middle one may be duplicated, with a binning and an attribute of its own.
class ViewDuplicateTest : public ViewTest {
 protected:
  std::unique_ptr<TView> View;
  TViewLevel* Source = nullptr;

  void SetUp() override {
    ViewTest::SetUp();
    View = MakeView(3);
    View->GetLevel(0)->GUIUpdatesAttributeName = "Level1";
    Source = View->GetLevel(1);
    Source->GUIUpdatesAttributeName = "Level2";
    Source->GUIDuplicableLevel = true;
    Source->GUICaption = "Activity:";
    Source->MapAttributeType = maTop10;
    Source->SortMethod = soExpression;
    Source->GUIAttribute = {{TUID(5, 5), "activity"}};
  }
};

TEST_F(ViewDuplicateTest, ACopyGetsDerivedUIDsAndAFreeName) {
  const TUID sourceUID = Source->FUID;
  TViewLevel* copy = View->DuplicateLevel(Source, true);
  EXPECT_EQ(View->GetLevel(2), copy);
  EXPECT_EQ(copy->FUID, TUID::Combine(sourceUID, TUID(1003, 0)));
  EXPECT_EQ(copy->GUIUpdatesAttributeName, "Level3");
  EXPECT_EQ(copy->MapAttributeType, maAll);
  EXPECT_TRUE(copy->GUIAttribute.UID.empty());
  EXPECT_EQ(copy->GUICaption, "Activity:");
  EXPECT_EQ(copy->SortMethod, soExpression);
  EXPECT_EQ(Source->FUID, sourceUID);
  EXPECT_EQ(Source->MapAttributeType, maTop10);
  EXPECT_EQ(View->FindLevel(copy->FUID), copy);

  TViewLevel* before = View->DuplicateLevel(Source, false);
  EXPECT_EQ(View->GetLevel(1), before);
  EXPECT_EQ(before->FUID, TUID::Combine(sourceUID, TUID(1004, 0))) << "the level count salts the second copy";
  EXPECT_EQ(before->GUIUpdatesAttributeName, "Level4");
  EXPECT_EQ(Chain(*View), "Level1 Level4 Level2 Level3 L2");
}

TEST_F(ViewDuplicateTest, TheSameDuplicationGivesTheSameUIDs) {
  auto twin = MakeView(3);
  twin->GetLevel(1)->GUIDuplicableLevel = true;
  twin->GetLevel(1)->Assign(*Source, lamDuplicate);
  EXPECT_EQ(twin->DuplicateLevel(twin->GetLevel(1), true)->FUID, View->DuplicateLevel(Source, true)->FUID);
}

TEST_F(ViewDuplicateTest, OnlyDuplicableLevelsAreDuplicated) {
  EXPECT_THAT(lu_test::AssertionLine([&] { View->DuplicateLevel(View->GetLevel(0), true); }),
              HasSubstr("Assertion failed: vl->GUIDuplicableLevel."));
  EXPECT_EQ(View->LevelCount(), 3);
}

TEST_F(ViewTest, AViewWithATopOrBottomBinningHasTopBottomLevels) {
  const auto view = MakeView(3);
  EXPECT_FALSE(view->HasTopBottomLevel());
  for (const TMapAttributeType type : {maTop5, maTop10, maTop20, maTop50, maBottom5, maBottom10, maBottom20,
                                       maBottom50, maTop100, maTop500}) {
    view->GetLevel(2)->MapAttributeType = type;
    EXPECT_TRUE(view->HasTopBottomLevel()) << enums::EnumName(type);
  }
  for (const TMapAttributeType type : {maAll, ma10, maAZ, maAutoBins, maWeekofYear}) {
    view->GetLevel(2)->MapAttributeType = type;
    EXPECT_FALSE(view->HasTopBottomLevel()) << enums::EnumName(type);
  }
}

// L0, two duplicated "Activity:" levels and the records level.
class ViewClearAttributeTest : public ViewTest {
 protected:
  std::unique_ptr<TView> View;
  const TTableItemRef X{{TUID(5, 5), "x"}};

  void SetUp() override {
    ViewTest::SetUp();
    View = MakeView(4);
    for (int32_t i : {1, 2}) {
      View->GetLevel(i)->GUIDuplicableLevel = true;
      View->GetLevel(i)->GUICaption = "Activity:";
      View->GetLevel(i)->GUIAttribute = X;
    }
  }
};

TEST_F(ViewClearAttributeTest, AClearedDuplicateGoesWhenTheNextLevelRepeatsIt) {
  View->ClearLevelAttribute(1);
  EXPECT_EQ(Chain(*View), "L0 L2 L3");
  EXPECT_EQ(View->GetLevel(1)->GUIAttribute, X);
}

TEST_F(ViewClearAttributeTest, TheLastDuplicateStays) {
  View->ClearLevelAttribute(2);
  EXPECT_EQ(Chain(*View), "L0 L1 L2 L3");
  EXPECT_TRUE(View->GetLevel(2)->GUIAttribute.UID.empty());
  View->ClearLevelAttribute(4);
  View->ClearLevelAttribute(-1);
  EXPECT_EQ(Chain(*View), "L0 L1 L2 L3");
}

TEST_F(ViewClearAttributeTest, AHiddenLevelHandsItsAttributeDownToAnEmptyInnerLevel) {
  TViewLevel* hidden = View->GetLevel(1);
  TViewLevel* below = View->GetLevel(2);
  hidden->GUIDuplicableLevel = false;
  hidden->GUICaption = "Case:";
  hidden->GUIHideOnNextNone = true;
  hidden->SortMethod = soSize;
  hidden->SortDirection = stDescending;
  hidden->MapAttributeType = maTop5;
  View->ClearLevelAttribute(2);
  EXPECT_EQ(Chain(*View), "L0 L1 L2 L3");
  EXPECT_TRUE(hidden->GUIAttribute.UID.empty());
  EXPECT_EQ(below->GUIAttribute, X);
  EXPECT_EQ(below->SortMethod, soSize);
  EXPECT_EQ(below->SortDirection, stDescending);
  EXPECT_EQ(below->MapAttributeType, maTop5);
}

// A source of three levels with every view flag changed, assigned onto a view of two levels.
class ViewAssignTest : public ViewTest {
 protected:
  std::unique_ptr<TView> Source;
  std::unique_ptr<TView> Target;

  void SetUp() override {
    ViewTest::SetUp();
    Source = MakeView(3);
    Source->FUID = TUID(1, 1);
    Source->AllowExportTable = false;
    Source->AllowAutoSort = false;
    Source->NoTilesMessage = "nothing";
    Source->QSViewType = qsPie;
    Source->LastAppliedQS = qsRing;
    Source->SelectionAttribute = TUID(3, 3);
    Source->Settings.ViewCategory = "source";
    Source->Settings.UserSizeNormalize = true;
    Target = MakeView(2);
    Target->FUID = TUID(2, 2);
  }
};

TEST_F(ViewAssignTest, ACopyRebuildsTheLevelsForItsOwnView) {
  Target->Assign(*Source, lamCopy);
  EXPECT_EQ(Chain(*Target), "L0 L1 L2");
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(Target->GetLevel(i)->View, Target.get());
    EXPECT_NE(Target->GetLevel(i)->FUID, Source->GetLevel(i)->FUID);
  }
  EXPECT_FALSE(Target->AllowExportTable);
  EXPECT_FALSE(Target->AllowAutoSort);
  EXPECT_EQ(Target->NoTilesMessage, "nothing");
  EXPECT_EQ(Target->QSViewType, qsPie);
  EXPECT_EQ(Target->LastAppliedQS, qsRing);
  EXPECT_EQ(Target->SelectionAttribute, TUID(3, 3));
  EXPECT_EQ(Target->Settings.ViewCategory, "source");
  EXPECT_EQ(Target->Settings.View, Target.get());
  EXPECT_EQ(Target->FUID, TUID(2, 2));
  EXPECT_TRUE(Target->GetDifferences(Source.get()).Empty());
}

TEST_F(ViewAssignTest, KeepingTheBinningKeepsTheViewsOwnFlags) {
  Target->Assign(*Source, lamKeepBinning);
  EXPECT_EQ(Chain(*Target), "L0 L1 L2");
  EXPECT_TRUE(Target->AllowExportTable);
  EXPECT_TRUE(Target->AllowAutoSort);
  EXPECT_EQ(Target->NoTilesMessage, "");
  EXPECT_EQ(Target->QSViewType, qsNone);
  EXPECT_TRUE(Target->SelectionAttribute.empty());
  EXPECT_EQ(Target->LastAppliedQS, qsRing);
  EXPECT_EQ(Target->Settings.ViewCategory, "") << "the settings are assigned in the same mode";
  EXPECT_TRUE(Target->Settings.UserSizeNormalize);
}

TEST_F(ViewAssignTest, ADuplicateTakesTheLevelUIDsIntoTheExistingLevels) {
  Target = MakeView(3);
  const std::vector<TViewLevel*> before = Target->GetLevels();
  Target->Assign(*Source, lamDuplicate);
  EXPECT_EQ(Target->GetLevels(), before) << "equal counts keep the level objects";
  EXPECT_EQ(Target->LevelUIDs(), Source->LevelUIDs());
  EXPECT_NE(Target->FUID, Source->FUID);
}

TEST_F(ViewTest, DifferencesNameWhatARendererMustRedo) {
  const auto view = MakeView(3);
  EXPECT_EQ(view->GetDifferences(nullptr), TDashboardItemDifferencesSet{diRecords});
  auto other = MakeView(2);
  other->SelectionAttribute = TUID(3, 3);
  EXPECT_EQ(view->GetDifferences(other.get()), TDashboardItemDifferencesSet{diRecords})
      << "another level count yields nothing else";

  other = MakeView(3);
  EXPECT_TRUE(view->GetDifferences(other.get()).Empty());
  other->AllowExportTable = false;
  other->QSViewType = qsPie;
  other->LastAppliedQS = qsRing;
  EXPECT_TRUE(view->GetDifferences(other.get()).Empty()) << "flags that change no rendering";
  other->SelectionAttribute = TUID(3, 3);
  EXPECT_EQ(view->GetDifferences(other.get()), TDashboardItemDifferencesSet{diRenderSelection});
  other->AllowAutoSort = false;
  other->NoTilesMessage = "none";
  EXPECT_EQ(view->GetDifferences(other.get()), (TDashboardItemDifferencesSet{diRenderSelection, diSort, diTree}));

  other = MakeView(3);
  other->GetLevel(2)->DivideMethod = divPie;
  other->Settings.ColorMethod = cmSingle;
  const auto levelBits = view->GetLevel(2)->GetDifferences(*other->GetLevel(2));
  const auto settingsBits = view->Settings.GetDifferences(other->Settings);
  ASSERT_FALSE(levelBits.Empty());
  ASSERT_FALSE(settingsBits.Empty());
  EXPECT_EQ(view->GetDifferences(other.get()), TDashboardItemDifferencesSet::FromBits(levelBits.Bits() | settingsBits.Bits()));
}

class ViewTableTest : public lu_test::TableSetFixture {};

TEST_F(ViewTableTest, TheViewShowsItsSettingsTableElseTheDefaultTable) {
  DataSet.GetGlobalTable();
  TTable* first = AddTestTable("First", TUID(0x10, 1));
  TTable* second = AddTestTable("Second", TUID(0x20, 2));
  TView view(nullptr, &App);
  EXPECT_EQ(view.GetTable(), first) << "the global table is no default";
  EXPECT_EQ(TView::FindTable(&view, DataSet, true), first);
  EXPECT_EQ(TView::FindTable(&view, DataSet, false), nullptr);
  EXPECT_EQ(TView::FindTable(nullptr, DataSet, true), nullptr);

  view.Settings.TableName.UID = second->FUID;
  EXPECT_EQ(view.GetTable(), second);
  EXPECT_EQ(TView::FindTable(&view, DataSet, false), second);

  view.Settings.TableName.UID = TUID(0x30, 3);
  EXPECT_EQ(view.GetTable(), first);
  EXPECT_EQ(TView::FindTable(&view, DataSet, false), nullptr);

  TView detached(nullptr, nullptr);
  EXPECT_THAT(lu_test::AssertionReport([&] { detached.GetTable(); }), HasSubstr("Object is nullptr"));
}

TEST_F(ViewTableTest, UserFiltersShowWhenTheApplicationAndTheChartAllowThem) {
  TView view(nullptr, &App);
  EXPECT_TRUE(view.UserFiltersShown());
  view.Settings.AllowUserFilters = false;
  EXPECT_FALSE(view.UserFiltersShown());
  view.Settings.AllowUserFilters = true;
  App.AllowUserFilters = false;
  EXPECT_FALSE(view.UserFiltersShown());

  TView detached(nullptr, nullptr);
  detached.Settings.AllowSelections = false;
  EXPECT_FALSE(detached.UserFiltersShown()) << "no application is needed without selections";
  detached.Settings.AllowSelections = true;
  EXPECT_THAT(lu_test::AssertionReport([&] { detached.UserFiltersShown(); }), HasSubstr("Object is nullptr"));
}

struct TMatchCase {
  const char* Name;
  int32_t Pass;
  const char* LayoutName;
  bool HasDuplicateable;
  size_t Elems;
  // The name of the level group matched, empty for none.
  const char* Matched;
};

TEST_F(ViewTest, LayoutGroupsMatchLevelGroupsPassByPass) {
  const auto view = MakeView(7);
  view->GetLevel(1)->GUIDuplicableLevel = true;
  const auto levels = [&](std::initializer_list<int32_t> indexes) {
    std::vector<TViewLevel*> list;
    for (int32_t i : indexes) list.push_back(view->GetLevel(i));
    return list;
  };
  const TMatchCase cases[] = {
      {"name, trimmed and without case", 0, " \tactivity: ", false, 0, "Activity:"},
      {"name unknown", 0, "Other", false, 1, ""},
      {"duplicable", 1, "", true, 0, "Activity:"},
      {"fixed, same count", 1, "", false, 2, "Case"},
      {"fixed, first same count", 1, "", false, 1, "Single"},
      {"fixed, no count matches", 1, "", false, 5, ""},
      {"more levels than elements", 2, "", false, 1, "Case"},
      {"no elements", 2, "", false, 0, "Activity:"},
      {"too many elements", 2, "", false, 3, ""},
      {"any", 3, "x", true, 9, "Activity:"},
      {"unknown pass", 4, "Activity:", true, 1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TViewLevelGroup> groups = {
        {levels({1}), "Activity:"}, {levels({2, 3}), "Case"}, {levels({4}), "Single"}, {levels({5}), "Tail"}};
    TViewLayoutGroup layoutGroup;
    layoutGroup.Name = c.LayoutName;
    layoutGroup.HasDuplicateable = c.HasDuplicateable;
    layoutGroup.Elems.resize(c.Elems);
    const TViewLevelGroup matched = TView::MatchLayoutGroup(c.Pass, layoutGroup, groups);
    EXPECT_EQ(matched.Name, c.Matched);
    std::vector<std::string> rest;
    for (const auto& group : groups) rest.push_back(group.Name);
    if (*c.Matched == 0) {
      EXPECT_TRUE(matched.Levels.empty());
      EXPECT_EQ(rest.size(), 4u);
    } else {
      EXPECT_FALSE(matched.Levels.empty());
      EXPECT_EQ(rest.size(), 3u);
      EXPECT_THAT(rest, testing::Not(testing::Contains(std::string(c.Matched))));
    }
  }
}

struct TApplyMapCase {
  const char* Name;
  bool UsePreferred;
  TMapAttributeType ElemType;
  bool MapTypeIsPreferred;
  bool MustBin;
  TMapAttributeType Result;
};

TEST_F(ViewTest, ALayoutElementSetsTheLevelsBinningAndSort) {
  const TApplyMapCase cases[] = {
      {"element's own binning", true, maYear, false, false, maYear},
      {"element without binning", true, maAll, false, false, maMonth},
      {"element asks for the preferred", true, maYear, true, false, maMonth},
      {"level must bin", true, maYear, false, true, maMonth},
      {"preferred types not used", false, maAll, true, true, maAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto view = MakeView(3);
    TViewLevel* level = view->GetLevel(1);
    level->PreferredMapAttributeType = maMonth;
    level->MustBin = c.MustBin;
    TViewlayoutElem elem;
    elem.MapAttributeType = c.ElemType;
    elem.MapTypeIsPreferred = c.MapTypeIsPreferred;
    view->ApplyElemToLevel(c.UsePreferred, level, elem);
    EXPECT_TRUE(elem.Applied);
    EXPECT_EQ(level->MapAttributeType, c.Result);
  }
}

TEST_F(ViewTest, ALayoutElementCarriesItsAttributeAndSortOntoTheLevel) {
  const auto view = MakeView(4);
  TViewLevel* level = view->GetLevel(1);
  TViewLevel* next = view->GetLevel(2);
  for (TViewLevel* l : {level, next}) {
    l->GUIDuplicableLevel = true;
    l->GUIOnlyKeepMarginsOnDeepestDuplicateableLevel = true;
    l->ChildrenMarginTop = 4;
    l->ChildrenMarginDown = 6;
  }
  TViewlayoutElem elem;
  elem.AttributeName = {{TUID(5, 5), "activity"}};
  elem.LevelLink = {{TUID(6, 6), "link"}};
  elem.sortMethod = soExpression;
  elem.sortDirection = stDescending;
  elem.ShowRestOnTopXBinning = false;
  elem.automap = true;
  view->ApplyElemToLevel(false, level, elem);
  view->ApplyElemToLevel(false, next, elem);
  EXPECT_EQ(level->GUIAttribute, elem.AttributeName);
  EXPECT_EQ(level->LayoutAttribute, elem.LevelLink);
  EXPECT_EQ(level->SortMethod, soExpression);
  EXPECT_EQ(level->SortDirection, stDescending);
  EXPECT_FALSE(level->ShowRestOnTopXBinning);
  EXPECT_TRUE(level->SetMapAttributeTypeAutomatically);
  EXPECT_EQ(level->ChildrenMarginTop, 0) << "a duplicable level above another loses its margins";
  EXPECT_EQ(level->ChildrenMarginDown, 0);
  EXPECT_EQ(next->ChildrenMarginTop, 4) << "the deepest duplicable level keeps them";
  EXPECT_EQ(next->ChildrenMarginDown, 6);
}

}  // namespace
