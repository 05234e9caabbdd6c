#pragma once

#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"
#include "processmining/UMinerWorkspace.h"
#include "processmining/items/UEventLogTable.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAttribute;

LU_ENUM(TMineAlgoResult, marNotYetInitialized, marOk, marActivityCap, marWeightTreshold)

// Everything mined for one process graph: its event log, the directly-follows graph with its
// metrics, the colour mode applied, the edge metric in force and the weight threshold. Made on
// demand by GetMineProcessItem and shared by every request with equal settings.
class TTableItemMineProcess
    : public TWithOutput<TTableItemMineProcess, TWithSettings<TTableItemMineProcess, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TProcessGraphSettings GraphSettings;
    TEdgeMetric EdgeMetricType = emCaseFreq;
    int32_t ActivityFreqPercentage = 0;
    TUID MineProcessRecordsUUID;
    TUID DashboardItemUUID;
    TPGraphSliderTypes SliderType = pgstDetail;
    // The whole graph settings, under "GraphSettings", and the end user's metric as it was set.
    void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) override;
  };

  struct TOutput : TOutputBase {
    TMinedEventLog Result;
    TMinedGraph Graph;
    TPGraphColorMode ColorMode = pgcmDefault;
    int32_t NumberOfCompareCases = 0;
    int32_t NumberOfProcessABCases = 0;
    int32_t NumberOfCountedCases = 0;
    int32_t NumberOfNonHighlightedCases = 0;
    TEdgeMetric EdgeMetricType = emAuto;
    int32_t WeightThreshold = 1;
    TMineAlgoResult InitializationResult = marNotYetInitialized;
    int32_t ActivityCount = 0;
    // Whether Result's variations were mined from every record of the table, none left out by a
    // filter, the compare mode or the activity slider (only runs of one activity kept apart). Not
    // stored: a loaded output says false.
    bool CoversWholeLog = false;

    // Asking before the first mining is a broken invariant.
    bool IsCompare() const;
    bool IsCompareRef() const;
    bool IsHighlight() const;
    // The graph's elements, start and end keys, the event log, the case counters and the scalar
    // results. A cache older than the current form is "Cache too old" (TLoadAttrCacheException); an
    // enumeration out of range is "Invalid enum value: " and the number.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  // Documents never hold this item: the table constructor is a broken invariant.
  explicit TTableItemMineProcess(TTable* table);
  TTableItemMineProcess(TTable* table, std::unique_ptr<TSettingsBase> settings);

  // Hands the released event log's lists to the workspace, for the next mining to fill again.
  void ClearOutput() override;
  // The miner's buffers, for another mining of this table's log between this item's runs: their
  // working room is paged in already. Nothing of the output lives in them.
  TMinerWorkspace& Workspace() { return FWorkspace; }

 protected:
  // Not computed from the output: the framework's start, the settings hash given and the input hash
  // of the current dependencies, so that items of different settings never share an output.
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  void InitializeImpl() override;

 private:
  TEdgeMetric MetricInForce();
  void ComputeWeightThreshold(TOutput& output);
  // The miner's buffers, kept between runs of this item; never part of the output.
  TMinerWorkspace FWorkspace;
  // What the numbers in FWorkspace's event-log buffers were read from.
  TEventLogNumbersOrigins FNumbersOrigins;
};

// The mine-process item of a process graph: a new one with these settings, or the equal one the
// table holds already.
TTableItemMineProcess* GetMineProcessItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                                          AttributeAvailability availability, const TUID& recordsItem,
                                          const TUID& dashboardItem, const TProcessGraphSettings& settings,
                                          TPGraphSliderTypes sliderType);

// The metric a metric name of the designer's expression stands for; false for a text that is no
// metric name (compared exactly).
bool EdgeMetricOfName(const std::string& name, TEdgeMetric& metric);

}  // namespace DudizezAzevoz
