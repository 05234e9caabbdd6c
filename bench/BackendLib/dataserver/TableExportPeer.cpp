// Our side of the "-export" comparison with DuckDB, driven by peer/table-export-vs-duckdb.mjs.
//
//   table_export_peer DIR ROWS
//     makes a loaded data-source table "Orders" of ROWS records in six columns (an id of ROWS
//     distinct values, texts of 10, 1,000 and 100,000 distinct values, integers of 10,000 and
//     decimals of 100,000 distinct values) and writes the same records as DIR/data.csv
//     (tab-separated, with a header) for DuckDB; every attribute is initialized. Then the cases
//     "csv" and "tsv" in turn, each announced as {"format":...,"file":...}: each "round" on standard
//     input runs the export of the table into DIR/out/ in the case's format (the work of the
//     command's "Exporting Tables" scope) and prints its seconds; "next" moves to the next case.

#include "application/UApplication.h"
#include "attributes/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "dataserver/UTableExportCommand.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

struct TColumn {
  const char* Name;
  int64_t Distinct;  // 0: one value per record
  TInputDataType Type;
};

const TColumn Columns[] = {
    {"id", 0, idtInteger},        {"region", 10, idtString},      {"product", 1000, idtString},
    {"customer", 100000, idtString}, {"quantity", 10000, idtInteger}, {"price", 100000, idtString},
};

std::string Text(const TColumn& column, int64_t record) {
  const int64_t v = column.Distinct == 0 ? record : (record * 2654435761LL) % column.Distinct;
  const std::string name = column.Name;
  if (name == "id" || name == "quantity") return std::to_string(v);
  if (name == "price") return std::to_string(v / 100) + "." + std::to_string(10 + v % 90);
  return name + "-" + std::to_string(v);
}

// A table whose source is the data set made here; read once, at its first initialization.
class TGeneratedTable : public TTableDatasourceCommon {
 public:
  std::unique_ptr<TVisualizationDataSet> Generated;

  TGeneratedTable() { FLiveData = true; }
  std::string TypeName() const override { return "TableDataGeneric"; }
  bool LoadDataFromSource() override {
    if (!Generated) return false;
    SetDataSet(std::move(Generated));
    return true;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: table_export_peer DIR ROWS\n");
    return 2;
  }
  SetUUIDSeed(FixedUUIDSeed());
  const std::string dir = std::string(argv[1]) + "/";
  const int64_t rows = std::atoll(argv[2]);
  std::filesystem::create_directories(dir + "out");
  {
    std::ofstream csv(dir + "data.csv", std::ios::binary);
    std::string line;
    for (const TColumn& column : Columns) line += std::string(line.empty() ? "" : "\t") + column.Name;
    csv << line << '\n';
    for (int64_t r = 0; r < rows; ++r) {
      line.clear();
      for (const TColumn& column : Columns) line += (line.empty() ? "" : "\t") + Text(column, r);
      csv << line << '\n';
    }
  }
  TApplication application(nullptr);
  application.InitNewApplication();
  application.Opened = true;
  auto data = std::make_unique<TVisualizationDataSet>();
  data->FRecordCount = static_cast<int32_t>(rows);
  for (const TColumn& column : Columns) {
    std::string text;
    data->AddColumn(column.Name)->Values.FillValues(1 << 16, static_cast<int32_t>(rows), [&](int32_t r) {
      text = Text(column, r);
      return std::string_view(text);
    });
  }
  auto source = std::make_unique<TGeneratedTable>();
  source->FUID = TUID::CreateUnique();
  source->FName = "Orders";
  source->Generated = std::move(data);
  TTable* table = application.MultiDataSet().AddTable(std::move(source), TUID::TreeRootId(), 0);
  for (const TColumn& column : Columns) {
    auto attribute = std::make_unique<TAttributeDatasource>(table);
    attribute->SetUID(TUID::CreateUnique());
    attribute->FInputDataAttribute = column.Name;
    attribute->SetName(column.Name);
    attribute->FDisplayName = column.Name;
    attribute->FInputDataType = column.Type;
    attribute->SetDataType(DataTypeOfInputDataType(column.Type));
    table->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
  }
  for (TTableItem* item : table->GetAttributes()) item->EnsureInitialized();
  TTableExportOptions options;
  options.OutputFolder = dir + "out/";
  options.Tables = {table};
  const char* formats[] = {"csv", "tsv"};
  size_t format = 0;
  const auto announce = [&] {
    options.Format = formats[format];
    std::cout << R"({"format":")" << options.Format << R"(","file":")" << options.OutputFolder << "Orders."
              << options.Format << "\"}" << std::endl;
  };
  announce();
  for (std::string command; std::getline(std::cin, command);) {
    if (command == "next") {
      if (++format == std::size(formats)) break;
      announce();
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    ExportApplicationTables(application, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::cout << took.count() << std::endl;
  }
  return 0;
}
