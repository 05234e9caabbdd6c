/*
 * Writes the errors of a restore as JSON in two lists drawn from the same errors in their order:
 * messages for the designer, and lost filters with their values for the end user.
 */
#include "model/USnapshotErrors.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"

namespace DudizezAzevoz {

namespace {

// The errors whose filter the end user loses, with the values they had chosen.
bool NamesAFilter(TFavoriteErrorType type) {
  return type == fetAttrbuteMissing || type == fetFilterValueMissing || type == fetControlError ||
         type == fetFilterOnMissingDashboard;
}

}  // namespace

void TSnapshotErrors::WriteJSON(TJSONObject& json) const {
  // Without errors json gets no key at all; Errors.front() below needs at least one.
  if (Errors.empty()) return;
  for (const TSnapshotUIDError& error : Errors)
    LU_ASSERT(error.FValues.empty() || !error.FUserDisplayableValues.empty());
  json.Add("errorType", Errors.front().type.ToInt());
  json.Add("dashboardPath", dashboardPath);
  TJSONArray details;
  // An error of this type appears only among the filters below; every other type gives a designer
  // message.
  for (const TSnapshotUIDError& error : Errors)
    if (error.type != fetFilterOnMissingDashboard) details.Add(error.Message);
  json.AddArray("designerDetails", details);
  TJSONArray filters;
  for (const TSnapshotUIDError& error : Errors) {
    if (!NamesAFilter(error.type)) continue;
    TJSONObject filter;
    filter.Add("name", error.DisplayName);
    filter.Add("values", error.FUserDisplayableValues);
    filters.AddObject(filter);
  }
  json.AddArray("filters", filters);
}

}  // namespace DudizezAzevoz
