// Pages of the values store sorted by descending frequency, the side of peer/attr-values-vs-duckdb.mjs,
// which has DuckDB answer ORDER BY frequency DESC LIMIT 100 OFFSET n over the same value and frequency
// pairs on one thread. Every page is asked for through the store's request entry ("lazystore",
// "AttrUVList", the expression editor's form) on an application whose session has developer rights.
// The data are formulas of the record number r that the script repeats:
//   k = (r * m) % records, value = k * k * unique / (records * records)   (integer division)
// with a multiplier m coprime to the record count, so that k runs through every number below it once and
// the pairs of value and frequency are the same for every such m. A round first changes the attribute
// (the other of two multipliers, computed outside the timer), then times the first page after the
// change and the pages at the five offsets after it. The data cache's outputs of earlier rounds are taken
// away first (the same values come back every other round), and a round that loads one fails. Every page
// is checked against a plain count of the records and against the first round's pages; the script
// compares its frequencies with DuckDB's.
// Prints one JSON object (records, unique, total, multiplier, the offsets and the first round's pages),
// then serves its rounds (peer/PairedRounds.h): the first page's seconds, then each offset's.
//
//   attr_values_store_peer [--records 10000000] [--unique 1000000] [--offsets 0,1000,100000,500000,999900]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BackendLib/tables/BenchTable.h"
#include "BenchComputedRounds.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "json/UParseJson.h"
#include "peer/PairedRounds.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::JsonList;
using bench::ParseOffsets;

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

__extension__ using TUInt128 = unsigned __int128;

std::function<int64_t(int64_t)> Formula(int64_t records, int64_t unique, int64_t multiplier) {
  return [=](int64_t r) {
    const auto k = static_cast<TUInt128>((r * multiplier) % records);
    return static_cast<int64_t>(k * k * static_cast<TUInt128>(unique) /
                                (static_cast<TUInt128>(records) * static_cast<TUInt128>(records)));
  };
}

// The first two numbers from 7919 up that share no divisor with the record count.
std::vector<int64_t> Multipliers(int64_t records) {
  std::vector<int64_t> found;
  for (int64_t m = 7919; found.size() < 2; ++m)
    if (std::gcd(m, records) == 1) found.push_back(m);
  return found;
}

struct TPage {
  std::vector<int64_t> Values;
  std::vector<int64_t> Frequencies;
  int64_t Total = 0;
  bool operator==(const TPage&) const = default;
};

// The digits of a frequency text, without the thousand separators.
int64_t Digits(const std::string& text) {
  int64_t value = 0;
  for (const char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return value;
}

TPage ReadPage(const std::string& reply) {
  rapidjson::Document json;
  ParseJson(json, reply, JsonExpectObject, false);
  TPage page;
  for (const auto& value : json["data"][0].GetArray()) page.Values.push_back(std::stoll(value.GetString()));
  for (const auto& value : json["data"][1].GetArray()) page.Frequencies.push_back(Digits(value.GetString()));
  page.Total = json["total"].GetInt64();
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t records = 10'000'000;
  int64_t unique = 1'000'000;
  std::vector<int64_t> offsets{0, 1000, 100'000, 500'000, 999'900};
  const char* usage = "usage: attr_values_store_peer [--records N] [--unique N] [--offsets a,b,...]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max<int64_t>(2, std::stoll(argv[i + 1]));
    } else if (name == "--unique") {
      unique = std::max<int64_t>(1, std::stoll(argv[i + 1]));
    } else if (name == "--offsets") {
      offsets = ParseOffsets(argv[i + 1]);
    } else {
      Fail(usage);
    }
  }
  if (records > INT32_MAX || unique > records) Fail("need unique <= records < 2^31");
  SetUUIDSeed(FixedUUIDSeed());
  TCore core(atWebLive);
  core.DesignerMode = true;
  core.UserSession.SuperAdminUserName = "bench";
  TApplication app(&core);
  app.Opened = true;
  bench::TComputedRounds computed(app);
  TTable* table = app.MultiDataSet().AddTableWithoutNode(
      std::make_unique<bench::TBenchTable>("Records", static_cast<int32_t>(records)), true);
  table->Initialize();
  const std::vector<int64_t> multipliers = Multipliers(records);
  auto* attribute = static_cast<bench::TFormulaAttribute*>(
      table->AddAttribute(std::make_unique<bench::TFormulaAttribute>("Value", static_cast<int32_t>(unique),
                                                                     Formula(records, unique, multipliers[0])),
                          false, false));
  app.MultiDataSet().AddToAttributeUIDCache(attribute);

  // The expected pages: a plain count per value, the values ordered by descending frequency (equal
  // frequencies in any order, so only the frequencies are compared by position).
  std::vector<int64_t> counted(static_cast<size_t>(unique), 0);
  {
    const auto formula = Formula(records, unique, multipliers[0]);
    for (int64_t r = 0; r < records; ++r) ++counted[static_cast<size_t>(formula(r))];
  }
  std::vector<int64_t> descending;
  for (const int64_t frequency : counted)
    if (frequency > 0) descending.push_back(frequency);
  std::sort(descending.begin(), descending.end(), std::greater<>());
  const auto total = static_cast<int64_t>(descending.size());
  const auto check = [&](const TPage& page, int64_t offset, const std::string& what) {
    if (page.Total != total) Fail(what + ": total " + std::to_string(page.Total));
    const int64_t expected = std::max<int64_t>(0, std::min<int64_t>(100, total - offset));
    if (static_cast<int64_t>(page.Values.size()) != expected || page.Frequencies.size() != page.Values.size())
      Fail(what + ": " + std::to_string(page.Values.size()) + " values");
    for (size_t i = 0; i < page.Values.size(); ++i) {
      const int64_t value = page.Values[i];
      if (value < 0 || value >= unique || counted[static_cast<size_t>(value)] != page.Frequencies[i])
        Fail(what + ": value " + std::to_string(value) + " with another frequency");
      if (page.Frequencies[i] != descending[static_cast<size_t>(offset) + i])
        Fail(what + ": position " + std::to_string(offset + static_cast<int64_t>(i)) + " out of order");
    }
  };

  TRequestUpdateSet updates;
  const auto ask = [&](int64_t offset) {
    const TRequestParameters params{{"storeid", "AttrUVList"},
                                    {"datatype", "editorattr"},
                                    {"ContextData", "{" + attribute->UID().ToString() + "}"},
                                    {"UseDisplaySettings", "false"},
                                    {"UseFreqPercentages", "false"},
                                    {"sort", "-frequency"},
                                    {"start", std::to_string(offset)},
                                    {"count", "100"}};
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = app.HandleGroupedStoreRequest(params, updates, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::make_pair(seconds, reply);
  };

  attribute->EnsureInitialized();
  std::vector<TPage> pages;
  check(ReadPage(ask(0).second), 0, "the first page");
  for (const int64_t offset : offsets) {
    pages.push_back(ReadPage(ask(offset).second));
    check(pages.back(), offset, "the page at " + std::to_string(offset));
  }
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"unique\":" << unique << ",\"total\":" << total
       << ",\"multiplier\":" << multipliers[0] << ",\"offsets\":" << JsonList(offsets) << ",\"pages\":[";
  for (size_t i = 0; i < pages.size(); ++i)
    line << (i ? "," : "") << "{\"values\":" << JsonList(pages[i].Values)
         << ",\"frequencies\":" << JsonList(pages[i].Frequencies) << "}";
  line << "]}";
  std::cout << line.str() << std::endl;

  size_t round = 0;
  bench::ServeRounds([&] {
    // Every other round's values are the ones an earlier round had, whose record order and frequencies
    // the data cache keeps by the attribute's output: those are taken away, so that every round computes.
    computed.Forget();
    computed.Begin();
    // The change: the other multiplier gives other values per record, the same pairs.
    attribute->SetFormula(Formula(records, unique, multipliers[++round % 2]));
    attribute->EnsureInitialized();
    std::vector<double> figures;
    const auto [firstSeconds, firstReply] = ask(0);
    figures.push_back(firstSeconds);
    check(ReadPage(firstReply), 0, "the first page after a change");
    for (size_t i = 0; i < offsets.size(); ++i) {
      const auto [seconds, reply] = ask(offsets[i]);
      figures.push_back(seconds);
      if (!(ReadPage(reply) == pages[i])) Fail("a round gave another page at " + std::to_string(offsets[i]));
    }
    computed.End("a round of the values store");
    return figures;
  });
  return 0;
}
