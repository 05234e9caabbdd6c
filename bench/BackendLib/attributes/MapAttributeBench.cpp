// A map attribute over a number attribute of 1 million distinct values (0 to 999,999) on 10 million
// records, with 1,000 range categories [1000 k, 1000 (k + 1)): record r holds the value (r * 7919) mod
// 1,000,000, so every value occurs ten times and every category holds 10,000 records. A round
// de-initializes the map and initializes it again (the input staying initialized): the category of
// each distinct value (the sorted-range search), then one lookup per record and the packing; the data
// cache's outputs of earlier rounds are taken away first, and a round that still loads one fails. Every
// round's result is checked record by record. Prints one JSON object: records, distinct values,
// categories, seconds of each round and the best round's nanoseconds per record.
//
//   map_attribute_bench [--records 10000000] [--distinct 1000000] [--categories 1000] [--rounds 5]

#include "attributes/UAttribute.h"
#include "attributes/UAttributeMap.h"
#include "BackendLib/tables/BenchTable.h"
#include "BenchComputedRounds.h"
#include "application/document/UApplication.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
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

int64_t ValueOfRecord(int64_t r, int64_t distinct) { return (r * 7919) % distinct; }

// Numbers 0 to distinct - 1 as the sorted unique values; filled directly, so that no texts are needed.
struct TNumberAttribute : TAttribute {
  explicit TNumberAttribute(int32_t distinct) : FDistinct(distinct) {
    FName = "Amount";
    FDisplayName = FName;
    FSettings = std::make_unique<TSettingsBase>();
  }
  std::string TypeName() const override { return "BenchNumberAttribute"; }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    SetDataType(adtDouble);
    std::vector<double> values(static_cast<size_t>(FDistinct));
    std::iota(values.begin(), values.end(), 0.0);
    UniqueValuesDouble = TMemoryMappedFileArray<double>(std::move(values));
    FUniqueValueCount = FDistinct;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(FDistinct);
    for (int32_t r = 0; r < n; ++r) UniqueValueOfDataRecord.Set(r, static_cast<int32_t>(ValueOfRecord(r, FDistinct)));
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(TDisplaySettings());
  }

 private:
  int32_t FDistinct;
};

}  // namespace

int main(int argc, char** argv) {
  int32_t records = 10'000'000;
  int32_t distinct = 1'000'000;
  int32_t categories = 1'000;
  int32_t rounds = 5;
  const char* usage = "usage: map_attribute_bench [--records N] [--distinct N] [--categories N] [--rounds N]";
  if (argc % 2 == 0) Fail(usage);
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const int32_t value = std::max(1, std::stoi(argv[i + 1]));
    if (name == "--records") {
      records = value;
    } else if (name == "--distinct") {
      distinct = value;
    } else if (name == "--categories") {
      categories = value;
    } else if (name == "--rounds") {
      rounds = value;
    } else {
      Fail(usage);
    }
  }
  if (distinct % categories != 0) Fail("--distinct must be a multiple of --categories");
  const int32_t width = distinct / categories;

  SetUUIDSeed(FixedUUIDSeed());
  TApplication app(nullptr);
  app.Opened = true;
  TTable* table = app.MultiDataSet().AddTableWithoutNode(std::make_unique<bench::TBenchTable>("T", records), true);
  table->Initialize();
  TTableItem* input = table->AddAttribute(std::make_unique<TNumberAttribute>(distinct), false, false);
  input->EnsureInitialized();

  auto made = std::make_unique<TAttributeMap>(nullptr);
  made->SetName("Bands");
  made->FDisplayName = made->Name();
  auto* map = static_cast<TAttributeMap*>(table->AddAttribute(std::move(made), false, false));
  map->ClusterEngine().SetInputAttribute(input);
  for (int32_t k = 0; k < categories; ++k) {
    auto range = std::make_unique<TRangeTypeCluster>();
    range->SetMinText(std::to_string(static_cast<int64_t>(k) * width));
    range->SetMaxText("<" + std::to_string(static_cast<int64_t>(k + 1) * width));
    range->SetGenerateName();
    map->ClusterEngine().AddCluster(std::move(range));
  }
  if (!map->ClusterEngine().HasSortedDisjointRanges()) Fail("the ranges are not sorted and disjoint");

  bench::TComputedRounds computed(app);
  std::vector<double> seconds;
  for (int32_t round = 0; round < rounds; ++round) {
    map->DeInitialize("bench round");
    computed.Forget();
    computed.Begin();
    const auto start = std::chrono::steady_clock::now();
    map->EnsureInitialized();
    seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    computed.End("round " + std::to_string(round + 1) + " of the map");
    if (!map->FFatalErrors.empty()) Fail(*map->FFatalErrors.begin());
    for (int32_t r = 0; r < records; ++r) {
      const auto expected = static_cast<int32_t>(ValueOfRecord(r, distinct) / width);
      if (map->ValueIndexOfRecord(r) != expected)
        Fail("record " + std::to_string(r) + " is in category " + std::to_string(map->ValueIndexOfRecord(r)) +
             ", not " + std::to_string(expected));
    }
  }
  const double best = *std::min_element(seconds.begin(), seconds.end());
  std::ostringstream line;
  line << "{\"records\":" << records << ",\"distinct\":" << distinct << ",\"categories\":" << categories
       << ",\"seconds\":[";
  for (size_t i = 0; i < seconds.size(); ++i) line << (i ? "," : "") << seconds[i];
  line << "],\"best_ns_per_record\":" << best * 1e9 / records << "}";
  std::cout << line.str() << std::endl;
  return 0;
}
