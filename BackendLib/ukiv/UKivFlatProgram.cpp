/*
 * Translates a typed expression tree into a flat list of steps over numbered value slots and runs
 * that list for a record instead of walking the tree. Compile lets TCompiler visit the tree; one
 * node outside the supported shapes means no program at all. Run executes the steps and returns
 * false when a record needs something they do not cover, and the tree's holders are written only
 * after the last step, so a false leaves them as they were. The slots persist between runs:
 * constants are filled in at compile time, the others are overwritten by the steps that own them.
 * A program borrows its owner and the owner's tree, so both must outlive it.
 */
#include "ukiv/UKivFlatProgram.h"

#include "tableitems/UTableItem.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <typeinfo>

namespace DudizezAzevoz {

// The four holder classes a program can work with. The kind is fixed at compile time, so the slots
// carry no tag and a step must read the same field that the step before it wrote.
enum class TKivFlatProgram::TKind : uint8_t { Integer, Double, Boolean, Text };

enum class TKivFlatProgram::TOp : uint8_t {
  ReadInteger,
  ReadDouble,
  ToDouble,
  Copy,
  AddInteger,
  AddDouble,
  SubInteger,
  SubDouble,
  MulInteger,
  MulDouble,
  // Division has no integer form: a division whose result holder is an integer gets no program.
  DivDouble,
  ModInteger,
  ModDouble,
  CompareInteger,
  CompareDouble,
  CompareText,
  CompareBoolean,
  // A comparison and the jump on its answer in one step, where nothing else reads the answer.
  BranchInteger,
  BranchDouble,
  BranchText,
  BranchBoolean,
  JumpUnless,
  // As a step it ends the run with false. The compiler also uses it as the mark for "no such
  // operation", in Fold and JumpUnless, where it is not emitted.
  GiveUp,
};

enum class TKivFlatProgram::TCompare : uint8_t { Less, LessEq, Larger, LargerEq, Equal, NotEqual };

// What a column read needs, fetched once per typing as the reference node fetches it.
struct TKivFlatProgram::TColumnRead {
  // Kept beside the stores because Run asks the item again for each record whether it is
  // initialized and outside the global table.
  const TTableItem* Attribute = nullptr;
  TAttributeStores Stored;
};

namespace {

using TCompare = TKivFlatProgram::TCompare;

// With a NaN on either side, NotEqual gives true and the other five give false, as the C++
// operators do.
template <class T>
bool Compared(TCompare compare, const T& a, const T& b) {
  switch (compare) {
    case TCompare::Less:
      return a < b;
    case TCompare::LessEq:
      return a <= b;
    case TCompare::Larger:
      return a > b;
    case TCompare::LargerEq:
      return a >= b;
    case TCompare::Equal:
      return a == b;
    case TCompare::NotEqual:
      return a != b;
  }
  return false;
}

// Separates the two rules for a comparison's code: an ordering derives it from its operands, an
// equality sets it to 0.
bool Ordering(TCompare compare) { return compare != TCompare::Equal && compare != TCompare::NotEqual; }


}  // namespace

struct TKivFlatProgram::TStep {
  TOp Op;
  TCompare Compare = TCompare::Equal;
  int32_t Out = -1;
  int32_t A = -1;
  int32_t B = -1;
  // The step to go on at for jumps and branches, and after a copy when set; the column for reads.
  int32_t Target = -1;
  // The values of Out, A and B, set once the values are all made.
  TValue* OutValue = nullptr;
  // Null when the step has no such operand; the operation decides which of the pointers are
  // followed.
  const TValue* AValue = nullptr;
  const TValue* BValue = nullptr;
};

// Walks the typed tree once; each node gives the index of the value that holds its result, or -1
// when the node lies outside the shapes (then there is no program at all).
class TKivFlatProgram::TCompiler {
 public:
  explicit TCompiler(TKivFlatProgram& program, std::vector<TColumnRead>& reads) : P(program), FReads(reads) {}

  // An empty result converts to false and means that the node cannot be translated. Steps and
  // slots already added for it stay behind, which is harmless because the failure is passed up and
  // Compile drops the whole program.
  struct TResult {
    int32_t Value = -1;
    TKind Kind = TKind::Integer;
    explicit operator bool() const { return Value >= 0; }
  };

  // Operands are translated before the operation that uses them, so the steps come out in
  // evaluation order and a slot is filled before it is read.
  TResult Node(TKivExpression* node) {
    if (node == nullptr || !node->FEvalOut || node->FResultContent != rcScalar) return {};
    // Messages of a fold show when the tree evaluates the node, which the program does not.
    if (!node->FFoldMessages.empty()) return {};
    if (typeid(*node) == typeid(TKivExpr_Const)) return Constant(*node);
    if (typeid(*node) == typeid(TKivExpr_Var)) return Column(static_cast<TKivExpr_Var&>(*node));
    auto* function = dynamic_cast<TKivFunction*>(node);
    if (function == nullptr) return {};
    // Checked for the whole list first, so the helpers below can take each parameter they index as
    // present.
    for (const auto& param : function->FParams) {
      if (!param || !param->FEvalOut || param->FResultContent != rcScalar) return {};
    }
    // The exact classes only: another class may answer to the same name (a test's own function)
    // and evaluate otherwise; it keeps the tree walk.
    const std::type_info& type = typeid(*function);
    // Addition does not share Fold with the other operators: it is translated for exactly two
    // parameters, and its code follows a rule of its own in Run.
    if (type == typeid(TKivFunc_Plus)) return Plus(*function);
    if (type == typeid(TKivFunc_Minus)) return Fold(*function, TOp::SubInteger, TOp::SubDouble);
    if (type == typeid(TKivFunc_Mult)) return Fold(*function, TOp::MulInteger, TOp::MulDouble);
    if (type == typeid(TKivFunc_Div) || type == typeid(TKivFunc_DivOp))
      return Fold(*function, TOp::GiveUp, TOp::DivDouble);
    if (type == typeid(TKivFunc_Mod)) return Fold(*function, TOp::ModInteger, TOp::ModDouble);
    if (type == typeid(TKivFunc_Larger)) return Ordered(*function, TCompare::Larger);
    if (type == typeid(TKivFunc_LargerEq)) return Ordered(*function, TCompare::LargerEq);
    if (type == typeid(TKivFunc_Smaller)) return Ordered(*function, TCompare::Less);
    if (type == typeid(TKivFunc_SmallerEq)) return Ordered(*function, TCompare::LessEq);
    if (type == typeid(TKivFunc_Equal)) return Equality(*function, TCompare::Equal);
    if (type == typeid(TKivFunc_NotEqual)) return Equality(*function, TCompare::NotEqual);
    if (type == typeid(TKivFunc_IfThenElse)) return If(static_cast<TKivFunc_IfThenElse&>(*function));
    if (type == typeid(TKivFunc_Case)) return Case(static_cast<TKivFunc_Case&>(*function));
    return {};
  }

  // The kind of a plain holder; false for every other class.
  static bool KindOf(const TKivVar& holder, TKind& kind) {
    // Compares the exact class, so that a class derived from one of these is refused. The static
    // casts in Constant and WriteResult depend on it.
    if (typeid(holder) == typeid(TKivVar_Integer)) {
      kind = TKind::Integer;
    } else if (typeid(holder) == typeid(TKivVar_Double)) {
      kind = TKind::Double;
    } else if (typeid(holder) == typeid(TKivVar_Boolean)) {
      kind = TKind::Boolean;
    } else if (typeid(holder) == typeid(TKivVar_String)) {
      kind = TKind::Text;
    } else {
      return false;
    }
    return true;
  }

 private:
  TKivFlatProgram& P;
  std::vector<TColumnRead>& FReads;

  // Hands out an index and not an address, because the index stays right however much FValues
  // grows while the tree is being translated.
  int32_t NewValue() {
    P.FValues.emplace_back();
    return static_cast<int32_t>(P.FValues.size() - 1);
  }

  // Returns the step's index, by which a jump or a column read gets its Target later.
  int32_t Emit(TOp op, int32_t out, int32_t a = -1, int32_t b = -1, TCompare compare = TCompare::Equal) {
    TStep step{op};
    step.Compare = compare;
    step.Out = out;
    step.A = a;
    step.B = b;
    P.FSteps.push_back(step);
    return static_cast<int32_t>(P.FSteps.size() - 1);
  }

  // The index the next step will get, used as a jump target. At the end of the program it equals
  // the step count, and a jump there finishes the run.
  int32_t Here() const { return static_cast<int32_t>(P.FSteps.size()); }

  // Constants are never evaluated: their values are taken now. A special constant would hand its
  // code on to the parent's result, which the program does not follow.
  TResult Constant(TKivExpression& node) {
    const TKivVar& holder = *node.FEvalOut;
    TKind kind;
    // Refuses a negative code as well as a holder outside the four kinds.
    if (!node.FIsConstant || holder.Code < 0 || !KindOf(holder, kind)) return {};
    const int32_t v = NewValue();
    TValue& value = P.FValues[static_cast<size_t>(v)];
    value.Code = holder.Code;
    switch (kind) {
      case TKind::Integer:
        value.Integer = static_cast<const TKivVar_Integer&>(holder).Value;
        break;
      case TKind::Double:
        value.Double = static_cast<const TKivVar_Double&>(holder).Value;
        break;
      case TKind::Boolean:
        value.Boolean = static_cast<const TKivVar_Boolean&>(holder).Value;
        break;
      case TKind::Text:
        // Points into the constant's holder and copies no text, so the slot is valid as long as
        // that node is.
        value.Text = &static_cast<const TKivVar_String&>(holder).Value;
        break;
    }
    return {v, kind};
  }

  // A reference that reads the record's number from its attribute's stores at the node, as the
  // reference's own read does on its common path; every other reference stays with the tree.
  TResult Column(TKivExpr_Var& node) {
    const TTableItem* attribute = node.FTableItemRecordValues;
    const TAttributeStores& stored = node.StoredAttribute();
    // Each condition excludes a reference that is not a plain read of the record's own stored
    // value. Leaving one out would let the program answer from the stores where the tree answers
    // otherwise.
    if (node.FAttribute == nullptr || attribute == nullptr || node.FRefToken != mtAttributeID ||
        node.ViOptimized != nullptr || node.ReadsGlobal() || !node.FTableInScope || !stored ||
        attribute->FInGlobalTable || attribute->Table() == nullptr || node.FixedRecordOf(attribute, node.ScopeKind) != -3)
      return {};
    TKind kind;
    if (!KindOf(*node.FEvalOut, kind)) return {};
    TOp op;
    // The holder's kind and the stored type must agree, since a read does not convert: an integer
    // holder over a column of doubles is refused.
    if (kind == TKind::Integer && *stored.DataType == adtInteger && stored.Integers != nullptr) {
      op = TOp::ReadInteger;
    } else if (kind == TKind::Double && *stored.DataType == adtDouble && stored.Doubles != nullptr) {
      op = TOp::ReadDouble;
    } else {
      return {};
    }
    // Each reference adds its own entry, even when two of them read the same column. The read step
    // finds it through Target, which is a column index here and not a place to jump to.
    FReads.push_back({attribute, stored});
    const int32_t v = NewValue();
    const int32_t step = Emit(op, v);
    P.FSteps[static_cast<size_t>(step)].Target = static_cast<int32_t>(FReads.size() - 1);
    return {v, kind};
  }

  // The value as a holder of kind takes it in Assign: the same kind, or an integer into a double.
  TResult Into(TResult value, TKind kind) {
    if (!value || value.Kind == kind) return value;
    if (value.Kind != TKind::Integer || kind != TKind::Double) return {};
    const int32_t v = NewValue();
    Emit(TOp::ToDouble, v, value.Value);
    return {v, TKind::Double};
  }

  bool ResultKind(const TKivFunction& function, TKind& kind) { return KindOf(*function.FEvalOut, kind); }

  TResult Plus(TKivFunction& function) {
    TKind kind;
    if (function.FParams.size() != 2 || !ResultKind(function, kind)) return {};
    // A sum with a text or boolean result stays with the tree.
    if (kind != TKind::Integer && kind != TKind::Double) return {};
    return Binary(function, kind, kind == TKind::Integer ? TOp::AddInteger : TOp::AddDouble);
  }

  TResult Binary(TKivFunction& function, TKind kind, TOp op) {
    const TResult a = Into(Node(function.FParams[0].get()), kind);
    if (!a) return {};
    const TResult b = Into(Node(function.FParams[1].get()), kind);
    if (!b) return {};
    const int32_t v = NewValue();
    Emit(op, v, a.Value, b.Value);
    return {v, kind};
  }

  // The left fold of the holder operations over every parameter, the first assigned to the result.
  TResult Fold(TKivFunction& function, TOp integerOp, TOp doubleOp) {
    TKind kind;
    if (function.FParams.size() < 2 || !ResultKind(function, kind)) return {};
    // A boolean or text result has no operation and ends here, as does an integer result for a
    // function that passed GiveUp as its integer operation.
    const TOp op = kind == TKind::Integer ? integerOp : kind == TKind::Double ? doubleOp : TOp::GiveUp;
    if (op == TOp::GiveUp) return {};
    TResult left = Into(Node(function.FParams[0].get()), kind);
    if (!left) return {};
    // Works from left to right with a new slot for each partial result: 10 - 3 - 2 becomes 10 - 3
    // = 7 in one slot, then 7 - 2 = 5 in the next. Grouping from the right would give 9.
    for (size_t i = 1; i < function.FParams.size(); ++i) {
      const TResult right = Into(Node(function.FParams[i].get()), kind);
      if (!right) return {};
      const int32_t v = NewValue();
      Emit(op, v, left.Value, right.Value);
      left = {v, kind};
    }
    return left;
  }

  TResult Compare(TResult a, TResult b, TKind kind, TCompare compare) {
    // Conversions are emitted after the steps of both operands, so the comparison is the last step
    // added. JumpUnless relies on that to fuse it.
    a = Into(a, kind);
    b = Into(b, kind);
    if (!a || !b) return {};
    TOp op = TOp::CompareInteger;
    switch (kind) {
      case TKind::Integer:
        break;
      case TKind::Double:
        op = TOp::CompareDouble;
        break;
      case TKind::Text:
        op = TOp::CompareText;
        break;
      case TKind::Boolean:
        op = TOp::CompareBoolean;
        break;
    }
    const int32_t v = NewValue();
    Emit(op, v, a.Value, b.Value, compare);
    return {v, TKind::Boolean};
  }

  // In the holder of the operands' common kind: an integer one only for two integers.
  TResult Ordered(TKivFunction& function, TCompare compare) {
    // The cast holds because Node calls this for the four ordering classes alone, matched by exact
    // type.
    const auto& ordering = static_cast<const TKivFunc_Ordering&>(function);
    TKind kind;
    TKind result;
    if (function.FParams.size() != 2 || !ordering.FCompareValue || !KindOf(*ordering.FCompareValue, kind) ||
        (kind != TKind::Integer && kind != TKind::Double) || !ResultKind(function, result) || result != TKind::Boolean)
      return {};
    const TResult a = Node(function.FParams[0].get());
    if (!a) return {};
    // The second operand may come back empty; Compare passes that on as its own failure.
    return Compare(a, Node(function.FParams[1].get()), kind, compare);
  }

  // The kind two values of kinds a and b compare in by equality: their own, or doubles for an integer
  // beside a double; false for other pairs.
  static bool EqualityKind(TKind a, TKind b, TKind& kind) {
    // Equal kinds compare directly, text and booleans included. An integer 1 beside a double 1.0
    // compares as doubles and is equal, while a text beside a number is refused.
    if (a == b) {
      kind = a;
      return true;
    }
    if ((a == TKind::Integer && b == TKind::Double) || (a == TKind::Double && b == TKind::Integer)) {
      kind = TKind::Double;
      return true;
    }
    return false;
  }

  TResult Equality(TKivFunction& function, TCompare compare) {
    TKind result;
    if (function.FParams.size() != 2 || !ResultKind(function, result) || result != TKind::Boolean) return {};
    const TResult a = Node(function.FParams[0].get());
    if (!a) return {};
    const TResult b = Node(function.FParams[1].get());
    TKind kind;
    if (!b || !EqualityKind(a.Kind, b.Kind, kind)) return {};
    return Compare(a, b, kind, compare);
  }

  // The chosen value into the node's result, as its holder's Assign takes it.
  bool Choose(TKivExpression* param, int32_t out, TKind kind) {
    const TResult value = Node(param);
    if (!value) return false;
    if (value.Kind == kind) {
      Emit(TOp::Copy, out, value.Value);
      return true;
    }
    if (value.Kind != TKind::Integer || kind != TKind::Double) return false;
    Emit(TOp::ToDouble, out, value.Value);
    return true;
  }

  // Jumps lead forward to places not yet known when the step is emitted, so the target is filled
  // in once the steps between exist.
  void Patch(int32_t step, int32_t target) { P.FSteps[static_cast<size_t>(step)].Target = target; }

  // The jump past the chosen value when condition is false: fused with the comparison that has just
  // made the condition, which nothing else reads.
  int32_t JumpUnless(TResult condition) {
    // With no steps at all the condition is a constant, so there is no comparison to fuse with.
    if (P.FSteps.empty()) return Emit(TOp::JumpUnless, -1, condition.Value);
    TStep& last = P.FSteps.back();
    // Fusing needs the last step to be the one that wrote this condition. A condition that comes
    // from a nested choice ends in a Copy or a GiveUp and gets a separate JumpUnless.
    const TOp fused = last.Out != condition.Value    ? TOp::GiveUp
                      : last.Op == TOp::CompareInteger ? TOp::BranchInteger
                      : last.Op == TOp::CompareDouble  ? TOp::BranchDouble
                      : last.Op == TOp::CompareText    ? TOp::BranchText
                      : last.Op == TOp::CompareBoolean ? TOp::BranchBoolean
                                                       : TOp::GiveUp;
    if (fused == TOp::GiveUp) return Emit(TOp::JumpUnless, -1, condition.Value);
    // The comparison itself is kept as it was and the branch jumps when it is false. Turning >
    // into <= instead would change the answer for NaN.
    last.Op = fused;
    last.Out = -1;
    return Here() - 1;
  }

  // One guarded value: past it unless condition holds, else the value into out and on to the end
  // (the copy's own jump, patched in Otherwise).
  bool Guarded(TResult condition, TKivExpression* value, int32_t out, TKind kind, std::vector<int32_t>& toEnd) {
    // For a choice of 10 if A > 3, else 20, with A an integer column: step 0 reads A, step 1
    // branches to 3 when A > 3 is false, step 2 copies 10 and goes on at 4, step 3 copies 20. Step
    // 4 is the end.
    const int32_t skip = JumpUnless(condition);
    if (!Choose(value, out, kind)) return false;
    toEnd.push_back(Here() - 1);
    Patch(skip, Here());
    return true;
  }

  // The default into out; without one (null, as the tree gives) the record goes the tree's way.
  TResult Otherwise(TKivExpression* fallback, int32_t out, TKind kind, const std::vector<int32_t>& toEnd) {
    // The fallback's own copy needs no jump, as it is already the last step and runs on into
    // whatever follows.
    if (fallback == nullptr) {
      Emit(TOp::GiveUp, -1);
    } else if (!Choose(fallback, out, kind)) {
      return {};
    }
    // Done last, when the end of the whole choice is known. Patching earlier would send a chosen
    // value into the fallback, which would overwrite it.
    for (const int32_t copy : toEnd) Patch(copy, Here());
    return {out, kind};
  }

  TResult If(TKivFunc_IfThenElse& function) {
    const size_t n = function.FParams.size();
    TKind kind;
    if (n < 2 || function.FListGuard || !ResultKind(function, kind)) return {};
    const int32_t out = NewValue();
    std::vector<int32_t> toEnd;
    // Guards and values alternate, and an odd count leaves a default: five parameters are the
    // pairs 0-1 and 2-3 with the default at 4, four are two pairs without one. Steps of a value
    // that is not chosen are jumped over, so a zero divisor there does not end the run.
    for (size_t i = 0; i + 1 < n; i += 2) {
      const TResult guard = Node(function.FParams[i].get());
      if (!guard || guard.Kind != TKind::Boolean) return {};
      if (!Guarded(guard, function.FParams[i + 1].get(), out, kind, toEnd)) return {};
    }
    return Otherwise(n % 2 == 1 ? function.FParams[n - 1].get() : nullptr, out, kind, toEnd);
  }

  TResult Case(TKivFunc_Case& function) {
    const size_t n = function.FParams.size();
    TKind kind;
    TKind selectorKind;
    if (n < 3 || !function.FSelectorValue || !KindOf(*function.FSelectorValue, selectorKind) ||
        !ResultKind(function, kind))
      return {};
    // Translated once, ahead of the matches, so its slot is filled on every path and each
    // comparison reads it again.
    const TResult selector = Node(function.FParams[0].get());
    if (!selector || selector.Kind != selectorKind) return {};
    const int32_t out = NewValue();
    std::vector<int32_t> toEnd;
    // The selector takes position 0, which turns the parity round: six parameters are the pairs
    // 1-2 and 3-4 with the default at 5, five have no default.
    for (size_t m = 1; m + 1 < n; m += 2) {
      const TResult match = Node(function.FParams[m].get());
      TKind compareKind;
      if (!match || !EqualityKind(match.Kind, selector.Kind, compareKind)) return {};
      // When the selector is an integer and the match a double, the conversion is emitted here for
      // this match alone; the selector's slot keeps its integer for the next one.
      const TResult equal = Compare(match, selector, compareKind, TCompare::Equal);
      if (!equal) return {};
      if (!Guarded(equal, function.FParams[m + 1].get(), out, kind, toEnd)) return {};
    }
    return Otherwise(n % 2 == 0 ? function.FParams[n - 1].get() : nullptr, out, kind, toEnd);
  }
};

TKivFlatProgram::TKivFlatProgram() = default;
// Defined here, where TStep and TColumnRead are complete types, which destroying them requires.
TKivFlatProgram::~TKivFlatProgram() = default;

std::unique_ptr<TKivFlatProgram> TKivFlatProgram::Compile(TKiv& owner) {
  TKivExpression* root = owner.FRoot.get();
  // A constant root is never evaluated; a list is walked element by element.
  if (root == nullptr || root->FIsConstant || !root->FEvalOut || !owner.FEvalOut || owner.FResultContent != rcScalar ||
      typeid(*root->FEvalOut) != typeid(*owner.FEvalOut))
    return nullptr;
  std::unique_ptr<TKivFlatProgram> program(new TKivFlatProgram());
  std::vector<TColumnRead> reads;
  TCompiler compiler(*program, reads);
  const TCompiler::TResult result = compiler.Node(root);
  TKind kind;
  if (!result || !TCompiler::KindOf(*root->FEvalOut, kind) || kind != result.Kind) return nullptr;
  // Slot indexes are turned into addresses only now that no more slots will be added; growth
  // during the translation could have moved them. FValues must not be resized after this.
  for (TStep& step : program->FSteps) {
    const auto at = [&program](int32_t v) { return v < 0 ? nullptr : &program->FValues[static_cast<size_t>(v)]; };
    step.OutValue = at(step.Out);
    step.AValue = at(step.A);
    step.BValue = at(step.B);
  }
  program->FResult = result.Value;
  program->FResultKind = kind;
  program->FRoot = root;
  program->FOwner = &owner;
  program->FColumns = std::move(reads);
  return program;
}

bool TKivFlatProgram::Run(TTreeMapNodeConst node) {
  using KivVarInternal::IntegerProductFits;
  using KivVarInternal::WrapAdd;
  using KivVarInternal::WrapSub;
  // The steps belong to the tree they were made from. If the owner has another root by now, they
  // no longer describe its expression.
  if (FOwner->FRoot.get() != FRoot) return false;
  int32_t record = -1;
  // A program without column reads depends on no record and runs for every node, NullNode
  // included.
  if (!FColumns.empty()) {
    // The reference's read at a node of the bottom level; a group node and no record go the tree's way.
    if (node == NullNode || node.TreeLevel == nullptr || !node.TreeLevel->IsBottom() || node.NodeIndex < 0)
      return false;
    record = node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
    if (record < 0) return false;
  }
  const TStep* steps = FSteps.data();
  const auto count = static_cast<int32_t>(FSteps.size());
  // The position moves on before the step runs, so a jump simply overwrites it. Jump targets
  // always lie further ahead, so no step runs twice and the loop ends.
  for (int32_t at = 0; at < count;) {
    const TStep& step = steps[at++];
    TValue* out = step.OutValue;
    const TValue* a = step.AValue;
    const TValue* b = step.BValue;
    switch (step.Op) {
      case TOp::ReadInteger:
      case TOp::ReadDouble: {
        const TColumnRead& column = FColumns[static_cast<size_t>(step.Target)];
        const TAttributeStores& stored = column.Stored;
        // Asked again for each record, because the stores and the item can change after the
        // program was compiled.
        if (record >= stored.ValueIndexes->Length() || !column.Attribute->Initialized() ||
            column.Attribute->FInGlobalTable)
          return false;
        const int32_t valueIndex = stored.ValueIndexes->Get(record);
        if (valueIndex < 0) return false;
        const auto index = static_cast<uint64_t>(valueIndex);
        out->Code = valueIndex;
        if (step.Op == TOp::ReadInteger) {
          if (*stored.DataType != adtInteger) return false;
          // An index past the end of the store reads as 0, and the double read below does the
          // same.
          const int64_t value = index < stored.Integers->size() ? (*stored.Integers)[index] : 0;
          // Up to this magnitude every integer has an exact double; larger values are left to the
          // tree.
          constexpr int64_t TwoPow53 = int64_t{1} << 53;
          if (value < -TwoPow53 || value > TwoPow53) return false;
          out->Integer = value;
        } else {
          if (*stored.DataType != adtDouble) return false;
          out->Double = index < stored.Doubles->size() ? (*stored.Doubles)[index] : 0.0;
        }
        break;
      }
      case TOp::ToDouble:
        out->Double = static_cast<double>(a->Integer);
        out->Code = a->Code;
        // Set when this step delivers the chosen value of a choice. A plain conversion of an
        // operand has -1 and goes on to the next step.
        if (step.Target >= 0) at = step.Target;
        break;
      case TOp::Copy:
        *out = *a;
        if (step.Target >= 0) at = step.Target;
        break;
      case TOp::AddInteger:
        out->Integer = WrapAdd(a->Integer, b->Integer);
        // Codes combine differently by operator: a sum takes the larger, a difference the right
        // one, a product, quotient or remainder the left one. With codes 5 and 3 that gives 5, 3
        // and 5.
        out->Code = std::max(a->Code, b->Code);
        break;
      case TOp::AddDouble:
        out->Double = a->Double + b->Double;
        out->Code = std::max(a->Code, b->Code);
        break;
      case TOp::SubInteger:
        out->Integer = WrapSub(a->Integer, b->Integer);
        out->Code = b->Code;
        break;
      case TOp::SubDouble:
        out->Double = a->Double - b->Double;
        out->Code = b->Code;
        break;
      case TOp::MulInteger:
        // A product that does not fit ends the run instead of wrapping.
        if (!IntegerProductFits(a->Integer, b->Integer, out->Integer)) return false;
        out->Code = a->Code;
        break;
      case TOp::MulDouble: {
        const double product = a->Double * b->Double;
        // Zero times infinity gives NaN from two operands that are not NaN, and the result is then
        // 0. A NaN operand still passes through.
        out->Double = std::isnan(product) && !std::isnan(a->Double) && !std::isnan(b->Double) ? 0 : product;
        out->Code = a->Code;
        break;
      }
      case TOp::DivDouble:
        if (b->Double == 0) return false;
        out->Double = a->Double / b->Double;
        out->Code = a->Code;
        break;
      case TOp::ModInteger:
        if (b->Integer == 0) return false;
        // The remainder by -1 is always 0, and computing it for the smallest integer would
        // overflow. Otherwise the sign follows the left operand: -7 and 3 give -1.
        out->Integer = b->Integer == -1 ? 0 : a->Integer % b->Integer;
        out->Code = a->Code;
        break;
      case TOp::ModDouble:
        if (b->Double == 0) return false;
        // Truncation gives the same sign rule as for integers: for -7.5 and 2 the quotient -3.75
        // becomes -3, and -7.5 + 6 leaves -1.5.
        out->Double = a->Double - std::trunc(a->Double / b->Double) * b->Double;
        out->Code = a->Code;
        break;
      case TOp::CompareInteger:
        out->Boolean = Compared(step.Compare, a->Integer, b->Integer);
        // An ordering takes the smaller of the two codes, so codes 5 and 3 give 3.
        out->Code = Ordering(step.Compare) ? std::min(a->Code, b->Code) : 0;
        break;
      case TOp::CompareDouble:
        out->Boolean = Compared(step.Compare, a->Double, b->Double);
        out->Code = Ordering(step.Compare) ? std::min(a->Code, b->Code) : 0;
        break;
      case TOp::CompareText:
        out->Boolean = Compared(step.Compare, *a->Text, *b->Text);
        out->Code = 0;
        break;
      case TOp::CompareBoolean:
        out->Boolean = Compared(step.Compare, a->Boolean, b->Boolean);
        out->Code = 0;
        break;
      case TOp::BranchInteger:
        // Branches write no slot and no code; their outcome is just the position to go on at.
        if (!Compared(step.Compare, a->Integer, b->Integer)) at = step.Target;
        break;
      case TOp::BranchDouble:
        if (!Compared(step.Compare, a->Double, b->Double)) at = step.Target;
        break;
      case TOp::BranchText:
        if (!Compared(step.Compare, *a->Text, *b->Text)) at = step.Target;
        break;
      case TOp::BranchBoolean:
        if (!Compared(step.Compare, a->Boolean, b->Boolean)) at = step.Target;
        break;
      case TOp::JumpUnless:
        if (!a->Boolean) at = step.Target;
        break;
      case TOp::GiveUp:
        return false;
    }
  }
  // Reached only when the steps ran to the end.
  WriteResult(FValues[static_cast<size_t>(FResult)]);
  return true;
}

// Fills both the root's holder and the owner's, value and code, so that a reader of either one
// sees this record's result.
void TKivFlatProgram::WriteResult(const TValue& value) {
  TKivVar& root = *FRoot->FEvalOut;
  TKivVar& owner = *FOwner->FEvalOut;
  root.Code = value.Code;
  owner.Code = value.Code;
  switch (FResultKind) {
    case TKind::Integer:
      static_cast<TKivVar_Integer&>(root).Value = value.Integer;
      static_cast<TKivVar_Integer&>(owner).Value = value.Integer;
      break;
    case TKind::Double:
      static_cast<TKivVar_Double&>(root).Value = value.Double;
      static_cast<TKivVar_Double&>(owner).Value = value.Double;
      break;
    case TKind::Boolean:
      static_cast<TKivVar_Boolean&>(root).Value = value.Boolean;
      static_cast<TKivVar_Boolean&>(owner).Value = value.Boolean;
      break;
    case TKind::Text:
      // Copies the characters, because the slot merely points to a constant's text: columns are
      // read as numbers, so text starts out in constants.
      static_cast<TKivVar_String&>(root).Value = *value.Text;
      static_cast<TKivVar_String&>(owner).Value = *value.Text;
      break;
  }
}

}  // namespace DudizezAzevoz
