#pragma once

// The functions that move the point of evaluation: the change of scope "A . B", the functions that
// yield lists of nodes (filter, selectednodes, uniquerecords) and their common base. A list of nodes
// is produced one node per evaluation, looking one node ahead so that the last one says so.

#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The base of every function that yields a list of nodes. A class only says how to find the next
// node; the base hands the node found by the previous search out and searches the following one.
class TKivFuncSetScopeBase : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;

  // The node that the last successful NextNode found; code -2 for the null node.
  TKivVar_Scope FCurrentNode;
  bool FHasCurrent = false;

  // A list where the parent reads one value is an error; the result holder is a scope.
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  // Finds the next node of the list at the evaluation node into FCurrentNode (SetCurrent); with
  // ffLoopReset the first one. False when the list has no further node.
  virtual bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) = 0;

 protected:
  // FCurrentNode := the node, code -2 when it is the null node, else 0.
  void SetCurrent(TTreeMapNodeConst found);
};

// A second, data-free base of the list scopes without parameters.
class TKivFuncScopeOutNoParamBase {};

}  // namespace DudizezAzevoz
