#pragma once

// Generated applications that the application benchmarks share: data-source tables of plain
// attributes, no data.

#include "BenchPlainAttribute.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lu_bench {

// The size of a generated application and the rounds to time it in, from "--tables N", "--attributes N"
// and "--rounds N"; what is not given keeps the value passed in.
struct TGeneratedSize {
  int32_t Tables = 100;
  int32_t Attributes = 100;
  int32_t Rounds = 5;
};

inline TGeneratedSize ParseGeneratedSize(int argc, char** argv, TGeneratedSize size) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const int32_t value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--tables")) size.Tables = value;
    if (!std::strcmp(argv[i], "--attributes")) size.Attributes = value;
    if (!std::strcmp(argv[i], "--rounds")) size.Rounds = value;
  }
  return size;
}

// A new application with the tables, each of the attributes (integer, double and string in turn).
inline void GenerateApplication(DudizezAzevoz::TApplication& app, int32_t tables, int32_t attributes) {
  RegisterPlainAttribute();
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
