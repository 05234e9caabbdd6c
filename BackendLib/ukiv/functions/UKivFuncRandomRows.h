#pragma once

// Functions that stand apart from the pure ones: random integers from a generator of the node's own,
// and the row of the persistent table that the expression is joined to.

#include "ukiv/UKivFunction.h"
#include "ukiv/functions/UKivFuncAttributeWrapper.h"

#include <random>

namespace DudizezAzevoz {

// random(n): an integer from 0 to n - 1, one draw per element of a list of n. Each node has its own
// generator, seeded from the clock whenever its types are determined, so that draws are neither shared
// between records nor repeated between runs. Never a source of secrets or tokens: those take the
// random bytes of OpenSSL.
class TKivFunc_Random : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_Random)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::mt19937 FGenerator;
};

// persistentrow(attribute): the attribute's value at the row of the persistent table that the
// expression is joined to.
class TKivFunc_PersistentRow : public TKivFunc_AttributeWrapper {
  KIV_FUNCTION_CLASS(TKivFunc_PersistentRow)
  using TKivFunc_AttributeWrapper::TKivFunc_AttributeWrapper;
  void Reset(int32_t pass) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
