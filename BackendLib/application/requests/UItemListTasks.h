#pragma once

#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"
#include "uid/UUID.h"

#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TApplication;

// One request on the designer's table and attribute tree as its tasks see it: the selected items
// ("items") and the single item ("item"; empty when the request has none).
struct TItemListRequest {
  TApplication& Application;
  const TRequestParameters& Params;
  TRequestUpdateSet& Updates;
  const std::vector<TSmallGroupedListItem>& Items;
  const TSmallGroupedListItem& Item;
};

// The item-list tasks on tables, their data sources, availability and end-user attribute lists; each
// answers its reply text.
//
// Old data-source tables among the selected tables become connection-string tables with the same
// identity, tree node and attributes; other tables, and sources without a connection-string form,
// stay as they are. ruSettings only when a table changed. Answers "".
std::string ChangeToConnectionStringTask(TItemListRequest& request);
// "tableids": the first of these tables with data-source columns that no attribute reads yet answers
// {"result": true, "attrs": the names, sorted}; none gives {"result": false}. A UID naming no table
// fails with "Object is nullptr".
std::string CanAddNewDSAttributesTask(TItemListRequest& request);
// "tableids": each data-set table loads its data again and gains an attribute per new column; UIDs
// naming no table are passed over. Answers "".
std::string AddNewDSAttributesTask(TItemListRequest& request);
// The table of "item": {"AllValues": the end-user description of every ordinary, not hidden item that
// is no filter and no action, by UID; "SelectedValues": the table's end-user attribute list, less the
// entries naming no attribute of the table or the broken reference, each of which is logged}. The stored
// list is not changed. "" when "item" is no table.
std::string GetEndUserAttributesInitTask(TItemListRequest& request);
// The table of "item" takes the UIDs of "data" (a JSON array) as its end-user attribute list, in order.
// "item" naming no table fails with "Object is nullptr", before anything changes.
std::string SetEndUserAttributesTask(TItemListRequest& request);
// "availability": "hidden", "private", anything else public, for every selected table item.
std::string SetAvailabilityTask(TItemListRequest& request);
// "value": the join path that each selected sub-table node stands for hides the join attributes made
// later for new attributes, or stops doing so. A node found in a table that is no join fails with
// "Cast failed" before anything changes; a path the join does not know is passed over.
std::string SetAutoHideAttrsTask(TItemListRequest& request);
// Hides, in every selected table, the ordinary items without values and the text items whose one value
// is the empty text.
std::string HideEmptyAttrsTask(TItemListRequest& request);
// In every selected table, the ordinary data-source attributes without an anonymisation kind get NULL.
std::string SetNotSetAnonToNullTask(TItemListRequest& request);

// The creating tasks "newgroup", "newfilters", "newaction", "newattribute", "newtablegroup" and
// "newtable"; each answers its reply text. Malformed input fails before anything is created.
std::string NewGroupTask(TItemListRequest& request);
std::string NewFiltersTask(TItemListRequest& request);
std::string NewActionTask(TItemListRequest& request);
std::string NewAttributeTask(TItemListRequest& request);
std::string NewTableGroupTask(TItemListRequest& request);
std::string NewTableTask(TItemListRequest& request);

}  // namespace DudizezAzevoz
