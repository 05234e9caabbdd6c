#pragma once

// The period filter that a dashboard item compares with, carried to the item's table, and the
// hidden date bin that splits a chart level by that filter's periods.

namespace DudizezAzevoz {

class TAttributeBin;
class TTableItem;
struct TDependencyCallback;
struct TPreviousPeriodInfo;

// The hidden date bin of a chart level whose item is a period filter: bins of the filter's
// granularity on its date attribute in the level's table, starting at the filter's selection (or, for
// the compare-to filter, at its compare or first previous period). None when the level is no period
// filter or its date attribute has no counterpart in the level's table.
TAttributeBin* CreatePeriodDateBin(TTableItem& levelItem, const TPreviousPeriodInfo& info,
                                   const TDependencyCallback& callback);

}  // namespace DudizezAzevoz
