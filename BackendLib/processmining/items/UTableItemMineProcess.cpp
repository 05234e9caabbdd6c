#include "processmining/items/UTableItemMineProcess.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeAggregate.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemExpression.h"
#include "dashboards/UNavInfo.h"
#include "log/ULogging.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/UMinerDirectlyFollows.h"
#include "processmining/items/UEventLogTable.h"
#include "processmining/settings/UProcessFilterMining.h"
#include "service/UTimings.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <span>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The names the designer's metric expression may give, exactly as written.
constexpr std::array<std::pair<const char*, TEdgeMetricDef>, 14> MetricNames{{
    {"Max time", emMaxWT},
    {"Avg time", emAvgWT},
    {"Number of events", emFreq},
    {"Sum custom", emSumCustom},
    {"Number of cases", emCaseFreq},
    {"Min time", emMinWT},
    {"Total time", emSumWT},
    {"Min custom", emMinCustom},
    {"Avg custom", emAvgCustom},
    {"Max custom", emMaxCustom},
    {"Median custom", emMedianCustom},
    {"Median time", emMedianWT},
    {"Case percentage", emCasePercentage},
    {"Selected metric", emAuto},
}};

// Graphs beyond these sizes (start and end nodes included) are more than the layouts can draw.
constexpr std::size_t ActivityMapLimit = 1002;
constexpr std::size_t CircularActivityMapLimit = 502;

[[noreturn]] TTable* RefuseTableConstructor() { lu::ReportAssertionFailure("false", "UTableItemMineProcess", 141, ""); }

void Lap(const char* event) { Timings().Lap("Miner", "MineProcess", event, ""); }

bool IsConcrete(TEdgeMetric metric) { return metric != emAuto && metric != emExpression; }

// Whether no record is filtered out: an OR over blocks, which the compiler vectorizes, stops at the
// first block with a mark.
bool NoneFiltered(std::span<const int16_t> filtered) {
  constexpr std::size_t Block = 4096;
  for (std::size_t from = 0; from < filtered.size(); from += Block) {
    const std::size_t end = std::min(filtered.size(), from + Block);
    int16_t any = 0;
    for (std::size_t r = from; r < end; ++r) any = static_cast<int16_t>(any | filtered[r]);
    if (any != 0) return false;
  }
  return true;
}

}  // namespace

bool EdgeMetricOfName(const std::string& name, TEdgeMetric& metric) {
  for (const auto& [text, value] : MetricNames) {
    if (name == text) {
      metric = value;
      return true;
    }
  }
  return false;
}

void TTableItemMineProcess::TSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  ls.tofromUID(node, MineProcessRecordsUUID, "MineProcessRecordsUUID");
  ls.tofromUID(node, DashboardItemUUID, "DashboardItemUUID");
  if (ls.isSaving()) {
    GraphSettings.tofromXML(ls, node->AddChild("GraphSettings"));
  } else if (const TBXMLNodePtr graph = node->FindChild("GraphSettings")) {
    GraphSettings.tofromXML(ls, graph);
  }
  ls.tofromEnum(node, EdgeMetricType, "EdgeMetricType", TEdgeMetric(emFreq));
  ls.tofromInt(node, ActivityFreqPercentage, "ActivityFreqPercentage", -1);
  ls.tofromEnum(node, SliderType, "SliderType", TPGraphSliderTypes(pgstDetail));
}

bool TTableItemMineProcess::TOutput::IsCompare() const {
  LU_ASSERT_REPORT(InitializationResult != marNotYetInitialized, "InitializationResult != marNotYetInitialized",
                   __LINE__, "");
  return ColorMode == pgcmCompare;
}

bool TTableItemMineProcess::TOutput::IsCompareRef() const {
  LU_ASSERT_REPORT(InitializationResult != marNotYetInitialized, "InitializationResult != marNotYetInitialized",
                   __LINE__, "");
  return ColorMode == pgcmCompareRef;
}

bool TTableItemMineProcess::TOutput::IsHighlight() const {
  LU_ASSERT_REPORT(InitializationResult != marNotYetInitialized, "InitializationResult != marNotYetInitialized",
                   __LINE__, "");
  return ColorMode == pgcmHighlight;
}

void TTableItemMineProcess::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  if (ls.isLoading() && ls.excludesMajor(MajorMineProcessCache)) throw TLoadAttrCacheException("Cache too old");
  Graph.tofromStreamElements(ls, stream);
  ls.tofromBinary32(stream, Graph.StartNodeInd);
  ls.tofromBinary32(stream, Graph.EndNodeInd);
  Result.tofromStream(ls, stream);
  ls.tofromBinary32(stream, NumberOfCompareCases);
  ls.tofromBinary32(stream, NumberOfProcessABCases);
  ls.tofromBinary32(stream, NumberOfCountedCases);
  ls.tofromBinary32(stream, NumberOfNonHighlightedCases);
  ls.tofromBinaryEnum(stream, InitializationResult);
  ls.tofromBinaryEnum(stream, EdgeMetricType);
  ls.tofromBinaryEnum(stream, ColorMode);
  ls.tofromBinary32(stream, WeightThreshold);
  ls.tofromBinary32(stream, ActivityCount);
}

TTableItemMineProcess::TTableItemMineProcess(TTable*) : TWithOutput(RefuseTableConstructor(), nullptr) {}

TTableItemMineProcess::TTableItemMineProcess(TTable* table, std::unique_ptr<TSettingsBase> settings)
    : TWithOutput(table, std::move(settings)) {}

void TTableItemMineProcess::ClearOutput() {
  if (FOutput) RecycleEventLog(static_cast<TOutput&>(*FOutput).Result, FWorkspace);
  TWithOutput::ClearOutput();
}

luhash_t TTableItemMineProcess::HashOutput(const luhash_t& settingsHash) {
  const std::set<TUID> dependencies = FInitializationState.Dependencies();
  const std::array<luhash_t, 3> parts{CalcDisplayHash(), settingsHash, CalcInputHash(dependencies)};
  return HashBytes(parts.data(), static_cast<int32_t>(sizeof parts));
}

TEdgeMetric TTableItemMineProcess::MetricInForce() {
  const TSettings& settings = TypedSettings();
  const TProcessGraphSettings& graph = settings.GraphSettings;
  TEdgeMetric metric = settings.EdgeMetricType;
  // The end user's "selected metric" and a designer's metric that is none resolve to the designer's
  // choice and then to the case count: what is sent and used is always a metric that can be computed.
  if (!graph.ShowMetricsButton || !IsConcrete(metric)) {
    metric = graph.SelectedMetric;
    if (metric == emExpression) {
      metric = emCaseFreq;
      if (!graph.SelectedMetricExpression.IsEmpty()) {
        TDashboardItem* item = NavInfoOf(*Table()->ModelReader()).FindDashboardItem(settings.DashboardItemUUID);
        const TDependencyCallback callback = RegisterDependencyCallback();
        const std::unique_ptr<TKiv> kiv = CompileForDashboardItem(graph.SelectedMetricExpression, Table(),
                                                                  TDashboardItemOrSettings::ForItem(item), &callback);
        std::string text;
        if (kiv->Errors.empty() && kiv->FCanEvaluate && kiv->FEvalOut)
          text = kiv->FEvalOut->ToStandardString(StandardFormatSettings);
        if (!EdgeMetricOfName(text, metric)) {
          Log("Error: The metric '" + text + "' is not a valid process graph metric.");
          metric = settings.EdgeMetricType;
        }
      }
    }
  }
  return IsConcrete(metric) ? metric : TEdgeMetric(emCaseFreq);
}

void TTableItemMineProcess::ComputeWeightThreshold(TOutput& output) {
  const TExpressionString& expression = TypedSettings().GraphSettings.WeightThreshold;
  output.WeightThreshold = 1;
  if (expression.IsEmpty()) return;
  const TDependencyCallback callback = RegisterDependencyCallback();
  const std::unique_ptr<TKiv> kiv = CompileForDashboardItem(expression, Table(), nullptr, &callback);
  if (kiv->Errors.empty() && kiv->FCanEvaluate && kiv->FEvalOut && kiv->FEvalOut->Type == varInt) {
    const int64_t value = kiv->FEvalOut->AsInteger(nullptr);
    output.WeightThreshold = static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    return;
  }
  output.InitializationResult = marWeightTreshold;
}

namespace {

// The colour mode that the case-set attributes allow, and those attributes (null when absent).
struct TCaseSets {
  TPGraphColorMode ColorMode = pgcmDefault;
  const TAttribute* HighlightReference = nullptr;
  const TAttribute* ProcessA = nullptr;
  const TAttribute* ProcessB = nullptr;
};

// Makes the case-set attributes of the highlight and compare modes over the cases of the table's log
// (their dependencies go to the callback); a mode whose sets are missing, have no value or lie on
// another table is the default.
TCaseSets MakeCaseSets(TTable& table, const TProcessGraphSettings& graph, TTableItem& caseId,
                       const TDependencyCallback& callback) {
  TCaseSets sets;
  // Evaluated once per case; the application's own user filters never act on the sets.
  const auto make = [&](const TExpressionString& expression, bool withFilters) -> const TAttribute* {
    const TModelRoles roles = ModelRolesOf(&table);
    TAttributeAggregate* attribute = CreateDashboardItemExpressionAttribute(
        graph, roles, roles.Session, expression, true, callback, {caseId.UID()}, 1, withFilters);
    attribute->EnsureInitialized();
    // Record by record with the event log: only an attribute of its table.
    return attribute->Table() == &table ? attribute : nullptr;
  };
  const auto hasValue = [](const TAttribute* attribute) { return attribute && attribute->UniqueValueCount() > 0; };
  const TPGraphColorMode mode = graph.GraphColorMode;
  if ((mode == pgcmHighlight || mode == pgcmCompareRef) && !graph.HighlightRefExp.IsEmpty()) {
    const TAttribute* reference = make(graph.HighlightRefExp, mode == pgcmHighlight);
    if (hasValue(reference)) {
      sets.ColorMode = mode;
      sets.HighlightReference = reference;
    }
  } else if (mode == pgcmCompare && !graph.ProcessAExpr.IsEmpty() && !graph.ProcessBExpr.IsEmpty()) {
    const TAttribute* a = make(graph.ProcessAExpr, true);
    const TAttribute* b = make(graph.ProcessBExpr, true);
    if (a && b && (hasValue(a) || hasValue(b))) {
      sets.ColorMode = pgcmCompare;
      sets.ProcessA = a;
      sets.ProcessB = b;
    }
  }
  return sets;
}

}  // namespace

void TTableItemMineProcess::InitializeImpl() {
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
  const TSettings& settings = TypedSettings();
  const TProcessGraphSettings& graph = settings.GraphSettings;
  TOutput& output = *TypedEditableOutput();

  const auto resolve = [this](const TTableItemRef& ref) -> TTableItem* {
    if (ref.UID.empty()) return nullptr;
    TTableItem* item = GetDependencyItem(ref.UID, loSearchCurrentTableAndGlobals);
    if (!item) throw lu::exception("optional dependency not found");
    return item;
  };
  TTableItem* caseId = resolve(graph.EventLogSettings.CaseId);
  TTableItem* activity = resolve(graph.EventLogSettings.Activity);
  TTableItem* timestamp = resolve(graph.EventLogSettings.Timestamp);

  output.EdgeMetricType = MetricInForce();
  if (activity) activity->EnsureInitialized();
  output.ActivityCount = activity ? activity->UniqueValueCount() : 0;
  // The highlight and compare modes need their case-set attributes, which only exist with a case
  // attribute and the expressions that define them; without them every mode is the default one.
  const TCaseSets caseSets = caseId ? MakeCaseSets(*Table(), graph, *caseId, RegisterDependencyCallback()) : TCaseSets();
  output.ColorMode = caseSets.ColorMode;
  output.InitializationResult = marOk;
  output.Result = TMinedEventLog();
  output.CoversWholeLog = false;
  output.Graph = TMinedGraph::WithStartAndEnd(output.ActivityCount);

  if (!caseId || !activity || !timestamp) {
    output.Result.NoDataError = "!!NO_TX_ATTS";
    return;
  }
  Lap("Before Creating cases");
  auto* records = dynamic_cast<TTableItemPropagatedSelectedRecords*>(
      GetDependencyItem(settings.MineProcessRecordsUUID, loSearchAllTables));
  if (!records) throw lu::exception("mine process requires data cache");
  records->EnsureInitialized();

  const TEventLogTable log(*Table(), graph.EventLogSettings, [this](const TUID& uid) { RegisterDependency(uid); },
                           &FWorkspace.EventLog, &FNumbersOrigins);
  const auto recordCount = static_cast<std::size_t>(log.RecordCount());
  const TVisibilityScan scan = records->VisibilityScan();
  std::span<const int16_t> filtered;
  if (const std::span<const uint16_t> marks = scan.SoleFilterMarks(); marks.size() >= recordCount) {
    // The miner reads a non-zero entry as filtered out, as the records item does its filter count:
    // the marks serve as they are, without a list of their own.
    filtered = {reinterpret_cast<const int16_t*>(marks.data()), recordCount};
  } else {
    // Over the raw marks: no call per record, and nothing to test beyond the last marked record.
    // In the workspace: a re-mine after a filter change finds them paged in. Each entry is written
    // once: no clearing pass first.
    FWorkspace.Filtered.resize(recordCount);
    scan.WriteHidden(FWorkspace.Filtered);
    filtered = FWorkspace.Filtered;
  }
  // No selection filters act on the records item: every visible record is selected and clean,
  // which empty lists say without a byte per record.
  const TEventLogSelection selection{};
  TMineEventLogOptions options;
  options.ShowAB = graph.ShowAB;
  options.ActivityFreqPercentage = settings.ActivityFreqPercentage;
  options.SliderType = settings.SliderType;
  options.IsHighlight = output.IsHighlight();
  options.IsCompareRef = output.IsCompareRef();
  options.IsCompare = output.IsCompare();
  const TCaseSetValues caseSetValues(caseSets.HighlightReference, caseSets.ProcessA, caseSets.ProcessB,
                                     log.RecordCount());
  output.Result = MineEventLog(log.Columns(), caseSetValues.Attributes(), filtered, &selection, options, &FWorkspace);
  TMinedEventLog& eventLog = output.Result;
  output.CoversWholeLog = !options.IsCompare &&
                          !(options.SliderType == pgstEdgeActivity && options.ActivityFreqPercentage != 100) &&
                          NoneFiltered(filtered);
  if (eventLog.NumberOfCasesInFilter == 0) eventLog.NoDataError = graph.NoCasesMessage;

  eventLog.ActivityMap.push_back(output.Graph.StartNodeInd);
  eventLog.ActivityMap.push_back(output.Graph.EndNodeInd);
  eventLog.ActivityMapReverse.push_back(static_cast<int32_t>(eventLog.ActivityMap.size()) - 2);
  eventLog.ActivityMapReverse.push_back(static_cast<int32_t>(eventLog.ActivityMap.size()) - 1);

  const std::size_t limit = graph.GraphLayout == pglCircular ? CircularActivityMapLimit : ActivityMapLimit;
  if (eventLog.ActivityMap.size() >= limit) {
    eventLog.Variations = TMemoryMappedFileArray<TVariation>();
    eventLog.NumberOfMinedCases = 0;
    output.CoversWholeLog = false;
    output.InitializationResult = marActivityCap;
    return;
  }
  Lap("After Creating cases");
  if (eventLog.Variations.empty()) return;
  Lap("Run miner");
  TMinerDirectlyFollows().Mine(output.Graph, eventLog, log.ActivityNames());
  ComputeWeightThreshold(output);
  Lap("After Calculate Weight Threshold");
  TGraphMetricsInput input;
  input.Values = log.NumericValues();
  input.Settings = graph.MetricSettings();
  input.Settings.EdgeHintExtensive = graph.EdgeHintType == pgehExtensive;
  input.Settings.NodeHintExtensive = graph.NodeHintType == pgnhExtensive;
  input.ColorMode = output.ColorMode;
  input.Mode = mmtAll;
  input.EdgeMetric = output.EdgeMetricType;
  TMinedGraphCaseCounters counters;
  ComputeMinedGraphMetrics(eventLog, input, output.Graph, &counters, &FWorkspace);
  if (output.IsCompare() || output.IsHighlight()) {
    input.Mode = mmtNonHighlighted;
    ComputeMinedGraphMetrics(eventLog, input, output.Graph, &counters, &FWorkspace);
  }
  // The compare modes draw elements that only the other set passes: they keep a visible weight.
  if (output.IsCompare() || output.IsCompareRef()) {
    for (auto& [key, node] : output.Graph.GraphNodes) {
      if (node.Metrics.Weight == 0) node.Metrics.Weight = 1;
    }
    for (auto& [key, edge] : output.Graph.EdgeMetrics) {
      if (edge.Metrics.Weight == 0) edge.Metrics.Weight = 1;
    }
  }
  output.NumberOfCompareCases = counters.NumberOfCompareCases;
  output.NumberOfProcessABCases = counters.NumberOfProcessABCases;
  output.NumberOfCountedCases = counters.NumberOfCountedCases;
  output.NumberOfNonHighlightedCases = counters.NumberOfNonHighlightedCases;
  Lap("After Mining metrics");
}

TTableItemMineProcess* GetMineProcessItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                                          AttributeAvailability availability, const TUID& recordsItem,
                                          const TUID& dashboardItem, const TProcessGraphSettings& settings,
                                          TPGraphSliderTypes sliderType) {
  auto own = std::make_unique<TTableItemMineProcess::TSettings>();
  own->GraphSettings.Assign(settings);
  own->EdgeMetricType = settings.SliderState.EdgeMetricType;
  own->MineProcessRecordsUUID = recordsItem;
  own->DashboardItemUUID = dashboardItem;
  own->SliderType = sliderType;
  if (sliderType == pgstDetail) {
    own->ActivityFreqPercentage = -1;
  } else if (!settings.ShowActivityPercentageSlider) {
    own->ActivityFreqPercentage = 100;
  } else {
    const int32_t user = settings.SliderState.ActivityFreqPercentage;
    own->ActivityFreqPercentage = user == -1 ? settings.DefaultActivitySliderPercentage : user;
  }
  return AddCacheableTemporaryItem<TTableItemMineProcess>(table, name, use, availability, std::move(own));
}

namespace {

// The process filter's mining: the graph's cached one, or for a log with too many activities for
// the graph a mining of its own, as a filter has no such limit.
class TProcessFilterMiningOfGraphs final : public IProcessFilterMining {
 public:
  const TMinedEventLog& MinedLogForFilter(TTable& table, const TProcessGraphSettings& settings,
                                          TPGraphSliderTypes sliderType, IRecordVisibility& records,
                                          const TDependencyCallback& deps, TMinedEventLog& own) const override {
    // The mining depends on the event log, the settings, the slider and the other filters' records,
    // never on the filter's state: one item keeps it for every state.
    const TUID recordsUID = records.VisibilityItem().UID();
    TTableItemMineProcess* mine = GetMineProcessItem(table, "ControlProcessFilterMineProcess", taMineProcess,
                                                     aaPrivate, recordsUID, TUID(), settings, sliderType);
    deps(mine->UID());
    const TTableItemMineProcess::TOutput& mined = *mine->TypedInitializedOutput();
    if (mined.InitializationResult != marActivityCap) return mined.Result;

    // Mined with the case sets and flags of the graph's colour mode, as the graph's own mining is, so
    // that a compare mode leaves out the same cases.
    const TEventLogTable events(table, settings.EventLogSettings, [&deps](const TUID& uid) { deps(uid); });
    std::vector<int16_t> hidden(static_cast<size_t>(std::max(events.RecordCount(), 0)), 0);
    records.VisibilityScan().WriteHidden(hidden);
    TTableItem* caseId = settings.EventLogSettings.CaseId.UID.empty()
                             ? nullptr
                             : table.FindAttributeByUID(settings.EventLogSettings.CaseId.UID, loSearchCurrentTableAndGlobals);
    const TCaseSets caseSets = caseId ? MakeCaseSets(table, settings, *caseId, deps) : TCaseSets();
    const TEventLogSelection selection{};
    TMineEventLogOptions options;
    options.ShowAB = settings.ShowAB;
    options.ActivityFreqPercentage = mine->TypedSettings().ActivityFreqPercentage;
    options.SliderType = sliderType;
    options.IsHighlight = caseSets.ColorMode == pgcmHighlight;
    options.IsCompareRef = caseSets.ColorMode == pgcmCompareRef;
    options.IsCompare = caseSets.ColorMode == pgcmCompare;
    const TCaseSetValues caseSetValues(caseSets.HighlightReference, caseSets.ProcessA, caseSets.ProcessB,
                                       events.RecordCount());
    own = MineEventLog(events.Columns(), caseSetValues.Attributes(), hidden, &selection, options);
    return own;
  }
};

const TProcessFilterMiningOfGraphs ProcessFilterMiningOfGraphs;
// Registered with this file, which every program that mines links.
[[maybe_unused]] const IProcessFilterMining* const ProcessFilterMiningBefore =
    RegisterProcessFilterMining(&ProcessFilterMiningOfGraphs);

}  // namespace

}  // namespace DudizezAzevoz
