#pragma once

// A data-source table of generated records for the export benchmarks: the data set is made in memory
// and handed over at the table's first load, with one data-source attribute per column.

#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lu_bench {

class TGeneratedTable : public DudizezAzevoz::TTableDatasourceCommon {
 public:
  std::unique_ptr<DudizezAzevoz::TVisualizationDataSet> Generated;

  std::string TypeName() const override { return "TableDataGeneric"; }
  bool LoadData() override {
    if (!Generated) return dataLoaded();
    SetDataSet(std::move(Generated));
    return true;
  }
  bool LoadDataFromSource() override { return false; }
};

// Adds the table "Orders" of rows records to the application, a column per name with the texts that
// textOf gives (column, record), and its attributes, which adjust sets up before they are added.
inline DudizezAzevoz::TTable* AddGeneratedTable(
    DudizezAzevoz::TApplication& application, int64_t rows, const std::vector<std::string>& names,
    const std::function<std::string(size_t, int64_t)>& textOf,
    const std::function<void(size_t, DudizezAzevoz::TAttributeDatasource&)>& adjust) {
  using namespace DudizezAzevoz;
  auto data = std::make_unique<TVisualizationDataSet>();
  data->FRecordCount = static_cast<int32_t>(rows);
  for (size_t c = 0; c < names.size(); ++c) {
    std::string text;
    data->AddColumn(names[c])->Values.FillValues(1 << 16, static_cast<int32_t>(rows), [&](int32_t r) {
      text = textOf(c, r);
      return std::string_view(text);
    });
  }
  auto table = std::make_unique<TGeneratedTable>();
  table->FUID = TUID::CreateUnique();
  table->FName = "Orders";
  table->Generated = std::move(data);
  TTable* added = application.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  for (size_t c = 0; c < names.size(); ++c) {
    auto attribute = std::make_unique<TAttributeDatasource>(added);
    attribute->SetUID(TUID::CreateUnique());
    attribute->FInputDataAttribute = names[c];
    attribute->SetName(names[c]);
    attribute->FDisplayName = names[c];
    adjust(c, *attribute);
    added->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
  }
  for (TTableItem* item : added->GetAttributes()) item->EnsureInitialized();
  return added;
}

}  // namespace lu_bench
