/*
 * Keeps a bounded run of states with an absolute current index; Push trims both ends, and Clear
 * resets all three fields together.
 */
#include "views/USnapshotHistory.h"

#include "UAssert.h"

namespace DudizezAzevoz {

void TSnapshotHistory::Clear() {
  Entries.clear();
  DroppedCount = 0;
  CurrentIndex = -1;
}

void TSnapshotHistory::Push(std::unique_ptr<TLUSnapShot> snapshot) {
  LU_ASSERT(snapshot);
  const int64_t position = int64_t{CurrentIndex} - DroppedCount;
  if (position >= 0 && position < static_cast<int64_t>(Entries.size()) &&
      !Entries[static_cast<size_t>(position)]->Differs(*snapshot))
    return;
  ++CurrentIndex;
  if (DroppedCount > CurrentIndex) DroppedCount = CurrentIndex;
  // Going back and then somewhere new forgets the states that were ahead.
  const int64_t keep = int64_t{CurrentIndex} - DroppedCount;
  if (keep < static_cast<int64_t>(Entries.size())) Entries.resize(static_cast<size_t>(keep));
  // Makes room before adding: with 31 entries and nothing dropped, the oldest goes, DroppedCount
  // becomes 1 and the new state gets index 1 + 30 = 31.
  if (Entries.size() > MaxEntries - 1) {
    Entries.erase(Entries.begin());
    ++DroppedCount;
  }
  CurrentIndex = static_cast<int32_t>(DroppedCount + static_cast<int64_t>(Entries.size()));
  Entries.push_back(std::move(snapshot));
}

}  // namespace DudizezAzevoz
