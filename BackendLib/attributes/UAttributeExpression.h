#pragma once

#include "attributes/UAttribute.h"
#include "tableitems/UWithOutput.h"
#include "ukiv/UExpressionString.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TTable;

// An attribute whose record values are those of a Kiv expression over its table. It holds its
// expression and its internal marker; computing the values is not built yet, so initializing it
// fails with a fatal error instead of giving values it did not compute.
class TAttributeExpression : public TWithSettings<TAttributeExpression, TAttribute> {
 public:
  struct TSettings : TSettingsBase {
    TExpressionString ExpressionString{DefaultExpressionSettings(), ""};

    // "ExpressionString".
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };

  // 1 for the attributes that the analysis of a join condition makes and removes again.
  int32_t InternalMarker = 0;

  explicit TAttributeExpression(TTable* table);

  const std::string& Expression() const { return TypedSettings().ExpressionString.Text(); }
  // A changed text de-initializes the attribute; the same text changes nothing.
  void SetExpression(const std::string& text);
  // A cache written before a function the expression names changed its behaviour is refused.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;

  // Scalar, any type, no HTML; all records, the complete tree, the scope and is-first-unique.
  static TExpressionStringSettings DefaultExpressionSettings();

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
