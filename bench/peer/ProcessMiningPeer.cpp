// Our side of the process-mining comparison with DuckDB: makes a synthetic event log (100
// activities, Markov transitions, timestamps with ties) in case order or shuffled, writes it as CSV
// for the other engine to load, then on request mines it on one thread. Requests on standard input:
//   ours PERCENT   the case filter (PERCENT % of the cases out, as the peers filter inside their
//                  timers), the event log, the directly-follows graph and its metrics; answers
//                  "sort filter eventlog miner metrics FAULTS MB PAIRS" (ms for the record-sort
//                  function over all records by case and timestamp, timed alone and not part of the
//                  mining, then the filter, the whole event log, which sorts its events itself and
//                  first hands the last round's result back to the workspace as the mine-process
//                  item does when its output is released, the miner, the metrics)
//   bare PERCENT   the same directly-follows counts by a bare loop over the arrays (filter, a
//                  counting sort into the cases, an insertion sort per case, a pair matrix); answers
//                  "ms FAULTS MB PAIRS"
//   ours-cold PERCENT, items-cold PERCENT
//                  the same as a first request on the log: with new working buffers, and for items
//                  a new application around a new table of the log, made and loaded untimed
//   pfilter first|later|later-stored A B
//                  a process filter on the item chain's table, its condition set through the viewer's
//                  requests to "A directly followed by B" (untimed before: the filter made and its
//                  values listed); then the visible events of the table under the filter, counted
//                  and summed by record number. first: the filter's mining computed again inside the
//                  timer, as on the first change, every stored output taken away before; later: the
//                  mining kept, A and B a pair no earlier request had; later-stored: a change back to
//                  a pair an earlier request stored. Answers "ms COUNT SUM".
//   items PERCENT  the whole item chain of a process graph over a table of the log: the case filter
//                  set on the dashboard's records item, then the mine-process, slider-paths,
//                  filtered-graph and graph-layout items computed again; then the complexity slider
//                  moved and the filter and layout computed again; answers "chain mine slider FAULTS
//                  MB PAIRS" (ms for the filter change through the whole chain, its filter and mining
//                  part alone, and the slider change), every stored output taken away before
//   items-stored PERCENT
//                  the same with the case filter set back to an earlier request's state: answered by
//                  the outputs it stored
//   select         the request path: a click on a node of a process graph over the table (the
//                  heaviest node it draws), through the miner's request task, and the filter and
//                  mining that the selection filter asks of the dashboard's other items; answers
//                  "NODE request mining FAULTS MB PAIRS"; every stored output taken away before the
//                  click (but the graph's filtered graphs' and layouts', see slider). select-stored: the click made again after it was undone, answered by the
//                  outputs the click before stored
//   slider         the complexity slider moved through the request, from its line to the whole
//                  reply with the graph rerun, between two positions, the new one's filtered graph and
//                  layout computed again, their stored outputs taken away; answers "ms BYTES".
//                  slider-stored: moved back to the position before, whose items the graph keeps.
//                  slider-new: to a position no move had, answers "ms LAYOUTS BYTES" (the layouts it
//                  computed: only the one it shows, else it fails). Their stored outputs and the
//                  click's are taken away but those of the kept positions' filtered graphs and
//                  layouts, whose states the data cache keeps for the graph.
// FAULTS and MB are the page faults of the timed work (for items, of the filter and mining part) and
// its working memory: the peak resident size during it less the resident size before it, in MB. A
// computed round fails (a message, exit status 1) when it loaded the stored output of one of its items
// or left one of them uncomputed; a stored-output round when it loaded none.
// PAIRS lists every (activity, next or END) pair with its count as "activity:next:count" joined by
// commas, by activity and next, END as -1, for checking in full. The miner's working buffers live
// as long as the log, as a caller keeps them per event log: the first request of a kind (and a cold one)
// finds them empty, as a user's first request on a log does; later ones find them paged in. The item chain's table and
// its attributes are made and loaded before the first items request, untimed, as a dashboard has
// them once the table is open. The first line written is the number of events. End of input ends
// the program.
//
//   process_mining_peer EVENTS case|random FILE

#include "BenchComputedRounds.h"
#include "ProcessStatus.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterProcess.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraphMetrics.h"
#include "processmining/UMinerDirectlyFollows.h"
#include "processmining/UMinerWorkspace.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "rendering/UApplicationFonts.h"
#include "service/UTelemetry.h"
#include "tableitems/USortDataRecords.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <QGuiApplication>

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t ActivityCount = 100;

struct TLog {
  std::vector<int32_t> Cases, Activities, Times;
  // Per case: 0..99, the case is filtered out below the requested percentage.
  std::vector<uint8_t> CaseBucket;
  int32_t CaseCount = 0;
  int32_t TimeCount = 0;
};

// Cases follow a Markov chain over the activities: mostly on to the next one or two, sometimes
// anywhere, ending with probability 1/15 after each event. Case value indexes are random against
// time, as the sorted values of a case attribute are.
TLog Generate(int64_t events, bool caseOrder) {
  TLog log;
  std::mt19937_64 random(42);
  std::vector<std::array<int32_t, 4>> next(ActivityCount);
  for (int32_t a = 0; a < ActivityCount; ++a) {
    next[static_cast<std::size_t>(a)] = {(a + 1) % ActivityCount, (a + 2) % ActivityCount,
                                         static_cast<int32_t>(random() % ActivityCount),
                                         static_cast<int32_t>(random() % ActivityCount)};
  }
  const auto timeSpan = static_cast<int64_t>(std::max<int64_t>(events / 2, 1000));
  std::vector<int32_t> caseStart;
  while (static_cast<int64_t>(log.Activities.size()) < events) {
    const int32_t caseNumber = log.CaseCount++;
    int32_t a = static_cast<int32_t>(random() % 10);
    auto t = static_cast<int64_t>(random() % static_cast<uint64_t>(timeSpan));
    caseStart.push_back(static_cast<int32_t>(log.Activities.size()));
    do {
      log.Cases.push_back(caseNumber);
      log.Activities.push_back(a);
      log.Times.push_back(static_cast<int32_t>(t));
      t += static_cast<int64_t>(random() % 40);
      const uint64_t roll = random() % 100;
      a = next[static_cast<std::size_t>(a)][roll < 60 ? 0 : roll < 85 ? 1 : roll < 95 ? 2 : 3];
    } while (random() % 15 != 0 && static_cast<int64_t>(log.Activities.size()) < events);
  }
  for (const int32_t t : log.Times) log.TimeCount = std::max(log.TimeCount, t + 1);
  // Case value indexes: a random permutation of the case numbers.
  std::vector<int32_t> caseValue(static_cast<std::size_t>(log.CaseCount));
  std::iota(caseValue.begin(), caseValue.end(), 0);
  std::shuffle(caseValue.begin(), caseValue.end(), random);
  for (int32_t& c : log.Cases) c = caseValue[static_cast<std::size_t>(c)];
  log.CaseBucket.resize(static_cast<std::size_t>(log.CaseCount));
  for (uint8_t& b : log.CaseBucket) b = static_cast<uint8_t>(random() % 100);

  // Case order: by case value index, each case's events in time order (as generated). Random: shuffled.
  std::vector<int32_t> order(log.Activities.size());
  if (caseOrder) {
    std::vector<int32_t> caseOfValue(static_cast<std::size_t>(log.CaseCount));
    for (int32_t c = 0; c < log.CaseCount; ++c)
      caseOfValue[static_cast<std::size_t>(caseValue[static_cast<std::size_t>(c)])] = c;
    std::size_t p = 0;
    for (const int32_t c : caseOfValue) {
      const auto begin = static_cast<std::size_t>(caseStart[static_cast<std::size_t>(c)]);
      const std::size_t end = static_cast<std::size_t>(c) + 1 < caseStart.size()
                                  ? static_cast<std::size_t>(caseStart[static_cast<std::size_t>(c) + 1])
                                  : log.Activities.size();
      for (std::size_t r = begin; r < end; ++r) order[p++] = static_cast<int32_t>(r);
    }
  } else {
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), random);
  }
  auto permute = [&](std::vector<int32_t>& v) {
    std::vector<int32_t> copy(v.size());
    for (std::size_t i = 0; i < order.size(); ++i) copy[i] = v[static_cast<std::size_t>(order[i])];
    v.swap(copy);
  };
  permute(log.Cases);
  permute(log.Activities);
  permute(log.Times);
  return log;
}

// rec, case, activity, timestamp, case bucket.
bool WriteCsv(const TLog& log, const char* path) {
  try {
    TFileStream file(path, fmCreate);
    std::string buffer;
    char number[16];
    auto put = [&](int64_t v, char after) {
      const auto end = std::to_chars(number, number + sizeof number, v).ptr;
      buffer.append(number, end);
      buffer += after;
    };
    for (std::size_t r = 0; r < log.Cases.size(); ++r) {
      put(static_cast<int64_t>(r), ',');
      put(log.Cases[r], ',');
      put(log.Activities[r], ',');
      put(log.Times[r], ',');
      put(log.CaseBucket[static_cast<std::size_t>(log.Cases[r])], '\n');
      if (buffer.size() > (1 << 20)) {
        file.WriteBuffer(buffer.data(), buffer.size());
        buffer.clear();
      }
    }
    file.WriteBuffer(buffer.data(), buffer.size());
  } catch (const lu::exception&) {
    return false;
  }
  return true;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A figure of /proc/self/status in MB ("VmRSS:", "VmHWM:").
double StatusMegabytes(const char* key) { return static_cast<double>(bench::StatusBytes(key)) / (1024 * 1024); }

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

// The page faults and working memory of one piece of work: the peak resident size is reset at the
// start, so that the peak at the end less the resident size at the start is what the work needed.
class TMemoryProbe {
 public:
  TMemoryProbe() {
    bench::ResetPeak();
    FFaults = MinorFaults();
    FRss = StatusMegabytes("VmRSS:");
  }
  // "FAULTS MB".
  std::string Report() const {
    std::ostringstream text;
    text.precision(1);
    text << MinorFaults() - FFaults << ' ' << std::fixed << std::max(0.0, StatusMegabytes("VmHWM:") - FRss);
    return text.str();
  }

 private:
  long FFaults = 0;
  double FRss = 0;
};

bool FilteredOut(const TLog& log, std::size_t r, int percent) {
  return log.CaseBucket[static_cast<std::size_t>(log.Cases[r])] < percent;
}

// "activity:next:count,..." over the pair matrix (ActivityCount + 1 columns, END last).
std::string PairList(const std::vector<int64_t>& matrix) {
  std::string list;
  for (std::size_t k = 0; k < matrix.size(); ++k) {
    if (matrix[k] == 0) continue;
    const auto from = static_cast<int32_t>(k / (ActivityCount + 1));
    const auto to = static_cast<int32_t>(k % (ActivityCount + 1));
    if (!list.empty()) list += ',';
    list += std::to_string(from) + ':' + std::to_string(to == ActivityCount ? -1 : to) + ':' +
            std::to_string(matrix[k]);
  }
  return list;
}

// What the product keeps per event log across runs: the dashboard's filter marks and the miner's
// working buffers.
struct TKept {
  std::vector<int16_t> Filtered;
  TValueIndexedVector<double> Times;
  TMinerWorkspace Workspace;
  // The last round's event log, handed back to the workspace when the next round starts.
  TMinedEventLog Last;

  explicit TKept(const TLog& log)
      : Filtered(log.Cases.size(), 0),
        Times(log.TimeCount, 0.0) {
    for (int32_t t = 0; t < log.TimeCount; ++t) Times[t] = t / 86400.0;
  }
};

std::string Ours(const TLog& log, int percent, TKept& kept) {
  const auto n = static_cast<int32_t>(log.Cases.size());
  // No selection filters, as in the mine-process item: every record selected and clean.
  const TEventLogSelection selection{};
  TEventLogColumns columns;
  columns.RecordCount = n;
  columns.CaseId = {log.Cases, log.CaseCount, true};
  columns.Activity = {log.Activities, ActivityCount, true};
  columns.Timestamp = {log.Times, log.TimeCount, true};

  auto start = std::chrono::steady_clock::now();
  {
    const std::vector<TSortKeyColumn> keys{{log.Cases, log.CaseCount}, {log.Times, log.TimeCount}};
    const std::vector<int32_t> order = SortDataRecords(n, keys);
  }
  const double sortMs = Since(start);

  const TMemoryProbe probe;
  start = std::chrono::steady_clock::now();
  for (std::size_t r = 0; r < kept.Filtered.size(); ++r) kept.Filtered[r] = FilteredOut(log, r, percent) ? 1 : 0;
  const double filterMs = Since(start);

  start = std::chrono::steady_clock::now();
  RecycleEventLog(kept.Last, kept.Workspace);
  kept.Last = TMinedEventLog();
  kept.Last = MineEventLog(columns, {}, kept.Filtered, &selection, {}, &kept.Workspace);
  const TMinedEventLog& eventLog = kept.Last;
  const double eventLogMs = Since(start);

  start = std::chrono::steady_clock::now();
  TMinedGraph graph = TMinedGraph::WithStartAndEnd(ActivityCount);
  TMinerDirectlyFollows().Mine(graph, eventLog, {ActivityCount, [](int32_t a) { return std::to_string(a); }});
  const double minerMs = Since(start);

  start = std::chrono::steady_clock::now();
  ComputeMinedGraphMetrics(eventLog, {.Values = {&kept.Times, nullptr, nullptr}}, graph, nullptr, &kept.Workspace);
  const double metricsMs = Since(start);
  const std::string usage = probe.Report();

  std::vector<int64_t> matrix(static_cast<std::size_t>(ActivityCount) * (ActivityCount + 1), 0);
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    if (key.first == graph.StartNodeInd) continue;
    const int32_t to = key.second == graph.EndNodeInd ? ActivityCount : key.second;
    matrix[static_cast<std::size_t>(key.first) * (ActivityCount + 1) + static_cast<std::size_t>(to)] +=
        static_cast<int64_t>(edge.Metrics.Weight);
  }
  std::ostringstream line;
  line.precision(2);
  line << std::fixed << sortMs << ' ' << filterMs << ' ' << eventLogMs << ' ' << minerMs << ' ' << metricsMs << ' '
       << usage << ' ' << PairList(matrix);
  return line.str();
}

// The log as the data set a data source loads: per column the texts of the value indexes 0..count-1,
// in that order, and each record the index of its own value.
std::unique_ptr<TVisualizationDataSet> LogDataSet(const TLog& log) {
  auto data = std::make_unique<TVisualizationDataSet>();
  data->FRecordCount = static_cast<int32_t>(log.Cases.size());
  const auto add = [&](const std::string& name, const std::vector<int32_t>& values, int32_t count) {
    TAttributeValues& column = data->AddColumn(name)->Values;
    for (int32_t v = 0; v < count; ++v) column.FUniqueValues.Add(std::to_string(v));
    column.FValueIndexes.SetBitsFor(count);
    column.FValueIndexes.SetLength(data->FRecordCount);
    column.FValueIndexes.SetRun(0, values.data(), data->FRecordCount);
  };
  add("Case", log.Cases, log.CaseCount);
  add("Activity", log.Activities, ActivityCount);
  add("Time", log.Times, log.TimeCount);
  return data;
}

// A table of the log's records for the item chain, loaded as a product's data-source table is: its
// datasource attributes read the integers of the columns and sort them, which gives every record
// the log's value index, and keep their value indexes in their stored arrays.
class TBenchTable : public TTableDatasourceCommon {
 public:
  explicit TBenchTable(const TLog& log) : FLog(log) {
    FName = "EventLog";
    FUID = TUID::CreateUnique();
    FLiveData = true;
  }
  std::string TypeName() const override { return "BenchTable"; }
  bool LoadDataFromSource() override {
    SetDataSet(LogDataSet(FLog));
    return true;
  }

 private:
  const TLog& FLog;
};

void Fail(const std::string& text) {
  std::fprintf(stderr, "check failed: %s\n", text.c_str());
  std::exit(1);
}

// The cache's loads and stores from a point on: a computed round takes every stored output away
// before its timer, and then must load none of its items' outputs and store every one of them (each
// computed); a stored-output round must load at least one of them.
class TCacheRound {
 public:
  TCacheRound(bench::TNamingDataCache& cache, bool computed) : FCache(cache) {
    if (computed) FCache.Clear();
    FLoads = FCache.Loaded.size();
    FStores = FCache.Stored.size();
  }
  // A computed round of the request path: the stored outputs of the process graph's filtered graphs
  // and layouts are kept (but those of the items taken), as the data cache keeps the states of the
  // positions the graph keeps; every other stored output is taken away.
  TCacheRound(bench::TNamingDataCache& cache, const std::vector<std::string>& keptKinds, const std::set<TUID>& taken)
      : FCache(cache) {
    FCache.RemoveAllBut(keptKinds, taken);
    FLoads = FCache.Loaded.size();
    FStores = FCache.Stored.size();
  }
  void ExpectComputed(const std::string& round, const std::vector<std::string>& kinds) const {
    for (std::size_t k = FLoads; k < FCache.Loaded.size(); ++k)
      if (Among(FCache.Loaded[k], kinds))
        Fail(round + ": a computed round loaded the stored output of " + FCache.Loaded[k].Kind);
    for (const std::string& kind : kinds)
      if (std::none_of(FCache.Stored.begin() + static_cast<std::ptrdiff_t>(FStores), FCache.Stored.end(),
                       [&](const bench::TCacheEntry& entry) { return entry.Kind == kind; }))
        Fail(round + ": a computed round did not compute " + kind);
  }
  void ExpectNoLoads(const std::string& round) const {
    if (FCache.Loaded.size() > FLoads)
      Fail(round + ": a computed round loaded the stored output of " + FCache.Loaded[FLoads].Kind);
  }
  void ExpectNoneComputed(const std::string& round, const std::vector<std::string>& kinds) const {
    for (std::size_t k = FStores; k < FCache.Stored.size(); ++k)
      if (Among(FCache.Stored[k], kinds)) Fail(round + ": computed " + FCache.Stored[k].Kind + ", which it keeps");
  }
  // How many outputs of the kind the round stored: one per item of it computed.
  std::size_t Computed(const std::string& kind) const {
    return static_cast<std::size_t>(std::count_if(FCache.Stored.begin() + static_cast<std::ptrdiff_t>(FStores),
                                                  FCache.Stored.end(),
                                                  [&](const bench::TCacheEntry& entry) { return entry.Kind == kind; }));
  }
  void ExpectStored(const std::string& round, const std::vector<std::string>& kinds) const {
    for (std::size_t k = FLoads; k < FCache.Loaded.size(); ++k)
      if (Among(FCache.Loaded[k], kinds)) return;
    Fail(round + ": a stored-output round loaded none of its items' outputs");
  }

 private:
  static bool Among(const bench::TCacheEntry& entry, const std::vector<std::string>& kinds) {
    return std::find(kinds.begin(), kinds.end(), entry.Kind) != kinds.end();
  }
  bench::TNamingDataCache& FCache;
  std::size_t FLoads = 0, FStores = 0;
};

const std::string RecordsKind = "TableItemPropagatedSelectedRecords";
const std::string MineKind = "TableItemMineProcess";
const std::string PathsKind = "TableItemComplexitySliderPaths";
const std::string FilteredKind = "TableItemComplexityFilteredGraph";
const std::string LayoutKind = "TableItemGraphLayout";

// The application around the table, made on the first items request and kept.
struct TItemChain {
  TApplication App{nullptr};
  bench::TNamingDataCache* Cache = nullptr;
  TTable* Table = nullptr;
  TTableItemPropagatedSelectedRecords* Records = nullptr;
  TProcessGraphSettings Settings;

  explicit TItemChain(const TLog& log) {
    App.Opened = true;
    Cache = &bench::GiveNamingDataCache(App);
    RegisterApplicationFonts();
    auto* table =
        static_cast<TTableDataSet*>(App.MultiDataSet().AddTableWithoutNode(std::make_unique<TBenchTable>(log), true));
    Table = table;
    // The attributes that adding a loaded table makes, one per column.
    table->Data();
    table->CreateAttributesForNewColumns();
    // Each loaded as an open table's attributes are, before any request.
    const auto column = [&](const std::string& name) {
      for (TTableItem* item : Table->GetAttributes()) {
        auto* attribute = dynamic_cast<TAttributeDatasource*>(item);
        if (!attribute || attribute->FInputDataAttribute != name) continue;
        attribute->EnsureInitialized();
        return attribute->UID();
      }
      throw lu::exception("no attribute for column " + name);
    };
    Settings.EventLogSettings.CaseId.UID = column("Case");
    Settings.EventLogSettings.Activity.UID = column("Activity");
    Settings.EventLogSettings.Timestamp.UID = column("Time");
    Records = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    Settings.ShowComplexitySlider = true;
    Settings.SliderState.ComplexitySliderPercentage = 100;
  }

  TFilterProcess* Filter = nullptr;

  TFilterProcess* ProcessFilter() {
    if (Filter) return Filter;
    auto filter = std::make_unique<TFilterProcess>(Table);
    filter->SetUID(TUID::CreateUnique());
    filter->SetName("Process");
    filter->SetDisplayName("Process");
    filter->FAttributeName.UID = Settings.EventLogSettings.CaseId.UID;
    filter->FGraphSettings.EventLogSettings.Activity.UID = Settings.EventLogSettings.Activity.UID;
    filter->FGraphSettings.EventLogSettings.Timestamp.UID = Settings.EventLogSettings.Timestamp.UID;
    // No dashboard computes gray values: every activity is listed.
    filter->FUnavailableHidden = uhShowAll;
    Filter = static_cast<TFilterProcess*>(Table->AddAttribute(std::move(filter), false, false));
    return Filter;
  }

  TTableItemMineProcess* Mine() {
    return GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate, Records->UID(), TUID(),
                              Settings, pgstDetail);
  }
  TTableItemGraphLayout* Layout(TTableItemMineProcess* mine) {
    TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
        *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, mine->UID(), Settings);
    TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
        *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, mine->UID(), paths->UID(),
        Settings, pgstDetail);
    TTableItemGraphLayout* layout = GetGraphLayoutItem(*Table, mine->UID(), filtered->UID(), true, false, Settings, {});
    layout->EnsureInitialized();
    if (!layout->FFatalErrors.empty()) throw lu::exception(*layout->FFatalErrors.begin());
    return layout;
  }
};

// The pair list of a mined graph, the start node's edges left out.
std::string MinedPairs(const TMinedGraph& graph) {
  std::vector<int64_t> matrix(static_cast<std::size_t>(ActivityCount) * (ActivityCount + 1), 0);
  for (const auto& [key, edge] : graph.EdgeMetrics) {
    if (key.first == graph.StartNodeInd) continue;
    const int32_t to = key.second == graph.EndNodeInd ? ActivityCount : key.second;
    matrix[static_cast<std::size_t>(key.first) * (ActivityCount + 1) + static_cast<std::size_t>(to)] +=
        static_cast<int64_t>(edge.Metrics.Weight);
  }
  return PairList(matrix);
}

// computed: every stored output taken away first, so that the chain computes; otherwise the case
// filter is set back to a state an earlier round stored, as when a change is undone.
std::string Items(const TLog& log, int percent, TItemChain& chain, bool computed) {
  const std::string round = computed ? "items" : "items (stored output)";
  const TCacheRound cache(*chain.Cache, computed);
  const TMemoryProbe probe;
  auto start = std::chrono::steady_clock::now();
  chain.Records->SetFilterExclusions(static_cast<int32_t>(log.Cases.size()), [&](int32_t r) {
    return FilteredOut(log, static_cast<std::size_t>(r), percent) ? 1 : 0;
  });
  // New marks: everything computed from the records item computes again.
  chain.Records->DeInitialize("case filter changed");
  TTableItemMineProcess* mine = chain.Mine();
  mine->EnsureInitialized();
  if (!mine->FFatalErrors.empty()) throw lu::exception(*mine->FFatalErrors.begin());
  const double mineMs = Since(start);
  const std::string usage = probe.Report();
  chain.Layout(mine);
  const double chainMs = Since(start);
  // The stored-output row reports this part: none of it may have computed.
  if (computed) cache.ExpectComputed(round, {RecordsKind, MineKind, PathsKind, FilteredKind, LayoutKind});
  else cache.ExpectNoneComputed(round, {RecordsKind, MineKind, PathsKind, FilteredKind, LayoutKind});

  // Two positions taken in turn, so that every request moves the slider; a move turns the automatic
  // position off, as the slider's request does.
  double& position = chain.Settings.SliderState.ComplexitySliderPercentage;
  position = position == 50 ? 60 : 50;
  chain.Settings.SliderState.ComplexitySliderAuto = false;
  const TCacheRound sliderCache(*chain.Cache, false);
  start = std::chrono::steady_clock::now();
  chain.Layout(mine);
  const double sliderMs = Since(start);
  if (computed) sliderCache.ExpectComputed(round + " slider", {FilteredKind, LayoutKind});
  else cache.ExpectStored(round, {MineKind, FilteredKind, LayoutKind});

  std::ostringstream line;
  line.precision(2);
  line << std::fixed << chainMs << ' ' << mineMs << ' ' << sliderMs << ' ' << usage << ' '
       << MinedPairs(mine->TypedOutput()->Graph);
  return line.str();
}

// computed: for first, every stored output taken away before the timer; for later, a condition no
// earlier round had, after the filter's mining is made sure of (untimed), as a change with the mining
// kept finds it. Otherwise a change back to a condition an earlier round stored.
std::string ProcessFilterChange(TItemChain& chain, bool first, int32_t a, int32_t b, bool computed) {
  TFilterProcess* filter = chain.ProcessFilter();
  TMultiDataSet& dataSet = chain.App.MultiDataSet();
  // The list the viewer was sent, and the positions of the two activities in it.
  filter->UpdateValuesSet();
  const auto position = [&](int32_t activity) {
    const std::vector<TValueIndex>& values = filter->ValuesSet();
    const auto found = std::find(values.begin(), values.end(), activity);
    if (found == values.end()) throw lu::exception("activity not listed");
    return std::to_string(found - values.begin());
  };
  const std::string first1 = R"({"selectedindex":)" + position(a) + R"(,"activity1":1})";
  const std::string second = R"({"selectedindex":)" + position(b) + R"(,"activity2":1})";
  if (first) {
    for (TTableItem* item : chain.Table->GetAttributes()) {
      auto* mine = dynamic_cast<TTableItemMineProcess*>(item);
      if (mine && mine->TypedSettings().MineProcessRecordsUUID != chain.Records->UID())
        mine->DeInitialize("the filter's first change");
    }
  } else {
    for (TTableItem* item : chain.Table->GetAttributes()) {
      auto* mine = dynamic_cast<TTableItemMineProcess*>(item);
      if (mine && mine->TypedSettings().MineProcessRecordsUUID != chain.Records->UID()) mine->EnsureInitialized();
    }
  }
  const std::string round =
      std::string("pfilter ") + (first ? "first" : "later") + (computed ? "" : " (stored output)");
  const TCacheRound cache(*chain.Cache, computed && first);
  const auto start = std::chrono::steady_clock::now();
  // As the viewer's filter request sets it.
  dataSet.ChangedControl = filter;
  filter->SetFilterValue(first1);
  filter->SetFilterValue(second);
  dataSet.ChangedControl = nullptr;
  TTableItemPropagatedSelectedRecords* visible = TTableItemPropagatedSelectedRecords::Create(
      *chain.Table, fsfNotFilteredBySelectionFilters, {filter}, nullptr, chain.Settings, NoDependencyTracking);
  const int32_t count = visible->VisibleRecordCount();
  const TVisibilityScan scan = visible->VisibilityScan();
  int64_t sum = 0;
  const auto records = static_cast<std::size_t>(chain.Table->DataCount());
  for (std::size_t r = 0; r < records; ++r) {
    if (scan.IsVisible(r)) sum += static_cast<int64_t>(r);
  }
  const double ms = Since(start);
  if (!computed) {
    cache.ExpectStored(round, {RecordsKind});
  } else if (first) {
    cache.ExpectComputed(round, {MineKind, RecordsKind});
  } else {
    cache.ExpectComputed(round, {RecordsKind});
    cache.ExpectNoneComputed(round, {MineKind});
  }
  std::ostringstream line;
  line.precision(2);
  line << std::fixed << ms << ' ' << count << ' ' << sum;
  return line.str();
}

// Events that go nowhere: the request path's telemetry is collected as in a request and dropped.
class TQuietTelemetryContext : public ITelemetryContext {
 public:
  TTelemetrySettings TelemetrySettings() const override {
    TTelemetrySettings settings;
    settings.SendTelemetryData = false;
    return settings;
  }
  std::string SessionSuperAdminUserId() const override { return {}; }
  std::string SessionUserId() const override { return {}; }
  std::string InstallId() const override { return "bench"; }
};

// The application of the request path as its events read it when a request ends: none of its own.
class TQuietTelemetryApplication : public ITelemetryApplication {
 public:
  std::string OpenedApplicationName() const override { return {}; }
  std::string LocalUserId() const override { return {}; }
  std::optional<TTelemetryDashboard> CurrentDashboard() const override { return std::nullopt; }
  std::string ProductLanguage() const override { return {}; }
  std::string FileName() const override { return {}; }
  std::vector<TTelemetryProcessGraph> ProcessGraphs() const override { return {}; }
  std::optional<TTelemetryAttribute> Attribute(std::string_view) const override { return std::nullopt; }
};

// A process graph of a dashboard over the item chain's table and its miner, rendered once (untimed)
// as the browser has it before it sends requests; made on the first request of the request path.
struct TRequestPath {
  TDashboardItemProcessGraph* Graph = nullptr;
  THeuristicMiner* Miner = nullptr;
  TQuietTelemetryContext TelemetryContext;
  TTelemetry Telemetry{TelemetryContext};
  TQuietTelemetryApplication TelemetryApplication;
  // The node the selections click: the heaviest activity the layout draws.
  int32_t Node = -1;

  explicit TRequestPath(TItemChain& chain) {
    // The end user's events carry the session.
    Telemetry.SetSessionId("bench");
    TNavInfo& navigation = chain.App.NavInfo();
    TDashboard* board = navigation.AddDashboard("Board", "", TUID::TreeRootId(), TUID());
    navigation.FDashboards.SetActiveDashboard(board);
    Graph = static_cast<TDashboardItemProcessGraph*>(board->AddDashboardItem(
        std::make_unique<TDashboardItemProcessGraph>(board, "Flow", dtCenterPane, chain.Table->UID()),
        TUID::TreeRootId()));
    Graph->Settings->EventLogSettings = chain.Settings.EventLogSettings;
    Graph->Settings->ShowComplexitySlider = true;
    Graph->Settings->SliderState.ComplexitySliderPercentage = 100;
    TDashboardItemRef ref;
    ref.UID = Graph->UID();
    auto miner = std::make_unique<THeuristicMiner>(ref, Graph->Settings.get(), &chain.App);
    miner->BasedOnItemUID = chain.Records->UID();
    Miner = static_cast<THeuristicMiner*>(chain.Table->AddAttribute(std::move(miner), false, false));
    TJSONObject graph;
    Miner->RunAlgorithm(graph, Graph, false);
    const TTableItemGraphLayout::TOutput& layout = Miner->GraphLayoutOutput();
    double heaviest = -1;
    for (const auto& [id, node] : layout.NodeInfos) {
      if (layout.IsStartOrEndNode(id) || !layout.ComputedLayout.Nodes().contains(id)) continue;
      if (node.Metrics.Weight > heaviest) {
        heaviest = node.Metrics.Weight;
        Node = id;
      }
    }
    if (Node < 0) throw lu::exception("the graph draws no activity");
  }
  // One request line as the request handler reads it, answered by the miner inside its own telemetry event.
  std::string Request(const std::string& line) {
    Telemetry.Start();
    const TStringMap params = ParseQueryParameters(line);
    TRequestUpdateSet updates;
    std::string reply = Miner->HandleProcessGraphTask(params, updates, Graph, &Telemetry);
    Telemetry.StopRequest(TelemetryApplication, "");
    return reply;
  }
};

// "select": a click on the node, as the browser sends it, then what the selection filter makes the
// other items of the dashboard compute: the visible records under the filter and the graph mined from
// them. Untimed before: the previous round's selection cleared. Answers "NODE request mining FAULTS MB
// PAIRS" (ms for the request from its line to its reply, the filter and mining part).
// computed: every stored output taken away after the clear, so that the click and its mining compute;
// otherwise the click made again after it was undone, answered by the outputs an earlier click stored.
std::string SelectRequest(TItemChain& chain, std::unique_ptr<TRequestPath>& path, bool computed) {
  if (!path) path = std::make_unique<TRequestPath>(chain);
  path->Request("&task=deselect&");
  const std::string round = computed ? "select" : "select (stored output)";
  const TCacheRound cache = computed ? TCacheRound(*chain.Cache, {FilteredKind, LayoutKind}, {})
                                     : TCacheRound(*chain.Cache, false);
  const TMemoryProbe probe;
  auto start = std::chrono::steady_clock::now();
  const std::string reply =
      path->Request("&task=processselection&elemtype=node&nodeid=" + std::to_string(path->Node) + "&");
  const double requestMs = Since(start);
  if (computed) cache.ExpectNoLoads(round + " request");
  const TCacheRound mineCache(*chain.Cache, false);
  const TEventLogSettings& log = path->Graph->Settings->EventLogSettings;
  const std::vector<TFilterProcess*> filters =
      chain.App.FindProcessFilters(log.CaseId.UID, log.Activity.UID, log.Timestamp.UID, ufSelection);
  if (filters.size() != 1 || reply.find(filters.front()->UID().ToString()) == std::string::npos)
    throw lu::exception("the click made no selection filter: " + reply);
  start = std::chrono::steady_clock::now();
  TTableItemPropagatedSelectedRecords* visible = TTableItemPropagatedSelectedRecords::Create(
      *chain.Table, fsfNotFilteredBySelectionFilters, {filters.front()}, nullptr, chain.Settings, NoDependencyTracking);
  TTableItemMineProcess* mine = GetMineProcessItem(*chain.Table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                   visible->UID(), TUID(), chain.Settings, pgstDetail);
  mine->EnsureInitialized();
  if (!mine->FFatalErrors.empty()) throw lu::exception(*mine->FFatalErrors.begin());
  const double mineMs = Since(start);
  if (computed) {
    mineCache.ExpectComputed(round, {RecordsKind, MineKind});
  } else {
    mineCache.ExpectStored(round, {RecordsKind, MineKind});
    cache.ExpectNoneComputed(round, {RecordsKind, MineKind});
  }
  std::ostringstream line;
  line.precision(2);
  line << path->Node << ' ' << std::fixed << requestMs << ' ' << mineMs << ' ' << probe.Report() << ' '
       << MinedPairs(mine->TypedOutput()->Graph);
  return line.str();
}

// "slider": the complexity slider moved through the request, from its line to the whole reply with the
// graph rerun and written; two positions in turn. computed: the filtered graph of the new position (and
// its layout with it) computed again, as after a click, their stored outputs and every other item's taken
// away but those of the other positions' filtered graphs and layouts, whose states the data cache keeps
// for the graph; otherwise moved back to the position before, whose items the graph keeps. Answers
// "ms BYTES". fresh: computed, to a position no earlier move had (49, 51, 48, 52, ... to 41 and 59, near
// the two taken in turn); answers "ms LAYOUTS BYTES", LAYOUTS the layouts the move computed, and fails
// when that is not the one it shows.
std::string SliderRequest(TItemChain& chain, std::unique_ptr<TRequestPath>& path, bool computed, bool fresh = false) {
  if (!path) path = std::make_unique<TRequestPath>(chain);
  // The position before the last move; none before the first move, as the graph starts on the automatic one.
  static int previous = -1;
  static int freshMoves = 0;
  const int current = static_cast<int>(path->Graph->Settings->SliderState.ComplexitySliderPercentage);
  if (!computed && previous < 0) Fail("the slider can be moved back only after a move");
  if (fresh && freshMoves >= 18) Fail("the slider has no position left that no move had");
  const int step = freshMoves / 2 + 1;
  const int unvisited = freshMoves % 2 == 0 ? 50 - step : 50 + step;
  if (fresh) ++freshMoves;
  const int position = fresh ? unvisited : computed ? (current == 50 ? 60 : 50) : previous;
  previous = path->Graph->Settings->SliderState.ComplexitySliderAuto ? -1 : current;
  // The new position's filtered graph and the layouts over it are the items the move computes.
  std::set<TUID> taken;
  if (computed) {
    for (TTableItem* item : chain.Table->GetAttributes()) {
      auto* filtered = dynamic_cast<TTableItemComplexityFilteredGraph*>(item);
      if (!filtered || filtered->TypedSettings().ComplexitySliderPercentage != position) continue;
      taken.insert(filtered->UID());
      if (filtered->Initialized()) filtered->DeInitialize("the slider's position computed again");
    }
    for (TTableItem* item : chain.Table->GetAttributes())
      if (auto* layout = dynamic_cast<TTableItemGraphLayout*>(item);
          layout && taken.contains(layout->TypedSettings().ComplexityFilteredGraphTableItemUUID))
        taken.insert(layout->UID());
  }
  const std::string round = fresh ? "slider (a new position)" : computed ? "slider" : "slider (stored output)";
  const TCacheRound cache = computed ? TCacheRound(*chain.Cache, {FilteredKind, LayoutKind}, taken)
                                     : TCacheRound(*chain.Cache, false);
  const auto start = std::chrono::steady_clock::now();
  const std::string reply =
      path->Request("&task=setComplexitySliderPercentage&value=" + std::to_string(position) + "&");
  const double ms = Since(start);
  if (reply.rfind(R"({"graph":{)", 0) != 0) throw lu::exception("the slider was not rerun: " + reply.substr(0, 200));
  if (computed) cache.ExpectComputed(round, {FilteredKind, LayoutKind});
  else cache.ExpectNoneComputed(round, {FilteredKind, LayoutKind});
  std::ostringstream line;
  line.precision(2);
  line << std::fixed << ms << ' ';
  if (fresh) {
    // The graph keeps the layouts of the positions before, de-initialized by a click: the move shows one.
    const std::size_t layouts = cache.Computed(LayoutKind);
    if (layouts != 1) Fail(round + ": the move computed " + std::to_string(layouts) + " layouts, not the one it shows");
    line << layouts << ' ';
  }
  line << reply.size();
  return line.str();
}

// The least a hand-written loop needs for the same counts: drop filtered records, scatter the rest
// into their cases with a counting sort, each as one word of timestamp, record number and activity,
// order each case's few words with an insertion sort (by timestamp, then record number), and count
// (activity, next or END) pairs along the runs.
std::string Bare(const TLog& log, int percent) {
  constexpr int RecordBits = 26;
  constexpr int ActivityBits = 7;
  static_assert(ActivityCount <= (1 << ActivityBits));
  if (log.Cases.size() > (std::size_t{1} << RecordBits)) Fail("the bare loop packs at most 2^26 record numbers");
  const TMemoryProbe probe;
  const auto start = std::chrono::steady_clock::now();
  std::vector<int64_t> pos(static_cast<std::size_t>(log.CaseCount) + 1, 0);
  std::size_t keptCount = 0;
  for (std::size_t r = 0; r < log.Cases.size(); ++r) {
    if (FilteredOut(log, r, percent)) continue;
    ++pos[static_cast<std::size_t>(log.Cases[r]) + 1];
    ++keptCount;
  }
  std::partial_sum(pos.begin(), pos.end(), pos.begin());
  std::vector<uint64_t> words(keptCount);
  for (std::size_t r = 0; r < log.Cases.size(); ++r) {
    if (FilteredOut(log, r, percent)) continue;
    words[static_cast<std::size_t>(pos[static_cast<std::size_t>(log.Cases[r])]++)] =
        static_cast<uint64_t>(log.Times[r]) << (RecordBits + ActivityBits) | static_cast<uint64_t>(r) << ActivityBits |
        static_cast<uint64_t>(log.Activities[r]);
  }
  // pos[c] is now the end of case c's run.
  constexpr int32_t End = ActivityCount;
  constexpr uint64_t ActivityMask = (uint64_t{1} << ActivityBits) - 1;
  std::vector<int64_t> matrix(static_cast<std::size_t>(ActivityCount) * (ActivityCount + 1), 0);
  std::size_t begin = 0;
  for (std::size_t c = 0; c < static_cast<std::size_t>(log.CaseCount); ++c) {
    const auto end = static_cast<std::size_t>(pos[c]);
    for (std::size_t i = begin + 1; i < end; ++i) {
      const uint64_t w = words[i];
      std::size_t j = i;
      for (; j > begin && words[j - 1] > w; --j) words[j] = words[j - 1];
      words[j] = w;
    }
    for (std::size_t i = begin; i < end; ++i) {
      const std::size_t to = i + 1 < end ? static_cast<std::size_t>(words[i + 1] & ActivityMask) : End;
      ++matrix[static_cast<std::size_t>(words[i] & ActivityMask) * (ActivityCount + 1) + to];
    }
    begin = end;
  }
  const double ms = Since(start);
  std::ostringstream line;
  line.precision(2);
  line << std::fixed << ms << ' ' << probe.Report() << ' ' << PairList(matrix);
  return line.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: process_mining_peer EVENTS case|random FILE\n");
    return 2;
  }
  // The item chain measures node labels with the application fonts, which need a GUI platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  const TLog log = Generate(std::stoll(argv[1]), std::string(argv[2]) == "case");
  if (!WriteCsv(log, argv[3])) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  auto kept = std::make_unique<TKept>(log);
  InitializeUUIDSeed();
  std::unique_ptr<TItemChain> chain;
  std::unique_ptr<TRequestPath> path;
  std::printf("%zu\n", log.Cases.size());
  std::fflush(stdout);
  std::string request;
  while (std::getline(std::cin, request)) {
    std::istringstream words(request);
    std::string kind;
    int percent = 0;
    words >> kind >> percent;
    if (kind == "ours-cold") {
      kept = std::make_unique<TKept>(log);
      std::printf("%s\n", Ours(log, percent, *kept).c_str());
    } else if (kind == "ours") {
      std::printf("%s\n", Ours(log, percent, *kept).c_str());
    } else if (kind == "items-cold") {
      path.reset();
      chain.reset();
      chain = std::make_unique<TItemChain>(log);
      std::printf("%s\n", Items(log, percent, *chain, true).c_str());
    } else if (kind == "items" || kind == "items-stored") {
      if (!chain) chain = std::make_unique<TItemChain>(log);
      std::printf("%s\n", Items(log, percent, *chain, kind == "items").c_str());
    } else if (kind == "pfilter") {
      // "pfilter first|later A B": the word after the kind is no percentage.
      std::istringstream args(request);
      std::string word, when;
      int32_t a = 0, b = 0;
      args >> word >> when >> a >> b;
      if (!chain) chain = std::make_unique<TItemChain>(log);
      std::printf("%s\n", ProcessFilterChange(*chain, when != "later" && when != "later-stored", a, b,
                                               when == "first" || when == "later").c_str());
    } else if (kind == "select" || kind == "select-stored") {
      if (!chain) chain = std::make_unique<TItemChain>(log);
      std::printf("%s\n", SelectRequest(*chain, path, kind == "select").c_str());
    } else if (kind == "slider" || kind == "slider-stored" || kind == "slider-new") {
      if (!chain) chain = std::make_unique<TItemChain>(log);
      std::printf("%s\n", SliderRequest(*chain, path, kind != "slider-stored", kind == "slider-new").c_str());
    } else if (kind == "bare") {
      std::printf("%s\n", Bare(log, percent).c_str());
    } else {
      std::fprintf(stderr, "unknown request %s\n", request.c_str());
      return 2;
    }
    std::fflush(stdout);
  }
  return 0;
}
