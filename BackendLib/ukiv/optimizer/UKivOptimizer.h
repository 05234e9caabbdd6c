#pragma once

// The optimizer of compiled expressions: passes of at most one rewrite each over a node tree, run by
// the compiled expression until a pass changes nothing.

#include "ukiv/UKivOperators.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TKivExpression;
class TKivFunction;

// One pass over the subtree at node for owner (the compiled expression or the function that owns a
// nested tree); true when it made exactly one rewrite. Nothing below "nooptimize" or "persistentrow"
// is rewritten.
bool OptimizeSubtree(TKivExpression* node, TKivExpression* owner);
// Hangs newNode in oldNode's place with oldNode's token range, texts, display settings and use of
// user variables; a constant takes oldNode's result type. Returns oldNode for the caller to destroy.
TKivExpressionPtr ReplaceSubtree(TKivExpression* oldNode, TKivExpressionPtr newNode);
// A constant (a list constant for a list result) that holds node's current result, under node's
// parent; the node is not changed.
TKivExpressionPtr MakeConstantNode(TKivExpression* node);
// A node of the class of registry row under parent whose parameters are the prepared nodes.
TKivExpressionPtr BuildFunctionAround(int32_t registryRow, TKivExpression* parent,
                                      std::vector<TKivExpressionPtr> prepared);
// True when node is a function node of one of the classes.
bool IsNodeOfClass(const TKivExpression* node, std::initializer_list<std::string_view> classNames);

// Makes this optimizer the one that compiled expressions run.
void InstallKivOptimizer();

}  // namespace DudizezAzevoz
