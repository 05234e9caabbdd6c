#include "ukiv/functions/UKivFuncListConversions.h"

#include "SysUtils.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivTesting.h"
#include "model/UDependencyCallback.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// A compiled conversion whose first parameter is replaced by a hand-built list of holders, written as
// PrintHolder writes them (the language's list literal is not available here), walked pass by pass as a
// consumer walks it.
class ListConversionTest : public testing::Test {
 protected:
  std::unique_ptr<TKiv> Kiv;

  void Compile(const std::string& text, const std::vector<std::string>& holders) {
    Kiv = lu_test::CompileKiv(text);
    ASSERT_TRUE(Kiv->Errors.empty()) << text;
    auto* function = dynamic_cast<TKivFunction*>(Kiv->FRoot.get());
    ASSERT_NE(function, nullptr);
    std::vector<TKivVarPtr> items;
    for (const std::string& holder : holders) items.push_back(lu_test::ParseHolder(holder));
    const TKivVarType type = items.empty() ? TKivVarType(varString) : items.front()->Type;
    auto list = std::make_unique<lu_test::TYieldingNode>(function, type);
    // A list says so at type determination, as the engine's list producers do.
    list->FResultContent = rcElement;
    list->Single = rcLast;
    list->Items = std::move(items);
    std::unique_ptr<TKivExpression> replacement = std::move(list);
    function->ReplaceParam(function->FParams[0].get(), replacement);
  }

  // Every element of one pass as PrintHolder writes it; a scalar result is one element.
  std::vector<std::string> Pass() {
    std::vector<std::string> out;
    TKivEvalFWFlags flags{ffLoopReset};
    // More than any row here has elements: a list that never ends fails instead of hanging.
    for (int i = 0; i < 20; ++i) {
      Kiv->EvaluateForRecord(-1, false, &NoDependencyTracking, flags);
      flags = {};
      const TKivExpression& root = *Kiv->FRoot;
      if (root.FResultContent == rcEmpty) break;
      out.push_back(lu_test::PrintHolder(*root.FEvalOut));
      if (root.FResultContent != rcElement) break;
    }
    return out;
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const TKivMessage& message : Kiv->Errors) out.push_back(message.Text);
    for (const TKivMessage& message : Kiv->GetMessages()) {
      if (!Kiv->Errors.Contains(message.Text)) out.push_back(message.Text);
    }
    return out;
  }
};

}  // namespace

TEST(KivFunctionCases, ListConversions) {
  lu_test::RunKivCaseFile("KivListConversions.cases", 35, [](const lu_test::KivCase&, const std::string& text) {
    return EvaluateKivText(text);
  });
}

// The list forms hand out one element per evaluation and start again at every pass.
TEST_F(ListConversionTest, ListFormsYieldTheirElementsOncePerPass) {
  struct TRow {
    std::string Expression;
    std::vector<std::string> Holders;
    std::vector<std::string> Elements;
  };
  const TRow rows[] = {
      {"split('', '-')", {R"(text:"a-b")", R"(text:"c")", R"(text:"--d--")"},
       {R"(text:"a")", R"(text:"b")", R"(text:"c")", R"(text:"d")"}},
      {"split('', '-', 1)", {R"(text:"a-b")", R"(text:"c")", R"(text:"d-e-f")"}, {R"(text:"b")", R"(text:"e")"}},
      {"split('', '-', 1)", {R"(text:"c")"}, {}},
      {"split('', '-')", {}, {}},
      {"jsontolist('')", {R"(text:"[1, \"x\"]")", R"(text:"[]")", R"(text:"[[2, 3]]")"},
       {R"(text:"1")", R"(text:"x")", R"(text:"[2,3]")"}},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Expression);
    Compile(row.Expression, row.Holders);
    EXPECT_EQ(Pass(), row.Elements);
    EXPECT_EQ(Pass(), row.Elements) << "a second pass starts from the first element";
    EXPECT_THAT(Messages(), IsEmpty());
  }
}

// A special element has no text to convert: it is left out, and its code marks none of the others.
TEST_F(ListConversionTest, SpecialElementsAreLeftOut) {
  Compile("split('', '-')", {R"(text:"a-b")", "text@-2"});
  EXPECT_THAT(Pass(), ElementsAre(R"(text:"a")", R"(text:"b")"));
  Compile("jsontolist('')", {"text@-3", R"(text:"[1]")", "text@-2"});
  EXPECT_THAT(Pass(), ElementsAre(R"(text:"1")"));
  Compile("listtojson('')", {"integer:1", "integer@-2", "integer:2", "integer@-3"});
  EXPECT_THAT(Pass(), ElementsAre(R"(text:"[\"1\",\"2\"]")"));
  EXPECT_THAT(Messages(), IsEmpty());
  Compile("listtojson('')", {"text@-2"});
  EXPECT_THAT(Pass(), ElementsAre(R"(text:"[]")"));
}

TEST_F(ListConversionTest, ListToJSONWritesTheWholeListAtEveryEvaluation) {
  Compile("listtojson('')", {R"(text:"a")", R"(text:"b\"c")"});
  const std::string json = R"(text:"[\"a\",\"b\\\"c\"]")";
  EXPECT_THAT(Pass(), ElementsAre(json));
  Kiv->EvaluateForRecord(-1, false, &NoDependencyTracking, {});
  EXPECT_EQ(lu_test::PrintHolder(*Kiv->FRoot->FEvalOut), json);
  EXPECT_EQ(Kiv->FRoot->FResultContent, rcScalar);
}

// Invalid JSON in a list ends the list with the error instead of throwing.
TEST_F(ListConversionTest, InvalidJSONInAListIsAnError) {
  Compile("jsontolist('')", {R"(text:"[1]")", R"(text:"[2")", R"(text:"[3]")"});
  EXPECT_THAT(Pass(), IsEmpty());
  EXPECT_THAT(Messages(), ElementsAre("Invalid json: [2"));
  Compile("jsontolist('', 0)", {R"(text:"[1]")", R"(text:"[2]")"});
  Pass();
  EXPECT_THAT(Messages(), ElementsAre("jsontolist does not accept list as first argument when using index."));
}

// An expression that must give one value refuses the list forms; the indexed forms are one value.
TEST(KivListConversions, ListWhereAScalarIsExpectedIsAConstructionError) {
  lu_test::KivOptions scalar;
  scalar.Settings = TExpressionStringSettings(eslScalar, ertAny, {}, genNoHTML);
  for (const std::string text : {"split('a,b', ',')", "jsontolist('[1]')"}) {
    SCOPED_TRACE(text);
    auto kiv = lu_test::CompileKiv(text, scalar);
    ASSERT_EQ(kiv->Errors.size(), 1u);
    EXPECT_EQ(kiv->Errors.begin()->Text, "List encountered where a scalar was expected.");
  }
  for (const std::string text : {"split('a,b', ',', 1)", "jsontolist('[1]', 0)", "listtojson('a')"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(lu_test::CompileKiv(text, scalar)->Errors.empty());
  }
}
