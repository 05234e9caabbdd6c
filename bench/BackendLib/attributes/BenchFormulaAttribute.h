#pragma once

// An integer attribute whose value of record r is a formula of r, for benchmarks that compare with a
// peer computing the same formula: the values 0..count-1 in order, each record's value index filled
// directly.

#include "attributes/UAttribute.h"
#include "tables/UTable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// The start of a benchmark's own attribute kind: the name, shown as it is, and plain settings.
struct TBenchAttribute : DudizezAzevoz::TAttribute {
  explicit TBenchAttribute(const std::string& name) {
    FName = name;
    FDisplayName = name;
    FSettings = std::make_unique<DudizezAzevoz::TSettingsBase>();
  }
};

struct TFormulaAttribute : TBenchAttribute {
  TFormulaAttribute(const std::string& name, int32_t count, std::function<int64_t(int64_t)> value)
      : TBenchAttribute(name), FCount(count), FValue(std::move(value)) {}
  std::string TypeName() const override { return "BenchFormulaAttribute"; }
  // Another formula; de-initializes, so that the next use computes the records again.
  void SetFormula(std::function<int64_t(int64_t)> value) {
    FValue = std::move(value);
    ++FFormula;
    DeInitialize("formula changed");
  }
  // The formula is not part of the settings: without a term of its own, the application's data cache
  // would answer a new formula with the values it stored for an earlier one. Every formula set is a
  // new one, so that the values are computed again; the items computed from the values are found by
  // the values themselves, and come back from the cache when earlier values do.
  std::optional<DudizezAzevoz::luhash_t> StoredStateVersion() const override {
    const std::optional<DudizezAzevoz::luhash_t> base = TBenchAttribute::StoredStateVersion();
    const DudizezAzevoz::luhash_t formula{FFormula, 0};
    return base ? DudizezAzevoz::HashList({*base, formula}) : formula;
  }

 protected:
  void InitializeImpl() override {
    const int32_t n = Table()->DataCount();
    SetDataType(DudizezAzevoz::adtInteger);
    std::vector<int64_t> unique(static_cast<size_t>(FCount));
    for (int32_t i = 0; i < FCount; ++i) unique[static_cast<size_t>(i)] = i;
    UniqueValuesInt64 = DudizezAzevoz::TMemoryMappedFileArray<int64_t>(std::move(unique));
    FUniqueValueCount = FCount;
    UniqueValueOfDataRecord.SetLength(n);
    UniqueValueOfDataRecord.SetBitsFor(FCount);
    for (int32_t r = 0; r < n; ++r) UniqueValueOfDataRecord.Set(r, static_cast<int32_t>(FValue(r)));
    UniqueValueOfDataRecord.Compact();
    SetComputedDisplaySettings(DudizezAzevoz::TDisplaySettings());
  }

 private:
  int32_t FCount;
  std::function<int64_t(int64_t)> FValue;
  uint64_t FFormula = 0;
};

}  // namespace bench
