#include "ukiv/functions/UKivFuncRegex.h"

#include "SysUtils.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTesting.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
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
TSplitResult Elements(TKiv& kiv) {
  TSplitResult result;
  TKivEvalFWFlags flags{ffLoopReset};
  // More than any case here has pieces: a node that never ends its list fails instead of hanging.
  for (int i = 0; i < 20; ++i) {
    kiv.EvaluateForRecord(-1, false, &NoDependencyTracking, flags);
    flags = {};
    const TKivExpression& root = *kiv.FRoot;
    if (root.FResultContent == rcEmpty) break;
    result.Pieces.push_back(root.FEvalOut->ToStandardText(StandardFormatSettings));
    if (root.FResultContent != rcElement) break;
  }
  for (const TKivMessage& message : kiv.GetMessages()) result.Messages.push_back(message.Text);
  return result;
}

TSplitResult Elements(const std::string& text) {
  auto kiv = lu_test::CompileKiv(text);
  EXPECT_TRUE(kiv->Errors.empty()) << text;
  return Elements(*kiv);
}

// Stands in for a list of texts, one element per evaluation.
class TTextListNode : public TKivExpression {
 public:
  explicit TTextListNode(std::vector<std::string> values) : TKivExpression(nullptr), FValues(std::move(values)) {}
  void DetermineTypesImpl(const TTreeLevel*) override {
    SetResult(CreateVar(varString));
    FResultContent = rcElement;
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) override {
    if (flags.Contains(ffLoopReset)) FNext = 0;
    if (FNext >= FValues.size()) {
      FResultContent = rcEmpty;
      return;
    }
    FEvalOut->SetString(FValues[FNext++], this);
    FResultContent = FNext == FValues.size() ? rcLast : rcElement;
  }
  std::string ExportText(TKivExportOptions) const override { return "texts"; }

 private:
  std::vector<std::string> FValues;
  size_t FNext = 0;
};

// The split of text with its first parameter replaced by the list of texts.
TSplitResult ElementsOverTexts(const std::string& text, std::vector<std::string> texts) {
  auto kiv = lu_test::CompileKiv(text);
  EXPECT_TRUE(kiv->Errors.empty()) << text;
  auto* split = dynamic_cast<TKivFunction*>(kiv->FRoot.get());
  auto* list = new TTextListNode(std::move(texts));
  list->FOwner = kiv.get();
  list->FFormatSettings = kiv->FFormatSettings;
  std::unique_ptr<TKivExpression> replacement(list);
  split->ReplaceParam(split->FParams[0].get(), replacement);
  return Elements(*kiv);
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

// A list of texts gives the pieces of all its texts in their order; with an index, that piece of each.
TEST(KivRegexSplit, ListOfTextsGivesThePiecesOfEveryText) {
  struct TRow {
    std::string Expression;
    std::vector<std::string> Texts;
    std::vector<std::string> Pieces;
  };
  const TRow rows[] = {
      {"re_split('', '[0-9]')", {"qqq1yyy2zzz", "qqqyyy"}, {"qqq", "yyy", "zzz", "qqqyyy"}},
      {"re_split('', '[0-9]')", {"", "qqq1yyy2zzz", ""}, {"", "qqq", "yyy", "zzz", ""}},
      {"re_split('', '[0-9]')", {"1", "qqq1yyy2zzz", "1"}, {"", "", "qqq", "yyy", "zzz", "", ""}},
      {"re_split('', '[0-9]')", {"qqq1yyy", "1", "zzz"}, {"qqq", "yyy", "", "", "zzz"}},
      {"re_split('', ',', 1)", {"a,b", "c", "d,e"}, {"b", "e"}},
      {"re_spliti('', 'X', 0)", {"axb", "cXd"}, {"a", "c"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Expression);
    const TSplitResult result = ElementsOverTexts(row.Expression, row.Texts);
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
