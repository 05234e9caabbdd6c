#pragma once

#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/UMinerWorkspace.h"
#include "processmining/UMinerDirectlyFollows.h"
#include "processmining/settings/UEventLogSettings.h"
#include "tableitems/UInitializationState.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttribute;
class TTable;
class TTableItem;

// What the numbers in an event-log table's buffers were read from, kept beside the buffers: a run
// over attributes whose outputs are unchanged keeps their numbers instead of asking for every value
// again (a timestamp has about one value per two events).
struct TEventLogNumbersOrigins {
  struct TOrigin {
    const TTableItem* Item = nullptr;
    luhash_t OutputHash{};
  };
  // In the order of TEventLogBuffers' columns.
  TOrigin Columns[6];
};

// The event-log attributes of one table, resolved and read once: their value index for every record,
// the numeric values of the time and size attributes, and the activity's display texts. An attribute
// counts as found when it belongs to the table or is the broken-reference placeholder, or, for all
// but Size and EventOrder, lives in a global table. Every reference's UID is registered, found or not.
class TEventLogTable {
 public:
  // Without buffers the table reads into its own. With origins (kept with the buffers) the numbers
  // of an attribute whose output hash is the one they were read at are kept as they are. Without
  // numbers, for a reader of the sequences alone, no numeric values are read: NumericValues is not
  // to be asked then.
  TEventLogTable(TTable& table, const TEventLogSettings& settings,
                 const std::function<void(const TUID&)>& registerDependency, TEventLogBuffers* buffers = nullptr,
                 TEventLogNumbersOrigins* origins = nullptr, bool numbers = true);
  // The columns point into the table's own buffers.
  TEventLogTable(const TEventLogTable&) = delete;
  TEventLogTable& operator=(const TEventLogTable&) = delete;

  TEventLogColumns Columns() const;
  // The numeric values by value index of the attributes found; see TEventLogNumericValues.
  TEventLogNumericValues NumericValues() const;
  TActivityNames ActivityNames() const;
  int32_t RecordCount() const { return FRecordCount; }

 private:
  struct TColumn {
    TTableItem* Item = nullptr;
    // The item's value index of every record: an attribute's of the table from its packed store
    // (Packed); a global item's, or an attribute's whose store does not cover the table, from its
    // instantiated value indexes item, which the table reuses between runs; any other item's
    // copied into Copy.
    std::span<const int32_t> ValueIndexes;
    // An attribute's own packed store, read in place instead of ValueIndexes.
    const TArrayOfValueIndexPacked* Packed = nullptr;
    std::vector<int32_t>* Copy = nullptr;
    TValueIndexedVector<double>* Numbers = nullptr;
    TEventLogNumbersOrigins::TOrigin* Origin = nullptr;
    TEventLogColumn View() const;
  };
  void ReadNumbers(TColumn& column);
  void Read(TColumn& column, bool numbers, const std::function<void(const TUID&)>& registerDependency);

  TTable& FTable;
  TEventLogBuffers FOwnBuffers;
  int32_t FRecordCount = 0;
  TColumn FCaseId, FTimestamp, FTimestampStart, FActivity, FSize, FEventOrder;
};

// The numeric value of every record of up to three set attributes, for TCaseSetAttributes.
class TCaseSetValues {
 public:
  // Any of the attributes may be null (absent).
  TCaseSetValues(const TAttribute* highlightReference, const TAttribute* processA, const TAttribute* processB,
                 int32_t recordCount);
  TCaseSetAttributes Attributes() const { return {FHighlight, FProcessA, FProcessB}; }

 private:
  std::vector<double> FHighlight, FProcessA, FProcessB;
};

}  // namespace DudizezAzevoz
