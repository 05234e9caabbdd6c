#include "storage/arrays/UPrefaultPages.h"

#include <sys/mman.h>

#include <algorithm>
#include <limits>
#include <system_error>

namespace DudizezAzevoz {

namespace {

// One huge page a step; the window keeps a block that turns out shorter than its room (a damaged
// count, an estimate of text bytes) from keeping much more memory than it fills, since the pages
// faulted in stay with the block. The thread populates far faster than a filler fills.
constexpr size_t StepBytes = size_t{2} << 20;
constexpr size_t WindowBytes = size_t{8} << 20;
// Smaller blocks fault in quickly enough on the filler's own path.
constexpr size_t MinPrefaultedBytes = size_t{16} << 20;
constexpr uintptr_t PageBytes = 4096;

}  // namespace

TPagePrefaulter::TPagePrefaulter(void* block, size_t bytes) : FBlock(static_cast<uint8_t*>(block)), FBytes(bytes) {
#ifdef MADV_POPULATE_WRITE
  if (bytes < MinPrefaultedBytes) return;
  try {
    FThread = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    // Without a thread the filler faults the pages in itself, as it would without this class.
  }
#endif
}

TPagePrefaulter::~TPagePrefaulter() { Stop(); }

void TPagePrefaulter::Reached(size_t bytes) {
  const auto steps = static_cast<uint32_t>(std::min<size_t>(bytes / StepBytes, std::numeric_limits<uint32_t>::max() - 1));
  if (steps <= FReachedSeen) return;
  FReachedSeen = steps;
  FReachedSteps.store(steps);
  FReachedSteps.notify_one();
}

void TPagePrefaulter::Stop() {
  if (!FThread.joinable()) return;
  FStopping.store(true);
  FReachedSteps.store(std::numeric_limits<uint32_t>::max());
  FReachedSteps.notify_one();
  FThread.join();
}

void TPagePrefaulter::Run() {
#ifdef MADV_POPULATE_WRITE
  const auto start = reinterpret_cast<uintptr_t>(FBlock);
  const uintptr_t end = (start + FBytes) & ~(PageBytes - 1);
  uintptr_t at = (start + PageBytes - 1) & ~(PageBytes - 1);
  while (at < end && !FStopping.load()) {
    const uint32_t reached = FReachedSteps.load();
    if (at - start >= size_t{reached} * StepBytes + WindowBytes) {
      FReachedSteps.wait(reached);
      continue;
    }
    // Steps end on huge-page bounds, so that each populates whole huge pages.
    const uintptr_t next = std::min(end, (at + StepBytes) & ~(uintptr_t{StepBytes} - 1));
    if (madvise(reinterpret_cast<void*>(at), next - at, MADV_POPULATE_WRITE) != 0) return;
    at = next;
  }
#endif
}

}  // namespace DudizezAzevoz
