#pragma once

#include "model/UMergeTypes.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMergeConflict;
struct Nodes;

// The three-way merge of a settings element of a dashboard item or view: the active filters as a set
// (an order change on either side is no conflict), every other child by the generic merge; the keys
// given are left to the caller as well. The path leads from the element that the parent conflict
// resolves into to the settings element, so that resolving a conflict finds the setting there.
void ThreewayMergeDashboardItemSettings(Nodes& nodes, TMergeConflict& parent, const TMergeIgnoredKeys& keys,
                                        std::vector<std::string> path = {});

}  // namespace DudizezAzevoz
