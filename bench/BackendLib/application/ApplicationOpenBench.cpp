// Opens a generated application of 10 data-source tables twice through the product's opening, as a
// designer's workspace opens it: the first time refreshing the data (no attribute cache yet), then
// writing the attribute cache as the autosave's worker does, then opening again with that cache.
// Time per phase, median of the rounds; every opening checked (tables, attributes, cache size read).
// The tables hold no records: reading data sources and the on-disk cache of item outputs are not
// part of opening yet, so the figures are those of the document, the date override, the tables'
// initialization and the attribute cache.
// Usage: application_open_bench [--tables N] [--attributes N] [--rounds N]

#include "BenchPlainAttribute.h"
#include "BenchTables.h"
#include "BenchTiming.h"
#include "BenchWorkspace.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributePlain.h"
#include "core/UCore.h"
#include "data/UTableDatasource.h"
#include "storage/streams/UChunkedMemoryStream.h"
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

size_t AttributeCount(const TApplication& app) {
  size_t count = 0;
  for (TTable* table : app.MultiDataSet().GetTables()) count += table->GetAttributes().size();
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  lu_bench::RegisterPlainAttribute();
  const lu_bench::TGeneratedSize size = lu_bench::ParseGeneratedSize(argc, argv, {10, 50, 5});
  const int32_t tables = size.Tables, attributes = size.Attributes, rounds = size.Rounds;
  SetUUIDSeed(FixedUUIDSeed());
  QTemporaryDir temp;
  const std::string root = temp.path().toStdString() + "/";
  ForceDirectories(root + "ws");
  const std::string projectFile = root + "ws/bench.lup";
  size_t expectedAttributes = 0;
  {
    TApplication app(nullptr);
    app.InitNewApplication();
    for (int32_t t = 0; t < tables; ++t) {
      auto table = std::make_unique<TTableDatasourceGeneric>();
      table->FUID = TUID::CreateUnique();
      table->FName = "Table" + std::to_string(t);
      table->ConnectionString.SetText("'driver={lufile};filename=table" + std::to_string(t) + ".csv;'");
      table->QueryPriority = t % 3;
      TTable* added = app.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
      for (int32_t a = 0; a < attributes; ++a)
        added->AddAttribute(std::make_unique<TAttributePlain>(nullptr, "Attribute" + std::to_string(a), adtInteger,
                                                              std::vector<std::string>{}),
                            false, false);
    }
    expectedAttributes = AttributeCount(app);
    TFileStream file(projectFile, fmCreate);
    app.WriteProjectDocument(file, "BXML", "", nullptr);
  }
  const std::unique_ptr<TCore> workspace = BenchWorkspaceCore(root, root + "ws");
  TCore& core = *workspace;
  std::vector<double> first, cacheWrite, second;
  int64_t cacheBytes = 0;
  for (int32_t round = 0; round < rounds; ++round) {
    DeleteFile(root + "datax/_org/_designer/bench/ws/bench/bench.lup.cache");
    {
      TApplication app(&core);
      TDateTime none(0);
      const auto start = Clock::now();
      app.OpenApplication("app=bench", "", ldForceDataRefresh, 0, none);
      first.push_back(MillisecondsSince(start));
      if (AttributeCount(app) < expectedAttributes) Fail("first open lost attributes");
      const auto write = Clock::now();
      SaveAttributeCache(app.CacheFileName, app.SaveAttributeCacheToStream(0));
      cacheWrite.push_back(MillisecondsSince(write));
    }
    {
      TApplication app(&core);
      TDateTime none(0);
      const auto start = Clock::now();
      app.OpenApplication("app=bench", "", ldLoadDataAndCache, 0, none);
      second.push_back(MillisecondsSince(start));
      if (AttributeCount(app) < expectedAttributes) Fail("second open lost attributes");
      if (app.AttrCacheSize <= 0) Fail("second open read no attribute cache");
      cacheBytes = app.AttrCacheSize;
      if (static_cast<int32_t>(app.MultiDataSet().GetTables().size()) < tables) Fail("second open lost tables");
    }
  }
  std::printf("application of %d tables, %zu attributes, %d rounds (median ms)\n", tables, expectedAttributes,
              rounds);
  std::printf("first open (refresh):        %9.3f\n", Median(first));
  std::printf("attribute cache write:       %9.3f  (%lld bytes)\n", Median(cacheWrite),
              static_cast<long long>(cacheBytes));
  std::printf("second open (with cache):    %9.3f\n", Median(second));
  std::printf("second / first:              %9.3f\n", Median(second) / Median(first));
  return 0;
}
