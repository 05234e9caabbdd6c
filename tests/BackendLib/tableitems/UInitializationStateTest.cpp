/*
 * Tests the record of how far an item's computation has come: its flags, three hashes and
 * dependencies. All three hashes make a state partially initialized, and data on top of them makes
 * it initialized. Data without the hashes is tolerated only while the initializing flag is set;
 * afterwards UpdateInitialized asserts. The tests therefore raise that flag before they take a
 * hash away.
 */
#include "tableitems/UInitializationState.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace DudizezAzevoz {
namespace {

using testing::EndsWith;

// A hash that counts as set, for tests where only its presence matters.
const luhash_t H{1, 2};

TEST(InitializationState, InitializedMeansDataAndAllThreeHashes) {
  TInitializationState state;
  EXPECT_FALSE(state.Initialized());
  EXPECT_FALSE(state.PartiallyInitialized());
  state.SetInputHash(H);
  state.SetSettingsHash(H);
  EXPECT_FALSE(state.PartiallyInitialized());
  state.SetOutputHash(H);
  EXPECT_TRUE(state.PartiallyInitialized());
  EXPECT_FALSE(state.Initialized());
  state.SetHasData(true);
  EXPECT_TRUE(state.Initialized());
  EXPECT_EQ(state.InputHash(), H);

  // Hashes are set one after the other only while initializing; data without them is broken.
  state.SetInitializing(true);
  // A default-constructed hash counts as not set, so Initialized ends here although the data flag
  // remains.
  state.SetOutputHash(luhash_t());
  EXPECT_FALSE(state.Initialized());
  state.SetInitializing(false);
  // Lowering the flag doesn't report the broken state by itself; the explicit update does.
  EXPECT_THAT(lu_test::AssertionLine([&] { state.UpdateInitialized(); }),
              EndsWith("Assertion failed: !FHasData || HasHashes()."));
}

// InputHash() is guarded by an assertion, as a hash alone doesn't prove a finished computation.
// StoredInputHash() returns the same value and is also used further down on a state that is
// neither initialized nor trying a reuse.
TEST(InitializationState, InputHashOnlyWhenInitializedOrDuringAReuse) {
  TInitializationState state;
  state.SetInputHash(H);
  EXPECT_THAT(lu_test::AssertionLine([&] { state.InputHash(); }),
              EndsWith("Assertion failed: Initialized() || TryingReuse()."));
  state.SetTryingReuse(true);
  EXPECT_EQ(state.InputHash(), H);
  EXPECT_EQ(state.StoredInputHash(), H);
}

TEST(InitializationState, AssignmentCopiesFlagsAndHashesAndTakesTheDependencies) {
  TInitializationState source;
  source.SetCircularReferenceDetected(true);
  source.SetCancelledInitializing(true);
  source.SetInputHash(H);
  source.Dependencies() = {TUID(1, 2), TUID(0, 9)};
  TInitializationState target;
  // Gives the target a dependency of its own, to show that assignment replaces the set and doesn't
  // merge into it.
  target.Dependencies() = {TUID(7, 7)};
  target = std::move(source);
  EXPECT_TRUE(target.CircularReferenceDetected());
  EXPECT_TRUE(target.CancelledInitializing());
  EXPECT_EQ(target.StoredInputHash(), H);
  EXPECT_EQ(target.Dependencies(), (std::set<TUID>{TUID(0, 9), TUID(1, 2)}));
  // The first number of a TUID decides the order: (0, 9) comes before (1, 2) although 9 is greater
  // than 2.
  EXPECT_EQ(*target.Dependencies().begin(), TUID(0, 9));
  EXPECT_EQ(PlaceholderHash().ToHex(), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

// The one rule of Initialized, over the states a record passes through.
TEST(InitializationState, InitializedIsDerivedFromDataAndHashes) {
  // Guards against a test for presence that looks at the first half only.
  const luhash_t lowOnly{0, 7};
  const struct {
    const char* name;
    bool initializing;
    bool data;
    luhash_t input, settings, output;
    bool initialized;
    bool reports;
  } cases[] = {
      {"partial state: hashes, no data", false, false, H, H, H, false, false},
      {"data and hashes", false, true, H, H, H, true, false},
      {"a hash with only its low half counts", false, true, lowOnly, lowOnly, lowOnly, true, false},
      {"data without output hash", false, true, H, H, luhash_t(), false, true},
      {"the same while initializing", true, true, H, H, luhash_t(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TInitializationState state;
    // The flag is raised before the values go in, so that a row may pass through data without
    // hashes. The row's own flag is set last, and only then is the rule checked.
    state.SetInitializing(true);
    state.SetInputHash(c.input);
    state.SetSettingsHash(c.settings);
    state.SetOutputHash(c.output);
    state.SetHasData(c.data);
    state.SetInitializing(c.initializing);
    const std::string report = lu_test::AssertionLine([&] { state.UpdateInitialized(); });
    EXPECT_EQ(state.Initialized(), c.initialized);
    if (c.reports) {
      EXPECT_THAT(report, EndsWith("Assertion failed: !FHasData || HasHashes()."));
    } else {
      // The text AssertionLine gives when the call throws nothing.
      EXPECT_EQ(report, "(no exception)");
    }
  }
}

TEST(InitializationState, PartialStateCopiesTheHashesAndDependencies) {
  TInitializationState state;
  // Three different values, so that two hashes swapped in the copy would show.
  state.SetInputHash({1, 1});
  state.SetSettingsHash({2, 2});
  state.SetOutputHash({3, 3});
  state.Dependencies() = {TUID(4, 4)};
  const TPartialInitializationState partial = state.GetPartialState();
  EXPECT_EQ(partial.InputHash, (luhash_t{1, 1}));
  EXPECT_EQ(partial.SettingsHash, (luhash_t{2, 2}));
  EXPECT_EQ(partial.OutputHash, (luhash_t{3, 3}));
  EXPECT_EQ(partial.Dependencies, std::set<TUID>{TUID(4, 4)});
  // Clearing the hashes one by one ends Initialized at the first.
  state.SetHasData(true);
  EXPECT_TRUE(state.Initialized());
  // Needed before the output hash is cleared, because data without all hashes is allowed only
  // while initializing.
  state.SetInitializing(true);
  state.SetOutputHash(luhash_t());
  EXPECT_FALSE(state.Initialized());
  EXPECT_FALSE(state.Overridden());
}

}  // namespace
}  // namespace DudizezAzevoz
