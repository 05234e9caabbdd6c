#pragma once

#include "graphlayout/UGraphLayout.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "processmining/items/UEventLogTable.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TTableItemMineProcess;
struct TMinedEventLog;
struct TMinerWorkspace;

// The ordering constraints of the stable layout, computed once per table and event-log attributes
// from the whole unfiltered event log, so that nodes keep their places whatever the filters show.
class TTableItemOverallGraphConstraints
    : public TWithSettings<TTableItemOverallGraphConstraints, TTableItemDummy> {
 public:
  struct TSettings : TSettingsBase {
    TEventLogSettings EventLog;
    // Each reference in a child element named by its key: "CaseId", "Activity", "Timestamp",
    // "TimestampStart", "Size", "EventOrder".
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  using TWithSettings::TWithSettings;

  // The node ids of each constraint rank, and the sequences and orders of the constraints.
  std::vector<std::vector<int32_t>> FSequences;
  TGraphConstraints FConstraints;

  void ClearOutput() override;
  // The framework's part, then FPairMap, FIntMap, FIntMapList and the ranks, each count and
  // number an int32. Loading clears every container first and keeps the first entry of a key.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  // The framework's output hash with the hash of the type name and the whole cache state: equal
  // constraints give equal hashes whatever they were computed from.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // EnsureInitialized, with the variations of the mine-process item's output when that item mined
  // every record of this table over the same attributes, instead of mining the log again: the
  // constraints come out the same. Otherwise the log is mined in that item's buffers.
  void EnsureInitializedFrom(TTableItemMineProcess& mine);

 protected:
  void InitializeImpl() override;

 private:
  void tofromResults(const TLoadSave& ls, TStream& stream);
  // Set during EnsureInitializedFrom: the whole log as the mine-process item mined it, or else that
  // item's miner buffers for mining the log here.
  const TMinedEventLog* FWholeLog = nullptr;
  TMinerWorkspace* FLentWorkspace = nullptr;
};

// The variations of a table's whole event log as mining it without a records item gives them, from
// a run over every record with one: each case's runs of one activity collapse, sequences made equal
// join, and the variations come by falling case count, ties in the order of their first case.
TConstraintLogView CollapsedVariations(const TMinedEventLog& wholeLog);

// The table's constraints item for these event-log attributes, new or the equal one it holds.
TTableItemOverallGraphConstraints* GetOverallGraphConstraintsItem(TTable& table, const TEventLogSettings& eventLog);

}  // namespace DudizezAzevoz
