/*
 * Checks how a view's records are grouped into a tree of levels, and how that tree is renumbered
 * after its nodes change. Level 0 holds the root, each view level adds one level below it, and the
 * last level holds the records themselves. A test adds attributes to the table, names them in
 * MakeView, calls Build and compares the tree with a text such as "x(3) y(2) z(1)", where the
 * number is the count of children. Tests of Regroup first edit the level arrays by hand and then
 * compare again. The cancel flag and the timings are reached through global functions, so the
 * tests that touch them put them back on leaving.
 */
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/views/TreeBuildTesting.h"
#include "fixtures/views/TreeInvariants.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

// Six records: A groups them x y x z y x, B splits the x group, E leaves every record empty.
class TreeBuild : public lu_test::TreeBuildFixture {
 protected:
  TAttributePlain* A = nullptr;
  TAttributePlain* B = nullptr;
  TAttributePlain* E = nullptr;

  void SetUp() override {
    TreeBuildFixture::SetUp();
    A = Attribute("A", {"x", "y", "x", "z", "y", "x"});
    B = Attribute("B", {"1", "1", "2", "1", "1", "1"});
    E = Attribute("E", {"", "", "", "", "", ""});
  }

  // Adds a selection to the table that hides the given records; the table receives the object and
  // the returned pointer is just for use. An exclusion of 1 hides a record and 0 shows it again.
  TTableItemPropagatedSelectedRecords* Selection(const std::vector<int32_t>& hidden) {
    auto* selection = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    for (const int32_t record : hidden) selection->SetFilterExclusion(record, 1);
    return selection;
  }

  // A dash, like any letter without an attribute, gives null, which MakeView takes as a level
  // without attribute.
  TTableItem* ByLetter(char letter) const {
    switch (letter) {
      case 'A':
        return A;
      case 'B':
        return B;
      case 'E':
        return E;
      default:
        return nullptr;
    }
  }

  // Fills the leaf counts of the levels above the records level.
  void CountLeaves() {
    // The records level is left out by d + 1: its nodes are the leaves being counted. The arrays
    // need one zeroed element per node before the count starts.
    for (int32_t d = 0; d + 1 < Tree->LevelCount(); ++d)
      Level(d).NLeafCount =
          TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(Level(d).LevelNodesCount), 0));
    // Starting at the root fills the levels below it too.
    Level(0).UpdateRecordCounts(0);
  }

  // Every level's description from the top down, one line each.
  std::string DescribeAll() {
    std::string text;
    for (int32_t d = 0; d < Tree->LevelCount(); ++d) text += Describe(d) + "\n";
    return text;
  }
};

TEST_F(TreeBuild, LevelsGroupTheVisibleRecordsByTheirAttributes) {
  struct Row {
    const char* Name;
    // One letter per level: its attribute, or - for none.
    std::string Levels;
    std::vector<int32_t> Hidden;
    std::string Expected;
  };
  // Nodes appear in the order in which their first visible record appears. With A alone, x comes
  // from record 0, y from 1 and z from 3. Hiding 0 and 3 makes record 1 the first, so y moves
  // ahead of x, and z, which had no other record, gets no node. Adding B splits x into 1 (records
  // 0 and 5) and 2 (record 2), so the records level becomes 0 5 2 1 4 3.
  const std::vector<Row> rows = {
      {"records only", "", {}, "<-1>(6)\n0 1 2 3 4 5\n"},
      {"one level", "A", {}, "<-1>(3)\nx(3) y(2) z(1)\n0 2 5 1 4 3\n"},
      {"two levels regroup the records under the deeper nodes",
       "AB",
       {},
       "<-1>(3)\nx(2) y(1) z(1)\n1(2) 2(1) 1(2) 1(1)\n0 5 2 1 4 3\n"},
      {"hidden records make no node", "A", {0, 3}, "<-1>(2)\ny(2) x(2)\n1 4 2 5\n"},
      {"a level whose attribute leaves every record empty has one node per parent",
       "AE",
       {},
       "<-1>(3)\nx(1) y(1) z(1)\n<-2>(3) <-2>(2) <-2>(1)\n0 2 5 1 4 3\n"},
      {"a level without attribute has one node per parent", "-A", {5}, "<-1>(1)\n<-2>(3)\nx(2) y(2) z(1)\n0 2 1 4 3\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    std::vector<TTableItem*> levels;
    for (const char letter : row.Levels) levels.push_back(ByLetter(letter));
    MakeView(levels);
    // Null stands for no selection at all, so the rows without hidden records also cover a build
    // that has nothing to ask about visibility.
    Build(row.Hidden.empty() ? nullptr : Selection(row.Hidden));
    EXPECT_EQ(DescribeAll(), row.Expected);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    EXPECT_EQ(Tree->FLevelErrors, "");
    EXPECT_FALSE(Tree->FEmptyRecordAdded);
    CountLeaves();
    // The root's count must equal the visible records whatever the levels between, for example 4
    // when records 0 and 3 are hidden.
    EXPECT_EQ(Level(0).RecordCount(0), 6 - static_cast<int32_t>(row.Hidden.size()));
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  }
}

TEST_F(TreeBuild, WithoutVisibleRecordsOnlyThePlaceholderMayStandForThem) {
  // With the placeholder, each level gets one node and the records level holds the pseudo record
  // -4. Without it, the root has no children, the three levels below are empty, and the view's own
  // message is passed on to the tree.
  for (const bool placeholder : {false, true}) {
    SCOPED_TRACE(placeholder);
    MakeView({A, B});
    View->NoTilesMessage = "Nothing to show";
    Build(Selection({0, 1, 2, 3, 4, 5}), placeholder);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    EXPECT_EQ(Tree->FEmptyRecordAdded, placeholder);
    if (placeholder) {
      EXPECT_EQ(DescribeAll(), "<-1>(1)\n<-2>(1)\n<-2>(1)\n-4\n");
    } else {
      EXPECT_EQ(DescribeAll(), "<-1>(0)\n\n\n\n");
      EXPECT_EQ(Tree->FMessage, "Nothing to show");
    }
  }
}

TEST_F(TreeBuild, SelectionErrorsBecomeLevelErrorsAndHideEveryRecord) {
  MakeView({A});
  TTableItemPropagatedSelectedRecords* selection = Selection({});
  // Added in this order, yet expected the other way round, so the result does not follow the order
  // of adding. The selection itself hides no record: it is the errors that leave just the
  // placeholder.
  selection->AddErrorMessage("second problem");
  selection->AddErrorMessage("first problem");
  Build(selection, true);
  EXPECT_EQ(Tree->FLevelErrors, "first problem\nsecond problem");
  EXPECT_EQ(DescribeAll(), "<-1>(1)\n<-2>(1)\n-4\n");
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

TEST_F(TreeBuild, ARecordsLevelSortedBySizeTakesTheRecordsInSizeOrder) {
  // Record 3 is hidden below, which leaves the sizes 3, 1, 2, 5, 4 for records 0, 1, 2, 4, 5.
  // Ascending, they are read as 1 2 0 5 4, descending as 4 5 0 2 1. Grouping keeps that order
  // inside each node, and y comes first both times because record 1 or record 4 leads.
  TAttributePlain* size = Attribute("S", {"3", "1", "2", "6", "5", "4"}, adtDouble);
  struct Row {
    const char* Name;
    TSortDirection Direction;
    std::string Expected;
  };
  const std::vector<Row> rows = {
      {"ascending", stAscending, "<-1>(2)\ny(2) x(3)\n1 4 2 0 5\n"},
      {"descending", stDescending, "<-1>(2)\ny(2) x(3)\n4 1 5 0 2\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    MakeView({A});
    SizeBy(size, row.Direction);
    Build(Selection({3}));
    EXPECT_EQ(DescribeAll(), row.Expected);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  }
}

TEST_F(TreeBuild, LevelAttributeProblemsAreReportedAndTheTreeIsBuiltAllTheSame) {
  TTable* other = AddTestTable("Other", TUID::CreateUnique(), 6);
  TTableItem* elsewhere = AddItem(other, "elsewhere", TUID(0x77, 7));
  DataSet.AddToAttributeUIDCache(elsewhere);
  TTableItem* control =
      Table->AddAttribute(std::make_unique<lu_test::tables::TTestControl>("C", TUID(0x78, 8)), false, false);
  DataSet.AddToAttributeUIDCache(control);
  TTableItem* period = lu_test::AddControlOn<TFilterPeriod>(*Table, "P", A);
  DataSet.AddToAttributeUIDCache(period);
  TTableItem* selector = lu_test::AddControlOn<TControlSelector>(*Table, "S", nullptr);
  DataSet.AddToAttributeUIDCache(selector);
  struct Row {
    const char* Name;
    TTableItem* Attribute;
    TUID Missing;
    TAttributeDataTypeSet Accepts;
    bool MustHaveAttribute;
    std::string Caption;
    std::string PreviousCaption;
    std::string Expected;
  };
  const TAttributeDataTypeSet all = TViewLevel(nullptr).AcceptsDataTypes;
  // The special value type is accepted too, but the expected messages name just Integer and
  // Double.
  const TAttributeDataTypeSet numbers{adtInteger, adtDouble, adtSpecialValue};
  const std::vector<Row> rows = {
      {"an accepted attribute", A, {}, all, true, "", "", ""},
      {"a type not allowed",
       A,
       {},
       numbers,
       false,
       "",
       "",
       "Level 2's attribute \"A\" is of a type that is not allowed: Text. Allowed types are: Integer, Double\n"},
      {"a control",
       control,
       {},
       all,
       false,
       "",
       "",
       "Level 2's attribute is of type 'control', which is not supported.\n"},
      {"a control of a type not allowed",
       control,
       {},
       numbers,
       false,
       "",
       "",
       "Level 2's attribute is of type 'control', which is not supported.\n"
       "Level 2's attribute \"C\" is of a type that is not allowed: Boolean. Allowed types are: Integer, Double\n"},
      {"a period filter divides a level", period, {}, all, false, "", "", ""},
      {"an attribute selector divides a level", selector, {}, all, false, "", "", ""},
      {"another table", elsewhere, {}, all, false, "", "", "Level 2's attribute is in the wrong table.\n"},
      {"nowhere", nullptr, TUID(0x79, 9), all, true, "", "",
       "Level 2's attribute not found, this may have been caused by a bug.\n"},
      {"missing, the caption without its last character",
       nullptr,
       {},
       all,
       true,
       "Region:",
       "",
       "Level \"Region\" must have an attribute.\n"},
      {"missing, the previous level's caption",
       nullptr,
       {},
       all,
       true,
       "",
       "Region:",
       "Level \"Region\" must have an attribute.\n"},
      {"missing, a caption of one character", nullptr, {}, all, true, "R", "", "Level must have an attribute.\n"},
      {"missing, a caption ending in a wide character",
       nullptr,
       {},
       all,
       true,
       "Größe",
       "",
       "Level \"Größ\" must have an attribute.\n"},
      {"missing but not needed", nullptr, {}, all, false, "", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // B always groups level 1, so the attribute under test sits on level 2, the level named in the
    // messages. A null attribute leaves that level without one.
    MakeView({B, row.Attribute});
    TViewLevel& level = ViewLevel(2);
    // Names an attribute by a UID that belongs to none of the items above, which must be reported
    // differently from a level with no attribute set.
    if (!row.Missing.empty()) level.InternalAttribute = {{row.Missing, "gone"}};
    level.AcceptsDataTypes = row.Accepts;
    level.MustHaveAttribute = row.MustHaveAttribute;
    level.GUICaption = row.Caption;
    // The message about a missing attribute takes the level's own caption, or this one if that is
    // empty, and cuts off the last character: "Region:" becomes "Region". A caption of one
    // character leaves nothing, so the message then names no level.
    ViewLevel(1).GUICaption = row.PreviousCaption;
    Build();
    EXPECT_EQ(Tree->FLevelErrors, row.Expected);
    // Whatever is wrong with level 2, the records level below it must still hold all six records.
    EXPECT_EQ(Level(3).LevelNodesCount, 6);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  }
}

TEST_F(TreeBuild, ASizeAttributeOfATypeNotAllowedIsReported) {
  TAttributePlain* date = Attribute("D", {"2020-01-01", "", "", "", "", ""}, adtDate);
  MakeView({A});
  Settings().UserSizeMethod = usersizeSum;
  Settings().UserSizeAttribute = {{date->UID(), date->Name()}};
  ViewLevel(2).SizeMethod = smVariable;
  Build();
  EXPECT_THAT(Tree->FSizeAttributeError,
              StartsWith("Size attribute is of a type that is not allowed: Date. Allowed types are: "));
  // The rejected type is followed by a full stop in the message, so "Date," could match just
  // inside the list of allowed types.
  EXPECT_THAT(Tree->FSizeAttributeError, Not(HasSubstr("Date,")));
  EXPECT_THAT(Tree->FSizeAttributeError, Not(HasSubstr("NULL")));
  EXPECT_THAT(Tree->FSizeAttributeError, Not(HasSubstr("\n")));
}

TEST_F(TreeBuild, CompactingDropsTheDescendantsOfADroppedNodeAndRenumbersDensely) {
  MakeView({A, B});
  Build();
  ASSERT_EQ(Describe(1), "x(2) y(1) z(1)");
  // The root gets no marks. Each lower level needs one mark per node, and all start as kept so
  // that the two cleared below are the sole reason for a drop.
  for (int32_t d = 1; d < Tree->LevelCount(); ++d)
    Level(d).NKeep =
        TMemoryMappedFileArray<bool_t>(std::vector<bool_t>(static_cast<size_t>(Level(d).LevelNodesCount), bool_t{1}));
  // Drops x on level 1 and the second y record on the records level.
  Level(1).NKeep.WritableData()[0] = 0;
  // The records level reads 0 5 2 1 4 3 at this point, so position 4 is record 4.
  Level(3).NKeep.WritableData()[4] = 0;
  Regroup(true, false);
  EXPECT_EQ(DescribeAll(), "<-1>(2)\ny(1) z(1)\n1(1) 1(1)\n1 3\n");
  // The children and records of x are still marked as kept, yet they must go with it. The node
  // under z had parent 2; once x is gone z is node 1, so the parent stored here has to be 1.
  EXPECT_EQ(Level(2).NParent[1], 1);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  // The marks and the index map belong to one pass. Left behind, they would describe the numbering
  // from before it.
  for (int32_t d = 1; d < Tree->LevelCount(); ++d) {
    EXPECT_TRUE(Level(d).NCompactIndex.empty());
    EXPECT_TRUE(Level(d).NKeep.empty());
  }
}

TEST_F(TreeBuild, ABuiltTreeKeepsTheLeafCountsOfItsNodes) {
  MakeView({A, B});
  Build();
  // x: records 0, 2, 5 (B 1, 2, 1); y: 1, 4; z: 3.
  const auto counts = [this](int32_t depth) {
    return std::vector<int32_t>(Level(depth).NLeafCount.begin(), Level(depth).NLeafCount.end());
  };
  EXPECT_EQ(counts(0), (std::vector<int32_t>{6}));
  EXPECT_EQ(counts(1), (std::vector<int32_t>{3, 2, 1}));
  EXPECT_EQ(counts(2), (std::vector<int32_t>{2, 1, 2, 1}));
  EXPECT_EQ(Level(1).RecordCount(0), 3);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

TEST_F(TreeBuild, CompactingAnUntouchedTreeChangesNothing) {
  MakeView({A, B});
  Build();
  const std::string before = DescribeAll();
  std::vector<std::vector<int32_t>> parents;
  // The described text shows names and child counts but not parent numbers, so those are compared
  // separately.
  for (int32_t d = 0; d < Tree->LevelCount(); ++d)
    parents.emplace_back(Level(d).NParent.begin(), Level(d).NParent.end());
  Regroup(true, false);
  EXPECT_EQ(DescribeAll(), before);
  for (int32_t d = 0; d < Tree->LevelCount(); ++d)
    EXPECT_EQ(std::vector<int32_t>(Level(d).NParent.begin(), Level(d).NParent.end()), parents[static_cast<size_t>(d)]);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

TEST_F(TreeBuild, ReorderingPutsAppendedNodesAfterTheirSiblings) {
  MakeView({A, B});
  Build();
  // An empty node under y, appended after every other node of level 2.
  Level(2).AddNode(1, -2);
  // The new node has index 4, behind the node of z. Reordering moves it to index 3, next to its
  // sibling under y, whose child count rises to 2. It has no records, so the records level stays
  // as it was.
  Regroup(false, true);
  EXPECT_EQ(DescribeAll(), "<-1>(3)\nx(2) y(2) z(1)\n1(2) 2(1) 1(2) <-2>(0) 1(1)\n0 5 2 1 4 3\n");
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

TEST_F(TreeBuild, RenumberingRegroupsNodesMovedUnderAnEarlierParentAndTheirDescendants) {
  for (const bool compact : {true, false}) {
    SCOPED_TRACE(compact);
    MakeView({A, B});
    Build();
    // The node under z moves under x, ahead of the node under y.
    Level(2).NParent.WritableData()[3] = 0;
    // Both ways of regrouping must give the same order. The children of x are now nodes 0, 1 and
    // 3, so node 3 becomes 2 and the node under y becomes 3. Record 3 moves along with its parent,
    // ahead of 1 and 4. The node z stays with no children, even when compacting.
    Regroup(compact, !compact);
    EXPECT_EQ(DescribeAll(), "<-1>(3)\nx(3) y(1) z(0)\n1(2) 2(1) 1(1) 1(2)\n0 5 2 3 1 4\n");
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
  }
}

TEST_F(TreeBuild, EmptyNodesFollowTheirSiblingsUnderEveryParent) {
  MakeView({A, B});
  // B has the values 1 and 2, but y and z hold just 1. Each gets an empty 2 behind its own node,
  // which makes two empty nodes; x has both values and gets none.
  ViewLevel(2).AddEmptyNodes = true;
  ViewLevel(2).ShowOuterEmptyNodes = true;
  Build();
  EXPECT_EQ(DescribeAll(), "<-1>(3)\nx(2) y(2) z(2)\n1(2) 2(1) 1(2) 2(0) 1(1) 2(0)\n0 5 2 1 4 3\n");
  EXPECT_EQ(Tree->FEmptyNodeCount, 2);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

TEST_F(TreeBuild, ACancelledBuildEndsWithoutErrorAndLeavesASoundPartialTree) {
  MakeView({A, B});
  ProgressManager().CancelFlag = true;
  // Resets the flag even when the test ends early. It is shared through ProgressManager, so
  // leaving it set would reach the tests that follow.
  lu::on_leave reset([] { ProgressManager().CancelFlag = false; });
  TickCounter.fetch_add(1);
  Build();
  // The root is there before the records are read; the records level has nothing yet. A cancelled
  // build must still satisfy the tree's invariants and must not report the cancel as a level
  // error.
  EXPECT_EQ(Level(0).LevelNodesCount, 1);
  EXPECT_EQ(Level(3).LevelNodesCount, 0);
  EXPECT_EQ(Tree->FLevelErrors, "");
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

// While the timings run, the build writes its three step lines, and its profile scope names the view's
// dashboard item, or "<>" for a view without one.
TEST_F(TreeBuild, TheBuildIsTimedByItsStepsAndProfiledForItsItem) {
  // Stops the timings and empties both lists even if an assertion ends the test, since they are
  // global and later tests would find the lines.
  const auto stop = lu::on_leave([] {
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
  });
  TDashboard* board = App.NavInfo().AddDashboard("Board", "", TUID::TreeRootId(), TUID());
  auto* item = static_cast<TDashboardItemView*>(board->AddDashboardItem(
      std::make_unique<TDashboardItemView>(board, "Chart", dtCenterPane), TUID::TreeRootId()));
  ASSERT_FALSE(item->UID().empty());
  for (const bool onItem : {true, false}) {
    SCOPED_TRACE(onItem ? "on an item" : "without an item");
    MakeView({A, B});
    if (onItem) {
      View->FDashboardItem = item;
      View->FOwnerName = &item->Name;
    }
    Timings().Start();
    // Cleared after the start, so that the lines collected below come from the build alone.
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
    Build();
    std::vector<std::string> steps;
    for (const std::string& line : Timings().Lines) {
      // The line is cut after its third field. The marker is 11 characters long including its tab,
      // so the search from at + 11 finds the tab that ends the group, and the next search finds
      // the one that ends the step. Whatever follows is dropped, as it may differ between runs.
      const size_t at = line.find("Build Tree\t");
      if (at == std::string::npos) continue;
      // The category, the group and the step.
      const size_t step = line.find('\t', line.find('\t', at + 11) + 1);
      steps.push_back(line.substr(at, step == std::string::npos ? std::string::npos : step - at));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"Build Tree\tInitialize\tSet array lengths",
                                                "Build Tree\tFinalize\tCreate children arrays",
                                                "Build Tree\tFinalize\tAdd empty nodes"}));
    // Takes the first start event of this name. Without a dashboard item its UID is the empty one
    // and its name is "<>".
    const auto scope = std::find_if(ProfileTimingEvents().begin(), ProfileTimingEvents().end(), [](const auto& e) {
      return e.Type == pttStart && e.MainActivity == "Build tree";
    });
    ASSERT_NE(scope, ProfileTimingEvents().end());
    EXPECT_EQ(scope->UID, onItem ? item->UID() : TUID());
    EXPECT_EQ(scope->Properties, (TProfileProperties{{"Name", onItem ? "Chart" : "<>"}}));
    Timings().Stop({}, nullptr, false);
    // The view was pointing at the item and at the name inside it, neither of which it owns, so
    // both pointers are cleared before the round ends.
    View->FDashboardItem = nullptr;
    View->FOwnerName = nullptr;
  }
}

// Over more records than the build reads in one run: one level of a few or many values, some records
// hidden, against what grouping the visible records in table order gives.
class TreeBuildOverManyRecords : public lu_test::TreeBuildFixture {
 protected:
  static constexpr int32_t Records = 70'000;

  // Texts of `distinct` values, every thirteenth record empty; numbers in quarters, so sums are exact.
  TAttributePlain* Keys(int32_t distinct) {
    // 7919 shares no factor with 40 or 5,000, so neighbouring records get different values and
    // each value recurs throughout the table. With 40 values, record 1 gives k39 and record 2
    // gives k38, while record 0 is empty.
    std::vector<std::string> texts;
    for (int32_t r = 0; r < Records; ++r)
      texts.push_back(r % 13 == 0 ? "" : "k" + std::to_string(static_cast<int64_t>(r) * 7919 % distinct));
    return Attribute("K" + std::to_string(distinct), std::move(texts));
  }
  TAttributePlain* Amounts() {
    std::vector<std::string> texts;
    for (int32_t r = 0; r < Records; ++r) texts.push_back(std::to_string(r % 97) + ".25");
    return Attribute("S", std::move(texts), adtDouble);
  }
  TTableItemPropagatedSelectedRecords* Hide(const std::vector<int32_t>& hidden) {
    auto* selection = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    for (const int32_t record : hidden) selection->SetFilterExclusion(record, 1);
    return selection;
  }
};

TEST_F(TreeBuildOverManyRecords, OneLevelGroupsTheVisibleRecordsByTheOrderTheirValuesFirstAppear) {
  std::vector<int32_t> everyThird;
  for (int32_t r = 0; r < Records; r += 3) everyThird.push_back(r);
  std::vector<int32_t> acrossARun;
  for (int32_t r = 60'000; r < 66'000; ++r) acrossARun.push_back(r);
  // The marks end within the first run: the runs after it are read whole, behind fewer nodes than records.
  std::vector<int32_t> earlyOnly;
  for (int32_t r = 0; r < 1'000; r += 3) earlyOnly.push_back(r);
  std::vector<int32_t> all;
  for (int32_t r = 0; r < Records; ++r) all.push_back(r);
  struct Row {
    const char* Name;
    int32_t Distinct;
    const std::vector<int32_t>* Hidden;
  };
  const std::vector<int32_t> none;
  const std::vector<Row> rows = {{"few values", 40, &none},
                                 {"many values", 5'000, &none},
                                 {"every third hidden", 40, &everyThird},
                                 {"hidden across a run", 40, &acrossARun},
                                 {"hidden in the first run alone", 40, &earlyOnly},
                                 {"all hidden", 40, &all}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TAttributePlain* keys = Keys(row.Distinct);
    TAttributePlain* amounts = Amounts();
    MakeView({keys});
    Settings().UserSizeAttribute = {{amounts->UID(), amounts->Name()}};
    TTableItemPropagatedSelectedRecords* selection = row.Hidden->empty() ? nullptr : Hide(*row.Hidden);
    Build(selection);
    // The sizes must be calculated from the root before UserSize is read further down.
    Level(0).CalculateSizes(NoDependencyTracking);

    // What grouping the visible records in table order makes.
    std::vector<TValueIndex> nodeValues;
    std::vector<std::vector<int32_t>> nodeRecords;
    std::map<TValueIndex, size_t> nodeOf;
    for (int32_t r = 0; r < Records; ++r) {
      // Applies the same visibility as the build, so hidden records neither open a node nor count
      // in one.
      if (selection != nullptr && !selection->IsRecordVisible(r)) continue;
      const TValueIndex v = keys->ValueIndexOfRecord(r);
      // emplace adds an entry just for a value not seen before, with the next free node number.
      // Nodes are thus numbered by first appearance: with 40 values and nothing hidden, records 0,
      // 1 and 2 open nodes 0, 1 and 2.
      const auto [at, added] = nodeOf.emplace(v, nodeValues.size());
      if (added) {
        nodeValues.push_back(v);
        nodeRecords.emplace_back();
      }
      nodeRecords[at->second].push_back(r);
    }
    ASSERT_EQ(Level(1).LevelNodesCount, static_cast<int32_t>(nodeValues.size()));
    // Runs on across the nodes, because the records level lists the records of node 0 first, then
    // those of node 1, and so on.
    int32_t leaf = 0;
    for (size_t node = 0; node < nodeValues.size(); ++node) {
      EXPECT_EQ(Level(1).NValueIndex[node], nodeValues[node]);
      EXPECT_EQ(Level(1).NChildCount[node], static_cast<int32_t>(nodeRecords[node].size()));
      double sum = 0;
      for (const int32_t record : nodeRecords[node]) {
        const auto at = static_cast<uint64_t>(leaf++);
        // An assertion that ends the test at the first mismatch; otherwise one shifted record
        // could print tens of thousands of failures.
        ASSERT_EQ(Level(2).NRecord[at].Index, record);
        ASSERT_EQ(Level(2).NParent[at], static_cast<int32_t>(node));
        const double amount = amounts->NumericValue(amounts->ValueIndexOfRecord(record));
        ASSERT_EQ(Level(2).UserSize(static_cast<int32_t>(at)), amount);
        sum += amount;
      }
      EXPECT_EQ(Level(1).UserSize(static_cast<int32_t>(node)), sum);
    }
    // Catches records beyond the expected ones, which the loop above would not look at. With
    // everything hidden, both sides are 0.
    EXPECT_EQ(Level(2).LevelNodesCount, leaf);
    EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
    EXPECT_FALSE(Tree->FEmptyRecordAdded);
  }
}

// A tree built again takes the room of its records level's parents for the nodes of the records: fewer
// visible records than before, then more, give what a tree built afresh gives, nothing of the earlier
// parents left beyond the records.
TEST_F(TreeBuildOverManyRecords, ATreeBuiltAgainOverOtherRecordsIsWhatAFreshTreeIs) {
  MakeView({Keys(40)});
  TTableItemPropagatedSelectedRecords* selection = Hide({});
  Build(selection);
  TTree& again = *Tree;
  // Takes over the first tree so that the reference stays valid while Build puts a new tree in its
  // place for comparison.
  const auto rebuilt = std::move(Tree);
  const std::vector<std::pair<const char*, int32_t>> steps = {{"every third hidden", 3}, {"every fifth hidden", 5}};
  for (const auto& [name, step] : steps) {
    SCOPED_TRACE(name);
    // Sets every record, not just the hidden ones, so that those hidden by the previous step show
    // again. The visible records go from 70,000 to 46,666 and then up to 56,000.
    for (int32_t r = 0; r < Records; ++r) selection->SetFilterExclusion(r, r % step == 0 ? 1 : 0);
    TTreeMapNode root;
    again.BuildTree(View.get(), root);
    Build(selection);
    for (int32_t depth = 1; depth <= 2; ++depth) EXPECT_EQ(Describe(again, depth), Describe(depth)) << depth;
    // Compares the array lengths too, since a tail left from the larger first build would not
    // appear in the described nodes.
    EXPECT_EQ(again.TreeLevels[2]->NParent.size(), Tree->TreeLevels[2]->NParent.size());
    EXPECT_EQ(lu_test::TreeInvariantErrors(again), "");
  }
}

TEST_F(TreeBuildOverManyRecords, ACancelledOneLevelBuildLeavesASoundEmptyTree) {
  MakeView({Keys(40)});
  ProgressManager().CancelFlag = true;
  lu::on_leave reset([] { ProgressManager().CancelFlag = false; });
  TickCounter.fetch_add(1);
  Build();
  // Even the build of a single level, cancelled before it has read the records, must leave its
  // root in place and no record nodes.
  EXPECT_EQ(Level(0).LevelNodesCount, 1);
  EXPECT_EQ(Level(2).LevelNodesCount, 0);
  EXPECT_EQ(lu_test::TreeInvariantErrors(*Tree), "");
}

}  // namespace
