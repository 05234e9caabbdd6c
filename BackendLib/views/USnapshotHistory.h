#pragma once

// The back/forward history of dashboard states. Pushing states belongs with capturing them, which is
// not built yet.

#include "views/ULUSnapShot.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TSnapshotHistory {
 public:
  // The states kept, oldest first.
  std::vector<std::unique_ptr<TLUSnapShot>> Entries;
  // How many states were dropped from the front.
  int64_t DroppedCount = 0;
  // The absolute index (dropped count plus position) of the current state; -1 when empty.
  int32_t CurrentIndex = -1;

  // Destroys every state: the history is as new.
  void Clear();
};

}  // namespace DudizezAzevoz
