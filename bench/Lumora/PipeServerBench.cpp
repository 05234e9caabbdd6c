// The pipe server seen from its client process: round trips of a small request, and a 100 MB
// framed reply beside the same bytes through a plain pipe from a process that only writes them.
// And "clearFocusControl" through the whole dispatcher on an opened application of n attributes
// beside the same work answered by a row of the host that skips the steps after the handler.

#include "fixtures/common/ProgramFolder.h"
#include "fixtures/program/PipeClient.h"

#include <benchmark/benchmark.h>

#include <chrono>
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

// Alternates the dispatched and the bare request in one server, so that both see the same machine
// load; the counters are the mean round trip of each in microseconds and their ratio.
void BM_DispatchedBesideBareRequest(benchmark::State& state) {
  auto client = std::make_unique<PipeClient>(
      Host(), std::vector<std::string>{"-attributes=" + std::to_string(state.range(0)), "stdio"}, "/dev/null");
  if (client->Request("&type=.init&").body != R"({"data":{"success":true}})") state.SkipWithError("no set-up");
  using TClock = std::chrono::steady_clock;
  TClock::duration dispatched{}, bare{};
  for (auto _ : state) {
    const auto start = TClock::now();
    const std::string full = client->Request("&type=clearFocusControl&").body;
    const auto middle = TClock::now();
    const std::string plain = client->Request("&type=bareClearFocusControl&").body;
    bare += TClock::now() - middle;
    dispatched += middle - start;
    if (full != R"({"data":{}})" || plain != "{}") state.SkipWithError("wrong reply");
  }
  const auto micros = [&](TClock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["dispatched_us"] = micros(dispatched);
  state.counters["bare_us"] = micros(bare);
  state.counters["ratio"] = micros(dispatched) / micros(bare);
  client->SendLine("");
  client->WaitForExit();
}
BENCHMARK(BM_DispatchedBesideBareRequest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
