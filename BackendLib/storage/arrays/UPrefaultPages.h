#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

namespace DudizezAzevoz {

// Faults in the pages of a block that is filled from its start, on a thread of its own and at most
// a window ahead of the filling, so that the kernel zeroes the fresh pages beside the filler instead
// of on its path. Populating never changes the bytes, so the filler may write the same pages
// meanwhile; where the system cannot populate, nothing happens. The block must stay allocated until
// Stop or the destructor.
class TPagePrefaulter {
 public:
  TPagePrefaulter() = default;
  TPagePrefaulter(void* block, size_t bytes);
  ~TPagePrefaulter();
  TPagePrefaulter(const TPagePrefaulter&) = delete;
  TPagePrefaulter& operator=(const TPagePrefaulter&) = delete;

  // The filler is about to write the first bytes of the block: the thread may run to a window beyond.
  // Less than reported before changes nothing (a ring's producer wraps around).
  void Reached(size_t bytes);
  // Ends the thread and waits for it; later calls do nothing.
  void Stop();

 private:
  void Run();

  uint8_t* FBlock = nullptr;
  size_t FBytes = 0;
  uint32_t FReachedSeen = 0;
  std::atomic<uint32_t> FReachedSteps{0};
  std::atomic<bool> FStopping{false};
  std::thread FThread;
};

}  // namespace DudizezAzevoz
