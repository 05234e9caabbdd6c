// Opens an application of 10 data-source tables over 10 million records (split evenly) twice
// through the product's opening in a designer's workspace, as a user opens it:
//   first open   the tables' caches refreshed (ldRefreshAndInvalidateLUNCaches): every table reads
//                its CSV file through the text source and writes its native cache file, then each
//                table's records are sorted by activity and amount (the item a view asks for first);
//   cache write  the attribute cache written as the autosave's worker writes it;
//   second open  a fresh application opens it as an application is usually opened
//                (ldLoadDataAndCache) and asks for the same sortings.
// The CSV files are moved away before the second open, so that it can only read caches. Every
// second open is checked: it read item outputs from the data cache and computed none, and every
// table gives the same records (a hash per column over every record's text, in record order), the
// same attributes and the same sorted records as the first open. Median of the rounds per phase
// and second / first.
// Usage: application_reopen_bench [--tables N] [--records N] [--rounds N]

#include "BenchTiming.h"
#include "BenchWorkspace.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UDataCache.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "uid/UUID.h"

#include <QTemporaryDir>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::Fail;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

std::string TableName(int32_t t) { return "Events" + std::to_string(t); }
std::string CsvName(int32_t t) { return "events" + std::to_string(t) + ".csv"; }

// Five columns of the shapes an event log has: many cases, few activities, some resources, amounts
// and dates; table t draws from its own sequence.
void WriteCsv(const std::string& path, int32_t t, int32_t records) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) Fail("cannot write " + path);
  std::fputs("Case,Activity,Resource,Amount,Date\n", file);
  uint32_t state = 12345u + static_cast<uint32_t>(t) * 7919u;
  char line[128];
  for (int32_t r = 0; r < records; ++r) {
    state = state * 1103515245u + 12345u;
    const uint32_t a = state >> 8;
    state = state * 1103515245u + 12345u;
    const uint32_t b = state >> 8;
    const int n = std::snprintf(line, sizeof line, "c%d,Activity %u,R%u,%u,2024-%02u-%02u\n", r / 8, a % 40,
                                b % 2000, (a ^ b) % 100000, 1 + b % 12, 1 + (a >> 7) % 28);
    std::fwrite(line, 1, static_cast<size_t>(n), file);
  }
  if (std::fclose(file) != 0) Fail("cannot write " + path);
}

class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// The application document: the tables over the CSV files with the attributes that adding a table
// makes, found from the first records of its file.
void WriteApplication(const std::string& root, int32_t tables) {
  const std::string sampleDir = root + "sample/";
  ForceDirectories(sampleDir);
  TApplication app(nullptr);
  app.InitNewApplication();
  for (int32_t t = 0; t < tables; ++t) {
    {
      std::ifstream in(root + CsvName(t), std::ios::binary);
      std::ofstream out(sampleDir + CsvName(t), std::ios::binary);
      std::string line;
      for (int i = 0; i < 10001 && std::getline(in, line); ++i) out << line << '\n';
    }
    auto sample = std::make_unique<TVisualizationDataSet>();
    TDatasourceText source;
    source.SetFilename(CsvName(t));
    source.Delimiter = ',';
    source.QuoteChar = '"';
    if (!sample->LoadData(TNoRunContext(), sampleDir, source, TableName(t))) Fail("the sample did not load");
    DeleteFile(sampleDir + CsvName(t));
    auto made = std::make_unique<TTableDatasourceGeneric>();
    made->FUID = TUID::CreateUnique();
    made->FName = TableName(t);
    made->FLiveData = false;
    made->TableScope = dsWorkspace;
    made->QueryPriority = t % 3;
    made->ConnectionString.SetText("'driver={lufile};filename=" + CsvName(t) +
                                   ";hasheader=True;delim=44;quote=34;'");
    auto* table =
        static_cast<TTableDatasourceGeneric*>(app.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0));
    table->SetDataSet(std::move(sample));
    table->CreateAttributesForNewColumns();
    table->SetDataSet(nullptr);
  }
  RemoveDir(sampleDir);
  TFileStream file(root + "bench.lup", fmCreate);
  app.WriteProjectDocument(file, "BXML", "", nullptr);
}

// What one table gives: per column its name and a hash over every record's text in record order,
// its attribute names, and its records sorted by activity and amount.
struct TTableResult {
  int32_t Records = 0;
  std::vector<std::string> Columns;
  std::vector<uint64_t> Hashes;
  std::vector<std::string> Attributes;
  std::vector<int32_t> Sorted;
  bool operator==(const TTableResult&) const = default;
};

uint64_t TextHash(std::string_view text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char ch : text) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return hash;
}

uint64_t ColumnHash(const TAttributeValues& values, int32_t records) {
  const TMemoryMappedStrings& unique = values.UniqueValues();
  std::vector<uint64_t> texts(unique.Count());
  for (uint64_t u = 0; u < unique.Count(); ++u) texts[u] = TextHash(unique.Get(u));
  uint64_t hash = 0;
  for (int32_t r = 0; r < records; ++r) {
    const int32_t index = values.FValueIndexes.Get(r);
    hash = (hash ^ (index < 0 ? 0x9e3779b97f4a7c15ull : texts[static_cast<size_t>(index)])) * 1099511628211ull +
           static_cast<uint64_t>(r);
  }
  return hash;
}

TTableItem& AttributeNamed(TTable& table, const std::string& name) {
  for (TTableItem* item : table.GetAttributes())
    if (item->Name() == name) return *item;
  Fail(table.Name() + " has no attribute " + name);
}

TTableItemSortDataRecordsForTable& Sorting(TTable& table) {
  TTableItemRef activity, amount;
  activity.UID = AttributeNamed(table, "Activity").UID();
  amount.UID = AttributeNamed(table, "Amount").UID();
  TTableItemSortDataRecordsForTable* item = GetSortDataRecordsForTableItem(table, {activity, amount}, {});
  if (!item) Fail(table.Name() + " has no sorting item");
  return *item;
}

TTableDatasourceGeneric& TableNamed(TApplication& app, const std::string& name) {
  for (TTable* table : app.MultiDataSet().GetTables())
    if (table->FName == name)
      if (auto* source = dynamic_cast<TTableDatasourceGeneric*>(table)) return *source;
  Fail("the application has no table " + name);
}

// Opens the application and asks every table for its sorted records: what the phase times.
void OpenAndSort(TApplication& app, TLoadData loadData, int32_t tables) {
  TDateTime none(0);
  app.OpenApplication("app=bench", "", loadData, 0, none);
  for (int32_t t = 0; t < tables; ++t) Sorting(TableNamed(app, TableName(t))).EnsureInitialized();
}

std::vector<TTableResult> Results(TApplication& app, int32_t tables) {
  std::vector<TTableResult> results;
  for (int32_t t = 0; t < tables; ++t) {
    TTableDatasourceGeneric& table = TableNamed(app, TableName(t));
    TTableResult result;
    const TVisualizationDataSet& data = table.Data();
    result.Records = data.FRecordCount;
    for (const auto& column : data.FColumns) {
      result.Columns.push_back(column->Name);
      result.Hashes.push_back(ColumnHash(column->Values, data.FRecordCount));
    }
    for (TTableItem* item : table.GetAttributes())
      if (dynamic_cast<TAttributeDatasource*>(item)) result.Attributes.push_back(item->Name());
    const TTableItemSortDataRecordsForTable& sorting = Sorting(table);
    result.Sorted.assign(sorting.FSortedRecords.begin(), sorting.FSortedRecords.end());
    results.push_back(std::move(result));
  }
  return results;
}

void MoveFiles(const std::string& from, const std::string& to, int32_t tables) {
  for (int32_t t = 0; t < tables; ++t)
    if (!RenameFile(from + CsvName(t), to + CsvName(t))) Fail("cannot move " + from + CsvName(t));
}

}  // namespace

int main(int argc, char** argv) {
  int32_t tables = 10, records = 10'000'000, rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    const int32_t value = std::atoi(argv[i + 1]);
    if (!std::strcmp(argv[i], "--tables")) tables = value;
    if (!std::strcmp(argv[i], "--records")) records = value;
    if (!std::strcmp(argv[i], "--rounds")) rounds = value;
  }
  if (tables <= 0 || records < tables || rounds <= 0) Fail("tables, records and rounds must be positive");
  const int32_t perTable = records / tables;
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  if (!temp.isValid()) Fail("no temporary folder");
  const std::string root = temp.path().toStdString() + "/";
  const std::string away = root + "away/";
  ForceDirectories(away);
  for (int32_t t = 0; t < tables; ++t) WriteCsv(root + CsvName(t), t, perTable);
  WriteApplication(root, tables);

  const std::unique_ptr<TCore> workspace = BenchWorkspaceCore(root, root);
  TCore& core = *workspace;

  std::vector<double> first, cacheWrite, second;
  int64_t cacheBytes = 0, lunBytes = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    std::vector<TTableResult> expected;
    std::string cacheFolder;
    malloc_trim(0);
    {
      TApplication app(&core);
      auto cache = std::make_unique<lu_test::TCountingDataCache>();
      lu_test::TCountingDataCache& counts = *cache;
      app.DataCache = std::move(cache);
      const auto start = Clock::now();
      OpenAndSort(app, ldRefreshAndInvalidateLUNCaches, tables);
      first.push_back(MillisecondsSince(start));
      if (counts.OutputStores < tables) Fail("the first open computed no sortings");
      expected = Results(app, tables);
      lunBytes = 0;
      for (int32_t t = 0; t < tables; ++t) {
        TTableDatasourceGeneric& table = TableNamed(app, TableName(t));
        const std::string lun = table.CacheDir() + TableName(t) + ".lun";
        if (!FileExists(lun)) Fail("the first open wrote no native cache " + lun);
        lunBytes += FileSize(lun);
        if (expected[static_cast<size_t>(t)].Records != perTable) Fail(TableName(t) + ": records lost");
        if (expected[static_cast<size_t>(t)].Columns.size() != 5 || expected[static_cast<size_t>(t)].Attributes.size() != 5)
          Fail(TableName(t) + ": columns or attributes lost");
      }
      // Whatever cache an earlier round left is replaced, never read.
      cacheFolder = ExtractFilePath(app.CacheFileName);
      for (const auto& entry : std::filesystem::directory_iterator(cacheFolder))
        if (entry.path().extension() == ".cache") std::filesystem::remove(entry.path());
      const auto write = Clock::now();
      SaveAttributeCache(app.CacheFileName, app.SaveAttributeCacheToStream(0));
      cacheWrite.push_back(MillisecondsSince(write));
    }
    MoveFiles(root, away, tables);
    malloc_trim(0);
    {
      TApplication app(&core);
      auto cache = std::make_unique<lu_test::TCountingDataCache>();
      lu_test::TCountingDataCache& counts = *cache;
      app.DataCache = std::move(cache);
      const auto start = Clock::now();
      OpenAndSort(app, ldLoadDataAndCache, tables);
      second.push_back(MillisecondsSince(start));
      cacheBytes = app.AttrCacheSize;
      if (cacheBytes <= 0) Fail("the second open read no attribute cache");
      if (counts.OutputLoads < tables) Fail("the second open read no sortings from the cache");
      if (counts.OutputStores != 0) Fail("the second open computed " + std::to_string(counts.OutputStores) + " items");
      if (Results(app, tables) != expected) Fail("the second open gave other records");
    }
    MoveFiles(away, root, tables);
  }
  std::printf("application of %d tables over %d records, %d rounds (median ms)\n", tables, perTable * tables, rounds);
  std::printf("first open (CSV, sorting):   %10.1f  (native caches %.1f MB)\n", Median(first),
              static_cast<double>(lunBytes) / 1e6);
  std::printf("attribute cache write:       %10.1f  (%.1f MB)\n", Median(cacheWrite),
              static_cast<double>(cacheBytes) / 1e6);
  std::printf("second open (caches):        %10.1f\n", Median(second));
  std::printf("second / first:              %10.3f\n", Median(second) / Median(first));
  return 0;
}
