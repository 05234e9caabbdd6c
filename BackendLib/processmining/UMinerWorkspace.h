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
  std::vector<int64_t> CountingStarts;
  // The metrics' end times of the sorted events.
  std::vector<double> EndTimes;
  // The mine-process item's inputs per record: the dashboard filter's marks and the records item's
  // selection and selection-filter bytes.
  std::vector<int16_t> Filtered;
  std::vector<uint8_t> Selected;
  std::vector<uint8_t> SelectionFiltered;
};

}  // namespace DudizezAzevoz
