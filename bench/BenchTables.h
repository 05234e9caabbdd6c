#pragma once

// Generated applications that the application benchmarks share: data-source tables of plain
// attributes, no data.

#include "application/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lu_bench {

// A new application with the tables, each of the attributes (integer, double and string in turn).
inline void GenerateApplication(DudizezAzevoz::TApplication& app, int32_t tables, int32_t attributes) {
  using namespace DudizezAzevoz;
  app.InitNewApplication();
  for (int32_t t = 0; t < tables; ++t) {
    auto table = std::make_unique<TTableDatasourceGeneric>();
    table->FUID = TUID::CreateUnique();
    table->FName = "Table" + std::to_string(t);
    table->ConnectionString.SetText("'driver={lufile};filename=table" + std::to_string(t) + ".csv;'");
    TTable* added = app.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
    for (int32_t a = 0; a < attributes; ++a) {
      const TAttributeDataType type = a % 3 == 0 ? adtInteger : a % 3 == 1 ? adtDouble : adtString;
      added->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Attribute" + std::to_string(a), type,
                                                            std::vector<std::string>{}),
                          false, false);
    }
  }
}

inline size_t AttributeCount(const DudizezAzevoz::TApplication& app) {
  size_t count = 0;
  for (DudizezAzevoz::TTable* table : app.MultiDataSet().GetTables()) count += table->GetAttributes().size();
  return count;
}

}  // namespace lu_bench
