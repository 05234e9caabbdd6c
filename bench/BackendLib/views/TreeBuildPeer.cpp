// Building a level tree over a fixture table of n records, with count sizes or sum sizes, beside SQLite
// grouping the same levels over an in-memory table of the same data. Ours takes the product's road: a
// TTree constructed from the view, BuildTree, then CalculateSizes on the top level; SQLite runs one
// GROUP BY per level (the top level a plain aggregate) and reads every group. The data are a formula of
// the record number (Mixed), which peer/treebuild-vs-duckdb.mjs gives DuckDB too: attributes A, B and C
// with d distinct values each, and Amount in quarters, so that every sum is exact in any order.
// Every run is checked, per level of groups: the number of groups, the sum of their sizes, and the sum
// of their sizes weighted by a number made from each group's key (GroupWeight) agree with SQLite's.
// Each tree is built once before SQLite's table exists: that cold run (the first tree over fresh arrays,
// which is what a user's first click waits for) is timed and reported beside the warm rounds; it gives
// the sums that every round of ours and SQLite's is checked against, the peak memory of the process
// (getrusage's max RSS) with the fixture and the trees so far, and the size of the tree's per-node
// arrays. Rounds then alternate ours and SQLite's; the ratio (our time over SQLite's) is the median of
// the paired rounds, with min and max. Our rounds are timed by phase (construction, build, sizes) and
// count their heap allocations. With --serve 1 it prints one JSON line of checks and cold runs per
// distinct count and serves the warm rounds to the DuckDB script (peer/PairedRounds.h).
//
//   tree_build_peer [--records 10000000] [--distinct 1000,100000] [--rounds 5] [--serve 1]

#include "BackendLib/ukiv/KivPeer.h"
#include "BenchComputedRounds.h"
#include "peer/PairedRounds.h"

#include "BenchPlainAttribute.h"
#include "attributes/UAttributePlain.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UTree.h"
#include "views/UView.h"
#include "views/UViewLevel.h"
#include "views/UViewSettings.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::KivPeer;

struct TTreeOptions {
  int32_t Records = 10'000'000;
  std::vector<int32_t> Distinct{1000, 100'000};
  int32_t Rounds = 5;
  bool Serve = false;
};

const char* const Usage =
    "usage: tree_build_peer [--records 10000000] [--distinct 1000,100000] [--rounds 5] [--serve 1]";

TTreeOptions ParseTreeOptions(int argc, char** argv) {
  TTreeOptions options;
  if (argc % 2 == 0) Fail(Usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      options.Records = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--distinct") {
      options.Distinct = List(argv[i + 1]);
      for (const int32_t d : options.Distinct)
        if (d < 1) Fail("no distinct count " + std::to_string(d));
    } else if (name == "--rounds") {
      options.Rounds = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--serve") {
      options.Serve = std::string(argv[i + 1]) == "1";
    } else {
      Fail(Usage);
    }
  }
  return options;
}

// Columns A, B, C, then Amount. The DuckDB script repeats the formula: bits 12 to 31 of the record
// number times an odd multiplier.
constexpr std::array<uint64_t, 4> Multipliers{2654435761u, 2246822519u, 3266489917u, 668265263u};
constexpr int32_t AmountQuarters = 40'000;
const std::array<const char*, 3> KeyNames{"A", "B", "C"};
const std::array<const char*, 3> SqlKeys{"a", "b", "c"};

int32_t Mixed(int32_t record, size_t column) {
  return static_cast<int32_t>(((static_cast<uint64_t>(record) * Multipliers[column]) % 4294967296u) >> 12);
}

struct TColumns {
  std::array<std::vector<int32_t>, 3> Keys;
  std::vector<int32_t> Quarters;
};

TColumns MakeColumns(int32_t records, int32_t distinct) {
  TColumns c;
  for (auto& keys : c.Keys) keys.reserve(static_cast<size_t>(records));
  c.Quarters.reserve(static_cast<size_t>(records));
  for (int32_t r = 0; r < records; ++r) {
    for (size_t k = 0; k < 3; ++k) c.Keys[k].push_back(Mixed(r, k) % distinct);
    c.Quarters.push_back(Mixed(r, 3) % AmountQuarters);
  }
  return c;
}

std::vector<std::string> KeyTexts(const std::vector<int32_t>& keys) {
  std::vector<std::string> texts;
  texts.reserve(keys.size());
  for (const int32_t key : keys) texts.push_back(std::to_string(key));
  return texts;
}

std::vector<std::string> AmountTexts(const std::vector<int32_t>& quarters) {
  static const std::array<const char*, 4> Fractions{"", ".25", ".5", ".75"};
  std::vector<std::string> texts;
  texts.reserve(quarters.size());
  for (const int32_t q : quarters) texts.push_back(std::to_string(q / 4) + Fractions[static_cast<size_t>(q % 4)]);
  return texts;
}

// One tree of the comparison: the first Levels of A, B, C under the top, records below, sized by count or
// by the sum of Amount.
struct TCase {
  int32_t Levels;
  bool Sum;
};
const TCase Cases[] = {{1, false}, {1, true}, {2, false}, {2, true}, {3, false}, {3, true}};

std::string CaseName(const TCase& c) {
  std::string name;
  for (int32_t k = 0; k < c.Levels; ++k) name += std::string(k == 0 ? "" : ",") + KeyNames[static_cast<size_t>(k)];
  return name;
}
const char* SizeName(const TCase& c) { return c.Sum ? "sum" : "count"; }

// What one level of groups must agree on. A size is a count or a sum in quarters, so both are integers.
struct TLevelSums {
  int64_t Groups = 0;
  int64_t Total = 0;
  __int128 Weighted = 0;
  bool operator==(const TLevelSums&) const = default;
};
// Index d: the groups of d keys (0 the top).
using TSums = std::vector<TLevelSums>;

// A group's key: its key values plus 1 as digits base KeyBase, those it has not 0. Its weight is the key
// modulo a prime, plus 1: a group counted under another key or with another size changes the weighted sum.
constexpr int64_t KeyBase = 1'000'003;

int64_t NextKey(int64_t key, int64_t value) { return key * KeyBase + value + 1; }

void AddGroup(TLevelSums& sums, int64_t key, int32_t keyCount, int64_t size) {
  for (int32_t k = keyCount; k < 3; ++k) key *= KeyBase;
  ++sums.Groups;
  sums.Total += size;
  sums.Weighted += static_cast<__int128>(key % 2'147'483'647 + 1) * size;
}

std::string Decimal(__int128 value) {
  if (value < 0) return "-" + Decimal(-value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value != 0);
  return digits;
}

void CheckSums(const TCase& c, const TSums& ours, const TSums& peer, const char* peerName) {
  for (size_t d = 0; d < ours.size(); ++d) {
    if (ours[d] == peer[d]) continue;
    Fail(CaseName(c) + " " + SizeName(c) + ", groups of " + std::to_string(d) + " keys: ours " +
         std::to_string(ours[d].Groups) + " groups, total " + std::to_string(ours[d].Total) + ", weighted " +
         Decimal(ours[d].Weighted) + "; " + peerName + " " + std::to_string(peer[d].Groups) + ", " +
         std::to_string(peer[d].Total) + ", " + Decimal(peer[d].Weighted));
  }
}

// The fixture table with A, B, C and Amount, known to the data set by their UIDs and initialized, so
// that no round reads texts.
struct TData {
  TFixture Fixture;
  bench::TComputedRounds Computed{Fixture.App};
  std::array<TTableItem*, 3> Keys{};
  TTableItem* Amount = nullptr;

  TData(int32_t records, const TColumns& columns) : Fixture(records) {
    for (size_t k = 0; k < 3; ++k) Keys[k] = Add(KeyNames[k], adtInteger, KeyTexts(columns.Keys[k]));
    Amount = Add("Amount", adtDouble, AmountTexts(columns.Quarters));
  }

  TTableItem* Add(const std::string& name, TAttributeDataType type, std::vector<std::string> texts) {
    TTableItem* item = Fixture.Table->AddAttribute(
        std::make_unique<TAttributePlain>(nullptr, name, type, std::move(texts)), false, false);
    Fixture.App.MultiDataSet().AddToAttributeUIDCache(item);
    item->Initialize();
    return item;
  }
};

std::unique_ptr<TView> MakeView(TData& data, const TCase& c) {
  auto view = std::make_unique<TView>(nullptr, &data.Fixture.App);
  // The build looks the view's layout up by its UID.
  view->FUID = TUID::CreateUnique();
  view->Settings.TableName.UID = data.Fixture.Table->UID();
  for (int32_t k = 0; k <= c.Levels; ++k) {
    auto level = std::make_unique<TViewLevel>(view.get());
    if (k < c.Levels) {
      const TTableItem* key = data.Keys[static_cast<size_t>(k)];
      level->InternalAttribute = {{key->UID(), key->Name()}};
    }
    view->InsertLevel(std::move(level), k + 1);
  }
  // Count sizes are leaf counts: a size attribute would make them distinct counts.
  view->Settings.UserSizeMethod = c.Sum ? usersizeSum : usersizeCount;
  if (c.Sum) view->Settings.UserSizeAttribute = {{data.Amount->UID(), data.Amount->Name()}};
  return view;
}

struct TPhases {
  double Construct = 0, Build = 0, Sizes = 0;
  double Total() const { return Construct + Build + Sizes; }
};

// Our timed work: the tree constructed, built and sized as the view renderer does it.
std::unique_ptr<TTree> BuildOurs(TView& view, TTable* table, TPhases& phases) {
  auto start = std::chrono::steady_clock::now();
  auto tree = std::make_unique<TTree>(view.GetLevel(0), &view.Settings, table, nullptr, false);
  phases.Construct = Seconds(start);
  start = std::chrono::steady_clock::now();
  TTreeMapNode root;
  tree->BuildTree(&view, root);
  phases.Build = Seconds(start);
  start = std::chrono::steady_clock::now();
  tree->TreeLevels[0]->CalculateSizes(NoDependencyTracking);
  phases.Sizes = Seconds(start);
  return tree;
}

// The groups of the built tree: every node above the records level, its key from the division values
// of the node and its ancestors, its size from UserSize.
TSums OurSums(TTree& tree, const TCase& c) {
  TSums sums(static_cast<size_t>(c.Levels) + 1);
  std::vector<int64_t> keys{0};
  for (int32_t d = 0; d <= c.Levels; ++d) {
    TTreeLevel& level = *tree.TreeLevels[static_cast<size_t>(d)];
    if (level.IsBottom()) Fail(CaseName(c) + ": the tree has fewer levels than the view");
    std::vector<int64_t> levelKeys(d == 0 ? 1 : static_cast<size_t>(level.LevelNodesCount));
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      const auto n = static_cast<uint64_t>(i);
      if (d > 0) {
        const TValueIndex value = level.NValueIndex[n];
        if (value < 0) Fail(CaseName(c) + ": a node of a special value at depth " + std::to_string(d));
        levelKeys[n] = NextKey(keys[static_cast<size_t>(level.NParent[n])],
                               std::llround(level.DivisionAttribute->NumericValue(value)));
      }
      const double size = level.UserSize(i) * (c.Sum ? 4 : 1);
      const auto whole = std::llround(size);
      if (static_cast<double>(whole) != size) Fail(CaseName(c) + ": size " + Exact(size) + " is not whole");
      AddGroup(sums[static_cast<size_t>(d)], levelKeys[n], d, whole);
    }
    keys = std::move(levelKeys);
  }
  return sums;
}

template <class T>
uint64_t Bytes(const TMemoryMappedFileArray<T>& array) {
  return array.size() * sizeof(T);
}

// What the built tree's per-node arrays hold (resident memory does not show it: the tree reuses heap
// that the fixture's loading freed).
double TreeMegabytes(const TTree& tree) {
  uint64_t bytes = 0;
  for (const auto& level : tree.TreeLevels)
    bytes += Bytes(level->NParent) + Bytes(level->NValueIndex) + Bytes(level->NRecord) + Bytes(level->NChildCount) +
             Bytes(level->NFirstChild) + Bytes(level->NUserSize) + Bytes(level->NLeafCount);
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

double PeakRssMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

double RssMegabytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// SQLite's timed work for one tree, prepared once: one statement per level of groups, every group read.
class TSqliteLevels {
 public:
  TSqliteLevels(sqlite3* db, const TCase& c) : FDb(db), FCase(c) {
    for (int32_t d = 0; d <= c.Levels; ++d) {
      std::string keys;
      for (int32_t k = 0; k < d; ++k) keys += std::string(k == 0 ? "" : ", ") + SqlKeys[static_cast<size_t>(k)];
      const std::string query = "SELECT " + keys + (d == 0 ? "" : ", ") + (c.Sum ? "sum(amount)" : "count(*)") +
                                " FROM t" + (d == 0 ? "" : " GROUP BY " + keys);
      sqlite3_stmt* statement = nullptr;
      Check(sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr), db);
      FStatements.push_back(statement);
    }
  }
  ~TSqliteLevels() {
    for (sqlite3_stmt* statement : FStatements) sqlite3_finalize(statement);
  }
  TSqliteLevels(const TSqliteLevels&) = delete;
  TSqliteLevels& operator=(const TSqliteLevels&) = delete;

  TSums Run() {
    TSums sums(FStatements.size());
    for (size_t d = 0; d < FStatements.size(); ++d) {
      sqlite3_stmt* statement = FStatements[d];
      const int keyCount = static_cast<int>(d);
      int rc = SQLITE_ROW;
      while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
        int64_t key = 0;
        for (int k = 0; k < keyCount; ++k) key = NextKey(key, sqlite3_column_int64(statement, k));
        const int64_t size = FCase.Sum ? std::llround(sqlite3_column_double(statement, keyCount) * 4)
                                       : sqlite3_column_int64(statement, keyCount);
        AddGroup(sums[d], key, keyCount, size);
      }
      Check(rc, FDb);
      sqlite3_reset(statement);
    }
    return sums;
  }

 private:
  sqlite3* FDb;
  const TCase& FCase;
  std::vector<sqlite3_stmt*> FStatements;
};

TSqlite SqliteTable(const TColumns& c) {
  return KivPeer::SqliteTable(
      "CREATE TABLE t(a INTEGER, b INTEGER, c INTEGER, amount REAL)", "INSERT INTO t VALUES (?, ?, ?, ?)",
      static_cast<int32_t>(c.Quarters.size()), [&c](sqlite3_stmt* insert, int32_t r) {
        const auto i = static_cast<size_t>(r);
        for (size_t k = 0; k < 3; ++k) sqlite3_bind_int(insert, static_cast<int>(k) + 1, c.Keys[k][i]);
        sqlite3_bind_double(insert, 4, c.Quarters[i] / 4.0);
      });
}

// What the first run of ours leaves for the rounds and the report: the first tree over the fixture is
// the cold one (its arrays fresh), timed like a round.
struct TOurRun {
  TSums Sums;
  TPhases Cold;
  double PeakRss = 0;
  double TreeSize = 0;
};

struct TRound {
  TPhases Ours;
  double Sqlite = 0;
  uint64_t Allocations = 0;
};

// One warm round: ours, then SQLite's, each checked against the first run's sums.
TRound OneRound(TData& data, TView& view, const TCase& c, const TOurRun& ours, TSqliteLevels& sqlite) {
  TRound round;
  data.Computed.Begin();
  const uint64_t before = AllocationCount();
  std::unique_ptr<TTree> tree = BuildOurs(view, data.Fixture.Table, round.Ours);
  round.Allocations = AllocationCount() - before;
  data.Computed.End(CaseName(c) + ": a round of ours");
  CheckSums(c, ours.Sums, OurSums(*tree, c), "this round");
  tree.reset();
  const auto start = std::chrono::steady_clock::now();
  const TSums peer = sqlite.Run();
  round.Sqlite = Seconds(start);
  CheckSums(c, ours.Sums, peer, "SQLite");
  return round;
}

struct TFigures {
  std::vector<double> Ours, Sqlite, Ratios, Construct, Build, Sizes;
  double AllocationsPerRecord = 0;
};

TFigures TimedRounds(TData& data, TView& view, const TCase& c, const TOurRun& ours, TSqliteLevels& sqlite,
                     int32_t rounds, int32_t records) {
  TFigures figures;
  uint64_t allocations = 0;
  for (int32_t i = 0; i < rounds; ++i) {
    const TRound round = OneRound(data, view, c, ours, sqlite);
    allocations += round.Allocations;
    figures.Ours.push_back(round.Ours.Total());
    figures.Construct.push_back(round.Ours.Construct);
    figures.Build.push_back(round.Ours.Build);
    figures.Sizes.push_back(round.Ours.Sizes);
    figures.Sqlite.push_back(round.Sqlite);
    figures.Ratios.push_back(figures.Ours.back() / figures.Sqlite.back());
  }
  figures.AllocationsPerRecord = static_cast<double>(allocations) / rounds / records;
  return figures;
}

void PrintColumns() {
  std::printf("%-6s %8s %-5s %9s %9s %9s %9s %9s %11s %6s %6s %9s %9s %9s %10s %9s %9s\n", "tree", "distinct", "size",
              "records", "groups", "cold s", "ours s", "SQLite s", "ours/SQLite", "min", "max", "construct", "build",
              "sizes", "allocs/rec", "peak MB", "tree MB");
}

void PrintRow(const TCase& c, int32_t distinct, int32_t records, const TOurRun& ours, const TFigures& f) {
  std::printf("%-6s %8d %-5s %9d %9lld %9.3f %9.3f %9.3f %11.2f %6.2f %6.2f %9.4f %9.3f %9.3f %10.4f %9.0f %9.0f\n",
              CaseName(c).c_str(), distinct, SizeName(c), records, static_cast<long long>(ours.Sums.back().Groups),
              ours.Cold.Total(), Median(f.Ours), Median(f.Sqlite), Median(f.Ratios),
              *std::min_element(f.Ratios.begin(), f.Ratios.end()), *std::max_element(f.Ratios.begin(), f.Ratios.end()),
              Median(f.Construct), Median(f.Build), Median(f.Sizes), f.AllocationsPerRecord, ours.PeakRss,
              ours.TreeSize);
  std::fflush(stdout);
}

// The checks of a case and its cold run, for the DuckDB script.
std::string CaseJson(const TCase& c, const TOurRun& ours) {
  std::string groups, totals, weighted;
  for (const TLevelSums& level : ours.Sums) {
    const std::string comma = groups.empty() ? "" : ",";
    groups += comma + std::to_string(level.Groups);
    totals += comma + "\"" + std::to_string(level.Total) + "\"";
    weighted += comma + "\"" + Decimal(level.Weighted) + "\"";
  }
  return "{\"levels\":" + std::to_string(c.Levels) + ",\"size\":\"" + SizeName(c) + "\",\"groups\":[" + groups +
         "],\"totals\":[" + totals + "],\"weighted\":[" + weighted + "],\"cold\":" + Exact(ours.Cold.Total()) +
         ",\"coldConstruct\":" + Exact(ours.Cold.Construct) + ",\"coldBuild\":" + Exact(ours.Cold.Build) +
         ",\"coldSizes\":" + Exact(ours.Cold.Sizes) + ",\"peakRssMB\":" + Exact(ours.PeakRss) +
         ",\"treeMB\":" + Exact(ours.TreeSize) + "}";
}

// One data configuration: ours once for every tree first (the cold runs, our checks and peak memory
// before SQLite's table exists), then per tree the warm rounds: run here, or with serve, one per
// "round" request of the DuckDB script, which alternates them with DuckDB's ("next" ends a tree's).
void RunDistinct(const TTreeOptions& options, int32_t distinct) {
  const int32_t records = options.Records;
  const TColumns columns = MakeColumns(records, distinct);
  TData data(records, columns);
  const double fixtureRss = RssMegabytes();
  std::vector<std::unique_ptr<TView>> views;
  std::vector<TOurRun> ours;
  for (const TCase& c : Cases) {
    views.push_back(MakeView(data, c));
    TOurRun run;
    data.Computed.Begin();
    std::unique_ptr<TTree> tree = BuildOurs(*views.back(), data.Fixture.Table, run.Cold);
    data.Computed.End(CaseName(c) + ": the cold run");
    run.PeakRss = PeakRssMegabytes();
    run.Sums = OurSums(*tree, c);
    run.TreeSize = TreeMegabytes(*tree);
    ours.push_back(std::move(run));
  }
  const TSqlite db = SqliteTable(columns);
  if (options.Serve) {
    std::string cases;
    for (size_t i = 0; i < std::size(Cases); ++i)
      cases += std::string(cases.empty() ? "" : ",") + CaseJson(Cases[i], ours[i]);
    std::printf("{\"records\":%d,\"distinct\":%d,\"fixtureRssMB\":%s,\"cases\":[%s]}\n", records, distinct,
                Exact(fixtureRss).c_str(), cases.c_str());
    std::fflush(stdout);
    for (size_t i = 0; i < std::size(Cases); ++i) {
      TSqliteLevels sqlite(db.get(), Cases[i]);
      bench::ServeRounds([&] {
        const TRound round = OneRound(data, *views[i], Cases[i], ours[i], sqlite);
        return std::vector<double>{round.Ours.Total(), round.Ours.Construct, round.Ours.Build, round.Ours.Sizes,
                                   round.Sqlite, static_cast<double>(round.Allocations) / records};
      });
    }
    return;
  }
  for (size_t i = 0; i < std::size(Cases); ++i) {
    TSqliteLevels sqlite(db.get(), Cases[i]);
    PrintRow(Cases[i], distinct, records, ours[i],
             TimedRounds(data, *views[i], Cases[i], ours[i], sqlite, options.Rounds, records));
  }
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  SetUUIDSeed(FixedUUIDSeed());
  const TTreeOptions options = ParseTreeOptions(argc, argv);
  if (!options.Serve) PrintColumns();
  for (const int32_t distinct : options.Distinct) RunDistinct(options, distinct);
  return 0;
}
