// Pages of the node-information records table sorted by an attribute, the side of
// peer/node-info-vs-duckdb.mjs, which has DuckDB answer
//   SELECT rownum, a0, a1, a2, a3, a4 FROM t ORDER BY a0, rownum LIMIT 50 OFFSET k
// over the same records on one thread. Every page is asked for through the "lazystore" request with
// "nodeinfo" on an application whose session has developer rights; the five columns are the table's
// chosen columns. The data are formulas of the record number r that the script repeats:
//   a_i = ((r * m_i) % records) % unique_i
// A round first changes the sorted attribute (the other of two multipliers, computed outside the timer),
// then times the first page after the change (the attribute's record order is computed inside the
// timer) and the pages at the offsets after it. The data cache's outputs of earlier rounds are taken away
// first (the same values come back every other round), and a round that loads one fails. Every page is
// checked against a plain sort of the records; the script compares the rows with DuckDB's. Also timed
// apart: the width measurement of the five columns that every listing does, so that its share of a page
// is known.
// Prints one JSON object (records, the multipliers and uniques, the offsets and the first round's pages),
// then serves its rounds (peer/PairedRounds.h): the first page's seconds, each offset's, then the
// seconds of measuring the five widths.
//
//   node_info_peer [--records 10000000] [--offsets 0,1000,100000,5000000,9999950]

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

#include <QGuiApplication>
#include <rapidjson/document.h>

#include <algorithm>
#include <array>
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

constexpr int32_t Columns = 5;
constexpr int64_t PageSize = 50;
// The sorted attribute has few values, so that most records tie and the record number decides.
constexpr std::array<int64_t, Columns> Uniques{1000, 100, 10'000, 7, 1'000'000};

std::function<int64_t(int64_t)> Formula(int64_t records, int64_t multiplier, int64_t unique) {
  return [=](int64_t r) { return ((r * multiplier) % records) % unique; };
}

// Numbers from 7919 up that share no divisor with the record count, one per column and one more for
// the sorted attribute's change.
std::vector<int64_t> Multipliers(int64_t records) {
  std::vector<int64_t> found;
  for (int64_t m = 7919; found.size() < Columns + 1; ++m)
    if (std::gcd(m, records) == 1) found.push_back(m);
  return found;
}

// A page: the record numbers and, per column, the values.
struct TPage {
  std::vector<int64_t> Records;
  std::array<std::vector<int64_t>, Columns> Values;
  int64_t Total = 0;
  bool operator==(const TPage&) const = default;
};

// A value text of an integer attribute, its sign and digits.
int64_t Number(const std::string& text) {
  int64_t value = 0;
  for (const char c : text)
    if (c >= '0' && c <= '9') value = value * 10 + (c - '0');
  return !text.empty() && text[0] == '-' ? -value : value;
}

TPage ReadPage(const std::string& reply) {
  rapidjson::Document json;
  ParseJson(json, reply, JsonExpectObject, false);
  TPage page;
  for (const auto& record : json["data"][0].GetArray()) page.Records.push_back(record.GetInt64());
  for (int32_t c = 0; c < Columns; ++c)
    for (const auto& text : json["data"][static_cast<rapidjson::SizeType>(c + 1)].GetArray())
      page.Values[static_cast<size_t>(c)].push_back(Number(text.GetString()));
  page.Total = json["total"].GetInt64();
  return page;
}

}  // namespace

int main(int argc, char** argv) {
  int64_t records = 10'000'000;
  std::vector<int64_t> offsets{0, 1000, 100'000, 5'000'000, 9'999'950};
  const char* usage = "usage: node_info_peer [--records N] [--offsets a,b,...]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max<int64_t>(2, std::stoll(argv[i + 1]));
    } else if (name == "--offsets") {
      offsets = ParseOffsets(argv[i + 1]);
    } else {
      Fail(usage);
    }
  }
  if (records > INT32_MAX) Fail("need records < 2^31");
  // The widths are measured with the font metrics, which need a GUI platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  SetUUIDSeed(FixedUUIDSeed());
  TCore core(atWebLive, R"({"DefaultEnvironment": "_legacy"})");
  core.DesignerMode = true;
  core.UserSession.SuperAdminUserName = "bench";
  // No workspace: the storage has nothing stored, so every width is measured.
  core.SetWorkspace("_none", "", "");
  TApplication app(&core);
  app.Opened = true;
  bench::TComputedRounds computed(app);
  TTable* table = app.MultiDataSet().AddTableWithoutNode(
      std::make_unique<bench::TBenchTable>("Records", static_cast<int32_t>(records)), true);
  table->Initialize();
  const std::vector<int64_t> multipliers = Multipliers(records);
  std::array<bench::TFormulaAttribute*, Columns> attributes{};
  for (int32_t c = 0; c < Columns; ++c) {
    const auto unique = std::min(Uniques[static_cast<size_t>(c)], records);
    attributes[static_cast<size_t>(c)] = static_cast<bench::TFormulaAttribute*>(table->AddAttribute(
        std::make_unique<bench::TFormulaAttribute>("a" + std::to_string(c), static_cast<int32_t>(unique),
                                                   Formula(records, multipliers[static_cast<size_t>(c)], unique)),
        false, false));
    app.MultiDataSet().AddToAttributeUIDCache(attributes[static_cast<size_t>(c)]);
    attributes[static_cast<size_t>(c)]->EnsureInitialized();
    // The chosen columns as the table holds them while the user's storage has none.
    table->FNodeInfoColumns.emplace_back(attributes[static_cast<size_t>(c)]->UID(), "");
  }
  bench::TFormulaAttribute* sorted = attributes[0];
  const int64_t sortedUnique = std::min(Uniques[0], records);

  // The expected page of the current formulas: the records by the sorted value, then the record number.
  std::array<std::function<int64_t(int64_t)>, Columns> formulas;
  for (int32_t c = 0; c < Columns; ++c)
    formulas[static_cast<size_t>(c)] =
        Formula(records, multipliers[static_cast<size_t>(c)], std::min(Uniques[static_cast<size_t>(c)], records));
  int64_t sortedMultiplier = multipliers[0];
  std::vector<int64_t> order;
  int64_t orderedBy = -1;
  const auto check = [&](const TPage& page, int64_t offset, const std::string& what) {
    if (page.Total != records) Fail(what + ": total " + std::to_string(page.Total));
    // A counting order of the records by value, record order within a value.
    const auto& sortedFormula = formulas[0];
    if (orderedBy != sortedMultiplier) {
      std::vector<int64_t> starts(static_cast<size_t>(sortedUnique) + 1, 0);
      for (int64_t r = 0; r < records; ++r) ++starts[static_cast<size_t>(sortedFormula(r)) + 1];
      std::partial_sum(starts.begin(), starts.end(), starts.begin());
      order.assign(static_cast<size_t>(records), 0);
      for (int64_t r = 0; r < records; ++r) order[static_cast<size_t>(starts[static_cast<size_t>(sortedFormula(r))]++)] = r;
      orderedBy = sortedMultiplier;
    }
    const int64_t expected = std::max<int64_t>(0, std::min<int64_t>(PageSize, records - offset));
    if (static_cast<int64_t>(page.Records.size()) != expected) Fail(what + ": " + std::to_string(page.Records.size()) + " rows");
    for (size_t i = 0; i < page.Records.size(); ++i) {
      const int64_t record = page.Records[i];
      if (record != order[static_cast<size_t>(offset) + i])
        Fail(what + ": position " + std::to_string(offset + static_cast<int64_t>(i)) + " holds another record");
      for (int32_t c = 0; c < Columns; ++c)
        if (page.Values[static_cast<size_t>(c)][i] != formulas[static_cast<size_t>(c)](record))
          Fail(what + ": record " + std::to_string(record) + " with another value");
    }
  };

  TRequestUpdateSet updates;
  const std::string sort = "+attr_" + sorted->UID().ToString();
  const auto ask = [&](int64_t offset) {
    const TRequestParameters params{{"storeid", "nodeinfo"}, {"datatype", "table"},
                                    {"itemid", table->UID().ToString()}, {"sort", sort},
                                    {"start", std::to_string(offset)},    {"count", std::to_string(PageSize)}};
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = app.HandleGroupedStoreRequest(params, updates, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return std::make_pair(seconds, reply);
  };
  // What every listing spends on the widths of its five columns.
  const auto measureWidths = [&] {
    const auto start = std::chrono::steady_clock::now();
    int32_t sum = 0;
    for (bench::TFormulaAttribute* attribute : attributes) sum += attribute->CalcColumnWidth(14, false, 20);
    if (sum < Columns * 50) Fail("a column narrower than 50");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };

  std::vector<TPage> pages;
  for (const int64_t offset : offsets) {
    pages.push_back(ReadPage(ask(offset).second));
    check(pages.back(), offset, "the page at " + std::to_string(offset));
  }
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"multipliers\":" << JsonList({multipliers.begin(), multipliers.end() - 1})
       << ",\"uniques\":" << JsonList({Uniques.begin(), Uniques.end()}) << ",\"offsets\":" << JsonList(offsets)
       << ",\"pages\":[";
  for (size_t i = 0; i < pages.size(); ++i) line << (i ? "," : "") << JsonList(pages[i].Records);
  line << "]}";
  std::cout << line.str() << std::endl;

  size_t round = 0;
  bench::ServeRounds([&] {
    // Every other round's values are the ones an earlier round had, whose record order and frequencies
    // the data cache keeps by the attribute's output: those are taken away, so that every round computes.
    computed.Forget();
    computed.Begin();
    // The change: another multiplier gives other values per record; the next round's comes back.
    ++round;
    sortedMultiplier = multipliers[round % 2 == 1 ? Columns : 0];
    formulas[0] = Formula(records, sortedMultiplier, sortedUnique);
    sorted->SetFormula(formulas[0]);
    sorted->EnsureInitialized();
    std::vector<double> figures;
    const auto [firstSeconds, firstReply] = ask(0);
    figures.push_back(firstSeconds);
    check(ReadPage(firstReply), 0, "the first page after a change");
    for (size_t i = 0; i < offsets.size(); ++i) {
      const auto [seconds, reply] = ask(offsets[i]);
      figures.push_back(seconds);
      const TPage page = ReadPage(reply);
      check(page, offsets[i], "the page at " + std::to_string(offsets[i]));
      if (round % 2 == 0 && !(page == pages[i])) Fail("a round gave another page at " + std::to_string(offsets[i]));
    }
    figures.push_back(measureWidths());
    computed.End("a round of the node-information pages");
    return figures;
  });
  return 0;
}
