#pragma once

// The expression attributes that a table gets from the application around it: the filter attribute
// that follows the application's filter controls, attributes set by name or UID, and the root filters
// of views.

#include "uid/UUID.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttributeExpression;
class TExpressionString;
class TJoinGraph;
class TTable;
class TTableItemControl;

// The application's filter controls that reach the table through joins, in the order of the
// application's filter list, then the end user's own filters in their order; UIDs that name no
// control are passed over.
std::vector<TTableItemControl*> GetFilteringControls(TTable& table);
// The same over a join graph of the data set that the caller made once for all its tables.
std::vector<TTableItemControl*> GetFilteringControls(TTable& table, const TJoinGraph& graph);
// Creates, updates or (for an empty text) removes the table's expression attribute of the UID and
// returns it, or none when it was removed or not made. With a UID the attribute is found by that
// UID only, so that an attribute of the same name is never taken over; without one, by the name.
// A UID of an attribute of another kind is the assertion "this uid already exists, but it is not
// an expression." (an empty text leaves such an attribute alone).
TAttributeExpression* SetTableAttribute(TTable& table, const std::string& name, const TExpressionString& expression,
                                        const TUID& uid, bool isPublic);
// The table's generated attribute "LU_FilterAttr" (UID TTable::FilterAttributeUID), true for the
// records that a filtering control filters out. Made on demand: when it is missing every table of
// the application gets its own again.
TAttributeExpression* FilterAttribute(TTable& table);
// Sets the table's filter attribute to the expression of its filtering controls (over the given join
// graph, else one made for this call).
void UpdateFilterAttribute(TTable& table, const TJoinGraph* graph = nullptr);
// The root filter of a view as the table's cacheable temporary expression attribute.
TAttributeExpression* AddViewFilterExpression(TTable& table, const TExpressionString& filter);

}  // namespace DudizezAzevoz
