/*
 * Answers expression functions about dashboards, dashboard items, tables and attributes, mostly by
 * asking the application context found through KivContextOf. References travel between functions
 * as marked UID texts, which MarkedText writes and IsMarked recognises, while unmarked text is
 * taken as a name or a plain message. Construct checks where a call may stand and prepares its
 * tokens, type determination creates the result variable, and Evaluate fills it unless the value
 * is already settled by then. List functions keep an index between calls: an evaluation with
 * ffLoopReset starts a pass, and FResultContent tells the caller whether the element just given is
 * the last. A failed lookup is reported on the node or its parameter as an error or warning, or
 * answered with a fixed text.
 */
#include "ukiv/functions/UKivFuncDashboards.h"

#include "model/UKivContext.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivReference.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/functions/UKivFuncControls.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Puts the same two-character marker, KivEscape and the kind letter, before and after the UID
// text. The kind letter has to match the one a reader parses with: 'D' for dashboards, 'S' for
// dashboard items, 'T' for tables, 'A' for attributes.
std::string MarkedText(char kind, const TUID& uid) {
  const std::string marker{KivEscape, kind};
  return marker + uid.ToString() + marker;
}

// Looks at the first character alone, so neither the kind nor the UID is validated here; callers
// still have to parse the text and handle an empty UID.
bool IsMarked(const std::string& text) { return !text.empty() && text.front() == KivEscape; }

// Whether the node already shows the warning: one evaluated for every node of a tree keeps one copy.
bool HasWarning(const TKivExpression& node, const std::string& text) {
  // The whole text is compared, so warnings that differ only in an inserted name are kept
  // separately.
  return std::any_of(node.FWarnings.begin(), node.FWarnings.end(),
                     [&text](const TKivNodeMessage& warning) { return warning.Text == text; });
}

// The check of the dashboard functions that only view expressions may use.
void RequireViewExpressions(TKivFunction& function) {
  // FAllowedScopes is a bit mask indexed by the scope's enum value. A function without an owner
  // gets a mask of 0 and is therefore refused.
  const int32_t allowed = function.FOwner != nullptr ? function.FOwner->FAllowedScopes : 0;
  if ((allowed & (1 << static_cast<int32_t>(ssViewExpressions))) == 0)
    function.AddError(efScopeError, "Use of \"" + function.FunctionName() + "\" function not allowed here.");
}

// The expression's current dashboard, with its context; none, with "Dashboard not known." (a
// construction error where the expression has no application), when there is no current dashboard.
std::optional<TUID> CurrentDashboardOf(TKivFunction& function, IKivContext*& context) {
  // The context is handed out before either return, so whenever a dashboard is returned the
  // caller's context is not null and needs no second test.
  context = KivContextOf(function);
  if (context == nullptr) {
    function.AddError(efConstructError, "Dashboard not known.");
    return std::nullopt;
  }
  std::optional<TUID> dashboard = context->CurrentDashboard(function.RegisterDependencyCallback());
  if (!dashboard) function.AddError(efSpecificError, "Dashboard not known.");
  return dashboard;
}

}  // namespace

// --- applicationname, currentdashboard, currentdashboarditem, dashboarditemname ---

void TKivFunc_ApplicationName::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
}

void TKivFunc_ApplicationName::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  IKivContext* context = KivContextOf(*this);
  // Without a context the result variable is left as it stands, and no error is added.
  if (!FEvalOut || context == nullptr) return;
  FEvalOut->SetString(EscapeForOutput(context->Translate(context->ApplicationName(), {}, RegisterDependencyCallback())),
                      this);
}

void TKivFunc_CurrentDashboardBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                              bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  RequireViewExpressions(*this);
}

void TKivFunc_CurrentDashboardBase::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
}

void TKivFunc_CurrentDashboard::DetermineTypesImpl(const TTreeLevel* level) {
  // The base call creates the string variable that is written below, so it has to come first. The
  // value is set here, during type determination, rather than per node.
  TKivFunc_CurrentDashboardBase::DetermineTypesImpl(level);
  IKivContext* context = nullptr;
  const std::optional<TUID> dashboard = CurrentDashboardOf(*this, context);
  // The error has already been added by CurrentDashboardOf; the result stays a string variable
  // without a UID.
  if (!dashboard) return;
  FEvalOut->SetString(MarkedText('D', *dashboard), this);
}

void TKivFunc_CurrentDashboardItem::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  const TDashboardItem* item = FOwner->FDashboardItem.Item;
  IKivContext* context = KivContextOf(*this);
  // A missing item or context gives a plain sentence instead of an error. It lacks the marker, so
  // IsMarked tells it apart from a UID.
  FEvalOut->SetString(item != nullptr && context != nullptr ? MarkedText('S', context->DashboardItemUID(*item))
                                                            : "scope not part of a dashboard item.",
                      this);
}

void TKivFunc_DashboardItemName::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (!FEvalOut) return;
  const TDashboardItem* item = FOwner->FDashboardItem.Item;
  IKivContext* context = KivContextOf(*this);
  // Leaves before the name lookup, which dereferences the item.
  if (item == nullptr || context == nullptr) {
    FEvalOut->SetString("scope not part of a dashboard item.", this);
    return;
  }
  FEvalOut->SetString(
      EscapeForOutput(context->Translate(context->DashboardItemName(*item), {}, RegisterDependencyCallback())), this);
}

// --- dashboard, dashboarditem, tableuid ---

int32_t TKivFunc_Dashboard::TokenCode() const { return mtDashboardRef; }
int32_t TKivFunc_DashboardItem::TokenCode() const { return mtDashboardItemRef; }
int32_t TKivFunc_TableUID::TokenCode() const { return mtTableRef; }

void TKivFunc_ItemUIDBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  // A bare name parses as a reference to the item, not as an attribute.
  if (!slices.empty() && !slices.front().empty()) {
    // Only the first token of the first argument is retagged, in place. This must precede the base
    // Construct, which parses the slices and would otherwise see an ordinary name.
    TKivToken* first = slices.front().Tokens.front();
    first->Token = TokenCode();
    first->Kind = TokenKind();
  }
  TKivFunction::Construct(parent, slices, operatorSyntax);
}

void TKivFunc_ItemUIDBase::DetermineTypesImpl(const TTreeLevel* level) {
  // The string result is set before the first return, so a refused argument still leaves the node
  // with a typed result.
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  auto* reference = FParams.empty() ? nullptr : dynamic_cast<TKivExpr_ItemRef*>(FParams[0].get());
  // An argument with more than the name around it is refused before its parts are typed: the reference
  // that Construct made of its first token has no value to type.
  if (reference == nullptr) {
    if (!FParams.empty() && FParams[0]) FParams[0]->AddError(efConstructError, "argument not valid.");
    return;
  }
  TKivFunction::DetermineTypesImpl(level);
  IKivContext* context = KivContextOf(*this);
  const char kind = KindLetter();
  const std::string& text = reference->FRefText;
  std::optional<TUID> found;
  if (IsMarked(text)) {
    const TUID uid = reference->Reference(kind);
    // Tables are looked up in the owner's data set, dashboards and dashboard items in the context.
    // If the source needed for the kind is null, the UID counts as not existing and ends in the
    // common error below.
    const bool exists = !uid.empty() && (kind == 'T' ? FOwner->FDataSet != nullptr &&
                                                           FOwner->FDataSet->GetTableByUID(uid) != nullptr
                                         : context != nullptr && (kind == 'D' ? context->DashboardExists(uid)
                                                                              : context->DashboardItemExists(uid)));
    if (exists) found = uid;
  } else if (kind == 'T') {
    if (const TTable* table = FOwner->FDataSet != nullptr ? FOwner->FDataSet->GetTableByName(text) : nullptr)
      found = table->UID();
  } else if (context != nullptr) {
    found = kind == 'D' ? context->FindDashboardByName(text) : context->FindDashboardItemByName(text);
  }
  if (!found) {
    FParams[0]->AddError(efConstructError, NotFound());
    return;
  }
  // A name and a marked UID of the same item end in the same marked text, so users of the result
  // needn't know which form was written.
  FEvalOut->SetString(MarkedText(kind, *found), this);
}

// --- dashboardpath ---

void TKivFunc_DashboardPath::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  // This function yields a list, so a parent that takes a single value is refused at construction.
  RefuseListForScalarParent(parent);
  SetResult(CreateVar(varString));
}

void TKivFunc_DashboardPath::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  FResultContent = rcElement;
}

// The parameter is evaluated and the path fetched only on ffLoopReset; later calls walk the stored
// elements. With two elements, the calls give the first with rcElement, the second with rcLast,
// and then rcEmpty.
void TKivFunc_DashboardPath::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.empty() || !FParams[0]) return;
  if (flags.Contains(ffLoopReset)) {
    FIndex = 0;
    TKivExpression& param = *FParams[0];
    param.EvaluateAt(node, flags);
    const std::string text = param.FEvalOut ? param.FEvalOut->ToStandardText(StandardFormatSettings) : std::string();
    IKivContext* context = KivContextOf(*this);
    std::optional<TUID> dashboard;
    if (context != nullptr) {
      if (IsMarked(text)) {
        const TUID uid = ParseUIDLiteral(text, 'D', this);
        if (!uid.empty() && context->DashboardExists(uid)) dashboard = uid;
      } else {
        const std::string message = "'" + FunctionName() +
                                    "' with string argument is deprecated. Use a dashboard UID (see 'dashboard') "
                                    "instead.";
        // The message depends on the function name alone, so the node shows it once however many
        // texts it is given.
        if (!HasWarning(*this, message)) AddDeprecationWarning(message);
        dashboard = context->FindDashboardByName(text);
      }
    }
    if (dashboard) {
      FElements = context->DashboardPath(*dashboard, RegisterDependencyCallback());
    } else {
      // Once per text, as the deprecation above: a node evaluated for every node of a tree would
      // otherwise keep one copy per evaluation.
      const std::string message = "Dashboard not found: " + text + ".";
      if (!HasWarning(*this, message)) AddWarning(message);
      // Drops the path of the previous pass, which would otherwise be listed for a dashboard that
      // was not found.
      FElements.clear();
    }
  }
  FEvalOut->Code = 0;
  if (FElements.empty() || FIndex < 0 || static_cast<size_t>(FIndex) >= FElements.size()) {
    // The variable keeps its former text here, so a caller has to go by rcEmpty and not by the
    // value.
    FResultContent = rcEmpty;
    return;
  }
  FEvalOut->SetString(FElements[static_cast<size_t>(FIndex)], this);
  ++FIndex;
  // FIndex has already moved on, so it is compared with the size directly: a single element gives
  // 1 == 1 and is rcLast at once.
  FResultContent = static_cast<size_t>(FIndex) == FElements.size() ? rcLast : rcElement;
}

// --- visibledashboarditems ---

void TKivFunc_VisibleDashboardItems::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                               bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  if (!FParams.empty()) AddError(efScopeError, "This function has no parameters.");
  RequireViewExpressions(*this);
  RefuseListForScalarParent(parent);
}

void TKivFunc_VisibleDashboardItems::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // The list is cleared before the lookup, so that when no dashboard is known Evaluate finds
  // nothing and answers rcEmpty instead of older items.
  FUIDs.clear();
  FIndex = 0;
  FResultContent = rcElement;
  SetResult(CreateVar(varString));
  IKivContext* context = nullptr;
  const std::optional<TUID> dashboard = CurrentDashboardOf(*this, context);
  if (!dashboard) return;
  // The items are fetched once per type determination; Evaluate only walks this list and does not
  // ask the context again.
  FUIDs = context->VisibleDashboardItems(*dashboard);
}

void TKivFunc_VisibleDashboardItems::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  if (!FEvalOut) return;
  // The reset comes before the test for the end, so that a new pass after a finished one lists the
  // items again.
  if (flags.Contains(ffLoopReset)) FIndex = 0;
  FEvalOut->Code = 0;
  if (FUIDs.empty() || FIndex < 0 || static_cast<size_t>(FIndex) >= FUIDs.size()) {
    FResultContent = rcEmpty;
    FEvalOut->SetString(std::string(), this);
    return;
  }
  // FIndex is not yet advanced here, hence the + 1: with two items, index 0 gives 1 and rcElement,
  // index 1 gives 2 and rcLast.
  FResultContent = static_cast<size_t>(FIndex) + 1 == FUIDs.size() ? rcLast : rcElement;
  FEvalOut->SetString(MarkedText('S', FUIDs[static_cast<size_t>(FIndex)]), this);
  ++FIndex;
}

// --- baseuid ---

void TKivFunc_BaseUID::DetermineTypesImpl(const TTreeLevel* level) {
  SetResult(CreateVar(varString));
  TKivFunction::DetermineTypesImpl(level);
  // Set again after the base call, so that the result is a string variable whatever that call
  // left.
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  // A constant text is resolved now, so that its error belongs to the expression whether or not the
  // node is folded into a constant.
  if (!FParams.empty() && dynamic_cast<const TKivExpr_Const*>(FParams[0].get()) != nullptr && FParams[0]->FEvalOut) {
    // A constant does not depend on a record, so it can be evaluated without a node.
    FParams[0]->EvaluateAt(NullNode, TKivEvalFWFlags{ffLoopReset});
    Resolve(FParams[0]->FEvalOut->ToStandardText(StandardFormatSettings));
  }
}

// Does its work only when the text differs from the last one. Repeated evaluations with the same
// text reuse FOutput and don't add the error again; a text that fails leaves FOutput empty.
void TKivFunc_BaseUID::Resolve(const std::string& text) {
  if (text != FSourceText) {
    FSourceText = text;
    FOutput.clear();
    // The marked empty UID is passed through unchanged: it names no attribute, and looking it up
    // would end in an error.
    if (text == MarkedText('A', TUID())) {
      FOutput = text;
    } else {
      TTableItem* item = nullptr;
      if (IsMarked(text) && FOwner->FDataSet != nullptr) {
        TUID uid;
        try {
          uid = ParseUIDLiteral(text, 'A', nullptr);
        } catch (const std::exception&) {
          // A malformed literal is treated like an empty UID, so it ends in the same "cannot find
          // attribute." error instead of an exception leaving the evaluation.
          uid = TUID();
        }
        if (!uid.empty()) item = FOwner->FDataSet->GetAttributeByUID(uid);
      }
      TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
      if (resolved != nullptr) {
        FOutput = MarkedText('A', resolved->UID());
      } else {
        AddError(efConstructError, "cannot find attribute.");
      }
    }
  }
}

void TKivFunc_BaseUID::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.empty() || !FParams[0]) return;
  TKivExpression& param = *FParams[0];
  param.EvaluateAt(node, flags);
  // For a constant already resolved during type determination this returns at once, and the stored
  // output is used.
  Resolve(param.FEvalOut ? param.FEvalOut->ToStandardText(StandardFormatSettings) : std::string());
  FEvalOut->SetString(FOutput, this);
}

// --- overlayname, overlayuid ---

void TKivFunc_CallerVar::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  const std::string name = CallerVariableName();
  // The first variable with the name and a value wins; an entry with the name but no value is
  // passed over and the search goes on.
  for (const TKivUserVariable& variable : FOwner->CallerVariables) {
    if (variable.Name == name && variable.Value) {
      // The result is cloned from the caller's variable, so the function takes that variable's
      // type, which need not be a string.
      SetResult(CloneVar(*variable.Value));
      return;
    }
  }
  SetResult(CreateVar(varString));
  FEvalOut->SetString("<none>", this);
}

// --- translate, tr ---

void TKivFunc_Translate::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varString));
  FResultContent = rcScalar;
  // One text followed by name and value pairs makes 1, 3 or 5 parameters. Zero is even and is
  // refused too. The checks below still run after this error, so several problems can be reported
  // together.
  if (FParams.size() % 2 == 0) AddError(efConstructError, "Invalid number of parameters, expected an odd amount.");
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return;
  // Every other kind, a special value too, is refused with its own kind named first.
  if (FParams[0]->FEvalOut->Type != varString)
    FParams[0]->ReportIncompatibleTypes(KivVarTypeName(FParams[0]->FEvalOut->Type), "string");
  if (dynamic_cast<const TKivExpr_Const*>(FParams[0].get()) == nullptr)
    AddError(efArgumentError, FunctionName() + " only works on constant strings.");
  // Indexes 1, 3 and so on hold the placeholder names, which are the even parameters when counted
  // from one, as the message does. The values between them may be any expression.
  for (size_t i = 1; i < FParams.size(); i += 2) {
    const auto* name = dynamic_cast<const TKivExpr_Const*>(FParams[i].get());
    if (name == nullptr || !FParams[i]->FEvalOut || FParams[i]->FEvalOut->Type != varString)
      AddError(efArgumentError, FunctionName() + " even parameter should be constant strings.");
  }
  // The locale item is a dependency of the expression: a change of language translates again.
  if (IModelSession* context = ModelSession()) context->LocaleItemUID(RegisterDependencyCallback());
}

void TKivFunc_Translate::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.empty() || !FParams[0]) return;
  std::map<std::string, std::string> placeholders;
  // The bound skips a name without a value: with four parameters, index 1 pairs with 2, while
  // index 3 has no partner and is ignored.
  for (size_t i = 1; i + 1 < FParams.size(); i += 2) {
    TKivExpression& name = *FParams[i];
    TKivExpression& value = *FParams[i + 1];
    name.EvaluateAt(node, flags);
    value.EvaluateAt(node, flags);
    if (!name.FEvalOut || !value.FEvalOut) continue;
    // try_emplace keeps the first value when a placeholder name occurs twice. Names are read as
    // standard text because they are keys, values as display text because they are shown.
    placeholders.try_emplace(name.FEvalOut->ToStandardText(StandardFormatSettings),
                             value.FEvalOut->DisplayText(&value, false));
  }
  TKivExpression& text = *FParams[0];
  text.EvaluateAt(node, flags);
  const std::string source = text.FEvalOut ? text.FEvalOut->ToStandardText(StandardFormatSettings) : std::string();
  IKivContext* context = KivContextOf(*this);
  FEvalOut->Code = 0;
  // Without a context the source text is returned as it is, with its placeholders not replaced.
  FEvalOut->SetString(context != nullptr ? context->Translate(source, placeholders, RegisterDependencyCallback()) : source,
                      this);
}

}  // namespace DudizezAzevoz
