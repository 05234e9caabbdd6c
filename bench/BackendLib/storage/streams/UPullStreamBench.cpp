// Throughput of a pull stream: a producer thread writes blocks that the reader drains.

#include "storage/streams/UPullStream.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Each pass makes a new pull stream whose callback writes 64 MiB in blocks of the given size,
// while the loop drains it until Read returns 0 or less. Both block sizes divide 64 MiB exactly,
// so the bytes written equal the Total reported.
void BM_PullStreamThroughput(benchmark::State& state) {
  const auto block = static_cast<size_t>(state.range(0));
  constexpr size_t Total = 64 << 20;
  const std::string data(block, 'x');
  std::vector<char> buffer(65536);
  for (auto _ : state) {
    auto stream = MakePullStream([&](TStream* out) {
      for (size_t written = 0; written < Total; written += block) out->WriteBuffer(data.data(), block);
    });
    size_t read = 0;
    for (int64_t n; (n = stream->Read(buffer.data(), buffer.size())) > 0;) read += static_cast<size_t>(n);
    benchmark::DoNotOptimize(read);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Total));
}
// Wall time is used because the CPU time of the reading thread would leave out the producer's
// work.
BENCHMARK(BM_PullStreamThroughput)->Arg(4096)->Arg(65536)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
