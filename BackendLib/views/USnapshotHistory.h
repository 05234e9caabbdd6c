#pragma once

// The back/forward history of dashboard states: at most MaxEntries, the oldest dropped first.

#include "views/ULUSnapShot.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class TSnapshotHistory {
 public:
  static constexpr size_t MaxEntries = 31;

  // The states kept, oldest first.
  std::vector<std::unique_ptr<TLUSnapShot>> Entries;
  // How many states were dropped from the front.
  int64_t DroppedCount = 0;
  // The absolute index (dropped count plus position) of the current state; -1 when empty.
  int32_t CurrentIndex = -1;

  // Destroys every state: the history is as new.
  void Clear();
  // Makes the state the current one after the current one, forgetting those that were ahead of it; a
  // state equal to the current one changes nothing.
  void Push(std::unique_ptr<TLUSnapShot> snapshot);
};

}  // namespace DudizezAzevoz
