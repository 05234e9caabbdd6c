#include "actions/UActionStepExpression.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// The scopes every step expression may use: all records up to the period filter's dummy scope.
TKivAvailableScopesSet StepScopes() { return TKivAvailableScopesSet::FromBits(127); }

TExpressionString EmptyStepExpression() {
  return TExpressionString(TExpressionStringSettings(eslNone, ertNone, {}, genNoHTML), "");
}

TExpressionString AnyScalarExpression() {
  return TExpressionString(TExpressionStringSettings(eslScalar, ertAny, StepScopes(), genNoHTML), "");
}

// The major version from which every expression has an element of its own.
constexpr int32_t MajorNumberedStepExpressions = 189;
constexpr int32_t MajorStepExpressionList = 188;

}  // namespace

TActionStepAttributeExpression::TActionStepAttributeExpression(TActionStepRefKind refKind, TExpressionString first,
                                                               TExpressionString second)
    : FRefKind(refKind) {
  FExpressions.push_back(std::move(first));
  FExpressions.push_back(std::move(second));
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

void TActionStepAttributeExpression::CopyFrom(const TActionStep& other) {
  const auto* a = dynamic_cast<const TActionStepAttributeExpression*>(&other);
  LU_ASSERT(a);
  if (a == this) return;
  FAttributeRef = a->FAttributeRef;
  FControlRef = a->FControlRef;
  FTableRef = a->FTableRef;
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
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorNumberedStepExpressions)) {
    for (size_t i = 0; i < FExpressions.size(); ++i) {
      const std::string name = "Expression" + std::to_string(i + 1);
      LU_ASSERT(ToFrom.isSaving() || node->FindChild(name) != nullptr);
      ToFrom.tofromExpressionString(node, FExpressions[i], name, "");
    }
  } else if (ToFrom.includesMajor(MajorStepExpressionList)) {
    const TBXMLNodePtr list = node->FindChild("Expressions");
    const size_t count = list ? list->FChildNodes.size() : 0;
    LU_ASSERT(FExpressions.size() == count);
    for (size_t i = 0; i < count; ++i) FExpressions[i].SetText(list->FChildNodes[i]->FValue);
  } else {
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

}  // namespace DudizezAzevoz
