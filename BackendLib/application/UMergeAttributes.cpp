/*
 * Refuses MergeAttributes with an exception before looking at the selected items, the parameters
 * or the update set.
 */
#include "application/UApplication.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

std::string TApplication::MergeAttributes(std::vector<TSmallGroupedListItem>, const TRequestParameters&,
                                          TRequestUpdateSet&) {
  throw lu::exception("The task MergeAttributes is not available yet.");
}

}  // namespace DudizezAzevoz
