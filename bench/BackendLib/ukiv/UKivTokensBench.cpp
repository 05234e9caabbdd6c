// Tokenizing 10,000 generated expressions of 50 tokens each, without and with the blank tokens,
// beside SQLite's statement scanner (sqlite3_complete) on the same texts: the ratio is printed as
// the counter "vs_sqlite" (our time over SQLite's).

#include "ukiv/UKivTokens.h"

#include "SysUtils.h"
#include "ukiv/UKiv.h"

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

constexpr int Expressions = 10000;

// "-" then 24 operand-operator pairs and a last operand: 50 tokens of every literal kind.
const std::vector<std::string>& Texts() {
  // Built once on the first call and then shared, so both benchmark variants tokenize the same
  // texts.
  static const std::vector<std::string> texts = [] {
    static const char* const Operators[] = {" + ", " - ", " * ", " / ", " = ", " <> ", " and ", " or ", " < ", " >= "};
    uint64_t state = 0x9E3779B97F4A7C15u;
    auto next = [&state](uint64_t n) {
      // The unsigned product wraps modulo 2^64, which the generator relies on; the shift drops the
      // low bits, whose periods are short.
      state = state * 6364136223846793005u + 1442695040888963407u;
      return (state >> 33) % n;
    };
    std::vector<std::string> result;
    for (int e = 0; e < Expressions; ++e) {
      std::string text = "-";
      for (int i = 0; i < 25; ++i) {
        switch (next(5)) {
          case 0:
            text += "Amount" + std::to_string(next(1000));
            break;
          case 1:
            text += std::to_string(next(100000));
            break;
          case 2:
            text += std::to_string(next(1000)) + "." + std::to_string(next(100));
            break;
          case 3:
            text += "'text " + std::to_string(next(100)) + "'";
            break;
          default:
            text += "x_" + std::to_string(next(50));
            break;
        }
        // The last operand takes no operator, which gives 1 + 25 + 24 = 50 tokens.
        if (i < 24) text += Operators[next(10)];
      }
      result.push_back(std::move(text));
    }
    return result;
  }();
  return texts;
}

// Times one pass over all statements; the summed results go to DoNotOptimize so that the calls
// can't be removed.
double SqliteSeconds(const std::vector<std::string>& statements) {
  const auto start = std::chrono::steady_clock::now();
  int complete = 0;
  for (const std::string& statement : statements) complete += sqlite3_complete(statement.c_str());
  benchmark::DoNotOptimize(complete);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_KivTokenize(benchmark::State& state) {
  const bool separators = state.range(0) != 0;
  const auto& texts = Texts();
  std::vector<std::string> statements;
  // sqlite3_complete looks for a closing semicolon, so each text is wrapped as a whole statement,
  // outside the timed part.
  for (const std::string& text : texts) statements.push_back("SELECT " + text + ";");
  // The expression "0" only serves to construct the owner; the texts go straight to
  // TokenizeExpression.
  const TExpressionString owning(TExpressionStringSettings(eslBoth, ertAny, {}, genNoHTML), "0");
  TKiv owner(owning, {}, &StandardFormatSettings, nullptr, nullptr, nullptr, {}, DefaultLoadSave());
  double kiv = 0;
  double sqlite = 0;
  int64_t tokens = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& text : texts) {
      // The list dies at the end of each pass, so the measured time includes freeing the tokens.
      const auto list = TokenizeExpression(text, &owner, separators);
      tokens += list->Count();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // With manual time the framework counts only this value, which keeps the SQLite pass below out
    // of the reported time.
    state.SetIterationTime(seconds);
    kiv += seconds;
    sqlite += SqliteSeconds(statements);
  }
  // The one owner serves every text, so a single check after the loop is enough.
  if (!owner.Errors.empty()) state.SkipWithError("the generated texts must tokenize without errors");
  state.SetItemsProcessed(tokens);
  // Both sums cover the same iterations; 2 s against 4 s gives 0.5.
  state.counters["vs_sqlite"] = kiv / sqlite;
}
BENCHMARK(BM_KivTokenize)->Arg(0)->Arg(1)->ArgName("separators")->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
