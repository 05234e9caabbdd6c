#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace DudizezAzevoz {

// The process's resident memory now and the most it has had, in bytes.
struct TResidentFigures {
  size_t Resident = 0;
  size_t HighWater = 0;
};
using TResidentMeter = TResidentFigures (*)();
// The kernel's figures for this process.
TResidentFigures ProcessResidentFigures();

// Large blocks cut from one reserved stretch of address space, whose released blocks keep their
// pages: the next large block is cut where released pages lie, so that the arrays of a load, a
// mine or a tree build take pages earlier work faulted in instead of fresh ones the kernel must
// hand out and zero. Kept pages never raise the process's high-water mark: before a block needs
// fresh pages that would lift the process above the most it has had, kept pages are given back
// until it fits (as much as giving back every released block at once would have left).
// Not copyable; its destructor leaves the address space mapped (the process's own instance is
// never destroyed, as blocks are released until the very end); Unmap gives it back.
class TReleasedBlocks {
 public:
  struct TFigures {
    size_t InUse = 0;       // bytes of the blocks taken and not released
    size_t Kept = 0;        // resident bytes of released blocks
    size_t ReusedBytes = 0; // bytes of taken blocks that lay on kept pages
    size_t FreshBytes = 0;  // bytes of taken blocks that lay on no kept page
    size_t GivenBackBytes = 0;
  };

  // Blocks of `smallest` bytes and more, from `reserved` bytes of address space taken on the
  // first block (pages never touched cost nothing).
  constexpr TReleasedBlocks(size_t reserved, size_t smallest, TResidentMeter meter)
      : FReserved(reserved), FSmallest(smallest), FMeter(meter) {}
  TReleasedBlocks(const TReleasedBlocks&) = delete;
  TReleasedBlocks& operator=(const TReleasedBlocks&) = delete;

  // A block of at least `bytes`, 64-byte aligned; nullptr when `bytes` is below the smallest or
  // the address space is used up, for the caller to take the block elsewhere.
  void* Take(size_t bytes);
  // Whether `block` came from Take; cheap enough for every release of the process.
  bool Owns(const void* block) const {
    const auto at = reinterpret_cast<uintptr_t>(block);
    return at >= FBegin.load(std::memory_order_relaxed) && at < FEnd.load(std::memory_order_relaxed);
  }
  // Releases a block of Take; its pages stay.
  void Give(void* block);
  TFigures Figures() const;
  // Gives the address space back; no block may be in use.
  void Unmap();

 private:
  struct TRange {
    uintptr_t Begin;
    size_t Bytes;
    size_t Resident;  // at most this many bytes of the range are resident
  };
  static constexpr size_t MaxRanges = 4096;

  bool ReserveLocked();
  void InsertLocked(TRange range);
  size_t GiveBackLocked(size_t bytes);
  void GiveBackTail(TRange& range, size_t bytes);

  size_t FReserved;
  size_t FSmallest;
  TResidentMeter FMeter;
  std::atomic<uintptr_t> FBegin{0};
  std::atomic<uintptr_t> FEnd{0};
  bool FUnusable = false;
  // Whether each block's huge-page advice is reset when it is cut.
  bool FResetAdvice = false;
  mutable std::mutex FLock;
  // Free ranges in address order, neighbours joined.
  TRange FRanges[MaxRanges] = {};
  size_t FRangeCount = 0;
  // The end of the furthest block ever cut: no page beyond it was touched.
  uintptr_t FFrontier = 0;
  // Fresh bytes of the block taken at the last look, perhaps not touched yet, and the resident
  // size they were counted from.
  size_t FPendingFresh = 0;
  size_t FResidentThen = 0;
  // The highest of the process's marks read so far.
  size_t FHighWater = 0;
  TFigures FFigures;
};

// The process's instance; operator new takes its large blocks from it.
TReleasedBlocks& ProcessBlocks();

// The work of the program's operator new and delete, for a program that replaces them again.
void* AllocateBlock(size_t bytes);  // or the new handler's work, or std::bad_alloc
void* AllocateBlockOrNull(size_t bytes) noexcept;
void ReleaseBlock(void* block) noexcept;

}  // namespace DudizezAzevoz
