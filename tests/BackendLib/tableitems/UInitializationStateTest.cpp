#include "tableitems/UInitializationState.h"

#include "ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

namespace DudizezAzevoz {
namespace {

using testing::EndsWith;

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
  state.SetOutputHash(luhash_t());
  EXPECT_FALSE(state.Initialized());
  state.SetInitializing(false);
  EXPECT_THAT(lu_test::AssertionLine([&] { state.UpdateInitialized(); }),
              EndsWith("Assertion failed: !FHasData || HasHashes()."));
}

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
  target.Dependencies() = {TUID(7, 7)};
  target = std::move(source);
  EXPECT_TRUE(target.CircularReferenceDetected());
  EXPECT_TRUE(target.CancelledInitializing());
  EXPECT_EQ(target.StoredInputHash(), H);
  EXPECT_EQ(target.Dependencies(), (std::set<TUID>{TUID(0, 9), TUID(1, 2)}));
  EXPECT_EQ(*target.Dependencies().begin(), TUID(0, 9));
  EXPECT_EQ(PlaceholderHash().ToHex(), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF");
}

}  // namespace
}  // namespace DudizezAzevoz
