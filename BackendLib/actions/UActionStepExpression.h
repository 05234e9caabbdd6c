#pragma once

#include "actions/UActionStep.h"
#include "model/UExpressionString.h"
#include "ukiv/UKivTokens.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TDashboardItem;
class TKivVar;
class TTablePersistent;
class TTableItemControl;

// What an expression of a step must produce. Only set against scalar is checked when a step
// evaluates; the rest names the expected kind of value for the designer's checks.
enum TKivResultTypes : int32_t {
  mrtNone = 0,
  mrtNumber = 1,
  mrtBoolean = 2,
  mrtViewName = 3,
  mrtActionName = 4,
  mrtScope = 5,
  mrtAnyScalar = 6,
  mrtAttributeName = 7,
  mrtAnySet = 8,
  mrtAnySetOrScalar = 9
};

// The active dashboard item when the active dashboard holds it; none otherwise. The dashboard item
// that an issue of a step or of a failed step names.
TDashboardItem* ActiveDashboardItemOf(IModelReader& reader, IModelSession& session);

// The escape character that frames the marked reference of a model object in expression results.
constexpr char MarkedUIDEscape = 27;

// Whether the text is a marked UID of that kind letter: escape and letter at positions 0 and 34 and
// again at 1 and 35.
bool IsMarkedUID(const std::string& text, char letter);
// The UID of a marked text of that letter; "Invalid UID: UID is empty", "Invalid UID: UID has the
// wrong type: '<text>'", "Invalid UID: '<text>' is not a UID" and "Invalid UID." for bad digits
// (ExpressionError) otherwise.
TUID ParseMarkedUID(const std::string& text, char letter);
// The marked reference of the UID with that letter, without a name.
std::string MarkedUIDText(const TUID& uid, char letter);
// Whether the control selects a list of values (list boxes, attribute selectors, period and range
// filters); every other control takes one value.
bool TakesManyValues(const TTableItemControl& control);

// Which reference a step kind uses and how it is stored; only that slot is saved.
enum TActionStepRefKind : int32_t { asrAttribute = 0, asrControl = 1, asrRowAttribute = 2, asrNone = 3, asrTable = 4 };

// The base of every step that evaluates expressions: one reference slot chosen by the kind and at least
// two expressions whose settings the kind fixes.
class TActionStepAttributeExpression : public TActionStep {
 public:
  TActionStepRefKind FRefKind;
  TTableItemRef FAttributeRef;
  TControlRef FControlRef;
  TTableRef FTableRef;
  std::vector<TExpressionString> FExpressions;
  // Every value of the expression evaluated last; neither saved nor copied.
  std::vector<std::unique_ptr<TKivVar>> FValues;

  TActionStepAttributeExpression(TActionStepRefKind refKind, TExpressionString first, TExpressionString second);
  TActionStepAttributeExpression(TActionStepRefKind refKind, std::vector<TExpressionString> expressions);
  ~TActionStepAttributeExpression() override;

  // What expression index must produce; the abstract bases expect nothing.
  virtual TKivResultTypes ExpressionResultType(size_t index) const;

  const TExpressionString& Expression(size_t index) const;
  TExpressionString& Expression(size_t index);
  // Keeps the expression's settings.
  void SetExpressionText(size_t index, std::string text);
  // Sets the UID of the slot the kind names and empties its name; asrNone is a broken invariant.
  void SetReference(TActionStepRefKind kind, const TUID& uid);
  // The UID of the kind's own slot; the empty UID (after the assertion) for asrNone.
  TUID ReferenceUID() const;

  // The model roles of the owner action's table, one each; none when its data set has none. A step
  // without an owner is a broken invariant.
  IModelReader* ModelReader() const;
  IModelEditor* ModelEditor() const;
  IModelSession* ModelSession() const;
  IModelSettings* ModelSettings() const;

  // Compiles the expression anew for the owner's table, with the scope's element's filters and the
  // clicked overlay's "TKivFunc_OverlayName" and "TKivFunc_OverlayUID", and evaluates it at the
  // scope's node (or record). FValues takes every value (none for an empty result); text the first,
  // as display text or as checked string. Errors in the expression and a set where a scalar is
  // expected (or the reverse) throw ActionExecuteError. Always true when it returns.
  bool EvaluateExpression(const TActionAndScope& scope, std::string& text, const TExpressionString& expression,
                          const TActionExecutionContext* context, TKivResultTypes expected, bool asDisplayText);
  // EvaluateExpression of expression index with the kind's expected type.
  std::string Evaluate(size_t index, const TActionAndScope& scope, const TActionExecutionContext* context,
                       bool asDisplayText = false);
  // A warning of this step to the context's issue callback; logged without a context or callback.
  void ReportWarning(const std::string& message, const TActionExecutionContext* context) const;
  // Makes FValues the control's selection (a single-value control takes the first, or the empty text)
  // and propagates it to the linked filters; values the control does not offer are warned about, for
  // the first 10 and the last 9 only, and passed all the same.
  void SetControlValues(TTableItemControl& control, const TActionExecutionContext* context);
  // The ids an issue of this step names: "itemid" the step, "dashboardid" and "dashboardItemId" of the
  // active dashboard item.
  TJSONObject IssueItemRef() const;

  // The three references and the expression texts; kind, UID, owner and run state stay.
  void CopyFrom(const TActionStep& other) override;
  // The base members, the kind's reference in "AttributeToSet" and the expressions under "Expression1",
  // "Expression2", ...; data before major 189 held a list "Expressions" (major 188) or "Expression" and
  // "Expression2".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// The settings every step expression of a kind uses: the scopes up to the period filter's dummy scope.
TExpressionString StepExpression(TExprScalarList scalarOrList, TExprReturnType type, std::string text,
                                 TGenHTML html = genNoHTML);
// The unused expression of a kind: no result, no scopes.
TExpressionString EmptyStepExpression();

// The base of the steps on persistent tables.
class TActionStepPersistentDB : public TActionStepAttributeExpression {
 public:
  using TActionStepAttributeExpression::TActionStepAttributeExpression;

  // The persistent table the step's table reference names; none for a table of another kind or none.
  TTablePersistent* PersistentTable() const;
};

// Deprecated: sets an expression attribute to the value of its first expression. Applications keep it
// until the clearing of unused references turns those on persistent tables into row steps.
class TActionStepSetAttribute final : public TActionStepAttributeExpression {
 public:
  TActionStepSetAttribute();

  TKivResultTypes ExpressionResultType(size_t) const override { return mrtAnyScalar; }
  // Warns that the step is deprecated, then rewrites the expression of the attribute (a string
  // attribute's as a string literal); "Attribute not found" for a missing attribute or one of a
  // foreign table that is not global. Attributes of other kinds stay as they are.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// Sets an attribute of the selected rows of a persistent table to the value of its first expression.
class TActionStepDBSetRowAttribute final : public TActionStepPersistentDB {
 public:
  TActionStepDBSetRowAttribute();

  // Without the attribute, or for an attribute outside a persistent table, the step does nothing and
  // is not marked.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

// A step that holds an expression the application checks must not look at; running it does nothing.
class TActionStepNonScannedExpression final : public TActionStep {
 public:
  TExpressionString FExpression = EmptyStepExpression();

  // The base members and the expression "Expression".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // Sets no success mark: an action that holds one stops there.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;
};

}  // namespace DudizezAzevoz
