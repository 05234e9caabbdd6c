// The per-record passes of controls through the product's entries, each beside a bare loop that does
// the same per-record work over plain vectors, and the one-thread copy bandwidth of the same run.
// Every product output is compared with the loop's; a mismatch fails the benchmark. Bytes processed
// count what a pass reads and writes per record, so each pass compares with the copy's bandwidth.

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BackendLib/data/JoinShape.h"
#include "BackendLib/tables/BenchTable.h"
#include "application/document/UApplication.h"
#include "controls/URecordStates.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "data/UTableJoin.h"
#include "fixtures/controls/SelectingControl.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItemDummy.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::TSelectingControl;
using lu_test::TSelectingValueIndexes;

// The controls of the worlds below get UIDs from the generator, seeded once per run.
void SeedOnce() {
  static const bool seeded = [] {
    SetUUIDSeed(FixedUUIDSeed());
    return true;
  }();
  (void)seeded;
}

// A table of a fixed record count.
class TCountTable : public TTable {
 public:
  int32_t Records = 0;
  int32_t DataCount() const override { return Records; }
  std::string TypeName() const override { return "CountTable"; }
};

// An attribute whose records take the values spread by a multiplicative hash, so that neighbouring
// records read far-apart values as real data would.
class TSpreadAttribute : public TTableItemDummy {
 public:
  using TTableItemDummy::TTableItemDummy;
  int32_t Values = 1;
  int32_t Records = 0;
  static int32_t ValueOf(int64_t record, int32_t values) {
    return static_cast<int32_t>((static_cast<uint64_t>(record) * 2654435761u) % static_cast<uint64_t>(values));
  }
  std::string TypeName() const override { return "TSpreadAttribute"; }
  int32_t UniqueValueCount() const override { return Values; }
  int32_t ValueIndexOfRecord(int32_t record) const override { return ValueOf(record, Values); }
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override {
    std::vector<TValueIndex> values(static_cast<size_t>(Records));
    for (int32_t r = 0; r < Records; ++r) values[static_cast<size_t>(r)] = ValueOf(r, Values);
    return values;
  }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(FDisplaySettings); }
};

// An opened application with one table, an attribute over it and a control of the tests' kind.
struct TWorld {
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();
  TCountTable* Table = nullptr;
  TSpreadAttribute* Attribute = nullptr;
  TSelectingControl* Control = nullptr;
  TSelectingValueIndexes* Companion = nullptr;
  std::vector<int32_t> PlainValueIndexes;
  int64_t Records = 0;
  int64_t Values = 0;

  TWorld(int64_t records, int64_t values) : Records(records), Values(values) {
    SeedOnce();
    App.Opened = true;
    Table = AddTable("T", TUID(0xAB, 1), static_cast<int32_t>(records));
    auto attribute = std::make_unique<TSpreadAttribute>(nullptr);
    attribute->SetUID(TUID(0x100, 1));
    attribute->SetName("A");
    attribute->FDisplayName = "A";
    attribute->Values = static_cast<int32_t>(values);
    attribute->Records = static_cast<int32_t>(records);
    Attribute = static_cast<TSpreadAttribute*>(Table->AddAttribute(std::move(attribute), false, false));
    Control = lu_test::AddSelectingControl(*Table, "C", Attribute);
    Companion = Control->Companion;
    PlainValueIndexes = Attribute->UniqueValueOfDataRecords();
  }
  TCountTable* AddTable(const std::string& name, const TUID& uid, int32_t records) {
    auto table = std::make_unique<TCountTable>();
    table->FUID = uid;
    table->FName = name;
    table->Records = records;
    auto* added = static_cast<TCountTable*>(DataSet.AddTableWithoutNode(std::move(table), false));
    added->MultiDataSet = &DataSet;
    return added;
  }
  // Every value whose index modulo 100 is below percent is selected.
  void Select(int64_t percent) {
    std::vector<bool> selected(static_cast<size_t>(Values));
    for (size_t v = 0; v < selected.size(); ++v) selected[v] = static_cast<int64_t>(v % 100) < percent;
    Control->SelectOnly(std::move(selected));
    Companion->DeInitialize("bench");
  }
};

// One world at a time: the cases of one size run one after the other.
TWorld& WorldOf(int64_t records, int64_t values) {
  static std::unique_ptr<TWorld> world;
  if (!world || world->Records != records || world->Values != values) {
    world.reset();
    world = std::make_unique<TWorld>(records, values);
  }
  return *world;
}

void Fail(benchmark::State& state, const char* what) { state.SkipWithError(what); }

// --- the one-thread copy bandwidth ---

void BM_CopyBandwidth(benchmark::State& state) {
  const auto bytes = static_cast<size_t>(state.range(0));
  std::vector<uint8_t> from(bytes, 1);
  std::vector<uint8_t> to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(2 * bytes));
}
BENCHMARK(BM_CopyBandwidth)->Arg(int64_t{512} << 20)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- states from value indexes ---

std::vector<TRecordState> BareFromValueIndexes(const TWorld& world, TRecordState flag) {
  std::vector<TRecordState> stateOfValue(static_cast<size_t>(world.Values));
  for (size_t v = 0; v < stateOfValue.size(); ++v) stateOfValue[v] = world.Control->Selected[v] ? 0 : flag;
  const std::vector<int32_t>& values = world.PlainValueIndexes;
  std::vector<TRecordState> out(values.size());
  for (size_t r = 0; r < values.size(); ++r) {
    const int32_t v = values[r];
    out[r] = v >= 0 ? stateOfValue[static_cast<size_t>(v)] : TRecordState{2};
  }
  return out;
}

void FromValueIndexesArgs(benchmark::internal::Benchmark* b) {
  for (int64_t records : {int64_t{1000000}, int64_t{10000000}, int64_t{100000000}}) {
    for (int64_t values : {int64_t{50}, int64_t{100000}, int64_t{10000000}}) {
      if (values <= records) b->Args({records, values});
    }
  }
}

void BM_FromValueIndexes_Product(benchmark::State& state) {
  TWorld& world = WorldOf(state.range(0), state.range(1));
  world.Select(50);
  // The attribute's per-record value indexes are computed once, on the first call, outside the timing.
  benchmark::DoNotOptimize(RecordStatesFromValueIndexes(*world.Control, 4, NoDependencyTracking));
  for (auto _ : state) benchmark::DoNotOptimize(RecordStatesFromValueIndexes(*world.Control, 4, NoDependencyTracking));
  const TRecordStates states = RecordStatesFromValueIndexes(*world.Control, 4, NoDependencyTracking);
  if (std::vector<TRecordState>(states.begin(), states.end()) != BareFromValueIndexes(world, 4))
    Fail(state, "output differs from the bare loop");
  state.SetBytesProcessed(state.iterations() * state.range(0) * 6);
}
void BM_FromValueIndexes_Bare(benchmark::State& state) {
  TWorld& world = WorldOf(state.range(0), state.range(1));
  world.Select(50);
  for (auto _ : state) benchmark::DoNotOptimize(BareFromValueIndexes(world, 4));
  state.SetBytesProcessed(state.iterations() * state.range(0) * 6);
}
BENCHMARK(BM_FromValueIndexes_Product)->Apply(FromValueIndexesArgs)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FromValueIndexes_Bare)->Apply(FromValueIndexesArgs)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- states over a join ---

// Cases of n records, events of n times per records, and their join as the product computes it from
// its text: one joined record per event, each pointing at its case (one to one when per is 1).
struct TJoinWorld {
  TApplication App{nullptr};
  TMultiDataSet& DataSet = App.MultiDataSet();
  TTable* Cases = nullptr;
  TTable* Events = nullptr;
  TTableJoin* Join = nullptr;
  TUID CasePath;
  TUID EventPath;
  // The joined records' cases, from the join's record map.
  std::vector<int32_t> CaseMap;
  int64_t Records = 0;
  int64_t Per = 0;

  TJoinWorld(int64_t records, int64_t per) : Records(records), Per(per) {
    SeedOnce();
    App.Opened = true;
    Cases =
        DataSet.AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Cases", static_cast<int32_t>(records)), true);
    Events = DataSet.AddTableWithoutNode(
        std::make_unique<bench::TBenchTable>("Events", static_cast<int32_t>(records * per)), true);
    for (TTable* table : {Cases, Events}) table->Initialize();
    const auto count = static_cast<int32_t>(records);
    for (TTableItem* attribute :
         {Cases->AddAttribute(std::make_unique<bench::TFormulaAttribute>("CaseNo", count, [](int64_t r) { return r; }),
                              false, false),
          Events->AddAttribute(
              std::make_unique<bench::TFormulaAttribute>("EventCase", count, [per](int64_t e) { return e / per; }),
              false, false)}) {
      DataSet.AddToAttributeUIDCache(attribute);
      attribute->EnsureInitialized();
    }
    Join = bench::MakeJoin(DataSet, "Joined", "Events leftjoin Cases on EventCase = CaseNo");
    try {
      Join->Initialize();
    } catch (const TableInitializationError& e) {
      bench::Fail(std::string("join: ") + e.what());
    }
    const TJoinPathOriginal* caseMap = nullptr;
    const TJoinPathOriginal* eventMap = nullptr;
    for (const auto& original : Join->FPathOriginals) {
      if (original->Table == Cases) caseMap = original.get();
      if (original->Table == Events) eventMap = original.get();
    }
    if (caseMap == nullptr || eventMap == nullptr) bench::Fail("join: a record map is missing");
    // Each event once, in order, with its case: the joined records the bare loops take for granted.
    if (Join->DataCount() != records * per || !eventMap->MappingIsIdentity)
      bench::Fail("join: the joined records are not the events in order");
    CasePath = caseMap->PathId;
    EventPath = eventMap->PathId;
    CaseMap.assign(caseMap->Map.data(), caseMap->Map.data() + caseMap->Map.size());
    for (size_t j = 0; j < CaseMap.size(); ++j) {
      if (CaseMap[j] != static_cast<int32_t>(static_cast<int64_t>(j) / per))
        bench::Fail("join: joined record " + std::to_string(j) + " has case " + std::to_string(CaseMap[j]));
    }
  }
};

TJoinWorld& JoinWorldOf(int64_t records, int64_t per) {
  static std::unique_ptr<TJoinWorld> world;
  if (!world || world->Records != records || world->Per != per) {
    world.reset();
    world = std::make_unique<TJoinWorld>(records, per);
  }
  return *world;
}

TRecordStates SomeStates(int64_t n) {
  std::vector<TRecordState> states(static_cast<size_t>(n));
  const TRecordState kinds[] = {0, 2, 4, 8, 0, 0, 16, 2};
  for (size_t r = 0; r < states.size(); ++r) states[r] = kinds[(r * 2654435761u >> 7) % 8];
  return TRecordStates(std::move(states));
}

// range(0): 0 into the join from the cases, 1 out of the join to the cases, 2 one to one (events).
enum : int64_t { IntoJoin, OutOfJoin, OneToOne };
constexpr int64_t JoinCases = 10000000;

std::vector<TRecordState> BareOverJoin(const TJoinWorld& world, int64_t direction, const TRecordStates& states) {
  const std::vector<int32_t>& map = world.CaseMap;
  if (direction == IntoJoin) {
    std::vector<TRecordState> out(map.size());
    for (size_t j = 0; j < map.size(); ++j) out[j] = map[j] >= 0 ? states[static_cast<uint64_t>(map[j])] : 2;
    return out;
  }
  if (direction == OneToOne) return std::vector<TRecordState>(states.begin(), states.end());
  std::vector<TRecordState> out(static_cast<size_t>(world.Records), 2);
  for (size_t j = 0; j < map.size(); ++j) {
    const int32_t r = map[j];
    if (r < 0) continue;
    const TRecordState h = out[static_cast<size_t>(r)];
    const TRecordState v = states[j];
    out[static_cast<size_t>(r)] = h == 2 ? v : (h != 0 && v != 0 ? static_cast<TRecordState>(h | v) : 0);
  }
  return out;
}

TRecordStates ProductOverJoin(const TJoinWorld& world, int64_t direction, const TRecordStates& states) {
  switch (direction) {
    case IntoJoin:
      return MapRecordStatesOverJoin(states, *world.Cases, *world.Join, world.CasePath, 2);
    case OutOfJoin:
      return MapRecordStatesOverJoin(states, *world.Join, *world.Cases, world.CasePath, 2);
    default:
      return MapRecordStatesOverJoin(states, *world.Events, *world.Join, world.EventPath, 2);
  }
}

TRecordStates JoinInput(const TJoinWorld& world, int64_t direction) {
  return SomeStates(direction == IntoJoin ? world.Records : world.Records * world.Per);
}

int64_t JoinBytes(const TJoinWorld& world, int64_t direction) {
  // Into: the map and the written state per joined record, plus the read state; out: the map and the
  // joined state read, the target read and written; one to one: a copy of the states.
  const int64_t joined = world.Records * world.Per;
  return direction == OneToOne ? joined * 4 : joined * 8;
}

void BM_OverJoin_Product(benchmark::State& state) {
  const int64_t direction = state.range(0);
  TJoinWorld& world = JoinWorldOf(JoinCases, direction == OneToOne ? 1 : 3);
  const TRecordStates input = JoinInput(world, direction);
  const std::vector<TRecordState> expected = BareOverJoin(world, direction, input);
  for (auto _ : state) {
    const TRecordStates out = ProductOverJoin(world, direction, input);
    benchmark::DoNotOptimize(out.data());
    // Every round's output, compared outside the timer.
    state.PauseTiming();
    const bool same = std::equal(out.begin(), out.end(), expected.begin(), expected.end());
    state.ResumeTiming();
    if (!same) {
      Fail(state, "output differs from the bare loop");
      break;
    }
  }
  state.SetBytesProcessed(state.iterations() * JoinBytes(world, direction));
}
void BM_OverJoin_Bare(benchmark::State& state) {
  const int64_t direction = state.range(0);
  TJoinWorld& world = JoinWorldOf(JoinCases, direction == OneToOne ? 1 : 3);
  const TRecordStates input = JoinInput(world, direction);
  for (auto _ : state) benchmark::DoNotOptimize(BareOverJoin(world, direction, input));
  state.SetBytesProcessed(state.iterations() * JoinBytes(world, direction));
}
BENCHMARK(BM_OverJoin_Product)
    ->Arg(IntoJoin)
    ->Arg(OutOfJoin)
    ->Arg(OneToOne)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OverJoin_Bare)->Arg(IntoJoin)->Arg(OutOfJoin)->Arg(OneToOne)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- merging states ---

constexpr int64_t MergeRecords = 100000000;

void BareMerge(std::vector<TRecordState>& target, const TRecordStates& source, TRecordState def) {
  for (size_t r = 0; r < target.size(); ++r) {
    const TRecordState t = target[r];
    const TRecordState s = source[r];
    if (t == 2) {
      target[r] = s;
    } else if (s != 2) {
      target[r] = static_cast<TRecordState>(t | s);
    } else if (def != 2) {
      target[r] = static_cast<TRecordState>(t | def);
    }
  }
}

void BM_Merge_Product(benchmark::State& state) {
  const TRecordStates source = SomeStates(MergeRecords);
  TRecordStates target = SomeStates(MergeRecords);
  std::vector<TRecordState> expected(target.begin(), target.end());
  // Merging the same source again changes nothing more: the loop's output is that of the first merge.
  BareMerge(expected, source, 8);
  for (auto _ : state) MergeRecordStates(target, source, 8);
  if (std::vector<TRecordState>(target.begin(), target.end()) != expected)
    Fail(state, "output differs from the bare loop");
  state.SetBytesProcessed(state.iterations() * MergeRecords * 6);
}
void BM_Merge_Bare(benchmark::State& state) {
  const TRecordStates source = SomeStates(MergeRecords);
  const TRecordStates start = SomeStates(MergeRecords);
  std::vector<TRecordState> target(start.begin(), start.end());
  for (auto _ : state) {
    BareMerge(target, source, 8);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * MergeRecords * 6);
}
BENCHMARK(BM_Merge_Product)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Merge_Bare)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- a mapped record mask narrowed to the selected values ---

constexpr int64_t MaskRecords = 100000000;
constexpr int64_t MaskValues = 100000;

struct TMappedMask {
  std::string Path;
  TMemoryMappedFileArray<bool_t> Mask;
  TMappedMask() {
    Path = (std::filesystem::temp_directory_path() / ("lumora-mask-bench-" + std::to_string(getpid()))).string();
    Mask = lu_test::MappedFromFile(std::vector<bool_t>(static_cast<size_t>(MaskRecords), 1), Path);
  }
  ~TMappedMask() { std::filesystem::remove(Path); }
  TMappedMask(const TMappedMask&) = delete;
  TMappedMask& operator=(const TMappedMask&) = delete;
};

std::vector<bool_t> BareNarrow(const TWorld& world, const TMemoryMappedFileArray<bool_t>& mask) {
  std::vector<bool_t> selected(static_cast<size_t>(world.Values));
  for (size_t v = 0; v < selected.size(); ++v) selected[v] = world.Control->Selected[v] ? 1 : 0;
  const std::vector<int32_t>& values = world.PlainValueIndexes;
  std::vector<bool_t> out(values.size());
  const bool_t* in = mask.data();
  for (size_t r = 0; r < values.size(); ++r) {
    const int32_t v = values[r];
    out[r] = v >= 0 && selected[static_cast<size_t>(v)] != 0 ? in[r] : bool_t{0};
  }
  return out;
}

void BM_ApplyToRecordMask_Product(benchmark::State& state) {
  TWorld& world = WorldOf(MaskRecords, MaskValues);
  world.Select(state.range(0));
  static TMappedMask mapped;
  if (!mapped.Mask.IsFileMapped()) return Fail(state, "the mask is not mapped");
  const auto* output =
      static_cast<const TTableItemSelectedValueIndexes::TOutput*>(world.Companion->InitializedOutput());
  {
    // The attribute's per-record value indexes are computed on the first call, outside the timing.
    TMemoryMappedFileArray<bool_t> warm(mapped.Mask);
    output->ApplyToRecordMask(warm, *world.Control, NoDependencyTracking);
  }
  for (auto _ : state) {
    TMemoryMappedFileArray<bool_t> mask(mapped.Mask);  // shares the mapping
    output->ApplyToRecordMask(mask, *world.Control, NoDependencyTracking);
    benchmark::DoNotOptimize(mask.data());
  }
  TMemoryMappedFileArray<bool_t> mask(mapped.Mask);
  output->ApplyToRecordMask(mask, *world.Control, NoDependencyTracking);
  if (std::vector<bool_t>(mask.begin(), mask.end()) != BareNarrow(world, mapped.Mask))
    Fail(state, "output differs from the bare loop");
  if (!mapped.Mask.IsFileMapped()) Fail(state, "the mapped mask was changed");
  state.SetBytesProcessed(state.iterations() * MaskRecords * 6);
}
void BM_ApplyToRecordMask_Bare(benchmark::State& state) {
  TWorld& world = WorldOf(MaskRecords, MaskValues);
  world.Select(state.range(0));
  const TMemoryMappedFileArray<bool_t> mask{std::vector<bool_t>(static_cast<size_t>(MaskRecords), 1)};
  for (auto _ : state) benchmark::DoNotOptimize(BareNarrow(world, mask));
  state.SetBytesProcessed(state.iterations() * MaskRecords * 6);
}
BENCHMARK(BM_ApplyToRecordMask_Product)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ApplyToRecordMask_Bare)->Arg(1)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
