#pragma once

#include "lu/enums.h"
#include "processmining/UMineProcessTypes.h"
#include "storage/arrays/UArrayOfValueIndexPacked.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace DudizezAzevoz {

struct TMinerWorkspace;

LU_ENUM(TPGraphShowAB, pgabShowBoth, pgabShowA, pgabShowB)
LU_ENUM(TPGraphSliderTypes, pgstDetail, pgstEdgeActivity)

// An attribute of the event log as the miner reads it: its value index for every record, from a
// flat array or, without one, read in place from the attribute's packed store; Exists is false for
// an optional attribute that is not configured.
struct TEventLogColumn {
  std::span<const int32_t> ValueIndexes;
  int32_t UniqueValueCount = 0;
  bool Exists = false;
  // Used when set, instead of ValueIndexes; of one value index per record.
  const TArrayOfValueIndexPacked* Packed = nullptr;

  std::size_t RecordCount() const { return Packed ? static_cast<std::size_t>(Packed->Length()) : ValueIndexes.size(); }
  int32_t At(int32_t record) const {
    return Packed ? Packed->Get(record) : ValueIndexes[static_cast<std::size_t>(record)];
  }
  // The value indexes of the count records from start on: in the flat array itself, or unpacked
  // into buffer (room for count).
  const int32_t* Stretch(int32_t start, int32_t count, int32_t* buffer) const {
    if (!Packed) return ValueIndexes.data() + start;
    Packed->GetRun(start, count, buffer);
    return buffer;
  }
};

// The attributes of an event-log table, one value index per record each; TimestampStart, Size and
// EventOrder may be absent (an empty column). The timestamp's value indexes follow time order.
struct TEventLogColumns {
  int32_t RecordCount = 0;
  TEventLogColumn CaseId;
  TEventLogColumn Timestamp;
  TEventLogColumn TimestampStart;
  TEventLogColumn Activity;
  TEventLogColumn Size;
  TEventLogColumn EventOrder;
};

// The highlight and compare-set attributes, as their numeric value per record; an absent one is an
// empty span. A record belongs to a set when its value is not 0 (NaN belongs).
struct TCaseSetAttributes {
  std::span<const double> HighlightReferenceAttr;
  std::span<const double> ProcessAAttr;
  std::span<const double> ProcessBAttr;

  bool IsHighlightReference(int32_t record) const;
  bool IsProcessA(int32_t record) const;
  bool IsProcessB(int32_t record) const;
};

// The dashboard's records item as the event log reads it, one byte per record each: whether the
// record passes the selection test, and its raw selection-filtered value (non-zero: excluded by a
// selection filter, before any re-admission). An empty list stands for every record selected, or
// for none excluded by a selection filter.
struct TEventLogSelection {
  std::span<const uint8_t> Selected;
  std::span<const uint8_t> SelectionFiltered;
};

struct TMineEventLogOptions {
  bool IsHighlight = false;
  bool IsCompareRef = false;
  bool IsCompare = false;
  TPGraphShowAB ShowAB = pgabShowBoth;
  int32_t ActivityFreqPercentage = 100;
  TPGraphSliderTypes SliderType = pgstDetail;
};

// Turns the records of a table into an event log: sorted by case, timestamp, timestamp start, event
// order and record; filtered by the dashboard's filters (filtered[r] non-zero), the selection and the
// colour mode; runs of one activity collapsed without a records item; grouped into variations; the
// activities counted and the activity slider applied; the cases marked with their sets. Every
// ordering is stable, ties in index order. Records with a special case or timestamp value index are
// skipped. A workspace kept by the caller between runs saves the working buffers' allocation; without
// one the run makes its own.
TMinedEventLog MineEventLog(const TEventLogColumns& columns, const TCaseSetAttributes& caseSetAttributes,
                            std::span<const int16_t> filtered, const TEventLogSelection* recordsItem,
                            const TMineEventLogOptions& options, TMinerWorkspace* workspace = nullptr);

// Hands the lists of a result that is being released to the workspace of the next run, which fills
// them again instead of new room. Lists that are mapped or shared stay where they are; the result
// keeps only its other members.
void RecycleEventLog(TMinedEventLog& eventLog, TMinerWorkspace& workspace);

}  // namespace DudizezAzevoz
