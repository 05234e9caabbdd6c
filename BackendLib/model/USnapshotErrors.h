#pragma once

// What a restore of a dashboard state could not put back, in the order it was met, and its JSON for the
// viewer.

#include <string>
#include <vector>

#include "model/USnapshotUIDError.h"

namespace DudizezAzevoz {

class TJSONObject;

struct TSnapshotErrors {
  std::vector<TSnapshotUIDError> Errors;
  // The restored snapshot's dashboard path, which the viewer names in its message.
  std::string dashboardPath;

  bool empty() const { return Errors.empty(); }
  // Nothing for no errors; otherwise the first error's type, the path, the designer's explanations and
  // the filters the end user loses with their values.
  void WriteJSON(TJSONObject& json) const;
};

}  // namespace DudizezAzevoz
