#include "ukiv/UKivFunctions.h"

#include "SysUtils.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseRunner.h"
#include "fixtures/kiv/KivTableTesting.h"
#include "fixtures/kiv/KivTesting.h"
#include "log/ULogging.h"
#include "tables/UTable.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/functions/UKivFuncBasic.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace DudizezAzevoz;
using testing::ElementsAre;

namespace {

void RunCaseFile(const std::string& file, size_t atLeast) {
  lu_test::RunKivCaseFile(file, atLeast, [](const lu_test::KivCase&, const std::string& text) {
    return EvaluateKivText(text);
  });
}

TEST(KivFunctionCases, Operators) { RunCaseFile("KivOperators.cases", 60); }
TEST(KivFunctionCases, Conditionals) { RunCaseFile("KivConditionals.cases", 20); }
TEST(KivFunctionCases, Casts) { RunCaseFile("KivCasts.cases", 25); }
TEST(KivFunctionCases, Statements) { RunCaseFile("KivStatements.cases", 12); }

// A type error at a literal marks the literal's holder as an error: the second type determination
// (after the optimizer) quotes it by its type, and the expression's text shows it as an error value.
TEST(KivTypeErrors, AnErrorAtALiteralTurnsItIntoAnErrorValue) {
  struct TRow {
    const char* Text;
    std::vector<std::string> Messages;
    const char* Exported;
  };
  const TRow rows[] = {
      {"date(2021, 'a', 1)",
       {"<'a'> Incompatible types: \"integer\" and \"text\".",
        "<text(ERROR)> Incompatible types: \"integer\" and \"text\"."},
       "date(2021, text(ERROR), 1)"},
      {"1 and 'a'",
       {"<1> Incompatible types: \"boolean\" and \"integer\".",
        "<integer(ERROR)> Incompatible types: \"boolean\" and \"integer\"."},
       "integer(ERROR) and text(ERROR)"},
  };
  for (const TRow& row : rows) {
    auto kiv = lu_test::CompileKiv(row.Text);
    const TKivEvaluation result = EvaluateKiv(*kiv);
    EXPECT_FALSE(result.Evaluated) << row.Text;
    EXPECT_EQ(result.Messages, row.Messages) << row.Text;
    EXPECT_EQ(kiv->ExportText({}), row.Exported);
  }
}

// A list in any position makes one result per element, whether the call is folded to a constant list or
// walked at evaluation: a node that never reports its last element makes the walk endless.
TEST(KivListArguments, EveryPositionYieldsOneResultPerElement) {
  struct TRow {
    const char* Name;
    const char* Text;
    const char* Joined;
  };
  const TRow rows[] = {
      {"date, day", "date(2014, 3, [5, 6])", "2014-03-05, 2014-03-06"},
      {"date, month", "date(2014, [3, 4], 5)", "2014-03-05, 2014-04-05"},
      {"time, seconds", "time(1, 2, [3, 4])", "01:02:03, 01:02:04"},
      {"duration, milliseconds", "duration(1, 2, 3, 4, [5, 6])", "1 day, 02:03:04.005, 1 day, 02:03:04.006"},
      {"round, digits", "round(1.2345, [1, 2])", "1.2, 1.23"},
      {"power, exponent", "power(2, [3, 4])", "8, 16"},
      {"maxf, last", "maxf(1, 5, [3, 7])", "5, 7"},
      {"normdist, mean", "normdist(1, [0, 1], 1)", "0.241971, 0.398942"},
      {"dateadd, count", "dateadd('day', [1, 2], date(2014, 3, 5))", "2014-03-06 00:00:00, 2014-03-07 00:00:00"},
      {"datediff, second date", "datediff('day', date(2014, 3, 5), [date(2014, 3, 6), date(2014, 3, 8)])", "1, 3"},
      {"formatdatetime, format", "formatdatetime(date(2014, 3, 5), ['yyyy', 'mm'])", "2014, 03"},
      {"left, count", "left('abc', [1, 2])", "a, ab"},
      {"if, condition", "if([true, false], 1, 2)", "1, 2"},
      {"plus, right", "1 + [1, 2]", "2, 3"},
  };
  for (const TRow& row : rows) {
    const std::string joined = std::string("jointext(text(") + row.Text + "))";
    for (const std::string& text : {joined, "nooptimize(" + joined + ")"}) {
      const TKivEvaluation result = EvaluateKivText(text);
      EXPECT_EQ(result.Value, row.Joined) << row.Name << ": " << text;
      EXPECT_TRUE(result.Messages.empty()) << row.Name;
    }
    EXPECT_EQ(EvaluateKivText(std::string("count(") + row.Text + ")").Value, "2") << row.Name;
  }
}

// Every row is bound: its class describes itself as the row says, and the rows of one class share it.
TEST(KivRegistry, RowsKnowTheirClassesAndAliasesTheCanonicalName) {
  const std::vector<TKivFunctionEntry>& rows = KIVFunctions();
  ASSERT_EQ(rows.size(), 276u);
  EXPECT_EQ(rows[103].Name, "p");
  EXPECT_EQ(KIVFunctionIndex("p"), 103);
  EXPECT_EQ(rows[103].Descriptor.GetFuncInfo().FunctionIndex, 102);
  EXPECT_EQ(rows[103].Descriptor.GetFuncInfo().Name, "parent");
  const TKivFuncInfo first = rows[15].Descriptor.GetFuncInfo();
  EXPECT_EQ(first.FunctionIndex, 14);
  EXPECT_EQ(first.Name, "any");
  EXPECT_EQ(first.MinParams, 1);
  EXPECT_EQ(first.MaxParams, 2);
  for (const int32_t empty : {100, 201, 202}) {
    EXPECT_FALSE(rows[static_cast<size_t>(empty)].Descriptor.CreateFunc) << rows[static_cast<size_t>(empty)].Name;
  }
  int internal = 0;
  for (const TKivFunctionEntry& row : rows) internal += row.Internal ? 1 : 0;
  EXPECT_EQ(internal, 21);
}

TEST(KivRegistry, OperatorRowsDescribeTheirClasses) {
  KivStartUp();
  const TKivFuncInfo plus = BinaryOperators[15].Descriptor.GetFuncInfo();
  EXPECT_EQ(plus.OperatorIndex, 15);
  EXPECT_EQ(plus.PrefixIndex, 2);
  EXPECT_EQ(plus.Name, "+");
  EXPECT_EQ(plus.FunctionIndex, -1);
  const TKivFuncInfo neg = PrefixOperators[1].Descriptor.GetFuncInfo();
  EXPECT_EQ(neg.OperatorIndex, -1);
  EXPECT_EQ(neg.PrefixIndex, 1);
  EXPECT_EQ(neg.Name, "");
  EXPECT_TRUE(BinaryOperators[0].Descriptor.IsTable);
  EXPECT_FALSE(BinaryOperators[2].Descriptor.IsTable);
}

// The operator classes take their ranges from their rows, the placeholders among them too.
TEST(KivRegistry, OperatorClassesHaveTheRangesOfTheirRows) {
  KivStartUp();
  struct TRow {
    const char* Name;
    const std::vector<TKivOperatorEntry>& Table;
    size_t Row;
    int32_t Min;
    int32_t Max;
  };
  const TRow rows[] = {
      {"where (placeholder)", BinaryOperators, 0, 2, 2},
      {"statements", BinaryOperators, 9, 2, 2},
      {"assign", BinaryOperators, 10, 1, 1},
      {"max", BinaryOperators, 13, 2, KivNoParamLimit},
      {"plus", BinaryOperators, 15, 2, 2},
      {"minus", BinaryOperators, 16, 2, KivNoParamLimit},
      {"divide", BinaryOperators, 18, 2, KivNoParamLimit},
      {"in (placeholder)", BinaryOperators, 21, 2, 2},
      {"equal", BinaryOperators, 26, 2, 2},
      {"or", BinaryOperators, 29, 2, KivNoParamLimit},
      {"power", BinaryOperators, 30, 2, 2},
      {"not", PrefixOperators, 0, 1, 1},
      {"negate", PrefixOperators, 1, 1, 1},
      {"prefix plus", PrefixOperators, 2, 2, 2},
  };
  for (const TRow& row : rows) {
    const TKivFuncInfo info = row.Table[row.Row].Descriptor.GetFuncInfo();
    EXPECT_EQ(info.MinParams, row.Min) << row.Name;
    EXPECT_EQ(info.MaxParams, row.Max) << row.Name;
  }
}

TEST(KivRegistry, DeprecationMessagesOfTheTwoDeprecatedNames) {
  EXPECT_THAT(DeprecationMessages(),
              ElementsAre(testing::Pair("deprecated", "Deprecated function 'deprecated' used."),
                          testing::Pair("deprecated_testforever",
                                        "(Unavailable from TX 999.0) You should not use this function, it is only "
                                        "available for testing purposes.")));
}

// The last classes that stood as placeholders parse, export and keep their row's identity as built
// classes: random(4) is typed and gives a value of its range.
TEST(KivRegistry, FormerPlaceholdersConstructAndType) {
  auto kiv = lu_test::CompileKiv("random(4)");
  EXPECT_TRUE(kiv->Errors.empty());
  EXPECT_EQ(kiv->ExportText({}), "random(4)");
  EXPECT_EQ(dynamic_cast<const TKivFunction&>(*kiv->FRoot).NodeClassName(),
            KivFunctionAt(KIVFunctionIndex("random")).ClassName)
      << "a node's identity is its row's class";
  const TKivEvaluation result = EvaluateKiv(*kiv);
  ASSERT_TRUE(result.Evaluated);
  EXPECT_TRUE(result.Messages.empty());
  EXPECT_EQ(result.Type, "integer");
  EXPECT_GE(std::stoi(result.Value), 0);
  EXPECT_LT(std::stoi(result.Value), 4);
  EXPECT_THAT(EvaluateKivText("random(4, 5)").Messages,
              ElementsAre("Too many parameters for function \"random\"."));
}

// The message of a failed assertion is one log line, whatever its text holds.
TEST(KivAssert, FailedConditionLogsOneEscapedLine) {
  TakeCollectedLogMessages();
  const TKivEvaluation result = EvaluateKivText("assert(1 = 2, 'bad' + nl + 'line')");
  EXPECT_EQ(lu_test::PrintedEvaluation(result), "SpecialValue@-2 ");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: Assertion Failed 'bad\\rline'."));
  // Line feeds, tabs and the other control characters of a literal message are escaped as well.
  EvaluateKivText(
      "assert(1 = 2, 'a\nb\tc\x01"
      "d\x7f')");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre("Error: Assertion Failed 'a\\nb\\tc\\x01d\\x7F'."));
  EvaluateKivText("assert(1 = 1, 'fine')");
  EXPECT_TRUE(TakeCollectedLogMessages().empty());
}

// text() gives the same text under any format settings of the expression; only displaytext follows
// the user's settings.
TEST(KivCasts, TextIgnoresTheExpressionsFormatSettings) {
  TFormatSettings commas = StandardFormatSettings;
  commas.ThousandSeparator = ",";
  lu_test::KivOptions options;
  options.Format = &commas;
  for (const auto& [expression, expected] : std::vector<std::pair<std::string, std::string>>{
           {"text(currency(1234.567))", "$ 1234.57"},
           {"text(1234567.5)", "1234567.5"},
           {"text(currency(1231234.567))", "$ 1231234.57"}}) {
    auto kiv = lu_test::CompileKiv(expression, options);
    const TKivEvaluation result = EvaluateKiv(*kiv);
    EXPECT_EQ(result.Value, expected) << expression;
    EXPECT_THAT(result.Messages, testing::IsEmpty()) << expression;
  }
}

// A text sum shows its other side in the default settings, whatever the expression's.
TEST(KivOperators, TextPlusIgnoresTheExpressionsFormatSettings) {
  TFormatSettings commas = StandardFormatSettings;
  commas.DecimalSeparator() = ",";
  lu_test::KivOptions options;
  options.Format = &commas;
  auto kiv = lu_test::CompileKiv("'a' + 1.5", options);
  const TKivEvaluation result = EvaluateKiv(*kiv);
  EXPECT_EQ(result.Value, "a1.5");
  EXPECT_THAT(result.Messages, testing::IsEmpty());
}

}  // namespace

namespace {

class KivRecordExpressions : public lu_test::KivTableFixture {
 protected:
  // The standard texts (with a special code as "@code") of the expression at every record of the table.
  std::vector<std::string> PerRecord(const std::string& text, TTable* table) {
    auto kiv = Compile(text, {table});
    EXPECT_TRUE(kiv->Errors.empty()) << text;
    const auto level = RecordLevel(table);
    std::vector<std::string> results;
    for (int32_t node = 0; node < table->DataCount(); ++node) {
      kiv->EvaluateAtNode(level->Node(node), false, &NoDependencyTracking);
      std::string result = kiv->FEvalOut->ToStandardText(StandardFormatSettings);
      if (kiv->FEvalOut->Code < 0) result += "@" + std::to_string(kiv->FEvalOut->Code);
      results.push_back(result);
    }
    return results;
  }
};

// The benchmark's expressions over attribute values. An empty operand is absent for + (7 + empty is 7),
// passes on through * and makes no match in case, which then gives its default.
TEST_F(KivRecordExpressions, OperatorsAndConditionalsReadEachRecord) {
  TTable* table = AddKivTable("T", {{"A", adtInteger, {"1", "6", "7", "", "12"}},
                                    {"B", adtInteger, {"2", "3", "", "4", "5"}},
                                    {"X", adtDouble, {"1.5", "2", "2.5", "3", ""}},
                                    {"Y", adtDouble, {"10", "20", "30", "40", "50"}}});
  EXPECT_THAT(PerRecord("A + B * 2", table), ElementsAre("5", "12", "7", "8", "22"));
  EXPECT_THAT(PerRecord("X * 2 + Y", table), ElementsAre("13", "24", "35", "46", "50"));
  EXPECT_THAT(PerRecord("if(A > 5, X, Y)", table), ElementsAre("10", "2", "2.5", "40", "@-2"));
  EXPECT_THAT(PerRecord("case(A mod 4, 0, 'a', 1, 'b', 'c')", table), ElementsAre("b", "c", "c", "c", "a"));
  EXPECT_THAT(PerRecord("ifnull(B, A, 0)", table), ElementsAre("2", "3", "7", "4", "5"));
  EXPECT_THAT(PerRecord("var s := A + 1; s * s", table), ElementsAre("4", "49", "64", "1", "169"));
  // An empty divisor holds 0: the integer remainder is Error; an empty dividend stays empty.
  EXPECT_THAT(PerRecord("A mod B", table), ElementsAre("1", "0", "Error@-3", "@-2", "2"));
}

// An attribute value carries its value index as its code: a normal value, however large the index.
TEST_F(KivRecordExpressions, LogicAndTextsTakeAttributeValuesAsValues) {
  TTable* table = AddKivTable("T", {{"F", adtBoolean, {"True", "False", "True", "False"}},
                                    {"S", adtString, {"x", "y", "z", "x"}}});
  EXPECT_THAT(PerRecord("F or false", table), ElementsAre("True", "False", "True", "False"));
  EXPECT_THAT(PerRecord("not F and true", table), ElementsAre("False", "True", "False", "True"));
  EXPECT_THAT(PerRecord("false or F", table), ElementsAre("True", "False", "True", "False"));
  EXPECT_THAT(PerRecord("true and F", table), ElementsAre("True", "False", "True", "False"));
  EXPECT_THAT(PerRecord("S + '-' + S", table), ElementsAre("x-x", "y-y", "z-z", "x-x"));
}

// Evaluating for no record: an attribute has no value there, which is the expression's error.
TEST_F(KivRecordExpressions, AnAttributeForNoRecordIsNotUniquelyDefined) {
  TTable* table = AddKivTable("T", {{"A", adtInteger, {"1", "6"}}});
  auto kiv = Compile("A + 1", {table});
  ASSERT_TRUE(kiv->Errors.empty());
  kiv->EvaluateForRecord(-1, false, &NoDependencyTracking);
  ASSERT_EQ(kiv->Errors.size(), 1u);
  EXPECT_EQ(kiv->Errors[0].Text, "Attribute A not uniquely defined on this level.");
  EXPECT_FALSE(kiv->FCanEvaluate);
}

// A failed assertion in an item's expression names the item after the message.
TEST_F(KivRecordExpressions, AFailedAssertionNamesTheItemOfItsExpression) {
  TTable* table = AddKivTable("T", {{"A", adtInteger, {"1", "6"}}});
  TTableItem* owner = table->GetAttributes().front();
  auto kiv = Compile("assert(A > 5, 'small')", {table});
  ASSERT_TRUE(kiv->Errors.empty());
  kiv->FOwnerItem = owner;
  TakeCollectedLogMessages();
  EvaluateKiv(*kiv, 0);
  EXPECT_THAT(TakeCollectedLogMessages(),
              testing::Contains("Error: Assertion Failed 'small'. in " + owner->LogName()));
  EvaluateKiv(*kiv, 1);
  EXPECT_THAT(TakeCollectedLogMessages(), testing::Each(testing::Not(testing::HasSubstr("Assertion Failed"))));
}

// Evaluating record by record reuses one node; a variable must not keep the first record's value.
TEST_F(KivRecordExpressions, RecordByRecordEvaluationRecomputesVariables) {
  TTable* table = AddKivTable("T", {{"A", adtInteger, {"1", "6", "7", "", "12"}}});
  auto kiv = Compile("var s := A + 1; s * s", {table});
  ASSERT_TRUE(kiv->Errors.empty());
  std::vector<std::string> results;
  for (const int32_t record : {0, 1, 1, 4, 3, 0}) {
    const TKivEvaluation result = EvaluateKiv(*kiv, record);
    results.push_back(result.Value);
  }
  EXPECT_THAT(results, ElementsAre("4", "49", "49", "169", "1", "4"));
}

}  // namespace

namespace {

// Stands in for an operand: a scalar of one value, or a list of the values one element per
// evaluation; each value is an integer (or a boolean) with a special code.
class TValuesNode : public TKivExpression {
 public:
  struct TValue {
    int64_t Value;
    int32_t Code;
  };
  TValuesNode(TKivExpression* parent, std::vector<TValue> values, bool list, TKivVarType type = varInt)
      : TKivExpression(parent), FValues(std::move(values)), FList(list), FType(type) {
    FParent = parent;
  }
  void DetermineTypesImpl(const TTreeLevel*) override {
    SetResult(CreateVar(FType));
    FResultContent = FList ? rcElement : rcScalar;
  }
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) override {
    ++Evaluations;
    if (flags.Contains(ffLoopReset)) FNext = 0;
    if (FNext >= FValues.size()) {
      FResultContent = FList ? rcEmpty : rcScalar;
      return;
    }
    if (FType == varBool) {
      static_cast<TKivVar_Boolean&>(*FEvalOut).Value = FValues[FNext].Value != 0;
    } else {
      static_cast<TKivVar_Integer&>(*FEvalOut).Value = FValues[FNext].Value;
    }
    FEvalOut->Code = FValues[FNext].Code;
    if (FList) {
      ++FNext;
      FResultContent = FNext == FValues.size() ? rcLast : rcElement;
    }
  }
  std::string ExportText(TKivExportOptions) const override { return "values"; }

  int Evaluations = 0;

 private:
  std::vector<TValue> FValues;
  bool FList;
  TKivVarType FType;
  size_t FNext = 0;
};

// Compiles text and puts value nodes in place of its function's parameters at the given indexes.
class KivValueOperands : public testing::Test {
 protected:
  std::unique_ptr<TKiv> With(const std::string& text, std::vector<std::pair<size_t, TValuesNode*>> operands) {
    auto kiv = lu_test::CompileKiv(text);
    EXPECT_TRUE(kiv->Errors.empty()) << text;
    auto* function = dynamic_cast<TKivFunction*>(kiv->FRoot.get());
    for (auto& [index, node] : operands) {
      node->FOwner = kiv.get();
      node->FFormatSettings = kiv->FFormatSettings;
      std::unique_ptr<TKivExpression> replacement(node);
      function->ReplaceParam(function->FParams[index].get(), replacement);
    }
    return kiv;
  }
  static std::string Result(TKiv& kiv) {
    const TKivEvaluation result = EvaluateKiv(kiv);
    return lu_test::PrintedEvaluation(result);
  }
};

TEST_F(KivValueOperands, FirstNonNullTakesTheFirstPlainElement) {
  auto values = [](std::vector<TValuesNode::TValue> v) { return new TValuesNode(nullptr, std::move(v), true); };
  auto kiv = With("firstnonnull(0)", {{0, values({{0, KivCodeNull}, {0, KivCodeUnknown}, {4, 0}, {5, 0}})}});
  EXPECT_EQ(Result(*kiv), "integer 4");
  kiv = With("firstnonnull(0)", {{0, values({{0, KivCodeNull}, {0, KivCodeNull}})}});
  EXPECT_EQ(Result(*kiv), "integer@-2 ");
  kiv = With("firstnonnull(0)", {{0, values({})}});
  EXPECT_EQ(Result(*kiv), "integer@-2 ");
  // Every evaluation starts the list again, also when the caller does not ask for a new pass.
  kiv = With("firstnonnull(0)", {{0, values({{0, KivCodeNull}, {4, 0}, {5, 0}})}});
  EXPECT_EQ(Result(*kiv), "integer 4");
  EXPECT_EQ(Result(*kiv), "integer 4");
}

TEST_F(KivValueOperands, CaseMatchesAnElementOfAListMatchValue) {
  auto* list = new TValuesNode(nullptr, {{5, 0}, {6, 0}, {7, 0}}, true);
  auto kiv = With("case(6, 0, 'in', 'out')", {{1, list}});
  EXPECT_EQ(Result(*kiv), "text in");
  // The search stops at the match: 7 is not looked at.
  EXPECT_EQ(list->Evaluations, 2);
  kiv = With("case(8, 0, 'in', 'out')", {{1, new TValuesNode(nullptr, {{5, 0}, {6, 0}}, true)}});
  EXPECT_EQ(Result(*kiv), "text out");
}

// A list as a later guard is refused at type determination: it never reaches the evaluation's
// scalar-content invariant.
TEST_F(KivValueOperands, ListAsALaterGuardIsAnErrorOfTheExpression) {
  auto* guards = new TValuesNode(nullptr, {{0, 0}, {1, 0}}, true, varBool);
  auto kiv = With("if(false, 1, true, 2)", {{2, guards}});
  const TKivEvaluation result = EvaluateKiv(*kiv);
  EXPECT_FALSE(result.Evaluated);
  EXPECT_THAT(result.Messages, ElementsAre("Lists for 'if' guards are not allowed when using multiple guards."));
}

// A decisive scalar left side still steps a list right side, so that the result is a list that
// advances with it: false and [true, true] is a list of two false elements.
TEST_F(KivValueOperands, DecisiveScalarBesideAListStillStepsTheList) {
  for (const std::string text : {"false and true", "true or false"}) {
    SCOPED_TRACE(text);
    auto* list = new TValuesNode(nullptr, {{1, 0}, {0, 0}}, true, varBool);
    auto kiv = With(text, {{1, list}});
    EXPECT_EQ(Result(*kiv), text == "false and true" ? "boolean False" : "boolean True");
    EXPECT_EQ(list->Evaluations, 1);
    EXPECT_EQ(kiv->FRoot->FResultContent, rcElement);
  }
}

// With a empty and b Unknown, ifnull(a, b, c) is Unknown and c is never evaluated.
TEST_F(KivValueOperands, IfNullTakesUnknownAsAValue) {
  auto* c = new TValuesNode(nullptr, {{3, 0}}, false);
  auto kiv = With("ifnull(0, 0, 0)", {{0, new TValuesNode(nullptr, {{0, KivCodeNull}}, false)},
                                      {1, new TValuesNode(nullptr, {{0, KivCodeUnknown}}, false)},
                                      {2, c}});
  EXPECT_EQ(Result(*kiv), "integer@-1 Unknown");
  EXPECT_EQ(c->Evaluations, 0);
}

// Three-valued logic with Unknown, and the guards of if: Unknown is passed over.
TEST_F(KivValueOperands, UnknownInLogicAndGuards) {
  const auto unknown = [] { return new TValuesNode(nullptr, {{0, KivCodeUnknown}}, false); };
  const auto unknownBoolean = [] { return new TValuesNode(nullptr, {{0, KivCodeUnknown}}, false, varBool); };
  EXPECT_EQ(Result(*With("true and true", {{0, unknownBoolean()}})), "boolean@-1 Unknown");
  EXPECT_EQ(Result(*With("false and true", {{1, unknownBoolean()}})), "boolean False");
  EXPECT_EQ(Result(*With("true or true", {{0, unknownBoolean()}})), "boolean True");
  EXPECT_EQ(Result(*With("true or false", {{0, unknownBoolean()}})), "boolean@-1 Unknown");
  EXPECT_EQ(Result(*With("if(true, 1, 2)", {{0, unknownBoolean()}})), "integer 2");
  EXPECT_EQ(Result(*With("if(true, 1)", {{0, unknownBoolean()}})), "integer@-2 ");
  EXPECT_EQ(Result(*With("5 + 1", {{1, unknown()}})), "integer 5");
  EXPECT_EQ(Result(*With("5 = 1", {{1, unknown()}})), "boolean False");
  EXPECT_EQ(Result(*With("text(1)", {{0, unknown()}})), "text@-1 Unknown");
}

}  // namespace
