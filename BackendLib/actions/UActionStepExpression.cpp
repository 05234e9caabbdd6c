/*
 * Holds what steps with expressions share: storing their reference and expressions, evaluating
 * them for the clicked scope, reporting warnings and passing results to a control. Evaluate calls
 * EvaluateExpression, which gives the first value as text and collects the values in FValues.
 * SetControlValues reads that list, so it must run after the evaluation it belongs to and before
 * the next one clears it. FRefKind decides which of the three references is stored and returned.
 * The model is reached through the owner action's table, so a step needs its owner before it can
 * evaluate or warn. Loading accepts three layouts of the expressions; saving writes the newest.
 */
#include "actions/UActionStepExpression.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterPeriod.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UTablePersistent.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UMapMarkers.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlay.h"
#include "views/UTreeLevel.h"
#include "views/UTreeSortHeaders.h"

#include <utility>

namespace DudizezAzevoz {

TExpressionString StepExpression(TExprScalarList scalarOrList, TExprReturnType type, std::string text, TGenHTML html) {
  // The scopes every step expression may use: all records up to the period filter's dummy scope.
  return TExpressionString(TExpressionStringSettings(scalarOrList, type, TKivAvailableScopesSet::FromBits(127), html),
                           std::move(text));
}

// Fills the place of an expression that a step does not use. Steps keep at least two entries,
// which tofromXML asserts, so a step with one expression or none still passes this.
TExpressionString EmptyStepExpression() {
  return TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "");
}

namespace {

TExpressionString AnyScalarExpression() { return StepExpression(eslScalar, ertAny, ""); }

// The value code of the empty value.
constexpr int32_t EmptyValueCode = -2;

std::unique_ptr<TKivVar> StringVar(const std::string& text) {
  TKivVarPtr var = CreateVar(varString);
  var->SetString(text, nullptr);
  return var;
}

// The text of a value as the steps read it: special codes as neutral texts, null empty.
std::string ValueText(const TKivVar& value) {
  static const TDisplaySettings defaults;
  return value.ToText(defaults);
}

}  // namespace

// The casts also accept classes derived from these four. For any other control SetControlValues
// cuts the list to one value.
bool TakesManyValues(const TTableItemControl& control) {
  return dynamic_cast<const TFilterListBoxBase*>(&control) != nullptr ||
         dynamic_cast<const TControlSelector*>(&control) != nullptr ||
         dynamic_cast<const TFilterPeriod*>(&control) != nullptr ||
         dynamic_cast<const TFilterRange*>(&control) != nullptr;
}

// The layout is escape, letter, 32 characters, escape, letter: positions 0 and 1, 2 to 33, then 34
// and 35. The length test comes first so that the indexes are valid. The characters between the
// marks are not checked, and text after position 35 is accepted.
bool IsMarkedUID(const std::string& text, char letter) {
  return text.size() >= 36 && text[0] == MarkedUIDEscape && text[34] == MarkedUIDEscape && text[1] == letter &&
         text[35] == letter;
}

TUID ParseMarkedUID(const std::string& text, char letter) { return ParseUIDLiteral(text, letter, nullptr); }

// Writes the same mark before and after the UID, which is the form IsMarkedUID tests for.
std::string MarkedUIDText(const TUID& uid, char letter) {
  const std::string mark{MarkedUIDEscape, letter};
  return mark + uid.ToString() + mark;
}

namespace {

// The major version from which every expression has an element of its own.
constexpr int32_t MajorNumberedStepExpressions = 189;
// Data of exactly this major version keeps the expressions as children of one "Expressions"
// element; older data has two elements with fixed names.
constexpr int32_t MajorStepExpressionList = 188;

}  // namespace

TActionStepAttributeExpression::TActionStepAttributeExpression(TActionStepRefKind refKind, TExpressionString first,
                                                               TExpressionString second)
    : FRefKind(refKind) {
  FExpressions.push_back(std::move(first));
  FExpressions.push_back(std::move(second));
}

// The vector needs at least two expressions: tofromXML asserts that number at its end, when saving
// as well as when loading.
TActionStepAttributeExpression::TActionStepAttributeExpression(TActionStepRefKind refKind,
                                                               std::vector<TExpressionString> expressions)
    : FRefKind(refKind), FExpressions(std::move(expressions)) {}

TActionStepAttributeExpression::~TActionStepAttributeExpression() = default;

// With mrtNone EvaluateExpression demands a scalar result, so a step that takes a set must
// override this.
TKivResultTypes TActionStepAttributeExpression::ExpressionResultType(size_t) const { return mrtNone; }

namespace {

// The role of the owner action's table that the getter names; none without a table or without a model.
// A step without an owner is a broken invariant.
template <typename Role>
Role* OwnerRole(const TTableItemAction* owner, Role* (TTable::*role)() const) {
  LU_ASSERT_REPORT(owner != nullptr, "FOwner", __LINE__, "Object is nullptr");
  TTable* table = owner->Table();
  return table != nullptr ? (table->*role)() : nullptr;
}

}  // namespace

IModelReader* TActionStepAttributeExpression::ModelReader() const { return OwnerRole(FOwner, &TTable::ModelReader); }

IModelEditor* TActionStepAttributeExpression::ModelEditor() const { return OwnerRole(FOwner, &TTable::ModelEditor); }

IModelSession* TActionStepAttributeExpression::ModelSession() const { return OwnerRole(FOwner, &TTable::ModelSession); }

IModelSettings* TActionStepAttributeExpression::ModelSettings() const {
  return OwnerRole(FOwner, &TTable::ModelSettings);
}

// Gives null in three cases: no item is active, the active UID is not found, or the item lies on a
// dashboard other than the active one. The last test keeps an item left over from another
// dashboard from being reported as the current place.
TDashboardItem* ActiveDashboardItemOf(IModelReader& reader, IModelSession& session) {
  const TUID active = session.GetActiveDashboardItemRef(NoDependencyTracking).first;
  if (active.empty()) return nullptr;
  TDashboardItem* item = NavInfoOf(reader).FindDashboardItem(active);
  if (item == nullptr || item->GetDashboard() != NavInfoOf(reader).FDashboards.ActiveDashboard) return nullptr;
  return item;
}

// Without an active item both dashboard entries are still present but hold an empty TUID, so the
// shape of the object stays the same.
TJSONObject TActionStepAttributeExpression::IssueItemRef() const {
  IModelReader* reader = ModelReader();
  const TDashboardItem* item = reader != nullptr ? ActiveDashboardItemOf(*reader, *ModelSession()) : nullptr;
  TJSONObject ref;
  ref.Add("itemid", FUID)
      .Add("dashboardid", item != nullptr ? item->GetDashboard()->FUID : TUID())
      .Add("dashboardItemId", item != nullptr ? item->FUID : TUID());
  return ref;
}

void TActionStepAttributeExpression::ReportWarning(const std::string& message,
                                                   const TActionExecutionContext* context) const {
  // Without a callback the warning goes to the log, so it is not lost. Both ways read FOwner,
  // which must be set.
  if (context == nullptr || !context->IssueCallback) {
    Log("Warning: " + message + ". Action: " + FOwner->LogName() + ".");
    return;
  }
  TApplicationIssue issue;
  issue.Type = pmGenericWarning;
  issue.ItemRef = IssueItemRef();
  issue.AlternateRef.Add("itemid", FOwner->UID()).Add("itemtype", "attribute").Add("subaction", FUID);
  issue.ItemPath = FOwner->LogName();
  issue.Message = message;
  context->IssueCallback(issue);
}

// Never returns false: a failure throws ActionExecuteError with the action's and the step's UID.
// On success text holds the first value and FValues a copy of each value; an empty result leaves
// both empty.
bool TActionStepAttributeExpression::EvaluateExpression(const TActionAndScope& scope, std::string& text,
                                                        const TExpressionString& expression,
                                                        const TActionExecutionContext* context,
                                                        TKivResultTypes expected, bool asDisplayText) {
  IModelReader* application = ModelReader();
  FValues.clear();
  TTable* table = FOwner->Table();
  TMultiDataSet* dataSet = application ? &application->MultiDataSet() : nullptr;
  const std::vector<TTable*> tables{table};
  TKiv kiv(expression, TDashboardItemOrSettings::ForItem(scope.Element), &StandardFormatSettings, dataSet, &tables,
           nullptr, TExprOptions(), DefaultLoadSave());
  // The overlay variables exist only when an overlay was clicked, and they must be in place before
  // the first evaluation.
  if (context != nullptr && context->Overlay != nullptr) {
    kiv.CallerVariables.emplace_back("TKivFunc_OverlayName", StringVar(context->Overlay->Name));
    kiv.CallerVariables.emplace_back("TKivFunc_OverlayUID", StringVar(OverlayReferenceText(*context->Overlay)));
  }
  const auto fail = [&](const std::string& message) { return ActionExecuteError(message, FOwner->UID(), FUID); };
  // Errors found while the expression was set up stop the step here, before anything is evaluated.
  if (!kiv.Errors.empty()) throw fail("Errors in expression: '" + JoinTexts(kiv.Errors, "\r\n") + "'");
  const auto evaluate = [&](TKivEvalFWFlags flags) {
    if (scope.Level != nullptr && scope.NodeIndex >= 0)
      kiv.EvaluateAtNode(scope.Level->Node(scope.NodeIndex), false, &NoDependencyTracking, flags);
    else
      kiv.EvaluateForRecord(scope.RecordIndex, false, &NoDependencyTracking, flags);
  };
  // ffLoopReset starts the iteration at its first element; the calls in the loop below omit it and
  // so move on to the next.
  evaluate(TKivEvalFWFlags{ffLoopReset});
  if (!kiv.Errors.empty()) throw fail("Errors in expression: '" + JoinTexts(kiv.Errors, "\r\n") + "'");
  if (expected != mrtAnySetOrScalar) {
    // Only rcScalar counts as scalar. A scalar fails where mrtAnySet is expected, and anything
    // else fails where a scalar is expected, so an empty result passes only for the two set types.
    const bool isScalar = kiv.FResultContent == rcScalar;
    if (isScalar == (expected == mrtAnySet)) throw fail("Expression result type not set correctly (set vs scalar)");
  }
  if (kiv.FResultContent == rcEmpty || !kiv.FEvalOut) {
    text.clear();
    return true;
  }
  text = asDisplayText ? ValueText(*kiv.FEvalOut) : kiv.FEvalOut->ToStringChecked(&kiv);
  // Stored as a copy, because the next evaluation gives FEvalOut a new value.
  FValues.push_back(CloneVar(*kiv.FEvalOut));
  while (kiv.FResultContent == rcElement && kiv.Errors.empty()) {
    evaluate(TKivEvalFWFlags{});
    // An error while iterating ends the values silently; those stored so far stay.
    if (!kiv.Errors.empty() || !kiv.FEvalOut || kiv.FResultContent == rcEmpty) break;
    FValues.push_back(CloneVar(*kiv.FEvalOut));
  }
  return true;
}

std::string TActionStepAttributeExpression::Evaluate(size_t index, const TActionAndScope& scope,
                                                     const TActionExecutionContext* context, bool asDisplayText) {
  std::string text;
  EvaluateExpression(scope, text, Expression(index), context, ExpressionResultType(index), asDisplayText);
  return text;
}

// Replaces the control's selection with the values of the last evaluation, then passes it on to
// linked filters. A value that is not selectable only causes a warning; it is set all the same.
void TActionStepAttributeExpression::SetControlValues(TTableItemControl& control,
                                                      const TActionExecutionContext* context) {
  control.SetSelectionToDefault();
  std::vector<std::string> texts;
  const size_t count = FValues.size();
  texts.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const TKivVar& value = *FValues[i];
    std::string text = value.Code == EmptyValueCode ? std::string(NullClusterMarker) : ValueText(value);
    // Warning about every value of a long list would bury the issues; its ends show the fault.
    const bool warn = i < 10 || i + 10 > count;
    // The owner is tested because ReportWarning reads it.
    if (warn && FOwner != nullptr && !control.IsValueSelectable(text, NoDependencyTracking))
      ReportWarning(
          "Set control '" + control.ListName() + "' using value '" + text + "', which is not valid for the control.",
          context);
    texts.push_back(std::move(text));
  }
  // A single-value control keeps the first text. Without any values the resize adds one empty
  // text, so such a control gets an empty value, while a control for many values gets an empty
  // list.
  if (!TakesManyValues(control)) texts.resize(1);
  control.SetSelectedValues(texts, StandardFormatSettings);
  control.PropagateToLinkedFilters();
}

const TExpressionString& TActionStepAttributeExpression::Expression(size_t index) const {
  LU_ASSERT(index < FExpressions.size());
  return FExpressions[index];
}

TExpressionString& TActionStepAttributeExpression::Expression(size_t index) {
  LU_ASSERT(index < FExpressions.size());
  return FExpressions[index];
}

void TActionStepAttributeExpression::SetExpressionText(size_t index, std::string text) {
  Expression(index).SetText(std::move(text));
}

// Writes the reference for the kind passed in, not for FRefKind, and clears its stored name.
// ReferenceUID reads by FRefKind, so a UID set under another kind does not show there, except that
// the two attribute kinds share one reference.
void TActionStepAttributeExpression::SetReference(TActionStepRefKind kind, const TUID& uid) {
  switch (kind) {
    case asrAttribute:
    case asrRowAttribute:
      FAttributeRef = {{uid, ""}};
      return;
    case asrControl:
      FControlRef = {{uid, ""}};
      return;
    case asrTable:
      FTableRef = {{uid, ""}};
      return;
    case asrNone:
      break;
  }
  LU_ASSERT_MSG(false, "ref type invalid/unknown");
}

TUID TActionStepAttributeExpression::ReferenceUID() const {
  switch (FRefKind) {
    case asrAttribute:
    case asrRowAttribute:
      return FAttributeRef.UID;
    case asrControl:
      return FControlRef.UID;
    case asrTable:
      return FTableRef.UID;
    case asrNone:
      break;
  }
  LU_ASSERT_MSG(false, "ref type invalid/unknown");
  return TUID();
}

// Copies references and expressions, but neither the reference kind nor the values of the last
// run. The other step must derive from this class.
void TActionStepAttributeExpression::CopyFrom(const TActionStep& other) {
  const auto* a = dynamic_cast<const TActionStepAttributeExpression*>(&other);
  LU_ASSERT(a);
  if (a == this) return;
  FAttributeRef = a->FAttributeRef;
  FControlRef = a->FControlRef;
  FTableRef = a->FTableRef;
  // The filler only gives new entries something to hold; the loop below overwrites every entry.
  FExpressions.resize(a->FExpressions.size(), EmptyStepExpression());
  for (size_t i = 0; i < FExpressions.size(); ++i) FExpressions[i] = a->FExpressions[i];
}

void TActionStepAttributeExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TActionStep::tofromXML(ToFrom, node);
  switch (FRefKind) {
    case asrAttribute:
      ToFrom.tofromAttributeRefNode(node, FAttributeRef, "AttributeToSet");
      break;
    case asrControl:
      ToFrom.tofromControlRefNode(node, FControlRef, "AttributeToSet");
      break;
    case asrRowAttribute: {
      // Row steps store their attribute as a control reference.
      TControlRef ref{{FAttributeRef.UID, FAttributeRef.Name}};
      ToFrom.tofromControlRefNode(node, ref, "AttributeToSet");
      FAttributeRef = {{ref.UID, ref.Name}};
      break;
    }
    case asrTable:
      ToFrom.tofromTableRefNode(node, FTableRef, "AttributeToSet");
      break;
    case asrNone:
      break;
  }
  // The expressions of a persistent-table step name the attributes of that table. The walk's own table
  // comes back afterwards, also when reading fails: left at none, the names in the expressions of the
  // steps and items after this one would be converted against no table and their references lost.
  TLoadSaveContext* context = ToFrom.Context();
  const bool tableContext = context != nullptr && context->Kind != rtNone && FRefKind == asrTable;
  TTable* const walkTable = context != nullptr ? context->CurrentTable : nullptr;
  TTableJoin* const walkJoin = context != nullptr ? context->CurrentJoin : nullptr;
  const lu::on_leave restore([&] {
    if (!tableContext) return;
    context->CurrentTable = walkTable;
    context->CurrentJoin = walkJoin;
    context->TargetTable = nullptr;
    context->PersistentStepTable = nullptr;
  });
  // Only a persistent-table step switches the table. It must happen before the expressions are
  // read or written, as their names are converted against the context's current table.
  if (tableContext && dynamic_cast<TActionStepPersistentDB*>(this) != nullptr) {
    ToFrom.SetContextTable(FTableRef.UID);
    // TargetTable stays null when the reference did not lead to a table other than the walk's own.
    context->TargetTable = context->CurrentTable != walkTable ? context->CurrentTable : nullptr;
    context->PersistentStepTable = walkTable;
  }
  // Saving always takes this branch, whatever the version, and numbers from 1: FExpressions[0] is
  // "Expression1". When loading, each element must exist, so a step kind that gains an expression
  // fails the assertion on data stored without it.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorNumberedStepExpressions)) {
    for (size_t i = 0; i < FExpressions.size(); ++i) {
      const std::string name = "Expression" + std::to_string(i + 1);
      LU_ASSERT(ToFrom.isSaving() || node->FindChild(name) != nullptr);
      ToFrom.tofromExpressionString(node, FExpressions[i], name, "");
    }
  } else if (ToFrom.includesMajor(MajorStepExpressionList)) {
    const TBXMLNodePtr list = node->FindChild("Expressions");
    const size_t count = list ? list->FChildNodes.size() : 0;
    // The list carries no names, so entries are matched by position and the counts must agree.
    // Only the text is taken; the settings given by the step's constructor stay.
    LU_ASSERT(FExpressions.size() == count);
    for (size_t i = 0; i < count; ++i) FExpressions[i].SetText(list->FChildNodes[i]->FValue);
  } else {
    // The oldest layout knows two expressions, so entries from the third on keep what the
    // constructor gave them.
    LU_ASSERT(FExpressions.size() >= 2);
    ToFrom.tofromExpressionString(node, FExpressions[0], "Expression", "''");
    ToFrom.tofromExpressionString(node, FExpressions[1], "Expression2", "''");
  }
  LU_ASSERT(FExpressions.size() >= 2);
}

TActionStepSetAttribute::TActionStepSetAttribute()
    : TActionStepAttributeExpression(asrAttribute, AnyScalarExpression(), EmptyStepExpression()) {}

TActionStepDBSetRowAttribute::TActionStepDBSetRowAttribute()
    : TActionStepPersistentDB(asrRowAttribute, AnyScalarExpression(), EmptyStepExpression()) {}

// Null means no model, an empty reference, an unknown UID or a table that is not persistent. The
// steps that call it then return without setting FExecuted.
TTablePersistent* TActionStepPersistentDB::PersistentTable() const {
  IModelReader* application = ModelReader();
  if (!application || FTableRef.UID.empty()) return nullptr;
  for (TTable* table : application->MultiDataSet().GetTables())
    if (table->UID() == FTableRef.UID) return dynamic_cast<TTablePersistent*>(table);
  return nullptr;
}

void TActionStepNonScannedExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TActionStep::tofromXML(ToFrom, node);
  ToFrom.tofromExpressionString(node, FExpression, "Expression", "");
}

// Does nothing and leaves FExecuted unset, so a kind that does not override it never reports
// success.
void TActionStepNonScannedExpression::Execute(const TActionAndScope&, TActionExecutionContext&) {}

}  // namespace DudizezAzevoz
