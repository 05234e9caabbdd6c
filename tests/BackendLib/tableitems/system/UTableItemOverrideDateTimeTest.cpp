/*
 * Checks the application's override date-time item: what it outputs, when a new moment makes it
 * and its readers lose their initialized state, and what its input hash is built from. Moments
 * arrive on two paths, through the application's setter, which refuses non-finite values, or
 * straight through the item's setInput, which takes even NaN. Each test gets a fresh world, so no
 * moment is set until the test sets one.
 */
#include "tableitems/system/UTableItemOverrideDateTime.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "storage/UInitializeError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::CacheRoundTrip;
using lu_test::Quietly;
using lu_test::TByteLayout;
using lu_test::TSystemItemWorld;
using testing::HasSubstr;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

struct OverrideDateTime : testing::Test {
  TSystemItemWorld World;
  TTableItemOverrideDateTime* Item() { return World.App.GetTableItemOverrideDateTime(NoDependencyTracking); }
};

TEST_F(OverrideDateTime, TheOutputIsTheMomentSet) {
  World.App.SetOverrideDateTime(45000.25);
  auto* output = static_cast<TTableItemOverrideDateTime::TOutput*>(Item()->InitializedOutput());
  EXPECT_EQ(output->Moment.Val(), 45000.25);
  EXPECT_EQ(CacheRoundTrip(*output)->Moment.Val(), 45000.25);
}

TEST_F(OverrideDateTime, InitializingWithoutAMomentFailsTheItemAsABrokenInvariant) {
  EXPECT_FALSE(Item()->Input().has_value());
  EXPECT_THAT(ErrorText<InitializeError>([&] { Quietly([&] { Item()->InitializedOutput(); }); }),
              HasSubstr("OverrideDateTime must always be set when initializing (i.e. when loading data)"));
}

TEST_F(OverrideDateTime, OnlyADifferentMomentDeInitializesTheItem) {
  const struct {
    const char* name;
    double first;
    double second;
    bool change;
  } rows[] = {
      {"SameMoment", 45000.5, 45000.5, false},
      {"NegativeZeroAfterZero", 0.0, -0.0, false},
      {"OtherMoment", 45000.5, 45001.5, true},
      {"NaNAgain", NaN, NaN, true},
  };
  // All rows share one item, so each row first sets and initializes its own starting moment. The
  // change test is by value: 0.0 equals -0.0 and keeps the item initialized, while NaN differs
  // even from itself and drops it.
  for (const auto& row : rows) {
    Item()->setInput(row.first);
    Item()->EnsureInitialized();
    Item()->setInput(row.second);
    EXPECT_EQ(Item()->Initialized(), !row.change) << row.name;
  }
}

TEST_F(OverrideDateTime, NonFiniteMomentsAreRefusedAndChangeNothing) {
  World.App.SetOverrideDateTime(45000.5);
  Item()->EnsureInitialized();
  // The refusal must come before the item is touched, so the earlier 45000.5 and the initialized
  // state both survive each attempt.
  for (const double moment : {NaN, Infinity, -Infinity}) {
    EXPECT_EQ(ErrorText<lu::exception>([&] { World.App.SetOverrideDateTime(moment); }), "Invalid override date-time.")
        << moment;
    EXPECT_TRUE(Item()->Initialized()) << moment;
    EXPECT_EQ(Item()->Input()->Val(), 45000.5) << moment;
  }
}

TEST_F(OverrideDateTime, ANewMomentDeInitializesTheItemsThatReadIt) {
  World.App.SetOverrideDateTime(45000.5);
  auto* reader = World.AddReader("Reader", Item()->UID());
  auto* other = World.Add("Other", {});
  reader->EnsureInitialized();
  other->EnsureInitialized();
  EXPECT_EQ(reader->Dependencies(), std::set<TUID>{Item()->UID()});
  // Setting an equal moment must not reach the reader, or every repeated call would force a
  // recomputation.
  World.App.SetOverrideDateTime(45000.5);
  EXPECT_TRUE(reader->Initialized());
  World.App.SetOverrideDateTime(45001.5);
  EXPECT_FALSE(reader->Initialized());
  EXPECT_TRUE(other->Initialized());
}

TEST_F(OverrideDateTime, TheInputHashFollowsTheLayout) {
  Item()->setInput(1.0);
  Item()->EnsureInitialized();
  // FNV-1a of the bytes 00 00 00 00 00 00 F0 3F.
  const luhash_t expected =
      TByteLayout().Hash(World.BaseInputHash()).Word(1).Word(1).Word(0xaab1693229ba1db8ULL).Word(1).Digest();
  EXPECT_EQ(Item()->InputHash(), expected);
}

TEST_F(OverrideDateTime, BothZerosGiveOneInputHash) {
  Item()->setInput(0.0);
  Item()->EnsureInitialized();
  const luhash_t zero = Item()->InputHash();
  // The step through 1.0 is needed: -0.0 set directly after 0.0 counts as no change, so the old
  // hash would simply still be there and the comparison would prove nothing.
  Item()->setInput(1.0);
  Item()->EnsureInitialized();
  EXPECT_NE(Item()->InputHash(), zero);
  Item()->setInput(-0.0);
  Item()->EnsureInitialized();
  EXPECT_EQ(Item()->InputHash(), zero);
}

}  // namespace
}  // namespace DudizezAzevoz
