#include "views/USnapshotHistory.h"

namespace DudizezAzevoz {

void TSnapshotHistory::Clear() {
  Entries.clear();
  DroppedCount = 0;
  CurrentIndex = -1;
}

}  // namespace DudizezAzevoz
