/*
 * Checks how function and operator nodes of an expression are described, built, typed, evaluated
 * and written back as text. Small test classes take the place of product functions: the fixture
 * puts their descriptors into a map and into the operator tables, and the expression builders look
 * them up there when a text is compiled. Compiling reports construction errors such as wrong
 * parameter counts, while type errors show up once the expression is evaluated, which is why some
 * tests stop after the first step and others run both. The tests further down skip parsing, hand
 * constants to a bare node and call one typing rule at a time; errors land in the owning
 * expression, so a case that counts them starts with a new owner.
 */
#include "ukiv/UKivFunction.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/kiv/KivCaseFile.h"
#include "fixtures/kiv/KivHolderText.h"
#include "fixtures/kiv/KivStandInNodes.h"
#include "fixtures/kiv/KivTesting.h"
#include "fixtures/tables/DataSetTesting.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivOperators.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using testing::HasSubstr;

namespace {

using namespace DudizezAzevoz;

// Folds its parameters with the holders' Max (Minus, Plus, Mult for the operator classes), typed by
// the common type from FirstTyped on.
class TTestFold : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  // The base typing runs first. DetermineCommonType then chooses the holder type that Fold writes
  // into, and CombineResultContents settles whether the result is a scalar or a list.
  void DetermineTypesImpl(const TTreeLevel* level) override {
    TKivFunction::DetermineTypesImpl(level);
    DetermineCommonType(FirstTyped());
    CombineResultContents();
  }
  // The result holder doubles as the accumulator: for "(1 - 2) - 3" the outer node holds -1 when
  // the operand 3 is folded in, which gives -4.
  void EvaluateNext(int32_t index) override { Fold(*FEvalOut, *FParams[static_cast<size_t>(index)]->FEvalOut); }

 protected:
  // Index of the first parameter that takes part in the common type. A subclass raises it to keep
  // leading parameters, such as a condition, from influencing the result type.
  virtual int32_t FirstTyped() const { return 0; }
  virtual void Fold(TKivVar& result, const TKivVar& operand) { result.Max(operand, this); }
};

// A class standing for a registry class by name; it takes the range of that class's row.
#define TEST_FUNCTION_CLASS(Cls, Base, Name)                                              \
  class Cls : public Base {                                                               \
   public:                                                                                \
    static constexpr std::string_view ClassName = Name;                                   \
    using Base::Base;                                                                     \
    std::string_view NodeClassName() const override { return ClassName; }                 \
    TKivFuncInfo FuncInfo() const override { return detail::GetFuncInfoHelper<Cls>()(); } \
  };

// Leaves the first parameter (the condition) out of the value too.
class TThenElseFold : public TTestFold {
 public:
  using TTestFold::TTestFold;
  // Deliberately empty, so that the condition at index 0 is not taken over into the result holder.
  void EvaluateFirst() override {}
  // Since EvaluateFirst leaves no starting value, index 1 has to assign rather than fold; folding
  // there would combine the operand with whatever the holder had from before.
  void EvaluateNext(int32_t index) override {
    const TKivVar& operand = *FParams[static_cast<size_t>(index)]->FEvalOut;
    if (index == 1) {
      FEvalOut->Assign(operand, this);
    } else {
      Fold(*FEvalOut, operand);
    }
  }

 protected:
  // Matches the skipped condition: with a boolean at index 0 and numbers after it, the numbers
  // alone decide the type.
  int32_t FirstTyped() const override { return 1; }
};

// Gives its result the type of its name, whatever the parameter.
template <TKivVarTypeDef Type>
class TTypedResult : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  // The holder is created after the base typing so that this type is the one that stays. Nothing
  // compares it with the parameter's type.
  void DetermineTypesImpl(const TTreeLevel* level) override {
    TKivFunction::DetermineTypesImpl(level);
    FEvalOut = CreateVar(Type);
  }
  // Empty because the parameter may have another type than the result; the holder keeps the value
  // that CreateVar gave it.
  void EvaluateFirst() override {}
};

// The class macro pastes its base into "using Base::Base", so it needs a base with a plain name
// instead of a template with an argument. This class and the next one supply such names.
class TDateResult : public TTypedResult<varDate> {
 public:
  using TTypedResult::TTypedResult;
};
class TTimeResult : public TTypedResult<varTime> {
 public:
  using TTypedResult::TTypedResult;
};

// Base for the two deprecated names. It gives the result a holder of its own, as there is no
// parameter to derive a type from.
class TNoParams : public TKivNoParamFunc {
 public:
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel*) override { FEvalOut = std::make_unique<TKivVar_SpecialValue>(); }
};

// The string, not the C++ class name, ties each class to its registry row: it is the key in the
// fixture's map and the name by which the row's parameter range is found.
TEST_FUNCTION_CLASS(TMaxF, TTestFold, "TKivFunc_Max")
TEST_FUNCTION_CLASS(TIf, TThenElseFold, "TKivFunc_IfThenElse")
TEST_FUNCTION_CLASS(TFirst, TThenElseFold, "TKivFunc_First")
TEST_FUNCTION_CLASS(TAbs, TTestFold, "TKivFunc_Abs")
TEST_FUNCTION_CLASS(TDateOf, TDateResult, "TKivFunc_CastDate")
TEST_FUNCTION_CLASS(TTimeOf, TTimeResult, "TKivFunc_CastTime")
TEST_FUNCTION_CLASS(TDeprecated, TNoParams, "TKivFunc_Deprecated")
TEST_FUNCTION_CLASS(TDeprecatedForever, TNoParams, "TKivFunc_DeprecatedTestForever")

// Operator classes state their identity with the product's macro; being in no row, they are described
// by the rows they are installed in.
class TTestMinus : public TTestFold {
  KIV_FUNCTION_CLASS(TTestMinus)
  using TTestFold::TTestFold;

 protected:
  // Subtraction depends on the order: the result holder is the left operand and the parameter the
  // right one.
  void Fold(TKivVar& result, const TKivVar& operand) override { result.Minus(operand, this); }
};

class TTestPlus : public TTestFold {
  KIV_FUNCTION_CLASS(TTestPlus)
  using TTestFold::TTestFold;

 protected:
  void Fold(TKivVar& result, const TKivVar& operand) override { result.Plus(operand, this); }
};

class TTestMult : public TTestFold {
  KIV_FUNCTION_CLASS(TTestMult)
  using TTestFold::TTestFold;

 protected:
  void Fold(TKivVar& result, const TKivVar& operand) override { result.Mult(operand, this); }
};

class TTestNeg : public TTestFold {
  KIV_FUNCTION_CLASS(TTestNeg)
  using TTestFold::TTestFold;
  // Lets the base place the operand in the result holder and then negates it there, so the order
  // of the two calls matters. With a single operand there is nothing left to fold.
  void EvaluateFirst() override {
    TTestFold::EvaluateFirst();
    FEvalOut->Negate(this);
  }
};

// Gives the first row with this token, or -1 if there is none. The fixture uses the result
// directly as an index, so the tokens passed there must be in the table.
int32_t RowOf(const std::vector<TKivOperatorEntry>& table, int32_t token) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].Token == token) return static_cast<int32_t>(i);
  return -1;
}

// Real constants and the test classes above; every other node is a stand-in.
class FunctionTest : public testing::Test {
 protected:
  // Declared before the constructor body runs, so the builders and operators set in that body come
  // after whatever this member does when it is constructed.
  lu_test::TStandInNodes StandIns;
  std::map<std::string_view, TKivFuncDescriptor> Classes;

  // Minus and plus each occur in two tables. Binary and prefix minus need different classes,
  // whereas one class serves both kinds of plus, because folding a single operand leaves it
  // unchanged.
  FunctionTest() {
    KivItemBuilders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t row) -> TKivExpressionPtr {
      return std::make_unique<TKivExpr_Const>(parent, &slice, row);
    };
    Add(MakeFuncDescriptor<TMaxF>());
    Add(MakeFuncDescriptor<TIf>());
    Add(MakeFuncDescriptor<TFirst>());
    Add(MakeFuncDescriptor<TAbs>());
    Add(MakeFuncDescriptor<TDateOf>());
    Add(MakeFuncDescriptor<TTimeOf>());
    Add(MakeFuncDescriptor<TDeprecated>());
    Add(MakeFuncDescriptor<TDeprecatedForever>());
    // Goes from the registry index to the class name and from there to the test class. The lambda
    // captures the fixture, so it may be called just as long as the fixture lives. Both returns
    // must have the type TKivExpressionPtr, since the lambda's return type is deduced.
    KivItemBuilders.Function = [this](TKivExpression* parent, int32_t index, std::vector<TKivTokens>& arguments) {
      const auto found = Classes.find(KivFunctionAt(index).ClassName);
      // A registry function without a test class still yields a node, so a text that mentions one
      // can be compiled.
      if (found == Classes.end()) return TKivExpressionPtr(new lu_test::TStandInNode(parent, "unknown"));
      return found->second.CreateFunc(parent, arguments, false);
    };
    // Replaces the descriptor alone; the token and the other data of the row stay, so parsing and
    // precedence are still those of the table.
    BinaryOperators[static_cast<size_t>(RowOf(BinaryOperators, mtMinus))].Descriptor = MakeFuncDescriptor<TTestMinus>();
    BinaryOperators[static_cast<size_t>(RowOf(BinaryOperators, mtPlus))].Descriptor = MakeFuncDescriptor<TTestPlus>();
    BinaryOperators[static_cast<size_t>(RowOf(BinaryOperators, mtMult))].Descriptor = MakeFuncDescriptor<TTestMult>();
    PrefixOperators[static_cast<size_t>(RowOf(PrefixOperators, mtMinus))].Descriptor = MakeFuncDescriptor<TTestNeg>();
    PrefixOperators[static_cast<size_t>(RowOf(PrefixOperators, mtPlus))].Descriptor = MakeFuncDescriptor<TTestPlus>();
  }
  // The key is read before the descriptor is moved from: std::move is a mere cast, and the move
  // happens in the assignment, after the map entry has been found.
  void Add(TKivFuncDescriptor descriptor) { Classes[descriptor.Type] = std::move(descriptor); }

  static std::unique_ptr<TKiv> Compile(const std::string& text) { return lu_test::CompileKiv(text); }
  // Compiles and evaluates for record 0, so the returned expression carries typing errors as well
  // as values. The callback ignores the dependencies reported to it and has to live just for the
  // duration of the call.
  static std::unique_ptr<TKiv> Evaluated(const std::string& text) {
    std::unique_ptr<TKiv> kiv = Compile(text);
    const TDependencyCallback callback([](TUID) {});
    kiv->EvaluateForRecord(0, false, &callback);
    return kiv;
  }
  static std::vector<std::string> ErrorsOf(const TKiv& kiv) {
    std::vector<std::string> errors;
    for (const TKivMessage& m : kiv.Errors) errors.push_back(m.Text);
    return errors;
  }
  // Casting to a reference makes a root of another class throw std::bad_cast, so a test that
  // expected a function fails at once instead of using a null pointer.
  static TKivFunction& RootOf(const TKiv& kiv) { return dynamic_cast<TKivFunction&>(*kiv.FRoot); }
};

// Every case of data/KivTypeRules.cases (the file documents its layout).
TEST_F(FunctionTest, TypeRuleCases) {
  const auto cases = lu_test::ReadKivCases(lu_test::RunningProgramFolder() / "data/ukiv/KivTypeRules.cases");
  // Without a minimum, a nearly empty case file would let the loop below pass while checking next
  // to nothing.
  ASSERT_GT(cases.size(), 10u);
  for (const lu_test::KivCase& c : cases) {
    SCOPED_TRACE("case " + c.Name + " (KivTypeRules.cases:" + std::to_string(c.Line) + ")");
    // A case needs a text and a type; at(0) throws if one is absent, which fails the test. The
    // value is optional.
    const std::unique_ptr<TKiv> kiv = Evaluated(lu_test::UnescapeKivText(c.All("text").at(0)));
    ASSERT_TRUE(kiv->FRoot);
    ASSERT_TRUE(kiv->FRoot->FEvalOut);
    EXPECT_EQ(kiv->FRoot->FEvalOut->TypeName(), c.All("type").at(0));
    if (!c.All("value").empty()) {
      EXPECT_EQ(lu_test::PrintHolder(*kiv->FRoot->FEvalOut), c.All("value").at(0));
    }
    // The whole list is compared, so a case that names no error also requires that none is
    // reported, and both order and repetition count.
    std::vector<std::string> errors;
    for (const std::string& e : c.All("error")) errors.push_back(lu_test::UnescapeKivText(e));
    EXPECT_EQ(ErrorsOf(*kiv), errors);
  }
}

TEST_F(FunctionTest, MismatchIsReportedAtTheParameter) {
  const std::unique_ptr<TKiv> kiv = Evaluated("maxf(1,  'abc')");
  ASSERT_EQ(kiv->Errors.size(), 1u);
  // Columns count from 0 and the end is exclusive. In "maxf(1,  'abc')" the opening quote is at 9
  // because of the two spaces, and the closing quote is at 13, so the range ends at 14.
  EXPECT_EQ(TextColumn(kiv->Errors[0].From), 9);
  EXPECT_EQ(TextColumn(kiv->Errors[0].To), 14);
  // The message points at the parameter, but the flag is set on the function whose common type
  // could not be found.
  EXPECT_TRUE(RootOf(*kiv).FEvalFlags.Contains(efIncompTypes));
}

TEST_F(FunctionTest, DescriptionsOfClasses) {
  // The class occurs in more than one registry row. The lookup stops at the first, hence index 14
  // and the name "any".
  const TKivFuncInfo first = detail::GetFuncInfoHelper<TFirst>()();
  EXPECT_EQ(first.FunctionIndex, 14);
  EXPECT_EQ(first.Name, "any") << "the first registry row names the class";
  EXPECT_EQ(first.MinParams, 1);
  EXPECT_EQ(first.MaxParams, 2);
  EXPECT_EQ(first.OperatorIndex, -1);
  EXPECT_EQ(first.PrefixIndex, -1);

  // This name is found through the operator tables, where the fixture installed the class twice,
  // so both operator indices are set and the function index stays -1.
  const TKivFuncInfo plus = MakeFuncInfo("TTestPlus");
  EXPECT_EQ(plus.FunctionIndex, -1);
  EXPECT_EQ(plus.OperatorIndex, RowOf(BinaryOperators, mtPlus));
  EXPECT_EQ(plus.PrefixIndex, RowOf(PrefixOperators, mtPlus));
  EXPECT_EQ(plus.Name, "+") << "an operator is named by its token";
  EXPECT_EQ(plus.MinParams, 1) << "MakeFuncInfo starts at 1..1";
  EXPECT_EQ(plus.MaxParams, 1);

  const TKivFuncInfo none = MakeFuncInfo("TKivFunc_NoSuchClass");
  EXPECT_EQ(none.FunctionIndex, -1);
  EXPECT_EQ(none.OperatorIndex, -1);
  EXPECT_EQ(none.Name, "");
  EXPECT_EQ(MakeFuncInfo("TKivFunction").FunctionIndex, -1) << "identity is exact, never a base class";

  const TKivFuncInfo deprecated = Classes.at("TKivFunc_Deprecated").GetFuncInfo();
  EXPECT_EQ(deprecated.Name, "deprecated");
  EXPECT_EQ(deprecated.MaxParams, 999);
  const std::unique_ptr<TKiv> kiv = Compile("any(1)");
  const TKivFunction& node = RootOf(*kiv);
  EXPECT_EQ(node.FunctionName(), "any");
  const TKivFuncInfo viaNode = node.FuncInfo();
  EXPECT_EQ(viaNode.Name, first.Name) << "the node and the descriptor describe the class alike";
  EXPECT_EQ(viaNode.MaxParams, first.MaxParams);
  EXPECT_EQ(node.MinParams, 1);
  EXPECT_EQ(node.MaxParams, 2);
  EXPECT_FALSE(node.FOperatorSyntax);
  // Here the range comes from TKivNoParamFunc. The registered class for "deprecated" has the same
  // base but overrides FuncInfo through the macro, and so reports 999 from its row.
  EXPECT_EQ(TNoParams(nullptr).FuncInfo().MaxParams, 0);
}

TEST_F(FunctionTest, FactoryGivesIndependentConstructedNodes) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  // A named vector is needed because the factory takes the token slices by non-const reference. It
  // stays empty, which also provokes the missing argument error checked at the end.
  std::vector<TKivTokens> none;
  const TKivCreateFunc& create = Classes.at("TKivFunc_Abs").CreateFunc;
  TKivExpressionPtr a = create(owner.get(), none, false);
  TKivExpressionPtr b = create(owner.get(), none, false);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(dynamic_cast<TAbs*>(a.get()), nullptr);
  EXPECT_EQ(a->FParent, owner.get());
  EXPECT_EQ(dynamic_cast<TKivFunction&>(*a).FName, "abs") << "constructed: the description was copied";
  EXPECT_TRUE(a->FEvalFlags.Contains(efConstructError)) << "a call without its argument is a node with an error";
}

// Counts destructions; its construction fails after the base part is built.
class TThrowingConstruct : public TKivFunction {
  KIV_FUNCTION_CLASS(TThrowingConstruct)
  using TKivFunction::TKivFunction;
  // Static, because the instance is gone by the time the test looks. It outlives a test run, so
  // the test has to reset it first.
  static inline int Destroyed = 0;
  ~TThrowingConstruct() override { ++Destroyed; }
  // Construct is an ordinary virtual call on an object that already exists. When it throws,
  // whoever owns the node must delete it, and the derived destructor runs; a throw from a C++
  // constructor would not run that destructor.
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override {
    TKivFunction::Construct(parent, slices, operatorSyntax);
    throw lu::exception("construction failed");
  }
};

TEST_F(FunctionTest, AThrowingConstructLeavesNoNode) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  std::vector<TKivTokens> none;
  TThrowingConstruct::Destroyed = 0;
  EXPECT_THROW(detail::CreateFuncHelper<TThrowingConstruct>()(owner.get(), none, false), lu::exception);
  // Exactly one: 0 would mean the factory leaked the node, 2 that it was destroyed twice.
  EXPECT_EQ(TThrowingConstruct::Destroyed, 1);
}

TEST_F(FunctionTest, ParameterCountsAreConstructionErrors) {
  const std::unique_ptr<TKiv> many = Compile("abs(1, 2)");
  EXPECT_THAT(ErrorsOf(*many), testing::ElementsAre("Too many parameters for function \"abs\"."));
  // The count is checked before the arguments are turned into nodes, so code that meets a node
  // with efConstructError cannot rely on its parameters being there.
  EXPECT_EQ(RootOf(*many).FParams.size(), 0u) << "no parameter is parsed";
  EXPECT_TRUE(RootOf(*many).FEvalFlags.Contains(efConstructError));

  const std::unique_ptr<TKiv> few = Compile("maxf(1)");
  EXPECT_THAT(ErrorsOf(*few), testing::ElementsAre("Not enough parameters for function \"maxf\"."));

  const std::unique_ptr<TKiv> ok = Compile("maxf(1, 2, 3)");
  EXPECT_TRUE(ok->Errors.empty());
  EXPECT_EQ(RootOf(*ok).FParams.size(), 3u);
  // Each child must know its parent; the third is checked as a sample.
  EXPECT_EQ(RootOf(*ok).FParams[2]->FParent, &RootOf(*ok));
}

TEST_F(FunctionTest, DeprecationWarningsForLongDeprecatedNames) {
  // Picks the deprecation messages out of the general list. They are warnings: Errors stays empty
  // in both cases below.
  const auto warnings = [](const TKiv& kiv) {
    std::vector<std::string> texts;
    for (const TKivMessage& m : kiv.GetMessages())
      if (m.Type == pmDeprecated) texts.push_back(m.Text);
    return texts;
  };
  const std::unique_ptr<TKiv> longName = Compile("deprecated_testforever()");
  EXPECT_TRUE(longName->Errors.empty());
  EXPECT_THAT(warnings(*longName), testing::ElementsAre("Deprecated function 'deprecated_testforever' used."));
  // Two arguments are fine here because the registry row allows up to 999. The other name has 22
  // characters and therefore warns.
  const std::unique_ptr<TKiv> plain = Compile("deprecated(1, 2)");
  EXPECT_TRUE(plain->Errors.empty());
  EXPECT_THAT(warnings(*plain), testing::IsEmpty()) << "ten characters are not longer than ten";
}

TEST_F(FunctionTest, RangeFromTheFirstToTheLastOperandToken) {
  // The call starts at column 5 after two spaces and its closing parenthesis is at 11, so the
  // exclusive end is 12. The operator's range thus covers the whole operand, parentheses included,
  // and not just its first token.
  const std::unique_ptr<TKiv> kiv = Compile("1 -  abs(22)");
  const TKivFunction& minus = RootOf(*kiv);
  EXPECT_TRUE(minus.FOperatorSyntax);
  EXPECT_EQ(TextColumn(minus.FFrom), 0);
  EXPECT_EQ(TextColumn(minus.FTo), 12);

  // The parent's range is set by hand to make the fallback visible: both ends move on by one, from
  // 4 to 5 and from 9 to 10.
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  owner->FFrom = MakeTextPosition(4, 1);
  owner->FTo = MakeTextPosition(9, 1);
  std::vector<TKivTokens> none;
  const TKivExpressionPtr bare = Classes.at("TKivFunc_DeprecatedTestForever").CreateFunc(owner.get(), none, false);
  EXPECT_EQ(bare->FFrom, MakeTextPosition(5, 1)) << "no operand: just after the parent's range start";
  EXPECT_EQ(bare->FTo, MakeTextPosition(10, 1));
}

TEST_F(FunctionTest, ExportInOperatorAndFunctionSyntax) {
  // Export drops parentheses when the inner operator binds tighter, as in "(1 * 2) + 3", and keeps
  // them between operators of equal rank. They matter in "1 - (2 - 3)", which is 2, whereas
  // without them the result would be -4. Names come out in the registry's spelling, and an empty
  // argument list is left out.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"1 - (2 - 3)", "1 - (2 - 3)"},
      {"(1 - 2) - 3", "(1 - 2) - 3"},
      {"1 + 2 * 3", "1 + 2 * 3"},
      {"(1 * 2) + 3", "1 * 2 + 3"},
      {"(1 + 2) * 3", "(1 + 2) * 3"},
      {"-(1 + 2)", "- (1 + 2)"},
      {"- 4", "- 4"},
      {"maxf(1,2.5,  'a')", "maxf(1, 2.5, 'a')"},
      {"maxf(1 - 2, 3)", "maxf(1 - 2, 3)"},
      {"deprecated_testforever()", "deprecated_testforever"},
      {"ANY(1)", "any(1)"},
  };
  for (const auto& [text, exported] : rows) {
    const std::unique_ptr<TKiv> kiv = Compile(text);
    // Errors[0] in the message is reached on failure alone, since the streamed part of a passing
    // expectation is not evaluated; the list is empty otherwise.
    EXPECT_TRUE(kiv->Errors.empty()) << text << ": " << kiv->Errors[0].Text;
    EXPECT_EQ(kiv->FRoot->ExportText({}), exported) << text;
  }
}

TEST_F(FunctionTest, EvaluationFoldsAndPassesSpecialCodesOn) {
  // The inner difference is -1, and 1 - (-1) gives 2. Folding from the left regardless of the
  // parentheses would give -4, as in the next line but with other grouping.
  EXPECT_EQ(lu_test::PrintHolder(*Evaluated("1 - (2 - 3)")->FEvalOut), "integer:2");
  EXPECT_EQ(lu_test::PrintHolder(*Evaluated("(1 - 2) - 3")->FEvalOut), "integer:-4");
  EXPECT_EQ(lu_test::PrintHolder(*Evaluated("-(1 + 2) * 2")->FEvalOut), "integer:-6");
  // The special codes are read from the root's own holder. Null stands before error here, so the
  // later error and the number do not change the outcome.
  EXPECT_EQ(Evaluated("maxf(null, error, 1)")->FRoot->FEvalOut->Code, KivCodeNull) << "the first special code wins";
  EXPECT_EQ(Evaluated("maxf(2, error)")->FRoot->FEvalOut->Code, KivCodeError);
}

TEST_F(FunctionTest, ReplaceParamSwapsTheChild) {
  const std::unique_ptr<TKiv> kiv = Compile("maxf(1, 2)");
  TKivFunction& root = RootOf(*kiv);
  // Puts an entry into both node lists first, so that finding them empty afterwards proves that
  // ReplaceParam cleared them, in the function as well as in the expression above it.
  kiv->FAllNodes.push_back(&root);
  root.FAllNodes.push_back(&root);
  TKivExpression* old = root.FParams[1].get();
  std::unique_ptr<TKivExpression> replacement =
      std::make_unique<TKivExpr_Const>(nullptr, std::string("7"), *lu_test::ParseHolder("integer:7"));
  // Must be taken before the call: ReplaceParam swaps the pointers, and afterwards "replacement"
  // owns the old child.
  TKivExpression* added = replacement.get();
  root.ReplaceParam(old, replacement);
  EXPECT_EQ(replacement.get(), old) << "the old child comes back to the caller";
  EXPECT_EQ(root.FParams[1].get(), added);
  EXPECT_EQ(added->FParent, &root);
  EXPECT_EQ(root.ParamIndex(added), 1);
  EXPECT_EQ(root.ParamIndex(old), -1);
  EXPECT_TRUE(kiv->FAllNodes.empty() && root.FAllNodes.empty()) << "node lists are rebuilt";
  EXPECT_EQ(root.ExportText({}), "maxf(1, 7)");

  // The old child is no longer a parameter but is still alive, as "replacement" owns it. A second
  // call therefore finds no match and must assert instead of replacing something else.
  const std::string report = lu_test::AssertionReport([&] { root.ReplaceParam(old, replacement); });
  EXPECT_THAT(report, testing::HasSubstr("Assertion failed: false."));
  EXPECT_THAT(report, testing::HasSubstr("Argument not found."));
}

TEST_F(FunctionTest, CachedResultIsASecondHolder) {
  // The common type of 1 and 2.5 is double, and the second holder has to carry that type along
  // with the value.
  const std::unique_ptr<TKiv> kiv = Evaluated("maxf(1, 2.5)");
  TKivFunction& root = RootOf(*kiv);
  TKivVar* cached = root.CachedResult();
  ASSERT_NE(cached, nullptr);
  EXPECT_NE(cached, root.FEvalOut.get());
  EXPECT_EQ(lu_test::PrintHolder(*cached), "double:2.5");
  // Asking again returns the same holder, so a caller may keep the pointer between these two
  // calls.
  EXPECT_EQ(root.CachedResult(), cached);
}

// Parameter types that may stand where another is wanted: the rows of the compatibility table.
TEST(TypeRules, ParameterCompatibility) {
  // Each number is a set of bits compared as a whole, so a row fails when a type gains a
  // compatibility as well as when it loses one. For example, 276 is 260 with 16 added.
  const std::vector<std::pair<TKivVarTypeDef, uint32_t>> rows = {
      {varBool, 2},       {varDouble, 260},        {varString, 8},      {varInt, 276},
      {varScope, 32},     {varSpecialValue, 8191}, {varDate, 404},      {varDateTime, 1940},
      {varDuration, 532}, {varTime, 1796},         {varCurrency, 2068}, {varPercentage, 4116},
  };
  for (const auto& [type, bits] : rows) EXPECT_EQ(ParamTypeStandsFor(type), bits) << KivVarTypeName(type);
  // A value outside the enumeration is a runtime error, while varNone, a valid enumerator, is
  // treated as a programming error and asserts.
  EXPECT_THROW(ParamTypeStandsFor(static_cast<TKivVarTypeDef>(13)), std::runtime_error);
  // Keeps the assertion's output out of the test log. The capture has to be ended by the matching
  // call below, whose text is dropped.
  testing::internal::CaptureStderr();
  EXPECT_THROW(ParamTypeStandsFor(varNone), lu::AssertionFailure);
  testing::internal::GetCapturedStderr();
}

TEST(TypeRules, Ordinals) {
  // The argument is an index from 0 while the text counts from 1, so 0 gives "1st" and 10 gives
  // "11th".
  EXPECT_EQ(ParameterOrdinal(-1), "0th");
  EXPECT_EQ(ParameterOrdinal(0), "1st");
  EXPECT_EQ(ParameterOrdinal(1), "2nd");
  EXPECT_EQ(ParameterOrdinal(2), "3rd");
  EXPECT_EQ(ParameterOrdinal(3), "4th");
  EXPECT_EQ(ParameterOrdinal(10), "11th");
  EXPECT_EQ(ParameterOrdinal(20), "21th");
}

// A node with given parameters for the rules that look at parameters only.
class TProbe : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  // Empty so that the node has no result holder until a test calls a typing rule; one test relies
  // on finding it null.
  void DetermineTypesImpl(const TTreeLevel*) override {}
  // Parameters that are constants of the holders, with the given result contents.
  void Give(const std::vector<std::pair<std::string, TKivResultContentDef>>& params) {
    // The name appears in error texts, and the tests compare those in full.
    FName = "probe";
    for (const auto& [holder, content] : params) {
      FParams.push_back(std::make_unique<TKivExpr_Const>(this, holder, *lu_test::ParseHolder(holder)));
      // Set after construction, replacing the content the constant had, so a constant can pose as
      // a list.
      FParams.back()->FResultContent = content;
    }
  }
};

// Becomes a list while it is evaluated although it was typed as a scalar.
class TTurnsIntoList : public TProbe {
 public:
  using TProbe::TProbe;
  // Changes the content during evaluation, which typing should have settled beforehand. That is
  // the contradiction the warning is about.
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override { FResultContent = rcElement; }
  std::string ExportText(TKivExportOptions) const override { return "turns"; }
};

TEST(FunctionNode, ChangedScalarStateIsLogged) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  TTurnsIntoList node(owner.get());
  // Typing is skipped in this test, so the node gets its holder by hand.
  node.FEvalOut = CreateVar(varInt);
  EXPECT_THAT(lu_test::LoggedWhile([&] { node.EvaluateAt(NullNode, {}); }),
              testing::ElementsAre(HasSubstr("Warning: KIV scalar state incorrect: turns. ")));
  // The first call left the content at rcElement, so the second sees no change from before to
  // after and logs nothing.
  EXPECT_THAT(lu_test::LoggedWhile([&] { node.EvaluateAt(NullNode, {}); }), testing::IsEmpty()) << "it stays a list";
}

TEST(TypeRules, ResultContentsCombine) {
  const TKivResultContentDef contents[] = {rcScalar, rcElement, rcLast, rcEmpty};
  // Rows: the node's content, columns: the parameter's; "!" marks the mismatch error.
  const char* expected[4][4] = {
      {"0", "1", "2", "3"}, {"1", "1", "3!", "3"}, {"2", "3!", "2", "3"}, {"3", "3!", "3!", "3"}};
  // The first parameter brings the row's content into a node that starts as a scalar, the second
  // combines with it. Row 1, column 2 joins an element with a last, giving "3!": the result
  // becomes empty and an error is added. Order matters: an element followed by an empty passes
  // without error, an empty followed by an element does not.
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
      TProbe probe(owner.get());
      probe.Give({{"integer:1", contents[row]}, {"integer:2", contents[column]}});
      probe.CombineResultContents();
      std::string got = std::to_string(probe.FResultContent.ToInt());
      if (!owner->Errors.empty()) {
        EXPECT_EQ(owner->Errors[0].Text, "Number of list elements does not match.");
        EXPECT_TRUE(probe.FEvalFlags.Contains(efScopeError));
        got += "!";
      }
      EXPECT_EQ(got, expected[row][column]) << row << " with " << column;
    }
  }
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  TProbe none(owner.get());
  // Starts from another content, so the scalar found afterwards must have been set by the call and
  // is not just the initial state.
  none.FResultContent = rcLast;
  none.CombineResultContents();
  EXPECT_EQ(none.FResultContent, rcScalar) << "no parameters: a scalar";
}

TEST(TypeRules, CheckParamTypeReportsAtTheParameter) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  TProbe probe(owner.get());
  probe.Give({{"integer:1", rcScalar}, {"double:2", rcScalar}});
  probe.CheckParamType(0, varDateTime);
  EXPECT_TRUE(owner->Errors.empty()) << "an integer may stand for a date-time";
  // Compatibility has a direction: a double does not stand for an integer. The message names the
  // wanted type first and the found one second, and this check flags the parameter itself.
  probe.CheckParamType(1, varInt);
  ASSERT_EQ(owner->Errors.size(), 1u);
  EXPECT_EQ(owner->Errors[0].Text, "<2.0> Incompatible types: \"integer\" and \"double\".");
  EXPECT_TRUE(probe.FParams[1]->FEvalFlags.Contains(efIncompTypes));
  EXPECT_THROW(probe.CheckParamType(0, static_cast<TKivVarTypeDef>(13)), std::runtime_error);
}

TEST(TypeRules, DetermineCommonTypeEdges) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  TProbe beyond(owner.get());
  beyond.Give({{"integer:1", rcScalar}});
  // Typing starts behind the last parameter, so there is nothing to take a type from. The node
  // still gets a holder, with an error code, and does not stay without one.
  beyond.DetermineCommonType(1);
  EXPECT_EQ(beyond.FEvalOut->Type, varSpecialValue);
  EXPECT_EQ(beyond.FEvalOut->Code, KivCodeError);
  ASSERT_EQ(owner->Errors.size(), 1u);
  EXPECT_EQ(owner->Errors[0].Text, "Error while determining type.");

  const std::unique_ptr<TKiv> owner2 = lu_test::TokenOwner();
  TProbe missing(owner2.get());
  missing.Give({{"integer:1", rcScalar}});
  // Adds an empty pointer as a parameter that was never built. It sits at index 1, hence "2nd" in
  // the message.
  missing.FParams.emplace_back();
  missing.DetermineCommonType(0);
  EXPECT_EQ(missing.FEvalOut, nullptr) << "the result holder is not touched";
  ASSERT_EQ(owner2->Errors.size(), 1u);
  EXPECT_EQ(owner2->Errors[0].Text, "Not enough actual parameters of probe: 2nd not defined.");

  const std::unique_ptr<TKiv> owner4 = lu_test::TokenOwner();
  TProbe specials(owner4.get());
  specials.Give({{"SpecialValue@-2", rcScalar}, {"SpecialValue@-3", rcScalar}});
  specials.DetermineCommonType(0);
  EXPECT_EQ(specials.FEvalOut->Type, varSpecialValue) << "only the last special value decides";
  // A leading special value does not fix the type: it is passed over, and the date and the integer
  // then agree on date. Both probes share an owner, so the final check covers the two of them.
  TProbe specialFirst(owner4.get());
  specialFirst.Give({{"SpecialValue@-2", rcScalar}, {"date:3", rcScalar}, {"integer:1", rcScalar}});
  specialFirst.DetermineCommonType(0);
  EXPECT_EQ(specialFirst.FEvalOut->Type, varDate);
  EXPECT_TRUE(owner4->Errors.empty());

  const std::unique_ptr<TKiv> owner3 = lu_test::TokenOwner();
  TProbe given(owner3.get());
  given.Give({{"integer:1", rcScalar}, {"integer:2", rcScalar}});
  // Without the second argument two integers would be sought a common type of their own; with it
  // they are merely checked against currency, which they may stand for.
  given.DetermineCommonType(0, varCurrency);
  EXPECT_EQ(given.FEvalOut->Type, varCurrency) << "a given type is checked, not sought";
  EXPECT_TRUE(owner3->Errors.empty());
}

TEST(TypeRules, ScopesAndArgumentChecks) {
  const std::unique_ptr<TKiv> owner = lu_test::TokenOwner();
  owner->FAllowedScopes = 1;
  TProbe probe(owner.get());
  probe.Give({{"integer:1", rcScalar}});
  probe.CheckScopesAllowed(1);
  EXPECT_TRUE(owner->Errors.empty());
  // Asks for the allowed bit 1 together with bit 2. One bit that is not allowed is enough for the
  // error.
  probe.CheckScopesAllowed(3);
  ASSERT_EQ(owner->Errors.size(), 1u);
  EXPECT_EQ(owner->Errors[0].Text, "Use of \"operator\" scope not allowed here.");

  const std::unique_ptr<TKiv> owner2 = lu_test::TokenOwner();
  TProbe constant(owner2.get());
  constant.Give({{"integer:1", rcScalar}});
  EXPECT_FALSE(constant.RequireAttributeParam());
  ASSERT_EQ(owner2->Errors.size(), 1u);
  EXPECT_EQ(owner2->Errors[0].Text, "Param should be an attribute.");
  const std::unique_ptr<TKiv> owner4 = lu_test::TokenOwner();
  // With no parameter at all the check must report that before it looks at index 0, and it uses a
  // different text for it.
  TProbe empty(owner4.get());
  EXPECT_FALSE(empty.RequireAttributeParam());
  ASSERT_EQ(owner4->Errors.size(), 1u);
  EXPECT_EQ(owner4->Errors[0].Text, "not enough parameters.");

  // A node that stands for an attribute is marked as used as one.
  class TAttributeLike : public TKivExpr_Const, public IAttributeRef {
   public:
    using TKivExpr_Const::TKivExpr_Const;
    bool Used = false;
    void UsedAsAttribute() override { Used = true; }
    TTableItem* GetAttribute() const override { return nullptr; }
  };
  // The owner already holds the error from the case above, so this case is judged by the return
  // value and the Used mark.
  TProbe attribute(owner4.get());
  attribute.FParams.push_back(
      std::make_unique<TAttributeLike>(&attribute, std::string("a"), *lu_test::ParseHolder("integer:1")));
  EXPECT_TRUE(attribute.RequireAttributeParam());
  EXPECT_TRUE(static_cast<TAttributeLike&>(*attribute.FParams[0]).Used);

  const std::unique_ptr<TKiv> owner3 = lu_test::TokenOwner();
  TProbe records(owner3.get());
  const auto level = TTreeLevel::OfRecords({0, 1});
  records.CheckNodeAvailable(level.get());
  EXPECT_TRUE(owner3->Errors.empty());
  // The record number -1 stands for no record, so a level made of it counts as having no node,
  // even though a level object exists.
  const auto none = TTreeLevel::OfRecords({-1});
  records.CheckNodeAvailable(none.get());
  ASSERT_EQ(owner3->Errors.size(), 1u);
  EXPECT_EQ(owner3->Errors[0].Text, "No node available, consider using 'allrecords'.");
}

}  // namespace
