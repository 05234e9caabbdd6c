/*
 * Checks the end-user state of a range filter: how a default range comes from an expression, when
 * a stored range replaces it, and what Contains and the input hash make of it. The fixture's
 * integer filter holds 5, 3 and 7, so its available range is 3 to 7. Output() gives the range in
 * force and initializes the item if needed, so tests that watch for a de-initialization call it
 * beforehand.
 */
#include "controls/UEndUserStateRange.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/RangeFilter.h"
#include "fixtures/controls/SelectingControl.h"
#include "storage/UInitializeError.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;
using testing::HasSubstr;

class EndUserStateRange : public RangeFilterFixture {
 protected:
  TFilterRange* Filter = nullptr;
  TEndUserStateRange* State = nullptr;

  // A filter on integers from 3 to 7.
  void SetUp() override {
    RangeFilterFixture::SetUp();
    Filter = RangeOn(adtInteger, {"5", "3", "7"});
    State = Filter->EndUserState(NoDependencyTracking);
  }
  // Returns a copy, which stays valid when a later store frees the item's output.
  TRangeState Output() { return State->TypedInitializedOutput()->State; }
};

TEST_F(EndUserStateRange, TheDefaultComesFromTheDefaultValueList) {
  struct Row {
    const char* Name;
    std::string DefaultValue;
    TRangeState Expected;
  };
  // Expected holds the minimum, the maximum and whether the upper bound is included, then two
  // flags that stay false here. A list is reduced to its extremes and not cut to the available
  // values: "[10, 0]" gives 0 to 10 although the filter offers 3 to 7. The unfinished "[1, " still
  // gives a range, 0 to 1.
  const Row rows[] = {
      {"a new filter's comment: the available range", "", {3, 7, true, false, false}},
      {"no default value: the available range", " ", {3, 7, true, false, false}},
      {"one value", "[4]", {4, 4, true, false, false}},
      {"a scalar", "4", {4, 4, true, false, false}},
      {"the smallest and largest value", "[10, 0]", {0, 10, true, false, false}},
      {"a failing expression", "[1, ", {0, 1, true, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // An empty DefaultValue means that no expression is set, which leaves the new filter's comment
    // text in place. This works only as the first row, before another row has replaced that text;
    // the single space is the row for a default without content.
    if (row.DefaultValue.empty()) {
      EXPECT_THAT(Filter->FDefaultValue.Text(), testing::StartsWith("//Please supply a set"));
      EXPECT_EQ(Filter->FDefaultValue.Text().size(), 184u);
    } else {
      Filter->setDefaultValueExpression(row.DefaultValue);
    }
    EXPECT_EQ(State->GetDefaultState(NoDependencyTracking), row.Expected);
    EXPECT_EQ(Output(), row.Expected);
    EXPECT_TRUE(State->IsAtDefault(NoDependencyTracking));
  }
}

// The default value's texts are read in the standard form, dates too.
TEST_F(EndUserStateRange, ADefaultOfDatesIsTheirRange) {
  TFilterRange* dates = RangeOn(adtDate, {"2023-03-10", "2023-03-20"});
  dates->setDefaultValueExpression("[date(2023, 3, 14), date(2023, 3, 12)]");
  // 44997 is the day number of 2023-03-12 and 44999 that of 2023-03-14. They come out in ascending
  // order although the expression names the later day first.
  EXPECT_EQ(RangeFilterFixture::State(*dates), (TRangeState{44997, 44999, true, false, false}));
  EXPECT_TRUE(
      dates->EndUserState(NoDependencyTracking)->IsDefaultValues({"2023-03-12", "2023-03-14"}, NoDependencyTracking));
}

TEST_F(EndUserStateRange, AStoredStateDeInitializesOnlyWhenItChanges) {
  EXPECT_FALSE(State->HasState());
  EXPECT_TRUE(State->IsAtDefault(NoDependencyTracking));
  Output();
  // The first store de-initializes even when it equals the default; an equal second one does not.
  State->setEndUserState({3, 7, true, false, false});
  EXPECT_FALSE(State->Initialized());
  EXPECT_TRUE(State->HasState());
  // Being at the default depends on the range and not on whether one is stored: HasState is true
  // here, yet the stored 3 to 7 equals the default.
  EXPECT_TRUE(State->IsAtDefault(NoDependencyTracking));
  Output();
  State->setEndUserState({3, 7, true, false, false});
  EXPECT_TRUE(State->Initialized());
  State->setEndUserState({4, 5, false, false, false});
  EXPECT_FALSE(State->Initialized());
  EXPECT_EQ(Output(), (TRangeState{4, 5, false, false, false}));
  EXPECT_FALSE(State->IsAtDefault(NoDependencyTracking));
  // Back to the default: the state is forgotten.
  State->SetSelectionToDefault();
  EXPECT_FALSE(State->HasState());
  EXPECT_EQ(Output(), (TRangeState{3, 7, true, false, false}));
  // The item's own output, which the store frees, as the state to store.
  State->setEndUserState(State->TypedInitializedOutput()->State);
  EXPECT_TRUE(State->HasState());
  EXPECT_EQ(Output(), (TRangeState{3, 7, true, false, false}));
}

TEST_F(EndUserStateRange, TheStoredStateIsPartOfTheInputHash) {
  Output();
  const luhash_t none = State->InputHash();
  State->setEndUserState({4, 5, true, false, false});
  Output();
  const luhash_t four = State->InputHash();
  State->setEndUserState({4, 6, true, false, false});
  Output();
  EXPECT_NE(four, none);
  EXPECT_NE(State->InputHash(), four);
  State->setEndUserState({4, 5, true, false, false});
  Output();
  // The hash follows the stored range and not the way to it: 4 to 5 gives its earlier hash again
  // although 4 to 6 was stored in between.
  EXPECT_EQ(State->InputHash(), four);
}

TEST_F(EndUserStateRange, ContainsHoldsMinAndMaxOnlyWithIncludeEnd) {
  struct Row {
    const char* Name;
    bool IncludeEnd;
    double X;
    bool Inside;
  };
  const Row rows[] = {
      {"Min, upper bound included", true, 4, true},
      {"Min, upper bound excluded", false, 4, true},
      {"Max, included", true, 6, true},
      {"Max, excluded", false, 6, false},
      {"inside", false, 5.5, true},
      {"below Min", true, 3.999, false},
      {"above Max", true, 6.001, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // Contains is called right after the store with no Output() between, so it has to work on an
    // item that the store has just de-initialized.
    State->setEndUserState({4, 6, row.IncludeEnd, false, false});
    EXPECT_EQ(State->Contains(row.X), row.Inside);
  }
}

TEST_F(EndUserStateRange, DefaultValueTextsAreCompared) {
  Filter->setDefaultValueExpression("[4, 6]");
  // The order of the texts does not matter: "6", "4" is the same range as the default's 4 to 6.
  EXPECT_TRUE(State->IsDefaultValues({"6", "4"}, NoDependencyTracking));
  EXPECT_FALSE(State->IsDefaultValues({"4", "5"}, NoDependencyTracking));
  // Texts that do not read carry the error flags, which no default has.
  EXPECT_FALSE(State->IsDefaultValues({"4", "6", "x"}, NoDependencyTracking));
}

TEST_F(EndUserStateRange, IsTheGlobalTablesCompanionOfOneFilter) {
  EXPECT_EQ(State->Table(), DataSet.GetGlobalTable());
  EXPECT_EQ(State->DisplayName(), "ControlEndUserStateRange");
  EXPECT_EQ(State->TempAttributeFor, taEndUserState);
  EXPECT_EQ(State->GetRangeFilter(NoDependencyTracking), Filter);
  EXPECT_NE(AddRange(*Values, AttributeOf(Values, "V"), "Other")->EndUserState(NoDependencyTracking), State);

  // Creating the state again for the same filter gives back the existing item, so a filter never
  // ends up with two here.
  TEndUserStateRange* orphan = TEndUserStateRange::Create(*DataSet.GetGlobalTable(), *Filter);
  ASSERT_EQ(orphan, State);
  // The based-on item is a selecting control and not a range filter. Adding the item still
  // succeeds; the wrong type shows only when its output is asked for.
  TEndUserStateRange* wrong = AddCacheableTemporaryBasedOnItem<TEndUserStateRange>(
      *DataSet.GetGlobalTable(), "ControlEndUserStateRange", taEndUserState, aaPrivate,
      *lu_test::AddSelectingControl(*Values, "S", nullptr));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { wrong->InitializedOutput(); }),
              HasSubstr("based-on table item not found or of wrong type"));
}

}  // namespace
}  // namespace DudizezAzevoz
