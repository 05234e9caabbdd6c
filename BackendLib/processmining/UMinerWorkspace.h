#pragma once

#include "processmining/UMineProcessTypes.h"
#include "storage/arrays/UHugePages.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// Room for n entries in a buffer kept between runs, grown on huge pages: the miner reads such
// buffers of millions of entries in case or variation order, where 4 KB pages would cost an address
// translation miss on nearly every read. The entries kept stay.
template <typename T>
void ReserveKept(std::vector<T>& values, std::size_t n) {
  if (values.capacity() >= n) return;
  std::vector<T> grown;
  grown.reserve(n);
  AdviseHugePages(grown.data(), grown.capacity() * sizeof(T));
  grown.assign(values.begin(), values.end());
  values.swap(grown);
}

// One included event with the columns that travel with it through the sort.
struct TPackedEvent {
  int32_t Record;
  int32_t Activity;
  int32_t Timestamp;
  // The case value index shifted left by 2, the event's flags in the low bits.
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
  // The variations in order of their first case, before their sort.
  std::vector<TVariation> FirstCaseVariations;
};

// The miner's working buffers, kept by the caller between runs (one per event log): a repeated run
// finds its room paged in already, where fresh buffers of millions of entries would cost a page
// fault per page and their unmapping afterwards. Buffers are cleared, never freed; what a run
// returns is kept here only once its owner hands it back.
struct TMinerWorkspace {
  // Per record: whether it is included, and its flags.
  std::vector<uint8_t> State;
  std::vector<int32_t> BlockStart;
  // The included events; a read in case order keeps room for every record.
  std::vector<TPackedEvent> Events;
  std::vector<TPackedEvent> Block;
  std::vector<int32_t> BlockCounts;
  std::vector<int32_t> CaseStart;
  // The sort keys and the order of one long case's events.
  std::vector<uint64_t> CaseKeys;
  std::vector<int32_t> CaseOrderWithin;
  // The sorted events' activities and whether no selection filter excludes them.
  std::vector<int32_t> Activities;
  std::vector<uint8_t> Clean;
  // Per case with events, in sorted order: its case value index, where its events start and the
  // hash of its activity sequence.
  std::vector<int32_t> CaseIds;
  std::vector<int32_t> CaseFirstEvent;
  std::vector<uint64_t> CaseHashes;
  // The variation table: variation number and hash per slot.
  std::vector<uint64_t> VariationSlots;
  std::vector<TCase> Cases;
  std::vector<int32_t> CaseVariations;
  std::vector<int32_t> CaseOrder;
  // The variations' keys by falling case count, their order and each one's place in it.
  std::vector<int32_t> VariationKeys;
  std::vector<int32_t> VariationOrder;
  std::vector<int32_t> VariationRank;
  std::vector<int64_t> CountingStarts;
  // The metrics' end times of the walked events, in the walk's order.
  std::vector<double> EndTimes;
  // The mine-process item's input per record: the dashboard filter's marks.
  std::vector<int16_t> Filtered;
  // The event-log table's copies of items that are no attributes, and its numeric values.
  TEventLogBuffers EventLog;
  TRecycledEventLogLists Recycled;
};

}  // namespace DudizezAzevoz
