#pragma once

// The value of an expression outside any chart: compiled against a table and evaluated once at the
// only node of a level built for the call, for connection strings, queries and the settings of
// items that hold expressions.

#include "ukiv/UKiv.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TDashboardItem;
class TTable;
struct TDependencyCallback;

// Compiles the expression over the table (may be null: then no tables at all) in the item's context
// (may be null) and, when it has no errors, evaluates it once at the one node of a temporary level
// that stands for no record; the level carries the level settings of the item's view when the item
// is a chart item. Compile errors stay in the returned expression, which is then not evaluated;
// evaluation failures propagate. The returned expression is typed at a level that no longer exists:
// a later evaluation types it again at its own level.
std::unique_ptr<TKiv> DetermineTypeOnTemporaryLevel(const TExpressionString& expression, TTable* table,
                                                    TDashboardItem* item, const TFormatSettings* formatSettings,
                                                    const TDependencyCallback* callback,
                                                    TKivEvalFWFlags flags = {});

// The value's standard text under the standard format settings; the empty text when the expression
// has errors.
std::string EvaluateToTextOnTemporaryLevel(const TExpressionString& expression, TTable* table, TDashboardItem* item,
                                           const TDependencyCallback* callback, TKivEvalFWFlags flags = {});

}  // namespace DudizezAzevoz
