#pragma once

#include "processmining/UMineEventLog.h"

namespace DudizezAzevoz {

class IRecordVisibility;
class TProcessGraphSettings;
class TTable;
struct TDependencyCallback;
struct TMinedEventLog;

// The mining a process filter reads: the filter lives below the miner's items, which implement
// this and register it.
class IProcessFilterMining {
 public:
  // The event log the settings name, over the records visible in `records` (a dependency of the
  // caller, as is what the mining reads), mined with the graph's cached mining for these settings
  // and slider; when the graph drops the log for too many activities, mined again into `own`
  // without that limit. The result is `own` or lives in the table's cached mining.
  virtual const TMinedEventLog& MinedLogForFilter(TTable& table, const TProcessGraphSettings& settings,
                                                  TPGraphSliderTypes sliderType, IRecordVisibility& records,
                                                  const TDependencyCallback& deps, TMinedEventLog& own) const = 0;

 protected:
  ~IProcessFilterMining() = default;
};

// The registered mining; none registered is a broken invariant.
const IProcessFilterMining& ProcessFilterMining();
// Replaces the registered mining (null: none) and returns the one before.
const IProcessFilterMining* RegisterProcessFilterMining(const IProcessFilterMining* mining);

}  // namespace DudizezAzevoz
