#pragma once

// A node's size as the level tree computes it, and the names of the size methods that legends and
// hints show.

#include "ukiv/UKivFunction.h"

namespace DudizezAzevoz {

// The evaluation node's user size, in the kind that the level's size attribute (or size expression)
// gives; the level computes its sizes once, under its own lock, when the node is typed.
class TKivFunc_Size : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_Size)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // The result kind for the level's method and size attribute; false when it reported an error that
  // ends the type determination.
  bool MakeSizeResult(const TTreeLevel& level);
};

// The name of the level's size method ("Number of records", "Sum Amount", ...), fixed per level.
class TKivFunc_SizeMethod : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_SizeMethod)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// The short name of the lowest level's size method ("Sum", "Number of", "Average", "Expression").
class TKivFunc_AggregatedSizeMethod : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_AggregatedSizeMethod)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

}  // namespace DudizezAzevoz
