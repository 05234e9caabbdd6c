// Expression attributes A * 2 + B and if(C = 'x', A, B) computed over n records by each of their paths,
// the side of peer/expression-attribute-vs-duckdb.mjs, which has DuckDB compute the same columns with
// CREATE TABLE AS SELECT on one thread. The data are formulas of the record number r that the script
// repeats; each data set leads the attribute onto one path (the one it takes is printed, from the
// attribute's own profile steps):
//   constant     the expression with literals for the attributes: evaluated once
//   table        A = r % 1000, B = (r / 1000) % 100: the direct table of combinations
//   hashmap      A = r % 100000, B = (r * 13) % 1009: over 2^25 combinations, the hash map
//   perrecord    A = r, B = (r * 7) % 1000003: A is unique per record, every record is evaluated
// and C = 'x' for r % 3 = 0, else 'y'. A round de-initializes the attribute and initializes it again:
// compilation, probing, evaluation, sorting and packing, the inputs staying initialized. Every result is
// checked: the count of records with a value, the sum of the values and the sum of
// (value mod 1000003) * (r % 997 + 1), which the script compares with DuckDB's.
// Prints one JSON object per line for each attribute: set, expression, path, records and the checks;
// then serves its rounds (peer/PairedRounds.h), which the script alternates with DuckDB's.
//
//   expression_attribute_peer [--records 10000000] [--sets constant,table,hashmap,perrecord]

#include "attributes/UAttribute.h"
#include "attributes/UAttributeExpression.h"
#include "BackendLib/attributes/BenchFormulaAttribute.h"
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
struct TFormulaAttribute : bench::TBenchAttribute {
  TFormulaAttribute(const std::string& name, bool text, int64_t (*formula)(int64_t))
      : TBenchAttribute(name), FText(text), FFormula(formula) {}
  std::string TypeName() const override { return "BenchFormulaAttribute"; }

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
};

const TSet Sets[] = {
    {"constant", nullptr, nullptr},
    {"table", [](int64_t r) { return r % 1000; }, [](int64_t r) { return (r / 1000) % 100; }},
    {"hashmap", [](int64_t r) { return r % 100000; }, [](int64_t r) { return (r * 13) % 1009; }},
    {"perrecord", [](int64_t r) { return r; }, [](int64_t r) { return (r * 7) % 1000003; }},
};

// The sub-activities of the attribute's computation that name its path.
std::string PathOf(TAttributeExpression& attribute) {
  Timings().Start();
  ProfileTimingEvents().clear();
  attribute.EnsureInitialized();
  std::string path;
  for (const TProfileTimingEvent& e : ProfileTimingEvents()) {
    if (e.Type == pttNext && e.SubActivity.rfind("Calculate", 0) == 0) path = e.SubActivity;
  }
  Timings().Stop({}, nullptr, false);
  Timings().Lines.clear();
  ProfileTimingEvents().clear();
  return path;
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
  for (const TSet& set : Sets) {
    if (("," + sets + ",").find("," + std::string(set.Name) + ",") == std::string::npos) continue;
    TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>(set.Name, records), true);
    table->Initialize();
    std::vector<std::string> texts;
    if (set.A == nullptr) {
      texts = {"7 * 2 + 3", "if('x' = 'x', 7, 3)"};
    } else {
      TTableItem* a = table->AddAttribute(std::make_unique<TFormulaAttribute>("A", false, set.A), false, false);
      TTableItem* b = table->AddAttribute(std::make_unique<TFormulaAttribute>("B", false, set.B), false, false);
      TTableItem* c = table->AddAttribute(std::make_unique<TFormulaAttribute>("Kind", true, nullptr), false, false);
      for (TTableItem* input : {a, b, c}) input->EnsureInitialized();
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
      const std::string path = PathOf(*attribute);
      if (!attribute->FFatalErrors.empty()) Fail(*attribute->FFatalErrors.begin());
      const TChecks checks = ChecksOf(*attribute);
      std::ostringstream line;
      line << "{\"set\":\"" << set.Name << "\",\"expression\":" << e << ",\"path\":\"" << Escaped(path)
           << "\",\"records\":" << records << ",\"count\":" << checks.Count << ",\"sum\":" << checks.Sum
           << ",\"weighted\":" << checks.Weighted << "}";
      std::cout << line.str() << std::endl;
      bench::ServeRounds([&] {
        attribute->DeInitialize("bench round");
        const auto start = std::chrono::steady_clock::now();
        attribute->EnsureInitialized();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const TChecks again = ChecksOf(*attribute);
        if (again.Count != checks.Count || again.Sum != checks.Sum || again.Weighted != checks.Weighted)
          Fail(std::string(set.Name) + " E" + std::to_string(e) + ": a round gave other values");
        return seconds;
      });
      table->RemoveAttributeNoGhost(attribute->UID());
    }
  }
  return 0;
}
