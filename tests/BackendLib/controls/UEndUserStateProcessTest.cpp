/*
 * Checks how the stored end-user state of a process filter behaves: what a new item yields, which
 * assignments make it compute again, what a reset leaves in place and which fields reach the input
 * hash. The fixture builds a small log, adds a filter and fetches the filter's state item. The
 * tests then store states and read the typed output, which initializes the item again after a
 * store has de-initialized it.
 */
#include "controls/UEndUserStateProcess.h"

#include "fixtures/controls/ProcessFilterTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lu_test {
namespace {

using namespace DudizezAzevoz;

class EndUserStateProcess : public ProcessFilterFixture {
 protected:
  TFilterProcess* Filter = nullptr;
  TEndUserStateProcess* State = nullptr;
  void SetUp() override {
    ProcessFilterFixture::SetUp();
    BuildLog({{"a", "b"}});
    Filter = AddProcessFilter();
    State = Filter->EndUserState(NoDependencyTracking);
  }
  static TProcessFilterState Make(bool inverse, TProcessFilterType type, std::string a1, std::string a2) {
    TProcessFilterState s;
    s.Not = inverse;
    s.FilterType = type;
    s.Activity1 = std::move(a1);
    s.Activity2 = std::move(a2);
    return s;
  }
  // De-initializing first makes the item take in the current state even when the last store left
  // it initialized. InputHash is read only after EnsureInitialized.
  luhash_t Hash() {
    State->DeInitialize("test");
    State->EnsureInitialized();
    return State->InputHash();
  }
};

TEST_F(EndUserStateProcess, AFreshItemHoldsTheDefault) {
  EXPECT_THAT(State->Name(), testing::StartsWith("ControlEndUserStateProcess"));
  EXPECT_EQ(State->Table(), T1->MultiDataSet->GetGlobalTable());
  EXPECT_EQ(State->TypedInitializedOutput()->State, TProcessFilterState::Default());
  EXPECT_FALSE(State->HasState());
  EXPECT_TRUE(State->IsAtDefault(NoDependencyTracking));
  EXPECT_TRUE(State->IsDefaultValues({"2", "0", "<NoSelection>", "<NoSelection>"}, NoDependencyTracking));
  EXPECT_FALSE(State->IsDefaultValues({"2", "1", "<NoSelection>", "<NoSelection>"}, NoDependencyTracking));
  // Without a state nothing is reset.
  State->SetSelectionToDefault();
  EXPECT_FALSE(State->HasState());
}

TEST_F(EndUserStateProcess, OnlyADifferentStateDeInitializes) {
  const TProcessFilterState edge = Make(false, pftDirectlyFollowed, "a", "b");
  State->setEndUserState(edge);
  State->EnsureInitialized();
  State->setEndUserState(edge);
  EXPECT_TRUE(State->Initialized());
  // Only Not differs from the stored edge, and that is enough to de-initialize. Reading the output
  // two lines down initializes the item again, which the self-assignment after it needs as its
  // starting point.
  State->setEndUserState(Make(true, pftDirectlyFollowed, "a", "b"));
  EXPECT_FALSE(State->Initialized());
  EXPECT_TRUE(State->TypedInitializedOutput()->State.Not);
  // Its own output as the new state.
  State->setEndUserState(State->TypedInitializedOutput()->State);
  EXPECT_TRUE(State->Initialized());
}

TEST_F(EndUserStateProcess, SetSelectionToDefaultKeepsTheType) {
  State->setEndUserState(Make(true, pftEndsWith, "x", "b"));
  State->EnsureInitialized();
  State->SetSelectionToDefault();
  EXPECT_FALSE(State->Initialized());
  EXPECT_TRUE(State->HasState());
  EXPECT_EQ(State->TypedInitializedOutput()->State, Make(false, pftEndsWith, "<NoSelection>", "<NoSelection>"));
  // The kept type still differs from the default's, so the item is not at its default even right
  // after a reset.
  EXPECT_FALSE(State->IsAtDefault(NoDependencyTracking));
}

TEST_F(EndUserStateProcess, TheInputHashFollowsEveryField) {
  const luhash_t none = Hash();
  State->setEndUserState(TProcessFilterState::Default());
  const luhash_t storedDefault = Hash();
  // Storing the default is not the same as storing nothing: the output states are equal, but the
  // hashes must differ.
  EXPECT_NE(storedDefault, none);
  std::vector<luhash_t> hashes{none, storedDefault};
  TProcessFilterState s = TProcessFilterState::Default();
  // The changes add up in s, and each new hash is compared with all earlier ones. The fifth is
  // checked against six: none, the stored default and the four changes before it.
  const auto changed = [&](auto change) {
    change(s);
    State->setEndUserState(s);
    const luhash_t h = Hash();
    for (const luhash_t& seen : hashes) EXPECT_NE(h, seen);
    hashes.push_back(h);
  };
  changed([](TProcessFilterState& x) { x.Not = true; });
  changed([](TProcessFilterState& x) { x.FilterType = pftStartsWith; });
  changed([](TProcessFilterState& x) { x.Activities.insert("a"); });
  changed([](TProcessFilterState& x) { x.Activity1 = "a"; });
  changed([](TProcessFilterState& x) { x.Activity2 = "b"; });
  // Equal states hash alike.
  State->setEndUserState(TProcessFilterState::Default());
  EXPECT_EQ(Hash(), storedDefault);
}

}  // namespace
}  // namespace lu_test
