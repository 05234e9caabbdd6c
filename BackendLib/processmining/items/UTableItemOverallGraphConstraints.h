#pragma once

#include "graphlayout/UGraphLayout.h"
#include "processmining/items/UEventLogTable.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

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

 protected:
  void InitializeImpl() override;

 private:
  void tofromResults(const TLoadSave& ls, TStream& stream);
};

// The table's constraints item for these event-log attributes, new or the equal one it holds.
TTableItemOverallGraphConstraints* GetOverallGraphConstraintsItem(TTable& table, const TEventLogSettings& eventLog);

}  // namespace DudizezAzevoz
