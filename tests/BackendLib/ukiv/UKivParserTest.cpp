#include "../storage/StreamProbes.h"
#include "ProgramFolder.h"
#include "storage/LoadSaveTesting.h"
#include "ukiv/KivCaseFile.h"
#include "ukiv/KivStandInNodes.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;
using lumora_test::MessageOf;

// Parses with stand-in nodes for the life of a test.
class ParserTest : public testing::Test {
 protected:
  kiv_test::TStandInNodes StandIns;

  static std::unique_ptr<TKiv> Compile(const std::string& text) {
    return kiv_test::CompileForTest(text, lumora_test::CurrentLoad());
  }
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
  const auto& root = dynamic_cast<const kiv_test::TStandInNode&>(*kiv->FRoot);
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

TEST_F(ParserTest, AttributeMarkerWithoutNameThrows) {
  const std::string marker =
      "\x1b"
      "A" +
      std::string(32, '0') +
      "\x1b"
      "A";
  EXPECT_EQ(MessageOf([&] { Compile(marker + " +"); }), "Fatal: UID in expression?");
}

TEST_F(ParserTest, FunctionNodesGetTheirRangeAndToken) {
  const std::unique_ptr<TKiv> kiv = Compile("1 + abs(2)");
  const auto& plus = dynamic_cast<const kiv_test::TStandInNode&>(*kiv->FRoot);
  const TKivExpression& call = *plus.Operands[1];
  EXPECT_EQ(call.ExportText({}), "abs(lit:2)");
  EXPECT_EQ(TextColumn(call.FFrom), 4);
  EXPECT_EQ(TextColumn(call.FTo), 10);
  EXPECT_EQ((*kiv->FTokens)[4].Node, &call);
}

// A variable's node starts from a copy of the variable's current value; the caller's variables come first.
TEST_F(ParserTest, VariablesStartFromTheirValue) {
  std::vector<TKivUserVariable> variables;
  auto limit = std::make_unique<TKivVar_Integer>();
  limit->Value = 5;
  variables.emplace_back("limit", std::move(limit));
  const TExpressionStringSettings settings(eslScalar, ertAny, {ssAllRecords}, genNoHTML);
  TKiv kiv(TExpressionString(settings, "limit + self"), TDashboardItemOrSettings(), &StandardFormatSettings, nullptr,
           nullptr, &variables, TExprOptions(), lumora_test::CurrentLoad());
  ASSERT_TRUE(kiv.Errors.empty());
  const auto& plus = dynamic_cast<const kiv_test::TStandInNode&>(*kiv.FRoot);
  EXPECT_EQ(plus.ExportText({}), "+(spec:0, spec:1)");
  const TKivVar& copy = *plus.Operands[0]->FEvalOut;
  EXPECT_EQ(copy.Type, varInt);
  EXPECT_EQ(static_cast<const TKivVar_Integer&>(copy).Value, 5);
  EXPECT_NE(&copy, variables[0].Value.get());
  EXPECT_EQ(plus.Operands[1]->FEvalOut->Type, varScope);
  EXPECT_TRUE(plus.Operands[0]->FUsesUserVariable);
  EXPECT_TRUE(plus.FUsesUserVariable);
}

TEST(KivOperators, TablesInSearchOrder) {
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
