/*
 * Refuses every item list request with an exception, whatever its parameters hold.
 */
#include "application/UApplication.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

std::string TApplication::HandleItemListRequest(const TRequestParameters&, TRequestUpdateSet&) {
  throw lu::exception("The store attrlist is not available yet.");
}

}  // namespace DudizezAzevoz
