/*
 * Checks that a record collects the identifiers TUID::CreateUnique makes on the record's own
 * thread while the record lives. Records can be nested, and a pause keeps draws out of the inner
 * and the outer record alike. The tests seed the generator first, since it refuses to draw
 * unseeded, and compare what was recorded with what was drawn.
 */
#include "uid/UUIDDrawRecord.h"

#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

TEST(TUIDDrawRecord, CollectsTheDrawsOfItsLifeInOrder) {
  SetUUIDSeed(FixedUUIDSeed());
  const TUID before = TUID::CreateUnique();
  std::vector<TUID> drawn;
  std::vector<TUID> recorded;
  {
    TUIDDrawRecord record;
    for (int i = 0; i < 3; ++i) drawn.push_back(TUID::CreateUnique());
    // The result is copied out inside the scope, because the record is gone when the comparisons
    // run.
    recorded = record.Drawn();
  }
  const TUID after = TUID::CreateUnique();
  EXPECT_EQ(recorded, drawn);
  EXPECT_THAT(recorded, testing::Not(testing::Contains(before)));
  EXPECT_THAT(recorded, testing::Not(testing::Contains(after)));
}

// The draws a record stands for are those of the generator: drawing as many again from the same state
// gives the same identifiers at the same places.
TEST(TUIDDrawRecord, RecordsTheGeneratorsOwnSequence) {
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<TUID> recorded;
  {
    TUIDDrawRecord record;
    for (int i = 0; i < 4; ++i) TUID::CreateUnique();
    recorded = record.Drawn();
  }
  SetUUIDSeed(FixedUUIDSeed());
  // Seeding again restarts the sequence, so the comparison would fail if recording itself used up
  // a draw.
  for (const TUID& uid : recorded) EXPECT_EQ(TUID::CreateUnique(), uid);
}

// Five identifiers are drawn: the outer record gets three of them, the inner record one, and the
// two drawn during a pause go to neither.
TEST(TUIDDrawRecord, APauseAndAnInnerRecord) {
  SetUUIDSeed(FixedUUIDSeed());
  TUIDDrawRecord outer;
  const TUID first = TUID::CreateUnique();
  {
    const TUIDDrawRecord::TPause pause;
    TUID::CreateUnique();
  }
  TUID inOuterAndInner;
  {
    TUIDDrawRecord inner;
    inOuterAndInner = TUID::CreateUnique();
    {
      const TUIDDrawRecord::TPause pause;
      TUID::CreateUnique();
    }
    EXPECT_THAT(inner.Drawn(), ElementsAre(inOuterAndInner));
  }
  const TUID last = TUID::CreateUnique();
  EXPECT_THAT(outer.Drawn(), ElementsAre(first, inOuterAndInner, last));
}

// A record or a pause left by an exception gives this thread's draws back to the record around it.
TEST(TUIDDrawRecord, AnExceptionLeavesTheOuterRecordInPlace) {
  SetUUIDSeed(FixedUUIDSeed());
  TUIDDrawRecord outer;
  const auto thrown = [](bool pause) {
    const TUIDDrawRecord inner;
    // Declared after the inner record, so unwinding ends the pause before the record, in the
    // reverse order of their creation.
    std::optional<TUIDDrawRecord::TPause> paused;
    if (pause) paused.emplace();
    TUID::CreateUnique();
    throw std::runtime_error("left");
  };
  EXPECT_THROW(thrown(false), std::runtime_error);
  EXPECT_THROW(thrown(true), std::runtime_error);
  const TUID after = TUID::CreateUnique();
  // The first throw leaves one draw in the outer record, the second draws under a pause and adds
  // none, and the draw after them is the second entry.
  ASSERT_EQ(outer.Drawn().size(), 2u);
  EXPECT_EQ(outer.Drawn().back(), after);
}

TEST(TUIDDrawRecord, AnotherThreadsDrawsAreNotRecorded) {
  SetUUIDSeed(FixedUUIDSeed());
  TUIDDrawRecord record;
  std::thread other([] {
    for (int i = 0; i < 5; ++i) TUID::CreateUnique();
  });
  // The join makes sure that all five draws have happened before the record is read.
  other.join();
  EXPECT_THAT(record.Drawn(), IsEmpty());
}

}  // namespace
}  // namespace DudizezAzevoz
