#include "model/USnapshotErrors.h"

#include "json/UJSONBuilder.h"

namespace DudizezAzevoz {

void TSnapshotErrors::WriteJSON(TJSONObject& json) const { (void)json; }

}  // namespace DudizezAzevoz
