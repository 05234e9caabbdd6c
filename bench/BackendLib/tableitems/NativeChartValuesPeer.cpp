// The values of a two-level stacked bar chart, the side of peer/native-chart-vs-duckdb.mjs, which has
// DuckDB compute SELECT a, b, sum(x) ... GROUP BY a, b on one thread. The data are formulas of the record
// number r that the script repeats:
//   a = (r * 7919) % 1000, b = (r / 1000) % 20, x = (r * 31) % 100.
// The chart is a bar chart with A on its axis, B as its column attribute and the sum of X as its size:
// rows per value of A, a stack per value of B. Each round times three things, the three input attributes
// staying initialized as DuckDB's table is loaded before its timer:
//   computed       a fresh values item: the values item and the combined value indexes of its levels are
//                  de-initialized and every output stored so far is taken from the application's data
//                  cache before the timer, so that the levels, the records pass, the expressions and the
//                  rows are computed again; the round fails when it loaded any output
//   stored output  the same items de-initialized again and answered by the outputs the computed round
//                  stored; the round fails unless it loaded the values item's output
//   bare loop      the plain sums per group over the same columns: A's, B's and X's value indexes
// Every group of every round is checked against plain sums of the formulas, and the script compares
// every group with DuckDB's. The program fails when the median of the computed rounds is below the bare
// loop's.
// Prints one JSON object: records, groups and the sum per group (a * 20 + b, -1 for none); then serves
// its rounds (peer/PairedRounds.h), each answered with its three seconds in that order, which the script
// alternates with DuckDB's.
//
//   native_chart_values_peer [--records 10000000]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BenchComputedRounds.h"
#include "BackendLib/tables/BenchTable.h"
#include "application/document/UApplication.h"
#include "dashboards/UNativeChartSettings.h"
#include "peer/PairedRounds.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int32_t ACount = 1000;
constexpr int32_t BCount = 20;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

int64_t AOf(int64_t r) { return (r * 7919) % ACount; }
int64_t BOf(int64_t r) { return (r / 1000) % BCount; }
int64_t XOf(int64_t r) { return (r * 31) % 100; }

// The chart's sum per group a * 20 + b, -1 where the chart has no stack.
std::vector<double> GroupsOf(const TTableItemNativeChartValues::TOutput& output) {
  std::vector<double> sums(static_cast<size_t>(ACount) * BCount, -1);
  for (const TChartRow& row : output.Rows) {
    if (row.size() != 2) Fail("a row of another shape");
    const TCellValueEntry* a = FindEntry(row.front(), "vi");
    const TCellValueEntry* stacks = FindEntry(row.back(), "stacks");
    if (a == nullptr || stacks == nullptr) Fail("a row without its value or stacks");
    for (const TChartRow& stack : stacks->Stacks) {
      if (stack.size() != 1) Fail("a stack of another shape");
      const TCellValueEntry* b = FindEntry(stack.front(), "vi");
      const TCellValueEntry* size = FindEntry(stack.front(), "sizeDbl");
      if (b == nullptr || size == nullptr) Fail("a stack without its value or size");
      sums[static_cast<size_t>(a->Integer * BCount + b->Integer)] = size->Double;
    }
  }
  return sums;
}

// The plain sums per group (-1 for none) over the columns of A, B and X, a run of records' value indexes
// at a time; X's value indexes are its values' order, their values read once.
std::vector<double> BareLoop(const TTableItem& a, const TTableItem& b, const TTableItem& x, int32_t n) {
  std::vector<double> xValues(static_cast<size_t>(x.UniqueValueCount()));
  for (size_t i = 0; i < xValues.size(); ++i) xValues[i] = x.NumericValue(static_cast<int32_t>(i));
  std::vector<double> sums(static_cast<size_t>(ACount) * BCount, 0);
  std::vector<int32_t> counts(sums.size(), 0);
  constexpr int32_t Run = 4096;
  TValueIndex ia[Run], ib[Run], ix[Run];
  for (int32_t first = 0; first < n; first += Run) {
    const int32_t count = std::min(Run, n - first);
    a.ValueIndexesOfRun(first, count, ia);
    b.ValueIndexesOfRun(first, count, ib);
    x.ValueIndexesOfRun(first, count, ix);
    for (int32_t k = 0; k < count; ++k) {
      const auto group = static_cast<size_t>(ia[k] * BCount + ib[k]);
      sums[group] += xValues[static_cast<size_t>(ix[k])];
      ++counts[group];
    }
  }
  for (size_t g = 0; g < sums.size(); ++g)
    if (counts[g] == 0) sums[g] = -1;
  return sums;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000'000;
  const char* usage = "usage: native_chart_values_peer [--records N]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max(1, std::stoi(argv[i + 1]));
    } else {
      Fail(usage);
    }
  }
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  bench::TNamingDataCache& cache = bench::GiveNamingDataCache(app);
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Orders", records), true);
  table->Initialize();
  TTableItem* a = table->AddAttribute(std::make_unique<bench::TFormulaAttribute>("A", ACount, AOf), false, false);
  TTableItem* b = table->AddAttribute(std::make_unique<bench::TFormulaAttribute>("B", BCount, BOf), false, false);
  TTableItem* x = table->AddAttribute(std::make_unique<bench::TFormulaAttribute>("X", 100, XOf), false, false);
  for (TTableItem* input : {a, b, x}) {
    app.MultiDataSet().AddToAttributeUIDCache(input);
    input->EnsureInitialized();
  }
  auto owned = std::make_unique<TTableItemMetric>(nullptr);
  owned->SetName("Sum");
  owned->FDisplayName = "Sum";
  owned->MutableTypedSettings().ExpressionString.SetText("sum(records." + AttributeReferenceText(*x, true, 'A') + ")");
  TTableItem* metric = table->AddAttribute(std::move(owned), false, false);
  app.MultiDataSet().AddToAttributeUIDCache(metric);

  auto bar = std::make_unique<TBarChartSettings>();
  bar->XAxisAttribute.UID = a->UID();
  bar->ColumnAttribute.UID = b->UID();
  bar->YAxisAttribute.UID = metric->UID();
  bar->MetricsAsColumns = false;
  TNativeChartSettingsForTableItem settings;
  settings.SetChartSettings(std::move(bar));
  TDashboardItemRef chart;
  chart.UID = TUID::CreateUnique();

  TTableItemNativeChartValues* values = nullptr;
  const auto run = [&] {
    TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*table, chart, settings);
    values = dynamic_cast<TTableItemNativeChartValues*>(
        app.MultiDataSet().GetAttributeByUIDNoCreate(data->TypedInitializedOutput()->NativeChartValues.UID));
    if (values == nullptr) Fail("no values item");
    values->EnsureInitialized();
    if (!values->FFatalErrors.empty()) Fail(*values->FFatalErrors.begin());
    return values->TypedInitializedOutput();
  };

  // The plain sums, every group.
  std::vector<double> expected(static_cast<size_t>(ACount) * BCount, -1);
  for (int64_t r = 0; r < records; ++r) {
    double& sum = expected[static_cast<size_t>(AOf(r) * BCount + BOf(r))];
    sum = (sum < 0 ? 0 : sum) + static_cast<double>(XOf(r));
  }
  const std::vector<double> sums = GroupsOf(*run());
  if (sums != expected) Fail("the chart's sums differ from the plain sums");
  int64_t groups = 0;
  for (const double sum : sums) groups += sum >= 0 ? 1 : 0;
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"groups\":" << groups << ",\"sums\":[";
  for (size_t i = 0; i < sums.size(); ++i) line << (i ? "," : "") << static_cast<int64_t>(sums[i]);
  line << "]}";
  std::cout << line.str() << std::endl;

  TTableItemRef refA, refB;
  refA.UID = a->UID();
  refB.UID = b->UID();
  // A fresh values item: nothing of the chart's own computation is kept from the round before.
  const auto freshValues = [&] {
    values->DeInitialize("bench round");
    TAttributeCombinedValueIndexes::Create(*table, "AttributeMappingAttribute", taAttributeMappingAttribute, aaPrivate,
                                           refA, refB)
        ->DeInitialize("bench round");
  };
  std::vector<double> computed, bare;
  bench::ServeRounds([&] {
    // Computed: nothing stored is left to answer the chart's items, and nothing may be loaded.
    cache.TakeStoredAway();
    freshValues();
    const int32_t loads = cache.OutputLoads;
    const auto start = std::chrono::steady_clock::now();
    const TTableItemNativeChartValues::TOutput* output = run();
    const double compute = SecondsSince(start);
    if (cache.OutputLoads != loads)
      Fail("a computed round loaded stored outputs (" + cache.LoadedNames(&bench::TCacheEntry::Name) + ")");
    if (GroupsOf(*output) != expected) Fail("a computed round gave other sums");

    // Stored output: the chart answered by what the computed round stored.
    freshValues();
    cache.ClearLoads();
    const auto storedStart = std::chrono::steady_clock::now();
    output = run();
    const double stored = SecondsSince(storedStart);
    if (!cache.LoadedItem(values->UID()))
      Fail("the stored-output round did not load the values item's output (it loaded: " +
           cache.LoadedNames(&bench::TCacheEntry::Name) + ")");
    if (GroupsOf(*output) != expected) Fail("a stored-output round gave other sums");

    const auto bareStart = std::chrono::steady_clock::now();
    const std::vector<double> plain = BareLoop(*a, *b, *x, records);
    const double bareSeconds = SecondsSince(bareStart);
    if (plain != expected) Fail("the bare loop gave other sums");
    computed.push_back(compute);
    bare.push_back(bareSeconds);
    return std::vector<double>{compute, stored, bareSeconds};
  });
  // Faster than the plain sums over its columns, the chart has not computed every record.
  if (!computed.empty() && Median(computed) < Median(bare))
    Fail("the computed rounds' median " + std::to_string(Median(computed)) + " s is below the bare loop's " +
         std::to_string(Median(bare)) + " s");
  return 0;
}
