#pragma once

// For the renderers' own sources only: the model's four roles of a render object together, for the
// calls that hand all of them on (a view's trees, the item settings' filter search). The renderers'
// headers ask one role at a time.

#include "model/UModelRoles.h"

namespace DudizezAzevoz {

class TRenderDashboardItem;

// The roles of the model the render's table belongs to; all null without a table.
TModelRoles ModelRolesOf(const TRenderDashboardItem& render);

}  // namespace DudizezAzevoz
