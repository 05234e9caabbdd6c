#pragma once

// The value of an expression outside any chart: compiled against a table and evaluated once at the
// only node of a level built for the call, for connection strings, queries and the settings of
// items that hold expressions.

#include "model/UDashboardItemOrSettings.h"
#include "ukiv/UKiv.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TTable;
class TViewSettings;
struct TDependencyCallback;

// Where an expression stands on a temporary level: the dashboard context it compiles in and the level
// settings of the chart an item shows; none for an expression outside any item, and no level settings
// for an item that shows no chart. TemporaryLevelPlaceOf (dashboards/UDashboardItemView.h) gives an
// item's.
struct TTemporaryLevelPlace {
  TDashboardItemOrSettings Context;
  TViewSettings* LevelSettings = nullptr;

  TTemporaryLevelPlace(std::nullptr_t = nullptr) {}
  TTemporaryLevelPlace(TDashboardItemOrSettings context, TViewSettings* levelSettings)
      : Context(std::move(context)), LevelSettings(levelSettings) {}
};

// Compiles the expression over the table (may be null: then no tables at all) in the place's context
// and, when it has no errors, evaluates it once at the one node of a temporary level that stands for
// no record; the level carries the place's level settings. Compile errors stay in the returned expression, which is then not evaluated;
// evaluation failures propagate. The returned expression is typed at a level that no longer exists:
// a later evaluation types it again at its own level.
std::unique_ptr<TKiv> DetermineTypeOnTemporaryLevel(const TExpressionString& expression, TTable* table,
                                                    const TTemporaryLevelPlace& place,
                                                    const TFormatSettings* formatSettings,
                                                    const TDependencyCallback* callback,
                                                    TKivEvalFWFlags flags = {});

// The value's standard text under the standard format settings; the empty text when the expression
// has errors.
std::string EvaluateToTextOnTemporaryLevel(const TExpressionString& expression, TTable* table,
                                           const TTemporaryLevelPlace& place, const TDependencyCallback* callback,
                                           TKivEvalFWFlags flags = {});

}  // namespace DudizezAzevoz
