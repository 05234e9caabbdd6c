#pragma once

// Functions whose one argument names an attribute instead of reading its value: uid.

#include "ukiv/UKivFunction.h"

namespace DudizezAzevoz {

class TKivExpr_Var;

// A function of exactly one parameter that must be an attribute reference.
class TKivFunc_AttributeWrapper : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;
  // The reference is remembered once the check passed. Another kind of parameter is reported on it
  // ("Argument should be an attribute."); another parameter count fails silently, since
  // construction reported it.
  bool CheckAttributeParameter();
  // The check, the base type determination and a result holder that copies the parameter's; false
  // when the check fails.
  bool DetermineWrappedType(const TTreeLevel* level);

  TKivExpr_Var* FReference = nullptr;
};

// The marked UID text (ESC "A" UID ESC "A") of the referenced attribute; empty when the reference
// does not resolve.
class TKivFunc_UID : public TKivFunc_AttributeWrapper {
  KIV_FUNCTION_CLASS(TKivFunc_UID)
  using TKivFunc_AttributeWrapper::TKivFunc_AttributeWrapper;
  TKivConstness Constness() const override { return mcAlways; }
  void Reset(int32_t pass) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
  // The attribute the reference resolved to at the last type determination; null when none.
  TTableItem* ReferencedItem() const;
};

}  // namespace DudizezAzevoz
