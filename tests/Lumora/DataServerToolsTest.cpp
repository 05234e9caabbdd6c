// The data server's one-shot tools run as the program from an installation of their own: the
// authentication-database query, the merge of application files, conversion and table export.

#include "fixtures/common/FileText.h"
#include "fixtures/common/ProgramFolder.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/core/ProjectDatabase.h"
#include "fixtures/dataserver/ApplicationVersions.h"
#include "fixtures/dataserver/ExportTablesApplication.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

using lu_test::ReadText;
using lu_test::WriteText;

struct TRun {
  // Keeps the value -1 when the program crashed or had to be killed, which matches none of the
  // codes the tests expect.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// The fixture puts the program, legacy settings and a small authentication database into "inst"
// below Root. The tests write their input next to it, start a tool with Run and compare the files
// it leaves. Root is the working directory of the child, so short names such as "out=a.json" in
// the arguments and Root / "a.json" in the checks mean the same file.
class DataServerTools : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FTemp.isValid());
    Root = fs::path(FTemp.path().toStdString());
    const fs::path built = lu_test::RunningProgramFolder() / ".." / "Lumora" / "Lumora";
    ASSERT_TRUE(fs::is_regular_file(built)) << "Program not found: " << built << " (build the target Lumora)";
    fs::create_directories(Root / "inst");
    fs::copy_file(built, Root / "inst" / "Lumora");
    WriteText(Root / "inst" / "databases" / "ServerSettings.json", R"({"DefaultEnvironment": "_legacy"})");
    // The query tests count on exactly these two organizations: leaving out "south" must give the
    // one row "north", and counting must give 2.
    lu_test::WriteAuthenticationDatabase((Root / "inst" / "databases" / "authentication.db").string(),
                                         "insert into organization (id, code, name, dataCheck) values "
                                         "(1, 'north', 'North', 'n'), (2, 'south', 'South', 's');");
  }

  // The program run with "-dataserver" and the arguments, in the temporary folder.
  TRun Run(const std::vector<std::string>& args) const {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("QT_QPA_PLATFORM");
    environment.remove("DISPLAY");
    environment.insert("LUMORA_LOGDIR", QString::fromStdString((Root / "sessionlogs").string() + "/"));
    environment.insert("HOME", QString::fromStdString(Root.string()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(Root.string()));
    // The leading word is added here, so the tests pass just the function and its parameters.
    QStringList list{"-dataserver"};
    for (const std::string& arg : args) list << QString::fromStdString(arg);
    process.start(QString::fromStdString((Root / "inst" / "Lumora").string()), list);
    process.closeWriteChannel();
    TRun run;
    if (!process.waitForFinished(120000)) {
      process.kill();
      process.waitForFinished();
      // A method with a return value cannot use FAIL, so the failure is recorded and the run is
      // still returned, with the code -1 after the kill.
      ADD_FAILURE() << "the program did not end";
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
  }
  std::string Database() const { return (Root / "inst" / "databases" / "authentication.db").string(); }
  // This asks the sqlite3 tool for the same data, as a second opinion on the program's own query.
  // It opens the database for reading only, so a check cannot change what it checks. Where the
  // tool cannot be started the result is empty, and the tests therefore look for it first.
  std::string Sqlite3(const std::string& statement) const {
    QProcess tool;
    tool.start("sqlite3",
               {"-readonly", "-json", QString::fromStdString(Database()), QString::fromStdString(statement)});
    tool.waitForFinished(30000);
    return tool.readAllStandardOutput().toStdString();
  }

  QTemporaryDir FTemp;
  fs::path Root;
};

TEST_F(DataServerTools, QueryWritesTheLastRowsToOutOrStandardOutput) {
  const std::string out = (Root / "result.json").string();
  // The parameter "@Skip=south" gives the value for "@Skip" in the query. With "order by id" the
  // order of the rows is fixed, so the file can be compared as a whole.
  const TRun run = Run({"-queryauthenticationdatabase",
                        "q=select code, name from organization where code <> @Skip "
                        "order by id",
                        "@Skip=south", "out=" + out});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(ReadText(out), R"([{"code":"north","name":"North"}])");
  if (fs::exists("/usr/bin/sqlite3")) {
    // The tool ends its output with a line end and the program does not, hence the one added here.
    EXPECT_EQ(ReadText(out) + "\n", Sqlite3("select code, name from organization where code <> 'south' order by id"));
  }

  const TRun toStdout = Run({"-QueryAuthenticationDatabase", "query=select count(*) as n from organization"});
  EXPECT_EQ(toStdout.exitCode, 0) << toStdout.err;
  // Without "out" the result goes to standard output. The number arrives as the string "2", and
  // the check allows for other text around the result.
  EXPECT_THAT(toStdout.out, HasSubstr(R"([{"n":"2"}])"));
}

TEST_F(DataServerTools, QueryRefusalsEndWithErrorsAndWriteNothing) {
  WriteText(Root / "q.sql", "select 1");
  // An empty text means that the tool is not installed, and the comparison at the end is then
  // skipped.
  const std::string before = fs::exists("/usr/bin/sqlite3") ? Sqlite3("select * from organization") : "";
  // Each row names an output file of its own, so a file that should not be there can be traced to
  // its row.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"QueryAndFile",
       {"q=select 1", "qf=" + (Root / "q.sql").string(), "out=r1.json"},
       "Exception: Cannot handle query+file."},
      {"NoQuery", {"out=r2.json"}, "Exception: No query to execute."},
      {"WriteWithoutWriteMode", {"q=delete from organization", "out=r3.json"}, "Exception: "},
      {"UnusedParameter", {"q=select 1 as x", "out=r4.json", "outt=x"}, "Error: Argument 'outt' is not used."},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-queryauthenticationdatabase"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << c.name;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.name;
  }
  EXPECT_FALSE(fs::exists(Root / "r1.json"));
  EXPECT_FALSE(fs::exists(Root / "r2.json"));
  EXPECT_EQ(ReadText(Root / "r3.json"), "");
  if (!before.empty()) {
    // The refused "delete" must not have touched the rows, which the texts from before and after
    // the runs show.
    EXPECT_EQ(Sqlite3("select * from organization"), before);
  }
}

TEST_F(DataServerTools, MergeApplicationsSavesTheResultOnlyWhenTheMergeWorks) {
  lu_test::SeededUIDs uids;
  const std::string base = (Root / "base.lup").string(), mine = (Root / "mine.lup").string(),
                    theirs = (Root / "theirs.lup").string(), conflicted = (Root / "conflicted.lup").string(),
                    result = (Root / "result.lup").string();
  // Both sides start from module "a" and add a different one, "b" and "c", so their changes do not
  // collide and the merge can succeed.
  lu_test::WriteModulesApplication(base, {"a"});
  lu_test::WriteModulesApplication(mine, {"a", "b"});
  lu_test::WriteModulesApplication(theirs, {"a", "c"});
  lu_test::WriteConflictedApplication(conflicted);

  const TRun merged =
      Run({"-mergeapplications", "base=" + base, "mine=" + mine, "theirs=" + theirs, "result=" + result});
  EXPECT_EQ(merged.exitCode, 0) << merged.err;
  const std::string saved = ReadText(result);
  EXPECT_TRUE(saved.starts_with("BXML")) << saved.substr(0, 8);

  const TRun refused =
      Run({"-mergeapplications", "base=" + base, "mine=" + conflicted, "theirs=" + theirs, "result=" + result});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_THAT(refused.err, HasSubstr("Cannot merge conflicted applications."));
  // The refused merge names the same result file as the successful one. Its unchanged content
  // shows that a refusal neither empties nor replaces an earlier result.
  EXPECT_EQ(ReadText(result), saved);
}

TEST_F(DataServerTools, ConvertAndMergeDataFiles) {
  WriteText(Root / "in" / "a.csv", "A\tB\n1\t2\n");
  WriteText(Root / "in" / "b.csv", "A\tC\n3\t4\n");
  const TRun named = Run({"-Convert", "in=in/a.csv", "out=a.json", "delim=9", "quote=none", "addfilenamecolumn=a.csv"});
  EXPECT_EQ(named.exitCode, 0) << named.err;
  EXPECT_THAT(named.err, HasSubstr(">>>Converting\n"));
  EXPECT_THAT(named.err, HasSubstr("<<<Converting: "));
  // The added column comes after the columns of the input and holds the given text in each record.
  // The line end stands after the record, before the closing bracket.
  EXPECT_EQ(ReadText(Root / "a.json"), "[{\"A\":\"1\",\"B\":\"2\",\"Filename\":\"a.csv\"}\n]");

  const TRun positional = Run({"-convert", "in/a.csv", "p.csv"});
  // The form without parameter names still converts, but its warning turns the exit code into 99
  // instead of 0.
  EXPECT_EQ(positional.exitCode, 99) << positional.err;
  EXPECT_THAT(positional.err, HasSubstr("Warning: This version of -Convert is deprecated"));
  // The input ends its lines with a plain line feed, the written CSV with carriage return and line
  // feed.
  EXPECT_EQ(ReadText(Root / "p.csv"), "A\tB\r\n1\t2\r\n");

  const TRun merged = Run({"-merge", "m.csv", "in/*.csv", "in/*.none"});
  EXPECT_NE(merged.exitCode, 2) << merged.err;
  EXPECT_THAT(merged.err, HasSubstr(">>>Merge Tables to m.csv\n"));
  // The columns are united in the order in which they first appear: A and B from the first file,
  // then C from the second. A cell that a file does not have stays empty, so "1, 2" gets an empty
  // C and "3, 4" an empty B.
  EXPECT_EQ(ReadText(Root / "m.csv"), "A\tB\tC\r\n1\t2\t\r\n3\t\t4\r\n");
}

// An input that gives nothing to write leaves an existing output byte for byte as it was, in both
// forms: the load's error and the exit code are all that happens.
TEST_F(DataServerTools, AConversionWhoseInputDoesNotLoadLeavesTheOutputAlone) {
  WriteText(Root / "empty.csv", "");
  // A workbook's and a data file's signature without their bodies: neither reader gets past it.
  WriteText(Root / "damaged.xlsx", std::string("PK\x03\x04", 4) + "no workbook");
  WriteText(Root / "damaged.lun", "no data file");
  // The text holds a letter outside ASCII, a comma-separated layout and two-character line ends,
  // so reading the file and writing it again in another form would show as a difference.
  const std::string kept = "A,B\r\nkept \xC3\xBC,1\r\n";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"NamedMissing", {"in=missing.csv", "out=out.csv"}, "Error: While loading missing.csv => Failed to open file"},
      {"NamedEmpty", {"in=empty.csv", "out=out.csv"}, "Error: Failed to load data."},
      {"NamedDamagedWorkbook", {"in=damaged.xlsx", "out=out.csv"}, "Error: Failed to load data."},
      {"NamedDamagedDataFile", {"in=damaged.lun", "out=out.csv"}, "Error: Failed to load data."},
      {"NamedIntoStandardOutput", {"in=empty.csv", "out=-.json"}, "Error: Failed to load data."},
      // Without an existing input the two arguments are read as named parameters.
      {"PositionalMissing", {"missing.csv", "out.csv"}, "Exception: "},
      {"PositionalEmpty", {"empty.csv", "out.csv"}, "Error: Failed to load data."},
      {"PositionalDamagedWorkbook", {"damaged.xlsx", "out.csv"}, "Error: Failed to load data."},
      {"PositionalDamagedDataFile", {"damaged.lun", "out.csv"}, "Error: Failed to load data."},
  };
  for (const auto& c : cases) {
    // The output is restored before each row, so one row that spoils it cannot make the following
    // ones fail.
    WriteText(Root / "out.csv", kept);
    std::vector<std::string> args{"-convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const TRun run = Run(args);
    EXPECT_EQ(run.exitCode, 2) << c.name << "\n" << run.err;
    EXPECT_THAT(run.err, HasSubstr(c.err)) << c.name;
    EXPECT_EQ(ReadText(Root / "out.csv"), kept) << c.name;
    // A JSON result begins with "[". This matters for the row that writes to standard output,
    // where even an empty list would be output that must not appear.
    EXPECT_EQ(run.out.find('['), std::string::npos) << c.name << ": " << run.out;
  }
  // A header without records still converts.
  WriteText(Root / "header.csv", "A\tB\n");
  // This is the counterpart to the rows above: columns without records are a valid table, so here
  // the old content of "out.csv" is replaced by the header line.
  const TRun header = Run({"-convert", "in=header.csv", "out=out.csv", "delim=9", "quote=none"});
  EXPECT_EQ(header.exitCode, 0) << header.err;
  EXPECT_EQ(ReadText(Root / "out.csv"), "A\tB\r\n");
}

TEST_F(DataServerTools, ExportTablesWritesTheMarkedTablesInsideTheOutputFolder) {
  lu_test::SeededUIDs uids;
  fs::create_directories(Root / "data");
  fs::create_directories(Root / "out");
  lu_test::WriteExportTablesApplication((Root / "app.lup").string(), (Root / "data").string() + "/");
  // After the application, the data folder and the output folder follow a name and a value,
  // "Data.C" and "7". They show up at the end of the test as the value of column C.
  const TRun run = Run(
      {"-ExportTables", (Root / "app.lup").string(), (Root / "data").string(), (Root / "out").string(), "Data.C", "7"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.err, HasSubstr(">>>Exporting Tables\n"));
  EXPECT_THAT(run.err, HasSubstr(">>>Exporting Table Data\n"));
  EXPECT_TRUE(fs::is_regular_file(Root / "out" / "Data.lun"));
  EXPECT_FALSE(fs::exists(Root / "out" / "Quiet.lun"));
  // This place is outside the output folder, one level above it. The table's file must be inside,
  // under the name "A___x.lun".
  EXPECT_FALSE(fs::exists(Root / "x.lun"));
  EXPECT_TRUE(fs::is_regular_file(Root / "out" / "A___x.lun"));

  // The exported format is not compared directly; the file is converted back to JSON, so the test
  // also needs "-convert" to read what the export wrote.
  const TRun back = Run({"-convert", "in=out/Data.lun", "out=data.json"});
  EXPECT_EQ(back.exitCode, 0) << back.err;
  // Both records carry the given 7 in column C next to their own values in A and B. The comma
  // between two records stands at the start of the second line.
  EXPECT_EQ(ReadText(Root / "data.json"),
            "[{\"A\":\"x\",\"B\":\"1\",\"C\":\"7\"}\n,{\"A\":\"y\",\"B\":\"2\",\"C\":\"7\"}\n]");
}

}  // namespace
