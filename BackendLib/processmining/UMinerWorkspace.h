#pragma once

#include "processmining/UMineProcessTypes.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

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

// The miner's working buffers, kept by the caller between runs (one per event log): a repeated run
// finds its room paged in already, where fresh buffers of millions of entries would cost a page
// fault per page and their unmapping afterwards. Buffers are cleared, never freed; what a run
// returns is never kept here.
struct TMinerWorkspace {
  // Per record: whether it is included, and its flags.
  std::vector<uint8_t> State;
  std::vector<int32_t> BlockStart;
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
  // The metrics' end times of the sorted events.
  std::vector<double> EndTimes;
  // The mine-process item's input per record: the dashboard filter's marks.
  std::vector<int16_t> Filtered;
  // The event-log table's copies of items that are no attributes, and its numeric values.
  TEventLogBuffers EventLog;
};

}  // namespace DudizezAzevoz
