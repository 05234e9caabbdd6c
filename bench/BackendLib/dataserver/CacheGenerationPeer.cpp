// Our side of the cache generation comparison with DuckDB, driven by
// peer/cache-generation-vs-duckdb.mjs.
//
//   cache_generation_peer write ROOT ROWS
//     makes the configuration root ROOT (ending in "/") of a workspace "bench/ws" whose module
//     "bench" (bench.lup) has one data-source table "Events" over the tab-separated data.csv of the
//     organisation's data folder, ROWS records in ten columns: texts t1..t4 of 10, 1,000, 10,000 and
//     100,000 distinct values, integers i1..i3, doubles d1 and d2, a date dt (dd-mm-yyyy); the authentication
//     database gives organisation "org" access. Prints the data file's path, then per column
//     "column<TAB>name<TAB>type<TAB>distinct count".
//   cache_generation_peer read ROOT
//     opens the module with the cache file the data server wrote and prints "cache<TAB>bytes",
//     "records<TAB>count" and per column "column<TAB>name<TAB>distinct count<TAB>1 when the
//     column's output was found in the cache file, else 0".

#include "UFileStreams.h"
#include "UInstallLayout.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "data/UAttributeDatasource.h"
#include "data/UDataCache.h"
#include "data/UTableDatasource.h"
#include "dataserver/UDataServerOpenApplication.h"
#include "datasources/UDatasourceFactory.h"
#include "datasources/UDatasourceText.h"
#include "fixtures/core/ProjectDatabase.h"
#include "service/UCommandLineParams.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// One run either writes a data file together with the saved module that describes it, or opens
// that module under the data server and reports what the cache held. The two modes share no
// memory, only the folder tree under the root and the fixed names in it, so a write must come
// first and the data server must have made its cache before a read. Results go to standard output
// as tab-separated lines, while failures go to standard error and end the process with code 1.
[[noreturn]] void Fail(const std::string& text) {
  std::fprintf(stderr, "cache_generation_peer: %s\n", text.c_str());
  std::exit(1);
}

// Type sets how the application imports the column, while DuckType is only printed for the other
// side.
struct TColumn {
  const char* Name;
  TInputDataType Type;
  const char* DuckType;
};

// The order is a contract: the row format and the counts array in Write follow it by position, so
// a new column needs a matching entry in both.
const TColumn Columns[] = {
    {"t1", idtString, "VARCHAR"}, {"t2", idtString, "VARCHAR"}, {"t3", idtString, "VARCHAR"},
    {"t4", idtString, "VARCHAR"}, {"i1", idtInteger, "BIGINT"},  {"i2", idtInteger, "BIGINT"},
    {"i3", idtInteger, "BIGINT"}, {"d1", idtDouble, "DOUBLE"},   {"d2", idtDouble, "DOUBLE"},
    {"dt", idtDate, "DATE"},
};

// Plain concatenation, so root must end in "/". The organisation, workspace and module parts must
// agree with the names Read passes when it opens the module.
std::string DataFolder(const std::string& root) { return root + "datax/org/_designer/bench/ws/bench/"; }

void PublishRoot(const std::string& root) {
  // Starts from a copy of the current layout, so that only the install folder changes.
  TInstallLayout layout = GetInstallLayout();
  layout.FInstallDir = root;
  SetInstallLayout(std::make_unique<TInstallLayout>(layout));
}

// Days since 1970 to "dd-mm-yyyy" (proleptic Gregorian calendar), the standard date format.
std::string DateText(int64_t days) {
  // Moves day 0 to 1 March of year 0, which puts the leap day at the end of each counted year. Day
  // 18262 becomes 737730, that is era 5 and day 7245 within it.
  days += 719468;
  const int64_t era = days / 146097;
  const int64_t doe = days - era * 146097;
  // The divisions take out the leap days before dividing by 365: (7245 - 4) / 365 gives year 19 of
  // the era, so 2019 counted from March.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t year = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0. Day 306 of that year gives mp 10, which the lines below turn
  // into day 1 of month 1.
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year but belong to the next calendar year, so the
  // example ends as 01-01-2020.
  if (month <= 2) ++year;
  char text[16];
  std::snprintf(text, sizeof text, "%02lld-%02lld-%04lld", static_cast<long long>(day), static_cast<long long>(month),
                static_cast<long long>(year));
  return text;
}

void Write(const std::string& root, int64_t rows) {
  std::filesystem::create_directories(root + "workspaces/bench/ws");
  std::filesystem::create_directories(DataFolder(root));
  std::filesystem::create_directories(root + "databases");
  PublishRoot(root);
  {
    std::ofstream(root + "databases/ServerSettings.json") << "{}";
    lu_test::WriteAuthenticationDatabase(root + "databases/authentication.db",
                                         std::string(lu_test::OneOrganizationAndUser) +
                                             lu_test::AccessibleProjectRow(1, "bench", "bench.lup"));
  }
  const std::string csv = DataFolder(root) + "data.csv";
  {
    std::ofstream out(csv, std::ios::binary);
    std::string buffer;
    // The newline follows "dt" alone, so that column must stay last and no other name may begin
    // with "dt".
    for (const TColumn& column : Columns) buffer += std::string(column.Name) + (column.Name[0] == 'd' && column.Name[1] == 't' ? "\n" : "\t");
    char line[256];
    for (int64_t i = 0; i < rows; ++i) {
      // The multipliers share no factor with their moduli, so values repeat only after a full
      // cycle, which the counts below rely on. Record 1234 gives c4, v638, w3574, k16042, 1234,
      // 234, 38254, 12.34 and 617.0.
      const int n = std::snprintf(line, sizeof line, "c%lld\tv%lld\tw%lld\tk%lld\t%lld\t%lld\t%lld\t%lld.%02lld\t%lld.%lld\t%s\n",
                                  static_cast<long long>(i % 10), static_cast<long long>(i * 7 % 1000),
                                  static_cast<long long>(i * 11 % 10000), static_cast<long long>(i * 13 % 100000),
                                  static_cast<long long>(i), static_cast<long long>(i % 1000),
                                  static_cast<long long>(i * 31 % 50000), static_cast<long long>(i % 10000 / 100),
                                  static_cast<long long>(i % 100), static_cast<long long>(i / 2),
                                  static_cast<long long>(i % 2 * 5), DateText(18262 + i % 3650).c_str());
      buffer.append(line, static_cast<size_t>(n));
      // Writes in blocks of about 1 MiB to save stream calls; the remainder goes out after the
      // loop.
      if (buffer.size() > (1 << 20)) {
        out << buffer;
        buffer.clear();
      }
    }
    out << buffer;
  }

  TApplication app(nullptr);
  app.InitNewApplication();
  app.Modules.Modules.push_back(TModuleSettings{TUID(0xBE, 1), "bench", "Bench", "", "", ""});
  // Numbers the identifiers in sequence: the table takes 1 and the columns 2 to 11, so repeated
  // runs assign the same ones.
  uint64_t next = 1;
  auto table = std::make_unique<TTableDatasourceOld>();
  table->FUID = TUID(0xBE7, next++);
  table->FLiveData = true;
  table->TableScope = dsNone;
  table->DataSource->ChosenType = dsText;
  table->DataSource->TextSource->SetFilename("data.csv");
  table->SetName("Events");
  // The table is moved away here, so later code must use the returned pointer.
  TTable* added = app.MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  for (const TColumn& column : Columns) {
    auto attribute = std::make_unique<TAttributeDatasource>(added);
    attribute->SetUID(TUID(0xBE7A, next++));
    attribute->FInputDataAttribute = column.Name;
    attribute->FInputDataType = column.Type;
    attribute->FFormatSettings.AutoDetect = true;
    attribute->SetName(column.Name);
    attribute->FDisplayName = column.Name;
    // Derived from the input type, so the two cannot disagree.
    attribute->SetDataType(DataTypeOfInputDataType(column.Type));
    added->AddAttributeWithNode(std::move(attribute), true, true, TUID::TreeRootId(), 0);
  }
  {
    TFileStream file(root + "workspaces/bench/ws/bench.lup", fmCreate);
    app.WriteProjectDocument(file, "BPLN", "", nullptr);
  }

  const auto distinct = [rows](int64_t values) { return std::min<int64_t>(rows, values); };
  // Exact, not estimated: a column with a cycle of n values has min(rows, n) distinct ones. With
  // 500 rows t1 has 10 and t2 has 500. i1 and d2 never repeat, so they count every record.
  const int64_t counts[] = {distinct(10),    distinct(1000), distinct(10000), distinct(100000), rows,
                            distinct(1000),  distinct(50000), distinct(10000), rows,             distinct(3650)};
  std::printf("%s\n", csv.c_str());
  for (size_t c = 0; c < std::size(Columns); ++c)
    std::printf("column\t%s\t%s\t%lld\n", Columns[c].Name, Columns[c].DuckType, static_cast<long long>(counts[c]));
}

void Read(const std::string& root) {
  PublishRoot(root);
  TCore core(atDataServer, std::nullopt);
  core.SetWorkspace("bench/ws", "", "org");
  core.AuthenticationDatabase.MayKeepConnectionOpen = false;
  TApplication application(&core);
  // Selects the module and organisation that Write set up.
  lu::NamedCommandlineParams params(lu::CommandLineParams({"app=bench", "o=org"}));
  OpenOrganizationApplication(application, core, params, ldLoadDataAndCache, 0);
  TTable* table = application.MultiDataSet().GetTableByName("Events");
  if (!table || !table->Initialized()) Fail("the table did not open from the cache");
  // Must precede the loop, which dereferences DataCache for each column.
  if (!application.DataCache) Fail("no cache file was opened");
  std::printf("cache\t%lld\n", static_cast<long long>(application.AttrCacheSize));
  std::printf("records\t%d\n", table->DataCount());
  for (int32_t i = 0; i < table->AttributeCount(); ++i) {
    TTableItem* item = table->AttributeAt(i);
    // The columns of the file only, not the table's own helpers.
    if (std::none_of(std::begin(Columns), std::end(Columns), [&](const TColumn& c) { return item->Name() == c.Name; }))
      continue;
    // Looked up before Initialize runs, so the flag tells what the cache held on opening and not
    // what this process computed.
    const bool cached = !application.DataCache->GetInitializationStates(item->UID()).empty();
    // A column without a ready result is computed here, so its distinct count can be printed even
    // when the flag is 0.
    if (!item->Initialized()) item->Initialize();
    std::printf("column\t%s\t%d\t%d\n", item->Name().c_str(), item->UniqueValueCount(), cached ? 1 : 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // Set before either mode creates anything, so generated identifiers do not vary by run.
    SetUUIDSeed(FixedUUIDSeed());
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "write") {
      // A ROWS that is not a number makes stoll throw, which the handler below turns into a
      // failure message. With 0 the file has only its header and every count is 0.
      Write(args[1], std::stoll(args[2]));
    } else if (args.size() == 2 && args[0] == "read") {
      Read(args[1]);
    } else {
      Fail("usage: cache_generation_peer write ROOT ROWS | read ROOT");
    }
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return 0;
}
