// The data server's "-export": its options in their order, the files it writes and the table names
// that become file names.

#include "dataserver/UTableExportCommand.h"

#include "application/document/UApplication.h"
#include "fixtures/dataserver/CacheWorkspace.h"
#include "fixtures/dataserver/DataServerTesting.h"
#include "fixtures/dataserver/ExportTablesApplication.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
namespace fs = std::filesystem;

// SetUp gives each test an app.lup over a data folder, and an out folder for the results. Run
// drives ExportCommand through option texts; two tests below skip the command line and call
// ExportApplicationTables with an options record.
class TableExportCommand : public lu_test::DataServerCoreTest {
 protected:
  void SetUp() override {
    DataServerCoreTest::SetUp();
    fs::create_directories(At("data"));
    fs::create_directories(At("out"));
    lu_test::WriteExportTablesApplication(At("app.lup"), At("data/"));
  }
  // The error of the command with "in" and "indir" of the fixture before the given arguments.
  std::string Run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"in=" + At("app.lup"), "indir=" + At("data/")});
    std::string error;
    // The data server starts the run's telemetry event before its function and stops it after.
    Core->Telemetry.Start();
    // The exception is caught inside the captured call, so telemetry is stopped and the log lines
    // are taken for a failing command as well.
    lu_test::CapturedStderr([&] {
      try {
        ExportCommand(*Core, lu::CommandLineParams(arguments));
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    Core->Telemetry.Stop();
    Logged = TakeCollectedLogMessages();
    return error;
  }
  // The log lines of the last run.
  std::vector<std::string> Logged;
  std::vector<std::string> Written() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(At("out"))) names.push_back(entry.path().filename().string());
    // directory_iterator has no fixed order. The expected lists are therefore in byte order:
    // "..lun" before "Data.lun", upper case before lower case.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(TableExportCommand, OptionsAreCheckedBeforeAnyFileAndChooseTheFiles) {
  const std::string out = "out=" + At("out");
  // The refused rows expect no file at all, even where the list starts with a table that exists:
  // "Data, Quiet" writes no Data.lun, so the names are checked before the first export. Commas
  // split the list, a run of them counts once, and blanks stay, so the second name is " Quiet".
  // Case matters for the format, not for the naming, the order or "onlymarked": "CSV" fails,
  // "LONG" and "TRUE" work. The order is put in lower case first, hence "random" in the message.
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    std::vector<std::string> files;
  } rows[] = {
      {"NoOutput", {}, "No output path given.", {}},
      {"FormatComparedExactly", {out, "format=CSV"}, "Export format not supported", {}},
      {"AnEmptyFormatIsGivenToo", {out, "format="}, "Export format not supported", {}},
      {"NamingDatasourceNotReachable", {out, "exportnames=datasource"}, "exportNames type unknowndatasource", {}},
      {"UnknownOrder", {out, "exportorder=Random"}, "exportorder value unknown: random", {}},
      {"BlankAfterCommaIsKept", {out, "tables=Data, Quiet"}, " Quiet not found", {}},
      {"EmptyTableList", {out, "tables="}, " not found", {}},
      {"TrailingCommaIsAnEmptyName", {out, "tables=Data,"}, " not found", {}},
      {"DefaultsEveryTableAsNative", {out}, "", {"A___x.lun", "Data.lun", "Globals.lun", "Quiet.lun"}},
      {"NamingAndOrderInAnyCase", {out, "exportnames=LONG", "exportorder=Alphabetical", "format=tsv"}, "",
       {"A___x.tsv", "Data.tsv", "Globals.tsv", "Quiet.tsv"}},
      {"RunOfCommasIsOneSeparator", {out, "tables=Quiet,,Data", "format=csv"}, "", {"Data.csv", "Quiet.csv"}},
      {"OnlyMarkedLeavesUnmarkedOut", {out, "onlymarked=TRUE", "tables=Quiet,Data"}, "", {"Data.lun"}},
      {"OtherBooleanTextIsFalse", {out, "onlymarked=yes", "tables=Quiet"}, "", {"Quiet.lun"}},
      {"SnakeCaseFileNames", {out + "/", "tablenametransform=1", "format=csv", "tables=Data"}, "", {"Data_raw.csv"}},
  };
  for (const auto& row : rows) {
    for (const auto& entry : fs::directory_iterator(At("out"))) fs::remove_all(entry.path());
    EXPECT_EQ(Run(row.arguments), row.error) << row.name;
    EXPECT_EQ(Written(), row.files) << row.name;
  }
}

// Both cache options are read when both are given; refreshing the caches takes precedence.
TEST_F(TableExportCommand, BothCacheOptionsAreRead) {
  EXPECT_EQ(Run({"out=" + At("out"), "tables=Data", "reusecache=1", "refreshluncaches=1"}), "");
  // An option passed over would be logged with "is not used"; the absence of such a line shows
  // that both were read.
  EXPECT_THAT(Logged, testing::Not(testing::Contains(testing::HasSubstr("is not used")))) << testing::PrintToString(Logged);
  EXPECT_EQ(Written(), std::vector<std::string>{"Data.lun"});
}

TEST_F(TableExportCommand, TextFilesAreTabSeparatedWithTheChosenNamesAndOrder) {
  ASSERT_EQ(Run({"out=" + At("out"), "tables=Data", "format=csv", "exportnames=display_snake_case"}), "");
  // The extension is csv but the separator is a tab. The first line holds the column names, and
  // each line, the last included, ends with CR LF.
  EXPECT_EQ(ReadFile(At("out/Data.csv")), "a\tb\tc\r\nx\t1\t1\r\ny\t2\t2\r\n");
}

// Only a name that would lead out of the output folder is refused, at its turn: the files of the
// tables before it stay written. Every other name is the file's name as it is.
TEST_F(TableExportCommand, ATableNameThatLeavesTheFolderFailsAtItsTurn) {
  TApplication application(Core.get());
  TDateTime none(0);
  lu_test::CapturedStderr(
      [&] { application.OpenApplication(At("app.lup"), At("data/"), ldForceDataRefresh, 0, none); });
  // Both pointers are fetched by name before the loop overwrites FName of the second; from then on
  // the tables are handed over directly and need no lookup.
  TTable* first = application.MultiDataSet().GetTableByName("Data");
  TTable* renamed = application.MultiDataSet().GetTableByName("Quiet");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(renamed, nullptr);
  const std::string refused = "Table name cannot be used as a file name: ";
  const struct {
    const char* name;
    std::string table;
    std::string error;
    std::vector<std::string> files;
  } rows[] = {
      {"StepsOut", "../x", refused + "../x", {"Data.lun"}},
      {"SubFolder", "a/b", refused + "a/b", {"Data.lun"}},
      {"Absolute", "/tmp/x", refused + "/tmp/x", {"Data.lun"}},
      {"BackslashSeparator", "a\\b", refused + "a\\b", {"Data.lun"}},
      // The message ends where the name's zero byte is.
      {"ZeroByte", std::string("a\0b", 3), refused + "a", {"Data.lun"}},
      {"Colon", "Q1: Sales", "", {"Data.lun", "Q1: Sales.lun"}},
      {"ControlCharacters", "tab\there\x01\x7f", "", {"Data.lun", "tab\there\x01\x7f.lun"}},
      {"Dot", ".", "", {"..lun", "Data.lun"}},
      {"DotDot", "..", "", {"...lun", "Data.lun"}},
      {"Empty", "", "", {".lun", "Data.lun"}},
  };
  for (const auto& row : rows) {
    renamed->FName = row.table;
    TTableExportOptions options;
    options.OutputFolder = At("out/");
    // Data goes first to show what a refusal leaves: its file exists in every refused row, while
    // the second table has none.
    options.Tables = {first, renamed};
    std::string error;
    lu_test::CapturedStderr([&] {
      try {
        ExportApplicationTables(application, options);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    EXPECT_EQ(error, row.error) << row.name;
    EXPECT_EQ(Written(), row.files) << row.name;
    for (const auto& entry : fs::directory_iterator(At("out"))) fs::remove_all(entry.path());
    // The transform makes a plain name of it, or fails table by table.
    options.TransformTableNames = true;
    options.Tables = {renamed};
    // Only names without a letter or digit fail once transformed: ".", ".." and the empty one.
    // "../x" and "/tmp/x" keep an x, so a file name can be made of them.
    const std::string expected = row.table == "." || row.table == ".." || row.table.empty()
                                     ? "Table names without alphanumeric characters cannot be exported."
                                     : "";
    // The lambda sets error only when something is thrown, so the refusal of the first export
    // would otherwise be taken for this one.
    error.clear();
    lu_test::CapturedStderr([&] {
      try {
        ExportApplicationTables(application, options);
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    EXPECT_EQ(error, expected) << row.name;
    for (const auto& entry : fs::directory_iterator(At("out"))) fs::remove_all(entry.path());
  }
  TakeCollectedLogMessages();
}

TEST_F(TableExportCommand, AnUnmarkedTableStillCountsForTheLargestOutput) {
  TApplication application(Core.get());
  TDateTime none(0);
  lu_test::CapturedStderr(
      [&] { application.OpenApplication(At("app.lup"), At("data/"), ldForceDataRefresh, 0, none); });
  TTableExportOptions options;
  options.OutputFolder = At("out/");
  options.OnlyMarked = true;
  options.Tables = {application.MultiDataSet().GetTableByName("Quiet")};
  ASSERT_NE(options.Tables[0], nullptr);
  int64_t largest = 0;
  lu_test::CapturedStderr([&] { largest = ExportApplicationTables(application, options); });
  // Quiet is unmarked and gets no file, yet 2 is returned: the size is counted whether or not the
  // table is written. As largest starts at 0, the 2 must come from the call.
  EXPECT_EQ(largest, 2);
  EXPECT_EQ(Written(), std::vector<std::string>{});
  TakeCollectedLogMessages();
}

// An application opened from the database: the telemetry names it after "in" whenever "in" is
// given, also with an empty value, and after "app" only without "in".
class TableExportFromDatabase : public lu_test::CacheWorkspaceTest {};

TEST_F(TableExportFromDatabase, TheTelemetryNamesTheApplicationAfterAGivenIn) {
  MakeWorkspace();
  // Events are kept in memory so that the test can read them back as JSON; the destination is set
  // before the first Start.
  Core->ServerSettings.TelemetryDestination = tdMemory;
  fs::create_directories(Root() + "out");
  const std::string out = "out=" + Root() + "out/";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string openedApp;
  } rows[] = {
      {"InGivenEmpty", {"in=", "app=sales", "o=org", out}, ""},
      {"NoIn", {"app=sales", "o=org", out}, "sales"},
  };
  for (const auto& row : rows) {
    Core->Telemetry.Start();
    // A preset text tells a run without an exception from one whose message is empty.
    std::string error = "(no exception)";
    lu_test::CapturedStderr([&] {
      try {
        ExportCommand(*Core, lu::CommandLineParams(row.arguments));
      } catch (const std::exception& e) {
        error = e.what();
      }
    });
    Core->Telemetry.Stop();
    EXPECT_EQ(error, "(no exception)") << row.name;
  }
  const std::string events = Core->Telemetry.InMemoryEventsJSON();
  // Events hold the SHA-1 of the name, not the name. The first run must log the hash of the empty
  // text although app=sales is given, the second that of "sales"; the positions compared below
  // also tie each hash to its run.
  const size_t first = events.find("\"OpenedApp\":\"" + SHA1Hex("") + "\"");
  const size_t second = events.find("\"OpenedApp\":\"" + SHA1Hex("sales") + "\"");
  EXPECT_NE(first, std::string::npos) << events;
  EXPECT_NE(second, std::string::npos) << events;
  EXPECT_LT(first, second);
}

TEST(TableExportFileNames, SnakeCaseWithRawSuffix) {
  // In these rows blanks become underscores, other punctuation drops out, the first letter is put
  // in upper case and the rest in lower, and "_raw" is added unless it is there. In "!!! ..." the
  // blank alone remains, so "_" plus "_raw" gives "__raw"; "(*)" leaves nothing and is refused.
  // The length limit is 255 with the suffix: 251 + 4 fits, 252 + 4 = 256 does not.
  const struct {
    std::string table;
    std::string file;
    std::string error;
  } rows[] = {
      {"Sales Orders (2020)", "Sales_orders_2020_raw", ""},
      {"Orders_raw", "Orders_raw", ""},
      {"ORDERS", "Orders_raw", ""},
      {"!!! ...", "__raw", ""},
      {"(*)", "", "Table names without alphanumeric characters cannot be exported."},
      {std::string(251, 'a'), std::string("A") + std::string(250, 'a') + "_raw", ""},
      {std::string(252, 'a'), "", "Table name too long to export."},
  };
  for (const auto& row : rows) {
    std::string file;
    std::string error;
    try {
      file = ExportFileNameOfTable(row.table);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_EQ(error, row.error) << row.table;
    EXPECT_EQ(file, row.file) << row.table;
  }
}

}  // namespace
