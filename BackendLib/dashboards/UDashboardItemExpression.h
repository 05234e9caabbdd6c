#pragma once

// The hidden aggregate through which a dashboard item evaluates an expression per node of levels.

#include "uid/UUID.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class TAttributeAggregate;
class TDashboardItemSettings;
class TExpressionString;
struct TDependencyCallback;

// The hidden aggregate that evaluates expression once per node of the levels (attribute UIDs, outermost
// first; level -1 evaluates at the innermost) on the settings' table, else the application's global
// table. withFilters gives its levels the item's active and user filters and, unless
// ignoreSelectionFilters, the application's selection filters (the session may be null when they are
// ignored). Kept as a cacheable temporary item: equal requests share it; its UID is passed to callback.
TAttributeAggregate* CreateDashboardItemExpressionAttribute(
    const TDashboardItemSettings& settings, IModelReader& reader, IModelSession* session,
    const TExpressionString& expression, bool ignoreSelectionFilters, const TDependencyCallback& callback,
    const std::vector<TUID>& levels, int32_t level, bool withFilters);

}  // namespace DudizezAzevoz
