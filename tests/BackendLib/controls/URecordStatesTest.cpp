#include "controls/URecordStates.h"

#include "controls/UTableItemSelectedRecords.h"
#include "data/UTableJoin.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/SelectingControl.h"
#include "fixtures/data/JoinTesting.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "model/UDependencyCallback.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::AddSelectingControl;
using lu_test::AssertionLine;
using lu_test::TSelectingControl;
using testing::ElementsAre;
using testing::HasSubstr;
using States = std::vector<TRecordState>;

States Elements(const TRecordStates& states) { return {states.begin(), states.end()}; }
TRecordStates StatesOf(States states) { return TRecordStates(std::move(states)); }

// The rules by which states combine, each row one edge case of the merge.
TEST(RecordStatesMerge, CombinesAsTheRulesSay) {
  struct Row {
    const char* Name;
    States Target;
    States Source;
    TRecordState Default;
    States Expected;
  };
  const Row rows[] = {
      {"unknown target states take the source's", {2, 2, 2}, {0, 4, 2}, 2, {0, 4, 2}},
      {"exclusions 4 and 8 give 12", {4}, {8}, 2, {12}},
      {"a passing target meets an exclusion", {0}, {4}, 2, {4}},
      {"two passing states pass", {0}, {0}, 2, {0}},
      {"a source without state adds the default", {4, 0}, {2, 2}, 8, {12, 8}},
      {"a default of 2 adds nothing", {4, 0}, {2, 2}, 2, {4, 0}},
      {"an empty target with default 2 keeps the source's 2 states", {}, {0, 2, 4}, 2, {0, 2, 4}},
      {"an empty target takes the default for the source's 2 states", {}, {0, 2, 4}, 8, {0, 8, 4}},
      {"two empty arrays stay empty", {}, {}, 8, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TRecordStates target = StatesOf(row.Target);
    MergeRecordStates(target, StatesOf(row.Source), row.Default);
    EXPECT_EQ(Elements(target), row.Expected);
  }
}

TEST(RecordStatesMerge, RefusesArraysOfOtherSizes) {
  TRecordStates target = StatesOf({0, 4});
  EXPECT_THAT(AssertionLine([&] { MergeRecordStates(target, StatesOf({0}), 2); }),
              HasSubstr("Target->size() == Source.size()"));
}

// The combination of the joined records of one record, each row one edge case.
TEST(RecordStatesOutOfJoin, OneRecordCombinesItsJoinedRecords) {
  struct Row {
    const char* Name;
    std::vector<int32_t> Map;
    States Joined;
    uint64_t TargetCount;
    TRecordState Default;
    States Expected;
  };
  const Row rows[] = {
      {"one passing join record passes", {0, 0}, {0, 4}, 1, 2, {0}},
      {"a passing record after an excluding one passes", {0, 0}, {4, 0}, 1, 2, {0}},
      {"excluding flags 4 and 8 give 12", {0, 0}, {4, 8}, 1, 2, {12}},
      {"states 4 and 2 give 6", {0, 0}, {4, 2}, 1, 2, {6}},
      {"a record without join records keeps the default", {0}, {4}, 2, 2, {4, 2}},
      {"an excluding default yields to a passing join record", {0}, {0}, 2, 8, {0, 8}},
      {"join records without a partner are skipped", {-1, 1}, {4, 0}, 2, 2, {2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    States target(row.TargetCount, row.Default);
    record_states::OutOfJoin(row.Map, row.Joined.data(), target.data(), target.size());
    EXPECT_EQ(target, row.Expected);
  }
}

// Long scrambled maps, so that the passes run their fetch-ahead loops and the ends after them: every
// state is what the plain rule gives for its record.
TEST(RecordStatesOverJoin, LongScrambledMapsGiveEveryRecordItsState) {
  constexpr int32_t Records = 1000;
  States source(Records);
  for (int32_t r = 0; r < Records; ++r) source[static_cast<size_t>(r)] = static_cast<TRecordState>(r % 3 == 0 ? 0 : 4 << (r % 4));
  for (const size_t length : {size_t{5}, size_t{33}, size_t{4001}}) {
    SCOPED_TRACE(length);
    std::vector<int32_t> map(length);
    for (size_t j = 0; j < length; ++j)
      map[j] = j % 13 == 12 ? -1 : static_cast<int32_t>((j * 7919 + 11) % (Records + 50));
    States joined(length);
    States expectedJoined(length);
    for (size_t j = 0; j < length; ++j) {
      map[j] = map[j] >= Records ? -1 : map[j];
      expectedJoined[j] = map[j] < 0 ? 8 : source[static_cast<size_t>(map[j])];
    }
    record_states::IntoJoin(map, source.data(), 8, joined.data());
    EXPECT_EQ(joined, expectedJoined);

    States target(Records, 2);
    States expected(Records, 2);
    for (size_t j = 0; j < length; ++j) {
      if (map[j] < 0) continue;
      TRecordState& h = expected[static_cast<size_t>(map[j])];
      const TRecordState v = joined[j];
      h = h == 2 ? v : (h != 0 && v != 0 ? static_cast<TRecordState>(h | v) : TRecordState{0});
    }
    record_states::OutOfJoin(map, joined.data(), target.data(), target.size());
    EXPECT_EQ(target, expected);
  }
}

// A map that names each of its records once, in runs of consecutive records broken by swapped pairs
// and a reversed block, long enough for the pass's eight-record steps and the end after them: with
// and without target, and in place, every state and the passing count are what the plain rule gives
// (the carry with OutOfJoin from unknown states, then Merge or, without target, 2 replaced by the default).
TEST(RecordStatesOverJoin, ARecordNamedOnceTakesItsJoinedRecordsStateMerged) {
  constexpr int32_t Records = 1003;
  std::vector<int32_t> map(Records);
  for (int32_t j = 0; j < Records; ++j) map[static_cast<size_t>(j)] = j;
  for (size_t j = 30; j + 1 < map.size(); j += 97) std::swap(map[j], map[j + 1]);
  std::reverse(map.begin() + 500, map.begin() + 540);
  States joined(Records);
  States target(Records);
  for (size_t j = 0; j < joined.size(); ++j) {
    joined[j] = static_cast<TRecordState>(j % 5 == 0 ? 2 : (j % 3 == 0 ? 0 : 4));
    target[j] = static_cast<TRecordState>(j % 7 == 0 ? 2 : (j % 2 == 0 ? 0 : 8));
  }
  States carried(Records, 2);
  record_states::OutOfJoin(map, joined.data(), carried.data(), carried.size());
  for (const TRecordState fill : {TRecordState{2}, TRecordState{32}}) {
    SCOPED_TRACE(fill);
    const auto passes = [](const States& states) {
      return static_cast<uint64_t>(std::count(states.begin(), states.end(), TRecordState{0}));
    };
    States expected = carried;
    std::replace(expected.begin(), expected.end(), TRecordState{2}, fill);
    States out(Records, 1);
    EXPECT_EQ(record_states::OutOfJoinOnce(map, joined.data(), nullptr, Records, fill, out.data()), passes(expected));
    EXPECT_EQ(out, expected);

    States merged(Records);
    record_states::Merge(target.data(), carried.data(), Records, fill, merged.data());
    out.assign(Records, 1);
    EXPECT_EQ(record_states::OutOfJoinOnce(map, joined.data(), target.data(), Records, fill, out.data()),
              passes(merged));
    EXPECT_EQ(out, merged);
    States inPlace = target;
    record_states::OutOfJoinOnce(map, joined.data(), inPlace.data(), Records, fill, inPlace.data());
    EXPECT_EQ(inPlace, merged);
  }
}

TEST(RecordStatesFromMarks, MarkedRecordsPassTheOthersTakeTheFlag) {
  std::vector<bool_t> marks(1003);
  for (size_t r = 0; r < marks.size(); ++r) marks[r] = static_cast<bool_t>(r % 3 == 0 ? 0 : (r % 5 == 0 ? 7 : 1));
  States out(marks.size(), 1);
  record_states::FromMarks(marks, 0x4000, out.data());
  for (size_t r = 0; r < marks.size(); ++r) ASSERT_EQ(out[r], marks[r] != 0 ? 0 : 0x4000) << "record " << r;
}

// Large arrays of one value are shared by every request of their size and value; zeros read as
// zeros without being written, and a change goes to a copy that leaves the shared array as it was.
TEST(RecordStatesFilled, AreSharedAndAChangeGoesToACopy) {
  const uint64_t n = (uint64_t{4} << 20) + 3;
  for (const TRecordState value : {TRecordState{0}, TRecordState{2}}) {
    SCOPED_TRACE(value);
    TRecordStates filled = SharedFilledArray<TRecordState>(n, value);
    const TRecordStates again = SharedFilledArray<TRecordState>(n, value);
    ASSERT_EQ(filled.size(), n);
    EXPECT_EQ(again.data(), filled.data());
    EXPECT_EQ(std::count(filled.begin(), filled.end(), value), static_cast<std::ptrdiff_t>(n));
    TRecordState* written = WritableInPlace(filled);
    EXPECT_NE(written, again.data());
    written[0] = 4;
    written[n - 1] = 4;
    EXPECT_EQ(std::count(again.begin(), again.end(), value), static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(std::count(filled.begin(), filled.end(), value), static_cast<std::ptrdiff_t>(n - 2));
    EXPECT_EQ(SharedFilledArray<TRecordState>(n, value).data(), again.data());
  }
  const TRecordStates few = SharedFilledArray<TRecordState>(16, 0);
  EXPECT_FALSE(few.IsFileMapped());
  EXPECT_EQ(std::count(few.begin(), few.end(), 0), 16);
}

// A large room given back when its last array lets go serves the next array of its size; another
// size gets a room of its own.
TEST(RecordStatesUnfilled, ARoomGivenBackServesTheNextArrayOfItsSize) {
  const uint64_t n = MinUnfilledArrayBytes + 24;
  TRecordState* room = nullptr;
  { TRecordStates released = UnfilledArray(n, room); }
  TRecordState* other = nullptr;
  const TRecordStates larger = UnfilledArray(n + 1, other);
  EXPECT_NE(other, room);
  TRecordState* again = nullptr;
  const TRecordStates reused = UnfilledArray(n, again);
  EXPECT_EQ(again, room);
}

// A large array for the caller to write is room of its own, written in place until a copy shares it;
// then the first write goes to a private copy and the copy keeps its states. A small one is a vector.
TEST(RecordStatesUnfilled, HeldAloneItIsWrittenInPlaceSharedItIsCopied) {
  TRecordState* small = nullptr;
  TRecordStates few = UnfilledArray(uint64_t{16}, small);
  EXPECT_FALSE(few.IsFileMapped());
  EXPECT_EQ(small, few.data());

  const uint64_t n = MinUnfilledArrayBytes;
  TRecordState* room = nullptr;
  TRecordStates states = UnfilledArray(n, room);
  ASSERT_TRUE(states.IsFileMapped());
  for (uint64_t r = 0; r < n; ++r) room[r] = static_cast<TRecordState>(r % 2 == 0 ? 0 : 4);
  EXPECT_EQ(WritableInPlace(states), room);

  const TRecordStates copy = states;
  EXPECT_EQ(copy.data(), room);
  TRecordState* written = WritableInPlace(states);
  EXPECT_NE(written, room);
  written[0] = 8;
  EXPECT_EQ(copy[0], 0);
  EXPECT_EQ(states[0], 8);
  EXPECT_EQ(states[1], 4);

  // Merging into room held alone writes it in place, with the rules' result.
  TRecordState* target = nullptr;
  TRecordStates merged = UnfilledArray(n, target);
  for (uint64_t r = 0; r < n; ++r) target[r] = static_cast<TRecordState>(r % 3 == 0 ? 2 : 4);
  MergeRecordStates(merged, copy, 2);
  EXPECT_EQ(merged.data(), target);
  EXPECT_EQ(merged[0], 0);
  EXPECT_EQ(merged[1], 4);
  EXPECT_EQ(merged[3], 4);
  EXPECT_EQ(merged[4], 4);
}

// Cases 1, 2, 3, NULL, 5; events of cases 1, 1, 3, NULL, 7, 2; a control on the cases' amounts.
class RecordStates : public lu_test::KivTableFixture {
 protected:
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  std::set<TUID> Reported;
  TDependencyCallback Deps{[this](TUID uid) { Reported.insert(uid); }};
  std::filesystem::path Folder;

  void SetUp() override {
    KivTableFixture::SetUp();
    App.DeveloperSession = true;
    Cases = AddKivTable("Cases", {{"CaseId", adtInteger, {"1", "2", "3", "", "5"}},
                                  {"Amount", adtInteger, {"20", "", "10", "x", "20"}}});
    Events = AddKivTable("Events", {{"EventCase", adtInteger, {"1", "1", "3", "", "7", "2"}}});
    Folder = std::filesystem::temp_directory_path() /
             ("lumora-states-" + std::to_string(getpid()) + "-" +
              testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(Folder);
    KivTableFixture::TearDown();
  }

  TTableJoin* Join(const std::string& text) {
    TTableJoin* join = lu_test::AddCompiledJoin(DataSet, text, "Joined");
    join->DeInitialize(doAttributes, "test");
    lu_test::CapturedStderr([&] { join->Initialize(); });
    return join;
  }
  static TUID PathOf(const TTableJoin& join, const TTable* table) {
    for (const TTableLookupPathEntry& entry : join.Lookup().Entries) {
      if (entry.LeftOffset == 0 && entry.TableName.UID == table->UID()) return entry.PathId;
    }
    return {};
  }
  static std::vector<int32_t> MapOf(const TTableJoin& join, const TTable* table) {
    const TJoinPathOriginal* original = join.GetPathOriginal(PathOf(join, table));
    return original == nullptr ? std::vector<int32_t>() : std::vector<int32_t>(original->Map.begin(), original->Map.end());
  }
};

TEST_F(RecordStates, FromValueIndexesFollowTheSelection) {
  // Amount 20, empty, 10, error, 20: value indexes 1, -2, 0, -3, 1.
  TSelectingControl* control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    States Expected;
  };
  const Row rows[] = {
      {"20 selected", {false, true}, {0, 2, 4, 2, 0}},
      {"10 selected", {true, false}, {4, 2, 0, 2, 4}},
      {"nothing selected", {}, {4, 2, 4, 2, 4}},
      {"everything selected", {true, true}, {0, 2, 0, 2, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    control->SelectOnly(row.Selected);
    Reported.clear();
    EXPECT_EQ(Elements(RecordStatesFromValueIndexes(*control, 4, Deps)), row.Expected);
    EXPECT_TRUE(Reported.contains(control->Attribute->UID()));
  }
}

// Two selections of the test's control kind are two outputs: a stored output never stands for another.
TEST_F(RecordStates, TwoSelectionsGiveTwoOutputHashes) {
  TSelectingControl* control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  auto* companion = static_cast<TTableItem*>(control->Companion);
  EXPECT_FALSE(companion->HasDeterministicOutputHash());
  control->SelectOnly({true, false});
  companion->EnsureInitialized();
  const luhash_t first = companion->OutputHash();
  control->SelectOnly({false, true});
  companion->EnsureInitialized();
  EXPECT_NE(companion->OutputHash(), first);
  control->SelectOnly({true, false});
  companion->EnsureInitialized();
  EXPECT_EQ(companion->OutputHash(), first);
}

TEST_F(RecordStates, AControlWithoutFilterAttributeKnowsNothing) {
  TSelectingControl* control = AddSelectingControl(*Cases, "None", nullptr);
  EXPECT_EQ(Elements(RecordStatesFromValueIndexes(*control, 4, Deps)), States(5, 2));
  EXPECT_TRUE(Reported.empty());
}

TEST_F(RecordStates, FromSelectedRecords) {
  const TMemoryMappedFileArray<bool_t> selected(std::vector<bool_t>{1, 0, 0, 1});
  EXPECT_EQ(Elements(RecordStatesFromSelectedRecords(selected, 8)), (States{0, 8, 8, 0}));
}

// One case to many events, in both directions, and the events' side with records that have no event.
// By records the states come from the control's selected records: a record whose value is empty or
// an error is not selected and so excluded, where by value indexes it has no state.
TEST_F(RecordStates, ForAControlByValueIndexesOrBySelectedRecords) {
  TSelectingControl* control = AddSelectingControl(*Cases, "Amounts", AttributeOf(Cases, "Amount"));
  struct Row {
    const char* Name;
    std::vector<bool> Selected;
    bool ByRecords;
    States Expected;
  };
  const Row rows[] = {
      {"20 by value indexes", {false, true}, false, {0, 2, 4, 2, 0}},
      {"20 by records", {false, true}, true, {0, 4, 4, 4, 0}},
      {"10 by records", {true, false}, true, {4, 4, 0, 4, 4}},
      {"nothing by records", {}, true, States(5, 4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    control->SelectOnly(row.Selected);
    Reported.clear();
    EXPECT_EQ(Elements(RecordStatesForControl(4, *control, row.ByRecords, Deps)), row.Expected);
    if (row.ByRecords) {
      EXPECT_TRUE(Reported.contains(control->GetSelectedRecords(NoDependencyTracking)->UID()));
    }
  }
}

// A run of value indexes, its ends and the negative indexes, short and long enough for the pass's
// blocks and its tail.
TEST(RecordStatesFromValueRange, KeepsTheRunAndTheNegativesWhenAsked) {
  const std::vector<int32_t> values{-3, -1, 0, 2, 4, 5, 7};
  struct Row {
    const char* Name;
    int32_t First;
    int32_t End;
    bool Negative;
    States Expected;
  };
  const Row rows[] = {
      {"inner run", 2, 5, false, {8, 8, 8, 0, 0, 8, 8}},
      {"inner run and negatives", 2, 5, true, {0, 0, 8, 0, 0, 8, 8}},
      {"empty run", 3, 3, false, States(7, 8)},
      {"end before first", 5, 2, false, States(7, 8)},
      {"every value", 0, 8, false, {8, 8, 0, 0, 0, 0, 0}},
      {"up to the largest index", 5, INT32_MAX, false, {8, 8, 8, 8, 8, 0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    States out(values.size(), 1);
    record_states::FromValueRange(values, row.First, row.End, row.Negative, 8, out.data());
    EXPECT_EQ(out, row.Expected);
  }
  std::vector<int32_t> many(1003);
  for (size_t r = 0; r < many.size(); ++r) many[r] = static_cast<int32_t>((r * 7) % 13) - 3;
  States out(many.size(), 1);
  record_states::FromValueRange(many, 1, 6, true, 0x4000, out.data());
  for (size_t r = 0; r < many.size(); ++r) {
    const bool kept = many[r] < 0 || (many[r] >= 1 && many[r] < 6);
    ASSERT_EQ(out[r], kept ? 0 : 0x4000) << "record " << r;
  }
}

// Without a filter attribute the control keeps every record.
TEST_F(RecordStates, ByRecordsAControlWithoutFilterAttributeKeepsAll) {
  TSelectingControl* control = AddSelectingControl(*Cases, "None", nullptr);
  EXPECT_EQ(Elements(RecordStatesForControl(8, *control, true, Deps)), States(5, 0));
}

TEST_F(RecordStates, MapOverALeftJoinBothWays) {
  TTableJoin* join = Join("Cases leftjoin Events on CaseId = EventCase");
  ASSERT_EQ(join->DataCount(), 6);
  const std::vector<int32_t> cases = MapOf(*join, Cases);
  const std::vector<int32_t> events = MapOf(*join, Events);
  ASSERT_EQ(cases.size(), 6u);

  // Into the join: each joined record takes its case's state; a joined record without event the default.
  const States caseStates{0, 4, 8, 2, 16};
  const States joined = Elements(MapRecordStatesOverJoin(StatesOf(caseStates), *Cases, *join, PathOf(*join, Cases), 32));
  ASSERT_EQ(joined.size(), 6u);
  for (size_t j = 0; j < joined.size(); ++j) EXPECT_EQ(joined[j], caseStates[static_cast<size_t>(cases[j])]) << j;
  const States eventStates{0, 4, 8, 2, 16, 64};
  const States joinedEvents =
      Elements(MapRecordStatesOverJoin(StatesOf(eventStates), *Events, *join, PathOf(*join, Events), 32));
  for (size_t j = 0; j < joinedEvents.size(); ++j) {
    EXPECT_EQ(joinedEvents[j], events[j] < 0 ? 32 : eventStates[static_cast<size_t>(events[j])]) << j;
  }

  // Out of the join: case 1 has two joined records; one passing makes it pass, two exclusions combine.
  States back(6, 2);
  size_t first = 0, second = 0;
  for (size_t j = 0, seen = 0; j < cases.size(); ++j) {
    if (cases[j] != 0) continue;
    (seen++ == 0 ? first : second) = j;
  }
  back[first] = 4;
  back[second] = 0;
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(back), *join, *Cases, PathOf(*join, Cases), 2))[0], 0);
  back[second] = 8;
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(back), *join, *Cases, PathOf(*join, Cases), 2))[0], 12);
  // Events 3 (case NULL) and 4 (case 7) have no joined record: they keep the default.
  const States toEvents = Elements(MapRecordStatesOverJoin(StatesOf(States(6, 0)), *join, *Events, PathOf(*join, Events), 16));
  EXPECT_THAT(toEvents, ElementsAre(0, 0, 0, 16, 16, 0));
}

// Steps to cases 1, 2, 3 and 5 in runs, a few without case (the join puts them last) or with case 7:
// out of "Steps leftjoin Cases" every step is named once, so the carry and the merge run as one pass,
// which must give what the two steps give, for every kind of target, and count its passing states.
TEST_F(RecordStates, MergingOverAJoinThatNamesEachRecordOnceAgreesWithTheTwoSteps) {
  std::vector<std::string> keys;
  for (int32_t r = 0; r < 60; ++r) keys.push_back(r % 17 == 5 ? "" : (r % 13 == 4 ? "7" : std::to_string(r / 15 + 1)));
  for (std::string& key : keys) key = key == "4" ? "5" : key;
  TTable* steps = AddKivTable("Steps", {{"StepCase", adtInteger, keys}});
  TTableJoin* join = Join("Steps leftjoin Cases on StepCase = CaseId");
  const TUID path = PathOf(*join, steps);
  const TJoinPathOriginal* original = join->GetPathOriginal(path);
  ASSERT_NE(original, nullptr);
  ASSERT_FALSE(original->MappingIsIdentity);
  ASSERT_TRUE(original->ReverseMapsAllRecords);
  ASSERT_EQ(join->DataCount(), steps->DataCount());

  States joined(static_cast<size_t>(join->DataCount()));
  for (size_t j = 0; j < joined.size(); ++j) joined[j] = static_cast<TRecordState>(j % 4 == 0 ? 2 : (j % 3 == 0 ? 0 : 16));
  States targetStates(static_cast<size_t>(steps->DataCount()));
  for (size_t r = 0; r < targetStates.size(); ++r) targetStates[r] = static_cast<TRecordState>(r % 5 == 0 ? 2 : (r % 2 == 0 ? 0 : 8));
  struct Row {
    const char* Name;
    bool Empty;
    bool Shared;
    TRecordState Default;
  };
  const Row rows[] = {
      {"no target, default 2", true, false, 2},
      {"no target, default 32", true, false, 32},
      {"a target of its own", false, false, 32},
      {"a shared target", false, true, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const auto targetOf = [&] {
      TRecordStates target = row.Empty ? TRecordStates() : StatesOf(targetStates);
      if (row.Shared) target.MakeShared();
      return target;
    };
    TRecordStates twoSteps = targetOf();
    MergeRecordStates(twoSteps, MapRecordStatesOverJoin(StatesOf(joined), *join, *steps, path, 2), row.Default);
    TRecordStates onePass = targetOf();
    const TRecordStates keptCopy = onePass;
    int64_t passing = -1;
    MergeRecordStatesOverJoin(onePass, StatesOf(joined), *join, *steps, path, row.Default, &passing);
    EXPECT_EQ(Elements(onePass), Elements(twoSteps));
    EXPECT_EQ(passing, std::count(twoSteps.begin(), twoSteps.end(), TRecordState{0}));
    EXPECT_EQ(Elements(keptCopy), row.Empty ? States() : targetStates);
  }
  // Into the join there is no such pass: the two steps, and no count.
  TRecordStates into;
  int64_t passing = 0;
  MergeRecordStatesOverJoin(into, StatesOf(targetStates), *steps, *join, path, 2, &passing);
  EXPECT_EQ(Elements(into), Elements(MapRecordStatesOverJoin(StatesOf(targetStates), *steps, *join, path, 2)));
  EXPECT_EQ(passing, -1);
}

TEST_F(RecordStates, AOneToOnePathCopies) {
  TTableJoin* join = Join("Cases where true");
  ASSERT_EQ(join->DataCount(), 5);
  ASSERT_TRUE(join->GetPathOriginal(PathOf(*join, Cases))->MappingIsIdentity);
  const States states{0, 4, 2, 8, 0};
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(states), *Cases, *join, PathOf(*join, Cases), 16)), states);
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(states), *join, *Cases, PathOf(*join, Cases), 16)), states);
}

TEST_F(RecordStates, TablesThePathDoesNotRelateKnowNothing) {
  TTableJoin* join = Join("Cases leftjoin Events on CaseId = EventCase");
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(States(5, 0)), *Cases, *Events, PathOf(*join, Cases), 16)),
            States(6, 2));
  EXPECT_EQ(Elements(MapRecordStatesOverJoin(StatesOf(States(5, 0)), *Cases, *join, TUID(9, 9), 16)), States(6, 2));
}

TEST_F(RecordStates, MappingChecksSizesAndTables) {
  TTableJoin* join = Join("Cases leftjoin Events on CaseId = EventCase");
  struct Row {
    const char* Name;
    const TTable* From;
    const TTable* To;
    uint64_t Count;
    const char* Expected;
  };
  const Row rows[] = {
      {"states of another size", Cases, join, 4, "values.size() == from->DataCount()"},
      {"into the join from a table the path does not start at", Events, join, 6, "original->Table == from"},
      {"out of the join to a table the path does not end at", join, Events, 6, "original->Table == to"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_THAT(AssertionLine([&] {
                  MapRecordStatesOverJoin(StatesOf(States(row.Count, 0)), *row.From, *row.To, PathOf(*join, Cases), 2);
                }),
                HasSubstr(row.Expected));
  }
}

// States in a mapped file are copied before the first write, once; the file stays as it was.
TEST_F(RecordStates, MergingIntoMappedStatesLeavesTheFile) {
  const std::string path = (Folder / "states").string();
  States values(4096, 2);
  values[7] = 4;
  TRecordStates target = lu_test::MappedFromFile(values, path);
  ASSERT_TRUE(target.IsFileMapped());
  States source(4096, 0);
  source[7] = 8;
  source[8] = 16;
  MergeRecordStates(target, StatesOf(source), 2);
  EXPECT_FALSE(target.IsFileMapped());
  EXPECT_EQ(target[7], 12);
  EXPECT_EQ(target[8], 16);
  EXPECT_EQ(target[9], 0);
  EXPECT_EQ(lu_test::ElementsInFile<TRecordState>(path), values);

  // An empty target shares a mapped source and copies it only to replace its unknown states.
  TRecordStates shared = lu_test::MappedFromFile(values, path + "2");
  TRecordStates empty;
  MergeRecordStates(empty, shared, 2);
  EXPECT_TRUE(empty.IsFileMapped());
  TRecordStates replaced;
  MergeRecordStates(replaced, shared, 32);
  EXPECT_FALSE(replaced.IsFileMapped());
  EXPECT_EQ(replaced[0], 32);
  EXPECT_EQ(replaced[7], 4);
  EXPECT_EQ(lu_test::ElementsInFile<TRecordState>(path + "2"), values);
}

}  // namespace
}  // namespace DudizezAzevoz
