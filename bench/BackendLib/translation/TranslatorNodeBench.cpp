// Translate calls through the translation process beside a bare loop that writes the same request lines
// to the same script over a pipe and reads the replies, in the same run. 10,000 calls with variables
// always cross the pipe (the ratio is ours over the bare round trips, median of the rounds); 10,000 calls
// without variables on 100 keys are answered from the cache after the first round and printed per call.
// Every result of both sides is checked against the expected translation.
//
//   translator_node_bench [--calls 10000] [--rounds 5]

#include "BenchTiming.h"
#include "UInstallLayout.h"
#include "fixtures/common/ProgramFolder.h"
#include "json/UJSONRoutines.h"
#include "translation/UTranslatorNode.h"

#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

struct TCall {
  std::string Key;
  TTranslationVariables Variables;
  std::string Expected;
};

const char* const LocaleText = R"({"Hello {{name}}, you have {{count}} items": "Hallo {{name}}, je hebt {{count}} items"})";

std::vector<TCall> VariableCalls(int calls) {
  std::vector<TCall> result;
  for (int i = 0; i < calls; ++i) {
    const std::string name = "user" + std::to_string(i % 97);
    const std::string count = std::to_string(i);
    result.push_back({"Hello {{name}}, you have {{count}} items", {{"name", name}, {"count", count}},
                      "Hallo " + name + ", je hebt " + count + " items"});
  }
  return result;
}

// The bare round trip: the same script, the same lines, one reply line read per request.
double BareRound(const std::string& script, const std::string& localeDir, const std::vector<TCall>& calls) {
  QProcess process;
  process.start("node", {QString::fromStdString(script), QString::fromStdString("localeDir=" + localeDir), "language=nl"});
  if (!process.waitForStarted(30000)) lu_bench::Fail("node did not start");
  std::vector<std::string> replies;
  replies.reserve(calls.size());
  const double ms = lu_bench::TimeMs([&] {
    for (const TCall& call : calls) {
      const std::string line = TranslationRequestLine(call.Key, call.Variables);
      process.write(line.data(), static_cast<qint64>(line.size()));
      while (process.bytesToWrite() > 0) process.waitForBytesWritten(-1);
      while (!process.canReadLine())
        if (!process.waitForReadyRead(30000)) lu_bench::Fail("no reply from the bare loop's process");
      replies.push_back(process.readLine().trimmed().toStdString());
    }
  });
  process.kill();
  process.waitForFinished(5000);
  for (size_t i = 0; i < calls.size(); ++i) {
    const TStringMap reply = ParseJSONToStringMap(replies[i]);
    if (reply.at("result") != calls[i].Expected) lu_bench::Fail("bare reply " + std::to_string(i) + ": " + replies[i]);
  }
  return ms;
}

double NodeRound(TTranslatorNode& node, const std::vector<TCall>& calls) {
  std::vector<std::string> results;
  results.reserve(calls.size());
  const double ms = lu_bench::TimeMs([&] {
    for (const TCall& call : calls) results.push_back(node.Translate(call.Key, call.Variables));
  });
  for (size_t i = 0; i < calls.size(); ++i)
    if (results[i] != calls[i].Expected) lu_bench::Fail("translation " + std::to_string(i) + ": " + results[i]);
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  int calls = 10000;
  int rounds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--calls") == 0) calls = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  auto layout = std::make_unique<TInstallLayout>(TInstallLayout::Unpublished());
  layout->FInstallDir = root;
  SetInstallLayout(std::move(layout));
  const std::string script = (lu_test::RunningProgramFolder() / "main.bundle.js").string();
  std::ofstream(root + "nl.json", std::ios::binary) << LocaleText;

  const std::vector<TCall> variableCalls = VariableCalls(calls);
  std::vector<TCall> plainCalls;
  for (int i = 0; i < calls; ++i) {
    const std::string key = "Caption " + std::to_string(i % 100);
    plainCalls.push_back({key, {}, key});
  }

  TTranslatorNode node("nl", LocaleText, TTranslatorNode::DefaultReplyTimeoutMs, script);
  std::vector<double> ratios, ours, bare, cached;
  NodeRound(node, plainCalls);  // fills the cache
  for (int r = 0; r < rounds; ++r) {
    const double o = NodeRound(node, variableCalls);
    const double b = BareRound(script, root, variableCalls);
    ours.push_back(o);
    bare.push_back(b);
    ratios.push_back(o / b);
    cached.push_back(NodeRound(node, plainCalls));
  }
  std::printf("uncached calls with variables: %d per round, ours %.1f ms, bare pipe %.1f ms, ratio %.3f (median of %d; "
              "min %.3f, max %.3f)\n",
              calls, lu_bench::Median(ours), lu_bench::Median(bare), lu_bench::Median(ratios), rounds,
              *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
  std::printf("cached calls: %.3f us per call\n", lu_bench::Median(cached) * 1000.0 / calls);
  return 0;
}
