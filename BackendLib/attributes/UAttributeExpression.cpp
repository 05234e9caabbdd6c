#include "attributes/UAttributeExpression.h"

#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

void TAttributeExpression::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromExpressionString(node, ExpressionString, "ExpressionString", "");
}

TAttributeExpression::TAttributeExpression(TTable* table) : TWithSettings(table) {}

TExpressionStringSettings TAttributeExpression::DefaultExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(269), genNoHTML);
}

void TAttributeExpression::SetExpression(const std::string& text) {
  if (text == Expression()) return;
  DeInitialize("set new expression");
  MutableTypedSettings().ExpressionString.SetText(text);
}

void TAttributeExpression::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  CheckFunctionBehaviorChanges(ToFrom, TypedSettings().ExpressionString);
  TAttribute::tofromAttrCache(ToFrom, stream);
}

void TAttributeExpression::InitializeImpl() {
  AddFatalError("The values of expression attributes are not computed yet");
}

}  // namespace DudizezAzevoz
