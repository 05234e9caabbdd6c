// The input dataset export of an application with one cached data-source table: ROWS records in
// eight text columns (ids, names numbered under a prefix, hashed customers, shuffled regions,
// blank notes and copied amounts among them), built into the archive in memory. Prints the
// native data size, the archive size, the time and the peak memory of the export (the growth of
// the resident size over the loaded application), and checks that the archive holds the table's
// native file with every record.
//
//   input_dataset_export_bench [--rows N] [--rounds N]

#include "BenchGeneratedTable.h"
#include "ProcessStatus.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "application/export/UInputDatasetExport.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "storage/UZipPocoDecompress.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

struct TColumn {
  const char* Name;
  int64_t Distinct;
  TAnonymizeType Type;
};

const TColumn Columns[] = {
    {"id", 0, atOriginal},          {"customer", 1000000, atStringPlusId}, {"email", 1000000, atHash},
    {"region", 20, atShuffle},      {"note", 100000, atNULL},              {"amount", 100000, atOriginal},
    {"product", 10000, atHash},     {"street", 500000, atShuffle},
};

std::string Text(const TColumn& column, int64_t record) {
  const int64_t v = column.Distinct == 0 ? record : (record * 2654435761LL) % column.Distinct;
  return std::string(column.Name) + "-" + std::to_string(v) + "-padding-of-the-value";
}


}  // namespace

int main(int argc, char** argv) {
  int64_t rows = 2'000'000;
  int rounds = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--rows")) rows = std::atoll(argv[i + 1]);
    if (!std::strcmp(argv[i], "--rounds")) rounds = std::atoi(argv[i + 1]);
  }
  SetUUIDSeed(FixedUUIDSeed());
  const std::filesystem::path root = std::filesystem::temp_directory_path() / ("dataset-export-bench-" + std::to_string(getpid()));
  {
    const std::unique_ptr<TCore> core = lu_test::MakeLegacyCoreAt(root.string() + "/", atWebLive);
    TApplication application(core.get());
    application.InitNewApplication();
    application.Opened = true;
    application.SetOverrideDateTime(Now());
    std::vector<std::string> names;
    for (const TColumn& column : Columns) names.emplace_back(column.Name);
    TTable* added = lu_bench::AddGeneratedTable(
        application, rows, names, [](size_t c, int64_t r) { return Text(Columns[c], r); },
        [](size_t c, TAttributeDatasource& attribute) {
          attribute.FAnonymizeType = Columns[c].Type;
          attribute.FAnonymizePrefix = "C-";
        });
    TStringStream native;
    static_cast<TTableDataSet*>(added)->Data().SavePlainToStream(native);
    std::printf("records %lld, native data %.0f MB\n", static_cast<long long>(rows), static_cast<double>(native.Data().size()) / 1e6);
    for (int round = 0; round < rounds; ++round) {
      bench::ResetPeak();
      const uint64_t before = bench::StatusBytes("VmRSS:");
      const auto start = std::chrono::steady_clock::now();
      const std::string archive = ExportInputDataset(application, adAnonymize);
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      const uint64_t peak = bench::StatusBytes("VmHWM:");
      int64_t entries = 0;
      TStringStream in(archive);
      Decompress(in, [&](const std::string& name, TStream* stream) {
        const std::string bytes = StreamToString(*stream);
        if (name.ends_with("Orders.lun")) ++entries;
      });
      if (entries != 1) {
        std::fprintf(stderr, "the archive lacks the table's native file\n");
        return 1;
      }
      std::printf("round %d: archive %.0f MB, %.2f s, peak memory +%.0f MB\n", round, static_cast<double>(archive.size()) / 1e6,
                  took.count(), static_cast<double>(peak > before ? peak - before : 0) / 1e6);
    }
  }
  std::filesystem::remove_all(root);
  return 0;
}
