#pragma once

// The nodes of join expressions (tables, joins, where, union, order by) and the two compiled
// expressions that join tables use.

#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// The base of every join node: it computes no value, its result is the boolean false.
class TKivCommonJoinStuff : public TKivFunction {
 public:
  explicit TKivCommonJoinStuff(TKivExpression* parent);
  void Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) override {}
};

// A node that stands for a table: it has a lookup path entry in the owner's FLookupInfo.
class TKivVirtualJoinTable : public TKivCommonJoinStuff {
 public:
  using TKivCommonJoinStuff::TKivCommonJoinStuff;

  // The index of the node's entry in the owner's FLookupInfo; -1 until the lookup pass.
  int32_t LookupIndex = -1;
  std::string Alias;
};

// The compiled join text of a join table.
class TKivJoinConstructExpression : public TKiv {
 public:
  TKivJoinConstructExpression(const TExpressionString& expression, const TFormatSettings* formatSettings,
                              TMultiDataSet* dataSet, const std::vector<TTable*>* tables,
                              std::vector<TKivUserVariable>* userVariables, TExprOptions options);
};

// A join condition, compiled so that its one-sided parts and key pairs can be taken out.
class TKivJoinOptimizer : public TKiv {
 public:
  TKivJoinOptimizer(const TExpressionString& expression, const TFormatSettings* formatSettings, TMultiDataSet* dataSet,
                    const std::vector<TTable*>* tables, std::vector<TKivUserVariable>* userVariables,
                    TExprOptions options);
};

}  // namespace DudizezAzevoz
