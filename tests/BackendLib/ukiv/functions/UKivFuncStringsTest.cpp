#include "ukiv/functions/UKivFuncStrings.h"

#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;

namespace {

void RunCaseFile(const std::string& file, size_t atLeast) {
  lu_test::RunKivCaseFile(file, atLeast,
                          [](const lu_test::KivCase&, const std::string& text) { return EvaluateKivText(text); });
}

TKivVarPtr Text(const std::string& text) { return NewStringVar(text); }

TKivVarPtr Integer(int64_t value) {
  auto holder = std::make_unique<TKivVar_Integer>();
  holder->Value = value;
  return holder;
}

TKivVarPtr Special(TKivVarType type, int32_t code) {
  TKivVarPtr holder = CreateVar(type);
  holder->Code = code;
  return holder;
}

// The same value at every evaluation, as a scalar parameter gives it.
class TFixedNode : public TKivExpression {
 public:
  TKivVarPtr Value;

  TFixedNode(TKivExpression* parent, TKivVarPtr value) : TKivExpression(parent), Value(std::move(value)) {
    SetResult(CreateVar(Value->Type));
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {
    FEvalOut->Assign(*Value, nullptr);
    FEvalOut->Code = Value->Code;
  }
  std::string ExportText(TKivExportOptions) const override { return "fixed"; }
  void DetermineTypesImpl(const TTreeLevel*) override {}
};

// A function node over parameters that yield lists (the language's list literal is not available here):
// a parameter with one holder is a scalar, with more a list of them, with none the empty list.
class StringListTest : public testing::Test {
 protected:
  std::unique_ptr<TKiv> Owner = lu_test::TokenOwner();

  template <class F, class... P>
  std::unique_ptr<F> Node(P... params) {
    auto node = std::make_unique<F>(Owner.get());
    (AddParam(*node, std::move(params)), ...);
    node->DetermineTypes(nullptr);
    return node;
  }

  static void AddParam(TKivFunction& node, std::vector<TKivVarPtr> items) {
    if (items.size() == 1) {
      node.FParams.push_back(std::make_unique<TFixedNode>(&node, std::move(items.front())));
      return;
    }
    const TKivVarType type = items.empty() ? TKivVarType(varString) : items.front()->Type;
    auto param = std::make_unique<lu_test::TYieldingNode>(&node, type);
    // A list says so at type determination, as the engine's list producers do.
    param->FResultContent = rcElement;
    param->Items = std::move(items);
    node.FParams.push_back(std::move(param));
  }

  // Every element the node yields in one pass, as PrintHolder writes it.
  static std::vector<std::string> Elements(TKivFunction& node) {
    std::vector<std::string> out;
    TKivEvalFWFlags flags{ffLoopReset};
    do {
      node.EvaluateAt(NullNode, flags);
      flags = {};
      if (node.FResultContent != rcEmpty) out.push_back(lu_test::PrintHolder(*node.FEvalOut));
    } while (node.FResultContent == rcElement && !node.FEvalFlags.Contains(efError));
    return out;
  }
};

template <class... T>
std::vector<TKivVarPtr> Items(T&&... holders) {
  std::vector<TKivVarPtr> items;
  (items.push_back(std::forward<T>(holders)), ...);
  return items;
}

}  // namespace

TEST(KivFunctionCases, Strings) { RunCaseFile("KivStrings.cases", 60); }
TEST(KivFunctionCases, TextFormat) { RunCaseFile("KivTextFormat.cases", 20); }

// Numbers and money follow the expression's format settings, here with a thousands separator, as the
// expression suite's rows want them.
TEST(KivFormat, NumberAndMoneyTakeTheExpressionsSeparators) {
  TFormatSettings commas = StandardFormatSettings;
  commas.ThousandSeparator = ",";
  lu_test::KivOptions options;
  options.Format = &commas;
  for (const std::string row :
       {"format('%n', 12345.678)      = '12,345.68'", "format('%m', 12345.678)      = '$ 12,345.68'",
        "format('%s has sold %d apples, earning %m.', 'Tebo', 120, 120 * 0.3) = 'Tebo has sold "
        "120 apples, earning $ 36.00.'"}) {
    for (const std::string& text : {row, "nooptimize(" + row + ")"}) {
      const TKivEvaluation result = EvaluateKiv(*lu_test::CompileKiv(text, options));
      EXPECT_EQ(lu_test::PrintedEvaluation(result), "boolean True") << text;
      EXPECT_THAT(result.Messages, testing::IsEmpty()) << text;
    }
  }
}

TEST_F(StringListTest, OneParameterFunctionsWorkPerElementAndKeepSpecialCodes) {
  auto node = Node<TKivFunc_Upper>(Items(Text("qqq"), Special(varString, KivCodeNull), Text("\xC3\xA9-y")));
  EXPECT_THAT(Elements(*node), ElementsAre("text:\"QQQ\"", testing::EndsWith("@-2"), "text:\"\\xc3\\xa9-Y\""));
  auto len = Node<TKivFunc_Len>(Items(Text("a"), Text(" b "), Text("東京")));
  EXPECT_THAT(Elements(*len), ElementsAre("integer:1", "integer:3", "integer:2"));
  auto roman = Node<TKivFunc_Roman>(Items(Integer(4000), Integer(4)));
  EXPECT_THAT(Elements(*roman), ElementsAre(testing::EndsWith("@-3"), "text:\"IV\"")) << "an error does not stick";
}

TEST_F(StringListTest, TwoListsArePairedElementByElement) {
  auto left = Node<TKivFunc_Left>(Items(Text("abc"), Text("def")), Items(Integer(1), Integer(2)));
  EXPECT_THAT(Elements(*left), ElementsAre("text:\"a\"", "text:\"de\""));
  auto pos = Node<TKivFunc_Pos>(Items(Text("qqq"), Text("yyy")), Items(Text("qqqyyyzzz")));
  EXPECT_THAT(Elements(*pos), ElementsAre("integer:1", "integer:4"));
  auto replace = Node<TKivFunc_Replace>(Items(Text("qyz")), Items(Text("q"), Text("y")), Items(Text("")));
  EXPECT_THAT(Elements(*replace), ElementsAre("text:\"yz\"", "text:\"qz\""));
  auto compare = Node<TKivFunc_CompareText>(Items(Text("a"), Text("b")), Items(Text("a"), Text("c")));
  EXPECT_THAT(Elements(*compare), ElementsAre("integer:0", "integer:-1"));
  auto find = Node<TKivFunc_FindI>(Items(Text("Qw"), Text("wq")), Items(Text("q"), Text("Q")));
  EXPECT_THAT(Elements(*find), ElementsAre("boolean:true", "boolean:true"));
  auto mid = Node<TKivFunc_Mid>(Items(Text("Qqqyyyzzzzzzyyy")), Items(Integer(7), Integer(10)), Items(Integer(6)));
  EXPECT_THAT(Elements(*mid), ElementsAre("text:\"zzzzzz\"", "text:\"zzzyyy\""));
}

TEST_F(StringListTest, ListsOfDifferentLengthsAreAScopeError) {
  auto left = Node<TKivFunc_Left>(Items(Text("abc"), Text("def")), Items(Integer(1), Integer(2), Integer(3)));
  Elements(*left);
  EXPECT_TRUE(left->FEvalFlags.Contains(efScopeError));
  auto edit = Node<TKivFunc_EditDist>(Items(Text("a"), Text("b"), Text("c")), Items(Text("a"), Text("b")));
  Elements(*edit);
  EXPECT_TRUE(edit->FEvalFlags.Contains(efScopeError));
}

TEST_F(StringListTest, JoinTextSkipsSpecialElementsAndTellsEmptyFromNothing) {
  auto joined =
      Node<TKivFunc_JoinText>(Items(Text("a"), Special(varString, KivCodeUnknown), Text("b")), Items(Text("-")));
  EXPECT_THAT(Elements(*joined), ElementsAre("text:\"a-b\""));
  EXPECT_THAT(Elements(*joined), ElementsAre("text:\"a-b\"")) << "every evaluation joins the whole list";
  auto defaultSeparator = Node<TKivFunc_JoinText>(Items(Text("q"), Text("y")));
  EXPECT_THAT(Elements(*defaultSeparator), ElementsAre("text:\"q, y\""));
  auto empty = Node<TKivFunc_JoinText>(Items(), Items(Text("y")));
  EXPECT_THAT(Elements(*empty), ElementsAre("text:\"\""));
  auto allSpecial = Node<TKivFunc_JoinText>(Items(Special(varString, KivCodeNull), Special(varString, KivCodeError)),
                                            Items(Text("y")));
  EXPECT_THAT(Elements(*allSpecial), ElementsAre("text:\"\"@-2"));
  EXPECT_EQ(defaultSeparator->FResultContent, rcScalar) << "a joined list is one value";
}
