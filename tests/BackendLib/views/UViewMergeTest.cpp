/*
 * Tests the three-way merge of views: which edits to levels and overlays combine, which become
 * conflicts, and how levels and overlays are named. The fixture builds a base view, stores it as
 * nodes and loads mine and theirs from them, so a test edits only the versions it is about. A
 * merge then saves the versions as they stand, writes into one result node and fills one conflict
 * list, both held by the fixture. Tests load the result into a new view and read the overlay
 * conflicts through the level conflict that carries them. A separate test at the end stores a
 * level conflict and loads it back.
 */
#include "views/UViewMerge.h"

#include "application/document/UApplication.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/merge/ConflictNodes.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "merge/UMergeConflict.h"
#include "merge/UMergeConflictTypes.h"
#include "merge/UThreewayMerge.h"
#include "model/UNodeTree.h"
#include "views/UOverlay.h"
#include "views/UOverlayConflict.h"
#include "views/UView.h"
#include "views/UViewLayoutMerge.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using lu_test::ErrorText;
using testing::HasSubstr;

// Root, two grouping levels and the records level; the first grouping level carries two overlays and
// the second one more. Every version starts as a copy of the same stored view.
class ViewMergeTest : protected lu_test::SeededUIDs, public lu_test::TableSetFixture {
 protected:
  // Base, mine, theirs and the merged view share no objects, so a level or overlay is found again
  // in each of them only by these fixed UIDs.
  const TUID Root{0x51, 1}, Level1{0x51, 2}, Level2{0x51, 3}, Records{0x51, 4};
  const TUID Line1{0x52, 1}, Line2{0x52, 2}, Line3{0x52, 3};
  TTableItem* Region = nullptr;

  // Base has to be complete before it is saved, because Mine and Thrs are both loaded from that
  // one node. A later change to Base reaches neither of them, but Merge sees it, as it saves Base
  // anew.
  void SetUp() override {
    TableSetFixture::SetUp();
    TTable* table = AddTestTable("Orders", lu_test::uids::T1);
    Region = AddItem(table, "Region", lu_test::uids::A);
    Base = std::make_unique<TView>(nullptr, &App);
    Base->FUID = TUID(0x50, 1);
    // A new view already holds one level. It becomes the root here, and the three levels inserted
    // below bring the count to four.
    Base->LevelList.front()->FUID = Root;
    for (const TUID& uid : {Level1, Level2, Records}) {
      auto level = std::make_unique<TViewLevel>(Base.get());
      level->FUID = uid;
      // Inserting at the current count appends: Level1 goes to position 1, Level2 to 2 and Records
      // to 3.
      Base->InsertLevel(std::move(level), Base->LevelCount());
    }
    Base->FindLevel(Level1)->SetGUIAttribute({{Region->UID(), "Region"}});
    // An attribute that no longer exists.
    Base->FindLevel(Level2)->SetGUIAttribute({{TUID(0x99, 9), "Gone"}});
    AddLine(*Base, Level1, Line1, "First");
    AddLine(*Base, Level1, Line2, "Second");
    AddLine(*Base, Level2, Line3, "Third");
    BaseNode = Save(*Base);
    Mine = Load(BaseNode);
    Thrs = Load(BaseNode);
  }

  // The overlay is created for the level that then takes ownership of it. The view must have that
  // level, because the result of the lookup is used directly.
  static void AddLine(TView& view, const TUID& level, const TUID& uid, const std::string& name) {
    lu::owning_ptr<TOverlay> line = CreateOverlayByTypeName("OverlayLine", view.FindLevel(level));
    line->FUID = uid;
    line->Name = name;
    view.FindLevel(level)->AddOverlay(std::move(line));
  }

  // The view is not const because tofromXML works in both directions; the mode in the load/save
  // object decides which. A fresh node per call keeps an earlier stored state, such as BaseNode,
  // unchanged.
  static TBXMLNodePtr Save(TView& view) {
    TBXMLNodePtr node = MakeBXMLNode("View");
    view.tofromXML(CurrentLoadSave(lseSaveXML), node);
    return node;
  }

  // The clean-up works on the caller's node, so once Result has been loaded it no longer shows
  // what the merge marked as deleted.
  std::unique_ptr<TView> Load(const TBXMLNodePtr& node) {
    // A merged result marks what it dropped; the application removes those nodes before it loads.
    node->RemoveDeletedNodes();
    auto view = std::make_unique<TView>(nullptr, &App);
    view->tofromXML(CurrentLoadSave(lseLoadXML), node);
    return view;
  }

  // Merges base, mine and theirs as they are now into Result under Conflicts.
  void Merge(TMergeCompareType mode = cpMerge, MergeResult result = mrModifyModify, bool withBase = true) {
    // The merge receives each version twice, as an object and as a node. Saving at this point
    // makes the nodes include the edits a test has made to the objects, and withBase drops both
    // forms of base together.
    const TBXMLNodePtr baseNode = withBase ? Save(*Base) : nullptr;
    Nodes nodes(mode, &Loading, &Saving, baseNode, Save(*Mine), Save(*Thrs), Result);
    TView::ThreewayMerge({withBase ? Base.get() : nullptr, Mine.get(), Thrs.get()}, nodes, result, Conflicts);
  }

  // Looks only at the direct children of the view's conflict and skips other kinds, so a test that
  // must rule those out also compares with the size of ChildConflicts. The pointers belong to
  // Conflicts and end when that list is cleared.
  std::vector<const TViewlevelConflict*> LevelConflicts() const {
    std::vector<const TViewlevelConflict*> found;
    for (const auto& child : Conflicts.ChildConflicts)
      if (const auto* level = dynamic_cast<const TViewlevelConflict*>(child.get())) found.push_back(level);
    return found;
  }

  // Keeps the order of the child conflicts, which makes comparisons with an expected list depend
  // on order.
  static std::vector<TUID> OverlayConflictUIDs(const TMergeConflict& conflict) {
    std::vector<TUID> found;
    for (const auto& child : conflict.ChildConflicts)
      if (dynamic_cast<const TOverlayConflict*>(child.get())) found.push_back(child->ItemUID());
    return found;
  }

  std::unique_ptr<TView> Base, Mine, Thrs;
  // The stored state from SetUp. Tests that run several rows load Mine and Thrs from it again, so
  // that no row sees the edits of the one before.
  TBXMLNodePtr BaseNode;
  const TLoadSave Loading = CurrentLoadSave(lseLoadXML);
  const TLoadSave Saving = CurrentLoadSave(lseSaveXML);
  // Result and Conflicts live as long as the test. A test that merges more than once gives each
  // round a new node and an emptied list, or the output of two rounds would mix.
  TBXMLNodePtr Result = MakeBXMLNode("View");
  TApplicationMergeConflict Conflicts;
};

TEST_F(ViewMergeTest, ChangesOnOneSideEachMergeWithoutConflict) {
  // Line2 lies on Level1, the level that mine edits, so this also shows that a change to a level
  // and a change to one of its overlays do not collide.
  Mine->FindLevel(Level1)->GUIUpdatesAttributeName = "Mine";
  Thrs->FindOverlay(Line2)->Name = "Theirs";
  Merge();
  EXPECT_TRUE(Conflicts.ChildConflicts.empty());
  const std::unique_ptr<TView> merged = Load(Result);
  EXPECT_EQ(merged->FindLevel(Level1)->GUIUpdatesAttributeName, "Mine");
  EXPECT_EQ(merged->FindOverlay(Line2)->Name, "Theirs");
  EXPECT_EQ(merged->LevelCount(), 4);
}

// An overlay moved to another level gets a new node in the level tree; its old node, which the other
// side kept, must not hold it back when the other side changed the tree too.
TEST_F(ViewMergeTest, AnOverlayMovedToAnotherLevelStandsWhereItsSideMovedIt) {
  // The clone takes over the UID, which makes this a move and not a removal plus a new overlay.
  // Cloning must come first, since source belongs to its old level and is not to be used after
  // RemoveOverlay.
  const auto move = [](TView& view, const TUID& overlay, const TUID& level) {
    const TOverlay* source = view.FindOverlay(overlay);
    lu::owning_ptr<TOverlay> moved = CloneOverlay(*source);
    moved->FUID = overlay;
    source->FLevel->RemoveOverlay(source);
    view.FindLevel(level)->AddOverlay(std::move(moved));
  };
  using TLayout = std::vector<std::vector<TUID>>;
  // The expected layout lists the overlays of Root, Level1, Level2 and Records in that order,
  // starting from {}, {Line1, Line2}, {Line3}, {}. In the second row theirs removes Line1 and
  // appends it to the same level, giving Line2, Line1 there. Mine's move to Level2 still holds, so
  // Line1 ends up behind Line3.
  const struct {
    const char* name;
    std::function<void(TView&)> mine, thrs;
    TLayout expected;
  } rows[] = {
      {"both move another overlay to one level",
       [&](TView& v) { move(v, Line1, Records); },
       [&](TView& v) { move(v, Line3, Records); },
       {{}, {Line2}, {}, {Line1, Line3}}},
      {"the other side reorders the old level",
       [&](TView& v) { move(v, Line1, Level2); },
       [&](TView& v) { move(v, Line1, Level1); },
       {{}, {Line2}, {Line3, Line1}, {}}},
      {"the other side deletes beside it",
       [&](TView& v) { move(v, Line2, Records); },
       [this](TView& v) { v.FindLevel(Level1)->RemoveOverlay(v.FindOverlay(Line1)); },
       {{}, {}, {Line3}, {Line2}}},
  };
  for (const auto& row : rows) {
    Mine = Load(BaseNode);
    Thrs = Load(BaseNode);
    Conflicts.ChildConflicts.clear();
    Result = MakeBXMLNode("View");
    row.mine(*Mine);
    row.thrs(*Thrs);
    Merge();
    const std::unique_ptr<TView> merged = Load(Result);
    TLayout layout;
    for (const TViewLevel* level : merged->GetLevels()) {
      // A level without overlays still adds an empty entry, so an index in the layout is also the
      // position of the level.
      std::vector<TUID>& overlays = layout.emplace_back();
      for (const auto& overlay : level->Overlays) overlays.push_back(overlay->FUID);
    }
    EXPECT_EQ(layout, row.expected) << row.name;
    EXPECT_TRUE(Conflicts.ChildConflicts.empty()) << row.name;
  }
}

// Each row changes mine and theirs differently; the overlay conflicts end up under their level's
// conflict, and a level that merges cleanly is kept for the overlay conflict it carries.
TEST_F(ViewMergeTest, OverlayConflictsAreSortedUnderTheirLevel) {
  // The flag levelBoth edits Level1 on both sides, overlaysBoth names the overlays renamed on both
  // sides, and expected pairs each level in conflict with its overlay conflicts.
  struct Row {
    const char* name;
    bool levelBoth;
    std::vector<TUID> overlaysBoth;
    std::vector<std::pair<TUID, std::vector<TUID>>> expected;
  };
  // The third row edits Line3 before Line1 yet expects Level1 before Level2: the conflicts follow
  // the order of the levels, not that of the edits.
  const std::vector<Row> rows{
      {"level and overlay", true, {Line1}, {{Level1, {Line1}}}},
      {"overlay under a clean level", false, {Line2}, {{Level1, {Line2}}}},
      {"overlays of two levels", false, {Line3, Line1}, {{Level1, {Line1}}, {Level2, {Line3}}}},
      {"level alone", true, {}, {{Level1, {}}}},
  };
  for (const Row& row : rows) {
    Mine = Load(BaseNode);
    Thrs = Load(BaseNode);
    Conflicts.ChildConflicts.clear();
    Result = MakeBXMLNode("View");
    if (row.levelBoth) {
      Mine->FindLevel(Level1)->GUIUpdatesAttributeName = "Mine";
      Thrs->FindLevel(Level1)->GUIUpdatesAttributeName = "Theirs";
    }
    for (const TUID& overlay : row.overlaysBoth) {
      Mine->FindOverlay(overlay)->Name = "Mine";
      Thrs->FindOverlay(overlay)->Name = "Theirs";
    }
    Merge();
    const std::vector<const TViewlevelConflict*> levels = LevelConflicts();
    // This has to stop the test on a mismatch, because the loop below uses the same index for both
    // lists.
    ASSERT_EQ(levels.size(), row.expected.size()) << row.name;
    // Equal sizes prove that no overlay conflict or other kind was left directly under the view's
    // conflict.
    EXPECT_EQ(levels.size(), Conflicts.ChildConflicts.size()) << row.name;
    for (size_t i = 0; i < levels.size(); ++i) {
      EXPECT_EQ(levels[i]->ItemUID(), row.expected[i].first) << row.name;
      EXPECT_THAT(levels[i]->FMessage, testing::StartsWith("Level")) << row.name;
      EXPECT_EQ(OverlayConflictUIDs(*levels[i]), row.expected[i].second) << row.name;
    }
  }
}

// The deletion does not win over the change: the result keeps Level2 with the value from theirs,
// and the conflict records the disagreement.
TEST_F(ViewMergeTest, ALevelDeletedInMineAndChangedInTheirsIsOneLevelConflict) {
  Mine->RemoveLevel(Mine->FindLevel(Level2));
  Thrs->FindLevel(Level2)->GUIUpdatesAttributeName = "Theirs";
  Merge();
  const std::vector<const TViewlevelConflict*> levels = LevelConflicts();
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]->ItemUID(), Level2);
  EXPECT_EQ(levels[0]->FMessage, "Level, Modify/Delete");
  const std::unique_ptr<TView> merged = Load(Result);
  ASSERT_NE(merged->FindLevel(Level2), nullptr);
  EXPECT_EQ(merged->FindLevel(Level2)->GUIUpdatesAttributeName, "Theirs");
}

// A difference lists what mine no longer has against base: the overlay that only base holds goes to
// base's level.
TEST_F(ViewMergeTest, AnOverlayOnlyBaseHoldsGoesToBasesLevel) {
  Mine->FindLevel(Level2)->Overlays.Clear();
  // Theirs becomes a copy of the edited mine, so the two sides agree and the only difference left
  // is the one against base.
  Thrs = Load(Save(*Mine));
  Merge(cpDiff);
  const std::vector<const TViewlevelConflict*> levels = LevelConflicts();
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]->ItemUID(), Level2);
  EXPECT_EQ(OverlayConflictUIDs(*levels[0]), std::vector<TUID>{Line3});
}

// In a difference of a view both sides added, the view is compared with an empty one and its own
// identity is no difference.
TEST_F(ViewMergeTest, AViewAddedOnBothSidesIsComparedWithAnEmptyView) {
  // With equal sides and no base, whatever is reported can only come from the comparison with the
  // empty view.
  Thrs = Load(Save(*Mine));
  Merge(cpDiff, mrInsertInsert, false);
  const std::vector<std::string> keys = lu_test::ConflictedTags(Conflicts);
  EXPECT_THAT(keys, testing::Not(testing::Contains("UID")));
  // Every level and overlay is new against the empty view.
  EXPECT_EQ(LevelConflicts().size(), 4u);
}

// Without base, what mine and theirs both added differently is an insert on both sides: one conflict
// per such level, with mine's level in the result.
TEST_F(ViewMergeTest, AMissingBaseMergesAsAViewWithoutLevels) {
  // Only Level1 differs between the sides. The other three levels are also inserts on both sides,
  // but being equal they give no conflict.
  Thrs->FindLevel(Level1)->GUIUpdatesAttributeName = "Theirs";
  Merge(cpMerge, mrInsertInsert, false);
  const std::vector<const TViewlevelConflict*> levels = LevelConflicts();
  ASSERT_EQ(levels.size(), 1u);
  EXPECT_EQ(levels[0]->ItemUID(), Level1);
  const std::unique_ptr<TView> merged = Load(Result);
  EXPECT_EQ(merged->LevelCount(), 4);
  // The empty text is mine's value, so it shows that "Theirs" was not taken over.
  EXPECT_EQ(merged->FindLevel(Level1)->GUIUpdatesAttributeName, "");
}

// A level on the broken reference is named by the placeholder attribute that stands for it.
TEST_F(ViewMergeTest, ALevelOnTheBrokenReferenceIsNamedByItsPlaceholder) {
  Base->FindLevel(Level2)->SetGUIAttribute({{TUID::BrokenReference(), ""}});
  Base->Settings.TableName.UID = lu_test::uids::T1;
  TSmallGroupedListItem node;
  node.Item.UID = Level2;
  node.Type = glViewLevel;
  const std::string name = TView::LevelOrOverlayName({Base.get(), Mine.get(), nullptr}, mroBase, &node);
  // The expected text is built from the placeholder in the data set, so the test does not depend
  // on how that attribute is named.
  const TTableItem* placeholder = DataSet.GetAttributeByUIDNoCreate(TUID::BrokenReference());
  ASSERT_NE(placeholder, nullptr);
  // The number is the position of the level: Root is 0, Level1 is 1 and Level2 is 2.
  EXPECT_EQ(name, "Level 2: " + placeholder->FullDisplayName());
}

TEST_F(ViewMergeTest, LevelsAndOverlaysAreNamedFromTheAskedVersion) {
  // With Level2 its overlay Line3 leaves mine as well. The rows below can therefore ask base for
  // the level and get a name, while the same question to mine fails.
  Mine->RemoveLevel(Mine->FindLevel(Level2));
  const Pointers<TView> views{Base.get(), Mine.get(), nullptr};
  const auto item = [](const TUID& uid, TGroupedListItemType type) {
    TSmallGroupedListItem node;
    node.Item.UID = uid;
    node.Type = type;
    return node;
  };
  struct Row {
    const char* name;
    TMergeResolveOption side;
    TSmallGroupedListItem node;
    std::string expected;
  };
  const std::vector<Row> rows{
      {"root", mroMine, item(Root, glViewLevel), "Root"},
      {"records", mroBase, item(Records, glViewLevel), "Records"},
      {"grouping level", mroBase, item(Level1, glViewLevel), "Level 1: " + Region->FullDisplayName()},
      {"level without its attribute", mroBase, item(Level2, glViewLevel), "Level 2: None"},
      {"overlay", mroMine, item(Line2, glOverlay), "Second"},
  };
  for (const Row& row : rows) EXPECT_EQ(TView::LevelOrOverlayName(views, row.side, &row.node), row.expected) << row.name;

  // Here expected is the text of the exception. The last row passes a UID that mine does have as a
  // level, so it shows that the type of the node decides where the lookup goes.
  const std::vector<Row> missing{
      {"level the side lacks", mroMine, item(Level2, glViewLevel), "Object is nullptr"},
      {"overlay the side lacks", mroMine, item(Line3, glOverlay), "Object is nullptr"},
      {"absent version", mroTheirs, item(Root, glViewLevel), "Object is nullptr"},
      {"other kind", mroMine, item(Root, glDashboard), "Not found."},
  };
  for (const Row& row : missing)
    EXPECT_EQ(ErrorText<lu::exception>([&] { TView::LevelOrOverlayName(views, row.side, &row.node); }), row.expected)
        << row.name;
  // Needs its own check because the rows hold their node by value and cannot stand for a null
  // pointer.
  EXPECT_EQ(ErrorText<lu::exception>([&] { TView::LevelOrOverlayName(views, mroMine, nullptr); }),
            "Object is nullptr");
}

}  // namespace

namespace {

using namespace DudizezAzevoz;

// A stored level conflict comes back as its kind, with the overlay conflicts below it.
TEST(ViewMergeConflictKinds, ALevelConflictIsStoredWithItsOverlayConflicts) {
  // The merge fixture gets its seeded UIDs by inheritance; this test has no fixture, so it holds
  // the object itself for its whole run.
  lu_test::SeededUIDs seeded;
  TMergeConflict parent(nullptr);
  auto level = std::make_unique<TViewlevelConflict>(&parent);
  level->FMessage = "Level";
  level->AddChildConflict(std::make_unique<TOverlayConflict>(level.get()));
  std::unique_ptr<TMergeConflict> stored = std::move(level);
  const TBXMLNodePtr node = MakeBXMLNode("Conflict");
  tofromMergeConflict(lu_test::CurrentLoadSave(lseSaveXML), node, stored);
  // Starts as null, so the kinds checked below can only have come from the stored node.
  std::unique_ptr<TMergeConflict> loaded;
  tofromMergeConflict(lu_test::CurrentLoadSave(lseLoadXML), node, loaded);
  ASSERT_NE(dynamic_cast<TViewlevelConflict*>(loaded.get()), nullptr);
  EXPECT_EQ(loaded->FMessage, "Level");
  ASSERT_EQ(loaded->ChildConflicts.size(), 1u);
  EXPECT_NE(dynamic_cast<TOverlayConflict*>(loaded->ChildConflicts[0].get()), nullptr);
  // This kind is not part of the stored conflict, so its registration is checked by creating it
  // from its type name.
  const auto made = MergeConflictRegistry().CreateByTypeName("ViewLayoutElemConflict");
  EXPECT_NE(dynamic_cast<TViewLayoutElemConflict*>(made.get()), nullptr);
}

}  // namespace
