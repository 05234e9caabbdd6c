#include "ukiv/values/UKivConst.h"

#include "UAssert.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivStandInNodes.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

// Constants are real nodes; every other node of the parser is a stand-in.
class ConstTest : public testing::Test {
 protected:
  lu_test::TStandInNodes StandIns;

  // StandIns is a member, so it is constructed before this body runs. The assignment therefore has
  // the last word on the constant builder, which is shared state outside the fixture.
  ConstTest() {
    KivItemBuilders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t row) -> TKivExpressionPtr {
      return std::make_unique<TKivExpr_Const>(parent, &slice, row);
    };
  }

  static std::unique_ptr<TKiv> Compile(const std::string& text) { return lu_test::CompileKiv(text); }
  // Keeps only the texts, in the order they were reported; positions are dropped, so tests that
  // care about a range must look at the message itself.
  static std::vector<std::string> ErrorsOf(const TKiv& kiv) {
    std::vector<std::string> errors;
    for (const TKivMessage& m : kiv.Errors) errors.push_back(m.Text);
    return errors;
  }
  // A constant as its holder; a stand-in call or prefix operator as name(holder, ...).
  static std::string FormOf(const TKivExpression* node) {
    if (const auto* constant = dynamic_cast<const TKivExpr_Const*>(node))
      return constant->FEvalOut ? lu_test::PrintHolder(*constant->FEvalOut) : "no value";
    const auto* standIn = dynamic_cast<const lu_test::TStandInNode*>(node);
    if (standIn == nullptr) return "other node";
    std::string text = standIn->Name + "(";
    for (size_t i = 0; i < standIn->Operands.size(); ++i) {
      if (i > 0) text += ", ";
      text += FormOf(standIn->Operands[i].get());
    }
    return text + ")";
  }
};

// Every case of data/KivConst.cases (the file documents its layout).
TEST_F(ConstTest, CaseTable) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivConst.cases");
  // Without a lower bound, an empty case file would run the loop zero times and the test would
  // pass.
  ASSERT_GT(cases.size(), 50u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("case " + c.Name + " (KivConst.cases:" + std::to_string(c.Line) + ")");
    // Declared before folded, so it is destroyed after it: the folded node has this expression as
    // its parent.
    std::unique_ptr<TKiv> kiv;
    const TKivExpr_Const* constant = nullptr;
    std::unique_ptr<TKivExpr_Const> folded;
    // A case with a text entry goes through the parser; one without it must have a holder entry,
    // from which the constant is built directly.
    if (!c.All("text").empty()) {
      kiv = Compile(lu_test::UnescapeKivText(c.All("text").at(0)));
      constant = dynamic_cast<const TKivExpr_Const*>(kiv->FRoot.get());
      // A failed ASSERT leaves the whole test, so the cases after this one do not run; going on
      // would dereference a null constant.
      ASSERT_NE(constant, nullptr) << FormOf(kiv->FRoot.get());
    } else {
      // The expression "0" serves only as an owner. Its errors are cleared so that the comparison
      // below sees just those of the folded constant.
      kiv = Compile("0");
      kiv->Errors.clear();
      folded = std::make_unique<TKivExpr_Const>(kiv.get(), "folded", *lu_test::ParseHolder(c.All("holder").at(0)));
      constant = folded.get();
    }
    const std::vector<std::string> values = c.All("value");
    // A case without a value entry expects a constant without a holder, which both sides spell "no
    // value".
    EXPECT_EQ(constant->FEvalOut ? lu_test::PrintHolder(*constant->FEvalOut) : "no value",
              values.empty() ? "no value" : values[0]);
    const std::string exported = constant->ExportText({});
    EXPECT_EQ(exported, lu_test::UnescapeKivText(c.All("export").at(0)));
    std::vector<std::string> errors;
    for (const std::string& e : c.All("error")) errors.push_back(lu_test::UnescapeKivText(e));
    // The whole lists are compared in order, so a case without error entries demands that nothing
    // was reported.
    EXPECT_EQ(ErrorsOf(*kiv), errors);
    EXPECT_TRUE(constant->FIsConstant);

    // Without a value or an exported text there is nothing to compile again.
    if (values.empty() || exported.empty()) continue;
    const std::unique_ptr<TKiv> again = Compile(exported);
    // The message operand is evaluated only when the expectation fails, and then Errors has a
    // first element.
    EXPECT_TRUE(again->Errors.empty()) << again->Errors[0].Text;
    // An export may come back in another form than a bare constant, for instance as a call around
    // one. Such cases give that form as reparsed; the others must return to the same value.
    const std::vector<std::string> reparsed = c.All("reparsed");
    EXPECT_EQ(FormOf(again->FRoot.get()), reparsed.empty() ? values[0] : reparsed[0]) << "exported as " << exported;
  }
}

// The range is the first token's; a literal of another token kind has no value.
TEST_F(ConstTest, RangeAndUnhandledToken) {
  // The two blanks put the opening quote at column 2. The literal is five characters long with its
  // quotes, so the range ends at 2 + 5 = 7, just past the closing quote.
  const std::unique_ptr<TKiv> kiv = Compile("  'abc'");
  const TKivExpression& root = *kiv->FRoot;
  EXPECT_EQ(TextColumn(root.FFrom), 2);
  EXPECT_EQ(TextColumn(root.FTo), 7);
  EXPECT_EQ(root.FResultContent, rcScalar);

  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  TKivTokenList list(owner.get());
  // An identifier never comes from a literal, so the slice is built by hand to reach the branch
  // for unhandled tokens.
  list.AddToken(mtIdentifier, "self", 1, 0, 0);
  TKivTokens slice(&list, owner.get());
  TKivExpr_Const unhandled(owner.get(), &slice, -1);
  EXPECT_EQ(unhandled.FEvalOut, nullptr);
  ASSERT_EQ(owner->Errors.size(), 1u);
  EXPECT_EQ(owner->Errors[0].Text, "KIV: Unhandled constant expression token: self.");

  // Without tokens the row alone decides: -1 leaves the constant without a value, while the row of
  // a named constant is enough to export its name.
  const TKivExpr_Const none(owner.get(), nullptr, -1);
  EXPECT_EQ(none.FEvalOut, nullptr);
  const TKivExpr_Const named(owner.get(), nullptr, KIVConstantTrueRow);
  EXPECT_EQ(named.ExportText({}), "true");
}

TEST_F(ConstTest, TypeWrappedText) {
  EXPECT_EQ(TypeWrappedText(varDouble, "NULL"), "double(NULL)");
  EXPECT_EQ(TypeWrappedText(varString, "ERROR"), "text(ERROR)");
  EXPECT_EQ(TypeWrappedText(varScope, "NULL"), "NULL");
  EXPECT_EQ(TypeWrappedText(varSpecialValue, "ERROR"), "ERROR");
  // A type number past the last one is an ordinary exception, whereas varNone below breaks an
  // invariant and raises an assertion.
  EXPECT_THROW(TypeWrappedText(static_cast<TKivVarTypeDef>(13), "NULL"), std::runtime_error);
  // Keeps the report of the expected assertion out of the test output. Googletest allows one
  // stderr capture at a time, so each must be ended before the next begins.
  testing::internal::CaptureStderr();
  EXPECT_THROW(TypeWrappedText(varNone, "NULL"), lu::AssertionFailure);
  testing::internal::GetCapturedStderr();
}

TEST_F(ConstTest, SetConstantExportsAndIterates) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  lu_test::TYieldingNode texts(owner.get(), varString);
  texts.Items.push_back(NewStringVar("a'b"));
  texts.Items.push_back(NewStringVar("c"));
  TKivExpr_Const_Set set(&texts);
  EXPECT_EQ(set.FParent, owner.get()) << "the set hangs where the folded node hung";
  // A quote inside a text is doubled on export: a'b becomes 'a''b'.
  EXPECT_EQ(set.ExportText({}), "['a''b','c']");

  lu_test::TYieldingNode numbers(owner.get(), varInt);
  for (int64_t v : {7, 8, 9}) {
    auto holder = std::make_unique<TKivVar_Integer>();
    holder->Value = v;
    numbers.Items.push_back(std::move(holder));
  }
  TKivExpr_Const_Set three(&numbers);
  EXPECT_EQ(three.ExportText({}), "[7,8,9]");
  three.DetermineTypes(nullptr);
  EXPECT_EQ(three.FResultContent, rcElement);
  std::vector<std::string> steps;
  // The number after each holder is the result content: 1 for 7 and 8, which have successors, and
  // 2 for 9, the last element. No index is passed, so the set itself remembers where it is.
  for (int i = 0; i < 3; ++i) {
    three.EvaluateAt(NullNode, {});
    steps.push_back(lu_test::PrintHolder(*three.FEvalOut) + " " + std::to_string(three.FResultContent.ToInt()));
  }
  EXPECT_THAT(steps, testing::ElementsAre("integer:7 1", "integer:8 1", "integer:9 2"));
  three.EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
  EXPECT_EQ(lu_test::PrintHolder(*three.FEvalOut), "integer:7") << "a loop reset starts at the first element";
  // The reset has just delivered 7, so these three calls give 8, 9 and then 7 again.
  three.EvaluateAt(NullNode, {});
  three.EvaluateAt(NullNode, {});
  three.EvaluateAt(NullNode, {});
  EXPECT_EQ(lu_test::PrintHolder(*three.FEvalOut) + " " + std::to_string(three.FResultContent.ToInt()), "integer:7 1")
      << "past the end without a reset, a new pass starts";

  // With no items there is no element to take a type from; the node's own result type has to
  // supply it.
  lu_test::TYieldingNode nothing(owner.get(), varDouble);
  TKivExpr_Const_Set empty(&nothing);
  EXPECT_EQ(empty.ExportText({}), "[]");
  empty.DetermineTypes(nullptr);
  EXPECT_EQ(empty.FEvalOut->Type, varDouble) << "an empty list keeps the result type";
  empty.EvaluateAt(NullNode, {});
  EXPECT_EQ(empty.FResultContent, rcEmpty);
}

// A folded scope constant answers the level of the node it holds; any other constant answers none.
TEST_F(ConstTest, AScopeConstantAnswersTheLevelOfItsNode) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  const std::unique_ptr<TTreeLevel> level = TTreeLevel::OfRecords({0, 1});
  TKivVar_Scope held;
  held.Value = level->Node(1);
  TKivExpr_Const scope(owner.get(), "", held);
  scope.DetermineTypes(level.get());
  EXPECT_EQ(scope.FResultLevel, level.get());
  EXPECT_TRUE(scope.FResultLevelSet);

  // A default scope holder has no node, so no level is set although one is passed in.
  TKivExpr_Const null(owner.get(), "", TKivVar_Scope());
  null.DetermineTypes(level.get());
  EXPECT_EQ(null.FResultLevel, nullptr);
  TKivExpr_Const number(owner.get(), "5", *NewStringVar("5"));
  number.DetermineTypes(level.get());
  EXPECT_EQ(number.FResultLevel, nullptr);
}

// A constant of the marking protocol without an attribute seen answers "not optimizable".
TEST_F(ConstTest, SingleAttributeWithoutItemIsNotOptimizable) {
  const std::unique_ptr<TKiv> kiv = Compile("5");
  auto& constant = dynamic_cast<TKivExpr_Const&>(*kiv->FRoot);
  const TKivAttributeRefState answer = constant.SingleAttributeRef({0, nullptr});
  EXPECT_EQ(answer.first, 2);
  EXPECT_EQ(answer.second, nullptr);
  // The refusal leaves the value as it was.
  EXPECT_EQ(lu_test::PrintHolder(*constant.FEvalOut), "integer:5");
}

// Applied with an attribute, the constant holds its value index in that attribute from then on, and
// still exports its value.
class ConstValueIndexTest : public lu_test::KivTableFixture {};

TEST_F(ConstValueIndexTest, ConstantBecomesTheAttributesValueIndex) {
  TTable* table = AddKivTable("T", {{"x", adtString, {"b", "a", "c"}}});
  TTableItem* x = AttributeOf(table, "x");
  const std::unique_ptr<TKiv> kiv = Compile("0", {table});
  kiv->Errors.clear();
  TKivExpr_Const held(kiv.get(), "c", *NewStringVar("c"));
  // State 1 together with an attribute applies the change; the state 0 used further down only
  // asks.
  const TKivAttributeRefState answer = held.SingleAttributeRef({1, x});
  EXPECT_EQ(answer.first, 1);
  EXPECT_EQ(answer.second, x);
  EXPECT_EQ(held.ViOptimized, x);
  // The holder is now a special value whose code is the index of "c" in the attribute, counted
  // from 0. The export below must still give the text.
  EXPECT_EQ(lu_test::PrintHolder(*held.FEvalOut), "SpecialValue@2");
  EXPECT_EQ(held.ExportText({}), "'c'");

  TKivExpr_Const missing(kiv.get(), "z", *NewStringVar("z"));
  missing.SingleAttributeRef({1, x});
  // A text the attribute lacks gets a negative code, which cannot be mistaken for an index, as
  // those start at 0.
  EXPECT_LT(missing.FEvalOut->Code, 0);

  TKivExpr_Const probed(kiv.get(), "a", *NewStringVar("a"));
  EXPECT_EQ(probed.SingleAttributeRef({0, x}).first, 0) << "a probe passes the state on";
  EXPECT_EQ(lu_test::PrintHolder(*probed.FEvalOut), "text:\"a\"") << "and changes nothing";
}

TEST_F(ConstValueIndexTest, SetConstantSwitchesToCodes) {
  TTable* table = AddKivTable("T", {{"x", adtString, {"b", "a"}}});
  TTableItem* x = AttributeOf(table, "x");
  const std::unique_ptr<TKiv> kiv = Compile("0", {table});
  lu_test::TYieldingNode texts(kiv.get(), varString);
  texts.Items.push_back(NewStringVar("a"));
  texts.Items.push_back(NewStringVar("b"));
  TKivExpr_Const_Set set(&texts);
  EXPECT_EQ(set.SingleAttributeRef({0, nullptr}).first, 2);
  EXPECT_EQ(set.SingleAttributeRef({1, x}).second, x);
  EXPECT_EQ(set.Values.VarType(), varSpecialValue);
  EXPECT_EQ(set.ViOptimized, x);
  // The holder has to change type along with the list, because TKivVarList::GetAt asserts that its
  // target has the list's type.
  EXPECT_EQ(set.FEvalOut->Type, varSpecialValue);
}

TEST_F(ConstTest, EvaluatingAConstantIsABrokenInvariant) {
  const std::unique_ptr<TKiv> kiv = Compile("'x'");
  testing::internal::CaptureStderr();
  try {
    // The value of a plain constant is there from construction on, so evaluating it is treated as
    // a programming error; only set constants step through elements.
    kiv->FRoot->Evaluate(NullNode, {});
    ADD_FAILURE() << "no assertion";
  } catch (const lu::AssertionFailure& e) {
    EXPECT_THAT(e.what(), HasSubstr("Evaluate not defined for constant expressions 'x'"));
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace
