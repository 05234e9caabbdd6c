#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivStandInNodes.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/storage/StreamProbes.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lu_test::MessageOf;

// Parses with stand-in nodes for the life of a test.
class ParserTest : public testing::Test {
 protected:
  lu_test::TStandInNodes StandIns;

  static std::unique_ptr<TKiv> Compile(const std::string& text) { return lu_test::CompileKiv(text); }
  static std::string Place(TextPosition p) {
    return p == NoTextPosition ? "-" : std::to_string(TextColumn(p)) + ":" + std::to_string(TextLine(p));
  }
  static std::vector<std::string> ErrorsOf(const TKiv& kiv) {
    std::vector<std::string> errors;
    for (const TKivMessage& m : kiv.Errors) errors.push_back(Place(m.From) + " " + Place(m.To) + " " + m.Text);
    return errors;
  }
  static std::string TreeOf(const TKiv& kiv) { return kiv.FRoot ? kiv.FRoot->ExportText({}) : "none"; }
};

// Every case of data/KivParser.cases (the file documents its layout).
TEST_F(ParserTest, CaseTable) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivParser.cases");
  ASSERT_GT(cases.size(), 60u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("case " + c.Name + " (KivParser.cases:" + std::to_string(c.Line) + ")");
    const std::unique_ptr<TKiv> kiv = Compile(lu_test::UnescapeKivText(c.All("text").at(0)));
    EXPECT_EQ(TreeOf(*kiv), c.All("tree").at(0));
    std::vector<std::string> errors;
    for (const std::string& e : c.All("error")) errors.push_back(lu_test::UnescapeKivText(e));
    EXPECT_EQ(ErrorsOf(*kiv), errors);
  }
}

// A generated filter of many "or" terms becomes one node over all its terms instead of a chain as deep
// as the filter is long.
TEST_F(ParserTest, LongOrChainIsOneNode) {
  std::string text = "x = 1";
  for (int i = 2; i <= 20000; ++i) text += " or x = " + std::to_string(i);
  const std::unique_ptr<TKiv> kiv = Compile(text);
  ASSERT_TRUE(kiv->Errors.empty()) << kiv->Errors[0].Text;
  const auto& root = dynamic_cast<const lu_test::TStandInNode&>(*kiv->FRoot);
  EXPECT_EQ(root.Name, "or");
  ASSERT_EQ(root.Operands.size(), 20000u);
  EXPECT_EQ(root.Operands.back()->ExportText({}), "=(ref:x, lit:20000)");
}

// Nesting is bounded, so that no walk over a tree can run out of stack.
TEST_F(ParserTest, DeepNestingIsRefused) {
  const std::string deep = std::string(3000, '(') + "1" + std::string(3000, ')');
  EXPECT_EQ(TreeOf(*Compile(deep)), "lit:1") << "enclosing parentheses are stripped, not nested";
  std::string sum = "1";
  for (int i = 0; i < 3000; ++i) sum = "-(" + sum + ")";
  const std::unique_ptr<TKiv> kiv = Compile(sum);
  ASSERT_FALSE(kiv->Errors.empty());
  EXPECT_EQ(kiv->Errors[0].Text, "Expression is nested too deeply.");
  std::string chain = "1";
  for (int i = 0; i < 3000; ++i) chain += " + 1";
  EXPECT_EQ(Compile(chain)->Errors[0].Text, "Expression is nested too deeply.");
}

// Operator rows and items whose node classes have not installed a factory throw.
TEST_F(ParserTest, MissingFactoriesThrow) {
  BinaryOperators[15].Descriptor.CreateFunc = nullptr;
  EXPECT_THROW(Compile("1 + 2"), std::bad_function_call);
  KivItemBuilders.Constant = nullptr;
  EXPECT_THROW(Compile("1"), std::bad_function_call);
}

// Text from outside may be cut after a marker: that is an error of the text, not an exception.
TEST_F(ParserTest, AttributeMarkerWithoutNameIsAnErrorOfTheText) {
  const std::string marker =
      "\x1b"
      "A" +
      std::string(32, '0') +
      "\x1b"
      "A";
  std::unique_ptr<TKiv> kiv;
  EXPECT_NO_THROW(kiv = Compile(marker + " +"));
  ASSERT_FALSE(kiv->Errors.empty());
  EXPECT_EQ(kiv->Errors[0].Text, "Attribute reference without a name.");
}

TEST_F(ParserTest, FunctionNodesGetTheirRangeAndToken) {
  const std::unique_ptr<TKiv> kiv = Compile("1 + abs(2)");
  const auto& plus = dynamic_cast<const lu_test::TStandInNode&>(*kiv->FRoot);
  const TKivExpression& call = *plus.Operands[1];
  EXPECT_EQ(call.ExportText({}), "abs(lit:2)");
  EXPECT_EQ(TextColumn(call.FFrom), 4);
  EXPECT_EQ(TextColumn(call.FTo), 10);
  EXPECT_EQ((*kiv->FTokens)[2].Node, &call);
}

// A compiled expression that keeps every construction message, also those that its own error flags would
// suppress after the first, so that all the messages of one parse can be checked.
class TRecordingKiv : public TKiv {
 public:
  std::vector<std::string> Reported;

  TRecordingKiv()
      : TKiv(TExpressionString(lu_test::AnyResult(), "0"), TDashboardItemOrSettings(), &StandardFormatSettings, nullptr,
             nullptr, nullptr, TExprOptions(), DefaultLoadSave()) {}
  void AddError(int32_t flag, const std::string& message, TextPosition from, TextPosition to) override {
    Reported.push_back(std::to_string(TextColumn(from)) + "-" + std::to_string(TextColumn(to)) + " " + message);
    TKiv::AddError(flag, message, from, to);
  }

  // The messages of parsing text, tokenized without separators.
  std::vector<std::string> ParseAll(const std::string& text) {
    Reported.clear();
    std::unique_ptr<TKivTokenList> list = TokenizeExpression(text, this, false);
    TKivTokens all(list.get(), this);
    std::unique_ptr<TKivExpression> root;
    all.Parse(root, this);
    root.reset();
    return Reported;
  }
};

// Every message of a parse, each at its token; without separators the place of a missing operand is the token
// after the empty slice's place, or the last token.
TEST_F(ParserTest, EverySyntaxMessageAtItsToken) {
  TRecordingKiv kiv;
  using V = std::vector<std::string>;
  EXPECT_EQ(kiv.ParseAll("1+"), V{"1-2 Expression expected."});
  EXPECT_EQ(kiv.ParseAll("1+ 1; "), V{"4-5 Expression expected."});
  EXPECT_EQ(kiv.ParseAll("-"), V{"0-1 Expression expected."});
  EXPECT_EQ(kiv.ParseAll("/* */ 1 +"), V{"8-9 Expression expected."});
  EXPECT_EQ(kiv.ParseAll("( 1 + 1"), (V{"0-1 ) expected after (.", "0-1 Syntax error, unexpected \"(\""}));
  // The operand's own scan meets the bracket again; the message list keeps each text once.
  EXPECT_EQ(kiv.ParseAll("1 + ( 1 + 1"),
            (V{"4-5 ) expected after (.", "4-5 ) expected after (.", "4-5 Syntax error, unexpected \"(\""}));
  EXPECT_EQ(kiv.ParseAll("1 + ]"),
            (V{"4-5 [ expected before ].", "4-5 [ expected before ].", "4-5 Syntax error, unexpected \"]\""}));
  EXPECT_EQ(kiv.ParseAll("[1, 2"), (V{"0-1 ] expected after [.", "4-5 \"]\" expected."}));
  EXPECT_EQ(kiv.ParseAll("abs(1)(2)"), (V{"6-7 Unused characters in input.", "8-9 \")\" expected."}));
  EXPECT_EQ(kiv.ParseAll("abs 1"), V{"4-5 \"(\" expected."});
  EXPECT_EQ(kiv.ParseAll("(1) ; [2] ; {x}"), V{});
}

// Stands in for a statement that declares the variable "v" for the nodes below it.
class TDeclaringNode : public lu_test::TStandInNode {
 public:
  explicit TDeclaringNode(TKivExpression* parent) : TStandInNode(parent, "declare") {}
  TKivVariableRef FindVariable(const std::string& name, TKivExpression* requester, bool search) override {
    if (name == "v") return {nullptr, this};
    return TStandInNode::FindVariable(name, requester, search);
  }
};

// A name that an enclosing node declares is a user variable; more tokens after it are unused.
TEST_F(ParserTest, DeclaredNamesAreUserVariables) {
  TRecordingKiv kiv;
  TDeclaringNode declaration(&kiv);
  const auto parse = [&](const std::string& text) {
    kiv.Reported.clear();
    std::unique_ptr<TKivTokenList> list = TokenizeExpression(text, &kiv, false);
    TKivTokens all(list.get(), &kiv);
    std::unique_ptr<TKivExpression> node;
    all.Parse(node, &declaration);
    return node ? node->ExportText({}) : "none";
  };
  EXPECT_EQ(parse("v"), "user:v");
  EXPECT_TRUE(kiv.Reported.empty());
  EXPECT_EQ(parse("v w"), "user:v");
  EXPECT_EQ(kiv.Reported, std::vector<std::string>{"2-3 Syntax error, unused characters in input."});
  EXPECT_EQ(parse("w"), "ref:w");
}

// A variable's node starts from a copy of the variable's current value; the caller's variables come first.
TEST_F(ParserTest, VariablesStartFromTheirValue) {
  std::vector<TKivUserVariable> variables;
  auto limit = std::make_unique<TKivVar_Integer>();
  limit->Value = 5;
  variables.emplace_back("limit", std::move(limit));
  lu_test::KivOptions options;
  options.UserVariables = &variables;
  const std::unique_ptr<TKiv> compiled = lu_test::CompileKiv("limit + self", options);
  const TKiv& kiv = *compiled;
  ASSERT_TRUE(kiv.Errors.empty());
  const auto& plus = dynamic_cast<const lu_test::TStandInNode&>(*kiv.FRoot);
  EXPECT_EQ(plus.ExportText({}), "+(special:0, special:1)");
  const TKivVar& copy = *plus.Operands[0]->FEvalOut;
  EXPECT_EQ(copy.Type, varInt);
  EXPECT_EQ(static_cast<const TKivVar_Integer&>(copy).Value, 5);
  EXPECT_NE(&copy, variables[0].Value.get());
  EXPECT_EQ(plus.Operands[1]->FEvalOut->Type, varScope);
  EXPECT_TRUE(plus.Operands[0]->FUsesUserVariable);
  EXPECT_TRUE(plus.FUsesUserVariable);
}

// A point after the name of one of the expression's tables is the table prefix, after any other name the
// change of scope.
class ParserTableTest : public lu_test::KivTableFixture {
 protected:
  lu_test::TStandInNodes StandIns;
};

TEST_F(ParserTableTest, PointAfterATableNameIsTheTablePrefix) {
  TTable* sales = AddKivTable("Sales", {{"Amount", adtInteger, {"1"}}});
  EXPECT_EQ(Compile("{SALES}.Amount", {sales})->FRoot->ExportText({}), "prefix.(ref:SALES, ref:Amount)");
  EXPECT_EQ(Compile("{Other}.Amount", {sales})->FRoot->ExportText({}), ".(ref:Other, ref:Amount)");
  EXPECT_EQ(Compile("{Sales}.Amount", {})->FRoot->ExportText({}), ".(ref:Sales, ref:Amount)");
}

TEST(KivOperators, TablesInSearchOrder) {
  KivStartUp();
  ASSERT_EQ(BinaryOperators.size(), 31u);
  ASSERT_EQ(PrefixOperators.size(), 3u);
  EXPECT_EQ(BinaryOperators[11].Descriptor.Type, "TKivChangeOfScope");
  EXPECT_EQ(BinaryOperators[12].Descriptor.Type, "TKivTablePrefix");
  EXPECT_EQ(BinaryOperators[9].Priority, -100);
  EXPECT_EQ(BinaryOperators[6].Priority, -5);
  EXPECT_TRUE(BinaryOperators[0].Descriptor.IsTable);
  EXPECT_FALSE(BinaryOperators[2].Descriptor.IsTable);
  EXPECT_EQ(PrefixOperators[2].Descriptor.Type, BinaryOperators[15].Descriptor.Type);
}

}  // namespace
