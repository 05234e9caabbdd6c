// The graph JSON of a process graph from a settings change to the JSON text: a synthetic event log
// (10 million events, 200 activities, Markov transitions) in a table, the render object of a
// process-graph item, a first render and then settings changes that recompute less and less. Per
// change: the pipeline items the change invalidates (mining, slider paths, filtered graph, layout,
// computed beforehand through the same get-or-create entries the render uses, so that they are
// timed apart), the render itself (differences, graph, settings and animation JSON), and the size of
// the JSON text. Every reply is checked: parsed by the strict parser, no errors, the expected nodes.
//
//   graph_render_bench [--events N] [--activities N] [--runs N]

#include "BenchComputedRounds.h"
#include "application/document/UApplication.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "json/UParseJson.h"
#include "lu/exception.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "processmining/items/UTableItemMineProcess.h"
#include "rendering/UApplicationFonts.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <QGuiApplication>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// The three vectors are parallel columns with one entry per event, so they must keep equal
// lengths. Each number is a value index, and each count is used as the number of distinct values
// of its column. TBenchColumn refers to these vectors instead of copying them, so a log must
// outlive the bench built on it and must not change meanwhile.
struct TLog {
  std::vector<int32_t> Cases, Activities, Times;
  int32_t CaseCount = 0, TimeCount = 0, ActivityCount = 0;
};

// Cases walk a Markov chain: mostly to the next one or two activities, sometimes to one of two fixed
// others, ending with probability 1/15 after each event; records stay in case order.
TLog Generate(int64_t events, int32_t activities) {
  TLog log;
  log.ActivityCount = activities;
  // The fixed seed makes the log depend on the arguments alone, so runs with equal arguments
  // measure the same events.
  std::mt19937_64 random(42);
  // The successors are drawn once per activity, not per event, which keeps the number of distinct
  // edges at four per activity or fewer. With 200 activities, activity 199 wraps round to 0 and 1
  // as its first two successors.
  std::vector<std::array<int32_t, 4>> next(static_cast<std::size_t>(activities));
  for (int32_t a = 0; a < activities; ++a)
    next[static_cast<std::size_t>(a)] = {(a + 1) % activities, (a + 2) % activities,
                                         static_cast<int32_t>(random() % static_cast<uint64_t>(activities)),
                                         static_cast<int32_t>(random() % static_cast<uint64_t>(activities))};
  // Cases start at a time in the range 0 to span - 1, so they overlap. Ten million events give a
  // span of 5,000,000; the lower bound of 1000 keeps the modulus above zero for tiny logs.
  const int64_t span = std::max<int64_t>(events / 2, 1000);
  log.Cases.reserve(static_cast<std::size_t>(events));
  log.Activities.reserve(static_cast<std::size_t>(events));
  log.Times.reserve(static_cast<std::size_t>(events));
  // Each pass makes one whole case. The inner loop tests the event count as well, so the log ends
  // at exactly the requested size and the last case may be cut short.
  while (static_cast<int64_t>(log.Activities.size()) < events) {
    const int32_t c = log.CaseCount++;
    auto a = static_cast<int32_t>(random() % 20);
    auto t = static_cast<int64_t>(random() % static_cast<uint64_t>(span));
    // The body runs before the end is rolled, so a case has at least one event and no case number
    // is left without records.
    do {
      log.Cases.push_back(c);
      log.Activities.push_back(a);
      log.Times.push_back(static_cast<int32_t>(t));
      // The step is 0 to 39, so times never fall within a case, though two neighbouring events may
      // share one.
      t += static_cast<int64_t>(random() % 40);
      const uint64_t roll = random() % 100;
      // The thresholds are cumulative: 60 % take the first successor, 25 % the second, 10 % the
      // third and 5 % the fourth. A roll of 84 picks index 1, a roll of 85 index 2 and a roll of
      // 95 index 3.
      a = next[static_cast<std::size_t>(a)][roll < 60 ? 0 : roll < 85 ? 1 : roll < 95 ? 2 : 3];
    } while (random() % 15 != 0 && static_cast<int64_t>(log.Activities.size()) < events);
  }
  // Times double as value indexes, so the count has to be one past the largest: a latest time of
  // 4999 gives 5000. Times that no event has still count as values.
  for (const int32_t t : log.Times) log.TimeCount = std::max(log.TimeCount, t + 1);
  return log;
}

// This table holds no data itself, only the record count; the values come from the columns added
// to it.
class TBenchTable : public TTable {
 public:
  explicit TBenchTable(int32_t records) : FRecords(records) {
    FName = "EventLog";
    FUID = TUID::CreateUnique();
  }
  int32_t DataCount() const override { return FRecords; }
  std::string TypeName() const override { return "BenchTable"; }

 private:
  int32_t FRecords;
};

// A column over a vector of value indexes; value texts are the numbers.
class TBenchColumn : public TTableItemDummy {
 public:
  // The values are kept by reference and only the prefix is moved in. The count must be greater
  // than every index in the values, because it is what UniqueValueCount reports.
  TBenchColumn(const std::string& name, const std::vector<int32_t>& values, int32_t count, std::string prefix)
      : FValues(values), FCount(count), FPrefix(std::move(prefix)) {
    SetName(name);
    SetDisplayName(name);
    SetUID(TUID::CreateUnique());
  }
  std::string TypeName() const override { return "BenchColumn"; }
  int32_t UniqueValueCount() const override { return FCount; }
  int32_t ValueIndexOfRecord(int32_t record) const override { return FValues[static_cast<std::size_t>(record)]; }
  // A value index is its own number, so the Time column yields its time units directly and numeric
  // order equals index order.
  double NumericValue(TValueIndex valueIndex) const override { return valueIndex; }
  double NumericValueOfRecord(int32_t record) const override { return ValueIndexOfRecord(record); }
  // Value 12 of the Case column reads "case 12"; the Time column has an empty prefix and reads
  // "12".
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings&) const override {
    return FPrefix + std::to_string(valueIndex);
  }

 protected:
  void InitializeImpl() override {
    // The settings of the column itself are laid over those of the application, so the table must
    // already belong to an application when this runs.
    SetComputedDisplaySettings(Table()->GetApplication()->DisplaySettings.OverrideWith(FDisplaySettings));
  }

 private:
  const std::vector<int32_t>& FValues;
  int32_t FCount;
  std::string FPrefix;
};

// The result is in fractional milliseconds, taken from a steady clock that changes of the system
// time do not disturb.
double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The order of the members matters: App comes first because Computed is built from it, and it is
// destroyed last. Table, Records and Miner are plain pointers to objects handed over to the
// application or the table, so nothing here deletes them.
struct TBench {
  TApplication App{nullptr};
  bench::TComputedRounds Computed{App};
  TTable* Table = nullptr;
  TTableItemPropagatedSelectedRecords* Records = nullptr;
  // The miner gets the address of this member. A change made here therefore reaches both Pipeline
  // and the next render, and a TBench must stay at its place in memory once built.
  TProcessGraphSettings Settings;
  THeuristicMiner* Miner = nullptr;
  int32_t Activities = 0;

  explicit TBench(const TLog& log) : Activities(log.ActivityCount) {
    App.Opened = true;
    RegisterApplicationFonts();
    Table = App.MultiDataSet().AddTableWithoutNode(
        std::make_unique<TBenchTable>(static_cast<int32_t>(log.Cases.size())), true);
    // Adds a column and returns its UID, which is how the settings name the case, activity and
    // time columns.
    const auto add = [&](const std::string& name, const std::vector<int32_t>& values, int32_t count,
                         const std::string& prefix) {
      return Table->AddAttribute(std::make_unique<TBenchColumn>(name, values, count, prefix), false, false)->UID();
    };
    Settings.TableName.UID = Table->UID();
    Settings.EventLogSettings.CaseId.UID = add("Case", log.Cases, log.CaseCount, "case ");
    Settings.EventLogSettings.Activity.UID = add("Activity", log.Activities, log.ActivityCount, "Activity ");
    Settings.EventLogSettings.Timestamp.UID = add("Time", log.Times, log.TimeCount, "");
    Records = static_cast<TTableItemPropagatedSelectedRecords*>(
        Table->AddAttribute(std::make_unique<TTableItemPropagatedSelectedRecords>(Table), false, false));
    Settings.ShowComplexitySlider = true;
    // The slider starts at 100, where the first graph is expected to show every activity. The
    // later slider changes begin at 95, so the first of them already differs.
    Settings.SliderState.ComplexitySliderPercentage = 100;
    TDashboardItemRef ref;
    ref.UID = TUID::CreateUnique();
    auto miner = std::make_unique<THeuristicMiner>(ref, &Settings, &App);
    // The miner works on the selected records item, the same one whose UID Pipeline passes when it
    // asks for the mining item.
    miner->BasedOnItemUID = Records->UID();
    Miner = static_cast<THeuristicMiner*>(Table->AddAttribute(std::move(miner), false, false));
    Miner->FAutoSendData = true;
  }

  // The pipeline items the render is about to ask for, computed now under the same inputs.
  void Pipeline() {
    // Each item is looked up with the UIDs of the ones before it, which fixes the order: mining,
    // slider paths, filtered graph, layout. The arguments have to match those of the render;
    // otherwise the render would compute items of its own and their cost would move from
    // PipelineMs to RenderMs.
    TTableItemMineProcess* mine = GetMineProcessItem(*Table, "TableItemMineProcess", taMineProcess, aaPrivate,
                                                     Records->UID(), Miner->DashboardItemUID(), Settings, pgstDetail);
    mine->EnsureInitialized();
    TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
        *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, mine->UID(), Settings);
    TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
        *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, mine->UID(), paths->UID(),
        Settings, pgstDetail);
    filtered->EnsureInitialized();
    TTableItemGraphLayout* layout = GetGraphLayoutItem(*Table, mine->UID(), filtered->UID(),
                                                       Miner->IsActiveDashboardItem(), false, Settings, {});
    layout->EnsureInitialized();
    // Asked for explicitly so that the work of the slider paths is finished within the pipeline
    // time, whatever the items above needed of it.
    paths->EnsureInitialized();
    // A fatal error is kept in the item and not thrown by the calls above, so it is turned into an
    // exception here. Only the first error of an item is passed on.
    for (TTableItem* item : {static_cast<TTableItem*>(mine), static_cast<TTableItem*>(filtered),
                             static_cast<TTableItem*>(layout)})
      if (!item->FFatalErrors.empty()) throw lu::exception(*item->FFatalErrors.begin());
  }

  // Nodes stays at -1 when the reply has no node list, which keeps that case apart from an empty
  // graph with 0 nodes.
  struct TResult {
    double PipelineMs = 0, RenderMs = 0, TextMs = 0;
    std::size_t Bytes = 0;
    int32_t Nodes = -1;
    bool HasUpdate = false;
  };

  TResult Render(const std::string& what) {
    TResult r;
    // Begin and End enclose the three timed steps; the parsing and the checks come after End and
    // count towards none of the times.
    Computed.Begin();
    auto start = std::chrono::steady_clock::now();
    Pipeline();
    r.PipelineMs = Since(start);
    start = std::chrono::steady_clock::now();
    TJSONObject graph;
    // The items computed by Pipeline are answered from the cache here, so this time covers the
    // work on top of them.
    Miner->RunAlgorithm(graph, nullptr, false);
    r.RenderMs = Since(start);
    start = std::chrono::steady_clock::now();
    const std::string text = graph.GetJSON();
    r.TextMs = Since(start);
    Computed.End(what);
    r.Bytes = text.size();
    rapidjson::Document document;
    ParseJson(document, text, JsonExpectObject, true);
    // The text is cut to 400 characters, since a whole graph would swamp the message.
    if (document.HasMember("errorStrings")) throw lu::exception("the render failed: " + text.substr(0, 400));
    if (!document.HasMember("settings")) throw lu::exception("no settings object");
    r.HasUpdate = document["hasupdate"].GetBool();
    if (document.HasMember("nodes")) r.Nodes = static_cast<int32_t>(document["nodes"].GetArray().Size());
    return r;
  }
};

}  // namespace

int main(int argc, char** argv) {
  int64_t events = 10'000'000;
  int32_t activities = 200;
  int32_t runs = 3;
  // More runs would repeat values that cached items answer for.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--events")) events = std::atoll(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--activities")) activities = std::atoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--runs")) runs = std::clamp(std::atoi(argv[i + 1]), 1, 6);
  }
  // The platform is chosen when QGuiApplication is constructed, so the variable has to be set
  // before. A value given by the caller wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication qt(argc, argv);
  InitializeUUIDSeed();
  try {
    auto start = std::chrono::steady_clock::now();
    const TLog log = Generate(events, activities);
    std::fflush(stdout);
    std::printf("event log: %lld events, %d cases, %d activities, made in %.0f ms\n",
                static_cast<long long>(log.Activities.size()), log.CaseCount, log.ActivityCount, Since(start));
    // The columns of the bench refer to the vectors of the log, which is declared before it and so
    // destroyed after it.
    TBench bench(log);
    const auto print = [](const char* name, const TBench::TResult& r) {
      std::printf("%-34s pipeline %9.2f ms  render %8.2f ms  text %6.2f ms  JSON %9zu bytes  nodes %d%s\n", name,
                  r.PipelineMs, r.RenderMs, r.TextMs, r.Bytes, r.Nodes, r.HasUpdate ? "" : "  (no update)");
    };
    const TBench::TResult first = bench.Render("the first render");
    print("first render (mining included)", first);
    // At a slider value of 100 no activity may be filtered out, so the node count must equal the
    // number asked for. A reply without nodes gives -1 and fails here too.
    if (first.Nodes != activities) throw lu::exception("the first graph lacks activities");

    struct TChange {
      const char* Name;
      std::function<void(TProcessGraphSettings&, int32_t run)> Apply;
    };
    // Each run sets a value no earlier render used, so that no cached item answers for it.
    const std::vector<TChange> changes = {
        {"metric colour",
         [](TProcessGraphSettings& s, int32_t run) { s.MetricColor.Color = 0xFF000000u + static_cast<uint32_t>(run); }},
        {"edge width metric",
         [](TProcessGraphSettings& s, int32_t run) {
           // The settings start at the number of cases, which is therefore no change.
           const TEdgeMetric metrics[] = {emMaxWT, emAvgWT, emMinWT, emSumWT, emCasePercentage, emFreq};
           // With at most six runs the index picks each metric once at most, so no run repeats an
           // earlier one.
           s.WidthMetricType = metrics[run % 6];
         }},
        {"complexity slider",
         [](TProcessGraphSettings& s, int32_t run) { s.SliderState.ComplexitySliderPercentage = 95 - 5 * run; }},
        {"nothing changed", [](TProcessGraphSettings&, int32_t) {}},
    };
    // Changes build on each other, since the settings are never put back: the slider runs keep the
    // last colour and the last edge metric. Reordering the list would change what is measured.
    for (const TChange& change : changes) {
      TBench::TResult best;
      // The huge start values make the first real run replace the placeholder.
      best.PipelineMs = best.RenderMs = 1e300;
      for (int32_t run = 0; run < runs; ++run) {
        change.Apply(bench.Settings, run);
        const TBench::TResult r = bench.Render(std::string("a render after: ") + change.Name);
        // Only the entry without a change may report no update; for the others a missing update
        // means that the change never reached the render.
        if (std::strcmp(change.Name, "nothing changed") != 0 && !r.HasUpdate)
          throw lu::exception(std::string("no update after: ") + change.Name);
        // The best run is chosen by pipeline plus render time, leaving out the text time. All
        // printed figures then come from that one run and are not minima of different runs.
        if (r.PipelineMs + r.RenderMs < best.PipelineMs + best.RenderMs) best = r;
      }
      print(change.Name, best);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "graph_render_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
