#pragma once

#include "application/document/USerializationVisitors.h"
#include "model/UDependencyCallback.h"
#include "uid/UUID.h"

#include <vector>

namespace DudizezAzevoz {

class TDashboard;
class TMultiDataSet;
class TTableItem;

// Appends to result the filter controls of the dashboard that currently restrict or colour what the
// item shows, in the order of the dashboard's filter list, each once. item is the item or the part of
// it whose references count; it is consumed. A control counts when the item's serialised form reaches
// it, or when it colours its values by the attribute colorAttributeUID names (may be empty); it is
// listed while visible and selecting something other than "<All>", or while it colours. A colouring
// filter that shows a view's colour attribute is listed as that attribute. Controls linked to a listed
// one are not listed again. No control is changed.
void GetFiltersAffectingItem(std::vector<TTableItem*>& result, const TDashboard& dashboard, ISerialize item,
                             TMultiDataSet& dataSet, const TUID& colorAttributeUID, bool includeFilters,
                             bool includeColors, const TDependencyCallback& deps);

}  // namespace DudizezAzevoz
