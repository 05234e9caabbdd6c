#pragma once

#include "processmining/UMineProcessTypes.h"
#include "storage/arrays/UHugePages.h"

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace DudizezAzevoz {

// An allocator whose construction without a value leaves the entry unset: a buffer that a run
// writes in full before it reads it grows without a zeroing pass, which on a first run would also
// fault in every page one pass before the writes do.
template <typename T>
struct TUnsetAllocator {
  using value_type = T;
  TUnsetAllocator() = default;
  template <typename U>
  TUnsetAllocator(const TUnsetAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept { std::allocator<T>().deallocate(p, n); }
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    std::construct_at(p, std::forward<Args>(args)...);
  }
  template <typename U>
  bool operator==(const TUnsetAllocator<U>&) const noexcept {
    return true;
  }
};

// A working list whose entries are written before they are read; resizing it leaves new entries unset.
template <typename T>
using TUnsetVector = std::vector<T, TUnsetAllocator<T>>;

// Room for n entries in a buffer kept between runs, grown on huge pages: the miner reads such
// buffers of millions of entries in case or variation order, where 4 KB pages would cost an address
// translation miss on nearly every read. The entries kept stay.
template <typename T, typename Allocator>
void ReserveKept(std::vector<T, Allocator>& values, std::size_t n) {
  if (values.capacity() >= n) return;
  std::vector<T, Allocator> grown;
  grown.reserve(n);
  AdviseHugePages(grown.data(), grown.capacity() * sizeof(T));
  grown.assign(values.begin(), values.end());
  values.swap(grown);
}

// One included event with the columns that travel with it while a case block or a case is put in
// order.
struct TPackedEvent {
  int32_t Record;
  int32_t Activity;
  int32_t Timestamp;
  // In a case block, the case's place within the block shifted left by 2, the event's flags in the
  // low bits; within one case, where the case is known, the flags alone.
  int32_t CaseAndFlags;
};

// The room an event-log table reads its columns into, kept by the caller between runs: a re-mine
// then finds it paged in, where fresh arrays of millions of entries cost a page fault per page.
struct TEventLogBuffers {
  // Per column in the order case, timestamp, timestamp start, activity, size, event order.
  std::vector<int32_t> Copies[6];
  TValueIndexedVector<double> Numbers[6];
};

// The lists of a released result, handed back by RecycleEventLog: the next run fills them again
// where new ones of millions of entries would cost a page fault per page, and the release their
// unmapping.
struct TRecycledEventLogLists {
  std::vector<int32_t> SortedCases;
  std::vector<int32_t> SortedTimestamps;
  std::vector<int32_t> SortedTimestampStarts;
  std::vector<int32_t> SortedSizes;
  std::vector<int32_t> VariationActivities;
  std::vector<TVariation> Variations;
  std::vector<TCase> AllVariationCases;
};

// The miner's working buffers, kept by the caller between runs (one per event log): a repeated run
// finds its room paged in already, where fresh buffers of millions of entries would cost a page
// fault per page and their unmapping afterwards. Buffers are cleared, never freed; what a run
// returns is kept here only once its owner hands it back.
struct TMinerWorkspace {
  std::vector<int32_t> BlockStart;
  // Room used twice in a run: first, for a table not in case order, per included event in the
  // sorted columns its case's place within the case block shifted left by 2 and its flags in the
  // low bits, 16 bits each; then the variation table, variation number and hash per slot.
  TUnsetVector<uint64_t> SharedRoom;
  // One case block's events while they are put in order by case.
  std::vector<TPackedEvent> Block;
  std::vector<int32_t> BlockCounts;
  std::vector<int32_t> CaseStart;
  // The events, the sort keys and the order of one long case.
  TUnsetVector<TPackedEvent> CaseEvents;
  std::vector<uint64_t> CaseKeys;
  std::vector<int32_t> CaseOrderWithin;
  // The sorted events' activities (in 16 bits where every value index fits them), and whether no
  // selection filter excludes them (only while one may).
  TUnsetVector<int16_t> NarrowActivities;
  TUnsetVector<int32_t> Activities;
  TUnsetVector<uint8_t> Clean;
  // Per case with events, in sorted order: the hash of its activity sequence.
  TUnsetVector<uint64_t> CaseHashes;
  // Per case its variation, and its place in the cases' variation order.
  TUnsetVector<int32_t> CaseVariations;
  std::vector<int32_t> CasePlaces;
  // The variations' keys by falling case count, and each one's place in that order.
  std::vector<int32_t> VariationKeys;
  std::vector<int32_t> VariationRank;
  std::vector<int64_t> CountingStarts;
  // The metrics' end times of one stretch of the walked events, in the walk's order.
  TUnsetVector<double> EndTimes;
  // The mine-process item's input per record: the dashboard filter's marks.
  std::vector<int16_t> Filtered;
  // The event-log table's copies of items that are no attributes, and its numeric values.
  TEventLogBuffers EventLog;
  TRecycledEventLogLists Recycled;
};

}  // namespace DudizezAzevoz
