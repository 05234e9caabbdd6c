// Aggregates over the records of each node of a built level tree, evaluated through TKiv::EvaluateAtNode
// at every node of the grouping level as the view does, for peer/scope-aggregates-vs-duckdb.mjs, which
// runs DuckDB's GROUP BY over the same data in the same run, a round of ours and a round of DuckDB's
// alternating. The table has n records: A an integer in
// 0..9999, G the grouping integer in 0..999 and B a text among u, v, w, x and y, each a formula of the
// record number (Mixed) that the script repeats. The view has one level by G: the root, the G nodes and
// the records; its tree has the visible-data item that a view's tree has (hiding no record), through
// which the optimized aggregations take their one pass over all records. The tree is built once,
// outside every timer. A round compiles the expression anew (so no
// cache of an earlier round helps), then times only its evaluation at every G node, including the type
// determination and optimization of its first evaluation. Every round's per-node results are checked
// against an untimed run and against a plain loop over the columns; the script checks them against
// DuckDB's. An expression that the engine cannot evaluate yet is reported as skipped with its message.
// The aggregates as a user writes them tell whether the optimizer rewrote them (the root became the
// optimized aggregation node), and what share of this thread's read bandwidth the optimized pass
// reaches: the bytes of the packed value-index arrays it reads per pass over its median time, beside the
// fastest plain read of the same bytes, timed before each of its rounds. The tree build's seconds are
// given too, since DuckDB groups inside its timer.
// Standard output: a line on the data and the tree, then per expression a JSON line (its per-node
// results from the untimed run, the bytes its pass reads, the tree build's seconds, or why it was
// skipped); a measured expression then serves its rounds (bench::ServeRounds), each answering its
// seconds and the probe's bytes per second. A last JSON line gives the peak memory.
//
//   kiv_scope_aggregate_peer [--records 10000000] [--expressions 0,1,...] [--benchmark user]

#include "BackendLib/ukiv/KivPeer.h"
#include "BenchComputedRounds.h"
#include "BenchPlainAttribute.h"
#include "peer/PairedRounds.h"
#include "attributes/UAttributePlain.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/functions/UKivFuncOptimizedAggregate.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <emmintrin.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;

// What an expression computes per node, for the check against the plain loop over the columns.
enum class TMeasure { SumA, CountX, SumAOfX, DistinctA };

// {A} and {B} in a text stand for the attributes, {x} for the value index of 'x' in B. The SQL is the
// aggregate of the GROUP BY g.
struct TAggregateExpression {
  const char* Benchmark;
  const char* Kiv;
  const char* Sql;
  TMeasure Measure;
};

// The optimized forms spell out internal_optimized_agg(aggregator, filter 1, filter 2, scope, result
// type, attribute, filter attribute, constant, filter attribute, constant): sum 1, count 5, and for the
// count of unique values 9, the kind that the optimizer chooses at a level directly below the root;
// filter on an attribute equal to a constant 3, none 0; the records of the node 1; the integer result 1.
// The user forms come first, as a user writes them; the optimizer is expected to rewrite each.
const TAggregateExpression Expressions[] = {
    {"user", "sum(records.{A})", "sum(a)", TMeasure::SumA},
    {"user", "count(filter(records, {B} = 'x'))", "count(*) FILTER (WHERE b = 'x')", TMeasure::CountX},
    {"user", "sum(filter(records, {B} = 'x').{A})", "sum(a) FILTER (WHERE b = 'x')", TMeasure::SumAOfX},
    {"user", "count(unique(records.{A}))", "count(DISTINCT a)", TMeasure::DistinctA},
    {"optimized", "internal_optimized_agg(1, 3, 0, 1, 1, {A}, {B}, {x}, 0, -1)", "sum(a) FILTER (WHERE b = 'x')",
     TMeasure::SumAOfX},
    {"optimized", "nooptimize(sum(filter(records, {B} = 'x').{A}))", "sum(a) FILTER (WHERE b = 'x')",
     TMeasure::SumAOfX},
    {"optimized", "internal_optimized_agg(5, 3, 0, 1, 1, 0, {B}, {x}, 0, -1)", "count(*) FILTER (WHERE b = 'x')",
     TMeasure::CountX},
    {"optimized", "nooptimize(count(filter(records, {B} = 'x')))", "count(*) FILTER (WHERE b = 'x')", TMeasure::CountX},
    {"optimized", "internal_optimized_agg(9, 0, 0, 1, 1, {A}, 0, -1, 0, -1)", "count(DISTINCT a)", TMeasure::DistinctA},
    {"optimized", "nooptimize(count(unique(records.{A})))", "count(DISTINCT a)", TMeasure::DistinctA},
};

struct TBenchOptions {
  int32_t Records = 10'000'000;
  std::vector<size_t> Expressions;
};

const char* const Usage =
    "usage: kiv_scope_aggregate_peer [--records 10000000] [--expressions 0,1,...] [--benchmark user]";

TBenchOptions ParseBenchOptions(int argc, char** argv) {
  TBenchOptions options;
  for (size_t e = 0; e < std::size(Expressions); ++e) options.Expressions.push_back(e);
  if (argc % 2 == 0) Fail(Usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      options.Records = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--expressions") {
      options.Expressions.clear();
      for (const int32_t e : List(argv[i + 1])) {
        if (e < 0 || static_cast<size_t>(e) >= std::size(Expressions)) Fail("no expression " + std::to_string(e));
        options.Expressions.push_back(static_cast<size_t>(e));
      }
    } else if (name == "--benchmark") {
      const std::string benchmark = argv[i + 1];
      options.Expressions.clear();
      for (size_t e = 0; e < std::size(Expressions); ++e)
        if (Expressions[e].Benchmark == benchmark) options.Expressions.push_back(e);
      if (options.Expressions.empty()) Fail("no benchmark " + benchmark);
    } else {
      Fail(Usage);
    }
  }
  return options;
}

// Columns A, G, B. The DuckDB script repeats the formula: bits 12 to 31 of the record number times an
// odd multiplier, modulo the column's number of codes.
constexpr std::array<uint64_t, 3> Multipliers{2654435761u, 2246822519u, 3266489917u};
constexpr int32_t ACodes = 10'000;
constexpr int32_t GCodes = 1'000;
const std::vector<std::string> BTexts{"u", "v", "w", "x", "y"};

int32_t Mixed(int32_t record, size_t column, int32_t codes) {
  return static_cast<int32_t>(((static_cast<uint64_t>(record) * Multipliers[column]) % 4294967296u) >> 12) % codes;
}


// A column as codes 0..Codes-1 per record; a text column names its codes in ascending order.
struct TColumn {
  int32_t Codes = 0;
  std::vector<std::string> Texts;
  std::vector<int32_t> Values;
};

TColumn MakeColumn(int32_t records, size_t column, int32_t codes, std::vector<std::string> texts = {}) {
  TColumn c{codes, std::move(texts), std::vector<int32_t>(static_cast<size_t>(records))};
  for (int32_t r = 0; r < records; ++r) c.Values[static_cast<size_t>(r)] = Mixed(r, column, codes);
  return c;
}

// An attribute initialized straight from a column: its unique values are the codes that occur, in
// ascending order, so that ten million records load without a text each.
class TColumnAttribute : public TAttributePlain {
 public:
  TColumnAttribute(const std::string& name, const TColumn& column)
      : TAttributePlain(nullptr, name, column.Texts.empty() ? adtInteger : adtString, {}), FColumn(column) {}
  // The class is known to no registry of item types.
  std::string TypeName() const override { return "ColumnAttribute"; }

 protected:
  void InitializeImpl() override {
    const TAttributeDataType type = TypedSettings().ValuesType;
    SetDataType(type);
    PrepareUniqueValues(0);
    std::vector<int32_t> index(static_cast<size_t>(FColumn.Codes), -1);
    for (const int32_t v : FColumn.Values) index[static_cast<size_t>(v)] = 0;
    std::vector<int64_t> integers;
    int32_t count = 0;
    for (int32_t code = 0; code < FColumn.Codes; ++code) {
      if (index[static_cast<size_t>(code)] < 0) continue;
      index[static_cast<size_t>(code)] = count++;
      if (type == adtString)
        UniqueValuesString.Add(FColumn.Texts[static_cast<size_t>(code)]);
      else
        integers.push_back(code);
    }
    if (type == adtInteger) UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(integers));
    FUniqueValueCount = count;
    const auto records = static_cast<int32_t>(FColumn.Values.size());
    UniqueValueOfDataRecord.SetLength(records);
    UniqueValueOfDataRecord.SetBitsFor(count);
    for (int32_t r = 0; r < records; ++r)
      UniqueValueOfDataRecord.Set(r, index[static_cast<size_t>(FColumn.Values[static_cast<size_t>(r)])]);
    UniqueValueOfDataRecord.Compact();
    FinishUniqueValues(count);
    SetComputedDisplaySettings(FDisplaySettings);
  }

 private:
  const TColumn& FColumn;
};

struct TData {
  TColumn A, G, B;
  TFixture Fixture;
  bench::TComputedRounds Computed{Fixture.App};
  TTableItem* AItem = nullptr;
  TTableItem* GItem = nullptr;
  TTableItem* BItem = nullptr;
  // The view's visible-data item, which the tree of a view has: it hides no record here.
  TTableItemPropagatedSelectedRecords* Visible = nullptr;

  explicit TData(int32_t records)
      : A(MakeColumn(records, 0, ACodes)),
        G(MakeColumn(records, 1, GCodes)),
        B(MakeColumn(records, 2, static_cast<int32_t>(BTexts.size()), BTexts)),
        Fixture(records) {
    AItem = Add("A", A);
    GItem = Add("G", G);
    BItem = Add("B", B);
    Visible = static_cast<TTableItemPropagatedSelectedRecords*>(Fixture.Table->AddAttribute(
        std::make_unique<TTableItemPropagatedSelectedRecords>(Fixture.Table), false, false));
  }

  TTableItem* Add(const std::string& name, const TColumn& column) {
    TTableItem* item = Fixture.Table->AddAttribute(std::make_unique<TColumnAttribute>(name, column), false, false);
    Fixture.App.MultiDataSet().AddToAttributeUIDCache(item);
    item->Initialize();
    return item;
  }
};

// The packed per-record value-index arrays that the optimized pass over all records reads: the level
// attribute G's, the filter attribute B's and the aggregated attribute A's where it has them.
std::vector<std::span<const uint32_t>> ArraysRead(const TData& data, TMeasure measure) {
  std::vector<const TTableItem*> items{data.GItem};
  if (measure != TMeasure::CountX) items.push_back(data.AItem);
  if (measure == TMeasure::CountX || measure == TMeasure::SumAOfX) items.push_back(data.BItem);
  std::vector<std::span<const uint32_t>> arrays;
  for (const TTableItem* item : items) {
    const TArrayOfValueIndexPacked& packed = static_cast<const TAttribute*>(item)->UniqueValueOfDataRecord;
    arrays.emplace_back(packed.PackedData().data(), packed.PackedBytes() / sizeof(uint32_t));
  }
  return arrays;
}

uint64_t BytesOf(const std::vector<std::span<const uint32_t>>& arrays) {
  uint64_t bytes = 0;
  for (const auto& array : arrays) bytes += array.size_bytes();
  return bytes;
}

// The view of one level by G over the records.
std::unique_ptr<TView> MakeView(TData& data) {
  auto view = std::make_unique<TView>(nullptr, &data.Fixture.App);
  // The build looks the view's layout up by its UID.
  view->FUID = TUID::CreateUnique();
  view->Settings.TableName.UID = data.Fixture.Table->UID();
  for (int32_t k = 0; k <= 1; ++k) {
    auto level = std::make_unique<TViewLevel>(view.get());
    if (k == 0) level->InternalAttribute = {{data.GItem->UID(), data.GItem->Name()}};
    view->InsertLevel(std::move(level), k + 1);
  }
  view->Settings.UserSizeMethod = usersizeCount;
  return view;
}

std::unique_ptr<TTree> BuildTree(TView& view, TData& data) {
  auto tree = std::make_unique<TTree>(view.GetLevel(0), &view.Settings, data.Fixture.Table, data.Visible, false);
  TTreeMapNode root;
  tree->BuildTree(&view, root);
  return tree;
}

// A node's result: none when the result is special (an aggregate over no records).
using TResult = std::optional<int64_t>;

// What a plain loop over the columns gives per G code.
std::vector<TResult> Reference(const TData& data, TMeasure measure) {
  const auto codes = static_cast<size_t>(GCodes);
  std::vector<int64_t> sums(codes, 0), counts(codes, 0);
  std::vector<std::vector<bool>> seen(measure == TMeasure::DistinctA ? codes : 0);
  const auto xCode = static_cast<int32_t>(std::find(BTexts.begin(), BTexts.end(), "x") - BTexts.begin());
  for (size_t r = 0; r < data.G.Values.size(); ++r) {
    const auto g = static_cast<size_t>(data.G.Values[r]);
    const int32_t a = data.A.Values[r];
    const bool x = data.B.Values[r] == xCode;
    switch (measure) {
      case TMeasure::SumA:
        sums[g] += a;
        ++counts[g];
        break;
      case TMeasure::CountX:
        sums[g] += x ? 1 : 0;
        ++counts[g];
        break;
      case TMeasure::SumAOfX:
        if (x) {
          sums[g] += a;
          ++counts[g];
        }
        break;
      case TMeasure::DistinctA:
        if (seen[g].empty()) seen[g].assign(static_cast<size_t>(ACodes), false);
        if (!seen[g][static_cast<size_t>(a)]) ++sums[g];
        seen[g][static_cast<size_t>(a)] = true;
        ++counts[g];
        break;
    }
  }
  std::vector<TResult> results(codes);
  // A sum over no record has no value, as in SQL; counts are 0 then.
  for (size_t g = 0; g < codes; ++g)
    if (counts[g] > 0 || measure != TMeasure::SumAOfX) results[g] = sums[g];
  return results;
}

std::string Text(const TResult& result) { return result ? std::to_string(*result) : "null"; }

// One expression over the G nodes: its text for this data, the G code of each node and what each
// evaluation gave.
class TOurNodes {
 public:
  TOurNodes(const TAggregateExpression& expression, TData& data, const TTreeLevel& level)
      : FData(data),
        FLevel(level),
        FText(ExpressionText(expression, data, false)),
        FInternalText(ExpressionText(expression, data, true)) {
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      const TValueIndex value = level.NValueIndex[static_cast<uint64_t>(i)];
      if (value < 0) Fail("a G node of a special value");
      FCodes.push_back(static_cast<int32_t>(std::llround(level.DivisionAttribute->NumericValue(value))));
    }
  }

  const std::string& Text() const { return FText; }
  const std::vector<int32_t>& Codes() const { return FCodes; }

  // The expression in the internal form that a view stores, which refers to attributes by their UIDs.
  std::unique_ptr<TKiv> Compile() const { return Compile(FInternalText); }

  // The timed work: the expression evaluated at every G node, each result kept. The first message of an
  // expression that cannot be evaluated, or none.
  std::optional<std::string> EvaluateAll(TKiv& kiv, std::vector<TResult>& results) const {
    if (!kiv.Errors.empty()) return kiv.Errors[0].Text;
    results.resize(static_cast<size_t>(FLevel.LevelNodesCount));
    for (int32_t i = 0; i < FLevel.LevelNodesCount; ++i) {
      kiv.EvaluateAtNode(FLevel.Node(i), false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
      if (!kiv.Errors.empty()) return kiv.Errors[0].Text;
      if (!kiv.FCanEvaluate || !kiv.FEvalOut) return std::string("not evaluated");
      const TKivVar& out = *kiv.FEvalOut;
      results[static_cast<size_t>(i)] = out.Code < 0 ? TResult() : TResult(std::llround(out.AsDouble(nullptr)));
    }
    return std::nullopt;
  }

  void Check(const std::vector<TResult>& ours, const std::vector<TResult>& expected, const char* what) const {
    for (size_t i = 0; i < ours.size(); ++i) {
      const TResult& peer = expected[static_cast<size_t>(FCodes[i])];
      if (ours[i] != peer)
        Fail(FText + ": G " + std::to_string(FCodes[i]) + " gives " + ::Text(ours[i]) + ", " + what + " " +
             ::Text(peer));
    }
  }

 private:
  std::unique_ptr<TKiv> Compile(const std::string& text) const {
    const auto allScopes = TKivAvailableScopesSet::FromBits((1u << TKivAvailableScopes::Count) - 1);
    return std::make_unique<TKiv>(
        TExpressionString(TExpressionStringSettings(eslBoth, ertAny, allScopes, genNoHTML), text),
        TDashboardItemOrSettings(), &StandardFormatSettings, &FData.Fixture.App.MultiDataSet(), &FData.Fixture.Tables,
        nullptr, TExprOptions{}, DefaultLoadSave());
  }

  // The text with {A} and {B} written as names (internal false) or as the references by UID of the
  // stored form, and {x} as the value index.
  static std::string ExpressionText(const TAggregateExpression& expression, const TData& data, bool internal) {
    std::string text = expression.Kiv;
    const auto replace = [&text](const std::string& from, const std::string& to) {
      for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    };
    for (const TTableItem* item : {data.AItem, data.BItem}) {
      const std::string escape{KivEscape, 'A'};
      replace("{" + item->Name() + "}",
              internal ? escape + item->UID().ToString() + escape + item->Name() : item->Name());
    }
    replace("{x}", std::to_string(data.BItem->StringToValueIndexExact("x")));
    return text;
  }

  TData& FData;
  const TTreeLevel& FLevel;
  std::string FText;
  std::string FInternalText;
  std::vector<int32_t> FCodes;
};

// This thread's read bandwidth over the very bytes that the optimized pass reads: the fastest plain read
// of the same arrays, a sum of their words into eight independent accumulators, two words to a vector
// lane, the best of several runs. A round runs beside each of our timed rounds, so that both see the same
// load of the machine and the same state of the caches. The sums are checked, so that the compiler keeps
// every read.
class TReadProbe {
 public:
  explicit TReadProbe(std::vector<std::span<const uint32_t>> arrays)
      : FArrays(std::move(arrays)), FBytes(BytesOf(FArrays)), FExpected(Sum()) {}

  // Bytes per second of the best of Runs sums.
  double Round() const {
    constexpr int Runs = 5;
    double best = 0;
    for (int run = 0; run < Runs; ++run) {
      const auto start = std::chrono::steady_clock::now();
      const uint64_t sum = Sum();
      const double seconds = Seconds(start);
      if (sum != FExpected) Fail("the bandwidth sum is wrong");
      best = std::max(best, static_cast<double>(FBytes) / seconds);
    }
    return best;
  }
  uint64_t Bytes() const { return FBytes; }

 private:
  uint64_t Sum() const {
    const __m128i zero = _mm_setzero_si128();
    __m128i lanes[8];
    for (__m128i& lane : lanes) lane = zero;
    uint64_t tail = 0;
    for (const auto& array : FArrays) {
      const uint32_t* words = array.data();
      const size_t n = array.size();
      size_t i = 0;
      for (; i + 16 <= n; i += 16) {
        for (int k = 0; k < 4; ++k) {
          const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(words + i + 4 * k));
          lanes[2 * k] = _mm_add_epi64(lanes[2 * k], _mm_unpacklo_epi32(v, zero));
          lanes[2 * k + 1] = _mm_add_epi64(lanes[2 * k + 1], _mm_unpackhi_epi32(v, zero));
        }
      }
      for (; i < n; ++i) tail += words[i];
    }
    uint64_t sum = tail;
    for (const __m128i& lane : lanes) {
      uint64_t halves[2];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(halves), lane);
      sum += halves[0] + halves[1];
    }
    return sum;
  }

  std::vector<std::span<const uint32_t>> FArrays;
  uint64_t FBytes;
  uint64_t FExpected;
};

struct TMeasured {
  std::string Skipped;
  // The expression as the optimizer left it, and whether its root became the optimized aggregation.
  std::string RunsAs;
  bool Rewritten = false;
  std::vector<TResult> Results;
};

// The untimed run of one expression, checked against the plain loop.
TMeasured Prepare(const TOurNodes& ours, const std::vector<TResult>& expected) {
  TMeasured measured;
  const std::unique_ptr<TKiv> kiv = ours.Compile();
  if (const auto message = ours.EvaluateAll(*kiv, measured.Results)) {
    measured.Skipped = *message;
    return measured;
  }
  measured.RunsAs = kiv->FRoot->ExportText(ExportForDisplay);
  measured.Rewritten = dynamic_cast<const TKivFunc_OptimizedAggregator*>(kiv->FRoot.get()) != nullptr;
  ours.Check(measured.Results, expected, "the plain loop");
  return measured;
}

// One timed round, after a round of the probe, its results checked against the plain loop: its seconds
// and the probe's bytes per second.
std::vector<double> Round(TData& data, const TOurNodes& ours, const std::vector<TResult>& expected,
                          const TReadProbe& probe) {
  const double bandwidth = probe.Round();
  std::vector<TResult> results;
  const std::unique_ptr<TKiv> kiv = ours.Compile();
  data.Computed.Begin();
  const auto start = std::chrono::steady_clock::now();
  const auto message = ours.EvaluateAll(*kiv, results);
  const double seconds = Seconds(start);
  data.Computed.End(ours.Text() + ": a round");
  if (message) Fail(ours.Text() + ": " + *message);
  ours.Check(results, expected, "the plain loop");
  return {seconds, bandwidth};
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

std::string JsonText(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string ExpressionJson(const TAggregateExpression& expression, const TOurNodes& ours, const TMeasured& m,
                           uint64_t readBytes, double treeSeconds) {
  std::string json = "{\"benchmark\":" + JsonText(expression.Benchmark) + ",\"kiv\":" + JsonText(ours.Text()) +
                     ",\"sql\":" + JsonText(expression.Sql);
  if (!m.Skipped.empty()) return json + ",\"skipped\":" + JsonText(m.Skipped) + "}";
  std::string nodes;
  for (size_t i = 0; i < m.Results.size(); ++i)
    nodes += std::string(i == 0 ? "" : ",") + "[" + std::to_string(ours.Codes()[i]) + "," + Text(m.Results[i]) + "]";
  return json + ",\"runsAs\":" + JsonText(m.RunsAs) + ",\"rewritten\":" + (m.Rewritten ? "true" : "false") +
         ",\"readBytes\":" + std::to_string(readBytes) + ",\"treeSeconds\":" + Exact(treeSeconds) +
         ",\"nodes\":[" + nodes + "]}";
}

}  // namespace

// Makes the data and builds the tree, then for each chosen expression prints its line and serves its
// rounds.
int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  SetUUIDSeed(FixedUUIDSeed());
  const TBenchOptions options = ParseBenchOptions(argc, argv);
  auto start = std::chrono::steady_clock::now();
  TData data(options.Records);
  const double load = Seconds(start);
  const std::unique_ptr<TView> view = MakeView(data);
  start = std::chrono::steady_clock::now();
  const std::unique_ptr<TTree> tree = BuildTree(*view, data);
  const double build = Seconds(start);
  const TTreeLevel& level = *tree->TreeLevels[1];
  std::printf("%d records, %d G nodes; data made and loaded in %.2f s, tree built in %.2f s (both untimed)\n",
              options.Records, level.LevelNodesCount, load, build);
  std::fflush(stdout);
  for (const size_t e : options.Expressions) {
    const TAggregateExpression& expression = Expressions[e];
    const TOurNodes ours(expression, data, level);
    const TReadProbe probe(ArraysRead(data, expression.Measure));
    const std::vector<TResult> expected = Reference(data, expression.Measure);
    const TMeasured measured = Prepare(ours, expected);
    std::printf("%s\n", ExpressionJson(expression, ours, measured, probe.Bytes(), build).c_str());
    std::fflush(stdout);
    if (measured.Skipped.empty()) bench::ServeRounds([&] { return Round(data, ours, expected, probe); });
  }
  std::printf("{\"peakRssMB\":%s}\n", Exact(PeakRssMegabytes()).c_str());
  return 0;
}
