// Expression attributes A * 2 + B and if(C = 'x', A, B) computed over n records by each of their paths,
// the side of peer/expression-attribute-vs-duckdb.mjs, which has DuckDB compute the same columns with
// CREATE TABLE AS SELECT on one thread. The data are formulas of the record number r that the script
// repeats; each data set leads the attribute onto one path, which every computed round must take (read
// from the attribute's own profile steps, and printed):
//   constant     the expression with literals for the attributes: evaluated once
//   table        A = r % 1000, B = (r / 1000) % 100: the direct table of combinations
//   hashmap      A = r % 100000, B = (r * 13) % 1009: over 2^25 combinations, the hash map
//   perrecord    A = r, B = (r * 7) % 1000003: A is unique per record, every record is evaluated
// and C = 'x' for r % 3 = 0, else 'y'. Each round times three things, the inputs staying initialized:
//   computed       the attribute de-initialized and initialized again (compilation, probing, evaluation,
//                  sorting and packing), its stored output taken from the application's data cache
//                  before the timer; the round fails when it loaded any output instead
//   stored output  the attribute de-initialized and initialized again from the output that the computed
//                  round stored; the round fails unless it loaded that output
//   bare loop      the plain computation over the same columns: each record's value from A's, B's and C's
//                  value indexes into a column of integers
// Every result of every round is checked: the count of records with a value, the sum of the values and
// the sum of (value mod 1000003) * (r % 997 + 1), which the script compares with DuckDB's. The program
// fails when the median of the computed rounds is below the bare loop's (but for the constant set, which
// stores one value for all records where the bare loop writes every one).
// Prints one JSON object per line for each attribute: set, expression, path, records and the checks;
// then serves its rounds (peer/PairedRounds.h), each answered with its three seconds in that order,
// which the script alternates with DuckDB's.
//
//   expression_attribute_peer [--records 10000000] [--sets constant,table,hashmap,perrecord]

#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BenchComputedRounds.h"
#include "BackendLib/tables/BenchTable.h"
#include "peer/PairedRounds.h"
#include "application/document/UApplication.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <memory>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

[[noreturn]] void Fail(const std::string& message) {
  std::cerr << message << "\n";
  std::exit(1);
}

// An attribute whose values come from a formula of the record number: integers, or the texts "x" and
// "y"; filled directly, so that ten million records need no texts.
struct TFormulaAttribute final : bench::TBenchAttribute {
  TFormulaAttribute(const std::string& name, bool text, int64_t (*formula)(int64_t))
      : TBenchAttribute(name), FText(text), FFormula(formula) {}
  std::string TypeName() const override { return "BenchFormulaAttribute"; }
  // The integers of the value indexes, in their order.
  const int64_t* Values() const { return UniqueValuesInt64.data(); }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    UniqueValueOfDataRecord.SetLength(n);
    if (FText) {
      SetDataType(adtString);
      PrepareUniqueValues(0);
      UniqueValuesString.Add("x");
      UniqueValuesString.Add("y");
      FUniqueValueCount = 2;
      UniqueValueOfDataRecord.SetBitsFor(2);
      for (int32_t r = 0; r < n; ++r) UniqueValueOfDataRecord.Set(r, r % 3 == 0 ? 0 : 1);
    } else {
      SetDataType(adtInteger);
      std::vector<int64_t> values(static_cast<size_t>(n));
      for (int32_t r = 0; r < n; ++r) values[static_cast<size_t>(r)] = FFormula(r);
      std::vector<int64_t> unique = values;
      std::sort(unique.begin(), unique.end());
      unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
      FUniqueValueCount = static_cast<int32_t>(unique.size());
      UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
      for (int32_t r = 0; r < n; ++r) {
        const auto at = std::lower_bound(unique.begin(), unique.end(), values[static_cast<size_t>(r)]);
        UniqueValueOfDataRecord.Set(r, static_cast<int32_t>(at - unique.begin()));
      }
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(unique));
    }
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  bool FText;
  int64_t (*FFormula)(int64_t);
};

struct TSet {
  const char* Name;
  int64_t (*A)(int64_t);
  int64_t (*B)(int64_t);
  // The profile step that names the path the set is made for.
  const char* Path;
};

const TSet Sets[] = {
    {"constant", nullptr, nullptr, "Calculate constant value"},
    {"table", [](int64_t r) { return r % 1000; }, [](int64_t r) { return (r / 1000) % 100; },
     "Calculate expression per unique value combination of input attributes"},
    {"hashmap", [](int64_t r) { return r % 100000; }, [](int64_t r) { return (r * 13) % 1009; },
     "Calculate expression per unique value combination of less than 5 input attributes"},
    {"perrecord", [](int64_t r) { return r; }, [](int64_t r) { return (r * 7) % 1000003; },
     "Calculate expression for each record"},
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Initializes the attribute, answering the seconds of the initialization alone and, through path, the
// sub-activity of its computation that names its path (none when it computed nothing).
double InitializeOnPath(TAttributeExpression& attribute, std::string& path) {
  Timings().Start();
  ProfileTimingEvents().clear();
  const auto start = std::chrono::steady_clock::now();
  attribute.EnsureInitialized();
  const double seconds = SecondsSince(start);
  path.clear();
  for (const TProfileTimingEvent& e : ProfileTimingEvents()) {
    if (e.Type == pttNext && e.SubActivity.rfind("Calculate", 0) == 0) path = e.SubActivity;
  }
  Timings().Stop({}, nullptr, false);
  Timings().Lines.clear();
  ProfileTimingEvents().clear();
  return seconds;
}

struct TChecks {
  int64_t Count = 0;
  int64_t Sum = 0;
  int64_t Weighted = 0;
};

TChecks ChecksOf(const TAttributeExpression& attribute) {
  TChecks checks;
  const int32_t n = attribute.Table()->DataCount();
  for (int32_t r = 0; r < n; ++r) {
    const int32_t v = attribute.ValueIndexOfRecord(r);
    if (v < 0) continue;
    const auto value = static_cast<int64_t>(attribute.NumericValue(v));
    ++checks.Count;
    checks.Sum += value;
    checks.Weighted += (value % 1000003) * (r % 997 + 1);
  }
  return checks;
}

bool operator==(const TChecks& a, const TChecks& b) {
  return a.Count == b.Count && a.Sum == b.Sum && a.Weighted == b.Weighted;
}

// The checks of a column with a value for every record.
TChecks ChecksOf(const std::vector<int64_t>& column) {
  TChecks checks;
  for (size_t r = 0; r < column.size(); ++r) {
    const int64_t value = column[r];
    ++checks.Count;
    checks.Sum += value;
    checks.Weighted += (value % 1000003) * (static_cast<int64_t>(r) % 997 + 1);
  }
  return checks;
}

// The plain computation of expression e over the inputs' columns into out (one value per record), a run
// of records' value indexes at a time; the constant set's literals where there are no inputs.
void BareLoop(size_t e, const TFormulaAttribute* a, const TFormulaAttribute* b, const TFormulaAttribute* c,
              std::vector<int64_t>& out) {
  const auto n = static_cast<int32_t>(out.size());
  if (a == nullptr) {
    std::fill(out.begin(), out.end(), e == 0 ? int64_t{7} * 2 + 3 : int64_t{7});
    return;
  }
  constexpr int32_t Run = 4096;
  TValueIndex ia[Run], ib[Run], ic[Run];
  const int64_t* va = a->Values();
  const int64_t* vb = b->Values();
  for (int32_t first = 0; first < n; first += Run) {
    const int32_t count = std::min(Run, n - first);
    int64_t* to = out.data() + first;
    a->ValueIndexesOfRun(first, count, ia);
    b->ValueIndexesOfRun(first, count, ib);
    if (e == 0) {
      for (int32_t k = 0; k < count; ++k) to[k] = va[ia[k]] * 2 + vb[ib[k]];
    } else {
      // "x" is the text attribute's first value.
      c->ValueIndexesOfRun(first, count, ic);
      for (int32_t k = 0; k < count; ++k) to[k] = ic[k] == 0 ? va[ia[k]] : vb[ib[k]];
    }
  }
}

double Median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  const size_t m = figures.size() / 2;
  return figures.size() % 2 ? figures[m] : (figures[m - 1] + figures[m]) / 2;
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000'000;
  std::string sets = "constant,table,hashmap,perrecord";
  const char* usage = "usage: expression_attribute_peer [--records N] [--sets constant,table,hashmap,perrecord]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--sets") {
      sets = argv[i + 1];
    } else {
      Fail(usage);
    }
  }
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  bench::TNamingDataCache& cache = bench::GiveNamingDataCache(app);
  for (const TSet& set : Sets) {
    if (("," + sets + ",").find("," + std::string(set.Name) + ",") == std::string::npos) continue;
    TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>(set.Name, records), true);
    table->Initialize();
    std::vector<std::string> texts;
    const TFormulaAttribute* inputA = nullptr;
    const TFormulaAttribute* inputB = nullptr;
    const TFormulaAttribute* inputC = nullptr;
    if (set.A == nullptr) {
      texts = {"7 * 2 + 3", "if('x' = 'x', 7, 3)"};
    } else {
      TTableItem* a = table->AddAttribute(std::make_unique<TFormulaAttribute>("A", false, set.A), false, false);
      TTableItem* b = table->AddAttribute(std::make_unique<TFormulaAttribute>("B", false, set.B), false, false);
      TTableItem* c = table->AddAttribute(std::make_unique<TFormulaAttribute>("Kind", true, nullptr), false, false);
      for (TTableItem* input : {a, b, c}) input->EnsureInitialized();
      inputA = static_cast<const TFormulaAttribute*>(a);
      inputB = static_cast<const TFormulaAttribute*>(b);
      inputC = static_cast<const TFormulaAttribute*>(c);
      const std::string A = AttributeReferenceText(*a, true, 'A');
      const std::string B = AttributeReferenceText(*b, true, 'A');
      const std::string C = AttributeReferenceText(*c, true, 'A');
      texts = {A + " * 2 + " + B, "if(" + C + " = 'x', " + A + ", " + B + ")"};
    }
    for (size_t e = 0; e < texts.size(); ++e) {
      auto made = std::make_unique<TAttributeExpression>(nullptr);
      made->SetName("E" + std::to_string(e));
      made->FDisplayName = made->Name();
      made->SetExpression(texts[e]);
      auto* attribute = static_cast<TAttributeExpression*>(table->AddAttribute(std::move(made), false, false));
      const std::string name = std::string(set.Name) + " E" + std::to_string(e);
      std::string path;
      InitializeOnPath(*attribute, path);
      if (!attribute->FFatalErrors.empty()) Fail(*attribute->FFatalErrors.begin());
      // With too few records a set's data lead elsewhere (A of the hash map set is unique below 100,001).
      if (path != set.Path)
        Fail(name + " took the path '" + path + "', not '" + set.Path + "' (too few records for the set?)");
      const TChecks checks = ChecksOf(*attribute);
      std::ostringstream line;
      line << "{\"set\":\"" << set.Name << "\",\"expression\":" << e << ",\"path\":\"" << Escaped(path)
           << "\",\"records\":" << records << ",\"count\":" << checks.Count << ",\"sum\":" << checks.Sum
           << ",\"weighted\":" << checks.Weighted << "}";
      std::cout << line.str() << std::endl;
      std::vector<int64_t> column(static_cast<size_t>(records));
      std::vector<double> computed, bare;
      bench::ServeRounds([&] {
        // Computed: nothing stored is left to answer the attribute, and nothing may be loaded.
        cache.TakeStoredAway();
        attribute->DeInitialize("bench round");
        const int32_t loads = cache.OutputLoads;
        std::string roundPath;
        const double compute = InitializeOnPath(*attribute, roundPath);
        if (cache.OutputLoads != loads)
          Fail(name + ": a computed round loaded stored outputs (" + cache.LoadedNames(&bench::TCacheEntry::Name) +
               ")");
        if (!attribute->FFatalErrors.empty()) Fail(*attribute->FFatalErrors.begin());
        if (roundPath != set.Path)
          Fail(name + ": a computed round took the path '" + roundPath + "', not '" + set.Path + "'");
        if (!(ChecksOf(*attribute) == checks)) Fail(name + ": a computed round gave other values");

        // Stored output: the output the computed round stored, loaded again.
        attribute->DeInitialize("bench round");
        cache.ClearLoads();
        const auto storedStart = std::chrono::steady_clock::now();
        attribute->EnsureInitialized();
        const double stored = SecondsSince(storedStart);
        if (!cache.LoadedItem(attribute->UID()))
          Fail(name + ": the stored-output round did not load the attribute's output");
        if (!(ChecksOf(*attribute) == checks)) Fail(name + ": a stored-output round gave other values");

        const auto bareStart = std::chrono::steady_clock::now();
        BareLoop(e, inputA, inputB, inputC, column);
        const double plain = SecondsSince(bareStart);
        if (!(ChecksOf(column) == checks)) Fail(name + ": the bare loop gave other values");
        computed.push_back(compute);
        bare.push_back(plain);
        return std::vector<double>{compute, stored, plain};
      });
      // Faster than the plain loop over its inputs, a computation has not computed every record. The
      // constant set's one value for all records is no such computation.
      if (set.A != nullptr && !computed.empty() && Median(computed) < Median(bare))
        Fail(name + ": the computed rounds' median " + std::to_string(Median(computed)) +
             " s is below the bare loop's " + std::to_string(Median(bare)) + " s");
      table->RemoveAttributeNoGhost(attribute->UID());
    }
  }
  return 0;
}
