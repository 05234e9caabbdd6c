#include "processmining/UProcessFilterState.h"

#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::HasSubstr;

TProcessFilterState Start() {
  TProcessFilterState s;
  s.Inverse = true;
  s.FilterType = pftEndsWith;
  s.Activities = {"old"};
  s.Activity1 = "one";
  s.Activity2 = "two";
  return s;
}

TEST(ProcessFilterState, ParsesTheListForm) {
  struct TParseCase {
    const char* Name;
    std::vector<std::string> List;
    TProcessFilterType Type;
    bool Not;
    std::set<std::string> Activities;
    const char* Activity1;
    const char* Activity2;
  };
  const std::vector<TParseCase> cases = {
      {"EmptyListKeepsStartButClearsTheSet", {}, pftEndsWith, true, {}, "one", "two"},
      {"TypeOnly", {"1"}, pftGoesThroughAll, true, {}, "one", "two"},
      {"TypeAndNot", {"0", "0"}, pftGoesThroughAny, false, {}, "one", "two"},
      {"ActivitiesAreASet", {"0", "0", "b", "a", "b"}, pftGoesThroughAny, false, {"a", "b"}, "one", "two"},
      {"StartsWithUsesActivity2", {"4", "0", "X"}, pftStartsWith, false, {}, "one", "X"},
      {"FollowedUsesBoth", {"2", "TRUE", "A", "B"}, pftDirectlyFollowed, true, {}, "A", "B"},
      {"ShortListKeepsStartActivities", {"3", "false", "A"}, pftIndirectlyFollowed, false, {}, "A", "two"},
  };
  for (const TParseCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TProcessFilterState s = ProcessFilterStateFromTexts(c.List, Start());
    EXPECT_EQ(s.FilterType, c.Type);
    EXPECT_EQ(s.Inverse, c.Not);
    EXPECT_EQ(s.Activities, c.Activities);
    EXPECT_EQ(s.Activity1, c.Activity1);
    EXPECT_EQ(s.Activity2, c.Activity2);
  }
}

TEST(ProcessFilterState, BadListsAreRefused) {
  for (const char* type : {"6", "-1"}) {
    EXPECT_THAT(lu_test::AssertionLine([&] { ProcessFilterStateFromTexts({type}, {}); }),
                HasSubstr("Assertion failed: state.FilterType.is_valid()"));
  }
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] {
              ProcessFilterStateFromTexts({"2", "yes", "A", "B"}, {});
            }),
            "Cannot convert 'yes' to bool");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { ProcessFilterStateFromTexts({"x"}, {}); }),
            "Cannot convert 'x' to int32");
}

TEST(ProcessFilterState, EqualityAndMoves) {
  EXPECT_EQ(ProcessFilterStateFromTexts({}, TProcessFilterState()), TProcessFilterState());
  TProcessFilterState a = ProcessFilterStateFromTexts({"4", "0", "X"}, {});
  TProcessFilterState b = a;
  EXPECT_EQ(a, b);
  b.Activity1 = "unused by the type";
  EXPECT_FALSE(a == b);
  TProcessFilterState moved = std::move(b);
  EXPECT_EQ(moved.Activity2, "X");
  EXPECT_TRUE(b.Activity1.empty() && b.Activity2.empty() && b.Activities.empty());  // NOLINT: moved-from on purpose
}

}  // namespace
}  // namespace DudizezAzevoz
