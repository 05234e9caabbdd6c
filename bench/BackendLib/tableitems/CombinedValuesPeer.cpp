// The combined value indexes of two attributes and the frequencies of the combined values, the side of
// peer/combined-values-vs-duckdb.mjs, which has DuckDB compute SELECT a, b, count(*) ... GROUP BY a, b on
// one thread. The data are formulas of the record number r that the script repeats:
//   k = (r * 7919) % combinations, A = k % 1000, B = k / 1000 (combinations a multiple of 1000).
// A round de-initializes the combined attribute (its frequencies item follows) and initializes both again;
// the two inputs and their instantiated value indexes stay initialized. The data cache's outputs of
// earlier rounds are taken away first, and a round that still loads one fails. Every record's pair is checked
// against its formulas, and the frequencies against a plain count; the script compares the number of
// groups, the sum of count * (a + 1) * (b + 1) and the sum of count * count with DuckDB's.
// Prints one JSON object: records, combinations, groups and the checks; then serves its rounds
// (peer/PairedRounds.h), which the script alternates with DuckDB's.
//
//   combined_values_peer [--records 10000000] [--combinations 1000000]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BenchComputedRounds.h"
#include "BackendLib/tables/BenchTable.h"
#include "peer/PairedRounds.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "tableitems/system/UAttributeCombinedValueIndexes.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

__extension__ using TInt128 = __int128;

struct TChecks {
  int64_t Groups = 0;
  // Decimal texts: the sums pass 2^53, which the script's JSON numbers would round.
  TInt128 Weighted = 0;
  TInt128 Squares = 0;
};

std::string Text(TInt128 value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
    value /= 10;
  } while (value > 0);
  return digits;
}

// Every record's pair from the formulas, and the frequencies against a plain count.
TChecks ChecksOf(TAttributeCombinedValueIndexes& combined, int64_t combinations) {
  const int32_t n = combined.Table()->DataCount();
  const int32_t groups = combined.UniqueValueCount();
  std::vector<int32_t> counted(static_cast<size_t>(groups), 0);
  const std::vector<TValueIndex> values = combined.UniqueValueOfDataRecords();
  for (int32_t r = 0; r < n; ++r) {
    const TValueIndex c = values[static_cast<size_t>(r)];
    if (c < 0 || c >= groups) Fail("record " + std::to_string(r) + " has no combined value");
    const int64_t k = (static_cast<int64_t>(r) * 7919) % combinations;
    if (combined.OriginalValueIndex0(c) != k % 1000 || combined.OriginalValueIndex1(c) != k / 1000)
      Fail("record " + std::to_string(r) + " has another pair");
    ++counted[static_cast<size_t>(c)];
  }
  TChecks checks;
  checks.Groups = groups;
  for (TValueIndex c = -4; c < groups; ++c) {
    const int32_t frequency = combined.UniqueValueFrequency(c);
    if (frequency != (c < 0 ? 0 : counted[static_cast<size_t>(c)])) Fail("value " + std::to_string(c) + " miscounted");
    if (c < 0) continue;
    checks.Weighted += static_cast<TInt128>(frequency) * (combined.OriginalValueIndex0(c) + 1) *
                       (combined.OriginalValueIndex1(c) + 1);
    checks.Squares += static_cast<TInt128>(frequency) * frequency;
  }
  return checks;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000'000;
  int32_t combinations = 1'000'000;
  const char* usage = "usage: combined_values_peer [--records N] [--combinations N]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--combinations") {
      combinations = std::max(1000, std::stoi(argv[i + 1]) / 1000 * 1000);
    } else {
      Fail(usage);
    }
  }
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Orders", records), true);
  table->Initialize();
  const int64_t c = combinations;
  const auto k = [c](int64_t r) { return (r * 7919) % c; };
  TTableItem* a = table->AddAttribute(
      std::make_unique<bench::TFormulaAttribute>("A", 1000, [k](int64_t r) { return k(r) % 1000; }), false, false);
  TTableItem* b = table->AddAttribute(
      std::make_unique<bench::TFormulaAttribute>("B", combinations / 1000, [k](int64_t r) { return k(r) / 1000; }), false,
      false);
  for (TTableItem* input : {a, b}) {
    app.MultiDataSet().AddToAttributeUIDCache(input);
    input->EnsureInitialized();
  }
  TTableItemRef ref0, ref1;
  ref0.UID = a->UID();
  ref1.UID = b->UID();
  TAttributeCombinedValueIndexes* combined = TAttributeCombinedValueIndexes::Create(
      *table, "AttributeMappingAttribute", taAttributeMappingAttribute, aaPrivate, ref0, ref1);

  const auto run = [&] {
    combined->EnsureInitialized();
    // Initializes the frequencies item.
    combined->UniqueValueFrequency(0);
  };
  bench::TComputedRounds computed(app);
  run();
  if (!combined->FFatalErrors.empty()) Fail(*combined->FFatalErrors.begin());
  const TChecks checks = ChecksOf(*combined, combinations);
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"combinations\":" << combinations << ",\"groups\":" << checks.Groups
       << ",\"weighted\":\"" << Text(checks.Weighted) << "\",\"squares\":\"" << Text(checks.Squares) << "\"}";
  std::cout << line.str() << std::endl;
  bench::ServeRounds([&] {
    combined->DeInitialize("bench round");
    computed.Forget();
    computed.Begin();
    const auto start = std::chrono::steady_clock::now();
    run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    computed.End("a round of the combined value indexes");
    const TChecks again = ChecksOf(*combined, combinations);
    if (again.Groups != checks.Groups || again.Weighted != checks.Weighted || again.Squares != checks.Squares)
      Fail("a round gave other values");
    return seconds;
  });
  return 0;
}
