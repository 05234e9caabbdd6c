// The aggregate attribute sum(records.Amount) per customer spread back over every record, the side of
// peer/aggregate-attribute-vs-duckdb.mjs, which has DuckDB compute sum(Amount) OVER (PARTITION BY customer)
// on one thread. The data are formulas of the record number r that the script repeats:
//   Customer = (r * 7919) % customers, Amount = r % 1000.
// A round de-initializes the attribute and initializes it again: the tree build, the evaluation at every
// customer node, the spreading to the records, sorting and packing; the inputs stay initialized. The data
// cache's outputs of earlier rounds are taken away first, and a round that still loads one fails. Every
// result is checked against a plain loop over the columns, and the script compares the sum of the values
// and the sum of value * (r % 997 + 1) with DuckDB's.
// Prints one JSON object: records, customers and the checks; then serves its rounds
// (peer/PairedRounds.h), which the script alternates with DuckDB's.
//
//   aggregate_attribute_peer [--records 10000000] [--customers 100000]

#include "BackendLib/attributes/BenchFormulaAttribute.h"
#include "BackendLib/tables/BenchTable.h"
#include "BenchComputedRounds.h"
#include "peer/PairedRounds.h"
#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "attributes/UAttributeAggregate.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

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

int64_t CustomerOf(int64_t r, int64_t customers) { return (r * 7919) % customers; }
int64_t AmountOf(int64_t r) { return r % 1000; }

// An integer attribute whose value of record r is value(r) for the values 0..count-1; filled directly.
struct TFormulaAttribute : bench::TBenchAttribute {
  TFormulaAttribute(const std::string& name, int32_t count, std::function<int64_t(int64_t)> value)
      : TBenchAttribute(name), FCount(count), FValue(std::move(value)) {}
  std::string TypeName() const override { return "BenchFormulaAttribute"; }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    SetDataType(adtInteger);
    std::vector<int64_t> unique(static_cast<size_t>(FCount));
    for (int32_t i = 0; i < FCount; ++i) unique[static_cast<size_t>(i)] = i;
    UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(unique));
    FUniqueValueCount = FCount;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(FCount);
    for (int32_t r = 0; r < n; ++r) UniqueValueOfDataRecord.Set(r, static_cast<int32_t>(FValue(r)));
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  int32_t FCount;
  std::function<int64_t(int64_t)> FValue;
};

struct TChecks {
  int64_t Sum = 0;
  int64_t Weighted = 0;
};

TChecks ChecksOf(const TAttributeAggregate& attribute, int32_t customers) {
  const int32_t n = attribute.Table()->DataCount();
  std::vector<int64_t> sums(static_cast<size_t>(customers), 0);
  for (int32_t r = 0; r < n; ++r) sums[static_cast<size_t>(CustomerOf(r, customers))] += AmountOf(r);
  TChecks checks;
  for (int32_t r = 0; r < n; ++r) {
    const int32_t v = attribute.ValueIndexOfRecord(r);
    if (v < 0) Fail("record " + std::to_string(r) + " has no value");
    const auto value = static_cast<int64_t>(attribute.NumericValue(v));
    if (value != sums[static_cast<size_t>(CustomerOf(r, customers))])
      Fail("record " + std::to_string(r) + ": " + std::to_string(value) + " is not its customer's sum");
    checks.Sum += value;
    checks.Weighted += value * (r % 997 + 1);
  }
  return checks;
}

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000'000;
  int32_t customers = 100'000;
  const char* usage = "usage: aggregate_attribute_peer [--records N] [--customers N]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--records") {
      records = std::max(1, std::stoi(argv[i + 1]));
    } else if (name == "--customers") {
      customers = std::max(1, std::stoi(argv[i + 1]));
    } else {
      Fail(usage);
    }
  }
  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("Orders", records), true);
  table->Initialize();
  const int32_t c = customers;
  TTableItem* customer = table->AddAttribute(
      std::make_unique<TFormulaAttribute>("Customer", c, [c](int64_t r) { return CustomerOf(r, c); }), false, false);
  TTableItem* amount =
      table->AddAttribute(std::make_unique<TFormulaAttribute>("Amount", 1000, AmountOf), false, false);
  for (TTableItem* input : {customer, amount}) {
    app.MultiDataSet().AddToAttributeUIDCache(input);
    input->EnsureInitialized();
  }

  auto made = std::make_unique<TAttributeAggregate>(nullptr);
  made->SetName("CustomerTotal");
  made->FDisplayName = made->Name();
  auto* attribute = static_cast<TAttributeAggregate*>(table->AddAttribute(std::move(made), false, false));
  TView& view = *attribute->ViewForTree;
  auto level = std::make_unique<TViewLevel>(&view);
  level->FUID = TUID::CreateUnique();
  level->SortMethod = soDoNotSort;
  level->GUIAttribute = {{customer->UID(), customer->Name()}};
  view.InsertLevel(std::move(level), 1);
  attribute->SetTreeExpression("sum(records." + AttributeReferenceText(*amount, true, 'A') + ")", 1);

  bench::TComputedRounds computed(app);
  attribute->EnsureInitialized();
  if (!attribute->FFatalErrors.empty()) Fail(*attribute->FFatalErrors.begin());
  const TChecks checks = ChecksOf(*attribute, customers);
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"customers\":" << customers << ",\"sum\":" << checks.Sum
       << ",\"weighted\":" << checks.Weighted << "}";
  std::cout << line.str() << std::endl;
  bench::ServeRounds([&] {
    attribute->DeInitialize("bench round");
    computed.Forget();
    computed.Begin();
    const auto start = std::chrono::steady_clock::now();
    attribute->EnsureInitialized();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    computed.End("a round of the aggregate attribute");
    const TChecks again = ChecksOf(*attribute, customers);
    if (again.Sum != checks.Sum || again.Weighted != checks.Weighted) Fail("a round gave other values");
    return seconds;
  });
  return 0;
}
