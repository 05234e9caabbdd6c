#include "ukiv/UKiv.h"

#include "UAssert.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UProgressIndicator.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKivRegistry.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

using lu_test::AssertionReport;
using lu_test::CapturedStderr;
using lu_test::CompileKiv;
using lu_test::KivOptions;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

// A leaf that stands for whatever the parser would build: its type, its value and what it does
// while typed and evaluated are set by the test.
class TTestNode : public TKivExpression {
 public:
  explicit TTestNode(TKivExpression* parent) : TKivExpression(parent) {}

  // Read at each typing, not at construction, so a test may change it after compiling as long as
  // the types are not yet determined.
  TKivVarType ResultType = varInt;
  int64_t Value = 0;
  TKivResultContent TypedContent = rcScalar;
  // Both hooks run last in their step, after the node has stored its default type or value, so
  // they can replace what the node did or fail after it.
  std::function<void(TTestNode&)> OnType;
  std::function<void(TTestNode&, TTreeMapNodeConst)> OnEvaluate;
  int Typed = 0;
  int Evaluated = 0;
  // The pass number of every reset that reached this node, in order.
  std::vector<int32_t> Resets;

  // Writes Value first and calls the hook second. A hook that only changes FResultContent
  // therefore leaves the number in place, which the empty list test relies on.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) override {
    ++Evaluated;
    FEvalOut->SetNumber(static_cast<double>(Value), this);
    if (OnEvaluate) OnEvaluate(*this, node);
  }
  std::string ExportText(TKivExportOptions) const override { return "node" + std::to_string(Value); }
  // Creates a new result variable on every call, so a pointer to FEvalOut taken before typing must
  // not be used after it.
  void DetermineTypesImpl(const TTreeLevel* level) override {
    ++Typed;
    FTypeLevel = level;
    SetResult(CreateVar(ResultType));
    FResultContent = TypedContent;
    if (OnType) OnType(*this);
  }
  void Reset(int32_t pass) override { Resets.push_back(pass); }
};

// Stands in for the parser: one node for the first token; further tokens are the error a parser
// reports for them, at the second token.
std::unique_ptr<TKivExpression> TestParse(TKivTokens& tokens, TKivExpression* parent) {
  // Blanks go first, so that index 0 is the first real token and index 1 the second, also when the
  // text was tokenized with separators. A text of nothing but blanks gives no node.
  tokens.RemoveWhiteSpace();
  if (tokens.empty()) return nullptr;
  auto node = std::make_unique<TTestNode>(parent);
  // The first token has to start with a number: std::stoll throws for anything else.
  node->Value = std::stoll(tokens.At(0)->Text);
  node->FFrom = tokens.At(0)->From();
  node->FTo = tokens.At(0)->To();
  // The node is still returned beside the error. That gives the state of a parser that recovered:
  // a root to evaluate and a construction error in the list.
  if (tokens.size() > 1) tokens.AddError("Operator expected.", 1);
  return node;
}

// The optimizer hook carries no state of its own, so its script lives here: OptimizerCalls counts
// the passes, and the first OptimizerChanges of them claim to have changed the tree.
int OptimizerCalls = 0;
int OptimizerChanges = 0;
// Counts before it compares. With OptimizerChanges = 2, calls 1 and 2 answer true and call 3
// answers false; with 0 the first call already answers false.
bool TestOptimize(TKivExpression*, TKivExpression*, const TTreeLevel*) {
  ++OptimizerCalls;
  return OptimizerCalls <= OptimizerChanges;
}

class KivFixture : public testing::Test {
 protected:
  void SetUp() override {
    // The start-up installs the real parser; it runs first so that the test parser replaces it.
    KivStartUp();
    FSavedParser = TKiv::Parser();
    FSavedOptimizer = TKiv::Optimizer();
    TKiv::Parser() = TestParse;
    TKiv::Optimizer() = TestOptimize;
    OptimizerCalls = 0;
    OptimizerChanges = 0;
    // Two separate levels, because an expression remembers the level its types were determined on.
    // Level has the nodes 0 to 2; OtherLevel has only node 0.
    Level = TTreeLevel::OfRecords({0, 1, 2});
    OtherLevel = TTreeLevel::OfRecords({0});
  }
  void TearDown() override {
    TKiv::Parser() = FSavedParser;
    TKiv::Optimizer() = FSavedOptimizer;
  }

  // Needs a text that produced a root. Where tokenizing failed FRoot is null and must be checked
  // directly instead.
  static TTestNode& Root(TKiv& kiv) { return dynamic_cast<TTestNode&>(*kiv.FRoot); }
  // The cast to a reference throws when the result is not an integer variable, so a wrong result
  // type fails the test and is not read as a number.
  static int64_t IntResult(const TKiv& kiv) { return dynamic_cast<const TKivVar_Integer&>(*kiv.FEvalOut).Value; }
  static std::vector<std::string> TextsOf(const TKivMessageList& list) {
    std::vector<std::string> texts;
    for (const TKivMessage& m : list) texts.push_back(m.Text);
    return texts;
  }
  // The node is an index into Level, so 0 to 2 are valid. Setting reinit asks for the types to be
  // determined again.
  void Evaluate(TKiv& kiv, int32_t node = 0, bool reinit = false) {
    kiv.EvaluateAtNode(Level->Node(node), reinit, &NoDependencyTracking);
  }

  std::unique_ptr<TTreeLevel> Level;
  std::unique_ptr<TTreeLevel> OtherLevel;

 private:
  TKiv::TParseFunction FSavedParser = nullptr;
  TKiv::TOptimizeFunction FSavedOptimizer = nullptr;
};

TEST_F(KivFixture, EditingErrorMarkerBuildsNothingAndRefusesEvaluation) {
  // The literal is split because a hex escape takes every hex digit that follows it, and "E" is
  // one: written together, the escape would swallow the first letter of the marker.
  auto kiv = CompileKiv(
      "\x1b"
      "Error 1 +");
  EXPECT_TRUE(kiv->FTokenizeFailed);
  EXPECT_EQ(kiv->FRoot, nullptr);
  ASSERT_EQ(kiv->Errors.size(), 1u);
  EXPECT_EQ(kiv->Errors[0].Text, "Expression has errors while editing.");
  EXPECT_EQ(kiv->Errors[0].From, 0);
  EXPECT_EQ(kiv->Errors[0].To, 0);
  // The refused evaluation adds its own message and keeps the first one. Errors of a recovered
  // parse, in contrast, are dropped by the first evaluation.
  Evaluate(*kiv);
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("Expression has errors while editing.",
                                                "KIV: Evaluate function may not be called if there was an error "
                                                "tokenizing."));
  EXPECT_EQ(kiv->ExportText({}), "KIV: There were parse errors!");
  // Shorter than the marker: an ordinary (here malformed) text.
  EXPECT_THAT(TextsOf(CompileKiv("\x1b"
                                 "Erro")
                          ->Errors),
              ElementsAre("Unknown reference marker: ESC E(#69)."));
}

TEST_F(KivFixture, TablesAreListedOnceAndEveryExpressionHasSelf) {
  TTable a;
  TTable b;
  KivOptions options;
  // A null entry and a second mention of the same table are both skipped, and the order of first
  // mention is kept: a, null, b, a becomes a, b.
  options.Tables = {&a, nullptr, &b, &a};
  auto kiv = CompileKiv("1", options);
  EXPECT_THAT(kiv->FTables, ElementsAre(&a, &b));
  EXPECT_EQ(kiv->FLookupInfo.GlobalTable, nullptr);
  ASSERT_EQ(kiv->FVariables.size(), 1u);
  EXPECT_EQ(kiv->FVariables[0].Name, "self");
  EXPECT_EQ(kiv->FVariables[0].Value->Type, varScope);
  EXPECT_EQ(kiv->FOwner, kiv.get());
  EXPECT_EQ(Root(*kiv).FOwner, kiv.get());

  SetUUIDSeed(FixedUUIDSeed());
  TMultiDataSet dataSet;
  TTable* globals = dataSet.GetGlobalTable();
  options.DataSet = &dataSet;
  // The global table of the data set is appended after the tables passed in, even though the
  // options do not list it.
  auto withData = CompileKiv("1", options);
  EXPECT_THAT(withData->FTables, ElementsAre(&a, &b, globals));
  EXPECT_EQ(withData->FLookupInfo.GlobalTable, globals);
}

TEST_F(KivFixture, TableNamesIgnoreCase) {
  TTable orders;
  orders.FName = "Orders";
  KivOptions options;
  options.Tables = {&orders};
  auto kiv = CompileKiv("1", options);
  EXPECT_EQ(kiv->FindTableByName("ORDERS"), &orders);
  EXPECT_EQ(Root(*kiv).FindTableByName("orders"), &orders);
  // Only the letter case is ignored: the beginning of a name is no match, and the empty name finds
  // nothing.
  EXPECT_EQ(kiv->FindTableByName("Order"), nullptr);
  EXPECT_EQ(kiv->FindTableByName(""), nullptr);
}

// A parser that recovers from "1 2" leaves its error for the owner to read; the first evaluation
// starts without it and answers 1.
TEST_F(KivFixture, TheFirstEvaluationDropsTheConstructionErrors) {
  auto kiv = CompileKiv("1 2");
  ASSERT_NE(kiv->FRoot, nullptr);
  EXPECT_FALSE(kiv->FTokenizeFailed);
  ASSERT_THAT(TextsOf(kiv->Errors), ElementsAre("Operator expected."));
  EXPECT_EQ(kiv->Errors[0].From, MakeTextPosition(2, 0));
  Evaluate(*kiv);
  EXPECT_TRUE(kiv->Errors.empty());
  EXPECT_EQ(Root(*kiv).Evaluated, 1);
  EXPECT_EQ(IntResult(*kiv), 1);
}

TEST_F(KivFixture, BlanksAreTokensOnlyWhenAsked) {
  EXPECT_EQ(CompileKiv("1 + 2")->FTokens->Count(), 3);
  KivOptions options;
  options.Options = {eoIncludeSeparators};
  EXPECT_EQ(CompileKiv("1 + 2", options)->FTokens->Count(), 5);
}

TEST_F(KivFixture, TokenizerErrorsBuildNoTree) {
  auto kiv = CompileKiv("1 & 2");
  EXPECT_TRUE(kiv->FTokenizeFailed);
  EXPECT_EQ(kiv->FRoot, nullptr);
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("Unrecognized character: &(#38)."));
}

TEST_F(KivFixture, FirstEvaluationTypesAndOptimizesOnce) {
  // Two passes claim a change and the third ends the loop, hence three optimizer calls and 1 + 2 +
  // 1 = 4 typings.
  OptimizerChanges = 2;
  auto kiv = CompileKiv("7");
  Evaluate(*kiv);
  // Typed, then again after each of the two changing passes, then once more after optimizing.
  EXPECT_EQ(Root(*kiv).Typed, 4);
  EXPECT_EQ(OptimizerCalls, 3);
  EXPECT_TRUE(kiv->FTypesDetermined);
  EXPECT_EQ(kiv->TypeDeterminedLevel, Level.get());
  EXPECT_EQ(IntResult(*kiv), 7);
  // The variable "self" follows each evaluation: it holds node 0 here and node 2 after the next
  // call, although the types are not determined again.
  EXPECT_EQ(dynamic_cast<const TKivVar_Scope&>(*kiv->Self().Value).Value, Level->Node(0));

  Evaluate(*kiv, 2);
  EXPECT_EQ(Root(*kiv).Typed, 4);
  EXPECT_EQ(Root(*kiv).Evaluated, 2);
  EXPECT_EQ(dynamic_cast<const TKivVar_Scope&>(*kiv->Self().Value).Value, Level->Node(2));

  // Types belong to one level, so a node of another level is an assertion unless the caller asks
  // for a new determination.
  EXPECT_THAT(AssertionReport([&] { kiv->EvaluateAtNode(OtherLevel->Node(0), false, &NoDependencyTracking); }),
              HasSubstr("Determine types on different levels?"));
  kiv->EvaluateAtNode(OtherLevel->Node(0), true, &NoDependencyTracking);
  // The new determination types twice, 4 + 2 = 6, and leaves the optimizer alone: the tree was
  // optimized the first time.
  EXPECT_EQ(Root(*kiv).Typed, 6);
  EXPECT_EQ(OptimizerCalls, 3);
  EXPECT_EQ(kiv->TypeDeterminedLevel, OtherLevel.get());
  // One reset with pass 1 for each of the six typings.
  EXPECT_THAT(Root(*kiv).Resets, ElementsAre(1, 1, 1, 1, 1, 1));
}

TEST_F(KivFixture, WithoutOptimizingTheTreeStaysAsItIs) {
  OptimizerChanges = 5;
  KivOptions options;
  options.Options = {eoDoNotOptimizeTree};
  auto kiv = CompileKiv("7", options);
  Evaluate(*kiv);
  EXPECT_EQ(OptimizerCalls, 0);
  // The second typing, the one after the optimizing step, takes place even when that step is left
  // out.
  EXPECT_EQ(Root(*kiv).Typed, 2);
  EXPECT_FALSE(kiv->FOptimize);
}

TEST_F(KivFixture, WrongReturnTypeIsAMessageNotAnError) {
  KivOptions options;
  options.Settings = TExpressionStringSettings(eslScalar, ertBoolean, {}, genNoHTML);
  auto kiv = CompileKiv("1", options);
  // A warning added before the evaluation is still there afterwards, unlike a construction error.
  kiv->FRoot->AddWarning("look here");
  Root(*kiv).ResultType = varDouble;
  Evaluate(*kiv);
  EXPECT_TRUE(kiv->Errors.empty());
  EXPECT_THAT(TextsOf(kiv->Messages),
              ElementsAre("look here", "Incompatible return type: got double, but expected boolean."));
  EXPECT_EQ(kiv->Messages[0].From, MakeTextPosition(0, 0));
  EXPECT_EQ(kiv->Messages[1].Type, pmExpressionReturnType);
  // The message concerns the expression as a whole, so it has no place in the text. The evaluation
  // goes on and gives 1.0.
  EXPECT_EQ(kiv->Messages[1].From, NoTextPosition);
  EXPECT_EQ(Root(*kiv).Evaluated, 1);
  EXPECT_EQ(dynamic_cast<const TKivVar_Double&>(*kiv->FEvalOut).Value, 1.0);

  // The node's evaluation info is added by GetMessages, behind the messages that were already in
  // the list.
  kiv->FRoot->SetEvalInfo("computed");
  EXPECT_THAT(TextsOf(kiv->GetMessages()),
              ElementsAre("look here", "Incompatible return type: got double, but expected boolean.", "computed"));
}

TEST_F(KivFixture, ReturnTypesAcceptTheirTypes) {
  struct Row {
    TExprReturnType returnType;
    TKivVarType type;
    bool accepted;
  };
  // A special value is accepted where an integer is wanted, and a currency where something like a
  // float is. Each row compiles anew, because the types of an expression are kept once determined.
  for (const Row& row :
       {Row{ertString, varString, true}, Row{ertString, varInt, false}, Row{ertInteger, varSpecialValue, true},
        Row{ertFloatLike, varCurrency, true}, Row{ertFloatLike, varString, false}, Row{ertScope, varScope, true},
        Row{ertAny, varString, true}}) {
    KivOptions options;
    options.Settings = TExpressionStringSettings(eslScalar, row.returnType, {}, genNoHTML);
    auto kiv = CompileKiv("1", options);
    Root(*kiv).ResultType = row.type;
    kiv->DetermineTypes(Level.get());
    EXPECT_EQ(kiv->Messages.empty(), row.accepted)
        << enums::EnumName(row.returnType) << " " << enums::EnumName(row.type);
  }
}

TEST_F(KivFixture, TypeErrorsBlockEveryLaterEvaluation) {
  auto kiv = CompileKiv("1");
  // The hook runs in both typings, yet the message appears once, since a node reports an error
  // kind only once until its flags are reset.
  Root(*kiv).OnType = [](TTestNode& node) { node.AddError(efConstructError, "Error while determining type."); };
  Evaluate(*kiv);
  EXPECT_FALSE(kiv->FCanEvaluate);
  Evaluate(*kiv);
  // Asking for a new determination does not lift the block either: Typed stays at 2.
  Evaluate(*kiv, 0, true);
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("Error while determining type."));
  EXPECT_EQ(Root(*kiv).Evaluated, 0);
  EXPECT_EQ(Root(*kiv).Typed, 2);
  // A refused call leaves the result holder as it finds it.
  ASSERT_NE(kiv->FEvalOut, nullptr);
  // A planted value: if one of the two refused calls wrote to the result, the code would no longer
  // be 0.
  kiv->FEvalOut->Code = 0;
  Evaluate(*kiv);
  Evaluate(*kiv, 0, true);
  EXPECT_EQ(kiv->FEvalOut->Code, 0);
}

TEST_F(KivFixture, OnlyRealItemsAreReportedAsDependencies) {
  const TUID item(0x77, 0x12);
  auto kiv = CompileKiv("1");
  Root(*kiv).OnType = [&](TTestNode& node) {
    const TDependencyCallback found = node.RegisterDependencyCallback();
    // The item comes twice, mixed with the two placeholder UIDs and the empty one. Only the item
    // may get through, and a repeat within the typing is not reported again.
    for (const TUID& uid : {item, TUID::UserTextId(), TUID::UnconvertedOldId(), TUID(), item}) found(uid);
  };
  std::vector<TUID> reported;
  const TDependencyCallback callback([&](TUID uid) { reported.push_back(uid); });
  kiv->EvaluateAtNode(Level->Node(0), false, &callback);
  // Once when found during the first typing, once in the report after it.
  EXPECT_THAT(reported, ElementsAre(item, item));
  EXPECT_THAT(kiv->METAInfo.Dependencies, UnorderedElementsAre(item));
  // The callback is held only while an evaluation runs, so no pointer to the caller's local object
  // stays behind.
  EXPECT_EQ(kiv->METAInfo.CallbackDependencyFound, nullptr);

  // Without a data set the item names nothing, which only an expression with errors may have.
  EXPECT_THAT(AssertionReport([&] { kiv->ReportDependencies(NoDependencyTracking); }),
              HasSubstr("We can only skip an expression's dependencies if we have fatal errors."));
  // With an error in the list the expression may name an item that cannot be found, so the same
  // report now passes without the assertion.
  kiv->Errors.Insert("broken", 0, 0, pmExpressionError);
  reported.clear();
  kiv->ReportDependencies(callback);
  EXPECT_THAT(reported, ElementsAre(item));
}

TEST_F(KivFixture, EvaluatingFromInsideTheEvaluationIsABrokenInvariant) {
  auto kiv = CompileKiv("1");
  Root(*kiv).OnEvaluate = [&](TTestNode&, TTreeMapNodeConst node) {
    // The outer evaluation has its dependency callback set at this point, and that is how the
    // inner call notices it. It stops there and never reaches the node, so the hook does not
    // recurse.
    kiv->EvaluateAtNode(node, false, &NoDependencyTracking);
  };
  // The inner call's report is on stderr; the outer evaluation turns it into its error.
  EXPECT_THAT(CapturedStderr([&] { Evaluate(*kiv); }), HasSubstr("!METAInfo.CallbackDependencyFound"));
  ASSERT_EQ(kiv->Errors.size(), 1u);
  EXPECT_THAT(kiv->Errors[0].Text, testing::AllOf(testing::StartsWith("Internal KIV exception: "),
                                                  HasSubstr("!METAInfo.CallbackDependencyFound")));
  // The callback is cleared on the failing path as well; otherwise every later evaluation would
  // look like a nested one.
  EXPECT_EQ(kiv->METAInfo.CallbackDependencyFound, nullptr);
}

TEST_F(KivFixture, AnExceptionOfTheEvaluationBecomesAnError) {
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    const char* Detail;
  };
  const TCase cases[] = {
      {"expected_failure", [] { throw lu::exception("boom"); }, "boom"},
      {"broken_invariant", [] { LU_ASSERT_REPORT(false, "false", 7, "node broke"); }, "Assertion failed: false."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto kiv = CompileKiv("3");
    // The hook holds this flag by reference, so the same expression can first fail and then
    // succeed without being compiled again.
    bool fail = true;
    Root(*kiv).OnEvaluate = [&](TTestNode&, TTreeMapNodeConst) {
      if (fail) c.Fail();
    };
    const std::string log = CapturedStderr([&] { EXPECT_NO_THROW(Evaluate(*kiv)); });
    ASSERT_EQ(kiv->Errors.size(), 1u);
    EXPECT_THAT(kiv->Errors[0].Text,
                testing::AllOf(testing::StartsWith("Internal KIV exception: "), HasSubstr(c.Detail)));
    EXPECT_THAT(log, HasSubstr("Error: Internal KIV exception: "));
    fail = false;
    // A failed evaluation does not block the next one, in contrast to an error while typing: the
    // old error is dropped and the value 3 is computed.
    Evaluate(*kiv);
    EXPECT_TRUE(kiv->Errors.empty());
    EXPECT_EQ(IntResult(*kiv), 3);
  }
}

TEST_F(KivFixture, AnEmptyListResultIsNull) {
  auto kiv = CompileKiv("5");
  Root(*kiv).TypedContent = rcElement;
  // The node is typed as a list element and turns out empty only while evaluating. It has already
  // written 5, so the expression has to replace that by null with the number 0.
  Root(*kiv).OnEvaluate = [](TTestNode& node, TTreeMapNodeConst) { node.FResultContent = rcEmpty; };
  Evaluate(*kiv);
  EXPECT_EQ(kiv->FEvalOut->Code, KivCodeNull);
  EXPECT_EQ(IntResult(*kiv), 0);
}

TEST_F(KivFixture, ErrorsReachTheExpressionOncePerKind) {
  auto kiv = CompileKiv("5");
  Evaluate(*kiv);
  TTestNode& root = Root(*kiv);
  // An explicit range only records the error. The later calls without a range take the place from
  // the node and mark its result as an error.
  root.AddError(efIncompTypes, "first", MakeTextPosition(1, 0), MakeTextPosition(2, 0));
  EXPECT_EQ(root.FEvalOut->Code, 0) << "an explicit range leaves the result alone";
  // Dropped, because this node has already reported an error of the same kind; the division error
  // is another kind and gets through.
  root.AddError(efIncompTypes, "again");
  root.AddError(efDivByZero, "divided");
  EXPECT_EQ(root.FEvalOut->Code, KivCodeError);
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("first", "divided"));
  EXPECT_EQ(kiv->Errors[1].From, MakeTextPosition(0, 0));
  EXPECT_TRUE(kiv->FEvalFlags.Contains(efDivByZero));
  EXPECT_TRUE(kiv->FEvalFlags.Contains(efIncompTypes));
  EXPECT_TRUE(kiv->FEvalFlags.Contains(efError));

  // The flag reset clears efError of every node, so the kind is reported again; the text once.
  kiv->ResetEvalFlags(false);
  EXPECT_THAT(kiv->FAllNodes, ElementsAre(kiv.get(), &root));
  EXPECT_FALSE(root.FEvalFlags.Contains(efError));
  // Neither call lengthens the list: the text "first" is in it already, and "later" follows an
  // error of its own kind.
  root.AddError(efIncompTypes, "first");
  root.AddError(efIncompTypes, "later");
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("first", "divided"));
}

TEST_F(KivFixture, TypeErrorReportsNameTheNode) {
  auto kiv = CompileKiv("4");
  Evaluate(*kiv);
  TTestNode& root = Root(*kiv);
  // The result variable was typed as an integer, so writing a boolean to it is itself the first of
  // the reported errors. Its message names the node by its exported text, "node4".
  root.FEvalOut->SetBoolean(true, &root);
  root.ReportInvalidTypecast("text", "date");
  root.ReportOperatorNotDefined("+", "Scope");
  // Same kind as the operator: reported only after the next evaluation step cleared it.
  root.ReportFunctionNotDefined("abs", "text");
  EXPECT_EQ(kiv->Errors.size(), 3u);
  kiv->ResetEvalFlags(true);
  root.ReportFunctionNotDefined("abs", "text");
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("<node4> Incompatible types: \"boolean\" and \"integer\".",
                                                "Invalid typecast, from \"text\" to \"date\".",
                                                "Operator \"+\" not defined for variables of class \"Scope\".",
                                                "Function \"abs\" not defined for variables of class \"text\"."));
}

TEST_F(KivFixture, PassOneClearsTheLookupPaths) {
  auto kiv = CompileKiv("1");
  kiv->FLookupInfo.AddPathEntry();
  // Pass 0 reaches the root but leaves the lookup paths alone; only pass 1 clears them.
  kiv->Reset(0);
  EXPECT_EQ(kiv->FLookupInfo.Entries.size(), 1u);
  kiv->Reset(1);
  EXPECT_TRUE(kiv->FLookupInfo.Entries.empty());
  EXPECT_THAT(Root(*kiv).Resets, ElementsAre(0, 1));
}

TEST_F(KivFixture, ReplacingTheRootHandsBackTheOldOne) {
  auto kiv = CompileKiv("1");
  // Fills the list of all nodes, so that the test can see the replacement empty it. A list that
  // was kept would still point to the old root.
  kiv->ResetEvalFlags(true);
  TKivExpression* old = kiv->FRoot.get();
  std::unique_ptr<TKivExpression> replacement = std::make_unique<TTestNode>(kiv.get());
  TKivExpression* fresh = replacement.get();
  // The two owners swap: the expression takes the new node, and the caller's pointer now holds the
  // old one and decides when it is destroyed. That keeps the raw pointer "old" valid for the
  // checks below.
  kiv->ReplaceParam(old, replacement);
  EXPECT_EQ(kiv->FRoot.get(), fresh);
  EXPECT_EQ(replacement.get(), old);
  EXPECT_TRUE(kiv->FAllNodes.empty());
  EXPECT_EQ(kiv->ParamIndex(fresh), 0);
  EXPECT_EQ(kiv->ParamIndex(old), -1);
  // A node without parameters has nothing to replace, which is an assertion and not a silent no.
  EXPECT_THAT(AssertionReport([&] { fresh->ReplaceParam(old, replacement); }), HasSubstr("No args."));
}

TEST_F(KivFixture, FixedRecordsByTableAndSide) {
  auto kiv = CompileKiv("1");
  Evaluate(*kiv);
  TTestNode& root = Root(*kiv);
  TTable orders;
  // Each entry gives a record, its table and its side of the join.
  const TKivFixedRecords fixed{{4, &orders, jdLeft}, {9, &orders, jdRight}};
  kiv->FFixedRecords = &fixed;
  EXPECT_EQ(root.FixedRecordOf(nullptr, jdLeft), -3) << "fixed records are not in use";
  kiv->FUseFixedRecords = true;
  // With fixed records in use, a null table with an unknown side still gives -3, and no error is
  // added.
  EXPECT_EQ(root.FixedRecordOf(nullptr, jdUnknown), -3);
  EXPECT_TRUE(kiv->Errors.empty());
}

TEST_F(KivFixture, ARecordIsEvaluatedAtALevelOfItsOwn) {
  auto kiv = CompileKiv("1");
  std::vector<int32_t> records;
  Root(*kiv).OnEvaluate = [&](TTestNode&, TTreeMapNodeConst node) {
    // Reads the record through the level of the node it was given, since that level is made for
    // the call and is not the fixture's Level.
    records.push_back(node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index);
  };
  kiv->EvaluateForRecord(2, false, &NoDependencyTracking);
  // Record -1 stands for no record and arrives at the node unchanged.
  kiv->EvaluateForRecord(-1, false, &NoDependencyTracking);
  EXPECT_THAT(records, ElementsAre(2, -1));
  // Only the first call determines types. The second runs on another level without the assertion
  // about different levels, so these levels of one record share the types.
  EXPECT_EQ(Root(*kiv).Typed, 2);
  EXPECT_TRUE(kiv->Errors.empty());
}

TEST_F(KivFixture, SuspiciousStatesAreLogged) {
  auto kiv = CompileKiv("3");
  // An optimizer pass that changes the result type breaks the optimization's promise.
  OptimizerChanges = 1;
  Root(*kiv).OnType = [](TTestNode& node) {
    // The result is an integer until the optimizer has run and a double after it, which is the
    // change of type the warning is about.
    if (OptimizerCalls > 0) node.SetResult(CreateVar(varDouble));
  };
  EXPECT_THAT(lu_test::LoggedWhile([&] { Evaluate(*kiv); }),
              ElementsAre("Warning: Optimization breaks type." + lu::BugReportHint()));

  auto last = CompileKiv("4");
  Root(*last).TypedContent = rcLast;
  // Once for the root, once for the expression that took the root's state.
  EXPECT_THAT(lu_test::LoggedWhile([&] { last->DetermineTypes(Level.get()); }),
              testing::AllOf(testing::SizeIs(2),
                             testing::Each(HasSubstr(
                                 "Warning: KIV scalar state while determining types should be rcElement for sets: "
                                 "node4. "))));

  // The second call logs nothing: the warning is given once per expression, however often it is
  // evaluated.
  EXPECT_THAT(lu_test::LoggedWhile([&] {
                kiv->WarnNonInternalEvaluated();
                kiv->WarnNonInternalEvaluated();
              }),
              ElementsAre(HasSubstr("Warning: Non-internal expression evaluated: 'node3'. The last time this "
                                    "expression was edited a problem occured.")));
}

TEST(KivNames, InternalJoinAttributesAreNumberedNotNamedByAddress) {
  const std::string first = InternalJoinAttributeName();
  const std::string second = InternalJoinAttributeName();
  EXPECT_THAT(first, testing::StartsWith("__internal_joinattribute_"));
  EXPECT_NE(first, second);
  // The prefix is 25 characters long, so the rest is the number. Consecutive calls give
  // consecutive numbers.
  EXPECT_EQ(std::stoull(second.substr(25)), std::stoull(first.substr(25)) + 1);
}

// Resets the cancel flag after each test. The progress manager is shared, so a flag left set would
// abort evaluations in later tests.
class KivCancel : public KivFixture {
 protected:
  void TearDown() override {
    {
      // The inner block releases the lock before the tick and the base class clean-up follow.
      auto lock = ProgressManager().Lock();
      ProgressManager().CancelFlag = false;
    }
    TickCounter.fetch_add(1);
    // The override hides the base version, so it must be called here; without it the test parser
    // and optimizer would stay installed.
    KivFixture::TearDown();
  }
};

// The expression and the root count two steps; the root then asks step by step.
int StepsUntilAbort(TKiv& kiv, TTestNode& node) {
  // Returns how many checks answered no before the first yes, or -1 if all 30000 did.
  for (int step = 0; step < 30000; ++step) {
    if (kiv.CheckUserAbort(&node)) return step;
  }
  return -1;
}

TEST_F(KivCancel, TheCancelFlagIsAskedOnStep10002) {
  auto kiv = CompileKiv("1");
  int abortedAt = 0;
  bool askedAgain = false;
  Root(*kiv).OnEvaluate = [&](TTestNode& node, TTreeMapNodeConst) {
    abortedAt = StepsUntilAbort(*kiv, node);
    // Once the abort has been noticed, the next check answers yes at once instead of waiting for
    // another round of steps.
    askedAgain = kiv->CheckUserAbort(&node);
  };
  Evaluate(*kiv);
  // Without the flag even 30000 checks do not abort.
  EXPECT_EQ(abortedAt, -1);
  EXPECT_TRUE(kiv->Errors.empty());

  {
    auto lock = ProgressManager().Lock();
    ProgressManager().CancelFlag = true;
  }
  // The tick moves after the flag is set, in the same order as in the clean-up.
  TickCounter.fetch_add(1);
  Evaluate(*kiv);
  // Two steps are counted before the loop, so its check number 0 is step 3 and check 9999 is step
  // 10002. The count starts again with each evaluation, or the steps of the first one would shift
  // this number.
  EXPECT_EQ(abortedAt, 10002 - 3);
  EXPECT_TRUE(askedAgain);
  EXPECT_THAT(TextsOf(kiv->Errors), ElementsAre("User abort."));
  EXPECT_TRUE(kiv->FEvalFlags.Contains(efUserBreak));
}

}  // namespace
