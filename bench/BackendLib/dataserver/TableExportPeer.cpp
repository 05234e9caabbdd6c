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

#include "BenchComputedRounds.h"
#include "BenchGeneratedTable.h"
#include "application/document/UApplication.h"
#include "data/UAttributeDatasource.h"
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
  bench::TComputedRounds computed(application);
  std::vector<std::string> names;
  for (const TColumn& column : Columns) names.emplace_back(column.Name);
  TTable* table = lu_bench::AddGeneratedTable(
      application, rows, names, [](size_t c, int64_t r) { return Text(Columns[c], r); },
      [](size_t c, TAttributeDatasource& attribute) {
        attribute.FInputDataType = Columns[c].Type;
        attribute.SetDataType(DataTypeOfInputDataType(Columns[c].Type));
      });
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
    computed.Begin();
    const auto start = std::chrono::steady_clock::now();
    ExportApplicationTables(application, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    computed.End("an export");
    std::cout << took.count() << std::endl;
  }
  return 0;
}
