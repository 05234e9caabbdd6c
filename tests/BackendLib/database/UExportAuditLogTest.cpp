/*
 * Runs the audit log export against log files in a temporary install folder and compares the CSV
 * it writes. The fixture points the install layout at that folder, so the export picks up logs the
 * tests plant below inst/auditlogs. Simple results are compared byte by byte; where quoting
 * matters, Python's csv module reads the file back as an independent parser. One test has the real
 * log writer produce the records, so that writer and export are checked together. RandomBelow is
 * tested separately at the end.
 */
#include "database/UExportAuditLog.h"

#include "UInstallLayout.h"
#include "core/UCore.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/service/ServiceTesting.h"
#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "log/ULogging.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using testing::HasSubstr;
using testing::StartsWith;
using TRows = std::vector<std::vector<std::string>>;

class AuditLogExport : public lu_test::TempFolderTest {
 protected:
  // The base SetUp must run first, because At() builds paths in the temporary folder. The layout
  // is a changed copy of the current one, so everything but the install folder stays as it was.
  void SetUp() override {
    TempFolderTest::SetUp();
    TInstallLayout layout = GetInstallLayout();
    layout.FInstallDir = At("inst/");
    FLayout.emplace(std::move(layout));
  }
  // The name may contain day folders, as in "2024-01-31/auditlog_1.txt"; the parent folders are
  // created first.
  void WriteLog(const std::string& name, const std::string& content) {
    std::filesystem::create_directories(std::filesystem::path(At("inst/auditlogs/" + name)).parent_path());
    WriteFile(At("inst/auditlogs/" + name), content);
  }
  // The CSV file as Python's csv module reads it, one JSON array per row.
  TRows ReadWithPythonCsv(const std::string& path) {
    // json.dumps escapes line breaks inside a cell, so one row is one output line and splitting at
    // '\n' is enough. With strict=True malformed CSV raises an error, which shows up as a nonzero
    // exit code.
    QProcess python;
    python.start("/usr/bin/python3", QStringList{"-c",
                                                 "import csv, json, sys\n"
                                                 "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                                                 "    for row in csv.reader(f, strict=True):\n"
                                                 "        print(json.dumps(row))\n",
                                                 QString::fromStdString(path)});
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    TRows rows;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n')) {
      if (!line.isEmpty()) rows.push_back(ParseJSONStringArray(line.toStdString()));
    }
    return rows;
  }

  // Optional because the layout can be built only once SetUp knows the temporary folder.
  std::optional<lu_test::TScopedInstallLayout> FLayout;
};

TEST_F(AuditLogExport, OneColumnPerKeyAndTheFileName) {
  // The blank line gives no row, and the unterminated {"half": is skipped instead of failing as
  // bad JSON.
  WriteLog("2024-01-31/auditlog_1.txt",
           "{\"a\":{\"b\":\"x\"},\"q\":\"say \\\"hi\\\"\"}\r\n\r\n{\"n\":1}\r\n{\"half\":");
  // A lone '\r' ends a line too, so this record is exported. Its day folder sorts first, which
  // puts its row ahead of those from auditlog_1.txt.
  WriteLog("2024-01-30/auditlog_0.txt", "{\"n\":2}\r");
  // Not an audit log; and a file whose only line is still being written.
  WriteLog("2024-01-31/other.txt", "not json\n");
  WriteLog("auditlog_2.txt", "{\"late\":true}");
  ExportAuditLogs(At("out.csv"));
  EXPECT_EQ(ReadFile(At("out.csv")),
            "\"a.b\",\"n\",\"q\",\"logfilename\"\r\n"
            "\"\",\"2\",\"\",\"auditlog_0.txt\"\r\n"
            "\"x\",\"\",\"say \"\"hi\"\"\",\"auditlog_1.txt\"\r\n"
            "\"\",\"1\",\"\",\"auditlog_1.txt\"\r\n");
}

// A value that a spreadsheet would compute (a user name, say) is read as text.
TEST_F(AuditLogExport, FormulasAreWrittenAsTexts) {
  // The text starting with '=' gets a leading apostrophe, while the number -3 stays as it is
  // although it starts with a sign.
  WriteLog("auditlog_1.txt", "{\"user\":\"=HYPERLINK(\\\"x\\\")\",\"n\":-3}\r\n");
  ExportAuditLogs(At("out.csv"));
  EXPECT_EQ(ReadWithPythonCsv(At("out.csv")),
            (TRows{{"n", "user", "logfilename"}, {"-3", "'=HYPERLINK(\"x\")", "auditlog_1.txt"}}));
}

TEST_F(AuditLogExport, WithoutRecordsOnlyTheHeader) {
  ExportAuditLogs(At("none.csv"));
  EXPECT_EQ(ReadFile(At("none.csv")), "\"logfilename\"\r\n");
  WriteLog("auditlog_1.txt", "");
  ExportAuditLogs(At("empty.csv"));
  EXPECT_EQ(ReadFile(At("empty.csv")), "\"logfilename\"\r\n");
}

// The first line of the log is valid, so a CSV file left behind would show that writing began
// before every line was parsed. Both bad lines end in '\n'; without it they would pass as still
// being written.
TEST_F(AuditLogExport, ALineThatIsNoObjectStopsTheExportBeforeWriting) {
  const struct {
    const char* name;
    const char* line;
    const char* message;
  } cases[] = {
      {"not JSON", "{\"a\":\n", "JSON parsing failed at position "},
      {"an array", "[1]\n", "Expected JSON object."},
  };
  for (const auto& c : cases) {
    WriteLog("auditlog_1.txt", std::string("{\"a\":1}\n") + c.line);
    EXPECT_THAT(ErrorText([&] { ExportAuditLogs(At("out.csv")); }), StartsWith(c.message)) << c.name;
    EXPECT_FALSE(std::filesystem::exists(At("out.csv"))) << c.name;
  }
}

TEST_F(AuditLogExport, RecordsOfTheWriterReadBackByACsvParser) {
  std::filesystem::create_directories(At("inst/auditlogs"));
  // The fixed start time ends up in the log's file name, which the last check compares.
  SetUpLogFiles(EncodeDateTime(2024, 1, 31, 13, 5, 9, 0));
  TLogging logging;
  StartLogging(logging);
  TCore core(atDataServer);
  core.UserSession.EndUserName = "Ann \"the admin\", Ltd.";
  core.WriteAuditLogEntry(TJSONObject().Add("category", "Settings").Add("old", "line one\nline two"));
  // Resetting the session keeps the first user's name out of the second record.
  core.UserSession = TUserSession{};
  core.WriteAuditLogEntry(TJSONObject().Add("task", "Edit server data").Add("file", "a;b,c.txt"));
  // Logging stops before the export reads the file.
  StopLogging(logging);

  ExportAuditLogs(At("out.csv"));
  const TRows rows = ReadWithPythonCsv(At("out.csv"));
  ASSERT_EQ(rows.size(), 3u);
  const std::vector<std::string>& header = rows[0];
  EXPECT_EQ(header.back(), "logfilename");
  // The file name column is left out of the order check, since it comes last whatever its name.
  EXPECT_TRUE(std::is_sorted(header.begin(), header.end() - 1));
  const auto column = [&](const std::string& key) {
    const auto it = std::find(header.begin(), header.end(), key);
    EXPECT_NE(it, header.end()) << key;
    return static_cast<size_t>(it - header.begin());
  };
  for (const auto& row : rows) EXPECT_EQ(row.size(), header.size());
  EXPECT_EQ(rows[1][column("session.endUserName")], "Ann \"the admin\", Ltd.");
  EXPECT_EQ(rows[1][column("entry.old")], "line one\nline two");
  // The first record has no "file" key, so its cell in that column is empty.
  EXPECT_EQ(rows[1][column("entry.file")], "");
  EXPECT_EQ(rows[2][column("entry.file")], "a;b,c.txt");
  EXPECT_EQ(rows[2][column("session.isDataServer")], "true");
  EXPECT_EQ(rows[2][column("version.major")], "9");
  EXPECT_THAT(rows[2].back(), StartsWith("auditlog_2024-01-31_13-05-09_"));
}

TEST(RandomBelow, StaysInRange) {
  EXPECT_EQ(RandomBelow(1), 0);
  std::set<int32_t> seen;
  for (int i = 0; i < 300; ++i) {
    const int32_t value = RandomBelow(3);
    ASSERT_GE(value, 0);
    ASSERT_LT(value, 3);
    seen.insert(value);
  }
  // With 300 draws from three values, missing one by chance has a probability of about 3 *
  // (2/3)^300, practically zero.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_THAT(lu_test::AssertionLine([] { RandomBelow(0); }), HasSubstr("Assertion failed"));
}

}  // namespace
}  // namespace DudizezAzevoz
