#pragma once

#include "model/UMergeTypes.h"

namespace DudizezAzevoz {

class TMergeConflict;
struct Nodes;

// The three-way merge of a settings element of a dashboard item or view: the active filters as a set
// (an order change on either side is no conflict), every other child by the generic merge; the keys
// given are left to the caller as well.
void ThreewayMergeDashboardItemSettings(Nodes& nodes, TMergeConflict& parent, const TMergeIgnoredKeys& keys);

}  // namespace DudizezAzevoz
