// Opens a generated application of 10 data-source tables twice through the product's opening, as a
// designer's workspace opens it: the first time refreshing the data (ldRefreshAndInvalidateLUNCaches:
// every table reads its CSV file and writes its native cache file; no attribute cache yet), then
// writing the attribute cache as the autosave's worker does, then opening again with that cache
// (ldLoadDataAndCache: the tables read their native caches). The CSV files are moved away before the
// second open, so that it can only read caches.
// Time per phase, median of the rounds; every opening checked (tables, attributes, records, native
// caches written, attribute cache read). The tables hold no records: each CSV file has its header
// only, so the figures are those of the document, the date override, the tables' initialization
// and the attribute cache (the case with records is application_reopen_bench).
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
  // A file of one column the plain attributes do not read: opening adds its datasource attribute.
  const auto csvName = [](int32_t t) { return "table" + std::to_string(t) + ".csv"; };
  const std::string away = root + "away/";
  ForceDirectories(away);
  for (int32_t t = 0; t < tables; ++t) {
    TFileStream csv(away + csvName(t), fmCreate);
    const std::string header = "Key\n";
    csv.WriteBuffer(header.data(), header.size());
  }
  size_t expectedAttributes = 0;
  {
    TApplication app(nullptr);
    app.InitNewApplication();
    for (int32_t t = 0; t < tables; ++t) {
      auto table = std::make_unique<TTableDatasourceGeneric>();
      table->FUID = TUID::CreateUnique();
      table->FName = "Table" + std::to_string(t);
      table->ConnectionString.SetText("'driver={lufile};filename=" + csvName(t) +
                                      ";hasheader=True;delim=44;quote=34;'");
      table->QueryPriority = t % 3;
      // Its files beside the application, in the workspace.
      table->TableScope = dsWorkspace;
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
    for (int32_t t = 0; t < tables; ++t)
      if (!RenameFile(away + csvName(t), root + "ws/" + csvName(t))) Fail("cannot put back " + csvName(t));
    {
      TApplication app(&core);
      TDateTime none(0);
      const auto start = Clock::now();
      app.OpenApplication("app=bench", "", ldRefreshAndInvalidateLUNCaches, 0, none);
      first.push_back(MillisecondsSince(start));
      if (AttributeCount(app) < expectedAttributes) Fail("first open lost attributes");
      for (TTable* table : app.MultiDataSet().GetTables()) {
        auto* source = dynamic_cast<TTableDatasourceCommon*>(table);
        if (source == nullptr) continue;
        if (source->DataCount() != 0) Fail(table->Name() + ": the first open found records");
        if (!FileExists(source->CacheDir() + table->Name() + ".lun"))
          Fail(table->Name() + ": the first open wrote no native cache");
      }
      const auto write = Clock::now();
      SaveAttributeCache(app.CacheFileName, app.SaveAttributeCacheToStream(0));
      cacheWrite.push_back(MillisecondsSince(write));
    }
    for (int32_t t = 0; t < tables; ++t)
      if (!RenameFile(root + "ws/" + csvName(t), away + csvName(t))) Fail("cannot move away " + csvName(t));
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
      for (TTable* table : app.MultiDataSet().GetTables())
        if (dynamic_cast<TTableDatasourceCommon*>(table) != nullptr && table->DataCount() != 0)
          Fail(table->Name() + ": the second open found records");
    }
  }
  std::printf("application of %d tables, %zu attributes, %d rounds (median ms)\n", tables, expectedAttributes, rounds);
  std::printf("first open (refresh):        %9.3f\n", Median(first));
  std::printf("attribute cache write:       %9.3f  (%lld bytes)\n", Median(cacheWrite),
              static_cast<long long>(cacheBytes));
  std::printf("second open (with cache):    %9.3f\n", Median(second));
  std::printf("second / first:              %9.3f\n", Median(second) / Median(first));
  return 0;
}
