#pragma once

#include "service/URequestUpdate.h"
#include "storage/UGroupedList.h"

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
std::string ChangeToConnectionStringTask(TItemListRequest& request);
std::string CanAddNewDSAttributesTask(TItemListRequest& request);
std::string AddNewDSAttributesTask(TItemListRequest& request);
std::string GetEndUserAttributesInitTask(TItemListRequest& request);
std::string SetEndUserAttributesTask(TItemListRequest& request);
std::string SetAvailabilityTask(TItemListRequest& request);
std::string SetAutoHideAttrsTask(TItemListRequest& request);
std::string HideEmptyAttrsTask(TItemListRequest& request);
std::string SetNotSetAnonToNullTask(TItemListRequest& request);

}  // namespace DudizezAzevoz
