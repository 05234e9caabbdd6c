// Our side of the table cache comparison with DuckDB. DIR holds data.csv and figures.tsv as
// text_source_peer writes them (ten columns; per column its distinct count and the MD5 of its texts
// joined by line feeds). The program makes a designer's workspace in DIR: the application
// bench.lup with one data-source table "Events" over data.csv (workspace scope, not live)
// and its datasource attributes, made once from the first records of the file as adding the table
// makes them. It prints "columns<TAB>names joined by commas", then "ready"; each command line on
// standard input is then answered on this thread (the reader of the native cache file deciphers
// and inflates it on two threads of its own ahead of this one, its writer compresses and enciphers
// it on two behind this one):
//   "first"   the native cache file is removed, then a fresh application opens the workspace's
//             application with its caches refreshed (ldRefreshAndInvalidateLUNCaches): the load road
//             reads data.csv through the text source and writes LUNCache/Events.lun before the
//             table is usable (the file-job worker is started as the program starts it);
//   "reopen"  a fresh application opens it as an application is usually opened
//             (ldLoadDataAndCache): the table loads the native cache file (a program started
//             again on the folder reopens the one an earlier program wrote);
// then, in both, a checksum over every record of every column (its bytes and its first byte
// codes summed). The answer is
//   "<open ms><TAB><checksum ms><TAB><cache file bytes><TAB><record count><TAB><sums><TAB><peak bytes>"
// with open the time until the table is usable (after a first load its cache file is written by
// then), sums "bytes:first" per column, joined by commas, and the peak the growth of the resident
// memory during the open (from the kernel's high-water mark). Outside the timers every load is checked:
// the record count, every column's distinct count and texts in record order (by MD5) against
// figures.tsv, the table's attributes, the cache file written (first) or the data's fingerprint
// naming the cache file (reopen); a difference ends the program with a message.
//
//   table_cache_peer DIR

#include "BenchTiming.h"
#include "BenchWorkspace.h"
#include "ProcessStatus.h"
#include "SysUtils.h"
#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableDatasource.h"
#include "datasources/UDatasourceText.h"
#include "dcpcrypt/DCPmd5.h"
#include "storage/USaveCacheThread.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UVisualizationDataSet.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_bench::Clock;
using lu_bench::MillisecondsSince;

const char* const TableName = "Events";

using bench::ResetPeak;
using bench::StatusBytes;

[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "table_cache_peer: %s\n", text.c_str());
  std::exit(1);
}

struct TColumnFigures {
  std::string Name;
  uint64_t Distinct = 0;
  std::string Md5;
};

// MD5 of texts joined by line feeds, fed in large pieces (as text_source_peer computes it).
class TJoinedMd5 {
 public:
  TJoinedMd5() { FMd5.Init(); }
  void Add(std::string_view text) {
    if (FAny) FBuffer += '\n';
    FAny = true;
    FBuffer += text;
    if (FBuffer.size() >= (1 << 20)) Flush();
  }
  std::string Finish() {
    Flush();
    uint8_t digest[16];
    FMd5.Final(digest);
    std::string hex = BytesToHex(digest, sizeof digest);
    for (char& ch : hex) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return hex;
  }

 private:
  void Flush() {
    FMd5.Update(FBuffer.data(), static_cast<uint32_t>(FBuffer.size()));
    FBuffer.clear();
  }
  DCPmd5::TDCP_md5 FMd5;
  std::string FBuffer;
  bool FAny = false;
};

struct TColumnSums {
  uint64_t Bytes = 0;
  uint64_t First = 0;
};

// Counts the stored indexes (special values first) of entries packed Bits to a word, entry e into
// table e % Lanes, so that a run of equal values does not wait on its own increments.
template <uint32_t Bits, uint32_t Lanes>
void CountPacked(const uint32_t* words, uint64_t entries, uint32_t* counts, uint64_t stride) {
  constexpr uint32_t PerWord = 32 / Bits;
  constexpr uint32_t Mask = Bits == 32 ? 0xFFFFFFFFu : (1u << Bits) - 1;
  constexpr uint32_t GroupWords = Lanes > PerWord ? Lanes / PerWord : 1;
  const uint64_t groups = entries / PerWord / GroupWords;
  for (uint64_t g = 0; g < groups; ++g) {
    for (uint32_t k = 0; k < GroupWords; ++k) {
      uint32_t word = words[g * GroupWords + k];
      for (uint32_t j = 0; j < PerWord; ++j) {
        ++counts[((k * PerWord + j) % Lanes) * stride + (word & Mask)];
        if constexpr (Bits < 32) word >>= Bits;
      }
    }
  }
  for (uint64_t e = groups * GroupWords * PerWord; e < entries; ++e) {
    ++counts[(words[e / PerWord] >> (e % PerWord * Bits)) & Mask];
  }
}

template <uint32_t Lanes>
void CountPackedAt(int32_t valBits, const uint32_t* words, uint64_t entries, uint32_t* counts, uint64_t stride) {
  switch (valBits) {
    case 1: return CountPacked<1, Lanes>(words, entries, counts, stride);
    case 2: return CountPacked<2, Lanes>(words, entries, counts, stride);
    case 4: return CountPacked<4, Lanes>(words, entries, counts, stride);
    case 8: return CountPacked<8, Lanes>(words, entries, counts, stride);
    case 16: return CountPacked<16, Lanes>(words, entries, counts, stride);
    case 32: return CountPacked<32, Lanes>(words, entries, counts, stride);
  }
  Fail("a packed width of " + std::to_string(valBits) + " bits");
}

// Reads every record of every column: per record its text's byte length and first byte code,
// summed (what DuckDB's sum(strlen(c)), sum(ascii(c)) give for these ASCII texts). The records'
// value indexes are counted first, a packed word at a time, and the counts then weigh each unique
// text once; the tables of counts are kept from one call to the next.
class TChecksummer {
 public:
  std::vector<TColumnSums> Sums(const TVisualizationDataSet& data) {
    std::vector<TColumnSums> sums;
    for (const auto& column : data.FColumns) sums.push_back(ColumnSums(column->Values, data.FRecordCount));
    return sums;
  }

 private:
  static constexpr uint32_t Lanes = 4;
  // Up to this many stored indexes the tables of all lanes stay in the nearer caches.
  static constexpr uint64_t MaxLanedIndexes = uint64_t{1} << 16;

  TColumnSums ColumnSums(const TAttributeValues& values, int32_t recordCount) {
    const TMemoryMappedStrings& unique = values.UniqueValues();
    const TArrayOfValueIndexPacked& indexes = values.FValueIndexes;
    const uint64_t stored = unique.Count() + SpecialValueIndexCount;
    const uint32_t lanes = stored <= MaxLanedIndexes ? Lanes : 1;
    FCounts.assign(stored * lanes, 0);
    uint32_t* counts = FCounts.data();
    const int64_t records = std::max(0, std::min(recordCount, indexes.Length()));
    int64_t packedFrom = 0;
    int64_t packedTo = 0;
    if (indexes.State() == psNormal) {
      packedTo = records;
    } else if (indexes.State() == psRange) {
      packedFrom = std::min<int64_t>(indexes.RangeStart(), records);
      packedTo = std::max(packedFrom, std::min<int64_t>(indexes.RangeEnd(), records));
    }
    const uint64_t packed = static_cast<uint64_t>(packedTo - packedFrom);
    const int32_t fill = indexes.FillValue();
    if (records > static_cast<int64_t>(packed) && fill >= 0) counts[static_cast<uint64_t>(fill) + SpecialValueIndexCount] += static_cast<uint32_t>(records - packed);
    if (packed > 0) {
      if (lanes == Lanes) {
        CountPackedAt<Lanes>(indexes.ValBits(), indexes.PackedData().data(), packed, counts, stored);
        for (uint32_t l = 1; l < lanes; ++l) {
          for (uint64_t v = 0; v < stored; ++v) counts[v] += counts[l * stored + v];
        }
      } else {
        CountPackedAt<1>(indexes.ValBits(), indexes.PackedData().data(), packed, counts, stored);
      }
    }
    const uint64_t* positions = unique.Positions.data();
    const char* chars = unique.Chars.data();
    const uint32_t* perText = counts + SpecialValueIndexCount;
    TColumnSums s;
    for (uint64_t u = 0; u + SpecialValueIndexCount < stored; ++u) {
      const uint64_t n = perText[u];
      const uint64_t length = positions[u + 1] - positions[u];
      s.Bytes += n * length;
      if (length > 0) s.First += n * static_cast<uint8_t>(chars[positions[u]]);
    }
    return s;
  }

  std::vector<uint32_t> FCounts;
};

void CheckAgainstWritten(const TVisualizationDataSet& data, const std::vector<TColumnFigures>& figures, int32_t rows,
                         const char* what) {
  if (data.FRecordCount != rows) {
    Fail(std::string(what) + ": " + std::to_string(data.FRecordCount) + " records, written " + std::to_string(rows));
  }
  if (data.FColumns.size() != figures.size()) Fail(std::string(what) + ": the columns differ");
  for (size_t c = 0; c < figures.size(); ++c) {
    const TAttributeValues& values = data.FColumns[c]->Values;
    if (data.FColumns[c]->Name != figures[c].Name ||
        static_cast<uint64_t>(values.UniqueCount()) != figures[c].Distinct) {
      Fail(std::string(what) + ": column " + figures[c].Name + " differs from the data written");
    }
    TJoinedMd5 md5;
    for (int32_t r = 0; r < data.FRecordCount; ++r) md5.Add(values.ValueString(r));
    if (md5.Finish() != figures[c].Md5) Fail(std::string(what) + ": the texts of column " + figures[c].Name + " differ");
  }
}

class TNoRunContext : public IDataRunContext {
  std::string MailReportId() const override { return {}; }
  std::string OrganizationCode() const override { return {}; }
  std::string OrganizationName() const override { return {}; }
  std::string DataRunId() const override { return {}; }
};

// The table's datasource attributes that read one of its columns.
size_t DatasourceAttributeCount(TTableDatasourceGeneric& table) {
  size_t count = 0;
  for (TTableItem* item : table.GetAttributes()) {
    const auto* attribute = dynamic_cast<const TAttributeDatasource*>(item);
    if (attribute && table.FData && table.FData->FindAttributeValues(attribute->FInputDataAttribute)) ++count;
  }
  return count;
}

// The application document: one table over data.csv with the attributes that adding it makes,
// found from the file's first records.
size_t WriteApplication(const std::string& dir) {
  const std::string sampleDir = dir + "/sample";
  ForceDirectories(sampleDir);
  {
    std::ifstream in(dir + "/data.csv", std::ios::binary);
    std::ofstream out(sampleDir + "/data.csv", std::ios::binary);
    std::string line;
    for (int i = 0; i < 10001 && std::getline(in, line); ++i) out << line << '\n';
  }
  auto sample = std::make_unique<TVisualizationDataSet>();
  TDatasourceText source;
  source.SetFilename("data.csv");
  source.Delimiter = ',';
  source.QuoteChar = '"';
  if (!sample->LoadData(TNoRunContext(), sampleDir, source, TableName)) Fail("the sample did not load");

  TApplication app(nullptr);
  app.InitNewApplication();
  auto made = std::make_unique<TTableDatasourceGeneric>();
  made->FUID = TUID::CreateUnique();
  made->FName = TableName;
  made->FLiveData = false;
  made->TableScope = dsWorkspace;
  made->ConnectionString.SetText("'driver={lufile};filename=data.csv;hasheader=True;delim=44;quote=34;'");
  auto* table = static_cast<TTableDatasourceGeneric*>(app.MultiDataSet().AddTable(std::move(made), TUID::TreeRootId(), 0));
  table->SetDataSet(std::move(sample));
  table->CreateAttributesForNewColumns();
  const size_t attributes = DatasourceAttributeCount(*table);
  table->SetDataSet(nullptr);
  TFileStream file(dir + "/bench.lup", fmCreate);
  app.WriteProjectDocument(file, "BXML", "", nullptr);
  DeleteFile(sampleDir + "/data.csv");
  RemoveDir(sampleDir);
  return attributes;
}

TTableDatasourceGeneric& EventsTable(TApplication& app) {
  for (TTable* table : app.MultiDataSet().GetTables()) {
    if (table->FName == TableName) {
      if (auto* events = dynamic_cast<TTableDatasourceGeneric*>(table)) return *events;
    }
  }
  Fail("the application has no table " + std::string(TableName));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  std::ifstream in(dir + "/figures.tsv");
  std::string tag;
  int32_t rows = 0;
  in >> tag >> rows;
  std::vector<TColumnFigures> figures;
  for (TColumnFigures f; in >> tag >> f.Name >> f.Distinct >> f.Md5;) figures.push_back(f);
  if (tag.empty() || figures.empty()) Fail("no figures in " + dir + "/figures.tsv");

  // The program's one file-job worker, as the product runs it.
  TSaveCacheThread fileJobs;
  SetUUIDSeed(FixedUUIDSeed());
  const size_t attributes = WriteApplication(dir);
  if (attributes != figures.size()) Fail("adding the table made " + std::to_string(attributes) + " attributes");

  const std::unique_ptr<TCore> workspace = BenchWorkspaceCore(dir + "/", dir + "/");
  TCore& core = *workspace;

  std::string names;
  for (const TColumnFigures& f : figures) names += (names.empty() ? "" : ",") + f.Name;
  std::cout << "columns\t" << names << "\nready" << std::endl;
  std::string command;
  std::string cacheFile;
  std::vector<TColumnSums> firstSums;
  TChecksummer checksummer;
  while (std::getline(std::cin, command)) {
    const bool first = command == "first";
    if (!first && command != "reopen") Fail("unknown command " + command);
    // A program started again on the folder reopens the cache file an earlier one wrote; that the
    // file was there before is checked after the load.
    if (first && !cacheFile.empty()) DeleteFile(cacheFile);
    malloc_trim(0);
    double openMs = 0;
    double sumMs = 0;
    uint64_t peak = 0;
    std::vector<TColumnSums> sums;
    {
      TApplication app(&core);
      TDateTime none(0);
      ResetPeak();
      const uint64_t before = StatusBytes("VmRSS:");
      const auto openedAt = std::filesystem::file_time_type::clock::now();
      const auto start = Clock::now();
      app.OpenApplication("app=bench", "", first ? ldRefreshAndInvalidateLUNCaches : ldLoadDataAndCache, 0, none);
      TTableDatasourceGeneric& table = EventsTable(app);
      const TVisualizationDataSet& data = table.Data();
      openMs = MillisecondsSince(start);
      const uint64_t high = StatusBytes("VmHWM:");
      peak = high > before ? high - before : 0;
      const auto summing = Clock::now();
      sums = checksummer.Sums(data);
      sumMs = MillisecondsSince(summing);

      CheckAgainstWritten(data, figures, rows, first ? "first load" : "reopen");
      if (DatasourceAttributeCount(table) != attributes) Fail("the table lost datasource attributes");
      const std::string expectedCache = table.CacheDir() + TableName + ".lun";
      if (!FileExists(expectedCache)) Fail("no cache file " + expectedCache);
      if (!first && std::filesystem::last_write_time(expectedCache) >= openedAt)
        Fail("reopen: no cache file was there to load; the data were read again");
      // After the first load the data carry the cache file's fingerprint; after a reopen, the
      // fingerprint of the cache file they were read from. Either way it names the cache file.
      if (data.FStoredText.find(std::string(TableName) + ".lun\"") == std::string::npos) {
        Fail(std::string(first ? "first load" : "reopen") + ": the data's fingerprint names no cache file");
      }
      // A fresh program has no first load of its own: its sums are checked by the caller.
      if (first || cacheFile.empty()) cacheFile = expectedCache;
      if (first) {
        firstSums = sums;
      } else if (!firstSums.empty()) {
        for (size_t c = 0; c < sums.size(); ++c) {
          if (sums[c].Bytes != firstSums[c].Bytes || sums[c].First != firstSums[c].First) {
            Fail("reopen: the checksum of column " + figures[c].Name + " differs from the first load's");
          }
        }
      }
    }
    std::string line = std::to_string(openMs) + "\t" + std::to_string(sumMs) + "\t" +
                       std::to_string(FileSize(cacheFile)) + "\t" + std::to_string(rows) + "\t";
    for (size_t c = 0; c < sums.size(); ++c) {
      line += (c ? "," : "") + std::to_string(sums[c].Bytes) + ":" + std::to_string(sums[c].First);
    }
    line += "\t" + std::to_string(peak);
    std::cout << line << std::endl;
  }
  return 0;
}
