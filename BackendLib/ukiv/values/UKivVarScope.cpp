// The scope holder: a node of the level tree as a value.

#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <string>

namespace DudizezAzevoz {

using namespace KivVarInternal;

namespace {

// The text of a scope value: the value of the level's grouping attribute that the node stands for, under the
// application's format.
std::string ScopeNodeText(TTreeMapNodeConst node) {
  const TTreeLevel* level = node.TreeLevel;
  // The level is tested before it is read, and a negative index before the cast, which would turn
  // -1 into a huge number.
  if (node == NullNode || level == nullptr || node.NodeIndex < 0 ||
      static_cast<uint64_t>(node.NodeIndex) >= level->NValueIndex.size())
    return "Empty Node";
  const int32_t valueIndex = level->NValueIndex[static_cast<uint64_t>(node.NodeIndex)];
  if (valueIndex == -1) return "Empty Node";
  std::string name;
  // A level without a grouping attribute leaves the name empty, so the text then has nothing
  // between its quotes.
  if (const TTableItem* attribute = level->DivisionAttribute) {
    const IModelSettings* contextSettings =
        attribute->Table() != nullptr ? attribute->Table()->ModelSettings() : nullptr;
    name = attribute->ValueToString(valueIndex, contextSettings != nullptr
                                                    ? contextSettings->ApplicationDisplaySettings().Format
                                                    : StandardFormatSettings);
  }
  std::string text = "Node in cluster \"";
  text += name;
  text += "\"";
  return text;
}

}  // namespace

// The settings passed in go unused in both text forms, as ScopeNodeText formats with the
// application's settings or, where the attribute has none, the standard ones.
std::string TKivVar_Scope::ToString(const TDisplaySettings&) const { return ScopeNodeText(Value); }
std::string TKivVar_Scope::ToStandardString(const TFormatSettings&) const { return ScopeNodeText(Value); }
TFormatArg TKivVar_Scope::ToVariant(TKivExpression* node) const {
  ReportError(node, efIncompTypes, "Scope values cannot be used here.");
  return TFormatArg::None();
}
// The code outranks the node here: KivCodeNull gives NullNode whatever Value contains.
TTreeMapNodeConst TKivVar_Scope::AsScope(TKivExpression*) const { return Code == KivCodeNull ? NullNode : Value; }
void TKivVar_Scope::Clear() {
  Value = NullNode;
  Code = KivCodeNull;
}
// Keeps code and node in step: NullNode goes with KivCodeNull, and every other node with 0.
void TKivVar_Scope::SetScope(TTreeMapNodeConst value, TKivExpression*) {
  Value = value;
  Code = value == NullNode ? KivCodeNull : 0;
}
// Text never becomes a scope, so this reports an error and leaves Code and Value as they were.
void TKivVar_Scope::SetFromText(int32_t, std::string_view text, const TFormatSettings&, TKivExpression* node) {
  std::string message = "Cannot convert ";
  message += text;
  message += " to scope.";
  ReportError(node, efConstructError, message);
}
void TKivVar_Scope::Assign(const TKivVar& source, TKivExpression* node) {
  Code = source.Code;
  // A source with a negative code is not asked for its node, so no conversion is attempted for it.
  Value = source.Code < 0 ? NullNode : source.AsScope(node);
}
void TKivVar_Scope::Equal(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  // A negative code on either side decides by the codes alone: -1 equals -1, but not 0.
  if (Code < 0 || other.Code < 0) return SetComparison(result, Code == other.Code);
  const TTreeMapNodeConst y = other.AsScope(node);
  // NullNode on either side makes this false, and NotEqual is false then too, so neither result
  // can be had by negating the other.
  SetComparison(result, !(Value == NullNode) && !(y == NullNode) && Value == y);
}
void TKivVar_Scope::NotEqual(TKivVar_Boolean& result, const TKivVar& other, TKivExpression* node) const {
  if (Code < 0 || other.Code < 0) return SetComparison(result, Code != other.Code);
  const TTreeMapNodeConst y = other.AsScope(node);
  SetComparison(result, !(Value == NullNode) && !(y == NullNode) && !(Value == y));
}

}  // namespace DudizezAzevoz
