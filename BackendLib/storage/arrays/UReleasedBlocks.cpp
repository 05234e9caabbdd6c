#include "storage/arrays/UReleasedBlocks.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace DudizezAzevoz {

namespace {

constexpr size_t Page = 4096;
// Before each block: its whole size, keeping the block 64-byte aligned.
constexpr size_t Header = 64;

size_t RoundUpToPage(size_t bytes) { return (bytes + Page - 1) & ~(Page - 1); }

// Resident bytes of a page-aligned stretch, from the kernel's page table.
size_t CountResident(uintptr_t begin, size_t bytes) {
  unsigned char pages[4096];
  size_t resident = 0;
  for (size_t done = 0; done < bytes;) {
    const size_t part = std::min(bytes - done, sizeof pages * Page);
    if (mincore(reinterpret_cast<void*>(begin + done), part, pages) != 0) return bytes;
    const size_t count = part / Page;
    for (size_t i = 0; i < count; ++i) resident += (pages[i] & 1u) * Page;
    done += part;
  }
  return resident;
}

// Whether the kernel gives huge pages only to memory advised to take them (the advice then
// decides; otherwise every mapping is treated alike).
bool HugePagesOnlyWhereAdvised() {
  const int file = open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  char text[128];
  const ssize_t got = read(file, text, sizeof text - 1);
  close(file);
  if (got <= 0) return false;
  text[got] = '\0';
  return std::strstr(text, "[madvise]") != nullptr;
}

}  // namespace

TResidentFigures ProcessResidentFigures() {
  TResidentFigures figures;
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) == 0) figures.HighWater = static_cast<size_t>(usage.ru_maxrss) * 1024;
  const int file = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file >= 0) {
    char text[128];
    const ssize_t got = read(file, text, sizeof text - 1);
    close(file);
    if (got > 0) {
      text[got] = '\0';
      unsigned long long total = 0, resident = 0;
      if (std::sscanf(text, "%llu %llu", &total, &resident) == 2)
        figures.Resident = static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
    }
  }
  // Without the kernel's figures every kept page counts as above the mark: fresh blocks then give
  // them all back, as if nothing were kept.
  if (figures.Resident == 0 || figures.HighWater == 0) figures = {1, 0};
  return figures;
}

bool TReleasedBlocks::ReserveLocked() {
  if (FUnusable) return false;
  void* space = mmap(nullptr, FReserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (space == MAP_FAILED) {
    FUnusable = true;
    return false;
  }
  const auto begin = reinterpret_cast<uintptr_t>(space);
  FResetAdvice = HugePagesOnlyWhereAdvised();
  // The same advice as every block's, so that neighbouring blocks' mappings merge.
  if (FResetAdvice) (void)madvise(space, FReserved, MADV_NOHUGEPAGE);
  FRanges[0] = {begin, FReserved, 0};
  FRangeCount = 1;
  FEnd.store(begin + FReserved, std::memory_order_relaxed);
  FBegin.store(begin, std::memory_order_relaxed);
  return true;
}

void* TReleasedBlocks::Take(size_t bytes) {
  if (bytes < FSmallest || bytes > FReserved - Header) return nullptr;
  const size_t need = RoundUpToPage(bytes + Header);
  std::unique_lock<std::mutex> lock(FLock);
  if (FBegin.load(std::memory_order_relaxed) == 0 && !ReserveLocked()) return nullptr;
  // The range that lends the most kept pages by its count, the smallest of those that lend as many.
  size_t best = FRangeCount;
  size_t bestCover = 0;
  for (size_t i = 0; i < FRangeCount; ++i) {
    const TRange& range = FRanges[i];
    if (range.Bytes < need) continue;
    const size_t cover = std::min(need, range.Resident);
    if (best == FRangeCount || cover > bestCover || (cover == bestCover && range.Bytes < FRanges[best].Bytes)) {
      best = i;
      bestCover = cover;
    }
  }
  if (best == FRangeCount) return nullptr;
  // A range's count says how many of its pages are kept, not where: the block's own pages are
  // counted (none lie past the furthest block ever cut).
  const uintptr_t at = FRanges[best].Begin;
  if (bestCover > 0) bestCover = at < FFrontier ? std::min(bestCover, CountResident(at, std::min(need, FFrontier - at))) : 0;
  const size_t fresh = need - bestCover;
  if (fresh > 0 && FFigures.Kept > 0) {
    const TResidentFigures now = FMeter();
    // The fresh bytes of the block taken at the last look count as about to be touched as far as
    // the resident size has not grown since; what is still untouched a look later is room that may
    // never be (a reserve sized for the most), and no longer holds kept pages back.
    const size_t grown = now.Resident > FResidentThen ? now.Resident - FResidentThen : 0;
    const size_t pending = FPendingFresh > grown ? FPendingFresh - grown : 0;
    const size_t projected = now.Resident + pending + fresh;
    // The most the process has had as far as this pool has seen it: a measuring tool may reset the
    // kernel's mark (clear_refs), which would otherwise make kept pages go back for fresh ones.
    if (now.HighWater > 0) FHighWater = std::max({FHighWater, now.HighWater, now.Resident});
    const size_t mark = now.HighWater > 0 ? FHighWater : 0;
    size_t givenBack = 0;
    if (projected > mark) {
      const size_t over = projected - mark;
      for (size_t i = 0; givenBack < over; ++i) {
        // The range with the most kept pages first: the fewest calls give back the most.
        size_t most = FRangeCount;
        for (size_t j = 0; j < FRangeCount; ++j)
          if (j != best && FRanges[j].Resident > 0 && (most == FRangeCount || FRanges[j].Resident > FRanges[most].Resident))
            most = j;
        if (most == FRangeCount) break;
        const size_t before = FRanges[most].Resident;
        GiveBackTail(FRanges[most], over - givenBack);
        givenBack += before - FRanges[most].Resident;
      }
    }
    FPendingFresh = fresh;
    FResidentThen = now.Resident > givenBack ? now.Resident - givenBack : 0;
  }
  TRange& range = FRanges[best];
  const size_t residentBefore = range.Resident;
  range.Begin += need;
  range.Bytes -= need;
  range.Resident = std::min(range.Resident - bestCover, range.Bytes);
  FFigures.Kept -= residentBefore - range.Resident;
  if (range.Bytes == 0) {
    std::memmove(&FRanges[best], &FRanges[best + 1], (FRangeCount - best - 1) * sizeof(TRange));
    --FRangeCount;
  }
  FFrontier = std::max(FFrontier, at + need);
  FFigures.InUse += need;
  FFigures.ReusedBytes += bestCover;
  FFigures.FreshBytes += fresh;
  const bool resetAdvice = FResetAdvice;
  lock.unlock();
  // Where huge pages go only to advised memory, a block cut where an earlier one was advised
  // would fault in 2 MB pages for every touch as if advised itself: it starts unadvised, as a
  // fresh mapping does (pages already there stay as they are), before its size is written.
  if (resetAdvice) (void)madvise(reinterpret_cast<void*>(at), need, MADV_NOHUGEPAGE);
  *reinterpret_cast<size_t*>(at) = need;
  return reinterpret_cast<void*>(at + Header);
}

void TReleasedBlocks::GiveBackTail(TRange& range, size_t bytes) {
  // Pages past the furthest block ever cut were never touched. From there down, resident pages are
  // counted until `bytes` of them are found, and that tail is given back: a range joined to the
  // untouched rest of the space gives back what is asked, not all it holds.
  const uintptr_t end = std::min(range.Begin + range.Bytes, FFrontier);
  uintptr_t cut = end;
  size_t counted = 0;
  unsigned char pages[4096];
  while (cut > range.Begin && counted < bytes) {
    const size_t part = std::min(static_cast<size_t>(cut - range.Begin), sizeof pages * Page);
    const uintptr_t from = cut - part;
    if (mincore(reinterpret_cast<void*>(from), part, pages) != 0) {
      cut = range.Begin;
      break;
    }
    size_t page = part / Page;
    while (page > 0 && counted < bytes) {
      --page;
      counted += (pages[page] & 1u) * Page;
    }
    cut = from + page * Page;
  }
  if (end > cut) (void)madvise(reinterpret_cast<void*>(cut), end - cut, MADV_DONTNEED);
  const size_t given = cut == range.Begin ? range.Resident : std::min(counted, range.Resident);
  FFigures.Kept -= given;
  FFigures.GivenBackBytes += given;
  range.Resident -= given;
}

void TReleasedBlocks::Give(void* block) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(block) - Header;
  const size_t bytes = *reinterpret_cast<const size_t*>(at);
  const size_t resident = CountResident(at, bytes);
  // The pages stay, but the system may take them back when it runs short of memory before a block
  // reuses them (a block's bytes are undefined until written, so a page taken back costs only the
  // fault of a fresh one): keeping released memory never starves the machine.
  if (resident > 0) (void)madvise(reinterpret_cast<void*>(at), bytes, MADV_FREE);
  std::lock_guard<std::mutex> lock(FLock);
  FFigures.InUse -= bytes;
  // Fresh pages of the block never touched will not be.
  FPendingFresh -= std::min(FPendingFresh, bytes - resident);
  InsertLocked({at, bytes, resident});
}

void TReleasedBlocks::InsertLocked(TRange range) {
  TRange* const end = FRanges + FRangeCount;
  const size_t next = static_cast<size_t>(
      std::lower_bound(FRanges + 0, end, range.Begin, [](const TRange& r, uintptr_t begin) { return r.Begin < begin; }) - FRanges);
  const bool joinsPrevious = next > 0 && FRanges[next - 1].Begin + FRanges[next - 1].Bytes == range.Begin;
  const bool joinsNext = next < FRangeCount && range.Begin + range.Bytes == FRanges[next].Begin;
  FFigures.Kept += range.Resident;
  if (joinsPrevious) {
    TRange& previous = FRanges[next - 1];
    previous.Bytes += range.Bytes;
    previous.Resident += range.Resident;
    if (joinsNext) {
      previous.Bytes += FRanges[next].Bytes;
      previous.Resident += FRanges[next].Resident;
      std::memmove(&FRanges[next], &FRanges[next + 1], (FRangeCount - next - 1) * sizeof(TRange));
      --FRangeCount;
    }
    return;
  }
  if (joinsNext) {
    FRanges[next].Begin = range.Begin;
    FRanges[next].Bytes += range.Bytes;
    FRanges[next].Resident += range.Resident;
    return;
  }
  if (FRangeCount == MaxRanges) {
    // No room to remember it: its pages go back and its address space stays unused.
    (void)madvise(reinterpret_cast<void*>(range.Begin), range.Bytes, MADV_DONTNEED);
    FFigures.Kept -= range.Resident;
    FFigures.GivenBackBytes += range.Resident;
    return;
  }
  std::memmove(&FRanges[next + 1], &FRanges[next], (FRangeCount - next) * sizeof(TRange));
  FRanges[next] = range;
  ++FRangeCount;
}

TReleasedBlocks::TFigures TReleasedBlocks::Figures() const {
  std::lock_guard<std::mutex> lock(FLock);
  return FFigures;
}

void TReleasedBlocks::Unmap() {
  std::lock_guard<std::mutex> lock(FLock);
  const uintptr_t begin = FBegin.load(std::memory_order_relaxed);
  if (begin == 0) return;
  (void)munmap(reinterpret_cast<void*>(begin), FReserved);
  FBegin.store(0, std::memory_order_relaxed);
  FEnd.store(0, std::memory_order_relaxed);
  FRangeCount = 0;
  FPendingFresh = 0;
  FResidentThen = 0;
  FHighWater = 0;
  FFrontier = 0;
  FFigures = {};
}

namespace {

// Never destroyed: blocks are released until the very end of the process.
union TProcessBlocks {
  // A terabyte of address space; blocks from a megabyte up (smaller ones the C library reuses well).
  constexpr TProcessBlocks() : Blocks(size_t{1} << 40, size_t{1} << 20, &ProcessResidentFigures) {}
  ~TProcessBlocks() {}
  TReleasedBlocks Blocks;
};
constinit TProcessBlocks GProcessBlocks;

}  // namespace

TReleasedBlocks& ProcessBlocks() { return GProcessBlocks.Blocks; }

// The sanitizers bring their own operator new, which finds misuse of blocks: under them every
// block comes from the C library.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool UseProcessBlocks = false;
#else
constexpr bool UseProcessBlocks = true;
#endif

void* AllocateBlockOrNull(size_t bytes) noexcept {
  if (UseProcessBlocks)
    if (void* block = ProcessBlocks().Take(bytes)) return block;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* AllocateBlock(size_t bytes) {
  for (;;) {
    if (void* block = AllocateBlockOrNull(bytes)) return block;
    std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void ReleaseBlock(void* block) noexcept {
  if (block == nullptr) return;
  TReleasedBlocks& blocks = ProcessBlocks();
  if (UseProcessBlocks && blocks.Owns(block))
    blocks.Give(block);
  else
    std::free(block);
}

}  // namespace DudizezAzevoz

