// The pipe server seen from its client process: round trips of a small request, and a 100 MB
// framed reply beside the same bytes through a plain pipe from a process that only writes them.

#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/PipeClient.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using lu_test::PipeClient;

constexpr int64_t LargeReply = 100 * 1000 * 1000;

std::string Host() { return (lu_test::RunningProgramFolder() / "pipe_server_bench_host").string(); }

std::unique_ptr<PipeClient> StartServer() {
  return std::make_unique<PipeClient>(Host(), std::vector<std::string>{"stdio"}, "/dev/null");
}

void BM_PipeServerRoundTrip(benchmark::State& state) {
  auto client = StartServer();
  for (auto _ : state) benchmark::DoNotOptimize(client->Request("type=ping"));
  state.SetItemsProcessed(state.iterations());
  client->SendLine("");
  client->WaitForExit();
}
BENCHMARK(BM_PipeServerRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PipeServerLargeReply(benchmark::State& state) {
  auto client = StartServer();
  const std::string line = "type=big&size=" + std::to_string(LargeReply);
  for (auto _ : state) {
    client->SendLine(line);
    if (client->SkipReply() != static_cast<uint64_t>(LargeReply)) state.SkipWithError("short reply");
  }
  state.SetBytesProcessed(state.iterations() * LargeReply);
  client->SendLine("");
  client->WaitForExit();
}
BENCHMARK(BM_PipeServerLargeReply)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes from a process that writes them to an ordinary pipe; includes its start.
void BM_PlainPipeCopy(benchmark::State& state) {
  for (auto _ : state) {
    PipeClient writer(Host(), {"-raw=" + std::to_string(LargeReply)}, "/dev/null");
    if (writer.SkipToEnd() != static_cast<uint64_t>(LargeReply)) state.SkipWithError("short copy");
    writer.WaitForExit();
  }
  state.SetBytesProcessed(state.iterations() * LargeReply);
}
BENCHMARK(BM_PlainPipeCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
