// Statement sequences, declared variables and the diagnostic functions.

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "log/ULogging.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/functions/UKivFuncBasic.h"

#include <cstdio>
#include <string>

namespace DudizezAzevoz {

namespace {

// The flags come in by value, so the caller's own set stays as it was. TKivAssign::Evaluate uses
// this for the first element of a value only.
TKivEvalFWFlags WithLoopReset(TKivEvalFWFlags flags) {
  flags.Include(ffLoopReset);
  return flags;
}

// Used for the second and later elements of a list. With the flag left in, a list such as
// TKivExpr_Uservar would go back to its first element at every call and the collecting loop would
// not end.
TKivEvalFWFlags WithoutLoopReset(TKivEvalFWFlags flags) {
  flags.Exclude(ffLoopReset);
  return flags;
}

// The holder of a node that has no value of its own, such as a declaration or an assertion; its
// code is null from the start.
TKivVarPtr EmptySpecialValue() {
  TKivVarPtr holder = CreateVar(varSpecialValue);
  holder->Code = KivCodeNull;
  return holder;
}

// A log line holds one line: control characters of the user's message are written as escapes.
std::string EscapeControlCharacters(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Compared as unsigned, the bytes of UTF-8 sequences (0x80 and above) pass through unchanged;
    // as a signed char they would be negative and be escaped as control characters.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (byte < 32 || byte == 127) {
      // An escape takes four characters and the terminator: byte 7 is written as \x07.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

void TKivStatements::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The sequence has the type, content and level of its last statement. Without a typed last
  // statement no result is set here.
  if (FParams.empty() || !FParams.back() || !FParams.back()->FEvalOut) return;
  SetResult(CreateVar(FParams.back()->FEvalOut->Type));
  FResultContent = FParams.back()->FResultContent;
  SetResultLevel(FParams.back()->FResultLevel);
}

void TKivStatements::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  // Every statement runs, in order, although only the last gives the value: a declaration stores
  // its values in FDeclared when it is evaluated, and later statements read them from there.
  for (const auto& statement : FParams) statement->EvaluateAt(node, flags);
  FEvalOut->Assign(*FParams.back()->FEvalOut, this);
  // Taken again at each evaluation, because a list in the last statement moves from rcElement to
  // rcLast or rcEmpty as it is stepped through.
  FResultContent = FParams.back()->FResultContent;
}

// Earlier statements first, the earliest declaration winning; then the enclosing nodes.
TKivVariableRef TKivStatements::FindVariable(const std::string& name, TKivExpression* requester, bool search) {
  for (const auto& statement : FParams) {
    // Stopping at the requester lets a statement see only what was declared before it: when the
    // first statement declares a and the second b, the value of b can use a but not b itself.
    if (!statement || statement.get() == requester) break;
    if (TKivVariableRef found = statement->FindVariable(name, this, false)) return found;
  }
  return TKivFunction::FindVariable(name, requester, search);
}

// The first slice is the declared name, the second its value. Only the value goes on to the base,
// and the messages about the name are kept until the base has constructed the node. With other
// than two slices the name is not looked at and all slices go to the base.
void TKivAssign::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  std::vector<std::string> messages;
  if (slices.size() == 2) {
    const TKivTokens& left = slices[0];
    const bool twoIdentifiers =
        left.size() == 2 && left.Tokens[0]->Token == mtIdentifier && left.Tokens[1]->Token == mtIdentifier;
    // Two identifiers always give a name, even when the first is not "var": the error is reported,
    // but the variable is still declared, so later uses of it resolve.
    if (twoIdentifiers) {
      if (CompareText(left.Tokens[0]->Text, "var") != 0) messages.emplace_back("'var' expected.");
      FVariableName = left.Tokens[1]->Text;
    } else if (left.size() > 2 && CompareText(left.Tokens[0]->Text, "var") == 0) {
      // A longer left side is joined only to choose the message below: the tokens var, a, . and b
      // give "a.b" and the message about dots, while a joined name without a dot gives "variable
      // name expected."
      for (int32_t i = 1; i < left.size(); ++i) FVariableName += left.Tokens[static_cast<size_t>(i)]->Text;
    } else {
      messages.emplace_back("variable name expected.");
    }
    if (!FVariableName.empty()) {
      if (StartsWithText(FVariableName, "deprecated_"))
        messages.emplace_back("names starting with 'deprecated_' are reserved and cannot be used as variables.");
      if (FVariableName.find('.') != std::string::npos) {
        messages.emplace_back("Variable names cannot contain '.' (dot) characters.");
      } else if (!twoIdentifiers) {
        messages.emplace_back("variable name expected.");
      }
      // The clash with an attribute can only be looked up when the owner has a data set; otherwise
      // this check is skipped.
      if (FOwner != nullptr && FOwner->FDataSet != nullptr &&
          FOwner->FDataSet->FindAttributeByFullName(afUser, FVariableName) != nullptr)
        messages.push_back("variable '" + FVariableName + "' is also an attribute name.");
    }
    // With the name gone the value is the only slice left, so it becomes FParams[0], where the
    // other methods look for it.
    slices.erase(slices.begin());
  }
  TKivFunction::Construct(parent, slices, operatorSyntax);
  for (const std::string& message : messages) AddError(efConstructError, message);
}

void TKivAssign::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FParams.empty() && FParams[0] && FParams[0]->FEvalOut) {
    // Uses of the variable copy these four fields when they are typed, so the declaration has to
    // be typed before them.
    FDeclared.Type = FParams[0]->FEvalOut->Type;
    FDeclared.Content = FParams[0]->FResultContent;
    FDeclared.Level = FParams[0]->FResultLevel;
    FDeclared.DisplaySettings = FParams[0]->FDisplaySettings;
  }
  // Typing again drops the collected values: the next Evaluate collects them anew, even at the
  // same node.
  FDeclared.Valid = false;
  SetResult(EmptySpecialValue());
}

void TKivAssign::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FEvalOut->Code = KivCodeNull;
  // The values are kept while the same node is evaluated again without ffLoopReset, so the value
  // expression is not run once more for them. A loop reset or another node collects them again.
  if (FParams.empty() || (!flags.Contains(ffLoopReset) && FDeclared.Valid && FDeclared.Node == node)) return;
  TKivExpression& value = *FParams[0];
  FDeclared.Values.clear();
  value.EvaluateAt(node, WithLoopReset(flags));
  FDeclared.Type = value.FEvalOut->Type;
  // A copy is stored, because the value's own holder is overwritten by the next element.
  if (value.FResultContent != rcEmpty) FDeclared.Values.push_back(CloneVar(*value.FEvalOut));
  // A list is read to its end here. For the elements a, b and c the calls give rcElement,
  // rcElement and rcLast: a is stored above, b and c in the loop, which then stops. A scalar skips
  // the loop.
  while (value.FResultContent == rcElement) {
    value.EvaluateAt(node, WithoutLoopReset(flags));
    if (value.FResultContent == rcEmpty) break;
    FDeclared.Values.push_back(CloneVar(*value.FEvalOut));
  }
  FDeclared.Valid = true;
  FDeclared.Node = node;
}

std::string TKivAssign::ExportText(TKivExportOptions options) const {
  std::string text = "var ";
  text += FVariableName;
  text += " := ";
  if (!FParams.empty() && FParams[0]) text += FParams[0]->ExportText(options);
  return text;
}

TKivVariableRef TKivAssign::FindVariable(const std::string& name, TKivExpression* requester, bool search) {
  // Names match without regard to case. The node returns itself as the declaration, which
  // TKivExpr_Uservar::Find casts back to TKivAssign.
  if (!FVariableName.empty() && CompareText(name, FVariableName) == 0) return {nullptr, this};
  return TKivFunction::FindVariable(name, requester, search);
}

// The parent's FChildAcceptsList is copied while the node is being made; typing later checks this
// copy, not what the parent's flag holds by then.
TKivExpr_Uservar::TKivExpr_Uservar(TKivExpression* parent, std::string name)
    : TKivExpression(parent), FVarName(std::move(name)), FAcceptsList(parent != nullptr && parent->FChildAcceptsList) {
  MarkUsesUserVariable();
}

const TKivAssign* TKivExpr_Uservar::Find() {
  // The search starts at the parent with this node as the requester, so a sequence does not look
  // at or beyond the statement that asks. A found declaration is kept; a failed search is repeated
  // at the next call.
  if (FVar == nullptr && FParent != nullptr)
    FVar = dynamic_cast<const TKivAssign*>(FParent->FindVariable(FVarName, this, true).Declaration);
  return FVar;
}

void TKivExpr_Uservar::CollectVariableUses(const TKivExpression* declaration, std::vector<TKivExpression*>& uses) {
  // Uses are matched by the declaration they resolve to, not by name, so a variable of the same
  // name declared elsewhere is not collected.
  if (Find() == declaration) uses.push_back(this);
}

void TKivExpr_Uservar::DetermineTypesImpl(const TTreeLevel*) {
  // The parser made this node because the name was declared; a tree changed since may have lost it.
  // That comes from the user's text, so it is an error of the expression, not an assertion.
  if (Find() == nullptr) {
    SetResult(CreateVar(varSpecialValue));
    AddError(efConstructError, "Unknown variable " + FVarName + ".");
    return;
  }
  const TKivDeclaredValues& declared = FVar->FDeclared;
  // The declaration gets its type in its own DetermineTypesImpl; varNone means that this has not
  // happened yet.
  if (declared.Type == varNone) {
    SetResult(EmptySpecialValue());
    AddError(efScopeError, "Var type not yet known.");
    return;
  }
  SetResult(CreateVar(declared.Type));
  // Members of a node held in the variable are typed at the level of that node.
  SetResultLevel(declared.Level);
  SetDisplaySettings(declared.DisplaySettings);
  // Typing only tells a scalar from a list. Evaluate later sets rcLast or rcEmpty as the list is
  // stepped through.
  FResultContent = declared.Content == rcScalar ? rcScalar : rcElement;
  if (FResultContent != rcScalar && !FAcceptsList) AddError(efScopeError, "List encountered where a scalar was expected.");
}

void TKivExpr_Uservar::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  if (FVar == nullptr) return;
  const TKivDeclaredValues& declared = FVar->FDeclared;
  // Valid is set by TKivAssign::Evaluate and cleared by typing, so the declaration must have been
  // evaluated since it was last typed.
  if (!declared.Valid) {
    AddError(efSpecificError,
             "Unsupported use of variables. Note that variables cannot be used inside the 'metric' and 'eval' "
             "functions.");
    return;
  }
  const std::vector<TKivVarPtr>& values = declared.Values;
  // Values the user's text left empty give null and the end of the list instead of an assertion.
  if (declared.Content == rcScalar) {
    if (values.empty()) {
      FEvalOut->Code = KivCodeNull;
    } else {
      FEvalOut->Assign(*values.front(), this);
    }
    return;
  }
  // The position belongs to this use, not to the declaration, so two uses of one variable step
  // through its values independently.
  if (flags.Contains(ffLoopReset)) FVarIndex = 0;
  if (FVarIndex >= values.size()) {
    FResultContent = rcEmpty;
    return;
  }
  FEvalOut->Assign(*values[FVarIndex], this);
  ++FVarIndex;
  // With three values the calls give rcElement, rcElement and rcLast, and one more call without a
  // reset gives rcEmpty. A single value is rcLast at once.
  FResultContent = FVarIndex == values.size() ? rcLast : rcElement;
}

std::string TKivExpr_Uservar::ExportText(TKivExportOptions) const {
  // This reads FVar without searching, so a use that has not been resolved yet is written in
  // parentheses too.
  if (FVar == nullptr || FVar->FDeclared.Type == varScope) return "(" + FVarName + ")";
  return FVarName;
}

void TKivFunc_Assert::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FParams.empty() && FParams[0] && FParams[0]->FEvalOut) CheckParamType(0, varBool);
  SetResult(EmptySpecialValue());
}

void TKivFunc_Assert::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FEvalOut->Code = KivCodeNull;
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  const TKivVar& condition = *FParams[0]->FEvalOut;
  // A null or error condition does not count as a failed assertion. The code is tested first, so
  // that such a value is not read as a boolean.
  if (condition.Code < 0 || condition.AsBoolean(this)) return;
  std::string message;
  if (FParams.size() > 1) {
    // The message is evaluated only after a failure, so its errors do not show while the condition
    // holds.
    FParams[1]->EvaluateAt(node, flags);
    message = TKivVar::ToStringChecked(*FParams[1]->FEvalOut, this);
  }
  std::string line = "Error: Assertion Failed '";
  line += EscapeControlCharacters(message);
  line += "'.";
  // The line names the item whose expression failed, so that it can be found among many.
  if (FOwner != nullptr && FOwner->FOwnerItem != nullptr) line += " in " + FOwner->FOwnerItem->LogName();
  // A failure is only logged: no error is added here and the node's value stays null.
  Log(std::move(line));
}

void TKivFunc_Deprecated::DetermineTypesImpl(const TTreeLevel*) {
  SetResult(NewStringVar(""));
  AddError(efConstructError, FMessage);
}

void TKivFunc_FatalError::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(NewStringVar(""));
  std::string message = FMessage;
  // Only the plain message "Error" is extended, and only by a constant, whose text is known
  // without evaluating anything.
  if (message == "Error" && !FParams.empty() && dynamic_cast<const TKivExpr_Const*>(FParams[0].get()) != nullptr) {
    message += ": ";
    message += FParams[0]->ExportText(ExportForDisplay);
  }
  AddError(efConstructError, message);
}

void TKivFunc_NoOptimize::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return;
  SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  FResultContent = FParams[0]->FResultContent;
}

// Unlike the function base, an error of the operand does not keep the holder and the list state of the
// previous element: a list scope that fails gives no element, and so must this node.
void TKivFunc_NoOptimize::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut || !FEvalOut) return;
  TKivExpression& operand = *FParams[0];
  operand.EvaluateAt(node, flags);
  FEvalOut->Assign(*operand.FEvalOut, this);
  FResultContent = operand.FResultContent;
}

void TKivFunc_OptimizedTo::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(NewStringVar(""));
}

void TKivFunc_OptimizedTo::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (FParams.empty() || !FParams[0]) return;
  // The operand is exported, not evaluated: the result is the text of its tree as it stands at
  // this moment.
  std::string text = FParams[0]->ExportText(TKivExportOptions{eoAttrNamesForDisplay, eoExpandMetric});
  FEvalOut->SetStringMove(text, this);
}

std::string TKivFunc_DeprecatedTestForever::WarnDeprecated() const {
  return "(Unavailable from TX 999.0) You should not use this function, it is only available for testing purposes.";
}

// Neither this method nor Evaluate looks at the parameters, so the result does not depend on them.
void TKivFunc_DeprecatedTestForever::DetermineTypesImpl(const TTreeLevel*) { SetResult(NewStringVar("")); }

void TKivFunc_DeprecatedTestForever::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  std::string empty;
  FEvalOut->SetStringMove(empty, this);
}

}  // namespace DudizezAzevoz
