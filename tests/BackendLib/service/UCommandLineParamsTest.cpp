#include "service/UCommandLineParams.h"

#include "fixtures/common/ErrorText.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using DudizezAzevoz::TakeCollectedLogMessages;
using lu::CommandLineParams;
using lu::CommandParameterError;
using lu::NamedCommandlineParams;
using testing::ElementsAre;

// Runs f on parameters built from the arguments and returns the lines logged, the
// container's report at its end included; the console copy is swallowed.
template <typename F>
std::vector<std::string> Logged(std::vector<std::string> arguments, F&& f) {
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  {
    NamedCommandlineParams params{CommandLineParams(std::move(arguments))};
    f(params);
  }
  testing::internal::GetCapturedStderr();
  return TakeCollectedLogMessages();
}

TEST(CommandLineParams, IndexPastTheEndIsEmpty) {
  const CommandLineParams params({"-dataserver", "x"});
  EXPECT_EQ(params[1], "x");
  EXPECT_EQ(params[2], "");
  EXPECT_EQ(CommandLineParams()[0], "");
}

TEST(NamedCommandlineParams, NamesAreCaseInsensitiveUnlessMarked) {
  std::string lower, upper, marked, markedLower;
  const auto logged = Logged({"Mode=fast", "@Key=Value=2", "mode=slow", "empty="}, [&](NamedCommandlineParams& p) {
    markedLower = p.GetParam("key");
    marked = p.GetParam("Key");
    lower = p.GetParam("mode");
    upper = p.GetParam("MODE");
  });
  // The later of two spellings wins; the value runs from the first "=".
  EXPECT_EQ(lower, "slow");
  EXPECT_EQ(upper, "");
  EXPECT_EQ(markedLower, "");
  EXPECT_EQ(marked, "Value=2");
  // An unread empty value is dropped silently.
  EXPECT_TRUE(logged.empty());
}

TEST(NamedCommandlineParams, UnreadValuesAreReportedInNameOrder) {
  const auto logged = Logged({"zeta=1", "alpha=2", "used=3", "peeked=4"}, [](NamedCommandlineParams& p) {
    p.GetParam("used");
    EXPECT_EQ(p.PeekParam("peeked"), "4");
  });
  EXPECT_THAT(logged, ElementsAre("Error: Argument 'alpha' is not used.", "Error: Argument 'peeked' is not used.",
                                  "Error: Argument 'zeta' is not used."));
}

TEST(NamedCommandlineParams, PeekThenGetGivesTheValueTwiceAndCountsAsUsed) {
  std::string peeked, got;
  const auto logged = Logged({"file=a.csv"}, [&](NamedCommandlineParams& p) {
    peeked = p.PeekParam("file");
    got = p.GetParam("file");
  });
  EXPECT_EQ(peeked, "a.csv");
  EXPECT_EQ(got, "a.csv");
  EXPECT_TRUE(logged.empty());
}

TEST(NamedCommandlineParams, TakeParamAcceptsOneOfSeveralNames) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string_view> accepted;
    std::vector<std::string_view> deprecated;
    std::string value;
    std::vector<std::string> logged;
  } rows[] = {
      {"first accepted name", {"out=a"}, {"out", "output"}, {"o"}, "a", {}},
      {"second accepted name", {"output=b"}, {"out", "output"}, {"o"}, "b", {}},
      {"none given", {"other="}, {"out"}, {"o"}, "", {}},
      {"deprecated name",
       {"o=c"},
       {"out", "output"},
       {"o"},
       "c",
       {"Warning: Use of deprecated parameter: o. Use out instead."}},
      {"name listed twice", {"out=e"}, {"out", "out"}, {}, "e", {}},
      {"deprecated without successor",
       {"legacy=d"},
       {},
       {"legacy"},
       "d",
       {"Warning: Use of deprecated parameter: legacy."}},
  };
  for (const auto& row : rows) {
    std::string value;
    const auto logged =
        Logged(row.arguments, [&](NamedCommandlineParams& p) { value = p.TakeParam(row.accepted, row.deprecated); });
    EXPECT_EQ(value, row.value) << row.name;
    EXPECT_EQ(logged, row.logged) << row.name;
  }
}

TEST(NamedCommandlineParams, OneOptionUnderTwoNamesIsRefused) {
  const struct {
    const char* name;
    std::vector<std::string_view> accepted;
    std::vector<std::string_view> deprecated;
    const char* error;
  } rows[] = {
      {"two accepted", {"out", "output"}, {}, "Duplicate param: out + output"},
      {"accepted and deprecated", {"output"}, {"o"}, "Duplicate param: output + o"},
  };
  for (const auto& row : rows) {
    std::string error;
    const auto logged = Logged({"output=1", "out=2", "o=3"}, [&](NamedCommandlineParams& p) {
      error = lu_test::ErrorText<CommandParameterError>([&] { p.TakeParam(row.accepted, row.deprecated); });
      // The failed lookup took nothing.
      EXPECT_EQ(p.PeekParam("o"), "3");
      for (const char* name : {"out", "output", "o"}) p.GetParam(name);
    });
    EXPECT_EQ(error, row.error) << row.name;
    EXPECT_TRUE(logged.empty()) << row.name;
  }
}

TEST(NamedCommandlineParams, TakeRemovesEveryNameOfTheOption) {
  const auto logged = Logged({"out=1"}, [](NamedCommandlineParams& p) {
    EXPECT_EQ(p.TakeParam({"output", "out"}), "1");
    EXPECT_EQ(p.PeekParam("out"), "");
    p.SetParam("OUT", "again");
  });
  EXPECT_THAT(logged, ElementsAre("Error: Argument 'out' is not used."));
}

TEST(NamedCommandlineParams, ArgumentWithoutEqualsSignIsRefused) {
  TakeCollectedLogMessages();
  EXPECT_EQ(lu_test::ErrorText<CommandParameterError>([] {
              NamedCommandlineParams p(CommandLineParams({"a=1", "verbose"}));
            }),
            "Argument 'verbose' is not a valid parameter, perhaps you forgot the '=' ?");
  // The half-built container reports nothing.
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

TEST(NamedCommandlineParams, OnlyTheLastOwnerReports) {
  const auto logged = Logged({"x=1"}, [](NamedCommandlineParams& p) {
    NamedCommandlineParams moved(std::move(p));
    EXPECT_EQ(moved.PeekParam("x"), "1");
  });
  EXPECT_THAT(logged, ElementsAre("Error: Argument 'x' is not used."));
}

}  // namespace
