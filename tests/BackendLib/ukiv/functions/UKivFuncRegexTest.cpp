#include "ukiv/functions/UKivFuncRegex.h"

#include "SysUtils.h"
#include "tableitems/UDependencyCallback.h"
#include "ukiv/KivCaseRunner.h"
#include "ukiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::StartsWith;

namespace {

struct TSplitResult {
  std::vector<std::string> Pieces;
  std::vector<std::string> Messages;
};

// Walks a list expression by the element protocol: a loop reset, then one evaluation per element.
TSplitResult Elements(const std::string& text) {
  auto kiv = lu_test::CompileKiv(text);
  EXPECT_TRUE(kiv->Errors.empty()) << text;
  TSplitResult result;
  TKivEvalFWFlags flags{ffLoopReset};
  // More than any case here has pieces: a node that never ends its list fails instead of hanging.
  for (int i = 0; i < 20; ++i) {
    kiv->EvaluateForRecord(-1, false, &NoDependencyTracking, flags);
    flags = {};
    const TKivExpression& root = *kiv->FRoot;
    if (root.FResultContent == rcEmpty) break;
    result.Pieces.push_back(root.FEvalOut->ToStandardText(StandardFormatSettings));
    if (root.FResultContent != rcElement) break;
  }
  for (const TKivMessage& message : kiv->GetMessages()) result.Messages.push_back(message.Text);
  return result;
}

}  // namespace

TEST(KivFunctionCases, Regex) {
  lu_test::RunKivCaseFile("KivRegex.cases", 80, [](const lu_test::KivCase&, const std::string& text) {
    return EvaluateKivText(text);
  });
}

// Without an index the pieces come one per evaluation, empty ones included, the last as rcLast.
TEST(KivRegexSplit, YieldsEveryPieceAsAListElement) {
  struct TRow {
    std::string Expression;
    std::vector<std::string> Pieces;
  };
  const TRow rows[] = {
      {"re_split('a,b,,c', ',')", {"a", "b", "", "c"}},
      {"re_split('a,', ',')", {"a", ""}},
      {"re_split('', ',')", {""}},
      {"re_split('q', 'q')", {"", ""}},
      {"re_split('abc', 'x')", {"abc"}},
      {"re_spliti('qAyaz', 'a')", {"q", "y", "z"}},
      {"nooptimize(re_split('a,b', ','))", {"a", "b"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Expression);
    const TSplitResult result = Elements(row.Expression);
    EXPECT_EQ(result.Pieces, row.Pieces);
    EXPECT_THAT(result.Messages, IsEmpty());
  }
}

TEST(KivRegexSplit, EmptyMatchEndsTheListWithAWarning) {
  const TSplitResult result = Elements("re_split('abc', 'x*')");
  EXPECT_THAT(result.Pieces, IsEmpty());
  EXPECT_THAT(result.Messages, ElementsAre("Regex matches empty string, infinite matches."));
}

// An expression that must give one value refuses the list form; the indexed form is one value.
TEST(KivRegexSplit, ListWhereAScalarIsExpectedIsAConstructionError) {
  lu_test::KivOptions scalar;
  scalar.Settings = TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML);
  auto kiv = lu_test::CompileKiv("re_split('a,b', ',')", scalar);
  ASSERT_EQ(kiv->Errors.size(), 1u);
  EXPECT_EQ(kiv->Errors.begin()->Text, "List encountered where a scalar was expected.");
  EXPECT_TRUE(lu_test::CompileKiv("re_split('a,b', ',', 1)", scalar)->Errors.empty());
}

// A pattern is compiled once while its text stays the same; a refused pattern keeps the last good one.
TEST(KivRegexPattern, RecompilesOnlyWhenThePatternTextChanges) {
  TKivRegexPattern pattern;
  pattern.CompileRegexPattern("", true);
  ASSERT_NE(pattern.FRegex, nullptr);
  pattern.CompileRegexPattern("a+", true);
  const TKivCompiledRegex* first = pattern.FRegex.get();
  pattern.CompileRegexPattern("a+", true);
  EXPECT_EQ(pattern.FRegex.get(), first);
  pattern.CompileRegexPattern("b+", true);
  EXPECT_NE(pattern.FRegex.get(), nullptr);
  EXPECT_EQ(pattern.FPatternText, "b+");
  const TKivCompiledRegex* second = pattern.FRegex.get();
  EXPECT_THROW(pattern.CompileRegexPattern("b(", true), std::runtime_error);
  EXPECT_THROW(pattern.CompileRegexPattern("b(?i)c", true), std::runtime_error);
  EXPECT_EQ(pattern.FRegex.get(), second);
  EXPECT_EQ(pattern.FPatternText, "b+");
}

// Patterns whose matching explodes (catastrophic backtracking, deep repetition over long subjects) end
// in an error of the expression or a correct answer, never in a crash or a hang.
TEST(KivRegexEngineLimits, RunawayMatchingIsAnErrorValue) {
  std::string alternating;
  for (int i = 0; i < 10000; ++i) alternating += "ab";
  const std::string rows[] = {
      "re_find('" + alternating + "', '(a|b)*c')",
      "re_find('" + std::string(30, 'a') + "', '(a+)+b')",
      "re_count('" + std::string(30, 'a') + "', '(a+)+b')",
      "re_replace('" + std::string(30, 'a') + "', '(a+)+b', 'x')",
  };
  for (const std::string& text : rows) {
    SCOPED_TRACE(text.substr(0, 40) + "... " + text.substr(text.size() - 20));
    const TKivEvaluation result = EvaluateKivText(text);
    ASSERT_TRUE(result.Evaluated);
    if (result.Code == KivCodeError) {
      ASSERT_EQ(result.Messages.size(), 1u);
      EXPECT_THAT(result.Messages[0], StartsWith("Error in regular expression: "));
    } else {
      EXPECT_THAT(result.Value, testing::AnyOf("False", "0", std::string(30, 'a')));
      EXPECT_THAT(result.Messages, IsEmpty());
    }
  }
}
