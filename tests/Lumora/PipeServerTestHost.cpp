// Runs the pipe server on its standard input and output with request types that only the tests
// need: replies of every shape, a slow request that reports progress and honours cancel, and
// uploads read back. Options before the server's own arguments:
//   -idle-ms=N         the idle limit of the loop
//   -destroy-gate=PATH the handler's destruction waits until PATH exists

#include "PipeServer.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "lu/exception.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "log/USleep.h"
#include "weblive/UMultiPartParser.h"
#include "weblive/UWebLive.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Bounds every wait of the host, so that a test that forgets a gate still ends.
constexpr auto GateLimit = std::chrono::seconds(120);

void WaitForFile(const std::string& path) {
  const auto end = std::chrono::steady_clock::now() + GateLimit;
  while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < end) SleepMilliseconds(2);
}

std::string Param(const TStringMap& params, const std::string& name) {
  const auto it = params.find(name);
  return it == params.end() ? std::string() : it->second;
}

int64_t IntParam(const TStringMap& params, const std::string& name, int64_t fallback) {
  const std::string text = Param(params, name);
  return text.empty() ? fallback : std::stoll(text);
}

// The byte at position i of every generated body, so that the client can check each one.
char PatternByte(int64_t i) { return static_cast<char>(i % 251); }

// size bytes of the pattern in reads of at most piece bytes; after failAfter bytes it throws.
// With an end file it is a slow producer instead: a piece every 2 ms until that file exists.
class TPatternStream : public TStream {
 public:
  TPatternStream(int64_t size, int64_t piece, int64_t failAfter, std::string endFile)
      : FSize(size), FPiece(piece), FFailAfter(failAfter), FEndFile(std::move(endFile)) {}

  int64_t Read(void* buffer, uint64_t count) override {
    if (!FEndFile.empty()) {
      if (std::filesystem::exists(FEndFile)) return 0;
      SleepMilliseconds(2);
    }
    if (FFailAfter >= 0 && FPosition >= FFailAfter) throw lu::exception("stream broke");
    int64_t n = std::min({static_cast<int64_t>(count), FPiece, FSize - FPosition});
    if (FFailAfter >= 0) n = std::min(n, FFailAfter - FPosition);
    auto* out = static_cast<char*>(buffer);
    for (int64_t i = 0; i < n; ++i) out[i] = PatternByte(FPosition + i);
    FPosition += n;
    return n;
  }
  int64_t Write(const void*, uint64_t) override { throw lu::exception("read-only"); }

 private:
  int64_t FSize;
  int64_t FPiece;
  int64_t FFailAfter;
  std::string FEndFile;
  int64_t FPosition = 0;
};

class TTestWebLive : public TWebLive {
 public:
  explicit TTestWebLive(std::string destroyGate) : FDestroyGate(std::move(destroyGate)) {}

  ~TTestWebLive() override {
    if (!FDestroyGate.empty()) WaitForFile(FDestroyGate);
    Log("Log: test handler destroyed.");
  }

 protected:
  TWebResponse handleSingleRequestQuery(const TStringMap& params, TMultiPartParser* upload) override {
    const std::string type = Param(params, "type");
    if (type == "echo") return TWebResponse(StringMapToJSON(params));
    if (type == "empty") return TWebResponse(std::string());
    if (type == "logoff") return TWebResponse(std::string("{\"success\":true}"));
    if (type == "text") {
      std::string body(static_cast<size_t>(IntParam(params, "size", 0)), '\0');
      for (size_t i = 0; i < body.size(); ++i) body[i] = PatternByte(static_cast<int64_t>(i));
      return TWebResponse(std::move(body));
    }
    if (type == "stream") {
      TWebResponse reply(std::make_unique<TPatternStream>(IntParam(params, "size", 0), IntParam(params, "piece", 65536),
                                                          IntParam(params, "failafter", -1), Param(params, "until")));
      reply.Headers["Content-Type"] = "application/octet-stream";
      return reply;
    }
    if (type == "headers") {
      TWebResponse reply(std::string("x"));
      reply.Headers = {{"Content-Type", "image/png"},
                       {"x-lower", "v"},
                       {"X-Path", "a/b"},
                       {"X-Umlaut", "\xC3\xA4\t\x01"},
                       {"A-First", "1"}};
      return reply;
    }
    if (type == "noheaders") {
      TWebResponse reply(std::string("x"));
      reply.Headers.clear();
      return reply;
    }
    if (type == "slow") return Slow(params);
    if (type == "upload") return Upload(upload, Param(params, "read"));
    return TWebLive::handleSingleRequestQuery(params, upload);
  }

 private:
  // Runs until the gate file exists. Lazy: looks for a cancel only after the gate, one tick later,
  // so that only a cancel flag that survived until then stops it.
  static TWebResponse Slow(const TStringMap& params) {
    TProgressIndicator progress = PushProgress(100, "slow");
    {
      TProgressManager& manager = ProgressManager();
      auto lock = manager.Lock();
      manager.AddProcessOutputLine(lock, "started", 1);
      manager.AddProcessOutputLine(lock, "warned", 0);
    }
    const bool lazy = Param(params, "lazy") == "1";
    const std::string gate = Param(params, "gate");
    const auto end = std::chrono::steady_clock::now() + GateLimit;
    while (!std::filesystem::exists(gate) && std::chrono::steady_clock::now() < end) {
      const bool stop = progress.SetPosition(50);
      if (!lazy && (stop || IsCancelRequested())) throw QueryCanceledException();
      SleepMilliseconds(2);
    }
    if (lazy) {
      const uint64_t tick = TickCounter.load();
      while (TickCounter.load() == tick && std::chrono::steady_clock::now() < end) SleepMilliseconds(2);
      CheckCanceled();
    }
    return TWebResponse(std::string("{\"done\":true}"));
  }

  // The parts that the handler reads: none, the first (the current one) or all that are left.
  static TWebResponse Upload(TMultiPartParser* upload, const std::string& read) {
    TJSONObject reply;
    reply.Add("parser", upload != nullptr);
    TJSONArray parts;
    if (upload != nullptr && read != "none") {
      TMultiPartParser& parser = *upload;
      while (parser.PartOpen()) {
        TJSONObject part;
        part.Add("name", parser.Name()).Add("filename", parser.Filename());
        part.Add("content", parser.ReadAll());
        parts.AddObject(part);
        if (read != "all") break;
        parser.NextPart();
      }
    }
    reply.AddArray("parts", parts);
    return TWebResponse(std::move(reply));
  }

  std::string FDestroyGate;
};

}  // namespace

int main(int argc, char** argv) {
  int64_t idleMs = PipeServerIdleLimitMs;
  std::string destroyGate;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.starts_with("-idle-ms="))
      idleMs = std::stoll(arg.substr(9));
    else if (arg.starts_with("-destroy-gate="))
      destroyGate = arg.substr(14);
    else
      args.push_back(arg);
  }
  TTickThreadHolder ticks;
  StartTickThread(ticks);
  const int code = WebLiveCommand(
      lu::CommandLineParams(std::move(args)), [&] { return std::make_unique<TTestWebLive>(destroyGate); }, idleMs);
  StopTickThread(ticks);
  return code;
}
