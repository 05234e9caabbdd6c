// The tile layout of a tree of 100,000 leaves in three levels (one top node over 100 nodes of 1,000
// leaves of varied sizes), per divide method, per node laid out. Every method should stay linear in
// the nodes and allocate nothing per node.

#include "views/UTreeLevel.h"

#include "model/UDependencyCallback.h"
#include "uid/UUID.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Fills a three-level tree by hand, straight into the level arrays, and times a full layout of it
// under five divide methods. The tree's constructor links the levels, writes parent, child and
// size arrays, sums the sizes upwards and gives the top node its rectangle. After that the timed
// loop needs just one call, LayoutTree on the top level. Each benchmark run builds its own tree
// before the loop starts, so neither the building nor the results of another method enter its
// times.
constexpr int32_t Parents = 100;
constexpr int32_t LeavesPerParent = 1000;
constexpr int32_t Leaves = Parents * LeavesPerParent;

struct TLayoutBenchTree {
  // Seeded before the levels make their first identifier.
  bool Seeded = (SetUUIDSeed(FixedUUIDSeed()), true);
  std::vector<std::unique_ptr<TTreeLevel>> Levels;

  TLayoutBenchTree() {
    const int32_t counts[] = {1, Parents, Leaves};
    // All three levels are created before the next loop links them, because that loop takes
    // pointers to the level below and to the last one.
    for (int32_t d = 0; d < 3; ++d) {
      Levels.push_back(std::make_unique<TTreeLevel>(nullptr, nullptr));
      Levels.back()->Depth = d;
    }
    for (int32_t d = 0; d < 3; ++d) {
      TTreeLevel& level = *Levels[static_cast<size_t>(d)];
      const int32_t n = counts[d];
      // Children per node: 100 / 1 = 100 at the top, 100,000 / 100 = 1,000 in the middle and 0 for
      // the leaves.
      const int32_t fanout = d < 2 ? counts[d + 1] / n : 0;
      level.Up = d > 0 ? Levels[static_cast<size_t>(d - 1)].get() : nullptr;
      level.Down = d < 2 ? Levels[static_cast<size_t>(d + 1)].get() : nullptr;
      level.Bottom = Levels.back().get();
      level.LevelNodesCount = n;
      std::vector<int32_t> parents(static_cast<size_t>(n));
      // Siblings are contiguous, so leaf 2,500 gets parent 2,500 / 1,000 = 2. This has to agree
      // with the first-child indices below, where node 2 starts at 2 * 1,000.
      for (int32_t i = 0; i < n; ++i) parents[static_cast<size_t>(i)] = d == 0 ? -1 : i / (n / counts[d - 1]);
      level.NParent = TMemoryMappedFileArray<int32_t>(std::move(parents));
      level.NRect.SetLength(static_cast<uint64_t>(n));
      level.NInnerRect.SetLength(static_cast<uint64_t>(n));
      level.NDirection.SetLength(static_cast<uint64_t>(n));
      std::vector<double> sizes(static_cast<size_t>(n));
      // Leaf sizes range from 1 to 97 and repeat on every run: leaf 1 gets 1 + 7919 % 97 = 63. The
      // product stays within int32_t up to about 271,000 leaves.
      for (int32_t i = 0; i < n; ++i) sizes[static_cast<size_t>(i)] = d == 2 ? 1 + (i * 7919) % 97 : 0;
      if (d == 2) {
        level.SizeMethod = smConstantSize;
        level.NRenderSize = TMemoryMappedFileArray<double>(std::move(sizes));
        continue;
      }
      std::vector<int32_t> firsts(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) firsts[static_cast<size_t>(i)] = i * fanout;
      level.NFirstChild = TMemoryMappedFileArray<int32_t>(std::move(firsts));
      level.NChildCount = TMemoryMappedFileArray<int32_t>(std::vector<int32_t>(static_cast<size_t>(n), fanout));
    }
    // Sizes bottom-up: a parent is as large as its children together.
    for (int32_t d = 1; d >= 0; --d) {
      TTreeLevel& level = *Levels[static_cast<size_t>(d)];
      std::vector<double> sums(static_cast<size_t>(level.LevelNodesCount));
      for (int32_t i = 0; i < level.LevelNodesCount; ++i)
        for (int32_t c = 0; c < level.NChildCount[static_cast<uint64_t>(i)]; ++c)
          sums[static_cast<size_t>(i)] += level.Down->AbsRenderSize(level.NFirstChild[static_cast<uint64_t>(i)] + c);
      // Passes a copy, since the next line moves sums away.
      level.NChildrenRenderSize = TMemoryMappedFileArray<double>(std::vector<double>(sums));
      level.NRenderSize = TMemoryMappedFileArray<double>(std::move(sums));
    }
    Levels[0]->NRect.WritableData()[0] = {0, 0, 1920, 1080};
  }
};

void LayoutByMethod(benchmark::State& state, TDivideMethod method) {
  TLayoutBenchTree tree;
  tree.Levels[1]->DivideMethod = method;
  tree.Levels[2]->DivideMethod = method;
  for (auto _ : state) {
    tree.Levels[0]->LayoutTree(NoDependencyTracking);
    // Keeps the compiler from treating the leaf rectangles as unused.
    benchmark::DoNotOptimize(tree.Levels[2]->NRect.data());
  }
  const double nodes = 1 + Parents + Leaves;
  // The invariant rate multiplies the 100,101 nodes by the iterations and divides by the time;
  // kInvert turns that into seconds per node.
  state.counters["per node"] =
      benchmark::Counter(nodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(LayoutByMethod, slice, divTraditional)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutByMethod, squarify, divSquarify)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutByMethod, strip, divStrip)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutByMethod, matrix, divMatrixSingleVar)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LayoutByMethod, none, divNone)->Unit(benchmark::kMillisecond);

}  // namespace
