#pragma once

// A table of a fixed number of records without data of its own, which benchmarks fill with plain
// attributes.

#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <utility>

namespace bench {

struct TBenchTable : DudizezAzevoz::TTable {
  TBenchTable(std::string name, int32_t records) : FRecords(records) {
    FName = std::move(name);
    FUID = DudizezAzevoz::TUID::CreateUnique();
  }
  int32_t DataCount() const override { return FRecords; }
  std::string TypeName() const override { return "BenchTable"; }

 private:
  int32_t FRecords;
};

}  // namespace bench
