/*
 * Runs an expression node with parameters through its life, from token slices to values and back
 * to text. Construct takes the class's description, sets the text range and parses one child per
 * slice; DetermineTypes then types the children and gives missing level and display settings from
 * parameter 0. Per record, EvaluateAt clears old special codes, lets Evaluate fold the parameters
 * through EvaluateFirst and EvaluateNext, and passes special codes up. Typing must come before
 * evaluation, because values are stored in the FEvalOut holders. Problems in the expression's
 * parameters are recorded as errors on the node, while broken internal rules are assertions.
 */
#include "ukiv/UKivFunction.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivVar.h"

#include <iterator>

namespace DudizezAzevoz {

namespace {

// The name a class without its own FuncInfo would report; a node must never end up with it.
constexpr std::string_view PlaceholderName =
    "Make sure all functions have their name correct, and call inherited funcinfo";

TextPosition ColumnAfter(TextPosition position) {
  return MakeTextPosition(TextColumn(position) + 1, TextLine(position));
}

// The priority of the class's first BinaryOperators row; false when it has none.
bool BinaryPriorityOf(const TKivExpression* node, int32_t& priority) {
  // The cast of a null node gives null, so a missing parameter has no priority, just like a node
  // that is not a TKivFunction.
  const auto* function = dynamic_cast<const TKivFunction*>(node);
  if (function == nullptr) return false;
  const TKivOperatorEntry* row = FindOperatorEntry(function->NodeClassName());
  if (row == nullptr) return false;
  priority = row->Priority;
  return true;
}

}  // namespace

TKivFuncInfo MakeFuncInfo(std::string_view className) {
  TKivFuncInfo info;
  info.FunctionIndex = KivFunctionIndexOfClass(className);
  if (info.FunctionIndex >= 0) info.Name = KivFunctionName(info.FunctionIndex);
  info.OperatorIndex = FindOperatorRow(BinaryOperators, className);
  if (info.OperatorIndex >= 0) {
    const int32_t token = BinaryOperators[static_cast<size_t>(info.OperatorIndex)].Token;
    // The row holds its token as a plain integer, so the range is checked before it becomes an
    // enum value.
    if (token < 0 || token >= KivTokenCount) throw lu::exception("Invalid enum value.");
    info.Name = std::string(TokenText(TKivTokenEnum::FromInt(token)));
  }
  info.PrefixIndex = FindOperatorRow(PrefixOperators, className);
  info.MinParams = 1;
  info.MaxParams = 1;
  return info;
}

// A class with rows of its own needs no search: its indices and range are taken over as they are
// and only the name is filled in. For a class in no row the live tables are searched by name
// instead.
TKivFuncInfo DescribeClass(std::string_view className, const TKivClassRows& rows) {
  if (!rows.InAnyRow()) {
    TKivFuncInfo info = MakeFuncInfo(className);
    const TKivOperatorRow* row = nullptr;
    if (info.OperatorIndex >= 0) {
      // The index was found in the live table but is used here in the compile-time one, so both
      // tables must keep their rows in the same order.
      LU_ASSERT(static_cast<size_t>(info.OperatorIndex) < std::size(KivBinaryOperatorRows));
      row = &KivBinaryOperatorRows[info.OperatorIndex];
    } else if (info.PrefixIndex >= 0) {
      LU_ASSERT(static_cast<size_t>(info.PrefixIndex) < std::size(KivPrefixOperatorRows));
      row = &KivPrefixOperatorRows[info.PrefixIndex];
    }
    if (row != nullptr) {
      info.MinParams = row->MinParams;
      info.MaxParams = row->MaxParams;
    }
    return info;
  }
  TKivFuncInfo info;
  // Assigns only the base part of info, which brings over the three indices and the range
  // together; Name is left for the lines below. A class with just a prefix row keeps an empty
  // name.
  static_cast<TKivClassRows&>(info) = rows;
  if (info.FunctionIndex >= 0) info.Name = KivFunctionRows[info.FunctionIndex].Name;
  if (info.OperatorIndex >= 0) {
    info.Name = std::string(TokenText(TKivTokenEnum::FromInt(KivBinaryOperatorRows[info.OperatorIndex].Token)));
  }
  return info;
}

namespace detail {

lu::owning_ptr<TKivFunction> ConstructNode(TKivFunction* node, TKivExpression* parent, std::vector<TKivTokens>& params,
                                           bool operatorSyntax) {
  // Ownership is taken before Construct runs, so that an exception thrown while parsing destroys
  // the node and the children it already has.
  lu::owning_ptr<TKivFunction> owned(node);
  owned->Construct(parent, params, operatorSyntax);
  return owned;
}

}  // namespace detail

TKivFuncDescriptor MakeFuncDescriptor(const TKivClassFunctions& functions, bool isTable) {
  TKivFuncDescriptor descriptor;
  descriptor.Type = functions.Type;
  descriptor.GetFuncInfo = functions.Describe;
  descriptor.CreateFunc = functions.Create;
  descriptor.IsTable = isTable;
  return descriptor;
}

TKivFunction::TKivFunction(TKivExpression* parent) : TKivExpression(parent) {}

TKivFunction::~TKivFunction() = default;

TKivFuncInfo TKivFunction::FuncInfo() const { return MakeFuncInfo(NodeClassName()); }

TKivFuncInfo TKivNoParamFunc::FuncInfo() const {
  TKivFuncInfo info = TKivFunction::FuncInfo();
  info.MinParams = 0;
  info.MaxParams = 0;
  return info;
}

std::string TKivFunction::WarnDeprecated() const { return "Deprecated function '" + FName + "' used."; }

std::string TKivFunction::FunctionName() const {
  // The name is looked up once and kept in the mutable SelfName; Construct clears it so that a
  // node constructed again asks anew.
  if (SelfName.empty()) {
    SelfName = FuncInfo().Name;
    LU_ASSERT_MSG(SelfName != PlaceholderName, "every function class states its name");
    if (SelfName.empty()) SelfName = "operator";
  }
  return SelfName;
}

// Returns a snapshot of borrowed pointers in parameter order. A parameter that failed to parse
// appears as null, so callers must test each entry.
std::vector<TKivExpression*> TKivFunction::Params() const {
  std::vector<TKivExpression*> params;
  params.reserve(FParams.size());
  for (const auto& param : FParams) params.push_back(param.get());
  return params;
}

TKivVar* TKivFunction::CachedResult() {
  // Null is returned while the node has no result holder. Once made, the copy is handed out
  // unchanged, whatever the node evaluates to later, until Construct drops it.
  if (!FCachedResult && FEvalOut) {
    FCachedResult = CreateVar(FEvalOut->Type);
    FCachedResult->Assign(*FEvalOut, nullptr);
  }
  return FCachedResult.get();
}

void TKivFunction::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  SelfName.clear();
  // FuncInfo is virtual and would not reach the derived class from the base constructor, which is
  // why the description is read here, after the object is complete.
  const TKivFuncInfo info = FuncInfo();
  FunctionIndex = info.FunctionIndex;
  OperatorIndex = info.OperatorIndex;
  PrefixIndex = info.PrefixIndex;
  MinParams = info.MinParams;
  MaxParams = info.MaxParams;
  FName = info.Name;
  FOperatorSyntax = operatorSyntax;
  FCachedResult.reset();

  // The start looks at the first slice only, whereas the end below skips back over empty slices.
  // Without tokens the node is placed one column after its parent's position: a parent starting at
  // column 4 gives column 5 on the same line.
  if (!slices.empty() && !slices.front().empty()) {
    FFrom = slices.front().Tokens.front()->From();
  } else if (parent != nullptr && parent->FFrom != NoTextPosition) {
    FFrom = ColumnAfter(parent->FFrom);
  }
  const TKivTokens* last = nullptr;
  for (auto it = slices.rbegin(); it != slices.rend() && last == nullptr; ++it) {
    if (!it->empty()) last = &*it;
  }
  if (last != nullptr) {
    FTo = last->Tokens.back()->To();
  } else if (parent != nullptr && parent->FTo != NoTextPosition) {
    FTo = ColumnAfter(parent->FTo);
  }

  // Applies to names from the registry only, not to operators. The prefix is 10 characters long
  // and something must follow it, so "deprecatedSum" warns and plain "deprecated" does not. A
  // class that returns an empty warning stays silent.
  if (FunctionIndex >= 0 && OperatorIndex == -1 && PrefixIndex == -1 && FName.size() > 10 &&
      CompareText(std::string_view(FName).substr(0, 10), "deprecated") == 0) {
    const std::string warning = WarnDeprecated();
    if (!warning.empty()) AddDeprecationWarning(warning);
  }

  const auto n = static_cast<int64_t>(slices.size());
  if (n < MinParams) {
    AddError(efConstructError, "Not enough parameters for function \"" + FName + "\".");
    return;
  }
  if (n > MaxParams) {
    AddError(efConstructError, "Too many parameters for function \"" + FName + "\".");
    return;
  }
  // The slots exist before the first Parse, so the reference passed to it stays valid and each
  // child sits at the index of its slice.
  FParams.resize(slices.size());
  for (size_t i = 0; i < slices.size(); ++i) {
    // Must be set before the slice is parsed, since a child reads it from its parent during its
    // own construction, as RefuseListForScalarParent does.
    FChildAcceptsList = ParamAcceptsList(static_cast<int32_t>(i));
    slices[i].Parse(FParams[i], this);
  }
}

void TKivFunction::DetermineTypes(const TTreeLevel* level) {
  FTypeLevel = level;
  // The settings and their flags are cleared before the base call and tested after it, so what a
  // class sets for itself while being typed wins over the values of parameter 0.
  FDisplaySettings.reset();
  FDisplaySettingsSet = false;
  FResultLevel = nullptr;
  FResultLevelSet = false;
  TKivExpression::DetermineTypes(level);
  if (!FResultLevelSet && !FParams.empty() && FParams[0]) FResultLevel = FParams[0]->FResultLevel;
  if (!FParams.empty() && !FDisplaySettings && !FDisplaySettingsSet) {
    if (FParams[0]) FDisplaySettings = FParams[0]->FDisplaySettings;
    FDisplaySettingsSet = true;
  }
}

void TKivFunction::DetermineTypesImpl(const TTreeLevel* level) {
  for (size_t i = 0; i < FParams.size(); ++i) {
    // A missing parameter is reported and skipped, so that the remaining ones are still typed and
    // can report their own errors.
    if (!FParams[i]) {
      ReportMissingParameter(FName, static_cast<int32_t>(i));
      continue;
    }
    FParams[i]->DetermineTypes(level);
    LU_ASSERT_REPORT(FParams[i]->FEvalOut, "FParams[i]->FEvalOut", __LINE__,
                     "function does not return a correct result.");
  }
}

void TKivFunction::EvaluateFirst() {
  // Reads FParams[0] without a size check: callers need at least one parameter, which Evaluate
  // ensures.
  if (!FEvalOut || !FParams[0] || !FParams[0]->FEvalOut) return;
  FEvalOut->Assign(*FParams[0]->FEvalOut, this);
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunction::EvaluateNext(int32_t) { LU_ASSERT_MSG(false, "abstract function called"); }

void TKivFunction::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  // A parameter missing after a parse error leaves an expression that is never evaluated.
  if (!FParams[0]) return;
  // For parameters a, b and c the result starts as a, then EvaluateNext(1) folds in b and
  // EvaluateNext(2) folds in c. An error flag found after evaluating a later parameter ends the
  // fold before that value is used.
  EvaluateParam(*FParams[0], node, flags);
  if (!FEvalFlags.Contains(efError)) EvaluateFirst();
  for (size_t i = 1; i < FParams.size(); ++i) {
    if (!FParams[i]) return;
    EvaluateParam(*FParams[i], node, flags);
    if (FEvalFlags.Contains(efError)) return;
    EvaluateNext(static_cast<int32_t>(i));
  }
}

void TKivFunction::EvaluateAt(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const TKivResultContent before = FResultContent;
  // The holders live on from record to record, so an old special code is wiped before evaluating;
  // otherwise the loop below could pass it on. Constant parameters keep theirs.
  for (const auto& param : FParams) {
    if (param && !param->FIsConstant && param->FEvalOut) param->FEvalOut->Code = 0;
  }
  if (StartEvaluation(flags)) Evaluate(node, flags);
  if (FHandlesSpecialValues < 0) FHandlesSpecialValues = HandlesSpecialValues() ? 1 : 0;
  if (FHandlesSpecialValues == 0) {
    // The first parameter with a negative code decides: codes 0, -2 and -1 give the result -2. A
    // negative code that the node set itself is not overwritten.
    for (const auto& param : FParams) {
      if (param && param->FEvalOut && param->FEvalOut->Code < 0) {
        if (FEvalOut && FEvalOut->Code >= 0) FEvalOut->Code = param->FEvalOut->Code;
        break;
      }
    }
  }
  // Logs when evaluation turned a scalar result into a non-scalar one or the reverse, because the
  // content is expected to be settled before; the value itself is left alone.
  if ((before == rcScalar) != (FResultContent == rcScalar) && !FEvalFlags.Contains(efError)) {
    std::string message = "Warning: KIV scalar state incorrect: ";
    message += ExportText(ExportForDisplay);
    message += ". ";
    message += lu::BugReportHint();
    Log(message);
  }
}

void TKivFunction::CollectMessages(TKivMessageList& list, bool useGivenRange, TextPosition from,
                                   TextPosition to) const {
  // The given-range flag is not applied to the node's own messages, only handed on to the
  // parameters.
  TKivExpression::CollectMessages(list, false, from, to);
  for (const auto& param : FParams) {
    if (param) param->CollectMessages(list, useGivenRange, from, to);
  }
}

void TKivFunction::Reset(int32_t pass) {
  for (const auto& param : FParams) {
    if (param) param->Reset(pass);
  }
}

void TKivFunction::CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) {
  // A callee may rewrite the parameter list while it is walked.
  for (TKivExpression* param : Params()) {
    if (param) param->CollectVariableUses(declaration, uses);
  }
}

// Compares pointers, so only a direct child is found; a null child matches the first missing
// parameter.
int32_t TKivFunction::ParamIndex(const TKivExpression* child) const {
  for (size_t i = 0; i < FParams.size(); ++i) {
    if (FParams[i].get() == child) return static_cast<int32_t>(i);
  }
  return -1;
}

void TKivFunction::ReplaceParam(TKivExpression* oldChild, std::unique_ptr<TKivExpression>& newChild) {
  // Node lists cached here and in every ancestor include the old subtree, so all of them are
  // emptied up to the root.
  for (TKivExpression* e = this; e != nullptr; e = e->FParent) e->FAllNodes.clear();
  // The flat program was compiled from the tree as it stood and must not outlive a change to it.
  if (FOwner != nullptr) FOwner->DropFlatProgram();
  const int32_t index = ParamIndex(oldChild);
  LU_ASSERT_REPORT(index >= 0, "false", __LINE__, "argument not found");
  if (newChild) newChild->FParent = this;
  // After the swap newChild holds the old parameter, so the caller owns it and decides when it is
  // destroyed.
  std::swap(FParams[static_cast<size_t>(index)], newChild);
}

bool TKivFunction::ParamNeedsBrackets(int32_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FParams.size()) return true;
  int32_t own = 0;
  int32_t param = 0;
  // Brackets are left out only when both nodes are binary operators and the parameter's priority
  // is strictly higher: 1 over 2 needs none, while 2 over 2 keeps them, which preserves the
  // grouping in a - (b - c).
  return !(BinaryPriorityOf(this, own) && BinaryPriorityOf(FParams[static_cast<size_t>(index)].get(), param) &&
           own < param);
}

std::string TKivFunction::ExportParam(size_t index, TKivExportOptions options, bool brackets) const {
  if (!FParams[index]) return {};
  // The flag is set or cleared explicitly, so the wish of an outer node does not leak into the
  // parameter.
  if (brackets) {
    options.Include(eoWantBrackets);
  } else {
    options.Exclude(eoWantBrackets);
  }
  return FParams[index]->ExportText(options);
}

std::string TKivFunction::ExportText(TKivExportOptions options) const {
  // Operator syntax with a single parameter is written as a prefix, with the token from the live
  // row or else FName.
  if (FOperatorSyntax && FParams.size() == 1) {
    std::string text;
    if (PrefixIndex >= 0 && static_cast<size_t>(PrefixIndex) < PrefixOperators.size()) {
      text = TokenText(TKivTokenEnum::FromInt(PrefixOperators[static_cast<size_t>(PrefixIndex)].Token));
    } else {
      text = FName;
    }
    text += ' ';
    text += ExportParam(0, options, true);
    return text;
  }
  // The operator is repeated between neighbours, so three parameters give "a + b + c", enclosed in
  // brackets only when the parent asked for them.
  if (FOperatorSyntax) {
    const bool wanted = options.Contains(eoWantBrackets);
    std::string text = wanted ? "(" : "";
    std::string op;
    if (OperatorIndex >= 0 && static_cast<size_t>(OperatorIndex) < BinaryOperators.size()) {
      op = TokenText(TKivTokenEnum::FromInt(BinaryOperators[static_cast<size_t>(OperatorIndex)].Token));
    } else {
      op = FName;
    }
    if (!FParams.empty()) text += ExportParam(0, options, ParamNeedsBrackets(0));
    for (size_t i = 1; i < FParams.size(); ++i) {
      text += ' ';
      text += op;
      text += ' ';
      text += ExportParam(i, options, ParamNeedsBrackets(static_cast<int32_t>(i)));
    }
    if (wanted) text += ')';
    return text;
  }
  std::string text = FunctionName();
  // A call without parameters is written as the bare name, without parentheses.
  if (FParams.empty()) return text;
  const TFormatSettings* settings = FOwner != nullptr ? FOwner->FExportFormatSettings : nullptr;
  std::string separator = settings != nullptr && !settings->ArgSeparator.empty() ? settings->ArgSeparator : ",";
  separator += ' ';
  text += '(';
  for (size_t i = 0; i < FParams.size(); ++i) {
    if (i > 0) text += separator;
    text += ExportParam(i, options, false);
  }
  text += ')';
  return text;
}

bool TKivDynamicTyped::Optimize(TKivExpression* subTree, const TTreeLevel* level) {
  return TKiv::OptimizeSubtree(this, subTree, level);
}

bool TKivFunction::ParamsTyped() const {
  // After a count error FParams is empty, so a class needing 2 parameters fails here with 0 < 2.
  // For a class whose minimum is 0, an empty list counts as typed.
  if (FParams.size() < static_cast<size_t>(MinParams)) return false;
  for (const auto& param : FParams) {
    if (!param || !param->FEvalOut) return false;
  }
  return true;
}

void TKivFunction::RefuseListForScalarParent(const TKivExpression* parent) {
  // A node without a parent may yield a list. The parent's flag describes the slice being parsed
  // at this moment, so the check is meaningful only during construction.
  if (parent != nullptr && !parent->FChildAcceptsList)
    AddError(efScopeError, "List encountered where a scalar was expected.");
}

}  // namespace DudizezAzevoz
