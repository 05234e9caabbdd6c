// Saves and reopens an application whose items hold 10 million records of outputs, through the
// product's data cache: the first application computes a plain attribute of N records and the record
// sorting by it, its cache snapshot is written as the save job writes it, and a second application
// over the same table opens that cache file and asks for the same sorting. Prints the time to
// compute, to save and to reopen (open the file and get the sorted records), the file size, and
// checks that the reopening read both outputs from the cache, computed nothing and gave the same
// records in the same order.
// Usage: data_cache_reopen_bench [--records N] [--rounds N]

#include "BackendLib/tables/BenchTable.h"
#include "BenchPlainAttribute.h"
#include "BenchTiming.h"
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "data/UDataCache.h"
#include "fixtures/tableitems/DataCacheTesting.h"
#include "storage/streams/UChunkedMemoryStream.h"
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::Median;
using lu_bench::MillisecondsSince;

void Fail(const std::string& text) {
  std::fprintf(stderr, "check failed: %s\n", text.c_str());
  std::exit(1);
}

// An application with one table of the records and a plain text attribute of 1000 distinct values.
struct TBenchApplication {
  TApplication App{nullptr};
  TTable* Table = nullptr;
  TTableItem* Key = nullptr;
  lu_test::TCountingDataCache* Cache = nullptr;

  TBenchApplication(const std::vector<std::string>& values, int32_t records) {
    App.Opened = true;
    auto cache = std::make_unique<lu_test::TCountingDataCache>();
    Cache = cache.get();
    App.DataCache = std::move(cache);
    auto table = std::make_unique<bench::TBenchTable>("Cases", records);
    table->FUID = TUID(0x51, 1);
    Table = App.MultiDataSet().AddTableWithoutNode(std::move(table), true);
    auto key = std::make_unique<TAttributePlain>(nullptr, "Key", adtString, values);
    key->SetUID(TUID(0x52, 1));
    Key = Table->AddAttribute(std::move(key), false, false);
  }
  TTableItemSortDataRecordsForTable* Sorting() {
    TTableItemRef key;
    key.UID = Key->UID();
    return GetSortDataRecordsForTableItem(*Table, {key}, {});
  }
};

std::vector<int32_t> SortedRecords(TTableItemSortDataRecordsForTable& item) {
  item.EnsureInitialized();
  return std::vector<int32_t>(item.FSortedRecords.begin(), item.FSortedRecords.end());
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  int32_t records = 10'000'000, rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  if (records <= 0 || rounds <= 0) Fail("records and rounds must be positive");
  SetUUIDSeed(FixedUUIDSeed());
  std::vector<std::string> values(static_cast<size_t>(records));
  uint32_t state = 12345;
  for (std::string& value : values) {
    state = state * 1103515245u + 12345u;
    value = "v" + std::to_string((state >> 8) % 1000);
  }
  QTemporaryDir folder;
  if (!folder.isValid()) Fail("no temporary folder");
  const std::string base = folder.path().toStdString() + "/bench.lup";

  std::vector<double> compute, save, reopen;
  int64_t fileBytes = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    for (const char* suffix : {".cache", ".0.cache", ".1.cache"}) DeleteFile(base + suffix);
    std::vector<int32_t> expected;
    {
      TBenchApplication first(values, records);
      auto start = Clock::now();
      expected = SortedRecords(*first.Sorting());
      compute.push_back(MillisecondsSince(start));
      if (first.Cache->OutputStores < 2) Fail("the first application stored no outputs");
      start = Clock::now();
      SaveAttributeCache(base, first.App.SaveAttributeCacheToStream(0));
      save.push_back(MillisecondsSince(start));
    }
    {
      TBenchApplication second(values, records);
      const auto start = Clock::now();
      second.App.LoadAttributeCache(base);
      TTableItemSortDataRecordsForTable* sorting = second.Sorting();
      const std::vector<int32_t> sorted = SortedRecords(*sorting);
      reopen.push_back(MillisecondsSince(start));
      fileBytes = second.App.AttrCacheSize;
      if (fileBytes <= 0) Fail("the reopening found no cache file");
      if (second.Cache->OutputLoads < 1) Fail("the reopening read no output from the cache");
      if (second.Cache->OutputStores != 0) Fail("the reopening computed an item");
      if (sorted != expected) Fail("the reopened sorting differs");
    }
  }
  std::printf("%d records, %d rounds (median ms): compute %.1f, save %.1f, reopen from cache %.1f; "
              "cache file %.1f MB; compute / reopen = %.1f\n",
              records, rounds, Median(compute), Median(save), Median(reopen), static_cast<double>(fileBytes) / 1e6,
              Median(compute) / Median(reopen));
  return 0;
}
