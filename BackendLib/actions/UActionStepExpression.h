#pragma once

#include "actions/UActionStep.h"
#include "model/UExpressionString.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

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

  TActionStepAttributeExpression(TActionStepRefKind refKind, TExpressionString first, TExpressionString second);

  const TExpressionString& Expression(size_t index) const;
  TExpressionString& Expression(size_t index);
  // Keeps the expression's settings.
  void SetExpressionText(size_t index, std::string text);
  // Sets the UID of the slot the kind names and empties its name; asrNone is a broken invariant.
  void SetReference(TActionStepRefKind kind, const TUID& uid);
  // The UID of the kind's own slot; the empty UID (after the assertion) for asrNone.
  TUID ReferenceUID() const;

  // The three references and the expression texts; kind, UID, owner and run state stay.
  void CopyFrom(const TActionStep& other) override;
  // The base members, the kind's reference in "AttributeToSet" and the expressions under "Expression1",
  // "Expression2", ...; data before major 189 held a list "Expressions" (major 188) or "Expression" and
  // "Expression2".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// The base of the steps on persistent tables.
class TActionStepPersistentDB : public TActionStepAttributeExpression {
 public:
  using TActionStepAttributeExpression::TActionStepAttributeExpression;
};

// Deprecated: sets an attribute to the value of its first expression. Applications keep it until the
// clearing of unused references turns those on persistent tables into row steps.
class TActionStepSetAttribute final : public TActionStepAttributeExpression {
 public:
  TActionStepSetAttribute();
};

// Sets an attribute of the selected rows of a persistent table to the value of its first expression.
class TActionStepDBSetRowAttribute final : public TActionStepPersistentDB {
 public:
  TActionStepDBSetRowAttribute();
};

}  // namespace DudizezAzevoz
