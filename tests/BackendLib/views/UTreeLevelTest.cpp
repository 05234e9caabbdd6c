/*
 * Checks tree levels, which keep their nodes as parallel arrays indexed by node: links between
 * neighbouring levels, rectangles, margins, counts, and the way through a stream. First come
 * helpers that levels lean on, such as arrays that reserve leading places for special value
 * indexes, and the table reference in a stream. The hierarchy tests share a hand-built tree whose
 * arrays a test may replace, since the fixture is built afresh for each test. The stream test
 * saves one set of levels and loads into another in the same order, as the levels simply follow
 * each other in the stream.
 */
#include "views/UTreeLevel.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "fixtures/views/TreeLevelTesting.h"
#include "gr32/UBitmap32.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "views/UTreeLevelArrays.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <optional>
#include <string>
#include <vector>

using testing::ElementsAre;
using testing::HasSubstr;

namespace DudizezAzevoz {
namespace {

using lu_test::AssertionReport;

// Every special value index against an array of two real values (six stored elements).
struct TPositionCase {
  const char* Name;
  TValueIndex ValueIndex;
  // Empty when the value index has no place in the array; reading then gives the fallback and
  // writing is refused.
  std::optional<uint64_t> Position;
};

// The four leading places belong to special values, so a real value v sits at place v + 4: value 1
// is at 5, the last of six, and value 2 would need place 6 and has none.
const TPositionCase PositionCases[] = {
    {"circular_reference_first", CircularReferenceValueIndex, 0},
    {"error", ErrorValueIndex, 1},
    {"empty", EmptyValueIndex, 2},
    {"unknown", UnknownValueIndex, 3},
    {"first_real_value", 0, 4},
    {"last_real_value", 1, 5},
    {"beyond_the_table", 2, std::nullopt},
    {"not_found_is_no_position", NotFoundValueIndex, std::nullopt},
    {"rest_is_no_position", RestValueIndex, std::nullopt},
};

class ValueIndexedArrays : public testing::TestWithParam<TPositionCase> {};

TEST_P(ValueIndexedArrays, AreReadAndWrittenOnlyInside) {
  const TPositionCase& c = GetParam();
  EXPECT_EQ(ValueIndexPosition(c.ValueIndex, 6), c.Position);

  TValueIndexedMemoryMappedFileArray<float> widths(std::vector<float>{10, 11, 12, 13, 14, 15});
  // The stored numbers are 10 plus their position, so a read shows which place it came from: value
  // index 0 has position 4 and reads 14. The fallback -7 is not among them.
  EXPECT_EQ(ValueOrFallback(widths, c.ValueIndex, -7.0f), c.Position ? 10.0f + static_cast<float>(*c.Position) : -7.0f);
  EXPECT_EQ(SetValueIfInside(widths, c.ValueIndex, 99.0f), c.Position.has_value());
  std::vector<float> expected{10, 11, 12, 13, 14, 15};
  if (c.Position) expected[*c.Position] = 99;
  // Comparing the whole array also shows that a refused write changed no element and an accepted
  // one changed no neighbour.
  EXPECT_EQ(std::vector<float>(widths.begin(), widths.end()), expected);

  TValueIndexFlags flags;
  // Reset takes the number of real values; the special ones get places too, yet size() leaves them
  // out, hence 2 and not 6.
  flags.Reset(2);
  EXPECT_EQ(flags.size(), 2);
  EXPECT_EQ(flags.Set(c.ValueIndex, true), c.Position.has_value());
  // A refused Set leaves nothing behind, so reading the same index gives false.
  EXPECT_EQ(flags.Get(c.ValueIndex), c.Position.has_value());
}

INSTANTIATE_TEST_SUITE_P(Cases, ValueIndexedArrays, testing::ValuesIn(PositionCases),
                         [](const auto& row) { return std::string(row.param.Name); });

// Before Reset there is no storage, so size() takes the four special places from 0 and gives -4.
// The failed check is written to stderr and the call still returns, so the capture has to start
// before size() is called. Get and Set treat the missing places as outside.
TEST(ValueIndexFlags, WithoutTheSpecialPlacesReportsItsSize) {
  TValueIndexFlags flags;
  testing::internal::CaptureStderr();
  EXPECT_EQ(flags.size(), -4);
  EXPECT_THAT(testing::internal::GetCapturedStderr(), HasSubstr("inherited::size() >= offset"));
  EXPECT_FALSE(flags.Get(0));
  EXPECT_FALSE(flags.Set(UnknownValueIndex, true));
}

// The order comes from the set, not from how it is written: Date before Integer still gives
// Integer first. A set with just the deprecated type gives an empty text, like the empty set.
TEST(DataTypeNames, JoinsTheSetTypesInOrder) {
  EXPECT_EQ(DataTypeNames(TAttributeDataTypeSet{adtDate, adtInteger}, ", "), "Integer, Date");
  EXPECT_EQ(DataTypeNames(TAttributeDataTypeSet{adtBoolean, adtString, adtSpecialValue}, "|"), "Text|NULL|Boolean");
  EXPECT_EQ(DataTypeNames(TAttributeDataTypeSet{}, ", "), "");
  EXPECT_EQ(DataTypeNames(TAttributeDataTypeSet{adtDeprecated0}, ", "), "");
}

class TableReference : public lu_test::TableSetFixture {};

TEST_F(TableReference, LoadsOnlyForTheTableItWasSavedWith) {
  TTable* saved = AddTestTable("Saved", lu_test::uids::A);
  TTable* other = AddTestTable("Other", lu_test::uids::B);
  // Writes a reference to one table and reads it back with another as the current one. The closing
  // position check shows that a matching reference is read to its end.
  const auto load = [&](TTable* written, TTable* current) {
    TStringStream stream;
    tofromStreamTableRef(lu_test::CurrentSave(), stream, written);
    // Reading goes on from the stream's position, which is at the end after writing.
    stream.SetPosition(0);
    tofromStreamTableRef(lu_test::CurrentLoad(), stream, current);
    EXPECT_EQ(stream.Position(), stream.GetSize());
  };
  load(saved, saved);
  load(nullptr, nullptr);
  // A table that differs from the saved one fails the UID comparison. With no current table the
  // check is that the stored UID is empty, so a null table matches a saved null alone.
  EXPECT_THAT(AssertionReport([&] { load(saved, other); }), HasSubstr("itemUID == loadedUID"));
  EXPECT_THAT(AssertionReport([&] { load(saved, nullptr); }), HasSubstr("emptyUID.empty()"));
  EXPECT_THAT(AssertionReport([&] { load(nullptr, saved); }), HasSubstr("itemUID == loadedUID"));
}

template <class T>
TMemoryMappedFileArray<T> Array(std::vector<T> values) {
  // The vector is taken by value and moved on, so callers can pass a braced list.
  return TMemoryMappedFileArray<T>(std::move(values));
}

// A hand-built tree of three levels: two regions, three cities, five records.
//   region 0: city 0 (records 0, 1), city 1 (record 2); region 1: city 2 (records 3, 4)
class TreeLevels : public testing::Test {
 protected:
  void SetUp() override {
    // The pointers are kept while further levels are added, so the tree has to leave existing
    // levels where they are.
    Regions = &Tree.Group(nullptr, {0, 1});
    Cities = &Tree.Group(nullptr, {0, 1, 2}, {0, 0, 1});
    Records = &Tree.Records({10, 11, 12, 13, 14}, {0, 0, 1, 2, 2});
    // First children are running sums of the child counts: the cities' counts 2, 1, 2 give 0, 2,
    // 3. A region's leaf count is the sum of its cities' counts, 2 + 1 = 3 for region 0. Changing
    // one array means adjusting the others.
    Regions->NFirstChild = Array<int32_t>({0, 2});
    Regions->NChildCount = Array<int32_t>({2, 1});
    Regions->NLeafCount = Array<int32_t>({3, 2});
    Cities->NFirstChild = Array<int32_t>({0, 2, 3});
    Cities->NChildCount = Array<int32_t>({2, 1, 2});
    Cities->NLeafCount = Array<int32_t>({2, 1, 2});
    Regions->NRect = Array<TFloatRect>({{0, 0, 100, 50}, {0, 50, 100, 100}});
    // Cities 0 and 1 split the inner rectangle of region 0 at x = 50, and city 2 fills that of
    // region 1, so merging nodes changes nothing for city 2.
    Regions->NInnerRect = Array<TFloatRect>({{10, 10, 90, 40}, {10, 60, 90, 90}});
    Cities->NRect = Array<TFloatRect>({{10, 10, 50, 40}, {50, 10, 90, 40}, {10, 60, 90, 90}});
  }

  lu_test::HandTree Tree;
  TTreeLevel* Regions = nullptr;
  TTreeLevel* Cities = nullptr;
  TTreeLevel* Records = nullptr;
};

// Invariants 1 to 3: contiguous child ranges in parent order, parents pointing back, leaf counts
// that cover the bottom level in order.
void ExpectHierarchy(const TTreeLevel& level) {
  // The child that the next node has to start with. For the cities it goes 0, 2, 3 and ends at 5,
  // the number of records, so a gap, an overlap or a left-over child shows up. The level passed in
  // needs a level below it.
  int32_t nextChild = 0;
  for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
    const auto n = static_cast<uint64_t>(i);
    EXPECT_EQ(level.NFirstChild[n], nextChild) << "node " << i;
    for (int32_t c = level.NFirstChild[n]; c < level.NFirstChild[n] + level.NChildCount[n]; ++c)
      EXPECT_EQ(level.Down->NParent[static_cast<uint64_t>(c)], i);
    nextChild += level.NChildCount[n];
  }
  EXPECT_EQ(nextChild, level.Down->LevelNodesCount);
}

TEST_F(TreeLevels, KeepTheirHierarchy) {
  EXPECT_EQ(Regions->Up, nullptr);
  EXPECT_EQ(Regions->Down, Cities);
  EXPECT_EQ(Records->Up, Cities);
  EXPECT_TRUE(Records->IsBottom());
  EXPECT_EQ(Regions->Bottom, Records);
  ExpectHierarchy(*Regions);
  ExpectHierarchy(*Cities);
  EXPECT_EQ(Records->ParentNode(3), Cities->Node(2));
  EXPECT_EQ(Cities->ParentNode(2), Regions->Node(1));
  // The top level has no parents and index 5 lies past the last record; both give the null node.
  EXPECT_EQ(Regions->ParentNode(0), NullNode);
  EXPECT_EQ(Records->ParentNode(5), NullNode);
}

// The child range is a pair of nodes of the next level; the last level and a level without child
// counts give an empty range whose ends agree.
TEST_F(TreeLevels, ChildRangesSpanTheChildrenInTheNextLevel) {
  // City 1 has the single record 2, so its range runs from 2 to 3, the end being one past the last
  // child.
  EXPECT_EQ(Cities->Node(1).ChildRange(), std::make_pair(Records->Node(2), Records->Node(3)));
  Cities->NFirstChild = Array<int32_t>({0, 4, 7});
  Cities->NChildCount = Array<int32_t>({4, 3, 3});
  // The end is first child plus count, 7 + 3 = 10, and is not held to the five records that exist.
  EXPECT_EQ(Cities->Node(2).ChildRange(), std::make_pair(Records->Node(7), Records->Node(10)));
  const auto [first, end] = Records->Node(3).ChildRange();
  EXPECT_EQ(first, end);
  EXPECT_EQ(first.TreeLevel, nullptr);
  // The first children stay while the counts go, so both ends fall on the first child, 7.
  Cities->NChildCount = {};
  EXPECT_EQ(Cities->Node(2).ChildRange(), std::make_pair(Records->Node(7), Records->Node(7)));
}

TEST_F(TreeLevels, AnswerForNodeRectanglesAndAreas) {
  EXPECT_EQ(Cities->NodeRect(1), (TFloatRect{50, 10, 90, 40}));
  // Two cities of 40 by 30 add up to 2400, while the extent is taken from the outer rectangle, 100
  // by 50.
  EXPECT_DOUBLE_EQ(Regions->ChildrenArea(0), 40.0 * 30 + 40.0 * 30);
  EXPECT_DOUBLE_EQ(Regions->NodeExtent(0), 100.0 * 50);
  // Merged nodes share their parent's inner rectangle.
  Cities->DivideMethod = divMergeAllNodes;
  // The cities' own rectangles are still stored, but the division method of their level makes
  // NodeRect pass over them.
  EXPECT_EQ(Cities->NodeRect(0), Cities->NodeRect(1));
  EXPECT_EQ(Cities->NodeRect(2), (TFloatRect{10, 60, 90, 90}));
  EXPECT_DOUBLE_EQ(Regions->ChildrenArea(1), 80.0 * 30);
}

TEST_F(TreeLevels, CountEmptyAndSelectedNodes) {
  EXPECT_FALSE(Records->IsEmptyNode(0));
  EXPECT_FALSE(Regions->IsEmptyNode(1));
  // On a grouping level emptiness is read from the leaf counts: 0 means empty, but with no counts
  // at all a node does not pass as empty.
  Regions->NLeafCount = Array<int32_t>({3, 0});
  EXPECT_TRUE(Regions->IsEmptyNode(1));
  Regions->NLeafCount = {};
  EXPECT_FALSE(Regions->IsEmptyNode(1));

  EXPECT_EQ(Records->SelectedCount(2), 0);
  Records->SetSelectedCount(2, 1);
  EXPECT_EQ(Records->SelectedCount(2), 1);
  EXPECT_EQ(Records->SelectedCount(1), 0);
  EXPECT_EQ(Cities->SelectedCount(1), 0);
  // City 1 has one record, yet 4 is returned as set: the number is not held against the leaf
  // count.
  Cities->SetSelectedCount(1, 4);
  EXPECT_EQ(Cities->SelectedCount(1), 4);
  EXPECT_EQ(Cities->SelectedCount(0), 0);
}

TEST_F(TreeLevels, RenderSizesBeyondTheArrayAreOne) {
  // One size for three nodes: node 0 gives the absolute value of -3, node 1 falls back to 1.
  Cities->NRenderSize = Array<double>({-3.0});
  EXPECT_DOUBLE_EQ(Cities->AbsRenderSize(0), 3.0);
  EXPECT_DOUBLE_EQ(Cities->AbsRenderSize(1), 1.0);
}

struct TMarginCase {
  const char* Name;
  TMarginSizeType Type;
  float Left, Right;
  TFloatRect Expected;
};

// The node is 100 wide. Relative margins of 50 and 50 just meet; 60 and 60 would overlap by 20, so
// the left one becomes the full 100 and the right one 0.
const TMarginCase MarginCases[] = {
    {"absolute", stAbsolute, 5, 7, {5, 0, 7, 0}},
    {"half_and_half", stRelativeToCushion, 50, 50, {50, 0, 50, 0}},
    {"crossing_takes_the_whole_width", stRelativeToCushion, 60, 60, {100, 0, 0, 0}},
};

class ChildrenMargins : public testing::TestWithParam<TMarginCase> {};

TEST_P(ChildrenMargins, FollowTheSizeType) {
  const TMarginCase& c = GetParam();
  auto level = TTreeLevel::OfRecords({0});
  level->NRect = Array<TFloatRect>({{0, 0, 100, 20}});
  level->ChildrenMarginLeftSizeType = level->ChildrenMarginRightSizeType = c.Type;
  level->ChildrenMarginLeft = c.Left;
  level->ChildrenMarginRight = c.Right;
  EXPECT_EQ(level->ChildrenMargins(0), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ChildrenMargins, testing::ValuesIn(MarginCases),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(TreeLevel, CopyingIsRefused) {
  const auto level = TTreeLevel::OfRecords({1});
  // The copy is made inside the lambda so that its assertion is raised where AssertionReport can
  // pick it up.
  EXPECT_THAT(AssertionReport([&] { TTreeLevel copy(*level); }),
              HasSubstr("Copy constructor does not work, as we use Mutables"));
}

// Levels saved one after another into a stream that large arrays are shared with.
class TreeLevelStream : public lu_test::TableSetFixture {};

TEST_F(TreeLevelStream, RoundTripsThreeLevelsWithMappedArrays) {
  TTable* table = AddTestTable("Orders", lu_test::uids::A, 2048);
  lu_test::HandTree tree;
  // 2048 entries are enough for the loaded arrays to be file mapped, which is checked below.
  std::vector<int32_t> records(2048);
  std::iota(records.begin(), records.end(), 0);
  std::vector<int32_t> parents(2048);
  for (std::size_t i = 0; i < parents.size(); ++i) parents[i] = static_cast<int32_t>(i % 2);
  TTreeLevel& top = tree.Group(nullptr, {0});
  TTreeLevel& middle = tree.Group(nullptr, {0, RestValueIndex}, {0, 0});
  TTreeLevel& bottom = tree.Records(records, parents);
  top.NChildCount = Array<int32_t>({2});
  top.NFirstChild = Array<int32_t>({0});
  top.NRect = Array<TFloatRect>({{1, 2, 3, 4}});
  top.NAxisTransform = {{-1, 0}, {2.5, 0.5}};
  top.SavedChildrenMargins = {1, 2, 3, 4};
  middle.NChildCount = Array<int32_t>({1024, 1024});
  // Four special places and one real value: the last width, 5, belongs to value index 0.
  middle.AutoWidthPerValue = TValueIndexedMemoryMappedFileArray<float>(std::vector<float>{1, 2, 3, 4, 5});
  middle.MaxNegativeValue = 7.25;
  middle.ChildrenHidden = true;
  bottom.NUserSize = Array<double>(std::vector<double>(2048, 1.5));
  bottom.UserSizeCalculated = true;
  bottom.SelectedLeaves.SetSize(2048, 0);
  bottom.SelectedLeaves.SetBit(7, true);
  for (TTreeLevel* level : {&top, &middle, &bottom}) level->Table = table;

  TChunkedMemoryStream stream;
  for (TTreeLevel* level : {&top, &middle, &bottom}) level->tofromStream(lu_test::CurrentSave(), stream);
  // The duplicate is read from its start without a SetPosition. It and the stream are declared
  // before the loaded tree, so they are destroyed after the levels whose arrays were mapped while
  // reading.
  auto reader = stream.CreateReadOnlyDuplicate();
  lu_test::HandTree loaded;
  // A braced list is evaluated from left to right, so the levels are added from top to bottom, the
  // order in which they were saved.
  std::vector<TTreeLevel*> levels{&loaded.Group(nullptr, {}), &loaded.Group(nullptr, {}), &loaded.RecordsLevel()};
  for (TTreeLevel* level : levels) {
    level->Table = table;
    level->tofromStream(lu_test::CurrentLoad(), *reader);
  }
  // A level that read too much or too little would derail the one after it; ending exactly at the
  // size covers the last level too.
  EXPECT_EQ(reader->Position(), reader->GetSize());

  EXPECT_THAT(levels[0]->NChildCount, ElementsAre(2));
  EXPECT_EQ(levels[0]->NRect[0], (TFloatRect{1, 2, 3, 4}));
  EXPECT_EQ(levels[0]->NAxisTransform, top.NAxisTransform);
  EXPECT_EQ(levels[0]->SavedChildrenMargins, top.SavedChildrenMargins);
  EXPECT_THAT(levels[1]->NValueIndex, ElementsAre(0, RestValueIndex));
  EXPECT_THAT(levels[1]->AutoWidthPerValue, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(levels[1]->MaxNegativeValue, 7.25);
  EXPECT_TRUE(levels[1]->ChildrenHidden);
  EXPECT_EQ(levels[2]->LevelNodesCount, 2048);
  EXPECT_TRUE(levels[2]->NRecord.IsFileMapped());
  EXPECT_TRUE(std::equal(levels[2]->NRecord.begin(), levels[2]->NRecord.end(), bottom.NRecord.begin()));
  EXPECT_TRUE(std::equal(levels[2]->NParent.begin(), levels[2]->NParent.end(), bottom.NParent.begin()));
  EXPECT_TRUE(levels[2]->NUserSize.IsFileMapped());
  EXPECT_EQ(levels[2]->NUserSize[2047], 1.5);
  EXPECT_TRUE(levels[2]->UserSizeCalculated);
  // Bit 7 was set and its neighbour was not, which shows that the bits keep their places.
  EXPECT_TRUE(levels[2]->SelectedLeaves[7]);
  EXPECT_FALSE(levels[2]->SelectedLeaves[8]);
  // Links are the tree's to restore; the stream does not touch them.
  EXPECT_EQ(levels[2]->Up, levels[1]);
  EXPECT_EQ(levels[2]->LevelBitmap, nullptr);
}

TEST(TreeLevelBitmaps, AreNeverWritten) {
  auto level = TTreeLevel::OfRecords({0});
  TBitmap32 picture;
  level->LevelBitmap = &picture;
  TStringStream stream;
  EXPECT_THAT(AssertionReport([&] { level->tofromStream(lu_test::CurrentSave(), stream); }),
              HasSubstr("!LevelBitmap"));
  // The picture is a local declared after the level and so destroyed first; clearing the pointer
  // keeps the level from holding on to it.
  level->LevelBitmap = nullptr;
}

}  // namespace
}  // namespace DudizezAzevoz
